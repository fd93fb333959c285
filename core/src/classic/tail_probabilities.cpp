#include <cmath>
#include <iostream>
#include <string>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "classic/tail_probabilities.hpp"

namespace core {
	namespace {
		namespace policies = boost::math::policies ;

		// Every error of the special functions becomes a value (NaN for a
		// domain error, 0 for an underflow), never an exception: the callers
		// check their arguments themselves.
		typedef policies::policy<
			policies::domain_error< policies::ignore_error >,
			policies::pole_error< policies::ignore_error >,
			policies::overflow_error< policies::ignore_error >,
			policies::underflow_error< policies::ignore_error >,
			policies::denorm_error< policies::ignore_error >,
			policies::evaluation_error< policies::ignore_error >,
			policies::rounding_error< policies::ignore_error >,
			policies::indeterminate_result_error< policies::ignore_error >
		> Quiet ;

		// log(DBL_MAX): below -log_of_largest_double, exp() underflows.
		double const log_of_largest_double = 7.09782712893383996843e2 ;

		// Into the run's log through its tee, and on the standard error
		// stream: with -o -, standard output carries the results, which a
		// diagnostic line must never break.
		void report_domain_error( ruvuzezezo::OstreamTee& messages, char const* function ) {
			std::string const message = "\n" + std::string( function ) + " domain error\n" ;
			messages.write_to( "log", message ) ;
			std::cerr << message ;
		}

		// The tails for arguments inside the domain.
		double chi_square_tail( double df, double x ) {
			if( x == 0.0 ) {
				return 1.0 ;
			}
			double const a = df / 2.0 ;
			double const y = x / 2.0 ;
			if( std::isinf( y ) && std::isfinite( a ) ) {
				return 0.0 ;
			}
			// Beyond the mean, Q(a, y) is y^a e^-y / Gamma(a) times a factor of
			// order 1/y at most; once that prefactor leaves the range of a double
			// the tail is reported as exactly 0, not as a denormal remnant.
			if( y > a && ( a * std::log( y ) - y - std::lgamma( a ) ) < -log_of_largest_double ) {
				return 0.0 ;
			}
			return boost::math::gamma_q( a, y, Quiet() ) ;
		}

		double f_tail( int ia, int ib, double x ) {
			if( x == 0.0 ) {
				return 1.0 ;
			}
			double const a = ia ;
			double const b = ib ;
			double const w = b / ( b + a * x ) ;
			return boost::math::ibeta( 0.5 * b, 0.5 * a, w, Quiet() ) ;
		}
	}

	double chdtrc( double df, double x, ruvuzezezo::OstreamTee& messages ) {
		if( x < 0.0 || df < 1.0 ) {
			report_domain_error( messages, "chdtrc" ) ;
			return 0.0 ;
		}
		return chi_square_tail( df, x ) ;
	}

	double fdtrc( int ia, int ib, double x, ruvuzezezo::OstreamTee& messages ) {
		if( ia < 1 || ib < 1 || x < 0.0 ) {
			report_domain_error( messages, "fdtrc" ) ;
			return 0.0 ;
		}
		return f_tail( ia, ib, x ) ;
	}

	double checked_chdtrc( double df, double x ) {
		if( x < 0.0 ) {
			throw ruzerev::BadArgumentError( "checked_chdtrc()", "x", "" ) ;
		}
		if( df < 1.0 ) {
			throw ruzerev::BadArgumentError( "checked_chdtrc()", "df", "" ) ;
		}
		return chi_square_tail( df, x ) ;
	}

	double checked_fdtrc( int ia, int ib, double x ) {
		if( ia < 1 ) {
			throw ruzerev::BadArgumentError( "checked_fdtrc()", "ia", "" ) ;
		}
		if( ib < 1 ) {
			throw ruzerev::BadArgumentError( "checked_fdtrc()", "ib", "" ) ;
		}
		if( x < 0.0 ) {
			throw ruzerev::BadArgumentError( "checked_fdtrc()", "x", "" ) ;
		}
		return f_tail( ia, ib, x ) ;
	}
}
