#ifndef CORE_REPORT_FAILURE_HPP
#define CORE_REPORT_FAILURE_HPP

#include <exception>
#include "core/parameters.hpp"

namespace core {
	// The one place where a run that did not complete ends: writes what the
	// user needs to know about the failure to every stream of the settings'
	// tee and returns the process exit status. Help and parameter-specification
	// requests also arrive here (they stop the run early, with status 0).
	// The failure must derive from std::exception; anything else is rethrown.
	int report_failure( parameters& params, std::exception_ptr const& failure ) ;
}

#endif
