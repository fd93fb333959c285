/*
 * Carries an analysis from building its context to closing its logs, and separately empties an
 * earlier results file.
 */
#include "core/run.hpp"
#include "core/context.hpp"
#include "assembly/component_factory.hpp"
#include "settings/output_paths.hpp"

namespace core {
	void discard_earlier_results( parameters const& params ) {
		if( params.results_file && *params.results_file != "-" ) {
			impl::empty_earlier_results( *params.results_file ) ;
		}
	}

	void run( parameters& params ) {
		{
			// The inner block destroys the context before the checked files are closed below.
			context context( params ) ;
			context.send_results_to( params.get_results_sink() ) ;
			context.build_tests_with( construct_test ) ;
			context.process() ;
			context.storage().finalise( 1 ) ;
		}
		params.ostream_tee.close_checked_files() ;
	}
}
