#ifndef RIDAR_MODIFIED_CHOLESKY_HPP
#define RIDAR_MODIFIED_CHOLESKY_HPP

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/check.hpp"

namespace ridar {
	// Factors a symmetric matrix A, positive definite or not, as
	//     P A Pᵀ + E = L D Lᵀ
	// with P a symmetric (diagonal) pivoting, L unit lower triangular, D > 0
	// diagonal and E >= 0 a diagonal correction that is zero when A is
	// sufficiently positive definite (the Gill-Murray-Wright modified Cholesky
	// factorisation). Solving with the factors solves a positive definite
	// system, so the Newton step it gives for a negated Hessian always points
	// uphill.
	//
	// After factorisation the strictly lower triangle of the matrix holds L
	// (unit diagonal implicit) and the diagonal holds D. The strictly upper
	// triangle is neither read nor written: only the lower triangle of the
	// (symmetric) input is used.
	template< typename Matrix >
	class ModifiedCholesky {
	public:
		ModifiedCholesky() {}

		// The matrix that solve() works with. The owner assigns the matrix to
		// be factored here and passes it to compute_inplace().
		Matrix& matrix() { return m_matrix ; }
		Matrix const& matrix() const { return m_matrix ; }
		// Entry i: the index interchanged with i at step i (i itself when none).
		std::vector< std::int32_t > const& pivots() const { return m_pivots ; }
		// Whether the last factorisation met a negative pivot or raised
		// one by the bound on L's entries: the matrix was not positive
		// definite (a pivot within delta of 0, a direction singular to
		// rounding, is raised to delta without counting).
		bool modified() const { return m_modified ; }

		void compute_inplace( Matrix& matrix ) ;

		// x with (A + Pᵀ E P) x = b, for b of n rows and any number of columns.
		template< typename Rhs >
		Matrix solve( Eigen::MatrixBase< Rhs > const& b ) const ;

		// L with its unit diagonal and zeros above it.
		Matrix matrixL() const {
			Matrix result = m_matrix.template triangularView< Eigen::StrictlyLower >() ;
			result.diagonal().setOnes() ;
			return result ;
		}

	private:
		Matrix m_matrix ;
		std::vector< std::int32_t > m_pivots ;
		bool m_modified = false ;
	} ;

	template< typename Matrix >
	void ModifiedCholesky< Matrix >::compute_inplace( Matrix& a ) {
		RUZ_CHECK( a.rows() == a.cols() ) ;
		typedef Eigen::Index Index ;
		Index const n = a.rows() ;
		m_pivots.resize( std::size_t( n ) ) ;
		m_modified = false ;
		if( n == 0 ) {
			return ;
		}
		double const epsilon = 2.220446049250313e-16 ;
		double const epsilon_squared = 4.930380657631324e-32 ;

		// Bounds taken once, on the matrix as supplied. The largest
		// off-diagonal magnitude is read from the lower triangle, which for a
		// symmetric matrix holds the same values as the upper one.
		double gamma = 0.0 ;
		double xi = 0.0 ;
		for( Index c = 0; c < n; ++c ) {
			gamma = std::max( gamma, std::abs( a( c, c ) ) ) ;
			for( Index r = c + 1; r < n; ++r ) {
				xi = std::max( xi, std::abs( a( r, c ) ) ) ;
			}
		}
		double const delta = ( gamma + xi >= 1.0 ) ? epsilon * ( gamma + xi ) : epsilon ;
		double const nu = std::sqrt( double( n * n - 1 ) ) ;
		double const b = ( xi / nu > gamma ) ? ( xi / nu ) : gamma ;
		double const beta_squared = ( b > epsilon ) ? b * b : epsilon_squared ;

		for( Index i = 0; i < n; ++i ) {
			// 1. Pivot on the largest diagonal magnitude; ties keep the smaller
			// index and NaN is taken only when every candidate is NaN.
			Index t = i ;
			double best = std::abs( a( i, i ) ) ;
			for( Index j = i + 1; j < n; ++j ) {
				double const candidate = std::abs( a( j, j ) ) ;
				if( candidate > best || ( std::isnan( best ) && !std::isnan( candidate ) ) ) {
					best = candidate ;
					t = j ;
				}
			}
			m_pivots[ std::size_t( i ) ] = std::int32_t( t ) ;
			// 2. Symmetric interchange of i and t within the lower triangle.
			if( t != i ) {
				for( Index s = 0; s < i; ++s ) {
					std::swap( a( i, s ), a( t, s ) ) ;
				}
				for( Index r = t + 1; r < n; ++r ) {
					std::swap( a( r, i ), a( r, t ) ) ;
				}
				std::swap( a( i, i ), a( t, t ) ) ;
				for( Index r = i + 1; r < t; ++r ) {
					std::swap( a( r, i ), a( t, r ) ) ;
				}
			}
			// 3. Row i: c(i, s) = l(i, s) d(s) becomes l(i, s).
			for( Index s = 0; s < i; ++s ) {
				a( i, s ) /= a( s, s ) ;
			}
			// 4. Column i below the diagonal becomes c(r, i).
			for( Index r = i + 1; r < n; ++r ) {
				double sum = 0.0 ;
				for( Index s = 0; s < i; ++s ) {
					sum += a( i, s ) * a( r, s ) ;
				}
				a( r, i ) -= sum ;
			}
			// 5. The signed largest of them (not the largest magnitude).
			double theta = 0.0 ;
			if( i + 1 < n ) {
				theta = a( i + 1, i ) ;
				for( Index r = i + 2; r < n; ++r ) {
					if( a( r, i ) > theta ) {
						theta = a( r, i ) ;
					}
				}
			}
			// 6. d(i) = max( |a(i, i)|, δ, θ² / β² ).
			double const magnitude = std::abs( a( i, i ) ) ;
			double const m = ( magnitude > delta ) ? magnitude : delta ;
			double const bound = theta * theta / beta_squared ;
			double const d = ( bound > m ) ? bound : m ;
			m_modified = m_modified || bound > m || a( i, i ) < -delta ;
			a( i, i ) = d ;
			// 7. Update the remaining diagonal.
			for( Index r = i + 1; r < n; ++r ) {
				a( r, r ) -= a( r, i ) * a( r, i ) / d ;
			}
		}
	}

	template< typename Matrix >
	template< typename Rhs >
	Matrix ModifiedCholesky< Matrix >::solve( Eigen::MatrixBase< Rhs > const& b ) const {
		Matrix result = b ;
		RUZ_CHECK( result.rows() == m_matrix.rows() ) ;
		Eigen::Index const n = m_matrix.rows() ;
		for( Eigen::Index i = 0; i < n; ++i ) {
			Eigen::Index const p = m_pivots[ std::size_t( i ) ] ;
			if( p != i ) {
				result.row( i ).swap( result.row( p ) ) ;
			}
		}
		m_matrix.template triangularView< Eigen::UnitLower >().solveInPlace( result ) ;
		for( Eigen::Index i = 0; i < n; ++i ) {
			result.row( i ) *= 1.0 / m_matrix( i, i ) ;
		}
		m_matrix.template triangularView< Eigen::UnitLower >().transpose().solveInPlace( result ) ;
		for( Eigen::Index i = n - 1; i >= 0; --i ) {
			Eigen::Index const p = m_pivots[ std::size_t( i ) ] ;
			if( p != i ) {
				result.row( i ).swap( result.row( p ) ) ;
			}
		}
		return result ;
	}
}

#endif
