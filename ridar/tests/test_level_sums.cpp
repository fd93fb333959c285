#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "case_control/LevelSums.hpp"
#include "ridar/vector_lanes.hpp"

// The sums of the per-level derivatives where the rows share the classes' P
// and 1 - P (two rows at a time, the table in registers) against the general
// loop: the same operations in the same order, so every result must agree to
// the last bit, over row counts odd and even, rows without any probability,
// -0 and NaN probabilities, underflowed mixtures, and with or without the
// per-row outputs.

namespace {
	using ridar::case_control::impl::LevelSums ;
	using ridar::case_control::impl::accumulate_level_sums ;
	using ridar::case_control::impl::accumulate_shared_level_sums ;
	typedef Eigen::VectorXd Vector ;
	typedef Eigen::MatrixXd Matrix ;

	struct Case {
		std::string name ;
		int L ;
		int rows ;
		// Whether W > 0 (the per-level sums wanted), and the per-row outputs.
		bool levels ;
		bool per_row ;
		// Every how many rows: one without probability, one with an
		// underflowed mixture, one with a NaN probability (0: none).
		int empty_every ;
		int underflow_every ;
		int nan_every ;
	} ;

	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}

	bool same_bits( double a, double b ) {
		return std::memcmp( &a, &b, sizeof( double ) ) == 0 ;
	}

	struct Outputs {
		Vector r, alpha ;
		Matrix D ;
		Vector Sa, Sb, Dx ;
		Matrix M ;
		double g0, H00 ;
	} ;

	struct Inputs {
		Matrix p ;
		Vector sign, x0, total ;
		Matrix P, Q ;
	} ;

	Inputs make_inputs( Case const& c, unsigned seed ) {
		std::mt19937 rng( seed ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		Inputs in ;
		int const L = c.L ;
		in.p.resize( c.rows, L ) ;
		in.sign.resize( c.rows ) ;
		in.x0.resize( c.rows ) ;
		in.total.resize( c.rows ) ;
		in.P.resize( 2, L ) ;
		in.Q.resize( 2, L ) ;
		for( int l = 0; l < L; ++l ) {
			for( int which = 0; which < 2; ++which ) {
				double const P = 0.05 + 0.9 * uniform( rng ) ;
				in.P( which, l ) = P ;
				in.Q( which, l ) = 1.0 - P ;
			}
		}
		for( int j = 0; j < c.rows; ++j ) {
			in.sign( j ) = uniform( rng ) < 0.45 ? 1.0 : -1.0 ;
			in.x0( j ) = ( j % 4 == 0 ) ? 1.0 : 0.5 + uniform( rng ) ;
			for( int l = 0; l < L; ++l ) {
				double const u = uniform( rng ) ;
				// Some levels exactly 0, some -0.
				in.p( j, l ) = ( u < 0.2 ) ? 0.0 : ( u < 0.3 ) ? -0.0 : u ;
			}
			if( c.empty_every && j % c.empty_every == 1 ) {
				in.p.row( j ).setZero() ;
				in.p( j, 0 ) = -0.0 ;
			}
			if( c.nan_every && j % c.nan_every == 2 ) {
				in.p( j, L - 1 ) = std::numeric_limits< double >::quiet_NaN() ;
			}
			int const which = int( in.sign( j ) > 0.0 ) ;
			double total = 0.0 ;
			for( int l = 0; l < L; ++l ) {
				total += in.P( which, l ) * in.p( j, l ) ;
			}
			if( c.underflow_every && j % c.underflow_every == 3 ) {
				total = ( j % 2 ) ? 1e-310 : 0.0 ;
			}
			in.total( j ) = total ;
		}
		return in ;
	}

	// route 0: the general loop with a run-time number of levels; 1: with
	// the number fixed; 2: the shared-table route; 3: the same, four rows at
	// a time where the processor has AVX2.
	Outputs run( Case const& c, Inputs const& in, int route ) {
		int const L = c.L ;
		Eigen::Index const rows = c.rows ;
		Outputs out ;
		out.r = Vector::Constant( rows, -7.0 ) ;
		out.alpha = Vector::Constant( rows, -7.0 ) ;
		out.D = Matrix::Constant( rows, L, -7.0 ) ;
		// The caller's sums start at 0.
		out.Sa = Vector::Zero( L ) ;
		out.Sb = Vector::Zero( L ) ;
		out.Dx = Vector::Zero( L ) ;
		out.M = Matrix::Zero( L, L ) ;
		out.g0 = 0.0 ;
		out.H00 = 0.0 ;
		Matrix const P = in.P ;
		Matrix const Q = in.Q ;
		LevelSums const s = {
			rows, L, in.p.data(), in.sign.data(), in.x0.data(),
			true, P.data(), Q.data(), in.total.data(),
			c.per_row ? out.r.data() : nullptr, c.per_row ? out.alpha.data() : nullptr,
			( c.per_row && c.levels ) ? out.D.data() : nullptr,
			c.levels, out.Sa.data(), out.Sb.data(), out.Dx.data(), out.M.data(), &out.g0, &out.H00
		} ;
		// A weight that depends on the row and level only, as one from the
		// log scale would.
		auto const underflow_weight = [&]( Eigen::Index j, int l ) {
			return 0.5 / ( 1.0 + double( j ) ) + 0.125 * double( l ) ;
		} ;
		if( route == 0 ) {
			accumulate_level_sums< -1 >( s, underflow_weight ) ;
		} else if( route == 1 ) {
			switch( L ) {
				case 1: accumulate_level_sums< 1 >( s, underflow_weight ) ; break ;
				case 2: accumulate_level_sums< 2 >( s, underflow_weight ) ; break ;
				default: accumulate_level_sums< 3 >( s, underflow_weight ) ; break ;
			}
		} else {
			bool const wide = ( route == 3 ) && ridar::lanes::has_avx2_fma() ;
			switch( L ) {
				case 1: accumulate_shared_level_sums< 1 >( s, underflow_weight, wide ) ; break ;
				case 2: accumulate_shared_level_sums< 2 >( s, underflow_weight, wide ) ; break ;
				default: accumulate_shared_level_sums< 3 >( s, underflow_weight, wide ) ; break ;
			}
		}
		return out ;
	}

	void expect_same( Matrix const& a, Matrix const& b, std::string const& what ) {
		ASSERT_EQ( a.rows(), b.rows() ) << what ;
		ASSERT_EQ( a.cols(), b.cols() ) << what ;
		for( Eigen::Index i = 0; i < a.rows(); ++i ) {
			for( Eigen::Index k = 0; k < a.cols(); ++k ) {
				EXPECT_TRUE( same_bits( a( i, k ), b( i, k ) ) ) << what << "(" << i << "," << k << "): " << a( i, k ) << " vs " << b( i, k ) ;
			}
		}
	}

	class SharedLevelSums: public ::testing::TestWithParam< Case > {} ;

	TEST_P( SharedLevelSums, SameBitsAsTheGeneralLoop ) {
		Case const& c = GetParam() ;
		for( unsigned seed: { 1u, 2u, 3u } ) {
			Inputs const in = make_inputs( c, seed ) ;
			Outputs const general = run( c, in, 0 ) ;
			for( int route: { 1, 2, 3 } ) {
				Outputs const fast = run( c, in, route ) ;
				std::string const what = "seed " + std::to_string( seed ) + " route " + std::to_string( route ) + " " ;
				expect_same( fast.r, general.r, what + "r" ) ;
				expect_same( fast.alpha, general.alpha, what + "alpha" ) ;
				expect_same( fast.D, general.D, what + "D" ) ;
				expect_same( fast.Sa, general.Sa, what + "Sa" ) ;
				expect_same( fast.Sb, general.Sb, what + "Sb" ) ;
				expect_same( fast.Dx, general.Dx, what + "Dx" ) ;
				// Only the lower triangle is formed.
				expect_same( Matrix( fast.M.triangularView< Eigen::Lower >() ), Matrix( general.M.triangularView< Eigen::Lower >() ), what + "M" ) ;
				EXPECT_TRUE( same_bits( fast.g0, general.g0 ) ) << what << "g0 " << fast.g0 << " vs " << general.g0 ;
				EXPECT_TRUE( same_bits( fast.H00, general.H00 ) ) << what << "H00 " << fast.H00 << " vs " << general.H00 ;
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(
		Cases, SharedLevelSums,
		::testing::Values(
			Case{ "three_levels_odd", 3, 101, true, false, 0, 0, 0 },
			Case{ "three_levels_even_with_rows", 3, 64, true, true, 0, 0, 0 },
			Case{ "three_levels_empty_underflow_nan", 3, 77, true, true, 7, 11, 13 },
			Case{ "three_levels_one_row", 3, 1, true, true, 0, 0, 0 },
			Case{ "three_levels_no_rows", 3, 0, true, true, 0, 0, 0 },
			Case{ "two_levels_underflow_in_pairs", 2, 40, true, true, 5, 4, 0 },
			Case{ "three_levels_underflow_in_every_four", 3, 83, true, true, 0, 4, 0 },
			Case{ "two_levels_odd_many", 2, 203, true, false, 9, 50, 31 },
			Case{ "one_level_null", 1, 33, false, true, 6, 9, 0 },
			Case{ "one_level_with_levels", 1, 18, true, false, 4, 0, 5 }
		),
		[]( ::testing::TestParamInfo< Case > const& info ) { return info.param.name ; }
	) ;
}

namespace {
	using ridar::case_control::impl::shared_row_totals ;

	// The rows' mixtures Σ_l P(s, l) p(j, l) (two rows at a time for up to
	// three levels) against the plain loop, bit for bit: row counts odd and
	// even, -0 and NaN probabilities, and outcomes of either sign or none.
	TEST( SharedRowTotals, SameBitsAsThePlainLoop ) {
		std::mt19937 rng( 11 ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;
		for( int L = 1; L <= 4; ++L ) {
			for( int rows: { 0, 1, 2, 3, 4, 5, 7, 30 } ) {
				Matrix p( rows, L ) ;
				Vector sign( rows ) ;
				Vector P( 2 * L ) ;
				for( int k = 0; k < 2 * L; ++k ) {
					P( k ) = uniform( rng ) * std::ldexp( 1.0, int( uniform( rng ) * 30 ) - 15 ) ;
				}
				for( int j = 0; j < rows; ++j ) {
					double const u = uniform( rng ) ;
					sign( j ) = ( u < 0.45 ) ? 1.0 : ( u < 0.9 ) ? -1.0 : NaN ;
					for( int l = 0; l < L; ++l ) {
						double const v = uniform( rng ) ;
						p( j, l ) = ( v < 0.15 ) ? -0.0 : ( v < 0.2 ) ? NaN : v * std::ldexp( 1.0, int( uniform( rng ) * 30 ) - 15 ) ;
					}
				}
				// Two at a time, and four at a time where the processor allows.
				for( bool wide: { false, true } ) {
					Vector total = Vector::Constant( rows, -7.0 ) ;
					shared_row_totals( rows, L, p.data(), sign.data(), P.data(), total.data(), wide && ridar::lanes::has_avx2_fma() ) ;
					for( int j = 0; j < rows; ++j ) {
						int const which = int( sign( j ) > 0.0 ) ;
						double expected = 0.0 ;
						for( int l = 0; l < L; ++l ) {
							expected += P( 2 * l + which ) * p( j, l ) ;
						}
						EXPECT_TRUE( same_bits( total( j ), expected ) || ( std::isnan( total( j ) ) && std::isnan( expected ) ) )
							<< "L " << L << " rows " << rows << " row " << j << ( wide ? " (wide)" : "" ) << ": " << total( j ) << " vs " << expected ;
					}
				}
			}
		}
	}
}
