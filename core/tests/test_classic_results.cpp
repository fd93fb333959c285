// The results a classic test keeps for the variant it tests: their sizes for
// the run and their reset between variants.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic_results_checks.hpp"
#include "classic/ClassicResults.hpp"

namespace {
	// True for an empty vector as well, since the loop finds nothing to reject. A test that needs
	// values to be there must therefore check the size separately. A single 0 or infinity is
	// enough to return false.
	bool all_nan( std::vector< double > const& values ) {
		for( double v: values ) {
			if( !std::isnan( v ) ) {
				return false ;
			}
		}
		return true ;
	}

	// Applies the flat overload to each row, so an empty row passes too: { { NaN }, {} } is all
	// NaN, { { NaN }, { 0.3 } } is not.
	bool all_nan( std::vector< std::vector< double > > const& values ) {
		for( auto const& inner: values ) {
			if( !all_nan( inner ) ) {
				return false ;
			}
		}
		return true ;
	}
}

TEST( ClassicResults, StartEmpty ) {
	core::ClassicResults const results ;
	EXPECT_TRUE( results.frequentist_pvalues.empty() ) ;
	EXPECT_TRUE( results.cohort_hwe_pvalues.empty() ) ;
	EXPECT_TRUE( std::isnan( results.info ) ) ;
	EXPECT_TRUE( std::isnan( results.average_maximum_posterior_call ) ) ;
	EXPECT_TRUE( std::isnan( results.controls_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( results.cases_hwe_pvalue ) ) ;
	EXPECT_TRUE( results.comments.empty() ) ;
}

TEST( ClassicResults, AreSizedForTheRun ) {
	core::ClassicResults results ;
	// Put in before sizing, so that the last check of this test shows that size_for drops comments
	// left from earlier.
	results.comments = { "a" } ;
	results.size_for( 2, 2, 3 ) ;
	expect_sized_for( results, 2, 2, 3 ) ;
	// Sized, they read as a variant nothing has been found for.
	for( auto const* values: {
		&results.frequentist_pvalues, &results.frequentist_info, &results.bayesian_log10_bfs, &results.cohort_hwe_pvalues,
		&results.cohort_design_counts, &results.cohort_control_counts, &results.cohort_case_counts, &results.cohort_total_counts,
		&results.control_missing_mass, &results.case_missing_mass, &results.het_odds_ratio, &results.hom_odds_ratio, &results.allelic_odds_ratio
	} ) {
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	EXPECT_TRUE( all_nan( results.control_genotype_counts ) && all_nan( results.case_genotype_counts ) ) ;
	EXPECT_TRUE( results.comments.empty() ) ;
}

TEST( ClassicResults, ClearKeepsEverySizeAndForgetsEveryValue ) {
	core::ClassicResults results ;
	// Every field gets values that are not NaN, so a NaN found after clear() must have been
	// written by it. The lengths differ between groups (2, 1 and 3), which would expose a clear()
	// that gave all vectors one common size.
	results.cohort_hwe_pvalues = { 0.5, 0.25 } ;
	results.controls_hwe_pvalue = results.cases_hwe_pvalue = 0.1 ;
	results.control_genotype_counts = results.case_genotype_counts = { { 1, 2, 3 }, { 4, 5, 6 } } ;
	results.cohort_design_counts = results.cohort_control_counts = results.cohort_case_counts = results.cohort_total_counts = { 7, 8 } ;
	results.control_missing_mass = results.case_missing_mass = { 0.5, 1 } ;
	results.frequentist_pvalues = results.frequentist_info = { 0.01 } ;
	results.bayesian_log10_bfs = { 1, 2 } ;
	results.frequentist_betas = results.frequentist_ses = { { 0.3, 0.4 } } ;
	// Rows of unequal length, one value and none: clear() has to keep the length of each row, not
	// just the number of rows.
	results.bayesian_betas = results.bayesian_ses = { { 0.3 }, {} } ;
	results.het_odds_ratio = results.hom_odds_ratio = results.allelic_odds_ratio = { 1, 0.5, 2 } ;
	results.average_maximum_posterior_call = results.info = 0.9 ;
	results.comments = { "a", "b" } ;

	results.clear() ;

	for( auto const* values: {
		&results.cohort_hwe_pvalues, &results.cohort_design_counts, &results.cohort_control_counts,
		&results.cohort_case_counts, &results.cohort_total_counts, &results.control_missing_mass, &results.case_missing_mass,
		&results.bayesian_log10_bfs
	} ) {
		// The size is checked beside the values because all_nan alone would accept a vector that
		// had been emptied.
		EXPECT_EQ( values->size(), 2u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &results.frequentist_pvalues, &results.frequentist_info } ) {
		EXPECT_EQ( values->size(), 1u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &results.het_odds_ratio, &results.hom_odds_ratio, &results.allelic_odds_ratio } ) {
		EXPECT_EQ( values->size(), 3u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &results.control_genotype_counts, &results.case_genotype_counts } ) {
		// ASSERT rather than EXPECT: it leaves the test on a wrong size, before the next line
		// indexes row 0 of a vector that may be empty.
		ASSERT_EQ( values->size(), 2u ) ;
		EXPECT_EQ( ( *values )[0].size(), 3u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &results.frequentist_betas, &results.frequentist_ses } ) {
		ASSERT_EQ( values->size(), 1u ) ;
		EXPECT_EQ( ( *values )[0].size(), 2u ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	for( auto const* values: { &results.bayesian_betas, &results.bayesian_ses } ) {
		ASSERT_EQ( values->size(), 2u ) ;
		EXPECT_EQ( ( *values )[0].size(), 1u ) ;
		// The empty row must survive as an empty row, neither removed nor padded to the length of
		// the first.
		EXPECT_TRUE( ( *values )[1].empty() ) ;
		EXPECT_TRUE( all_nan( *values ) ) ;
	}
	EXPECT_TRUE( std::isnan( results.controls_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( results.cases_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( results.average_maximum_posterior_call ) ) ;
	EXPECT_TRUE( std::isnan( results.info ) ) ;
	// Comments are the exception to keeping sizes: the two entries are removed, not blanked.
	EXPECT_TRUE( results.comments.empty() ) ;
}
