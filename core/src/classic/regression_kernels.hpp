#ifndef CORE_CLASSIC_REGRESSION_KERNELS_HPP
#define CORE_CLASSIC_REGRESSION_KERNELS_HPP

// The numerical work of the fixed-genotype regressions on plain arrays: the
// sums of one pass of a logistic fit, the grouping of identical design rows,
// the cross products of a design, and the small symmetric matrices made from
// them. Nothing here knows of samples, variants or results.
//
// Small matrices are p x p, stored whole, row by row.

#include <cstddef>
#include <cstdint>
#include <vector>
#include "ridar/vector_lanes.hpp"

namespace core {
	namespace regression {
		// The data of a logistic regression of y on the columns of a design.
		//
		// Per sample (count == nullptr): row i is sample i, y[i] its outcome.
		// Per group of samples sharing one design row: row i stands for
		// count[i] samples, cases[i] of them with outcome 1, and
		// response_sum[i] is the sum of their outcomes.
		//
		// Column j of the design holds rows x[j * stride] .. x[j * stride +
		// rows - 1].
		struct LogisticData {
			int rows = 0 ;
			int p = 0 ;
			double const* x = nullptr ;
			std::size_t stride = 0 ;
			double const* y = nullptr ;
			double const* count = nullptr ;
			double const* cases = nullptr ;
			double const* response_sum = nullptr ;
		} ;

		// The sums of one pass of a logistic fit at the parameters beta:
		// with eta = x beta, mu = 1 - 1 / ( exp( eta ) + 1 ) and
		// w = ( 1 - mu ) mu per sample,
		//   *deviance   = -2 sum( log( mu ) where y is 1, log( 1 - mu ) otherwise ),
		//   information = sum( w x' x ) (p x p),
		//   score       = sum( ( y - mu ) x ) (p).
		// With beta == nullptr the parameters are all 0 (mu = 0.5 and
		// w = 0.25 for every sample) and no exponential is taken.
		// Per sample, with up to 6 columns, the sums are taken four samples
		// at a time (AVX2 with FMA) where the processor has them and the
		// route is the widest, otherwise two at a time (SSE2); the two
		// routes may differ in the last bits of each sum.
		void logistic_sums(
			LogisticData const& data,
			double const* beta,
			double* deviance,
			double* information,
			double* score,
			ridar::lanes::Route route = ridar::lanes::Route::widest
		) ;

		// The natural logs of n values into result (which may be values):
		// each within one unit in the last place of the exact log, two at a
		// time in vector registers; std::log's for 0, numbers below the
		// normal ones, negative, infinite or not a number.
		void logs( double const* values, int n, double* result ) ;

		// Design rows made of an intercept and q = 1 or 2 further values,
		// grouped by those values (compared bit for bit), with the counts the
		// logistic sums need. Storage is sized once for a largest number of
		// groups; grouping gives up when the rows hold more distinct values.
		class RowGroups {
		public:
			// Room for up to `max_groups` groups.
			explicit RowGroups( int max_groups ) ;

			// Groups rows 0 .. n - 1, whose q values are values[ i * stride ]
			// (and values[ i * stride + 1 ] for q = 2), with outcomes
			// y[ i * y_stride ]. Gives up, returning false, when more than
			// `limit` (at most the room) distinct rows appear.
			bool assign( double const* values, std::size_t stride, int q, double const* y, std::size_t y_stride, int n, int limit ) ;

			int size() const { return m_groups ; }
			int max_groups() const { return m_max_groups ; }
			// The groups as logistic data of the design (intercept, values),
			// p = 1 + q.
			LogisticData data() const ;
			// All samples as one group of the intercept alone (p = 1).
			LogisticData all_samples() const ;
			// The cross products of the design columns (intercept, values):
			// (1 + q) x (1 + q).
			void cross_products( double* result ) const ;

		private:
			int m_max_groups ;
			int m_groups ;
			int m_q ;
			// Columns of max_groups rows: the intercept, then the q values.
			std::vector< double > m_x ;
			std::vector< double > m_count ;
			std::vector< double > m_cases ;
			std::vector< double > m_response_sum ;
			// The same for all samples together.
			double m_all_x ;
			double m_all_count ;
			double m_all_cases ;
			double m_all_response_sum ;
			// The groups' values as bits (the second value from max_groups
			// on).
			std::vector< std::uint64_t > m_keys ;
			// Per lane, per group: samples and cases.
			static std::size_t const lanes = 4 ;
			std::vector< std::uint32_t > m_lane_counts ;
			// Open addressing by the values' bits: the group at each slot, -1
			// when free; the slot of each group, to free them afterwards.
			std::vector< int > m_slots ;
			std::vector< std::size_t > m_slot_of_group ;
			int m_slot_bits ;

			// The groups of the rows, their samples and cases counted per
			// lane; -1 when more than `limit` groups appear.
			// *binary_outcomes tells whether every outcome was 0 or 1.
			template< int q >
			int find_groups( double const* values, std::size_t stride, double const* y, std::size_t y_stride, int n, int limit, bool* binary_outcomes ) ;
			void add_response_sums( double const* values, std::size_t stride, double const* y, std::size_t y_stride, int n ) ;
		} ;

		// The sum of a[i] b[i] over n values, in four partial sums.
		double dot_product( double const* a, double const* b, int n ) ;
		// The cross products C'C of the n rows of a design's p columns,
		// column j at x[ j * stride ] (p x p).
		void cross_products( double const* x, std::size_t stride, int n, int p, double* result ) ;

		// Whether every singular value of a design is certainly at least
		// `limit`, judged from the cross products of its columns (p x p,
		// summed over n rows) with room for their rounding. False means
		// "not certain": the singular values must then be computed.
		bool singular_values_clear_of( double const* cross_products, int p, double n, double limit, double* work ) ;
		// The same for what the first p - q columns leave of the last q (1
		// or 2; see smallest_residual_singular_value), with room for the
		// rounding of the cross products and of the least-squares fit of
		// the last columns on the first. `work` holds p x p + p values.
		bool residual_singular_values_clear_of( double const* cross_products, int p, int q, double n, double limit, double* work ) ;

		// The smallest singular value (at most 1e10) of rows 0 .. n - 1 and
		// columns 0 .. p - 1 of a matrix whose entry (i, j) is
		// matrix[ i * row_stride + j * column_stride ]. 0 when n < p.
		double smallest_singular_value( double const* matrix, std::size_t row_stride, std::size_t column_stride, int n, int p ) ;
		// Of the same matrix, the smallest singular value (at most 1e10) of
		// what its first p - q columns leave of its last q: the residuals of
		// a least-squares fit of the last columns on the first. It depends
		// on the first columns only through their span, so no change of
		// their coding, scale or order changes it. NaN when the first
		// columns are linearly dependent (one is a combination of those
		// before it up to a share of about 1e-9 of its norm) or n < p.
		double smallest_residual_singular_value( double const* matrix, std::size_t row_stride, std::size_t column_stride, int n, int p, int q ) ;

		// The inverse of a symmetric positive definite matrix (p x p) by its
		// Cholesky factor; false, leaving `inverse` unspecified, when a
		// pivot is not positive (a singular or indefinite matrix). `work`
		// holds p x p values.
		bool invert_positive_definite( double const* a, int p, double* inverse, double* work ) ;

		// The least-squares fit of y on the n rows of a design's p columns
		// (column j at x[ j * stride ]): xtx = X'X, xty = X'y, inverse =
		// ( X'X )^-1 and b = inverse xty. False, leaving b and inverse
		// unspecified, when X'X has no inverse. `work` holds p x p values.
		bool least_squares( double const* x, std::size_t stride, int n, int p, double const* y, double* xtx, double* xty, double* inverse, double* work, double* b ) ;
		// The sum of squares of the residuals y - X b of that fit, each
		// also written to `residuals` unless it is nullptr.
		double residual_squares( double const* x, std::size_t stride, int n, int p, double const* y, double const* b, double* residuals ) ;
		// Copies the upper triangle of a p x p matrix into its lower one.
		void mirror( double* a, int p ) ;
		// On a design stored by row (row i of its k columns at x + i *
		// x_stride) and m responses stored by row (at y + i * y_stride), over
		// its n first rows: xtx = X'X (k x k) and xty = X'Y (k x m, by row).
		void row_cross_products( double const* x, std::size_t x_stride, int n, int k, double const* y, std::size_t y_stride, int m, double* xtx, double* xty ) ;
		// On the same rows, the residuals R = Y - X B of the coefficients B
		// (k x m, by row), row i at r + i * r_stride, and R'R (m x m).
		void row_residuals(
			double const* x, std::size_t x_stride, int n, int k, double const* y, std::size_t y_stride, int m, double const* b, double* r, std::size_t r_stride, double* rtr
		) ;
		// The determinant, by Gaussian elimination with partial pivoting.
		// `work` holds p x p values.
		double determinant( double const* a, int p, double* work ) ;
	}
}

#endif
