/*
 * Adds up, four rows at once, the sums over rows that the derivatives are built from, and the
 * mixture total of each row. Two plain functions turn the run-time number of levels, 1 to 3, into
 * a template argument, so that the loops over levels have fixed lengths. Both return the first row
 * they left undone, so the caller must carry on from there: up to three rows at the end, or a
 * group holding an underflowed total. With another number of levels, or on another processor
 * family, they do no work and return the starting row.
 */
#include <cfloat>
#include "LevelSums.hpp"

#if defined( __x86_64__ ) || defined( __i386__ )
#include <immintrin.h>
#define RIDAR_WIDE_LEVEL_SUMS 1
#endif

// The shared-table level sums and row totals four rows at a time, in AVX2
// registers, for processors that have them (the caller checks). Only additions,
// subtractions, multiplications and one division, each rounding per lane as
// the scalar operation does; no fused multiply-add (the functions are
// compiled for AVX2 alone, which has none). The sums over rows stay in row
// order: the four rows' terms are turned from one register per term into one
// register per row (four sums side by side), and added row after row.

namespace ridar {
	namespace case_control {
		namespace impl {
#ifdef RIDAR_WIDE_LEVEL_SUMS
			namespace {
				// The slots of sums are Σ x0 r, Σ α x0^2, then L each of Σ a, Σ b and Σ x0 (b - r
				// a), then the products a_l a_m for m <= l. Whole registers are loaded and stored,
				// so sums needs room for K rounded up to a multiple of four: 17 slots for L = 3
				// take 20 doubles.
				template< int L >
				__attribute__(( target( "avx2" ) ))
				Eigen::Index wide_rows( LevelSums const& s, Eigen::Index j, double* sums ) {
					int const K = shared_level_sum_count( L ) ;
					int const groups = ( K + 3 ) / 4 ;
					Eigen::Index const rows = s.rows ;
					__m256d acc[ groups ] ;
					for( int g = 0; g < groups; ++g ) {
						acc[g] = _mm256_loadu_pd( sums + 4 * g ) ;
					}
					__m256d P0[ L ], P1[ L ], Q0[ L ], Q1[ L ] ;
					for( int l = 0; l < L; ++l ) {
						P0[l] = _mm256_set1_pd( s.P[ 2 * l ] ) ;
						P1[l] = _mm256_set1_pd( s.P[ 2 * l + 1 ] ) ;
						Q0[l] = _mm256_set1_pd( s.Q[ 2 * l ] ) ;
						Q1[l] = _mm256_set1_pd( s.Q[ 2 * l + 1 ] ) ;
					}
					__m256d const zero = _mm256_setzero_pd() ;
					__m256d const one = _mm256_set1_pd( 1.0 ) ;
					__m256d const smallest = _mm256_set1_pd( DBL_MIN ) ;
					__m256d const all_ones = _mm256_castsi256_pd( _mm256_set1_epi64x( -1 ) ) ;
					for( ; j + 4 <= rows; j += 4 ) {
						// The test comes before anything is added or stored, so on leaving here j
						// is the group's first row and none of its four rows is in the sums. The
						// comparison is false for a NaN total, which therefore goes through and
						// makes the sums NaN.
						__m256d const total = _mm256_loadu_pd( s.total + j ) ;
						// A mixture that underflowed: the caller takes these rows.
						if( _mm256_movemask_pd( _mm256_cmp_pd( total, smallest, _CMP_LT_OQ ) ) != 0 ) {
							break ;
						}
						__m256d c[ 4 * groups ] ;
						// The group step below reads every slot up to 4 * groups, so the unused
						// ones must hold zeros.
						for( int k = K; k < 4 * groups; ++k ) {
							c[k] = zero ;
						}
						__m256d const sign = _mm256_loadu_pd( s.sign + j ) ;
						__m256d const positive = _mm256_cmp_pd( sign, zero, _CMP_GT_OQ ) ;
						__m256d p[ L ] ;
						__m256d none = all_ones ;
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							p[l] = _mm256_loadu_pd( s.p + l * rows + j ) ;
							// Stays set only in lanes where every level's probability is 0; there
							// all levels are kept.
							none = _mm256_and_pd( none, _mm256_cmp_pd( p[l], zero, _CMP_EQ_OQ ) ) ;
						}
						__m256d const inverse_total = _mm256_div_pd( one, total ) ;
						__m256d a[ L ], b[ L ] ;
						__m256d r = zero, sb = zero ;
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							// A level of probability 0 gets P = Q = 0 by the mask, so its terms
							// are 0 whatever the tables hold. A NaN probability counts as kept.
							__m256d const kept = _mm256_or_pd( _mm256_cmp_pd( p[l], zero, _CMP_NEQ_UQ ), none ) ;
							__m256d const P = _mm256_and_pd( kept, _mm256_blendv_pd( P0[l], P1[l], positive ) ) ;
							__m256d const Q = _mm256_and_pd( kept, _mm256_blendv_pd( Q0[l], Q1[l], positive ) ) ;
							// With one level, p = 1, P = 0.75, Q = 0.25 and sign 1: the weight is
							// 1, a = 0.25, b = 0.25 * (0.25 - 0.75) = -0.125, and α = -0.125 -
							// 0.0625 = -0.1875, which is -P Q.
							__m256d const weight = _mm256_mul_pd( _mm256_mul_pd( P, p[l] ), inverse_total ) ;
							__m256d const A = _mm256_mul_pd( weight, Q ) ;
							a[l] = _mm256_mul_pd( A, sign ) ;
							b[l] = _mm256_mul_pd( A, _mm256_sub_pd( Q, P ) ) ;
							r = _mm256_add_pd( r, a[l] ) ;
							sb = _mm256_add_pd( sb, b[l] ) ;
						}
						__m256d const alpha = _mm256_sub_pd( sb, _mm256_mul_pd( r, r ) ) ;
						// One test covers both arrays: alpha must be given whenever r is.
						if( s.r ) {
							_mm256_storeu_pd( s.r + j, r ) ;
							_mm256_storeu_pd( s.alpha + j, alpha ) ;
						}
						__m256d const x0 = _mm256_loadu_pd( s.x0 + j ) ;
						c[0] = _mm256_mul_pd( x0, r ) ;
						c[1] = _mm256_mul_pd( _mm256_mul_pd( alpha, x0 ), x0 ) ;
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							__m256d const d = _mm256_sub_pd( b[l], _mm256_mul_pd( r, a[l] ) ) ;
							if( s.D ) {
								_mm256_storeu_pd( s.D + l * rows + j, d ) ;
							}
							c[ 2 + l ] = a[l] ;
							c[ 2 + L + l ] = b[l] ;
							c[ 2 + 2 * L + l ] = _mm256_mul_pd( x0, d ) ;
#pragma GCC unroll 8
							for( int m = 0; m <= l; ++m ) {
								// Packed lower triangle, row l starting after l (l + 1) / 2
								// entries: for L = 3, l = 2, m = 1 the slot is 2 + 9 + 3 + 1 = 15.
								c[ 2 + 3 * L + l * ( l + 1 ) / 2 + m ] = _mm256_mul_pd( a[l], a[m] ) ;
							}
						}
						// Four sums at a time: their terms of rows j .. j + 3
						// become four registers, one per row, added in row order.
#pragma GCC unroll 8
						for( int g = 0; g < groups; ++g ) {
							// The unpacks pair slots within each half register: t0 and t2 hold
							// rows j and j + 2, t1 and t3 rows j + 1 and j + 3. Selector 0x20
							// joins the low halves and 0x31 the high ones, hence the order of the
							// four additions.
							__m256d const t0 = _mm256_unpacklo_pd( c[ 4 * g ], c[ 4 * g + 1 ] ) ;
							__m256d const t1 = _mm256_unpackhi_pd( c[ 4 * g ], c[ 4 * g + 1 ] ) ;
							__m256d const t2 = _mm256_unpacklo_pd( c[ 4 * g + 2 ], c[ 4 * g + 3 ] ) ;
							__m256d const t3 = _mm256_unpackhi_pd( c[ 4 * g + 2 ], c[ 4 * g + 3 ] ) ;
							acc[g] = _mm256_add_pd( acc[g], _mm256_permute2f128_pd( t0, t2, 0x20 ) ) ;
							acc[g] = _mm256_add_pd( acc[g], _mm256_permute2f128_pd( t1, t3, 0x20 ) ) ;
							acc[g] = _mm256_add_pd( acc[g], _mm256_permute2f128_pd( t0, t2, 0x31 ) ) ;
							acc[g] = _mm256_add_pd( acc[g], _mm256_permute2f128_pd( t1, t3, 0x31 ) ) ;
						}
					}
					for( int g = 0; g < groups; ++g ) {
						_mm256_storeu_pd( sums + 4 * g, acc[g] ) ;
					}
					return j ;
				}

				// Each total is Σ_l P_l p_l, with P_l taken from entry 2 l + 1 where the sign is
				// positive and from 2 l otherwise. Ten rows give totals for 0 to 7 and a return
				// value of 8.
				template< int L >
				__attribute__(( target( "avx2" ) ))
				Eigen::Index wide_row_totals( Eigen::Index rows, double const* p, double const* sign, double const* P, double* total ) {
					__m256d P0[ L ], P1[ L ] ;
					for( int l = 0; l < L; ++l ) {
						P0[l] = _mm256_set1_pd( P[ 2 * l ] ) ;
						P1[l] = _mm256_set1_pd( P[ 2 * l + 1 ] ) ;
					}
					__m256d const zero = _mm256_setzero_pd() ;
					Eigen::Index j = 0 ;
					for( ; j + 4 <= rows; j += 4 ) {
						__m256d const positive = _mm256_cmp_pd( _mm256_loadu_pd( sign + j ), zero, _CMP_GT_OQ ) ;
						__m256d sum = zero ;
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							__m256d const P_l = _mm256_blendv_pd( P0[l], P1[l], positive ) ;
							sum = _mm256_add_pd( sum, _mm256_mul_pd( P_l, _mm256_loadu_pd( p + l * rows + j ) ) ) ;
						}
						_mm256_storeu_pd( total + j, sum ) ;
					}
					return j ;
				}
			}
#endif

			Eigen::Index shared_row_totals_wide( Eigen::Index rows, int L, double const* p, double const* sign, double const* P, double* total ) {
#ifdef RIDAR_WIDE_LEVEL_SUMS
				switch( L ) {
					case 1: return wide_row_totals< 1 >( rows, p, sign, P, total ) ;
					case 2: return wide_row_totals< 2 >( rows, p, sign, P, total ) ;
					case 3: return wide_row_totals< 3 >( rows, p, sign, P, total ) ;
					default: break ;
				}
#endif
				(void)rows ;
				(void)p ;
				(void)sign ;
				(void)P ;
				(void)total ;
				return 0 ;
			}

			// Rows before j are taken as already summed, so a call can resume after rows added
			// elsewhere.
			Eigen::Index accumulate_shared_level_sums_wide( LevelSums const& s, Eigen::Index j, double* sums ) {
#ifdef RIDAR_WIDE_LEVEL_SUMS
				switch( s.L ) {
					case 1: return wide_rows< 1 >( s, j, sums ) ;
					case 2: return wide_rows< 2 >( s, j, sums ) ;
					case 3: return wide_rows< 3 >( s, j, sums ) ;
					default: break ;
				}
#endif
				(void)s ;
				(void)sums ;
				return j ;
			}
		}
	}
}
