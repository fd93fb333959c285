/*
 * Checks how a likelihood-based test of one phenotype is set up, without fitting any variant. Each
 * case builds its own object, sets it up through setters or added models, and reads the result
 * back through getters, the summary text or the sample ranges. The later cases cover lifetimes:
 * the object destroys the likelihoods handed to it, but only refers to the caller's debug tee. The
 * last case expects misuse to end the process rather than throw.
 */
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "newml_test_support.hpp"

namespace {
	using core::NewMLSinglePhenotypeTest ;
	using namespace newml_test_support ;
	// Every ordered comparison with NaN is false, so a limit written as "refuse if value < 0"
	// would let it through. The table below therefore tries it on both floating-point settings.
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	TEST( NewMLSinglePhenotypeTest, Defaults ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		EXPECT_EQ( test.get_tolerance(), 0.001 ) ;
		EXPECT_EQ( test.get_max_iterations(), 20 ) ;
		EXPECT_EQ( test.get_minimum_sample_count(), 100 ) ;
		EXPECT_EQ( test.get_predictor_count_limit(), 0.0 ) ;
		EXPECT_EQ( test.get_probability_threshold(), 0.1 ) ;
		EXPECT_EQ( test.get_debug_log(), nullptr ) ;
		EXPECT_FALSE( test.get_output_full_parameter_estimates() ) ;
		EXPECT_EQ( test.get_number_of_models(), 0u ) ;
	}

	TEST( NewMLSinglePhenotypeTest, SettersRefuseValuesOutsideTheirLimits ) {
		// One attempt to set a value. A refused row expects the default afterwards: tolerance -0.5
		// must leave 0.001.
		struct Case {
			char const* name ;
			std::function< void( NewMLSinglePhenotypeTest& ) > set ;
			// Returns double so that integer and floating-point settings share one table; the
			// small integers used here convert exactly, so EXPECT_EQ is sound.
			std::function< double( NewMLSinglePhenotypeTest const& ) > get ;
			double expected ;           // the setting afterwards
			std::string function ;      // empty: accepted
			std::string arguments ;
		} ;
		auto tolerance = []( NewMLSinglePhenotypeTest const& t ) { return t.get_tolerance() ; } ;
		auto iterations = []( NewMLSinglePhenotypeTest const& t ) { return double( t.get_max_iterations() ) ; } ;
		auto limit = []( NewMLSinglePhenotypeTest const& t ) { return t.get_predictor_count_limit() ; } ;
		auto count = []( NewMLSinglePhenotypeTest const& t ) { return double( t.get_minimum_sample_count() ) ; } ;
		// Zero is the edge case that differs between settings: max_iterations and the predictor
		// count limit accept it, while the tolerance and the minimum sample count refuse it.
		std::vector< Case > const cases = {
			{ "tolerance 1e-08", []( NewMLSinglePhenotypeTest& t ) { t.set_tolerance( 1e-08 ) ; }, tolerance, 1e-08, "", "" },
			{ "tolerance -0.5", []( NewMLSinglePhenotypeTest& t ) { t.set_tolerance( -0.5 ) ; }, tolerance, 0.001,
				"NewMLSinglePhenotypeTest::set_tolerance()", "tolerance=-0.5" },
			{ "tolerance 0", []( NewMLSinglePhenotypeTest& t ) { t.set_tolerance( 0 ) ; }, tolerance, 0.001,
				"NewMLSinglePhenotypeTest::set_tolerance()", "tolerance=0" },
			{ "tolerance NaN", []( NewMLSinglePhenotypeTest& t ) { t.set_tolerance( NaN ) ; }, tolerance, 0.001,
				"NewMLSinglePhenotypeTest::set_tolerance()", "tolerance=nan" },
			{ "max_iterations 0", []( NewMLSinglePhenotypeTest& t ) { t.set_max_iterations( 0 ) ; }, iterations, 0, "", "" },
			{ "max_iterations -1", []( NewMLSinglePhenotypeTest& t ) { t.set_max_iterations( -1 ) ; }, iterations, 20,
				"NewMLSinglePhenotypeTest::set_max_iterations()", "max_iterations=-1" },
			{ "predictor count limit 0", []( NewMLSinglePhenotypeTest& t ) { t.set_predictor_count_limit( 0 ) ; }, limit, 0, "", "" },
			{ "predictor count limit 4.5", []( NewMLSinglePhenotypeTest& t ) { t.set_predictor_count_limit( 4.5 ) ; }, limit, 4.5, "", "" },
			{ "predictor count limit -1", []( NewMLSinglePhenotypeTest& t ) { t.set_predictor_count_limit( -1 ) ; }, limit, 0,
				"NewMLSinglePhenotypeTest::set_predictor_count_limit()", "limit=-1" },
			{ "predictor count limit NaN", []( NewMLSinglePhenotypeTest& t ) { t.set_predictor_count_limit( NaN ) ; }, limit, 0,
				"NewMLSinglePhenotypeTest::set_predictor_count_limit()", "limit=nan" },
			{ "minimum sample count 1", []( NewMLSinglePhenotypeTest& t ) { t.set_minimum_sample_count( 1 ) ; }, count, 1, "", "" },
			{ "minimum sample count 0", []( NewMLSinglePhenotypeTest& t ) { t.set_minimum_sample_count( 0 ) ; }, count, 100,
				"NewMLSinglePhenotypeTest::set_minimum_sample_count()", "count=0" },
		} ;
		for( Case const& c: cases ) {
			// A new object for each row, so that a value accepted by an earlier row can't be
			// mistaken for an untouched default.
			NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
			try {
				c.set( test ) ;
				// Reached only when the setter returned, so a row that names a function fails here
				// for want of the exception.
				EXPECT_EQ( c.function, "" ) << c.name << ": accepted" ;
			} catch( ruzerev::BadArgumentError const& e ) {
				// A row expecting acceptance has an empty function name, so an unexpected refusal
				// fails on this comparison.
				EXPECT_EQ( e.get_function(), c.function ) << c.name ;
				EXPECT_EQ( e.get_arguments(), c.arguments ) << c.name ;
				EXPECT_EQ( e.get_message(), "" ) << c.name ;
			}
			// Runs on both paths: after an exception it shows that the setter left the old value
			// in place.
			EXPECT_EQ( c.get( test ), c.expected ) << c.name ;
		}
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		test.set_output_full_parameter_estimates() ;
		EXPECT_TRUE( test.get_output_full_parameter_estimates() ) ;
		ruvuzezezo::OstreamTee tee ;
		test.set_debug_log( tee ) ;
		// Compares addresses: the object must refer to the caller's tee, not to a copy.
		EXPECT_EQ( test.get_debug_log(), &tee ) ;
	}

	TEST( NewMLSinglePhenotypeTest, SummaryListsTheModelsInOrder ) {
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		EXPECT_EQ( test.get_summary( " --> " ), " --> NewMLSinglePhenotypeTest with regression design:\n" ) ;

		Eigen::VectorXd outcome( 3 ) ;
		outcome << 0, 1, 0 ;
		Eigen::MatrixXd covariates( 3, 1 ) ;
		covariates << 1.5, 2, -1 ;
		// The predictor list is all that differs between the two models; both share the outcome
		// and the single covariate.
		auto make = [&]( std::vector< std::string > const& predictors ) {
			return ridar::case_control::LogisticRegressionLogLikelihood::create(
				ridar::case_control::RegressionDesign::create(
					outcome, Eigen::VectorXd::Ones( 3 ), "y", covariates, Eigen::MatrixXd::Ones( 3, 1 ), { "age" },
					predictors, ridar::case_control::RegressionDesign::eMeanCentre, {}
				)
			) ;
		} ;
		test.add_model( "null", make( {} ), "frequentist" ) ;
		test.add_model( "frequentist_add", make( { "add" } ), "frequentist" ) ;
		// Compared character by character, so the column padding and the space before the header's
		// newline count.
		std::string const null_design =
			"        phenotype   baseline   age \n"
			"    0           0          1   1.5\n"
			"    1           1          1     2\n"
			"    2           0          1    -1\n" ;
		// The predictor column stands between the baseline and the covariate. It shows "?" because
		// no genotypes have been given to the model.
		std::string const alternative_design =
			"        phenotype   baseline   add   age \n"
			"    0           0          1     ?   1.5\n"
			"    1           1          1     ?     2\n"
			"    2           0          1     ?    -1\n" ;
		// Models are numbered from 1 in the order they were added, and the prefix appears once,
		// before the heading only.
		EXPECT_EQ(
			test.get_summary( "PREFIX" ),
			"PREFIXNewMLSinglePhenotypeTest with regression design:\n"
			" -- Model #1 (\"null\"): LogisticRegressionLogLikelihood( 3 samples )...with design:\n"
			+ null_design + "\n"
			" -- Model #2 (\"frequentist_add\"): LogisticRegressionLogLikelihood( 3 samples )...with design:\n"
			+ alternative_design + "\n"
		) ;
	}

	TEST( NewMLSinglePhenotypeTest, ModelsAndTheGloballyIncludedSamples ) {
		Eigen::VectorXd present( 5 ) ;
		// A zero marks a sample whose outcome is missing, here samples 0 and 3.
		present << 0, 1, 1, 0, 1 ;
		NewMLSinglePhenotypeTest test( "gen", ridar::SampleStratification() ) ;
		test.add_model(
			"null",
			LogLikelihood::UniquePtr( new FixedLikelihood(
				ridar::case_control::RegressionDesign::create(
					Eigen::VectorXd::Zero( 5 ), present, "y", Eigen::MatrixXd( 5, 0 ), Eigen::MatrixXd( 5, 0 ), {},
					{}, ridar::case_control::RegressionDesign::eMeanCentre, {}
				),
				0.0
			) ),
			"frequentist"
		) ;
		test.add_model( "frequentist_gen", fixed( 5, { "add", "het" }, {} ), "frequentist" ) ;
		EXPECT_EQ( test.get_number_of_models(), 2u ) ;
		ridar::SampleRanges const& included = test.get_globally_included_samples() ;
		ASSERT_EQ( included.size(), 3u ) ;
		// Ranges are half-open. Sample 0 is missing, which leaves the empty range [0,0) in front;
		// samples 1 and 2 give [1,3), and sample 4 gives [4,5). Code walking these ranges must
		// accept an empty one.
		EXPECT_EQ( included[0], ridar::SampleRange( 0, 0 ) ) ;
		EXPECT_EQ( included[1], ridar::SampleRange( 1, 3 ) ) ;
		EXPECT_EQ( included[2], ridar::SampleRange( 4, 5 ) ) ;
	}

	TEST( NewMLSinglePhenotypeTest, DestructionReleasesTheLikelihoodsAndLeavesTheTee ) {
		// Declared outside the inner block because the likelihoods are given its address and are
		// destroyed at the end of that block.
		int destroyed = 0 ;
		std::ostringstream stream ;
		ruvuzezezo::OstreamTee tee ;
		tee.add_stream( "log", stream ) ;
		{
			ridar::SampleStratification strata ;
			strata.add_sample( "sex=1", 0 ) ;
			NewMLSinglePhenotypeTest test( "add", strata ) ;
			test.set_debug_log( tee ) ;
			test.add_model( "null", fixed( 3, {}, {}, 0.0, &destroyed ), "bayesian" ) ;
			test.add_model( "bayesian_add", fixed( 3, { "add" }, {}, 0.0, &destroyed ), "bayesian" ) ;
			EXPECT_EQ( destroyed, 0 ) ;
		}
		// One for each added model: more would mean a double delete, fewer a leak.
		EXPECT_EQ( destroyed, 2 ) ;
		// Writing after the object is gone shows that its destructor neither deleted the tee nor
		// detached its stream.
		tee << "still usable" ;
		EXPECT_EQ( stream.str(), "still usable" ) ;
	}

	TEST( NewMLSinglePhenotypeTestDeathTest, ANullLikelihoodOrNoModelIsAProgrammingError ) {
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		// EXPECT_DEATH runs the call in a child process, so this object is still intact, with no
		// models, for the next check. The text is a pattern searched for in the child's error
		// output.
		EXPECT_DEATH( test.get_globally_included_samples(), "m_likelihoods.empty" ) ;
		EXPECT_DEATH( test.add_model( "null", LogLikelihood::UniquePtr(), "frequentist" ), "likelihood.get" ) ;
	}
}
