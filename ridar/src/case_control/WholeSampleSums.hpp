#ifndef RIDAR_CASE_CONTROL_WHOLE_SAMPLE_SUMS_HPP
#define RIDAR_CASE_CONTROL_WHOLE_SAMPLE_SUMS_HPP

#include <Eigen/Core>

// The logistic mixture likelihood over whole samples, for designs whose
// levels have the same predictor values for every sample (no interactions):
// the included samples are gathered once per set of levels into arrays of
// their own, one array per column (baseline and covariates, outcome sign,
// level probabilities), and each evaluation runs one loop for the value and
// one for the derivatives over those arrays, two or four samples at a time.
//
// For a few baseline and covariate columns and levels, one loop instead
// forms the value, gradient and Hessian together (see whole_sample_fused):
// nothing per sample is stored between the value and its derivatives.
//
// The loops are compiled twice: for SSE2 (every x86-64 processor) and for
// AVX2 with FMA, taken only where the processor has them (checked at run
// time). Both give the same numbers up to rounding in the last bits; the
// caller can keep to the SSE2 loops.

namespace ridar {
	namespace case_control {
		namespace impl {
			// The gathered samples. Every array has `stride` entries (J rounded
			// up to a multiple of 16); the entries past J are padding, which the
			// loops read but whose contributions are zero (probabilities 0,
			// predictors 0, sign 1, totals set to 1).
			struct WholeSamples {
				Eigen::Index J ;
				Eigen::Index stride ;
				// The baseline and covariate columns: U arrays.
				int U ;
				double const* u ;
				double const* sign ;
				// L arrays.
				int L ;
				double const* p ;
				// The level predictor values, row-major L x W.
				int W ;
				double const* level_values ;
			} ;

			// What an evaluation keeps for its derivatives: per level and
			// sample P and 1 - P (L arrays each), per sample Σ_l p P.
			struct WholeSampleState {
				double* P ;
				double* Q ;
				double* total ;
			} ;

			// Work space of the derivatives: r, α (one array each) and
			// β (W arrays).
			struct WholeSampleWork {
				double* r ;
				double* alpha ;
				double* beta ;
			} ;

			// The value at the point: beta_u the U parameters of the baseline and
			// covariates, c the L levels' predictor parts (level values times
			// their parameters). Fills the state and *value, or returns false
			// (value unusable) where some sample's mixture underflowed (below
			// the smallest normal double, or 0), for the caller to take the
			// route that works on the log scale.
			bool whole_sample_value( WholeSamples const& s, double const* beta_u, double const* c, WholeSampleState const& state, double* value, bool wide ) ;

			// Gradient and Hessian from the state of the last value, in the
			// order of the parameters: 0 the baseline, 1 .. W the predictors,
			// then the U - 1 covariates. g has D = U + W entries; the lower
			// triangle of H (column-major, D x D) is written, the rest left.
			void whole_sample_derivatives( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H, bool wide ) ;

			// Whether whole_sample_fused takes U baseline and covariate columns
			// and L levels: its sums are held in registers, for a few of each.
			bool fused_route_applies( int U, int L ) ;

			// The value, gradient and Hessian at the point in one pass over the
			// gathered samples, with no state kept per sample (beta_u, c, g and
			// H as for whole_sample_value and whole_sample_derivatives). Returns
			// false, with *value, g and H unusable, where some sample's mixture
			// underflowed.
			bool whole_sample_fused( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H, bool wide ) ;
		}
	}
}

#endif
