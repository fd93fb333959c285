#ifndef RIDAR_CASE_CONTROL_CLASS_TALLY_HPP
#define RIDAR_CASE_CONTROL_CLASS_TALLY_HPP

#include <cstdint>
#include <cstring>
#include <Eigen/Core>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "ridar/SampleRange.hpp"

// The samples of the per-level route sorted into classes (outcome, level)
// and rows; see LogisticRegressionLogLikelihood::prepare_rows.

namespace ridar {
	namespace case_control {
		namespace impl {
			// The bit patterns of 1.0 and of the sign.
			std::uint64_t const one_bits = 0x3FF0000000000000ull ;
			std::uint64_t const sign_bit = 0x8000000000000000ull ;

			inline std::uint64_t bits_of( double x ) {
				std::uint64_t result ;
				std::memcpy( &result, &x, sizeof( result ) ) ;
				return result ;
			}
		}

		namespace impl {
			// What tally_classes reads and writes (see prepare_rows).
			struct ClassTally {
				Eigen::Index N ;
				int L ;
				double const* p ;
				double const* sign ;
				int* tally ;
				int stride ;
				int* row_sample ;
			} ;

			// Sorts the samples of the ranges into classes (outcome, level) when
			// certain of one level, else rows; the number of levels is known at
			// compile time. Without a branch on the data (which samples are
			// certain follows the data), and with the class counts kept in
			// registers across the ranges (which may hold a few samples each):
			// added into a table in memory, a sample would wait on the previous
			// one of its class.
			template< int L >
			void tally_classes( ClassTally const& t, SampleRanges const& ranges, Eigen::Index* rows_, bool* all_known ) {
				Eigen::Index const N = t.N ;
				Eigen::Index rows = *rows_ ;
				int unknown = 0 ;
				int at_level[ L ] = {} ;
				int positive_at_level[ L ] = {} ;
#ifdef __SSE2__
				// Two samples at a time. As doubles, p == 1 holds for the bit
				// pattern of 1 only, and p == 0 for those of 0 and -0; a sample
				// is counted when one level is 1, the others 0, and its outcome
				// is known (s = 1 or -1).
				__m128d const one = _mm_set1_pd( 1.0 ) ;
				__m128d const zero = _mm_setzero_pd() ;
				__m128d const minus_one = _mm_set1_pd( -1.0 ) ;
				__m128i level_sum[ L ], positive_sum[ L ] ;
				for( int l = 0; l < L; ++l ) {
					level_sum[l] = _mm_setzero_si128() ;
					positive_sum[l] = _mm_setzero_si128() ;
				}
				__m128i known_sum = _mm_setzero_si128() ;
				int paired = 0 ;
#endif
				for( SampleRange const& range: ranges ) {
					int i = range.begin() ;
#ifdef __SSE2__
					{
						for( ; i + 1 < range.end(); i += 2 ) {
							__m128d is_one[ L ], is_zero[ L ] ;
#pragma GCC unroll 8
							for( int l = 0; l < L; ++l ) {
								__m128d const x = _mm_loadu_pd( t.p + l * N + i ) ;
								is_one[l] = _mm_cmpeq_pd( x, one ) ;
								is_zero[l] = _mm_cmpeq_pd( x, zero ) ;
							}
							__m128d const s = _mm_loadu_pd( t.sign + i ) ;
							__m128d const positive = _mm_cmpeq_pd( s, one ) ;
							__m128d const known = _mm_or_pd( positive, _mm_cmpeq_pd( s, minus_one ) ) ;
							known_sum = _mm_sub_epi64( known_sum, _mm_castpd_si128( known ) ) ;
							__m128d counted = _mm_setzero_pd() ;
#pragma GCC unroll 8
							for( int l = 0; l < L; ++l ) {
								__m128d here = _mm_and_pd( is_one[l], known ) ;
#pragma GCC unroll 8
								for( int m = 0; m < L; ++m ) {
									here = ( m == l ) ? here : _mm_and_pd( here, is_zero[m] ) ;
								}
								counted = _mm_or_pd( counted, here ) ;
								level_sum[l] = _mm_sub_epi64( level_sum[l], _mm_castpd_si128( here ) ) ;
								positive_sum[l] = _mm_sub_epi64( positive_sum[l], _mm_castpd_si128( _mm_and_pd( here, positive ) ) ) ;
							}
							int const mask = _mm_movemask_pd( counted ) ;
							t.row_sample[ rows ] = i ;
							rows += 1 - ( mask & 1 ) ;
							t.row_sample[ rows ] = i + 1 ;
							rows += 1 - ( mask >> 1 ) ;
						}
						paired += i - range.begin() ;
					}
#endif
					for( ; i < range.end(); ++i ) {
						int nonzero = 0 ;
						int ones = 0 ;
						int one[ L ] ;
						// Compared as bit patterns, which takes fewer instructions than
						// comparing doubles (no care for NaN needed: a NaN is neither
						// 0 nor 1 either way).
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							std::uint64_t const bits = bits_of( t.p[ l * N + i ] ) ;
							one[l] = int( bits == one_bits ) ;
							nonzero += int( ( bits << 1 ) != 0 ) ;
							ones += one[l] ;
						}
						std::uint64_t const sign_bits = bits_of( t.sign[i] ) ;
						int const known = int( ( sign_bits & ~sign_bit ) == one_bits ) ;
						int const positive = int( ( sign_bits & sign_bit ) == 0 ) ;
						unknown += 1 - known ;
						int const counted = int( nonzero == 1 ) & int( ones == 1 ) & known ;
						// Counted, exactly one level is 1.
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							int const here = counted & one[l] ;
							at_level[l] += here ;
							positive_at_level[l] += here & positive ;
						}
						t.row_sample[ rows ] = i ;
						rows += 1 - counted ;
					}
				}
#ifdef __SSE2__
				auto const total = []( __m128i x ) {
					std::int64_t lanes[2] ;
					_mm_storeu_si128( reinterpret_cast< __m128i* >( lanes ), x ) ;
					return int( lanes[0] + lanes[1] ) ;
				} ;
				for( int l = 0; l < L; ++l ) {
					at_level[l] += total( level_sum[l] ) ;
					positive_at_level[l] += total( positive_sum[l] ) ;
				}
				unknown += paired - total( known_sum ) ;
#endif
				// Codes 2 l + (outcome positive) for the classes, 2 L for a row.
				for( int l = 0; l < L; ++l ) {
					t.tally[ 2 * l + 1 ] += positive_at_level[l] ;
					t.tally[ 2 * l ] += at_level[l] - positive_at_level[l] ;
				}
				t.tally[ 2 * L ] += int( rows - *rows_ ) ;
				*rows_ = rows ;
				*all_known = *all_known && ( unknown == 0 ) ;
			}

			// As above for any number of levels, tallied in four interleaved
			// tables, so that consecutive samples of one class do not wait on
			// each other.
			template<>
			inline void tally_classes< -1 >( ClassTally const& t, SampleRanges const& ranges, Eigen::Index* rows_, bool* all_known ) {
				int const L = t.L ;
				Eigen::Index const N = t.N ;
				Eigen::Index rows = *rows_ ;
				int unknown = 0 ;
				for( SampleRange const& range: ranges ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						int certain = 0 ;
						int nonzero = 0 ;
						int ones = 0 ;
						for( int l = 0; l < L; ++l ) {
							std::uint64_t const bits = bits_of( t.p[ l * N + i ] ) ;
							int const one = int( bits == one_bits ) ;
							nonzero += int( ( bits << 1 ) != 0 ) ;
							ones += one ;
							certain += l * one ;
						}
						std::uint64_t const sign_bits = bits_of( t.sign[i] ) ;
						int const known = int( ( sign_bits & ~sign_bit ) == one_bits ) ;
						int const positive = int( ( sign_bits & sign_bit ) == 0 ) ;
						unknown += 1 - known ;
						int const counted = int( nonzero == 1 ) & int( ones == 1 ) & known ;
						int const code = counted * ( 2 * certain + positive ) + ( 1 - counted ) * 2 * L ;
						++t.tally[ ( i & 3 ) * t.stride + code ] ;
						t.row_sample[ rows ] = i ;
						rows += 1 - counted ;
					}
				}
				*rows_ = rows ;
				*all_known = *all_known && ( unknown == 0 ) ;
			}
		}

		namespace impl {
			// tally_classes for one, two or three levels, four samples at a
			// time in AVX2 registers (the same classes, rows and counts):
			// false, with nothing done, where the processor lacks AVX2 or for
			// more levels. It writes rows four at a time, and so may write up
			// to three entries past the last row: t.row_sample needs room for
			// every sample of the ranges and three more.
			bool tally_classes_wide( ClassTally const& t, SampleRanges const& ranges, Eigen::Index* rows, bool* all_known ) ;
		}
	}
}

#endif
