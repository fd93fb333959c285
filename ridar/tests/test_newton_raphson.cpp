#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/NewtonRaphson.hpp"

namespace {
	typedef Eigen::VectorXd Vector ;
	typedef Eigen::MatrixXd Matrix ;

	// A function given by its value and gradient, recording every evaluation.
	struct ScriptedFunction {
		typedef Eigen::VectorXd Vector ;
		typedef Eigen::MatrixXd Matrix ;
		std::function< double( Vector const& ) > value ;
		std::function< Vector( Vector const& ) > gradient ;
		std::vector< std::pair< Vector, int > > calls ;
		Vector current ;

		void evaluate_at( Vector const& point, int number_of_derivatives ) {
			calls.push_back( std::make_pair( point, number_of_derivatives ) ) ;
			current = point ;
		}
		double get_value_of_function() const { return value( current ) ; }
		Vector get_value_of_first_derivative() const { return gradient( current ) ; }
		Matrix get_value_of_second_derivative() const { return -Matrix::Identity( current.size(), current.size() ) ; }
	} ;

	// Hands out the given steps in order, then stops.
	struct ScriptedStepper {
		std::vector< Vector > steps ;
		std::vector< Vector > points ;
		bool step( ScriptedFunction& function, Vector const& point, Vector* result ) {
			function.evaluate_at( point, 2 ) ;
			points.push_back( point ) ;
			if( points.size() > steps.size() ) {
				return false ;
			}
			*result = steps[ points.size() - 1 ] ;
			return true ;
		}
	} ;

	Vector v1( double x ) {
		return Vector::Constant( 1, x ) ;
	}

	// The trial evaluations of the first line search: the calls after the
	// stepper's first evaluation up to the evaluation of the point taken.
	std::vector< std::pair< double, int > > trials( ScriptedFunction const& f ) {
		std::vector< std::pair< double, int > > result ;
		// calls: [0] start (1), [1] stepper (2), trials..., then the taken point (1), then stepper (2)
		for( std::size_t k = 2; k + 2 < f.calls.size(); ++k ) {
			result.push_back( std::make_pair( f.calls[k].first( 0 ), f.calls[k].second ) ) ;
		}
		return result ;
	}

	TEST( NewtonRaphson, FullStepOfAQuadraticIsTaken ) {
		ScriptedFunction f ;
		f.value = []( Vector const& x ) { return -( x( 0 ) - 1 ) * ( x( 0 ) - 1 ) ; } ;
		f.gradient = []( Vector const& x ) { return v1( -2 * ( x( 0 ) - 1 ) ) ; } ;
		ScriptedStepper stepper ;
		stepper.steps = { v1( 1.0 ) } ;
		Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.1 ) ;
		EXPECT_EQ( result( 0 ), 1.0 ) ;
		std::vector< std::pair< double, int > > calls ;
		for( auto const& call: f.calls ) {
			calls.push_back( std::make_pair( call.first( 0 ), call.second ) ) ;
		}
		// start, stepper, trial (no derivatives), taken point, stepper again
		EXPECT_EQ( calls, ( std::vector< std::pair< double, int > >{ { 0, 1 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 } } ) ) ;
	}

	// f0 = -2 at 0, gradient 1, step 1 (so q = 1); the value elsewhere is scripted.
	ScriptedFunction scripted_values( std::function< double( double ) > value_at ) {
		ScriptedFunction f ;
		f.value = [value_at]( Vector const& x ) { return x( 0 ) == 0 ? -2.0 : value_at( x( 0 ) ) ; } ;
		f.gradient = []( Vector const& ) { return v1( 1.0 ) ; } ;
		return f ;
	}

	TEST( NewtonRaphson, SufficientIncreaseIsStrict ) {
		// With c = 0.125: at λ = 1 the increase equals c·λ·q exactly and is
		// refused; at λ = 0.875 any increase above 0.109375 is taken.
		ScriptedFunction f = scripted_values( []( double ) { return -2.0 + 0.125 ; } ) ;
		ScriptedStepper stepper ;
		stepper.steps = { v1( 1.0 ) } ;
		Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.125 ) ;
		EXPECT_EQ( trials( f ), ( std::vector< std::pair< double, int > >{ { 1.0, 0 }, { 0.875, 0 } } ) ) ;
		EXPECT_EQ( result( 0 ), 0.875 ) ;
	}

	TEST( NewtonRaphson, ATrialEqualToTheCurrentValueEndsTheSearchAtOnce ) {
		ScriptedFunction f = scripted_values( []( double ) { return -2.0 ; } ) ;
		ScriptedStepper stepper ;
		stepper.steps = { v1( 1.0 ) } ;
		Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.1 ) ;
		EXPECT_EQ( trials( f ), ( std::vector< std::pair< double, int > >{ { 1.0, 0 } } ) ) ;
		EXPECT_EQ( result( 0 ), 0.0 ) ;
		EXPECT_EQ( stepper.points.size(), 2u ) ;
		EXPECT_EQ( stepper.points[1]( 0 ), 0.0 ) ;
	}

	TEST( NewtonRaphson, EighteenRejectedLengthsLeaveThePointWhereItWas ) {
		ScriptedFunction f = scripted_values( []( double ) { return -3.0 ; } ) ;
		ScriptedStepper stepper ;
		stepper.steps = { v1( 1.0 ) } ;
		Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.1 ) ;
		std::vector< std::pair< double, int > > expected ;
		double lambda = 1.0 ;
		for( int k = 0; k < 18; ++k ) {
			expected.push_back( std::make_pair( lambda, 0 ) ) ;
			lambda *= 0.875 ;
		}
		EXPECT_EQ( trials( f ), expected ) ;
		EXPECT_EQ( result( 0 ), 0.0 ) ;
	}

	TEST( NewtonRaphson, FlatStepsAreJudgedByTheGradient ) {
		// |f0| = 1e20 and q = 1e-6: r is far below 2.22e-15, so the step is flat
		// and every trial is evaluated with its gradient.
		struct Case {
			char const* name ;
			double relative_change ; // (f - f0) / |f0| at every trial
			double trial_gradient ;  // at every trial; the gradient at 0 is 1e-3
			bool taken ;
		} ;
		std::vector< Case > const cases = {
			{ "smaller gradient, tiny decrease", -2e-10, 5e-4, true },
			{ "smaller gradient, increase", 1e-12, 5e-4, true },
			{ "smaller gradient, decrease too large", -3e-10, 5e-4, false },
			{ "gradient not smaller", 1e-12, 1e-3, false },
		} ;
		for( Case const& c: cases ) {
			ScriptedFunction f ;
			double const f0 = -1e20 ;
			f.value = [&]( Vector const& x ) { return x( 0 ) == 0 ? f0 : f0 + c.relative_change * 1e20 ; } ;
			f.gradient = [&]( Vector const& x ) { return v1( x( 0 ) == 0 ? 1e-3 : c.trial_gradient ) ; } ;
			ScriptedStepper stepper ;
			stepper.steps = { v1( 1e-3 ) } ;
			Vector const result = ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.1 ) ;
			std::vector< std::pair< double, int > > const t = trials( f ) ;
			ASSERT_FALSE( t.empty() ) << c.name ;
			EXPECT_EQ( t[0], std::make_pair( 1e-3, 1 ) ) << c.name ;
			if( c.taken ) {
				EXPECT_EQ( t.size(), 1u ) << c.name ;
				EXPECT_EQ( result( 0 ), 1e-3 ) << c.name ;
			} else {
				EXPECT_EQ( t.size(), 18u ) << c.name ;
				EXPECT_EQ( result( 0 ), 0.0 ) << c.name ;
			}
		}
	}

	TEST( NewtonRaphson, ZeroValueDecidesFlatnessByTheDecrement ) {
		// f0 = 0: with q > 0 the ratio is +inf (not flat, trial without
		// derivatives); with q = 0 it is not a number (flat, trial with one).
		for( double gradient: { 1.0, 0.0 } ) {
			ScriptedFunction f ;
			f.value = []( Vector const& x ) { return x( 0 ) == 0 ? 0.0 : 1.0 ; } ;
			f.gradient = [gradient]( Vector const& x ) { return v1( x( 0 ) == 0 ? gradient : -1.0 ) ; } ;
			ScriptedStepper stepper ;
			stepper.steps = { v1( 1.0 ) } ;
			ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, v1( 0.0 ), stepper, 0.1 ) ;
			ASSERT_GE( f.calls.size(), 3u ) ;
			EXPECT_EQ( f.calls[2].second, gradient > 0 ? 0 : 1 ) << "gradient " << gradient ;
		}
	}

	TEST( NewtonRaphson, AStartPointTheStepperAcceptsIsReturnedUnchanged ) {
		ScriptedFunction f ;
		f.value = []( Vector const& ) { return 0.0 ; } ;
		f.gradient = []( Vector const& ) { return Vector::Zero( 2 ) ; } ;
		ScriptedStepper stepper ;
		Vector start( 2 ) ;
		start << 0.25, -4 ;
		EXPECT_EQ( ridar::find_maximum_by_modified_newton_raphson_with_line_search( f, start, stepper, 0.1 ), start ) ;
		ASSERT_EQ( f.calls.size(), 2u ) ;
		EXPECT_EQ( f.calls.back().second, 2 ) ;
	}
}
