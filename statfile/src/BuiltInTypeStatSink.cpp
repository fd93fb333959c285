/*
 * Picks a delimiter from the file name's ending, then builds the text sink, whose constructor
 * opens the file.
 */
#include <string>
#include "statfile/BuiltInTypeStatSink.hpp"
#include "statfile/DelimitedStatSink.hpp"
#include "statfile/statfile_utils.hpp"

namespace statfile {
	BeginData begin_data() { return BeginData() ; }
	EndRow end_row() { return EndRow() ; }

	BuiltInTypeStatSink::UniquePtr BuiltInTypeStatSink::open( std::string const& filename ) {
		// "-" indicates no format, so standard output is tab-delimited.
		std::string const delimiter = get_delimiter_for_file_format_type(
			get_file_format_type_indicated_by_filename( filename )
		) ;
		return UniquePtr( new DelimitedStatSink( filename, delimiter ) ) ;
	}
}
