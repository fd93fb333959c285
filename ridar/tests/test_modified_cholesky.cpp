/*
 * Checks a modified Cholesky factorisation, P A Pᵀ + E = L D Lᵀ with D positive and E a diagonal
 * correction, on small dense matrices. A test factors a copy of its matrix through factor(), then
 * either compares the pivots and factors with values worked out by hand or rebuilds the product
 * and looks at the remainder E. Rebuilding needs the interchanges as a matrix first, because L, D
 * and E are in pivoted order. Random matrices come from generators with fixed seeds.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include <Eigen/LU>
#include "ridar/ModifiedCholesky.hpp"

namespace {
	typedef Eigen::MatrixXd Matrix ;
	typedef ridar::ModifiedCholesky< Matrix > Factor ;
	double const epsilon = 2.220446049250313e-16 ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	// Copies a into the factor's own matrix and factors it there, so the caller's a stays
	// unchanged for comparison with L D Lᵀ.
	Factor factor( Matrix const& a ) {
		Factor result ;
		result.matrix() = a ;
		result.compute_inplace( result.matrix() ) ;
		return result ;
	}

	// The permutation P as a matrix: the interchanges applied in order.
	Matrix permutation( Factor const& f ) {
		Eigen::Index const n = f.matrix().rows() ;
		Matrix P = Matrix::Identity( n, n ) ;
		// Pivot i refers to the rows as they stand at step i, so the swaps must run in this order.
		// With pivots 1, 2, 2 the rows 0, 1, 2 become 1, 0, 2, then 1, 2, 0, and the last swap
		// changes nothing.
		for( Eigen::Index i = 0; i < n; ++i ) {
			P.row( i ).swap( P.row( f.pivots()[ std::size_t( i ) ] ) ) ;
		}
		return P ;
	}

	// D shares the factored matrix with L: it takes the diagonal, where L has implicit ones.
	Matrix D_of( Factor const& f ) {
		return f.matrix().diagonal().asDiagonal() ;
	}

	// E = L D Lᵀ - P A Pᵀ.
	Matrix correction( Factor const& f, Matrix const& a ) {
		Matrix const L = f.matrixL() ;
		Matrix const P = permutation( f ) ;
		return L * D_of( f ) * L.transpose() - P * a * P.transpose() ;
	}

	// BᵀB has no negative eigenvalue, so adding n to the diagonal keeps the eigenvalues at n or
	// above, up to rounding.
	Matrix random_positive_definite( std::mt19937& rng, int n ) {
		std::normal_distribution< double > normal ;
		Matrix B( n, n ) ;
		for( int r = 0; r < n; ++r ) {
			for( int c = 0; c < n; ++c ) {
				B( r, c ) = normal( rng ) ;
			}
		}
		return B.transpose() * B + n * Matrix::Identity( n, n ) ;
	}

	TEST( ModifiedCholesky, PositiveDefiniteMatricesNeedNoCorrectionAndSolveExactly ) {
		std::mt19937 rng( 7 ) ;
		for( int n: { 1, 2, 3, 5, 8 } ) {
			for( int repeat = 0; repeat < 4; ++repeat ) {
				Matrix const a = random_positive_definite( rng, n ) ;
				Factor const f = factor( a ) ;
				EXPECT_LE( correction( f, a ).cwiseAbs().maxCoeff(), 1e-12 * a.cwiseAbs().maxCoeff() ) << "n = " << n ;
				EXPECT_TRUE( ( f.matrix().diagonal().array() > 0 ).all() ) ;
				Matrix b( n, 2 ) ;
				b.col( 0 ).setLinSpaced( n, -1.0, 2.0 ) ;
				b.col( 1 ).setOnes() ;
				Matrix const x = f.solve( b ) ;
				EXPECT_LE( ( a * x - b ).cwiseAbs().maxCoeff(), 1e-12 ) << "n = " << n ;
			}
		}
	}

	TEST( ModifiedCholesky, DiagonalMatrixPivotsByDecreasingValue ) {
		Matrix a = Matrix::Zero( 3, 3 ) ;
		a.diagonal() << 1, 5, 3 ;
		Factor const f = factor( a ) ;
		// Step 0 swaps 0 with 1, giving 5, 1, 3; step 1 swaps 1 with 2, giving 5, 3, 1. The pivots
		// are interchange targets, not original positions, which would read 1, 2, 0.
		EXPECT_EQ( f.pivots(), ( std::vector< std::int32_t >{ 1, 2, 2 } ) ) ;
		EXPECT_EQ( Eigen::Vector3d( f.matrix().diagonal() ), Eigen::Vector3d( 5, 3, 1 ) ) ;
		EXPECT_TRUE( f.matrixL().isIdentity( 0 ) ) ;
		Eigen::Vector3d const b( 2, 10, 9 ) ;
		// b and x are in the order of a, so solve must undo the pivoting: 2/1, 10/5 and 9/3, which
		// are exact.
		EXPECT_EQ( Eigen::Vector3d( f.solve( b ) ), Eigen::Vector3d( 2, 2, 3 ) ) ;
	}

	// With no off-diagonal entry, d is the larger of |a| and δ: -4 gives 4, and 3ε is kept because
	// it exceeds δ = ε. A NaN must give way to δ.
	TEST( ModifiedCholesky, OneByOneTakesTheMagnitudeOrDelta ) {
		struct Case { double a ; double d ; } ;
		std::vector< Case > const cases = {
			{ 4.0, 4.0 },
			{ -4.0, 4.0 },
			{ 0.0, epsilon },
			{ 1e-20, epsilon },          // |a| + 0 < 1: δ = ε
			{ 3 * epsilon, 3 * epsilon },
			{ NaN, epsilon },
		} ;
		for( Case const& c: cases ) {
			Factor const f = factor( Matrix::Constant( 1, 1, c.a ) ) ;
			EXPECT_EQ( f.matrix()( 0, 0 ), c.d ) << "a = " << c.a ;
			EXPECT_EQ( f.pivots(), std::vector< std::int32_t >( 1, 0 ) ) ;
			EXPECT_EQ( f.solve( Matrix::Constant( 1, 1, 2.0 ) )( 0, 0 ), 2.0 / c.d ) ;
		}
	}

	TEST( ModifiedCholesky, IndefiniteMatrixGetsAPositiveDefiniteModification ) {
		// γ = 1, ξ = 2, δ = 3ε; ξ/√3 > γ so β² = 4/3. Step 0 (tie: index 0):
		// θ = 2, d0 = max(1, 3ε, 4/(4/3)) = 3; then a11 = 1 - 4/3, l10 = 2/3,
		// d1 = 1/3. L D Lᵀ = [[3, 2], [2, 5/3]], so E = diag(2, 2/3).
		Matrix a( 2, 2 ) ;
		a << 1, 2,
		     2, 1 ;
		Factor const f = factor( a ) ;
		EXPECT_EQ( f.pivots(), ( std::vector< std::int32_t >{ 0, 1 } ) ) ;
		EXPECT_DOUBLE_EQ( f.matrix()( 0, 0 ), 3.0 ) ;
		EXPECT_DOUBLE_EQ( f.matrix()( 1, 0 ), 2.0 / 3.0 ) ;
		// Subtracting 4/3 from 1 cancels leading digits, so this entry gets an absolute tolerance
		// instead of a few units in the last place.
		EXPECT_NEAR( f.matrix()( 1, 1 ), 1.0 / 3.0, 1e-15 ) ;
		Matrix const E = correction( f, a ) ;
		EXPECT_NEAR( E( 0, 0 ), 2.0, 1e-15 ) ;
		EXPECT_NEAR( E( 1, 1 ), 2.0 / 3.0, 1e-15 ) ;
		EXPECT_NEAR( E( 0, 1 ), 0.0, 1e-15 ) ;
		Eigen::Vector2d const b( 1, -1 ) ;
		Matrix modified = a ;
		modified.diagonal() += Eigen::Vector2d( 2.0, 2.0 / 3.0 ) ;
		EXPECT_LE( ( Eigen::Vector2d( f.solve( b ) ) - modified.inverse() * b ).cwiseAbs().maxCoeff(), 1e-14 ) ;
	}

	TEST( ModifiedCholesky, IndefiniteAndSingularMatricesFactorWithPositiveD ) {
		std::mt19937 rng( 11 ) ;
		std::normal_distribution< double > normal ;
		for( int n: { 2, 3, 4, 6 } ) {
			for( int repeat = 0; repeat < 5; ++repeat ) {
				Matrix B( n, n ) ;
				for( int r = 0; r < n; ++r ) {
					for( int c = 0; c < n; ++c ) {
						B( r, c ) = normal( rng ) ;
					}
				}
				// Even repeats give a symmetric matrix of no fixed sign, odd ones a rank-one
				// matrix, which is singular since n is at least 2.
				Matrix const a = ( repeat % 2 == 0 ) ? Matrix( B + B.transpose() ) : Matrix( B.col( 0 ) * B.col( 0 ).transpose() ) ;
				Factor const f = factor( a ) ;
				EXPECT_TRUE( ( f.matrix().diagonal().array() > 0 ).all() ) ;
				Matrix const E = correction( f, a ) ;
				double const scale = a.cwiseAbs().maxCoeff() ;
				Matrix off = E ;
				off.diagonal().setZero() ;
				EXPECT_LE( off.cwiseAbs().maxCoeff(), 1e-10 * scale ) ;
				EXPECT_TRUE( ( E.diagonal().array() >= -1e-10 * scale ).all() ) ;
				// The solve solves the modified system.
				Matrix const P = permutation( f ) ;
				// E is in pivoted order, and Pᵀ E P brings it back to the order of a. Taking just
				// its diagonal drops the rounding noise beside it.
				Matrix const modified = a + P.transpose() * Matrix( E.diagonal().asDiagonal() ) * P ;
				Eigen::VectorXd const b = Eigen::VectorXd::LinSpaced( n, 1.0, 2.0 ) ;
				Eigen::VectorXd const x = f.solve( b ) ;
				// A pivot raised to a tiny δ can make x huge, so the allowed residual grows with
				// the size of x times that of a.
				EXPECT_LE( ( modified * x - b ).cwiseAbs().maxCoeff(), 1e-8 * std::max( 1.0, x.cwiseAbs().maxCoeff() * scale ) ) ;
			}
		}
	}

	TEST( ModifiedCholesky, SaysWhetherItCorrectedAMatrixThatIsNotPositiveDefinite ) {
		// Corrected: a negative pivot, or one raised by the bound on L (the
		// indefinite [[1, 2], [2, 1]] above); not: a positive definite
		// matrix, nor a direction singular to rounding (a zero row and
		// column beside a positive block, raised to delta only).
		Matrix definite( 2, 2 ) ;
		definite << 2, 1,
		            1, 2 ;
		Matrix negative( 2, 2 ) ;
		negative << 2, 0,
		            0, -1 ;
		Matrix bounded( 2, 2 ) ;
		bounded << 1, 2,
		           2, 1 ;
		Matrix singular = Matrix::Zero( 3, 3 ) ;
		singular.topLeftCorner( 2, 2 ) = definite ;
		struct Case { char const* name ; Matrix a ; bool modified ; } ;
		for( Case const& c: { Case{ "definite", definite, false }, Case{ "negative pivot", negative, true }, Case{ "bound", bounded, true }, Case{ "singular", singular, false } } ) {
			EXPECT_EQ( factor( c.a ).modified(), c.modified ) << c.name ;
		}
		// The flag is the last factorisation's.
		Factor f = factor( negative ) ;
		// The object is reused after a run that set the flag, so a flag that is set but not
		// cleared would show here.
		f.matrix() = definite ;
		f.compute_inplace( f.matrix() ) ;
		EXPECT_FALSE( f.modified() ) ;
	}

	TEST( ModifiedCholesky, ZeroMatrixGivesEpsilonEverywhere ) {
		Factor const f = factor( Matrix::Zero( 3, 3 ) ) ;
		// γ and ξ are both 0, so δ = ε and each pivot is raised to it. Zero columns leave L
		// exactly the identity.
		EXPECT_EQ( f.matrix().diagonal(), Eigen::VectorXd::Constant( 3, epsilon ) ) ;
		EXPECT_TRUE( f.matrixL().isIdentity( 0 ) ) ;
		EXPECT_EQ( f.pivots(), ( std::vector< std::int32_t >{ 0, 1, 2 } ) ) ;
	}

	TEST( ModifiedCholesky, ColumnBoundUsesTheSignedLargestValue ) {
		// Column 0 below the diagonal is (-3, -0.5): θ = -0.5, not -3.
		// γ = 1, ξ = 3, β² = max(1, 3/√8)² = 9/8; θ²/β² = 2/9 < 1 so d0 = 1
		// (with the largest magnitude it would be 9/(9/8) = 8).
		Matrix a( 3, 3 ) ;
		a << 1, -3, -0.5,
		     -3, 0.5, 0.2,
		     -0.5, 0.2, 0.25 ;
		Factor const f = factor( a ) ;
		EXPECT_EQ( f.pivots()[0], 0 ) ;
		EXPECT_EQ( f.matrix()( 0, 0 ), 1.0 ) ;
	}

	TEST( ModifiedCholesky, TinyBoundsUseEpsilonSquared ) {
		// γ + ξ < 1 so δ = ε; b = ξ/√3 < ε so β² = ε², and d0 = θ²/ε².
		Matrix a( 2, 2 ) ;
		a << 1e-20, 1e-17,
		     1e-17, 0 ;
		Factor const f = factor( a ) ;
		// The divisor is ε², so d0 is about 0.002, far above δ.
		EXPECT_EQ( f.matrix()( 0, 0 ), 1e-17 * 1e-17 / 4.930380657631324e-32 ) ;
		EXPECT_GE( f.matrix()( 1, 1 ), epsilon ) ;
	}

	TEST( ModifiedCholesky, PivotTiesKeepTheSmallerIndexAndNaNIsNeverChosen ) {
		struct Case { char const* name ; std::vector< double > diagonal ; std::int32_t first_pivot ; } ;
		std::vector< Case > const cases = {
			{ "tie of magnitudes", { 2, -2, 1 }, 0 },
			{ "tie after a smaller entry", { 1, 3, -3 }, 1 },
			{ "NaN first", { NaN, 3, 1 }, 1 },
			{ "NaN between", { 1, NaN, 3 }, 2 },
			{ "only NaN", { NaN, NaN }, 0 },
		} ;
		for( Case const& c: cases ) {
			Eigen::Index const n = Eigen::Index( c.diagonal.size() ) ;
			Matrix a = Matrix::Zero( n, n ) ;
			for( Eigen::Index i = 0; i < n; ++i ) {
				a( i, i ) = c.diagonal[ std::size_t( i ) ] ;
			}
			Factor const f = factor( a ) ;
			EXPECT_EQ( f.pivots()[0], c.first_pivot ) << c.name ;
			EXPECT_TRUE( ( f.matrix().diagonal().array() > 0 ).all() ) << c.name ;
		}
	}

	TEST( ModifiedCholesky, StrictUpperTriangleIsNeitherReadNorWritten ) {
		std::mt19937 rng( 3 ) ;
		for( int n: { 2, 4, 5 } ) {
			Matrix const symmetric = random_positive_definite( rng, n ) - 2.0 * n * Matrix::Identity( n, n ) ;
			Matrix lower = symmetric ;
			// NaN spreads through arithmetic, so a read above the diagonal would show in the
			// results, and a write would replace the NaN looked for below.
			lower.triangularView< Eigen::StrictlyUpper >().setConstant( NaN ) ;
			Factor const from_symmetric = factor( symmetric ) ;
			Factor const from_lower = factor( lower ) ;
			EXPECT_EQ( from_lower.pivots(), from_symmetric.pivots() ) ;
			// NaN is unequal to itself, so the comparison has to be limited to the lower
			// triangles.
			Matrix const a = from_lower.matrix().triangularView< Eigen::Lower >() ;
			Matrix const b = from_symmetric.matrix().triangularView< Eigen::Lower >() ;
			EXPECT_EQ( a, b ) ;
			for( Eigen::Index c = 1; c < n; ++c ) {
				for( Eigen::Index r = 0; r < c; ++r ) {
					EXPECT_TRUE( std::isnan( from_lower.matrix()( r, c ) ) ) ;
				}
			}
			Eigen::VectorXd const rhs = Eigen::VectorXd::Ones( n ) ;
			EXPECT_EQ( Eigen::VectorXd( from_lower.solve( rhs ) ), Eigen::VectorXd( from_symmetric.solve( rhs ) ) ) ;
		}
	}

	TEST( ModifiedCholesky, EmptyMatrix ) {
		Factor const f = factor( Matrix( 0, 0 ) ) ;
		EXPECT_TRUE( f.pivots().empty() ) ;
		EXPECT_EQ( f.solve( Matrix( 0, 1 ) ).rows(), 0 ) ;
	}
}
