#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include <Eigen/LU>
#include "newml/CholeskyStepper.hpp"
#include "ridar/NewtonRaphson.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "../../ridar/tests/reference/logistic_reference.hpp"
#include "../../ridar/tests/likelihood_test_names.hpp"

using namespace likelihood_testing ;

namespace {
	typedef core::impl::CholeskyStepper< LogLikelihood > Stepper ;

	// The hard-called reference data: design (1, genotype, c1, c2), each
	// sample certain of its genotype's level.
	LogLikelihood::UniquePtr reference_likelihood() {
		using namespace logistic_reference ;
		Matrix covariates( N, 2 ) ;
		covariates.col( 0 ) = vec( c1, N ) ;
		covariates.col( 1 ) = vec( c2, N ) ;
		LogLikelihood::UniquePtr ll = LogisticRegressionLogLikelihood::create(
			RegressionDesign::create(
				vec( outcome, N ), Vector::Ones( N ), "y",
				covariates, Matrix::Ones( N, 2 ), { "c1", "c2" },
				{ "add" }, RegressionDesign::eNone, {}
			)
		) ;
		Matrix probabilities = Matrix::Zero( N, 3 ) ;
		for( int i = 0; i < N; ++i ) {
			probabilities( i, int( genotype[i] ) ) = 1.0 ;
		}
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		ll->set_predictor_levels( levels, probabilities, { SampleRange( 0, N ) } ) ;
		return ll ;
	}

	struct Fit {
		Vector point ;
		int iterations ;
		double target ;
		bool converged ;
	} ;

	Fit fit( LogLikelihood& ll, Vector const& start, double tolerance, int limit, ruvuzezezo::OstreamTee* log = 0, int minimum_steps = 0 ) {
		Stepper stepper( tolerance, limit, log, minimum_steps ) ;
		Fit result ;
		result.point = ridar::find_maximum_by_modified_newton_raphson_with_line_search( ll, start, stepper, 0.1 ) ;
		result.iterations = stepper.iteration() ;
		result.target = stepper.target_loglikelihood() ;
		result.converged = stepper.converged() ;
		return result ;
	}

	TEST( CholeskyStepper, LogisticFitReproducesTheMaximumLikelihoodEstimate ) {
		using namespace logistic_reference ;
		for( double tolerance: { 1e-10, 0.001 } ) {
			LogLikelihood::UniquePtr ll = reference_likelihood() ;
			Fit const result = fit( *ll, Vector::Zero( 4 ), tolerance, 20 ) ;
			EXPECT_LT( result.iterations, 20 ) ;
			// Left evaluated with both derivatives at the returned point.
			EXPECT_EQ( ll->get_parameters(), result.point ) ;
			LogLikelihood::UniquePtr fresh = reference_likelihood() ;
			fresh->evaluate_at( result.point, 2 ) ;
			EXPECT_EQ( ll->get_value_of_function(), fresh->get_value_of_function() ) ;
			EXPECT_EQ( ll->get_value_of_first_derivative(), fresh->get_value_of_first_derivative() ) ;
			EXPECT_EQ( ll->get_value_of_second_derivative(), fresh->get_value_of_second_derivative() ) ;

			if( tolerance < 1e-6 ) {
				Matrix const covariance = ( -ll->get_value_of_second_derivative() ).inverse() ;
				for( int k = 0; k < 4; ++k ) {
					EXPECT_NEAR( result.point( k ), alternative_mle[k], 1e-6 ) << "estimate " << k ;
					EXPECT_NEAR( std::sqrt( covariance( k, k ) ), alternative_se[k], 1e-6 ) << "standard error " << k ;
				}
				EXPECT_NEAR( ll->get_value_of_function(), alternative_loglikelihood, 1e-9 ) ;
			} else {
				// The default tolerance already gives the estimate to a small
				// fraction of its standard error.
				for( int k = 0; k < 4; ++k ) {
					EXPECT_NEAR( result.point( k ), alternative_mle[k], 1e-3 * alternative_se[k] ) << "estimate " << k ;
				}
			}
		}
	}

	TEST( CholeskyStepper, IterationCountingAndTheLimit ) {
		LogLikelihood::UniquePtr ll = reference_likelihood() ;
		Fit const full = fit( *ll, Vector::Zero( 4 ), 1e-10, 20 ) ;
		ASSERT_GE( full.iterations, 3 ) ;
		EXPECT_EQ( full.target, full.target ) ; // a number

		struct Case { char const* name ; Vector start ; int limit ; int iterations ; bool moved ; } ;
		std::vector< Case > const cases = {
			{ "start at the maximum", full.point, 20, 0, false },
			{ "limit 0 at the maximum", full.point, 0, 0, false },
			{ "limit 0 elsewhere", Vector::Zero( 4 ), 0, 0, false },
			{ "limit 2", Vector::Zero( 4 ), 2, 2, true },
			{ "limit just enough", Vector::Zero( 4 ), full.iterations + 1, full.iterations, true },
			{ "limit one short", Vector::Zero( 4 ), full.iterations, full.iterations, true },
		} ;
		for( Case const& c: cases ) {
			LogLikelihood::UniquePtr model = reference_likelihood() ;
			Fit const result = fit( *model, c.start, 1e-10, c.limit ) ;
			EXPECT_EQ( result.iterations, c.iterations ) << c.name ;
			EXPECT_EQ( result.point != c.start, c.moved ) << c.name ;
		}
		// With a limit of 2 exactly two steps were taken: the same point as
		// the third point of the unlimited run's path.
		LogLikelihood::UniquePtr two = reference_likelihood() ;
		Fit const limited = fit( *two, Vector::Zero( 4 ), 1e-10, 2 ) ;
		EXPECT_NE( limited.point, full.point ) ;
		EXPECT_TRUE( std::isfinite( limited.target ) ) ;
	}

	// A start whose decrement is below the tolerance but which is not the
	// maximum (the genetic effect at 0 where the score is small): with no
	// minimum the start is the result, with one step the point moves to the
	// maximum; the limit still stops the fit, and a point that converges at
	// the limit has converged.
	TEST( CholeskyStepper, AMinimumStepMovesAStartThatMeetsTheTolerance ) {
		LogLikelihood::UniquePtr ll = reference_likelihood() ;
		Fit const full = fit( *ll, Vector::Zero( 4 ), 1e-12, 50 ) ;
		ASSERT_TRUE( full.converged ) ;
		// The maximum with the genetic effect (parameter 1) moved by a
		// small amount: the decrement there is about its square over its
		// variance.
		Vector start = full.point ;
		start( 1 ) += 0.01 ;
		double const tolerance = 1e-2 ;
		struct Case { char const* name ; int limit ; int minimum ; int iterations ; bool converged ; bool moved ; } const cases[] = {
			{ "no minimum", 20, 0, 0, true, false },
			{ "one step", 20, 1, 1, true, true },
			{ "one step at the limit", 1, 1, 1, true, true },
			{ "no step allowed", 0, 1, 0, false, false },
			{ "no step allowed, no minimum", 0, 0, 0, true, false },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			LogLikelihood::UniquePtr model = reference_likelihood() ;
			Fit const result = fit( *model, start, tolerance, c.limit, 0, c.minimum ) ;
			EXPECT_EQ( result.iterations, c.iterations ) ;
			EXPECT_EQ( result.converged, c.converged ) ;
			EXPECT_EQ( result.point != start, c.moved ) ;
			if( c.moved ) {
				// One Newton step from so near lands on the maximum to within
				// the square of the distance.
				EXPECT_NEAR( result.point( 1 ), full.point( 1 ), 1e-4 ) ;
				EXPECT_LT( std::abs( result.point( 1 ) - full.point( 1 ) ), 0.01 * 0.01 ) ;
			}
		}
	}

	// f(x) = -½ (x - m)ᵀ A (x - m), its value optionally replaced.
	struct Quadratic {
		typedef Eigen::VectorXd Vector ;
		typedef Eigen::MatrixXd Matrix ;
		Matrix A ;
		Vector m ;
		Vector current ;
		double value_override = std::numeric_limits< double >::quiet_NaN() ;
		int evaluations = 0 ;

		void evaluate_at( Vector const& point, int ) {
			current = point ;
			++evaluations ;
		}
		double get_value_of_function() const {
			if( !std::isnan( value_override ) ) {
				return value_override ;
			}
			Vector const d = current - m ;
			return 0.0 - 0.5 * d.dot( A * d ) ;
		}
		Vector get_value_of_first_derivative() const { return A * ( m - current ) ; }
		Matrix get_value_of_second_derivative() const { return -A ; }
	} ;

	Quadratic two_dimensional() {
		Quadratic f ;
		f.A = Matrix( 2, 2 ) ;
		f.A << 2, 1,
		       1, 4 ;
		f.m = Vector( 2 ) ;
		f.m << 3, 2 ;
		return f ;
	}

	TEST( CholeskyStepper, ConvergenceNeedsBothStrictConditions ) {
		// One dimension, a = 1, m = 0: at x the decrement g·h is x².
		Quadratic f ;
		f.A = Matrix::Ones( 1, 1 ) ;
		f.m = Vector::Zero( 1 ) ;
		double const tolerance = 0.25 ;
		Vector h ;
		struct Case { double x ; bool converged ; } ;
		for( Case const c: { Case{ 0.5, false }, Case{ 0.4999, true }, Case{ 0.0, true } } ) {
			core::impl::CholeskyStepper< Quadratic > stepper( tolerance, 10, 0 ) ;
			EXPECT_EQ( stepper.step( f, Vector::Constant( 1, c.x ), &h ), !c.converged ) << "x = " << c.x ;
		}
		// After a step from a point of value -2 the target is -2: a point with
		// a tiny decrement converges only if its value exceeds -2 - tolerance.
		for( double value: { -2.0 - tolerance, std::nextafter( -2.0 - tolerance, 0.0 ) } ) {
			core::impl::CholeskyStepper< Quadratic > stepper( tolerance, 10, 0 ) ;
			f.value_override = -2.0 ;
			ASSERT_TRUE( stepper.step( f, Vector::Constant( 1, 2.0 ), &h ) ) ;
			EXPECT_EQ( stepper.target_loglikelihood(), -2.0 ) ;
			EXPECT_EQ( h( 0 ), -2.0 ) ;
			f.value_override = value ;
			bool const stepped = stepper.step( f, Vector::Constant( 1, 0.01 ), &h ) ;
			EXPECT_EQ( stepped, value == -2.0 - tolerance ) << value ;
			EXPECT_EQ( stepper.iteration(), 1 ) ;
			// The target only grows.
			EXPECT_EQ( stepper.target_loglikelihood(), -2.0 ) ;
			f.value_override = std::numeric_limits< double >::quiet_NaN() ;
		}
	}

	TEST( CholeskyStepper, QuadraticNeedsOneFullStep ) {
		Quadratic f = two_dimensional() ;
		core::impl::CholeskyStepper< Quadratic > stepper( 1e-8, 10, 0 ) ;
		Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, Vector::Ones( 2 ), stepper, 0.1 ) ;
		EXPECT_EQ( result, f.m ) ;
		EXPECT_EQ( stepper.iteration(), 1 ) ;
		// start (1), step (2), trial, taken point (1), step (2)
		EXPECT_EQ( f.evaluations, 5 ) ;
	}

	TEST( CholeskyStepper, WithAMetricAStepWhereTheInformationIsNotPositiveIsTheSameInAnyCoordinates ) {
		// f = -½ (x - m)ᵀ A (x - m) with A indefinite (a saddle), and a
		// metric G. In coordinates y with x = T y, A and G become Tᵀ A T and
		// Tᵀ G T: the step from y0 = T⁻¹ x0 must be T⁻¹ of the step from
		// x0, and an ascent. Relative to G = 1, A has eigenvalues 2, -0.5,
		// 1: the step divides the gradient by them shifted by twice the
		// most negative's magnitude, 3, 0.5, 2.
		Quadratic f ;
		f.A = Matrix( 3, 3 ) ;
		f.A << 2, 0, 0,
		       0, -0.5, 0,
		       0, 0, 1 ;
		f.m = Vector( 3 ) ;
		f.m << 1, 0.2, -4 ;
		Matrix const G = Matrix::Identity( 3, 3 ) ;
		Vector const x0 = Vector::Zero( 3 ) ;
		Vector h ;
		{
			core::impl::CholeskyStepper< Quadratic > stepper( 1e-8, 10, 0 ) ;
			stepper.use_metric( [&]() { return G ; } ) ;
			ASSERT_TRUE( stepper.step( f, x0, &h ) ) ;
			// g = A (m - x0) = ( 2, -0.1, -4 ): 2 / 3, -0.1 / 0.5, -4 / 2.
			EXPECT_NEAR( h( 0 ), 2.0 / 3.0, 1e-12 ) ;
			EXPECT_NEAR( h( 1 ), -0.2, 1e-12 ) ;
			EXPECT_NEAR( h( 2 ), -2.0, 1e-12 ) ;
		}
		struct Case { char const* name ; Matrix T ; } ;
		Matrix mixing( 3, 3 ) ;
		mixing << 1, 0, 0,
		          -1, 1, 0,
		          -1, 0, 1 ;
		Matrix scaling( 3, 3 ) ;
		scaling << 0, 3, 0,
		           0.5, 0, 0,
		           0, 1, -2 ;
		for( Case const& c: { Case{ "contrasts against another baseline", mixing }, Case{ "permuted and scaled", scaling } } ) {
			SCOPED_TRACE( c.name ) ;
			Quadratic g ;
			g.A = c.T.transpose() * f.A * c.T ;
			g.m = c.T.lu().solve( f.m ) ;
			Matrix const metric = c.T.transpose() * G * c.T ;
			core::impl::CholeskyStepper< Quadratic > stepper( 1e-8, 10, 0 ) ;
			stepper.use_metric( [&]() { return metric ; } ) ;
			Vector k ;
			ASSERT_TRUE( stepper.step( g, Vector( c.T.lu().solve( x0 ) ), &k ) ) ;
			Vector const back = c.T * k ;
			for( int i = 0; i < 3; ++i ) {
				EXPECT_NEAR( back( i ), h( i ), 1e-10 ) << i ;
			}
			EXPECT_GT( g.get_value_of_first_derivative().dot( k ), 0.0 ) ;
		}
	}

	TEST( CholeskyStepper, DebugBlockIsWrittenToEveryStreamOfTheTee ) {
		Quadratic f = two_dimensional() ;
		std::ostringstream screen, log ;
		ruvuzezezo::OstreamTee tee ;
		tee.add_stream( "screen", screen ) ;
		tee.add_stream( "log", log ) ;
		core::impl::CholeskyStepper< Quadratic > stepper( 0.001, 10, &tee ) ;
		Vector h ;
		ASSERT_TRUE( stepper.step( f, Vector::Ones( 2 ), &h ) ) ;
		// -H = [[2, 1], [1, 4]]: pivot 4 first, then L = [[1, 0], [1/4, 1]],
		// D = (4, 7/4), no correction; the step is m - x = (2, 1).
		std::string const expected =
			"Iteration: 0; tolerance = 0.001:\n"
			"point: 1 1\n"
			"target ll: -inf, ll: -8\n"
			"first derivative: 5 6\n"
			"second derivative:\n"
			"-2 -1\n"
			"-1 -4\n"
			"matrixL:    1    0\n"
			"0.25    1.\n"
			"next step: 2 1\n"
			"converged: 0.\n" ;
		EXPECT_EQ( screen.str(), expected ) ;
		EXPECT_EQ( log.str(), expected ) ;
		// At the maximum: converged, with the target of the first call.
		screen.str( "" ) ;
		EXPECT_FALSE( stepper.step( f, f.m, &h ) ) ;
		EXPECT_EQ(
			screen.str(),
			"Iteration: 1; tolerance = 0.001:\n"
			"point: 3 2\n"
			"target ll: -8, ll: 0\n"
			"first derivative: 0 0\n"
			"second derivative:\n"
			"-2 -1\n"
			"-1 -4\n"
			"matrixL:    1    0\n"
			"0.25    1.\n"
			"next step: 0 0\n"
			"converged: 1.\n"
		) ;
	}

	// f(x) = -sqrt(1 + x²), the maximum at 0 where the curvature is -1; far
	// out it is nearly linear, so that a Newton step, -x(1 + x²), lands far
	// past the maximum on the other side.
	struct Hyperbola {
		typedef Eigen::VectorXd Vector ;
		typedef Eigen::MatrixXd Matrix ;
		double x = 0 ;
		void evaluate_at( Vector const& point, int ) { x = point( 0 ) ; }
		double get_value_of_function() const { return -std::sqrt( 1 + x * x ) ; }
		Vector get_value_of_first_derivative() const { return Vector::Constant( 1, -x / std::sqrt( 1 + x * x ) ) ; }
		Matrix get_value_of_second_derivative() const { return Matrix::Constant( 1, 1, -1 / std::pow( 1 + x * x, 1.5 ) ) ; }
	} ;

	// A step so long that the line search rejects every length it tries
	// (from 10 the step is -1010: even 0.875^17 of it lands at -94) is not
	// handed out again unchanged, which would be rejected again to the
	// limit: it is shortened further until a length is taken, and the fit
	// reaches the maximum. Starts the search accepts at once take the same
	// path as before.
	TEST( CholeskyStepper, AStepTheLineSearchRejectsIsShortenedUntilOneIsTaken ) {
		struct Case { double start ; int most_iterations ; } ;
		for( Case const c: { Case{ 10.0, 40 }, Case{ -40.0, 40 }, Case{ 0.5, 4 } } ) {
			SCOPED_TRACE( c.start ) ;
			Hyperbola f ;
			core::impl::CholeskyStepper< Hyperbola > stepper( 1e-10, 50, 0 ) ;
			Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, Vector::Constant( 1, c.start ), stepper, 0.1 ) ;
			EXPECT_TRUE( stepper.converged() ) ;
			EXPECT_LE( stepper.iteration(), c.most_iterations ) ;
			EXPECT_NEAR( result( 0 ), 0.0, 1e-5 ) ;
		}
		// The shortening is for a step proposed again from the same point:
		// from another point the step is Newton's in full.
		Hyperbola f ;
		core::impl::CholeskyStepper< Hyperbola > stepper( 1e-10, 50, 0 ) ;
		Vector h ;
		Vector const start = Vector::Constant( 1, 10.0 ) ;
		ASSERT_TRUE( stepper.step( f, start, &h ) ) ;
		EXPECT_DOUBLE_EQ( h( 0 ), -1010.0 ) ;
		ASSERT_TRUE( stepper.step( f, start, &h ) ) ;
		EXPECT_DOUBLE_EQ( h( 0 ), -1010.0 * std::pow( 0.875, 18 ) ) ;
		ASSERT_TRUE( stepper.step( f, Vector::Constant( 1, 1.0 ), &h ) ) ;
		EXPECT_DOUBLE_EQ( h( 0 ), -2.0 ) ;
	}
}
