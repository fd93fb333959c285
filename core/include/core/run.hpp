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
}

#endif
