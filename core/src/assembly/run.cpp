#include "core/run.hpp"
#include "core/context.hpp"
#include "assembly/component_factory.hpp"

namespace core {
	void run( parameters& params ) {
		{
			context context( params ) ;
			context.send_results_to( params.get_results_sink() ) ;
			context.build_tests_with( construct_test ) ;
			context.process() ;
			context.storage().finalise( 1 ) ;
		}
		params.ostream_tee.close_checked_files() ;
	}
}
