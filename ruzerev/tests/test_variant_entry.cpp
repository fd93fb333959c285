/*
 * Checks how a VariantEntry picks, converts, compares and prints the one value it holds.
 * Construction fixes an alternative with an index from 0 to 5, and the later tests build on that
 * index: as<>() throws boost::bad_get where the alternative does not fit, and ordering looks at
 * the index before the value. Expected results sit in tables or lists beside their inputs, so a
 * new case is usually a new row. NaN and signed zero get checks of their own because they loosen
 * the usual tie between equality and order.
 */
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <boost/variant/get.hpp>
#include <gtest/gtest.h>
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::MissingValue ;
using ruzerev::VariantEntry ;
using ruzerev::string_utils::to_string ;

namespace {
	double const not_a_number = std::numeric_limits< double >::quiet_NaN() ;

	// One entry of each alternative, in index order.
	std::vector< VariantEntry > one_of_each() {
		// The order here must match the indices, because AlternativeIndexOrdersFirst compares list
		// positions with the results of operator<. The values run against that order on purpose of
		// the check: 9000000000 stands before -1e300, so an order by numeric value would fail.
		return {
			VariantEntry(),
			VariantEntry( std::string( "zzz" ) ),
			VariantEntry( int64_t( 9000000000 ) ),
			VariantEntry( -1e300 ),
			VariantEntry( Chromosome( "1" ) ),
			VariantEntry( GenomePosition( Chromosome( "1" ), 0 ) )
		} ;
	}
}

TEST( VariantEntryKinds, ConstructionPicksTheAlternative ) {
	struct Case { VariantEntry entry ; std::size_t index ; bool missing, string, integer, real ; } ;
	// The four flags cover only indices 0 to 3, so chromosomes and positions answer false to all
	// of them and are told apart by which(). An unnamed Chromosome() still has index 4: it is a
	// chromosome without a name, not a missing entry, even though both print as NA.
	Case const cases[] = {
		{ VariantEntry(), 0, true, false, false, false },
		{ VariantEntry( MissingValue() ), 0, true, false, false, false },
		{ VariantEntry( std::string( "a" ) ), 1, false, true, false, false },
		{ VariantEntry( "literal" ), 1, false, true, false, false },
		{ VariantEntry( 3 ), 2, false, false, true, false },
		{ VariantEntry( int64_t( -5000000000 ) ), 2, false, false, true, false },
		{ VariantEntry( 3.0 ), 3, false, false, false, true },
		{ VariantEntry( Chromosome( "X" ) ), 4, false, false, false, false },
		{ VariantEntry( Chromosome() ), 4, false, false, false, false },
		{ VariantEntry( GenomePosition( Chromosome( "X" ), 5 ) ), 5, false, false, false, false }
	} ;
	for( std::size_t i = 0; i < sizeof( cases ) / sizeof( Case ); ++i ) {
		Case const& c = cases[i] ;
		EXPECT_EQ( c.entry.which(), c.index ) << i ;
		EXPECT_EQ( c.entry.is_missing(), c.missing ) << i ;
		EXPECT_EQ( c.entry.is_string(), c.string ) << i ;
		EXPECT_EQ( c.entry.is_int(), c.integer ) << i ;
		EXPECT_EQ( c.entry.is_double(), c.real ) << i ;
	}
	// Assignment replaces the alternative.
	VariantEntry entry( 7 ) ;
	entry = std::string( "seven" ) ;
	EXPECT_TRUE( entry.is_string() ) ;
	EXPECT_EQ( entry.as< std::string >(), "seven" ) ;
	entry = VariantEntry() ;
	EXPECT_TRUE( entry.is_missing() ) ;
}

TEST( VariantEntryAs, ConvertsOnlyTheAllowedAlternatives ) {
	// Conversion between numbers goes one way: an integer entry can be read as a double, while 7.0
	// read as an int throws further down although no digits would be lost.
	EXPECT_EQ( VariantEntry( 7 ).as< double >(), 7.0 ) ;
	EXPECT_EQ( VariantEntry( 2.5 ).as< double >(), 2.5 ) ;
	EXPECT_EQ( VariantEntry( -7 ).as< int >(), -7 ) ;
	// The integer alternative also holds 64-bit values, so reading it as int can narrow.
	// 2147483647 is the largest value that fits a 32-bit int.
	EXPECT_EQ( VariantEntry( int64_t( 2147483647 ) ).as< int >(), 2147483647 ) ;
	EXPECT_EQ( VariantEntry( "abc" ).as< std::string >(), "abc" ) ;

	EXPECT_THROW( VariantEntry( 7.0 ).as< int >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry().as< std::string >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry().as< double >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry( "7" ).as< int >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry( "7" ).as< double >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry( 7 ).as< std::string >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry( Chromosome( "1" ) ).as< std::string >(), boost::bad_get ) ;
	EXPECT_THROW( VariantEntry( GenomePosition() ).as< double >(), boost::bad_get ) ;
	try {
		VariantEntry( 7.0 ).as< int >() ;
		// FAIL() returns from the test, so a conversion that wrongly succeeds cannot slip past the
		// check of the message below.
		FAIL() ;
	} catch( std::exception const& e ) {
		EXPECT_STREQ( e.what(), "boost::bad_get: failed value get using boost::get" ) ;
	}
}

TEST( VariantEntryCompare, EqualityNeedsSameAlternativeAndValue ) {
	EXPECT_EQ( VariantEntry(), VariantEntry() ) ;
	EXPECT_EQ( VariantEntry(), VariantEntry( MissingValue() ) ) ;
	EXPECT_NE( VariantEntry( 3 ), VariantEntry( 3.0 ) ) ;
	EXPECT_EQ( VariantEntry( 3 ), VariantEntry( int64_t( 3 ) ) ) ;
	EXPECT_EQ( VariantEntry( 0.0 ), VariantEntry( -0.0 ) ) ;
	EXPECT_NE( VariantEntry( not_a_number ), VariantEntry( not_a_number ) ) ;
	EXPECT_NE( VariantEntry( "" ), VariantEntry() ) ;
	EXPECT_NE( VariantEntry( "NA" ), VariantEntry() ) ;
	// The second string has length 2 with a zero byte at its end. The two differ only if the
	// comparison uses the full length and does not stop at the first zero byte.
	EXPECT_NE( VariantEntry( "a" ), VariantEntry( std::string( "a\0", 2 ) ) ) ;
	EXPECT_NE( VariantEntry( "a" ), VariantEntry( "A" ) ) ;
	// Chromosomes compare by name only; two unnamed ones are equal.
	EXPECT_EQ( VariantEntry( Chromosome() ), VariantEntry( Chromosome() ) ) ;
	EXPECT_NE( VariantEntry( Chromosome( "NA" ) ), VariantEntry( Chromosome() ) ) ;
	EXPECT_NE( VariantEntry( Chromosome( "1" ) ), VariantEntry( Chromosome( "chr1" ) ) ) ;
	EXPECT_EQ( VariantEntry( GenomePosition( Chromosome( "1" ), 5 ) ), VariantEntry( GenomePosition( std::string( "1:5" ) ) ) ) ;
	EXPECT_NE( VariantEntry( GenomePosition( Chromosome( "1" ), 5 ) ), VariantEntry( GenomePosition( Chromosome( "1" ), 6 ) ) ) ;
	// A chromosome and a string of the same text are different alternatives.
	EXPECT_NE( VariantEntry( Chromosome( "1" ) ), VariantEntry( "1" ) ) ;
}

TEST( VariantEntryCompare, AlternativeIndexOrdersFirst ) {
	std::vector< VariantEntry > const entries = one_of_each() ;
	// The full grid includes the diagonal, where i == j. There operator< must be false and
	// operator== true, so the order is strict as well as ascending.
	for( std::size_t i = 0; i < entries.size(); ++i ) {
		for( std::size_t j = 0; j < entries.size(); ++j ) {
			EXPECT_EQ( entries[i] < entries[j], i < j ) << i << "," << j ;
			EXPECT_EQ( entries[i] == entries[j], i == j ) << i << "," << j ;
		}
	}
	// Index 2 comes before index 3, so the integer 3 sorts before the double 3.0 although they are
	// numerically equal. A sorted container therefore holds them as two keys.
	EXPECT_TRUE( VariantEntry( 3 ) < VariantEntry( 3.0 ) ) ;
	EXPECT_FALSE( VariantEntry( 3.0 ) < VariantEntry( 3 ) ) ;
	EXPECT_TRUE( VariantEntry() < VariantEntry( "" ) ) ;
	EXPECT_TRUE( VariantEntry( "" ) < VariantEntry( -1000000 ) ) ;
	EXPECT_FALSE( VariantEntry() < VariantEntry() ) ;
}

TEST( VariantEntryCompare, ValuesOrderWithinAnAlternative ) {
	// Each list ascends strictly.
	std::vector< std::vector< VariantEntry > > const chains = {
		{ VariantEntry( "" ), VariantEntry( "A" ), VariantEntry( "a" ), VariantEntry( "ab" ), VariantEntry( "b" ), VariantEntry( "\x80" ), VariantEntry( "\xff" ) },
		{ VariantEntry( int64_t( -5000000000 ) ), VariantEntry( -1 ), VariantEntry( 0 ), VariantEntry( 10 ), VariantEntry( int64_t( 5000000000 ) ) },
		{ VariantEntry( -std::numeric_limits< double >::infinity() ), VariantEntry( -1.5 ), VariantEntry( 0.0 ), VariantEntry( 1e-300 ), VariantEntry( std::numeric_limits< double >::infinity() ) },
		{ VariantEntry( Chromosome( "2" ) ), VariantEntry( Chromosome( "chr2" ) ), VariantEntry( Chromosome( "10" ) ), VariantEntry( Chromosome( "X" ) ), VariantEntry( Chromosome( "NA" ) ), VariantEntry( Chromosome() ) },
		{ VariantEntry( GenomePosition( Chromosome( "2" ), 5 ) ), VariantEntry( GenomePosition( Chromosome( "10" ), 1 ) ), VariantEntry( GenomePosition( Chromosome(), 0 ) ) }
	} ;
	// Comparing all pairs in both directions also catches an order that is not transitive. The
	// chains show that "\x80" follows "b", so bytes compare as unsigned, that chromosome 2 comes
	// before 10, unlike in text order, and that 2:5 comes before 10:1 because the chromosome
	// outranks the position.
	for( std::size_t chain = 0; chain < chains.size(); ++chain ) {
		auto const& entries = chains[chain] ;
		for( std::size_t i = 0; i < entries.size(); ++i ) {
			for( std::size_t j = 0; j < entries.size(); ++j ) {
				EXPECT_EQ( entries[i] < entries[j], i < j ) << "chain " << chain << ": " << i << "," << j ;
			}
		}
	}
	EXPECT_FALSE( VariantEntry( 0.0 ) < VariantEntry( -0.0 ) ) ;
	EXPECT_FALSE( VariantEntry( -0.0 ) < VariantEntry( 0.0 ) ) ;
}

TEST( VariantEntryCompare, NaNIsNeitherEqualNorOrdered ) {
	VariantEntry const a( not_a_number ), b( not_a_number ) ;
	EXPECT_FALSE( a == b ) ;
	EXPECT_FALSE( a == a ) ;
	EXPECT_FALSE( a < b ) ;
	EXPECT_FALSE( b < a ) ;
	EXPECT_FALSE( a < VariantEntry( 1.0 ) ) ;
	EXPECT_FALSE( VariantEntry( 1.0 ) < a ) ;
	// NaN still orders after every alternative with a smaller index.
	EXPECT_TRUE( VariantEntry( 1 ) < a ) ;

	// A map keyed by entries cannot hold two distinct NaN keys.
	std::map< VariantEntry, int > counts ;
	// A map treats two keys as the same when neither is less than the other and does not ask
	// operator==. Looking up b therefore finds the node made for a, and its count goes from 0 to 1
	// to 2.
	++counts[ a ] ;
	++counts[ b ] ;
	EXPECT_EQ( counts.size(), 1u ) ;
	EXPECT_EQ( counts.begin()->second, 2 ) ;
}

TEST( VariantEntryPrint, EachAlternativePrintsItsOwnWay ) {
	struct Case { VariantEntry entry ; char const* printed ; } ;
	// Doubles print with the stream's default of six significant digits, so 1234567.0 becomes
	// 1.23457e+06 and 3.0 becomes 3, the same text as the integer 3. Printed text therefore does
	// not tell the alternatives apart. A position without a chromosome name prints its number
	// alone, without a colon.
	Case const cases[] = {
		{ VariantEntry(), "NA" },
		{ VariantEntry( "" ), "" },
		{ VariantEntry( "some text" ), "some text" },
		{ VariantEntry( -42 ), "-42" },
		{ VariantEntry( int64_t( 9000000000 ) ), "9000000000" },
		{ VariantEntry( 3.0 ), "3" },
		{ VariantEntry( 0.1 ), "0.1" },
		{ VariantEntry( 1234567.0 ), "1.23457e+06" },
		{ VariantEntry( 1e-05 ), "1e-05" },
		{ VariantEntry( not_a_number ), "nan" },
		{ VariantEntry( -std::numeric_limits< double >::infinity() ), "-inf" },
		{ VariantEntry( Chromosome() ), "NA" },
		{ VariantEntry( Chromosome( "chrX" ) ), "chrX" },
		{ VariantEntry( GenomePosition( Chromosome( "chrX" ), 77 ) ), "chrX:77" },
		{ VariantEntry( GenomePosition( Chromosome(), 77 ) ), "77" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( to_string( c.entry ), c.printed ) ;
	}
	// A double follows the stream's own format settings.
	std::ostringstream out ;
	// The integer passes through the same stream settings unchanged: fixed and a precision of 2
	// turn 1/3 into 0.33 but leave 5 without decimals.
	out << std::fixed << std::setprecision( 2 ) << VariantEntry( 1.0 / 3.0 ) << " " << VariantEntry( 5 ) ;
	EXPECT_EQ( out.str(), "0.33 5" ) ;
	std::ostringstream missing ;
	missing << MissingValue() ;
	EXPECT_EQ( missing.str(), "NA" ) ;
}
