// The per-variant flow of the likelihood-based test: the skip rule, the
// sample limits, the null fit and its cache, the alternative fits, the
// stratified flow and the comments.

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "ridar/SampleStratification.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "newml_test_support.hpp"
#include "../../ridar/tests/reference/logistic_reference.hpp"

namespace {
	using core::NewMLSinglePhenotypeTest ;
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	using namespace newml_test_support ;
	typedef Eigen::MatrixXd Matrix ;
	typedef Eigen::VectorXd Vector ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	ruzerev::VariantIdentifyingData variant() {
		return ruzerev::VariantIdentifyingData( "SNP1", "rs1", ruzerev::GenomePosition( "1:1000" ), "A", "G" ) ;
	}

	// The reference data of the logistic likelihood's tests (60 samples, a
	// genotype, covariates c1 and c2, an outcome), as models of the test.
	struct Data {
		Data() {
			using namespace logistic_reference ;
			outcome = Eigen::Map< Vector const >( logistic_reference::outcome, N ) ;
			covariates.resize( N, 2 ) ;
			covariates.col( 0 ) = Eigen::Map< Vector const >( c1, N ) ;
			covariates.col( 1 ) = Eigen::Map< Vector const >( c2, N ) ;
			genotypes = Matrix::Zero( N, 3 ) ;
			for( int i = 0; i < N; ++i ) {
				genotypes( i, int( genotype[i] ) ) = 1.0 ;
			}
			ploidy = Vector::Constant( N, 2.0 ) ;
		}

		LogLikelihood::UniquePtr model( std::vector< std::string > const& predictors, Vector const& present = Vector() ) const {
			int const N = int( outcome.size() ) ;
			auto ll = ridar::case_control::LogisticRegressionLogLikelihood::create(
				RegressionDesign::create(
					outcome, present.size() ? present : Vector::Ones( N ), "y",
					covariates, Matrix::Ones( N, 2 ), { "c1", "c2" },
					predictors, RegressionDesign::eMeanCentre, {}
				)
			) ;
			ll->set_parameter_naming_scheme( []( std::string const& column, int ) { return column + "/y=1" ; } ) ;
			return LogLikelihood::UniquePtr( std::move( ll ) ) ;
		}

		Vector outcome ;
		Matrix covariates ;
		Matrix genotypes ;
		Vector ploidy ;
	} ;

	// A test of the data's null and additive models, 10 samples at least.
	NewMLSinglePhenotypeTest* make_test( Data const& data, ridar::SampleStratification const& strata = ridar::SampleStratification(), std::vector< std::string > const& predictors = { "add" } ) {
		NewMLSinglePhenotypeTest* test = new NewMLSinglePhenotypeTest( "add", strata ) ;
		test->add_model( "null", data.model( {} ), "frequentist" ) ;
		test->add_model( "frequentist_add", data.model( predictors ), "frequentist" ) ;
		test->set_minimum_sample_count( 10 ) ;
		return test ;
	}

	Recorder run( NewMLSinglePhenotypeTest& test, Matrix const& genotypes, Vector const& ploidy, SampleRanges const& included ) {
		Recorder recorder ;
		test( variant(), genotypes, ploidy, included, recorder.callback() ) ;
		return recorder ;
	}

	std::string comment( Recorder const& r ) {
		ruzerev::VariantEntry const& value = r["comment"] ;
		return value.is_missing() ? "" : value.as< std::string >() ;
	}

	SampleRanges const all = { SampleRange( 0, logistic_reference::N ) } ;

	TEST( NewMLFitting, ATestedVariantReportsItsModels ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		// A tight tolerance takes the fits to the maximum; the default one
		// stops once the log-likelihood is within about 0.001 of it.
		test->set_tolerance( 1e-12 ) ;
		Recorder const r = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ( r.names(), ( std::vector< std::string >{
			"minor_predictor_count", "null_ll", "null_iterations",
			"frequentist_add_ll", "frequentist_add_beta_1:add/y=1", "frequentist_add_se_1", "frequentist_add_wald_pvalue_1",
			"frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_fit_time", "frequentist_add_iterations"
		} ) ) ;
		EXPECT_NEAR( r["frequentist_add_beta_1:add/y=1"].as< double >(), logistic_reference::alternative_mle[1], 1e-6 ) ;
		EXPECT_NEAR( r["frequentist_add_se_1"].as< double >(), logistic_reference::alternative_se[1], 1e-6 ) ;
		EXPECT_NEAR( r["frequentist_add_wald_pvalue_1"].as< double >(), logistic_reference::alternative_wald_pvalues[1], 1e-6 * logistic_reference::alternative_wald_pvalues[1] ) ;
		EXPECT_NEAR( r["frequentist_add_lrt_pvalue"].as< double >(), logistic_reference::lrt_pvalue, 1e-6 * logistic_reference::lrt_pvalue ) ;
		EXPECT_NEAR( r["null_ll"].as< double >(), logistic_reference::null_loglikelihood, 1e-9 ) ;
		EXPECT_NEAR( r["frequentist_add_ll"].as< double >(), logistic_reference::alternative_loglikelihood, 1e-9 ) ;
		std::unique_ptr< NewMLSinglePhenotypeTest > loose( make_test( data ) ) ;
		Recorder const at_default = run( *loose, data.genotypes, data.ploidy, all ) ;
		EXPECT_NEAR( at_default["frequentist_add_ll"].as< double >(), logistic_reference::alternative_loglikelihood, 1e-3 ) ;
		EXPECT_TRUE( r["null_iterations"].is_int() ) ;
		EXPECT_TRUE( r["frequentist_add_iterations"].is_int() ) ;
		// CPU seconds as text with three decimals; the value is not compared.
		std::string const time = r["frequentist_add_fit_time"].as< std::string >() ;
		ASSERT_GE( time.size(), 5u ) ;
		EXPECT_EQ( time[ time.size() - 4 ], '.' ) ;
	}

	TEST( NewMLFitting, TheSkipRuleUsesTheSmallestMinorPredictorCount ) {
		Data const data ;
		// Minor allele counts: the data's allele count, folded, and variants
		// made from it with 4.5 and 5 copies of the minor allele.
		Matrix rare = Matrix::Zero( data.genotypes.rows(), 3 ) ;
		rare.col( 0 ).setOnes() ;
		Matrix four_and_a_half = rare ;
		four_and_a_half.row( 0 ) << 0, 0.5, 0.5 ; // 1.5 copies
		four_and_a_half.row( 1 ) << 0, 0, 1 ;     // 2
		four_and_a_half.row( 2 ) << 0, 1, 0 ;     // 1
		Matrix five = four_and_a_half ;
		five.row( 3 ) << 0.5, 0.5, 0 ;            // 0.5
		struct Case { char const* name ; Matrix const* genotypes ; double count ; bool tested ; } ;
		Case const cases[] = {
			{ "monomorphic", &rare, 0.0, false },
			{ "4.5 copies", &four_and_a_half, 4.5, false },
			{ "5 copies", &five, 5.0, true },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
			test->set_predictor_count_limit( 5 ) ;
			Recorder const r = run( *test, *c.genotypes, data.ploidy, all ) ;
			EXPECT_DOUBLE_EQ( r["minor_predictor_count"].as< double >(), c.count ) ;
			if( c.tested ) {
				EXPECT_FALSE( r["null_ll"].is_missing() ) ;
			} else {
				EXPECT_EQ( r.names(), ( std::vector< std::string >{ "minor_predictor_count", "comment" } ) ) ;
				EXPECT_EQ( comment( r ), "model_not_fit:minor_predictor_count_below_limit" ) ;
			}
		}
		// A count of 0 is never tested, whatever the limit.
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		test->set_predictor_count_limit( 0 ) ;
		Recorder const never = run( *test, rare, data.ploidy, all ) ;
		EXPECT_EQ( never.names(), ( std::vector< std::string >{ "minor_predictor_count", "comment" } ) ) ;
		EXPECT_EQ( comment( never ), "model_not_fit:minor_predictor_count_below_limit" ) ;
	}

	TEST( NewMLFitting, TooFewUsableSamplesFitNothing ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		test->set_minimum_sample_count( 61 ) ;
		Recorder const r = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ( r.names(), ( std::vector< std::string >{ "minor_predictor_count", "comment" } ) ) ;
		EXPECT_EQ( comment( r ), "model_not_fit:number_of_samples_below_limit" ) ;
		test->set_minimum_sample_count( 60 ) ;
		EXPECT_EQ( comment( run( *test, data.genotypes, data.ploidy, all ) ), "" ) ;
	}

	TEST( NewMLFitting, TheNullFitIsReusedForTheSameSamples ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		Recorder const first = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_GT( first["null_iterations"].as< int >(), 0 ) ;
		// Another variant over the same samples: the stored estimates, no
		// iteration, the same value.
		Matrix other( data.genotypes.rows(), 3 ) ;
		other << data.genotypes.bottomRows( 1 ), data.genotypes.topRows( data.genotypes.rows() - 1 ) ;
		Recorder const second = run( *test, other, data.ploidy, all ) ;
		EXPECT_EQ( second["null_iterations"].as< int >(), 0 ) ;
		EXPECT_EQ( second["null_ll"].as< double >(), first["null_ll"].as< double >() ) ;
		EXPECT_NE( second["frequentist_add_ll"].as< double >(), first["frequentist_add_ll"].as< double >() ) ;
		// Other samples: fitted again.
		SampleRanges const fewer = { SampleRange( 0, 30 ), SampleRange( 31, 60 ) } ;
		Recorder const third = run( *test, data.genotypes, data.ploidy, fewer ) ;
		EXPECT_GT( third["null_iterations"].as< int >(), 0 ) ;
		EXPECT_NE( third["null_ll"].as< double >(), first["null_ll"].as< double >() ) ;
		// The null model's value follows the samples' total probability, even
		// from the cache: with half a sample's genotype mass missing, log 0.5
		// more.
		Matrix half = data.genotypes ;
		half.row( 5 ) *= 0.5 ;
		Recorder const fourth = run( *test, half, data.ploidy, all ) ;
		EXPECT_EQ( fourth["null_iterations"].as< int >(), 0 ) ;
		EXPECT_NEAR( fourth["null_ll"].as< double >(), first["null_ll"].as< double >() + std::log( 0.5 ), 1e-12 ) ;
	}

	TEST( NewMLFitting, TheNullFitCacheStartsAgainPastItsLimit ) {
		// Genotyped data leave a new set of samples with nearly every
		// variant: the cache must not grow with the number of variants.
		Data const data ;
		SampleRanges const fewer = { SampleRange( 0, 30 ), SampleRange( 31, 60 ) } ;
		for( std::size_t const limit: { std::size_t( 5 ), std::size_t( 4 ) } ) {
			SCOPED_TRACE( limit ) ;
			std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
			// One range and one fit, then two ranges and one fit: 5 in all.
			test->set_null_fit_cache_limit( limit ) ;
			Recorder const first = run( *test, data.genotypes, data.ploidy, all ) ;
			EXPECT_GT( run( *test, data.genotypes, data.ploidy, fewer )["null_iterations"].as< int >(), 0 ) ;
			Recorder const again = run( *test, data.genotypes, data.ploidy, all ) ;
			if( limit == 5 ) {
				EXPECT_EQ( again["null_iterations"].as< int >(), 0 ) ;
			} else {
				// Emptied when the second fit was stored: fitted again, to the
				// same estimates.
				EXPECT_EQ( again["null_iterations"].as< int >(), first["null_iterations"].as< int >() ) ;
			}
			EXPECT_EQ( again["null_ll"].as< double >(), first["null_ll"].as< double >() ) ;
			EXPECT_EQ( again["frequentist_add_ll"].as< double >(), first["frequentist_add_ll"].as< double >() ) ;
		}
	}

	TEST( NewMLFitting, GenotypesTakenOverGiveWhatCopiedOnesGive ) {
		// Genotypes as the manager leaves them: rows below the threshold
		// zeroed, some rows fractional.
		Data const data ;
		Matrix genotypes = data.genotypes ;
		genotypes.row( 3 ) << 0.0, 0.0, 0.0 ;
		genotypes.row( 7 ) << 0.2, 0.5, 0.3 ;
		genotypes.row( 11 ) << 0.05, 0.05, 0.0 ;
		genotypes.row( 12 ) << 0.0, 0.6, 0.35 ;
		// The row below the threshold is not called: left out, as the
		// manager leaves it out.
		SampleRanges const called = { SampleRange( 0, 3 ), SampleRange( 4, logistic_reference::N ) } ;
		struct Case { char const* model ; std::vector< std::string > predictors ; char const* chromosome ; bool taken ; } const cases[] = {
			{ "add", { "add" }, "1", true },
			{ "gen", { "add", "het" }, "1", true },
			{ "het+hom", { "AB", "BB" }, "1", true },
			{ "dom", { "dom" }, "1", false },
			{ "add", { "add" }, "X", false },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( std::string( c.model ) + " on " + c.chromosome ) ;
			ruzerev::VariantIdentifyingData const snp( "SNP1", "rs1", ruzerev::GenomePosition( std::string( c.chromosome ) + ":1000" ), "A", "G" ) ;
			auto const make = [&]() {
				std::unique_ptr< NewMLSinglePhenotypeTest > test( new NewMLSinglePhenotypeTest( c.model, ridar::SampleStratification() ) ) ;
				test->add_model( "null", data.model( {} ), "frequentist" ) ;
				test->add_model( "frequentist", data.model( c.predictors ), "frequentist" ) ;
				test->set_minimum_sample_count( 10 ) ;
				return test ;
			} ;
			std::unique_ptr< NewMLSinglePhenotypeTest > copying = make() ;
			std::unique_ptr< NewMLSinglePhenotypeTest > taking = make() ;
			// Three variants, so that the matrices handed back are reused.
			for( int v = 0; v < 3; ++v ) {
				SCOPED_TRACE( v ) ;
				// Each variant its own: the alleles swapped, one row changed.
				Matrix these = ( v == 1 ) ? Matrix( genotypes.rowwise().reverse() ) : genotypes ;
				if( v == 2 ) {
					these.row( 7 ) << 0.1, 0.1, 0.8 ;
				}
				Recorder copied ;
				( *copying )( snp, these, data.ploidy, called, copied.callback() ) ;
				Recorder taken ;
				Matrix given = these ;
				taking->take_genotypes( snp, &given, data.ploidy, called, taken.callback() ) ;
				ASSERT_EQ( taken.names(), copied.names() ) ;
				for( std::size_t k = 0; k < copied.values.size(); ++k ) {
					if( copied.values[k].first.find( "_fit_time" ) == std::string::npos ) {
						EXPECT_EQ( taken.values[k].second, copied.values[k].second ) << copied.values[k].first ;
					}
				}
				EXPECT_TRUE( copied.has( "frequentist_ll" ) ) ;
				// Left alone where not taken over.
				bool const left_alone = given.rows() == these.rows() && given.cols() == these.cols() && given == these ;
				EXPECT_EQ( left_alone, !c.taken ) ;
			}
		}
	}

	TEST( NewMLFitting, TheNullFitCacheKeepsTheSampleSetsUsedLatest ) {
		// Sets met once each (a missing call of its own for every variant)
		// push out the set used longest ago, not one that keeps coming back.
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		auto const leaving_out = []( int k ) {
			return SampleRanges{ SampleRange( 0, k ), SampleRange( k + 1, logistic_reference::N ) } ;
		} ;
		auto const fitted = [&]( SampleRanges const& samples ) {
			return run( *test, data.genotypes, data.ploidy, samples )["null_iterations"].as< int >() > 0 ;
		} ;
		EXPECT_TRUE( fitted( all ) ) ;
		for( int k = 1; k <= 15; ++k ) {
			EXPECT_TRUE( fitted( leaving_out( k ) ) ) << k ;
		}
		// 16 sets kept: all of them still there.
		EXPECT_FALSE( fitted( all ) ) ;
		EXPECT_FALSE( fitted( leaving_out( 1 ) ) ) ;
		// Two more push out the two used longest ago (sets 2 and 3), not
		// "all" or set 1, used since.
		EXPECT_TRUE( fitted( leaving_out( 16 ) ) ) ;
		EXPECT_TRUE( fitted( leaving_out( 17 ) ) ) ;
		EXPECT_FALSE( fitted( all ) ) ;
		EXPECT_FALSE( fitted( leaving_out( 1 ) ) ) ;
		EXPECT_FALSE( fitted( leaving_out( 4 ) ) ) ;
		EXPECT_TRUE( fitted( leaving_out( 2 ) ) ) ;
		// Sixteen new sets in a row leave nothing of the old ones.
		for( int k = 20; k < 36; ++k ) {
			EXPECT_TRUE( fitted( leaving_out( k ) ) ) << k ;
		}
		EXPECT_TRUE( fitted( all ) ) ;
	}

	TEST( NewMLFitting, TheNullFitCacheTellsSampleSetsApartAsTheirRangesDo ) {
		// A cache hit needs the very same ranges, as given.
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		SampleRanges const gapped = { SampleRange( 0, 10 ), SampleRange( 12, 60 ) } ;
		SampleRanges const touching = { SampleRange( 0, 30 ), SampleRange( 30, 60 ) } ;
		SampleRanges const shifted = { SampleRange( 0, 11 ), SampleRange( 13, 60 ) } ;
		struct Case { SampleRanges const* samples ; bool fitted ; } const cases[] = {
			{ &all, true }, { &gapped, true }, { &touching, true }, { &shifted, true },
			{ &gapped, false }, { &all, false }, { &touching, false }, { &shifted, false },
		} ;
		for( std::size_t c = 0; c < sizeof( cases ) / sizeof( cases[0] ); ++c ) {
			SCOPED_TRACE( c ) ;
			Recorder const r = run( *test, data.genotypes, data.ploidy, *cases[c].samples ) ;
			EXPECT_EQ( r["null_iterations"].as< int >() > 0, cases[c].fitted ) ;
		}
	}

	TEST( NewMLFitting, AFailedNullFitIsNotReused ) {
		// Stored, a failed fit would come back on the next variant over the
		// same samples as a converged one at a point that is no maximum.
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		test->set_max_iterations( 0 ) ;
		for( int v = 0; v < 2; ++v ) {
			Recorder const r = run( *test, data.genotypes, data.ploidy, all ) ;
			EXPECT_EQ( r.names(), ( std::vector< std::string >{ "minor_predictor_count", "comment" } ) ) << v ;
			EXPECT_EQ( comment( r ), "null:model_fit_error:failed_to_converge_to_mle" ) << v ;
		}
		// Once it can converge, the fit is made (not taken from a cache).
		test->set_max_iterations( 20 ) ;
		EXPECT_GT( run( *test, data.genotypes, data.ploidy, all )["null_iterations"].as< int >(), 0 ) ;
	}

	TEST( NewMLFitting, AnAlternativeFitStoppedByTheLimitReportsItsTimeAndIterations ) {
		// A balanced outcome without covariates: the null model's maximum is at
		// its start (0), where its one step (every fit takes one) leaves it, and
		// converged at the limit it is fitted; the additive model needs more
		// steps than the one it may take.
		int const N = 40 ;
		Vector outcome( N ) ;
		Matrix genotypes = Matrix::Zero( N, 3 ) ;
		for( int i = 0; i < N; ++i ) {
			outcome( i ) = i % 2 ;
			genotypes( i, ( i % 2 ) ? ( i % 4 == 1 ? 2 : 1 ) : ( i % 3 ) ) = 1 ;
		}
		auto model = [&]( std::vector< std::string > const& predictors ) {
			auto ll = ridar::case_control::LogisticRegressionLogLikelihood::create(
				RegressionDesign::create( outcome, Vector::Ones( N ), "y", Matrix( N, 0 ), Matrix( N, 0 ), {}, predictors, RegressionDesign::eMeanCentre, {} )
			) ;
			ll->set_parameter_naming_scheme( []( std::string const& column, int ) { return column ; } ) ;
			return LogLikelihood::UniquePtr( std::move( ll ) ) ;
		} ;
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		test.add_model( "null", model( {} ), "frequentist" ) ;
		test.add_model( "frequentist_add", model( { "add" } ), "frequentist" ) ;
		test.set_minimum_sample_count( 10 ) ;
		test.set_max_iterations( 1 ) ;
		Recorder const r = run( test, genotypes, Vector::Constant( N, 2 ), { SampleRange( 0, N ) } ) ;
		EXPECT_EQ( r.names(), ( std::vector< std::string >{
			"minor_predictor_count", "null_ll", "null_iterations", "frequentist_add_fit_time", "frequentist_add_iterations", "comment"
		} ) ) ;
		EXPECT_EQ( r["null_iterations"], ruzerev::VariantEntry( 1 ) ) ;
		EXPECT_EQ( r["frequentist_add_iterations"], ruzerev::VariantEntry( 1 ) ) ;
		EXPECT_EQ( comment( r ), "frequentist_add:model_fit_error:failed_to_converge_to_mle" ) ;
	}

	TEST( NewMLFitting, WithDebuggingEveryFitCommentsItsIterations ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		ruvuzezezo::OstreamTee tee ;
		std::unique_ptr< std::ostream > stream( new std::ostringstream ) ;
		std::ostringstream* text = static_cast< std::ostringstream* >( stream.get() ) ;
		tee.add_stream( "log", std::move( stream ) ) ;
		test->set_debug_log( tee ) ;
		Recorder const first = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ(
			comment( first ),
			"null:iterations=" + std::to_string( first["null_iterations"].as< int >() )
			+ ";frequentist_add:iterations=" + std::to_string( first["frequentist_add_iterations"].as< int >() )
		) ;
		// A null fit from the cache leaves no comment.
		Recorder const second = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ( comment( second ), "frequentist_add:iterations=" + std::to_string( second["frequentist_add_iterations"].as< int >() ) ) ;
		for( char const* piece: {
			"core::NewMLSinglePhenotypeTest::operator(): Looking at SNP ", "regression predictor sums = ",
			"Eigenvalues of 2nd derivative: ", "--> null status: converged.", "--> frequentist_add params:",
			"--> frequentist_add information matrix:\n"
		} ) {
			EXPECT_NE( text->str().find( piece ), std::string::npos ) << piece ;
		}
	}

	TEST( NewMLFitting, TheStartPointTakesTheNullEstimates ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data ) ) ;
		LogLikelihood::UniquePtr alternative = data.model( { "add" } ) ;
		Vector null( 3 ) ;
		null << 0.5, -1.5, 2.5 ;
		Vector const start = test->compute_initial_parameters( *alternative, null ) ;
		EXPECT_EQ( start, ( Vector( 4 ) << 0.5, 0, -1.5, 2.5 ).finished() ) ;
	}

	TEST( NewMLFitting, OnlyANullModel ) {
		Data const data ;
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		test.add_model( "null", data.model( {} ), "frequentist" ) ;
		test.set_minimum_sample_count( 10 ) ;
		EXPECT_EQ( run( test, data.genotypes, data.ploidy, all ).names(), ( std::vector< std::string >{ "minor_predictor_count", "null_ll", "null_iterations" } ) ) ;
	}

	// Strata: samples 0-29 and 30-59.
	ridar::SampleStratification two_strata( int first_end = 30, int second_begin = 30 ) {
		ridar::SampleStratification strata ;
		for( int i = 0; i < first_end; ++i ) {
			strata.add_sample( "s=1", i ) ;
		}
		for( int i = second_begin; i < 60; ++i ) {
			strata.add_sample( "s=2", i ) ;
		}
		return strata ;
	}

	TEST( NewMLFitting, StratifiedSampleLimitsNameTheFirstSmallStratum ) {
		Data const data ;
		struct Case { int limit ; std::string comment ; } ;
		Case const cases[] = {
			{ 30, "" },
			{ 31, "model_not_fit:number_of_samples_below_limit_in_stratum_s=1" },
		} ;
		for( Case const& c: cases ) {
			std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data, two_strata(), { "add/s=1", "add/s=2" } ) ) ;
			test->set_minimum_sample_count( c.limit ) ;
			EXPECT_EQ( comment( run( *test, data.genotypes, data.ploidy, all ) ), c.comment ) ;
		}
		// Only the second stratum too small: it is named. Its samples lack an
		// outcome (so the globally included samples are fewer), while every
		// sample still has genotypes.
		Vector present = Vector::Ones( 60 ) ;
		present.segment( 40, 20 ).setZero() ;
		NewMLSinglePhenotypeTest test( "add", two_strata() ) ;
		test.add_model( "null", data.model( {}, present ), "frequentist" ) ;
		test.add_model( "frequentist_add", data.model( { "add/s=1", "add/s=2" }, present ), "frequentist" ) ;
		test.set_minimum_sample_count( 15 ) ;
		EXPECT_EQ( comment( run( test, data.genotypes, data.ploidy, test.get_globally_included_samples() ) ), "model_not_fit:number_of_samples_below_limit_in_stratum_s=2" ) ;
	}

	// The limit counts the samples that carry information on the variant:
	// those of the fit whose genotype is not missing, not every sample with
	// the outcome and covariates.
	TEST( NewMLFitting, TheSampleLimitCountsTheSamplesWithAGenotype ) {
		Data const data ;
		std::string const below = "model_not_fit:number_of_samples_below_limit" ;
		struct Case {
			char const* name ;
			SampleRanges called ;
			int limit ;
			bool stratified ;
			std::string comment ;
		} ;
		SampleRanges const forty = { SampleRange( 0, 20 ), SampleRange( 30, 50 ) } ;
		Case const cases[] = {
			{ "40 of 60 called, limit 40", forty, 40, false, "" },
			{ "40 of 60 called, limit 41", forty, 41, false, below },
			{ "one run of 40, limit 41", { SampleRange( 10, 50 ) }, 41, false, below },
			{ "every sample called, limit 60", all, 60, false, "" },
			// Strata of samples 0-29 and 30-59: 20 and 30 called.
			{ "strata, limit 20", { SampleRange( 0, 20 ), SampleRange( 30, 60 ) }, 20, true, "" },
			{ "strata, limit 21", { SampleRange( 0, 20 ), SampleRange( 30, 60 ) }, 21, true, below + "_in_stratum_s=1" },
			// 30 and 15 called.
			{ "second stratum short", { SampleRange( 0, 45 ) }, 16, true, below + "_in_stratum_s=2" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			// The rows of samples not called are zeros, as the manager leaves them.
			Matrix genotypes = Matrix::Zero( data.genotypes.rows(), 3 ) ;
			for( SampleRange const& range: c.called ) {
				genotypes.middleRows( range.begin(), range.size() ) = data.genotypes.middleRows( range.begin(), range.size() ) ;
			}
			std::unique_ptr< NewMLSinglePhenotypeTest > test(
				c.stratified ? make_test( data, two_strata(), { "add/s=1", "add/s=2" } ) : make_test( data )
			) ;
			test->set_minimum_sample_count( c.limit ) ;
			Recorder const r = run( *test, genotypes, data.ploidy, c.called ) ;
			EXPECT_EQ( comment( r ), c.comment ) ;
			// Below the limit no model is fitted.
			EXPECT_EQ( r["null_ll"].is_missing(), !c.comment.empty() ) ;
		}
		// A sample without the outcome is not counted, whatever its genotype.
		Vector present = Vector::Ones( 60 ) ;
		present.segment( 40, 20 ).setZero() ;
		for( int limit: { 40, 41 } ) {
			NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
			test.add_model( "null", data.model( {}, present ), "frequentist" ) ;
			test.add_model( "frequentist_add", data.model( { "add" }, present ), "frequentist" ) ;
			test.set_minimum_sample_count( limit ) ;
			EXPECT_EQ( comment( run( test, data.genotypes, data.ploidy, all ) ), limit == 40 ? "" : below ) << limit ;
		}
	}

	TEST( NewMLFitting, StratifiedFitsHaveOnePredictorPerStratum ) {
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data, two_strata(), { "add/s=1", "add/s=2" } ) ) ;
		Recorder const r = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ( comment( r ), "" ) ;
		// The stratified null is fitted every time, never from the cache.
		EXPECT_GT( r["null_iterations"].as< int >(), 0 ) ;
		EXPECT_GT( run( *test, data.genotypes, data.ploidy, all )["null_iterations"].as< int >(), 0 ) ;
		EXPECT_EQ( r["frequentist_add_degrees_of_freedom"], ruzerev::VariantEntry( 2 ) ) ;
		EXPECT_FALSE( r["frequentist_add_beta_1:add/s=1/y=1"].is_missing() ) ;
		EXPECT_FALSE( r["frequentist_add_beta_2:add/s=2/y=1"].is_missing() ) ;
		EXPECT_FALSE( r["frequentist_add_cov_1,2"].is_missing() ) ;
	}

	TEST( NewMLFitting, SamplesInNoStratumAreLeftOut ) {
		// Samples 28-31 belong to no stratum (their stratifying value is
		// missing). Left in, their likelihood would be log 0 and no model could
		// be fitted; left out, the fits are those of the data without them.
		Data const data ;
		std::unique_ptr< NewMLSinglePhenotypeTest > test( make_test( data, two_strata( 28, 32 ), { "add/s=1", "add/s=2" } ) ) ;
		Recorder const r = run( *test, data.genotypes, data.ploidy, all ) ;
		EXPECT_EQ( comment( r ), "" ) ;
		ASSERT_FALSE( r["null_ll"].is_missing() ) ;
		EXPECT_TRUE( std::isfinite( r["null_ll"].as< double >() ) ) ;
		std::unique_ptr< NewMLSinglePhenotypeTest > without( make_test( data, two_strata( 28, 32 ), { "add/s=1", "add/s=2" } ) ) ;
		Recorder const expected = run( *without, data.genotypes, data.ploidy, { SampleRange( 0, 28 ), SampleRange( 32, 60 ) } ) ;
		EXPECT_EQ( r["null_ll"].as< double >(), expected["null_ll"].as< double >() ) ;
		EXPECT_EQ( r["frequentist_add_ll"].as< double >(), expected["frequentist_add_ll"].as< double >() ) ;
	}
}
