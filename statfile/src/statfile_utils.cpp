#include <cstddef>
#include <string>
#include "statfile/statfile_utils.hpp"

namespace statfile {
	FileFormatType get_file_format_type_indicated_by_filename( std::string const& filename ) {
		// The format is that of the text inside the compression: "x.csv.gz"
		// is comma-separated text, compressed.
		std::size_t size = filename.size() ;
		if( size > 3 && filename.compare( size - 3, 3, ".gz" ) == 0 ) {
			size -= 3 ;
		}
		if( size > 4 ) {
			std::string const extension = filename.substr( size - 4, 4 ) ;
			if( extension == ".ssv" || extension == ".txt" ) {
				return e_SpaceDelimited ;
			} else if( extension == ".csv" ) {
				return e_CommaDelimited ;
			} else if( extension == ".tsv" ) {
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
