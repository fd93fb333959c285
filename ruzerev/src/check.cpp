/*
 * Reports a failed internal check on stderr, then aborts the process.
 */
#include <cstdio>
#include <cstdlib>
#include "ruzerev/check.hpp"

namespace ruzerev {
	void check_failed( char const* condition, char const* file, int line ) {
		// Flushed first because abort() may drop buffered output.
		std::fflush( stdout ) ;
		std::fprintf( stderr, "!! Internal error: check failed: %s (%s:%d)\n", condition, file, line ) ;
		std::fflush( stderr ) ;
		std::abort() ;
	}
}
