#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/case_control/NormalWeightedLogLikelihood.hpp"

// The whole-sample route (covariates; levels whose predictor values are the
// same for every sample) in its SSE2 and its AVX2 loops, against each other
// and against the route over (sample, level) terms, over sample counts that
// fill the vectors and groups of the loops partly, and over points whose
// linear predictors reach far into the tails (where e^-|t| nears the end of
// the normal doubles and the mixtures underflow). On a processor without
// AVX2 both loops are the SSE2 ones, and the comparison between them holds
// trivially.

namespace {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	using ridar::case_control::LogLikelihood ;
	using ridar::case_control::LogisticRegressionLogLikelihood ;
	using ridar::case_control::NormalWeightedLogLikelihood ;
	using ridar::case_control::RegressionDesign ;
	typedef Eigen::VectorXd Vector ;
	typedef Eigen::MatrixXd Matrix ;

	struct Case {
		std::string name ;
		int samples ;
		int covariates ;
		// L x P levels; P = 0 is a null model.
		Matrix levels ;
		// Whether the samples are taken in many short ranges (lengths 1 to
		// 9 with a sample left out between), as where genotypes are missing
		// here and there, rather than in two long ones.
		bool fragmented = false ;
	} ;

	Matrix additive() {
		Matrix result( 3, 1 ) ;
		result << 0, 1, 2 ;
		return result ;
	}

	Matrix general() {
		Matrix result( 3, 2 ) ;
		result << 0, 0, 1, 0, 0, 1 ;
		return result ;
	}

	std::vector< Case > cases() {
		return {
			{ "null_three_covariates", 203, 3, Matrix( 1, 0 ) },
			{ "additive_three_covariates", 203, 3, additive() },
			{ "additive_one_covariate_few_samples", 7, 1, additive() },
			{ "general_two_covariates", 64, 2, general() },
			{ "additive_four_covariates", 50, 4, additive() },
			{ "additive_twenty_covariates", 97, 20, additive() },
			{ "null_four_covariates_short_ranges", 400, 4, Matrix( 1, 0 ), true },
			{ "additive_three_covariates_short_ranges", 400, 3, additive(), true },
			{ "general_one_covariate_short_ranges", 150, 1, general(), true },
		} ;
	}

	struct Fixture {
		Vector outcome ;
		Matrix covariates ;
		Matrix probabilities ;
		SampleRanges ranges ;
	} ;

	Fixture make_fixture( Case const& c, unsigned seed ) {
		std::mt19937 rng( seed ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		int const N = c.samples + 3 ;
		int const L = int( c.levels.rows() ) ;
		Fixture f ;
		f.outcome.resize( N ) ;
		f.covariates.resize( N, c.covariates ) ;
		f.probabilities.setZero( N, L ) ;
		for( int i = 0; i < N; ++i ) {
			f.outcome( i ) = uniform( rng ) < 0.45 ? 1.0 : 0.0 ;
			for( int k = 0; k < c.covariates; ++k ) {
				f.covariates( i, k ) = 4.0 * ( uniform( rng ) - 0.5 ) ;
			}
			if( uniform( rng ) < 0.5 ) {
				f.probabilities( i, int( uniform( rng ) * L ) ) = 1.0 ;
			} else {
				for( int l = 0; l < L; ++l ) {
					f.probabilities( i, l ) = uniform( rng ) ;
				}
				f.probabilities.row( i ) /= f.probabilities.row( i ).sum() * ( i % 4 == 0 ? 1.1 : 1.0 ) ;
			}
		}
		// Three samples left out, in two places.
		f.ranges = { SampleRange( 0, 1 ), SampleRange( 2, N - 2 ) } ;
		if( c.fragmented ) {
			f.ranges.clear() ;
			for( int begin = 0, length = 1; begin < N; begin += length + 1, length = length % 9 + 1 ) {
				f.ranges.push_back( SampleRange( begin, std::min( begin + length, N ) ) ) ;
			}
		}
		return f ;
	}

	LogisticRegressionLogLikelihood::UniquePtr make_likelihood( Case const& c, Fixture const& f ) {
		std::vector< std::string > covariate_names, predictors ;
		for( int k = 0; k < c.covariates; ++k ) {
			covariate_names.push_back( "c" + std::to_string( k + 1 ) ) ;
		}
		for( Eigen::Index p = 0; p < c.levels.cols(); ++p ) {
			predictors.push_back( "g" + std::to_string( p + 1 ) ) ;
		}
		auto result = LogisticRegressionLogLikelihood::create(
			RegressionDesign::create(
				f.outcome, Vector::Ones( f.outcome.size() ), "y",
				f.covariates, Matrix::Ones( f.covariates.rows(), f.covariates.cols() ), covariate_names,
				predictors, RegressionDesign::eMeanCentre, {}
			)
		) ;
		result->set_predictor_levels( c.levels, f.probabilities, f.ranges ) ;
		return result ;
	}

	// Equal up to rounding, relative to the larger magnitude or to scale.
	void expect_close( double a, double b, double tolerance, double scale, std::string const& what ) {
		if( !std::isfinite( b ) ) {
			EXPECT_TRUE( std::isnan( b ) ? std::isnan( a ) : a == b ) << what ;
			return ;
		}
		double const size = std::max( scale, std::max( std::abs( a ), std::abs( b ) ) ) ;
		EXPECT_LE( std::abs( a - b ), tolerance * size ) << what << ": " << a << " vs " << b ;
	}

	void expect_same_evaluation( LogisticRegressionLogLikelihood const& a, LogisticRegressionLogLikelihood const& b, double tolerance, double scale, std::string const& what ) {
		expect_close( a.get_value_of_function(), b.get_value_of_function(), tolerance, 1.0, what + " value" ) ;
		Vector const ga = a.get_value_of_first_derivative(), gb = b.get_value_of_first_derivative() ;
		Matrix const Ha = a.get_value_of_second_derivative(), Hb = b.get_value_of_second_derivative() ;
		for( Eigen::Index r = 0; r < ga.size(); ++r ) {
			expect_close( ga( r ), gb( r ), tolerance, scale, what + " gradient " + std::to_string( r ) ) ;
			for( Eigen::Index k = 0; k < ga.size(); ++k ) {
				expect_close( Ha( r, k ), Hb( r, k ), tolerance, scale, what + " Hessian " + std::to_string( r ) + "," + std::to_string( k ) ) ;
				EXPECT_TRUE( Ha( r, k ) == Ha( k, r ) || ( std::isnan( Ha( r, k ) ) && std::isnan( Ha( k, r ) ) ) ) << what << " symmetric" ;
			}
		}
	}

	class WholeSampleRoute: public ::testing::TestWithParam< Case > {} ;

	TEST_P( WholeSampleRoute, AgreesAcrossInstructionSetsAndWithTheTermsRoute ) {
		Case const& c = GetParam() ;
		for( unsigned seed: { 3u, 4u } ) {
			Fixture const f = make_fixture( c, seed ) ;
			auto wide = make_likelihood( c, f ) ;
			auto narrow = make_likelihood( c, f ) ;
			narrow->set_wide_vectors_allowed( false ) ;
			auto terms = make_likelihood( c, f ) ;
			terms->set_per_level_route_allowed( false ) ;
			Eigen::Index const D = wide->get_parameters().size() ;
			std::mt19937 rng( seed ) ;
			std::normal_distribution< double > normal( 0.0, 1.0 ) ;
			// Scales of the parameters: near the usual fits, then linear
			// predictors of hundreds (beyond -707 for e^-|t|: some samples
			// are worked out by std::exp) and thousands (mixtures underflow:
			// the evaluation falls back to the terms).
			for( double const scale: { 0.0, 0.3, 1.0, 3.0, 60.0, 200.0, 900.0 } ) {
				Vector point( D ) ;
				for( Eigen::Index k = 0; k < D; ++k ) {
					point( k ) = scale * normal( rng ) ;
				}
				for( LogisticRegressionLogLikelihood* ll: { wide.get(), narrow.get(), terms.get() } ) {
					ll->evaluate_at( point, 2 ) ;
				}
				std::string const what = "seed " + std::to_string( seed ) + " scale " + std::to_string( scale ) ;
				expect_same_evaluation( wide.get()[0], narrow.get()[0], 1e-13, 1.0, what + " AVX2 against SSE2" ) ;
				expect_same_evaluation( narrow.get()[0], terms.get()[0], 1e-12, 1.0, what + " SSE2 against terms" ) ;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(
		Cases, WholeSampleRoute, ::testing::ValuesIn( cases() ),
		[]( ::testing::TestParamInfo< Case > const& info ) { return info.param.name ; }
	) ;

	TEST( WholeSampleRoute, LongCohortsWhoseTotalsDriftAboveOrBelowOne ) {
		// Every sample a case with a linear predictor of 50, so that each
		// level's P is 1 to the last bit and each sample's total is the sum
		// of its probabilities: a little above 1 (as the readers accept), a
		// little below, or mixed. Over 160,000 samples a product of totals
		// of 1.02 per lane reaches e^790 in four lanes (beyond the doubles
		// past 36,000 samples a lane); the value is the sum of the logs
		// either way. A few covariates (one loop for value and derivatives)
		// and many (a loop for each).
		struct Drift {
			char const* name ;
			double low ;
			double high ;
			int covariates ;
		} ;
		Drift const drifts[] = {
			{ "above one", 1.02, 1.02, 1 },
			{ "below one", 0.98, 0.98, 1 },
			{ "above and below one", 0.97, 1.02, 1 },
			{ "above one, many covariates", 1.02, 1.02, 6 },
		} ;
		int const N = 160000 ;
		for( Drift const& drift: drifts ) {
			Case const c = { "drift", N, drift.covariates, additive() } ;
			Fixture f ;
			f.outcome = Vector::Ones( N ) ;
			f.covariates.resize( N, drift.covariates ) ;
			f.probabilities.resize( N, 3 ) ;
			long double expected = 0 ;
			for( int i = 0; i < N; ++i ) {
				for( int k = 0; k < drift.covariates; ++k ) {
					f.covariates( i, k ) = double( ( i * ( k + 3 ) ) % 17 ) - 8.0 ;
				}
				double const total = ( i % 3 == 0 ) ? drift.low : drift.high ;
				f.probabilities.row( i ) << 0.25 * total, 0.5 * total, 0.25 * total ;
				expected += std::log( (long double)( ( 0.25 * total + 0.5 * total ) + 0.25 * total ) ) ;
			}
			f.ranges = { SampleRange( 0, N ) } ;
			for( bool wide: { true, false } ) {
				auto ll = make_likelihood( c, f ) ;
				ll->set_wide_vectors_allowed( wide ) ;
				Vector point = Vector::Zero( ll->get_parameters().size() ) ;
				point( 0 ) = 50.0 ;
				ll->evaluate_at( point, 2 ) ;
				SCOPED_TRACE( std::string( drift.name ) + ( wide ? ", widest vectors" : ", SSE2" ) ) ;
				EXPECT_TRUE( std::isfinite( ll->get_value_of_function() ) ) ;
				EXPECT_NEAR( ll->get_value_of_function(), double( expected ), 1e-12 * std::abs( double( expected ) ) ) ;
				EXPECT_TRUE( ll->get_value_of_first_derivative().allFinite() ) ;
			}
		}
	}

	TEST( WholeSampleRoute, FollowsNewLevelsAndRanges ) {
		// One likelihood given one variant's levels after another, with the
		// samples changing (as missing genotypes change them), against a
		// fresh terms-route likelihood each time.
		Case const c = cases()[1] ;
		Fixture const f = make_fixture( c, 9 ) ;
		auto whole = make_likelihood( c, f ) ;
		Vector point = Vector::Constant( whole->get_parameters().size(), 0.2 ) ;
		point( 1 ) = -0.7 ;
		std::vector< SampleRanges > const ranges = {
			f.ranges,
			{ SampleRange( 5, 40 ), SampleRange( 41, 190 ) },
			{ SampleRange( 0, 17 ) },
			f.ranges
		} ;
		for( std::size_t step = 0; step < ranges.size(); ++step ) {
			Matrix probabilities = f.probabilities ;
			probabilities.col( 0 ).swap( probabilities.col( step % 3 ) ) ;
			auto terms = make_likelihood( c, f ) ;
			terms->set_per_level_route_allowed( false ) ;
			whole->set_predictor_levels( c.levels, probabilities, ranges[ step ] ) ;
			terms->set_predictor_levels( c.levels, probabilities, ranges[ step ] ) ;
			whole->evaluate_at( point, 2 ) ;
			terms->evaluate_at( point, 2 ) ;
			expect_same_evaluation( whole.get()[0], terms.get()[0], 1e-12, 1.0, "step " + std::to_string( step ) ) ;
		}
	}

	TEST( WholeSampleRoute, SamplesWithValuesNotFiniteOnlyWhereTheRangesHoldThem ) {
		// One sample's covariate, another's outcome not finite: ranges that
		// leave both out are evaluated as without them; ranges that take
		// either in give what the terms give (a value that is not finite, or
		// the same numbers).
		Case const c = cases()[1] ;
		Fixture f = make_fixture( c, 11 ) ;
		f.covariates( 40, 1 ) = std::numeric_limits< double >::infinity() ;
		f.outcome( 120 ) = std::numeric_limits< double >::quiet_NaN() ;
		int const N = int( f.outcome.size() ) ;
		auto whole = make_likelihood( c, f ) ;
		Vector point = Vector::Constant( whole->get_parameters().size(), 0.2 ) ;
		point( 1 ) = -0.7 ;
		struct Step { SampleRanges ranges ; bool finite ; } ;
		std::vector< Step > const steps = {
			{ { SampleRange( 0, 40 ), SampleRange( 41, 120 ), SampleRange( 121, N ) }, true },
			{ { SampleRange( 0, 41 ) }, false },
			{ { SampleRange( 40, 41 ) }, false },
			{ { SampleRange( 41, 120 ) }, true },
			{ { SampleRange( 39, 40 ), SampleRange( 121, N ) }, true },
			{ { SampleRange( 100, 121 ) }, false },
			{ { SampleRange( 0, 40 ), SampleRange( 41, 120 ), SampleRange( 121, N ) }, true }
		} ;
		for( std::size_t step = 0; step < steps.size(); ++step ) {
			auto terms = make_likelihood( c, f ) ;
			terms->set_per_level_route_allowed( false ) ;
			whole->set_predictor_levels( c.levels, f.probabilities, steps[ step ].ranges ) ;
			terms->set_predictor_levels( c.levels, f.probabilities, steps[ step ].ranges ) ;
			whole->evaluate_at( point, 2 ) ;
			terms->evaluate_at( point, 2 ) ;
			std::string const what = "step " + std::to_string( step ) ;
			EXPECT_EQ( std::isfinite( whole->get_value_of_function() ), steps[ step ].finite ) << what ;
			expect_same_evaluation( whole.get()[0], terms.get()[0], 1e-12, 1.0, what ) ;
		}
	}

	TEST( WholeSampleRoute, RangesWithSamplesTheDesignLeavesOut ) {
		// The design leaves samples 10-14 out (their outcome flagged
		// missing); ranges that hold them anyway are evaluated over exactly
		// their samples, before and after ranges within the design's.
		Case const c = cases()[1] ;
		Fixture const f = make_fixture( c, 13 ) ;
		int const N = int( f.outcome.size() ) ;
		Vector nonmissing = Vector::Ones( N ) ;
		nonmissing.segment( 10, 5 ).setZero() ;
		std::vector< std::string > const covariate_names = { "c1", "c2", "c3" } ;
		auto const make = [&]( bool whole ) {
			auto result = LogisticRegressionLogLikelihood::create(
				RegressionDesign::create(
					f.outcome, nonmissing, "y",
					f.covariates, Matrix::Ones( N, c.covariates ), covariate_names,
					{ "g1" }, RegressionDesign::eMeanCentre, {}
				)
			) ;
			result->set_per_level_route_allowed( whole ) ;
			return result ;
		} ;
		auto whole = make( true ) ;
		Vector point = Vector::Constant( whole->get_parameters().size(), -0.1 ) ;
		point( 1 ) = 0.4 ;
		std::vector< SampleRanges > const ranges = {
			{ SampleRange( 0, 10 ), SampleRange( 15, N - 1 ) },
			{ SampleRange( 0, 12 ), SampleRange( 30, N ) },
			{ SampleRange( 3, 10 ), SampleRange( 16, 90 ) },
			{ SampleRange( 14, 15 ) },
			{ SampleRange( 0, 10 ), SampleRange( 15, N - 1 ) }
		} ;
		for( std::size_t step = 0; step < ranges.size(); ++step ) {
			auto terms = make( false ) ;
			whole->set_predictor_levels( c.levels, f.probabilities, ranges[ step ] ) ;
			terms->set_predictor_levels( c.levels, f.probabilities, ranges[ step ] ) ;
			whole->evaluate_at( point, 2 ) ;
			terms->evaluate_at( point, 2 ) ;
			expect_same_evaluation( whole.get()[0], terms.get()[0], 1e-12, 1.0, "step " + std::to_string( step ) ) ;
		}
	}
	// The values, gradient and Hessian of the two, bit for bit.
	void expect_identical( LogisticRegressionLogLikelihood const& a, LogisticRegressionLogLikelihood const& b, std::string const& what ) {
		EXPECT_EQ( a.get_value_of_function(), b.get_value_of_function() ) << what ;
		EXPECT_TRUE( a.get_value_of_first_derivative() == b.get_value_of_first_derivative() ) << what ;
		EXPECT_TRUE( a.get_value_of_second_derivative() == b.get_value_of_second_derivative() ) << what ;
	}

	TEST( WholeSampleRoute, NullAndAlternativeShareTheGatheredSamples ) {
		// A null model and an alternative sharing the gathered baseline,
		// covariate and sign values, each given its samples and evaluated
		// in turn, also in orders where the other has gathered other samples
		// in between, and (with twenty covariates) where the derivatives are
		// asked for after the other has gathered: the same numbers as models
		// that gather on their own.
		for( int covariates: { 3, 20 } ) {
			Case const c = { "shared", 400, covariates, additive(), true } ;
			Case const null_case = { "shared_null", 400, covariates, Matrix( 1, 0 ), true } ;
			Fixture const f = make_fixture( c, 17 ) ;
			// The null model's one level has each sample's total probability.
			Fixture null_fixture = f ;
			null_fixture.probabilities = f.probabilities.rowwise().sum() ;
			Matrix const& null_probabilities = null_fixture.probabilities ;
			auto null = make_likelihood( null_case, null_fixture ) ;
			auto alternative = make_likelihood( c, f ) ;
			ASSERT_TRUE( alternative->share_gathered_samples( *null ) ) ;
			auto own_null = make_likelihood( null_case, null_fixture ) ;
			auto own_alternative = make_likelihood( c, f ) ;
			int const N = int( f.outcome.size() ) ;
			SampleRanges const other = { SampleRange( 5, 40 ), SampleRange( 41, N - 7 ) } ;
			Matrix const no_levels( 1, 0 ) ;
			Vector null_point = Vector::Constant( null->get_parameters().size(), 0.1 ) ;
			Vector point = Vector::Constant( alternative->get_parameters().size(), -0.2 ) ;
			point( 1 ) = 0.5 ;
			std::string const what = std::to_string( covariates ) + " covariates" ;
			struct Step {
				bool null ;
				SampleRanges const* ranges ;
				int derivatives ;
			} ;
			std::vector< Step > const steps = {
				{ true, &f.ranges, 2 }, { false, &f.ranges, 2 },
				{ true, &other, 0 }, { false, &f.ranges, 2 },
				{ false, &other, 0 }, { true, &f.ranges, 0 }, { false, &other, 2 }, { true, &f.ranges, 2 },
				{ true, &other, 2 }, { false, &other, 2 }
			} ;
			for( std::size_t s = 0; s < steps.size(); ++s ) {
				Step const& step = steps[s] ;
				LogisticRegressionLogLikelihood& shared = step.null ? *null : *alternative ;
				LogisticRegressionLogLikelihood& own = step.null ? *own_null : *own_alternative ;
				Matrix const& levels = step.null ? no_levels : c.levels ;
				Matrix const& probabilities = step.null ? null_probabilities : f.probabilities ;
				Vector& at = step.null ? null_point : point ;
				// A new point each time, so that every step evaluates.
				at( 0 ) += 0.01 ;
				shared.set_predictor_levels( levels, probabilities, *step.ranges ) ;
				own.set_predictor_levels( levels, probabilities, *step.ranges ) ;
				shared.evaluate_at( at, step.derivatives ) ;
				own.evaluate_at( at, step.derivatives ) ;
				EXPECT_EQ( shared.get_value_of_function(), own.get_value_of_function() ) << what << " step " << s ;
				if( step.derivatives == 0 ) {
					// The derivatives asked for afterwards, once the other
					// model has gathered its own samples.
					LogisticRegressionLogLikelihood& sharing = step.null ? *alternative : *null ;
					sharing.set_predictor_levels( step.null ? c.levels : no_levels, step.null ? f.probabilities : null_probabilities,
						( step.ranges == &other ) ? f.ranges : other ) ;
					sharing.evaluate_at( step.null ? point : null_point, 0 ) ;
					shared.evaluate_at( at, 2 ) ;
					own.evaluate_at( at, 2 ) ;
				}
				expect_identical( shared, own, what + " step " + std::to_string( s ) ) ;
			}
		}
	}

	TEST( WholeSampleRoute, NoSharingWithOtherOutcomesOrCovariates ) {
		Case const c = cases()[1] ;
		Case const null_case = cases()[0] ;
		Fixture const f = make_fixture( c, 19 ) ;
		auto alternative = make_likelihood( c, f ) ;
		Fixture null_fixture = f ;
		null_fixture.probabilities = f.probabilities.rowwise().sum() ;
		Fixture other_outcome = null_fixture ;
		other_outcome.outcome( 7 ) = 1.0 - other_outcome.outcome( 7 ) ;
		Fixture other_covariate = null_fixture ;
		other_covariate.covariates( 30, 2 ) += 1e-12 ;
		Fixture fewer_covariates = null_fixture ;
		fewer_covariates.covariates.conservativeResize( Eigen::NoChange, 2 ) ;
		Case fewer_case = null_case ;
		fewer_case.covariates = 2 ;
		EXPECT_FALSE( alternative->share_gathered_samples( *make_likelihood( null_case, other_outcome ) ) ) ;
		EXPECT_FALSE( alternative->share_gathered_samples( *make_likelihood( null_case, other_covariate ) ) ) ;
		EXPECT_FALSE( alternative->share_gathered_samples( *make_likelihood( fewer_case, fewer_covariates ) ) ) ;
		auto null = make_likelihood( null_case, null_fixture ) ;
		EXPECT_TRUE( alternative->share_gathered_samples( *null ) ) ;
		// Refused, the alternative goes on with its own, as before.
		auto own = make_likelihood( c, f ) ;
		Vector const point = Vector::Constant( own->get_parameters().size(), 0.3 ) ;
		alternative->evaluate_at( point, 2 ) ;
		own->evaluate_at( point, 2 ) ;
		expect_identical( *alternative, *own, "after refusals" ) ;
	}

	// Asked through the likelihood interface, as the test driver asks it of
	// whatever models it holds: two logistic models over the same outcome
	// and covariates share, and a model of another kind (here a logistic
	// one wrapped in a prior) shares with neither of them, either way round.
	TEST( WholeSampleRoute, OnlyLogisticModelsShareThroughTheInterface ) {
		Case const c = cases()[1] ;
		Case const null_case = cases()[0] ;
		Fixture const f = make_fixture( c, 19 ) ;
		Fixture null_fixture = f ;
		null_fixture.probabilities = f.probabilities.rowwise().sum() ;
		auto alternative = make_likelihood( c, f ) ;
		LogisticRegressionLogLikelihood::UniquePtr wrapped = make_likelihood( null_case, null_fixture ) ;
		Eigen::Index const k = wrapped->get_parameters().size() ;
		NormalWeightedLogLikelihood weighted( std::move( wrapped ), Vector::Zero( k ), Matrix::Identity( k, k ), NormalWeightedLogLikelihood::eUnnormalised ) ;
		LogLikelihood& as_model = *alternative ;
		EXPECT_FALSE( as_model.share_gathered_samples_if_alike( weighted ) ) ;
		EXPECT_FALSE( weighted.share_gathered_samples_if_alike( as_model ) ) ;
		auto null = make_likelihood( null_case, null_fixture ) ;
		EXPECT_TRUE( as_model.share_gathered_samples_if_alike( *null ) ) ;
		EXPECT_TRUE( null->share_gathered_samples_if_alike( as_model ) ) ;
	}
}
