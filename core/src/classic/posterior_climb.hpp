#ifndef CORE_CLASSIC_POSTERIOR_CLIMB_HPP
#define CORE_CLASSIC_POSTERIOR_CLIMB_HPP

// The climb of the Bayesian fits to a mode of their log posterior: steps
// that never lower it. A full Newton step is taken wherever it does not
// lower the objective, as a plain Newton fit takes it; otherwise the step is
// halved until it does not. A posterior whose curvature is not that of a
// maximum (a t prior curves the wrong way in its tails) gets a step that
// rises: Newton's on the information with its diagonal raised.

#include <algorithm>
#include <cmath>

namespace core {
	namespace posterior_climb {
		// How a climb ended: the objective where it stopped, and whether it
		// stopped at a mode.
		struct Climbed {
			double value ;
			bool at_mode ;
		} ;

		// The halvings of a step before the climb gives up on it.
		int const halvings = 40 ;
		// The relative change of the objective that is taken for rounding.
		double const rounding = 1e-12 ;
		// A climb is at the mode where Newton's step from a curvature that
		// is a maximum's promises a rise (s' I^-1 s, twice the rise of the
		// quadratic approximation) of at most this: the objective, and the
		// curvature that Laplace's method reads there, are then the mode's
		// to rounding. A step changing the objective by the change limit
		// can leave both short of it where the posterior is far from
		// quadratic (a mode far out on a flat likelihood).
		double const resting_rise = 1e-6 ;

		// Climbs from `theta` (p values), where the objective is `current`.
		// `first` is the value the first change is measured from (the caller's
		// start, which may be a different quantity than `current`).
		// `direction( iteration, theta, step, rise, newton )` proposes a
		// step from theta (false where it can make none), its predicted rise
		// into *rise and into *newton whether it is Newton's own, from a
		// curvature that is a maximum's; `value( theta )` gives the
		// objective at theta (its last call is at the theta left). `trial`
		// holds p values. The climb ends at the mode (see resting_rise); at
		// its iteration limit it is taken to be there where its last step
		// was whole and changed the objective by at most `change_limit` (or
		// Newton's step promised no more).
		template< typename Direction, typename Value >
		Climbed climb(
			double* theta, int p, double current, double first, double change_limit, int iterations,
			double* step, double* trial, Direction&& direction, Value&& value
		) {
			double reported = first ;
			bool near = false ;
			for( int iteration = 0; iteration < iterations; ++iteration ) {
				double rise = 0 ;
				bool newton = false ;
				if( !direction( iteration, theta, step, &rise, &newton ) ) {
					return { current, false } ;
				}
				bool const resting = newton && std::fabs( rise ) <= resting_rise ;
				double t = 1.0 ;
				bool moved = false ;
				double next = current ;
				for( int h = 0; h <= halvings; ++h, t *= 0.5 ) {
					for( int a = 0; a < p; ++a ) {
						trial[a] = theta[a] + t * step[a] ;
					}
					next = value( trial ) ;
					// A fall within the rounding of the sums is no fall.
					if( next >= current - rounding * ( 1.0 + std::fabs( current ) ) ) {
						moved = true ;
						break ;
					}
					if( resting ) {
						break ;
					}
				}
				if( !moved ) {
					// No step rises: at the mode if Newton's step promised
					// no more than the change limit.
					for( int a = 0; a < p; ++a ) {
						trial[a] = theta[a] ;
					}
					value( theta ) ;
					return { current, newton && std::fabs( rise ) <= change_limit } ;
				}
				for( int a = 0; a < p; ++a ) {
					theta[a] = trial[a] ;
				}
				double const change = std::fabs( next - reported ) ;
				reported = next ;
				current = next ;
				if( resting ) {
					return { current, true } ;
				}
				// A halved step that changes little is no sign of a mode unless
				// Newton's step promised little more.
				near = change <= change_limit && ( t == 1.0 || std::fabs( rise ) <= change_limit ) ;
			}
			return { current, near } ;
		}

		// A t prior's posterior can have several modes, near the prior's
		// centre and on the likelihood's side. Given the first climb's
		// result `fit` (its parameters in theta), climbs again from where
		// each of `starts` other climbs ends (`climb_wide( start )`, a climb
		// under a wide prior from the fit's own start, leaving its end in
		// theta) and keeps the highest mode: the earlier where two are
		// within the change limit (the same mode, met from two sides).
		// theta then holds the mode kept, evaluated last by `value`; `best`
		// holds p values.
		template< typename ClimbWide, typename ClimbFromHere, typename Value >
		Climbed highest_of_modes(
			Climbed fit, double* theta, int p, double change_limit, double* best, int starts,
			ClimbWide climb_wide, ClimbFromHere climb_from_here, Value value
		) {
			std::copy( theta, theta + p, best ) ;
			for( int start = 0; start < starts; ++start ) {
				climb_wide( start ) ;
				double const there = value( theta ) ;
				Climbed const other = climb_from_here( there, there ) ;
				if( other.at_mode && ( !fit.at_mode || other.value > fit.value + change_limit ) ) {
					fit = other ;
					std::copy( theta, theta + p, best ) ;
				}
			}
			std::copy( best, best + p, theta ) ;
			value( theta ) ;
			return fit ;
		}
	}
}

#endif
