/*
 * Checks a logistic regression log-likelihood, its gradient and its Hessian where each sample's
 * predictor level is known only by probabilities, against stored reference numbers, central
 * differences, sums written out in long double and freshly built likelihoods. The usual path is
 * make_likelihood, then set_predictor_levels with the level values, the samples' level
 * probabilities and the ranges of samples to count, then evaluate_at, then the getters. The
 * getters report the latest evaluation, so tests that move the point first copy out what they
 * compare later. Another group of tests changes levels, ranges or points between evaluations of
 * one object, to pin down when stored results may be reused and when they must be formed again.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruzerev/Error.hpp"
#include "reference/logistic_reference.hpp"
#include "likelihood_test_names.hpp"

using namespace likelihood_testing ;

namespace {
	double const infinity = std::numeric_limits< double >::infinity() ;

	// Builds the design and hands it to the likelihood. The matrices of ones have the shapes of
	// the outcome and covariates whatever those hold, so a NaN outcome is not marked there and has
	// to be kept out by the sample ranges. Interactions are zero-based covariate columns. Levels
	// are not set yet: a caller must do that before it evaluates, with one level column for each
	// predictor name.
	LogisticRegressionLogLikelihood::UniquePtr make_likelihood(
		Vector const& outcome,
		Matrix const& covariates,
		std::vector< std::string > const& predictors,
		RegressionDesign::Transform transform = RegressionDesign::eNone,
		std::vector< int > const& interactions = std::vector< int >()
	) {
		std::vector< std::string > names ;
		for( Eigen::Index k = 0; k < covariates.cols(); ++k ) {
			// Numbered from 1, so the first covariate is "c1"; the parameter name test relies on
			// this.
			names.push_back( "c" + std::to_string( k + 1 ) ) ;
		}
		return LogisticRegressionLogLikelihood::create(
			RegressionDesign::create(
				outcome, Vector::Ones( outcome.size() ), "y",
				covariates, Matrix::Ones( covariates.rows(), covariates.cols() ), names,
				predictors, transform, interactions
			)
		) ;
	}

	// Hard calls: all probability on the called genotype's level.
	Matrix one_hot( double const* genotypes, int n ) {
		// Each genotype must be 0, 1 or 2 because it serves as the column index. A genotype of 2
		// gives the row (0, 0, 1).
		Matrix result = Matrix::Zero( n, 3 ) ;
		for( int i = 0; i < n; ++i ) {
			result( i, int( genotypes[i] ) ) = 1.0 ;
		}
		return result ;
	}

	Matrix reference_covariates() {
		using namespace logistic_reference ;
		Matrix result( N, 2 ) ;
		result.col( 0 ) = vec( c1, N ) ;
		result.col( 1 ) = vec( c2, N ) ;
		return result ;
	}

	Matrix additive_levels() {
		// Row l holds the predictor value of level l, in the same order as the columns of the
		// probability matrices.
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		return levels ;
	}

	// The tolerance is relative above magnitude 1 and absolute below it: with 1e-12, an expected
	// 200 allows 2e-10 and an expected 0.01 allows 1e-12. A NaN on either side fails, since the
	// comparison is then false.
	void expect_relative( double actual, double expected, double tolerance, std::string const& what ) {
		EXPECT_LE( std::abs( actual - expected ), tolerance * std::max( 1.0, std::abs( expected ) ) )
			<< what << ": " << actual << " vs " << expected ;
	}

	// Evaluates at the reference's own point with both derivatives and compares value, score and
	// Hessian. D must be the number of parameters of ll, as it sizes the point and bounds the
	// loops.
	void expect_evaluation( LogLikelihood& ll, logistic_reference::Evaluation const& reference, int D, double tolerance, std::string const& what ) {
		Vector const point = vec( reference.point, D ) ;
		ll.evaluate_at( point, 2 ) ;
		expect_relative( ll.get_value_of_function(), reference.value, tolerance, what + " value" ) ;
		Vector const gradient = ll.get_value_of_first_derivative() ;
		Matrix const hessian = ll.get_value_of_second_derivative() ;
		// The reference's matrices are D x D (or D x D within a 4 x 4 layout).
		int const stride = ( D == 3 ) ? 4 : D ;
		for( int r = 0; r < D; ++r ) {
			expect_relative( gradient( r ), reference.score[r], tolerance, what + " score " + std::to_string( r ) ) ;
			for( int c = 0; c < D; ++c ) {
				// With D = 3 the rows are 4 apart, so entry (2, 1) is read at 2 * 4 + 1 = 9 and
				// the fourth column is skipped.
				expect_relative( hessian( r, c ), reference.hessian[r * stride + c], tolerance, what + " hessian " + std::to_string( r ) + "," + std::to_string( c ) ) ;
			}
		}
	}

	TEST( LogisticRegressionLogLikelihood, OneCertainLevelIsTheOrdinaryLogisticLikelihood ) {
		using namespace logistic_reference ;
		// No predictors, one level of probability 1: design (1, c1, c2).
		{
			auto ll = make_likelihood( vec( outcome, N ), reference_covariates(), {} ) ;
			// A 1 x 0 level matrix is one level without predictors. With probability 1 everywhere
			// the mixture over levels is a single term, which leaves the plain logistic likelihood
			// with 3 parameters.
			ll->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( N, 1 ), { SampleRange( 0, N ) } ) ;
			expect_evaluation( *ll, null[0], 3, 1e-12, "null design" ) ;
		}
		// Three genotype levels, each sample certain of its call: design
		// (1, genotype, c1, c2) on the called level.
		auto ll = make_likelihood( vec( outcome, N ), reference_covariates(), { "add" } ) ;
		// With all probability on one level the other two terms of each mixture are multiplied by
		// 0, so the sum reduces to the called level's probability.
		ll->set_predictor_levels( additive_levels(), one_hot( genotype, N ), { SampleRange( 0, N ) } ) ;
		for( int k = 0; k < 3; ++k ) {
			expect_evaluation( *ll, alternative[k], 4, 1e-12, "point " + std::to_string( k ) ) ;
		}
	}

	TEST( LogisticRegressionLogLikelihood, LinearPredictorsBeyondOverflowGiveTheirLimits ) {
		using namespace logistic_reference ;
		auto ll = make_likelihood( vec( outcome, N ), reference_covariates(), { "add" } ) ;
		ll->set_predictor_levels( additive_levels(), one_hot( genotype, N ), { SampleRange( 0, N ) } ) ;
		expect_evaluation( *ll, extreme, 4, 1e-12, "eta of -800, 0, 800" ) ;
		// At a linear predictor of -800 the probability of outcome 1 underflows to 0 in double,
		// and its plain logarithm would be -infinity instead of about -800. A finite value shows
		// that the logarithm does not go through that 0.
		EXPECT_TRUE( std::isfinite( ll->get_value_of_function() ) ) ;

		// A mixture whose every term underflows for some samples.
		auto mix = make_likelihood( vec( mixture_outcome, mixture_N ), Matrix( mixture_N, 0 ), { "add" } ) ;
		// The reference array lists the three level probabilities sample after sample, hence the
		// row-major map; read by columns, the values of different samples would be mixed.
		Matrix const probabilities = Eigen::Map< Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > const >( mixture_probabilities, mixture_N, 3 ) ;
		mix->set_predictor_levels( additive_levels(), probabilities, { SampleRange( 0, mixture_N ) } ) ;
		// One derivative is enough, as only the value and the gradient are compared.
		mix->evaluate_at( vec( mixture_point, 2 ), 1 ) ;
		expect_relative( mix->get_value_of_function(), mixture_value, 1e-12, "mixture value" ) ;
		for( int k = 0; k < 2; ++k ) {
			expect_relative( mix->get_value_of_first_derivative()( k ), mixture_gradient[k], 1e-12, "mixture gradient" ) ;
		}
	}

	// A random design: covariates, 1-3 levels of 1-2 predictors, an interaction,
	// uncertain probabilities (some rows summing to less than 1), ranges with
	// gaps, and NaN outcomes outside the ranges.
	struct RandomCase {
		LogisticRegressionLogLikelihood::UniquePtr ll ;
		Vector point ;
	} ;

	// Draws everything from the caller's generator, so a case depends on all draws before it:
	// adding a draw or reordering the shapes changes every later case. The returned likelihood has
	// its levels set and is ready to be evaluated at the returned point.
	RandomCase make_random_case( std::mt19937& rng, int L, int P, int C, bool interaction, RegressionDesign::Transform transform ) {
		std::normal_distribution< double > normal( 0.0, 1.0 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		int const N = 40 ;
		// Ranges are half open. The first is empty and the others cover samples 1 to 14 and 18 to
		// 39, which leaves out sample 0 and samples 15 to 17.
		SampleRanges const ranges = { SampleRange( 0, 0 ), SampleRange( 1, 15 ), SampleRange( 18, 40 ) } ;
		Vector outcome( N ) ;
		for( int i = 0; i < N; ++i ) {
			outcome( i ) = ( uniform( rng ) < 0.4 ) ? 1.0 : 0.0 ;
		}
		// Samples 0 and 16 lie in the gaps. If either were counted, the value would turn NaN and
		// the finiteness assertion of the calling test would fail.
		outcome( 0 ) = NaN ;
		outcome( 16 ) = NaN ;
		Matrix covariates( N, C ) ;
		for( int i = 0; i < N; ++i ) {
			for( int k = 0; k < C; ++k ) {
				covariates( i, k ) = normal( rng ) ;
			}
		}
		std::vector< std::string > predictors ;
		for( int p = 0; p < P; ++p ) {
			predictors.push_back( "p" + std::to_string( p ) ) ;
		}
		std::vector< int > interactions ;
		// Without covariates there is no column to interact with, and C - 1 would be -1.
		if( interaction && C > 0 ) {
			interactions.push_back( C - 1 ) ;
		}
		Matrix levels( L, P ) ;
		for( int l = 0; l < L; ++l ) {
			for( int p = 0; p < P; ++p ) {
				// Before the noise, two predictors at three levels give the rows (0, 1), (1, 2)
				// and (2, 0), so the second column is not just the first one shifted by a
				// constant.
				levels( l, p ) = ( l + p ) % 3 + 0.5 * normal( rng ) ;
			}
		}
		Matrix probabilities( N, L ) ;
		for( int i = 0; i < N; ++i ) {
			for( int l = 0; l < L; ++l ) {
				probabilities( i, l ) = uniform( rng ) ;
			}
			// Scales rows 0, 5, 10 and so on to sum to 0.7 and the others to 1, so the level
			// probabilities need not add up to 1.
			probabilities.row( i ) *= ( ( i % 5 == 0 ) ? 0.7 : 1.0 ) / probabilities.row( i ).sum() ;
		}
		RandomCase result ;
		result.ll = make_likelihood( outcome, covariates, predictors, transform, interactions ) ;
		result.ll->set_predictor_levels( levels, probabilities, ranges ) ;
		// The number of parameters is asked of the likelihood rather than worked out from L, P and
		// C, so the point fits with interactions too.
		Eigen::Index const D = result.ll->get_parameters().size() ;
		result.point.resize( D ) ;
		for( Eigen::Index k = 0; k < D; ++k ) {
			result.point( k ) = 0.5 * normal( rng ) ;
		}
		return result ;
	}

	// The gradient is checked against differences of the value, and each Hessian column against
	// differences of the gradient. An error in the gradient therefore shows up in the first check
	// before it can mislead the second.
	TEST( LogisticRegressionLogLikelihood, DerivativesMatchCentralDifferences ) {
		std::mt19937 rng( 20240611 ) ;
		struct Shape { int L ; int P ; int C ; bool interaction ; RegressionDesign::Transform transform ; } ;
		// The last shape has two levels but no predictor, so both levels share the same linear
		// predictor and only the sum of their probabilities matters.
		std::vector< Shape > const shapes = {
			{ 1, 1, 2, false, RegressionDesign::eNone },
			{ 2, 1, 1, false, RegressionDesign::eMeanCentre },
			{ 3, 1, 2, true, RegressionDesign::eMeanCentre },
			{ 3, 2, 2, false, RegressionDesign::eNone },
			{ 3, 2, 3, true, RegressionDesign::eNone },
			{ 2, 0, 2, false, RegressionDesign::eMeanCentre },
		} ;
		for( Shape const& shape: shapes ) {
			for( int repeat = 0; repeat < 3; ++repeat ) {
				RandomCase c = make_random_case( rng, shape.L, shape.P, shape.C, shape.interaction, shape.transform ) ;
				LogLikelihood& ll = *c.ll ;
				std::string const what = "L=" + std::to_string( shape.L ) + " P=" + std::to_string( shape.P )
					+ " C=" + std::to_string( shape.C ) + " interaction=" + std::to_string( shape.interaction ) ;
				Eigen::Index const D = c.point.size() ;
				ll.evaluate_at( c.point, 2 ) ;
				// Value, gradient and Hessian are copied before the point is moved, because the
				// evaluations below replace what the likelihood holds.
				double const value = ll.get_value_of_function() ;
				Vector const gradient = ll.get_value_of_first_derivative() ;
				Matrix const hessian = ll.get_value_of_second_derivative() ;
				ASSERT_TRUE( std::isfinite( value ) ) << what ;
				// The floor of 1 keeps the allowed error from shrinking to nothing when all
				// entries are tiny.
				double const gradient_scale = std::max( 1.0, gradient.cwiseAbs().maxCoeff() ) ;
				double const hessian_scale = std::max( 1.0, hessian.cwiseAbs().maxCoeff() ) ;
				for( Eigen::Index k = 0; k < D; ++k ) {
					// The truncation error of a central difference is of order h squared, 1e-10,
					// and rounding adds about 1e-16 / h = 1e-11 times the size of the function.
					// Both stay well under the 1e-6 allowed; a much smaller h would let the
					// rounding grow.
					double const h = 1e-5 ;
					Vector up = c.point, down = c.point ;
					up( k ) += h ;
					down( k ) -= h ;
					ll.evaluate_at( up, 1 ) ;
					double const f_up = ll.get_value_of_function() ;
					Vector const g_up = ll.get_value_of_first_derivative() ;
					ll.evaluate_at( down, 1 ) ;
					double const f_down = ll.get_value_of_function() ;
					Vector const g_down = ll.get_value_of_first_derivative() ;
					EXPECT_LE( std::abs( ( f_up - f_down ) / ( 2 * h ) - gradient( k ) ), 1e-6 * gradient_scale ) << what << ", gradient " << k ;
					// Moving parameter k and differencing the whole gradient gives column k of the
					// Hessian.
					Vector const column = ( g_up - g_down ) / ( 2 * h ) ;
					for( Eigen::Index r = 0; r < D; ++r ) {
						EXPECT_LE( std::abs( column( r ) - hessian( r, k ) ), 1e-6 * hessian_scale ) << what << ", hessian " << r << "," << k ;
					}
				}
				// The differences above tolerate 1e-6, so symmetry is held separately to a much
				// tighter bound.
				EXPECT_LE( ( hessian - hessian.transpose() ).cwiseAbs().maxCoeff(), 1e-12 * hessian_scale ) << what ;
			}
		}
	}

	TEST( LogisticRegressionLogLikelihood, AtZeroEveryOutcomeHasProbabilityOneHalf ) {
		Vector outcome( 5 ) ;
		outcome << 1, 0, NaN, 1, 0 ;
		Matrix probabilities( 5, 3 ) ;
		probabilities << 0.2, 0.3, 0.5,
		                 1.0, 0.0, 0.0,
		                 0.3, 0.3, 0.3,
		                 0.1, 0.0, 0.1,
		                 0.0, 0.6, 0.4 ;
		auto ll = make_likelihood( outcome, Matrix( 5, 0 ), { "add" }, RegressionDesign::eMeanCentre ) ;
		// Sample 2 (missing outcome) lies outside the ranges.
		ll->set_predictor_levels( additive_levels(), probabilities, { SampleRange( 0, 2 ), SampleRange( 3, 5 ) } ) ;
		// At a zero point the linear predictor is 0 whatever the level or the centring, so each
		// counted sample contributes log( 0.5 x the sum of its row ).
		ll->evaluate_at( Vector::Zero( 2 ), 0 ) ;
		// The factor 0.2 belongs to sample 3, whose row sums to 0.1 + 0.0 + 0.1. The other three
		// counted rows sum to 1.
		double const expected = std::log( 0.5 ) + std::log( 0.5 ) + std::log( 0.5 * 0.2 ) + std::log( 0.5 ) ;
		EXPECT_NEAR( ll->get_value_of_function(), expected, 1e-15 ) ;
	}

	TEST( LogisticRegressionLogLikelihood, OnlySamplesInTheRangesContribute ) {
		Vector outcome( 4 ) ;
		outcome << 1, 1, 0, NaN ;
		Matrix probabilities( 4, 3 ) ;
		probabilities << 0, 0, 0,
		                 0.2, 0.3, 0.5,
		                 0.5, 0.5, 0.0,
		                 0, 0, 0 ;
		Vector point( 2 ) ;
		point << 0.3, -0.7 ;
		struct Case {
			char const* name ;
			SampleRanges ranges ;
			double expected ; // NaN: expect NaN
		} ;
		// With eNone the design row at level l is (1, l).
		auto term = []( double y, std::vector< double > const& p, double b0, double b1 ) {
			double total = 0 ;
			for( int l = 0; l < 3; ++l ) {
				double const pi = 1.0 / ( 1.0 + std::exp( -( b0 + b1 * l ) ) ) ;
				total += p[l] * ( y == 1 ? pi : 1 - pi ) ;
			}
			return std::log( total ) ;
		} ;
		// The linear predictors at the three levels are 0.3, -0.4 and -1.1, with probabilities of
		// about 0.574, 0.401 and 0.250. The mixture is 0.2 x 0.574 + 0.3 x 0.401 + 0.5 x 0.250,
		// about 0.360, and its logarithm about -1.021.
		double const sample1 = term( 1, { 0.2, 0.3, 0.5 }, 0.3, -0.7 ) ;
		double const sample2 = term( 0, { 0.5, 0.5, 0.0 }, 0.3, -0.7 ) ;
		// Sample 0 has no probability at any level, so its term is log( 0 ), and the -infinity
		// must survive the finite terms of samples 1 and 2 added after it. Sample 3 has neither
		// probability nor outcome; counting it must give NaN, not -infinity.
		std::vector< Case > const cases = {
			{ "no-sample list", { SampleRange( 0, 0 ) }, 0.0 },
			{ "empty list", {}, 0.0 },
			{ "middle samples", { SampleRange( 0, 0 ), SampleRange( 1, 3 ) }, sample1 + sample2 },
			{ "missing outcome inside", { SampleRange( 1, 4 ) }, NaN },
			{ "no probability inside, later samples after it", { SampleRange( 0, 3 ) }, -infinity },
		} ;
		for( Case const& c: cases ) {
			auto ll = make_likelihood( outcome, Matrix( 4, 0 ), { "add" } ) ;
			ll->set_predictor_levels( additive_levels(), probabilities, c.ranges ) ;
			ll->evaluate_at( point, 2 ) ;
			double const value = ll->get_value_of_function() ;
			// NaN equals nothing, itself included, and the difference of two infinities is NaN, so
			// each of these needs its own check before the comparison with a tolerance.
			if( std::isnan( c.expected ) ) {
				EXPECT_TRUE( std::isnan( value ) ) << c.name ;
			} else if( std::isinf( c.expected ) ) {
				EXPECT_EQ( value, c.expected ) << c.name ;
			} else {
				EXPECT_NEAR( value, c.expected, 1e-15 ) << c.name ;
			}
			// Picks out the two cases that cover no samples. The derivatives must be exactly 0
			// there, not left unset or at values of an earlier use.
			if( c.expected == 0.0 ) {
				EXPECT_TRUE( ll->get_value_of_first_derivative().isZero( 0 ) ) << c.name ;
				EXPECT_TRUE( ll->get_value_of_second_derivative().isZero( 0 ) ) << c.name ;
			}
		}
	}

	// The cache is observed by changing the design's levels behind the
	// likelihood's back: a cached evaluation does not see the change, a fresh
	// one does.
	struct CacheFixture {
		CacheFixture() {
			outcome.resize( 4 ) ;
			outcome << 1, 0, 1, 0 ;
			first.resize( 4, 3 ) ;
			first << 0.2, 0.3, 0.5,
			         0.6, 0.3, 0.1,
			         0.1, 0.1, 0.8,
			         0.3, 0.3, 0.4 ;
			// Reversing the columns swaps the probabilities of levels 0 and 2: sample 0 goes from
			// (0.2, 0.3, 0.5) to (0.5, 0.3, 0.2). The shape and the row sums stay the same, so
			// only the values can reveal the change.
			second = first.rowwise().reverse() ;
			ll = make_likelihood( outcome, Matrix( 4, 0 ), { "add" } ) ;
			ll->set_predictor_levels( additive_levels(), first, { SampleRange( 0, 4 ) } ) ;
		}
		// Goes straight to the design and bypasses the likelihood's own set_predictor_levels,
		// which is what would tell it that its stored results are out of date.
		void change_levels_behind_the_back( SampleRanges const& ranges = { SampleRange( 0, 4 ) } ) {
			const_cast< RegressionDesign& >( ll->get_design() ).set_predictor_levels( additive_levels(), second, ranges ) ;
		}
		Vector outcome ;
		Matrix first ;
		Matrix second ;
		LogisticRegressionLogLikelihood::UniquePtr ll ;
	} ;

	TEST( LogisticRegressionLogLikelihood, EvaluationsAreCachedPerPoint ) {
		CacheFixture f ;
		Vector point( 2 ) ;
		point << 0.1, 0.4 ;
		f.ll->evaluate_at( point, 2 ) ;
		double const value = f.ll->get_value_of_function() ;
		Vector const gradient = f.ll->get_value_of_first_derivative() ;
		Matrix const hessian = f.ll->get_value_of_second_derivative() ;
		f.change_levels_behind_the_back() ;
		// The same point (an equal copy) with 0 and then 2 derivatives: nothing recomputed.
		Vector const same = point ;
		// Asking for fewer derivatives at the same point must not discard those already held, or
		// the request for 2 that follows would compute them from the changed levels.
		f.ll->evaluate_at( same, 0 ) ;
		f.ll->evaluate_at( same, 2 ) ;
		EXPECT_EQ( f.ll->get_value_of_function(), value ) ;
		EXPECT_EQ( f.ll->get_value_of_first_derivative(), gradient ) ;
		EXPECT_EQ( f.ll->get_value_of_second_derivative(), hessian ) ;
		// One entry changed: all three recomputed.
		Vector moved = point ;
		// A move of 1e-7 changes the value by at most 4 samples x 2 x 1e-7 = 8e-7 under unchanged
		// levels, far below the 1e-3 asked for below. A larger difference can only come from the
		// swapped probabilities.
		moved( 1 ) = 0.4000001 ;
		f.ll->evaluate_at( moved, 2 ) ;
		EXPECT_NE( f.ll->get_value_of_function(), value ) ;
		EXPECT_GT( std::abs( f.ll->get_value_of_function() - value ), 1e-3 ) ; // the new levels, not the small move
	}

	TEST( LogisticRegressionLogLikelihood, DerivativesFollowAValueComputedAtANewPoint ) {
		// Value only at b, then 2 derivatives at b: they belong to b, and equal
		// those of a likelihood evaluated at b directly.
		CacheFixture f ;
		CacheFixture fresh ;
		Vector a( 2 ), b( 2 ) ;
		a << 0.1, 0.4 ;
		b << -0.5, 1.2 ;
		f.ll->evaluate_at( a, 2 ) ;
		// After this call the value belongs to b while the last derivatives computed were those at
		// a. Tracking one point for all three results would return the gradient and Hessian of a
		// in the next call.
		f.ll->evaluate_at( b, 0 ) ;
		f.ll->evaluate_at( b, 2 ) ;
		fresh.ll->evaluate_at( b, 2 ) ;
		EXPECT_EQ( f.ll->get_value_of_function(), fresh.ll->get_value_of_function() ) ;
		EXPECT_EQ( f.ll->get_value_of_first_derivative(), fresh.ll->get_value_of_first_derivative() ) ;
		EXPECT_EQ( f.ll->get_value_of_second_derivative(), fresh.ll->get_value_of_second_derivative() ) ;
	}

	TEST( LogisticRegressionLogLikelihood, NewLevelsInvalidateTheCache ) {
		CacheFixture f ;
		CacheFixture other ;
		// Sets the second probabilities before any evaluation, so this object has no earlier
		// result that could leak into the comparison.
		other.ll->set_predictor_levels( additive_levels(), other.second, { SampleRange( 0, 4 ) } ) ;
		Vector point( 2 ) ;
		point << 0.1, 0.4 ;
		f.ll->evaluate_at( point, 2 ) ;
		// The point stays the same, so a cache keyed on the point alone would return the results
		// of the first probabilities.
		f.ll->set_predictor_levels( additive_levels(), f.second, { SampleRange( 0, 4 ) } ) ;
		f.ll->evaluate_at( point, 2 ) ;
		other.ll->evaluate_at( point, 2 ) ;
		EXPECT_EQ( f.ll->get_value_of_function(), other.ll->get_value_of_function() ) ;
		EXPECT_EQ( f.ll->get_value_of_first_derivative(), other.ll->get_value_of_first_derivative() ) ;
		EXPECT_EQ( f.ll->get_value_of_second_derivative(), other.ll->get_value_of_second_derivative() ) ;
	}

	TEST( LogisticRegressionLogLikelihood, APointHoldingNaNIsAlwaysRecomputed ) {
		// With no samples the value is 0 even at NaN; once the ranges cover the
		// samples a fresh evaluation gives NaN.
		CacheFixture f ;
		f.ll->set_predictor_levels( additive_levels(), f.first, {} ) ;
		Vector point( 2 ) ;
		point << NaN, 0.4 ;
		f.ll->evaluate_at( point, 0 ) ;
		EXPECT_EQ( f.ll->get_value_of_function(), 0.0 ) ;
		// NaN compares unequal to itself, so a point holding one cannot match the stored point,
		// and the evaluation below has to see the new ranges.
		f.change_levels_behind_the_back( { SampleRange( 0, 4 ) } ) ;
		f.ll->evaluate_at( point, 0 ) ;
		EXPECT_TRUE( std::isnan( f.ll->get_value_of_function() ) ) ;
		EXPECT_TRUE( std::isnan( f.ll->get_parameters()( 0 ) ) ) ;
	}

	TEST( LogisticRegressionLogLikelihood, ValueIsTheCompensatedSumInIndexOrder ) {
		// One sample of log-likelihood about -1e-17 next to many of about -0.7:
		// a plain running sum loses what the compensated one keeps. The expected
		// value is the exact sum of the same per-sample terms, in long double.
		int const N = 1001 ;
		Vector outcome = Vector::Zero( N ) ;
		Vector covariate = Vector::Zero( N ) ;
		covariate( 0 ) = -39.0 ; // P(y = 0) = 1 / (1 + e^-39): log ≈ -1.2e-17
		auto ll = make_likelihood( outcome, covariate, {} ) ;
		ll->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( N, 1 ), { SampleRange( 0, N ) } ) ;
		Vector point( 2 ) ;
		point << 0.1, 1.0 ;
		ll->evaluate_at( point, 0 ) ;
		// Accumulated in long double and rounded to double once, after the last term, so the sum
		// adds almost no rounding of its own.
		long double exact = 0 ;
		for( int i = 0; i < N; ++i ) {
			double const eta = 0.1 + covariate( i ) ;
			double const p0 = 1.0 / ( 1.0 + std::exp( eta ) ) ;
			exact += static_cast< long double >( std::log( p0 ) ) ;
		}
		// Exact equality is intended. The ordinary terms are about -0.744 each, and a thousand of
		// them in a plain double sum could drift in the last bits.
		EXPECT_EQ( ll->get_value_of_function(), double( exact ) ) ;
	}

	TEST( LogisticRegressionLogLikelihood, OutcomesOtherThanZeroOneOrMissingAreRefused ) {
		// An empty message means that the outcome is accepted.
		struct Case { std::vector< double > outcome ; std::string message ; } ;
		// Individuals are counted from 1 in the messages, so entry 2 of the first outcome is
		// individual 3. The second outcome has two bad entries, and the first of them is the one
		// reported.
		std::vector< Case > const cases = {
			{ { 0, 1, 0.5 }, "Outcome (0.500000 for individual 3) has non-missing level other than zero or one." },
			{ { 2, 1, 0.5 }, "Outcome (2.000000 for individual 1) has non-missing level other than zero or one." },
			{ { 0, -1 }, "Outcome (-1.000000 for individual 2) has non-missing level other than zero or one." },
			{ { 1, infinity }, "Outcome (inf for individual 2) has non-missing level other than zero or one." },
			{ { 0, NaN, 1 }, "" },
			{ {}, "" },
		} ;
		for( Case const& c: cases ) {
			Vector const outcome = vec( c.outcome.data(), int( c.outcome.size() ) ) ;
			try {
				make_likelihood( outcome, Matrix( outcome.size(), 0 ), { "add" } ) ;
				// Reached only when construction did not throw, so it fails for a case that
				// carries a message. In the other direction, a refused valid outcome reaches the
				// handler and fails against its empty message.
				EXPECT_EQ( c.message, "" ) << "accepted" ;
			} catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "ridar::case_control::LogisticRegressionLogLikelihood::LogisticRegressionLogLikelihood()" ) ;
				EXPECT_EQ( e.get_arguments(), "design" ) ;
				EXPECT_EQ( e.get_message(), c.message ) ;
			}
		}
	}

	TEST( LogisticRegressionLogLikelihood, ParametersSummaryAndNames ) {
		Matrix covariates = Matrix::Zero( 1000, 1 ) ;
		auto ll = make_likelihood( Vector::Zero( 1000 ), covariates, { "add" } ) ;
		EXPECT_EQ( ll->get_summary(), "LogisticRegressionLogLikelihood( 1000 samples )" ) ;
		EXPECT_EQ( ll->number_of_outcomes(), 2 ) ;
		// One row per parameter: the outcome level it belongs to, then its design column. Outcome
		// 0 is the baseline and has no parameters.
		LogLikelihood::IntegerMatrix expected( 3, 2 ) ;
		expected << 1, 0,
		            1, 1,
		            1, 2 ;
		EXPECT_EQ( ll->identify_parameters(), expected ) ;
		EXPECT_EQ( ll->get_parameters(), Vector::Zero( 3 ) ) ;
		// An std::function without a target throws this when called, so a naming scheme has to be
		// set before any parameter name is asked for.
		EXPECT_THROW( ll->get_parameter_name( 0 ), std::bad_function_call ) ;
		ll->set_parameter_naming_scheme( []( std::string const& column, int outcome ) { return column + "/" + std::to_string( outcome ) ; } ) ;
		EXPECT_EQ( ll->get_parameter_name( 0 ), "baseline/1" ) ;
		EXPECT_EQ( ll->get_parameter_name( 1 ), "add/1" ) ;
		EXPECT_EQ( ll->get_parameter_name( 2 ), "c1/1" ) ;
	}

	// A likelihood keeps work of its previous evaluation where it gives the
	// same numbers; whatever it keeps, each evaluation must equal that of a
	// fresh likelihood given the same levels and point, bit for bit.
	TEST( LogisticRegressionLogLikelihood, ReusedWorkGivesWhatAFreshLikelihoodGives ) {
		std::mt19937 rng( 7 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		int const N = 30 ;
		Vector outcome( N ) ;
		Matrix covariates( N, 1 ) ;
		for( int i = 0; i < N; ++i ) {
			outcome( i ) = ( i % 3 == 0 ) ? 1.0 : 0.0 ;
			covariates( i, 0 ) = uniform( rng ) - 0.5 ;
		}
		// Hard calls, some rows with missing mass, a row of zeros (a sample
		// that the ranges leave out).
		auto probabilities = [&]( int shift, double missing ) {
			// The shift moves each sample's probability to another level but leaves the row sums
			// alone. Only the amount taken from rows 0, 7, 14, 21 and 28 changes a sum, so levels
			// and totals can be varied independently.
			Matrix result = Matrix::Zero( N, 3 ) ;
			for( int i = 0; i < N; ++i ) {
				result( i, ( i + shift ) % 3 ) = ( i % 7 == 0 ) ? 1.0 - missing : 1.0 ;
			}
			result.row( 12 ).setZero() ; // outside the ranges
			return result ;
		} ;
		Vector null_point( 2 ), point( 3 ), zero_effect( 3 ) ;
		null_point << -0.4, 0.8 ;
		point << -0.4, 0.6, 0.8 ;
		// With no genetic effect the three levels of a sample share one linear predictor.
		zero_effect << -0.4, 0.0, 0.8 ;
		SampleRanges const ranges = { SampleRange( 0, 12 ), SampleRange( 13, N ) } ;
		// Leaves out samples 0 to 2 and 25 to 29 as well as the empty row 12, so per-sample work
		// kept from the wider ranges must not be counted.
		SampleRanges const other_ranges = { SampleRange( 3, 12 ), SampleRange( 13, 25 ) } ;
		struct Step { int shift ; double missing ; SampleRanges ranges ; bool null ; Vector const* point ; } ;
		// The order matters: each step differs from the one before in chosen respects only, so
		// that different parts of the earlier work could be kept. The repeated step changes
		// nothing at all.
		std::vector< Step > const steps = {
			{ 0, 0.0, ranges, true, &null_point },
			{ 1, 0.0, ranges, true, &null_point },      // same totals: logs kept
			{ 1, 0.25, ranges, true, &null_point },     // new totals, same P
			{ 1, 0.25, other_ranges, true, &null_point },
			{ 1, 0.25, other_ranges, true, &null_point },
			{ 0, 0.0, ranges, false, &point },
			{ 2, 0.1, ranges, false, &zero_effect },    // one P per sample
			{ 2, 0.1, ranges, false, &point },
		} ;
		// These two live through all steps and carry their state along, while the loop builds a
		// fresh likelihood for each step to compare with.
		auto null = make_likelihood( outcome, covariates, {} ) ;
		auto alternative = make_likelihood( outcome, covariates, { "add" }, RegressionDesign::eMeanCentre ) ;
		for( std::size_t k = 0; k < steps.size(); ++k ) {
			Step const& step = steps[k] ;
			Matrix const p = probabilities( step.shift, step.missing ) ;
			LogisticRegressionLogLikelihood& ll = step.null ? *null : *alternative ;
			auto fresh = step.null ? make_likelihood( outcome, covariates, {} ) : make_likelihood( outcome, covariates, { "add" }, RegressionDesign::eMeanCentre ) ;
			for( LogisticRegressionLogLikelihood* target: { &ll, fresh.get() } ) {
				if( step.null ) {
					// The null model has one level, whose probability is the sample's row sum. The
					// shift therefore has no effect on it, and only the reduced rows do.
					target->set_predictor_levels( Matrix( 1, 0 ), p.rowwise().sum(), step.ranges ) ;
				} else {
					target->set_predictor_levels( additive_levels(), p, step.ranges ) ;
				}
				target->evaluate_at( *step.point, 2 ) ;
			}
			EXPECT_EQ( ll.get_value_of_function(), fresh->get_value_of_function() ) << k ;
			EXPECT_EQ( ll.get_value_of_first_derivative(), fresh->get_value_of_first_derivative() ) << k ;
			EXPECT_EQ( ll.get_value_of_second_derivative(), fresh->get_value_of_second_derivative() ) << k ;
			// Equality alone would also pass if both sides were the same infinity.
			EXPECT_TRUE( std::isfinite( ll.get_value_of_function() ) ) << k ;
		}
	}

	// log P(outcome of sign s | η) in long double, without overflow.
	long double log_sigmoid( long double z ) {
		// The exponent is never positive in either branch, so exp cannot overflow. For z = -900
		// the second branch gives -900 minus a negligible term, where taking the logarithm of the
		// probability itself would risk log( 0 ).
		return ( z > 0 ) ? -std::log1p( std::exp( -z ) ) : z - std::log1p( std::exp( z ) ) ;
	}

	TEST( LogisticRegressionLogLikelihood, MatchesDirectSumsForLinearPredictorsOfEverySize ) {
		// Baseline and covariate parts from far below to far above the point
		// where e^η overflows, uncertain levels (some of probability 0), and
		// predictor effects small and large: each term, however it is formed,
		// must agree with the sums written out.
		double const covariate_values[] = { -900, -400, -310, -299, -40, -1, 0, 1, 40, 299, 310, 400, 900 } ;
		// 26 is 13 covariate values times 2 outcomes: i / 2 picks the value and i % 2 the outcome,
		// so every value is met with both.
		int const N = 26 ;
		Vector outcome( N ) ;
		Matrix covariates( N, 1 ) ;
		Matrix probabilities( N, 3 ) ;
		for( int i = 0; i < N; ++i ) {
			outcome( i ) = double( i % 2 ) ;
			covariates( i, 0 ) = covariate_values[ ( i / 2 ) % 13 ] ;
			probabilities.row( i ) << 0.2, 0.5, 0.3 ;
			if( i % 3 == 0 ) {
				probabilities.row( i ) << 0.0, 0.4, 0.6 ;
			}
		}
		auto ll = make_likelihood( outcome, covariates, { "add" }, RegressionDesign::eMeanCentre ) ;
		ll->set_predictor_levels( additive_levels(), probabilities, { SampleRange( 0, N ) } ) ;
		// The centring is worked out as the mean expected level. Nine rows have 0.4 + 2 x 0.6 =
		// 1.6 and seventeen have 0.5 + 2 x 0.3 = 1.1, which gives 33.1 / 26, about 1.273.
		double const mean = probabilities.col( 1 ).sum() / N + 2 * probabilities.col( 2 ).sum() / N ;
		for( double const beta: { 0.7, -3.0, 250.0 } ) {
			Vector point( 3 ) ;
			point << 0.2, beta, 1.0 ;
			ll->evaluate_at( point, 1 ) ;
			long double value = 0 ;
			long double gradient[3] = { 0, 0, 0 } ;
			for( int i = 0; i < N; ++i ) {
				// Maps outcome 1 to +1 and 0 to -1, so that the probability of the observed
				// outcome is the logistic function of s x eta in both cases.
				long double const s = 2 * outcome( i ) - 1 ;
				long double logs[3], largest = -INFINITY ;
				for( int l = 0; l < 3; ++l ) {
					long double const eta = 0.2L + beta * ( l - mean ) + covariates( i, 0 ) ;
					// A level of probability 0 is given -infinity outright and drops out of the
					// sum below, since exp( -infinity ) is 0.
					logs[l] = ( probabilities( i, l ) > 0 ) ? std::log( ( long double )probabilities( i, l ) ) + log_sigmoid( s * eta ) : -INFINITY ;
					largest = std::max( largest, logs[l] ) ;
				}
				long double total = 0 ;
				for( int l = 0; l < 3; ++l ) {
					// Subtracting the largest logarithm makes the biggest term exactly 1, so the
					// total lies between 1 and 3 even if every term by itself would underflow. The
					// amount taken off is added back to the value afterwards.
					total += std::exp( logs[l] - largest ) ;
				}
				value += largest + std::log( total ) ;
				for( int l = 0; l < 3; ++l ) {
					long double const eta = 0.2L + beta * ( l - mean ) + covariates( i, 0 ) ;
					// The share of this level in the sample's mixture; the three shares add up to
					// 1.
					long double const weight = std::exp( logs[l] - largest ) / total ;
					// The derivative of log P with respect to eta is s x P( the other outcome ).
					// Weighted by the level's share and multiplied by the design row (1, l - mean,
					// covariate), it gives the gradient.
					long double const a = weight * std::exp( log_sigmoid( -s * eta ) ) * s ;
					gradient[0] += a ;
					gradient[1] += a * ( l - mean ) ;
					gradient[2] += a * covariates( i, 0 ) ;
				}
			}
			std::string const what = "beta " + std::to_string( beta ) ;
			expect_relative( ll->get_value_of_function(), double( value ), 1e-13, what + " value" ) ;
			for( int k = 0; k < 3; ++k ) {
				expect_relative( ll->get_value_of_first_derivative()( k ), double( gradient[k] ), 1e-12, what + " gradient " + std::to_string( k ) ) ;
			}
		}
	}

	TEST( LogisticRegressionLogLikelihood, LevelsOfProbabilityZeroStillCountWhenNotFinite ) {
		// A level's predictor value NaN makes its terms NaN even with
		// probability 0, as p x P would be.
		Vector outcome( 2 ) ;
		outcome << 1, 0 ;
		Matrix probabilities( 2, 3 ) ;
		probabilities << 1, 0, 0,
		                 0, 1, 0 ;
		Matrix levels( 3, 1 ) ;
		// Neither sample puts probability on level 2, but 0 x NaN is NaN, so skipping levels of
		// probability 0 without looking at their value would hide it.
		levels << 0, 1, NaN ;
		auto ll = make_likelihood( outcome, Matrix( 2, 0 ), { "add" } ) ;
		ll->set_predictor_levels( levels, probabilities, { SampleRange( 0, 2 ) } ) ;
		ll->evaluate_at( Vector::Constant( 2, 0.1 ), 2 ) ;
		EXPECT_TRUE( std::isnan( ll->get_value_of_function() ) ) ;
		levels( 2, 0 ) = 2 ;
		// The evaluation point is the same as before, so this also shows that the NaN result is
		// not kept once the levels are replaced.
		ll->set_predictor_levels( levels, probabilities, { SampleRange( 0, 2 ) } ) ;
		ll->evaluate_at( Vector::Constant( 2, 0.1 ), 2 ) ;
		// At the point (0.1, 0.1) level l has the linear predictor 0.1 + 0.1 l: 0.1 for sample 0
		// at level 0 and 0.2 for sample 1 at level 1, which has outcome 0 and so takes 1 - pi1.
		double const pi0 = 1 / ( 1 + std::exp( -0.1 ) ), pi1 = 1 / ( 1 + std::exp( -0.2 ) ) ;
		EXPECT_NEAR( ll->get_value_of_function(), std::log( pi0 ) + std::log( 1 - pi1 ), 1e-15 ) ;
	}

	// Adds 1 to the value; everything structural goes to the wrapped likelihood.
	class PlusOne: public ridar::case_control::LogLikelihoodDecorator {
	public:
		explicit PlusOne( LogLikelihood::UniquePtr ll ): LogLikelihoodDecorator( std::move( ll ) ) {}
		void evaluate_at( Point const& point, int number_of_derivatives ) override { wrapped().evaluate_at( point, number_of_derivatives ) ; }
		// The offset makes it visible whether a value came through the decorator or straight from
		// the wrapped likelihood.
		double get_value_of_function() const override { return wrapped().get_value_of_function() + 1 ; }
		Vector get_value_of_first_derivative() const override { return wrapped().get_value_of_first_derivative() ; }
		Matrix get_value_of_second_derivative() const override { return wrapped().get_value_of_second_derivative() ; }
		std::string get_summary() const override { return "PlusOne" ; }
	} ;

	TEST( LogLikelihoodDecorator, ForwardsStructuralQuestionsToTheWrappedLikelihood ) {
		CacheFixture f ;
		f.ll->set_parameter_naming_scheme( []( std::string const& column, int ) { return column ; } ) ;
		// Taken before the move, which leaves f.ll null. The pointer stays valid as long as the
		// decorator owns the likelihood.
		LogisticRegressionLogLikelihood const* inner = f.ll.get() ;
		PlusOne decorated( std::move( f.ll ) ) ;
		// Addresses are compared, not contents, so a decorator that kept its own copy would fail.
		EXPECT_EQ( &decorated.get_design(), &inner->get_design() ) ;
		EXPECT_EQ( &decorated.get_parameters(), &inner->get_parameters() ) ;
		EXPECT_EQ( decorated.identify_parameters(), inner->identify_parameters() ) ;
		EXPECT_EQ( decorated.number_of_outcomes(), 2 ) ;
		EXPECT_EQ( decorated.get_parameter_name( 1 ), "add" ) ;
		Vector point( 2 ) ;
		point << 0.1, 0.4 ;
		decorated.evaluate_at( point, 0 ) ;
		double const before = decorated.get_value_of_function() ;
		decorated.set_predictor_levels( additive_levels(), f.second, { SampleRange( 0, 2 ) } ) ;
		EXPECT_EQ( inner->get_design().get_predictor_level_samples().size(), 1u ) ;
		decorated.evaluate_at( point, 0 ) ;
		EXPECT_NE( decorated.get_value_of_function(), before ) ;
		EXPECT_EQ( decorated.get_value_of_function(), inner->get_value_of_function() + 1 ) ;
	}

	TEST( LogisticRegressionLogLikelihood, TakenProbabilitiesFitAsCopiedOnes ) {
		// Variant after variant, one likelihood copies the probabilities and
		// one takes them over; both must give the same values and derivatives
		// bit for bit, and a taker must hand back the previous variant's matrix
		// (or leave its argument alone when nothing changed). Mean-centring
		// reads the probabilities it keeps; interactions make the general
		// blocks.
		using namespace logistic_reference ;
		struct Case { char const* name ; RegressionDesign::Transform transform ; std::vector< int > interactions ; } ;
		std::vector< Case > const cases = {
			{ "plain", RegressionDesign::eNone, {} },
			{ "mean-centred", RegressionDesign::eMeanCentre, {} },
			{ "with an interaction", RegressionDesign::eNone, { 0 } },
		} ;
		std::mt19937 rng( 1214 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		auto const random_probabilities = [&]() {
			Matrix result( N, 3 ) ;
			for( int i = 0; i < N; ++i ) {
				// v is drawn from what u leaves over, so the third entry is not negative beyond
				// rounding and each row sums to 1.
				double const u = uniform( rng ), v = uniform( rng ) * ( 1.0 - u ) ;
				result.row( i ) << u, v, 1.0 - u - v ;
			}
			return result ;
		} ;
		for( Case const& c: cases ) {
			auto copier = make_likelihood( vec( outcome, N ), reference_covariates(), { "add" }, c.transform, c.interactions ) ;
			auto taker = make_likelihood( vec( outcome, N ), reference_covariates(), { "add" }, c.transform, c.interactions ) ;
			Matrix const first = random_probabilities() ;
			Matrix const second = random_probabilities() ;
			// The changes flag says whether the step differs from the previous one in
			// probabilities or ranges. New ranges alone count as a change, even with the same
			// matrix.
			struct Step { Matrix const* probabilities ; SampleRanges samples ; bool changes ; } ;
			std::vector< Step > const steps = {
				{ &first, { SampleRange( 0, N ) }, true },
				{ &second, { SampleRange( 0, N ) }, true },
				{ &second, { SampleRange( 0, N ) }, false },
				{ &second, { SampleRange( 1, N - 2 ) }, true },
				{ &first, { SampleRange( 0, 3 ), SampleRange( 5, N ) }, true },
			} ;
			// Empty at first, because the first take has no earlier matrix to hand back.
			Matrix previous ;
			for( std::size_t s = 0; s < steps.size(); ++s ) {
				Step const& step = steps[s] ;
				std::string const what = std::string( c.name ) + ", step " + std::to_string( s ) ;
				copier->set_predictor_levels( additive_levels(), *step.probabilities, step.samples ) ;
				// A copy is handed over because the call may exchange its contents, while the
				// step's own matrix is needed for the checks and for later steps.
				Matrix handed = *step.probabilities ;
				taker->take_predictor_levels( additive_levels(), &handed, step.samples ) ;
				Matrix const& expected_back = step.changes ? previous : *step.probabilities ;
				// An empty matrix has no storage to compare (its data pointer is null).
				EXPECT_TRUE( handed.rows() == expected_back.rows() && handed.cols() == expected_back.cols()
					&& ( handed.size() == 0
						|| std::memcmp( handed.data(), expected_back.data(), std::size_t( handed.size() ) * sizeof( double ) ) == 0 ) ) << what ;
				if( step.changes ) {
					previous = *step.probabilities ;
				}
				Matrix const& kept = taker->get_design().get_predictor_level_probabilities() ;
				EXPECT_EQ( std::memcmp( kept.data(), step.probabilities->data(), std::size_t( kept.size() ) * sizeof( double ) ), 0 ) << what ;
				Vector const at = Vector::LinSpaced( copier->get_parameters().size(), -0.3, 0.2 ) ;
				copier->evaluate_at( at, 2 ) ;
				taker->evaluate_at( at, 2 ) ;
				double const a = copier->get_value_of_function(), b = taker->get_value_of_function() ;
				// Comparing bytes is stricter than ==, which would accept 0 against -0.
				EXPECT_EQ( std::memcmp( &a, &b, sizeof( double ) ), 0 ) << what << ": " << a << " against " << b ;
				Vector const ga = copier->get_value_of_first_derivative(), gb = taker->get_value_of_first_derivative() ;
				Matrix const ha = copier->get_value_of_second_derivative(), hb = taker->get_value_of_second_derivative() ;
				EXPECT_EQ( std::memcmp( ga.data(), gb.data(), std::size_t( ga.size() ) * sizeof( double ) ), 0 ) << what ;
				EXPECT_EQ( std::memcmp( ha.data(), hb.data(), std::size_t( ha.size() ) * sizeof( double ) ), 0 ) << what ;
			}
		}
	}
}
