/*
 * Adds up each sample's probabilities over the levels, one column per level, into the first column
 * of the result. One to four levels go to a loop with the count fixed at compile time, and other
 * counts to Eigen.
 */
#include "ridar/case_control/LevelProbabilities.hpp"
#include "ruzerev/check.hpp"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace ridar {
	namespace case_control {
		namespace {
			// With the number of levels known, two samples at a time: each half
			// of an SSE2 register rounds as a scalar addition would.
			template< int L >
			void sum_over_levels_fixed( double const* p, Eigen::Index N, double* total ) {
				Eigen::Index i = 0 ;
#ifdef __SSE2__
				// Stops before an unpaired last sample: with N = 5 the pairs start at 0 and 2, and
				// the scalar loop takes sample 4.
				for( ; i + 1 < N; i += 2 ) {
					__m128d sum = _mm_loadu_pd( p + i ) ;
#pragma GCC unroll 4
					for( int l = 1; l < L; ++l ) {
						sum = _mm_add_pd( sum, _mm_loadu_pd( p + l * N + i ) ) ;
					}
					_mm_storeu_pd( total + i, sum ) ;
				}
#endif
				for( ; i < N; ++i ) {
					double sum = p[i] ;
					for( int l = 1; l < L; ++l ) {
						sum += p[ l * N + i ] ;
					}
					total[i] = sum ;
				}
			}
		}

		void sum_over_levels( Eigen::MatrixXd const& probabilities, Eigen::MatrixXd* result ) {
			Eigen::Index const N = probabilities.rows() ;
			// The loops write N values through a raw pointer, so the result must already have its
			// size.
			RUZ_CHECK( result->rows() == N && result->cols() >= 1 ) ;
			double const* const p = probabilities.data() ;
			double* const total = result->data() ;
			switch( probabilities.cols() ) {
				case 1: sum_over_levels_fixed< 1 >( p, N, total ) ; return ;
				case 2: sum_over_levels_fixed< 2 >( p, N, total ) ; return ;
				case 3: sum_over_levels_fixed< 3 >( p, N, total ) ; return ;
				case 4: sum_over_levels_fixed< 4 >( p, N, total ) ; return ;
				default: result->col( 0 ) = probabilities.rowwise().sum() ; return ;
			}
		}
	}
}
