/*
 * Checks how a text specification becomes a test on a variant's identifying data, and what that
 * test accepts. A specification is split at the separator characters into a key and a value, or
 * stands alone as an rsid; the resulting object can be applied to variants and can display itself.
 * The position test is first checked directly, then through the factory together with the
 * identifier tests. Refused specifications are told apart by the type of the error and by the
 * function it names.
 */
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/WithSNPDosagesCohortIndividualSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/Error.hpp"

using namespace ruzerev ;

namespace {
	// The alleles are fixed at A and G, so two variants made here differ just in identifiers and
	// position.
	VariantIdentifyingData variant( std::string const& snpid, std::string const& rsid, GenomePosition const& position ) {
		return VariantIdentifyingData( snpid, rsid, position, "A", "G" ) ;
	}

	VariantIdentifyingDataTest::UniquePtr matcher( std::string const& spec ) {
		return WithSNPDosagesCohortIndividualSource::create_snp_matcher( spec, "=" ) ;
	}

	GenomePosition const at_1_1000( Chromosome( "1" ), 1000 ) ;
}

// ---- PositionMatchesTest ----

TEST( PositionMatchesTest, MatchesChromosomeAndPositionExactly ) {
	PositionMatchesTest const test( at_1_1000 ) ;
	EXPECT_EQ( test.display(), "position=1:1000" ) ;
	EXPECT_TRUE( test( variant( "s", "rs", at_1_1000 ) ) ) ;
	EXPECT_FALSE( test( variant( "s", "rs", GenomePosition( Chromosome( "1" ), 1001 ) ) ) ) ;
	EXPECT_FALSE( test( variant( "s", "rs", GenomePosition( Chromosome( "2" ), 1000 ) ) ) ) ;
	// A missing chromosome in the variant is no wildcard: the same position without a chromosome
	// is a different place.
	EXPECT_FALSE( test( variant( "s", "rs", GenomePosition( Chromosome(), 1000 ) ) ) ) ;
}

TEST( PositionMatchesTest, MissingChromosomeShowsThePositionAlone ) {
	PositionMatchesTest const test( GenomePosition( Chromosome(), 1000 ) ) ;
	EXPECT_EQ( test.display(), "position=1000" ) ;
	EXPECT_TRUE( test( variant( "s", "rs", GenomePosition( Chromosome(), 1000 ) ) ) ) ;
	// The same holds the other way round, so a test without a chromosome does not accept position
	// 1000 on chromosome 1.
	EXPECT_FALSE( test( variant( "s", "rs", at_1_1000 ) ) ) ;
}

// ---- create_snp_matcher ----

TEST( SNPMatcher, AcceptedSpecsGiveTheirTests ) {
	VariantIdentifyingData const v = variant( "SNP_A", "rs123", at_1_1000 ) ;
	// A variant whose identifiers are swapped: tells an rsid test from a
	// snpid test.
	VariantIdentifyingData const swapped = variant( "rs123", "SNP_A", at_1_1000 ) ;
	// Each row is applied to both variants. A key that looked at the wrong identifier would swap
	// the two expected results, while position rows give the same result for both. In "rs1%" the
	// percent sign stands for the rest of the identifier, so it accepts rs123.
	struct Case {
		char const* spec ;
		char const* display ;
		bool matches_v ;
		bool matches_swapped ;
	} const cases[] = {
		{ "rs123", "rsid~rs123", true, false },
		{ "rsid=rs123", "rsid~rs123", true, false },
		{ "  rsid = rs123  ", "rsid~rs123", true, false },
		{ "rs1%", "rsid~rs1%", true, false },
		{ "rsid=rs124", "rsid~rs124", false, false },
		{ "snpid=SNP_A", "snpid~SNP_A", true, false },
		{ "snpid=rs123", "snpid~rs123", false, true },
		{ "pos=1:1000", "position=1:1000", true, true },
		{ "position=1:1000", "position=1:1000", true, true },
		{ "position=1000", "position=1000", false, false },
		{ "pos=2:1000", "position=2:1000", false, false }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.spec ) ;
		VariantIdentifyingDataTest::UniquePtr const test = matcher( c.spec ) ;
		// Stops here on a null pointer, since the next lines dereference it.
		ASSERT_TRUE( test.get() ) ;
		EXPECT_EQ( test->display(), c.display ) ;
		EXPECT_EQ( ( *test )( v ), c.matches_v ) ;
		EXPECT_EQ( ( *test )( swapped ), c.matches_swapped ) ;
	}
}

TEST( SNPMatcher, BadSpecsRaiseBadArgumentError ) {
	struct Case {
		char const* spec ;
		// Names the stage that refuses. An empty text, or one that splits into more than two
		// parts, is refused by the first function: "rsid=rs1=x" gives three. A key and value with
		// an unknown key get as far as the second, as does the empty key of "=rs1".
		char const* function ;
	} const cases[] = {
		{ "", "SNPMatcher::create()" },
		{ "rsid=rs1=x", "SNPMatcher::create()" },
		{ "a=b=c=d", "SNPMatcher::create()" },
		// Keys are compared exactly.
		{ "RSID=rs1", "ruzerev::create_matcher()" },
		{ "Pos=1:10", "ruzerev::create_matcher()" },
		{ "chr=1", "ruzerev::create_matcher()" },
		{ "=rs1", "ruzerev::create_matcher()" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.spec ) ;
		try {
			matcher( c.spec ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			// The error quotes the whole specification as given, not just the part that was
			// refused.
			EXPECT_EQ( e.get_arguments(), std::string( "test_spec = \"" ) + c.spec + "\"" ) ;
		}
	}
}

TEST( SNPMatcher, BadPositionsFailAsThePositionParserFails ) {
	EXPECT_THROW( matcher( "pos=1:x" ), string_utils::StringConversionError ) ;
	EXPECT_THROW( matcher( "position=abc" ), string_utils::StringConversionError ) ;
	// An empty value raises another type than an unreadable one, so a caller that wants both must
	// catch both.
	EXPECT_THROW( matcher( "pos=" ), BadArgumentError ) ;
}

TEST( SNPMatcher, EveryCallMakesANewTestAndHonoursTheSeparators ) {
	VariantIdentifyingDataTest::UniquePtr const first = matcher( "rs1" ) ;
	VariantIdentifyingDataTest::UniquePtr const second = matcher( "rs1" ) ;
	// Both objects are alive here, so differing addresses cannot come from reused memory.
	EXPECT_NE( first.get(), second.get() ) ;
	EXPECT_EQ( first->display(), second->display() ) ;

	// Every character of the separator text splits.
	EXPECT_EQ( WithSNPDosagesCohortIndividualSource::create_snp_matcher( "snpid:S1", ":=" )->display(), "snpid~S1" ) ;
	EXPECT_EQ( WithSNPDosagesCohortIndividualSource::create_snp_matcher( "snpid=S1", ":=" )->display(), "snpid~S1" ) ;
	// "=" is no separator here, so the whole text is one rsid.
	EXPECT_EQ( WithSNPDosagesCohortIndividualSource::create_snp_matcher( "snpid=S1", ":" )->display(), "rsid~snpid=S1" ) ;
}
