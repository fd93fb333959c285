#ifndef CORE_CLASSIC_MISSING_DATA_KERNELS_HPP
#define CORE_CLASSIC_MISSING_DATA_KERNELS_HPP

// Storage and small-matrix algebra of the fits on the missing-data likelihood
// (the EM and ML fits and the score tests). Matrices are p x p, stored whole,
// row by row. Nothing here knows of samples, variants or results.

#include <cstddef>
#include <vector>

namespace core {
	namespace missing_data {
		// What invert makes of values that are not finite numbers: a
		// failure, or a part of the result, as through any ordinary inverse.
		enum class NotFinite { fails, spreads } ;

		// The inverse of a square matrix by Gauss-Jordan elimination with
		// partial pivoting; false, leaving `inverse` unspecified, when a pivot
		// column is all zeros (a singular matrix), and by default also when a
		// pivot or an entry of the inverse is not finite. `work` holds p x p
		// values.
		bool invert( double const* a, int p, double* inverse, double* work, NotFinite not_finite = NotFinite::fails ) ;

		// result = a v for a p x p matrix a (by row) and a vector v of p.
		void multiply( double const* a, int p, double const* v, double* result ) ;

		// The block of the last g parameters of a p x p information matrix
		// given the first k = p - g: a_bb - a_bc a_cc^-1 a_cb (g x g), or a
		// itself when k is 0. False when a_cc has no inverse. `work` holds
		// 2 k x k + k x g values.
		bool genetic_block( double const* a, int p, int g, double* block, double* work ) ;

		// The determinant of a 1 x 1 or 2 x 2 matrix, written out.
		double small_determinant( double const* a, int g ) ;

		// Whether the last g parameters of an information matrix (p x p)
		// are, to rounding, a combination of the first p - g, so that no fit
		// can tell them apart: the determinant of their block given the
		// others is at most `collinearity_limit` times that of their block
		// alone (for one genetic column, 1 - R^2 of its regression on the
		// others), or the others' block has no inverse. `work` holds as
		// genetic_block's does.
		double const collinearity_limit = 1e-9 ;
		bool genetic_columns_collinear( double const* a, int p, int g, double* work ) ;

		// Whether a symmetric p x p matrix is positive definite: every
		// pivot of its Cholesky factorisation above 0. An information matrix
		// that is not has a direction along which the log-likelihood does not
		// curve downward: its point is no maximum. `work` holds p x p values.
		bool positive_definite( double const* a, int p, double* work ) ;

		// The direction d of least information: of the observed information
		// o against the complete-data information c (both p x p, c positive
		// definite), the eigenvector of the smallest lambda in o d = lambda
		// c d, scaled so that d' c d = 1 (one standard error, were the
		// genotypes known), lambda into *least. Where lambda is not above 0
		// the log-likelihood curves upward along d. False when c is not
		// positive definite or the values are not finite.
		bool least_informed_direction( double const* o, double const* c, int p, double* direction, double* least ) ;
	}

	// Working storage of the missing-data fits, sized once for the run's
	// widest parameter vector and its number of samples.
	struct MissingDataWork {
		int parameters = 0 ;
		// Per parameter pair: the score, the complete-data information, the
		// missing information (the variance of the score given the data) and
		// a matrix made from them.
		std::vector< double > U ;
		std::vector< double > I ;
		std::vector< double > V ;
		std::vector< double > O ;
		std::vector< double > inverse ;
		std::vector< double > work ;
		std::vector< double > theta ;
		std::vector< double > step ;
		// The last move of the logistic fits' parameters (0 before the
		// first of a fit).
		std::vector< double > last_move ;
		// The genetic blocks of the complete-data and the observed
		// information (g x g).
		double complete_block[4] = { 0, 0, 0, 0 } ;
		double observed_block[4] = { 0, 0, 0, 0 } ;
		// The genetic entries of the hypothesised genotypes 0, 1 and 2, two
		// places each.
		double genotype_rows[6] = { 0, 0, 0, 0, 0, 0 } ;
		// Per design sample, the response of the normal fits: the
		// phenotype's residual on the design columns when those are not
		// fitted with the genetic ones (the intercept alone), else the
		// phenotype itself.
		std::vector< double > residuals ;
		// X'X (k x k) and X'y of the design columns, for the M-step of the
		// joint normal fit.
		std::vector< double > xtx ;
		std::vector< double > xty ;
		// The joint normal fit's sum over the samples of x_i times the
		// weighted mean of the genetic entries (k x g), with the last pass's
		// weights.
		std::vector< double > m_step_xh ;
		// The sums of an EM step of the normal model, with the weights of the
		// last pass at theta: sum W h h' (g x g), sum W r h (g), sum W ( r - h
		// theta )^2 and sum W.
		double m_step_A[4] = { 0, 0, 0, 0 } ;
		double m_step_b[2] = { 0, 0 } ;
		double m_step_squares = 0 ;
		double m_step_weight = 0 ;

		// Sizes the storage, once, for `samples` samples and up to
		// `max_parameters` parameters (the normal fits' variance among
		// them).
		void reserve( int samples, int max_parameters ) ;
	} ;
}

#endif
