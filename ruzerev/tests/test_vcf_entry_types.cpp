/*
 * Checks how the text of a VCF field becomes calls on a setter, and how header declarations become
 * the entry types that do this decoding. Decodings run through outcome(), which turns the setter
 * calls and a final error into one list of short texts, so a test compares order, values and
 * failure in a single step. Genotype calls are decoded by two routes, parse() and parse_general(),
 * which are held to the same results. List fields are counted before their elements are decoded,
 * and the count depends on the allele number and, for one kind, on the ploidy. The last tests
 * build types through make(), VCFEntryType::create() and get_entry_types(), including the
 * declarations these must refuse.
 */
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "SourceTesting.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"
#include "ruzerev/vcf/VCFEntryType.hpp"

using namespace ruzerev ;
using namespace ruzerev::vcf ;

namespace {
	typedef std::vector< std::string > Calls ;

	// Records every call as a short text: "n(ploidy,count,order,type)", then
	// "i:NA", "i:7" (integer), "i:d0.5" (double) or "i:s'x'" (string).
	struct RecordingEntriesSetter: public testing_support::CallRecorder< EntriesSetter > {} ;

	// What one decoding did: the calls, then the error if there was one
	// ("!function|arguments").
	Calls outcome( std::function< void( EntriesSetter& ) > const& decode ) {
		// The setter lives outside the try block, so calls made before a throw are kept. The error
		// text is appended after them, which lets a case state exactly how far a decoding got.
		RecordingEntriesSetter setter ;
		try {
			// BadArgumentError is the one exception turned into text. Another type escapes to the
			// test framework and fails the test instead of appearing in the list.
			decode( setter ) ;
		} catch( BadArgumentError const& e ) {
			setter.calls.push_back( "!" + e.get_function() + "|" + e.get_arguments() ) ;
		}
		return setter.calls ;
	}

	// Ploidy as it shows in "n(...)" for fields whose count does not depend on it. The enumerator
	// is cast first so that the text is that of the 32-bit value the setter receives.
	std::string const unknown = std::to_string( uint32_t( eUnknownPloidy ) ) ;
	// These prefixes have the form outcome() writes, "!function|", so a case only adds the
	// arguments text. The lists are compared exactly, so the function names must match to the
	// character: the range check's name carries no parentheses, the other two do.
	std::string const integer_error = "!ruzerev::vcf::IntegerType::parse()|" ;
	std::string const range_error = "!ruzerev::vcf::impl::RangeCheckedGTSetter::set_value|" ;
	std::string const lex_error = "!ruzerev::vcf::()::lex()|" ;

	// Builds a type from the same kind of key and value map that a header line yields, with a
	// dummy description. Errors from create() pass through, and some tests below count on that.
	VCFEntryType::UniquePtr make( std::string const& id, std::string const& number, std::string const& type ) {
		return VCFEntryType::create( { { "ID", id }, { "Number", number }, { "Type", type }, { "Description", "d" } } ) ;
	}
}

// ---- genotype calls ----

TEST( VcfGenotypeCallTest, CallsGivePloidyOrderAndValuesThenErrorsAfterThePartialSends ) {
	struct Case {
		std::size_t K ;
		std::string call ;
		Calls expected ;
	} ;
	// The third figure of "n(...)" is 5 as soon as one "/" occurs, as in "0|1/2", and 4 for "|"
	// alone or a single allele. Ploidy is the number of separators plus one, so "0/1/" announces 3
	// calls, sends two values and then fails on the empty third. Only a lone "." is missing; ".."
	// is refused as an integer. Numbers are converted, not matched as text, so "00/+1" gives 0 and
	// 1. With K = 0 a non-empty call fails before the setter hears anything, while an empty one
	// still reports ploidy 0.
	std::vector< Case > const cases = {
		{ 2, "0/1", { "n(2,2,5,2)", "0:0", "1:1" } },
		{ 2, "1|0", { "n(2,2,4,2)", "0:1", "1:0" } },
		{ 2, "0", { "n(1,1,4,2)", "0:0" } },
		{ 2, "1", { "n(1,1,4,2)", "0:1" } },
		{ 2, ".", { "n(1,1,4,2)", "0:NA" } },
		{ 2, "./.", { "n(2,2,5,2)", "0:NA", "1:NA" } },
		{ 2, ".|.", { "n(2,2,4,2)", "0:NA", "1:NA" } },
		{ 2, "0/.", { "n(2,2,5,2)", "0:0", "1:NA" } },
		{ 2, "", { "n(0,0,4,2)" } },
		{ 2, "1/0/1", { "n(3,3,5,2)", "0:1", "1:0", "2:1" } },
		{ 2, "0|1|1", { "n(3,3,4,2)", "0:0", "1:1", "2:1" } },
		{ 2, "00/+1", { "n(2,2,5,2)", "0:0", "1:1" } },
		{ 2, "0/2", { "n(2,2,5,2)", "0:0", range_error + "value = \"2\"" } },
		{ 2, "-1/0", { "n(2,2,5,2)", range_error + "value = \"-1\"" } },
		{ 2, "9", { "n(1,1,4,2)", range_error + "value = \"9\"" } },
		{ 1, "0/1", { "n(2,2,5,2)", "0:0", range_error + "value = \"1\"" } },
		{ 11, "10/3", { "n(2,2,5,2)", "0:10", "1:3" } },
		{ 11, "11/3", { "n(2,2,5,2)", range_error + "value = \"11\"" } },
		{ 12, "0|1/2", { "n(3,3,5,2)", "0:0", "1:1", "2:2" } },
		{ 12, "0|10/2", { "n(3,3,5,2)", "0:0", "1:10", "2:2" } },
		{ 2, "0/1/", { "n(3,3,5,2)", "0:0", "1:1", integer_error + "value = \"\"" } },
		{ 2, "|", { "n(2,2,4,2)", integer_error + "value = \"\"" } },
		{ 2, "a/1", { "n(2,2,5,2)", integer_error + "value = \"a\"" } },
		{ 2, "0 /1", { "n(2,2,5,2)", integer_error + "value = \"0 \"" } },
		{ 2, "0/..", { "n(2,2,5,2)", "0:0", integer_error + "value = \"..\"" } },
		{ 2, "2147483648/0", { "n(2,2,5,2)", integer_error + "value = \"2147483648\"" } },
		{ 0, "", { "n(0,0,4,2)" } },
		{ 0, "0", { "!ruzerev::vcf::GenotypeCallVCFEntryType::parse()|value = \"0\"" } },
		{ 0, ".", { "!ruzerev::vcf::GenotypeCallVCFEntryType::parse()|value = \".\"" } }
	} ;
	// One const object decodes every case on both routes, so a result cannot depend on an earlier
	// call kept in the type.
	GenotypeCallVCFEntryType const gt ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( "K = " + std::to_string( c.K ) + ", call \"" + c.call + "\"" ) ;
		// The ploidy argument is ignored: the call gives it.
		for( uint32_t const ploidy: { uint32_t( 2 ), uint32_t( eUnknownPloidy ) } ) {
			EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { gt.parse( c.call, c.K, ploidy, s ) ; } ), c.expected ) ;
		}
		// The same expected list is used for the general route, so the table pins down both routes
		// and not just their agreement.
		EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { gt.parse_general( c.call, c.K, s ) ; } ), c.expected ) ;
	}
	// The values are converted as integers but stand for allele indices, hence the two different
	// answers. No ploidy is needed beforehand because the call itself supplies it.
	EXPECT_EQ( gt.get_value_type().to_string(), "Integer" ) ;
	EXPECT_EQ( gt.get_value_type().represented_type(), eAlleleIndex ) ;
	EXPECT_FALSE( gt.check_if_requires_ploidy() ) ;
}

// The direct route for single-character alleles must give exactly what the
// general decoding gives, calls and errors alike.
TEST( VcfGenotypeCallTest, DirectRouteAgreesWithGeneralDecodingOnEveryShortCall ) {
	// 17 characters: ten digits, the missing mark, both separators, two signs, a letter and a
	// space. The last four bring in signed numbers and text that does not convert.
	std::string const alphabet = "0123456789./|-+a " ;
	std::vector< std::string > calls = { "" } ;
	// Each round extends just the strings of the previous length, which lie in [begin, end). Round
	// one turns "" into 17 strings, round two turns those into 289, round three into 4913.
	for( std::size_t length = 1, begin = 0; length <= 3; ++length ) {
		// Read before the inner loops, because push_back makes the vector grow while it is being
		// walked. Testing against calls.size() there would never end.
		std::size_t const end = calls.size() ;
		for( std::size_t i = begin; i < end; ++i ) {
			for( char const c: alphabet ) {
				calls.push_back( calls[i] + c ) ;
			}
		}
		// Moves the window on to the strings just added. Left at 0, the shorter strings would be
		// extended again and the list would hold duplicates.
		begin = end ;
	}
	// And the longer odd lengths the direct route also takes, over fewer characters.
	std::vector< std::string > longer = { "" } ;
	// Each round replaces the list with one six times as long, so after five rounds only the
	// strings of length 5 are left: 6^5 = 7776. None of them repeats a string of the first list,
	// whose lengths stop at 3.
	for( int length = 1; length <= 5; ++length ) {
		std::vector< std::string > next ;
		for( std::string const& prefix: longer ) {
			for( char const c: std::string( "019./|" ) ) {
				next.push_back( prefix + c ) ;
			}
		}
		longer.swap( next ) ;
	}
	calls.insert( calls.end(), longer.begin(), longer.end() ) ;
	// 1 + 17 + 289 + 4913 + 7776 = 12996 calls. A slip in either generator would otherwise shrink
	// the comparison unnoticed.
	ASSERT_EQ( calls.size(), 1u + 17u + 17u * 17u + 17u * 17u * 17u + 7776u ) ;

	GenotypeCallVCFEntryType const gt ;
	std::size_t compared = 0 ;
	// The range covers the edges of the allele check: 0 refuses every non-empty call, 2 lets only
	// 0 and 1 through, 10 admits every single digit, and 11 also admits the two-character "10".
	for( std::size_t K = 0; K <= 11; ++K ) {
		for( std::string const& call: calls ) {
			Calls const direct = outcome( [&]( EntriesSetter& s ) { gt.parse( call, K, eUnknownPloidy, s ) ; } ) ;
			Calls const general = outcome( [&]( EntriesSetter& s ) { gt.parse_general( call, K, s ) ; } ) ;
			// A fatal assertion, so the first difference stops the test instead of being reported
			// for thousands of calls.
			ASSERT_EQ( direct, general ) << "K = " << K << ", call \"" << call << "\"" ;
			++compared ;
		}
	}
	// 12 values of K times 12996 calls make 155952 comparisons.
	EXPECT_EQ( compared, 12u * calls.size() ) ;
}

TEST( VcfGenotypeCallTest, ConversionErrorsOfTheReceiverAreReportedAlikeOnBothRoutes ) {
	// Records like its base but throws on an integer value, with the exception type that a failed
	// number conversion uses. The using line keeps the other set_value overloads visible, which
	// declaring one here would hide. A missing value is therefore still recorded.
	struct Refusing: public RecordingEntriesSetter {
		using RecordingEntriesSetter::set_value ;
		void set_value( std::size_t, Integer const ) override { throw string_utils::StringConversionError() ; }
	} ;
	GenotypeCallVCFEntryType const gt ;
	// The first call has single-character alleles only, the second a two-character one. K = 11
	// keeps both 1 and 10 in range, so the error comes from the receiver and not from the range
	// check. The leading "." puts one value before the throw, so the partial sends are compared
	// too.
	for( std::string const call: { "./1", "./10" } ) {
		SCOPED_TRACE( call ) ;
		Refusing direct, general ;
		std::string direct_error, general_error ;
		try { gt.parse( call, 11, 2, direct ) ; } catch( BadArgumentError const& e ) { direct_error = e.get_function() + e.get_arguments() ; }
		try { gt.parse_general( call, 11, general ) ; } catch( BadArgumentError const& e ) { general_error = e.get_function() + e.get_arguments() ; }
		EXPECT_EQ( direct.calls, general.calls ) ;
		EXPECT_EQ( direct_error, general_error ) ;
		// 34 is the length of the expected function name, which cuts off the arguments. If nothing
		// was thrown the text is empty and this fails; together with the equality above, it proves
		// that both routes threw.
		EXPECT_EQ( general_error.substr( 0, 34 ), "ruzerev::vcf::IntegerType::parse()" ) ;
	}
}

// ---- counts of values ----

TEST( VcfEntryTypeTest, GenotypeCountsMatchPascalsTriangleOrAreRefusedWhenTooLarge ) {
	// Made directly instead of through make(), because get_value_count_range() is called on the
	// concrete type.
	OnePerGenotypeVCFEntryType const g( std::shared_ptr< SimpleType const >( SimpleType::create( "Float", "identity" ) ) ) ;
	// The cases of the field's description.
	struct Case { std::size_t K ; uint32_t P ; uint64_t G ; } ;
	// The count is C(P + K - 1, K - 1), so 14 alleles at ploidy 2 give 14 * 15 / 2 = 105. Ploidy 0
	// gives no values, even with no alleles. The large rows lie near the limits: K = 3 with P =
	// 4294967294 gives 2^63 - 2^31, which still fits 64 bits.
	for( Case const& c: std::vector< Case >{
		{ 2, 2, 3 }, { 3, 2, 6 }, { 14, 2, 105 }, { 2, 3, 4 }, { 2, 0, 0 }, { 0, 0, 0 }, { 5, 0, 0 },
		{ 1, 1, 1 }, { 1, 7, 1 }, { 2, 1, 2 },
		{ 2, 4294967294u, 4294967295u },
		{ 3, 4294967294u, 9223372034707292160u },
		{ std::numeric_limits< std::size_t >::max(), 1, std::numeric_limits< uint64_t >::max() }
	} ) {
		SCOPED_TRACE( "K = " + std::to_string( c.K ) + ", P = " + std::to_string( c.P ) ) ;
		// Both ends of the range are equal because this kind of field takes an exact number of
		// values.
		EXPECT_EQ( g.get_value_count_range( c.K, c.P ), ListVCFEntryType::ValueCountRange( c.G, c.G ) ) ;
	}

	// Every (K, P) up to 80: C( P + K - 1, K - 1 ) from Pascal's rule by addition.
	typedef unsigned __int128 Wide ;
	// The largest row used below is 80 + 80 - 1 = 159, so 160 covers it.
	std::size_t const N = 160 ;
	// 2^64, the first value a 64-bit count cannot hold, serves as the mark for "too large".
	// Entries are capped here because the true ones near row 159 would overflow even 128 bits.
	// Capping loses nothing: a sum is at least as large as either term, so whatever builds on a
	// capped entry is capped as well.
	Wide const too_large = Wide( std::numeric_limits< uint64_t >::max() ) + 1 ;
	std::vector< std::vector< Wide > > binomial( N + 1, std::vector< Wide >( N + 1, 0 ) ) ;
	for( std::size_t n = 0; n <= N; ++n ) {
		binomial[n][0] = 1 ;
		for( std::size_t k = 1; k <= n; ++k ) {
			// For k = n the second term is the 0 the table was filled with, which gives the 1 at
			// the end of the row.
			Wide const sum = binomial[n - 1][k - 1] + binomial[n - 1][k] ;
			binomial[n][k] = sum > too_large ? too_large : sum ;
		}
	}
	std::size_t refused = 0 ;
	for( std::size_t K = 2; K <= 80; ++K ) {
		for( uint32_t P = 1; P <= 80; ++P ) {
			// For K = 3 and P = 2 this reads row 4, column 2, which is 6, as in the table of cases
			// above.
			Wide const expected = binomial[ P + K - 1 ][ K - 1 ] ;
			if( expected < too_large ) {
				ASSERT_EQ( g.get_value_count_range( K, P ).first, uint64_t( expected ) ) << K << " " << P ;
			} else {
				++refused ;
				try {
					g.get_value_count_range( K, P ) ;
					FAIL() << "no error for K = " << K << ", P = " << P ;
				} catch( BadArgumentError const& e ) {
					EXPECT_EQ( e.get_function(), "ruzerev::vcf::OnePerGenotypeVCFEntryType::get_value_count_range()" ) ;
					EXPECT_EQ( e.get_arguments(), "number_of_alleles = " + std::to_string( K ) + ", ploidy = " + std::to_string( P ) ) ;
				}
			}
		}
	}
	// Makes sure that the refusing branch was really exercised among the 79 * 80 = 6320 pairs.
	EXPECT_GT( refused, 1000u ) ;

	// Counts that would wrap are refused, never wrapped.
	for( Case const& c: std::vector< Case >{
		{ 4, 4294967294u, 0 }, { std::size_t( 1 ) << 63, 2, 0 }, { std::numeric_limits< std::size_t >::max(), 4294967294u, 0 }
	} ) {
		// The third member of these cases is a filler and is not read. For K = 2^63 and P = 2, for
		// instance, the count K * (K + 1) / 2 is far above 2^64.
		EXPECT_THROW( g.get_value_count_range( c.K, c.P ), BadArgumentError ) << c.K << " " << c.P ;
	}
	try {
		// No alleles with a ploidy above 0 is an error, unlike the { 0, 0 } case above, which
		// counts 0. The arguments text names only the allele number.
		g.get_value_count_range( 0, 2 ) ;
		ADD_FAILURE() << "no error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_arguments(), "number_of_alleles = 0" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
	}
	// The count cannot be worked out without a ploidy, so the unknown mark is refused and not
	// taken as a very large ploidy.
	EXPECT_THROW( g.get_value_count_range( 2, eUnknownPloidy ), BadArgumentError ) ;
}

TEST( VcfEntryTypeTest, ListsAreCountedThenDecodedElementByElement ) {
	struct Case {
		std::string number ;
		std::string type ;
		std::size_t K ;
		uint32_t P ;
		std::string text ;
		Calls expected ;
	} ;
	std::string const U = unknown ;
	// A wrong count is found before the setter is called, so the error stands alone; a bad element
	// fails after "n(...)" and the elements before it. Empty text has no elements, so it suits
	// Number 0, "." and A with one allele, but not Number 1. An empty element between commas does
	// count: String keeps it, Integer refuses it. Only G passes the given ploidy on; the others
	// report it as unknown.
	std::vector< Case > const cases = {
		{ "2", "Integer", 2, eUnknownPloidy, "1,2", { "n(" + U + ",2,2,0)", "0:1", "1:2" } },
		{ "2", "Integer", 2, eUnknownPloidy, ".,5", { "n(" + U + ",2,2,0)", "0:NA", "1:5" } },
		{ "2", "Integer", 2, eUnknownPloidy, "1,,2", { lex_error + "value = \"1,,2\"" } },
		{ "2", "Integer", 2, eUnknownPloidy, "1", { lex_error + "value = \"1\"" } },
		{ "2", "Integer", 2, eUnknownPloidy, "1,x", { "n(" + U + ",2,2,0)", "0:1", integer_error + "value = \"x\"" } },
		{ "2", "Integer", 2, eUnknownPloidy, " .,..", { "n(" + U + ",2,2,0)", integer_error + "value = \" .\"" } },
		{ "0", "Integer", 2, eUnknownPloidy, "", { "n(" + U + ",0,2,0)" } },
		{ "0", "Integer", 2, eUnknownPloidy, "1", { lex_error + "value = \"1\"" } },
		{ "1", "Integer", 2, eUnknownPloidy, "", { lex_error + "value = \"\"" } },
		{ ".", "String", 2, eUnknownPloidy, "1,,2", { "n(" + U + ",3,2,0)", "0:s'1'", "1:s''", "2:s'2'" } },
		{ ".", "Integer", 2, eUnknownPloidy, "1,,2", { "n(" + U + ",3,2,0)", "0:1", integer_error + "value = \"\"" } },
		{ ".", "Float", 2, eUnknownPloidy, "", { "n(" + U + ",0,2,0)" } },
		{ ".", "Float", 2, eUnknownPloidy, ".", { "n(" + U + ",1,2,0)", "0:NA" } },
		{ "A", "Float", 1, eUnknownPloidy, "", { "n(" + U + ",0,2,0)" } },
		{ "A", "Float", 1, eUnknownPloidy, "0.5", { lex_error + "value = \"0.5\"" } },
		{ "A", "Float", 3, eUnknownPloidy, "0.5,.", { "n(" + U + ",2,2,0)", "0:d0.5", "1:NA" } },
		{ "R", "Integer", 3, eUnknownPloidy, "1,2", { lex_error + "value = \"1,2\"" } },
		{ "R", "Integer", 3, eUnknownPloidy, "1,2,3", { "n(" + U + ",3,7,0)", "0:1", "1:2", "2:3" } },
		{ "G", "Float", 2, 2, "0.1,0.8,0.1", { "n(2,3,3,0)", "0:d0.1", "1:d0.8", "2:d0.1" } },
		{ "G", "Float", 2, 1, "0.1,0.9", { "n(1,2,3,0)", "0:d0.1", "1:d0.9" } },
		{ "G", "Float", 2, 2, "0.1,0.9", { lex_error + "value = \"0.1,0.9\"" } },
		{ "G", "Float", 2, 0, "", { "n(0,0,3,0)" } },
		{ "G", "Float", 1, 3, "1", { "n(3,1,3,0)", "0:d1" } },
		{ "1", "Character", 2, eUnknownPloidy, "AB", { "n(" + U + ",1,2,0)", "!ruzerev::vcf::CharacterType::parse()|value = \"AB\"" } },
		{ "1", "Character", 2, eUnknownPloidy, "A", { "n(" + U + ",1,2,0)", "0:s'A'" } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( "Number " + c.number + ", " + c.type + ", K = " + std::to_string( c.K ) + ", text \"" + c.text + "\"" ) ;
		VCFEntryType::UniquePtr const type = make( "X", c.number, c.type ) ;
		EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { type->parse( c.text, c.K, c.P, s ) ; } ), c.expected ) ;
	}
	// K = 105 values of a diploid field over 14 alleles.
	std::string text = "0" ;
	// 14 alleles at ploidy 2 need 14 * 15 / 2 = 105 values: the first "0" and 104 more.
	for( int i = 1; i < 105; ++i ) {
		text += ",0" ;
	}
	EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { make( "X", "G", "Integer" )->parse( text, 14, 2, s ) ; } ).size(), 106u ) ;
	// The right text gives 106 calls, the count and 105 values. One value more leaves a single
	// entry, the error, since nothing was sent.
	EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { make( "X", "G", "Integer" )->parse( text + ",0", 14, 2, s ) ; } ).size(), 1u ) ;
}

TEST( VcfEntryTypeTest, MissingValuesOfEachKind ) {
	struct Case {
		VCFEntryType::UniquePtr type ;
		std::size_t K ;
		uint32_t P ;
		Calls expected ;
	} ;
	// A plain array builds its elements in place, whereas a std::vector filled from a braced list
	// would copy each Case together with the UniquePtr inside it. A missing field sends as many
	// missing values as its count asks for, so Number "." sends none. A genotype call with a known
	// ploidy gives that many missing alleles with order 5, while the text "." gives order 4.
	Case cases[] = {
		{ make( "X", "2", "Integer" ), 2, eUnknownPloidy, { "n(" + unknown + ",2,2,0)", "0:NA", "1:NA" } },
		{ make( "X", ".", "Integer" ), 2, eUnknownPloidy, { "n(" + unknown + ",0,2,0)" } },
		{ make( "X", "A", "Float" ), 3, eUnknownPloidy, { "n(" + unknown + ",2,2,0)", "0:NA", "1:NA" } },
		{ make( "X", "R", "Float" ), 3, eUnknownPloidy, { "n(" + unknown + ",3,7,0)", "0:NA", "1:NA", "2:NA" } },
		{ make( "X", "G", "Float" ), 2, 2, { "n(2,3,3,0)", "0:NA", "1:NA", "2:NA" } },
		{ make( "GP", "G", "Float" ), 2, 1, { "n(1,2,3,1)", "0:NA", "1:NA" } },
		{ make( "GT", "1", "String" ), 2, 2, { "n(2,2,5,2)", "0:NA", "1:NA" } },
		{ make( "GT", "1", "String" ), 2, 1, { "n(1,1,5,2)", "0:NA" } },
		// Without a known ploidy a genotype call is missing as the call "." is.
		{ make( "XG", "1", "Genotype" ), 2, eUnknownPloidy, { "n(1,1,4,2)", "0:NA" } }
	} ;
	for( Case const& c: cases ) {
		// The cases hold no text to name them by, so the first expected call identifies the one
		// that failed.
		SCOPED_TRACE( c.expected[0] ) ;
		EXPECT_EQ( outcome( [&]( EntriesSetter& s ) { c.type->get_missing_value( c.K, c.P, s ) ; } ), c.expected ) ;
	}
	// With no alleles there is no number of alternate alleles to fill, so the count is refused and
	// the setter receives nothing.
	EXPECT_EQ(
		outcome( [&]( EntriesSetter& s ) { make( "X", "A", "Float" )->get_missing_value( 0, eUnknownPloidy, s ) ; } ),
		Calls{ "!ruzerev::vcf::OnePerAlternateAlleleVCFEntryType::get_value_count_range()|number_of_alleles = 0" }
	) ;
}

// ---- building entry types from metadata ----

TEST( VcfEntryTypeTest, CreateChoosesTheTypeByIdTypeAndNumber ) {
	// The enumerators index right_kind below, so their order must stay that of its casts.
	enum Kind { GT, Fixed, Dynamic, PerAlt, PerAllele, PerGenotype } ;
	struct Case {
		std::string id, number, type ;
		Kind kind ;
		std::string value_type ; // display name of the value type
		ValueType represented ;
	} ;
	// The ID is looked at before Type and Number: GP is one value per genotype and of probability
	// type even when declared with Number 3 or Type Integer. Type Genotype makes a genotype call
	// of any other ID, such as XG.
	std::vector< Case > const cases = {
		{ "GT", "1", "String", GT, "Integer", eAlleleIndex },
		{ "GT", ".", "Genotype", GT, "Integer", eAlleleIndex },
		{ "XG", "1", "Genotype", GT, "Integer", eAlleleIndex },
		{ "GP", "G", "Float", PerGenotype, "Probability", eProbability },
		{ "GP", "3", "Float", PerGenotype, "Probability", eProbability },
		{ "GP", ".", "Integer", PerGenotype, "Probability", eProbability },
		{ "DP", "1", "Integer", Fixed, "Integer", eUnspecifiedValue },
		{ "Z", "0", "Integer", Fixed, "Integer", eUnspecifiedValue },
		{ "Z", " 2", "Integer", Fixed, "Integer", eUnspecifiedValue },
		{ "PR", "0", "Flag", Fixed, "Flag", eFlagValue },
		{ "FT", ".", "String", Dynamic, "String", eUnspecifiedValue },
		{ "AF", "A", "Float", PerAlt, "Float", eUnspecifiedValue },
		{ "AD", "R", "Integer", PerAllele, "Integer", eUnspecifiedValue },
		{ "PL", "G", "Integer", PerGenotype, "Integer", eUnspecifiedValue },
		{ "C", "1", "Character", Fixed, "Character", eUnspecifiedValue }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.id + " " + c.number + " " + c.type ) ;
		VCFEntryType::UniquePtr const type = make( c.id, c.number, c.type ) ;
		VCFEntryType const* const t = type.get() ;
		// One cast per enumerator, in the same order. Only the entry picked by the case is
		// checked; the others are not required to be false.
		bool const right_kind[] = {
			dynamic_cast< GenotypeCallVCFEntryType const* >( t ) != nullptr,
			dynamic_cast< FixedNumberVCFEntryType const* >( t ) != nullptr,
			dynamic_cast< DynamicNumberVCFEntryType const* >( t ) != nullptr,
			dynamic_cast< OnePerAlternateAlleleVCFEntryType const* >( t ) != nullptr,
			dynamic_cast< OnePerAlleleVCFEntryType const* >( t ) != nullptr,
			dynamic_cast< OnePerGenotypeVCFEntryType const* >( t ) != nullptr
		} ;
		EXPECT_TRUE( right_kind[ c.kind ] ) ;
		EXPECT_EQ( t->get_value_type().to_string(), c.value_type ) ;
		EXPECT_EQ( t->get_value_type().represented_type(), c.represented ) ;
		// Of these kinds, only the one-per-genotype fields need the caller to supply a ploidy
		// before decoding.
		EXPECT_EQ( t->check_if_requires_ploidy(), c.kind == PerGenotype ) ;
	}
	// A count of 0 is a list that must stay empty; " 2" is read as 2.
	EXPECT_EQ( dynamic_cast< ListVCFEntryType const& >( *make( "Z", "0", "Integer" ) ).get_value_count_range( 2, 2 ), ListVCFEntryType::ValueCountRange( 0, 0 ) ) ;
	EXPECT_EQ( dynamic_cast< ListVCFEntryType const& >( *make( "Z", " 2", "Integer" ) ).get_value_count_range( 2, 2 ), ListVCFEntryType::ValueCountRange( 2, 2 ) ) ;
}

TEST( VcfEntryTypeTest, CreateRefusesSpecsItCannotUse ) {
	struct Case {
		VCFEntryType::Spec spec ;
		std::string arguments ;
		std::string message ;
	} ;
	std::string const gt_message = "\"Number\" of GT field must be encoded as . or 1 in metadata." ;
	std::string const gp_message = "\"Number\" of GP field must be encoded as ., G, or a number in metadata (ideally G)." ;
	// None of these specs has a Description, and no message asks for one: ID, Number and Type are
	// the keys that must be there. XG with Number 2 gets the message worded for GT because its
	// Type sends it through the same check.
	std::vector< Case > const cases = {
		{ { { "Number", "1" }, { "Type", "Integer" } }, "spec", "a field must be declared with ID, Number and Type" },
		{ { { "ID", "X" }, { "Type", "Integer" } }, "spec", "a field must be declared with ID, Number and Type" },
		{ { { "ID", "X" }, { "Number", "1" } }, "spec", "a field must be declared with ID, Number and Type" },
		{ { { "ID", "GT" }, { "Number", "2" }, { "Type", "String" } }, "Number=2", gt_message },
		{ { { "ID", "GT" }, { "Number", "G" }, { "Type", "Genotype" } }, "Number=G", gt_message },
		{ { { "ID", "XG" }, { "Number", "2" }, { "Type", "Genotype" } }, "Number=2", gt_message },
		{ { { "ID", "GT" }, { "Number", "1" }, { "Type", "Integer" } }, "Type=Integer", "a genotype field must have Type String" },
		{ { { "ID", "GP" }, { "Number", "R" }, { "Type", "Float" } }, "Number=R", gp_message },
		{ { { "ID", "GP" }, { "Number", "A" }, { "Type", "Float" } }, "Number=A", gp_message },
		{ { { "ID", "GP" }, { "Number", "G" }, { "Type", "String" } }, "Type=String", "GP must have Type Float" },
		// A count that does not convert ("-0" passes a check of the number's
		// value, not of its digits).
		{ { { "ID", "X" }, { "Number", "-0" }, { "Type", "Integer" } }, "Number=-0", "Number must be a whole number from 0 up, \".\", \"A\", \"R\" or \"G\"" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.arguments + " " + c.message ) ;
		try {
			VCFEntryType::create( c.spec ) ;
			// Not fatal, so the remaining cases still run after one that wrongly succeeds.
			ADD_FAILURE() << "no error" ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "ruzerev::vcf::VCFEntryType::create()" ) ;
			EXPECT_EQ( e.get_arguments(), c.arguments ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
	// The value type's error passes out as it is.
	try {
		make( "X", "1", "Number" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::vcf::types::SimpleType::create()" ) ;
		EXPECT_EQ( e.get_arguments(), "spec = \"Number\"" ) ;
		EXPECT_EQ( e.get_message(), "Type must be Integer, Float, Character, String or Flag" ) ;
	}
	// The number may have a space before it, as " 2" in the previous test shows, but not after it.
	for( std::string const number: { "x", "-1", "1.5", "", "2 " } ) {
		EXPECT_THROW( make( "X", number, "Integer" ), BadArgumentError ) << number ;
	}
}

TEST( VcfEntryTypeTest, EntryTypesOfAFileSection ) {
	std::ifstream in( std::string( TALIVEN_TEST_DATA_DIR ) + "/vcf/bcftools_view.vcf", std::ios::binary ) ;
	StrictMetadataParser const parser( "bcftools_view.vcf", in ) ;
	EntryTypeMap const format = get_entry_types( parser.get_metadata(), "FORMAT" ) ;
	// Fatal on purpose: the iterator below is advanced twice and dereferenced, which needs three
	// entries.
	ASSERT_EQ( format.size(), 3u ) ;
	// The walk relies on the map giving its keys in sorted order, DP, GP, GT, whatever their order
	// in the file.
	auto i = format.begin() ;
	EXPECT_EQ( i->first, "DP" ) ;
	EXPECT_TRUE( dynamic_cast< FixedNumberVCFEntryType const* >( i->second.get() ) ) ;
	EXPECT_EQ( ( ++i )->first, "GP" ) ;
	EXPECT_TRUE( dynamic_cast< OnePerGenotypeVCFEntryType const* >( i->second.get() ) ) ;
	EXPECT_EQ( ( ++i )->first, "GT" ) ;
	EXPECT_TRUE( dynamic_cast< GenotypeCallVCFEntryType const* >( i->second.get() ) ) ;
	EntryTypeMap const info = get_entry_types( parser.get_metadata(), "INFO" ) ;
	ASSERT_EQ( info.size(), 2u ) ;
	EXPECT_TRUE( dynamic_cast< OnePerAlternateAlleleVCFEntryType const* >( info.at( "AF" ).get() ) ) ;
	// A section that the metadata does not have gives an empty map and no error.
	EXPECT_TRUE( get_entry_types( parser.get_metadata(), "NOSUCH" ).empty() ) ;

	// A copy, so that the parser's own metadata stays as read and can be taken afresh for the next
	// case.
	MetadataParser::Metadata metadata = parser.get_metadata() ;
	// The second DP differs in Number and Type. It is still a duplicate, because fields are told
	// apart by ID alone.
	metadata.insert( { "FORMAT", { { "ID", "DP" }, { "Number", "2" }, { "Type", "Float" }, { "Description", "again" } } } ) ;
	try {
		get_entry_types( metadata, "FORMAT" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( DuplicateKeyError const& e ) {
		EXPECT_EQ( e.get_source(), "result of ruzerev::vcf::get_entry_types" ) ;
		EXPECT_EQ( e.get_key(), "FORMAT field ID=\"DP\"" ) ;
	}
	// Starts again from the file's metadata, without the duplicate added above.
	metadata = parser.get_metadata() ;
	metadata.insert( { "INFO", { { "Number", "2" }, { "Type", "Float" }, { "Description", "no id" } } } ) ;
	try {
		// A declaration without an ID is refused by get_specs(), so the error names that function
		// and "metadata", not create() and "spec" as when create() is called directly.
		get_entry_types( metadata, "INFO" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::vcf::get_specs()" ) ;
		EXPECT_EQ( e.get_arguments(), "metadata" ) ;
	}
}
