// The linear programs that decide which rows of a logistic design some
// direction separates, on small designs worked out by hand: each case gives
// the rows (intercept first), their outcomes, which parameters are genetic,
// how many rows are separated and whether a separating direction moves a
// genetic parameter. Each design is also tried with its columns rescaled
// and a discrete covariate coded against another level, with its rows
// reversed and with its columns reversed, which may change nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/separating_cone.hpp"
#include "TextFiles.hpp"

namespace {
	struct Design {
		std::string name ;
		std::vector< std::vector< double > > x ;
		std::vector< int > y ;
		std::vector< bool > genetic ;
		int separated ;
		bool moves ;
	} ;

	// Rows of an intercept, a genotype and a three-level covariate (two
	// indicators against level 0).
	std::vector< std::vector< double > > with_levels( std::vector< double > const& genotype, std::vector< int > const& level ) {
		std::vector< std::vector< double > > rows ;
		for( std::size_t i = 0; i < genotype.size(); ++i ) {
			rows.push_back( { 1.0, level[i] == 1 ? 1.0 : 0.0, level[i] == 2 ? 1.0 : 0.0, genotype[i] } ) ;
		}
		return rows ;
	}

	// The rows with one more column.
	std::vector< std::vector< double > > with_column( std::vector< std::vector< double > > rows, std::vector< double > const& column ) {
		for( std::size_t i = 0; i < rows.size(); ++i ) {
			rows[i].push_back( column[i] ) ;
		}
		return rows ;
	}

	std::vector< std::vector< double > > simple( std::vector< double > const& genotype ) {
		std::vector< std::vector< double > > rows ;
		for( double g: genotype ) {
			rows.push_back( { 1.0, g } ) ;
		}
		return rows ;
	}

	// With `reused`, that cone (which may have run other programs before)
	// in place of a new one.
	int separated_rows( std::vector< std::vector< double > > const& x, std::vector< int > const& y, std::vector< bool > const& genetic, bool* moves, core::separation::Cone* reused = nullptr ) {
		core::separation::Cone fresh ;
		core::separation::Cone& cone = reused ? *reused : fresh ;
		int const p = int( x.front().size() ) ;
		cone.start( p ) ;
		for( std::size_t i = 0; i < x.size(); ++i ) {
			std::vector< double > row = x[i] ;
			for( double& v: row ) {
				v *= y[i] ? 1.0 : -1.0 ;
			}
			cone.add( row.data() ) ;
		}
		int const found = cone.find_separated() ;
		std::unique_ptr< bool[] > const chosen( new bool[ std::size_t( p ) ] ) ;
		for( int j = 0; j < p; ++j ) {
			chosen[ std::size_t( j ) ] = genetic[ std::size_t( j ) ] ;
		}
		*moves = found > 0 && cone.moves( chosen.get() ) ;
		return found ;
	}

	// The same design with every column scaled (1e-4 .. 1e4) and, where it
	// has level indicators, coded against level 2: x -> x T for an
	// invertible T that keeps the genetic column.
	std::vector< std::vector< double > > recoded( std::vector< std::vector< double > > x ) {
		for( auto& row: x ) {
			if( row.size() >= 4 ) {
				double const level1 = row[1], level2 = row[2] ;
				bool const level0 = level1 == 0 && level2 == 0 ;
				row[1] = level0 ? 1.0 : 0.0 ;
				row[2] = level1 ;
			}
			double scale = 1e-4 ;
			for( double& v: row ) {
				v *= scale ;
				scale *= 1e4 ;
				if( scale > 1e4 ) {
					scale = 1e-2 ;
				}
			}
		}
		return x ;
	}
}

TEST( SeparatingCone, FindsTheSeparatedRowsAndWhetherTheGeneticEffectRunsAway ) {
	std::vector< Design > const designs = {
		{ "complete", simple( { 0, 0, 0, 1, 1, 2 } ), { 0, 0, 0, 1, 1, 1 }, { false, true }, 6, true },
		{ "every carrier a case", simple( { 0, 0, 0, 0, 1, 1, 2 } ), { 0, 1, 0, 1, 1, 1, 1 }, { false, true }, 3, true },
		{ "every carrier a control", simple( { 0, 0, 0, 0, 1, 2, 1 } ), { 0, 1, 0, 1, 0, 0, 0 }, { false, true }, 3, true },
		{ "one carrier of each outcome", simple( { 0, 0, 0, 0, 1, 1, 2 } ), { 0, 1, 0, 1, 1, 0, 1 }, { false, true }, 0, false },
		{ "rare outcome", simple( { 0, 1, 2, 0, 1, 2, 0, 1, 2, 1 } ), { 0, 0, 0, 0, 0, 0, 1, 0, 1, 0 }, { false, true }, 0, false },
		// Its case at 0 gone: the controls at 0 and 1 are below a line
		// through the rows at 2.
		{ "rare outcome, one case at the end", simple( { 0, 1, 2, 0, 1, 2, 0, 1, 2, 1 } ), { 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 }, { false, true }, 7, true },
		// The carriers' three controls, one of them the only sample of
		// level 2: the genotype and the level together separate them.
		{
			"carriers all controls, one alone in its level",
			with_levels( { 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1 }, { false, false, false, true }, 3, true
		},
		// Level 2's only sample, a case, is separated by its indicator
		// alone; the genotype keeps a finite estimate.
		{
			"a level all cases",
			with_levels( { 0, 1, 0, 1, 0, 1, 1, 0, 2, 0, 1 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1 }, { false, false, false, true }, 1, false
		},
		// Beside that level, a second genetic column no row sees (all 0:
		// the genotype it codes absent, or the variant monomorphic in a
		// stratum): it moves nothing, separated or not, and the first
		// keeps its finite value.
		{
			"a level all cases, a genetic column all 0",
			with_column( with_levels( { 0, 1, 0, 1, 0, 1, 1, 0, 2, 0, 1 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ), std::vector< double >( 11, 0.0 ) ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1 }, { false, false, false, true, true }, 1, false
		},
		// The same with the second genetic column a copy of the first (a
		// general model's heterozygote column where no sample is BB).
		{
			"a level all cases, two genetic columns of rank 1",
			with_column( with_levels( { 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ), { 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1 }, { false, false, false, true, true }, 1, false
		},
		// ... and where the carriers are all controls, the two columns
		// of rank 1 run away together.
		{
			"carriers all controls, two genetic columns of rank 1",
			with_column( with_levels( { 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ), { 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1 }, { false, false, false, true, true }, 3, true
		},
		// A genetic column equal to a level's indicator over every row (the
		// level's two samples the only carriers, both controls): what the
		// rows see of it is the level's, and a direction that moves it
		// against the level moves no row.
		{
			"genetic column a copy of a level's",
			with_levels( { 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 2 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0 }, { false, false, false, true }, 2, false
		},
	} ;
	// One cone runs every design in turn, larger and smaller ones, its
	// room given back after every other design: what it keeps from one
	// program, or gives back, changes nothing in the next.
	core::separation::Cone reused ;
	bool give_back = false ;
	for( Design const& d: designs ) {
		bool moves = false ;
		EXPECT_EQ( separated_rows( d.x, d.y, d.genetic, &moves ), d.separated ) << d.name ;
		EXPECT_EQ( moves, d.moves ) << d.name ;
		for( auto const& x: { d.x, recoded( d.x ) } ) {
			bool reused_moves = false ;
			EXPECT_EQ( separated_rows( x, d.y, d.genetic, &reused_moves, &reused ), d.separated ) << d.name << ", one cone for all" ;
			EXPECT_EQ( reused_moves, d.moves ) << d.name << ", one cone for all" ;
			if( give_back ) {
				reused.release() ;
			}
			give_back = !give_back ;
		}
		bool recoded_moves = false ;
		EXPECT_EQ( separated_rows( recoded( d.x ), d.y, d.genetic, &recoded_moves ), d.separated ) << d.name << ", recoded" ;
		EXPECT_EQ( recoded_moves, d.moves ) << d.name << ", recoded" ;
		// Reversed rows.
		std::vector< std::vector< double > > rx( d.x.rbegin(), d.x.rend() ) ;
		std::vector< int > ry( d.y.rbegin(), d.y.rend() ) ;
		bool reversed_moves = false ;
		EXPECT_EQ( separated_rows( rx, ry, d.genetic, &reversed_moves ), d.separated ) << d.name << ", reversed" ;
		EXPECT_EQ( reversed_moves, d.moves ) << d.name << ", reversed" ;
		// Reversed columns.
		std::vector< std::vector< double > > cx = d.x ;
		for( auto& row: cx ) {
			std::reverse( row.begin(), row.end() ) ;
		}
		std::vector< bool > const cg( d.genetic.rbegin(), d.genetic.rend() ) ;
		bool column_moves = false ;
		EXPECT_EQ( separated_rows( cx, d.y, cg, &column_moves ), d.separated ) << d.name << ", columns reversed" ;
		EXPECT_EQ( column_moves, d.moves ) << d.name << ", columns reversed" ;
	}
}

// Separations found in rounds: a level all cases separates first, then the
// carriers among the rest.
TEST( SeparatingCone, FindsNestedSeparations ) {
	// x: intercept, z (a covariate whose positive values are all cases),
	// genotype: among z = 0 every carrier is a control.
	std::vector< std::vector< double > > x = {
		{ 1, 1, 0 }, { 1, 2, 1 }, { 1, 3, 2 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 1, 0, 1 }
	} ;
	std::vector< int > y = { 1, 1, 1, 1, 0, 1, 0, 0 } ;
	bool moves = false ;
	// Rows 0-2 (z > 0, cases) and 6-7 (carriers at z = 0, controls): z to
	// plus infinity, then the genotype to minus infinity.
	EXPECT_EQ( separated_rows( x, y, { false, false, true }, &moves ), 5 ) ;
	EXPECT_TRUE( moves ) ;
}

// A design whose programs' basis inverse rounds (203 rows of 34 columns:
// near-copies, a column constant but for a few rows, scales 1e-4 .. 1e4,
// levels of a few rows; core/tests/data/separating_cone, the count by
// tests/reference/make_separation_rounding_reference.py with scipy): the
// programs finish with scipy's rows, in either order of the rows or the
// columns and at any scale, where rounding once made them fail.
TEST( SeparatingCone, FinishesWhereTheBasisInverseRounds ) {
	std::string const rows_text = testing_support::read_file( std::string( TALIVEN_TEST_DATA_DIR ) + "/separating_cone/rounding_rows.txt" ) ;
	std::istringstream in( rows_text ) ;
	int n = 0, p = 0 ;
	ASSERT_TRUE( in >> n >> p ) ;
	std::vector< std::vector< double > > rows( std::size_t( n ), std::vector< double >( std::size_t( p ), 0.0 ) ) ;
	for( auto& row: rows ) {
		for( double& v: row ) {
			ASSERT_TRUE( in >> v ) ;
		}
	}
	int const expected = std::stoi( testing_support::read_file( std::string( TALIVEN_TEST_DATA_DIR ) + "/separating_cone/rounding_expected.txt" ) ) ;
	// The rows are times their outcome's sign already: all "cases".
	std::vector< int > const y( std::size_t( n ), 1 ) ;
	std::vector< bool > const none( std::size_t( p ), false ) ;
	std::vector< std::vector< double > > reversed_rows( rows.rbegin(), rows.rend() ) ;
	std::vector< std::vector< double > > reversed_columns = rows ;
	for( auto& row: reversed_columns ) {
		std::reverse( row.begin(), row.end() ) ;
	}
	std::vector< std::vector< double > > scaled = rows ;
	for( auto& row: scaled ) {
		for( std::size_t j = 0; j < row.size(); ++j ) {
			row[j] *= std::pow( 10.0, double( int( j % 9 ) - 4 ) ) ;
		}
	}
	struct Case { char const* name ; std::vector< std::vector< double > > const* x ; } const cases[] = {
		{ "as written", &rows }, { "rows reversed", &reversed_rows }, { "columns reversed", &reversed_columns }, { "columns scaled", &scaled }
	} ;
	for( Case const& c: cases ) {
		bool moves = false ;
		EXPECT_EQ( separated_rows( *c.x, y, none, &moves ), expected ) << c.name ;
	}
}

// Designs of many columns and rows: an intercept, a genotype, a covariate
// and the indicators of a factor of 10, 50 or 60 levels (p = 12, 52, 62:
// fewer and more columns than the orthonormal basis is formed in blocks
// of), whose last level is all cases, with the carriers' outcomes as they
// fall or all controls. The counts and whether the genotype runs away are
// scipy's (each row's separability decided by a linear program of its own,
// the ranks by singular values), from
// tests/reference/make_wide_separation_reference.py, which builds the rows
// by the same formulas; in either order of the rows.
TEST( SeparatingCone, WideDesigns ) {
	struct Case { int levels ; int rows ; bool carriers_controls ; int separated ; bool moves ; } const cases[] = {
		{ 10, 403, false, 40, false },
		{ 10, 403, true, 105, true },
		{ 50, 403, false, 8, false },
		{ 50, 403, true, 79, true },
		{ 60, 611, false, 10, false },
		{ 60, 611, true, 115, true },
	} ;
	for( Case const& c: cases ) {
		std::vector< std::vector< double > > x ;
		std::vector< int > y ;
		for( int i = 0; i < c.rows; ++i ) {
			int const level = i % c.levels ;
			int const code = ( i * 13 ) % 17 ;
			double const g = ( code == 0 ) ? 2.0 : ( ( code == 1 || code == 2 ) ? 1.0 : 0.0 ) ;
			double const z = double( ( i * 37 ) % 101 ) / 50.0 - 1.0 ;
			int outcome = ( ( std::uint64_t( i ) * 2654435761u / 128 ) % 5 < 2 ) ? 1 : 0 ;
			if( c.carriers_controls && g > 0 ) {
				outcome = 0 ;
			}
			if( level == c.levels - 1 ) {
				outcome = 1 ;
			}
			std::vector< double > row = { 1.0, g, z } ;
			for( int k = 1; k < c.levels; ++k ) {
				row.push_back( level == k ? 1.0 : 0.0 ) ;
			}
			x.push_back( row ) ;
			y.push_back( outcome ) ;
		}
		std::vector< bool > genetic( x.front().size(), false ) ;
		genetic[1] = true ;
		std::string const name = std::to_string( c.levels ) + " levels" + ( c.carriers_controls ? ", carriers all controls" : "" ) ;
		bool moves = false ;
		EXPECT_EQ( separated_rows( x, y, genetic, &moves ), c.separated ) << name ;
		EXPECT_EQ( moves, c.moves ) << name ;
		std::vector< std::vector< double > > const rx( x.rbegin(), x.rend() ) ;
		std::vector< int > const ry( y.rbegin(), y.rend() ) ;
		bool reversed_moves = false ;
		EXPECT_EQ( separated_rows( rx, ry, genetic, &reversed_moves ), c.separated ) << name << ", reversed" ;
		EXPECT_EQ( reversed_moves, c.moves ) << name << ", reversed" ;
	}
}

// Rows the covariates separate by themselves, given to the programs as
// known (as a fit's limit checks do for every variant tested on the same
// samples): the same rows separated, one by one, and the same answer to
// whether the genetic effect runs away, whether the genotype separates
// more rows besides or none.
TEST( SeparatingCone, RowsTheCovariatesSeparateGivenAsKnown ) {
	struct Case {
		std::string name ;
		std::vector< std::vector< double > > x ;
		std::vector< int > y ;
		std::vector< bool > genetic ;
		int covariates_separate ;
		int separated ;
		bool moves ;
	} ;
	std::vector< Case > const cases = {
		{
			"a level all cases",
			with_levels( { 0, 1, 0, 1, 0, 1, 1, 0, 2, 0, 1 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1 }, { false, false, false, true }, 1, 1, false
		},
		{
			"carriers all controls, one alone in its level",
			with_levels( { 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0 }, { 0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 1 } ),
			{ 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1 }, { false, false, false, true }, 1, 3, true
		},
		{
			"a covariate's positive values all cases, then carriers controls",
			{ { 1, 1, 0 }, { 1, 2, 1 }, { 1, 3, 2 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 }, { 1, 0, 1 } },
			{ 1, 1, 1, 1, 0, 1, 0, 0 }, { false, false, true }, 3, 5, true
		}
	} ;
	auto const signed_rows = []( std::vector< std::vector< double > > const& x, std::vector< int > const& y, std::vector< bool > const* keep ) {
		std::vector< std::vector< double > > rows ;
		for( std::size_t i = 0; i < x.size(); ++i ) {
			rows.emplace_back() ;
			for( std::size_t j = 0; j < x[i].size(); ++j ) {
				if( !keep || ( *keep )[j] ) {
					rows.back().push_back( ( y[i] ? 1.0 : -1.0 ) * x[i][j] ) ;
				}
			}
		}
		return rows ;
	} ;
	for( Case const& c: cases ) {
		core::separation::Cone cone ;
		// The covariates' columns alone.
		std::vector< bool > covariate( c.genetic.size() ) ;
		for( std::size_t j = 0; j < covariate.size(); ++j ) {
			covariate[j] = !c.genetic[j] ;
		}
		auto const covariate_rows = signed_rows( c.x, c.y, &covariate ) ;
		cone.start( int( covariate_rows.front().size() ) ) ;
		for( auto const& row: covariate_rows ) {
			cone.add( row.data() ) ;
		}
		ASSERT_EQ( cone.find_separated(), c.covariates_separate ) << c.name ;
		std::vector< char > known( c.x.size() ) ;
		for( std::size_t i = 0; i < known.size(); ++i ) {
			known[i] = cone.separated( int( i ) ) ? 1 : 0 ;
		}
		auto const rows = signed_rows( c.x, c.y, nullptr ) ;
		int const p = int( rows.front().size() ) ;
		std::unique_ptr< bool[] > const chosen( new bool[ std::size_t( p ) ] ) ;
		for( int j = 0; j < p; ++j ) {
			chosen[ std::size_t( j ) ] = c.genetic[ std::size_t( j ) ] ;
		}
		std::vector< char > flags[2] ;
		for( int given = 0; given < 2; ++given ) {
			cone.start( p ) ;
			for( auto const& row: rows ) {
				cone.add( row.data() ) ;
			}
			EXPECT_EQ( cone.find_separated( given ? known.data() : nullptr ), c.separated ) << c.name << ( given ? ", known rows given" : "" ) ;
			EXPECT_EQ( cone.moves( chosen.get() ), c.moves ) << c.name << ( given ? ", known rows given" : "" ) ;
			for( std::size_t i = 0; i < rows.size(); ++i ) {
				flags[ given ].push_back( cone.separated( int( i ) ) ? 1 : 0 ) ;
			}
		}
		EXPECT_EQ( flags[0], flags[1] ) << c.name ;
	}
}
