// The single-phenotype test's per-variant preparation: which samples enter the
// fits, the design, response and probability rows, the per-cohort genotype
// sums and tallies, the pruning of collinear covariates, and the coding of one
// hypothesised genotype.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ridar/Error.hpp"
#include "classic/fit_support.hpp"
#include "classic/regression_kernels.hpp"
#include "classic_test_support.hpp"

using namespace classic_testing ;

namespace {
	double const inf = std::numeric_limits< double >::infinity() ;

	struct Tallies {
		std::vector< double > cases ;
		std::vector< double > controls ;
		double design ;
		double case_count ;
		double control_count ;
		double total ;
	} ;

	void expect_tallies( core::ClassicResults const& results, std::size_t cohort, Tallies const& expected ) {
		SCOPED_TRACE( "cohort " + std::to_string( cohort + 1 ) ) ;
		ASSERT_EQ( results.case_genotype_counts[ cohort ].size(), 3u ) ;
		ASSERT_EQ( results.control_genotype_counts[ cohort ].size(), 3u ) ;
		for( std::size_t g = 0; g < 3; ++g ) {
			EXPECT_NEAR( results.case_genotype_counts[ cohort ][g], expected.cases[g], 1e-12 ) << "case sum " << g ;
			EXPECT_NEAR( results.control_genotype_counts[ cohort ][g], expected.controls[g], 1e-12 ) << "control sum " << g ;
		}
		EXPECT_EQ( results.cohort_design_counts[ cohort ], expected.design ) ;
		EXPECT_EQ( results.cohort_case_counts[ cohort ], expected.case_count ) ;
		EXPECT_EQ( results.cohort_control_counts[ cohort ], expected.control_count ) ;
		EXPECT_EQ( results.cohort_total_counts[ cohort ], expected.total ) ;
	}

	// Two cohorts with a discrete covariate (F < M: levels 1 and 2, M the
	// baseline), a continuous one, a binary and a continuous phenotype.
	std::string const names = "sex age cc qt" ;
	std::string const types = "D C B P" ;
	std::string const cohort_1 = sample_file( names, types, {
		"M 30 1 1.5",
		"F 40 0 2.5",
		"F 50 NA 3.5",
		"NA 60 1 4.5",
		"F 20 0 5.5",
	}, "a" ) ;
	std::string const cohort_2 = sample_file( names, types, {
		"M 35 0 NA",
		"F 45 1 7",
		"M NA 0 8",
	}, "b" ) ;
	std::vector< std::vector< std::vector< double > > > const genotypes = {
		{
			{ 0.1, 0.2, 0.7 },
			// Probability mass 0.09: below the limit of 0.1.
			{ 0.05, 0.02, 0.02 },
			{ 0.2, 0.3, 0.5 },
			{ 0.05, 0.02, 0.02 },
			// Exactly at the limit.
			{ 0.0, 0.1, 0.0 },
		},
		{
			{ 0.6, 0.3, 0.1 },
			{ 0.0, 0.0, 1.0 },
			{ 0.3, 0.3, 0.4 },
		}
	} ;

	struct TwoCohorts: public ::testing::Test, public ClassicRun {
		void set_up_phenotype( std::string const& phenotype, std::vector< std::string > arguments = {} ) {
			arguments.insert( arguments.begin(), {
				"-pheno", phenotype, "-frequentist", "1", "-cov_names", "age", "sex",
				"-use_raw_covariates", "-use_raw_phenotypes"
			} ) ;
			set_up( { cohort_1, cohort_2 }, arguments ) ;
		}
	} ;
}

TEST_F( TwoCohorts, BinaryPhenotypeSamplesTalliesAndSums ) {
	set_up_phenotype( "cc", { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = record( genotypes ) ;
	test.create_matrices( snp, phenotype_index() ) ;

	// Included: a1, a5, b1, b2. a2 has too little probability mass (counted
	// as complete); a3 has no phenotype, a4 and b3 miss a covariate (counted
	// nowhere).
	EXPECT_EQ( test.number_of_samples, 4 ) ;
	EXPECT_EQ( test.number_of_design_columns, 3 ) ;
	EXPECT_EQ( test.number_of_genetic_columns, 1 ) ;
	// Covariates in the order chosen: age, then the indicator of level F;
	// the design is packed by column, and in the rows of Xmat only for the
	// fits that read those.
	test.fill_raw_design_rows() ;
	expect_near( block( test.Xmat, 4, 3 ), { { 1, 30, 0 }, { 1, 20, 1 }, { 1, 35, 0 }, { 1, 45, 1 } } ) ;
	expect_near( block( test.Ymat, 4, 1 ), { { 1 }, { 0 }, { 0 }, { 1 } } ) ;
	expect_near( block( test.probs, 4, 3 ), { { 0.1, 0.2, 0.7 }, { 0.0, 0.1, 0.0 }, { 0.6, 0.3, 0.1 }, { 0, 0, 1 } } ) ;

	expect_tallies( test.results(), 0, { { 0.1, 0.2, 0.7 }, { 0.0, 0.1, 0.0 }, 2, 1, 2, 3 } ) ;
	expect_tallies( test.results(), 1, { { 0, 0, 1 }, { 0.6, 0.3, 0.1 }, 2, 1, 1, 2 } ) ;
}

TEST_F( TwoCohorts, ContinuousPhenotypeCountsEverySampleAsAControl ) {
	set_up_phenotype( "qt", { "-method", "score" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = record( genotypes ) ;
	test.create_matrices( snp, phenotype_index() ) ;

	// Included: a1, a3 (its binary phenotype is missing, not this one), a5,
	// b2. b1 has no value of this phenotype.
	EXPECT_EQ( test.number_of_samples, 4 ) ;
	test.fill_raw_design_rows() ;
	expect_near( block( test.Xmat, 4, 3 ), { { 1, 30, 0 }, { 1, 50, 1 }, { 1, 20, 1 }, { 1, 45, 1 } } ) ;
	expect_near( block( test.Ymat, 4, 1 ), { { 1.5 }, { 3.5 }, { 5.5 }, { 7 } } ) ;
	expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0.3, 0.6, 1.2 }, 3, 0, 0, 4 } ) ;
	expect_tallies( test.results(), 1, { { 0, 0, 0 }, { 0, 0, 1 }, 1, 0, 0, 1 } ) ;
}

TEST_F( TwoCohorts, WithoutAPhenotypeEverySampleHasResponseZero ) {
	set_up_phenotype( "cc", { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	core::PerSnpData snp = record( genotypes ) ;
	test.create_matrices( snp, -1 ) ;

	// a3 now enters (no phenotype is asked for); no sample is a case.
	EXPECT_EQ( test.number_of_samples, 5 ) ;
	expect_near( block( test.Ymat, 5, 1 ), { { 0 }, { 0 }, { 0 }, { 0 }, { 0 } } ) ;
	expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0.3, 0.6, 1.2 }, 3, 0, 0, 4 } ) ;
	expect_tallies( test.results(), 1, { { 0, 0, 0 }, { 0.6, 0.3, 1.1 }, 2, 0, 0, 2 } ) ;
}

TEST_F( TwoCohorts, RowsAreRefilledInPlaceForEveryVariant ) {
	set_up_phenotype( "cc", { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	double const* const xmat = test.Xmat.Store() ;
	double const* const probabilities = test.probs.Store() ;
	core::PerSnpData first = record( genotypes ) ;
	test.create_matrices( first, phenotype_index() ) ;
	ASSERT_EQ( test.number_of_samples, 4 ) ;

	// Only the first cohort's last sample is usable now.
	std::vector< std::vector< std::vector< double > > > fewer = genotypes ;
	fewer[0][0] = { 0, 0, 0 } ;
	fewer[1][0] = fewer[1][1] = { 0.02, 0.02, 0.02 } ;
	core::PerSnpData second = record( fewer ) ;
	test.create_matrices( second, phenotype_index() ) ;
	EXPECT_EQ( test.number_of_samples, 1 ) ;
	test.fill_raw_design_rows() ;
	expect_near( block( test.Xmat, 1, 3 ), { { 1, 20, 1 } } ) ;
	expect_near( block( test.probs, 1, 3 ), { { 0.0, 0.1, 0.0 } } ) ;
	expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0, 0.1, 0 }, 1, 1, 2, 3 } ) ;
	expect_tallies( test.results(), 1, { { 0, 0, 0 }, { 0, 0, 0 }, 0, 1, 1, 2 } ) ;
	EXPECT_EQ( test.Xmat.Store(), xmat ) ;
	EXPECT_EQ( test.probs.Store(), probabilities ) ;

	// No usable sample at all.
	for( auto& cohort: fewer ) {
		for( auto& row: cohort ) {
			row = { 0, 0, 0 } ;
		}
	}
	core::PerSnpData none = record( fewer ) ;
	test.create_matrices( none, phenotype_index() ) ;
	EXPECT_EQ( test.number_of_samples, 0 ) ;
	EXPECT_EQ( test.number_of_design_columns, 0 ) ;
	expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0, 0, 0 }, 0, 1, 2, 3 } ) ;
}

TEST_F( TwoCohorts, ContinuousCovariatesTakeTheSamplesOfThePhenotypeAskedForEachTime ) {
	// Continuous covariates alone, so that their values are copied as they
	// are: the samples that enter follow the phenotype of each call, back and
	// forth on one test.
	set_up( { cohort_1, cohort_2 }, { "-pheno", "cc", "-frequentist", "1", "-cov_names", "age", "-use_raw_covariates", "-use_raw_phenotypes", "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	std::vector< std::string > const& phenotypes = context->run_data().phenotype_names ;
	int const qt = int( std::find( phenotypes.begin(), phenotypes.end(), "qt" ) - phenotypes.begin() ) ;
	ASSERT_LT( std::size_t( qt ), phenotypes.size() ) ;
	core::PerSnpData snp = record( genotypes ) ;

	auto const expect_binary = [&]() {
		// a1, a5, b1, b2; a2 and a4 are complete (a4's missing sex is not
		// chosen) without a usable genotype, a3 has no phenotype, b3 no age.
		test.create_matrices( snp, phenotype_index() ) ;
		ASSERT_EQ( test.number_of_samples, 4 ) ;
		EXPECT_EQ( test.number_of_design_columns, 2 ) ;
		test.fill_raw_design_rows() ;
		expect_near( block( test.Xmat, 4, 2 ), { { 1, 30 }, { 1, 20 }, { 1, 35 }, { 1, 45 } } ) ;
		expect_near( block( test.Ymat, 4, 1 ), { { 1 }, { 0 }, { 0 }, { 1 } } ) ;
		expect_near( block( test.probs, 4, 3 ), { { 0.1, 0.2, 0.7 }, { 0.0, 0.1, 0.0 }, { 0.6, 0.3, 0.1 }, { 0, 0, 1 } } ) ;
		expect_tallies( test.results(), 0, { { 0.1, 0.2, 0.7 }, { 0.0, 0.1, 0.0 }, 2, 2, 2, 4 } ) ;
		expect_tallies( test.results(), 1, { { 0, 0, 1 }, { 0.6, 0.3, 0.1 }, 2, 1, 1, 2 } ) ;
		// Each group's missing mass: the case a4 and the control a2 have no
		// usable genotype, the control a5 a mass of 0.1.
		EXPECT_EQ( test.results().case_missing_mass[0], 1.0 ) ;
		EXPECT_NEAR( test.results().control_missing_mass[0], 1.9, 1e-12 ) ;
		EXPECT_EQ( test.results().case_missing_mass[1], 0.0 ) ;
		// 0.6 + 0.3 + 0.1 is 1 less 2^-53.
		EXPECT_NEAR( test.results().control_missing_mass[1], 0.0, 1e-15 ) ;
	} ;
	{
		SCOPED_TRACE( "cc" ) ;
		expect_binary() ;
	}
	{
		SCOPED_TRACE( "no phenotype" ) ;
		test.create_matrices( snp, -1 ) ;
		ASSERT_EQ( test.number_of_samples, 5 ) ;
		test.fill_raw_design_rows() ;
		expect_near( block( test.Xmat, 5, 2 ), { { 1, 30 }, { 1, 50 }, { 1, 20 }, { 1, 35 }, { 1, 45 } } ) ;
		expect_near( block( test.Ymat, 5, 1 ), { { 0 }, { 0 }, { 0 }, { 0 }, { 0 } } ) ;
		expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0.3, 0.6, 1.2 }, 3, 0, 0, 5 } ) ;
		expect_tallies( test.results(), 1, { { 0, 0, 0 }, { 0.6, 0.3, 1.1 }, 2, 0, 0, 2 } ) ;
		// Without a phenotype every sample counts as a control.
		EXPECT_NEAR( test.results().control_missing_mass[0], 2.9, 1e-12 ) ;
		EXPECT_EQ( test.results().case_missing_mass[0], 0.0 ) ;
	}
	{
		SCOPED_TRACE( "qt" ) ;
		test.create_matrices( snp, qt ) ;
		ASSERT_EQ( test.number_of_samples, 4 ) ;
		test.fill_raw_design_rows() ;
		expect_near( block( test.Xmat, 4, 2 ), { { 1, 30 }, { 1, 50 }, { 1, 20 }, { 1, 45 } } ) ;
		expect_near( block( test.Ymat, 4, 1 ), { { 1.5 }, { 3.5 }, { 5.5 }, { 7 } } ) ;
		expect_tallies( test.results(), 0, { { 0, 0, 0 }, { 0.3, 0.6, 1.2 }, 3, 0, 0, 5 } ) ;
		expect_tallies( test.results(), 1, { { 0, 0, 0 }, { 0, 0, 1 }, 1, 0, 0, 1 } ) ;
	}
	{
		SCOPED_TRACE( "cc again" ) ;
		expect_binary() ;
	}
}

TEST( SinglePhenotypeTest, UsableGenotypesUnderEachMethod ) {
	// One binary phenotype, every sample a case, no covariates.
	struct Case { std::vector< double > p ; int call ; bool usable_with_probabilities ; } const cases[] = {
		{ { 0.05, 0.9, 0.05 }, 1, true },
		// The largest probability must reach 0.9 for a call.
		{ { 0.45, 0.45, 0.1 }, -1, true },
		{ { 0.89, 0.11, 0.0 }, -1, true },
		{ { 0.9, 0.05, 0.05 }, 0, true },
		// A tie for the largest goes to the lower genotype.
		{ { 0.95, 0.95, 0.0 }, 0, true },
		{ { 0.0, 0.95, 0.95 }, 1, true },
		{ { 0.02, 0.03, 0.95 }, 2, true },
		{ { 0.0, 0.0, 0.0 }, -1, false },
		// Probability mass 0.09, below -total_prob_limit.
		{ { 0.03, 0.03, 0.03 }, -1, false },
		// Rows that are not finite numbers are never used.
		{ { NaN, 0.5, 0.5 }, -1, false },
		{ { 0.0, 0.95, NaN }, -1, false },
		{ { inf, 0.0, 0.0 }, -1, false },
	} ;
	std::vector< std::string > rows ;
	std::vector< std::vector< double > > probabilities ;
	for( auto const& c: cases ) {
		rows.push_back( "1" ) ;
		probabilities.push_back( c.p ) ;
	}
	for( std::string const method: { "threshold", "expected" } ) {
		SCOPED_TRACE( method ) ;
		ClassicRun run ;
		run.set_up( { sample_file( "cc", "B", rows ) }, { "-pheno", "cc", "-frequentist", "1", "-method", method } ) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { probabilities } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;

		bool const threshold = ( method == "threshold" ) ;
		std::vector< double > sums = { 0, 0, 0 } ;
		std::vector< std::vector< double > > included ;
		for( auto const& c: cases ) {
			if( threshold && c.call >= 0 ) {
				sums[ c.call ] += 1 ;
				included.push_back( c.p ) ;
			} else if( !threshold && c.usable_with_probabilities ) {
				// The rows of 1.9 count divided by their sums; the design
				// takes them as they are.
				double const total = ( c.p[0] + c.p[1] ) + c.p[2] ;
				for( std::size_t g = 0; g < 3; ++g ) {
					sums[g] += ( total > 1 ) ? c.p[g] / total : c.p[g] ;
				}
				included.push_back( c.p ) ;
			}
		}
		ASSERT_EQ( test.number_of_samples, int( included.size() ) ) ;
		expect_near( block( test.probs, test.number_of_samples, 3 ), included ) ;
		double const n = double( included.size() ) ;
		expect_tallies( test.results(), 0, { sums, { 0, 0, 0 }, n, double( rows.size() ), 0, double( rows.size() ) } ) ;
		// Every sample left out misses 1; the others sum to 1 or more and
		// miss nothing.
		EXPECT_NEAR( test.results().case_missing_mass[0], double( rows.size() ) - n, 1e-12 ) ;
		EXPECT_EQ( test.results().control_missing_mass[0], 0.0 ) ;
	}
}

TEST( SinglePhenotypeTest, CollinearCovariatesArePrunedWithMoreThanTenSamples ) {
	// x2 duplicates x1; x3 is neither; one is constant, like the intercept;
	// x4 duplicates x1 but for the last sample. Covariates collinear over
	// every sample analysed are left out as the run is set up (x2, one), and
	// the design never has them; those collinear over a variant's samples
	// alone (x4 where the last sample's genotype is missing) are pruned from
	// that variant's design when it has more than ten samples.
	std::vector< std::string > rows ;
	for( int i = 0; i < 12; ++i ) {
		double const x1 = 0.25 * i ;
		double const x3 = ( ( i * 5 ) % 7 ) - 3.0 ;
		double const x4 = ( i == 11 ) ? 7.0 : x1 ;
		rows.push_back( "0 " + std::to_string( x1 ) + " " + std::to_string( x1 ) + " " + std::to_string( x3 ) + " 1 " + std::to_string( x4 ) ) ;
	}
	std::string const file = sample_file( "cc x1 x2 x3 one x4", "B C C C C C", rows ) ;
	struct Case {
		std::vector< std::string > covariates ;
		int samples ;
		// Sample-file covariates left in the design after the intercept.
		std::vector< int > kept ;
	} const cases[] = {
		{ { "x1", "x2" }, 12, { 1 } },
		{ { "x1", "x2" }, 11, { 1 } },
		{ { "x1", "x2" }, 10, { 1 } },
		{ { "x1", "x2", "x3" }, 12, { 1, 3 } },
		{ { "x2", "x3", "x1" }, 12, { 2, 3 } },
		{ { "one", "x3" }, 12, { 3 } },
		{ { "x3", "one", "x1" }, 12, { 3, 1 } },
		{ { "x1", "x3" }, 12, { 1, 3 } },
		{ { "x1", "x4" }, 12, { 1, 5 } },
		{ { "x1", "x4" }, 11, { 1 } },
		{ { "x1", "x4" }, 10, { 1, 5 } },
		{ { "x4", "x3", "x1" }, 11, { 5, 3 } },
	} ;
	for( auto const& c: cases ) {
		std::string name ;
		for( auto const& covariate: c.covariates ) {
			name += covariate + " " ;
		}
		SCOPED_TRACE( name + "with " + std::to_string( c.samples ) + " samples" ) ;
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-use_raw_covariates", "-cov_names" } ;
		arguments.insert( arguments.end(), c.covariates.begin(), c.covariates.end() ) ;
		run.set_up( { file }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		std::vector< std::vector< double > > probabilities( 12, std::vector< double >{ 0.2, 0.3, 0.5 } ) ;
		for( int i = c.samples; i < 12; ++i ) {
			probabilities[i] = { 0, 0, 0 } ;
		}
		core::PerSnpData snp = run.record( { probabilities } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;

		ASSERT_EQ( test.number_of_samples, c.samples ) ;
		ASSERT_EQ( test.number_of_design_columns, int( c.kept.size() ) + 1 ) ;
		std::vector< std::vector< double > > expected ;
		for( int i = 0; i < c.samples; ++i ) {
			double const values[] = { 0.25 * i, 0.25 * i, ( ( i * 5 ) % 7 ) - 3.0, 1.0, ( i == 11 ) ? 7.0 : 0.25 * i } ;
			std::vector< double > row = { 1.0 } ;
			for( int covariate: c.kept ) {
				row.push_back( values[ covariate - 1 ] ) ;
			}
			expected.push_back( row ) ;
		}
		test.fill_raw_design_rows() ;
		expect_near( block( test.Xmat, c.samples, test.number_of_design_columns ), expected, 1e-6 ) ;
	}
}

TEST( SinglePhenotypeTest, RawContinuousCovariatesAreFittedCentredAndScaled ) {
	// The same covariate at scales and offsets whose cross products the
	// collinearity check took for a column of zeros (1e-10) or that leave
	// the fits ill-conditioned (an offset of a million); a second covariate
	// of ordinary values beside it, and a constant one, which the check
	// leaves out as ever.
	struct Case {
		std::string name ;
		double scale ;
		double offset ;
	} const cases[] = {
		{ "1e-12", 1e-12, 0 }, { "1e-10", 1e-10, 0 }, { "1", 1, 0 }, { "1e12", 1e12, 0 }, { "offset 1e6", 1, 1e6 }, { "1e-6 with offset 1e6", 1e-6, 1e6 },
	} ;
	int const n = 14 ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > rows ;
		std::vector< double > raw ;
		for( int i = 0; i < n; ++i ) {
			double const age = 20.0 + ( ( i * 7 ) % 11 ) * 3.5 ;
			raw.push_back( age * c.scale + c.offset ) ;
			std::ostringstream row ;
			row.precision( 17 ) ;
			row << ( i % 2 ) << " " << raw.back() << " " << ( ( i * 5 ) % 7 ) - 3.0 << " 2" ;
			rows.push_back( row.str() ) ;
		}
		ClassicRun run ;
		run.set_up(
			{ sample_file( "cc x y one", "B C C C", rows ) },
			{ "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-use_raw_covariates", "-cov_names", "x", "y", "one" }
		) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { std::vector< std::vector< double > >( n, std::vector< double >{ 0.2, 0.3, 0.5 } ) } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;
		ASSERT_EQ( test.number_of_samples, n ) ;
		// The intercept, x and y; the constant column is left out.
		ASSERT_EQ( test.number_of_design_columns, 3 ) ;
		test.fill_design_rows() ;
		double sum = 0, squares = 0 ;
		for( int i = 1; i <= n; ++i ) {
			sum += test.Xmat( i, 2 ) ;
			squares += test.Xmat( i, 2 ) * test.Xmat( i, 2 ) ;
		}
		EXPECT_NEAR( sum / n, 0.0, 1e-12 ) ;
		EXPECT_NEAR( squares / ( n - 1 ), 1.0, 1e-12 ) ;
		// The Bayesian fits, whose priors are for the covariates' own scale,
		// get them back as they were.
		test.fill_raw_design_rows() ;
		for( int i = 1; i <= n; ++i ) {
			EXPECT_NEAR( test.Xmat( i, 2 ), raw[ std::size_t( i - 1 ) ], 1e-14 * std::fabs( raw[ std::size_t( i - 1 ) ] ) ) << i ;
			EXPECT_NEAR( test.Xmat( i, 3 ), ( ( ( i - 1 ) * 5 ) % 7 ) - 3.0, 1e-14 ) << i ;
		}
	}
}

TEST( SinglePhenotypeTest, OneTestCarriesItsDesignFromVariantToVariantAsFreshTestsMakeIt ) {
	// 16 samples; x2 duplicates x1, so that the check drops a column, and a
	// sample of a discrete covariate fills its indicator columns. A test
	// keeps the design of the variant before when the same samples are left
	// out (and writes its covariate columns anew all the same): every
	// variant must still give what a new test gives for it alone, also
	// after a fit that packs Xmat's rows over the design.
	std::vector< std::string > rows ;
	for( int i = 0; i < 16; ++i ) {
		double const x1 = 0.25 * i ;
		double const x3 = ( ( i * 5 ) % 7 ) - 3.0 ;
		rows.push_back( std::to_string( ( i * 3 ) % 5 < 2 ? 1 : 0 ) + " " + std::to_string( x1 ) + " " + std::to_string( x1 ) + " "
			+ std::to_string( x3 ) + " g" + std::to_string( i % 3 ) ) ;
	}
	std::string const file = sample_file( "cc x1 x2 x3 group", "B C C C D", rows ) ;
	auto const genotypes = []( std::vector< int > const& missing, int shift ) {
		std::vector< std::vector< double > > result ;
		for( int i = 0; i < 16; ++i ) {
			double const b = 0.05 + 0.05 * ( ( i * 7 + shift ) % 13 ) ;
			result.push_back( { 0.9 - b, b, 0.1 } ) ;
		}
		for( int i: missing ) {
			result[ std::size_t( i ) ] = { 0, 0, 0 } ;
		}
		return result ;
	} ;
	struct Variant {
		std::vector< int > missing ;
		int shift ;
		// A missing-data fit's packing of Xmat's rows before the test.
		bool pack_rows_first ;
	} const variants[] = {
		{ {}, 0, false },
		{ {}, 1, false },
		{ { 3 }, 2, false },
		{ { 3 }, 3, false },
		{ { 3 }, 4, true },
		// The same samples again after that packing wrote over the design.
		{ { 3 }, 8, false },
		{ { 3, 9 }, 5, false },
		{ { 4 }, 6, false },
		{ {}, 7, false },
	} ;
	for( std::vector< std::string > const& covariates: {
		std::vector< std::string >{ "x1", "x3" }, std::vector< std::string >{ "x1", "x2", "x3" }, std::vector< std::string >{ "x3", "group", "x1" }
	} ) {
		std::vector< std::string > arguments = {
			"-pheno", "cc", "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "10", "-singular_value_limit", "0.01",
			"-use_raw_covariates", "-cov_names"
		} ;
		arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
		ClassicRun run ;
		run.set_up( { file }, arguments ) ;
		Probe carried( run.context->run_data() ) ;
		for( std::size_t v = 0; v < sizeof variants / sizeof variants[0]; ++v ) {
			Variant const& variant = variants[v] ;
			SCOPED_TRACE( covariates.front() + " and " + std::to_string( covariates.size() - 1 ) + " more covariates, variant " + std::to_string( v ) ) ;
			core::PerSnpData snp = run.record( { genotypes( variant.missing, variant.shift ) } ) ;
			Probe fresh( run.context->run_data() ) ;
			fresh.create_matrices( snp, run.phenotype_index() ) ;
			double const expected = fresh.binary_1( 1 ) ;
			fresh.fill_design_rows() ;

			carried.create_matrices( snp, run.phenotype_index() ) ;
			ASSERT_EQ( carried.number_of_samples, fresh.number_of_samples ) ;
			ASSERT_EQ( carried.number_of_design_columns, fresh.number_of_design_columns ) ;
			int const n = carried.number_of_samples ;
			int const k = carried.number_of_design_columns ;
			if( variant.pack_rows_first ) {
				carried.fill_design_rows() ;
				carried.logistic_regression_freq( 1, n, k, 1 ) ;
			}
			EXPECT_EQ( carried.binary_1( 1 ), expected ) ;
			EXPECT_EQ( carried.betas, fresh.betas ) ;
			EXPECT_EQ( carried.ses, fresh.ses ) ;
			carried.fill_design_rows() ;
			EXPECT_EQ( block( carried.Xmat, n, k ), block( fresh.Xmat, n, k ) ) ;
		}
	}
}

TEST( SinglePhenotypeTest, TheGeneticColumnsProductsSummedAsItIsPackedAreTheDotProductsToTheBit ) {
	// Every design width the pass serves, and sample counts around the
	// steps of four (the rest goes to the first partial sum); values of
	// mixed sizes and signs, whose sums change in their last bits with the
	// order of the additions. The genetic column is read with a stride, as
	// from Gmat's rows.
	// Room past the most samples, to see that nothing is written there.
	std::size_t const stride = 31 ;
	std::size_t const genetic_stride = 3 ;
	for( int const k: { 2, 3, 4, 5 } ) {
		for( int const n: { 0, 1, 3, 4, 5, 7, 8, 9, 29 } ) {
			SCOPED_TRACE( std::to_string( k ) + " columns, " + std::to_string( n ) + " samples" ) ;
			std::vector< double > design( stride * std::size_t( k + 1 ), 0.0 ) ;
			std::vector< double > genetic( genetic_stride * std::size_t( n ) + 1, -7.0 ) ;
			for( int i = 0; i < n; ++i ) {
				design[ std::size_t( i ) ] = 1.0 ;
				for( int a = 1; a < k; ++a ) {
					design[ std::size_t( a ) * stride + std::size_t( i ) ] = std::sin( 1.0 + i * 0.7 + a ) * std::pow( 10.0, ( i * a ) % 5 - 2 ) ;
				}
				genetic[ std::size_t( i ) * genetic_stride ] = std::cos( 0.3 * i ) * 1.1 - 0.45 + 1e-9 * i ;
			}
			double products[6] ;
			double* const column = design.data() + std::size_t( k ) * stride ;
			switch( k ) {
				case 2: core::fit_support::pack_genetic_column_with_products< 2 >( design.data(), stride, genetic.data(), genetic_stride, n, column, products ) ; break ;
				case 3: core::fit_support::pack_genetic_column_with_products< 3 >( design.data(), stride, genetic.data(), genetic_stride, n, column, products ) ; break ;
				case 4: core::fit_support::pack_genetic_column_with_products< 4 >( design.data(), stride, genetic.data(), genetic_stride, n, column, products ) ; break ;
				default: core::fit_support::pack_genetic_column_with_products< 5 >( design.data(), stride, genetic.data(), genetic_stride, n, column, products ) ; break ;
			}
			for( int i = 0; i < n; ++i ) {
				ASSERT_EQ( column[i], genetic[ std::size_t( i ) * genetic_stride ] ) << "sample " << i ;
			}
			EXPECT_EQ( column[n], 0.0 ) << "a value past the samples was written" ;
			for( int a = 0; a <= k; ++a ) {
				double const expected = core::regression::dot_product( design.data() + std::size_t( a ) * stride, column, n ) ;
				EXPECT_EQ( products[a], expected ) << "column " << a ;
			}
		}
	}
}

TEST( SinglePhenotypeTest, AGeneticColumnThatACovariateRepeatsIsSingularWhateverTheCovariatesSums ) {
	// The covariates' block of the design's cross products comes from the
	// collinearity check; a genetic column equal to a covariate must still
	// fail the singular-value test, and one that differs must pass it.
	std::vector< std::string > rows ;
	std::vector< std::vector< double > > probabilities ;
	for( int i = 0; i < 20; ++i ) {
		double const b = 0.1 + 0.04 * ( ( i * 7 ) % 11 ) ;
		probabilities.push_back( { 0.9 - b, b, 0.1 } ) ;
		// The dosage b + 0.2, and a column that is not it.
		rows.push_back( std::to_string( i % 3 == 0 ? 1 : 0 ) + " " + std::to_string( b + 0.2 ) + " " + std::to_string( ( i * 5 ) % 7 ) ) ;
	}
	std::string const file = sample_file( "cc dosage other", "B C C", rows ) ;
	for( bool const repeated: { true, false } ) {
		SCOPED_TRACE( repeated ? "the dosage as a covariate" : "another covariate" ) ;
		ClassicRun run ;
		run.set_up( { file }, {
			"-pheno", "cc", "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "10", "-singular_value_limit", "0.001",
			"-use_raw_covariates", "-cov_names", repeated ? "dosage" : "other"
		} ) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { probabilities } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;
		ASSERT_EQ( test.number_of_design_columns, 2 ) ;
		if( repeated ) {
			try {
				test.binary_1( 1 ) ;
				ADD_FAILURE() << "a singular design fitted" ;
			} catch( ridar::ModelFitError const& e ) {
				EXPECT_EQ( e.get_reason().rfind( "Smallest singular value of design matrix is ", 0 ), 0u ) << e.get_reason() ;
			}
		} else {
			EXPECT_NO_THROW( test.binary_1( 1 ) ) ;
		}
	}
}

TEST( SinglePhenotypeTest, ADiscreteCovariateWithTooManyLevelsEndsTheRun ) {
	std::vector< std::string > rows ;
	for( int i = 0; i < 73; ++i ) {
		rows.push_back( "1 level" + std::to_string( i ) ) ;
	}
	ClassicRun run ;
	run.set_up( { sample_file( "cc group", "B D", rows ) }, { "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-cov_all" } ) ;
	Probe test( run.context->run_data() ) ;
	core::PerSnpData snp = run.record( { std::vector< std::vector< double > >( 73, { 1, 0, 0 } ) } ) ;
	try {
		test.create_matrices( snp, run.phenotype_index() ) ;
		ADD_FAILURE() << "73 levels accepted" ;
	} catch( ridar::LimitExceededError const& e ) {
		EXPECT_EQ( e.get_reason(), "an internal limit on number of matrix columns was exceeded." ) ;
		// The covariate, its level count and the limit, and what to do.
		EXPECT_EQ(
			e.get_explanation(),
			"This could be due to a discrete covariate with too many levels, or too many covariates."
			" The discrete covariate \"group\" has 73 levels, which take 72 columns of the design matrix;"
			" the design matrix has at most 75 columns (the intercept, each covariate's columns and those of"
			" the genetic effect), which leaves room for at most 71 levels here."
			" Merge rare levels into fewer, or choose the covariates with -cov_names without it"
		) ;
	}
}

TEST( SinglePhenotypeTest, TracesItsDesignsOnlyUnderTheDebugSwitch ) {
	// x2 is x1 but for the last sample, whose genotype is missing: the
	// design of the variant's 11 samples has them collinear.
	std::vector< std::string > rows ;
	for( int i = 0; i < 12; ++i ) {
		rows.push_back( std::to_string( i % 2 ) + " " + std::to_string( i ) + " " + std::to_string( i == 11 ? 30 : i ) ) ;
	}
	std::string const file = sample_file( "cc x1 x2", "B C C", rows ) ;
	for( bool debug: { false, true } ) {
		SCOPED_TRACE( debug ) ;
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-use_raw_covariates", "-cov_all" } ;
		if( debug ) {
			arguments.push_back( "-debugxq" ) ;
		}
		run.set_up( { file }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		std::vector< std::vector< double > > probabilities( 12, { 0.25, 0.5, 0.25 } ) ;
		probabilities[11] = { 0, 0, 0 } ;
		core::PerSnpData snp = run.record( { probabilities } ) ;
		std::size_t const start = run.log().size() ;
		test.create_matrices( snp, run.phenotype_index() ) ;
		run.params().singular_value_limit = 0 ;
		double mean1 = 0, mean2 = 0 ;
		test.set_genetic_effect_matrix( &test.probs, &test.Gmat, 1, &mean1, &mean2, false ) ;
		std::string const written = run.log().substr( start ) ;
		if( !debug ) {
			// No trace; only the run's notice, on a line of its own, that
			// the covariates alone separate the last sample (x2 - x1 is 0
			// but on that case), which no one level marks.
			EXPECT_EQ( written, "\n" + core::separation::left_out_message(
				1, "no one covariate level or conditioning variant marks them, the covariates together separate them",
				"the frequentist tests", "the genotype counts and the Bayesian tests"
			) ) ;
			continue ;
		}
		for( char const* line: {
			" create_matrices 1 2 C C \n",
			" covariates matrix : 11 rows, 3 columns\n",
			" column 2 is ok\n",
			" column 3 is not good\n",
			" new design matrix has 2 columns\n",
			" set_genetic_effect_matrix not threshold\n",
			"1 0\n",
			" checking design matrix singular values\n11\n",
			" check = 0\n",
		} ) {
			EXPECT_NE( written.find( line ), std::string::npos ) << line << " in:\n" << written ;
		}
	}
}

TEST( SinglePhenotypeTest, OneHypothesisedGenotypeCodedForEachModel ) {
	ClassicRun run ;
	run.set_up( { sample_file( "cc", "B", { "1" } ) }, { "-pheno", "cc", "-frequentist", "1", "-method", "score" } ) ;
	Probe const test( run.context->run_data() ) ;
	double const m1 = 0.6 ;
	double const m2 = 0.3 ;
	struct Case { int model ; double genotype ; double before_last ; double last ; } const cases[] = {
		{ 1, 0, 9, -0.6 }, { 1, 1, 9, 0.4 }, { 1, 2, 9, 1.4 },
		{ 2, 0, 9, -0.6 }, { 2, 1, 9, 0.4 }, { 2, 2, 9, 0.4 },
		{ 3, 0, 9, -0.6 }, { 3, 1, 9, -0.6 }, { 3, 2, 9, 0.4 },
		{ 5, 0, 9, -0.6 }, { 5, 1, 9, 0.4 }, { 5, 2, 9, -0.6 },
		{ 4, 0, -0.6, -0.3 }, { 4, 1, 0.4, 0.7 }, { 4, 2, 1.4, -0.3 },
		// Codes without a model write nothing.
		{ 6, 1, 9, 9 }, { 0, 1, 9, 9 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( "model " + std::to_string( c.model ) + ", genotype " + std::to_string( int( c.genotype ) ) ) ;
		NEWMAT::Matrix row( 1, 5 ) ;
		row = 9 ;
		test.setgen3( &row, c.genotype, c.model, m1, m2 ) ;
		EXPECT_EQ( row( 1, 1 ), 9 ) ;
		EXPECT_EQ( row( 1, 2 ), 9 ) ;
		EXPECT_EQ( row( 1, 3 ), 9 ) ;
		EXPECT_NEAR( row( 1, 4 ), c.before_last, 1e-15 ) ;
		EXPECT_NEAR( row( 1, 5 ), c.last, 1e-15 ) ;
	}
}
