#ifndef RIDAR_CASE_CONTROL_NEUMAIER_SUM_HPP
#define RIDAR_CASE_CONTROL_NEUMAIER_SUM_HPP

#include <cmath>

namespace ridar {
	namespace case_control {
		namespace impl {
			// Compensated (Neumaier) summation: the log-likelihood is a sum of
			// many terms of similar size, and the compensation keeps the rounding
			// of the running sum out of the result.
			//
			// Once the running sum is no longer finite the compensation is left
			// alone: (s - t) would be inf - inf and turn a sum of -inf (a sample
			// with no probability at all) into NaN.
			class NeumaierSum {
			public:
				NeumaierSum(): m_sum( 0.0 ), m_compensation( 0.0 ) {}
				void add( double x ) {
					double const t = m_sum + x ;
					if( std::isfinite( t ) ) {
						if( std::abs( m_sum ) > std::abs( x ) ) {
							m_compensation += ( m_sum - t ) + x ;
						} else {
							m_compensation += ( x - t ) + m_sum ;
						}
					}
					m_sum = t ;
				}
				double value() const { return m_sum + m_compensation ; }
			private:
				double m_sum ;
				double m_compensation ;
			} ;
		}
	}
}

#endif
