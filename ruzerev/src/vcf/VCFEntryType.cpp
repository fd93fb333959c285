/*
 * Decides how many values a VCF field may hold and passes them to an EntriesSetter.
 * get_entry_types() turns the declarations of one metadata section into type objects through
 * create(), which picks the class from ID, Number and Type. List types share one parse(), which
 * asks the subclass for the permitted range of counts; genotype calls have their own, with a fast
 * path and a general one. The setter is told the number of entries first and then gets the values
 * by rising index, so an error found part way leaves it partly filled.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/VCFEntryType.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			char const* const create_function = "ruzerev::vcf::VCFEntryType::create()" ;
			char const* const genotype_count_function = "ruzerev::vcf::OnePerGenotypeVCFEntryType::get_value_count_range()" ;

			std::string quoted_value( string_utils::slice const& value ) {
				return "value = \"" + std::string( value ) + "\"" ;
			}

			std::string number_text( uint64_t value ) {
				return string_utils::to_string( static_cast< unsigned long >( value ) ) ;
			}

			std::shared_ptr< SimpleType const > value_type( std::string const& type ) {
				return std::shared_ptr< SimpleType const >( SimpleType::create( type, "identity" ) ) ;
			}

			// Hands each comma-separated element of a non-empty text to f( i, element ).
			template< typename F >
			void for_each_element( string_utils::slice const& value, char separator, F f ) {
				std::size_t i = 0 ;
				std::size_t start = 0 ;
				std::size_t const size = value.size() ;
				// The loop runs one step past the last character so that the final element, which
				// no separator follows, is handed over too. substr takes a start and an end
				// position: "a,b" gives substr( 0, 1 ) and substr( 2, 3 ).
				for( std::size_t pos = 0; pos <= size; ++pos ) {
					if( pos == size || value[pos] == separator ) {
						f( i++, value.substr( start, pos ) ) ;
						start = pos + 1 ;
					}
				}
			}

			// The number of unordered genotypes C( P + K - 1, K - 1 ) for K >= 2 and
			// P >= 1, exactly, or an error when it does not fit in 64 bits.
			[[gnu::always_inline]] inline uint64_t number_of_unordered_genotypes( std::size_t number_of_alleles, uint32_t ploidy ) {
				typedef unsigned __int128 Wide ;
				Wide const largest = ~Wide( 0 ) ;
				// C( n, m ) with m the smaller of K - 1 and P, built up as the running
				// product C( a + j, j ) for j = 1 .. m, a = n - m: each step multiplies
				// before it divides and stays a whole number, and each partial result
				// is at most the final one, so the first that does not fit ends it.
				Wide const k_minus_one = Wide( number_of_alleles ) - 1 ;
				// Taking the smaller number keeps the loop short: 2 alleles at ploidy 100 need one
				// step, 101 / 1. For 3 alleles at ploidy 2, m = 2 and a = 2, and the result goes
				// from 1 to 3 / 1 = 3 and then 3 * 4 / 2 = 6.
				Wide const m = ( k_minus_one < Wide( ploidy ) ) ? k_minus_one : Wide( ploidy ) ;
				Wide const a = Wide( ploidy ) + k_minus_one - m ;
				Wide result = 1 ;
				for( Wide j = 1; j <= m; ++j ) {
					Wide const factor = a + j ;
					// A product beyond 128 bits would wrap round and could pass for a valid count.
					// Setting the largest value instead makes the 64-bit test below throw.
					if( result > largest / factor ) {
						result = largest ;
					} else {
						result = result * factor / j ;
					}
					if( result > Wide( std::numeric_limits< uint64_t >::max() ) ) {
						throw BadArgumentError(
							genotype_count_function,
							"number_of_alleles = " + number_text( number_of_alleles ) + ", ploidy = " + number_text( ploidy ),
							"the number of genotypes does not fit in 64 bits"
						) ;
					}
				}
				return uint64_t( result ) ;
			}

			bool is_separator( char c ) {
				return c == '/' || c == '|' ;
			}

			// '.' or a single decimal digit below number_of_alleles.
			bool is_single_character_allele( char c, std::size_t number_of_alleles ) {
				return c == '.' || ( c >= '0' && c <= '9' && std::size_t( c - '0' ) < number_of_alleles ) ;
			}

			// What the general decoding sends for a single-character allele known to
			// be in range. A conversion error of the setter is reported as the
			// integer type reports it.
			void send_single_character_allele( EntriesSetter& setter, std::size_t i, char c ) {
				if( c == '.' ) {
					setter.set_value( i, MissingValue() ) ;
					return ;
				}
				try {
					setter.set_value( i, EntrySetter::Integer( c - '0' ) ) ;
				} catch( string_utils::StringConversionError const& ) {
					throw BadArgumentError( "ruzerev::vcf::IntegerType::parse()", "value = \"" + std::string( 1, c ) + "\"", "" ) ;
				}
			}
		}

		std::string const VCFEntryType::m_missing_value = "." ;

		VCFEntryType::VCFEntryType( std::shared_ptr< SimpleType const > value_type ):
			m_value_type( value_type )
		{
			RUZ_CHECK( m_value_type ) ;
		}

		VCFEntryType::~VCFEntryType() {}

		VCFEntryType::UniquePtr VCFEntryType::create( Spec const& spec ) {
			Spec::const_iterator const id = spec.find( "ID" ) ;
			Spec::const_iterator const number = spec.find( "Number" ) ;
			Spec::const_iterator const type = spec.find( "Type" ) ;
			if( id == spec.end() || number == spec.end() || type == spec.end() ) {
				throw BadArgumentError( create_function, "spec", "a field must be declared with ID, Number and Type" ) ;
			}
			std::string const& n = number->second ;
			std::string const& t = type->second ;
			// Genotype fields are settled first, since SimpleType::create() knows no type
			// "Genotype". Either the ID or the Type is enough to get here: ID=GT with Type=Integer
			// then throws, while another ID with Type=Genotype and Number=1 gets the genotype
			// parser.
			if( id->second == "GT" || t == "Genotype" ) {
				if( n != "." && n != "1" ) {
					throw BadArgumentError( create_function, "Number=" + n, "\"Number\" of GT field must be encoded as . or 1 in metadata." ) ;
				}
				if( t != "String" && t != "Genotype" ) {
					throw BadArgumentError( create_function, "Type=" + t, "a genotype field must have Type String" ) ;
				}
				return UniquePtr( new GenotypeCallVCFEntryType() ) ;
			}
			if( id->second == "GP" ) {
				if( n == "A" || n == "R" ) {
					throw BadArgumentError( create_function, "Number=" + n, "\"Number\" of GP field must be encoded as ., G, or a number in metadata (ideally G)." ) ;
				}
				if( t != "Float" && t != "Integer" ) {
					throw BadArgumentError( create_function, "Type=" + t, "GP must have Type Float" ) ;
				}
				// Whatever the Number, GP holds one probability per unordered genotype.
				return UniquePtr( new OnePerGenotypeVCFEntryType( value_type( "Probability" ) ) ) ;
			}
			std::shared_ptr< SimpleType const > const values = value_type( t ) ;
			if( n == "A" ) {
				return UniquePtr( new OnePerAlternateAlleleVCFEntryType( values ) ) ;
			} else if( n == "R" ) {
				return UniquePtr( new OnePerAlleleVCFEntryType( values ) ) ;
			} else if( n == "G" ) {
				return UniquePtr( new OnePerGenotypeVCFEntryType( values ) ) ;
			} else if( n == "." ) {
				return UniquePtr( new DynamicNumberVCFEntryType( values ) ) ;
			}
			unsigned long count = 0 ;
			try {
				count = string_utils::to_repr< unsigned long >( n ) ;
			} catch( string_utils::StringConversionError const& ) {
				throw BadArgumentError(
					create_function, "Number=" + n,
					"Number must be a whole number from 0 up, \".\", \"A\", \"R\" or \"G\""
				) ;
			}
			return UniquePtr( new FixedNumberVCFEntryType( count, values ) ) ;
		}

		void ListVCFEntryType::parse(
			string_utils::slice const& value,
			std::size_t number_of_alleles,
			uint32_t ploidy,
			EntriesSetter& setter
		) const {
			ValueCountRange const range = get_value_count_range( number_of_alleles, ploidy ) ;
			uint64_t count = 0 ;
			// An empty text holds no values, not one empty value, so it suits Number=. but fails
			// Number=R with 2 alleles. Otherwise there is one more value than commas: "3,.,7"
			// counts 3.
			if( !value.empty() ) {
				count = 1 ;
				for( char const c: value ) {
					count += ( c == ',' ) ;
				}
			}
			// The count is checked before the setter is touched, so a wrong count leaves it
			// without a call. With Number=A and 3 alleles the range is 2 to 2, and a lone "." is
			// refused as one value; get_missing_value() is what supplies a full set of missing
			// ones.
			if( count < range.first || count > range.second ) {
				std::string const expected = ( range.first == range.second )
					? number_text( range.first )
					: ( range.second == std::numeric_limits< uint64_t >::max() )
						? "at least " + number_text( range.first )
						: "from " + number_text( range.first ) + " to " + number_text( range.second ) ;
				throw BadArgumentError(
					"ruzerev::vcf::()::lex()", quoted_value( value ),
					"it holds " + number_text( count ) + " comma-separated values where " + expected + " are expected"
				) ;
			}
			SimpleType const& type = get_value_type() ;
			setter.set_number_of_entries( ploidy, count, get_order_type(), type.represented_type() ) ;
			// for_each_element() would hand over one empty element for an empty text, beyond the 0
			// entries just announced.
			if( count > 0 ) {
				for_each_element( value, ',', [&]( std::size_t i, string_utils::slice const& element ) {
					if( element == m_missing_value ) {
						setter.set_value( i, MissingValue() ) ;
					} else {
						type.parse( i, element, setter ) ;
					}
				} ) ;
			}
		}

		// Sends as many missing values as the lower end of the range: 2 for Number=A with 3
		// alleles, 6 for Number=G with 3 alleles at ploidy 2, and none for Number=. because its
		// range starts at 0. If the range cannot be worked out, the exception comes before the
		// setter is called.
		void ListVCFEntryType::get_missing_value( std::size_t number_of_alleles, uint32_t ploidy, EntriesSetter& setter ) const {
			ValueCountRange const range = get_value_count_range( number_of_alleles, ploidy ) ;
			setter.set_number_of_entries( ploidy, range.first, get_order_type(), get_value_type().represented_type() ) ;
			for( uint64_t i = 0; i < range.first; ++i ) {
				setter.set_value( i, MissingValue() ) ;
			}
		}

		FixedNumberVCFEntryType::FixedNumberVCFEntryType( uint64_t number, std::shared_ptr< SimpleType const > value_type ):
			ListVCFEntryType( value_type ),
			m_number( number )
		{}

		ListVCFEntryType::ValueCountRange DynamicNumberVCFEntryType::get_value_count_range( std::size_t, uint32_t ) const {
			return ValueCountRange( 0, std::numeric_limits< uint64_t >::max() ) ;
		}

		ListVCFEntryType::ValueCountRange OnePerAlternateAlleleVCFEntryType::get_value_count_range( std::size_t number_of_alleles, uint32_t ) const {
			if( number_of_alleles == 0 ) {
				// Every variant has its reference allele; K - 1 would be meaningless.
				throw BadArgumentError(
					"ruzerev::vcf::OnePerAlternateAlleleVCFEntryType::get_value_count_range()",
					"number_of_alleles = 0",
					""
				) ;
			}
			// 3 alleles give 2 values; the reference allele alone gives 0, which only an empty
			// text meets.
			return ValueCountRange( number_of_alleles - 1, number_of_alleles - 1 ) ;
		}

		ListVCFEntryType::ValueCountRange OnePerAlleleVCFEntryType::get_value_count_range( std::size_t number_of_alleles, uint32_t ) const {
			return ValueCountRange( number_of_alleles, number_of_alleles ) ;
		}

		// The special cases come first because number_of_unordered_genotypes() needs at least 2
		// alleles and a ploidy of at least 1. With no alleles its K - 1 would wrap round to a huge
		// number, and the marker for unknown ploidy would be counted as a real one.
		ListVCFEntryType::ValueCountRange OnePerGenotypeVCFEntryType::get_value_count_range( std::size_t number_of_alleles, uint32_t ploidy ) const {
			if( ploidy == eUnknownPloidy ) {
				// The count depends on the ploidy; the marker value is not one.
				throw BadArgumentError( genotype_count_function, "ploidy = unknown", "the ploidy must be known" ) ;
			}
			if( ploidy != 0 && number_of_alleles == 0 ) {
				throw BadArgumentError( genotype_count_function, "number_of_alleles = 0", "" ) ;
			}
			// The formula would give 1 for ploidy 0, the single empty genotype; here a sample
			// without alleles has no values at all. The test above lets 0 alleles through for this
			// case.
			if( ploidy == 0 ) {
				return ValueCountRange( 0, 0 ) ;
			}
			if( number_of_alleles == 1 ) {
				return ValueCountRange( 1, 1 ) ;
			}
			uint64_t const count = number_of_unordered_genotypes( number_of_alleles, ploidy ) ;
			return ValueCountRange( count, count ) ;
		}

		// Inverts the genotype count by trying ploidies from 1 up. For 3 alleles the counts run 3,
		// 6, 10: a count of 6 gives ploidy 2, while 5 is overshot at 6 and gives eUnknownPloidy.
		// The loop can stop once ploidy reaches count, as from there on a ploidy has more
		// genotypes than count.
		uint32_t ploidy_of_genotype_count( std::size_t number_of_alleles, uint64_t count ) {
			if( number_of_alleles == 0 || count == 0 ) {
				return eUnknownPloidy ;
			}
			// With one allele every ploidy from 1 up has exactly one genotype, so a count of 1
			// cannot tell them apart; the answer given is 1.
			if( number_of_alleles == 1 ) {
				return count == 1 ? 1u : uint32_t( eUnknownPloidy ) ;
			}
			// With two alleles or more each ploidy has more genotypes than the
			// one before, and ploidy P at least P + 1.
			for( uint32_t ploidy = 1; ploidy < eUnknownPloidy && ploidy < count; ++ploidy ) {
				uint64_t const genotypes = number_of_unordered_genotypes( number_of_alleles, ploidy ) ;
				if( genotypes == count ) {
					return ploidy ;
				}
				if( genotypes > count ) {
					break ;
				}
			}
			return eUnknownPloidy ;
		}

		GenotypeCallVCFEntryType::GenotypeCallVCFEntryType():
			VCFEntryType( value_type( "AlleleIndex" ) ),
			m_missing_value_text( "." )
		{}

		void GenotypeCallVCFEntryType::parse(
			string_utils::slice const& value,
			std::size_t number_of_alleles,
			uint32_t,
			EntriesSetter& setter
		) const {
			// Calls of single-character alleles (0/1, 1|0, ./., 0, 0/1/2 ...) are by
			// far the most common and are decoded here straight from the text; this
			// gives exactly what the general decoding gives for them.
			std::size_t const size = value.size() ;
			char const* const p = value.begin() ;
			// n one-character alleles and n - 1 separators take 2n - 1 characters, so an even
			// length cannot be such a call. Nothing goes to the setter until the whole text has
			// passed the tests; a call that fails them, such as "0/10" or one with an allele out
			// of range, reaches parse_general() with the setter untouched.
			if( number_of_alleles > 0 && ( size & 1u ) == 1u ) {
				if( size == 3 ) {
					if( is_single_character_allele( p[0], number_of_alleles ) && is_separator( p[1] )
						&& is_single_character_allele( p[2], number_of_alleles )
					) {
						setter.set_number_of_entries( 2, 2, ( p[1] == '/' ) ? ePerUnorderedHaplotype : ePerOrderedHaplotype, eAlleleIndex ) ;
						send_single_character_allele( setter, 0, p[0] ) ;
						send_single_character_allele( setter, 1, p[2] ) ;
						return ;
					}
				} else {
					bool single_characters = true ;
					bool unphased = false ;
					for( std::size_t i = 0; i < size && single_characters; ++i ) {
						if( ( i & 1u ) == 0 ) {
							single_characters = is_single_character_allele( p[i], number_of_alleles ) ;
						} else {
							single_characters = is_separator( p[i] ) ;
							// A single '/' makes the whole call unordered: "0|1/2" is reported as
							// ePerUnorderedHaplotype. Without a separator, as in "0", the call
							// counts as ordered.
							unphased = unphased || ( p[i] == '/' ) ;
						}
					}
					if( single_characters ) {
						std::size_t const n = ( size + 1 ) / 2 ;
						setter.set_number_of_entries( uint32_t( n ), n, unphased ? ePerUnorderedHaplotype : ePerOrderedHaplotype, eAlleleIndex ) ;
						for( std::size_t i = 0; i < n; ++i ) {
							send_single_character_allele( setter, i, p[ 2 * i ] ) ;
						}
						return ;
					}
				}
			}
			parse_general( value, number_of_alleles, setter ) ;
		}

		void GenotypeCallVCFEntryType::parse_general(
			string_utils::slice const& value,
			std::size_t number_of_alleles,
			EntriesSetter& setter
		) const {
			if( number_of_alleles == 0 && !value.empty() ) {
				throw BadArgumentError( "ruzerev::vcf::GenotypeCallVCFEntryType::parse()", quoted_value( value ), "a call where the record has no alleles" ) ;
			}
			// The allele tokens lie between the separators '/' and '|'; empty tokens
			// count, and an empty call has none.
			std::size_t n = 0 ;
			bool unphased = false ;
			if( !value.empty() ) {
				n = 1 ;
				for( char const c: value ) {
					n += is_separator( c ) ;
					unphased = unphased || ( c == '/' ) ;
				}
			}
			// Keeps the ploidy below the marker for unknown ploidy, so that a real call cannot be
			// mistaken for it and the cast to uint32_t below loses nothing.
			if( n >= eUnknownPloidy ) {
				throw BadArgumentError( "ruzerev::vcf::GenotypeCallVCFEntryType::parse()", "ploidy = " + number_text( n ), "too many alleles in one call" ) ;
			}
			// 3 alleles give 2. The -1 arises just for an empty call, since a non-empty one
			// without alleles was refused above, and then no index is sent. The cap keeps the
			// signed conversion from turning negative.
			int64_t const largest_allele_index = ( number_of_alleles == 0 )
				? -1
				: int64_t( std::min< std::size_t >( number_of_alleles - 1, std::size_t( std::numeric_limits< int64_t >::max() ) ) ) ;
			// allele_index.parse() does not know the number of alleles, so its result goes through
			// this wrapper, which tests the index and forwards it. For "0/5" with 2 alleles the
			// target gets the count 2 and allele 0 before 5 is refused.
			impl::RangeCheckedGTSetter checked( setter, largest_allele_index ) ;
			checked.set_number_of_entries( uint32_t( n ), n, unphased ? ePerUnorderedHaplotype : ePerOrderedHaplotype, eAlleleIndex ) ;
			SimpleType const& allele_index = get_value_type() ;
			std::size_t i = 0 ;
			std::size_t start = 0 ;
			std::size_t const size = value.size() ;
			for( std::size_t pos = 0; n > 0 && pos <= size; ++pos ) {
				if( pos == size || is_separator( value[pos] ) ) {
					string_utils::slice const token = value.substr( start, pos ) ;
					if( token == m_missing_value_text ) {
						checked.set_value( i, MissingValue() ) ;
					} else {
						allele_index.parse( i, token, checked ) ;
					}
					++i ;
					start = pos + 1 ;
				}
			}
		}

		void GenotypeCallVCFEntryType::get_missing_value( std::size_t, uint32_t ploidy, EntriesSetter& setter ) const {
			if( ploidy == eUnknownPloidy ) {
				// A field of Type Genotype other than GT can be missing where no ploidy
				// is known: give what the call "." gives.
				setter.set_number_of_entries( 1, 1, ePerOrderedHaplotype, eAlleleIndex ) ;
				setter.set_value( 0, MissingValue() ) ;
				return ;
			}
			// Ploidy 2 gives two missing alleles marked unordered, as "./." does; ploidy 0
			// announces no entries and sends none.
			setter.set_number_of_entries( ploidy, ploidy, ePerUnorderedHaplotype, eAlleleIndex ) ;
			for( uint32_t i = 0; i < ploidy; ++i ) {
				setter.set_value( i, MissingValue() ) ;
			}
		}

		// Builds one type object per declaration in `section`, keyed by ID; a section absent from
		// the metadata gives an empty map. A repeated ID throws DuplicateKeyError, so one
		// declaration cannot hide another.
		EntryTypeMap get_entry_types( MetadataParser::Metadata const& metadata, std::string const& section ) {
			EntryTypeMap result ;
			auto const range = metadata.equal_range( section ) ;
			for( auto where = range.first; where != range.second; ++where ) {
				VCFEntryType::Spec const& spec = where->second ;
				VCFEntryType::Spec::const_iterator const id = spec.find( "ID" ) ;
				// create() checks for the ID as well, but the handler below reads id->second, so
				// its presence has to be settled here.
				if( id == spec.end() ) {
					throw BadArgumentError( "ruzerev::vcf::get_specs()", "metadata", "" ) ;
				}
				VCFEntryType::UniquePtr type ;
				try {
					type = VCFEntryType::create( spec ) ;
				} catch( BadArgumentError const& e ) {
					// Say which field, for the reader to name with its file.
					throw BadArgumentError(
						e.get_function(), e.get_arguments(),
						"the " + section + " field " + id->second + ": " + e.get_message()
					) ;
				}
				if( !result.emplace( id->second, std::move( type ) ).second ) {
					throw DuplicateKeyError( "result of ruzerev::vcf::get_entry_types", section + " field ID=\"" + id->second + "\"" ) ;
				}
			}
			return result ;
		}

		namespace impl {
			void RangeCheckedGTSetter::set_number_of_entries( uint32_t, std::size_t n, OrderType const order_type, ValueType const value_type ) {
				RUZ_CHECK( order_type == ePerOrderedHaplotype || order_type == ePerUnorderedHaplotype ) ;
				// The number of alleles in the call is its ploidy.
				m_target.set_number_of_entries( uint32_t( n ), n, order_type, value_type ) ;
			}

			void RangeCheckedGTSetter::set_value( std::size_t entry_i, MissingValue const value ) {
				m_target.set_value( entry_i, value ) ;
			}

			// The lower bound matters because the value arrives signed. m_largest_allele_index is
			// one less than the number of alleles, and the message adds it back: for 5 in a record
			// of 2 alleles it speaks of 2 alleles, numbered from 0 to 1.
			void RangeCheckedGTSetter::set_value( std::size_t entry_i, Integer const value ) {
				if( value < 0 || value > m_largest_allele_index ) {
					throw BadArgumentError(
						"ruzerev::vcf::impl::RangeCheckedGTSetter::set_value",
						"value = \"" + string_utils::to_string< long >( value ) + "\"",
						"allele " + string_utils::to_string< long >( value ) + " is out of range: the record has "
							+ number_text( uint64_t( m_largest_allele_index + 1 ) ) + " alleles (REF and ALT), numbered from 0 to "
							+ string_utils::to_string< long >( m_largest_allele_index )
					) ;
				}
				m_target.set_value( entry_i, value ) ;
			}
		}
	}
}
