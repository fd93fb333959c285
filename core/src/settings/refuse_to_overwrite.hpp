#ifndef CORE_REFUSE_TO_OVERWRITE_HPP
#define CORE_REFUSE_TO_OVERWRITE_HPP

#include <string>
#include "ruvuzezezo/OstreamTee.hpp"

namespace core {
	namespace impl {
		// The -no_clobber refusal: when anything (file, directory, link, other
		// entry) is at the path, writes the refusal line to the tee, flushes it
		// and ends the run with status 0. A failure to query the path other than
		// its absence is raised as std::filesystem::filesystem_error.
		void refuse_to_overwrite( ruvuzezezo::OstreamTee& tee, std::string const& path ) ;
	}
}

#endif
