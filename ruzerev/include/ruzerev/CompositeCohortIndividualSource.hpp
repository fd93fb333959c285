#ifndef RUZEREV_COMPOSITE_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_COMPOSITE_COHORT_INDIVIDUAL_SOURCE_HPP

#include "ruzerev/CohortIndividualSource.hpp"

namespace ruzerev {
	// The base of the sample sources that wrap, and own, another sample
	// source: they add or remove samples or columns and name themselves by a
	// prefix before the wrapped source's text.
	struct CompositeCohortIndividualSource: public CohortIndividualSource {
	} ;
}

#endif
