// Which samples the covariates alone separate, and again where some samples
// are taken out: designs whose separated rows are known by construction, and
// subsets whose answer by the certificate must be that of the linear programs
// run afresh on the subset.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/covariate_separation.hpp"

namespace {
	using core::separation::CovariateSeparation ;

	// Rows of an intercept, indicators of levels 1 .. levels - 1 and one
	// continuous column, row by row.
	struct Design {
		int n = 0 ;
		int k = 0 ;
		std::vector< double > rows ;
		std::vector< double > outcome ;
	} ;

	Design make_design( std::vector< int > const& level, int levels, std::vector< double > const& continuous, std::vector< int > const& outcome ) {
		Design d ;
		d.n = int( level.size() ) ;
		d.k = levels + 1 ;
		for( int i = 0; i < d.n; ++i ) {
			d.rows.push_back( 1.0 ) ;
			for( int l = 1; l < levels; ++l ) {
				d.rows.push_back( level[ std::size_t( i ) ] == l ? 1.0 : 0.0 ) ;
			}
			d.rows.push_back( continuous[ std::size_t( i ) ] ) ;
			d.outcome.push_back( double( outcome[ std::size_t( i ) ] ) ) ;
		}
		return d ;
	}

	// 60 samples over two large levels, outcomes mixed, an ordinary
	// continuous covariate; `changes` sets some samples' level, covariate
	// or outcome: (sample, level, value, outcome).
	struct Change {
		int sample, level ;
		double value ;
		int outcome ;
	} ;
	Design base_design( int levels, std::vector< Change > const& changes ) {
		std::vector< int > level, outcome ;
		std::vector< double > continuous ;
		for( int i = 0; i < 60; ++i ) {
			level.push_back( i % 2 ) ;
			outcome.push_back( ( 7 * i + 3 ) % 10 < 4 ? 1 : 0 ) ;
			continuous.push_back( 0.1 * double( ( 13 * i ) % 17 ) - 0.8 ) ;
		}
		for( Change const& c: changes ) {
			level[ std::size_t( c.sample ) ] = c.level ;
			continuous[ std::size_t( c.sample ) ] = c.value ;
			outcome[ std::size_t( c.sample ) ] = c.outcome ;
		}
		return make_design( level, levels, continuous, outcome ) ;
	}

	std::vector< int > flagged( std::vector< char > const& flags ) {
		std::vector< int > result ;
		for( std::size_t i = 0; i < flags.size(); ++i ) {
			if( flags[i] ) {
				result.push_back( int( i ) ) ;
			}
		}
		return result ;
	}

	// The programs afresh on the rows but `left_out`, mapped back.
	std::vector< int > fresh( Design const& d, std::vector< int > const& left_out ) {
		Design subset ;
		subset.k = d.k ;
		std::vector< int > original ;
		for( int i = 0; i < d.n; ++i ) {
			bool out = false ;
			for( int j: left_out ) {
				out = out || j == i ;
			}
			if( !out ) {
				original.push_back( i ) ;
				subset.rows.insert( subset.rows.end(), d.rows.begin() + i * d.k, d.rows.begin() + ( i + 1 ) * d.k ) ;
				subset.outcome.push_back( d.outcome[ std::size_t( i ) ] ) ;
			}
		}
		subset.n = int( original.size() ) ;
		CovariateSeparation check ;
		check.start( subset.rows.data(), std::size_t( subset.k ), subset.n, subset.k, subset.outcome.data() ) ;
		std::vector< int > result ;
		for( int i: flagged( check.separated() ) ) {
			result.push_back( original[ std::size_t( i ) ] ) ;
		}
		return result ;
	}
}

// The whole set: a level of two controls, a level of two cases, a level of
// one case and one control (none), a continuous covariate non-zero only on
// three controls (separated along it), and no separation at all.
TEST( CovariateSeparation, FindsTheSeparatedRowsOfTheWholeSet ) {
	struct Case {
		std::string name ;
		Design design ;
		std::vector< int > separated ;
	} ;
	std::vector< Case > const cases = {
		{ "no separation", base_design( 2, {} ), {} },
		{ "a level of two controls", base_design( 3, { { 10, 2, 0.3, 0 }, { 41, 2, -0.2, 0 } } ), { 10, 41 } },
		{ "a level of two cases", base_design( 3, { { 10, 2, 0.3, 1 }, { 41, 2, -0.2, 1 } } ), { 10, 41 } },
		{ "a level of both outcomes", base_design( 3, { { 10, 2, 0.3, 1 }, { 41, 2, -0.2, 0 } } ), {} },
		{ "a column non-zero on controls only", [] {
			Design d = base_design( 2, { { 4, 0, 0.0, 0 }, { 9, 1, 0.0, 0 } } ) ;
			// The continuous column: 0 but on three controls.
			for( int i = 0; i < d.n; ++i ) {
				d.rows[ std::size_t( i * d.k + d.k - 1 ) ] = ( i == 4 || i == 9 || i == 30 ) ? 1.5 + i : 0.0 ;
				if( i == 30 ) {
					d.outcome[ std::size_t( i ) ] = 0.0 ;
				}
			}
			return d ;
		}(), { 4, 9, 30 } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CovariateSeparation check ;
		int const count = check.start( c.design.rows.data(), std::size_t( c.design.k ), c.design.n, c.design.k, c.design.outcome.data() ) ;
		EXPECT_EQ( count, int( c.separated.size() ) ) ;
		EXPECT_EQ( flagged( check.separated() ), c.separated ) ;
		// Nothing taken out changes nothing.
		std::vector< char > flags ;
		EXPECT_EQ( check.separated_without( nullptr, 0, &flags ), count ) ;
		EXPECT_EQ( flags, check.separated() ) ;
	}
}

// The decision every method asks for a variant's samples: the rows left
// out of its tests are those the programs find afresh on the rows with a
// genotype, and the count tells a variant that leaves out more than the
// run's samples do whichever of the run's separated rows lack a genotype
// too (a level of two controls, rows 0 and 59; a level of two controls
// and one case, rows 5, 20 and 33).
TEST( LeftOutSamples, AVariantLeavesOutTheRowsSeparatedAmongThoseWithAGenotype ) {
	Design const d = base_design( 4, {
		{ 0, 2, 0.5, 0 }, { 59, 2, -0.4, 0 },
		{ 5, 3, 0.1, 0 }, { 20, 3, -0.3, 0 }, { 33, 3, 0.2, 1 }
	} ) ;
	core::separation::LeftOutSamples samples ;
	ASSERT_EQ( samples.start( d.rows.data(), std::size_t( d.k ), d.n, d.k, d.outcome.data(), 2, nullptr ), 2 ) ;
	EXPECT_EQ( flagged( samples.separated() ), ( std::vector< int >{ 0, 59 } ) ) ;
	struct Case {
		std::vector< int > missing ;
		bool more ;
	} ;
	Case const cases[] = {
		{ {}, false },
		{ { 7 }, false },
		{ { 0, 59 }, false },
		{ { 33 }, true },
		// The run's separated rows lack a genotype as well: still more.
		{ { 0, 33 }, true },
		{ { 0, 33, 59 }, true },
	} ;
	long long variant = 0 ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.missing ) ) ;
		std::vector< char > flags ;
		int const count = samples.for_variant( variant++, c.missing.data(), int( c.missing.size() ), &flags ) ;
		std::vector< int > with_genotype ;
		for( int i: flagged( flags ) ) {
			if( std::find( c.missing.begin(), c.missing.end(), i ) == c.missing.end() ) {
				with_genotype.push_back( i ) ;
			}
		}
		EXPECT_EQ( with_genotype, fresh( d, c.missing ) ) ;
		EXPECT_EQ( count > samples.count(), c.more ) ;
	}
}

// Samples taken out: the one case of a level of three leaves its two
// controls separated (found by the programs); other subsets keep the whole
// set's answer, decided by the certificate where it holds. Each answer is
// that of the programs run afresh on the subset, the first and last rows
// among those taken out.
TEST( CovariateSeparation, SubsetsGetTheAnswerOfTheProgramsOnThem ) {
	Design const d = base_design( 4, {
		{ 0, 2, 0.5, 0 }, { 59, 2, -0.4, 0 },
		{ 5, 3, 0.1, 0 }, { 20, 3, -0.3, 0 }, { 33, 3, 0.2, 1 }
	} ) ;
	CovariateSeparation check ;
	ASSERT_EQ( check.start( d.rows.data(), std::size_t( d.k ), d.n, d.k, d.outcome.data() ), 2 ) ;
	struct Case {
		std::string name ;
		std::vector< int > left_out ;
	} ;
	std::vector< Case > cases = {
		{ "the only case of a level", { 33 } },
		{ "a separated sample", { 0 } },
		{ "the last row and ordinary ones", { 7, 12, 59 } },
		{ "ordinary samples", { 1, 2, 3, 4 } },
		{ "a whole level", { 5, 20, 33 } },
	} ;
	std::mt19937 random( 17 ) ;
	for( int t = 0; t < 40; ++t ) {
		std::vector< int > left_out ;
		for( int i = 0; i < d.n; ++i ) {
			if( std::uniform_int_distribution< int >( 0, 9 )( random ) == 0 ) {
				left_out.push_back( i ) ;
			}
		}
		cases.push_back( { "random subset " + std::to_string( t ), left_out } ) ;
	}
	int by_certificate = 0 ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< char > flags ;
		int const count = check.separated_without( c.left_out.data(), int( c.left_out.size() ), &flags ) ;
		std::vector< int > const expected = fresh( d, c.left_out ) ;
		EXPECT_EQ( flagged( flags ), expected ) ;
		EXPECT_EQ( count, int( expected.size() ) ) ;
		by_certificate += ( check.last_decision() == CovariateSeparation::Decided::bound || check.last_decision() == CovariateSeparation::Decided::pass ) ;
	}
	EXPECT_EQ( flagged( [&] {
		std::vector< char > flags ;
		std::vector< int > const out = { 33 } ;
		check.separated_without( out.data(), 1, &flags ) ;
		return flags ;
	}() ), ( std::vector< int >{ 0, 5, 20, 59 } ) ) ;
	EXPECT_EQ( check.last_decision(), CovariateSeparation::Decided::programs ) ;
	// Most subsets are decided without the programs.
	EXPECT_GT( by_certificate, 25 ) ;
}

// A design on which the programs, in the rows' given order, once met a
// reduced cost that rounding alone put below 0 and failed: the covariates'
// rows of 297 samples (age, sex, a level `grp` of two controls and one of
// one case, four sites). Whatever the rows' order or the columns' scale, the
// three samples of the rare levels are found (scipy's linear program:
// rows 81, 184 and 289), never nothing.
TEST( CovariateSeparation, ProgramsThatFailOnOneOrderOfTheRowsAreRunOnAnother ) {
	std::ifstream in( std::string( TALIVEN_TEST_DATA_DIR ) + "/covariate_separation_rounding.txt" ) ;
	ASSERT_TRUE( in ) ;
	Design d ;
	d.k = 8 ;
	double outcome = 0, age = 0 ;
	int sex = 0, grp = 0, site = 0 ;
	while( in >> outcome >> age >> sex >> grp >> site ) {
		double const row[] = { 1.0, age, double( sex ), double( grp == 0 ), double( grp == 1 ), double( site == 0 ), double( site == 1 ), double( site == 2 ) } ;
		d.rows.insert( d.rows.end(), row, row + d.k ) ;
		d.outcome.push_back( outcome ) ;
		++d.n ;
	}
	ASSERT_EQ( d.n, 297 ) ;
	std::vector< int > const expected = { 81, 184, 289 } ;
	struct Case {
		std::string name ;
		bool reversed ;
		double scale ;
	} ;
	for( Case const& c: std::vector< Case >{ { "as given", false, 1.0 }, { "rows reversed", true, 1.0 }, { "columns scaled", false, 1e3 } } ) {
		SCOPED_TRACE( c.name ) ;
		Design e = d ;
		for( int i = 0; i < d.n; ++i ) {
			int const from = c.reversed ? d.n - 1 - i : i ;
			for( int j = 0; j < d.k; ++j ) {
				e.rows[ std::size_t( i * d.k + j ) ] = d.rows[ std::size_t( from * d.k + j ) ] * ( j == 1 ? c.scale : 1.0 ) ;
			}
			e.outcome[ std::size_t( i ) ] = d.outcome[ std::size_t( from ) ] ;
		}
		CovariateSeparation check ;
		EXPECT_EQ( check.start( e.rows.data(), std::size_t( e.k ), e.n, e.k, e.outcome.data() ), 3 ) ;
		EXPECT_TRUE( check.decided() ) ;
		std::vector< int > found ;
		for( int i: flagged( check.separated() ) ) {
			found.push_back( c.reversed ? d.n - 1 - i : i ) ;
		}
		std::sort( found.begin(), found.end() ) ;
		EXPECT_EQ( found, expected ) ;
		// Taking out an ordinary sample keeps them, however it is decided.
		std::vector< char > flags ;
		int const out = c.reversed ? d.n - 1 - 5 : 5 ;
		EXPECT_EQ( check.separated_without( &out, 1, &flags ), 3 ) ;
	}
}

// The same rows whatever the columns' order and scale, with columns that
// make the design rank-deficient (a linear combination of others, a column
// of zeros, a scaled copy) or nearly so (a copy plus noise of 1e-3 of its
// size): 240 samples with continuous columns of scales 1e-4 to 1e4, one
// constant but for six samples (separated along it), rare levels of one
// outcome. Each case lists its columns (an index into the file's columns
// times a power of ten, or Z for zeros); its rows come from scipy's linear
// program on an orthonormal basis of the design
// (tests/reference/make_covariate_order_reference.py).
TEST( CovariateSeparation, NoOrderOrScaleOfTheColumnsChangesTheRows ) {
	std::string const directory = std::string( TALIVEN_TEST_DATA_DIR ) + "/" ;
	std::ifstream data( directory + "covariate_order.txt" ) ;
	ASSERT_TRUE( data ) ;
	int const width = 13 ;
	std::vector< std::vector< double > > columns( static_cast< std::size_t >( width ) ) ;
	std::vector< double > outcome ;
	for( double y = 0; data >> y; ) {
		outcome.push_back( y ) ;
		for( int j = 0; j < width; ++j ) {
			double v = 0 ;
			data >> v ;
			columns[ std::size_t( j ) ].push_back( v ) ;
		}
	}
	int const n = int( outcome.size() ) ;
	ASSERT_EQ( n, 240 ) ;
	std::ifstream table( directory + "covariate_order_expected.txt" ) ;
	ASSERT_TRUE( table ) ;
	int cases = 0 ;
	for( std::string line; std::getline( table, line ); ) {
		if( line.empty() || line[0] == '#' ) {
			continue ;
		}
		std::size_t const first = line.find( " | " ), second = line.find( " | ", first + 3 ) ;
		ASSERT_NE( second, std::string::npos ) << line ;
		SCOPED_TRACE( line.substr( 0, first ) ) ;
		std::istringstream terms( line.substr( first + 3, second - first - 3 ) ) ;
		std::istringstream rows( line.substr( second + 3 ) ) ;
		std::vector< std::vector< double > > design ;
		for( std::string term; terms >> term; ) {
			if( term == "Z" ) {
				design.emplace_back( std::size_t( n ), 0.0 ) ;
				continue ;
			}
			std::size_t const e = term.find( 'e' ) ;
			int const index = std::stoi( term.substr( 0, e ) ) ;
			double const scale = ( e == std::string::npos ) ? 1.0 : std::pow( 10.0, std::stoi( term.substr( e + 1 ) ) ) ;
			design.push_back( columns[ std::size_t( index ) ] ) ;
			for( double& v: design.back() ) {
				v *= scale ;
			}
		}
		int const k = int( design.size() ) ;
		std::vector< double > matrix ;
		for( int i = 0; i < n; ++i ) {
			for( int j = 0; j < k; ++j ) {
				matrix.push_back( design[ std::size_t( j ) ][ std::size_t( i ) ] ) ;
			}
		}
		std::vector< int > expected ;
		for( int r = 0; rows >> r; ) {
			expected.push_back( r ) ;
		}
		CovariateSeparation check ;
		EXPECT_EQ( check.start( matrix.data(), std::size_t( k ), n, k, outcome.data() ), int( expected.size() ) ) ;
		EXPECT_TRUE( check.decided() ) ;
		EXPECT_EQ( flagged( check.separated() ), expected ) ;
		++cases ;
	}
	EXPECT_EQ( cases, 10 ) ;
}

namespace {
	using core::separation::CategoricalSeparation ;

	// base_design's rows with three categories (the outcomes of `changes`
	// read as categories).
	Design categorical_design( int levels, std::vector< Change > const& changes ) {
		Design d = base_design( levels, {} ) ;
		for( int i = 0; i < d.n; ++i ) {
			int const r = ( 7 * i + 3 ) % 10 ;
			d.outcome[ std::size_t( i ) ] = ( r < 4 ) ? 0.0 : ( r < 7 ) ? 1.0 : 2.0 ;
		}
		Design const changed = base_design( levels, changes ) ;
		d.rows = changed.rows ;
		for( Change const& c: changes ) {
			d.outcome[ std::size_t( c.sample ) ] = double( c.outcome ) ;
		}
		return d ;
	}

	std::vector< int > categories( Design const& d ) {
		return std::vector< int >( d.outcome.begin(), d.outcome.end() ) ;
	}

	// The programs afresh on the samples but `left_out`, mapped back.
	std::vector< int > fresh_categorical( Design const& d, std::vector< int > const& left_out ) {
		std::vector< double > rows ;
		std::vector< int > category, original ;
		for( int i = 0; i < d.n; ++i ) {
			if( std::find( left_out.begin(), left_out.end(), i ) == left_out.end() ) {
				original.push_back( i ) ;
				rows.insert( rows.end(), d.rows.begin() + i * d.k, d.rows.begin() + ( i + 1 ) * d.k ) ;
				category.push_back( int( d.outcome[ std::size_t( i ) ] ) ) ;
			}
		}
		CategoricalSeparation check ;
		check.start( rows.data(), std::size_t( d.k ), int( original.size() ), d.k, category.data(), 3 ) ;
		std::vector< int > result ;
		for( int i: flagged( check.separated() ) ) {
			result.push_back( original[ std::size_t( i ) ] ) ;
		}
		return result ;
	}
}

// Three categories: a sample is left out where every other category loses
// all weight against its own along some direction. A level of one category
// is; a level without one category is not (its samples still inform the
// odds of the categories they have); nor is a level of all three. With two
// categories the answer is CovariateSeparation's.
TEST( CategoricalSeparation, FindsTheSamplesWhoseCategoryTheCovariatesDecide ) {
	struct Case {
		std::string name ;
		Design design ;
		std::vector< int > separated ;
		char const* said ;
	} ;
	std::vector< Case > const cases = {
		{ "no separation", categorical_design( 2, {} ), {}, "" },
		{ "a level of one category", categorical_design( 3, { { 10, 2, 0.3, 1 }, { 41, 2, -0.2, 1 } } ), { 10, 41 },
			"the covariate level lvl=2 (its 2 samples, all of category b)" },
		{ "a level of the baseline category", categorical_design( 3, { { 10, 2, 0.3, 0 }, { 41, 2, -0.2, 0 }, { 50, 2, 0.9, 0 } } ), { 10, 41, 50 },
			"the covariate level lvl=2 (its 3 samples, all of category a)" },
		{ "a level without one category", categorical_design( 3, { { 10, 2, 0.3, 0 }, { 41, 2, -0.2, 2 } } ), {}, "" },
		{ "a level of every category", categorical_design( 3, { { 10, 2, 0.3, 0 }, { 41, 2, -0.2, 2 }, { 50, 2, 0.9, 1 } } ), {}, "" },
		{ "two levels, one of one category", categorical_design( 4, { { 10, 2, 0.3, 2 }, { 41, 2, -0.2, 2 }, { 5, 3, 0.1, 0 }, { 33, 3, 0.2, 1 } } ), { 10, 41 },
			"the covariate level lvl=2 (its 2 samples, all of category c)" },
	} ;
	std::vector< core::separation::ColumnName > names ;
	for( char const* name: { "", "lvl=1", "lvl=2", "lvl=3", "x" } ) {
		names.push_back( { name, name[0] == 'l' ? core::separation::ColumnName::level : core::separation::ColumnName::other } ) ;
	}
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CategoricalSeparation check ;
		std::vector< int > const category = categories( c.design ) ;
		int const count = check.start( c.design.rows.data(), std::size_t( c.design.k ), c.design.n, c.design.k, category.data(), 3 ) ;
		EXPECT_TRUE( check.decided() ) ;
		EXPECT_EQ( count, int( c.separated.size() ) ) ;
		EXPECT_EQ( flagged( check.separated() ), c.separated ) ;
		if( count > 0 ) {
			std::vector< core::separation::ColumnName > const these( names.begin(), names.begin() + c.design.k - 1 ) ;
			std::vector< core::separation::ColumnName > with_x = these ;
			with_x.push_back( names.back() ) ;
			EXPECT_EQ( check.describe_marks( with_x, { "a", "b", "c" } ), c.said ) ;
		}
		std::vector< char > flags ;
		EXPECT_EQ( check.separated_without( nullptr, 0, &flags ), count ) ;
		EXPECT_EQ( flags, check.separated() ) ;

		// The same rows with two categories (c and b taken together).
		std::vector< int > two = category ;
		for( int& y: two ) {
			y = int( y != 0 ) ;
		}
		std::vector< double > const outcome( two.begin(), two.end() ) ;
		CategoricalSeparation pairs ;
		CovariateSeparation binary ;
		pairs.start( c.design.rows.data(), std::size_t( c.design.k ), c.design.n, c.design.k, two.data(), 2 ) ;
		binary.start( c.design.rows.data(), std::size_t( c.design.k ), c.design.n, c.design.k, outcome.data() ) ;
		EXPECT_EQ( pairs.separated(), binary.separated() ) ;
	}
}

// Samples taken out: the sample of category a of a level whose others are
// of b leaves those separated (by the programs); every subset gets the
// answer of the programs run afresh on it, most without running them.
TEST( CategoricalSeparation, SubsetsGetTheAnswerOfTheProgramsOnThem ) {
	Design const d = categorical_design( 4, {
		{ 0, 2, 0.5, 2 }, { 59, 2, -0.4, 2 },
		{ 5, 3, 0.1, 1 }, { 20, 3, -0.3, 1 }, { 33, 3, 0.2, 0 }
	} ) ;
	std::vector< int > const category = categories( d ) ;
	CategoricalSeparation check ;
	ASSERT_EQ( check.start( d.rows.data(), std::size_t( d.k ), d.n, d.k, category.data(), 3 ), 2 ) ;
	std::vector< std::vector< int > > subsets = { { 33 }, { 0 }, { 7, 12, 59 }, { 1, 2, 3, 4 }, { 5, 20, 33 }, { 20, 33 } } ;
	std::mt19937 random( 23 ) ;
	for( int t = 0; t < 30; ++t ) {
		std::vector< int > left_out ;
		for( int i = 0; i < d.n; ++i ) {
			if( std::uniform_int_distribution< int >( 0, 9 )( random ) == 0 ) {
				left_out.push_back( i ) ;
			}
		}
		subsets.push_back( left_out ) ;
	}
	for( std::vector< int > const& left_out: subsets ) {
		SCOPED_TRACE( ::testing::PrintToString( left_out ) ) ;
		std::vector< char > flags ;
		int const count = check.separated_without( left_out.data(), int( left_out.size() ), &flags ) ;
		std::vector< int > const expected = fresh_categorical( d, left_out ) ;
		EXPECT_EQ( flagged( flags ), expected ) ;
		EXPECT_EQ( count, int( expected.size() ) ) ;
	}
	std::vector< char > flags ;
	std::vector< int > const out = { 33 } ;
	check.separated_without( out.data(), 1, &flags ) ;
	EXPECT_EQ( flagged( flags ), ( std::vector< int >{ 0, 5, 20, 59 } ) ) ;
}
