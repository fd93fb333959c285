/*
 * Checks the filters that decide whether a variant passes: identifier lists, position ranges,
 * variant sets, identifier patterns, and the AND, OR and NOT combinations built from them. Each
 * filter is a VariantIdentifyingDataTest with operator() for the answer and display() for a
 * readable description, and both are checked. Combinations own their subtests through TestPtr, so
 * FixedTest reports its calls through a counter outside itself. The helper variant() supplies a
 * position and two alleles by default, which leaves a case to name just what matters to it.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/Error.hpp"

using namespace ruzerev ;
typedef VariantIdentifyingDataTest::UniquePtr TestPtr ;

namespace {
	GenomePosition pos( char const* chromosome, uint32_t position ) {
		return GenomePosition( Chromosome( chromosome ), position ) ;
	}

	VariantIdentifyingData variant(
		std::string const& rsid, std::vector< std::string > const& further = {},
		GenomePosition const& position = GenomePosition( Chromosome( "1" ), 100 ),
		std::string const& a = "A", std::string const& b = "G"
	) {
		VariantIdentifyingData result( rsid, position, a, b ) ;
		for( auto const& id: further ) {
			result.add_identifier( id ) ;
		}
		return result ;
	}

	// A test with a fixed answer and description that counts its calls.
	struct FixedTest: public VariantIdentifyingDataTest {
		FixedTest( bool answer, std::string const& name, int* calls ): m_answer( answer ), m_name( name ), m_calls( calls ) {}
		std::string display() const override { return m_name ; }
		// The operator is const, so the count is kept outside the object. It lets the tests see
		// which subtests were evaluated, not merely the combined answer.
		bool operator()( VariantIdentifyingData const& ) const override { ++*m_calls ; return m_answer ; }
	private:
		bool m_answer ;
		std::string m_name ;
		// Not owned. The counter must live at the same address for as long as the test may be
		// called.
		int* m_calls ;
	} ;

	template< typename Compound >
	std::unique_ptr< Compound > compound( std::vector< bool > const& answers, std::vector< int >& calls ) {
		std::unique_ptr< Compound > result( new Compound() ) ;
		// The vector gets its final size before any address is taken in the loop below. Resizing
		// it later could move the counters and leave the subtests with dangling pointers.
		calls.assign( answers.size(), 0 ) ;
		for( std::size_t i = 0; i < answers.size(); ++i ) {
			// Ownership of the subtest passes to the combination here, so afterwards the counter
			// and the text from display() are the remaining ways to observe it.
			result->add_subtest( TestPtr( new FixedTest( answers[i], "t" + std::to_string( i ), &calls[i] ) ) ) ;
		}
		return result ;
	}

	std::set< std::string > numbered_ids( std::size_t n ) {
		std::set< std::string > result ;
		for( std::size_t i = 0; i < n; ++i ) {
			// Numbers start at 100 so that short lists have equal width and sort as text in
			// numeric order: rs100 to rs109 for n = 10.
			result.insert( "rs" + std::to_string( 100 + i ) ) ;
		}
		return result ;
	}
}

// ---- combinations ----

TEST( VariantTestCombination, ConjunctionStopsAtFirstFailure ) {
	struct Case { std::vector< bool > answers ; bool result ; std::vector< int > calls ; char const* display ; } ;
	// Calls of { 1, 1, 0 } show that the subtest after the first failure is not evaluated. Without
	// subtests the answer is true and the display says so, and a single subtest is shown without
	// AND.
	Case const cases[] = {
		{ {}, true, {}, "true" },
		{ { false }, false, { 1 }, "t0" },
		{ { true, true, true }, true, { 1, 1, 1 }, "t0 AND t1 AND t2" },
		{ { true, false, true }, false, { 1, 1, 0 }, "t0 AND t1 AND t2" }
	} ;
	for( auto const& c: cases ) {
		std::vector< int > calls ;
		auto const test = compound< VariantIdentifyingDataTestConjunction >( c.answers, calls ) ;
		EXPECT_EQ( ( *test )( variant( "rs1" ) ), c.result ) ;
		EXPECT_EQ( calls, c.calls ) ;
		EXPECT_EQ( test->display(), c.display ) ;
	}
}

TEST( VariantTestCombination, DisjunctionStopsAtFirstPass ) {
	struct Case { std::vector< bool > answers ; bool result ; std::vector< int > calls ; char const* display ; } ;
	// The empty case mirrors the conjunction: with nothing that could pass, the answer is false.
	// For { false, true, true } the second subtest settles it, so the third keeps a count of 0.
	Case const cases[] = {
		{ {}, false, {}, "false" },
		{ { true }, true, { 1 }, "t0" },
		{ { false, false }, false, { 1, 1 }, "t0 OR t1" },
		{ { false, true, true }, true, { 1, 1, 0 }, "t0 OR t1 OR t2" }
	} ;
	for( auto const& c: cases ) {
		std::vector< int > calls ;
		auto const test = compound< VariantIdentifyingDataTestDisjunction >( c.answers, calls ) ;
		EXPECT_EQ( ( *test )( variant( "rs1" ) ), c.result ) ;
		EXPECT_EQ( calls, c.calls ) ;
		EXPECT_EQ( test->display(), c.display ) ;
	}
}

TEST( VariantTestCombination, NegationAndNesting ) {
	// The conjunction has no subtests and is therefore true for every variant, so its negation
	// rejects even a default variant that has no alleles.
	VariantIdentifyingDataTestNegation const not_true( TestPtr( new VariantIdentifyingDataTestConjunction() ) ) ;
	EXPECT_FALSE( not_true( variant( "rs1" ) ) ) ;
	EXPECT_FALSE( not_true( VariantIdentifyingData() ) ) ;
	EXPECT_EQ( not_true.display(), "NOT( true )" ) ;

	// ( in list AND in range ) OR NOT( pattern ), as the analysis builds such trees.
	std::unique_ptr< VariantIdentifyingDataTestConjunction > both( new VariantIdentifyingDataTestConjunction() ) ;
	both->add_subtest( TestPtr( new SNPIDFieldsInListTest( { "rs1", "rs2" } ) ) ) ;
	both->add_subtest( TestPtr( new SNPPositionInRangeTest( GenomePositionRange::parse( "1:50-150" ) ) ) ) ;
	VariantIdentifyingDataTestDisjunction either ;
	// The pointer to the conjunction converts to the base pointer type when moved. From here on
	// the disjunction owns it and both is null, so further subtests have to be added before this
	// line.
	either.add_subtest( std::move( both ) ) ;
	either.add_subtest( TestPtr( new VariantIdentifyingDataTestNegation( TestPtr( new SNPIDMatchesTest( "rsid~rs%" ) ) ) ) ) ;
	// Nested combinations are shown without brackets, so the text relies on the reader taking AND
	// before OR. Only the negation adds brackets of its own.
	EXPECT_EQ(
		either.display(),
		"SNPID or RSID in { rs1, rs2 } AND position in 1:50-150 OR NOT( rsid~rs% )"
	) ;
	// The four variants cover the paths through the tree. rs1 at 1:100 passes on the left side;
	// rs3 is not in the list and matches rs%, so both sides fail; rs1 at 1:151 falls just outside
	// the range; snp1 fails on the left but passes because it does not match rs%.
	EXPECT_TRUE( either( variant( "rs1" ) ) ) ;
	EXPECT_FALSE( either( variant( "rs3" ) ) ) ;
	EXPECT_FALSE( either( variant( "rs1", {}, pos( "1", 151 ) ) ) ) ;
	EXPECT_TRUE( either( variant( "snp1", {}, pos( "1", 151 ) ) ) ) ;
}

// ---- identifier lists ----

TEST( VariantTestIdList, MatchesAnyIdentifierExactly ) {
	// Matching is on whole identifiers and respects case, so rs1 in the list accepts neither rs10
	// nor RS1. The primary id and the further ones are treated alike.
	SNPIDFieldsInListTest const test( { "rs1", "snpX" } ) ;
	struct Case { VariantIdentifyingData v ; bool passes ; } ;
	Case const cases[] = {
		{ variant( "rs1" ), true },
		{ variant( "rs2", { "a", "snpX" } ), true },
		{ variant( "RS1" ), false },
		{ variant( "rs10" ), false },
		{ variant( "rs", { "snpx", "snp" } ), false }
	} ;
	for( std::size_t i = 0; i < sizeof( cases ) / sizeof( Case ); ++i ) {
		EXPECT_EQ( test( cases[i].v ), cases[i].passes ) << i ;
	}
	EXPECT_FALSE( SNPIDFieldsInListTest( {} )( variant( "rs1" ) ) ) ;
}

TEST( VariantTestIdList, DisplaysMembersOrTheirNumber ) {
	// The members appear in text order, which puts rs10 before rs2, whatever order they were given
	// in.
	EXPECT_EQ( SNPIDFieldsInListTest( { "rs2", "rs10", "a" } ).display(), "SNPID or RSID in { a, rs10, rs2 }" ) ;
	EXPECT_EQ( SNPIDFieldsInListTest( {} ).display(), "SNPID or RSID in {  }" ) ;
	EXPECT_EQ(
		SNPIDFieldsInListTest( numbered_ids( 10 ) ).display(),
		"SNPID or RSID in { rs100, rs101, rs102, rs103, rs104, rs105, rs106, rs107, rs108, rs109 }"
	) ;
	// Ten members are still written out, but from eleven on the display gives their number, which
	// keeps descriptions of long lists short.
	EXPECT_EQ( SNPIDFieldsInListTest( numbered_ids( 11 ) ).display(), "SNPID or RSID in { set of 11 }" ) ;
	EXPECT_EQ( SNPIDFieldsInListTest( numbered_ids( 2500 ) ).display(), "SNPID or RSID in { set of 2500 }" ) ;
}

// ---- ranges ----

TEST( VariantTestRange, ContainsPositionAndDisplaysRange ) {
	struct Case { char const* range ; char const* display ; GenomePosition position ; bool passes ; } ;
	// Both the start and an open end are covered: 1000 itself lies in 1000-2000, and 1000- reaches
	// the largest 32-bit position. A range without a chromosome accepts them all, and "-" accepts
	// even a position whose chromosome is missing. Blanks in the text do not reach the display.
	Case const cases[] = {
		{ "chr1:1000-2000", "position in chr1:1000-2000", pos( "chr1", 1000 ), true },
		// Any spelling of the range's chromosome, and only of it.
		{ "chr1:1000-2000", "position in chr1:1000-2000", pos( "1", 1500 ), true },
		{ "chr1:1000-2000", "position in chr1:1000-2000", pos( "chr10", 1500 ), false },
		{ "1000-", "position in 1000-", pos( "X", 4294967295u ), true },
		{ "-", "position in -", GenomePosition(), true },
		{ " 3 : - 7", "position in 3:-7", pos( "3", 8 ), false }
	} ;
	for( auto const& c: cases ) {
		SNPPositionInRangeTest const test( GenomePositionRange::parse( c.range ) ) ;
		EXPECT_EQ( test.display(), c.display ) ;
		EXPECT_EQ( test( variant( "rs1", {}, c.position ) ), c.passes ) << c.range ;
	}
}

// ---- variant sets ----

TEST( VariantTestSet, MembershipUnderTheChosenFields ) {
	std::set< VariantIdentifyingData > const members = {
		variant( "rs1", {}, pos( "1", 100 ), "A", "G" ),
		variant( "rs2", {}, pos( "1", 200 ), "C", "T" )
	} ;
	// The set arrives in the variants' own order, but membership is decided by the CompareFields
	// passed with it. Identifiers play no part here, so a variant named other is accepted.
	SNPInSetTest const by_position_and_alleles( members, VariantIdentifyingData::CompareFields( "position,alleles", false ) ) ;
	EXPECT_TRUE( by_position_and_alleles( variant( "other", { "x" }, pos( "1", 100 ), "A", "G" ) ) ) ;
	// Alleles are compared in their stored order, so G,A is not A,G. The next check shows that
	// chr1 and 1 count as different chromosomes here, whereas a range accepts both spellings.
	EXPECT_FALSE( by_position_and_alleles( variant( "rs1", {}, pos( "1", 100 ), "G", "A" ) ) ) ;
	EXPECT_FALSE( by_position_and_alleles( variant( "rs1", {}, pos( "chr1", 100 ), "A", "G" ) ) ) ;

	SNPInSetTest const by_rsid( members, VariantIdentifyingData::CompareFields( "rsid", false ) ) ;
	EXPECT_TRUE( by_rsid( variant( "rs2", {}, pos( "5", 1 ), "G", "G" ) ) ) ;
	EXPECT_FALSE( by_rsid( variant( "rs3" ) ) ) ;

	SNPInSetTest const by_ids( members, VariantIdentifyingData::CompareFields( "ids", false ) ) ;
	EXPECT_TRUE( by_ids( variant( "rs1" ) ) ) ;
	// Under "ids" the whole list of identifiers has to agree, so one extra identifier is enough to
	// leave the set.
	EXPECT_FALSE( by_ids( variant( "rs1", { "extra" } ) ) ) ;
}

TEST( VariantTestSet, DisplayShowsThreeMembersAndTheTotal ) {
	VariantIdentifyingData::CompareFields const compare( "position, rsid", false ) ;
	std::set< VariantIdentifyingData > members ;
	for( uint32_t i = 1; i <= 5; ++i ) {
		members.insert( variant( "rs" + std::to_string( i ), {}, pos( "1", 100 * i ) ) ) ;
	}
	EXPECT_EQ(
		SNPInSetTest( members, compare ).display(),
		"SNP (comparing position,rsid) in { rs1 1 100 A G, rs2 1 200 A G, rs3 1 300 A G...(+5 others) }"
	) ;
	// Exactly three members is the largest set written out in full, without a closing note. Taking
	// the first three from the ordered set gives rs1 to rs3.
	std::set< VariantIdentifyingData > three( members.begin(), std::next( members.begin(), 3 ) ) ;
	EXPECT_EQ(
		SNPInSetTest( three, compare ).display(),
		"SNP (comparing position,rsid) in { rs1 1 100 A G, rs2 1 200 A G, rs3 1 300 A G }"
	) ;
	EXPECT_EQ( SNPInSetTest( std::set< VariantIdentifyingData >(), compare ).display(), "SNP (comparing position,rsid) in {  }" ) ;
}

TEST( VariantTestSet, FirstOfEquivalentMembersStays ) {
	// Ordered by the variants' own order: rs1 at 1:100 comes before rs9 at 1:100.
	std::set< VariantIdentifyingData > const members = {
		variant( "rs9", {}, pos( "1", 100 ) ),
		variant( "rs1", {}, pos( "1", 100 ) )
	} ;
	// Under "position" the two members are equivalent, so one remains. It is the first in the
	// order of members, rs1, although rs9 is written first above.
	SNPInSetTest const test( members, VariantIdentifyingData::CompareFields( "position", false ) ) ;
	EXPECT_EQ( test.display(), "SNP (comparing position) in { rs1 1 100 A G }" ) ;
}

// ---- identifier patterns ----

TEST( VariantTestPattern, MatchesAsSpecified ) {
	struct Case { char const* expression ; VariantIdentifyingData v ; bool passes ; } ;
	// Without a tilde the expression applies to all identifiers; rsid looks at the primary one and
	// snpid at the further ones. The first percent sign is the wildcard and may stand for nothing,
	// and later ones are literal: a%b%c means a start of "a" and an end of "b%c", so abc fails.
	// For ab%ba the text needs at least four characters, which aba lacks.
	Case const cases[] = {
		{ "rs123", variant( "rs123" ), true },
		{ "rs123", variant( "x", { "y", "rs123" } ), true },
		{ "rs123", variant( "rs1234" ), false },
		{ "rs123", variant( "RS123" ), false },
		{ "RSID~rs1%", variant( "rs1" ), true },
		{ "RSID~rs1%", variant( "rs10" ), true },
		{ "RSID~rs1%", variant( "rs1999" ), true },
		{ "RSID~rs1%", variant( "rs2" ), false },
		{ "RSID~rs1%", variant( "x", { "rs1" } ), false },
		{ "snpid~%_A", variant( "rs1_A" ), false },
		{ "snpid~%_A", variant( "rs1", { "b", "snp_A" } ), true },
		{ "snpid~%_A", variant( "rs1", { "snp_a" } ), false },
		{ "rsid~%", variant( "" ), true },
		{ "rsid~%", variant( "anything" ), true },
		{ "either~a%b%c", variant( "ab%c" ), true },
		{ "either~a%b%c", variant( "axxb%c" ), true },
		{ "either~a%b%c", variant( "abc" ), false },
		{ "rsid~ab%ba", variant( "aba" ), false },   // prefix and suffix may not overlap
		{ "rsid~ab%ba", variant( "abba" ), true },
		{ "  rsid ~ rs5 \n", variant( "rs5" ), true },
		{ "Either~rs5", variant( "q", { "rs5" } ), true },
		{ "snpid~rs5", variant( "rs5" ), false }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( SNPIDMatchesTest( c.expression )( c.v ), c.passes ) << c.expression << " " << c.v ;
	}
}

TEST( VariantTestPattern, Display ) {
	struct Case { char const* expression ; char const* display ; } ;
	// The display is built from the parsed parts, not copied from the input: field names become
	// lower case, outer blanks go, and an expression without a field reads the same as one with
	// "either".
	Case const cases[] = {
		{ "rs123", "(snpid or rsid)~rs123" },
		{ "either~rs%", "(snpid or rsid)~rs%" },
		{ "RSID~rs1%", "rsid~rs1%" },
		{ " snpid ~ %_A ", "snpid~%_A" },
		{ "rsid~a%b%c", "rsid~a%b%c" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( SNPIDMatchesTest( c.expression ).display(), c.display ) ;
	}
}

TEST( VariantTestPattern, RefusesMalformedExpressions ) {
	// The list covers a second tilde, an unknown or empty field name, empty text and a blank
	// inside a name. "ids" is refused too, although CompareFields accepts it as a field.
	for( char const* expression: { "rsid~x~y", "chr~x", "~x", "", "ids~rs1", "snp id~x" } ) {
		try {
			SNPIDMatchesTest test( expression ) ;
			// Reached only if the constructor did not throw. ADD_FAILURE() records the failure
			// without leaving the test, so the remaining expressions are still tried.
			ADD_FAILURE() << "accepted " << expression ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "SNPIDMatchesTest::setup()" ) ;
			// The error quotes the expression as it was passed in, which lets a user find the
			// faulty one among several filters.
			EXPECT_EQ( e.get_arguments(), "expression = \"" + std::string( expression ) + "\"" ) ;
			EXPECT_EQ( e.get_message(), "" ) ;
		}
	}
}
