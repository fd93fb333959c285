#ifndef CORE_CLASSIC_REGRESSION_KERNELS_DETAIL_HPP
#define CORE_CLASSIC_REGRESSION_KERNELS_DETAIL_HPP

// What the tests of the regression kernels reach beyond their interface:
// nothing in the program calls it.

namespace core {
	namespace regression {
		namespace detail {
			// The exponentials of n values into result (which may be values)
			// as the two-sample logistic sums take them: each within one and a
			// half units in the last place of the exact value, two at a time
			// in vector registers; std::exp's for values beyond 700 either way
			// or not a number.
			void exps( double const* values, int n, double* result ) ;
		}
	}
}

#endif
