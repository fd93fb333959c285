/*
 * Gives the likelihood tests short names for the library types they use, one shared NaN, and two
 * vec overloads that turn plain numbers into the vector type declared by LogLikelihood.
 */
#ifndef RIDAR_TESTS_LIKELIHOOD_TEST_NAMES_HPP
#define RIDAR_TESTS_LIKELIHOOD_TEST_NAMES_HPP

// The names the tests of the regression likelihoods share.

#include <limits>
#include <vector>
#include <Eigen/Core>
#include "ridar/SampleRange.hpp"
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace likelihood_testing {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	using ridar::case_control::LogLikelihood ;
	using ridar::case_control::LogisticRegressionLogLikelihood ;
	using ridar::case_control::RegressionDesign ;
	typedef LogLikelihood::Vector Vector ;
	typedef LogLikelihood::Matrix Matrix ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	// The Map only views the caller's array, which must hold at least n entries; the returned
	// Vector has its own copy.
	inline Vector vec( double const* values, int n ) {
		return Eigen::Map< Vector const >( values, n ) ;
	}
	inline Vector vec( std::vector< double > const& values ) {
		return Eigen::Map< Vector const >( values.data(), Eigen::Index( values.size() ) ) ;
	}
}

#endif
