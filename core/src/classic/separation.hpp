#ifndef CORE_CLASSIC_SEPARATION_HPP
#define CORE_CLASSIC_SEPARATION_HPP

// Whether the data of a logistic fit are separated: whether some direction d
// of the parameters has s x'd >= 0 for every design row x, s being +1 for a
// case and -1 for a control, and s x'd > 0 for at least one row. Along such a
// direction the likelihood only grows, so no maximum likelihood estimate
// exists: a fit stops where its steps become small and reports a large
// estimate with a larger standard error, both meaningless. (Complete
// separation has s x'd > 0 for every row, quasi-complete leaves some rows at
// 0.) Where a sample's genotype is uncertain, each genotype it may have (with
// a probability above 0) is one row: all of them must lie on the side of its
// outcome, which is what makes its likelihood grow along d.
//
// The direction is found from the fit: along it the information vanishes,
// since every row that informs it is fitted with a probability near 0 or 1.
// The smallest eigenvalue of the information relative to the rows' cross
// products (I d = lambda C d) picks it out, and is at most 1/4 for any
// direction; where it does not separate, the estimates themselves are
// tried. The rows then decide: the candidate, cleared of its rounding on
// the rows it leaves at 0, must leave no row on the wrong side. Data that are
// not separated have no such direction, whatever the candidate.
//
// The design rows are handed over by a function `rows( visit )` that calls
// visit( x, s ) once per row, x pointing to the row's p values and s being
// +1 or -1. Matrices are p x p, stored whole, row by row. Storage is sized
// once for a largest p.

#include <algorithm>
#include <cmath>
#include <vector>

namespace core {
	namespace separation {
		class Check {
		public:
			// Room for up to `max_parameters` parameters.
			explicit Check( int max_parameters ) ;

			// Whether a direction of (nearly) vanishing information exists at
			// the fit: `information` is the information at the estimates,
			// `cross_products` the sum of x x' over the rows (weighted as the
			// rows are, by their counts or probabilities); false when there is
			// none, or when the cross products are not positive definite.
			// Keeps the direction for confirm().
			bool find_candidate( double const* information, double const* cross_products, int p ) ;

			// Whether the candidate of the last find_candidate separates the
			// rows (three passes over them).
			template< typename Rows >
			bool confirm( Rows const& rows ) ;

			// Takes the direction of the parameters (p values) as the
			// candidate, in place of the one find_candidate found.
			void take_candidate( double const* parameters ) ;

			// The two together; with `parameters`, the estimates at the fit,
			// their direction is tried after the first candidate fails. Under
			// complete separation every row is fitted near its outcome and
			// every direction has little information, so the smallest need
			// not separate; the estimates, run away along a separating
			// direction, do.
			template< typename Rows >
			bool separated( double const* information, double const* cross_products, int p, Rows const& rows, double const* parameters = nullptr ) {
				if( !find_candidate( information, cross_products, p ) ) {
					return false ;
				}
				if( confirm( rows ) ) {
					return true ;
				}
				if( !parameters ) {
					return false ;
				}
				take_candidate( parameters ) ;
				return confirm( rows ) ;
			}

		private:
			int m_max ;
			int m_p ;
			// The direction in scaled units: x'd = sum x_j m_scale[j]
			// m_direction[j].
			std::vector< double > m_direction ;
			// 1 / sqrt( C_jj ): the rows are compared in these units, so
			// that the scales of the columns do not matter.
			std::vector< double > m_scale ;
			std::vector< double > m_tied ;

			// s x'd for row x (p values): above 0 on the side of its
			// outcome.
			double side( double const* x, double s ) const {
				double sum = 0 ;
				for( int j = 0; j < m_p; ++j ) {
					sum += x[j] * m_scale[j] * m_direction[j] ;
				}
				return s * sum ;
			}
			// The candidate with its component removed that moves the rows
			// of m_tied (their cross products, in scaled units) off 0; false
			// when little of it is left.
			bool clear_tied_rows() ;
		} ;

		template< typename Rows >
		bool Check::confirm( Rows const& rows ) {
			if( m_p <= 0 ) {
				return false ;
			}
			int const p = m_p ;
			// First pass: the side of every row, and the larger side.
			double lowest = 0, highest = 0, largest = 0 ;
			rows( [&]( double const* x, double s ) {
				double const z = side( x, s ) ;
				lowest = ( z < lowest ) ? z : lowest ;
				highest = ( z > highest ) ? z : highest ;
			} ) ;
			largest = ( highest > -lowest ) ? highest : -lowest ;
			if( !( largest > 0 ) ) {
				return false ;
			}
			// The eigenvector's sign is arbitrary; rows within this share of
			// the largest are taken to be at 0 for the rounding the candidate
			// carries from the fit.
			double const loose = 1e-2 ;
			if( lowest < -loose * largest ) {
				if( highest > loose * largest ) {
					return false ;
				}
				for( double& d: m_direction ) {
					d = -d ;
				}
			}
			// Second pass: the cross products of the rows at 0, in scaled
			// units.
			std::fill( m_tied.begin(), m_tied.begin() + p * p, 0.0 ) ;
			rows( [&]( double const* x, double s ) {
				double const z = side( x, s ) ;
				if( std::abs( z ) <= loose * largest ) {
					for( int a = 0; a < p; ++a ) {
						double const xa = x[a] * m_scale[a] ;
						for( int b = 0; b <= a; ++b ) {
							m_tied[ a * p + b ] += xa * x[b] * m_scale[b] ;
						}
					}
				}
			} ) ;
			if( !clear_tied_rows() ) {
				return false ;
			}
			// Third pass: with the rows at 0 exactly there, no row may be on
			// the wrong side beyond rounding, and some must be on the right one.
			lowest = 0 ;
			highest = 0 ;
			rows( [&]( double const* x, double s ) {
				double const z = side( x, s ) ;
				lowest = ( z < lowest ) ? z : lowest ;
				highest = ( z > highest ) ? z : highest ;
			} ) ;
			double const rounding = 1e-9 ;
			return highest > 1e-6 * largest && lowest >= -rounding * highest ;
		}
	}
}

#endif
