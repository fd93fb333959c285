#ifndef CORE_CLASSIC_CREATE_MULTIPLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_CREATE_MULTIPLE_PHENOTYPE_TEST_HPP

// What the analysis context needs of the multiple-phenotype test, without the
// matrix library's headers.

#include "core/PerVariantTestComponent.hpp"

namespace core {
	class context ;

	// The multiple-phenotype test over the context's samples, phenotypes and
	// covariates, which must have been read with at least two -mpheno
	// phenotypes.
	PerVariantTestComponent::UniquePtr create_multiple_phenotype_test( context& context ) ;
}

#endif
