/*
 * Checks the reader of phased haplotype files, opened through the source factory, for the
 * variants, calls and error messages it gives. The tests write small files into a TempDir and
 * compare identities as text, calls as recorded by a setter, and messages mostly word for word. A
 * variant is taken in two steps: its identity is asked for, then its data are read or ignored,
 * which moves the source on to the next line. A bad header is reported on opening, a bad data line
 * when its variant is reached, and a third allele only when the calls are read.
 */
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/HapmapHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// The file type is passed outright, so the tests may use names such as "F" or "h.txt". Data
	// lines hold no chromosome, so the one given here appears in each identity.
	SNPDataSource::UniquePtr open( std::string const& file, Chromosome const& chromosome = Chromosome( "22" ) ) {
		return SNPDataSource::create( file, chromosome, std::nullopt, "hapmap_haplotypes" ) ;
	}

	// Reads the source to its end; a later call must start again from the first variant.
	// Identities become text so that a failed comparison shows them readably.
	std::vector< std::string > list( SNPDataSource& source ) {
		std::vector< std::string > result ;
		for( VariantIdentifyingData const& v: source.list_snps() ) {
			result.push_back( string_utils::to_string( v ) ) ;
		}
		return result ;
	}

	std::string const header = "rsID position_b36 NA1_A NA1_B NA2_A NA2_B\n" ;
}

TEST( HapmapSource, IdentitiesFromPlainAndGzip ) {
	// The last line has no line end: it is still counted and delivered.
	std::string const content = header +
		"rs1 1000 A A A A\n"
		"rs2 2000 A A C T \n"
		"rs3 3000 C A A A\n"
		"rs4 4000 G G G T" ;
	// Alleles are named in order of first appearance along the line, not alphabetically: "C A A A"
	// gives C then A. With one allele seen the second is "?", and the T in "A A C T" is left out
	// of the identity without an error. The single space that ends the rs2 line adds no field.
	std::vector< std::string > const expected = {
		"rs1 [?] 22 1000 A ?",
		"rs2 [?] 22 2000 A C",
		"rs3 [?] 22 3000 C A",
		"rs4 [?] 22 4000 G T"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "h.phased.gz" : "h.phased", content, gzip ) ;
		auto source = open( file ) ;
		// Makes sure the factory chose this reader and not another that happens to give the same
		// values.
		ASSERT_TRUE( dynamic_cast< HapmapHaplotypesSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		// The count is known right after opening, before any variant has been asked for.
		EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 4 ) ) ;
		EXPECT_EQ( list( *source ), expected ) ;
		// Listing leaves the source at its end, so the second listing below proves that it
		// restarts, for gzip as well as for plain text.
		EXPECT_FALSE( *source ) ;
		EXPECT_EQ( list( *source ), expected ) ;
	}
	// Without a wildcard match the chromosome is missing.
	auto source = open( dir.path( "h.phased" ), Chromosome() ) ;
	// Uses the plain file that the first pass of the loop left in the directory.
	EXPECT_EQ( list( *source ).front(), "rs1 [?] NA 1000 A ?" ) ;

	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GT" }, { "Number", "A" }, { "Description", "Phased haplotype calls" }
	} ) ) ;
}

TEST( HapmapSource, HeaderDecidesTheSamples ) {
	std::string const form = ": the header line holds rsID, position_b36 and two haplotype column names per sample, separated by single spaces." ;
	// A negative samples value marks a header that must be refused; error is then the message from
	// the line number on. The sample count is half the fields after the first two. One space at
	// the end is dropped, but with two an empty field remains: "rsID position_b36 a b" and two
	// spaces make 5 fields. A tab does not separate fields.
	struct Case { std::string header ; int samples ; std::string error ; } const cases[] = {
		{ "rsID position_b36", 0, "" },
		{ "rsID position_b36 a b ", 1, "" },
		{ "rsID position_b36 a b  ", -1, "line 1: It has 5 fields, an odd number or fewer than 2" + form },
		{ "rsID\tposition_b36", -1, "line 1: It has 1 fields, an odd number or fewer than 2" + form },
		{ "rsID", -1, "line 1: It has 1 fields, an odd number or fewer than 2" + form },
		{ "rsid position_b36", -1, "line 1, column 1: Expected \"rsID\" but found \"rsid\"" + form },
		{ "rsID position a b", -1, "line 1, column 2: Expected \"position_b36\" but found \"position\"" + form },
		// CR LF reads as LF; a carriage return left before it ends the line.
		{ "rsID position_b36 a b\r", 1, "" },
		{ "rsID position_b36\r\r", -1, "line 1: The line ends in a carriage return: the file has Windows line ends (CR LF);"
			" convert them to Unix line ends first, e.g. with dos2unix or tr -d '\\r'." },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.header ) ;
		std::string const file = dir.write( "h.txt", c.header + "\n" ) ;
		if( c.samples < 0 ) {
			// Opening alone must raise the error, as the header is read then.
			EXPECT_EQ(
				message_of( [&]() { open( file ) ; } ),
				"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on " + c.error
			) ;
		} else {
			auto source = open( file ) ;
			EXPECT_EQ( source->number_of_samples(), unsigned( c.samples ) ) ;
			// A file of just a header has a known count of 0, which differs from an unknown count.
			EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 0 ) ) ;
			VariantIdentifyingData v ;
			EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
		}
	}
	std::string const file = dir.write( "e.txt", "" ) ;
	EXPECT_EQ( message_of( [&]() { open( file ) ; } ), "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: The file is empty: it has no header line." ) ;

	// Without samples every variant has two fields and the alleles "?" and "?".
	auto source = open( dir.write( "n.txt", "rsID position_b36\nrs1 5\nrs2 6\n" ) ) ;
	EXPECT_EQ( list( *source ), ( std::vector< std::string >{ "rs1 [?] 22 5 ? ?", "rs2 [?] 22 6 ? ?" } ) ) ;
}

// Each sample's two haplotypes are phased calls of the variant's alleles:
// the first allele is 0, the second 1. A text that is neither is a third
// allele, refused at its line and column.
TEST( HapmapSource, GivesPhasedCalls ) {
	TempDir dir ;
	std::string const file = dir.write( "h.txt", header + "rs1 1000 A G A A\nrs2 2000 C C C C\nrs3 3000 A A C T\nrs4 4000 T A A A\n" ) ;
	auto source = open( file ) ;
	VariantIdentifyingData v ;
	// In "A G A A" A is 0 and G is 1, so the samples get 0 1 and 0 0. The rs2 line has C only, and
	// its setter is still initialised with the same numbers.
	std::vector< std::string > const calls = { "init 2 2 | s0: 0 1 | s1: 0 0 | fin", "init 2 2 | s0: 0 0 | s1: 0 0 | fin" } ;
	for( std::string const& expected: calls ) {
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		VariantDataReader::UniquePtr reader = source->read_variant_data() ;
		// One reader serves both specs in turn, so a first get must not use up the data.
		for( char const* spec: { "GT", ":genotypes:" } ) {
			RecordingSetter setter( expecting( ePerOrderedHaplotype, eAlleleIndex, 2 ) ) ;
			reader->get( spec, setter ) ;
			EXPECT_EQ( setter.text, expected ) << spec ;
		}
		EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Integer", ":genotypes:/Integer" } ) ) ;
	}
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_allele( 1 ), "C" ) ;
	EXPECT_EQ(
		message_of( [&]() { source->read_snp_probability_data( []( uint64_t, double, double, double ) {} ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 4, column 6: haplotype 2 of sample 2 is \"T\","
		" a third allele besides \"A\" and \"C\": only variants of two alleles can be analysed."
	) ;
	// The genotypes of the line that follows, as the analysis takes them.
	source->ignore_snp_probability_data() ;
	// The refused line had to be ignored first; this request then gives rs4.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	std::vector< std::vector< double > > genotypes ;
	source->read_snp_probability_data( [&]( uint64_t, double AA, double AB, double BB ) { genotypes.push_back( { AA, AB, BB } ) ; } ) ;
	// For "T A A A" the first allele is T: sample 1 has one of each (AB) and sample 2 has the
	// second allele twice (BB).
	EXPECT_EQ( genotypes, ( std::vector< std::vector< double > >{ { 0, 1, 0 }, { 0, 0, 1 } } ) ) ;
}

TEST( HapmapSource, RepeatedIdentityRequestsGiveTheSameVariant ) {
	TempDir dir ;
	dir.write( "h1.txt", header + "rs1 1 A G A A\nrs2 2 A A C T\nrs3 3 C C C C\n" ) ;
	dir.write( "h2.txt", header + "rs4 4 T T T A\nrs5 5 G A A A\n" ) ;
	auto source = open( dir.path( "h1.txt" ) ) ;
	VariantIdentifyingData v ;
	for( char const* rsid: { "rs1", "rs2", "rs3" } ) {
		// Asking again does not advance the source; only the ignore call after this loop does.
		for( int request = 0; request < 3; ++request ) {
			ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
			EXPECT_EQ( v.get_primary_id(), rsid ) ;
		}
		source->ignore_snp_probability_data() ;
	}
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;

	// Listing through a chain of two files gives every line once, in order,
	// each file's variants on its own chromosome.
	auto chain = SNPDataSourceChain::create(
		{ wildcard::FilenameMatch( dir.path( "h1.txt" ), "1" ), wildcard::FilenameMatch( dir.path( "h2.txt" ), "2" ) },
		std::nullopt, "hapmap_haplotypes"
	) ;
	EXPECT_EQ( chain->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 5 ) ) ;
	std::vector< std::string > const expected = {
		"rs1 [?] 1 1 A G", "rs2 [?] 1 2 A C", "rs3 [?] 1 3 C ?", "rs4 [?] 2 4 T A", "rs5 [?] 2 5 G A"
	} ;
	std::vector< std::string > listed ;
	for( VariantIdentifyingData const& variant: get_list_of_snps_in_source( *chain ) ) {
		listed.push_back( string_utils::to_string( variant ) ) ;
	}
	EXPECT_EQ( listed, expected ) ;
}

TEST( HapmapSource, MalformedDataLines ) {
	TempDir dir ;
	// Builds the message for a line with the wrong number of fields; found counts empty fields
	// too.
	auto const fields = []( int found ) {
		return "Expected 6 fields (rsid, position and two haplotypes for each of the 2 samples of the header, separated by single spaces)"
			" but found " + std::to_string( found ) + "." ;
	} ;
	// A doubled space makes an empty field (7 found), while a tab joins two values into one (5
	// found). A line of one space counts as 1 field, but a wholly empty last line has an error
	// type of its own.
	struct Case { std::string lines ; std::string error ; } const cases[] = {
		// Lines are named as the file has them, the header being line 1.
		{ "rs1 1 A A A A\nrs2 2 A A A A A\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: " + fields( 7 ) },
		{ "rs1 1 A A A A\nrs2 2 A A A  A\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: " + fields( 7 ) },
		{ "rs1 1 A A A A\nrs2 2 A A A\tA\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: " + fields( 5 ) },
		{ "rs1 1 A A A A\n \nrs3 3 A A A A\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: " + fields( 1 ) },
		{ "rs1 1 A A A A\r\r\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: The line ends in a carriage return:"
			" the file has Windows line ends (CR LF); convert them to Unix line ends first, e.g. with dos2unix or tr -d '\\r'." },
		// A value that does not convert is named by its line in the file.
		{ "rs1 1x A A A A\n", "StringConversionError: In source \"F\" on line 2, field 2 (position): found \"1x\" where a whole number from 0 to 4294967295 was expected." },
		{ "rs1 1 A A A A\nrs2 -1 A A A A\n", "StringConversionError: In source \"F\" on line 3, field 2 (position): found \"-1\" where a whole number from 0 to 4294967295 was expected." },
		{ "rs1 1 A A A A\n\n", "ruzerev::FileHasTwoTrailingNewlinesError: Source \"F\" is malformed on line 3.\n"
			"The file has two consecutive newlines.  Note that popular editors add an extra newline to the end of the file (which you can't see)." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.lines ) ;
		std::string const file = dir.write( "F", header + c.lines ) ;
		std::string expected = c.error ;
		// The real path is known only at run time, so the quoted F, three characters, stands for
		// it in the table. The check matters because replace throws when given npos as position.
		if( expected.find( "\"F\"" ) != std::string::npos ) {
			expected.replace( expected.find( "\"F\"" ), 3, "\"" + file + "\"" ) ;
		}
		// Listing is needed to reach the bad line, since some cases have a good line before it.
		EXPECT_EQ( message_of( [&]() { auto source = open( file ) ; source->list_snps() ; } ), expected ) ;
	}

	// After a line with the wrong count the source is still readable: a caller
	// that goes on gets the next line.
	auto source = open( dir.write( "G", header + "rs1 1 A A A A\nrs2 2 A\nrs3 3 A A A G\n" ) ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	source->ignore_snp_probability_data() ;
	EXPECT_NE( message_of( [&]() { source->get_snp_identifying_data( &v ) ; } ).find( "malformed on line 3: Expected 6 fields" ), std::string::npos ) ;
	// The failed request must neither end the source nor stay on the bad line: the next request
	// gives rs3 with no ignore call between.
	EXPECT_TRUE( *source ) ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "rs3" ) ;
}

TEST( HapmapSource, DamagedGzipIsAnErrorNamingTheFile ) {
	std::string content = header ;
	for( int i = 0; i < 5000; ++i ) {
		content += "rs" + std::to_string( i ) + " " + std::to_string( i ) + " A G T T\n" ;
	}
	TempDir dir ;
	// Opened as binary so that the compressed bytes are read back unchanged.
	std::ifstream in( dir.write( "w.txt.gz", content, true ), std::ios::binary ) ;
	std::string const bytes( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() ) ;
	// Half of the compressed bytes are written as they are, without compressing again, so the gzip
	// stream breaks off in the middle.
	std::string const file = dir.write( "c.txt.gz", bytes.substr( 0, bytes.size() / 2 ) ) ;
	std::string const error = message_of( [&]() { open( file ) ; } ) ;
	// Only the start of the message is compared, up to the line number, because that number
	// depends on where the cut falls.
	EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line " ), 0u ) << error ;
	EXPECT_NE( error.find( "The file could not be read to the end" ), std::string::npos ) << error ;
}
