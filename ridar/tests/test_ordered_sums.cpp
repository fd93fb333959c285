#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "case_control/OrderedSums.hpp"

// The sums of one pass over several vectors against Eigen's own sum() and
// dot(): the same order of additions, so the same bits, over lengths from 0
// (and the lengths around every packet boundary) and start addresses aligned
// and not.

namespace {
	using ridar::case_control::impl::eigen_sum_start ;
	using ridar::case_control::impl::sums_in_eigen_order ;
	typedef Eigen::VectorXd Vector ;

	bool same_bits( double a, double b ) {
		return std::memcmp( &a, &b, sizeof( double ) ) == 0 ;
	}

	TEST( SumsInEigenOrder, SameBitsAsEigenSumAndDot ) {
		std::mt19937 rng( 7 ) ;
		// Values of very different sizes, so that any other order of
		// additions rounds differently.
		std::uniform_real_distribution< double > uniform( -1.0, 1.0 ) ;
		int const R = 6 ;
		int const length = 90 ;
		std::vector< Vector > columns ;
		for( int r = 0; r < R; ++r ) {
			Vector column( length + 4 ) ;
			for( Eigen::Index i = 0; i < column.size(); ++i ) {
				column( i ) = uniform( rng ) * std::ldexp( 1.0, int( uniform( rng ) * 40 ) ) ;
			}
			columns.push_back( column ) ;
		}
		double const c[ R ] = { 0.1, -3.7, 1e-3, 2.0, 1.0 / 3.0, 12345.678 } ;
		for( int offset = 0; offset < 3; ++offset ) {
			for( int n = 0; n <= length; ++n ) {
				double const* x[ R ] ;
				for( int r = 0; r < R; ++r ) {
					x[r] = columns[ std::size_t( r ) ].data() + offset ;
				}
				// Every number of vectors at once, up to R (groups of four
				// and what is left over).
				for( int count = 1; count <= R; ++count ) {
					double dots[ R ], sums[ R ], ones[ R ] ;
					sums_in_eigen_order( x, c, count, n, 0, dots ) ;
					for( int r = 0; r < count; ++r ) {
						ones[r] = 1.0 ;
					}
					// All vectors share the start's parity here (same offset).
					sums_in_eigen_order( x, ones, count, n, eigen_sum_start( x[0], n ), sums ) ;
					for( int r = 0; r < count; ++r ) {
						auto const segment = columns[ std::size_t( r ) ].segment( offset, n ) ;
						double const dot = segment.dot( Vector::Constant( n, c[r] ) ) ;
						double const sum = segment.sum() ;
						std::string const what = "offset " + std::to_string( offset ) + " n " + std::to_string( n ) + " r " + std::to_string( r ) ;
						EXPECT_TRUE( same_bits( dots[r], dot ) ) << what << ": dot " << dots[r] << " vs " << dot ;
						EXPECT_TRUE( same_bits( sums[r], sum ) ) << what << ": sum " << sums[r] << " vs " << sum ;
					}
				}
			}
		}
	}

	TEST( SumsInEigenOrder, NonFiniteValuesAndZeros ) {
		// NaN and infinities pass through as in Eigen's sums; -0 alone sums
		// to -0 as Eigen's does.
		double const nan = std::numeric_limits< double >::quiet_NaN() ;
		double const inf = std::numeric_limits< double >::infinity() ;
		std::vector< std::vector< double > > const table = {
			{ -0.0 },
			{ -0.0, -0.0, -0.0, -0.0, -0.0 },
			{ 1.0, inf, 2.0, 3.0, -inf, 4.0 },
			{ 1.0, 2.0, nan, 3.0, 4.0, 5.0, 6.0 },
			{ inf, 1.0, 2.0, 3.0, 4.0 },
		} ;
		for( std::size_t t = 0; t < table.size(); ++t ) {
			Vector const v = Eigen::Map< Vector const >( table[t].data(), Eigen::Index( table[t].size() ) ) ;
			Eigen::Index const n = v.size() ;
			double const* x[1] = { v.data() } ;
			double const one[1] = { 1.0 } ;
			double const two[1] = { 2.0 } ;
			double sum, dot ;
			sums_in_eigen_order( x, one, 1, n, eigen_sum_start( v.data(), n ), &sum ) ;
			sums_in_eigen_order( x, two, 1, n, 0, &dot ) ;
			double const expected_sum = v.sum() ;
			double const expected_dot = v.dot( Vector::Constant( n, 2.0 ) ) ;
			EXPECT_TRUE( same_bits( sum, expected_sum ) || ( std::isnan( sum ) && std::isnan( expected_sum ) ) ) << "case " << t << ": " << sum << " vs " << expected_sum ;
			EXPECT_TRUE( same_bits( dot, expected_dot ) || ( std::isnan( dot ) && std::isnan( expected_dot ) ) ) << "case " << t << ": " << dot << " vs " << expected_dot ;
		}
	}
}
