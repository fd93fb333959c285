#ifndef RIDAR_CASE_CONTROL_LEVEL_PROBABILITIES_HPP
#define RIDAR_CASE_CONTROL_LEVEL_PROBABILITIES_HPP

#include <Eigen/Core>

namespace ridar {
	namespace case_control {
		// Each sample's total probability over the levels (probabilities: one
		// row per sample, one column per level) into the first column of
		// result, which has as many rows. The levels are added from the first
		// on, as Eigen's row sums add them: the same totals to the last bit.
		void sum_over_levels( Eigen::MatrixXd const& probabilities, Eigen::MatrixXd* result ) ;
	}
}

#endif
