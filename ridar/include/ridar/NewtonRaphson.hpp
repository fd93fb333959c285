#ifndef RIDAR_NEWTON_RAPHSON_HPP
#define RIDAR_NEWTON_RAPHSON_HPP

#include <cmath>

namespace ridar {
	namespace impl {
		template< typename Vector >
		double largest_magnitude( Vector const& v ) {
			return ( v.size() == 0 ) ? 0.0 : v.cwiseAbs().maxCoeff() ;
		}
	}

	// Maximises the function from the start point. The stepper proposes each
	// step and decides when to stop (Stepper::step( function, point, &step )
	// returns false); each proposed step h is then shortened by a backtracking
	// line search over the lengths 1, 0.875, ..., 0.875^17:
	//  - an ordinary step is taken at the first length λ whose increase beats
	//    c·λ·(g·h);
	//  - a flat step, one whose predicted increase g·h is negligible relative to
	//    the value (or not a number), is taken at the first length where the
	//    largest gradient component shrinks and the value falls by no more
	//    than a relative 2.22e-10;
	//  - the search gives up, leaving the point where it was, after 18 rejected
	//    lengths or at once when a trial value equals the current value exactly.
	// On return the function was last evaluated, with two derivatives, at the
	// returned point (the stepper's final evaluation).
	template< typename Function, typename Stepper >
	typename Function::Vector find_maximum_by_modified_newton_raphson_with_line_search(
		Function& function,
		typename Function::Vector point,
		Stepper& stepper,
		double c
	) {
		typedef typename Function::Vector Vector ;
		double const flat_ratio = 2.220446049250313e-15 ;
		double const flat_relative_decrease = -2.220446049250313e-10 ;
		double const shrink = 0.875 ;
		int const maximum_tries = 18 ;

		function.evaluate_at( point, 1 ) ;
		Vector h ;
		Vector trial ;
		while( stepper.step( function, point, &h ) ) {
			double const f0 = function.get_value_of_function() ;
			Vector const g = function.get_value_of_first_derivative() ;
			double const q = g.dot( h ) ;
			double const r = q / std::abs( f0 ) ;
			double const G0 = impl::largest_magnitude( g ) ;
			bool const flat = !( r > flat_ratio ) ;
			int const derivatives = flat ? 1 : 0 ;

			double lambda = 1.0 ;
			int tries = maximum_tries ;
			trial = point + h ;
			function.evaluate_at( trial, derivatives ) ;
			while( true ) {
				double const f = function.get_value_of_function() ;
				bool accept ;
				if( flat ) {
					double const G1 = impl::largest_magnitude( function.get_value_of_first_derivative() ) ;
					accept = ( G1 < G0 ) && ( ( f - f0 ) / std::abs( f0 ) > flat_relative_decrease ) ;
				} else {
					accept = ( c * lambda * q < f - f0 ) ;
				}
				if( accept ) {
					break ;
				}
				lambda *= shrink ;
				if( f - f0 == 0.0 || --tries == 0 ) {
					lambda = 0.0 ;
					break ;
				}
				trial = point + lambda * h ;
				function.evaluate_at( trial, derivatives ) ;
			}
			if( lambda != 0.0 ) {
				point += lambda * h ;
			}
			function.evaluate_at( point, 1 ) ;
		}
		return point ;
	}
}

#endif
