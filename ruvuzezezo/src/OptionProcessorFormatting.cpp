// The two descriptions that the option processor gives of its declarations:
// the help text for people and the parameter specification for programs.
// Both are pure functions of what was declared; neither looks at what was
// supplied on the command line.

#include <cstddef>
#include <ios>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruvuzezezo/OptionDefinition.hpp"
#include "ruvuzezezo/OptionProcessor.hpp"

namespace ruvuzezezo {
	namespace {
		// Help lines end at this column; longer descriptions are wrapped.
		std::size_t const help_wrap_column = 120 ;

		// Only what would break the quoted description is escaped: double quotes
		// and line breaks. Backslashes are copied as they are.
		std::string json_escape( std::string const& text ) {
			std::string result ;
			result.reserve( text.size() ) ;
			for( char const c: text ) {
				if( c == '"' ) {
					result += "\\\"" ;
				} else if( c == '\n' ) {
					result += "\\n" ;
				} else {
					result += c ;
				}
			}
			return result ;
		}
	}

	std::string OptionDefinition::format_spec( std::size_t indentation ) const {
		std::string const s( indentation, ' ' ) ;
		std::string const t = s + s ;
		std::ostringstream result ;
		result << s << "\"" << m_name << "\": {\n"
			<< t << "\"group\": \"" << m_group << "\",\n"
			<< t << "\"description\": \"" << json_escape( m_description ) << "\",\n"
			<< t << "\"is_required\": " << ( m_minimum_multiplicity >= 1 ? 1 : 0 ) << ",\n"
			<< t << "\"multiplicity\": {\n"
			<< t << s << "\"min\": " << m_minimum_multiplicity << ",\n"
			<< t << s << "\"max\": " << m_maximum_multiplicity << "\n"
			<< t << "},\n" ;
		if( takes_values_until_next_option() ) {
			result << t << "\"values_per_use\": \"untilNextOption\",\n" ;
		} else {
			result << t << "\"values_per_use\": " << m_number_of_values_per_use << ",\n" ;
		}
		result << t << "\"default\": [" ;
		for( std::size_t i = 0; i < m_default_values.size(); ++i ) {
			result << ( i == 0 ? " " : ", " ) << "\"" << m_default_values[i] << "\"" ;
		}
		result << ( m_default_values.empty() ? "]\n" : " ]\n" ) ;
		result << s << "}" ;
		return result.str() ;
	}

	std::string OptionProcessor::format_spec() const {
		std::string result = "{\n" ;
		for( auto i = m_option_definitions.begin(); i != m_option_definitions.end(); ++i ) {
			if( i != m_option_definitions.begin() ) {
				result += ",\n" ;
			}
			result += i->second.format_spec( 2 ) ;
		}
		if( !m_option_definitions.empty() ) {
			result += "\n" ;
		}
		return result + "}\n" ;
	}

	std::string OptionProcessor::format_option_and_arguments( std::string const& option_name ) const {
		OptionDefinition const& definition = get_definition( option_name, "OptionProcessor::format_option_and_arguments()" ) ;
		std::string result = option_name ;
		if( definition.takes_values_until_next_option() ) {
			result += " <a> <b>..." ;
		} else {
			// The option table keeps fixed counts small; letters beyond z would
			// only ever come from a programming error.
			RUZ_CHECK( definition.number_of_values_per_use() <= 26 ) ;
			for( int i = 0; i < definition.number_of_values_per_use(); ++i ) {
				result += " <" ;
				result += static_cast< char >( 'a' + i ) ;
				result += ">" ;
			}
		}
		return result ;
	}

	std::size_t OptionProcessor::get_maximum_option_length() const {
		std::size_t result = 0 ;
		for( auto const& entry: m_option_definitions ) {
			if( !entry.second.is_hidden() ) {
				std::size_t const length = format_option_and_arguments( entry.first ).size() ;
				if( length > result ) {
					result = length ;
				}
			}
		}
		return result ;
	}

	void OptionProcessor::format_option_and_description(
		std::ostream& stream,
		std::string const& option_name,
		std::size_t column_width
	) const {
		OptionDefinition const& definition = get_definition( option_name, "OptionProcessor::format_option_and_description()" ) ;
		// Right-align the placeholders without leaving alignment or fill
		// changed on a stream that is later used for tables.
		std::ios_base::fmtflags const saved_flags = stream.flags() ;
		char const saved_fill = stream.fill( ' ' ) ;
		stream << std::right << std::setw( static_cast< int >( column_width + 1 ) ) << format_option_and_arguments( option_name ) ;
		stream.flags( saved_flags ) ;
		stream.fill( saved_fill ) ;
		stream << ": " ;

		std::string body = definition.description() ;
		if( definition.has_default_value() ) {
			body += "  Defaults to \"" + ruzerev::string_utils::join( definition.default_values(), ", " ) + "\"." ;
		}
		// The first line goes on after the blank, the field and ": "; further
		// lines start under the first character of the description.
		std::size_t const description_column = column_width + 4 ;
		stream << ruzerev::string_utils::wrap( body, help_wrap_column, description_column, description_column ) << "\n" ;
	}

	void OptionProcessor::format_option_group( std::ostream& stream, std::string const& group_name ) const {
		auto const group = m_option_groups.find( group_name ) ;
		RUZ_CHECK( group != m_option_groups.end() ) ;
		// One column for the whole help text, so that every group lines up.
		std::size_t const column_width = get_maximum_option_length() ;
		bool header_written = false ;
		for( std::string const& option_name: group->second ) {
			if( get_definition( option_name, "OptionProcessor::format_option_group()" ).is_hidden() ) {
				continue ;
			}
			if( !header_written ) {
				stream << group_name << ":\n" ;
				header_written = true ;
			}
			stream << " " ;
			format_option_and_description( stream, option_name, column_width ) ;
		}
		stream << "\n" ;
	}

	std::ostream& operator<<( std::ostream& stream, OptionProcessor const& options ) {
		for( std::string const& group_name: options.m_option_group_names ) {
			options.format_option_group( stream, group_name ) ;
		}
		return stream ;
	}
}
