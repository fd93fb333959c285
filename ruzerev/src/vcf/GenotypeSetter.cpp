#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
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
			template< typename T > char const* store_function_text() ;
			template<> char const* store_function_text< EntrySetter::Integer >() {
				return "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = long int]" ;
			}
			template<> char const* store_function_text< double >() {
				return "void ruzerev::vcf::GenotypeSetterBase::store(T) [with T = double]" ;
			}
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
			m_probabilities{ 0.0, 0.0, 0.0 },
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

		bool GenotypeSetterBase::set_sample( std::size_t i ) {
			RUZ_CHECK( i < m_number_of_samples ) ;
			m_sample_i = i ;
			m_missing = true ;
			return true ;
		}

		void GenotypeSetterBase::set_number_of_entries(
			uint32_t ploidy,
			std::size_t n,
			OrderType const order_type,
			ValueType const value_type
		) {
			char const* const function = "virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, ruzerev::vcf::EntriesSetter::OrderType, ruzerev::vcf::EntriesSetter::ValueType)" ;
			if( !(
				( ( value_type == eProbability ) && ( order_type == ePerUnorderedGenotype ) )
				|| ( ( value_type == eAlleleIndex ) && ( order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype ) )
				|| ( ( value_type == eDosage ) && ( order_type == ePerSample ) )
			) ) {
				throw BadArgumentError(
					function,
					"order_type=" + string_utils::to_string( static_cast< int >( order_type ) )
					+ ", value_type=" + string_utils::to_string( static_cast< int >( value_type ) ),
					"((value_type == eProbability ) && (order_type == ePerUnorderedGenotype)) || ((value_type == eAlleleIndex) && (order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype)) || ((value_type == eDosage) && (order_type == ePerSample))"
				) ;
			}
			if( !( n == 1 || n == 2 || n == 3 ) ) {
				throw BadArgumentError(
					function,
					"n=" + string_utils::to_string( n ),
					"n == 1 || n == 2 || n == 3"
				) ;
			}
			m_ploidy = ploidy ;
			m_number_of_entries = n ;
			m_order_type = order_type ;
			m_value_type = value_type ;
			m_entries_received = 0 ;
			m_missing = false ;
			m_A = m_B = 0.0 ;
			// Positions a sample does not fill must not carry the previous sample's values.
			m_probabilities[0] = m_probabilities[1] = m_probabilities[2] = 0.0 ;
		}

		void GenotypeSetterBase::set_value( std::size_t, MissingValue const ) {
			m_missing = true ;
			if( ++m_entries_received == m_number_of_entries ) {
				set( m_sample_i, 0.0, 0.0, 0.0 ) ;
			}
		}

		void GenotypeSetterBase::set_value( std::size_t, Integer const value ) {
			store( value ) ;
		}

		void GenotypeSetterBase::set_value( std::size_t, double const value ) {
			store( value ) ;
		}

		void GenotypeSetterBase::finalise() {}

		template< typename T >
		void GenotypeSetterBase::store( T value ) {
			switch( m_value_type ) {
				case eDosage:
					if( !( value == 0 || value == 1 || value == 2 ) ) {
						throw BadArgumentError(
							store_function_text< T >(),
							"value=" + string_utils::to_string( value ),
							"value == 0 || value == 1 || value == 2"
						) ;
					}
					m_A += 2.0 - static_cast< double >( value ) ;
					m_B += static_cast< double >( value ) ;
					break ;
				case eAlleleIndex:
					if( !( value == 0 || value == 1 ) ) {
						throw BadArgumentError(
							store_function_text< T >(),
							"value=" + string_utils::to_string( value ),
							"value == 0 || value == 1"
						) ;
					}
					if( value == 0 ) {
						++m_A ;
					} else {
						++m_B ;
					}
					break ;
				default:
					// Only the probability kind is left: set_number_of_entries admits no other.
					if( m_entries_received < 3 ) {
						double const x = static_cast< double >( value ) ;
						m_probabilities[ m_entries_received ] = ( m_scale == eIdentityScale ) ? x : std::pow( 10.0, -x / 10.0 ) ;
					}
					break ;
			}
			if( ++m_entries_received == m_number_of_entries ) {
				send() ;
			}
		}

		void GenotypeSetterBase::send() {
			if( m_missing ) {
				set( m_sample_i, 0.0, 0.0, 0.0 ) ;
			} else if( m_value_type == eProbability ) {
				if( m_ploidy == 1 && m_number_of_entries == 2 ) {
					// Haploid (pA, pB) in the homozygous coding.
					set( m_sample_i, m_probabilities[0], 0.0, m_probabilities[1] ) ;
				} else {
					set( m_sample_i, m_probabilities[0], m_probabilities[1], m_probabilities[2] ) ;
				}
			} else {
				double const calls = m_A + m_B ;
				if( calls == 2.0 ) {
					set( m_sample_i, m_A == 2.0 ? 1.0 : 0.0, m_A == 1.0 ? 1.0 : 0.0, m_B == 2.0 ? 1.0 : 0.0 ) ;
				} else if( calls == 1.0 ) {
					// A single call (a haploid sample) is coded as homozygous.
					set( m_sample_i, m_A == 1.0 ? 1.0 : 0.0, 0.0, m_B == 1.0 ? 1.0 : 0.0 ) ;
				} else {
					set( m_sample_i, 0.0, 0.0, 0.0 ) ;
				}
			}
		}
	}
}
