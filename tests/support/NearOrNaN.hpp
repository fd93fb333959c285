#ifndef TALIVEN_TESTS_SUPPORT_NEAR_OR_NAN_HPP
#define TALIVEN_TESTS_SUPPORT_NEAR_OR_NAN_HPP

// A check of a computed number against an expected one that may be NaN (a
// value that must stay missing).

#include <cmath>
#include <string>
#include <gtest/gtest.h>

namespace testing_support {
	// Expects `actual` within `tolerance` of `expected`, or NaN where
	// `expected` is NaN; `what` names the number in a failure.
	inline void expect_near_or_nan( double actual, double expected, double tolerance, std::string const& what ) {
		if( std::isnan( expected ) ) {
			EXPECT_TRUE( std::isnan( actual ) ) << what << " = " << actual ;
		} else {
			EXPECT_NEAR( actual, expected, tolerance ) << what ;
		}
	}
}

#endif
