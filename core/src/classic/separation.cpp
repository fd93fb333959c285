/*
 * Finds, takes or trims the candidate direction along which a logistic fit may be running off.
 * Both find_candidate and take_candidate leave it in m_direction, in units where each column's
 * cross product is 1, and clear_tied_rows then projects it in place. m_p is the number of
 * parameters in use and stays 0 after a failed search. take_candidate relies on an earlier
 * successful take_scale for m_p and m_scale, while find_candidate calls it itself.
 */
#include <algorithm>
#include <cmath>
#include <vector>
#include <Eigen/Core>
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include "ruzerev/check.hpp"
#include "classic/separation.hpp"

namespace core {
	namespace separation {
		Check::Check( int max_parameters ):
			m_max( max_parameters ),
			m_p( 0 ),
			m_direction( std::size_t( std::max( max_parameters, 1 ) ), 0.0 ),
			m_scale( std::size_t( std::max( max_parameters, 1 ) ), 0.0 ),
			m_tied( std::size_t( std::max( max_parameters, 1 ) * std::max( max_parameters, 1 ) ), 0.0 ),
			m_saved( std::size_t( std::max( max_parameters, 1 ) ), 0.0 ),
			m_row( std::size_t( std::max( max_parameters, 1 ) ), 0.0 ),
			m_all( new bool[ std::size_t( std::max( max_parameters, 1 ) ) ] )
		{
			std::fill( m_all.get(), m_all.get() + std::max( max_parameters, 1 ), true ) ;
		}

		bool Check::find_candidate( double const* information, double const* cross_products, int p ) {
			RUZ_CHECK( p >= 0 && p <= m_max ) ;
			if( !take_scale( cross_products, p ) ) {
				return false ;
			}
			// Back to 0 until the direction is stored, so that after any early return
			// settle_candidate refuses the stale one.
			m_p = 0 ;
			Eigen::MatrixXd I( p, p ), C( p, p ) ;
			for( int a = 0; a < p; ++a ) {
				for( int b = 0; b < p; ++b ) {
					double const scale = m_scale[a] * m_scale[b] ;
					// Averaging with the transpose removes rounding asymmetry; the scale gives C a
					// unit diagonal and leaves the eigenvalues lambda unchanged.
					I( a, b ) = 0.5 * ( information[ a * p + b ] + information[ b * p + a ] ) * scale ;
					C( a, b ) = 0.5 * ( cross_products[ a * p + b ] + cross_products[ b * p + a ] ) * scale ;
				}
			}
			if( !I.allFinite() ) {
				return false ;
			}
			// I d = lambda C d with C = L L': the eigenproblem of L^-1 I L^-T,
			// whose eigenvectors w give d = L^-T w.
			Eigen::LLT< Eigen::MatrixXd > const factor( C ) ;
			if( factor.info() != Eigen::Success ) {
				return false ;
			}
			Eigen::MatrixXd const L = factor.matrixL() ;
			Eigen::MatrixXd const left = L.triangularView< Eigen::Lower >().solve( I ) ;
			// left is L^-1 I, so its transpose is I L^-T and a second solve gives L^-1 I L^-T.
			Eigen::MatrixXd reduced = L.triangularView< Eigen::Lower >().solve( left.transpose() ) ;
			reduced = 0.5 * ( reduced + reduced.transpose() ).eval() ;
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const solver( reduced ) ;
			if( solver.info() != Eigen::Success ) {
				return false ;
			}
			// Eigenvalues come in increasing order, so the first is the smallest; the negated test
			// also turns away NaN.
			if( !( solver.eigenvalues()( 0 ) < candidate_limit ) ) {
				return false ;
			}
			Eigen::VectorXd const v = L.transpose().triangularView< Eigen::Upper >().solve( solver.eigenvectors().col( 0 ) ) ;
			double const norm = v.norm() ;
			if( !( norm > 0 ) || !std::isfinite( norm ) ) {
				return false ;
			}
			for( int j = 0; j < p; ++j ) {
				m_direction[j] = v( j ) / norm ;
			}
			m_p = p ;
			return true ;
		}

		bool Check::take_scale( double const* cross_products, int p ) {
			RUZ_CHECK( p >= 0 && p <= m_max ) ;
			m_p = 0 ;
			if( p == 0 ) {
				return false ;
			}
			for( int j = 0; j < p; ++j ) {
				double const c = cross_products[ j * p + j ] ;
				if( !( c > 0 ) || !std::isfinite( c ) ) {
					return false ;
				}
				m_scale[j] = 1.0 / std::sqrt( c ) ;
			}
			m_p = p ;
			return true ;
		}

		bool Check::clear_tied_rows() {
			int const p = m_p ;
			Eigen::MatrixXd T( p, p ) ;
			for( int a = 0; a < p; ++a ) {
				// Only the lower triangle of m_tied is filled by settle_candidate, so it is
				// mirrored here.
				for( int b = 0; b <= a; ++b ) {
					T( a, b ) = T( b, a ) = m_tied[ a * p + b ] ;
				}
			}
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const solver( T ) ;
			if( solver.info() != Eigen::Success ) {
				return false ;
			}
			Eigen::VectorXd const& values = solver.eigenvalues() ;
			double const largest = values( p - 1 ) ;
			if( !( largest > 0 ) ) {
				// No row at 0: nothing to clear.
				return true ;
			}
			// The directions no tied row moves (up to rounding): the part of
			// the candidate in them is kept.
			Eigen::VectorXd d = Eigen::VectorXd::Map( m_direction.data(), p ) ;
			Eigen::VectorXd cleared = Eigen::VectorXd::Zero( p ) ;
			for( int i = 0; i < p; ++i ) {
				if( values( i ) <= 1e-10 * largest ) {
					Eigen::VectorXd const u = solver.eigenvectors().col( i ) ;
					cleared += u * u.dot( d ) ;
				}
			}
			// For a unit candidate, losing a component of 0.8 leaves 0.6 and passes; losing 0.9
			// leaves about 0.44 and fails. The kept part is not rescaled to length 1.
			if( !( cleared.norm() >= 0.5 * d.norm() ) ) {
				return false ;
			}
			for( int j = 0; j < p; ++j ) {
				m_direction[j] = cleared( j ) ;
			}
			return true ;
		}

		void Check::take_candidate( double const* parameters ) {
			double norm = 0 ;
			for( int j = 0; j < m_p; ++j ) {
				// Dividing undoes the scale that side() multiplies by: with C_jj = 4 the scale is
				// 0.5, and a parameter of 3 becomes 6 before normalising.
				m_direction[j] = parameters[j] / m_scale[j] ;
				norm += m_direction[j] * m_direction[j] ;
			}
			norm = std::sqrt( norm ) ;
			for( int j = 0; j < m_p; ++j ) {
				// All-zero parameters give a zero direction, which settle_candidate rejects
				// because no row moves along it.
				m_direction[j] = ( norm > 0 && std::isfinite( norm ) ) ? m_direction[j] / norm : 0.0 ;
			}
		}
	}
}
