#ifndef CORE_CLASSIC_TAIL_PROBABILITIES_HPP
#define CORE_CLASSIC_TAIL_PROBABILITIES_HPP

// Upper tail probabilities of the chi-square and F distributions, for the
// p-values of the classic tests.

#include "ruvuzezezo/OstreamTee.hpp"

namespace core {
	// P(X > x) for X chi-square with df degrees of freedom: the regularised
	// upper incomplete gamma function Q(df/2, x/2). 1 at x = 0. Once the tail
	// is too small for a double it is exactly 0 (from x of about 1425 with one
	// degree of freedom). Outside the domain (x < 0 or df < 1) it writes
	// "\nchdtrc domain error\n" to the log of the run's tee and to the
	// standard error, and returns 0; a NaN argument gives NaN. Never throws.
	double chdtrc( double df, double x, ruvuzezezo::OstreamTee& messages ) ;

	// P(F > x) for F with ia and ib degrees of freedom: the regularised
	// incomplete beta function I_w(ib/2, ia/2) at w = ib / (ib + ia x). 1 at
	// x = 0. Outside the domain (ia < 1, ib < 1 or x < 0) it writes
	// "\nfdtrc domain error\n" to the log of the run's tee and to the
	// standard error, and returns 0; a NaN x gives NaN. Never throws.
	double fdtrc( int ia, int ib, double x, ruvuzezezo::OstreamTee& messages ) ;

	// As chdtrc, but arguments outside the domain raise
	// ruzerev::BadArgumentError with the function text "checked_chdtrc()"
	// and the argument text "x" (x < 0, checked first) or "df" (df < 1).
	double checked_chdtrc( double df, double x ) ;

	// As fdtrc, but arguments outside the domain raise
	// ruzerev::BadArgumentError with the function text "checked_fdtrc()" and
	// the argument text "ia" (ia < 1), "ib" (ib < 1) or "x" (x < 0), checked
	// in that order.
	double checked_fdtrc( int ia, int ib, double x ) ;
}

#endif
