/*
 * Checks how positions and ranges on chromosomes are read from text, printed, compared and tested
 * for containment. Most checks run over a table of cases: a text goes through a constructor or
 * parse, the parts are compared, and to_string gives the text back. Refusals come in two kinds,
 * StringConversionError for a part that cannot be read and BadArgumentError for a whole that makes
 * no sense, and the tests keep the two apart. Two notions of sameness run through the file:
 * equality and construction tell the spellings "1" and "chr1" apart, while same_place and contains
 * take them as one chromosome. The tests share a constant and a helper but no changing state.
 */
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::BadArgumentError ;
using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::GenomePositionRange ;
using ruzerev::string_utils::StringConversionError ;
using ruzerev::string_utils::to_string ;

namespace {
	// The largest 32-bit unsigned value, 2^32 - 1. It is the highest position that parses, and it
	// also stands for an open upper end: "1:1000-" ends at MAX.
	uint32_t const MAX = 4294967295u ;

	// Runs f, expects a BadArgumentError and returns its function name.
	template< typename F >
	std::string bad_argument_function( F f ) {
		// The name is handed back as a value instead of being checked here, so the caller's
		// EXPECT_EQ reports the failure together with the text that caused it.
		try {
			f() ;
		} catch( BadArgumentError const& e ) {
			return e.get_function() ;
		} catch( ... ) {
			// A different exception becomes a marker text, so the comparison in the caller fails
			// with a readable value and the remaining cases of the loop still run.
			return "(other exception)" ;
		}
		// Reached when f returns normally, which means the bad input was accepted.
		return "(no exception)" ;
	}
}

// ---- positions ----

TEST( GenomePositionText, ParsesAndPrints ) {
	// The chromosome field counts only when have_chromosome is true; otherwise its "" is a filler.
	// The printed field differs from text where blanks are dropped: "  chrX :  17  " prints as
	// "chrX:17", with the spelling of the name kept.
	struct Case { char const* text ; bool have_chromosome ; char const* chromosome ; uint32_t position ; char const* printed ; } ;
	Case const cases[] = {
		{ "5", false, "", 5, "5" },
		{ "1:5", true, "1", 5, "1:5" },
		{ "  chrX :  17  ", true, "chrX", 17, "chrX:17" },
		{ "NA:3", true, "NA", 3, "NA:3" },
		{ "0", false, "", 0, "0" },
		{ "4294967295", false, "", MAX, "4294967295" },
		{ "MT:4294967295", true, "MT", MAX, "MT:4294967295" }
	} ;
	for( auto const& c: cases ) {
		GenomePosition const position( c.text ) ;
		// "NA:3" is expected to have a chromosome, one named NA. A chromosome is missing when the
		// text has no colon, not because of what its name says.
		EXPECT_EQ( position.chromosome().is_missing(), !c.have_chromosome ) << c.text ;
		if( c.have_chromosome ) {
			EXPECT_EQ( position.chromosome(), Chromosome( c.chromosome ) ) << c.text ;
		}
		EXPECT_EQ( position.position(), c.position ) << c.text ;
		EXPECT_EQ( to_string( position ), c.printed ) << c.text ;
	}
	// A position built without arguments has no chromosome and lies at 0, so it prints like the
	// text "0".
	EXPECT_EQ( to_string( GenomePosition() ), "0" ) ;
}

TEST( GenomePositionText, RefusesMalformedText ) {
	// These have at most one colon, so the shape is acceptable and the failure lies in a part.
	// 4294967296 is one more than MAX, "1:" has no number, and ":5" has no name. Blanks around a
	// part are dropped, but a tab, as in "5\t", or a blank inside a part is refused.
	for( char const* text: { "1:", "4294967296", "5\t", "-5", "x", "1:-5", "1:5x", ":5", "1 2:5", "1:2 3" } ) {
		EXPECT_THROW( GenomePosition{ std::string( text ) }, StringConversionError ) << '"' << text << '"' ;
	}
	// Empty text and text with two or more colons are refused as a whole, by the constructor
	// itself.
	for( char const* text: { "", "1:5:6", "::" } ) {
		EXPECT_EQ( bad_argument_function( [text]() { GenomePosition{ std::string( text ) } ; } ), "GenomePosition::GenomePosition()" ) << '"' << text << '"' ;
	}
	try {
		GenomePosition( std::string( "1:5:6" ) ) ;
		FAIL() ;
	} catch( BadArgumentError const& e ) {
		// The refused text is quoted in the arguments, and format_message joins arguments and
		// function name into one sentence.
		EXPECT_EQ( e.get_arguments(), "position_spec = \"1:5:6\"" ) ;
		EXPECT_EQ( e.format_message(), "In argument(s) position_spec = \"1:5:6\" to function GenomePosition::GenomePosition()" ) ;
	}
}

TEST( GenomePositionOrder, ChromosomeFirstThenPosition ) {
	// Strictly ascending, so the indices give the expected answer for each comparison. Numbered
	// chromosomes go by value, "2" before "10", although "10" comes first as text. X follows the
	// numbers here, then an unknown name, and a missing chromosome sorts after them whatever its
	// position.
	std::vector< GenomePosition > const ascending = {
		GenomePosition( Chromosome( "2" ), 5 ),
		GenomePosition( Chromosome( "2" ), 6 ),
		GenomePosition( Chromosome( "10" ), 1 ),
		GenomePosition( Chromosome( "X" ), 1 ),
		GenomePosition( Chromosome( "zz" ), 0 ),
		GenomePosition( Chromosome(), 0 ),
		GenomePosition( Chromosome(), MAX )
	} ;
	// Covers all 7 * 7 = 49 pairs, including each element with itself, where <= and == must hold
	// and < must not.
	for( std::size_t i = 0; i < ascending.size(); ++i ) {
		for( std::size_t j = 0; j < ascending.size(); ++j ) {
			GenomePosition const& a = ascending[i] ;
			GenomePosition const& b = ascending[j] ;
			EXPECT_EQ( a < b, i < j ) << i << "," << j ;
			EXPECT_EQ( a > b, i > j ) << i << "," << j ;
			EXPECT_EQ( a <= b, i <= j ) << i << "," << j ;
			EXPECT_EQ( a == b, i == j ) << i << "," << j ;
			EXPECT_EQ( a != b, i != j ) << i << "," << j ;
		}
	}
	// Different names of one chromosome are different values.
	EXPECT_NE( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "chr1" ), 5 ) ) ;
	EXPECT_EQ( GenomePosition( std::string( " 1 : 5" ) ), GenomePosition( Chromosome( "1" ), 5 ) ) ;
	EXPECT_EQ( GenomePosition::get_min_position( Chromosome( "1" ) ), 0u ) ;
	EXPECT_EQ( GenomePosition::get_max_position( Chromosome() ), MAX ) ;
}

TEST( GenomePositionOrder, SpellingsOfOneChromosomeOrderByPosition ) {
	// A file in order of position is in this order whatever spelling each
	// of its lines uses; the spelling breaks ties only.
	std::vector< GenomePosition > const ascending = {
		GenomePosition( Chromosome( "chr1" ), 4 ),
		GenomePosition( Chromosome( "1" ), 5 ),
		GenomePosition( Chromosome( "01" ), 5 ),
		GenomePosition( Chromosome( "Chr1" ), 5 ),
		GenomePosition( Chromosome( "01" ), 6 ),
		GenomePosition( Chromosome( "1" ), 7 ),
		GenomePosition( Chromosome( "Chr2" ), 1 ),
		GenomePosition( Chromosome( "X" ), 9 ),
		GenomePosition( Chromosome( "23" ), 10 ),
		GenomePosition( Chromosome( "chrX" ), 11 ),
		GenomePosition( Chromosome( "24" ), 1 ),
		GenomePosition( Chromosome( "XY" ), 1 ),
		GenomePosition( Chromosome( "26" ), 1 ),
		GenomePosition( Chromosome( "MT" ), 2 ),
		GenomePosition( Chromosome( "zz" ), 0 ),
		GenomePosition( Chromosome(), 0 )
	} ;
	// Chromosome comes first, then position, then spelling: chr1:4 precedes 1:5, and 01:6 precedes
	// 1:7. The three entries at position 5, spelled 1, 01 and Chr1, are still strictly ordered.
	// They are unequal under ==, so an ordering that called them equivalent would make an ordered
	// set drop two of them.
	for( std::size_t i = 0; i < ascending.size(); ++i ) {
		for( std::size_t j = 0; j < ascending.size(); ++j ) {
			GenomePosition const& a = ascending[i] ;
			GenomePosition const& b = ascending[j] ;
			EXPECT_EQ( a < b, i < j ) << to_string( a ) << " " << to_string( b ) ;
			EXPECT_EQ( a <= b, i <= j ) << to_string( a ) << " " << to_string( b ) ;
		}
	}
}

TEST( GenomePositionOrder, SamePlaceTakesSpellingsOfOneChromosomeAsOne ) {
	struct Case { GenomePosition a ; GenomePosition b ; bool same ; } ;
	// Two missing chromosomes at one position are the same place, but a missing one never matches
	// a named one. The names "1" and "11" guard against a match on a common beginning.
	Case const cases[] = {
		{ GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "1" ), 5 ), true },
		{ GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "chr01" ), 5 ), true },
		{ GenomePosition( Chromosome( "X" ), 5 ), GenomePosition( Chromosome( "23" ), 5 ), true },
		{ GenomePosition( Chromosome( "MT" ), 5 ), GenomePosition( Chromosome( "chrM" ), 5 ), true },
		{ GenomePosition( Chromosome(), 5 ), GenomePosition( Chromosome(), 5 ), true },
		{ GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "1" ), 6 ), false },
		{ GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "11" ), 5 ), false },
		{ GenomePosition( Chromosome( "X" ), 5 ), GenomePosition( Chromosome( "XY" ), 5 ), false },
		{ GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome(), 5 ), false },
	} ;
	for( auto const& c: cases ) {
		// No using-declaration brings in same_place; it is found through the namespace of its
		// arguments. Both argument orders are tried because the relation must be symmetric.
		EXPECT_EQ( same_place( c.a, c.b ), c.same ) << to_string( c.a ) << " " << to_string( c.b ) ;
		EXPECT_EQ( same_place( c.b, c.a ), c.same ) << to_string( c.a ) << " " << to_string( c.b ) ;
	}
}

// ---- ranges ----

TEST( GenomePositionRangeText, ParsesEveryFormAndPrintsItBack ) {
	// The start and end fields hold the bounds after parsing, where an absent start becomes 0 and
	// an absent end becomes MAX. Printing leaves those two values out again, so "1:0-4294967295"
	// comes back as "1:-", while 1 and MAX - 1 are written in full.
	struct Case { char const* text ; bool have_chromosome ; char const* chromosome ; uint32_t start ; uint32_t end ; char const* printed ; } ;
	Case const cases[] = {
		{ "chr1:1000-2000", true, "chr1", 1000, 2000, "chr1:1000-2000" },
		{ "1:-2000", true, "1", 0, 2000, "1:-2000" },
		{ "1:1000-", true, "1", 1000, MAX, "1:1000-" },
		{ "1:-", true, "1", 0, MAX, "1:-" },
		{ "1:5-5", true, "1", 5, 5, "1:5-5" },
		{ "1000-2000", false, "", 1000, 2000, "1000-2000" },
		{ "1000-", false, "", 1000, MAX, "1000-" },
		{ "-2000", false, "", 0, 2000, "-2000" },
		{ "-", false, "", 0, MAX, "-" },
		{ "  X :  10-20  ", true, "X", 10, 20, "X:10-20" },
		{ "1:10- 20", true, "1", 10, 20, "1:10-20" },
		{ "NA:1-10", true, "NA", 1, 10, "NA:1-10" },
		{ ":1-10", true, "", 1, 10, ":1-10" },
		{ "1:0-4294967295", true, "1", 0, MAX, "1:-" },
		{ "1:1-4294967294", true, "1", 1, MAX - 1, "1:1-4294967294" }
	} ;
	for( auto const& c: cases ) {
		GenomePositionRange const range = GenomePositionRange::parse( c.text ) ;
		// ":1-10" has a chromosome whose name is empty, which is not the same as having none. The
		// colon is therefore printed again, or the round trip below would lose the difference.
		EXPECT_EQ( range.has_chromosome(), c.have_chromosome ) << c.text ;
		EXPECT_EQ( range.start().chromosome().is_missing(), !c.have_chromosome ) << c.text ;
		if( c.have_chromosome ) {
			EXPECT_EQ( range.start().chromosome(), Chromosome( c.chromosome ) ) << c.text ;
			EXPECT_EQ( range.end().chromosome(), Chromosome( c.chromosome ) ) << c.text ;
		}
		EXPECT_EQ( range.start().position(), c.start ) << c.text ;
		EXPECT_EQ( range.end().position(), c.end ) << c.text ;
		std::string const printed = to_string( range ) ;
		EXPECT_EQ( printed, c.printed ) << c.text ;
		// The printed text parses back to the same range.
		GenomePositionRange const again = GenomePositionRange::parse( printed ) ;
		EXPECT_EQ( again.has_chromosome(), range.has_chromosome() ) << c.text ;
		EXPECT_EQ( again.start(), range.start() ) << c.text ;
		EXPECT_EQ( again.end(), range.end() ) << c.text ;
	}
}

TEST( GenomePositionRangeText, RefusesMalformedText ) {
	// The function name shows which step refused: parse rejects a text of the wrong shape, and the
	// constructor rejects bounds that were read correctly but are in the wrong order.
	std::string const parse = "ruzerev::GenomePositionRange::parse" ;
	std::string const constructor = "ruzerev::GenomePositionRange::GenomePositionRange( start, end )" ;
	struct Case { char const* text ; std::string function ; } ;
	// A single position such as "1:100" is not a range, since the dash is required; a range of one
	// position is written "1:5-5".
	Case const bad_arguments[] = {
		{ "", parse }, { "1:100", parse }, { "100", parse }, { "1:2:3-4", parse }, { "::", parse },
		{ "1:2000-1000", constructor }, { "2000-1000", constructor }, { "1:1-0", constructor }
	} ;
	for( auto const& c: bad_arguments ) {
		EXPECT_EQ( bad_argument_function( [&c]() { GenomePositionRange::parse( c.text ) ; } ), c.function ) << '"' << c.text << '"' ;
	}
	try {
		GenomePositionRange::parse( "1:2:3-4" ) ;
		FAIL() ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_arguments(), "spec=\"1:2:3-4\"" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
	}
	try {
		GenomePositionRange::parse( "1:2000-1000" ) ;
		FAIL() ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_arguments(), "start, end" ) ;
		// A range given the wrong way round says so.
		EXPECT_EQ( e.get_message(), "the range ends at position 1000, before its start at 2000: write the smaller position first" ) ;
	}
	try {
		// A text names at most one chromosome, used for both ends, so ends on different
		// chromosomes have to be built through the constructor.
		GenomePositionRange( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "2" ), 6 ) ) ;
		FAIL() ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_message(), "the range starts and ends on different chromosomes" ) ;
	}
	// Each text has a dash and at most one colon, so the refusal comes from reading a bound. A
	// blank before the dash is refused here, although "1:10- 20" with the blank after it is
	// accepted above.
	for( char const* text: {
		"1:100-200-300", "1:100 -200", "1:a-b", "1:10-x", "1:-4294967296", "4294967296-", "1:10-20\t",
		"1:10\t-20", "1:-10-", "1:- 5 5", "--"
	} ) {
		EXPECT_THROW( GenomePositionRange::parse( text ), StringConversionError ) << '"' << text << '"' ;
	}
}

TEST( GenomePositionRangeConstruction, ChecksBoundsAndChromosomes ) {
	// Both ends belong to the range, so equal bounds make a valid range of one position.
	EXPECT_NO_THROW( GenomePositionRange( 5, 5 ) ) ;
	EXPECT_THROW( GenomePositionRange( 6, 5 ), BadArgumentError ) ;
	EXPECT_NO_THROW( GenomePositionRange( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "1" ), 5 ) ) ) ;
	EXPECT_THROW( GenomePositionRange( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "1" ), 4 ) ), BadArgumentError ) ;
	// Neighbouring names of one chromosome are still different chromosomes.
	EXPECT_THROW( GenomePositionRange( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome( "chr1" ), 6 ) ), BadArgumentError ) ;
	EXPECT_THROW( GenomePositionRange( GenomePosition( Chromosome( "1" ), 5 ), GenomePosition( Chromosome(), 6 ) ), BadArgumentError ) ;
}

TEST( GenomePositionRangeContains, WithAndWithoutChromosome ) {
	// Both ends are inside: 1000 and 2000 are contained in "chr1:1000-2000", 999 and 2001 are not.
	// A range without a chromosome looks at the number alone and takes positions on named, unknown
	// and missing chromosomes. A range that names one never contains a position whose chromosome
	// is missing, even when the name is NA.
	struct Case { char const* range ; GenomePosition position ; bool contained ; } ;
	Case const cases[] = {
		{ "chr1:1000-2000", GenomePosition( Chromosome( "chr1" ), 1000 ), true },
		{ "chr1:1000-2000", GenomePosition( Chromosome( "chr1" ), 2000 ), true },
		{ "chr1:1000-2000", GenomePosition( Chromosome( "chr1" ), 999 ), false },
		{ "chr1:1000-2000", GenomePosition( Chromosome( "chr1" ), 2001 ), false },
		// Every spelling of the range's chromosome, and only of it.
		{ "chr1:1000-2000", GenomePosition( Chromosome( "1" ), 1500 ), true },
		{ "1:1000-3000", GenomePosition( Chromosome( "01" ), 3000 ), true },
		{ "01:1000-3000", GenomePosition( Chromosome( "CHR1" ), 1000 ), true },
		{ "1:1000-3000", GenomePosition( Chromosome( "01" ), 3001 ), false },
		{ "1:1000-3000", GenomePosition( Chromosome( "11" ), 2000 ), false },
		{ "1:1000-3000", GenomePosition( Chromosome( "chr10" ), 2000 ), false },
		{ "X:-", GenomePosition( Chromosome( "23" ), 5 ), true },
		{ "23:-", GenomePosition( Chromosome( "chrx" ), 5 ), true },
		{ "X:-", GenomePosition( Chromosome( "XY" ), 5 ), false },
		{ "MT:1-10", GenomePosition( Chromosome( "chrM" ), 5 ), true },
		{ "chr1:1000-2000", GenomePosition( Chromosome(), 1500 ), false },
		{ "1:-", GenomePosition( Chromosome( "1" ), 0 ), true },
		{ "1:-", GenomePosition( Chromosome( "1" ), MAX ), true },
		{ "1:-", GenomePosition( Chromosome( "2" ), 7 ), false },
		{ "1000-2000", GenomePosition( Chromosome( "7" ), 1500 ), true },
		{ "1000-2000", GenomePosition( Chromosome(), 1500 ), true },
		{ "1000-2000", GenomePosition( Chromosome( "7" ), 2001 ), false },
		{ "-", GenomePosition( Chromosome( "weird" ), MAX ), true },
		{ "NA:1-10", GenomePosition( Chromosome(), 5 ), false },
		{ "NA:1-10", GenomePosition( Chromosome( "NA" ), 5 ), true }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( GenomePositionRange::parse( c.range ).contains( c.position ), c.contained )
			<< c.range << " " << to_string( c.position ) ;
	}
}

TEST( GenomePositionRangeOrder, StartThenEndInOrderedSets ) {
	// The texts go in out of order and "1:5-10" goes in twice, so six insertions leave five
	// ranges.
	std::set< GenomePositionRange > ranges ;
	for( char const* text: { "2:5-10", "1:5-20", "1:5-10", "1:1-100", "1:5-10", "X:-" } ) {
		ranges.insert( GenomePositionRange::parse( text ) ) ;
	}
	std::vector< std::string > printed ;
	for( auto const& range: ranges ) {
		printed.push_back( to_string( range ) ) ;
	}
	// Start decides before end: "1:1-100" comes first although it ends last on its chromosome, and
	// "1:5-10" precedes "1:5-20" because their starts are equal.
	EXPECT_EQ( printed, std::vector< std::string >( { "1:1-100", "1:5-10", "1:5-20", "2:5-10", "X:-" } ) ) ;
}
