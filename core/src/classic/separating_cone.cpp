#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>
#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/QR>
#include "ruzerev/check.hpp"
#include "classic/separating_cone.hpp"

namespace core {
	namespace separation {
		namespace {
			// Reduced costs and pivots below this are taken as 0 (the rows
			// and the right-hand side have largest entries of 1).
			double const zero = 1e-9 ;
			// The rounding of a row's value along the programs' direction,
			// as a share of the largest row's: a row within it either way
			// is at 0. The direction is accepted with rows down to minus
			// this, and so a row is separated only above it: one a little
			// above 0 is as likely a row at 0 as the one below, and which
			// of them rounding lifts follows the pivots (the rows' order,
			// the columns' coding), not the rows. A separated row that
			// one program leaves this low is found by the next.
			double const rounding_band = 1e-6 ;
			// A pivot of a QR factorisation below this share of its
			// column's length (or of the largest pivot) is taken as 0.
			double const rank_limit = 1e-9 ;
		}

		namespace {
			// Rows at a time in the sums below: enough for the products to
			// stay in registers across the coordinates, few enough that a
			// scan stopping at its first row wastes little.
			int const chunk = 16 ;
			typedef Eigen::Matrix< double, chunk, 1 > Chunk ;

			// The sums over k of weights[k] times coordinate k of each of
			// `size` rows from `start` (coordinate-major, n rows each),
			// each summed over k in order from 0 (added, or with
			// `subtract` taken away), into out; a weight of 0 adds
			// nothing where `skip_zero`.
			template< bool subtract >
			void combine( double const* coordinates, std::size_t n, int d, double const* weights, bool skip_zero, std::size_t start, std::size_t size, double* out ) {
				std::size_t j = 0 ;
				for( ; j + chunk <= size; j += chunk ) {
					Chunk sum = Chunk::Zero() ;
					for( int k = 0; k < d; ++k ) {
						double const w = weights[k] ;
						if( skip_zero && w == 0 ) {
							continue ;
						}
						Eigen::Map< Chunk const > const x( coordinates + std::size_t( k ) * n + start + j ) ;
						if( subtract ) {
							sum -= w * x ;
						} else {
							sum += w * x ;
						}
					}
					Eigen::Map< Chunk >( out + j ) = sum ;
				}
				if( j < size ) {
					Eigen::Map< Eigen::VectorXd > sum( out + j, Eigen::Index( size - j ) ) ;
					sum.setZero() ;
					for( int k = 0; k < d; ++k ) {
						double const w = weights[k] ;
						if( skip_zero && w == 0 ) {
							continue ;
						}
						Eigen::Map< Eigen::VectorXd const > const x( coordinates + std::size_t( k ) * n + start + j, Eigen::Index( size - j ) ) ;
						if( subtract ) {
							sum -= w * x ;
						} else {
							sum += w * x ;
						}
					}
				}
			}

			// The first d columns of the factorisation's Q (n x d), as
			// qr.householderQ() times the n x d identity has them, bit for
			// bit, at half the work, in place of the factorisation (qr
			// factorises `q`, n x p, p >= d): reflector k, which leaves every
			// row above k alone, finds columns 0 .. k - 1 still those of the
			// identity, 0 from row k on, and leaves them so; it is applied
			// to the others alone (in the order and form the product
			// applies it, column by column). Columns k + 1 on have become
			// Q's when reflector k is applied, and column k, whose part
			// below the diagonal is that reflector, is set aside into
			// `reflector` (n values) and made the identity's first. A
			// factorisation of 48 reflectors or more, whose product applies
			// them in blocks, is left to it. Columns d on are left as they
			// are.
			template< typename QR >
			void thin_q_in_place( QR const& qr, Eigen::Index n, Eigen::Index d, Eigen::MatrixXd* q, Eigen::VectorXd* workspace, Eigen::VectorXd* reflector ) {
				Eigen::Index const reflectors = qr.hCoeffs().size() ;
				if( reflectors >= 48 && d > 1 ) {
					Eigen::MatrixXd const product = qr.householderQ() * Eigen::MatrixXd::Identity( n, d ) ;
					q->leftCols( d ) = product ;
					return ;
				}
				Eigen::Index const applied = std::min( reflectors, d ) ;
				// Columns no reflector reaches stay the identity's.
				for( Eigen::Index k = applied; k < d; ++k ) {
					q->col( k ).setZero() ;
					( *q )( k, k ) = 1.0 ;
				}
				workspace->resize( d ) ;
				reflector->resize( n ) ;
				for( Eigen::Index k = applied - 1; k >= 0; --k ) {
					Eigen::Index const below = n - k - 1 ;
					reflector->head( below ) = q->col( k ).tail( below ) ;
					double const coefficient = qr.hCoeffs().coeff( k ) ;
					q->col( k ).setZero() ;
					( *q )( k, k ) = 1.0 ;
					q->block( k, k, n - k, d - k ).applyHouseholderOnTheLeft( reflector->head( below ), coefficient, workspace->data() ) ;
				}
			}

			// out[r] = the sum over k of M[r p + k] v[k] (M p x p, row by
			// row), each summed over k in order from 0, four rows at a
			// time so that their sums do not wait on one another.
			void rows_times( double const* M, int p, double const* v, double* out ) {
				int r = 0 ;
				for( ; r + 4 <= p; r += 4 ) {
					double const* const m0 = M + std::size_t( r ) * std::size_t( p ) ;
					double const* const m1 = m0 + p ;
					double const* const m2 = m1 + p ;
					double const* const m3 = m2 + p ;
					double s0 = 0, s1 = 0, s2 = 0, s3 = 0 ;
					for( int k = 0; k < p; ++k ) {
						s0 += m0[k] * v[k] ;
						s1 += m1[k] * v[k] ;
						s2 += m2[k] * v[k] ;
						s3 += m3[k] * v[k] ;
					}
					out[r] = s0 ;
					out[r + 1] = s1 ;
					out[r + 2] = s2 ;
					out[r + 3] = s3 ;
				}
				for( ; r < p; ++r ) {
					double const* const m0 = M + std::size_t( r ) * std::size_t( p ) ;
					double s0 = 0 ;
					for( int k = 0; k < p; ++k ) {
						s0 += m0[k] * v[k] ;
					}
					out[r] = s0 ;
				}
			}
		}

		void row_order( int attempt, long m, long* stride, long* offset ) {
			static double const strides[] = { 0.6180339887, 0.3819660113, 0.7548776662, 0.5698402910 } ;
			static_assert( row_order_attempts == 2 + int( sizeof( strides ) / sizeof( strides[0] ) ), "an order per attempt" ) ;
			*stride = 1 ;
			*offset = 0 ;
			if( attempt == 1 ) {
				*stride = m - 1 ;
				*offset = m - 1 ;
			} else if( attempt > 1 ) {
				*stride = std::max( 1L, long( strides[ attempt - 2 ] * double( m ) ) ) ;
				while( m > 0 && std::gcd( *stride, m ) != 1 ) {
					++*stride ;
				}
				*offset = attempt ;
			}
		}

		void Cone::start( int p ) {
			RUZ_CHECK( p >= 0 ) ;
			m_p = p ;
			m_rows = 0 ;
			std::size_t const q = std::size_t( std::max( p, 1 ) ) ;
			if( m_inverse.size() < q * q ) {
				m_inverse.resize( q * q ) ;
			}
			m_basis.resize( q ) ;
			m_values.resize( q ) ;
			m_rhs.resize( q ) ;
			m_multipliers.resize( q ) ;
			m_column.resize( q ) ;
			m_sign.resize( q ) ;
			m_raw.resize( q ) ;
		}

		void Cone::add( double const* row ) {
			std::size_t const end = std::size_t( m_rows + 1 ) * std::size_t( m_p ) ;
			if( m_x.size() < end ) {
				// Grown by doubling, but only the rows added are written:
				// room reserved and not yet used takes no memory.
				if( m_x.capacity() < end ) {
					m_x.reserve( std::max( end, 2 * m_x.capacity() ) ) ;
				}
				m_x.resize( end ) ;
			}
			std::copy( row, row + m_p, m_x.begin() + std::ptrdiff_t( end - std::size_t( m_p ) ) ) ;
			++m_rows ;
		}

		void Cone::release() {
			std::vector< double >().swap( m_x ) ;
			m_coordinates.resize( 0, 0 ) ;
		}

		int Cone::find_separated( char const* known ) {
			int const p = m_p ;
			std::size_t const n = std::size_t( m_rows ) ;
			if( m_separated.size() < n ) {
				m_separated.resize( n ) ;
				m_active.resize( n ) ;
			}
			std::fill( m_separated.begin(), m_separated.begin() + std::ptrdiff_t( n ), char( 0 ) ) ;
			// Columns to unit length; a column of zeros stays. The rows are
			// read in their order, each column's sums taken over them in
			// turn.
			m_largest.assign( std::size_t( p ), 0.0 ) ;
			m_scale.assign( std::size_t( p ), 0.0 ) ;
			for( std::size_t i = 0; i < n; ++i ) {
				double const* const row = m_x.data() + i * std::size_t( p ) ;
				for( int j = 0; j < p; ++j ) {
					m_largest[ std::size_t( j ) ] = std::max( m_largest[ std::size_t( j ) ], std::abs( row[j] ) ) ;
				}
			}
			for( std::size_t i = 0; i < n; ++i ) {
				double const* const row = m_x.data() + i * std::size_t( p ) ;
				for( int j = 0; j < p; ++j ) {
					double const largest = m_largest[ std::size_t( j ) ] ;
					if( largest > 0 && std::isfinite( largest ) ) {
						double const v = row[j] / largest ;
						m_scale[ std::size_t( j ) ] += v * v ;
					}
				}
			}
			for( int j = 0; j < p; ++j ) {
				double const length = m_scale[ std::size_t( j ) ] ;
				m_scale[ std::size_t( j ) ] = ( length > 0 ) ? 1.0 / ( m_largest[ std::size_t( j ) ] * std::sqrt( length ) ) : 0.0 ;
			}
			for( std::size_t i = 0; i < n; ++i ) {
				double* const row = m_x.data() + i * std::size_t( p ) ;
				for( int j = 0; j < p; ++j ) {
					row[j] *= m_scale[ std::size_t( j ) ] ;
				}
			}
			// An orthonormal basis of the columns' span, by a pivoted QR
			// factorisation: the rows' coordinates in it are the rows of the
			// programs.
			m_d = 0 ;
			if( n > 0 && p > 0 ) {
				// Factorised in the coordinates' room, where the basis is
				// then formed: a design of many rows is held twice at a
				// time (as added and as factorised), not three times.
				Eigen::Map< Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > const > const x( m_x.data(), Eigen::Index( n ), p ) ;
				m_coordinates = x ;
				Eigen::ColPivHouseholderQR< Eigen::Ref< Eigen::MatrixXd > > qr( m_coordinates ) ;
				qr.setThreshold( rank_limit ) ;
				m_d = int( qr.rank() ) ;
				if( m_d > 0 ) {
					thin_q_in_place( qr, Eigen::Index( n ), m_d, &m_coordinates, &m_workspace, &m_reflector ) ;
				}
			}
			int const d = m_d ;
			// Each row's coordinates scaled to a largest value of 1, one
			// coordinate after another (for the products of a row of the
			// basis inverse with every column, a few rows at a time). A row of zeros
			// is at 0 along every direction (its coordinates are 0 but for
			// the factorisation's rounding): it is left out, as it is.
			m_row_largest.assign( n, 0.0 ) ;
			for( int k = 0; k < d; ++k ) {
				double const* const column = m_coordinates.data() + std::size_t( k ) * n ;
				for( std::size_t i = 0; i < n; ++i ) {
					m_row_largest[i] = std::max( m_row_largest[i], std::abs( column[i] ) ) ;
				}
			}
			for( std::size_t i = 0; i < n; ++i ) {
				double const* const row = m_x.data() + i * std::size_t( p ) ;
				bool zero = true ;
				for( int j = 0; j < p && zero; ++j ) {
					zero = ( row[j] == 0 ) ;
				}
				if( zero ) {
					m_row_largest[i] = 0 ;
				}
				m_active[i] = ( m_row_largest[i] > 0 ) ;
			}
			int total = 0 ;
			for( std::size_t i = 0; known && i < n; ++i ) {
				if( known[i] && m_active[i] ) {
					m_separated[i] = 1 ;
					m_active[i] = 0 ;
					++total ;
				}
			}
			for( int k = 0; k < d; ++k ) {
				double* const coordinate = m_coordinates.data() + std::size_t( k ) * n ;
				for( std::size_t i = 0; i < n; ++i ) {
					double const largest = m_row_largest[i] ;
					if( largest > 0 ) {
						coordinate[i] /= largest ;
					}
				}
			}
			if( m_products.size() < n + 1 ) {
				m_products.resize( n + 1 ) ;
			}
			// A program can fail where rounding alone decides a pivot (a
			// multinomial design of thousands of rows, a covariate level
			// of which no sample has one outcome). The rows it separates
			// do not depend on the order its entering columns are looked
			// at in, the pivots do: a program that fails is run again
			// with the rows looked at in other orders (reversed, then by
			// strides prime to their number) before it is given up, and
			// the rows found so far stay found.
			if( m_order.size() < n ) {
				m_order.resize( n ) ;
			}
			long const m = long( n ) ;
			for( ;; ) {
				int found = 0 ;
				bool finished = false ;
				for( int attempt = 0; attempt < row_order_attempts && !finished; ++attempt ) {
					long stride = 1 ;
					long offset = 0 ;
					row_order( attempt, m, &stride, &offset ) ;
					for( long t = 0; t < m; ++t ) {
						// t -> offset + t stride (mod m) runs over every row once.
						m_order[ std::size_t( t ) ] = int( ( offset + t * stride ) % m ) ;
					}
					finished = separate_once( &found ) ;
				}
				if( !finished ) {
					return -1 ;
				}
				if( found == 0 ) {
					return total ;
				}
				total += found ;
			}
		}

		void Cone::column_of( int j, double* column ) const {
			int const p = m_d ;
			if( j == 0 ) {
				std::copy( m_rhs.begin(), m_rhs.begin() + p, column ) ;
			} else if( j <= m_rows ) {
				double const* const a = m_coordinates.data() + std::size_t( j - 1 ) ;
				for( int k = 0; k < p; ++k ) {
					column[k] = -a[ std::size_t( k ) * std::size_t( m_rows ) ] ;
				}
			} else {
				std::fill( column, column + p, 0.0 ) ;
				column[ j - m_rows - 1 ] = m_sign[ std::size_t( j - m_rows - 1 ) ] ;
			}
		}

		double Cone::cost_of( int j, bool first_phase ) const {
			bool const artificial = j > m_rows ;
			return first_phase ? ( artificial ? 1.0 : 0.0 ) : ( j == 0 ? 1.0 : 0.0 ) ;
		}

		void Cone::pivot( int row, int entering ) {
			int const p = m_d ;
			// m_column holds the entering column in terms of the basis.
			double const u = m_column[ std::size_t( row ) ] ;
			double* const B = m_inverse.data() ;
			Eigen::Map< Eigen::VectorXd > pivot_row( B + row * p, p ) ;
			pivot_row /= u ;
			for( int r = 0; r < p; ++r ) {
				double const factor = m_column[ std::size_t( r ) ] ;
				if( r != row && factor != 0 ) {
					Eigen::Map< Eigen::VectorXd >( B + r * p, p ) -= factor * pivot_row ;
				}
			}
			m_basis[ std::size_t( row ) ] = entering ;
			// The basic values afresh, so that rounding does not pile up.
			rows_times( B, p, m_rhs.data(), m_values.data() ) ;
			for( int r = 0; r < p; ++r ) {
				double const v = m_values[ std::size_t( r ) ] ;
				m_values[ std::size_t( r ) ] = ( v < 0 && v > -zero ) ? 0.0 : v ;
			}
		}

		bool Cone::refactor() {
			int const p = m_d ;
			Eigen::MatrixXd basis( p, p ) ;
			for( int r = 0; r < p; ++r ) {
				column_of( m_basis[ std::size_t( r ) ], m_raw.data() ) ;
				for( int k = 0; k < p; ++k ) {
					basis( k, r ) = m_raw[ std::size_t( k ) ] ;
				}
			}
			Eigen::FullPivLU< Eigen::MatrixXd > const lu( basis ) ;
			if( !lu.isInvertible() ) {
				return false ;
			}
			Eigen::MatrixXd const inverse = lu.inverse() ;
			double* const B = m_inverse.data() ;
			for( int r = 0; r < p; ++r ) {
				double v = 0 ;
				for( int k = 0; k < p; ++k ) {
					B[ r * p + k ] = inverse( r, k ) ;
					v += inverse( r, k ) * m_rhs[ std::size_t( k ) ] ;
				}
				m_values[ std::size_t( r ) ] = ( v < 0 && v > -zero ) ? 0.0 : v ;
			}
			return true ;
		}

		bool Cone::run_phase( bool first_phase ) {
			int const p = m_d ;
			int const n = m_rows ;
			double const* const B = m_inverse.data() ;
			std::vector< double >& pi = m_multipliers ;
			long const limit = 50L * long( n + p ) + 1000L ;
			bool fresh = true ;
			// Columns whose step no row bounds on a fresh basis inverse: a
			// bounded program has no such step, so their reduced cost is
			// rounding, and they are passed over until the next pivot.
			m_rejected.assign( std::size_t( n + 1 ), char( 0 ) ) ;
			bool any_rejected = false ;
			bool natural_order = true ;
			for( int t = 0; t < n && natural_order; ++t ) {
				natural_order = ( m_order[ std::size_t( t ) ] == t ) ;
			}
			for( long iteration = 0; iteration < limit; ++iteration ) {
				// The first phase's least value is 0 (m = 1, y = 0): once the
				// artificial columns sum to no more than rounding it is done,
				// whatever reduced costs rounding leaves below 0.
				if( first_phase ) {
					double infeasibility = 0 ;
					for( int r = 0; r < p; ++r ) {
						if( m_basis[ std::size_t( r ) ] > n ) {
							infeasibility += std::max( m_values[ std::size_t( r ) ], 0.0 ) ;
						}
					}
					if( infeasibility <= zero ) {
						return true ;
					}
				}
				// The basis inverse afresh now and then, so that the updates'
				// rounding does not pile up.
				if( iteration > 0 && iteration % 32 == 0 ) {
					if( !refactor() ) {
						return false ;
					}
					fresh = true ;
				}
				// The basic columns' costs times the basis inverse, over
				// the columns of cost 1 alone (those of cost 0 add
				// nothing to a sum of finite terms), each multiplier
				// summed over them in order.
				std::fill( pi.begin(), pi.begin() + p, 0.0 ) ;
				for( int r = 0; r < p; ++r ) {
					double const cost = cost_of( m_basis[ std::size_t( r ) ], first_phase ) ;
					if( cost != 0 ) {
						for( int k = 0; k < p; ++k ) {
							pi[ std::size_t( k ) ] += cost * B[ r * p + k ] ;
						}
					}
				}
				// The first column whose reduced cost is below 0 enters
				// (Bland's rule: no cycling). Artificial columns never enter.
				// Reduced costs are compared with the multipliers' size.
				double size = 1.0 ;
				for( int k = 0; k < p; ++k ) {
					size = std::max( size, std::abs( pi[ std::size_t( k ) ] ) ) ;
				}
				double const small = zero * size ;
				int entering = -1 ;
				{
					double d = cost_of( 0, first_phase ) ;
					for( int k = 0; k < p; ++k ) {
						d -= pi[ std::size_t( k ) ] * m_rhs[ std::size_t( k ) ] ;
					}
					if( d < -small && !m_rejected[0] ) {
						entering = 0 ;
					}
				}
				if( natural_order ) {
					// The rows in their own order: their reduced costs a
					// few rows at a time, each summed over k in order as
					// one row at a time would be, until a row enters.
					double* const costs = m_products.data() ;
					for( int start = 0; start < n && entering < 0; start += chunk ) {
						int const size = std::min( chunk, n - start ) ;
						combine< false >( m_coordinates.data(), std::size_t( n ), p, pi.data(), false, std::size_t( start ), std::size_t( size ), costs ) ;
						for( int j = 0; j < size && entering < 0; ++j ) {
							int const i = start + j ;
							if( m_active[ std::size_t( i ) ] && !m_rejected[ std::size_t( i + 1 ) ] && costs[j] < -small ) {
								entering = i + 1 ;
							}
						}
					}
				}
				for( int t = 0; t < n && entering < 0 && !natural_order; ++t ) {
					int const i = m_order[ std::size_t( t ) ] ;
					if( !m_active[ std::size_t( i ) ] || m_rejected[ std::size_t( i + 1 ) ] ) {
						continue ;
					}
					double const* const a = m_coordinates.data() + std::size_t( i ) ;
					double d = 0 ;
					for( int k = 0; k < p; ++k ) {
						d += pi[ std::size_t( k ) ] * a[ std::size_t( k ) * std::size_t( n ) ] ;
					}
					if( d < -small ) {
						entering = i + 1 ;
					}
				}
				if( entering < 0 ) {
					return true ;
				}
				// The entering column in terms of the basis, into m_column.
				double* const column = m_column.data() ;
				double* const raw_column = m_raw.data() ;
				column_of( entering, raw_column ) ;
				rows_times( B, p, raw_column, column ) ;
				// The leaving row by a two-pass ratio test: the bound of
				// the steps each row allows with its value loosened by a
				// rounding's worth, then among the rows within it the
				// largest pivot (the earliest basic column of equal ones).
				// A tiny pivot, which the strict test takes wherever its
				// row is first to reach 0, makes the basis nearly singular
				// and its inverse lose the programs' answer.
				int leaving = -1 ;
				double column_size = 0 ;
				for( int r = 0; r < p; ++r ) {
					column_size = std::max( column_size, std::abs( column[r] ) ) ;
				}
				double const smallest_pivot = zero * std::max( 1.0, column_size ) ;
				// An artificial column left in the second phase's basis
				// belongs to an equation the others make up: its entries are
				// 0 but for rounding, and a pivot on one would make the basis
				// singular.
				auto const eligible = [&]( int r ) {
					return ( first_phase || m_basis[ std::size_t( r ) ] <= n ) && column[r] > smallest_pivot ;
				} ;
				double bound = HUGE_VAL ;
				for( int r = 0; r < p; ++r ) {
					if( eligible( r ) ) {
						bound = std::min( bound, ( std::max( m_values[ std::size_t( r ) ], 0.0 ) + zero ) / column[r] ) ;
					}
				}
				for( int r = 0; r < p; ++r ) {
					if( eligible( r ) && std::max( m_values[ std::size_t( r ) ], 0.0 ) / column[r] <= bound ) {
						if( leaving < 0 || column[r] > column[ leaving ]
							|| ( column[r] == column[ leaving ] && m_basis[ std::size_t( r ) ] < m_basis[ std::size_t( leaving ) ] ) ) {
							leaving = r ;
						}
					}
				}
				if( leaving < 0 ) {
					// Unbounded: neither phase can be, both being bounded
					// below by 0; rounding in the basis inverse can make it
					// look so, and is cleared once. What a fresh inverse
					// still shows is the column's reduced cost's rounding.
					if( fresh ) {
						m_rejected[ std::size_t( entering ) ] = 1 ;
						any_rejected = true ;
						continue ;
					}
					if( !refactor() ) {
						return false ;
					}
					fresh = true ;
					continue ;
				}
				pivot( leaving, entering ) ;
				fresh = false ;
				if( any_rejected ) {
					std::fill( m_rejected.begin(), m_rejected.end(), char( 0 ) ) ;
					any_rejected = false ;
				}
			}
			return false ;
		}

		bool Cone::separate_once( int* found ) {
			int const p = m_d ;
			int const n = m_rows ;
			*found = 0 ;
			if( p == 0 ) {
				return true ;
			}
			std::fill( m_rhs.begin(), m_rhs.begin() + p, 0.0 ) ;
			bool any = false ;
			for( int i = 0; i < n && !any; ++i ) {
				any = m_active[ std::size_t( i ) ] != 0 ;
			}
			// Each coordinate summed over the active rows in their order.
			for( int k = 0; k < p; ++k ) {
				double const* const a = m_coordinates.data() + std::size_t( k ) * std::size_t( n ) ;
				double sum = 0 ;
				for( int i = 0; i < n; ++i ) {
					if( m_active[ std::size_t( i ) ] ) {
						sum += a[i] ;
					}
				}
				m_rhs[ std::size_t( k ) ] = sum ;
			}
			double largest = 0 ;
			for( int k = 0; k < p; ++k ) {
				largest = std::max( largest, std::abs( m_rhs[ std::size_t( k ) ] ) ) ;
			}
			// The rows sum to 0: all-ones weights balance them, and no
			// direction separates any (Stiemke's alternative).
			if( !any || !( largest > zero * double( n ) ) ) {
				return true ;
			}
			for( int k = 0; k < p; ++k ) {
				m_rhs[ std::size_t( k ) ] /= largest ;
			}
			// The artificial basis.
			double* const B = m_inverse.data() ;
			std::fill( B, B + p * p, 0.0 ) ;
			for( int k = 0; k < p; ++k ) {
				double const sign = ( m_rhs[ std::size_t( k ) ] >= 0 ) ? 1.0 : -1.0 ;
				m_sign[ std::size_t( k ) ] = sign ;
				B[ k * p + k ] = sign ;
				m_basis[ std::size_t( k ) ] = n + 1 + k ;
				m_values[ std::size_t( k ) ] = std::abs( m_rhs[ std::size_t( k ) ] ) ;
			}
			if( !run_phase( true ) ) {
				return false ;
			}
			double infeasibility = 0 ;
			for( int r = 0; r < p; ++r ) {
				if( m_basis[ std::size_t( r ) ] > n ) {
					infeasibility += m_values[ std::size_t( r ) ] ;
				}
			}
			// m = 1, y = 0 is feasible: phase one always ends at 0.
			if( infeasibility > 1e-6 ) {
				return false ;
			}
			// Artificial columns left in the basis (at 0) are pivoted out
			// where a structural column can take their place; the others
			// belong to equations the rest make up, and stay at 0.
			double* const raw_column = m_raw.data() ;
			for( int r = 0; r < p; ++r ) {
				if( m_basis[ std::size_t( r ) ] <= n ) {
					continue ;
				}
				int best_j = -1 ;
				double best = zero ;
				// The row of the basis inverse times each column: column 0
				// the right-hand side, column j the negated coordinates of
				// row j - 1, every product summed over k in order (as one
				// column at a time would be), all columns at once.
				double* const products = m_products.data() ;
				{
					double v = 0 ;
					for( int k = 0; k < p; ++k ) {
						v += B[ r * p + k ] * m_rhs[ std::size_t( k ) ] ;
					}
					products[0] = v ;
				}
				// A 0 of the basis inverse adds nothing (the coordinates
				// are finite).
				combine< true >( m_coordinates.data(), std::size_t( n ), p, B + r * p, true, 0, std::size_t( n ), products + 1 ) ;
				for( int j = 0; j <= n; ++j ) {
					if( j > 0 && !m_active[ std::size_t( j - 1 ) ] ) {
						continue ;
					}
					if( std::abs( products[j] ) > best ) {
						best = std::abs( products[j] ) ;
						best_j = j ;
					}
				}
				if( best_j >= 0 ) {
					column_of( best_j, raw_column ) ;
					rows_times( B, p, raw_column, m_column.data() ) ;
					pivot( r, best_j ) ;
				}
			}
			// The second phase starts from a fresh basis inverse, and its
			// optimum is confirmed on another: the updates' rounding (the
			// rows being of lower rank than p, the basis keeps artificial
			// columns) can otherwise leave multipliers that are no
			// direction of the cone, rows far below 0 and a value short of
			// 1, and the rows' order decide what is found.
			if( !refactor() || !run_phase( false ) ) {
				return false ;
			}
			if( refactor() && !run_phase( false ) ) {
				return false ;
			}
			double value = 0 ;
			for( int r = 0; r < p; ++r ) {
				if( m_basis[ std::size_t( r ) ] == 0 ) {
					value = m_values[ std::size_t( r ) ] ;
				}
			}
			// The program's value is 0 or 1.
			if( value < 0.5 ) {
				return true ;
			}
			// The multipliers of the second phase are the direction; the
			// rows' values along it, each summed over k in order.
			double* const along = m_products.data() ;
			combine< false >( m_coordinates.data(), std::size_t( n ), p, m_multipliers.data(), false, 0, std::size_t( n ), along ) ;
			double highest = 0 ;
			for( int i = 0; i < n; ++i ) {
				if( m_active[ std::size_t( i ) ] ) {
					highest = std::max( highest, along[i] ) ;
				}
			}
			if( !( highest > 0 ) || !std::isfinite( highest ) ) {
				return true ;
			}
			// A direction along which every row is at 0 up to the rounding
			// of its own size (multipliers many orders above the rows'
			// values, which have largest coordinates of 1) is made of the
			// basis inverse's rounding, whatever value the program came
			// to: it separates no row, in any order the rows are looked at.
			double size = 0 ;
			for( int k = 0; k < p; ++k ) {
				size += m_multipliers[ std::size_t( k ) ] * m_multipliers[ std::size_t( k ) ] ;
			}
			if( !( highest > rounding_band * std::sqrt( size ) ) ) {
				return true ;
			}
			// A direction of the cone has every row at or above 0, up to
			// rounding; one that is not was no optimum.
			for( int i = 0; i < n; ++i ) {
				if( m_active[ std::size_t( i ) ] ) {
					double const z = along[i] ;
					if( z < -rounding_band * highest ) {
						return false ;
					}
				}
			}
			for( int i = 0; i < n; ++i ) {
				if( m_active[ std::size_t( i ) ] ) {
					double const z = along[i] ;
					if( z > rounding_band * highest ) {
						m_separated[ std::size_t( i ) ] = 1 ;
						m_active[ std::size_t( i ) ] = 0 ;
						++*found ;
					}
				}
			}
			return true ;
		}

		int Cone::chosen_rank( bool const* chosen, bool rest ) const {
			int const p = m_p ;
			int rows = 0 ;
			for( int i = 0; i < m_rows; ++i ) {
				rows += ( rest && m_separated[ std::size_t( i ) ] ) ? 0 : 1 ;
			}
			int others = 0 ;
			for( int j = 0; j < p; ++j ) {
				others += chosen[j] ? 0 : 1 ;
			}
			if( rows == 0 || others == p ) {
				return 0 ;
			}
			// The others' columns, then the chosen ones, over the rows; each
			// to unit length there.
			Eigen::MatrixXd x( rows, p ) ;
			int r = 0 ;
			for( int i = 0; i < m_rows; ++i ) {
				if( rest && m_separated[ std::size_t( i ) ] ) {
					continue ;
				}
				double const* const row = m_x.data() + std::size_t( i ) * std::size_t( p ) ;
				int o = 0, c = others ;
				for( int j = 0; j < p; ++j ) {
					x( r, chosen[j] ? c++ : o++ ) = row[j] ;
				}
				++r ;
			}
			for( int j = 0; j < p; ++j ) {
				double const length = x.col( j ).norm() ;
				if( length > 0 && std::isfinite( length ) ) {
					x.col( j ) /= length ;
				}
			}
			Eigen::MatrixXd chosen_columns = x.rightCols( p - others ) ;
			int spanned = 0 ;
			if( others > 0 ) {
				Eigen::ColPivHouseholderQR< Eigen::MatrixXd > qr( x.leftCols( others ) ) ;
				qr.setThreshold( rank_limit ) ;
				spanned = int( qr.rank() ) ;
				chosen_columns.applyOnTheLeft( qr.householderQ().adjoint() ) ;
			}
			if( spanned >= rows ) {
				return 0 ;
			}
			// What the others leave of the chosen columns (each of unit
			// length before): its rank, each pivot against that length.
			Eigen::ColPivHouseholderQR< Eigen::MatrixXd > const left( chosen_columns.bottomRows( rows - spanned ) ) ;
			Eigen::Index const diagonal = std::min( left.matrixQR().rows(), left.matrixQR().cols() ) ;
			int rank = 0 ;
			for( Eigen::Index k = 0; k < diagonal; ++k ) {
				rank += ( std::abs( left.matrixQR()( k, k ) ) > rank_limit ) ? 1 : 0 ;
			}
			return rank ;
		}

		bool Cone::moves( bool const* chosen ) {
			// Some direction that is 0 on every row of R has a nonzero
			// chosen entry where R leaves the chosen columns a lower rank
			// than all rows do; adding enough of the separating direction
			// puts every row of S above 0 along it. A direction that no
			// row sees (a column of zeros, a copy of another) moves nothing
			// and counts on neither side.
			// Neither rank passes the number of chosen columns: where R
			// already has them all, the rows as a whole cannot have more.
			int const rest = chosen_rank( chosen, true ) ;
			int count = 0 ;
			for( int j = 0; j < m_p; ++j ) {
				count += chosen[j] ? 1 : 0 ;
			}
			return rest < count && rest < chosen_rank( chosen, false ) ;
		}
	}
}
