#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "case_control/ClassTally.hpp"
#include "ridar/vector_lanes.hpp"

// The samples sorted into classes and rows four at a time (AVX2) against the
// two-at-a-time loop: the same class counts, rows (in order), and whether
// every outcome is known, over ranges of every length from 0 to 9 (so that
// every number of samples left after the groups of four occurs), certain and
// uncertain samples, -0 and NaN probabilities, and outcomes of 0 and NaN.

namespace {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	using ridar::case_control::impl::ClassTally ;

	struct Result {
		std::vector< int > tally ;
		std::vector< int > rows ;
		bool all_known ;
	} ;

	Result tally( int L, Eigen::MatrixXd const& p, Eigen::VectorXd const& sign, SampleRanges const& ranges, bool wide ) {
		Eigen::Index J = 0 ;
		for( SampleRange const& range: ranges ) {
			J += range.size() ;
		}
		int const stride = 2 * L + 1 ;
		Result result ;
		result.tally.assign( std::size_t( 4 * stride ), 0 ) ;
		// Every sample a row, and the three entries the wide loop may
		// write past the last row.
		result.rows.assign( std::size_t( J ) + 3, -1 ) ;
		result.all_known = true ;
		ClassTally const t = { p.rows(), L, p.data(), sign.data(), result.tally.data(), stride, result.rows.data() } ;
		Eigen::Index rows = 0 ;
		if( wide ) {
			EXPECT_TRUE( ridar::case_control::impl::tally_classes_wide( t, ranges, &rows, &result.all_known ) ) ;
		} else {
			switch( L ) {
				case 1: ridar::case_control::impl::tally_classes< 1 >( t, ranges, &rows, &result.all_known ) ; break ;
				case 2: ridar::case_control::impl::tally_classes< 2 >( t, ranges, &rows, &result.all_known ) ; break ;
				default: ridar::case_control::impl::tally_classes< 3 >( t, ranges, &rows, &result.all_known ) ; break ;
			}
		}
		result.rows.resize( std::size_t( rows ) ) ;
		return result ;
	}

	TEST( ClassTally, FourAtATimeAgreesWithTwoAtATime ) {
		if( !ridar::lanes::has_avx2_fma() ) {
			GTEST_SKIP() << "no AVX2 here" ;
		}
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;
		std::mt19937 rng( 5 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		for( int L = 1; L <= 3; ++L ) {
			for( bool odd_outcomes: { false, true } ) {
				SCOPED_TRACE( "L " + std::to_string( L ) + ( odd_outcomes ? " with unknown outcomes" : "" ) ) ;
				// Ranges of lengths 0 .. 9 in turn, with gaps between them;
				// the last ends at the last sample, so that a masked load
				// there would fault if it touched memory past the arrays.
				SampleRanges ranges ;
				int at = 1 ;
				for( int k = 0; k < 40; ++k ) {
					int const length = k % 10 ;
					ranges.push_back( SampleRange( at, at + length ) ) ;
					at += length + 1 + k % 3 ;
				}
				int const N = ranges.back().end() ;
				Eigen::MatrixXd p( N, L ) ;
				Eigen::VectorXd sign( N ) ;
				for( int i = 0; i < N; ++i ) {
					double const u = uniform( rng ) ;
					sign( i ) = ( u < 0.5 ) ? 1.0 : -1.0 ;
					if( odd_outcomes && u > 0.95 ) {
						sign( i ) = ( u > 0.98 ) ? NaN : 0.0 ;
					}
					int const certain = int( uniform( rng ) * L ) ;
					double const v = uniform( rng ) ;
					for( int l = 0; l < L; ++l ) {
						p( i, l ) = ( l == certain ) ? 1.0 : ( ( v < 0.3 ) ? -0.0 : 0.0 ) ;
					}
					if( v > 0.6 ) {
						p( i, certain ) = ( v > 0.95 ) ? NaN : v ;
					}
				}
				Result const narrow = tally( L, p, sign, ranges, false ) ;
				Result const wide = tally( L, p, sign, ranges, true ) ;
				// The fixed-level loops use the first of the four tables.
				EXPECT_EQ( wide.tally, narrow.tally ) ;
				EXPECT_EQ( wide.rows, narrow.rows ) ;
				EXPECT_EQ( wide.all_known, narrow.all_known ) ;
				EXPECT_EQ( narrow.all_known, !odd_outcomes ) ;
				EXPECT_GT( narrow.rows.size(), 0u ) ;
				EXPECT_LT( narrow.rows.size(), std::size_t( N ) / 2 ) ;
			}
		}
	}
}
