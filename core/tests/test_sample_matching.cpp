// What a genotype file's sample names stand for among a sample file's
// identifiers: a match counts only where it is unique both ways, and a name
// may hold a family identifier and "_" before the identifier (FID_IID), with
// "_" inside either part.

#include <cstddef>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "context/sample_matching.hpp"

using core::impl::SampleIdentifierIndex ;
using core::impl::SampleNameForm ;
using core::impl::SampleNameMatch ;

namespace {
	std::size_t const unmatched = SampleNameMatch::unmatched ;
	std::size_t const ambiguous = SampleNameMatch::ambiguous ;
}

TEST( SampleMatching, NamesStandForIdentifiersOnlyWhereUnique ) {
	struct Case {
		char const* name ;
		std::vector< std::string > identifiers ;
		std::vector< std::string > names ;
		SampleNameForm form ;
		std::vector< std::size_t > expected ;
		std::size_t shared ;
	} const cases[] = {
		{ "as they are, in order", { "a", "b", "c" }, { "a", "b", "c" }, SampleNameForm::as_is, { 0, 1, 2 }, 3 },
		{ "as they are, reversed, one unknown", { "a", "b", "c" }, { "c", "x", "a" }, SampleNameForm::as_is, { 2, unmatched, 0 }, 2 },
		// FID_IID as plink2 and plink 1.9 write it, most FID equal to the IID.
		{ "after a family", { "S1", "S2", "S10" }, { "S1_S1", "S2_S2", "fam10_S10" }, SampleNameForm::after_family, { 0, 1, 2 }, 3 },
		{ "plink 1.9's 0 family", { "per0", "per1" }, { "0_per0", "0_per1" }, SampleNameForm::after_family, { 0, 1 }, 2 },
		// "_" inside the family or the individual identifier.
		{ "underscores inside", { "a_b", "c" }, { "f_g_a_b", "x_y_c" }, SampleNameForm::after_family, { 0, 1 }, 2 },
		// "f_a_b" could be family "f_a" with "b", or "f" with "a_b".
		{ "two identifiers at the end of one name", { "a_b", "b", "z" }, { "f_a_b", "g_z" }, SampleNameForm::after_family, { ambiguous, 2 }, 2 },
		// The name that could be two makes the one it shares ambiguous too.
		{ "a candidate another name claims", { "a_b", "b" }, { "f_a_b", "g_b" }, SampleNameForm::after_family, { ambiguous, ambiguous }, 2 },
		// Two families' sample "1" against a column that holds "1" once.
		{ "two names for one identifier", { "1", "2" }, { "A_1", "B_1" }, SampleNameForm::after_family, { ambiguous, ambiguous }, 2 },
		// Neither an empty family nor an empty identifier, nor the name itself.
		{ "no empty part", { "a", "b_" }, { "_a", "b_", "a" }, SampleNameForm::after_family, { unmatched, unmatched, unmatched }, 0 },
		{ "no family", { "a", "b" }, { "a", "b" }, SampleNameForm::after_family, { unmatched, unmatched }, 0 },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		SampleIdentifierIndex const index( c.identifiers ) ;
		ASSERT_FALSE( index.repeats() ) ;
		SampleNameMatch const match = index.match( c.names, c.form ) ;
		EXPECT_EQ( match.identifier_of, c.expected ) ;
		EXPECT_EQ( match.shared, c.shared ) ;
	}
}

TEST( SampleMatching, FirstOutOfPlaceAndRepeats ) {
	std::vector< std::string > const identifiers = { "f1_1", "f1_2", "f2_1", "f2_2" } ;
	SampleIdentifierIndex const index( identifiers ) ;
	// The first and the last position are checked as any other.
	EXPECT_EQ( index.match( { "f1_1", "f1_2", "f2_1", "f2_2" }, SampleNameForm::as_is ).first_out_of_place(), SampleNameMatch::npos ) ;
	EXPECT_EQ( index.match( { "f2_1", "f1_2", "f1_1", "f2_2" }, SampleNameForm::as_is ).first_out_of_place(), 0u ) ;
	EXPECT_EQ( index.match( { "f1_1", "f1_2", "f2_1", "x" }, SampleNameForm::as_is ).first_out_of_place(), 3u ) ;
	EXPECT_TRUE( index.match( { "f2_2", "f2_1" }, SampleNameForm::as_is ).every_name_matched() ) ;
	EXPECT_FALSE( index.match( { "f2_2", "x" }, SampleNameForm::as_is ).every_name_matched() ) ;

	// A pedigree's individual identifiers repeat across families.
	std::vector< std::string > const iid = { "1", "2", "1", "2" } ;
	EXPECT_TRUE( SampleIdentifierIndex( iid ).repeats() ) ;
	EXPECT_TRUE( core::impl::has_repeated_value( iid ) ) ;
	EXPECT_FALSE( core::impl::has_repeated_value( identifiers ) ) ;
	EXPECT_FALSE( core::impl::has_repeated_value( {} ) ) ;
}

// The test that allocates nothing, which finds where a match may be the
// identity: each name is its own position's identifier, as it is or after
// a family of at least one character and "_".
TEST( SampleMatching, NamesInPlace ) {
	using core::impl::names_hold_identifiers_in_place ;
	std::vector< std::string > const ids = { "S1", "S2" } ;
	EXPECT_TRUE( names_hold_identifiers_in_place( { "S1", "S2" }, ids, SampleNameForm::as_is ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "S2", "S1" }, ids, SampleNameForm::as_is ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "S1" }, ids, SampleNameForm::as_is ) ) ;
	EXPECT_TRUE( names_hold_identifiers_in_place( { "f_S1", "a_b_S2" }, ids, SampleNameForm::after_family ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "f_S1", "S2" }, ids, SampleNameForm::after_family ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "f_S1", "_S2" }, ids, SampleNameForm::after_family ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "f_S1", "fS2" }, ids, SampleNameForm::after_family ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "f_S1", "f_xS2" }, ids, SampleNameForm::after_family ) ) ;
	EXPECT_FALSE( names_hold_identifiers_in_place( { "f_S2", "f_S1" }, ids, SampleNameForm::after_family ) ) ;
}
