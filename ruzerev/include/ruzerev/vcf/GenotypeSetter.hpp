#ifndef RUZEREV_VCF_GENOTYPE_SETTER_HPP
#define RUZEREV_VCF_GENOTYPE_SETTER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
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
		//   (eProbability, ePerPhasedHaplotypePerAllele): for each haplotype in
		//     turn the probabilities that it carries A and B, on the scale as
		//     above. The haplotypes are taken as independent: (a1, b1, a2, b2)
		//     give (a1 a2, a1 b2 + b1 a2, b1 b2). A haploid sample's (a, b) give
		//     (a, 0, b).
		// A sample of ploidy above 2 is refused, whatever its values. Any missing
		// entry makes the sample (0, 0, 0). A sample's probabilities
		// (after the phred conversion) must each lie in [0, 1] and sum to at most
		// 1 within the rounding allowances below; per haplotype for the
		// per-allele kind. NaN, the readers' mark of a missing probability,
		// passes as before; infinities are refused. Errors that file data can
		// cause raise GenotypeValueError, a BadArgumentError that also names the
		// sample and the cause in words for the reader to report; afterwards the
		// setter may only be destroyed or re-initialised. takes_number_of_alleles
		// and takes_values say which variants and kinds of values it takes.
		struct GenotypeSetterBase: public PerSampleEntriesSetter {
			enum Scale { eIdentityScale = 0, ePhredScale = 1 } ;

			// How far a probability may stray outside [0, 1]: the BGEN reader
			// derives a sample's last probability as 1 minus the others and
			// lets those sum to 1 + 1e-8, so that one can fall this far below 0.
			static constexpr double value_allowance = 1e-8 ;
			// How far above 1 a sample's probabilities may sum. Text files
			// write rounded probabilities: three values rounded to d decimals
			// exceed 1 by at most 10^-d (two rounded up by half a unit each,
			// since the true values sum to 1): 0.001 for three decimals (files
			// written so are seen at 1 +- 0.002, their values rounded more
			// than once) and 0.01 for two. 0.02 takes every file written with
			// two decimals or more, with room to spare, and still refuses any
			// value that is not a probability (100 0 0, 1 1 0, 0.6 0.6 0). The
			// BGEN reader checks its own, exact, values against 1 + 1e-8
			// before they arrive here.
			static constexpr double identity_sum_allowance = 0.02 ;
			// On the phred scale a value v gives 10^(-v/10); phred values
			// written as whole numbers are off by half a unit at most, so each
			// probability by a factor of up to 10^(1/20) = 1.122 and their sum
			// by as much. 0.13 takes that; probabilities read as phred values
			// by mistake give a sum of at least 3 x 10^(-1/10) = 2.38.
			static constexpr double phred_sum_allowance = 0.13 ;

			// scale is "identity" or "phred".
			explicit GenotypeSetterBase( std::string const& scale ) ;
			~GenotypeSetterBase() override ;

			// The per-sample operations are final and defined below, in this
			// header: a reader that knows it drives a GenotypeSetterBase calls
			// them directly (and the compiler inlines them) instead of making
			// five virtual calls per sample. Targets override `set`, and may
			// override `initialise`, `finalise`, `direct_rows` and
			// `stored_directly`, nothing else.
			using PerSampleEntriesSetter::set_value ;
			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override ;
			[[gnu::always_inline]] bool set_sample( std::size_t i ) final ;
			[[gnu::always_inline]] void set_number_of_entries(
				uint32_t ploidy,
				std::size_t n,
				OrderType const order_type,
				ValueType const value_type
			) final ;
			[[gnu::always_inline]] void set_value( std::size_t entry_i, MissingValue const value ) final ;
			[[gnu::always_inline]] void set_value( std::size_t entry_i, Integer const value ) final ;
			[[gnu::always_inline]] void set_value( std::size_t entry_i, double const value ) final ;
			void finalise() override ;

			// Two alleles; the kinds of values listed above.
			bool takes_number_of_alleles( std::size_t number_of_alleles ) const override ;
			bool takes_values( OrderType order_type, ValueType value_type ) const override ;

			// Receives the genotype values of sample i.
			virtual void set( std::size_t i, double AA, double AB, double BB ) = 0 ;

			// While `set` runs: the ploidy the file gives that sample (1 for a
			// haploid call, whose values arrive as (A, 0, B)). Samples a reader
			// writes directly (get_direct_rows) are diploid.
			uint32_t ploidy_of_sample_being_set() const { return m_ploidy ; }

			// The three probabilities of an unphased diploid sample in one call,
			// for readers that know they drive a GenotypeSetterBase: after
			// set_sample, exactly what set_number_of_entries( 2, 3,
			// ePerUnorderedGenotype, eProbability ) followed by set_value( 0, AA ),
			// set_value( 1, AB ) and set_value( 2, BB ) would do.
			void set_diploid_probabilities( double AA, double AB, double BB ) ;

			// Where the genotype values of sample i go when the target stores
			// what `set` receives as it is: AA[ i * step ], AB[ i * step ] and
			// BB[ i * step ].
			struct Rows {
				double* AA ;
				double* AB ;
				double* BB ;
				std::size_t step ;
			} ;

			// For readers that know they drive a GenotypeSetterBase and would
			// rather write long runs of samples themselves than call `set` once
			// per sample. Between initialise and finalise: whether the values may
			// be written into *rows directly, which is never so on the phred
			// scale. A reader that writes the values of samples [begin, end) in
			// this way then calls stored_directly( begin, end ), before it sends
			// any later sample; the two together do exactly what sending each of
			// those samples in turn would do.
			bool get_direct_rows( Rows* rows ) ;
			virtual void stored_directly( std::size_t begin, std::size_t end ) ;

		protected:
			// Raises the error for a variant that does not have exactly two alleles.
			static void check_number_of_alleles( std::size_t number_of_alleles ) ;

			// Fills *rows and returns true when `set` only stores its values
			// where *rows says (storage that stays put until finalise); the
			// default declines.
			virtual bool direct_rows( Rows* rows ) ;

		private:
			Scale m_scale ;
			std::size_t m_number_of_samples ;
			std::size_t m_sample_i ;
			uint32_t m_ploidy ;
			OrderType m_order_type ;
			ValueType m_value_type ;
			std::size_t m_number_of_entries ;
			std::size_t m_entries_received ;
			// Probabilities by position: of the three genotypes, or of the two
			// alleles of each of two haplotypes.
			double m_probabilities[4] ;
			double m_A ;
			double m_B ;
			bool m_missing ;

		private:
			// Always inlined: a reader calling the final operations directly gets
			// the whole per-sample step in its own loop.
			template< typename T > [[gnu::always_inline]] void store( T value ) ;
			[[gnu::always_inline]] void send() ;

			// The kinds of values listed above: the rule set_number_of_entries
			// applies to every sample and takes_values reports.
			static bool accepts_values( OrderType order_type, ValueType value_type ) {
				return ( ( value_type == eProbability ) && ( order_type == ePerUnorderedGenotype || order_type == ePerPhasedHaplotypePerAllele ) )
					|| ( ( value_type == eAlleleIndex ) && ( order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype ) )
					|| ( ( value_type == eDosage ) && ( order_type == ePerSample ) ) ;
			}

			// The errors, built out of line so that the inline operations above
			// carry none of the message building.
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_order_and_value_types( OrderType order_type, ValueType value_type ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_number_of_entries( uint32_t ploidy, std::size_t n ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_ploidy( uint32_t ploidy, std::size_t n ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_dosage( Integer value ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_dosage( double value ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_allele_index( Integer value ) const ;
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_allele_index( double value ) const ;
			// The sample's m_number_of_entries probabilities are not probabilities.
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_probabilities() const ;
			// Whether the sample's probabilities pass the checks above.
			[[gnu::always_inline]] bool probabilities_are_valid() const ;
			// 10^(-value/10).
			static double from_phred( double value ) ;
		} ;

		inline bool GenotypeSetterBase::set_sample( std::size_t i ) {
			RUZ_CHECK( i < m_number_of_samples ) ;
			m_sample_i = i ;
			m_missing = true ;
			return true ;
		}

		inline void GenotypeSetterBase::set_number_of_entries(
			uint32_t ploidy,
			std::size_t n,
			OrderType const order_type,
			ValueType const value_type
		) {
			if( !accepts_values( order_type, value_type ) ) {
				refuse_order_and_value_types( order_type, value_type ) ;
			}
			if( order_type == ePerPhasedHaplotypePerAllele ) {
				// Two alleles for each haplotype of a haploid or diploid sample.
				if( !( ( ploidy == 1 && n == 2 ) || ( ploidy == 2 && n == 4 ) ) ) {
					refuse_number_of_entries( ploidy, n ) ;
				}
			} else if( !( n == 1 || n == 2 || n == 3 ) ) {
				refuse_number_of_entries( ploidy, n ) ;
			}
			if( ploidy > 2 ) {
				// Three values can be a sample of ploidy 3 (a call "0/1/1"),
				// which is no more a haploid or diploid sample than one of
				// four values.
				refuse_ploidy( ploidy, n ) ;
			}
			m_ploidy = ploidy ;
			m_number_of_entries = n ;
			m_order_type = order_type ;
			m_value_type = value_type ;
			m_entries_received = 0 ;
			m_missing = false ;
			m_A = m_B = 0.0 ;
			// Positions a sample does not fill must not carry the previous sample's values.
			m_probabilities[0] = m_probabilities[1] = m_probabilities[2] = m_probabilities[3] = 0.0 ;
		}

		inline void GenotypeSetterBase::set_value( std::size_t, MissingValue const ) {
			m_missing = true ;
			if( ++m_entries_received == m_number_of_entries ) {
				set( m_sample_i, 0.0, 0.0, 0.0 ) ;
			}
		}

		inline void GenotypeSetterBase::set_value( std::size_t, Integer const value ) {
			store( value ) ;
		}

		inline void GenotypeSetterBase::set_value( std::size_t, double const value ) {
			store( value ) ;
		}

		inline void GenotypeSetterBase::set_diploid_probabilities( double AA, double AB, double BB ) {
			// The state the four calls leave, written out: the compiler does not
			// see through them once a phred conversion may intervene.
			m_ploidy = 2 ;
			m_number_of_entries = 3 ;
			m_order_type = ePerUnorderedGenotype ;
			m_value_type = eProbability ;
			m_entries_received = 3 ;
			m_missing = false ;
			m_A = m_B = 0.0 ;
			if( m_scale == eIdentityScale ) {
				m_probabilities[0] = AA ;
				m_probabilities[1] = AB ;
				m_probabilities[2] = BB ;
			} else {
				m_probabilities[0] = from_phred( AA ) ;
				m_probabilities[1] = from_phred( AB ) ;
				m_probabilities[2] = from_phred( BB ) ;
			}
			if( !probabilities_are_valid() ) {
				refuse_probabilities() ;
			}
			set( m_sample_i, m_probabilities[0], m_probabilities[1], m_probabilities[2] ) ;
		}

		inline bool GenotypeSetterBase::get_direct_rows( Rows* rows ) {
			return m_scale == eIdentityScale && direct_rows( rows ) ;
		}

		template< typename T >
		inline void GenotypeSetterBase::store( T value ) {
			if( m_value_type == eDosage ) {
				if( !( value == 0 || value == 1 || value == 2 ) ) {
					refuse_dosage( value ) ;
				}
				m_A += 2.0 - static_cast< double >( value ) ;
				m_B += static_cast< double >( value ) ;
			} else if( m_value_type == eAlleleIndex ) {
				if( !( value == 0 || value == 1 ) ) {
					refuse_allele_index( value ) ;
				}
				if( value == 0 ) {
					++m_A ;
				} else {
					++m_B ;
				}
			} else if( m_entries_received < 4 ) {
				// Only the probability kinds are left: set_number_of_entries admits no other.
				double const x = static_cast< double >( value ) ;
				m_probabilities[ m_entries_received ] = ( m_scale == eIdentityScale ) ? x : from_phred( x ) ;
			}
			if( ++m_entries_received == m_number_of_entries ) {
				send() ;
			}
		}

		inline void GenotypeSetterBase::send() {
			// A single call to `set`, to keep the code small where this is inlined.
			double AA = 0.0, AB = 0.0, BB = 0.0 ;
			if( m_missing ) {
				// (0, 0, 0)
			} else if( m_value_type == eProbability ) {
				if( !probabilities_are_valid() ) {
					refuse_probabilities() ;
				}
				AA = m_probabilities[0] ;
				if( m_order_type == ePerPhasedHaplotypePerAllele ) {
					if( m_number_of_entries == 4 ) {
						double const* const p = m_probabilities ;
						AA = p[0] * p[2] ;
						AB = p[0] * p[3] + p[1] * p[2] ;
						BB = p[1] * p[3] ;
					} else {
						// Haploid (pA, pB) in the homozygous coding.
						BB = m_probabilities[1] ;
					}
				} else if( m_ploidy == 1 && m_number_of_entries == 2 ) {
					// Haploid (pA, pB) in the homozygous coding.
					BB = m_probabilities[1] ;
				} else {
					AB = m_probabilities[1] ;
					BB = m_probabilities[2] ;
				}
			} else {
				double const calls = m_A + m_B ;
				if( calls == 2.0 ) {
					AA = m_A == 2.0 ? 1.0 : 0.0 ;
					AB = m_A == 1.0 ? 1.0 : 0.0 ;
					BB = m_B == 2.0 ? 1.0 : 0.0 ;
				} else if( calls == 1.0 ) {
					// A single call (a haploid sample) is coded as homozygous.
					AA = m_A == 1.0 ? 1.0 : 0.0 ;
					BB = m_B == 1.0 ? 1.0 : 0.0 ;
				}
			}
			set( m_sample_i, AA, AB, BB ) ;
		}

		inline bool GenotypeSetterBase::probabilities_are_valid() const {
			double const* const p = m_probabilities ;
			std::size_t const n = m_number_of_entries ;
			bool in_range = true ;
			// NaN passes: it is how the readers and the analysis mark a
			// probability that is missing (an "NA"), and it is taken as missing
			// downstream. Infinities do not.
			for( std::size_t k = 0; k < n && k < 4; ++k ) {
				in_range = in_range && !( p[k] < -value_allowance ) && !( p[k] > 1.0 + value_allowance ) ;
			}
			double const limit = 1.0 + ( ( m_scale == eIdentityScale ) ? identity_sum_allowance : phred_sum_allowance ) ;
			if( m_order_type == ePerPhasedHaplotypePerAllele && n == 4 ) {
				return in_range && !( p[0] + p[1] > limit ) && !( p[2] + p[3] > limit ) ;
			}
			double sum = 0.0 ;
			for( std::size_t k = 0; k < n && k < 4; ++k ) {
				sum += p[k] ;
			}
			return in_range && !( sum > limit ) ;
		}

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

		protected:
			// Matrices whose coefficients lie in memory at fixed strides.
			bool direct_rows( Rows* rows ) override {
				if constexpr(
					std::is_same< typename Derived::Scalar, double >::value
					&& ( int( Eigen::MatrixBase< Derived >::Flags ) & Eigen::DirectAccessBit ) != 0
					&& ( int( Eigen::MatrixBase< Derived >::Flags ) & Eigen::LvalueBit ) != 0
				) {
					Derived& matrix = m_result.derived() ;
					double* const data = matrix.data() ;
					rows->AA = data ;
					rows->AB = data + matrix.colStride() ;
					rows->BB = data + 2 * matrix.colStride() ;
					rows->step = std::size_t( matrix.rowStride() ) ;
					return true ;
				} else {
					return false ;
				}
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
