#ifndef CORE_PARAMETER_DEFAULTS_HPP
#define CORE_PARAMETER_DEFAULTS_HPP

namespace core {
	// The defaults that the option table declares and the settings record
	// starts with, written once so that the two cannot drift apart. Where the
	// two differ on purpose, both values stand here side by side.
	namespace defaults {
		char const* const missing_code = "NA" ;
		char const* const genotype_probability_scale = "identity" ;
		double const total_prob_limit = 0.1 ;
		// The calling threshold of -method threshold.
		double const call_thresh = 0.9 ;
		double const t_df = 3.0 ;
		int const lower_sample_limit = 100 ;
		int const minimum_predictor_count = 5 ;
		char const* const filetype = "guess" ;
		char const* const haploid_genotype_coding = "hom" ;

		// The option table declares 20 iterations, which the likelihood-based
		// fits read; the settings record keeps 10 when -max_iterations is
		// absent.
		int const declared_max_iterations = 20 ;
		int const max_iterations = 10 ;
		// -tolerance is always read, so the record's initial value is seen
		// only by code that builds settings without processing a command line.
		double const declared_tolerance = 0.001 ;
		double const initial_tolerance = 0.01 ;
	}
}

#endif
