/*
 * Ends a run by exception after flushing its output.
 */
#include <ostream>
#include <string>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruvuzezezo/halt_run.hpp"

namespace ruvuzezezo {
	void flush_and_halt( OstreamTee& tee ) {
		// If a checked file has failed, this throws its write error and no halt is raised.
		tee << std::flush ;
		throw HaltProgramWithReturnCode( -1 ) ;
	}

	void flush_and_halt( OstreamTee& tee, std::string const& message ) {
		tee << message ;
		flush_and_halt( tee ) ;
	}
}
