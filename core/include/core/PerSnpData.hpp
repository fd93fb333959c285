#ifndef CORE_PER_SNP_DATA_HPP
#define CORE_PER_SNP_DATA_HPP

#include <string>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/VariantIdentifyingData.hpp"

namespace core {
	// One variant on its way through the analysis: what the chunk reader
	// filled in (identity, index, genotype probabilities of every cohort) and
	// the result fields of the classic tests. The context's chunk buffer holds
	// these by value: it makes each record, every list sized for the run, as
	// the first chunk reaches it, sizes its genotype matrices as its first
	// variant is read, and clears the records in place before each chunk, so
	// no record allocates after the first chunk unless a test grows one of
	// its lists.
	//
	// Per-cohort lists follow the order of the run's cohorts; per-model lists
	// follow the order of the -frequentist or -bayesian model list.
	struct PerSnpData {
	public:
		typedef Eigen::MatrixXd GenotypeMatrix ;

	public:
		// An empty record: the identity "(unknown variant)", index -1, every
		// list empty, the scalars NaN.
		PerSnpData() ;

		// Makes the record ready for reuse, keeping every size: the identity
		// becomes "(unknown variant)", the index -1, every double of every
		// field (each element of each list and matrix included) NaN, and the
		// comments are emptied.
		void clear() ;
		// The same, except that the genotype matrices keep their contents:
		// for a record whose genotypes are about to be read anew.
		void clear_results() ;

	public:
		// Taken from the first cohort.
		ruzerev::VariantIdentifyingData snp ;
		// 1-based position of the variant in the first cohort's (filtered)
		// genotype source.
		int index ;
		// Per cohort: one row per sample, in sample-source order; columns are
		// the probabilities of AA, AB and BB. A row of zeros is a missing
		// genotype.
		std::vector< GenotypeMatrix > genotype_probabilities ;

		// Exact Hardy-Weinberg p-values of each cohort's design samples, of
		// all controls and of all cases.
		std::vector< double > cohort_hwe_pvalues ;
		double controls_hwe_pvalue ;
		double cases_hwe_pvalue ;
		// Per cohort: genotype counts (AA, AB, BB) of the design samples
		// among controls (all design samples when the phenotype is not
		// binary) and among cases: sums of probabilities, or counts of calls
		// under -method threshold.
		std::vector< std::vector< double > > control_genotype_counts ;
		std::vector< std::vector< double > > case_genotype_counts ;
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
