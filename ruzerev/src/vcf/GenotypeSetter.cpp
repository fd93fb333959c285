#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			GenotypeSetterBase::Scale parse_scale( std::string const& scale ) {
				if( scale == "identity" ) {
					return GenotypeSetterBase::eIdentityScale ;
				} else if( scale == "phred" ) {
					return GenotypeSetterBase::ePhredScale ;
				}
				throw BadArgumentError(
					"ruzerev::vcf::GenotypeSetterBase()",
					"scale=\"" + scale + "\"",
					"scale must be \"identity\" or \"phred\""
				) ;
			}

			// The function named in value errors, by the type the value arrived as.
			char const* const store_integer_function = "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = long int]" ;
			char const* const store_double_function = "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = double]" ;
			char const* const set_number_of_entries_function = "virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, ruzerev::vcf::EntriesSetter::OrderType, ruzerev::vcf::EntriesSetter::ValueType)" ;
			char const* const dosage_condition = "value == 0 || value == 1 || value == 2" ;
			char const* const allele_index_condition = "value == 0 || value == 1" ;
		}

		GenotypeSetterBase::GenotypeSetterBase( std::string const& scale ):
			m_scale( parse_scale( scale ) ),
			m_number_of_samples( 0 ),
			m_sample_i( 0 ),
			m_ploidy( 0 ),
			m_order_type( ePerUnorderedGenotype ),
			m_value_type( eProbability ),
			m_number_of_entries( 0 ),
			m_entries_received( 0 ),
			m_probabilities{ 0.0, 0.0, 0.0, 0.0 },
			m_A( 0.0 ),
			m_B( 0.0 ),
			m_missing( false )
		{}

		GenotypeSetterBase::~GenotypeSetterBase() {}

		void GenotypeSetterBase::check_number_of_alleles( std::size_t number_of_alleles ) {
			if( number_of_alleles != 2 ) {
				throw BadArgumentError(
					"virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t)",
					"nAlleles=" + string_utils::to_string( number_of_alleles ),
					"nAlleles == 2"
				) ;
			}
		}

		void GenotypeSetterBase::initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) {
			check_number_of_alleles( number_of_alleles ) ;
			m_number_of_samples = number_of_samples ;
		}

		void GenotypeSetterBase::finalise() {}

		bool GenotypeSetterBase::takes_number_of_alleles( std::size_t number_of_alleles ) const {
			return number_of_alleles == 2 ;
		}

		bool GenotypeSetterBase::takes_values( OrderType order_type, ValueType value_type ) const {
			return accepts_values( order_type, value_type ) ;
		}

		bool GenotypeSetterBase::direct_rows( Rows* ) {
			return false ;
		}

		void GenotypeSetterBase::stored_directly( std::size_t, std::size_t ) {}

		void GenotypeSetterBase::refuse_order_and_value_types( OrderType order_type, ValueType value_type ) {
			throw BadArgumentError(
				set_number_of_entries_function,
				"order_type=" + string_utils::to_string( static_cast< int >( order_type ) )
				+ ", value_type=" + string_utils::to_string( static_cast< int >( value_type ) ),
				"((value_type == eProbability ) && (order_type == ePerUnorderedGenotype)) || ((value_type == eAlleleIndex) && (order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype)) || ((value_type == eDosage) && (order_type == ePerSample)) || ((value_type == eProbability) && (order_type == ePerPhasedHaplotypePerAllele))"
			) ;
		}

		void GenotypeSetterBase::refuse_number_of_entries( std::size_t n ) {
			throw BadArgumentError(
				set_number_of_entries_function,
				"n=" + string_utils::to_string( n ),
				"n == 1 || n == 2 || n == 3"
			) ;
		}

		void GenotypeSetterBase::refuse_dosage( Integer value ) {
			throw BadArgumentError( store_integer_function, "value=" + string_utils::to_string( value ), dosage_condition ) ;
		}

		void GenotypeSetterBase::refuse_dosage( double value ) {
			throw BadArgumentError( store_double_function, "value=" + string_utils::to_string( value ), dosage_condition ) ;
		}

		void GenotypeSetterBase::refuse_allele_index( Integer value ) {
			throw BadArgumentError( store_integer_function, "value=" + string_utils::to_string( value ), allele_index_condition ) ;
		}

		void GenotypeSetterBase::refuse_allele_index( double value ) {
			throw BadArgumentError( store_double_function, "value=" + string_utils::to_string( value ), allele_index_condition ) ;
		}

		double GenotypeSetterBase::from_phred( double value ) {
			return std::pow( 10.0, -value / 10.0 ) ;
		}
	}
}
