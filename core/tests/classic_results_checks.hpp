#ifndef CORE_TESTS_CLASSIC_RESULTS_CHECKS_HPP
#define CORE_TESTS_CLASSIC_RESULTS_CHECKS_HPP

#include <cstddef>
#include <vector>
#include <gtest/gtest.h>
#include "classic/ClassicResults.hpp"

// Expects every list of the results sized for a run of `cohorts` cohorts,
// `frequentist` frequentist and `bayesian` Bayesian models: one entry per
// cohort or model, three genotype counts per cohort, three values per odds
// ratio, and the per-model betas and standard errors still empty lists.
inline void expect_sized_for( core::ClassicResults const& results, std::size_t cohorts, std::size_t frequentist, std::size_t bayesian ) {
	EXPECT_EQ( results.frequentist_pvalues.size(), frequentist ) ;
	EXPECT_EQ( results.frequentist_info.size(), frequentist ) ;
	EXPECT_EQ( results.frequentist_betas, std::vector< std::vector< double > >( frequentist ) ) ;
	EXPECT_EQ( results.frequentist_ses, std::vector< std::vector< double > >( frequentist ) ) ;
	EXPECT_EQ( results.bayesian_log10_bfs.size(), bayesian ) ;
	EXPECT_EQ( results.bayesian_betas, std::vector< std::vector< double > >( bayesian ) ) ;
	EXPECT_EQ( results.bayesian_ses, std::vector< std::vector< double > >( bayesian ) ) ;
	EXPECT_EQ( results.cohort_hwe_pvalues.size(), cohorts ) ;
	ASSERT_EQ( results.control_genotype_counts.size(), cohorts ) ;
	ASSERT_EQ( results.case_genotype_counts.size(), cohorts ) ;
	for( std::size_t c = 0; c < cohorts; ++c ) {
		EXPECT_EQ( results.control_genotype_counts[c].size(), 3u ) ;
		EXPECT_EQ( results.case_genotype_counts[c].size(), 3u ) ;
	}
	for( auto const* tally: {
		&results.cohort_design_counts, &results.cohort_control_counts, &results.cohort_case_counts, &results.cohort_total_counts,
		&results.control_missing_mass, &results.case_missing_mass
	} ) {
		EXPECT_EQ( tally->size(), cohorts ) ;
	}
	for( auto const* ratio: { &results.het_odds_ratio, &results.hom_odds_ratio, &results.allelic_odds_ratio } ) {
		EXPECT_EQ( ratio->size(), 3u ) ;
	}
}

#endif
