#include <cstdint>
#include "OrderedSums.hpp"
#if defined( EIGEN_VECTORIZE_SSE2 ) && !defined( EIGEN_VECTORIZE_AVX )
#include <emmintrin.h>
#define RIDAR_ORDERED_SUMS_SSE2 1
#endif

namespace ridar {
	namespace case_control {
		namespace impl {
			Eigen::Index eigen_sum_start( double const* x, Eigen::Index n ) {
#ifdef RIDAR_ORDERED_SUMS_SSE2
				// Packets of two doubles, 16-byte aligned.
				Eigen::Index const first = Eigen::Index( ( reinterpret_cast< std::uintptr_t >( x ) / sizeof( double ) ) & 1u ) ;
				return first < n ? first : n ;
#else
				(void) x ;
				(void) n ;
				return 0 ;
#endif
			}

			namespace {
#ifdef RIDAR_ORDERED_SUMS_SSE2
				// Eigen's order with packets of two: two packet sums over
				// blocks of four values from start, added; one more packet if
				// two values remain; the packet's two halves added; then the
				// values before start, then those after the last packet.
				template< int R >
				void sums_in_packets( double const* const* x, double const* c, Eigen::Index n, Eigen::Index start, double* out ) {
					Eigen::Index const size2 = ( ( n - start ) / 4 ) * 4 ;
					Eigen::Index const size1 = ( ( n - start ) / 2 ) * 2 ;
					Eigen::Index const end2 = start + size2 ;
					Eigen::Index const end = start + size1 ;
					__m128d scale[ R ], sum0[ R ], sum1[ R ] ;
#pragma GCC unroll 8
					for( int r = 0; r < R; ++r ) {
						scale[r] = _mm_set1_pd( c[r] ) ;
						sum0[r] = _mm_mul_pd( _mm_loadu_pd( x[r] + start ), scale[r] ) ;
					}
					if( size1 > 2 ) {
#pragma GCC unroll 8
						for( int r = 0; r < R; ++r ) {
							sum1[r] = _mm_mul_pd( _mm_loadu_pd( x[r] + start + 2 ), scale[r] ) ;
						}
						for( Eigen::Index i = start + 4; i < end2; i += 4 ) {
#pragma GCC unroll 8
							for( int r = 0; r < R; ++r ) {
								sum0[r] = _mm_add_pd( sum0[r], _mm_mul_pd( _mm_loadu_pd( x[r] + i ), scale[r] ) ) ;
								sum1[r] = _mm_add_pd( sum1[r], _mm_mul_pd( _mm_loadu_pd( x[r] + i + 2 ), scale[r] ) ) ;
							}
						}
#pragma GCC unroll 8
						for( int r = 0; r < R; ++r ) {
							sum0[r] = _mm_add_pd( sum0[r], sum1[r] ) ;
							if( end > end2 ) {
								sum0[r] = _mm_add_pd( sum0[r], _mm_mul_pd( _mm_loadu_pd( x[r] + end2 ), scale[r] ) ) ;
							}
						}
					}
					for( int r = 0; r < R; ++r ) {
						double halves[2] ;
						_mm_storeu_pd( halves, sum0[r] ) ;
						double result = halves[0] + halves[1] ;
						for( Eigen::Index i = 0; i < start; ++i ) {
							result += x[r][i] * c[r] ;
						}
						for( Eigen::Index i = end; i < n; ++i ) {
							result += x[r][i] * c[r] ;
						}
						out[r] = result ;
					}
				}
#endif
			}

			void sums_in_eigen_order( double const* const* x, double const* c, int R, Eigen::Index n, Eigen::Index start, double* out ) {
				if( n == 0 ) {
					for( int r = 0; r < R; ++r ) {
						out[r] = 0.0 ;
					}
					return ;
				}
#ifdef RIDAR_ORDERED_SUMS_SSE2
				if( ( n - start ) / 2 > 0 ) {
					// In groups of at most four (eight running sums).
					for( int r = 0; r < R; r += 4 ) {
						switch( R - r ) {
							case 1: sums_in_packets< 1 >( x + r, c + r, n, start, out + r ) ; break ;
							case 2: sums_in_packets< 2 >( x + r, c + r, n, start, out + r ) ; break ;
							case 3: sums_in_packets< 3 >( x + r, c + r, n, start, out + r ) ; break ;
							default: sums_in_packets< 4 >( x + r, c + r, n, start, out + r ) ; break ;
						}
					}
					return ;
				}
#else
				(void) start ;
#endif
				// Too few values for a packet (or no packets): in turn.
				for( int r = 0; r < R; ++r ) {
					double result = x[r][0] * c[r] ;
					for( Eigen::Index i = 1; i < n; ++i ) {
						result += x[r][i] * c[r] ;
					}
					out[r] = result ;
				}
			}
		}
	}
}
