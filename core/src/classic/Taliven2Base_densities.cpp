// The log densities of the Bayesian tests' priors. Their constants are 2 pi
// and pi rounded to nine decimals, so that the Bayes factors do not depend on
// how a platform writes out the full values.

#include <cmath>
#include "classic/Taliven2Base.hpp"

namespace core {
	namespace {
		double const rounded_two_pi = 6.283185308 ;
		double const rounded_pi = 3.141592654 ;
	}

	double Taliven2Base::log_normal_density( double x, double mean, double variance ) {
		double const d = x - mean ;
		return -( d * d ) / ( 2.0 * variance ) - 0.5 * std::log( variance * rounded_two_pi ) ;
	}

	double Taliven2Base::log_t_density( double x, double location, double squared_scale, double df ) {
		double const d = x - location ;
		return std::lgamma( ( df + 1.0 ) / 2.0 ) - std::lgamma( df / 2.0 )
			- 0.5 * std::log( df * rounded_pi * squared_scale )
			- ( ( df + 1.0 ) / 2.0 ) * std::log( 1.0 + d * d / ( df * squared_scale ) ) ;
	}
}
