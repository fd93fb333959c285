// The small-matrix pieces that tell a maximum of the missing-data likelihood
// from a saddle and climb away from one, on cases worked out by hand: whether
// an information matrix is positive definite, its direction of least
// information against the complete-data one, and the search along a ray.

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/fit_support.hpp"
#include "classic/missing_data_kernels.hpp"

namespace {
	double const not_a_number = std::numeric_limits< double >::quiet_NaN() ;
}

TEST( MissingDataKernels, PositiveDefiniteOnlyWhereEveryDirectionCurvesDownward ) {
	struct Case {
		std::string name ;
		int p ;
		std::vector< double > a ;
		bool positive ;
	} ;
	std::vector< Case > const cases = {
		{ "a positive number", 1, { 0.25 }, true },
		{ "0", 1, { 0.0 }, false },
		{ "a negative number", 1, { -0.031 }, false },
		{ "positive definite", 2, { 4, 2, 2, 3 }, true },
		{ "a negative diagonal entry", 2, { 1, 0, 0, -1 }, false },
		{ "positive diagonal, indefinite (eigenvalues 3 and -1)", 2, { 1, 2, 2, 1 }, false },
		{ "singular (eigenvalues 2 and 0)", 2, { 1, 1, 1, 1 }, false },
		{ "positive definite, 3 x 3", 3, { 4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2 }, true },
		// Every 2 x 2 leading block positive, the whole not: the last pivot
		// is 1 - 0.81 - ( -0.9 - 0.81 )^2 / 0.19 < 0.
		{ "indefinite only in its last pivot", 3, { 1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1 }, false },
		{ "not a number", 2, { 1, 0, 0, not_a_number }, false }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< double > work( std::size_t( c.p * c.p ), 0.0 ) ;
		EXPECT_EQ( core::missing_data::positive_definite( c.a.data(), c.p, work.data() ), c.positive ) ;
	}
}

TEST( MissingDataKernels, TheLeastInformedDirectionSolvesTheGeneralisedEigenproblem ) {
	struct Case {
		std::string name ;
		std::vector< double > o ;
		std::vector< double > c ;
		// The smallest root of det( o - lambda c ) = 0, by hand.
		double least ;
	} ;
	std::vector< Case > const cases = {
		// o d = lambda c d for d = ( 0, 1 ): -0.5 = lambda 1.
		{ "diagonal, the second direction curving upward", { 2, 0, 0, -0.5 }, { 4, 0, 0, 1 }, -0.5 },
		// c = 2 I: lambda are the eigenvalues of o / 2, ( 3, -1 ) / 2.
		{ "a saddle against a multiple of the identity", { 1, 2, 2, 1 }, { 2, 0, 0, 2 }, -0.5 },
		// o = c / 2 + ( 0, 0; 0, -1 ): det( ( 1 / 2 - lambda ) c - e e' ) =
		// 3 ( 1 / 2 - lambda )^2 - 2 ( 1 / 2 - lambda ), whose roots are
		// 1 / 2 and 1 / 2 - 2 / 3.
		{ "correlated, a share of the information lost", { 1, 0.5, 0.5, 0 }, { 2, 1, 1, 2 }, 0.5 - 2.0 / 3.0 },
		{ "a maximum: every lambda positive", { 1.5, 0.5, 0.5, 1 }, { 2, 1, 1, 2 }, 0.5 }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		double d[2] = { not_a_number, not_a_number } ;
		double least = not_a_number ;
		ASSERT_TRUE( core::missing_data::least_informed_direction( c.o.data(), c.c.data(), 2, d, &least ) ) ;
		EXPECT_NEAR( least, c.least, 1e-12 ) ;
		// o d = least c d, and d' c d = 1.
		double length = 0 ;
		for( int i = 0; i < 2; ++i ) {
			double od = 0, cd = 0 ;
			for( int j = 0; j < 2; ++j ) {
				od += c.o[ std::size_t( i * 2 + j ) ] * d[j] ;
				cd += c.c[ std::size_t( i * 2 + j ) ] * d[j] ;
			}
			EXPECT_NEAR( od, least * cd, 1e-12 ) << "row " << i ;
			length += d[i] * cd ;
		}
		EXPECT_NEAR( length, 1.0, 1e-12 ) ;
	}
	// Without a positive definite complete-data information there is no
	// scale to measure the directions in.
	double d[2] ;
	double least = 0 ;
	std::vector< double > const o = { 1, 0, 0, 1 } ;
	for( std::vector< double > const& c: { std::vector< double >{ 1, 0, 0, 0 }, std::vector< double >{ 1, 2, 2, 1 }, std::vector< double >{ 1, 0, 0, not_a_number } } ) {
		EXPECT_FALSE( core::missing_data::least_informed_direction( o.data(), c.data(), 2, d, &least ) ) ;
	}
}

TEST( MissingDataKernels, TheRaySearchKeepsTheBestPointItTries ) {
	// The objective -( t - peak )^2 along the ray from 0 in direction ( 1, 2 ),
	// the current value that of t = 0; t is read back from the point.
	struct Case {
		std::string name ;
		double peak ;
		bool extend ;
		double t ;
	} ;
	std::vector< Case > const cases = {
		{ "rising beyond 1, extended: 2 and 4 rise, 8 falls", 5.0, true, 4.0 },
		{ "rising beyond 1, not extended", 5.0, false, 1.0 },
		{ "rising far, extended up to 1024", 5000.0, true, 1024.0 },
		{ "at its peak at 1: 2 falls", 1.0, true, 1.0 },
		// -( 1 - 0.3 )^2 < -0.09 = the start's value; -( 0.5 - 0.3 )^2 is above.
		{ "falling at 1, not at 1/2", 0.3, true, 0.5 },
		{ "falling at 1 and 1/2, not at 1/4", 0.15, false, 0.25 },
		{ "falling everywhere: the start", -1.0, true, 0.0 }
	} ;
	double const from[2] = { 0.0, 0.0 } ;
	double const direction[2] = { 1.0, 2.0 } ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		double theta[2] = { not_a_number, not_a_number } ;
		double last_t = not_a_number ;
		auto const value = [&]( double const* at ) {
			last_t = at[0] ;
			EXPECT_DOUBLE_EQ( at[1], 2.0 * at[0] ) ;
			return -( at[0] - c.peak ) * ( at[0] - c.peak ) ;
		} ;
		double const current = -c.peak * c.peak ;
		double const reached = core::fit_support::ray_search( from, direction, 2, current, c.extend, theta, value ) ;
		EXPECT_EQ( theta[0], c.t ) ;
		EXPECT_EQ( theta[1], 2.0 * c.t ) ;
		EXPECT_EQ( reached, -( c.t - c.peak ) * ( c.t - c.peak ) ) ;
		// The objective was last evaluated at the point left.
		EXPECT_EQ( last_t, c.t ) ;
	}
}
