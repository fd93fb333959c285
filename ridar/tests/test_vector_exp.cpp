// The vector exponential, in two lanes (SSE2) and, where the processor has
// AVX2 and FMA, in four with fused multiply-adds: within one and a half units
// in the last place of the long-double exponential over the range its callers
// use (|x| <= 700), around the points where the reduction x = n ln 2 + r
// changes n and at the ends of that range; each lane on its own, whatever
// the others hold.

#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <gtest/gtest.h>
#include "ridar/vector_exp.hpp"
#include "ridar/vector_lanes.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace {
	using ridar::lanes::Pair ;
	using ridar::lanes::load ;
	using ridar::lanes::store ;

	void exps_in_pairs( std::vector< double > const& x, std::vector< double >* result ) {
		for( std::size_t i = 0; i + 2 <= x.size(); i += 2 ) {
			store( &( *result )[i], ridar::vector_exp( load< Pair >( &x[i] ) ) ) ;
		}
	}

#ifdef RIDAR_WIDE_VECTORS
	using ridar::lanes::Quad ;

	RIDAR_WIDE_TARGET
	void exps_in_fours( std::vector< double > const& x, std::vector< double >* result ) {
		for( std::size_t i = 0; i + 4 <= x.size(); i += 4 ) {
			store( &( *result )[i], ridar::vector_exp( load< Quad >( &x[i] ) ) ) ;
		}
	}
#endif

	// Values in groups of four, so that both widths take every one.
	std::vector< double > arguments() {
		double const ln2 = std::log( 2.0 ) ;
		std::vector< double > values = {
			0.0, -0.0, 1.0, -1.0, 1e-300, -1e-300, 1e-17, -1e-17, 700.0, -700.0, 699.9, -699.9
		} ;
		// Around k ln 2 / 2 for k odd (n changes) and even.
		for( int k = -2019; k <= 2019; k += 101 ) {
			double const point = 0.5 * k * ln2 ;
			values.push_back( point ) ;
			values.push_back( std::nextafter( point, -1e3 ) ) ;
			values.push_back( std::nextafter( point, 1e3 ) ) ;
		}
		std::mt19937_64 random( 13 ) ;
		std::uniform_real_distribution< double > wide( -700.0, 700.0 ) ;
		std::uniform_real_distribution< double > narrow( -40.0, 40.0 ) ;
		while( values.size() % 4 != 0 || values.size() < 100000 ) {
			values.push_back( ( values.size() % 2 ) ? wide( random ) : narrow( random ) ) ;
		}
		return values ;
	}

	void expect_close( std::vector< double > const& x, std::vector< double > const& result ) {
		for( std::size_t i = 0; i < x.size(); ++i ) {
			long double const exact = std::exp( (long double)( x[i] ) ) ;
			double const unit = std::fabs( std::nextafter( result[i], 2 * result[i] ) - result[i] ) ;
			ASSERT_LE( std::fabs( result[i] - exact ), 1.5 * unit ) << "exp of " << x[i] << ": " << result[i] ;
		}
	}
}

TEST( VectorExp, TwoLanesWithinOneAndAHalfUnitsInTheLastPlace ) {
	std::vector< double > const x = arguments() ;
	std::vector< double > result( x.size() ) ;
	exps_in_pairs( x, &result ) ;
	expect_close( x, result ) ;
}

TEST( VectorExp, FourLanesWithFusedMultiplyAddsWithinOneAndAHalfUnitsAndWithinOneOfTwoLanes ) {
#ifndef RIDAR_WIDE_VECTORS
	GTEST_SKIP() << "no four-lane copies on this architecture" ;
#else
	if( !ridar::lanes::has_avx2_fma() ) {
		GTEST_SKIP() << "no AVX2 with FMA here: four lanes not tested" ;
	}
	std::vector< double > const x = arguments() ;
	std::vector< double > four( x.size() ), two( x.size() ) ;
	exps_in_fours( x, &four ) ;
	exps_in_pairs( x, &two ) ;
	expect_close( x, four ) ;
	// Fused or not, the same polynomial: the two differ by a unit in the
	// last place at most.
	for( std::size_t i = 0; i < x.size(); ++i ) {
		double const unit = std::fabs( std::nextafter( two[i], 2 * two[i] ) - two[i] ) ;
		ASSERT_LE( std::fabs( four[i] - two[i] ), unit ) << "exp of " << x[i] ;
	}
#endif
}
