#ifndef TALIVEN_TESTS_SUPPORT_SCREEN_TEXTS_HPP
#define TALIVEN_TESTS_SUPPORT_SCREEN_TEXTS_HPP

// Parts of what a run writes to the screen and the log that several tests
// expect word for word.

#include <string>

namespace testing_support {
	// The end of the sample-file summary of a run that uses no covariate and
	// no phenotype: its model is the baseline and the genotype alone.
	std::string const baseline_model_summary =
		"Covariate summary :\n"
		"  (no covariates in use.)\n"
		"Phenotype summary :\n"
		"  (no phenotypes in use.)\n"
		"\n"
		"You have specified the following model:\n"
		"   ~ (baseline) + (genotype)\n" ;
}

#endif
