#ifndef CORE_ASSEMBLY_COMPONENT_FACTORY_HPP
#define CORE_ASSEMBLY_COMPONENT_FACTORY_HPP

#include "core/PerVariantTestComponent.hpp"
#include "core/RunData.hpp"

namespace core {
	// The test component of the run, the factory the context is given:
	// several phenotypes are tested together (the multiple-phenotype test,
	// whatever the method), -method newml has the likelihood-based test (with
	// the -haploid_genotype_coding of the settings, which have refused any
	// keyword but "hom", "het" and "guess"), and every other method the
	// single-phenotype test. A -frequentist or -bayesian model list whose fit this build does
	// not have ends the run before its first variant, with its message
	// written and status -1.
	PerVariantTestComponent::UniquePtr construct_test( RunData const& run ) ;
}

#endif
