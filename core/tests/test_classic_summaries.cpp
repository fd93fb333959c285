// The per-variant summaries of the classic tests (certainty, information,
// exact Hardy-Weinberg tests, odds ratios) and the result columns they and the
// model results become.
//
// Reference values were made once with general tools; the scripts are kept
// beside them:
//   data/hardy_weinberg/  exact p-values in rational arithmetic from the
//                         closed-form probabilities (no recurrence);
//   data/odds_ratios/     statsmodels' Table2x2 (Woolf bounds at 1.96).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/VariantEntry.hpp"
#include "classic_test_support.hpp"
#include "TextFiles.hpp"
#include "NearOrNaN.hpp"

using namespace classic_testing ;

namespace {
	double const inf = std::numeric_limits< double >::infinity() ;

	NEWMAT::Matrix probability_rows( std::vector< std::vector< double > > const& rows ) {
		NEWMAT::Matrix result( int( rows.size() ) + 2, 3 ) ;
		// Rows after the last given one hold values that must not be read.
		result = 7.0 ;
		for( std::size_t i = 0; i < rows.size(); ++i ) {
			for( int j = 0; j < 3; ++j ) {
				result( int( i ) + 1, j + 1 ) = rows[i][ std::size_t( j ) ] ;
			}
		}
		return result ;
	}

	// One case/control and one continuous phenotype; the values do not matter
	// to these tests.
	std::string const names = "cc qt" ;
	std::string const types = "B P" ;
	std::string const two_samples = sample_file( names, types, { "1 0.5", "0 1.5" } ) ;

	struct SummaryRun: public ClassicRun {
		void set_up_cohorts( std::size_t cohorts, std::vector< std::string > const& arguments ) {
			set_up( std::vector< std::string >( cohorts, two_samples ), arguments ) ;
		}
		core::PerSnpData blank_record() {
			std::vector< std::vector< std::vector< double > > > genotypes(
				context ? core::ContextTestAccess::cohort_sample_counts( *context ).size() : 0,
				std::vector< std::vector< double > >( 2, { 1, 0, 0 } )
			) ;
			return record( genotypes ) ;
		}
	} ;

	struct Summaries: public ::testing::Test, public SummaryRun {} ;
}

TEST_F( Summaries, CertaintyIsTheMeanLargestProbability ) {
	set_up_cohorts( 1, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	struct Case { std::vector< std::vector< double > > rows ; double expected ; } const cases[] = {
		{ { { 0.9, 0.1, 0 }, { 0.2, 0.3, 0.5 } }, 0.7 },
		{ { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, 1.0 },
		// Ties take the tied value.
		{ { { 0.5, 0.5, 0 }, { 0.4, 0.2, 0.4 } }, 0.45 },
		{ { { 0.05, 0.02, 0.02 } }, 0.05 },
	} ;
	for( auto const& c: cases ) {
		EXPECT_NEAR( test.calc_certainty( int( c.rows.size() ), probability_rows( c.rows ) ), c.expected, 1e-15 ) ;
	}
	EXPECT_TRUE( std::isnan( test.calc_certainty( 0, probability_rows( { { 1, 0, 0 } } ) ) ) ) ;
}

TEST_F( Summaries, InformationOfTheProbabilities ) {
	set_up_cohorts( 1, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	struct Case { std::vector< std::vector< double > > rows ; double expected ; } const cases[] = {
		// Hard calls carry all the information, whatever the frequency.
		{ { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0, 1, 0 } }, 1.0 },
		{ { { 1, 0, 0 }, { 1, 0, 0 } }, 1.0 },
		{ { { 0, 0, 1 }, { 0, 0, 1 } }, 1.0 },
		// S = 2, t = 1/4, V = 0.5 (the first sample's allele count has mean 1
		// and mean square 1.5): 1 - 0.5 / ( 2 * 2 * 1/4 * 3/4 ) = 1/3.
		{ { { 0.25, 0.5, 0.25 }, { 1, 0, 0 } }, 1.0 / 3.0 },
		// Two samples (0.5, 0.5, 0) and (0, 0.5, 0.5): S = 2, t = 1/2,
		// V = 0.25 + 0.25: 1 - 0.5 / 1 = 0.5.
		{ { { 0.5, 0.5, 0 }, { 0, 0.5, 0.5 } }, 0.5 },
		// Probabilities not summing to 1 count with their mass: S = 0.5,
		// t = 0.5, V = 0.5 - 0.25: 1 - 0.25 / 0.25 = 0.
		{ { { 0, 0.5, 0 } }, 0.0 },
	} ;
	for( auto const& c: cases ) {
		EXPECT_NEAR( test.calc_info( int( c.rows.size() ), probability_rows( c.rows ) ), c.expected, 1e-14 ) ;
	}
	EXPECT_TRUE( std::isnan( test.calc_info( 0, probability_rows( { { 1, 0, 0 } } ) ) ) ) ;
}

TEST( HardyWeinberg, ExactPValuesAgreeWithRationalArithmetic ) {
	std::vector< std::string > const lines = testing_support::data_lines( test_data( "hardy_weinberg/reference.tsv" ) ) ;
	ASSERT_FALSE( lines.empty() ) ;
	std::size_t count = 0 ;
	double largest_difference = 0 ;
	for( std::string const& line: lines ) {
		std::istringstream fields( line ) ;
		int h = 0, a = 0, b = 0 ;
		double expected = 0 ;
		ASSERT_TRUE( fields >> h >> a >> b >> expected ) << line ;
		double const p = core::SNPHWE( h, a, b ) ;
		// Symmetric in the two homozygotes.
		EXPECT_EQ( core::SNPHWE( h, b, a ), p ) << line ;
		if( expected < 1e-290 ) {
			// Below (or near) the smallest doubles only the magnitude counts.
			EXPECT_LT( p, 1e-290 ) << line ;
		} else {
			EXPECT_NEAR( p / expected, 1.0, 1e-9 ) << line ;
			largest_difference = std::max( largest_difference, std::fabs( p / expected - 1.0 ) ) ;
		}
		++count ;
	}
	EXPECT_GT( count, 600u ) ;
	std::ostringstream difference ;
	difference << largest_difference ;
	RecordProperty( "largest_relative_difference", difference.str() ) ;
}

TEST( HardyWeinberg, EdgeCases ) {
	EXPECT_EQ( core::SNPHWE( 0, 0, 0 ), 1.0 ) ;
	// No heterozygote among 100 samples with equal allele counts.
	EXPECT_LT( core::SNPHWE( 0, 50, 50 ), 1e-25 ) ;
	// The most likely configuration: every count is at most as likely, and
	// the sum is capped at 1.
	EXPECT_EQ( core::SNPHWE( 50, 25, 25 ), 1.0 ) ;
	// A single copy of an allele can only be heterozygous.
	EXPECT_EQ( core::SNPHWE( 1, 999, 0 ), 1.0 ) ;
	// Counts that are no counts give no p-value instead of ending the run.
	for( auto const& counts: std::vector< std::vector< int > >{ { -1, 5, 5 }, { 5, -1, 5 }, { 5, 5, -1 }, { -1, 1, 0 } } ) {
		EXPECT_TRUE( std::isnan( core::SNPHWE( counts[0], counts[1], counts[2] ) ) ) << counts[0] << " " << counts[1] << " " << counts[2] ;
	}
}

TEST_F( Summaries, HardyWeinbergTestsOfCohortsCasesAndControls ) {
	set_up_cohorts( 2, { "-summary_stats_only", "-hwe" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = blank_record() ;
	core::ClassicResults results = test.results() ;
	// Expected counts are truncated each on its own: cohort 1's counts
	// (10.6, 5.9, 0.8) are tested as (10, 5, 0).
	results.case_genotype_counts = { { 4.3, 2.9, 0.4 }, { 20, 0, 20 } } ;
	results.control_genotype_counts = { { 6.3, 3.0, 0.4 }, { 0.999, 30.5, 0 } } ;
	test.hwe_test( results ) ;
	EXPECT_EQ( results.cohort_hwe_pvalues[0], core::SNPHWE( 5, 10, 0 ) ) ;
	EXPECT_EQ( results.cohort_hwe_pvalues[1], core::SNPHWE( 30, 20, 20 ) ) ;
	// Cases (24.3, 2.9, 20.4), controls (7.299, 33.5, 0.4).
	EXPECT_EQ( results.cases_hwe_pvalue, core::SNPHWE( 2, 24, 20 ) ) ;
	EXPECT_EQ( results.controls_hwe_pvalue, core::SNPHWE( 33, 7, 0 ) ) ;
	EXPECT_NE( results.cohort_hwe_pvalues[1], results.cohort_hwe_pvalues[0] ) ;

	// Counts that are not numbers (or too large for a count) have no
	// p-value; the other tests are still made.
	results.case_genotype_counts = { { NaN, 1, 1 }, { 0, 0, 0 } } ;
	results.control_genotype_counts = { { 1, 1, 1 }, { 3e9, 1, 0 } } ;
	test.hwe_test( results ) ;
	EXPECT_TRUE( std::isnan( results.cohort_hwe_pvalues[0] ) ) ;
	EXPECT_TRUE( std::isnan( results.cohort_hwe_pvalues[1] ) ) ;
	EXPECT_TRUE( std::isnan( results.cases_hwe_pvalue ) ) ;
	EXPECT_TRUE( std::isnan( results.controls_hwe_pvalue ) ) ;
	results.control_genotype_counts = { { 1, 1, 1 }, { inf, 1, 0 } } ;
	results.case_genotype_counts = { { 1, 1, 1 }, { 0, 0, 0 } } ;
	test.hwe_test( results ) ;
	EXPECT_EQ( results.cohort_hwe_pvalues[0], core::SNPHWE( 2, 2, 2 ) ) ;
	EXPECT_EQ( results.cases_hwe_pvalue, core::SNPHWE( 1, 1, 1 ) ) ;
	EXPECT_TRUE( std::isnan( results.cohort_hwe_pvalues[1] ) ) ;
}

TEST_F( Summaries, OddsRatiosAgreeWithStatsmodels ) {
	set_up_cohorts( 2, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	std::vector< std::string > const lines = testing_support::data_lines( test_data( "odds_ratios/reference.tsv" ) ) ;
	ASSERT_FALSE( lines.empty() ) ;
	std::size_t count = 0 ;
	double largest_difference = 0 ;
	for( std::string const& line: lines ) {
		std::istringstream fields( line ) ;
		std::vector< double > values( 15 ) ;
		for( double& value: values ) {
			ASSERT_TRUE( fields >> value ) << line ;
		}
		core::PerSnpData snp = blank_record() ;
		core::ClassicResults results = test.results() ;
		// Split over the two cohorts: the ratios are of the sums.
		for( int g = 0; g < 3; ++g ) {
			results.case_genotype_counts[0][ std::size_t( g ) ] = 0.25 * values[ std::size_t( g ) ] ;
			results.case_genotype_counts[1][ std::size_t( g ) ] = 0.75 * values[ std::size_t( g ) ] ;
			results.control_genotype_counts[0][ std::size_t( g ) ] = values[ std::size_t( 3 + g ) ] ;
			results.control_genotype_counts[1][ std::size_t( g ) ] = 0.0 ;
		}
		test.odds_ratios( results, 0 ) ;
		std::vector< double > const* const ratios[] = { &results.het_odds_ratio, &results.hom_odds_ratio, &results.allelic_odds_ratio } ;
		for( std::size_t r = 0; r < 3; ++r ) {
			for( std::size_t i = 0; i < 3; ++i ) {
				double const expected = values[ 6 + 3 * r + i ] ;
				EXPECT_NEAR( ( *ratios[r] )[i] / expected, 1.0, 1e-5 ) << line << " (ratio " << r << ", value " << i << ")" ;
				largest_difference = std::max( largest_difference, std::fabs( ( *ratios[r] )[i] / expected - 1.0 ) ) ;
			}
		}
		++count ;
	}
	EXPECT_GT( count, 40u ) ;
	std::ostringstream difference ;
	difference << largest_difference ;
	RecordProperty( "largest_relative_difference", difference.str() ) ;
}

TEST_F( Summaries, OddsRatiosWithAnEmptyCellAreMissing ) {
	set_up_cohorts( 1, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = blank_record() ;
	core::ClassicResults results = test.results() ;
	// No heterozygous control: only the heterozygote ratio is missing.
	results.case_genotype_counts = { { 10, 20, 10 } } ;
	results.control_genotype_counts = { { 20, 0, 5 } } ;
	test.odds_ratios( results, 0 ) ;
	for( double value: results.het_odds_ratio ) {
		EXPECT_TRUE( std::isnan( value ) ) ;
	}
	EXPECT_NEAR( results.hom_odds_ratio[0], 4.0, 1e-12 ) ;
	// Allelic cells 40, 40, 10, 40.
	EXPECT_NEAR( results.allelic_odds_ratio[0], 4.0, 1e-12 ) ;

	// No case at all: every cell of the cases is 0.
	results.case_genotype_counts = { { 0, 0, 0 } } ;
	results.control_genotype_counts = { { 20, 20, 5 } } ;
	test.odds_ratios( results, 0 ) ;
	for( auto const* ratio: { &results.het_odds_ratio, &results.hom_odds_ratio, &results.allelic_odds_ratio } ) {
		for( double value: *ratio ) {
			EXPECT_TRUE( std::isnan( value ) ) ;
		}
	}
}

namespace {
	// Expects a double value of the column (NaN for NaN).
	void expect_value( Delivered const& delivered, std::string const& name, double expected, double tolerance = 1e-12 ) {
		testing_support::expect_near_or_nan( delivered.number( name ), expected, tolerance, name ) ;
	}

	// The values of several columns, each as expect_value checks one.
	void expect_values( Delivered const& delivered, std::vector< std::pair< std::string, double > > const& expected ) {
		for( auto const& column: expected ) {
			expect_value( delivered, column.first, column.second ) ;
		}
	}
}

TEST_F( Summaries, SummaryColumnsOfEachCohortAndOfAll ) {
	set_up_cohorts( 2, { "-summary_stats_only", "-hwe" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = blank_record() ;
	core::ClassicResults results = test.results() ;
	snp.index = 7 ;
	results.average_maximum_posterior_call = 0.9 ;
	results.info = 0.8 ;
	// Without a case/control phenotype every sample counts as a control.
	results.case_genotype_counts = { { 0, 0, 0 }, { 0, 0, 0 } } ;
	results.control_genotype_counts = { { 100, 300, 500 }, { 0.00005, 10, 20 } } ;
	results.cohort_total_counts = { 1000, 31 } ;
	results.cohort_case_counts = { 0, 0 } ;
	results.cohort_control_counts = { 0, 0 } ;
	results.case_missing_mass = { 0, 0 } ;
	results.control_missing_mass = { 100, 0.99995 } ;
	results.cohort_hwe_pvalues = { 0.5, 0.25 } ;
	results.cases_hwe_pvalue = 0.125 ;
	results.controls_hwe_pvalue = 0.0625 ;

	Delivered delivered ;
	test.output_snp( snp, results, delivered.callback() ) ;
	EXPECT_EQ(
		delivered.names(),
		std::vector< std::string >( {
			"index", "average_maximum_posterior_call", "info",
			"cohort_1_AA", "cohort_1_AB", "cohort_1_BB", "cohort_1_NULL",
			"cohort_2_AA", "cohort_2_AB", "cohort_2_BB", "cohort_2_NULL",
			"all_AA", "all_AB", "all_BB", "all_NULL", "all_total",
			"all_maf", "missing_data_proportion", "cohort_1_hwe", "cohort_2_hwe", "comment"
		} )
	) ;
	EXPECT_EQ( delivered[ "index" ], ruzerev::VariantEntry( 7 ) ) ;
	expect_values( delivered, {
		{ "average_maximum_posterior_call", 0.9 },
		{ "info", 0.8 },
		{ "cohort_1_NULL", 100 },
	} ) ;
	// Below 0.0001 a count is reported as 0; the sums keep it.
	expect_values( delivered, {
		{ "cohort_2_AA", 0 },
		{ "cohort_2_NULL", 0.99995 },
		{ "all_AA", 100.00005 },
		{ "all_AB", 310 },
		{ "all_BB", 520 },
		{ "all_NULL", 100.99995 },
		{ "all_total", 1031 },
	} ) ;
	// The B allele is the commoner, so the A allele's frequency is reported.
	expect_value( delivered, "all_maf", 1.0 - 1350.0 / 1860.0001 ) ;
	// The share of samples without a usable genotype.
	expect_values( delivered, {
		{ "missing_data_proportion", 100.99995 / 1031 },
		{ "cohort_1_hwe", 0.5 },
		{ "cohort_2_hwe", 0.25 },
	} ) ;
	EXPECT_TRUE( delivered[ "comment" ].is_missing() ) ;
}

TEST_F( Summaries, MissingProportionAndFrequencyEdgeCases ) {
	set_up_cohorts( 1, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	struct Case {
		std::vector< double > counts ;
		double total ;
		double maf ;
		double missing_proportion ;
	} const cases[] = {
		// 1000 samples, 100 without a usable genotype.
		{ { 300, 400, 200 }, 1000, 0.4444444444444444, 0.1 },
		// Every sample BB: the frequency 1 turns into 0.
		{ { 0, 0, 50 }, 50, 0, 0 },
		// No design sample: zero counts, and no frequency (not 0).
		{ { 0, 0, 0 }, 20, NaN, 1 },
		// One heterozygote among 100,001 samples: its frequency as
		// computed, though counts of that size would be reported as 0.
		{ { 100000, 1, 0 }, 100001, 1.0 / 200002.0, 0 },
		// One AA among BB: the A allele's frequency, as computed.
		{ { 1, 0, 100000 }, 100001, 2.0 / 200002.0, 0 },
		// Residues of rounding in the counts that carry the minor allele,
		// reported as 0 counts: the frequency is 0 with them, on either
		// side.
		{ { 100000, 0.00005, 0.00002 }, 100000.00007, 0, 0 },
		{ { 0.00002, 0.00005, 100000 }, 100000.00007, 0, 0 },
		// Exactly one half stays.
		{ { 1, 2, 1 }, 4, 0.5, 0 },
		// Nothing at all: no frequency, no proportion.
		{ { 0, 0, 0 }, 0, NaN, NaN },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::to_string( c.counts[0] ) + " " + std::to_string( c.counts[1] ) + " " + std::to_string( c.counts[2] ) ) ;
		core::PerSnpData snp = blank_record() ;
		core::ClassicResults results = test.results() ;
		results.case_genotype_counts = { { 0, 0, 0 } } ;
		results.control_genotype_counts = { c.counts } ;
		results.cohort_total_counts = { c.total } ;
		results.cohort_case_counts = { 0 } ;
		results.cohort_control_counts = { 0 } ;
		results.case_missing_mass = { 0 } ;
		results.control_missing_mass = { c.total - ( c.counts[0] + c.counts[1] + c.counts[2] ) } ;
		Delivered delivered ;
		test.output_snp( snp, results, delivered.callback() ) ;
		expect_value( delivered, "all_maf", c.maf ) ;
		expect_value( delivered, "missing_data_proportion", c.missing_proportion ) ;
	}
}

// Rows that sum to 1 only up to rounding (0.9999999999999999) each miss a
// residue, which over 1000 samples adds up to about 1e-13; that mass is
// reported as 0, and so is the proportion made from it.
TEST_F( Summaries, RoundingResiduesAreNoMissingData ) {
	set_up_cohorts( 1, { "-summary_stats_only" } ) ;
	Probe test( context->run_data() ) ;
	std::vector< double > const residues[] = {
		{ 126.34, 25.45, 848.2099999999999 },
		{ 0.3, 0.3, 999.4000000000001 },
	} ;
	for( auto const& counts: residues ) {
		SCOPED_TRACE( std::to_string( counts[0] ) + " " + std::to_string( counts[1] ) ) ;
		core::PerSnpData snp = blank_record() ;
		core::ClassicResults results = test.results() ;
		results.case_genotype_counts = { { 0, 0, 0 } } ;
		results.control_genotype_counts = { counts } ;
		results.cohort_total_counts = { 1000 } ;
		results.cohort_case_counts = { 0 } ;
		results.cohort_control_counts = { 0 } ;
		results.case_missing_mass = { 0 } ;
		results.control_missing_mass = { 1000 * ( 1.0 - 0.9999999999999999 ) } ;
		ASSERT_GT( results.control_missing_mass[0], 0.0 ) ;
		Delivered delivered ;
		test.output_snp( snp, results, delivered.callback() ) ;
		EXPECT_EQ( delivered.number( "all_NULL" ), 0.0 ) ;
		EXPECT_EQ( delivered.number( "missing_data_proportion" ), 0.0 ) ;
	}
}

TEST_F( Summaries, CaseControlColumnsOddsRatiosAndModelResults ) {
	set_up_cohorts( 1, {
		"-pheno", "cc", "-method", "score", "-hwe",
		"-frequentist", "add", "gen", "-bayesian", "dom", "rec", "-mean_bf", "1", "3"
	} ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = blank_record() ;
	core::ClassicResults results = test.results() ;
	snp.index = 3 ;
	results.case_genotype_counts = { { 10, 20, 10 } } ;
	results.control_genotype_counts = { { 20, 20, 5 } } ;
	results.cohort_case_counts = { 45 } ;
	results.cohort_control_counts = { 50 } ;
	results.cohort_total_counts = { 95 } ;
	results.case_missing_mass = { 5 } ;
	results.control_missing_mass = { 5 } ;
	results.cohort_hwe_pvalues = { 0.5 } ;
	results.cases_hwe_pvalue = 0.125 ;
	results.controls_hwe_pvalue = 0.0625 ;
	results.het_odds_ratio = { 2, 1, 3 } ;
	results.hom_odds_ratio = { 4, 2, 6 } ;
	results.allelic_odds_ratio = { 5, NaN, 7 } ;
	results.frequentist_pvalues = { 0.01, 0.02 } ;
	results.frequentist_info = { 0.9, 0.8 } ;
	results.frequentist_betas = { { 0.1 }, { 0.2, 0.3 } } ;
	results.frequentist_ses = { { 0.4 }, { 0.5, 0.6 } } ;
	results.bayesian_log10_bfs = { 2, 0 } ;
	results.bayesian_betas = { { 0.7 }, { 0.8 } } ;
	results.bayesian_ses = { { 0.9 }, { 1.0 } } ;
	results.comments = { "frequentist_add:model_not_fit:matrix_error", "bayesian_dom:model_not_fit:unknown_reason" } ;

	Delivered delivered ;
	test.output_snp( snp, results, delivered.callback() ) ;
	EXPECT_EQ(
		delivered.names(),
		std::vector< std::string >( {
			"index", "average_maximum_posterior_call", "info",
			"cohort_1_AA", "cohort_1_AB", "cohort_1_BB", "cohort_1_NULL",
			"all_AA", "all_AB", "all_BB", "all_NULL", "all_total",
			"cases_AA", "cases_AB", "cases_BB", "cases_NULL", "cases_total",
			"controls_AA", "controls_AB", "controls_BB", "controls_NULL", "controls_total",
			"all_maf", "cases_maf", "controls_maf", "missing_data_proportion",
			"cohort_1_hwe", "cases_hwe", "controls_hwe",
			"het_OR", "het_OR_lower", "het_OR_upper", "hom_OR", "hom_OR_lower", "hom_OR_upper",
			"all_OR", "all_OR_lower", "all_OR_upper",
			"frequentist_add_pvalue", "frequentist_add_info", "frequentist_add_beta_1", "frequentist_add_se_1",
			"frequentist_gen_pvalue", "frequentist_gen_info", "frequentist_gen_beta_1", "frequentist_gen_se_1",
			"frequentist_gen_beta_2", "frequentist_gen_se_2",
			"bayesian_dom_log10_bf", "bayesian_dom_beta_1", "bayesian_dom_se_1",
			"bayesian_rec_log10_bf", "bayesian_rec_beta_1", "bayesian_rec_se_1",
			"bayesian_mean_bf", "comment"
		} )
	) ;
	expect_values( delivered, {
		{ "cases_NULL", 5 },
		{ "cases_total", 45 },
		{ "controls_NULL", 5 },
		{ "controls_total", 50 },
		{ "all_NULL", 10 },
		{ "all_total", 95 },
	} ) ;
	// All (30, 40, 15): the B allele is the rarer (70 of 170 alleles).
	expect_values( delivered, {
		{ "all_maf", 70.0 / 170.0 },
		{ "cases_maf", 0.5 },
		{ "controls_maf", 30.0 / 90.0 },
		{ "missing_data_proportion", 10.0 / 95.0 },
		{ "cases_hwe", 0.125 },
		{ "controls_hwe", 0.0625 },
		{ "het_OR_upper", 3 },
		{ "all_OR_lower", NaN },
		{ "frequentist_gen_pvalue", 0.02 },
	} ) ;
	// The score method reports the fits' information.
	expect_values( delivered, {
		{ "frequentist_gen_info", 0.8 },
		{ "frequentist_gen_se_2", 0.6 },
		{ "bayesian_rec_se_1", 1.0 },
	} ) ;
	// log10 of ( 1 * 10^2 + 3 * 10^0 ) / 4.
	expect_value( delivered, "bayesian_mean_bf", std::log10( 103.0 / 4.0 ) ) ;
	EXPECT_EQ(
		delivered[ "comment" ],
		ruzerev::VariantEntry( "frequentist_add:model_not_fit:matrix_error;bayesian_dom:model_not_fit:unknown_reason" )
	) ;
}

TEST_F( Summaries, InformationColumnsHoldValuesOnlyForTheLikelihoodMethods ) {
	struct Case { std::string method ; bool reported ; } const cases[] = {
		{ "threshold", false }, { "expected", false }, { "score", true }, { "ml", true }, { "em", true }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.method ) ;
		SummaryRun fixture ;
		fixture.set_up_cohorts( 1, { "-pheno", "cc", "-method", c.method, "-frequentist", "add" } ) ;
		Probe test( fixture.context->run_data() ) ;
		core::PerSnpData snp = fixture.blank_record() ;
		core::ClassicResults results = test.results() ;
		results.frequentist_info = { 0.75 } ;
		results.frequentist_betas = { { 0.1 } } ;
		results.frequentist_ses = { { 0.2 } } ;
		Delivered delivered ;
		test.output_snp( snp, results, delivered.callback() ) ;
		if( c.reported ) {
			expect_value( delivered, "frequentist_add_info", 0.75 ) ;
		} else {
			EXPECT_TRUE( delivered[ "frequentist_add_info" ].is_missing() ) ;
		}
	}
}

TEST_F( Summaries, LongColumnNamesAndTheMeanBayesFactorOfLargeFactors ) {
	set_up_cohorts( 1, {
		"-pheno", "cc", "-method", "expected", "-use_long_column_naming_scheme",
		"-frequentist", "het", "-bayesian", "add", "gen", "-mean_bf", "1", "1"
	} ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = blank_record() ;
	core::ClassicResults results = test.results() ;
	results.frequentist_betas = { { NaN } } ;
	results.frequentist_ses = { { NaN } } ;
	// Factors of 10^400 do not overflow the mean.
	results.bayesian_log10_bfs = { 400, 400 } ;
	Delivered delivered ;
	test.output_snp( snp, results, delivered.callback() ) ;
	expect_value( delivered, "cc_frequentist_het_expected_pvalue", NaN ) ;
	EXPECT_TRUE( delivered[ "cc_frequentist_het_expected_info" ].is_missing() ) ;
	expect_value( delivered, "cc_frequentist_het_expected_beta_1", NaN ) ;
	expect_value( delivered, "cc_bayesian_gen_expected_log10_bf", 400 ) ;
	expect_value( delivered, "cc_bayesian_mean_bf_expected", 400, 1e-9 ) ;

	// A missing Bayes factor makes the mean missing.
	results.bayesian_log10_bfs = { 1, NaN } ;
	Delivered again ;
	test.output_snp( snp, results, again.callback() ) ;
	expect_value( again, "cc_bayesian_mean_bf_expected", NaN ) ;
}

TEST_F( Summaries, TracesOnlyUnderTheDebugSwitch ) {
	for( bool debug: { false, true } ) {
		SCOPED_TRACE( debug ) ;
		SummaryRun fixture ;
		std::vector< std::string > arguments = { "-summary_stats_only", "-hwe" } ;
		if( debug ) {
			arguments.push_back( "-debugxq" ) ;
		}
		fixture.set_up_cohorts( 1, arguments ) ;
		std::string const before = fixture.screen() ;
		Probe test( fixture.context->run_data() ) ;
		core::PerSnpData snp = fixture.blank_record() ;
		core::ClassicResults results = test.results() ;
		results.case_genotype_counts = { { 10, 20, 10 } } ;
		results.control_genotype_counts = { { 20, 20, 5 } } ;
		results.cohort_total_counts = { 95 } ;
		NEWMAT::Matrix const rows = probability_rows( { { 0.9, 0.1, 0 }, { 0.2, 0.3, 0.5 } } ) ;
		test.calc_certainty( 2, rows ) ;
		test.calc_info( 2, rows ) ;
		test.hwe_test( results ) ;
		test.odds_ratios( results, 0 ) ;
		Delivered delivered ;
		test.output_snp( snp, results, delivered.callback() ) ;
		std::string const traced = fixture.screen().substr( before.size() ) ;
		if( !debug ) {
			EXPECT_EQ( traced, "" ) ;
			continue ;
		}
		EXPECT_EQ( fixture.log().substr( fixture.log().size() - traced.size() ), traced ) ;
		std::string const expected_lines[] = {
			" calc_certainty : 1.4 / 2 = 0.7\n",
			" calc_info\n  expected allele freq = 1.4 / 4 = 0.35\n",
			"  expected allele freq = 0.35\n",
			" hwe exact tests\n  cohort 0 genotype counts : 30 40 15\n  cohort 0 hwe exact p-value = ",
			"  case genotype counts : 10 20 10\n  cases hwe exact p-value = ",
			" odds_ratios\n case genotype counts    : 10 20 10\n control genotype counts : 20 20 5\n het odds ratio = 2 [",
			" all odds ratio = 2 [",
			"finished writing snp info\n",
			"writing frequentist summaries\nwriting bayesian summaries\n",
		} ;
		std::size_t position = 0 ;
		for( std::string const& line: expected_lines ) {
			std::size_t const found = traced.find( line, position ) ;
			EXPECT_NE( found, std::string::npos ) << line << "\nin\n" << traced ;
			if( found != std::string::npos ) {
				position = found + line.size() ;
			}
		}
	}
}

namespace {
	// The single-phenotype test with the summaries' sums in view.
	struct DesignBuild final: public core::SinglePhenotypeTest {
		using core::SinglePhenotypeTest::SinglePhenotypeTest ;
		using core::Taliven2Base::summaries_from_sums ;
		using core::Taliven2Base::sum_complete_genotypes ;
		using core::Taliven2Base::SumsRoute ;
		using core::Taliven2Base::ProbabilitySums ;
		using core::Taliven2Base::GenotypeSums ;
	} ;

	std::uint64_t bits_of( double value ) {
		std::uint64_t result ;
		std::memcpy( &result, &value, sizeof result ) ;
		return result ;
	}

	void expect_same_bits( std::vector< double > const& actual, std::vector< double > const& expected, std::string const& what ) {
		ASSERT_EQ( actual.size(), expected.size() ) << what ;
		for( std::size_t i = 0; i < actual.size(); ++i ) {
			EXPECT_EQ( bits_of( actual[i] ), bits_of( expected[i] ) ) << what << " [" << i << "]: " << actual[i] << " against " << expected[i] ;
		}
	}
}

TEST( SummarySums, VectorLoopsAddWhatThePlainLoopAddsToTheLastBit ) {
	double const nan = std::numeric_limits< double >::quiet_NaN() ;
	double const tiny = std::numeric_limits< double >::denorm_min() ;
	// Samples that are usable, short of the limit, not numbers, infinite,
	// of negative probabilities summing above the limit, or of zeros of
	// either sign; the ordinary ones differ in their last bits, so that
	// adding them in another order would show.
	std::vector< std::vector< double > > const special = {
		{ 0.1, 0.2, 0.7 }, { 1.0 / 3, 1.0 / 3, 1.0 / 3 }, { 0.05, 0.02, 0.02 }, { nan, 0.5, 0.5 },
		{ 0.3, inf, 0.1 }, { -inf, 1, 1 }, { -0.25, 0.75, 0.6 }, { -0.0, -0.0, 1.0 }, { 0, 0, 0 },
		{ tiny, 1 - tiny, 0 }, { 0.4, 0.4, 0.2 }, { 0.9, 0.1, 0.0 }, { 0.0, 0.0, 1.0 + 1e-16 },
	} ;
	std::mt19937_64 random( 72 ) ;
	std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
	for( int n: { 0, 1, 2, 3, 4, 13, 64, 101, 1000 } ) {
		for( double limit: { 0.0, 0.1, 0.9, 1.0 } ) {
			SCOPED_TRACE( "n = " + std::to_string( n ) + ", limit " + std::to_string( limit ) ) ;
			std::vector< double > AA( std::size_t( n ) + 1, 7.0 ), AB = AA, BB = AA ;
			for( int i = 0; i < n; ++i ) {
				double p[3] = { 0, 0, 0 } ;
				if( i % 3 == 0 ) {
					std::vector< double > const& row = special[ std::size_t( ( i / 3 ) % int( special.size() ) ) ] ;
					std::copy( row.begin(), row.end(), p ) ;
				} else {
					// Every fifth such row sums to 1.01, as rounded stored
					// probabilities may, to be divided by its sum.
					double const a = uniform( random ), b = uniform( random ) * ( 1 - a ) ;
					double const scale = ( i % 5 == 1 ) ? 1.01 : 1.0 ;
					p[0] = a * scale ; p[1] = b * scale ; p[2] = ( 1 - a - b ) * scale ;
				}
				AA[i] = p[0] ; AB[i] = p[1] ; BB[i] = p[2] ;
			}
			// Sums that go on from an earlier cohort's, by the plain loop
			// (way 0), two samples at a time and the widest vectors (four
			// at a time where the processor has AVX, else two again).
			DesignBuild::SumsRoute const ways[] = { DesignBuild::SumsRoute::plain, DesignBuild::SumsRoute::sse2, DesignBuild::SumsRoute::widest } ;
			char const* const way_names[] = { "plain", "two at a time", "widest" } ;
			DesignBuild::ProbabilitySums design[3] ;
			DesignBuild::GenotypeSums genotypes[3] ;
			for( int way = 0; way < 3; ++way ) {
				design[ way ].add( 0.25, 0.5, 0.25 ) ;
				genotypes[ way ].AA = 1.0 / 7 ;
				DesignBuild::sum_complete_genotypes( AA.data(), AB.data(), BB.data(), n, limit, &design[ way ], &genotypes[ way ], ways[ way ] ) ;
			}
			for( int way = 1; way < 3; ++way ) {
				SCOPED_TRACE( way_names[ way ] ) ;
				EXPECT_EQ( design[ way ].n, design[0].n ) ;
				expect_same_bits(
					{ design[ way ].largest, design[ way ].mass, design[ way ].allele_count, design[ way ].variance,
						genotypes[ way ].AA, genotypes[ way ].AB, genotypes[ way ].BB, genotypes[ way ].missing },
					{ design[0].largest, design[0].mass, design[0].allele_count, design[0].variance,
						genotypes[0].AA, genotypes[0].AB, genotypes[0].BB, genotypes[0].missing },
					"largest, mass, allele count, variance, AA, AB, BB, missing"
				) ;
			}
		}
	}
	// The plain loop counts the usable samples: of the special rows, those
	// of a finite sum of at least 0.1. Their probabilities are summed, the
	// row of -0.25, 0.75, 0.6 (which sums to 1.1) divided by its sum; each
	// of the five others misses 1, and no usable row misses anything.
	DesignBuild::ProbabilitySums design ;
	DesignBuild::GenotypeSums genotypes ;
	std::vector< double > AA, AB, BB ;
	for( auto const& row: special ) {
		AA.push_back( row[0] ) ; AB.push_back( row[1] ) ; BB.push_back( row[2] ) ;
	}
	DesignBuild::sum_complete_genotypes( AA.data(), AB.data(), BB.data(), int( AA.size() ), 0.1, &design, &genotypes, DesignBuild::SumsRoute::plain ) ;
	EXPECT_EQ( design.n, 8 ) ;
	EXPECT_EQ( genotypes.AA, 0.1 + 1.0 / 3 + -0.25 * ( 1.0 / ( ( -0.25 + 0.75 ) + 0.6 ) ) + -0.0 + tiny + 0.4 + 0.9 + 0.0 ) ;
	ASSERT_EQ( ( 1.0 / 3 + 1.0 / 3 ) + 1.0 / 3, 1.0 ) ;
	EXPECT_EQ( genotypes.missing, 5.0 ) ;
}

// The summaries of a run that tests nothing come from the sums alone; they
// are those of the whole design build (which -debugxq keeps, for its trace)
// to the last bit, for cohorts of odd and even sizes with missing genotypes
// in them, under each method that takes them so.
TEST( SummarySums, SummariesAloneAreThoseOfTheDesignBuild ) {
	std::vector< std::vector< std::vector< double > > > const genotypes = {
		{ { 0.1, 0.2, 0.7 }, { NaN, 0.5, 0.5 }, { 1.0 / 3, 1.0 / 3, 1.0 / 3 }, { 0.05, 0.02, 0.02 }, { 0.6, 0.3, 0.1 } },
		{ { 0.7, 0.2, 0.1 }, { 0.2, 0.7, 0.1 }, { 0.0, 0.0, 1.0 }, { 0.3, inf, 0.1 } },
		{ { 0.25, 0.5, 0.25 } },
	} ;
	std::vector< std::string > cohorts ;
	for( auto const& cohort: genotypes ) {
		cohorts.push_back( sample_file( names, types, std::vector< std::string >( cohort.size(), "1 0.5" ) ) ) ;
	}
	struct Case { std::vector< std::string > arguments ; bool from_sums ; } const cases[] = {
		{ { "-summary_stats_only", "-hwe" }, true },
		{ { "-summary_stats_only" }, true },
		{ { "-summary_stats_only", "-hwe", "-method", "expected", "-total_prob_limit", "0.95" }, true },
		{ { "-summary_stats_only", "-hwe", "-method", "threshold" }, false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( testing_support::join( c.arguments, " " ) ) ;
		core::ClassicResults results[2] ;
		for( int debug = 0; debug < 2; ++debug ) {
			SummaryRun run ;
			std::vector< std::string > arguments = c.arguments ;
			if( debug ) {
				arguments.push_back( "-debugxq" ) ;
			}
			run.set_up( cohorts, arguments ) ;
			DesignBuild test( run.context->run_data() ) ;
			EXPECT_EQ( test.summaries_from_sums(), c.from_sums && !debug ) ;
			core::PerSnpData snp = run.record( genotypes ) ;
			Delivered delivered ;
			test( &snp, delivered.callback() ) ;
			results[ debug ] = test.results() ;
		}
		core::ClassicResults const& from_sums = results[0] ;
		core::ClassicResults const& built = results[1] ;
		for( std::size_t cohort = 0; cohort < genotypes.size(); ++cohort ) {
			expect_same_bits( from_sums.case_genotype_counts[ cohort ], built.case_genotype_counts[ cohort ], "case counts" ) ;
			expect_same_bits( from_sums.control_genotype_counts[ cohort ], built.control_genotype_counts[ cohort ], "control counts" ) ;
		}
		expect_same_bits( from_sums.cohort_design_counts, built.cohort_design_counts, "design counts" ) ;
		expect_same_bits( from_sums.cohort_total_counts, built.cohort_total_counts, "totals" ) ;
		expect_same_bits( from_sums.cohort_case_counts, built.cohort_case_counts, "case totals" ) ;
		expect_same_bits( from_sums.cohort_control_counts, built.cohort_control_counts, "control totals" ) ;
		expect_same_bits( from_sums.cohort_hwe_pvalues, built.cohort_hwe_pvalues, "hwe" ) ;
		expect_same_bits(
			{ from_sums.average_maximum_posterior_call, from_sums.info, from_sums.cases_hwe_pvalue, from_sums.controls_hwe_pvalue },
			{ built.average_maximum_posterior_call, built.info, built.cases_hwe_pvalue, built.controls_hwe_pvalue },
			"certainty, info, case and control hwe"
		) ;
		if( c.from_sums ) {
			// Cohort 1 lost two samples, cohort 2 one.
			EXPECT_EQ( from_sums.cohort_design_counts, std::vector< double >( { 3, 3, 1 } ) ) ;
		}
	}
}
