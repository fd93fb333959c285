/*
 * Exercises the slice class, which views characters held elsewhere, and the free functions that
 * split, join, fold case and wrap strings. Slices point into strings owned by the running test, so
 * those strings must outlive them, and several tests compare begin() and end() with text.data()
 * plus an offset to pin the exact position rather than just the characters. Larger behaviours are
 * checked by tables of cases run through a loop whose failure message names the input. Broken
 * preconditions are expected to end the process, whereas an unclosed delimited region is expected
 * to throw. The tests share no mutable state, so they can run in any order.
 */
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::string_utils::slice ;
namespace su = ruzerev::string_utils ;

namespace {
	// Copies each piece through slice's conversion to std::string, so one EXPECT_EQ can compare a
	// whole result with a Strings value, and the result no longer depends on the viewed text.
	std::vector< std::string > as_strings( std::vector< slice > const& pieces ) {
		return std::vector< std::string >( pieces.begin(), pieces.end() ) ;
	}
	typedef std::vector< std::string > Strings ;
}

// ---- slice: construction, find, substr ----

TEST( SliceTest, ViewsTheGivenRangeOfTheUnderlyingText ) {
	std::string const text = "hello, world" ;
	slice const whole( text ) ;
	EXPECT_EQ( whole.size(), text.size() ) ;
	// Both sides are char pointers, and EXPECT_EQ compares those by address, so this shows that
	// the slice refers to the original characters and not to a copy.
	EXPECT_EQ( whole.begin(), text.data() ) ;
	// The range is half open: offsets 7 to 11 are viewed, and 12, the size of the text, is the
	// largest end allowed.
	slice const part( text, 7, 12 ) ;
	EXPECT_EQ( std::string( part ), "world" ) ;
	EXPECT_EQ( part.begin(), text.data() + 7 ) ;
	EXPECT_EQ( part.end(), text.data() + 12 ) ;
	EXPECT_EQ( part[0], 'w' ) ;
	char const raw[] = "abc" ;
	EXPECT_EQ( std::string( slice( raw ) ), "abc" ) ;
	// The two offsets count from the first pointer, so 1 to 2 picks out the single character 'b'.
	EXPECT_EQ( std::string( slice( raw, raw + 3, 1, 2 ) ), "b" ) ;
	slice const copy( part ) ;
	EXPECT_EQ( copy.begin(), part.begin() ) ;
	EXPECT_EQ( copy.end(), part.end() ) ;
}

TEST( SliceTest, FindIsRelativeToTheViewAndStopsAtItsEnd ) {
	std::string const text = "a:b:c|d:e" ;
	slice const view( text, 2, 5 ) ; // "b:c"
	// The ':' sits at offset 3 of the text, but the view starts at 2, so the answer is 1. The
	// start argument on the next line is inclusive and also counts from the view's start.
	EXPECT_EQ( view.find( ':' ), 1u ) ;
	EXPECT_EQ( view.find( ':', 1 ), 1u ) ;
	EXPECT_EQ( view.find( ':', 2 ), slice::npos ) ; // the ':' at offset 7 is outside the view
	// A start equal to the view's size, or far beyond it, is allowed and finds nothing; unlike a
	// bad range given to the constructor, it does not stop the program.
	EXPECT_EQ( view.find( 'b', 3 ), slice::npos ) ;
	EXPECT_EQ( view.find( 'b', 100 ), slice::npos ) ;
	EXPECT_EQ( view.find( 'a' ), slice::npos ) ;
	EXPECT_EQ( slice( "" ).find( 'a' ), slice::npos ) ;
}

TEST( SliceTest, SubstrIsRelativeToTheViewAndMayReachPastItsEnd ) {
	std::string const text = "0123456789" ;
	slice const view( text, 2, 6 ) ; // "2345"
	// The second argument is an end offset, not a length: 1 to 3 gives text offsets 3 to 5, "34",
	// where a length would give "345". In the call with 2 and 8, the new end is 2 + 8 = 10,
	// exactly the end of the text though the view itself stops at 6.
	EXPECT_EQ( std::string( view.substr( 1, 3 ) ), "34" ) ;
	EXPECT_EQ( std::string( view.substr( 0, 0 ) ), "" ) ;
	// Only the underlying data bounds the new end.
	EXPECT_EQ( std::string( view.substr( 2, 8 ) ), "456789" ) ;
}

// EXPECT_DEATH runs the statement in a child process and needs it to terminate; throwing an
// exception would not satisfy it. The empty pattern accepts whatever is printed.
TEST( SliceDeathTest, BrokenPreconditionsStopTheProgram ) {
	std::string const text = "abc" ;
	EXPECT_DEATH( slice( text, 2, 1 ), "" ) ;
	EXPECT_DEATH( slice( text, 1, 4 ), "" ) ;
	slice const view( text, 1, 2 ) ;
	// The end becomes 1 + 3 = 4, past the 3 characters of the text. Passing the view's own end
	// would be fine; passing the end of the data is not.
	EXPECT_DEATH( view.substr( 0, 3 ), "" ) ;
}

// ---- slice: strip ----

TEST( SliceTest, StripRemovesOnlyLeadingAndTrailingCharactersOfTheSet ) {
	std::string const text = "x \t a b\t \ny" ;
	// Leaves out the 'x' and 'y' at the two ends, so stripping has to work from the view's bounds
	// and not from those of the text.
	slice const view( text, 1, text.size() - 1 ) ;
	EXPECT_EQ( std::string( view.strip( " \t\n" ) ), "a b" ) ;
	// The view begins with a space and ends with a newline, neither of which is in the set, so the
	// tabs further in stay.
	EXPECT_EQ( std::string( view.strip( "\t" ) ), " \t a b\t \n" ) ;
	EXPECT_EQ( std::string( slice( "abc" ).strip( "" ) ), "abc" ) ;
	EXPECT_EQ( std::string( slice( "" ).strip( " " ) ), "" ) ;
}

TEST( SliceTest, StripOfOnlyStripCharactersGivesAnEmptyViewAtTheStart ) {
	std::string const text = "ab   cd" ;
	slice const view( text, 2, 5 ) ;
	slice const stripped = view.strip( " " ) ;
	EXPECT_EQ( stripped.size(), 0u ) ;
	// The position matters as well as the size: the empty result must sit at offset 2, not at
	// offset 5 where a scan over the leading spaces would end.
	EXPECT_EQ( stripped.begin(), view.begin() ) ;
	slice const unchanged = view.strip( "" ) ;
	EXPECT_EQ( unchanged.begin(), view.begin() ) ;
	EXPECT_EQ( unchanged.end(), view.end() ) ;
}

// ---- slice: split ----

TEST( SliceTest, SplitKeepsEveryPiece ) {
	struct Case { std::string text ; std::string chars ; Strings expected ; } ;
	// Each character of chars is a separator by itself, and n separators give n + 1 pieces, so an
	// empty text still gives one empty piece. The last text is written as two adjacent literals
	// because a hex escape would otherwise take the 'b' as another digit.
	std::vector< Case > const cases = {
		{ "", ",", { "" } },
		{ "abc", ",", { "abc" } },
		{ "a,b,", ",", { "a", "b", "" } },
		{ ",a,,b", ",", { "", "a", "", "b" } },
		{ ",", ",", { "", "" } },
		{ "a b\tc d", " \t", { "a", "b", "c", "d" } },
		{ "a  b", " ", { "a", "", "b" } },
		{ " a ", "", { " a " } },
		{ "a\xff" "b", "\xff", { "a", "b" } } // bytes above 127 work as separators
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( as_strings( slice( c.text ).split( c.chars ) ), c.expected ) << "text \"" << c.text << "\"" ;
	}
}

TEST( SliceTest, SplitOfASubViewStaysInsideTheView ) {
	std::string const text = "xx,a,b,yy" ;
	// The commas at offsets 2 and 6 lie just outside the view, so they must not add empty pieces
	// at either end.
	slice const view( text, 3, 6 ) ; // "a,b"
	std::vector< slice > const pieces = view.split( "," ) ;
	ASSERT_EQ( as_strings( pieces ), Strings( { "a", "b" } ) ) ;
	EXPECT_EQ( pieces[0].begin(), text.data() + 3 ) ;
	EXPECT_EQ( pieces[1].begin(), text.data() + 5 ) ;
	// An empty view in the middle of data gives one empty piece at its place.
	std::vector< slice > const empty = slice( text, 4, 4 ).split( "," ) ;
	// ASSERT leaves the test on failure, so the lines below never index an empty vector.
	ASSERT_EQ( empty.size(), 1u ) ;
	EXPECT_EQ( empty[0].size(), 0u ) ;
	EXPECT_EQ( empty[0].begin(), text.data() + 4 ) ;
}

TEST( SliceTest, SplitFormsAgree ) {
	std::string const text = "1 2  3 " ;
	Strings const expected = { "1", "2", "", "3", "" } ;

	// Starts with one entry to show that both the pointer and the reference form append without
	// clearing the vector.
	std::vector< slice > appended( 1, slice( "kept" ) ) ;
	slice( text ).split( " ", &appended ) ;
	slice( text ).split( " ", appended ) ;
	// One entry from the start plus five pieces from each of the two calls.
	ASSERT_EQ( appended.size(), 11u ) ;
	EXPECT_EQ( std::string( appended[0] ), "kept" ) ;
	EXPECT_EQ( as_strings( std::vector< slice >( appended.begin() + 1, appended.begin() + 6 ) ), expected ) ;
	EXPECT_EQ( as_strings( std::vector< slice >( appended.begin() + 6, appended.end() ) ), expected ) ;

	Strings seen ;
	// The callback receives the pieces in order, and push_back relies on slice converting
	// implicitly to std::string.
	slice( text ).split( " ", [&seen]( slice piece ) { seen.push_back( piece ) ; } ) ;
	EXPECT_EQ( seen, expected ) ;
}

// ---- slice: comparison and output ----

TEST( SliceTest, EqualityComparesLengthAndBytes ) {
	std::string const text = "abcabc" ;
	slice const ab( text, 0, 2 ) ;
	// The two slices lie at different addresses, so equality has to depend on the characters, not
	// on the pointers.
	EXPECT_TRUE( ab == slice( text, 3, 5 ) ) ;
	EXPECT_FALSE( ab != slice( text, 3, 5 ) ) ;
	EXPECT_TRUE( ab != slice( text, 0, 3 ) ) ;
	EXPECT_TRUE( ab == std::string( "ab" ) ) ;
	EXPECT_TRUE( ab != std::string( "abc" ) ) ;
	EXPECT_TRUE( ab != std::string( "a" ) ) ;
	EXPECT_TRUE( ab == "ab" ) ;
	EXPECT_TRUE( ab != "abc" ) ;
	EXPECT_TRUE( ab != "a" ) ;
	EXPECT_TRUE( ab != "" ) ;
	EXPECT_TRUE( slice( text, 2, 2 ) == "" ) ;
	// Embedded zero bytes are ordinary bytes for the string comparison.
	std::string const with_zero( "a\0b", 3 ) ;
	EXPECT_TRUE( slice( with_zero ) == with_zero ) ;
	// The C string ends at its terminator, so the first byte matches and then the lengths, 3 and
	// 1, must tell them apart.
	EXPECT_TRUE( slice( with_zero ) != "a" ) ;
}

TEST( SliceTest, OrderingIsByUnsignedBytesThenLength ) {
	struct Case { std::string left ; std::string right ; bool less ; bool greater ; } ;
	// The first differing byte decides before length does, so "b" sorts after "abc". Bytes must be
	// compared as unsigned: where char is signed, 255 would read as -1 and sort before both 'a'
	// and 1.
	std::vector< Case > const cases = {
		{ "ab", "abc", true, false },
		{ "b", "abc", false, true },
		{ "abc", "abc", false, false },
		{ "", "a", true, false },
		{ "", "", false, false },
		{ "\xff", "a", false, true }, // 255 sorts after 'a'
		{ "a\xff", "a\x01", false, true }
	} ;
	for( Case const& c: cases ) {
		slice const left( c.left ), right( c.right ) ;
		EXPECT_EQ( left < right, c.less ) << c.left << " < " << c.right ;
		EXPECT_EQ( left > right, c.greater ) << c.left << " > " << c.right ;
	}
}

TEST( SliceTest, OutputConcatenationAndJoinUseOnlyTheViewedCharacters ) {
	// The explicit length is needed because construction from the literal alone would stop at the
	// zero byte.
	std::string const text( "<a\0b>", 5 ) ;
	slice const view( text, 1, 4 ) ;
	std::ostringstream out ;
	out << view << "|" ;
	EXPECT_EQ( out.str(), std::string( "a\0b|", 4 ) ) ;
	EXPECT_EQ( std::string( "x" ) + view, std::string( "xa\0b", 4 ) ) ;

	std::string const fields = "1,22,,333" ;
	// The pieces point into fields, not into the temporary slice, so they remain valid for join.
	// The empty third piece leaves two separators side by side.
	EXPECT_EQ( su::join( slice( fields ).split( "," ), "--" ), "1--22----333" ) ;
	EXPECT_EQ( su::join( std::vector< slice >(), "," ), "" ) ;
	EXPECT_EQ( su::join( std::vector< slice >( 1, view ), "," ), std::string( "a\0b", 3 ) ) ;
}

// ---- splitting and joining strings ----

TEST( StringSplitTest, SplitKeepsEmptyPiecesButAnEmptyTextHasNone ) {
	struct Case { std::string text ; std::string chars ; Strings expected ; } ;
	// An empty text gives no pieces here, while slice::split gives one empty piece. A lone
	// separator still gives two.
	std::vector< Case > const cases = {
		{ "", ",", {} },
		{ "a,b,", ",", { "a", "b", "" } },
		{ ",", ",", { "", "" } },
		{ "a;b,c", ",;", { "a", "b", "c" } },
		{ " a , b ", ",", { " a ", " b " } },
		{ "abc", "", { "abc" } }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( su::split( c.text, c.chars ), c.expected ) << "text \"" << c.text << "\"" ;
	}
}

TEST( StringSplitTest, SplitAndStripStripsEachPiece ) {
	EXPECT_EQ( su::split_and_strip( " 1 : 2 ", ":", " " ), Strings( { "1", "2" } ) ) ;
	// Splitting comes first: the pieces "1", " " and "" become "1", "" and "", and the empty ones
	// are kept.
	EXPECT_EQ( su::split_and_strip( "1: :", ":", " " ), Strings( { "1", "", "" } ) ) ;
	EXPECT_EQ( su::split_and_strip( "\t1 \r\n,x", ",", " \t\r\n" ), Strings( { "1", "x" } ) ) ;
	// Only the ends are stripped.
	EXPECT_EQ( su::split_and_strip( "  a b  ", ",", " " ), Strings( { "a b" } ) ) ;
	EXPECT_EQ( su::split_and_strip( "", ",", " " ), Strings() ) ;
	EXPECT_EQ( su::split_and_strip( " a ", ",", "" ), Strings( { " a " } ) ) ;
}

TEST( StringSplitTest, DiscardingEmptyEntriesDropsPiecesEmptyAfterStripping ) {
	// The pieces are " a ", " " and "b "; the middle one becomes empty only through stripping, so
	// the test for emptiness has to follow it.
	EXPECT_EQ( su::split_and_strip_discarding_empty_entries( " a , ,b ", ",", " " ), Strings( { "a", "b" } ) ) ;
	EXPECT_EQ( su::split_and_strip_discarding_empty_entries( ",,", ",", " " ), Strings() ) ;
	EXPECT_EQ( su::split_and_strip_discarding_empty_entries( "a,,b", ",", "" ), Strings( { "a", "b" } ) ) ;
}

TEST( StringSplitTest, JoinPutsTheSeparatorBetweenNeighbours ) {
	EXPECT_EQ( su::join( Strings(), ", " ), "" ) ;
	EXPECT_EQ( su::join( Strings( { "a" } ), ", " ), "a" ) ;
	EXPECT_EQ( su::join( Strings( { "a", "", "c" } ), ", " ), "a, , c" ) ;
	EXPECT_EQ( su::join( Strings( { "a", "b" } ), "" ), "ab" ) ;
}

TEST( StringSplitTest, JoinAsListPutsAndBeforeTheLast ) {
	EXPECT_EQ( su::join_as_list( Strings() ), "" ) ;
	EXPECT_EQ( su::join_as_list( Strings( { "a" } ) ), "a" ) ;
	EXPECT_EQ( su::join_as_list( Strings( { "a", "b" } ) ), "a and b" ) ;
	// A comma joins all but the last pair, and none stands before "and".
	EXPECT_EQ( su::join_as_list( Strings( { "a", "b", "c" } ) ), "a, b and c" ) ;
}

// ---- case folding ----

TEST( CaseTest, FoldingTouchesOnlyAsciiLetters ) {
	// '@', '[', '`' and '{' are the direct neighbours of the ASCII letter ranges, so a range check
	// that is off by one shows up here. The high bytes must pass through untouched, which keeps
	// UTF-8 text intact.
	std::string const mixed = "aZ09_@[`{\xc3\x89\xff" ;
	EXPECT_EQ( su::to_lower( mixed ), "az09_@[`{\xc3\x89\xff" ) ;
	EXPECT_EQ( su::to_upper( mixed ), "AZ09_@[`{\xc3\x89\xff" ) ;
	EXPECT_EQ( su::to_lower( "" ), "" ) ;
}

TEST( CaseTest, CaseInsensitiveEquality ) {
	EXPECT_TRUE( su::case_insensitive_equality( "Sex", "sEX" ) ) ;
	EXPECT_TRUE( su::case_insensitive_equality( "", "" ) ) ;
	EXPECT_FALSE( su::case_insensitive_equality( "sex", "sexy" ) ) ;
	EXPECT_FALSE( su::case_insensitive_equality( "a", "b" ) ) ;
	// '@' and '`' differ from 'A' and 'a' by the case bit only, but are not letters.
	EXPECT_FALSE( su::case_insensitive_equality( "@", "`" ) ) ;
	// These are the UTF-8 forms of an upper and lower case accented E; their second bytes differ
	// by 0x20, just as ASCII letters do, yet must not be folded.
	EXPECT_FALSE( su::case_insensitive_equality( "\xc3\x89", "\xc3\xa9" ) ) ;
	// It serves as a comparison callback.
	bool ( *compare )( std::string const&, std::string const& ) = &su::case_insensitive_equality ;
	// The pointer initialisation above compiles only while the function takes exactly two const
	// string references and returns bool, so even an added default parameter would break it.
	EXPECT_TRUE( compare( "ID_1", "id_1" ) ) ;
}

// ---- wrap ----

TEST( WrapTest, WrapsAsExpected ) {
	// Expected texts worked out by hand, column by column.
	struct Case { std::string text ; std::size_t wrap, start, indent ; std::string expected ; } ;
	// The numbers are wrap, start and indent in that order; all have the same type, so a swap
	// would compile unnoticed. With wrap 5, start 3 and indent 1, the first line has room for two
	// letters, "ab" plus a hyphen, and the next holds one space and four letters.
	std::vector< Case > const cases = {
		// Inside a word of letters: hyphen, so the line is one longer than the wrap column.
		{ "abcdefgh", 4, 0, 0, "abcd-\nefgh" },
		// A starting column of 0 indents the first line too.
		{ "aaa bbb ccc", 5, 0, 2, "  aaa\n  bbb\n  ccc" },
		// A break at a space keeps the space at the end of the line.
		{ "ab cd ef", 3, 0, 0, "ab \ncd \nef" },
		// No break between non-letters: the line grows until a space comes.
		{ "12345 6", 3, 0, 0, "12345\n6" },
		// The first line continues after the starting column, later lines are indented.
		{ "abcdef", 5, 3, 1, "ab-\n cdef" },
		// Blank lines and leading spaces after a newline collapse.
		{ "ab\n\n  cd", 4, 0, 1, " ab\n cd" },
		// No newline after the last character, even at the wrap column.
		{ "abcd", 4, 0, 0, "abcd" }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( su::wrap( c.text, c.wrap, c.start, c.indent ), c.expected ) << "text \"" << c.text << "\"" ;
	}
}

TEST( WrapTest, ShortTextIsReturnedUnchanged ) {
	// Shorter than the room on the first line: no indent, newlines kept.
	EXPECT_EQ( su::wrap( "ab\n\ncd", 20, 10, 4 ), "ab\n\ncd" ) ;
	// The room is 10 - 2 = 8 columns and the text has 7 characters, so it comes back as it is. The
	// nine characters of the next text do not fit: seven digits and the space fill the line, and
	// the '9' moves down behind four spaces.
	EXPECT_EQ( su::wrap( "1234567", 10, 2, 4 ), "1234567" ) ;
	// Once the text is long enough, later lines get the indent.
	EXPECT_EQ( su::wrap( "1234567 9", 10, 2, 4 ), "1234567 \n    9" ) ;
	// An empty text stays empty even with a starting column of 0, which otherwise indents the
	// first line.
	EXPECT_EQ( su::wrap( "", 10, 0, 4 ), "" ) ;
}

TEST( WrapDeathTest, ColumnsMustLeaveRoom ) {
	// Both the starting column and the indent must be strictly less than the wrap column; equality
	// already leaves no room for a character.
	EXPECT_DEATH( su::wrap( "text", 4, 4, 0 ), "" ) ;
	EXPECT_DEATH( su::wrap( "text", 4, 0, 4 ), "" ) ;
}

// ---- split_respecting_delimited_regions ----

TEST( DelimitedSplitTest, SeparatorsInsideRegionsDoNotSplit ) {
	struct Case { std::string line ; Strings expected ; } ;
	// Delimiters stay in the pieces, and an empty line gives one empty piece, unlike su::split.
	std::vector< Case > const cases = {
		{ "", { "" } },
		{ "a,b", { "a", "b" } },
		{ "ID=x,Description=\"a, b\",Type=F", { "ID=x", "Description=\"a, b\"", "Type=F" } },
		{ "\"a,b\",\"c,d\"", { "\"a,b\"", "\"c,d\"" } },
		{ "a,\"\",", { "a", "\"\"", "" } },
		{ "a,", { "a", "" } }
	} ;
	for( Case const& c: cases ) {
		// The last argument holds the opening and then the closing delimiter; here both are a
		// double quote, so the same character opens and closes a region.
		EXPECT_EQ( su::split_respecting_delimited_regions( c.line, ",", "\"\"" ), c.expected ) << c.line ;
	}
	// Distinct opening and closing delimiters.
	EXPECT_EQ( su::split_respecting_delimited_regions( "<a;b>;c", ";", "<>" ), Strings( { "<a;b>", "c" } ) ) ;
}

TEST( DelimitedSplitTest, AnUnclosedRegionIsABadArgument ) {
	std::string const line = "ID=x,Description=\"a, b" ;
	try {
		su::split_respecting_delimited_regions( line, ",", "\"\"" ) ;
		// Makes a call that returns normally fail the test; without it the checks in the handler
		// would simply be skipped.
		FAIL() << "expected BadArgumentError" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::string_utils::split_respecting_delimited_regions()" ) ;
		// The value is quoted without escaping: the final quote belongs to the description, while
		// the one before "a, b" is the unclosed quote of the line itself.
		EXPECT_EQ( e.get_arguments(), "line=\"ID=x,Description=\"a, b\"" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
	}
	// The first two quotes form a closed, empty region; the third opens another that never ends.
	EXPECT_THROW( su::split_respecting_delimited_regions( "\"\"\"", ",", "\"\"" ), ruzerev::BadArgumentError ) ;
}
