#ifndef CORE_SAMPLE_FILE_NAMES_HPP
#define CORE_SAMPLE_FILE_NAMES_HPP

#include <string>
#include "core/RunData.hpp"

namespace core {
	// The run's sample files, joined by ", ": the source a refusal of the
	// phenotype or covariate values names.
	inline std::string sample_file_names( RunData const& run ) {
		std::string files ;
		for( auto const& source: run.sample_sources ) {
			files += ( files.empty() ? "" : ", " ) + source->get_base_source().get_source_spec() ;
		}
		return files ;
	}
}

#endif
