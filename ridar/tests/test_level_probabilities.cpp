#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/LevelProbabilities.hpp"

// Each sample's total probability over the levels: up to four levels added
// from the first on (two samples at a time), against the plain loop, bit for
// bit; more levels as Eigen's row sums. Sample counts odd and even, -0 and
// NaN probabilities.

namespace {
	using ridar::case_control::sum_over_levels ;
	typedef Eigen::MatrixXd Matrix ;

	bool same_bits( double a, double b ) {
		return std::memcmp( &a, &b, sizeof( double ) ) == 0 ;
	}

	TEST( SumOverLevels, SameBitsAsThePlainLoop ) {
		std::mt19937 rng( 3 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;
		for( int L = 0; L <= 6; ++L ) {
			for( int N: { 0, 1, 2, 5, 40 } ) {
				Matrix p( N, L ) ;
				for( int i = 0; i < N; ++i ) {
					for( int l = 0; l < L; ++l ) {
						double const u = uniform( rng ) ;
						// Values of different sizes, so that another order of
						// additions would round differently.
						p( i, l ) = ( u < 0.1 ) ? -0.0 : ( u < 0.13 ) ? NaN : u * std::ldexp( 1.0, int( uniform( rng ) * 40 ) - 20 ) ;
					}
				}
				Matrix total = Matrix::Constant( N, 1, -7.0 ) ;
				sum_over_levels( p, &total ) ;
				Eigen::VectorXd const eigen_sums = p.rowwise().sum() ;
				for( int i = 0; i < N; ++i ) {
					double expected = 0.0 ;
					if( L >= 1 && L <= 4 ) {
						expected = p( i, 0 ) ;
						for( int l = 1; l < L; ++l ) {
							expected += p( i, l ) ;
						}
					} else {
						expected = eigen_sums( i ) ;
					}
					EXPECT_TRUE( same_bits( total( i, 0 ), expected ) || ( std::isnan( total( i, 0 ) ) && std::isnan( expected ) ) )
						<< "L " << L << " N " << N << " sample " << i << ": " << total( i, 0 ) << " vs " << expected ;
				}
			}
		}
	}
}
