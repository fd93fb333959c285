#ifndef CORE_CLASSIC_CREATE_MULTIPLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_CREATE_MULTIPLE_PHENOTYPE_TEST_HPP

// What the factory of the run's test component needs of the
// multiple-phenotype test, without the matrix library's headers.

#include "core/PerVariantTestComponent.hpp"
#include "core/RunData.hpp"

namespace core {
	// The multiple-phenotype test over the run's samples, phenotypes and
	// covariates, which must have been read with at least two -mpheno
	// phenotypes.
	PerVariantTestComponent::UniquePtr create_multiple_phenotype_test( RunData const& run ) ;
}

#endif
