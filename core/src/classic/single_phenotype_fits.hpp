#ifndef CORE_CLASSIC_SINGLE_PHENOTYPE_FITS_HPP
#define CORE_CLASSIC_SINGLE_PHENOTYPE_FITS_HPP

// What the factory of the run's test component needs of the single-phenotype
// test, without the matrix library's headers: the choice of fit for each model, whether that
// fit exists in this build, and the factory of the test.

#include <string>
#include "core/PerVariantTestComponent.hpp"
#include "core/RunData.hpp"
#include "core/method.hpp"

namespace core {
	// The fits of the single-phenotype test. eRefused stands for the
	// combinations of phenotype type and method that have no fit; the option
	// checks turn those runs down before the first variant.
	enum class SinglePhenotypeFit {
		eRefused,
		eBinary1, eBinary2, eBinary3,
		eNormal1, eNormal2, eNormal3,
		eBinaryBayes1, eBinaryBayes2, eBinaryBayes3,
		eNormalBayes1
	} ;

	// The fit of a frequentist (or Bayesian) model for a continuous ("P") or
	// case/control phenotype under a method:
	//
	//   phenotype  method                 frequentist  Bayesian
	//   P          threshold, expected    normal_1     normal_bayes_1
	//   P          score                  normal_2     -
	//   P          em                     normal_3     -
	//   other      threshold, expected    binary_1     binary_bayes_1
	//   other      score                  binary_2     binary_bayes_2
	//   other      ml                     binary_3     binary_bayes_3
	//   other      em                     binary_3     -
	SinglePhenotypeFit choose_frequentist_fit( bool continuous, method_code method ) ;
	SinglePhenotypeFit choose_bayesian_fit( bool continuous, method_code method ) ;

	// The reason of the failure every fit raises for a variant that is
	// itself a conditioning variant.
	extern char const* const tested_is_conditioning_reason ;

	// Whether this build has the fit; a run that would need a fit it lacks is
	// refused before the first variant.
	bool fit_is_built( SinglePhenotypeFit fit ) ;

	// The single-phenotype test over the run's samples, phenotypes and
	// covariates, which must have been read.
	PerVariantTestComponent::UniquePtr create_single_phenotype_test( RunData const& run ) ;
}

#endif
