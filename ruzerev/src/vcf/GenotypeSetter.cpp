/*
 * Decides which variants and values can be read as two-allele genotypes, and words the errors for
 * those that cannot. The constructor fixes the scale, and initialise() admits a variant only if it
 * has two alleles. The refuse_ methods do no testing of their own: each takes for granted that its
 * condition has already failed, and throws a GenotypeValueError. That error carries the function,
 * the offending value, the condition and a cause in plain words, together with the sample held in
 * m_sample_i. CallReader catches such errors while it sends a sample's values and rethrows them as
 * RefusedValueError on that sample's column, using the cause as text.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			// Runs in the constructor's initialiser list, so a setter with an unknown scale is
			// never constructed. The match is exact and case-sensitive: "Phred" is refused.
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

			// Why a sample of any other ploidy than 1 or 2, or of values that
			// fit neither, is refused.
			std::string not_haploid_or_diploid( uint32_t ploidy, std::size_t n ) {
				return "it has ploidy " + std::to_string( ploidy ) + " and " + std::to_string( n )
					+ " values, which cannot be read as the genotype of a two-allele variant: only haploid and diploid samples can be analysed" ;
			}

			// A value as a file wrote it: the shortest text that reads back as
			// the same double (1.0000001 stays 1.0000001, where six significant
			// digits would show 1 and hide why the value is refused).
			std::string as_written( double value ) {
				return string_utils::to_round_trip_string( value ) ;
			}

			// A value recovered by computation from another (a phred value from
			// its probability): to 15 significant digits, all it can be trusted
			// to, so that 0.9 does not show as 0.9000000000000001.
			std::string recovered( double value ) {
				char buffer[64] ;
				std::snprintf( buffer, sizeof( buffer ), "%.15g", value ) ;
				return buffer ;
			}

			// A sum of probabilities that exceeds `limit`, with as many digits
			// as it takes for the text to exceed it too (at least six).
			std::string sum_above( double sum, double limit ) {
				// Tries 6 to 16 significant digits and reads each text back, so the message never
				// shows a sum that looks allowed. With a limit of 1.00001, a sum of 1.00001234
				// prints as 1.00001 at six digits, which does not exceed the limit, and then as
				// 1.000012 at seven, which does.
				char buffer[64] ;
				for( int digits = 6; digits < 17; ++digits ) {
					std::snprintf( buffer, sizeof( buffer ), "%.*g", digits, sum ) ;
					if( std::strtod( buffer, nullptr ) > limit ) {
						return buffer ;
					}
				}
				// Reached when even 16 digits round down to the limit; the round-trip text reads
				// back as the sum itself.
				return as_written( sum ) ;
			}

			// Refuses a dosage or allele index the setter cannot store; the
			// value's text stands in the arguments and in the cause alike.
			[[noreturn]] void refuse_value(
				char const* function, std::string const& value, char const* condition,
				std::size_t sample, char const* what, char const* expected
			) {
				throw GenotypeValueError( function, "value=" + value, condition, sample, std::string( what ) + " " + value + " is not " + expected ) ;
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
			m_probabilities{ 0.0, 0.0, 0.0, 0.0 },
			m_A( 0.0 ),
			m_B( 0.0 ),
			m_missing( false )
		{}

		GenotypeSetterBase::~GenotypeSetterBase() {}

		// The number of alleles belongs to the variant as a whole, so the error carries no_sample
		// instead of a sample index.
		void GenotypeSetterBase::check_number_of_alleles( std::size_t number_of_alleles ) {
			if( number_of_alleles != 2 ) {
				throw GenotypeValueError(
					"virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t)",
					"nAlleles=" + string_utils::to_string( number_of_alleles ),
					"nAlleles == 2",
					GenotypeValueError::no_sample,
					"it has " + string_utils::to_string( number_of_alleles ) + " alleles, but only variants of two alleles can be analysed"
				) ;
			}
		}

		// The check comes first, so a refused variant leaves the stored number of samples as it
		// was.
		void GenotypeSetterBase::initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) {
			check_number_of_alleles( number_of_alleles ) ;
			m_number_of_samples = number_of_samples ;
		}

		void GenotypeSetterBase::finalise() {}

		// The same rule as check_number_of_alleles(), as a question that does not throw; the two
		// must change together.
		bool GenotypeSetterBase::takes_number_of_alleles( std::size_t number_of_alleles ) const {
			return number_of_alleles == 2 ;
		}

		bool GenotypeSetterBase::takes_values( OrderType order_type, ValueType value_type ) const {
			return accepts_values( order_type, value_type ) ;
		}

		// By default no storage is offered for direct writing, and the argument is left untouched.
		bool GenotypeSetterBase::direct_rows( Rows* ) {
			return false ;
		}

		// CallReader calls this once all rows of a line are written, with 0 and the number of
		// samples, and calls finalise() after it. The default has nothing to record.
		void GenotypeSetterBase::stored_directly( std::size_t, std::size_t ) {}

		void GenotypeSetterBase::refuse_order_and_value_types( OrderType order_type, ValueType value_type ) const {
			throw GenotypeValueError(
				set_number_of_entries_function,
				"order_type=" + string_utils::to_string( static_cast< int >( order_type ) )
				+ ", value_type=" + string_utils::to_string( static_cast< int >( value_type ) ),
				"((value_type == eProbability ) && (order_type == ePerUnorderedGenotype)) || ((value_type == eAlleleIndex) && (order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype)) || ((value_type == eDosage) && (order_type == ePerSample)) || ((value_type == eProbability) && (order_type == ePerPhasedHaplotypePerAllele))",
				m_sample_i,
				"its values are of a kind that cannot be read as genotypes (genotype probabilities, allele calls or dosages are)"
			) ;
		}

		void GenotypeSetterBase::refuse_number_of_entries( uint32_t ploidy, std::size_t n ) const {
			throw GenotypeValueError(
				set_number_of_entries_function,
				"n=" + string_utils::to_string( n ),
				"n == 1 || n == 2 || n == 3",
				m_sample_i,
				not_haploid_or_diploid( ploidy, n )
			) ;
		}

		void GenotypeSetterBase::refuse_ploidy( uint32_t ploidy, std::size_t n ) const {
			throw GenotypeValueError(
				set_number_of_entries_function,
				"ploidy=" + std::to_string( ploidy ),
				"ploidy <= 2",
				m_sample_i,
				not_haploid_or_diploid( ploidy, n )
			) ;
		}

		// The Integer and double overloads differ in the store() instantiation they name and in
		// how the value is turned into text.
		void GenotypeSetterBase::refuse_dosage( Integer value ) const {
			refuse_value( store_integer_function, string_utils::to_string( value ), dosage_condition, m_sample_i, "the dosage", "0, 1 or 2" ) ;
		}

		void GenotypeSetterBase::refuse_dosage( double value ) const {
			refuse_value( store_double_function, as_written( value ), dosage_condition, m_sample_i, "the dosage", "0, 1 or 2" ) ;
		}

		void GenotypeSetterBase::refuse_allele_index( Integer value ) const {
			refuse_value( store_integer_function, string_utils::to_string( value ), allele_index_condition, m_sample_i, "the allele", "0 or 1 (a two-allele variant has alleles 0 and 1)" ) ;
		}

		void GenotypeSetterBase::refuse_allele_index( double value ) const {
			refuse_value( store_double_function, as_written( value ), allele_index_condition, m_sample_i, "the allele", "0 or 1 (a two-allele variant has alleles 0 and 1)" ) ;
		}

		// Works from m_probabilities as they stand, so it must be called before they are
		// overwritten. The causes are tried from the most specific to the most general, and the
		// last branch is taken without a test.
		void GenotypeSetterBase::refuse_probabilities() const {
			// m_probabilities has four elements, so the count is capped to keep the loops below
			// inside the array.
			std::size_t const n = std::min< std::size_t >( m_number_of_entries, 4 ) ;
			double const* const p = m_probabilities ;
			auto list = [n]( auto value ) {
				std::string result ;
				for( std::size_t k = 0; k < n; ++k ) {
					// The separator goes before each value but the first, so no comma trails.
					result += ( k == 0 ? "" : ", " ) + value( k ) ;
				}
				return result ;
			} ;
			std::string const probabilities = ( m_scale == ePhredScale )
				? list( [p]( std::size_t k ) { return as_written( p[k] ) ; } )
				: list( [p]( std::size_t k ) { return as_written( p[k] ) ; } ) ;
			std::string cause ;
			if( m_scale == ePhredScale ) {
				// The values as written, recovered from the probabilities (+ 0
				// turns the -0 of a probability of 1 into 0).
				cause = "the phred-scaled values " + list( [p]( std::size_t k ) { return recovered( -10.0 * std::log10( p[k] ) + 0.0 ) ; } )
					+ " give the probabilities " + probabilities + ", which" ;
			} else {
				cause = "the probabilities " + probabilities ;
			}
			bool finite = true, in_range = true ;
			for( std::size_t k = 0; k < n; ++k ) {
				finite = finite && !std::isinf( p[k] ) ;
				// Values may stray outside [0, 1] by value_allowance at either end, so a value
				// just past a bound through rounding is not blamed here.
				in_range = in_range && !( p[k] < -value_allowance ) && !( p[k] > 1.0 + value_allowance ) ;
			}
			double const allowance = ( m_scale == eIdentityScale ) ? identity_sum_allowance : phred_sum_allowance ;
			// Infinity is tested before the range because an infinite value is out of range too
			// and would otherwise get the vaguer message.
			if( !finite ) {
				cause += " are not all finite numbers (an infinity is no probability)" ;
			} else if( !in_range ) {
				// Phased values are two pairs, each with its own sum: 0.7, 0.3, 0.6, 0.4 total 2
				// and yet are valid, so the message gives the two sums and not the total.
				cause += " do not all lie between 0 and 1" ;
			} else if( m_order_type == ePerPhasedHaplotypePerAllele && n == 4 ) {
				cause += " (A and B for each haplotype) do not sum to at most 1 for each haplotype (sums "
					+ as_written( p[0] + p[1] ) + " and " + as_written( p[2] + p[3] )
					+ "; rounding may take a sum to 1 + " + string_utils::to_string( allowance ) + ")" ;
			} else {
				// What remains is values that are each in range but too large together, such as
				// 0.5, 0.4 and 0.3, which sum to 1.2.
				double sum = 0.0 ;
				for( std::size_t k = 0; k < n; ++k ) {
					sum += p[k] ;
				}
				cause += " sum to " + sum_above( sum, 1.0 + allowance ) + ", more than 1 (rounding may take the sum to 1 + "
					+ string_utils::to_string( allowance ) + ")" ;
			}
			// Shows how probabilities read on the wrong scale end up here: 0.9, 0.05 and 0.05
			// taken as phred become about 0.813, 0.989 and 0.989, which sum to about 2.79.
			if( m_scale == ePhredScale ) {
				cause += "; on the phred scale a value v is the probability 10^(-v/10), and values that are themselves probabilities must be read on the identity scale" ;
			}
			throw GenotypeValueError(
				"void ruzerev::vcf::GenotypeSetterBase::send()",
				"values=" + probabilities,
				"each probability in [0, 1] and their sum at most 1",
				m_sample_i,
				cause
			) ;
		}

		// A value of 0 gives 1, 10 gives 0.1 and 30 gives 0.001; a negative value gives more than
		// 1. refuse_probabilities() inverts this formula to show the values as written, so the two
		// must stay in step.
		double GenotypeSetterBase::from_phred( double value ) {
			return std::pow( 10.0, -value / 10.0 ) ;
		}
	}
}
