#include <exception>
#include "core/context.hpp"
#include "core/parameters.hpp"
#include "core/report_failure.hpp"
#include "core/report_matrix_library_failure.hpp"

int main( int argc, char** argv ) {
	// Built outside the guarded region: the option table is fixed, so nothing
	// is expected to fail here, and every report below needs its tee.
	core::parameters params ;
	try {
		params.process_options( argc, argv ) ;
		params.print_header() ;
		params.print() ;
		// The context lives in this block: it and the results sink it owns are
		// destroyed before any failure is reported, and a sink destroyed
		// without finalise() does not mark its results complete.
		{
			core::context context( params ) ;
			context.send_results_to( params.get_results_sink() ) ;
			context.process() ;
			context.storage().finalise( 1 ) ;
		}
		// A log that could not be written to its end fails the run.
		params.ostream_tee.close_checked_files() ;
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
