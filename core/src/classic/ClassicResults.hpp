#ifndef CORE_CLASSIC_CLASSIC_RESULTS_HPP
#define CORE_CLASSIC_CLASSIC_RESULTS_HPP

#include <cstddef>
#include <string>
#include <vector>

namespace core {
	// What a classic test finds for one variant, before it is written out:
	// the summaries of the design samples, the Hardy-Weinberg tests, the odds
	// ratios and each model's results. A test holds one, sized for the run as
	// its storage is set up, and clears it before each variant, so that
	// whatever a variant does not reach reads NaN and nothing allocates once
	// every list has grown to the run's sizes.
	//
	// Per-cohort lists follow the order of the run's cohorts; per-model lists
	// follow the order of the -frequentist or -bayesian model list.
	struct ClassicResults {
		// Every list empty, the scalars NaN.
		ClassicResults() ;

		// Gives each per-cohort list a place per cohort (three for each
		// cohort's genotype counts), each per-model list a place per model
		// (the estimates and standard errors an empty list each, filled by the
		// fits), and the odds ratios three places; then clears.
		void size_for( std::size_t cohorts, std::size_t frequentist_models, std::size_t bayesian_models ) ;

		// Makes the results ready for the next variant, keeping every size:
		// every double of every field (each element of each list included)
		// becomes NaN and the comments are emptied.
		void clear() ;

		// Exact Hardy-Weinberg p-values of each cohort's design samples, of
		// all controls and of all cases.
		std::vector< double > cohort_hwe_pvalues ;
		double controls_hwe_pvalue ;
		double cases_hwe_pvalue ;
		// Per cohort: genotype counts (AA, AB, BB) of the design samples
		// among controls (all design samples when the phenotype is not
		// binary) and among cases: sums of probabilities (each row summing
		// to more than 1 divided by its sum), or counts of calls under
		// -method threshold.
		std::vector< std::vector< double > > control_genotype_counts ;
		std::vector< std::vector< double > > case_genotype_counts ;
		// Per cohort, of the same groups among the samples whose phenotype
		// and covariates are present: the sum of each sample's missing mass,
		// 1 for a sample without a usable genotype (or call) and 1 less its
		// probabilities' sum, never below 0, for the others. With the counts
		// above it adds up to the group's samples.
		std::vector< double > control_missing_mass ;
		std::vector< double > case_missing_mass ;
		// Per cohort tallies: samples that entered the fits; controls, cases
		// and all samples whose phenotype and covariates are present, whether
		// or not their genotype was usable.
		std::vector< double > cohort_design_counts ;
		std::vector< double > cohort_control_counts ;
		std::vector< double > cohort_case_counts ;
		std::vector< double > cohort_total_counts ;
		// Per model.
		std::vector< double > frequentist_pvalues ;
		std::vector< double > bayesian_log10_bfs ;
		std::vector< std::vector< double > > frequentist_betas ;
		std::vector< std::vector< double > > frequentist_ses ;
		std::vector< std::vector< double > > bayesian_betas ;
		std::vector< std::vector< double > > bayesian_ses ;
		std::vector< double > frequentist_info ;
		// Estimate, lower and upper bound of each odds ratio.
		std::vector< double > het_odds_ratio ;
		std::vector< double > hom_odds_ratio ;
		std::vector< double > allelic_odds_ratio ;
		// Mean largest genotype probability (the certainty of the calls) and
		// information measure of the design samples.
		double average_maximum_posterior_call ;
		double info ;
		// Remarks of the tests on this variant, in the order they arose.
		std::vector< std::string > comments ;
	} ;
}

#endif
