#ifndef CORE_RUN_HPP
#define CORE_RUN_HPP

#include "core/parameters.hpp"

namespace core {
	// The analysis of settings whose command line is processed: builds the
	// context and the results sink the settings ask for, reads and tests
	// every variant, finalises the sink, and closes the checked log files (a
	// log that could not be written to its end fails the run). A failure
	// propagates to the caller; the context and its sink are destroyed before
	// it does, and a sink destroyed without finalise() does not mark its
	// results complete.
	void run( parameters& params ) ;

	// Called as soon as the command line is processed and checked: empties
	// the -o file when it holds anything (standard output and -odb are left
	// alone). The rows of the run reach the file block by block, so that
	// they can be followed as the analysis goes on; an earlier run's results
	// must not stay there meanwhile, or a run that fails or is stopped before
	// its first block would leave them, complete, at its output path.
	void discard_earlier_results( parameters const& params ) ;
}

#endif
