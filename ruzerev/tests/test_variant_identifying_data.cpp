/*
 * Checks how a variant keeps its identifiers, position and alleles, how variants are ordered, and
 * how positions shared by several cohorts are found. Most tests build variants through make(),
 * read slices back as strings and compare whole lists, so that order and empty items count. Two
 * orders are tested: the variant's own operator<, and CompareFields, which compares by a list of
 * field names in the order given. The last tests pass lists of indices into each cohort and expect
 * parallel lists of matching indices back.
 */
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::BadArgumentError ;
using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::VariantIdentifyingData ;
using ruzerev::string_utils::slice ;
using ruzerev::string_utils::to_string ;
typedef VariantIdentifyingData::CompareFields CompareFields ;
typedef std::vector< std::string > Strings ;

namespace {
	GenomePosition pos( char const* chromosome, uint32_t position ) {
		return GenomePosition( Chromosome( chromosome ), position ) ;
	}

	// Copies each slice into a string of its own, so that expectations compare text and the result
	// does not depend on the variant whose text the slices refer to.
	Strings strings( std::vector< slice > const& slices ) {
		return Strings( slices.begin(), slices.end() ) ;
	}

	Strings ids( VariantIdentifyingData const& v ) {
		return strings( v.get_identifiers() ) ;
	}

	Strings alleles( VariantIdentifyingData const& v ) {
		return strings( v.get_alleles() ) ;
	}

	// rsid at chromosome:position with the given alleles and further identifiers.
	VariantIdentifyingData make(
		std::string const& rsid, GenomePosition const& position,
		Strings const& allele_list, Strings const& further = Strings()
	) {
		// Starting from an identifier alone lets a test choose any number of alleles, including
		// none, where the constructors that take alleles supply two. Further identifiers go
		// through add_identifier, so its rules apply here too: an empty one throws, and a repeat
		// among them is dropped.
		VariantIdentifyingData result( rsid ) ;
		result.set_position( position ) ;
		for( auto const& allele: allele_list ) {
			result.add_allele( allele ) ;
		}
		for( auto const& id: further ) {
			result.add_identifier( id ) ;
		}
		return result ;
	}
}

// ---- construction and accessors ----

TEST( VariantIdentifyingDataBuild, DefaultValue ) {
	// The placeholder name counts as one identifier, so the identifier count is 1 while the allele
	// count is 0. Printing needs a first allele, which is why to_string throws on a default
	// variant.
	VariantIdentifyingData const v ;
	EXPECT_EQ( std::string( v.get_primary_id() ), "(unknown variant)" ) ;
	EXPECT_EQ( v.number_of_identifiers(), 1u ) ;
	EXPECT_EQ( v.number_of_alleles(), 0u ) ;
	EXPECT_TRUE( v.get_position().chromosome().is_missing() ) ;
	EXPECT_EQ( v.get_position().position(), 0u ) ;
	EXPECT_THROW( to_string( v ), BadArgumentError ) ;
	EXPECT_THROW( v.get_allele( 0 ), BadArgumentError ) ;
}

TEST( VariantIdentifyingDataBuild, Constructors ) {
	VariantIdentifyingData const four( "rs1", pos( "1", 100 ), "A", "G" ) ;
	EXPECT_EQ( ids( four ), Strings( { "rs1" } ) ) ;
	EXPECT_EQ( alleles( four ), Strings( { "A", "G" } ) ) ;
	EXPECT_EQ( four.get_position(), pos( "1", 100 ) ) ;

	// The first argument is the further identifier and the second the primary one, so the stored
	// order is the reverse of the argument order. An empty allele is kept as an allele.
	VariantIdentifyingData const five( "snp1", "rs1", pos( "1", 100 ), "AT", "" ) ;
	EXPECT_EQ( std::string( five.get_primary_id() ), "rs1" ) ;
	EXPECT_EQ( ids( five ), Strings( { "rs1", "snp1" } ) ) ;
	EXPECT_EQ( alleles( five ), Strings( { "AT", "" } ) ) ;

	// A further identifier equal to the primary one is stored as well, so the list holds rs1
	// twice.
	VariantIdentifyingData const same( "rs1", "rs1", pos( "1", 100 ), "A", "G" ) ;
	EXPECT_EQ( ids( same ), Strings( { "rs1", "rs1" } ) ) ;

	// An empty first argument adds no identifier, which makes this variant equal to the one built
	// with four arguments. Through add_identifier an empty string throws instead.
	VariantIdentifyingData const no_snpid( "", "rs1", pos( "1", 100 ), "A", "G" ) ;
	EXPECT_EQ( ids( no_snpid ), Strings( { "rs1" } ) ) ;
	EXPECT_EQ( no_snpid, four ) ;

	VariantIdentifyingData const id_only( "rs9" ) ;
	EXPECT_EQ( ids( id_only ), Strings( { "rs9" } ) ) ;
	EXPECT_EQ( id_only.number_of_alleles(), 0u ) ;
	EXPECT_TRUE( id_only.get_position().chromosome().is_missing() ) ;
}

TEST( VariantIdentifyingDataBuild, AddIdentifier ) {
	VariantIdentifyingData v( "rs1", pos( "1", 100 ), "A", "G" ) ;
	v.add_identifier( "a" ) ;
	v.add_identifier( "b" ) ;
	v.add_identifier( "a" ) ;   // already present: no change
	EXPECT_EQ( ids( v ), Strings( { "rs1", "a", "b" } ) ) ;
	v.add_identifier( "rs1" ) ; // the primary id is not compared
	EXPECT_EQ( ids( v ), Strings( { "rs1", "a", "b", "rs1" } ) ) ;

	// The copy shows that a refused identifier leaves the variant exactly as it was, so a caller
	// can catch the error and go on using it.
	VariantIdentifyingData const before = v ;
	EXPECT_THROW( v.add_identifier( "" ), BadArgumentError ) ;
	EXPECT_EQ( v, before ) ;

	// A tab inside an identifier splits it into two.
	VariantIdentifyingData w( "rs2" ) ;
	w.add_identifier( "x\ty" ) ;
	EXPECT_EQ( ids( w ), Strings( { "rs2", "x", "y" } ) ) ;
	EXPECT_EQ( w.number_of_identifiers(), 3u ) ;
}

TEST( VariantIdentifyingDataBuild, AllelesStayBeforeIdentifiers ) {
	// Alternating the calls makes alleles arrive when identifiers are already present, and the
	// other way round. Both lists must still come back whole and in the order of their own
	// additions.
	VariantIdentifyingData v( "rs1" ) ;
	v.add_identifier( "snpA" ) ;
	v.add_allele( "C" ) ;
	v.add_identifier( "snpB" ) ;
	v.add_allele( "TT" ) ;
	v.add_allele( "" ) ;
	EXPECT_EQ( alleles( v ), Strings( { "C", "TT", "" } ) ) ;
	EXPECT_EQ( ids( v ), Strings( { "rs1", "snpA", "snpB" } ) ) ;
	// The third allele is empty but still gets its separator, hence the slash at the end. In the
	// next call the 1 is the index of the first allele to join, so "TT" and "" give "TT,".
	EXPECT_EQ( v.get_alleles_as_string( "/" ), "C/TT/" ) ;
	EXPECT_EQ( v.get_alleles_as_string( ",", 1 ), "TT," ) ;
	EXPECT_EQ( strings( v.get_alleles( 1, 2 ) ), Strings( { "TT" } ) ) ;
	// The end of a range is cut back to the number of alleles, so 2 to 100 yields just the allele
	// at index 2. A start beyond the end gives an empty list, whereas get_allele with an index
	// that is too large throws.
	EXPECT_EQ( strings( v.get_alleles( 2, 100 ) ), Strings( { "" } ) ) ;
	EXPECT_EQ( strings( v.get_alleles( 5 ) ), Strings() ) ;
	EXPECT_THROW( v.get_allele( 3 ), BadArgumentError ) ;

	// Parts of the variant's own text can be added back safely.
	v.add_allele( v.get_identifiers()[1] ) ;
	// The argument is a slice of the text that this call extends. The new identifier must be the
	// old allele "C" even if the text moves while it grows.
	v.add_identifier( v.get_allele( 0 ) ) ;
	EXPECT_EQ( alleles( v ), Strings( { "C", "TT", "", "snpA" } ) ) ;
	EXPECT_EQ( ids( v ), Strings( { "rs1", "snpA", "snpB", "C" } ) ) ;
}

TEST( VariantIdentifyingDataBuild, SetPrimaryIdKeepsEverythingElse ) {
	// The replacements for rs1 are longer, shorter, empty and of equal length, so whatever follows
	// the primary id must survive a shift in either direction and no shift at all. An empty
	// primary id is accepted here, unlike an empty further identifier.
	for( std::string const id: { "a_much_longer_identifier_than_before", "r", "" , "rs1" } ) {
		VariantIdentifyingData v( "snp1", "rs1", pos( "2", 7 ), "A", "GG" ) ;
		v.add_identifier( "snp2" ) ;
		v.add_allele( "T" ) ;
		v.set_primary_id( id ) ;
		EXPECT_EQ( std::string( v.get_primary_id() ), id ) ;
		EXPECT_EQ( alleles( v ), Strings( { "A", "GG", "T" } ) ) << id ;
		EXPECT_EQ( ids( v ), Strings( { id, "snp1", "snp2" } ) ) << id ;
		EXPECT_EQ( v.get_position(), pos( "2", 7 ) ) ;
	}
	// From a slice of its own text.
	VariantIdentifyingData v( "snp1", "rs1", pos( "2", 7 ), "A", "GG" ) ;
	// The new id is a slice of the allele "GG" in the same variant. It has to be read before the
	// text around it changes, and the allele must remain in place afterwards.
	v.set_primary_id( v.get_allele( 1 ) ) ;
	EXPECT_EQ( ids( v ), Strings( { "GG", "snp1" } ) ) ;
	EXPECT_EQ( alleles( v ), Strings( { "A", "GG" } ) ) ;
}

TEST( VariantIdentifyingDataBuild, SetPosition ) {
	VariantIdentifyingData v( "rs1", pos( "1", 100 ), "A", "G" ) ;
	v.set_position( pos( "chr3", 5 ) ) ;
	EXPECT_EQ( v.get_position(), pos( "chr3", 5 ) ) ;
	EXPECT_EQ( alleles( v ), Strings( { "A", "G" } ) ) ;
}

TEST( VariantIdentifyingDataBuild, IdentifierRanges ) {
	VariantIdentifyingData const v = make( "rs1", pos( "1", 1 ), { "A" }, { "a", "b", "c" } ) ;
	EXPECT_EQ( v.number_of_identifiers(), 4u ) ;
	// Index 0 is the primary id, so starting at 1 gives the further identifiers alone. Ranges
	// exclude their end: 1 to 3 yields "a" and "b", and 2 to 2 yields nothing. A start equal to
	// the count is allowed and gives an empty list.
	EXPECT_EQ( strings( v.get_identifiers( 1 ) ), Strings( { "a", "b", "c" } ) ) ;
	EXPECT_EQ( strings( v.get_identifiers( 1, 3 ) ), Strings( { "a", "b" } ) ) ;
	EXPECT_EQ( strings( v.get_identifiers( 0, 1 ) ), Strings( { "rs1" } ) ) ;
	EXPECT_EQ( strings( v.get_identifiers( 2, 2 ) ), Strings() ) ;
	EXPECT_EQ( strings( v.get_identifiers( 4 ) ), Strings() ) ;
	Strings seen ;
	// In this form the callback comes first and the start index second; index 3 is the last of the
	// four identifiers.
	v.get_identifiers( [&seen]( slice const& id ) { seen.push_back( id ) ; }, 3 ) ;
	EXPECT_EQ( seen, Strings( { "c" } ) ) ;
	// An empty piece between two tabs is an identifier too.
	VariantIdentifyingData w( "rs1" ) ;
	// An empty identifier can enter this way although add_identifier refuses an empty string, so
	// code that reads identifiers has to cope with one.
	w.add_identifier( "x\t\ty" ) ;
	EXPECT_EQ( ids( w ), Strings( { "rs1", "x", "", "y" } ) ) ;
}

// ---- printing, equality, order ----

TEST( VariantIdentifyingDataPrint, Layout ) {
	// The brackets appear only when there are further identifiers. The first allele stands alone
	// and the rest are joined by commas.
	EXPECT_EQ( to_string( make( "rs1", pos( "1", 100 ), { "A", "G", "T" }, { "a", "b" } ) ), "rs1 [a,b] 1 100 A G,T" ) ;
	EXPECT_EQ( to_string( make( "rs1", pos( "1", 100 ), { "A", "G" } ) ), "rs1 1 100 A G" ) ;
	// With a single allele the space before the list of other alleles remains, so the text ends in
	// a blank. Code that splits this line on spaces has to expect an empty last field.
	EXPECT_EQ( to_string( make( "rs1", GenomePosition(), { "A" } ) ), "rs1 NA 0 A " ) ;
	EXPECT_EQ( to_string( make( "rs1", pos( "X", 4294967295u ), { "A", "C" }, { "s" } ) ), "rs1 [s] X 4294967295 A C" ) ;
	EXPECT_THROW( to_string( make( "rs1", pos( "1", 1 ), {}, { "a" } ) ), BadArgumentError ) ;
}

TEST( VariantIdentifyingDataCompare, InequalityCountsStoredOrder ) {
	VariantIdentifyingData const base = make( "rs1", pos( "1", 100 ), { "A", "G" }, { "a", "b" } ) ;
	EXPECT_FALSE( base != make( "rs1", pos( "1", 100 ), { "A", "G" }, { "a", "b" } ) ) ;
	// Each row departs from base in one respect. The "AG" row has the same letters as "A" and "G"
	// together, so it differs only if the boundaries between alleles are compared too.
	std::vector< VariantIdentifyingData > const different = {
		make( "rs1", pos( "1", 100 ), { "A", "G" }, { "b", "a" } ),
		make( "rs1", pos( "1", 100 ), { "G", "A" }, { "a", "b" } ),
		make( "rs1", pos( "chr1", 100 ), { "A", "G" }, { "a", "b" } ),
		make( "rs1", pos( "1", 101 ), { "A", "G" }, { "a", "b" } ),
		make( "rs2", pos( "1", 100 ), { "A", "G" }, { "a", "b" } ),
		make( "rs1", pos( "1", 100 ), { "AG" }, { "a", "b" } ),       // same text, different split
		make( "rs1", pos( "1", 100 ), { "A", "G" }, { "a" } )
	} ;
	for( std::size_t i = 0; i < different.size(); ++i ) {
		EXPECT_TRUE( base != different[i] ) << i ;
	}
}

TEST( VariantIdentifyingDataCompare, OrderByPositionIdAllelesThenFurtherIds ) {
	// Strictly ascending.
	std::vector< VariantIdentifyingData > const ascending = {
		make( "rs9", pos( "2", 5 ), { "T", "T" } ),
		make( "rs1", pos( "10", 1 ), { "T", "T" } ),
		make( "rs1", pos( "10", 2 ), { "A", "C" } ),
		make( "rs2", pos( "10", 2 ), { "A", "C" } ),
		make( "rs2", pos( "10", 2 ), { "C", "A" } ),
		make( "rs2", pos( "10", 2 ), { "C", "G" } ),
		make( "rs2", pos( "10", 2 ), { "C", "G" }, { "a" } ),
		make( "rs2", pos( "10", 2 ), { "C", "G" }, { "a", "b" } ),
		make( "rs2", pos( "10", 2 ), { "C", "G" }, { "b" } ),
		make( "rs0", GenomePosition( Chromosome(), 0 ), { "A", "A" } )
	} ;
	// Position decides first, so rs9 at 2:5 comes before rs1 at 10:1, and a missing chromosome
	// sorts last even with the lowest id. Further identifiers compare as lists: none, then {a},
	// then {a,b}, then {b}.
	for( std::size_t i = 0; i < ascending.size(); ++i ) {
		for( std::size_t j = 0; j < ascending.size(); ++j ) {
			EXPECT_EQ( ascending[i] < ascending[j], i < j ) << i << "," << j ;
		}
	}
	// Alleles from the third on are not compared.
	VariantIdentifyingData const a = make( "rs1", pos( "1", 1 ), { "A", "C", "G" } ) ;
	VariantIdentifyingData const b = make( "rs1", pos( "1", 1 ), { "A", "C", "T" } ) ;
	// As neither variant comes before the other, a std::set with the default order would keep just
	// one of the two, although their third alleles differ.
	EXPECT_FALSE( a < b ) ;
	EXPECT_FALSE( b < a ) ;
	// Ties up to the alleles need two alleles on each side.
	EXPECT_THROW( make( "rs1", pos( "1", 1 ), { "A" } ) < a, BadArgumentError ) ;
	// Position 0 against position 1 settles the order before the alleles are reached, so the
	// single allele does no harm. Whether a comparison throws thus depends on both variants, not
	// on one of them alone.
	EXPECT_NO_THROW( make( "rs1", pos( "1", 0 ), { "A" } ) < a ) ;
}

// ---- CompareFields ----

TEST( CompareFieldsParse, NamesCaseAndSpacing ) {
	struct Case { char const* text ; std::vector< int > codes ; char const* summary ; } ;
	// The codes come back in the order of the text, not sorted, and a repeated name stays
	// repeated. Blanks around a name and its letter case are ignored, and the summary shows the
	// cleaned names.
	Case const cases[] = {
		{ " Position , RSID ", { 4, 2 }, "comparing position,rsid" },
		{ "position,rsid", { 4, 2 }, "comparing position,rsid" },
		{ "position,rsid,ids,alleles", { 4, 2, 1, 8 }, "comparing position,rsid,ids,alleles" },
		{ "\tSNPID\r\n", { 16 }, "comparing snpid" },
		{ "alleles,alleles", { 8, 8 }, "comparing alleles,alleles" }
	} ;
	for( auto const& c: cases ) {
		CompareFields const compare( c.text, false ) ;
		EXPECT_EQ( compare.get_fields(), c.codes ) << c.text ;
		EXPECT_EQ( compare.get_summary(), c.summary ) << c.text ;
		CompareFields const copy( compare ) ;
		EXPECT_EQ( copy.get_summary(), c.summary ) ;
	}
	// An empty item is an error wherever it stands: at the start, in the middle, at the end or as
	// the whole text. One bad name makes the whole list invalid.
	for( char const* bad: { "", "  ", "chromosome", "position,,rsid", "position,", ",rsid", "pos", "position rsid", "position;rsid" } ) {
		EXPECT_THROW( CompareFields( bad, true ), BadArgumentError ) << '"' << bad << '"' ;
	}
}

TEST( CompareFieldsOrder, FieldByField ) {
	struct Case { char const* fields ; VariantIdentifyingData a ; VariantIdentifyingData b ; int expected ; } ;
	// expected: -1 a before b, 1 b before a, 0 equivalent.
	Case const cases[] = {
		{ "ids", make( "rs1", pos( "1", 1 ), { "A", "C" } ), make( "rs1", pos( "1", 1 ), { "A", "C" }, { "x" } ), -1 },
		{ "ids", make( "rs1", pos( "1", 1 ), { "A", "C" }, { "x" } ), make( "rs1", pos( "1", 1 ), { "A", "C" }, { "y" } ), -1 },
		{ "ids", make( "rs2", pos( "1", 1 ), { "A", "C" } ), make( "rs1", pos( "1", 1 ), { "A", "C" }, { "y" } ), 1 },
		{ "ids", make( "rs1", pos( "1", 1 ), { "A", "C" } ), make( "rs1", pos( "2", 9 ), { "G", "T" } ), 0 },
		{ "snpid", make( "rs9", pos( "1", 1 ), { "A" }, { "a" } ), make( "rs1", pos( "1", 1 ), { "A" }, { "b" } ), -1 },
		{ "snpid", make( "rs9", pos( "1", 1 ), { "A" } ), make( "rs1", pos( "1", 1 ), { "A" }, { "b" } ), -1 },
		{ "snpid", make( "rs9", pos( "1", 1 ), { "A" }, { "b" } ), make( "rs1", pos( "1", 1 ), { "A" }, { "b" } ), 0 },
		{ "rsid", make( "rs1", pos( "2", 1 ), { "A" } ), make( "rs2", pos( "1", 1 ), { "A" } ), -1 },
		{ "position", make( "rs9", pos( "2", 1 ), { "A" } ), make( "rs1", pos( "10", 1 ), { "A" } ), -1 },
		{ "position", make( "rs9", pos( "1", 1 ), { "A" } ), make( "rs1", pos( "chr1", 1 ), { "A" } ), -1 },
		{ "alleles", make( "rs9", pos( "1", 1 ), { "A", "G" } ), make( "rs1", pos( "1", 1 ), { "A", "T" } ), -1 },
		{ "alleles", make( "rs9", pos( "1", 1 ), { "A", "G", "C" } ), make( "rs1", pos( "1", 1 ), { "A", "G" } ), 0 },
		{ "position,rsid", make( "rs9", pos( "1", 1 ), { "A" } ), make( "rs1", pos( "1", 2 ), { "A" } ), -1 },
		{ "rsid,position", make( "rs9", pos( "1", 1 ), { "A" } ), make( "rs1", pos( "1", 2 ), { "A" } ), 1 },
		{ "position,alleles", make( "rs9", pos( "1", 1 ), { "A", "C" } ), make( "rs1", pos( "1", 1 ), { "A", "C" } ), 0 }
	} ;
	// The table shows that the listed order of fields matters. For rs9 at 1:1 and rs1 at 1:2,
	// "position,rsid" puts rs9 first because 1 is below 2, while "rsid,position" puts rs1 first.
	// Rows with 0 differ in fields or parts that are not compared, such as a third allele. Under
	// "snpid" a variant without further identifiers comes before one that has some.
	for( std::size_t i = 0; i < sizeof( cases ) / sizeof( Case ); ++i ) {
		Case const& c = cases[i] ;
		CompareFields const compare( c.fields, false ) ;
		// Both directions are needed to tell equivalent from greater. An expected 0 requires both
		// calls to return false, while 1 requires the second to return true.
		EXPECT_EQ( compare( c.a, c.b ), c.expected < 0 ) << i ;
		EXPECT_EQ( compare( c.b, c.a ), c.expected > 0 ) << i ;
	}
	// Alleles need two on each side.
	EXPECT_THROW(
		CompareFields( "alleles", false )( make( "a", pos( "1", 1 ), { "A" } ), make( "b", pos( "1", 1 ), { "A", "C" } ) ),
		BadArgumentError
	) ;
}

// ---- variants shared by all cohorts ----

namespace {
	std::vector< VariantIdentifyingData > at_positions( std::vector< uint32_t > const& positions, char const* chromosome = "1" ) {
		std::vector< VariantIdentifyingData > result ;
		for( std::size_t i = 0; i < positions.size(); ++i ) {
			// Ids follow the index in the list, so the same position gets different ids in
			// different cohorts: 1:200 is v1 in { 100, 200, 300 } and v0 in { 200, 300, 400 }. A
			// match on ids would therefore fail these tests.
			result.push_back( make( "v" + std::to_string( i ), pos( chromosome, positions[i] ), { "A", "G" } ) ) ;
		}
		return result ;
	}

	std::vector< std::size_t > all_indices( std::size_t n ) {
		std::vector< std::size_t > result ;
		for( std::size_t i = 0; i < n; ++i ) {
			result.push_back( i ) ;
		}
		return result ;
	}

	typedef std::vector< std::vector< std::size_t > > IndexLists ;
}

TEST( OverlappingSnps, TwoAndThreeCohorts ) {
	std::vector< std::vector< VariantIdentifyingData > > cohorts = {
		at_positions( { 100, 200, 300 } ),
		at_positions( { 200, 300, 400 } )
	} ;
	IndexLists lists = { all_indices( 3 ), all_indices( 3 ) } ;
	// The result has one list per cohort, and equal places in the lists belong together: 1:200 is
	// entry 1 of the first cohort and 0 of the second, 1:300 is entry 2 and 1.
	EXPECT_EQ( ruzerev::get_overlapping_snps( cohorts, lists ), IndexLists( { { 1, 2 }, { 0, 1 } } ) ) ;

	// A third cohort that ends at 1:200 stops the procedure after 1:200.
	cohorts.push_back( at_positions( { 50, 200 } ) ) ;
	lists.push_back( all_indices( 2 ) ) ;
	// 1:300 is still shared by the first two cohorts but drops out, since a position has to occur
	// in every cohort. The unmatched 1:50 of the third cohort is passed over.
	EXPECT_EQ( ruzerev::get_overlapping_snps( cohorts, lists ), IndexLists( { { 1 }, { 0 }, { 1 } } ) ) ;
}

TEST( OverlappingSnps, OnlyListedEntriesTakePart ) {
	std::vector< std::vector< VariantIdentifyingData > > const cohorts = {
		at_positions( { 100, 200, 300, 400 } ),
		{ make( "x", pos( "1", 100 ), { "A", "G" } ), make( "y", pos( "1", 200 ), { "A", "G" } ),
		  make( "z", pos( "1", 300 ), { "C", "T" } ), make( "w", pos( "1", 400 ), { "A", "G" } ) }
	} ;
	// Only the listed entries take part; identifiers and alleles are ignored.
	IndexLists const lists = { { 0, 1, 2 }, { 0, 2, 3 } } ;
	// The listed entries are 1:100, 1:200, 1:300 and 1:100, 1:300, 1:400, which share 1:100 and
	// 1:300. The returned numbers index the cohort's variants, not the list: 1:300 is in slot 1 of
	// the second list but is reported as 2.
	EXPECT_EQ( ruzerev::get_overlapping_snps( cohorts, lists ), IndexLists( { { 0, 2 }, { 0, 2 } } ) ) ;
}

TEST( OverlappingSnps, RepeatedPositionsPairUpInStep ) {
	std::vector< std::vector< VariantIdentifyingData > > const cohorts = {
		at_positions( { 100, 100, 100, 200 } ),
		at_positions( { 100, 100, 200 } )
	} ;
	IndexLists const lists = { all_indices( 4 ), all_indices( 3 ) } ;
	// A match uses up one entry from each cohort. The first two entries at 1:100 pair up in order,
	// the third finds no partner and is skipped, and 1:200 still matches as 3 and 2.
	EXPECT_EQ( ruzerev::get_overlapping_snps( cohorts, lists ), IndexLists( { { 0, 1, 3 }, { 0, 1, 2 } } ) ) ;
}

TEST( OverlappingSnps, OneAndZeroCohorts ) {
	std::vector< std::vector< VariantIdentifyingData > > const one = { at_positions( { 5, 1, 3 } ) } ;
	// The indices 2 and 0 stand for 1:3 and 1:5, so the list ascends by position even though its
	// numbers descend. With a single cohort it comes back unchanged.
	IndexLists const lists = { { 2, 0 } } ;
	EXPECT_EQ( ruzerev::get_overlapping_snps( one, lists ), lists ) ;
	EXPECT_EQ( ruzerev::get_overlapping_snps( {}, {} ), IndexLists() ) ;
	// An empty list in a later cohort matches nothing.
	std::vector< std::vector< VariantIdentifyingData > > const two = { at_positions( { 5 } ), {} } ;
	// The result keeps one list per cohort even when nothing matches, so it holds two empty lists
	// here, while no cohorts at all give a result without lists.
	EXPECT_EQ( ruzerev::get_overlapping_snps( two, IndexLists( { { 0 }, {} } ) ), IndexLists( { {}, {} } ) ) ;
}

TEST( SelectEntries, PicksByIndexWithRepeats ) {
	std::vector< std::string > const input = { "a", "b", "c" } ;
	EXPECT_EQ( ruzerev::utility::select_entries( input, { 2, 0, 2 } ), std::vector< std::string >( { "c", "a", "c" } ) ) ;
	EXPECT_EQ( ruzerev::utility::select_entries( input, {} ), std::vector< std::string >() ) ;
}
