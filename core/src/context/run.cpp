/*
 * Runs one analysis, destroying its context before the tee's checked files are closed.
 */
#include "core/run.hpp"
#include "core/context.hpp"

namespace core {
	void run( parameters& params ) {
		{
			context context( params ) ;
			context.send_results_to( params.get_results_sink() ) ;
			context.process() ;
			context.storage().finalise( 1 ) ;
		}
		params.ostream_tee.close_checked_files() ;
	}
}
