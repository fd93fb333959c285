#ifndef CORE_OUTPUT_PATHS_HPP
#define CORE_OUTPUT_PATHS_HPP

#include <string>

// Checks of the output paths made before the run reads any data, so that a
// run whose results or log cannot be written stops at once rather than after
// the whole analysis.

namespace core {
	namespace impl {
		// True when the two paths name one file: the same text, or the same
		// file once "." and "..", links and the current directory are resolved
		// (whether or not the file exists yet). The name "-" (standard output
		// for the results) names no file.
		bool name_the_same_file( std::string const& first, std::string const& second ) ;

		// Why a file cannot be created or overwritten at the path, as a phrase
		// ("the folder \"d\" does not exist"); empty when nothing is known to
		// stand in the way. "-" (standard output) is always writable.
		std::string why_file_cannot_be_written( std::string const& path ) ;
	}
}

#endif
