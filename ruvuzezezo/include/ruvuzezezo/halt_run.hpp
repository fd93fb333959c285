#ifndef RUVUZEZEZO_HALT_RUN_HPP
#define RUVUZEZEZO_HALT_RUN_HPP

#include <string>
#include "ruvuzezezo/OstreamTee.hpp"

namespace ruvuzezezo {
	// Ends a run whose reason has been (or, with a message, is now) written
	// to the tee: flushes the tee first, so that the log file holds the whole
	// message, then raises HaltProgramWithReturnCode with -1, unwinding
	// rather than exiting so that the results file is closed intact (though
	// not marked complete). The entry point writes nothing more.
	[[noreturn]] void flush_and_halt( OstreamTee& tee ) ;
	[[noreturn]] void flush_and_halt( OstreamTee& tee, std::string const& message ) ;
}

#endif
