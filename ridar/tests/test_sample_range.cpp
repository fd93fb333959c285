/*
 * Checks half-open lists of sample numbers and the named strata built on them. The range tests
 * build their inputs from number pairs, pass them to the ordering, counting, intersection and
 * union code, and compare results mostly as text, so that a failure prints whole lists.
 * Intersection and union run from tables of cases, with the arguments in both orders. The strata
 * tests add samples one at a time and look at the ranges that result, then cover duplicate names,
 * copying and bad indexes.
 */
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ridar/SampleRange.hpp"
#include "ridar/SampleStratification.hpp"
#include "ruzerev/Error.hpp"

namespace {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;

	// Two lists compare equal as text only if they hold the same ranges in the same order. An
	// empty list gives "{}", while a list with one empty range gives "{[0,0)}", so the two stay
	// distinct.
	std::string show( SampleRanges const& ranges ) {
		std::ostringstream out ;
		out << "{" ;
		for( std::size_t i = 0; i < ranges.size(); ++i ) {
			out << ( i > 0 ? ", " : "" ) << "[" << ranges[i].begin() << "," << ranges[i].end() << ")" ;
		}
		out << "}" ;
		return out.str() ;
	}

	// Keeps the pairs as given, neither sorted nor merged, so unsorted, touching and empty ranges
	// reach the code under test. An end below its begin would stop the process in the SampleRange
	// constructor.
	SampleRanges R( std::vector< std::pair< int, int > > const& pairs ) {
		SampleRanges result ;
		for( auto const& p: pairs ) {
			result.push_back( SampleRange( p.first, p.second ) ) ;
		}
		return result ;
	}

	TEST( SampleRange, OrderingIsLexicographicOnBeginThenEnd ) {
		EXPECT_TRUE( SampleRange( 0, 5 ) < SampleRange( 1, 2 ) ) ;
		EXPECT_TRUE( SampleRange( 1, 2 ) < SampleRange( 1, 3 ) ) ;
		EXPECT_FALSE( SampleRange( 1, 3 ) < SampleRange( 1, 3 ) ) ;
		// Begin 2 against 1 settles the order; the smaller end, 3 against 9, does not count.
		EXPECT_FALSE( SampleRange( 2, 3 ) < SampleRange( 1, 9 ) ) ;
		// Lists as keys: element by element, a prefix first.
		EXPECT_TRUE( R( { { 0, 2 } } ) < R( { { 0, 2 }, { 4, 5 } } ) ) ;
		// The first elements already differ, [0,2) before [0,3), so the longer list still comes
		// first.
		EXPECT_TRUE( R( { { 0, 2 }, { 4, 5 } } ) < R( { { 0, 3 } } ) ) ;
	}

	TEST( SampleRange, CountAddsSizes ) {
		EXPECT_EQ( ridar::impl::count_range( R( {} ) ), 0 ) ;
		EXPECT_EQ( ridar::impl::count_range( R( { { 0, 3 }, { 5, 6 } } ) ), 4 ) ;
		EXPECT_EQ( ridar::impl::count_range( R( { { 0, 0 } } ) ), 0 ) ;
		EXPECT_EQ( ridar::impl::count_range( R( { { 0, 0 }, { 1, 3 }, { 4, 5 } } ) ), 3 ) ;
	}

	struct RangeCase {
		char const* name ;
		SampleRanges a ;
		SampleRanges b ;
		SampleRanges expected ;
	} ;

	TEST( SampleRange, Intersect ) {
		// An overlap runs from the larger begin to the smaller end and is dropped when nothing
		// lies between. In the gap case [5,25) meets [0,10) in [5,10) and [20,30) in [20,25);
		// [0,5) and [5,8) would give [5,5), so nothing is expected.
		std::vector< RangeCase > const cases = {
			{ "empty left", R( {} ), R( { { 0, 5 } } ), R( {} ) },
			{ "empty right", R( { { 0, 5 } } ), R( {} ), R( {} ) },
			{ "touching ranges do not overlap", R( { { 0, 5 } } ), R( { { 5, 8 } } ), R( {} ) },
			{ "one range across a gap", R( { { 0, 10 }, { 20, 30 } } ), R( { { 5, 25 } } ), R( { { 5, 10 }, { 20, 25 } } ) },
			{ "touching pieces are not merged", R( { { 0, 10 } } ), R( { { 0, 3 }, { 3, 5 } } ), R( { { 0, 3 }, { 3, 5 } } ) },
			{ "no-sample list", R( { { 0, 0 } } ), R( { { 0, 10 } } ), R( {} ) },
			{ "empty range in front is skipped", R( { { 0, 0 }, { 1, 3 }, { 4, 5 } } ), R( { { 0, 10 } } ), R( { { 1, 3 }, { 4, 5 } } ) },
			{ "interleaved", R( { { 0, 2 }, { 4, 6 }, { 8, 10 } } ), R( { { 1, 5 }, { 9, 12 } } ), R( { { 1, 2 }, { 4, 5 }, { 9, 10 } } ) },
			{ "equal ends advance both", R( { { 0, 4 }, { 6, 8 } } ), R( { { 2, 4 }, { 7, 9 } } ), R( { { 2, 4 }, { 7, 8 } } ) },
			{ "disjoint", R( { { 0, 2 } } ), R( { { 3, 4 } } ), R( {} ) },
			{ "many against one, the last cut at its end", R( { { 2, 9 } } ), R( { { 0, 1 }, { 1, 3 }, { 4, 4 }, { 5, 7 }, { 8, 12 }, { 14, 15 } } ), R( { { 2, 3 }, { 5, 7 }, { 8, 9 } } ) },
		} ;
		// The overload that fills a caller's list gets the same, whatever the
		// list held before (here the previous case's result, and first a
		// list longer than any result).
		SampleRanges kept = R( { { 100, 200 }, { 300, 400 }, { 500, 600 }, { 700, 800 } } ) ;
		for( RangeCase const& c: cases ) {
			EXPECT_EQ( show( ridar::impl::intersect_ranges( c.a, c.b ) ), show( c.expected ) ) << c.name ;
			EXPECT_EQ( show( ridar::impl::intersect_ranges( c.b, c.a ) ), show( c.expected ) ) << c.name << " (swapped)" ;
			ridar::impl::intersect_ranges( c.a, c.b, &kept ) ;
			EXPECT_EQ( show( kept ), show( c.expected ) ) << c.name << " (into a kept list)" ;
			// The list already holds this same result here, so appending instead of replacing
			// would show the ranges twice wherever the result is not empty.
			ridar::impl::intersect_ranges( c.b, c.a, &kept ) ;
			EXPECT_EQ( show( kept ), show( c.expected ) ) << c.name << " (swapped, into a kept list)" ;
		}
	}

	TEST( SampleRange, Union ) {
		// Unlike intersection, union joins ranges that touch: [0,3) and [3,5) become [0,5), but
		// [0,3) and [4,5) stay apart because sample 3 is in neither.
		std::vector< RangeCase > const cases = {
			{ "both empty", R( {} ), R( {} ), R( {} ) },
			{ "touching ranges merge", R( { { 0, 3 } } ), R( { { 3, 5 } } ), R( { { 0, 5 } } ) },
			{ "inside", R( { { 0, 10 } } ), R( { { 2, 3 } } ), R( { { 0, 10 } } ) },
			{ "bridging", R( { { 0, 10 } } ), R( { { 2, 3 }, { 5, 12 } } ), R( { { 0, 12 } } ) },
			{ "gap of one kept", R( { { 0, 3 } } ), R( { { 4, 5 } } ), R( { { 0, 3 }, { 4, 5 } } ) },
			{ "unsorted input", R( { { 8, 9 }, { 0, 2 } } ), R( { { 1, 4 } } ), R( { { 0, 4 }, { 8, 9 } } ) },
			{ "isolated empty range kept", R( { { 0, 2 } } ), R( { { 5, 5 } } ), R( { { 0, 2 }, { 5, 5 } } ) },
			{ "empty range touching is absorbed", R( { { 0, 2 } } ), R( { { 2, 2 } } ), R( { { 0, 2 } } ) },
			{ "no-sample list with a sample", R( { { 0, 0 } } ), R( { { 0, 1 } } ), R( { { 0, 1 } } ) },
		} ;
		for( RangeCase const& c: cases ) {
			EXPECT_EQ( show( ridar::impl::union_ranges( c.a, c.b ) ), show( c.expected ) ) << c.name ;
			EXPECT_EQ( show( ridar::impl::union_ranges( c.b, c.a ) ), show( c.expected ) ) << c.name << " (swapped)" ;
		}
		EXPECT_EQ( show( ridar::impl::union_ranges( R( { { 0, 3 } } ), SampleRange( 3, 4 ) ) ), "{[0,4)}" ) ;
		EXPECT_EQ( show( ridar::impl::union_ranges( R( {} ), SampleRange( 7, 8 ) ) ), "{[7,8)}" ) ;
	}

	TEST( SampleRangeDeathTest, EndBelowBeginIsAProgrammingError ) {
		// The death check runs the statement in a child process and matches the pattern against
		// its error output, so the assertion must be active in the build. Equal bounds are
		// accepted, as the [0,0) cases show.
		EXPECT_DEATH( SampleRange( 3, 2 ), "m_end >= m_begin" ) ;
	}

	TEST( SampleStratification, SamplesGrowRangesAndStrataAreNumberedByFirstUse ) {
		ridar::SampleStratification s ;
		EXPECT_EQ( s.number_of_strata(), 0u ) ;
		for( int i: { 0, 1, 2, 5 } ) {
			s.add_sample( "sex=1", i ) ;
		}
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[0,3), [5,6)}" ) ;
		s.add_sample( "sex=1", 1 ) ;
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[0,3), [5,6)}" ) ;
		// Sample 4 touches the front of [5,6) and moves its begin back; sample 3 then closes the
		// gap and the two ranges become one.
		s.add_sample( "sex=1", 4 ) ;
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[0,3), [4,6)}" ) ;
		s.add_sample( "sex=1", 3 ) ;
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[0,6)}" ) ;

		ridar::SampleStratification t ;
		t.add_sample( "b", 7 ) ;
		t.add_sample( "a", 3 ) ;
		// Stops the test on a wrong count, since asking for a stratum beyond the last one ends the
		// whole process.
		ASSERT_EQ( t.number_of_strata(), 2u ) ;
		EXPECT_EQ( t.stratum_name( 0 ), "b" ) ;
		EXPECT_EQ( show( t.stratum( 0 ) ), "{[7,8)}" ) ;
		EXPECT_EQ( t.stratum_name( 1 ), "a" ) ;
		EXPECT_EQ( show( t.stratum( 1 ) ), "{[3,4)}" ) ;
		t.add_stratum( "c" ) ;
		EXPECT_EQ( t.stratum_name( 2 ), "c" ) ;
		EXPECT_EQ( show( t.stratum( 2 ) ), "{}" ) ;
	}

	TEST( SampleStratification, DuplicateStratumIsRefusedAndChangesNothing ) {
		ridar::SampleStratification s ;
		s.add_sample( "x", 1 ) ;
		s.add_sample( "y", 2 ) ;
		try {
			s.add_stratum( "x" ) ;
			FAIL() << "expected an error" ;
		} catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "core::SampleStratification::add_stratum()" ) ;
			EXPECT_EQ( e.get_arguments(), "name=\"x\" (already in index)" ) ;
			EXPECT_EQ( e.get_message(), "" ) ;
		}
		ASSERT_EQ( s.number_of_strata(), 2u ) ;
		EXPECT_EQ( s.stratum_name( 0 ), "x" ) ;
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[1,2)}" ) ;
		s.add_sample( "x", 2 ) ; // the name still maps to stratum 0
		EXPECT_EQ( show( s.stratum( 0 ) ), "{[1,3)}" ) ;
		// Sample 2 is now in both strata: adding it to one does not take it out of the other.
		EXPECT_EQ( show( s.stratum( 1 ) ), "{[2,3)}" ) ;
	}

	TEST( SampleStratification, CopiesAreIndependent ) {
		ridar::SampleStratification source ;
		source.add_sample( "x", 1 ) ;
		ridar::SampleStratification copy( source ) ;
		ridar::SampleStratification assigned ;
		// Gives the target a stratum of its own, so the later checks show that assignment replaces
		// the contents: "x" is at 0 and "w" gets 1.
		assigned.add_sample( "old", 9 ) ;
		assigned = source ;
		assigned = assigned ;
		copy.add_sample( "x", 5 ) ;
		copy.add_sample( "z", 0 ) ;
		assigned.add_sample( "w", 0 ) ;
		ASSERT_EQ( source.number_of_strata(), 1u ) ;
		EXPECT_EQ( show( source.stratum( 0 ) ), "{[1,2)}" ) ;
		EXPECT_EQ( copy.number_of_strata(), 2u ) ;
		EXPECT_EQ( show( copy.stratum( 0 ) ), "{[1,2), [5,6)}" ) ;
		ASSERT_EQ( assigned.number_of_strata(), 2u ) ;
		EXPECT_EQ( assigned.stratum_name( 0 ), "x" ) ;
		EXPECT_EQ( assigned.stratum_name( 1 ), "w" ) ;
	}

	TEST( SampleStratificationDeathTest, IndexBeyondTheStrataIsAProgrammingError ) {
		ridar::SampleStratification s ;
		s.add_stratum( "a" ) ;
		EXPECT_DEATH( s.stratum( 1 ), "i < m_strata_names.size" ) ;
		EXPECT_DEATH( s.stratum_name( 1 ), "i < m_strata_names.size" ) ;
	}
}
