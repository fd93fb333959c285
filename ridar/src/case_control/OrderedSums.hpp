#ifndef RIDAR_CASE_CONTROL_ORDERED_SUMS_HPP
#define RIDAR_CASE_CONTROL_ORDERED_SUMS_HPP

#include <Eigen/Core>

namespace ridar {
	namespace case_control {
		namespace impl {
			// Where Eigen's sum of the n values from x (a vector of doubles
			// with direct access) begins its packets: at the first address
			// aligned for them, or at n.
			Eigen::Index eigen_sum_start( double const* x, Eigen::Index n ) ;

			// out[r] = Σ_i x[r][i] c[r] over the n values from each x[r], for
			// r = 0 .. R - 1, each added in exactly the order Eigen adds them:
			// with start = eigen_sum_start( x[r], n ) and c[r] = 1 that of
			// Map( x[r], n ).sum(), with start = 0 that of x.dot( y ) for a y
			// of n values c[r] (a dot product of two expressions starts its
			// packets at 0). One pass does every r: separately, each would be
			// bound by the latency of its own additions.
			void sums_in_eigen_order( double const* const* x, double const* c, int R, Eigen::Index n, Eigen::Index start, double* out ) ;
		}
	}
}

#endif
