#ifndef CORE_CONTEXT_ERROR_REPORTING_HPP
#define CORE_CONTEXT_ERROR_REPORTING_HPP

#include <functional>
#include "ruvuzezezo/OstreamTee.hpp"

namespace core {
	namespace impl {
		// Runs the analysis and reports the errors of the data library and the
		// statistics library's limit error that leave it: each kind gets its
		// own text on the tee, which is then flushed, and the run ends by
		// raising ruvuzezezo::HaltProgramWithReturnCode with -1, so that the
		// caller still closes its files. Any other exception passes unchanged.
		void run_reporting_data_errors( ruvuzezezo::OstreamTee& tee, std::function< void() > const& analysis ) ;
	}
}

#endif
