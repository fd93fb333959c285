// The check for separated logistic data on small designs worked out by hand:
// each case gives the rows, the estimates a fit would stop at, and whether
// some direction puts every row on the side of its outcome.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/separation.hpp"

namespace {
	struct Row {
		std::vector< double > x ;
		double sign ;
		// The row's weight: 1, or a genotype's probability.
		double weight ;
	} ;

	struct Case {
		std::string name ;
		std::vector< Row > rows ;
		std::vector< double > estimates ;
		bool separated ;
	} ;

	// Rows of an intercept and one value, each with its outcome (1 case,
	// 0 control).
	std::vector< Row > rows_of( std::vector< double > const& x, std::vector< int > const& y ) {
		std::vector< Row > result ;
		for( std::size_t i = 0; i < x.size(); ++i ) {
			result.push_back( Row{ { 1.0, x[i] }, y[i] ? 1.0 : -1.0, 1.0 } ) ;
		}
		return result ;
	}

	// The information at the estimates and the rows' cross products, p x p
	// by row, each weighted.
	void sums( Case const& c, std::vector< double >* information, std::vector< double >* cross_products ) {
		std::size_t const p = c.estimates.size() ;
		information->assign( p * p, 0.0 ) ;
		cross_products->assign( p * p, 0.0 ) ;
		for( Row const& row: c.rows ) {
			double eta = 0 ;
			for( std::size_t j = 0; j < p; ++j ) {
				eta += row.x[j] * c.estimates[j] ;
			}
			double const mu = 1.0 / ( 1.0 + std::exp( -eta ) ) ;
			for( std::size_t a = 0; a < p; ++a ) {
				for( std::size_t b = 0; b < p; ++b ) {
					( *information )[ a * p + b ] += row.weight * mu * ( 1 - mu ) * row.x[a] * row.x[b] ;
					( *cross_products )[ a * p + b ] += row.weight * row.x[a] * row.x[b] ;
				}
			}
		}
	}

	bool separated( Case const& c ) {
		std::vector< double > information, cross_products ;
		sums( c, &information, &cross_products ) ;
		core::separation::Check check( 8 ) ;
		auto const rows = [&c]( auto&& visit ) {
			for( Row const& row: c.rows ) {
				visit( row.x.data(), row.sign ) ;
			}
		} ;
		return check.separated( information.data(), cross_products.data(), int( c.estimates.size() ), rows, c.estimates.data() ) ;
	}
}

TEST( Separation, IsFoundWhereSomeDirectionPutsEveryRowOnItsOutcomesSide ) {
	std::vector< Case > const cases = {
		// Cases above 0, controls below: complete.
		{ "complete", rows_of( { -2, -1, -0.5, 0.5, 1, 2 }, { 0, 0, 0, 1, 1, 1 } ), { 0.0, 12.0 }, true },
		// Every carrier a case, the others mixed: quasi-complete, the
		// non-carriers at 0 along (0, 1).
		{ "quasi-complete", rows_of( { 0, 0, 0, 0, 0, 1, 1, 1 }, { 0, 1, 0, 1, 0, 1, 1, 1 } ), { -0.4, 11.0 }, true },
		// The same with every carrier a control.
		{ "quasi-complete, controls", rows_of( { 0, 0, 0, 0, 0, 2, 2, 1 }, { 0, 1, 0, 1, 0, 0, 0, 0 } ), { -0.4, -9.0 }, true },
		// One carrier is a control: the maximum exists.
		{ "one control carrier", rows_of( { 0, 0, 0, 0, 0, 1, 1, 1, 1 }, { 0, 1, 0, 1, 0, 1, 1, 1, 0 } ), { -0.4, 1.5 }, false },
		// A rare outcome: every row fitted near 0, every direction with
		// little information, and no separation.
		{ "rare outcome", rows_of( { 0, 1, 2, 0, 1, 2, 0, 1, 2, 1 }, { 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 } ), { -6.0, 0.5 }, false },
		// Ordinary data near the null.
		{ "ordinary", rows_of( { 0, 1, 2, 0, 1, 2, 0, 1 }, { 0, 1, 1, 1, 0, 0, 1, 0 } ), { 0.1, 0.05 }, false },
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( separated( c ), c.separated ) << c.name ;
	}
}

// Genotypes that are uncertain: each genotype a sample may have is a row. The
// case whose genotype may be AA or AB keeps its AA row on the 0 side, which
// quasi-separation allows; the control that may be AB is on the wrong side.
TEST( Separation, CountsEveryGenotypeASampleMayHave ) {
	Case maybe_case{ "case perhaps a carrier", rows_of( { 0, 0, 0, 0, 1, 1 }, { 0, 1, 0, 1, 1, 1 } ), { -0.2, 12.0 }, true } ;
	maybe_case.rows.push_back( Row{ { 1.0, 0.0 }, 1.0, 0.5 } ) ;
	maybe_case.rows.push_back( Row{ { 1.0, 1.0 }, 1.0, 0.5 } ) ;
	EXPECT_TRUE( separated( maybe_case ) ) ;
	Case maybe_control{ "control perhaps a carrier", rows_of( { 0, 0, 0, 0, 1, 1 }, { 0, 1, 0, 1, 1, 1 } ), { -0.2, 8.0 }, false } ;
	maybe_control.rows.push_back( Row{ { 1.0, 0.0 }, -1.0, 0.9 } ) ;
	maybe_control.rows.push_back( Row{ { 1.0, 1.0 }, -1.0, 0.1 } ) ;
	EXPECT_FALSE( separated( maybe_control ) ) ;
}

// Three parameters, the separating direction a covariate's: its values above
// 1 are all cases, those below all controls, and a control sits at 1. Columns of very different scales change
// nothing.
TEST( Separation, InAnyColumnAndAtAnyScale ) {
	for( double const scale: { 1.0, 1e4 } ) {
		Case c{ "covariate", {}, { -0.3, 0.1, 20.0 / scale }, true } ;
		double const genotypes[] = { 0, 1, 2, 1, 0, 2, 1, 0, 1, 2 } ;
		double const covariate[] = { 0, 1.5, 1, 1.2, 0.8, 2, 3, 2.5, 4, 5 } ;
		int const outcome[] = { 0, 1, 0, 1, 0, 1, 1, 1, 1, 1 } ;
		for( int i = 0; i < 10; ++i ) {
			// Shifted so that the rows at the boundary (value 1) are on
			// neither side.
			c.rows.push_back( Row{ { 1.0, genotypes[i], ( covariate[i] - 1.0 ) * scale }, outcome[i] ? 1.0 : -1.0, 1.0 } ) ;
		}
		EXPECT_TRUE( separated( c ) ) << scale ;
		// A case below 1 breaks it.
		c.rows[0].sign = 1.0 ;
		c.rows[4].sign = 1.0 ;
		c.rows[2].sign = 1.0 ;
		c.rows.push_back( Row{ { 1.0, 1.0, 3.0 * scale }, -1.0, 1.0 } ) ;
		c.estimates = { 0.5, 0.1, 0.2 / scale } ;
		EXPECT_FALSE( separated( c ) ) << scale ;
	}
}
