#include <cstddef>
#include <string>
#include "statfile/statfile_utils.hpp"

namespace statfile {
	namespace {
		// Whether `filename` ends in `ending` (lower case), in any case: a name
		// typed as "x.CSV" or saved as "x.csv.GZ" means what "x.csv.gz" does.
		bool ends_with_any_case( std::string const& filename, std::size_t size, char const* ending, std::size_t length ) {
			if( size < length ) {
				return false ;
			}
			for( std::size_t i = 0; i < length; ++i ) {
				char c = filename[ size - length + i ] ;
				if( c >= 'A' && c <= 'Z' ) {
					c = char( c - 'A' + 'a' ) ;
				}
				if( c != ending[i] ) {
					return false ;
				}
			}
			return true ;
		}
	}

	bool is_gzip_name( std::string const& filename ) {
		return filename.size() > 3 && ends_with_any_case( filename, filename.size(), ".gz", 3 ) ;
	}

	FileFormatType get_file_format_type_indicated_by_filename( std::string const& filename ) {
		// The format is that of the text inside the compression: "x.csv.gz"
		// is comma-separated text, compressed.
		std::size_t size = filename.size() ;
		if( is_gzip_name( filename ) ) {
			size -= 3 ;
		}
		if( size > 4 ) {
			if( ends_with_any_case( filename, size, ".ssv", 4 ) || ends_with_any_case( filename, size, ".txt", 4 ) ) {
				return e_SpaceDelimited ;
			} else if( ends_with_any_case( filename, size, ".csv", 4 ) ) {
				return e_CommaDelimited ;
			} else if( ends_with_any_case( filename, size, ".tsv", 4 ) ) {
				return e_TabDelimited ;
			}
		}
		return e_NoFormatIndicated ;
	}

	std::string get_delimiter_for_file_format_type( FileFormatType type ) {
		switch( type ) {
			case e_SpaceDelimited: return " " ;
			case e_CommaDelimited: return "," ;
			case e_TabDelimited: return "\t" ;
			case e_NoFormatIndicated: return "\t" ;
		}
		return "\t" ;
	}
}
