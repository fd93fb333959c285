#ifndef TALIVEN_TESTS_SUPPORT_RUN_PROGRAM_HPP
#define TALIVEN_TESTS_SUPPORT_RUN_PROGRAM_HPP

#include <string>
#include <vector>

namespace testing_support {
	// How a program is run: where, with what on standard input, and what
	// becomes of what it prints.
	struct RunOptions {
		// Empty: the caller's working directory.
		std::string working_directory ;
		// A path (relative to the working directory); standard input is empty when not given.
		std::string standard_input ;
		// Standard error written into the same text as standard output.
		bool merge_standard_error = false ;
		// Output thrown away instead of collected.
		bool discard_output = false ;
		// The program looked up on PATH when its name has no slash.
		bool search_path = false ;
	} ;

	struct ProgramRun {
		// The exit status, or -1 when the program did not exit normally.
		int status = -1 ;
		std::string out ;
		std::string err ;
		double wall_seconds = 0 ;
		// User and system CPU time of the program.
		double cpu_seconds = 0 ;
	} ;

	// Runs the program with the given arguments (no shell involved) and waits
	// for it. Raises std::runtime_error when it cannot be started.
	ProgramRun run_program( std::string const& program, std::vector< std::string > const& arguments, RunOptions const& options = RunOptions() ) ;
}

#endif
