#ifndef RUZEREV_VCF_GENOTYPE_SETTER_HPP
#define RUZEREV_VCF_GENOTYPE_SETTER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/check.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace ruzerev {
	namespace vcf {
		// Turns each sample's entries into three genotype values (AA, AB, BB) of a
		// two-allele variant and hands them to `set`, once per sample, when the
		// sample's last announced entry has arrived. Accepted shapes:
		//   (eProbability, ePerUnorderedGenotype): probabilities by position, on the
		//     "identity" scale as given or on the "phred" scale as 10^(-v/10);
		//     missing positions are 0. A haploid sample's two probabilities (pA, pB)
		//     give (pA, 0, pB).
		//   (eAlleleIndex, ePerOrderedHaplotype or ePerUnorderedHaplotype): calls 0
		//     or 1, coded one-hot. A single call is coded as homozygous, so haploid
		//     carriers of B land in the BB column; no call or more than two gives
		//     (0, 0, 0).
		//   (eDosage, ePerSample): a dosage of 0, 1 or 2, coded one-hot.
		// Any missing entry makes the sample (0, 0, 0). Errors that file data can
		// cause raise BadArgumentError; afterwards the setter may only be destroyed
		// or re-initialised.
		struct GenotypeSetterBase: public PerSampleEntriesSetter {
			enum Scale { eIdentityScale = 0, ePhredScale = 1 } ;

			// scale is "identity" or "phred".
			explicit GenotypeSetterBase( std::string const& scale ) ;
			~GenotypeSetterBase() override ;

			using PerSampleEntriesSetter::set_value ;
			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override ;
			bool set_sample( std::size_t i ) override ;
			void set_number_of_entries(
				uint32_t ploidy,
				std::size_t n,
				OrderType const order_type,
				ValueType const value_type
			) override ;
			void set_value( std::size_t entry_i, MissingValue const value ) override ;
			void set_value( std::size_t entry_i, Integer const value ) override ;
			void set_value( std::size_t entry_i, double const value ) override ;
			void finalise() override ;

			// Receives the genotype values of sample i.
			virtual void set( std::size_t i, double AA, double AB, double BB ) = 0 ;

		protected:
			// Raises the error for a variant that does not have exactly two alleles.
			static void check_number_of_alleles( std::size_t number_of_alleles ) ;

		private:
			Scale m_scale ;
			std::size_t m_number_of_samples ;
			std::size_t m_sample_i ;
			uint32_t m_ploidy ;
			OrderType m_order_type ;
			ValueType m_value_type ;
			std::size_t m_number_of_entries ;
			std::size_t m_entries_received ;
			double m_probabilities[3] ;
			double m_A ;
			double m_B ;
			bool m_missing ;

		private:
			template< typename T > void store( T value ) ;
			void send() ;
		} ;

		// GenotypeSetter< Callback >: calls callback( i, AA, AB, BB ) for each
		// sample; the callback must outlive the setter.
		// GenotypeSetter< Eigen::MatrixBase< Derived > >: fills row i of a matrix of
		// N rows and 3 columns.
		template< typename Callback >
		struct GenotypeSetter: public GenotypeSetterBase {
			GenotypeSetter( Callback const& callback, std::string const& scale ):
				GenotypeSetterBase( scale ),
				m_callback( callback )
			{}
			GenotypeSetter( Callback&&, std::string const& ) = delete ;

			void set( std::size_t i, double AA, double AB, double BB ) override {
				m_callback( i, AA, AB, BB ) ;
			}

		private:
			Callback const& m_callback ;
		} ;

		template< typename Derived >
		struct GenotypeSetter< Eigen::MatrixBase< Derived > >: public GenotypeSetterBase {
			GenotypeSetter( Eigen::MatrixBase< Derived >& result, std::string const& scale ):
				GenotypeSetterBase( scale ),
				m_result( result )
			{}

			// Sizes the matrix to N rows and 3 columns. Storage and contents are
			// kept when the size is unchanged; a matrix that changes size starts
			// out all zero, so rows of samples that receive no values read as missing.
			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override {
				check_number_of_alleles( number_of_alleles ) ;
				Eigen::Index const rows = static_cast< Eigen::Index >( number_of_samples ) ;
				if( m_result.rows() != rows || m_result.cols() != 3 ) {
					m_result.derived().resize( rows, 3 ) ;
					m_result.setZero() ;
				}
				GenotypeSetterBase::initialise( number_of_samples, 2 ) ;
			}

			void set( std::size_t i, double AA, double AB, double BB ) override {
				Eigen::Index const row = static_cast< Eigen::Index >( i ) ;
				m_result( row, 0 ) = AA ;
				m_result( row, 1 ) = AB ;
				m_result( row, 2 ) = BB ;
			}

		private:
			Eigen::MatrixBase< Derived >& m_result ;
		} ;
	}

	// Callables (i, AA, AB, BB) that store one sample's genotype values in a
	// container held by reference, for code that expects a genotype callback.
	template< typename Target > struct GenotypeSetter ;

	// Stores the values at positions 3i, 3i+1, 3i+2, growing the vector with
	// zeros when it is too short.
	template<>
	struct GenotypeSetter< std::vector< double > > {
		explicit GenotypeSetter( std::vector< double >& result ): m_result( result ) {}
		void operator()( std::size_t i, double AA, double AB, double BB ) const {
			std::size_t const needed = 3 * ( i + 1 ) ;
			if( m_result.size() < needed ) {
				m_result.resize( needed, 0.0 ) ;
			}
			m_result[ 3 * i ] = AA ;
			m_result[ 3 * i + 1 ] = AB ;
			m_result[ 3 * i + 2 ] = BB ;
		}
	private:
		std::vector< double >& m_result ;
	} ;

	// Writes row i of a matrix of at least 3 columns, which must already have
	// a row for every sample.
	template<>
	struct GenotypeSetter< Eigen::MatrixXd > {
		explicit GenotypeSetter( Eigen::MatrixXd& result ): m_result( result ) {}
		void operator()( std::size_t i, double AA, double AB, double BB ) const {
			Eigen::Index const row = static_cast< Eigen::Index >( i ) ;
			RUZ_CHECK( row < m_result.rows() && m_result.cols() >= 3 ) ;
			m_result( row, 0 ) = AA ;
			m_result( row, 1 ) = AB ;
			m_result( row, 2 ) = BB ;
		}
	private:
		Eigen::MatrixXd& m_result ;
	} ;
}

#endif
