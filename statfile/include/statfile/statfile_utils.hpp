#ifndef STATFILE_STATFILE_UTILS_HPP
#define STATFILE_STATFILE_UTILS_HPP

#include <string>

namespace statfile {
	enum FileFormatType {
		e_NoFormatIndicated = 0,
		e_SpaceDelimited = 1,
		e_CommaDelimited = 2,
		e_TabDelimited = 3
	} ;

	// Whether an output of this name is written gzip-compressed: a name
	// longer than three characters ending ".gz", in any case.
	bool is_gzip_name( std::string const& filename ) ;

	// The format named by the last four characters of a file name longer than
	// four characters, in any case, once a final ".gz" (in any case) is set
	// aside: ".ssv" and ".txt" are space-delimited, ".csv" comma-delimited,
	// ".tsv" tab-delimited, and "results.csv.gz" is comma-delimited like
	// "results.csv". Anything else indicates no format.
	FileFormatType get_file_format_type_indicated_by_filename( std::string const& filename ) ;

	// The one-character delimiter of a format; tab where no format is indicated.
	std::string get_delimiter_for_file_format_type( FileFormatType type ) ;
}

#endif
