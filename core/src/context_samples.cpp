#include <cstddef>
#include "core/context.hpp"

namespace core {
	int context::read_sample_files() {
		// Until phenotypes and covariates are read, each cohort's genotype
		// matrices have one row per sample of its sample source.
		m_cohort_sample_counts.clear() ;
		for( auto const& source: m_sample_sources ) {
			m_cohort_sample_counts.push_back( static_cast< int >( source->get_number_of_individuals() ) ) ;
		}
		return 1 ;
	}
}
