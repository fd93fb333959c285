// Positive weights on design rows that prove no direction separates them:
// small designs whose separation is known by hand, under weights of every
// kind (a proof must hold whatever they are), and balanced designs whose
// weights leave a score too large for the plain bound g'M^-1 g < 1/4 but
// spread over many rows.

#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "newml/score_certificate.hpp"

namespace {
	typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;

	// Rows a = s x (s = +1 case, -1 control), each times its weight.
	RowMatrix weighted( std::vector< std::vector< double > > const& x, std::vector< double > const& s, std::vector< double > const& y ) {
		RowMatrix result( Eigen::Index( x.size() ), Eigen::Index( x[0].size() ) ) ;
		for( std::size_t r = 0; r < x.size(); ++r ) {
			for( std::size_t j = 0; j < x[r].size(); ++j ) {
				result( Eigen::Index( r ), Eigen::Index( j ) ) = y[r] * s[r] * x[r][j] ;
			}
		}
		return result ;
	}

	// g'M^-1 g for the weighted rows.
	double plain_bound( RowMatrix const& b ) {
		Eigen::VectorXd const g = b.colwise().sum().transpose() ;
		Eigen::MatrixXd const M = b.transpose() * b ;
		return g.dot( M.ldlt().solve( g ) ) ;
	}

	struct Case {
		std::string name ;
		std::vector< std::vector< double > > x ;
		std::vector< double > s ;
		std::vector< double > y ;
	} ;

	// Intercept and one value; the cases' values all above the controls'.
	std::vector< std::vector< double > > const separated_x = { { 1, -3 }, { 1, -2 }, { 1, -1 }, { 1, 1 }, { 1, 2 }, { 1, 3 } } ;
	std::vector< double > const separated_s = { -1, -1, -1, 1, 1, 1 } ;
}

TEST( SeparationCertificate, NeverProvesSeparatedRowsUnseparatedWhateverTheWeights ) {
	// Along the separation the rows' weights at a fit are nearly 0; weights
	// that balance the intercept exactly; even ones; and a quasi-complete
	// separation (a case and a control at 0 along the direction).
	std::vector< Case > const cases = {
		{ "even", separated_x, separated_s, { 1, 1, 1, 1, 1, 1 } },
		{ "vanishing along the separation", separated_x, separated_s, { 1e-9, 1e-6, 1e-3, 1e-3, 1e-6, 1e-9 } },
		{ "heavy near the boundary", separated_x, separated_s, { 1e-3, 0.1, 10, 10, 0.1, 1e-3 } },
		{ "quasi-complete", { { 1, -2 }, { 1, 0 }, { 1, 0 }, { 1, 2 } }, { -1, -1, 1, 1 }, { 1, 1, 1, 1 } },
		{ "quasi-complete, the tied rows heavy", { { 1, -2 }, { 1, 0 }, { 1, 0 }, { 1, 2 } }, { -1, -1, 1, 1 }, { 1e-4, 1, 1, 1e-4 } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		bool usable = false ;
		EXPECT_FALSE( core::impl::weights_rule_out_separation( weighted( c.x, c.s, c.y ), &usable ) ) ;
	}
}

TEST( SeparationCertificate, ProvesBalancedRowsUnseparatedBeyondThePlainBound ) {
	// n cases and n controls at each of two values, the controls' weights
	// 0.9 of the cases': the score grows as n and g'M^-1 g with it, while
	// no one row carries much of it.
	std::vector< std::vector< double > > x ;
	std::vector< double > s, y ;
	for( int i = 0; i < 100; ++i ) {
		for( double value: { -1.0, 2.0 } ) {
			x.push_back( { 1.0, value } ) ;
			s.push_back( 1.0 ) ;
			y.push_back( 1.0 ) ;
			x.push_back( { 1.0, value } ) ;
			s.push_back( -1.0 ) ;
			y.push_back( 0.9 ) ;
		}
	}
	RowMatrix const b = weighted( x, s, y ) ;
	EXPECT_GT( plain_bound( b ), 0.25 ) ;
	bool usable = false ;
	EXPECT_TRUE( core::impl::weights_rule_out_separation( b, &usable ) ) ;
	EXPECT_TRUE( usable ) ;
	// Weights balanced exactly pass the plain bound already.
	std::vector< double > const even( y.size(), 0.5 ) ;
	EXPECT_TRUE( core::impl::weights_rule_out_separation( weighted( x, s, even ) ) ) ;
}

TEST( SeparationCertificate, ProvesNothingFromWeightsThatCannotBeRead ) {
	std::vector< std::vector< double > > const x = { { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 } } ;
	std::vector< double > const s = { 1, -1, 1, -1 } ;
	struct Unreadable {
		std::string name ;
		std::vector< std::vector< double > > x ;
		std::vector< double > y ;
	} ;
	std::vector< Unreadable > const cases = {
		// A column no row sees: M is singular, and any direction of it
		// separates nothing but proves nothing either.
		{ "a column of zeros", x, { 1, 1, 1, 1 } },
		{ "a weight not finite", { { 1, 1 }, { 1, 1 }, { 1, -1 }, { 1, -1 } }, { 1, std::numeric_limits< double >::quiet_NaN(), 1, 1 } },
		{ "weights lost to rounding", { { 1, 1 }, { 1, 1 }, { 1, -1 }, { 1, -1 } }, { 1, 1, 1e-12, 1e-12 } },
	} ;
	for( Unreadable const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		bool usable = true ;
		EXPECT_FALSE( core::impl::weights_rule_out_separation( weighted( c.x, s, c.y ), &usable ) ) ;
		EXPECT_FALSE( usable ) ;
	}
}
