#ifndef TALIVEN_TESTS_SUPPORT_RUN_TALIVEN_HPP
#define TALIVEN_TESTS_SUPPORT_RUN_TALIVEN_HPP

// Runs the built program, named by TALIVEN_EXECUTABLE, which the test or
// benchmark target defines.

#include <string>
#include <vector>
#include "RunProgram.hpp"
#include "TempDir.hpp"

#ifndef TALIVEN_EXECUTABLE
#error "TALIVEN_EXECUTABLE must name the program"
#endif

namespace testing_support {
	typedef ProgramRun Result ;

	// Runs the program in `directory` with the given arguments and collects
	// its exit status and output. Standard input is the file
	// `standard_input` (relative to `directory`), or empty.
	inline Result run_taliven(
		TempDir const& directory,
		std::vector< std::string > const& arguments,
		std::string const& standard_input = "",
		bool merge_standard_error = false
	) {
		RunOptions options ;
		options.working_directory = directory.path( "" ) ;
		options.standard_input = standard_input ;
		options.merge_standard_error = merge_standard_error ;
		return run_program( TALIVEN_EXECUTABLE, arguments, options ) ;
	}

	// Runs the program in the current directory.
	inline Result run_taliven( std::vector< std::string > const& arguments ) {
		return run_program( TALIVEN_EXECUTABLE, arguments ) ;
	}
}

#endif
