#ifndef CORE_REPORT_MATRIX_LIBRARY_FAILURE_HPP
#define CORE_REPORT_MATRIX_LIBRARY_FAILURE_HPP

#include <exception>
#include "core/parameters.hpp"

namespace core {
	// The entry point's last resort for an error of the matrix library the
	// classic tests use, whose exception classes derive from no standard
	// class: writes "!! Error (matrix library): " and the library's message
	// to the settings' tee and returns the exit status -1. Any other failure
	// is rethrown.
	int report_matrix_library_failure( parameters& params, std::exception_ptr const& failure ) ;
}

#endif
