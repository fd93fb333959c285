#ifndef RIDAR_CASE_CONTROL_LEVEL_SUMS_HPP
#define RIDAR_CASE_CONTROL_LEVEL_SUMS_HPP

#include <cfloat>
#include <vector>
#include <Eigen/Core>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ridar {
	namespace case_control {
		namespace impl {
			// Whether every one of the L values, stride apart, is 0.
			inline bool is_zero_row( double const* p, Eigen::Index stride, int L ) {
				bool result = true ;
				for( int l = 0; l < L; ++l ) {
					result = result && ( p[ l * stride ] == 0.0 ) ;
				}
				return result ;
			}
		}

		namespace impl {
			// What accumulate_level_sums reads and writes (see
			// compute_derivatives_by_level).
			struct LevelSums {
				Eigen::Index rows ;
				int L ;
				double const* p ;
				double const* sign ;
				double const* x0 ;
				// P and 1 - P: per row and level (rows x L), or shared, per
				// outcome and level (2 x L).
				bool shared ;
				double const* P ;
				double const* Q ;
				double const* total ;
				// Per row r and α, or null when not needed.
				double* r ;
				double* alpha ;
				// b - r a per row and level, or null when not needed.
				double* D ;
				bool levels ;
				double* Sa ;
				double* Sb ;
				double* Dx ;
				double* M ;
				double* g0 ;
				double* H00 ;
			} ;

			// Per row: the level weights V / Σ V (from the log scale where Σ V
			// underflowed), a = A s and b = A (1 - 2 P) with A the weight times
			// 1 - P, r = Σ a and α = Σ b - r^2; and the sums over rows. The
			// per-level sums are kept in locals when the number of levels is
			// known at compile time (Fixed_L > 0).
			template< int Fixed_L, typename UnderflowWeight >
			void accumulate_level_sums( LevelSums const& s, UnderflowWeight const& underflow_weight ) {
				int const L = ( Fixed_L > 0 ) ? Fixed_L : s.L ;
				int const size = ( Fixed_L > 0 ) ? Fixed_L : 1 ;
				double Sa[ size ] = {}, Sb[ size ] = {}, Dx[ size ] = {}, M[ size ][ size ] = {} ;
				double a[ size ], b[ size ] ;
				std::vector< double > a_large, b_large ;
				double* const a_ = ( Fixed_L > 0 ) ? a : ( a_large.resize( std::size_t( L ) ), a_large.data() ) ;
				double* const b_ = ( Fixed_L > 0 ) ? b : ( b_large.resize( std::size_t( L ) ), b_large.data() ) ;
				Eigen::Index const rows = s.rows ;
				double g0 = 0.0, H00 = 0.0 ;
				for( Eigen::Index j = 0; j < rows; ++j ) {
					double const total = s.total[j] ;
					double const sign = s.sign[j] ;
					int const which = int( sign > 0.0 ) ;
					bool const none = is_zero_row( s.p + j, rows, L ) ;
					double const inverse_total = 1.0 / total ;
					double r = 0.0, sb = 0.0 ;
					for( int l = 0; l < L; ++l ) {
						double const p_jl = s.p[ l * rows + j ] ;
						std::size_t const k = s.shared ? std::size_t( 2 * l + which ) : std::size_t( l * rows + j ) ;
						// A level of probability 0 is left out (unless no level has any).
						bool const kept = ( p_jl != 0.0 ) || none ;
						double const P = kept ? s.P[k] : 0.0 ;
						double const Q = kept ? s.Q[k] : 0.0 ;
						double const weight = ( total < DBL_MIN ) ? ( kept ? underflow_weight( j, l ) : 0.0 ) : ( P * p_jl ) * inverse_total ;
						double const A = weight * Q ;
						a_[l] = A * sign ;
						b_[l] = A * ( Q - P ) ;
						r += a_[l] ;
						sb += b_[l] ;
					}
					double const alpha = sb - r * r ;
					if( s.r ) {
						s.r[j] = r ;
						s.alpha[j] = alpha ;
					}
					double const x0 = s.x0[j] ;
					g0 += x0 * r ;
					H00 += alpha * x0 * x0 ;
					if( s.levels ) {
						for( int l = 0; l < L; ++l ) {
							double const d = b_[l] - r * a_[l] ;
							if( s.D ) {
								s.D[ l * rows + j ] = d ;
							}
							if( Fixed_L > 0 ) {
								Sa[l] += a_[l] ;
								Sb[l] += b_[l] ;
								Dx[l] += x0 * d ;
								for( int m = 0; m <= l; ++m ) {
									M[l][m] += a_[l] * a_[m] ;
								}
							} else {
								s.Sa[l] += a_[l] ;
								s.Sb[l] += b_[l] ;
								s.Dx[l] += x0 * d ;
								for( int m = 0; m <= l; ++m ) {
									s.M[ l * L + m ] += a_[l] * a_[m] ;
								}
							}
						}
					}
				}
				if( Fixed_L > 0 && s.levels ) {
					for( int l = 0; l < L; ++l ) {
						s.Sa[l] += Sa[l] ;
						s.Sb[l] += Sb[l] ;
						s.Dx[l] += Dx[l] ;
						for( int m = 0; m <= l; ++m ) {
							s.M[ l * L + m ] += M[l][m] ;
						}
					}
				}
				*s.g0 += g0 ;
				*s.H00 += H00 ;
			}
		}


		namespace impl {
			// The number of sums accumulate_shared_level_sums forms for L
			// levels: g0, H00, Sa (L), Sb (L), Dx (L) and the lower triangle
			// of M.
			constexpr int shared_level_sum_count( int L ) {
				return 2 + 3 * L + L * ( L + 1 ) / 2 ;
			}

			// The rows of accumulate_shared_level_sums from row j on, four at
			// a time in AVX2 registers, for one, two or three levels: each
			// row's terms as the loops below form them, added into sums (the
			// sums' order below, rounded up to a multiple of four entries, the
			// extra ones 0) row after row. Stops before the first four rows of
			// which one has an underflowed mixture, or where fewer than four
			// are left, and returns that row. Only where the processor has
			// AVX2 (the caller checks); elsewhere, and for more levels, it
			// returns j and does nothing.
			Eigen::Index accumulate_shared_level_sums_wide( LevelSums const& s, Eigen::Index j, double* sums ) ;
		}

		namespace impl {
			// accumulate_level_sums where the rows' P and 1 - P are the
			// classes' (shared) and the number of levels L is known at compile
			// time, with the same operations in the same order, and so the same
			// results to the last bit. The work per row is a long chain of
			// dependent steps (1 / Σ V, the weights, r, α, the sums' terms), and
			// what makes this faster is doing less of it per row: two rows are
			// worked out at once in the two halves of SSE2 registers (each half
			// rounds as a scalar operation would), the 2 x L table of P and
			// 1 - P is held in registers, and levels are left out by masking
			// rather than by a branch. The sums over rows stay in order: row j's
			// term is added before row j + 1's, two sums to a register. Rows
			// whose mixture underflowed (rare) go the general way. With wide,
			// the rows go four at a time first where the processor has AVX2
			// (the same operations, the same order, the same bits).
			template< int L, typename UnderflowWeight >
			void accumulate_shared_level_sums( LevelSums const& s, UnderflowWeight const& underflow_weight, bool wide = false ) {
				static_assert( L > 0, "a fixed number of levels" ) ;
				// The sums, in this order: g0, H00, Sa (L), Sb (L), Dx (L), and
				// M (the lower triangle, row by row).
				int const K = shared_level_sum_count( L ) ;
				double P_table[2][ L ], Q_table[2][ L ] ;
				for( int which = 0; which < 2; ++which ) {
					for( int l = 0; l < L; ++l ) {
						P_table[ which ][ l ] = s.P[ 2 * l + which ] ;
						Q_table[ which ][ l ] = s.Q[ 2 * l + which ] ;
					}
				}
				Eigen::Index const rows = s.rows ;
				// Row j's terms of the sums, into c.
				auto const row_terms = [&]( Eigen::Index j, double* c ) {
					double const total = s.total[j] ;
					double const sign = s.sign[j] ;
					int const which = int( sign > 0.0 ) ;
					double p[ L ] ;
					bool none = true ;
					for( int l = 0; l < L; ++l ) {
						p[l] = s.p[ l * rows + j ] ;
						none = none && ( p[l] == 0.0 ) ;
					}
					double const inverse_total = 1.0 / total ;
					double a[ L ], b[ L ] ;
					double r = 0.0, sb = 0.0 ;
					for( int l = 0; l < L; ++l ) {
						bool const kept = ( p[l] != 0.0 ) || none ;
						double const P = kept ? P_table[ which ][ l ] : 0.0 ;
						double const Q = kept ? Q_table[ which ][ l ] : 0.0 ;
						double const weight = ( total < DBL_MIN ) ? ( kept ? underflow_weight( j, l ) : 0.0 ) : ( P * p[l] ) * inverse_total ;
						double const A = weight * Q ;
						a[l] = A * sign ;
						b[l] = A * ( Q - P ) ;
						r += a[l] ;
						sb += b[l] ;
					}
					double const alpha = sb - r * r ;
					if( s.r ) {
						s.r[j] = r ;
						s.alpha[j] = alpha ;
					}
					double const x0 = s.x0[j] ;
					c[0] = x0 * r ;
					c[1] = alpha * x0 * x0 ;
					for( int l = 0; l < L; ++l ) {
						double const d = b[l] - r * a[l] ;
						if( s.D ) {
							s.D[ l * rows + j ] = d ;
						}
						c[ 2 + l ] = a[l] ;
						c[ 2 + L + l ] = b[l] ;
						c[ 2 + 2 * L + l ] = x0 * d ;
						for( int m = 0; m <= l; ++m ) {
							c[ 2 + 3 * L + l * ( l + 1 ) / 2 + m ] = a[l] * a[m] ;
						}
					}
				} ;
				// Room for the wide rows' groups of four and the pairs below.
				double sums[ ( K + 3 ) / 4 * 4 ] = {} ;
				Eigen::Index j = 0 ;
				if( wide && L <= 3 ) {
					for( ;; ) {
						j = accumulate_shared_level_sums_wide( s, j, sums ) ;
						if( j + 4 > s.rows ) {
							break ;
						}
						// Four rows of which one underflowed, one by one.
						for( Eigen::Index end = j + 4; j < end; ++j ) {
							double c[ K ] ;
							row_terms( j, c ) ;
							for( int k = 0; k < K; ++k ) {
								sums[k] += c[k] ;
							}
						}
					}
				}
#ifdef __SSE2__
				{
					int const pairs = ( K + 1 ) / 2 ;
					__m128d acc[ pairs ] ;
					for( int k = 0; k < pairs; ++k ) {
						acc[k] = _mm_loadu_pd( sums + 2 * k ) ;
					}
					__m128d P0[ L ], P1[ L ], Q0[ L ], Q1[ L ] ;
					for( int l = 0; l < L; ++l ) {
						P0[l] = _mm_set1_pd( P_table[0][l] ) ;
						P1[l] = _mm_set1_pd( P_table[1][l] ) ;
						Q0[l] = _mm_set1_pd( Q_table[0][l] ) ;
						Q1[l] = _mm_set1_pd( Q_table[1][l] ) ;
					}
					__m128d const zero = _mm_setzero_pd() ;
					__m128d const one = _mm_set1_pd( 1.0 ) ;
					__m128d const smallest = _mm_set1_pd( DBL_MIN ) ;
					auto const select = []( __m128d mask, __m128d a, __m128d b ) {
						return _mm_or_pd( _mm_and_pd( mask, a ), _mm_andnot_pd( mask, b ) ) ;
					} ;
					for( ; j + 1 < rows; j += 2 ) {
						// Rows j and j + 1: the low and high halves.
						__m128d c[ K + 1 ] ;
						c[ K ] = zero ;
						__m128d const total = _mm_loadu_pd( s.total + j ) ;
						if( _mm_movemask_pd( _mm_cmplt_pd( total, smallest ) ) != 0 ) {
							double low[ K ], high[ K ] ;
							row_terms( j, low ) ;
							row_terms( j + 1, high ) ;
							for( int k = 0; k < K; ++k ) {
								c[k] = _mm_set_pd( high[k], low[k] ) ;
							}
						} else {
							__m128d const sign = _mm_loadu_pd( s.sign + j ) ;
							__m128d const positive = _mm_cmpgt_pd( sign, zero ) ;
							__m128d p[ L ] ;
							__m128d none = _mm_castsi128_pd( _mm_set1_epi32( -1 ) ) ;
#pragma GCC unroll 8
							for( int l = 0; l < L; ++l ) {
								p[l] = _mm_loadu_pd( s.p + l * rows + j ) ;
								none = _mm_and_pd( none, _mm_cmpeq_pd( p[l], zero ) ) ;
							}
							__m128d const inverse_total = _mm_div_pd( one, total ) ;
							__m128d a[ L ], b[ L ] ;
							__m128d r = zero, sb = zero ;
#pragma GCC unroll 8
							for( int l = 0; l < L; ++l ) {
								__m128d const kept = _mm_or_pd( _mm_cmpneq_pd( p[l], zero ), none ) ;
								__m128d const P = _mm_and_pd( kept, select( positive, P1[l], P0[l] ) ) ;
								__m128d const Q = _mm_and_pd( kept, select( positive, Q1[l], Q0[l] ) ) ;
								__m128d const weight = _mm_mul_pd( _mm_mul_pd( P, p[l] ), inverse_total ) ;
								__m128d const A = _mm_mul_pd( weight, Q ) ;
								a[l] = _mm_mul_pd( A, sign ) ;
								b[l] = _mm_mul_pd( A, _mm_sub_pd( Q, P ) ) ;
								r = _mm_add_pd( r, a[l] ) ;
								sb = _mm_add_pd( sb, b[l] ) ;
							}
							__m128d const alpha = _mm_sub_pd( sb, _mm_mul_pd( r, r ) ) ;
							if( s.r ) {
								_mm_storeu_pd( s.r + j, r ) ;
								_mm_storeu_pd( s.alpha + j, alpha ) ;
							}
							__m128d const x0 = _mm_loadu_pd( s.x0 + j ) ;
							c[0] = _mm_mul_pd( x0, r ) ;
							c[1] = _mm_mul_pd( _mm_mul_pd( alpha, x0 ), x0 ) ;
#pragma GCC unroll 8
							for( int l = 0; l < L; ++l ) {
								__m128d const d = _mm_sub_pd( b[l], _mm_mul_pd( r, a[l] ) ) ;
								if( s.D ) {
									_mm_storeu_pd( s.D + l * rows + j, d ) ;
								}
								c[ 2 + l ] = a[l] ;
								c[ 2 + L + l ] = b[l] ;
								c[ 2 + 2 * L + l ] = _mm_mul_pd( x0, d ) ;
#pragma GCC unroll 8
								for( int m = 0; m <= l; ++m ) {
									c[ 2 + 3 * L + l * ( l + 1 ) / 2 + m ] = _mm_mul_pd( a[l], a[m] ) ;
								}
							}
						}
						// Sums k and k + 1 share a register: row j's terms go in
						// first, then row j + 1's.
#pragma GCC unroll 16
						for( int k = 0; k < pairs; ++k ) {
							acc[k] = _mm_add_pd( acc[k], _mm_unpacklo_pd( c[ 2 * k ], c[ 2 * k + 1 ] ) ) ;
							acc[k] = _mm_add_pd( acc[k], _mm_unpackhi_pd( c[ 2 * k ], c[ 2 * k + 1 ] ) ) ;
						}
					}
					for( int k = 0; k < pairs; ++k ) {
						_mm_storeu_pd( sums + 2 * k, acc[k] ) ;
					}
				}
#endif
				for( ; j < rows; ++j ) {
					double c[ K ] ;
					row_terms( j, c ) ;
					for( int k = 0; k < K; ++k ) {
						sums[k] += c[k] ;
					}
				}
				*s.g0 += sums[0] ;
				*s.H00 += sums[1] ;
				if( s.levels ) {
					for( int l = 0; l < L; ++l ) {
						s.Sa[l] += sums[ 2 + l ] ;
						s.Sb[l] += sums[ 2 + L + l ] ;
						s.Dx[l] += sums[ 2 + 2 * L + l ] ;
						for( int m = 0; m <= l; ++m ) {
							s.M[ l * L + m ] += sums[ 2 + 3 * L + l * ( l + 1 ) / 2 + m ] ;
						}
					}
				}
			}
		}

		namespace impl {
			// Per row j, total[j] = Σ_l P(s_j, l) p(j, l), added from level 0
			// on, with P(s, l) = P[2 l + (s > 0)] the classes' probabilities
			// shared by the rows and p rows x L; for up to three levels two
			// rows at a time (each half of an SSE2 register rounds as a scalar
			// operation would, so the totals are the same to the last bit).
			// Rows [0, returned) of shared_row_totals_fixed four at a time in
			// AVX2 registers, for one, two or three levels (the same bits):
			// every row but the last rows % 4. Only where the processor has
			// AVX2 (the caller checks); elsewhere, and for more levels, it
			// returns 0 and does nothing.
			Eigen::Index shared_row_totals_wide( Eigen::Index rows, int L, double const* p, double const* sign, double const* P, double* total ) ;

			template< int L >
			void shared_row_totals_fixed( Eigen::Index rows, double const* p, double const* sign, double const* P, double* total, bool wide = false ) {
				Eigen::Index j = wide ? shared_row_totals_wide( rows, L, p, sign, P, total ) : 0 ;
#ifdef __SSE2__
				__m128d P0[ L ], P1[ L ] ;
				for( int l = 0; l < L; ++l ) {
					P0[l] = _mm_set1_pd( P[ 2 * l ] ) ;
					P1[l] = _mm_set1_pd( P[ 2 * l + 1 ] ) ;
				}
				__m128d const zero = _mm_setzero_pd() ;
				for( ; j + 1 < rows; j += 2 ) {
					__m128d const positive = _mm_cmpgt_pd( _mm_loadu_pd( sign + j ), zero ) ;
					__m128d sum = zero ;
#pragma GCC unroll 8
					for( int l = 0; l < L; ++l ) {
						__m128d const P_l = _mm_or_pd( _mm_and_pd( positive, P1[l] ), _mm_andnot_pd( positive, P0[l] ) ) ;
						sum = _mm_add_pd( sum, _mm_mul_pd( P_l, _mm_loadu_pd( p + l * rows + j ) ) ) ;
					}
					_mm_storeu_pd( total + j, sum ) ;
				}
#endif
				for( ; j < rows; ++j ) {
					int const which = int( sign[j] > 0.0 ) ;
					double sum = 0.0 ;
					for( int l = 0; l < L; ++l ) {
						sum += P[ 2 * l + which ] * p[ l * rows + j ] ;
					}
					total[j] = sum ;
				}
			}

			// With wide, four rows at a time first where the processor has AVX2.
			inline void shared_row_totals( Eigen::Index rows, int L, double const* p, double const* sign, double const* P, double* total, bool wide = false ) {
				switch( L ) {
					case 1: shared_row_totals_fixed< 1 >( rows, p, sign, P, total, wide ) ; return ;
					case 2: shared_row_totals_fixed< 2 >( rows, p, sign, P, total, wide ) ; return ;
					case 3: shared_row_totals_fixed< 3 >( rows, p, sign, P, total, wide ) ; return ;
					default: break ;
				}
				for( Eigen::Index j = 0; j < rows; ++j ) {
					int const which = int( sign[j] > 0.0 ) ;
					double sum = 0.0 ;
					for( int l = 0; l < L; ++l ) {
						sum += P[ 2 * l + which ] * p[ l * rows + j ] ;
					}
					total[j] = sum ;
				}
			}
		}
	}
}

#endif
