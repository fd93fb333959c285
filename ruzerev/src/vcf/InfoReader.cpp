/*
 * Splits semicolon-separated text into a map from key to value while the reader is being
 * constructed, so an element that is refused throws out of the constructor. An element without '='
 * is stored under its whole text with a fixed placeholder as value.
 */
#include <cstddef>
#include <map>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/vcf/InfoReader.hpp"

namespace ruzerev {
	namespace vcf {
		InfoReader::InfoReader( std::size_t number_of_alleles, std::string const& data, EntryTypeMap const& entry_types ):
			m_number_of_alleles( number_of_alleles ),
			m_data( impl::parse_data( data ) ),
			m_entry_types( entry_types )
		{}

		namespace impl {
			std::map< std::string, std::string > parse_data( std::string const& data ) {
				std::map< std::string, std::string > result ;
				string_utils::slice( data ).split( ";", [&]( string_utils::slice element ) {
					std::string const whole( element ) ;
					if( result.find( whole ) != result.end() ) {
						throw BadArgumentError( "ruzerev::vcf::InfoReader::parse_data()", "data = \"" + data + "\"", "" ) ;
					}
					// The cut is at the first '=', so a value may hold further ones: "AA=x=y"
					// gives key AA with value x=y.
					std::string::size_type const equals = whole.find( '=' ) ;
					if( equals == std::string::npos ) {
						result.emplace( whole, "(no value supplied)" ) ;
					} else {
						// emplace keeps the value of a key stored earlier.
						result.emplace( whole.substr( 0, equals ), whole.substr( equals + 1 ) ) ;
					}
				} ) ;
				return result ;
			}
		}
	}
}
