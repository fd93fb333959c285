#ifndef TALIVEN_BENCH_RUN_QUIETLY_HPP
#define TALIVEN_BENCH_RUN_QUIETLY_HPP

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <time.h>
#include <unistd.h>
#include "RunProgram.hpp"

// The program the benchmarks time, unless their command line names another;
// the build names the one it made.
#ifndef TALIVEN_EXECUTABLE
#define TALIVEN_EXECUTABLE "taliven"
#endif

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

	// The wall-clock and CPU (user and system) seconds of a run.
	struct Time {
		double wall ;
		double cpu ;
	} ;

	// As run_quietly, its times alone.
	inline Time timed_run( std::string const& program, std::string const& directory, std::vector< std::string > const& arguments ) {
		testing_support::ProgramRun const result = run_quietly( program, directory, arguments ) ;
		return Time{ result.wall_seconds, result.cpu_seconds } ;
	}

	// The CPU seconds a clock has counted: CLOCK_THREAD_CPUTIME_ID for this
	// thread alone (which other load on the machine disturbs less than the
	// wall clock), CLOCK_PROCESS_CPUTIME_ID for the whole process.
	inline double cpu_seconds( clockid_t clock ) {
		timespec t ;
		clock_gettime( clock, &t ) ;
		return double( t.tv_sec ) + double( t.tv_nsec ) * 1e-9 ;
	}

	// Each of the best times so far lowered to `t`'s where that is less.
	inline void keep_best( Time* best, Time const& t ) {
		best->wall = std::min( best->wall, t.wall ) ;
		best->cpu = std::min( best->cpu, t.cpu ) ;
	}

	// The program's full path when it can be run: a path with a slash as it
	// is, a bare name looked up on the PATH; empty when not found.
	inline std::string find_program( std::string const& name ) {
		if( name.find( '/' ) != std::string::npos ) {
			return ::access( name.c_str(), X_OK ) == 0 ? name : std::string() ;
		}
		char const* const path = std::getenv( "PATH" ) ;
		std::istringstream directories( path ? path : "" ) ;
		for( std::string directory; std::getline( directories, directory, ':' ); ) {
			std::string const candidate = ( directory.empty() ? std::string( "." ) : directory ) + "/" + name ;
			if( ::access( candidate.c_str(), X_OK ) == 0 ) {
				return candidate ;
			}
		}
		return "" ;
	}
}

#endif
