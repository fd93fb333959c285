#include <cstddef>
#include <istream>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/ConversionAdvice.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			// Clears the stream's exception mask for the duration of the read and puts
			// the caller's back afterwards, also when the read ends in an error. The
			// read tests the stream's state after every operation instead, so that a
			// failure of the underlying device (a corrupt gzip stream, say) is seen
			// as a failed read of the line at hand.
			struct ExceptionMaskGuard {
				explicit ExceptionMaskGuard( std::istream& stream ):
					m_stream( stream ),
					m_mask( stream.exceptions() )
				{
					m_stream.exceptions( std::ios::goodbit ) ;
				}
				~ExceptionMaskGuard() {
					try {
						m_stream.exceptions( m_mask ) ;
					} catch( ... ) {
						// Setting a mask that matches the stream's state raises at once;
						// the mask is in place all the same.
					}
				}
				ExceptionMaskGuard( ExceptionMaskGuard const& ) = delete ;
				ExceptionMaskGuard& operator=( ExceptionMaskGuard const& ) = delete ;
			private:
				std::istream& m_stream ;
				std::ios::iostate const m_mask ;
			} ;

			// What to say of a VCF version this parser does not read in the
			// file `source`.
			std::string unsupported_version_advice( std::string const& source, std::string const& value ) {
				if( value == "VCFv4.3" ) {
					return describe_version_conversion( source, source ) ;
				}
				return "only VCF 4.0, 4.1 and 4.2 are supported" ;
			}

			// "Could not read from the file", and what happened when the stream
			// knows (a compressed file cut short or damaged).
			std::string read_failure_message( std::istream const& stream ) {
				std::string const description = describe_read_failure( stream ) ;
				return "Could not read from the file" + ( description.empty() ? description : ": " + description ) ;
			}

			bool has_key( MetadataParser::Fields const& fields, char const* key ) {
				return fields.find( key ) != fields.end() ;
			}

			bool is_quote_delimited( std::string const& value ) {
				return value.size() >= 2 && value.front() == '"' && value.back() == '"' ;
			}
		}

		MetadataParser::~MetadataParser() {}

		StrictMetadataParser::StrictMetadataParser( std::string const& source, std::istream& stream ) {
			setup( source, stream ) ;
		}

		void StrictMetadataParser::setup( std::string const& source, std::istream& stream ) {
			m_source = source ;
			ExceptionMaskGuard guard( stream ) ;
			m_version = read_version( stream ) ;
			m_metadata = read_metadata( stream, m_version ) ;
		}

		void StrictMetadataParser::malformed( std::size_t line ) const {
			throw MalformedInputError( m_source, static_cast< int >( line ) ) ;
		}

		void StrictMetadataParser::malformed( std::size_t line, std::string const& message ) const {
			throw MalformedInputError( m_source, message, static_cast< int >( line ) ) ;
		}

		std::string StrictMetadataParser::read_version( std::istream& stream ) const {
			char const* const expected = "A VCF file begins with the line ##fileformat=VCFv4.2 (or VCFv4.0 or VCFv4.1)" ;
			Metadata first_line ;
			if( !read_metadata_line( stream, 0, first_line ) ) {
				// At the end of the file already: it has no line at all.
				malformed( 0, std::string( expected ) + ( stream.eof() ? "; this file is empty" : "" ) ) ;
			}
			Metadata::const_iterator const where = first_line.find( "fileformat" ) ;
			if( where == first_line.end() ) {
				malformed( 0, expected ) ;
			}
			return where->second.at( "version" ) ;
		}

		StrictMetadataParser::Metadata StrictMetadataParser::read_metadata( std::istream& stream, std::string const& version ) const {
			Metadata result ;
			result.insert( std::make_pair( std::string( "fileformat" ), Fields{ { "version", version } } ) ) ;
			for( std::size_t line = 1; !stream.fail() && !stream.bad(); ++line ) {
				if( !read_metadata_line( stream, line, result ) ) {
					break ;
				}
			}
			return result ;
		}

		bool StrictMetadataParser::read_metadata_line( std::istream& stream, std::size_t line, Metadata& metadata ) const {
			int const c1 = stream.get() ;
			if( stream.bad() ) {
				// The device failed: the line could not be read.
				malformed( line, read_failure_message( stream ) ) ;
			}
			if( !stream ) {
				// End of file: there is no further line.
				return false ;
			}
			int const c2 = stream.peek() ;
			if( c2 == std::char_traits< char >::eof() || !stream ) {
				// End of file or failure right after the line's first character.
				malformed( line, stream.bad() ? read_failure_message( stream ) : "The file ends inside this line: it may be truncated" ) ;
			}
			if( c1 == '\t' || c2 == '\t' ) {
				malformed( line, "A tab stands among the first two characters of the line" ) ;
			}
			if( c1 != '#' || c2 != '#' ) {
				stream.putback( char( c1 ) ) ;
				if( !stream ) {
					malformed( line, read_failure_message( stream ) ) ;
				}
				return false ;
			}
			stream.get() ;
			std::string rest ;
			std::getline( stream, rest ) ;
			// A line that ends at the end of the file, without its newline, sets eof.
			if( !stream || stream.eof() ) {
				malformed( line, stream.bad() ? read_failure_message( stream ) : "The file ends inside this metadata line: it may be truncated" ) ;
			}
			if( !rest.empty() && rest.back() == '\r' ) {
				malformed( line, string_utils::carriage_return_message() ) ;
			}
			if( rest.find( '\t' ) != std::string::npos ) {
				malformed( line, "A metadata line (beginning ##) holds a tab" ) ;
			}
			try {
				metadata.insert( parse_meta_line( line, rest ) ) ;
			} catch( MalformedInputError const& ) {
				metadata.insert( std::make_pair( std::string( "parse_error" ), Fields{ { "what", rest } } ) ) ;
			}
			return true ;
		}

		std::pair< std::string, StrictMetadataParser::Fields > StrictMetadataParser::parse_meta_line(
			std::size_t line,
			std::string const& text
		) const {
			std::pair< std::string, std::string > const key_value = parse_key_value_pair( line, text ) ;
			std::string const& key = key_value.first ;
			std::string const& value = key_value.second ;
			if( key.empty() ) {
				malformed( line ) ;
			}
			if( line == 0 && key != "fileformat" ) {
				malformed( line ) ;
			}
			Fields fields ;
			if( key == "fileformat" ) {
				if( value != "VCFv4.0" && value != "VCFv4.1" && value != "VCFv4.2" ) {
					throw FormatUnsupportedError( m_source, value, unsupported_version_advice( m_source, value ) ) ;
				}
				fields[ "version" ] = value.substr( 4, 3 ) ;
			} else if( key == "INFO" || key == "FILTER" || key == "FORMAT" ) {
				fields = parse_meta_value( line, key, value ) ;
				if( !validate_meta_value( key, fields ) ) {
					malformed( line ) ;
				}
			} else {
				fields[ "" ] = value ;
			}
			return std::make_pair( key, fields ) ;
		}

		StrictMetadataParser::Fields StrictMetadataParser::parse_meta_value(
			std::size_t line,
			std::string const&,
			std::string const& value
		) const {
			if( value.size() < 2 || value.front() != '<' || value.back() != '>' ) {
				malformed( line ) ;
			}
			std::vector< std::string > pieces ;
			try {
				pieces = string_utils::split_respecting_delimited_regions( value.substr( 1, value.size() - 2 ), ",", "\"\"" ) ;
			} catch( BadArgumentError const& ) {
				// An unbalanced quote.
				malformed( line ) ;
			}
			Fields result ;
			for( std::string const& piece: pieces ) {
				// The first occurrence of a field wins.
				result.insert( parse_key_value_pair( line, piece ) ) ;
			}
			return result ;
		}

		std::pair< std::string, std::string > StrictMetadataParser::parse_key_value_pair(
			std::size_t line,
			std::string const& text
		) const {
			std::pair< std::string, std::string > result ;
			std::string::size_type const equals = text.find( '=' ) ;
			if( equals == std::string::npos ) {
				result.second = text ;
			} else {
				result.first = text.substr( 0, equals ) ;
				result.second = text.substr( equals + 1 ) ;
			}
			if( result.first == "Description" ) {
				if( !is_quote_delimited( result.second ) ) {
					malformed( line ) ;
				}
				result.second = result.second.substr( 1, result.second.size() - 2 ) ;
			}
			return result ;
		}

		bool StrictMetadataParser::validate_meta_value( std::string const& key, Fields const& fields ) const {
			if( !has_key( fields, "ID" ) ) {
				return false ;
			}
			Fields::const_iterator const description = fields.find( "Description" ) ;
			if( description == fields.end() ) {
				return false ;
			}
			std::string const& text = description->second ;
			if( text.size() > 1 && ( text.front() == '"' || text.back() == '"' ) ) {
				return false ;
			}
			if( key == "FILTER" ) {
				return fields.size() == 2 ;
			}
			if( fields.size() != 4 ) {
				return false ;
			}
			Fields::const_iterator const number = fields.find( "Number" ) ;
			if( number == fields.end() ) {
				return false ;
			}
			std::string const& n = number->second ;
			// A count is written in decimal digits alone: no sign (so not "-0"
			// or "+1"), no blanks.
			bool const number_ok = ( n == "." )
				|| ( n == "A" && ( m_version == "4.1" || m_version == "4.2" ) )
				// "G" was written by VCF 4.0 tools too, with the meaning 4.1 gives it
				// (one value per genotype).
				|| n == "G"
				|| ( n == "R" && m_version == "4.2" )
				|| ( !n.empty() && n.find_first_not_of( "0123456789" ) == std::string::npos && [&n]() {
					try {
						string_utils::to_repr< int >( n ) ;
						return true ;
					} catch( string_utils::StringConversionError const& ) {
						return false ;
					}
				}() ) ;
			if( !number_ok ) {
				return false ;
			}
			Fields::const_iterator const type = fields.find( "Type" ) ;
			if( type == fields.end() ) {
				return false ;
			}
			std::string const& t = type->second ;
			return t == "Integer" || t == "Float" || t == "Character" || t == "String" || t == "Genotype"
				|| ( key == "INFO" && t == "Flag" ) ;
		}
	}
}
