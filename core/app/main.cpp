#include <exception>
#include "core/parameters.hpp"
#include "core/report_failure.hpp"
#include "core/report_matrix_library_failure.hpp"
#include "core/run.hpp"

int main( int argc, char** argv ) {
	// Built outside the guarded region: the option table is fixed, so nothing
	// is expected to fail here, and every report below needs its tee.
	core::parameters params ;
	try {
		params.process_options( argc, argv ) ;
		core::discard_earlier_results( params ) ;
		params.print_header() ;
		params.print() ;
		core::run( params ) ;
	}
	catch( std::exception const& ) {
		return core::report_failure( params, std::current_exception() ) ;
	}
	catch( ... ) {
		// The matrix library's errors derive from no standard class; anything
		// else still ends the program as before.
		return core::report_matrix_library_failure( params, std::current_exception() ) ;
	}
	return 0 ;
}
