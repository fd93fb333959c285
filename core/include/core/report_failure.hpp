#ifndef CORE_REPORT_FAILURE_HPP
#define CORE_REPORT_FAILURE_HPP

#include <exception>
#include <string>
#include "core/parameters.hpp"

namespace core {
	// The one place where a run that did not complete ends: writes what the
	// user needs to know about the failure to every stream of the settings'
	// tee and returns the process exit status. Help and parameter-specification
	// requests also arrive here (they stop the run early, with status 0), and
	// so does a command line without arguments (a short usage, status -1).
	// Usage hints name the program as invoked (parameters::command_name).
	// The failure must derive from std::exception; anything else is rethrown.
	int report_failure( parameters& params, std::exception_ptr const& failure ) ;

	// The error's own message, saying what went wrong and where, built from
	// the fields the error carries (for the data library's input errors, their
	// format_message()); empty for an error that carries none. The report of an
	// error that no earlier handler takes writes it after the error's label.
	std::string describe_error( std::exception const& error ) ;
}

#endif
