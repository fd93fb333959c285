#ifndef TALIVEN_BENCH_RUN_QUIETLY_HPP
#define TALIVEN_BENCH_RUN_QUIETLY_HPP

#include <stdexcept>
#include <string>
#include <vector>
#include "RunProgram.hpp"

namespace bench {
	// Runs the program in `directory` with its output thrown away; returns its
	// times. Raises when it does not end with status 0.
	inline testing_support::ProgramRun run_quietly( std::string const& program, std::string const& directory, std::vector< std::string > const& arguments ) {
		testing_support::RunOptions options ;
		options.working_directory = directory ;
		options.discard_output = true ;
		options.search_path = true ;
		testing_support::ProgramRun const result = testing_support::run_program( program, arguments, options ) ;
		if( result.status != 0 ) {
			throw std::runtime_error( program + " failed in " + directory ) ;
		}
		return result ;
	}
}

#endif
