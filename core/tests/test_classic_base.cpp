// The classic tests' common part: storage sized for the run, the refusal of
// model codes without a classic test, covariate design columns with their
// column limit, the centred genetic design with its singular-value check,
// and the reset of a failed model's results.

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>
#include <Eigen/Dense>
#include <gtest/gtest.h>
#include "classic_results_checks.hpp"
#include "ridar/Error.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"
#include "ruzerev/Error.hpp"
#include "classic_test_support.hpp"

using namespace classic_testing ;

namespace {
	// A sample row written for these columns holds three values in this order, so "0 1 2" gives cc
	// = 0, qt = 1 and qt2 = 2.
	std::string const two_phenotypes = "cc qt qt2" ;
	std::string const two_phenotype_types = "B P P" ;

	// A mapping of a discrete column with the given number of levels; the
	// design asks it for nothing else.
	struct LevelsOnly: public ruzerev::CrossCohortCovariateValueMapping {
		explicit LevelsOnly( std::size_t levels ): m_levels( levels ) {}
		void add_source( ruzerev::CohortIndividualSource const& ) override {}
		Histogram const& histogram() const override { return m_histogram ; }
		std::size_t get_number_of_unmapped_values() const override { return 0 ; }
		// The mapped and unmapped counts both return the level count, so the design sees the same
		// number whichever one it asks for.
		std::size_t get_number_of_distinct_unmapped_values() const override { return m_levels ; }
		std::size_t get_number_of_distinct_mapped_values() const override { return m_levels ; }
		std::size_t get_number_of_missing_values() const override { return 0 ; }
		// Values map to themselves in both directions: a level is its own number, counted from 1
		// in the tests below.
		Entry get_mapped_value( Entry const& value ) const override { return value ; }
		Entry get_unmapped_value( Entry const& value ) const override { return value ; }
		std::string get_summary( std::string const& ) const override { return "" ; }
	private:
		std::size_t const m_levels ;
		// Stays empty. histogram() returns a reference to it, so that reference is valid only as
		// long as the mapping lives.
		Histogram m_histogram ;
	} ;

	// A run of `n` samples with a binary phenotype and no covariates.
	struct SmallRun: public ::testing::Test, public ClassicRun {
		// Outcomes alternate from 0, so a run of one sample has outcome 0 alone and a run of four
		// has two of each. The phenotype and model options are fixed here; a caller adds only what
		// differs.
		void set_up_samples( std::size_t n, std::vector< std::string > arguments = {} ) {
			std::vector< std::string > rows ;
			for( std::size_t i = 0; i < n; ++i ) {
				rows.push_back( std::to_string( i % 2 ) + " 1.5 2.5" ) ;
			}
			arguments.insert( arguments.begin(), { "-pheno", "cc", "-frequentist", "1" } ) ;
			// The default method is added only when the caller names none, so "-method" is not
			// given twice; the threshold test passes its own.
			if( std::find( arguments.begin(), arguments.end(), "-method" ) == arguments.end() ) {
				arguments.insert( arguments.end(), { "-method", "expected" } ) ;
			}
			set_up( { sample_file( two_phenotypes, two_phenotype_types, rows ) }, arguments ) ;
		}
	} ;

	// Puts the rows into probs and sets n.
	void set_probabilities( Probe& test, std::vector< std::vector< double > > const& rows ) {
		// A failed ASSERT leaves only this helper, not the test that called it: the test would go
		// on with the rows and sample count it had before.
		ASSERT_LE( rows.size(), std::size_t( test.probs.Nrows() ) ) ;
		for( std::size_t i = 0; i < rows.size(); ++i ) {
			for( int j = 0; j < 3; ++j ) {
				// NEWMAT matrices count rows and columns from 1, the vectors from 0.
				test.probs( int( i ) + 1, j + 1 ) = rows[i][j] ;
			}
		}
		// The storage is not resized, so rows of an earlier, longer case stay in probs. After four
		// rows, a case of three leaves the fourth in place, and this count is what keeps it out of
		// the results.
		test.number_of_samples = int( rows.size() ) ;
	}

}

TEST_F( SmallRun, StorageIsSizedOnceForAllSamplesOfTheRun ) {
	// Cohorts of three and two samples: the five rows checked below count the samples of the whole
	// run, not those of one cohort.
	set_up( {
		sample_file( two_phenotypes, two_phenotype_types, { "0 1 2", "1 2 3", "0 3 4" }, "a" ),
		sample_file( two_phenotypes, two_phenotype_types, { "1 4 5", "0 5 6" }, "b" )
	}, { "-pheno", "cc", "-frequentist", "1", "-method", "expected" } ) ;
	Probe const test( context->run_data() ) ;
	EXPECT_EQ( test.Xmat.Nrows(), 5 ) ;
	// Without covariates, the intercept alone.
	EXPECT_EQ( test.Xmat.Ncols(), 1 ) ;
	EXPECT_EQ( test.Ymat.Nrows(), 5 ) ;
	EXPECT_EQ( test.Ymat.Ncols(), 1 ) ;
	// Three columns serve both uses: one per genotype in the probabilities, and in Gmat the widest
	// design, the general model's two effects plus an intercept.
	for( NEWMAT::Matrix const* m: { &test.Gmat, &test.probs, &test.posterior_probs } ) {
		EXPECT_EQ( m->Nrows(), 5 ) ;
		EXPECT_EQ( m->Ncols(), 3 ) ;
	}
	// The per-model copies are left to the fits.
	EXPECT_EQ( test.Xmat1.Nrows(), 0 ) ;
	EXPECT_EQ( test.beta_row.Nrows(), 0 ) ;
	EXPECT_EQ( test.weights.size(), 5u ) ;
	EXPECT_EQ( test.fitted_values.size(), 5u ) ;
	EXPECT_EQ( test.linear_predictor.size(), 5u ) ;
	// There are two slots although only model 1, which has a single effect, is asked for: the
	// sizes allow for the general model's two.
	EXPECT_EQ( test.betas.size(), 2u ) ;
	EXPECT_EQ( test.ses.size(), 2u ) ;
	EXPECT_TRUE( std::isnan( test.missing_value ) ) ;
	EXPECT_EQ( test.get_summary( "  " ), "  SinglePhenotypeTest\n" ) ;
	EXPECT_EQ( test.get_risk_model_name( 4 ), "gen" ) ;
}

TEST_F( SmallRun, ResponsesHaveOneColumnPerMultiplePhenotype ) {
	set_up( { sample_file( two_phenotypes, two_phenotype_types, { "0 1 2", "1 2 3", "0 3 4" } ) }, {
		"-mpheno", "qt", "qt2", "-bayesian", "1", "-method", "expected",
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_mqt_c", "1", "-prior_mqt_Q", "1"
	} ) ;
	Probe const test( context->run_data() ) ;
	EXPECT_EQ( test.Ymat.Nrows(), 3 ) ;
	// One column each for qt and qt2. The sample file also has cc, but -mpheno does not name it,
	// so it takes no column.
	EXPECT_EQ( test.Ymat.Ncols(), 2 ) ;
}

TEST_F( SmallRun, ModelCodesWithoutAClassicTestAreRefusedWhenTheTestIsBuilt ) {
	// The settings refuse these command lines before any input is opened;
	// the test still refuses the codes when it is built with them.
	struct Case { std::vector< std::string > options ; std::vector< int > frequentist ; std::vector< int > bayesian ; std::string arguments ; } const cases[] = {
		{ { "-frequentist", "1" }, { 1, 6 }, {}, "-frequentist=6" },
		{ { "-bayesian", "1" }, {}, { 6 }, "-bayesian=6" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.arguments ) ;
		// A separate run for each case, because the model lists in its parameters are overwritten
		// below.
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-method", "expected" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		run.set_up( { sample_file( two_phenotypes, two_phenotype_types, { "0 1 2", "1 2 3" } ) }, arguments ) ;
		// The lists are replaced after set_up() has accepted a valid command line and before the
		// test is built from them. The first case also holds the accepted code 1, yet the error
		// names just the 6.
		run.params().frequentist = c.frequentist ;
		run.params().bayesian = c.bayesian ;
		try {
			Probe test( run.context->run_data() ) ;
			ADD_FAILURE() << "model 6 accepted" ;
		} catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "core::Taliven2Base::Taliven2Base()" ) ;
			EXPECT_EQ( e.get_arguments(), c.arguments ) ;
		}
	}
	// Every model with a name is accepted.
	ClassicRun run ;
	run.set_up( { sample_file( two_phenotypes, two_phenotype_types, { "0 1 2", "1 2 3" } ) }, {
		"-pheno", "cc", "-frequentist", "1", "2", "3", "4", "5", "-bayesian", "5", "4", "3", "2", "1", "-method", "expected"
	} ) ;
	EXPECT_NO_THROW( Probe test( run.context->run_data() ) ) ;
}

TEST_F( SmallRun, TheDesignHasTheColumnsTheCovariatesCanFill ) {
	// The intercept, one column per continuous covariate and one per level
	// but the highest of a discrete one: with many samples, the full width
	// of the column limit would be most of a run's memory.
	set_up( {
		sample_file( "cc qt grp x", "B P D C", { "0 1 a 0.5", "1 2 b 1.5", "0 3 c 2.5", "1 4 a 3.5" }, "a" )
	}, { "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-cov_names", "grp", "x" } ) ;
	Probe const test( context->run_data() ) ;
	EXPECT_EQ( test.Xmat.Nrows(), 4 ) ;
	// The intercept, two columns for the three levels a, b and c of grp, and one for x. Level a
	// occurs in two samples but counts once.
	EXPECT_EQ( test.Xmat.Ncols(), 1 + 2 + 1 ) ;
}

TEST_F( SmallRun, DiscreteCovariatesTakeOneIndicatorPerLevelButTheHighest ) {
	set_up_samples( 2 ) ;
	Probe test( context->run_data() ) ;
	// Columns up to the limit, as covariates could fill them.
	test.Xmat.ReSize( test.Xmat.Nrows(), core::Taliven2Base::number_of_xmat_columns ) ;
	LevelsOnly const three( 3 ) ;
	struct Case { double value ; std::vector< double > columns ; } const cases[] = {
		{ 1, { 1, 0, 7 } },
		{ 2, { 0, 1, 7 } },
		{ 3, { 0, 0, 7 } },
		// A missing value writes nothing, yet takes its columns.
		{ NaN, { 7, 7, 7 } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.value ) ;
		// Refilled before each case: 7 is neither indicator value, so a column that still holds it
		// was not written.
		for( int j = 1; j <= 75; ++j ) {
			test.Xmat( 2, j ) = 7 ;
		}
		// The return value is the number of columns taken, levels - 1 = 2, also for a missing
		// value. The next covariate's first column can be found from it without looking at the
		// value.
		EXPECT_EQ( test.populate_xmat_covariate_columns( 2, 5, c.value, "D", three ), 2u ) ;
		// Index 1 is matrix row 2, since the block counts from 0. The four leading 7s are the
		// columns before the first one given, and the last entry is column 7, just past the two
		// indicators; neither side may be touched.
		EXPECT_EQ( block( test.Xmat, 2, 7 )[1], ( std::vector< double >{ 7, 7, 7, 7, c.columns[0], c.columns[1], c.columns[2] } ) ) ;
	}
	// Continuous values, missing ones too, take one column.
	EXPECT_EQ( test.populate_xmat_covariate_columns( 1, 3, -2.5, "C", three ), 1u ) ;
	EXPECT_EQ( test.Xmat( 1, 3 ), -2.5 ) ;
	// A missing continuous value is written as NaN, where a missing discrete one leaves its
	// columns as they were. Column 74 is the last one a continuous covariate may take, as the next
	// test shows.
	EXPECT_EQ( test.populate_xmat_covariate_columns( 1, 74, NaN, "C", three ), 1u ) ;
	EXPECT_TRUE( std::isnan( test.Xmat( 1, 74 ) ) ) ;
}

TEST_F( SmallRun, CovariatesBeyondTheColumnLimitEndTheRun ) {
	set_up_samples( 1 ) ;
	Probe test( context->run_data() ) ;
	// The run has no covariates, so the design was built with the intercept column alone. It is
	// widened so that the accepted cases have columns to write to.
	test.Xmat.ReSize( test.Xmat.Nrows(), core::Taliven2Base::number_of_xmat_columns ) ;
	// The two messages differ by one "the" before "number", so each is compared in its own
	// wording.
	std::string const discrete_reason = "an internal limit on number of matrix columns was exceeded." ;
	std::string const continuous_reason = "an internal limit on the number of matrix columns was exceeded." ;
	// For a discrete covariate, first column plus levels may be at most 73: 71 levels from column
	// 2 fill columns 2 to 71, and 13 levels from column 60 fill 60 to 71. A continuous covariate
	// may go as far as column 74.
	struct Case { int first_column ; char const* type ; std::size_t levels ; char const* reason ; } const cases[] = {
		// From column 2 a discrete covariate may have up to 71 levels.
		{ 2, "D", 71, nullptr },
		{ 2, "D", 72, discrete_reason.c_str() },
		{ 60, "D", 13, nullptr },
		{ 60, "D", 14, discrete_reason.c_str() },
		// Even a missing value is refused when its columns do not fit.
		{ 73, "D", 2, discrete_reason.c_str() },
		{ 74, "C", 0, nullptr },
		{ 75, "C", 0, continuous_reason.c_str() },
		{ 120, "C", 0, continuous_reason.c_str() },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.type ) + " at " + std::to_string( c.first_column ) + ", levels " + std::to_string( c.levels ) ) ;
		LevelsOnly const mapping( c.levels ) ;
		// Column 73 is used by one case only, the one with the missing value.
		double const value = ( c.first_column == 73 ) ? NaN : 1.0 ;
		try {
			test.populate_xmat_covariate_columns( 1, c.first_column, value, c.type, mapping ) ;
			// Reached only when nothing was thrown, so a case that expects a refusal fails here.
			EXPECT_EQ( c.reason, nullptr ) ;
		} catch( ridar::LimitExceededError const& e ) {
			// This has to stop the test before the next check, which would otherwise compare a
			// string with a null pointer.
			ASSERT_NE( c.reason, nullptr ) ;
			EXPECT_EQ( e.get_reason(), c.reason ) ;
			EXPECT_EQ( e.get_caller(), "Taliven2Base::populate_xmat_covariate_columns()" ) ;
			std::string const general = "This could be due to a discrete covariate with too many levels, or too many covariates." ;
			if( std::string( c.type ) == "C" ) {
				EXPECT_EQ( e.get_explanation(), general ) ;
			} else {
				// A mapping that is none of the run's covariates: the level
				// count and the room there is, without a name.
				EXPECT_EQ( e.get_explanation().substr( 0, general.size() ), general ) ;
				EXPECT_NE( e.get_explanation().find( " A discrete covariate has " + std::to_string( c.levels ) + " levels" ), std::string::npos ) << e.get_explanation() ;
				// The room is 73 less the first column, and not below 0: 71 levels from column 2,
				// 13 from column 60 and 0 from column 73.
				EXPECT_NE( e.get_explanation().find( "room for at most " + std::to_string( std::max( 0, 73 - c.first_column ) ) + " levels here" ), std::string::npos ) << e.get_explanation() ;
			}
		}
	}
}

TEST_F( SmallRun, ExpectedCodingOfEveryModelCentredWithAnIntercept ) {
	set_up_samples( 4, { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	// Singular values are not negative, so none is below a limit of 0 and the check refuses no
	// design. The limit is read at each call, so it can be set after the test object is built.
	params().singular_value_limit = 0 ;
	set_probabilities( test, { { 0.25, 0.5, 0.25 }, { 1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } } ) ;
	// Uncentred values of the four samples, per model.
	struct Case { int model ; std::vector< double > first ; std::vector< double > second ; } const cases[] = {
		{ 1, { 1.0, 0, 2, 1 }, {} },
		{ 2, { 0.75, 0, 1, 1 }, {} },
		{ 3, { 0.25, 0, 1, 0 }, {} },
		{ 5, { 0.5, 0, 0, 1 }, {} },
		{ 4, { 1.0, 0, 2, 1 }, { 0.5, 0, 0, 1 } },
	} ;
	// The first sample, with probabilities 0.25, 0.5 and 0.25, shows each coding: model 1 gives
	// 0.5 + 2 * 0.25 = 1, model 2 gives 0.5 + 0.25 = 0.75, model 3 the last probability, 0.25, and
	// model 5 the middle one, 0.5. Model 4 has the columns of models 1 and 5 side by side.
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.model ) ;
		// Both means start as NaN, so a mean the method failed to set would show. For models with
		// one effect the second mean must come back as 0.
		double mean1 = NaN, mean2 = NaN ;
		EXPECT_EQ( test.set_genetic_effect_matrix( &test.probs, &test.Gmat, c.model, &mean1, &mean2, false ), 1.0 ) ;
		double expected_mean1 = 0, expected_mean2 = 0 ;
		for( std::size_t i = 0; i < 4; ++i ) {
			expected_mean1 += c.first[i] / 4 ;
			expected_mean2 += c.second.empty() ? 0.0 : c.second[i] / 4 ;
		}
		EXPECT_NEAR( mean1, expected_mean1, 1e-15 ) ;
		EXPECT_NEAR( mean2, expected_mean2, 1e-15 ) ;
		std::vector< std::vector< double > > expected ;
		for( std::size_t i = 0; i < 4; ++i ) {
			if( c.second.empty() ) {
				// The intercept comes last and is not centred. For model 1 the mean is ( 1 + 0 + 2
				// + 1 ) / 4 = 1, so the effect column is 0, -1, 1, 0.
				expected.push_back( { c.first[i] - expected_mean1, 1.0 } ) ;
			} else {
				expected.push_back( { c.first[i] - expected_mean1, c.second[i] - expected_mean2, 1.0 } ) ;
			}
		}
		expect_near( block( test.Gmat, 4, c.second.empty() ? 2 : 3 ), expected, 1e-15 ) ;
	}
}

TEST_F( SmallRun, ThresholdCodingOfEveryModelUsesTheMostProbableGenotype ) {
	set_up_samples( 6, { "-method", "threshold" } ) ;
	Probe test( context->run_data() ) ;
	params().singular_value_limit = 0 ;
	// A tie (or no clear maximum) keeps the previous sample's call; the
	// first sample's call starts at 0.
	set_probabilities( test, {
		{ 0.5, 0.5, 0 }, { 0.1, 0.8, 0.1 }, { 0.5, 0, 0.5 }, { 0, 0.2, 0.8 }, { 0.3, 0.3, 0.3 }, { 0.6, 0.3, 0.1 }
	} ) ;
	// Sample 1 is a tie and gets the starting call 0, sample 2 is called 1, sample 3 is a tie and
	// keeps that 1, sample 4 is called 2, sample 5 has three equal values and keeps the 2, and
	// sample 6 is called 0. The result therefore depends on the order of the samples.
	std::vector< int > const calls = { 0, 1, 1, 2, 2, 0 } ;
	for( int model: { 1, 2, 3, 4, 5 } ) {
		SCOPED_TRACE( model ) ;
		double mean1 = NaN, mean2 = NaN ;
		// The last argument chooses the coding: true for calls by threshold, false for expected
		// values.
		test.set_genetic_effect_matrix( &test.probs, &test.Gmat, model, &mean1, &mean2, true ) ;
		for( std::size_t i = 0; i < calls.size(); ++i ) {
			int const c = calls[i] ;
			double const first = ( model == 1 || model == 4 ) ? c
				: ( model == 2 ) ? ( c > 0 )
				: ( model == 3 ) ? ( c == 2 )
				: ( c == 1 ) ;
			// Adding the mean back undoes the centring, so the column can be compared with the
			// plain coding of the call.
			EXPECT_NEAR( test.Gmat( int( i ) + 1, 1 ) + mean1, first, 1e-15 ) << "sample " << i + 1 ;
			if( model == 4 ) {
				EXPECT_NEAR( test.Gmat( int( i ) + 1, 2 ) + mean2, c == 1, 1e-15 ) << "sample " << i + 1 ;
			}
			EXPECT_EQ( test.Gmat( int( i ) + 1, model == 4 ? 3 : 2 ), 1.0 ) ;
		}
	}
}

TEST_F( SmallRun, SmallestSingularValueAgreesWithAnIndependentDecomposition ) {
	set_up_samples( 50, { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	std::vector< std::vector< double > > rows ;
	for( int i = 0; i < 50; ++i ) {
		// 7 and 50 share no factor, so a takes each of 0, 0.02, ..., 0.98 once. b is at most 0.9
		// of what a leaves, so the three values are never negative and sum to 1: for i = 1 they
		// are 0.14, 0.258 and 0.602.
		double const a = 0.02 * ( ( i * 7 ) % 50 ) ;
		double const b = ( 1 - a ) * 0.1 * ( ( i * 3 ) % 10 ) ;
		rows.push_back( { a, b, 1 - a - b } ) ;
	}
	set_probabilities( test, rows ) ;
	for( int model: { 1, 3, 4 } ) {
		SCOPED_TRACE( model ) ;
		double mean1 = 0, mean2 = 0 ;
		// The previous pass left the limit close to its own smallest singular value, so it is put
		// back to 0 before the next design is built.
		params().singular_value_limit = 0 ;
		test.set_genetic_effect_matrix( &test.probs, &test.Gmat, model, &mean1, &mean2, false ) ;
		int const columns = ( model == 4 ) ? 3 : 2 ;
		Eigen::MatrixXd design( 50, columns ) ;
		// Copies just the columns this model uses; a model with one effect has no use for the
		// third column of Gmat.
		for( int i = 0; i < 50; ++i ) {
			for( int j = 0; j < columns; ++j ) {
				design( i, j ) = test.Gmat( i + 1, j + 1 ) ;
			}
		}
		double const smallest = Eigen::JacobiSVD< Eigen::MatrixXd >( design ).singularValues().minCoeff() ;
		// The limits below lie one part in 10^12 either side of this value. That gap is meaningful
		// only if the value is well away from zero, where rounding would swamp it.
		ASSERT_GT( smallest, 0.5 ) ;
		// Just above the value the design is refused, just below accepted.
		params().singular_value_limit = smallest * ( 1 + 1e-12 ) ;
		std::string const reason = fit_failure( [&] { test.set_genetic_effect_matrix( &test.probs, &test.Gmat, model, &mean1, &mean2, false ) ; } ) ;
		// Only the start of the message is compared, because the number that follows depends on
		// the data.
		EXPECT_EQ( reason.rfind( "Smallest singular value of design matrix is ", 0 ), 0u ) << reason ;
		params().singular_value_limit = smallest * ( 1 - 1e-12 ) ;
		EXPECT_EQ( test.set_genetic_effect_matrix( &test.probs, &test.Gmat, model, &mean1, &mean2, false ), 1.0 ) ;
	}
}

TEST_F( SmallRun, ASingularDesignFailsTheModelWithItsReason ) {
	set_up_samples( 4, { "-method", "expected" } ) ;
	Probe test( context->run_data() ) ;
	// Once centred, an effect column is orthogonal to the intercept, so with one effect the
	// singular values are the two column lengths. In "small variation" the effects 0.1, 0 and 0.05
	// become 0.05, -0.05 and 0, of length sqrt( 0.005 ) = 0.0707107, and the allele frequency is
	// 0.15 / ( 2 * 3 ) = 0.025.
	struct Case {
		char const* name ;
		std::vector< std::vector< double > > rows ;
		int model ;
		// The limit of 1 in these texts is the run's own setting, which this test leaves
		// unchanged.
		char const* reason ;
	} const cases[] = {
		{ "monomorphic", { { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 } }, 1,
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0." },
		{ "all heterozygous, additive", { { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 0 } }, 1,
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.5." },
		{ "small variation", { { 0.9, 0.1, 0 }, { 1, 0, 0 }, { 0.95, 0.05, 0 } }, 2,
			"Smallest singular value of design matrix is 0.0707107 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.025." },
		// Fewer rows than columns: the rank is below the column count.
		{ "one sample", { { 0, 1, 0 } }, 1,
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.5." },
		{ "two samples, general model", { { 0, 1, 0 }, { 0, 0, 1 } }, 4,
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.75." },
		{ "no samples", {}, 1,
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is nan." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// The cases share one test object. The case without rows sets the count to 0, and its
		// frequency, 0 divided by 0, is printed as nan.
		set_probabilities( test, c.rows ) ;
		double mean1 = 0, mean2 = 0 ;
		std::string caller ;
		EXPECT_EQ( fit_failure( [&] { test.set_genetic_effect_matrix( &test.probs, &test.Gmat, c.model, &mean1, &mean2, false ) ; }, &caller ), c.reason ) ;
		EXPECT_EQ( caller, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()" ) ;
	}
}

TEST_F( SmallRun, TheResultsAreSizedForTheRun ) {
	set_up( { sample_file( two_phenotypes, two_phenotype_types, { "0 1 2" } ), sample_file( two_phenotypes, two_phenotype_types, { "1 1 2", "0 2 3" } ) }, {
		"-pheno", "cc", "-frequentist", "1", "4", "-bayesian", "1", "2", "3", "-method", "expected"
	} ) ;
	Probe const test( context->run_data() ) ;
	core::ClassicResults const& results = test.results() ;
	// The run has two cohorts, two frequentist models and three Bayesian ones.
	expect_sized_for( results, 2, 2, 3 ) ;
}

TEST_F( SmallRun, AFailedModelsResultsBecomeMissingWithTheirSizesKept ) {
	set_up( { sample_file( two_phenotypes, two_phenotype_types, { "0 1 2" } ) }, {
		"-pheno", "cc", "-frequentist", "1", "4", "-bayesian", "4", "1", "-method", "expected"
	} ) ;
	Probe const test( context->run_data() ) ;
	// A copy, which can be filled and cleared while the test object and its own results stay
	// const.
	core::ClassicResults results = test.results() ;
	// Entries follow the order of the codes on the command line. Position 1 is model 4 among the
	// frequentist results, hence two betas, but model 1 among the Bayesian ones, hence a single
	// beta.
	results.frequentist_pvalues = { 0.5, 0.25 } ;
	results.frequentist_info = { 0.9, 0.8 } ;
	results.frequentist_betas = { { 1.0 }, { 2.0, 3.0 } } ;
	results.frequentist_ses = { { 0.1 }, { 0.2, 0.3 } } ;
	results.bayesian_log10_bfs = { 2.0, 1.0 } ;
	results.bayesian_betas = { { 2.0, 3.0 }, { 1.0 } } ;
	results.bayesian_ses = { { 0.2, 0.3 }, { 0.1 } } ;

	// The 1 is the model's position in its list, not its code. The two index lists set how many
	// missing betas and standard errors are left, here two of each.
	test.clear_frequentist_result_fields( results, 1, { 1, 2 }, { 3, 4 } ) ;
	// The new sizes come from the lists, not from the old contents: the single beta is replaced by
	// three missing ones, and the empty list leaves no standard errors at all.
	test.clear_bayesian_result_fields( results, 1, { 1, 2, 3 }, {} ) ;

	// NaN is not equal to itself, so a vector of missing values cannot be compared with an
	// expected one; its missing entries are counted instead.
	auto nan_count = []( std::vector< double > const& values ) {
		std::size_t count = 0 ;
		for( double v: values ) {
			count += std::isnan( v ) ? 1 : 0 ;
		}
		return count ;
	} ;
	// The other model keeps its results.
	EXPECT_EQ( results.frequentist_pvalues[0], 0.5 ) ;
	EXPECT_EQ( results.frequentist_info[0], 0.9 ) ;
	EXPECT_EQ( results.frequentist_betas[0], std::vector< double >{ 1.0 } ) ;
	EXPECT_TRUE( std::isnan( results.frequentist_pvalues[1] ) ) ;
	EXPECT_TRUE( std::isnan( results.frequentist_info[1] ) ) ;
	EXPECT_EQ( results.frequentist_betas[1].size(), 2u ) ;
	EXPECT_EQ( nan_count( results.frequentist_betas[1] ), 2u ) ;
	EXPECT_EQ( nan_count( results.frequentist_ses[1] ), 2u ) ;
	EXPECT_EQ( results.bayesian_log10_bfs[0], 2.0 ) ;
	EXPECT_EQ( results.bayesian_betas[0], ( std::vector< double >{ 2.0, 3.0 } ) ) ;
	EXPECT_TRUE( std::isnan( results.bayesian_log10_bfs[1] ) ) ;
	EXPECT_EQ( results.bayesian_betas[1].size(), 3u ) ;
	EXPECT_EQ( nan_count( results.bayesian_betas[1] ), 3u ) ;
	EXPECT_TRUE( results.bayesian_ses[1].empty() ) ;
}
