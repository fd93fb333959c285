#ifndef RUZEREV_VCF_METADATA_PARSER_HPP
#define RUZEREV_VCF_METADATA_PARSER_HPP

#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <utility>

namespace ruzerev {
	namespace vcf {
		// The metadata lines ("##...") at the head of a VCF file.
		struct MetadataParser {
			// Entry key (such as "INFO") to the entry's fields. Entries with equal keys
			// stay in file order.
			typedef std::map< std::string, std::string > Fields ;
			typedef std::multimap< std::string, Fields > Metadata ;

			MetadataParser() {}
			MetadataParser( MetadataParser const& ) = delete ;
			MetadataParser& operator=( MetadataParser const& ) = delete ;
			virtual ~MetadataParser() ;

			virtual Metadata const& get_metadata() const = 0 ;
			// The number of metadata lines, which is also the 0-based line index of
			// the column line that follows them.
			virtual std::size_t get_number_of_lines() const = 0 ;
		} ;

		// Reads and checks the metadata lines of a VCF 4.0, 4.1 or 4.2 file.
		//
		// Entries, one per metadata line:
		//   the version line and any later valid "fileformat" line: "fileformat" -> { "version": "4.x" }
		//   a valid INFO, FILTER or FORMAT line: the key -> the fields of its <...> value,
		//     the quotes of Description removed
		//   any other key: the key -> { "": the whole value }
		//   a line breaking a rule of its kind: "parse_error" -> { "what": the line after "##" }
		//
		// The read stops with an error (and no parser is made) on a missing or bad
		// version line (MalformedInputError on line 0), an unsupported version on any
		// line (FormatUnsupportedError, whose message says which versions are read),
		// a tab among the first two characters of a line or anywhere in a metadata
		// line, a metadata line that ends in a carriage return (Windows line ends),
		// and a metadata line that ends without its newline (MalformedInputError on
		// that line). Errors name `source` and a 0-based line, and say in words what
		// is wrong.
		//
		// A Number is ".", "A", "G", "R" (as the version allows) or a count written
		// in decimal digits alone.
		struct StrictMetadataParser: public MetadataParser {
			// Reads from the stream's current position, which must be the start of the
			// file. Leaves the stream at the start of the first line that does not
			// begin with "##", with the exception mask it had on entry.
			StrictMetadataParser( std::string const& source, std::istream& stream ) ;

			Metadata const& get_metadata() const override { return m_metadata ; }
			std::size_t get_number_of_lines() const override { return m_metadata.size() ; }

		private:
			std::string m_source ;
			std::string m_version ;
			Metadata m_metadata ;

		private:
			void setup( std::string const& source, std::istream& stream ) ;
			std::string read_version( std::istream& stream ) const ;
			Metadata read_metadata( std::istream& stream, std::string const& version ) const ;
			// True when it consumed a metadata line and added its entry.
			bool read_metadata_line( std::istream& stream, std::size_t line, Metadata& metadata ) const ;
			std::pair< std::string, Fields > parse_meta_line( std::size_t line, std::string const& text ) const ;
			Fields parse_meta_value( std::size_t line, std::string const& key, std::string const& value ) const ;
			std::pair< std::string, std::string > parse_key_value_pair( std::size_t line, std::string const& text ) const ;
			bool validate_meta_value( std::string const& key, Fields const& fields ) const ;
			[[noreturn]] void malformed( std::size_t line ) const ;
			[[noreturn]] void malformed( std::size_t line, std::string const& message ) const ;
		} ;
	}
}

#endif
