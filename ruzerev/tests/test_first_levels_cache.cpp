#include <cstddef>
#include <string>
#include <string_view>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/FirstLevelsCache.hpp"
#include "ruzerev/VariantEntry.hpp"

using ruzerev::FirstLevelsCache ;
using ruzerev::VariantEntry ;

namespace {
	// A column's values in order: for each, the value get() must give and
	// whether it must ask for it (a level not kept) rather than find it.
	struct Step {
		std::string level ;
		bool asked ;
	} ;

	struct Case {
		char const* name ;
		std::vector< Step > steps ;
	} ;

	// The value a level stands for here: its length plus 100 times its first
	// letter, so that a level found under another's slot gives another value.
	int value_of( std::string const& level ) {
		return int( level.size() ) + 100 * ( level.empty() ? 0 : int( level[0] ) ) ;
	}
}

// A cache of room three, probed with texts: the first three distinct levels
// are kept for good, any later one is asked for every time it is met.
TEST( FirstLevelsCacheTest, keeps_the_first_distinct_levels_met_and_asks_for_the_rest_each_time ) {
	std::vector< Case > const cases = {
		{ "one level met again and again", { { "m", true }, { "m", false }, { "m", false } } },
		{ "levels alternating", { { "m", true }, { "f", true }, { "m", false }, { "f", false } } },
		{ "exactly as many levels as room", { { "a", true }, { "b", true }, { "c", true }, { "c", false }, { "a", false } } },
		{ "a fourth level is never kept", { { "a", true }, { "b", true }, { "c", true }, { "d", true }, { "d", true }, { "a", false } } },
		{ "levels that differ only in letter case or length", { { "M", true }, { "m", true }, { "mm", true }, { "m", false }, { "M", false }, { "mmm", true } } },
		{ "the empty text is a level", { { "", true }, { "x", true }, { "", false } } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		FirstLevelsCache< std::string, int, 3 > cache ;
		for( std::size_t i = 0; i < c.steps.size(); ++i ) {
			SCOPED_TRACE( "value " + std::to_string( i + 1 ) + " \"" + c.steps[i].level + "\"" ) ;
			std::string const& level = c.steps[i].level ;
			bool asked = false ;
			// Probed by a view, as a source lends its texts in place.
			int const value = cache.get( std::string_view( level ), [&]() {
				asked = true ;
				return value_of( level ) ;
			} ) ;
			EXPECT_EQ( value, value_of( level ) ) ;
			EXPECT_EQ( asked, c.steps[i].asked ) ;
			EXPECT_LE( cache.size(), cache.capacity() ) ;
		}
	}
}

// keep() and find() as the level counting uses them: what is kept is found
// and can be updated in place, and nothing replaces it once the room is full.
TEST( FirstLevelsCacheTest, kept_values_are_found_in_place_and_never_replaced ) {
	FirstLevelsCache< std::string, int, 2 > cache ;
	EXPECT_EQ( cache.find( std::string( "a" ) ), nullptr ) ;
	cache.keep( "a", 1 ) ;
	cache.keep( "b", 2 ) ;
	cache.keep( "c", 3 ) ;
	EXPECT_EQ( cache.size(), 2u ) ;
	EXPECT_EQ( cache.find( std::string( "c" ) ), nullptr ) ;
	int* const a = cache.find( std::string( "a" ) ) ;
	ASSERT_NE( a, nullptr ) ;
	EXPECT_EQ( *a, 1 ) ;
	++*a ;
	EXPECT_EQ( *cache.find( std::string( "a" ) ), 2 ) ;
	EXPECT_EQ( *cache.find( std::string( "b" ) ), 2 ) ;
}

// Tagged values are compared as the tagged values compare: the text "1",
// the integer 1 and the double 1 are three levels, each found as itself.
TEST( FirstLevelsCacheTest, tagged_values_of_other_kinds_are_other_levels ) {
	FirstLevelsCache< VariantEntry, int > cache ;
	std::vector< VariantEntry > const levels = { VariantEntry( "1" ), VariantEntry( int64_t( 1 ) ), VariantEntry( 1.0 ), VariantEntry() } ;
	for( std::size_t i = 0; i < levels.size(); ++i ) {
		SCOPED_TRACE( i ) ;
		EXPECT_EQ( cache.find( levels[i] ), nullptr ) ;
		cache.keep( levels[i], int( i ) ) ;
	}
	for( std::size_t i = 0; i < levels.size(); ++i ) {
		SCOPED_TRACE( i ) ;
		int const* const kept = cache.find( levels[i] ) ;
		ASSERT_NE( kept, nullptr ) ;
		EXPECT_EQ( *kept, int( i ) ) ;
	}
}
