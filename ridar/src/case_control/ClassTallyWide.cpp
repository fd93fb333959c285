#include "ClassTally.hpp"
#include "ridar/vector_lanes.hpp"

#if defined( __x86_64__ ) || defined( __i386__ )
#include <immintrin.h>
#define RIDAR_WIDE_CLASS_TALLY 1
#endif

// tally_classes four samples at a time in AVX2 registers. A range's last
// samples (fewer than four) go in the same loop: the lanes past its end are
// loaded as 0 without touching memory (masked loads), so their outcome is not
// known and they are never counted; only the range's own samples are looked
// at for unknown outcomes and written as rows.

namespace ridar {
	namespace case_control {
		namespace impl {
#ifdef RIDAR_WIDE_CLASS_TALLY
			namespace {
				// For each set of four lanes (bit k: lane k), the lanes in it
				// in order, then lanes not in it.
				alignas( 16 ) int const packed_lanes[16][4] = {
					{ 0, 1, 2, 3 }, { 0, 1, 2, 3 }, { 1, 0, 2, 3 }, { 0, 1, 2, 3 },
					{ 2, 0, 1, 3 }, { 0, 2, 1, 3 }, { 1, 2, 0, 3 }, { 0, 1, 2, 3 },
					{ 3, 0, 1, 2 }, { 0, 3, 1, 2 }, { 1, 3, 0, 2 }, { 0, 1, 3, 2 },
					{ 2, 3, 0, 1 }, { 0, 2, 3, 1 }, { 1, 2, 3, 0 }, { 0, 1, 2, 3 }
				} ;

				// What the groups of four samples add up, in registers.
				template< int L >
				struct WideCounts {
					__m256i level[ L ] ;
					__m256i positive[ L ] ;
					__m256i known ;
				} ;

				// Samples i .. i + n - 1 (n <= 4; with masked, the lanes from
				// n on are not loaded and count for nothing).
				template< int L, bool masked >
				__attribute__(( target( "avx2" ), always_inline ))
				inline void wide_group(
					double const* p, Eigen::Index N, double const* sign, int i, int n,
					WideCounts< L >* counts, int* row_sample, Eigen::Index* rows
				) {
					__m256d const one = _mm256_set1_pd( 1.0 ) ;
					__m256d const minus_one = _mm256_set1_pd( -1.0 ) ;
					__m256d const zero = _mm256_setzero_pd() ;
					__m256i const valid = masked
						? _mm256_cmpgt_epi64( _mm256_set1_epi64x( n ), _mm256_set_epi64x( 3, 2, 1, 0 ) )
						: _mm256_set1_epi64x( -1 ) ;
					__m256d is_one[ L ], is_zero[ L ] ;
#pragma GCC unroll 8
					for( int l = 0; l < L; ++l ) {
						__m256d const x = masked ? _mm256_maskload_pd( p + l * N + i, valid ) : _mm256_loadu_pd( p + l * N + i ) ;
						is_one[l] = _mm256_cmp_pd( x, one, _CMP_EQ_OQ ) ;
						is_zero[l] = _mm256_cmp_pd( x, zero, _CMP_EQ_OQ ) ;
					}
					__m256d const s = masked ? _mm256_maskload_pd( sign + i, valid ) : _mm256_loadu_pd( sign + i ) ;
					__m256d const positive = _mm256_cmp_pd( s, one, _CMP_EQ_OQ ) ;
					// A lane past the range's end reads an outcome of 0: not
					// known, and never counted.
					__m256d const known = _mm256_or_pd( positive, _mm256_cmp_pd( s, minus_one, _CMP_EQ_OQ ) ) ;
					counts->known = _mm256_sub_epi64( counts->known, _mm256_castpd_si256( known ) ) ;
					__m256d counted = _mm256_setzero_pd() ;
#pragma GCC unroll 8
					for( int l = 0; l < L; ++l ) {
						__m256d here = _mm256_and_pd( is_one[l], known ) ;
#pragma GCC unroll 8
						for( int m = 0; m < L; ++m ) {
							here = ( m == l ) ? here : _mm256_and_pd( here, is_zero[m] ) ;
						}
						counted = _mm256_or_pd( counted, here ) ;
						counts->level[l] = _mm256_sub_epi64( counts->level[l], _mm256_castpd_si256( here ) ) ;
						counts->positive[l] = _mm256_sub_epi64( counts->positive[l], _mm256_castpd_si256( _mm256_and_pd( here, positive ) ) ) ;
					}
					// The samples not counted are rows: their numbers packed to
					// the front of four and written at once (past the last row
					// too, see ClassTally); the number of them from a table of
					// 16 nibbles.
					int const row_bits = ~_mm256_movemask_pd( counted ) & ( masked ? _mm256_movemask_pd( _mm256_castsi256_pd( valid ) ) : 0xF ) ;
					__m128i const packed = _mm_load_si128( reinterpret_cast< __m128i const* >( packed_lanes[ row_bits ] ) ) ;
					_mm_storeu_si128( reinterpret_cast< __m128i* >( row_sample + *rows ), _mm_add_epi32( _mm_set1_epi32( i ), packed ) ) ;
					*rows += Eigen::Index( ( 0x4332322132212110ull >> ( 4 * row_bits ) ) & 0xF ) ;
				}

				inline long lane_total( long long const ( &lanes )[4] ) {
					return long( lanes[0] + lanes[1] + lanes[2] + lanes[3] ) ;
				}

				template< int L >
				__attribute__(( target( "avx2" ) ))
				void wide_tally( ClassTally const& t, SampleRanges const& ranges, Eigen::Index* rows_, bool* all_known ) {
					Eigen::Index const N = t.N ;
					double const* const p = t.p ;
					double const* const sign = t.sign ;
					int* const row_sample = t.row_sample ;
					Eigen::Index rows = *rows_ ;
					WideCounts< L > counts ;
					for( int l = 0; l < L; ++l ) {
						counts.level[l] = _mm256_setzero_si256() ;
						counts.positive[l] = _mm256_setzero_si256() ;
					}
					counts.known = _mm256_setzero_si256() ;
					long looked = 0 ;
					for( SampleRange const& range: ranges ) {
						int const end = range.end() ;
						int i = range.begin() ;
						for( ; i + 4 <= end; i += 4 ) {
							wide_group< L, false >( p, N, sign, i, 4, &counts, row_sample, &rows ) ;
						}
						if( i < end ) {
							wide_group< L, true >( p, N, sign, i, end - i, &counts, row_sample, &rows ) ;
						}
						looked += range.size() ;
					}
					long long lanes[4] ;
					for( int l = 0; l < L; ++l ) {
						_mm256_storeu_si256( reinterpret_cast< __m256i* >( lanes ), counts.level[l] ) ;
						int const at_level = int( lane_total( lanes ) ) ;
						_mm256_storeu_si256( reinterpret_cast< __m256i* >( lanes ), counts.positive[l] ) ;
						int const positive_at_level = int( lane_total( lanes ) ) ;
						t.tally[ 2 * l + 1 ] += positive_at_level ;
						t.tally[ 2 * l ] += at_level - positive_at_level ;
					}
					_mm256_storeu_si256( reinterpret_cast< __m256i* >( lanes ), counts.known ) ;
					t.tally[ 2 * L ] += int( rows - *rows_ ) ;
					*rows_ = rows ;
					*all_known = *all_known && ( lane_total( lanes ) == looked ) ;
				}
			}
#endif

			bool tally_classes_wide( ClassTally const& t, SampleRanges const& ranges, Eigen::Index* rows, bool* all_known ) {
#ifdef RIDAR_WIDE_CLASS_TALLY
				if( ridar::lanes::has_avx2_fma() ) {
					switch( t.L ) {
						case 1: wide_tally< 1 >( t, ranges, rows, all_known ) ; return true ;
						case 2: wide_tally< 2 >( t, ranges, rows, all_known ) ; return true ;
						case 3: wide_tally< 3 >( t, ranges, rows, all_known ) ; return true ;
						default: break ;
					}
				}
#endif
				(void)t ;
				(void)ranges ;
				(void)rows ;
				(void)all_known ;
				return false ;
			}
		}
	}
}
