/*
 * Checks the multinomial regression log-likelihood, in which a sample contributes the log of its
 * outcome's probability averaged over predictor levels with that sample's weights. Expected
 * results come from other routes: a direct sum in long double, central differences, the logistic
 * likelihood for two outcomes, and small cases worked by hand. A likelihood is built around its
 * own design, then given levels, probabilities and sample ranges, and evaluate_at must run before
 * the value and derivatives are read. Parameters are laid out outcome by outcome, without outcome
 * 0, and the tests index points and gradients that way.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/case_control/MultinomialRegressionLogLikelihood.hpp"
#include "likelihood_test_names.hpp"

using namespace likelihood_testing ;

namespace {
	using ridar::case_control::MultinomialRegressionLogLikelihood ;

	// Random data for one likelihood: N samples with outcomes 0 .. K-1 (NaN
	// and NaN covariates outside the ranges), C covariates, P predictors over
	// L levels, and probabilities that do not always sum to 1.
	struct Data {
		Vector outcome ;
		Matrix covariates ;
		std::vector< std::string > covariate_names ;
		std::vector< std::string > predictors ;
		std::vector< int > interactions ;
		// One row per level and one column per predictor; sample i has weight probabilities( i, l
		// ) on row l.
		Matrix levels ;
		Matrix probabilities ;
		// Half-open index ranges of the samples that count: [1, 15) means samples 1 to 14.
		SampleRanges ranges ;
		RegressionDesign::Transform transform ;
	} ;

	// The draws come from the caller's generator in a fixed order, so adding or moving one changes
	// this data and that of later cases in the same test.
	Data make_data( std::mt19937& rng, int K, int L, int P, int C, bool interaction ) {
		std::normal_distribution< double > normal( 0.0, 1.0 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		int const N = 40 ;
		Data d ;
		// An empty range comes first, and samples 0, 15, 16 and 17 belong to no range. The NaNs
		// set below lie among these.
		d.ranges = { SampleRange( 0, 0 ), SampleRange( 1, 15 ), SampleRange( 18, 40 ) } ;
		d.outcome.resize( N ) ;
		for( int i = 0; i < N; ++i ) {
			// The product can round up to K when the draw is just below 1, so it is capped to stay
			// within 0 .. K-1.
			d.outcome( i ) = double( std::min( K - 1, int( uniform( rng ) * K ) ) ) ;
		}
		d.covariates.resize( N, C ) ;
		for( int i = 0; i < N; ++i ) {
			for( int k = 0; k < C; ++k ) {
				d.covariates( i, k ) = normal( rng ) ;
			}
		}
		// Samples outside the ranges may hold anything.
		d.outcome( 0 ) = NaN ;
		d.outcome( 16 ) = NaN ;
		if( C > 0 ) {
			d.covariates( 17, 0 ) = NaN ;
		}
		for( int k = 0; k < C; ++k ) {
			d.covariate_names.push_back( "c" + std::to_string( k + 1 ) ) ;
		}
		for( int p = 0; p < P; ++p ) {
			d.predictors.push_back( "p" + std::to_string( p ) ) ;
		}
		if( interaction && C > 0 ) {
			d.interactions.push_back( C - 1 ) ;
		}
		d.levels.resize( L, P ) ;
		for( int l = 0; l < L; ++l ) {
			for( int p = 0; p < P; ++p ) {
				// The whole-number part cycles through 0, 1, 2 with the level, and the noise makes
				// the spacing irregular.
				d.levels( l, p ) = ( l + p ) % 3 + 0.5 * normal( rng ) ;
			}
		}
		d.probabilities.resize( N, L ) ;
		for( int i = 0; i < N; ++i ) {
			for( int l = 0; l < L; ++l ) {
				d.probabilities( i, l ) = uniform( rng ) ;
			}
			// Rows are scaled to sum to 1, or to 0.7 for samples 0, 5, 10 and so on. Renormalising
			// them inside the likelihood would lose a log 0.7 for each such sample in the ranges.
			d.probabilities.row( i ) *= ( ( i % 5 == 0 ) ? 0.7 : 1.0 ) / d.probabilities.row( i ).sum() ;
		}
		// Odd L takes mean centring and even L none, so the shapes below cover both.
		d.transform = ( L % 2 ) ? RegressionDesign::eMeanCentre : RegressionDesign::eNone ;
		return d ;
	}

	RegressionDesign::UniquePtr make_design( Data const& d ) {
		return RegressionDesign::create(
			d.outcome, Vector::Ones( d.outcome.size() ), "y",
			d.covariates, Matrix::Ones( d.covariates.rows(), d.covariates.cols() ), d.covariate_names,
			d.predictors, d.transform, d.interactions
		) ;
	}

	// The likelihood takes over a design made for it alone, so two built from the same data do not
	// share one. K is passed separately because the drawn outcomes need not reach K - 1.
	MultinomialRegressionLogLikelihood::UniquePtr make_multinomial( Data const& d, int K ) {
		MultinomialRegressionLogLikelihood::UniquePtr result = MultinomialRegressionLogLikelihood::create( make_design( d ), K ) ;
		result->set_predictor_levels( d.levels, d.probabilities, d.ranges ) ;
		return result ;
	}

	Vector random_point( std::mt19937& rng, Eigen::Index size, double scale ) {
		std::normal_distribution< double > normal( 0.0, scale ) ;
		Vector result( size ) ;
		for( Eigen::Index i = 0; i < size; ++i ) {
			result( i ) = normal( rng ) ;
		}
		return result ;
	}

	// The log-likelihood worked out from its definition, sample by sample
	// in long double, from the design's own rows.
	double direct_value( RegressionDesign& design, Data const& d, int K, Vector const& point ) {
		Eigen::Index const D = design.matrix().cols() ;
		int const L = int( d.levels.rows() ) ;
		long double total = 0 ;
		for( SampleRange const& range: d.ranges ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				long double mixture = 0 ;
				for( int l = 0; l < L; ++l ) {
					Matrix const& X = design.get_matrix_for_predictor_level( l ) ;
					std::vector< long double > e( std::size_t( K ), 1.0L ) ;
					// Outcome 0 is the reference: its linear predictor is 0, so e[0] is 1 and the
					// sum starts from it.
					long double sum = 1 ;
					for( int k = 1; k < K; ++k ) {
						long double eta = 0 ;
						for( Eigen::Index c = 0; c < D; ++c ) {
							// Coefficients are stored outcome by outcome: with D = 3, column 1 of
							// outcome 2 is point( 1 + 3 * 1 ), element 4.
							eta += ( long double )( X( i, c ) ) * point( c + D * ( k - 1 ) ) ;
						}
						e[ std::size_t( k ) ] = std::exp( eta ) ;
						sum += e[ std::size_t( k ) ] ;
					}
					// The outcome serves as an index here, so the ranges must hold no sample whose
					// outcome is NaN.
					mixture += d.probabilities( i, l ) * e[ std::size_t( d.outcome( i ) ) ] / sum ;
				}
				total += std::log( mixture ) ;
			}
		}
		return double( total ) ;
	}

	// The largest magnitude, but at least 1, so tolerances multiplied by it become absolute for
	// small results. The size test is there because maxCoeff needs a non-empty matrix.
	double scale_of( Matrix const& m ) {
		return std::max( 1.0, m.size() ? m.cwiseAbs().maxCoeff() : 0.0 ) ;
	}

	struct Shape { int K ; int L ; int P ; int C ; bool interaction ; } ;
	std::string describe( Shape const& s ) {
		return "K=" + std::to_string( s.K ) + " L=" + std::to_string( s.L ) + " P=" + std::to_string( s.P )
			+ " C=" + std::to_string( s.C ) + ( s.interaction ? " with interaction" : "" ) ;
	}

	TEST( MultinomialRegressionLogLikelihood, ValueFollowsTheDefinitionAndDerivativesMatchCentralDifferences ) {
		std::mt19937 rng( 20240715 ) ;
		std::vector< Shape > const shapes = {
			{ 3, 1, 0, 2, false },
			{ 3, 3, 1, 0, false },
			{ 3, 3, 1, 2, true },
			{ 3, 2, 1, 1, false },
			{ 4, 3, 2, 2, false },
			{ 4, 5, 2, 1, true },
			{ 2, 3, 1, 2, false },
		} ;
		for( Shape const& shape: shapes ) {
			for( int repeat = 0; repeat < 3; ++repeat ) {
				std::string const what = describe( shape ) ;
				Data const d = make_data( rng, shape.K, shape.L, shape.P, shape.C, shape.interaction ) ;
				auto ll = make_multinomial( d, shape.K ) ;
				Eigen::Index const Q = ll->get_parameters().size() ;
				// Stops the test on a wrong size, since direct_value and the loops below index by
				// this layout.
				ASSERT_EQ( Q, ll->get_design().matrix().cols() * ( shape.K - 1 ) ) ;
				Vector const point = random_point( rng, Q, 0.5 ) ;
				ll->evaluate_at( point, 2 ) ;
				double const value = ll->get_value_of_function() ;
				Vector const gradient = ll->get_value_of_first_derivative() ;
				Matrix const hessian = ll->get_value_of_second_derivative() ;
				// ll owns its design, so direct_value reads a second one given the same levels. It
				// has the same transform, so mean centring enters both sides.
				auto design = make_design( d ) ;
				design->set_predictor_levels( d.levels, d.probabilities, d.ranges ) ;
				EXPECT_NEAR( value, direct_value( *design, d, shape.K, point ), 1e-12 * std::abs( value ) ) << what ;
				double const gradient_scale = scale_of( gradient ) ;
				double const hessian_scale = scale_of( hessian ) ;
				for( Eigen::Index q = 0; q < Q; ++q ) {
					// The truncation error of a central difference goes with h², about 1e-10 here,
					// while rounding errors are divided by 2h; a much smaller step would let
					// rounding dominate.
					double const h = 1e-5 ;
					Vector up = point, down = point ;
					up( q ) += h ;
					down( q ) -= h ;
					ll->evaluate_at( up, 1 ) ;
					double const f_up = ll->get_value_of_function() ;
					Vector const g_up = ll->get_value_of_first_derivative() ;
					ll->evaluate_at( down, 1 ) ;
					double const f_down = ll->get_value_of_function() ;
					Vector const g_down = ll->get_value_of_first_derivative() ;
					EXPECT_LE( std::abs( ( f_up - f_down ) / ( 2 * h ) - gradient( q ) ), 1e-6 * gradient_scale ) << what << ", gradient " << q ;
					// Differencing the gradient along parameter q gives column q of the Hessian,
					// so first derivatives are enough at the shifted points.
					Vector const column = ( g_up - g_down ) / ( 2 * h ) ;
					for( Eigen::Index r = 0; r < Q; ++r ) {
						EXPECT_LE( std::abs( column( r ) - hessian( r, q ) ), 1e-6 * hessian_scale ) << what << ", hessian " << r << "," << q ;
					}
				}
				EXPECT_EQ( hessian, hessian.transpose() ) << what ;
			}
		}
	}

	// With two outcomes the model is the logistic one, whose probabilities
	// are formed the same way; the sums may be taken in another order.
	TEST( MultinomialRegressionLogLikelihood, TwoOutcomesGiveTheLogisticLikelihood ) {
		std::mt19937 rng( 20240716 ) ;
		struct Case { Shape shape ; double scale ; } ;
		std::vector< Case > const cases = {
			{ { 2, 1, 0, 2, false }, 0.5 },
			{ { 2, 3, 1, 2, false }, 0.5 },
			{ { 2, 3, 2, 2, true }, 1.0 },
			{ { 2, 2, 1, 0, false }, 2.0 },
			// Linear predictors in the hundreds: probabilities at their limits.
			{ { 2, 3, 1, 1, false }, 300.0 },
		} ;
		double worst = 0 ;
		for( Case const& c: cases ) {
			std::string const what = describe( c.shape ) + " scale " + std::to_string( c.scale ) ;
			Data const d = make_data( rng, 2, c.shape.L, c.shape.P, c.shape.C, c.shape.interaction ) ;
			auto multinomial = make_multinomial( d, 2 ) ;
			auto logistic = LogisticRegressionLogLikelihood::create( make_design( d ) ) ;
			logistic->set_predictor_levels( d.levels, d.probabilities, d.ranges ) ;
			// Equal parameter tables mean that one point has the same meaning for both
			// likelihoods, which the comparisons below depend on.
			EXPECT_EQ( multinomial->identify_parameters(), logistic->identify_parameters() ) ;
			for( int repeat = 0; repeat < 4; ++repeat ) {
				Vector const point = random_point( rng, multinomial->get_parameters().size(), c.scale ) ;
				multinomial->evaluate_at( point, 2 ) ;
				logistic->evaluate_at( point, 2 ) ;
				double const value = logistic->get_value_of_function() ;
				// With an infinite value the difference would be NaN or infinite and say nothing
				// about agreement.
				ASSERT_TRUE( std::isfinite( value ) ) << what ;
				double const difference = std::abs( multinomial->get_value_of_function() - value ) / std::max( 1.0, std::abs( value ) ) ;
				EXPECT_LE( difference, 1e-13 ) << what ;
				Vector const gradient = logistic->get_value_of_first_derivative() ;
				Matrix const hessian = logistic->get_value_of_second_derivative() ;
				double const gradient_difference = ( multinomial->get_value_of_first_derivative() - gradient ).cwiseAbs().maxCoeff() / scale_of( gradient ) ;
				double const hessian_difference = ( multinomial->get_value_of_second_derivative() - hessian ).cwiseAbs().maxCoeff() / scale_of( hessian ) ;
				EXPECT_LE( gradient_difference, 1e-13 ) << what ;
				EXPECT_LE( hessian_difference, 1e-13 ) << what ;
				worst = std::max( { worst, difference, gradient_difference, hessian_difference } ) ;
			}
		}
		char text[32] ;
		// Recorded with the test result, so the margin below 1e-13 can be read even when the test
		// passes.
		std::snprintf( text, sizeof( text ), "%.3g", worst ) ;
		RecordProperty( "largest_relative_difference", text ) ;
	}

	// Three samples, one level of probability 1, outcomes 0, 1, 2, and one
	// continuous covariate.
	struct Small {
		Vector outcome ;
		Matrix covariate ;
		Small(): outcome( 4 ), covariate( 4, 1 ) {
			// Row 3 is NaN in both arrays and enters the sums just in tests whose ranges reach it.
			outcome << 0, 1, 2, NaN ;
			covariate << 1.5, -0.5, 2.0, NaN ;
		}
		// K may exceed the outcomes present: with K = 5, outcomes 3 and 4 have parameters but no
		// samples. The design has two columns, baseline and age, hence 2(K - 1) parameters.
		MultinomialRegressionLogLikelihood::UniquePtr make( int K ) const {
			return MultinomialRegressionLogLikelihood::create(
				RegressionDesign::create(
					outcome, Vector::Ones( 4 ), "y", covariate, Matrix::Ones( 4, 1 ), { "age" },
					{}, RegressionDesign::eNone, {}
				),
				K
			) ;
		}
	} ;

	TEST( MultinomialRegressionLogLikelihood, AtZeroEveryOutcomeHasProbabilityOneOverK ) {
		Small const small ;
		for( int K: { 3, 5 } ) {
			auto ll = small.make( K ) ;
			// A 1 × 0 matrix means one level with no predictors; with probability 1 the mixture is
			// a single term.
			ll->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 0, 3 ) } ) ;
			ll->evaluate_at( Vector::Zero( 2 * ( K - 1 ) ), 1 ) ;
			EXPECT_NEAR( ll->get_value_of_function(), -3 * std::log( double( K ) ), 1e-14 ) << K ;
			Vector expected( 2 * ( K - 1 ) ) ;
			for( int k = 1; k < K; ++k ) {
				double baseline = 0, age = 0 ;
				for( int n = 0; n < 3; ++n ) {
					// The derivative for outcome k sums observed minus 1/K, times the design
					// column. For K = 3 and k = 1 the residuals are -1/3, 2/3, -1/3, so baseline
					// is 0 and age is -1/2 - 1/3 - 2/3 = -3/2.
					double const residual = ( small.outcome( n ) == k ? 1.0 : 0.0 ) - 1.0 / K ;
					baseline += residual ;
					age += residual * small.covariate( n, 0 ) ;
				}
				expected( 2 * ( k - 1 ) ) = baseline ;
				expected( 2 * ( k - 1 ) + 1 ) = age ;
			}
			EXPECT_LE( ( ll->get_value_of_first_derivative() - expected ).cwiseAbs().maxCoeff(), 1e-14 ) << K ;
		}
	}

	TEST( MultinomialRegressionLogLikelihood, OneOutcomeHasNoParameters ) {
		Vector outcome = Vector::Zero( 3 ) ;
		auto ll = MultinomialRegressionLogLikelihood::create(
			RegressionDesign::create( outcome, Vector::Ones( 3 ), "y", Matrix( 3, 0 ), Matrix( 3, 0 ), {}, { "add" }, RegressionDesign::eNone, {} ),
			1
		) ;
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		Matrix probabilities( 3, 3 ) ;
		// The single outcome has probability 1 at each level, so a sample's mixture is its row
		// sum: 1, 1 and 0.3. The first two have log 0, which leaves log 0.3.
		probabilities << 0.2, 0.3, 0.5,
		                 1.0, 0.0, 0.0,
		                 0.1, 0.1, 0.1 ;
		ll->set_predictor_levels( levels, probabilities, { SampleRange( 0, 3 ) } ) ;
		EXPECT_EQ( ll->get_parameters().size(), 0 ) ;
		EXPECT_EQ( ll->identify_parameters().rows(), 0 ) ;
		ll->evaluate_at( Vector( 0 ), 2 ) ;
		EXPECT_NEAR( ll->get_value_of_function(), std::log( 0.3 ), 1e-15 ) ;
		EXPECT_EQ( ll->get_value_of_first_derivative().size(), 0 ) ;
		EXPECT_EQ( ll->get_value_of_second_derivative().size(), 0 ) ;
	}

	TEST( MultinomialRegressionLogLikelihood, OnlySamplesInTheRangesContribute ) {
		Small const small ;
		Vector point( 4 ) ;
		point << 0.3, -0.2, -0.4, 0.5 ;
		auto all = small.make( 3 ) ;
		all->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 0, 3 ) } ) ;
		all->evaluate_at( point, 2 ) ;
		// Sample 3 (NaN outcome and covariate) is outside every case; leaving
		// sample 1 out subtracts exactly its own terms.
		auto parts = small.make( 3 ) ;
		parts->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 0, 1 ), SampleRange( 2, 3 ) } ) ;
		parts->evaluate_at( point, 2 ) ;
		auto one = small.make( 3 ) ;
		one->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 1, 2 ) } ) ;
		one->evaluate_at( point, 2 ) ;
		// The ranges [0, 1), [2, 3) and [1, 2) split [0, 3) without overlap, and the
		// log-likelihood is a sum over samples, so values and derivatives must add up.
		EXPECT_NEAR( parts->get_value_of_function() + one->get_value_of_function(), all->get_value_of_function(), 1e-14 ) ;
		EXPECT_LE( ( parts->get_value_of_first_derivative() + one->get_value_of_first_derivative() - all->get_value_of_first_derivative() ).cwiseAbs().maxCoeff(), 1e-14 ) ;
		EXPECT_LE( ( parts->get_value_of_second_derivative() + one->get_value_of_second_derivative() - all->get_value_of_second_derivative() ).cwiseAbs().maxCoeff(), 1e-14 ) ;
		// No samples at all: 0 and zeros.
		for( SampleRanges const& none: { SampleRanges(), SampleRanges{ SampleRange( 0, 0 ) } } ) {
			auto empty = small.make( 3 ) ;
			empty->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), none ) ;
			empty->evaluate_at( point, 2 ) ;
			EXPECT_EQ( empty->get_value_of_function(), 0.0 ) ;
			EXPECT_TRUE( empty->get_value_of_first_derivative().isZero( 0 ) ) ;
			EXPECT_TRUE( empty->get_value_of_second_derivative().isZero( 0 ) ) ;
		}
		// A sample in the ranges with a missing outcome makes everything NaN.
		auto with_missing = small.make( 3 ) ;
		with_missing->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 2, 4 ) } ) ;
		with_missing->evaluate_at( point, 1 ) ;
		EXPECT_TRUE( std::isnan( with_missing->get_value_of_function() ) ) ;
	}

	TEST( MultinomialRegressionLogLikelihood, ExtremeLinearPredictorsStayFinite ) {
		// η of ±1000: the probabilities reach their limits without overflow; a
		// sample whose outcome then has probability e^-1000 contributes -1000
		// (its mixture underflows and is taken in logs).
		Small const small ;
		auto ll = small.make( 3 ) ;
		ll->set_predictor_levels( Matrix( 1, 0 ), Matrix::Ones( 4, 1 ), { SampleRange( 0, 3 ) } ) ;
		Vector point( 4 ) ;
		point << 1000, 0, 0, 0 ; // outcome 1 has η = 1000 for everyone
		ll->evaluate_at( point, 2 ) ;
		// Samples 0 and 2 give -1000 each and sample 1 gives log 1 = 0. Since exp( 1000 )
		// overflows a double, unscaled exponentials could not reach this.
		EXPECT_NEAR( ll->get_value_of_function(), -2000.0, 1e-9 ) ;
		EXPECT_TRUE( ll->get_value_of_first_derivative().allFinite() ) ;
		EXPECT_TRUE( ll->get_value_of_second_derivative().allFinite() ) ;
	}

	TEST( MultinomialRegressionLogLikelihood, ParametersNamesAndSummary ) {
		Small const small ;
		auto ll = small.make( 3 ) ;
		// Outcome-major: (1, baseline), (1, age), (2, baseline), (2, age).
		LogLikelihood::IntegerMatrix expected( 4, 2 ) ;
		expected << 1, 0, 1, 1, 2, 0, 2, 1 ;
		EXPECT_EQ( ll->identify_parameters(), expected ) ;
		EXPECT_EQ( ll->number_of_outcomes(), 3 ) ;
		// No naming scheme is set yet, and calling an empty std::function throws this exception.
		EXPECT_THROW( ll->get_parameter_name( 0 ), std::bad_function_call ) ;
		ll->set_parameter_naming_scheme( []( std::string const& column, int outcome ) { return column + "/y=" + std::to_string( outcome ) ; } ) ;
		std::vector< std::string > names ;
		for( std::size_t i = 0; i < 4; ++i ) {
			// Index i stands for column i % 2 of outcome 1 + i / 2, so index 3 is age for outcome
			// 2.
			names.push_back( ll->get_parameter_name( i ) ) ;
		}
		EXPECT_EQ( names, ( std::vector< std::string >{ "baseline/y=1", "age/y=1", "baseline/y=2", "age/y=2" } ) ) ;
		// The sample count is the number of rows, the NaN row included, and no ranges have been
		// set here.
		EXPECT_EQ( ll->get_summary(), "MultinomialRegressionLogLikelihood( 4 samples, 3 outcomes )" ) ;
		EXPECT_EQ( ll->get_parameters(), Vector::Zero( 4 ) ) ;
	}

	TEST( MultinomialRegressionLogLikelihood, EvaluationsFollowThePointAndTheLevels ) {
		std::mt19937 rng( 20240717 ) ;
		Data const d = make_data( rng, 3, 3, 1, 1, false ) ;
		Data other = d ;
		// Swapping two columns of probabilities gives the same levels other weights, so the sizes
		// stay the same while the value changes.
		other.probabilities.col( 0 ).swap( other.probabilities.col( 2 ) ) ;
		auto ll = make_multinomial( d, 3 ) ;
		auto fresh = make_multinomial( d, 3 ) ;
		auto fresh_other = make_multinomial( other, 3 ) ;
		Vector const a = random_point( rng, ll->get_parameters().size(), 0.5 ) ;
		Vector const b = random_point( rng, ll->get_parameters().size(), 0.5 ) ;
		// Value only at b after everything at a; then the derivatives at b.
		ll->evaluate_at( a, 2 ) ;
		// Each of these calls asks for one order more at the same point. Derivatives left over
		// from a must not be returned for b, which the comparison with fresh would show.
		ll->evaluate_at( b, 0 ) ;
		ll->evaluate_at( b, 1 ) ;
		ll->evaluate_at( b, 2 ) ;
		fresh->evaluate_at( b, 2 ) ;
		EXPECT_EQ( ll->get_parameters(), b ) ;
		EXPECT_EQ( ll->get_value_of_function(), fresh->get_value_of_function() ) ;
		EXPECT_EQ( ll->get_value_of_first_derivative(), fresh->get_value_of_first_derivative() ) ;
		EXPECT_EQ( ll->get_value_of_second_derivative(), fresh->get_value_of_second_derivative() ) ;
		// New levels: the same point is evaluated afresh.
		ll->set_predictor_levels( other.levels, other.probabilities, other.ranges ) ;
		ll->evaluate_at( b, 2 ) ;
		fresh_other->evaluate_at( b, 2 ) ;
		EXPECT_EQ( ll->get_value_of_function(), fresh_other->get_value_of_function() ) ;
		EXPECT_EQ( ll->get_value_of_second_derivative(), fresh_other->get_value_of_second_derivative() ) ;
		// Backs up the two checks before it: if the swap made no difference, results kept from the
		// old levels would pass them too.
		EXPECT_NE( ll->get_value_of_function(), fresh->get_value_of_function() ) ;
		// A point holding NaN is never taken as the current one.
		Vector with_nan = b ;
		with_nan( 0 ) = NaN ;
		ll->evaluate_at( with_nan, 0 ) ;
		EXPECT_TRUE( std::isnan( ll->get_value_of_function() ) ) ;
		ll->evaluate_at( b, 0 ) ;
		EXPECT_EQ( ll->get_value_of_function(), fresh_other->get_value_of_function() ) ;
	}
}
