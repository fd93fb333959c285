// The smallest singular value of what a design's leading columns (intercept
// and covariates) leave of its last ones (the genetic columns), on which the
// fixed-genotype tests refuse a design as singular: against the closed form
// of designs of group indicators (the residuals are the columns less their
// group means), the same whichever level is the reference, in whatever order
// or scale the leading columns come; NaN when the leading columns are
// linearly dependent.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/regression_kernels.hpp"

namespace {
	// Group of sample i among `sizes` (the first sizes[0] samples in group 0,
	// ...), as a grouping that interleaves them would give the same sums.
	std::vector< int > groups_of( std::vector< int > const& sizes ) {
		std::vector< int > groups ;
		for( std::size_t g = 0; g < sizes.size(); ++g ) {
			groups.insert( groups.end(), std::size_t( sizes[g] ), int( g ) ) ;
		}
		return groups ;
	}

	// A genetic column with some variation in every group: expected allele
	// counts on a grid of twentieths.
	std::vector< double > genetic_column( std::size_t n, int step ) {
		std::vector< double > column ;
		for( std::size_t i = 0; i < n; ++i ) {
			column.push_back( double( ( i * std::size_t( step ) + 3 ) % 41 ) / 20.0 ) ;
		}
		return column ;
	}

	// How the leading columns code the groups: the intercept, then an
	// indicator of every group but `reference`, each multiplied by `scale`,
	// in increasing or decreasing order of group.
	struct Coding {
		std::string name ;
		int reference ;
		double scale ;
		bool reversed ;
	} ;

	// The design by row: the coding's columns, then the genetic columns.
	std::vector< double > design_by_row(
		std::vector< int > const& groups,
		int levels,
		Coding const& coding,
		std::vector< std::vector< double > > const& genetic,
		int* p
	) {
		std::vector< int > indicated ;
		for( int g = 0; g < levels; ++g ) {
			if( g != coding.reference ) {
				indicated.push_back( g ) ;
			}
		}
		if( coding.reversed ) {
			std::reverse( indicated.begin(), indicated.end() ) ;
		}
		*p = 1 + int( indicated.size() ) + int( genetic.size() ) ;
		std::vector< double > x ;
		for( std::size_t i = 0; i < groups.size(); ++i ) {
			x.push_back( 1.0 ) ;
			for( int g: indicated ) {
				x.push_back( ( groups[i] == g ) ? coding.scale : 0.0 ) ;
			}
			for( std::vector< double > const& column: genetic ) {
				x.push_back( column[i] ) ;
			}
		}
		return x ;
	}

	// The genetic columns less their group means: the least-squares
	// residuals on any coding of the groups with an intercept.
	std::vector< std::vector< double > > within_group_residuals( std::vector< int > const& groups, int levels, std::vector< std::vector< double > > const& genetic ) {
		std::vector< std::vector< double > > residuals ;
		for( std::vector< double > const& column: genetic ) {
			std::vector< long double > sum( std::size_t( levels ), 0.0L ) ;
			std::vector< int > count( std::size_t( levels ), 0 ) ;
			for( std::size_t i = 0; i < groups.size(); ++i ) {
				sum[ std::size_t( groups[i] ) ] += column[i] ;
				count[ std::size_t( groups[i] ) ] += 1 ;
			}
			std::vector< double > residual ;
			for( std::size_t i = 0; i < groups.size(); ++i ) {
				residual.push_back( double( column[i] - sum[ std::size_t( groups[i] ) ] / count[ std::size_t( groups[i] ) ] ) ) ;
			}
			residuals.push_back( residual ) ;
		}
		return residuals ;
	}

	// The smallest singular value of one or two columns: the square root of
	// the smallest eigenvalue of their 2 x 2 (or 1 x 1) cross products.
	double smallest_singular_value_of( std::vector< std::vector< double > > const& columns ) {
		long double a = 0, b = 0, c = 0 ;
		for( std::size_t i = 0; i < columns[0].size(); ++i ) {
			a += (long double)( columns[0][i] ) * columns[0][i] ;
			if( columns.size() == 2 ) {
				b += (long double)( columns[0][i] ) * columns[1][i] ;
				c += (long double)( columns[1][i] ) * columns[1][i] ;
			}
		}
		if( columns.size() == 1 ) {
			return double( std::sqrt( a ) ) ;
		}
		long double const half_trace = ( a + c ) / 2 ;
		long double const root = std::sqrt( ( a - c ) * ( a - c ) / 4 + b * b ) ;
		return double( std::sqrt( half_trace - root ) ) ;
	}
}

TEST( ResidualSingularValues, TheCovariatesCodingDoesNotChangeThem ) {
	struct Groups {
		std::string name ;
		std::vector< int > sizes ;
	} ;
	std::vector< Groups > const groupings = {
		// Three levels, one of three samples: as the last, the reference
		// level, it leaves the design itself a singular value below 1.
		{ "148, 149 and 3", { 148, 149, 3 } },
		{ "a level of one sample", { 60, 1, 59 } },
		{ "six levels", { 40, 3, 25, 4, 30, 18 } },
	} ;
	for( Groups const& grouping: groupings ) {
		std::vector< int > const groups = groups_of( grouping.sizes ) ;
		int const levels = int( grouping.sizes.size() ) ;
		std::size_t const n = groups.size() ;
		for( std::size_t q: { std::size_t( 1 ), std::size_t( 2 ) } ) {
			std::vector< std::vector< double > > genetic = { genetic_column( n, 7 ) } ;
			if( q == 2 ) {
				genetic.push_back( genetic_column( n, 13 ) ) ;
			}
			double const expected = smallest_singular_value_of( within_group_residuals( groups, levels, genetic ) ) ;
			std::vector< Coding > const codings = {
				{ "last level the reference", levels - 1, 1.0, false },
				{ "first level the reference", 0, 1.0, false },
				{ "second level the reference, reversed", 1, 1.0, true },
				{ "indicators scaled by 1e-6", levels - 1, 1e-6, false },
				{ "indicators scaled by 1e6", 0, 1e6, true },
			} ;
			for( Coding const& coding: codings ) {
				SCOPED_TRACE( grouping.name + ", " + std::to_string( q ) + " genetic columns, " + coding.name ) ;
				int p = 0 ;
				std::vector< double > const x = design_by_row( groups, levels, coding, genetic, &p ) ;
				double const value = core::regression::smallest_residual_singular_value( x.data(), std::size_t( p ), 1, int( n ), p, int( q ) ) ;
				EXPECT_NEAR( value, expected, 1e-10 * expected ) ;
			}
		}
	}
}

TEST( ResidualSingularValues, AreNeverBelowTheWholeDesigns ) {
	// The quick test of the cross products judges the whole design; where
	// it passes, so must what the covariates leave of the genetic column.
	std::vector< int > const groups = groups_of( { 148, 149, 3 } ) ;
	std::vector< std::vector< double > > const genetic = { genetic_column( groups.size(), 7 ) } ;
	for( int reference: { 0, 2 } ) {
		int p = 0 ;
		std::vector< double > const x = design_by_row( groups, 3, { "", reference, 1.0, false }, genetic, &p ) ;
		double const whole = core::regression::smallest_singular_value( x.data(), std::size_t( p ), 1, int( groups.size() ), p ) ;
		double const residual = core::regression::smallest_residual_singular_value( x.data(), std::size_t( p ), 1, int( groups.size() ), p, 1 ) ;
		EXPECT_LE( whole, residual ) ;
		if( reference == 2 ) {
			// The design the reference level of 3 samples leaves, below the
			// default limit of 1, with a residual far above it.
			EXPECT_LT( whole, 1.0 ) ;
			EXPECT_GT( residual, 5.0 ) ;
		}
	}
}

TEST( ResidualSingularValues, AGeneticColumnTheCovariatesMakeUpLeavesNothing ) {
	// The genetic column is twice the indicator of group 1: its residual is 0
	// up to rounding, whichever level is the reference.
	std::vector< int > const groups = groups_of( { 50, 20, 30 } ) ;
	std::vector< double > column ;
	for( int g: groups ) {
		column.push_back( ( g == 1 ) ? 2.0 : 0.0 ) ;
	}
	for( int reference: { 0, 1, 2 } ) {
		SCOPED_TRACE( reference ) ;
		int p = 0 ;
		std::vector< double > const x = design_by_row( groups, 3, { "", reference, 1.0, false }, { column }, &p ) ;
		EXPECT_LT( core::regression::smallest_residual_singular_value( x.data(), std::size_t( p ), 1, int( groups.size() ), p, 1 ), 1e-10 ) ;
	}
}

TEST( ResidualSingularValues, LeadingColumnsThatAreCombinationsOfEachOtherGiveNaN ) {
	std::size_t const n = 40 ;
	std::vector< double > const genetic = genetic_column( n, 7 ) ;
	std::vector< double > half, other_half, ages ;
	for( std::size_t i = 0; i < n; ++i ) {
		half.push_back( ( i < n / 2 ) ? 1.0 : 0.0 ) ;
		other_half.push_back( ( i < n / 2 ) ? 0.0 : 1.0 ) ;
		ages.push_back( 20.0 + double( ( i * 17 ) % 31 ) ) ;
	}
	std::vector< double > const ones( n, 1.0 ), zeros( n, 0.0 ) ;
	std::vector< double > scaled_ages ;
	for( double age: ages ) {
		scaled_ages.push_back( age * 1e-3 ) ;
	}
	struct Case {
		std::string name ;
		// The leading columns, the intercept first.
		std::vector< std::vector< double > > leading ;
		bool dependent ;
	} ;
	std::vector< Case > const cases = {
		{ "independent", { ones, half, ages }, false },
		{ "a level's indicator with every sample's, the intercept's complement", { ones, half, other_half }, true },
		{ "a covariate repeated at another scale", { ones, ages, scaled_ages }, true },
		{ "a level no sample carries", { ones, zeros, ages }, true },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		int const p = int( c.leading.size() ) + 1 ;
		std::vector< double > x ;
		for( std::size_t i = 0; i < n; ++i ) {
			for( std::vector< double > const& column: c.leading ) {
				x.push_back( column[i] ) ;
			}
			x.push_back( genetic[i] ) ;
		}
		double const value = core::regression::smallest_residual_singular_value( x.data(), std::size_t( p ), 1, int( n ), p, 1 ) ;
		EXPECT_EQ( std::isnan( value ), c.dependent ) << value ;
	}
	// Fewer rows than columns: no fit of the leading columns to leave
	// residuals from.
	std::vector< double > const x = { 1, 0, 0.5, 1, 1, 1.5 } ;
	EXPECT_TRUE( std::isnan( core::regression::smallest_residual_singular_value( x.data(), 3, 1, 2, 3, 1 ) ) ) ;
}

TEST( ResidualSingularValues, TheQuickTestFromCrossProductsNeverPassesWhatIsBelowTheLimit ) {
	// The quick test spares the exact singular values where the cross
	// products show them clear of the limit: it must say so for a limit well
	// below them, whichever level is the reference (where the whole
	// design's quick test fails for a rare reference level), and never for
	// a limit above them.
	struct Groups {
		std::string name ;
		std::vector< int > sizes ;
	} ;
	std::vector< Groups > const groupings = {
		{ "148, 149 and 3", { 148, 149, 3 } },
		{ "six levels", { 40, 3, 25, 4, 30, 18 } },
		{ "500 and 2", { 500, 2 } },
	} ;
	for( Groups const& grouping: groupings ) {
		std::vector< int > const groups = groups_of( grouping.sizes ) ;
		int const levels = int( grouping.sizes.size() ) ;
		int const n = int( groups.size() ) ;
		for( int q: { 1, 2 } ) {
			std::vector< std::vector< double > > genetic = { genetic_column( std::size_t( n ), 7 ) } ;
			if( q == 2 ) {
				genetic.push_back( genetic_column( std::size_t( n ), 13 ) ) ;
			}
			for( Coding const& coding: std::vector< Coding >{ { "last level the reference", levels - 1, 1.0, false }, { "first level the reference", 0, 1.0, true }, { "scaled by 1e4", levels - 1, 1e4, false } } ) {
				SCOPED_TRACE( grouping.name + ", " + std::to_string( q ) + " genetic columns, " + coding.name ) ;
				int p = 0 ;
				std::vector< double > const x = design_by_row( groups, levels, coding, genetic, &p ) ;
				std::vector< double > cross( std::size_t( p * p ), 0.0 ) ;
				for( int i = 0; i < n; ++i ) {
					for( int a = 0; a < p; ++a ) {
						for( int b = 0; b < p; ++b ) {
							cross[ std::size_t( a * p + b ) ] += x[ std::size_t( i * p + a ) ] * x[ std::size_t( i * p + b ) ] ;
						}
					}
				}
				double const exact = core::regression::smallest_residual_singular_value( x.data(), std::size_t( p ), 1, n, p, q ) ;
				std::vector< double > work( std::size_t( p * p + p ) ) ;
				auto const clear = [&]( double limit ) {
					return core::regression::residual_singular_values_clear_of( cross.data(), p, q, n, limit, work.data() ) ;
				} ;
				EXPECT_TRUE( clear( 0.5 * exact ) ) << exact ;
				EXPECT_TRUE( clear( 0.999 * exact ) ) << exact ;
				EXPECT_FALSE( clear( exact * ( 1 + 1e-9 ) ) ) << exact ;
				EXPECT_FALSE( clear( 2.0 * exact ) ) << exact ;
				EXPECT_TRUE( clear( 0.0 ) ) ;
			}
		}
	}
	// Leading columns that are dependent (a covariate three times the
	// intercept), whose cross products a Cholesky factorisation takes up to
	// rounding: nothing is certain, whatever the limit.
	std::vector< double > const genotypes = { 2, 1, 0, 0, 1, 2, 1, 0 } ;
	std::vector< double > cross( 9, 0.0 ) ;
	for( double g: genotypes ) {
		double const row[3] = { 1.0, 3.0, g } ;
		for( int a = 0; a < 3; ++a ) {
			for( int b = 0; b < 3; ++b ) {
				cross[ std::size_t( a * 3 + b ) ] += row[a] * row[b] ;
			}
		}
	}
	std::vector< double > work( 12 ) ;
	for( double limit: { 1e-6, 0.1, 1.0 } ) {
		EXPECT_FALSE( core::regression::residual_singular_values_clear_of( cross.data(), 3, 1, 8, limit, work.data() ) ) << limit ;
	}
}
