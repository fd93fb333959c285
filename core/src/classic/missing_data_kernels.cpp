/*
 * Dense kernels for small row-stored matrices, plus the sizing of the buffers for the missing-data
 * fits. Numerical failure comes back as false, while RUZ_CHECK guards the dimensions. The
 * collinearity test builds on the genetic block, which in turn relies on the inverse, and it
 * compares two small determinants. Eigen is used just for the generalised eigenproblem; the rest
 * runs in storage the caller passes in.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include "ruzerev/check.hpp"
#include "classic/missing_data_kernels.hpp"

namespace core {
	namespace missing_data {
		bool invert( double const* a, int p, double* inverse, double* work, NotFinite not_finite ) {
			std::copy( a, a + p * p, work ) ;
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j < p; ++j ) {
					inverse[ i * p + j ] = ( i == j ) ? 1.0 : 0.0 ;
				}
			}
			// Each row operation that turns work into the identity is repeated on inverse. For
			// [[0,2],[4,0]], column 0 picks pivot 4 and swaps the rows, and scaling by 1/4 and 1/2
			// leaves [[0,0.25],[0.5,0]].
			for( int column = 0; column < p; ++column ) {
				int pivot = column ;
				for( int row = column + 1; row < p; ++row ) {
					if( std::fabs( work[ row * p + column ] ) > std::fabs( work[ pivot * p + column ] ) ) {
						pivot = row ;
					}
				}
				double const diagonal = work[ pivot * p + column ] ;
				// NaN does not equal 0, so with NotFinite::spreads it passes this test and runs on
				// into the result.
				if( diagonal == 0.0 || ( not_finite == NotFinite::fails && !std::isfinite( diagonal ) ) ) {
					return false ;
				}
				if( pivot != column ) {
					std::swap_ranges( work + pivot * p, work + ( pivot + 1 ) * p, work + column * p ) ;
					std::swap_ranges( inverse + pivot * p, inverse + ( pivot + 1 ) * p, inverse + column * p ) ;
				}
				double const scale = 1.0 / diagonal ;
				for( int j = 0; j < p; ++j ) {
					work[ column * p + j ] *= scale ;
					inverse[ column * p + j ] *= scale ;
				}
				for( int row = 0; row < p; ++row ) {
					if( row == column ) {
						continue ;
					}
					// Kept in a local because the loop below overwrites this entry when j reaches
					// column.
					double const factor = work[ row * p + column ] ;
					if( factor == 0.0 ) {
						continue ;
					}
					for( int j = 0; j < p; ++j ) {
						work[ row * p + j ] -= factor * work[ column * p + j ] ;
						inverse[ row * p + j ] -= factor * inverse[ column * p + j ] ;
					}
				}
			}
			// Finite pivots do not ensure a finite inverse: the reciprocal of 1e-310 overflows to
			// infinity.
			if( not_finite == NotFinite::fails ) {
				for( int i = 0; i < p * p; ++i ) {
					if( !std::isfinite( inverse[i] ) ) {
						return false ;
					}
				}
			}
			return true ;
		}

		// result must not overlap v, which is read again for every row.
		void multiply( double const* a, int p, double const* v, double* result ) {
			for( int i = 0; i < p; ++i ) {
				double sum = 0 ;
				for( int j = 0; j < p; ++j ) {
					sum += a[ i * p + j ] * v[j] ;
				}
				result[i] = sum ;
			}
		}

		// Starts from a_bb and subtracts the part the first k parameters explain. With p = 2, g =
		// 1 and a = [[4,2],[2,3]], scratch is 2/4 = 0.5 and the block 3 - 2 * 0.5 = 2.
		bool genetic_block( double const* a, int p, int g, double* block, double* work ) {
			int const k = p - g ;
			RUZ_CHECK( g >= 1 && g <= 2 && k >= 0 ) ;
			for( int i = 0; i < g; ++i ) {
				for( int j = 0; j < g; ++j ) {
					block[ i * g + j ] = a[ ( k + i ) * p + k + j ] ;
				}
			}
			if( k == 0 ) {
				return true ;
			}
			double* const cc = work ;
			double* const cc_inverse = work + k * k ;
			double* const scratch = work + 2 * k * k ;
			for( int i = 0; i < k; ++i ) {
				std::copy( a + i * p, a + i * p + k, cc + i * k ) ;
			}
			// cc serves as both input and workspace, so its values are lost here; the later steps
			// read from a.
			if( !invert( cc, k, cc_inverse, cc ) ) {
				return false ;
			}
			// scratch = a_cc^-1 a_cb (k x g).
			for( int i = 0; i < k; ++i ) {
				for( int j = 0; j < g; ++j ) {
					double sum = 0 ;
					for( int m = 0; m < k; ++m ) {
						sum += cc_inverse[ i * k + m ] * a[ m * p + k + j ] ;
					}
					scratch[ i * g + j ] = sum ;
				}
			}
			for( int i = 0; i < g; ++i ) {
				for( int j = 0; j < g; ++j ) {
					double sum = 0 ;
					for( int m = 0; m < k; ++m ) {
						sum += a[ ( k + i ) * p + m ] * scratch[ m * g + j ] ;
					}
					block[ i * g + j ] -= sum ;
				}
			}
			return true ;
		}

		bool genetic_columns_collinear( double const* a, int p, int g, double* work ) {
			double block[4] ;
			if( !genetic_block( a, p, g, block, work ) ) {
				return true ;
			}
			double alone[4] ;
			int const k = p - g ;
			for( int i = 0; i < g; ++i ) {
				for( int j = 0; j < g; ++j ) {
					alone[ i * g + j ] = a[ ( k + i ) * p + k + j ] ;
				}
			}
			// Negated so that a NaN determinant counts as collinear. For [[4,2],[2,1]] the block
			// is 1 - 2 * 0.5 = 0, which is not above 1e-9 * 1, so the answer is true.
			return !( small_determinant( block, g ) > collinearity_limit * small_determinant( alone, g ) ) ;
		}

		// Reads only the lower triangle of a. [[1,2],[2,1]] fails at its second pivot, 1 - 2 * 2 =
		// -3.
		bool positive_definite( double const* a, int p, double* work ) {
			// The lower factor L, by row, in work: a = L L'.
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j <= i; ++j ) {
					double sum = a[ i * p + j ] ;
					for( int m = 0; m < j; ++m ) {
						sum -= work[ i * p + m ] * work[ j * p + m ] ;
					}
					if( i == j ) {
						// Written as !( sum > 0 ) to reject NaN too, before the square root and
						// the divisions by this pivot.
						if( !( sum > 0 ) || !std::isfinite( sum ) ) {
							return false ;
						}
						work[ i * p + i ] = std::sqrt( sum ) ;
					} else {
						work[ i * p + j ] = sum / work[ j * p + j ] ;
					}
				}
			}
			return true ;
		}

		bool least_informed_direction( double const* o, double const* c, int p, double* direction, double* least ) {
			RUZ_CHECK( p >= 1 ) ;
			Eigen::MatrixXd O( p, p ), C( p, p ) ;
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j < p; ++j ) {
					// Averaging with the transpose removes rounding asymmetry, since the solvers
					// read one triangle.
					O( i, j ) = 0.5 * ( o[ i * p + j ] + o[ j * p + i ] ) ;
					C( i, j ) = 0.5 * ( c[ i * p + j ] + c[ j * p + i ] ) ;
				}
			}
			if( !O.allFinite() || !C.allFinite() ) {
				return false ;
			}
			// The generalised solver presupposes a positive definite C, so that is established
			// first.
			Eigen::LLT< Eigen::MatrixXd > const factor( C ) ;
			if( factor.info() != Eigen::Success ) {
				return false ;
			}
			Eigen::GeneralizedSelfAdjointEigenSolver< Eigen::MatrixXd > const solver( O, C, Eigen::ComputeEigenvectors | Eigen::Ax_lBx ) ;
			if( solver.info() != Eigen::Success ) {
				return false ;
			}
			// Eigen sorts the eigenvalues in increasing order, so column 0 belongs to the
			// smallest. The sign of d is arbitrary.
			Eigen::VectorXd d = solver.eigenvectors().col( 0 ) ;
			double const length = std::sqrt( d.dot( C * d ) ) ;
			if( !( length > 0 ) || !std::isfinite( length ) ) {
				return false ;
			}
			d /= length ;
			for( int i = 0; i < p; ++i ) {
				direction[i] = d( i ) ;
			}
			*least = solver.eigenvalues()( 0 ) ;
			return true ;
		}

		double small_determinant( double const* a, int g ) {
			RUZ_CHECK( g == 1 || g == 2 ) ;
			if( g == 1 ) {
				return a[0] ;
			}
			return a[0] * a[3] - a[1] * a[2] ;
		}
	}

	// When either size is too small, all the vectors are refilled with zeros, so earlier contents
	// and pointers into them must not be relied on afterwards.
	void MissingDataWork::reserve( int samples, int max_parameters ) {
		if( parameters >= max_parameters && residuals.size() >= std::size_t( std::max( samples, 1 ) ) ) {
			return ;
		}
		parameters = std::max( parameters, max_parameters ) ;
		std::size_t const square = std::size_t( parameters ) * std::size_t( parameters ) ;
		U.assign( parameters, 0.0 ) ;
		I.assign( square, 0.0 ) ;
		V.assign( square, 0.0 ) ;
		O.assign( square, 0.0 ) ;
		inverse.assign( square, 0.0 ) ;
		// Covers genetic_block's 2 k k + k g values, as k and g are at most p: for p = 5 and g = 2
		// it needs 24 of 75.
		work.assign( 3 * square, 0.0 ) ;
		theta.assign( parameters, 0.0 ) ;
		step.assign( parameters, 0.0 ) ;
		last_move.assign( parameters, 0.0 ) ;
		residuals.assign( std::size_t( std::max( samples, 1 ) ), 0.0 ) ;
		xtx.assign( square, 0.0 ) ;
		xty.assign( parameters, 0.0 ) ;
		m_step_xh.assign( 2 * std::size_t( parameters ), 0.0 ) ;
	}
}
