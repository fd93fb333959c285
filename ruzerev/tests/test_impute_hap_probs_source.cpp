#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/ImputeHapProbsSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// What the reader sends for each sample: two probabilities per haplotype.
	ReaderUnderTest const reader = { "impute_allele_probs", expecting( ePerPhasedHaplotypePerAllele, eProbability, 2, 4 ) } ;
	RecordingSetter::Options const& recorded = reader.recorded ;

}

TEST( ImputeHapProbsSource, LineOneDecidesTheLayout ) {
	struct Case { std::string line ; int samples ; bool chromosome_column ; } const cases[] = {
		{ "S1 rs1 10 A G", 0, false },
		{ "1 S1 rs1 10 A G", 0, true },
		{ "S1 rs1 10 A G 0 1", 1, false },
		{ "1 S1 rs1 10 A G 0 1", 1, true },
		{ "S1 rs1 10 A G 0 1 0.5 0.25", 2, false },
		// Fields are cut at runs of blanks or tabs: blanks at either end, a
		// double space or a tab make no field.
		{ "S1 rs1 10 A G  0\t1 ", 1, false },
		{ " 1 S1 rs1 10  A G 0 1\t\r", 1, true },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		auto source = reader.open( dir.write( "h.txt", c.line + "\n" ), Chromosome( "7" ) ) ;
		EXPECT_EQ( source->number_of_samples(), unsigned( c.samples ) ) ;
		std::vector< VariantIdentifyingData > const variants = source->list_snps() ;
		ASSERT_EQ( variants.size(), 1u ) ;
		EXPECT_EQ( variants[0].get_position().chromosome(), c.chromosome_column ? Chromosome( "1" ) : Chromosome( "7" ) ) ;
		EXPECT_EQ( variants[0].get_position().position(), 10u ) ;
		EXPECT_EQ( variants[0].get_alleles_as_string(), "A,G" ) ;
	}

	// Without samples a variant's data is only the two framing calls.
	auto source = reader.open( dir.write( "n.txt", "S1 rs1 10 A G\n" ) ) ;
	EXPECT_EQ( reader.read_all( *source ), std::vector< std::string >{ "rs1 [S1] NA 10 A G = init 0 2 | fin" } ) ;

	// A file without a variant line has no first line to give the number of
	// samples: it is refused as empty.
	std::string const empty = dir.write( "e.txt", "" ) ;
	EXPECT_EQ(
		message_of( [&]() { reader.open( empty ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + empty + "\" is malformed on line 1: The file is empty: it holds no variant line."
	) ;

	std::string const file = dir.write( "f.txt", "S1 rs1 10 A\nS2 rs2 20 A G\n" ) ;
	EXPECT_EQ(
		message_of( [&]() { reader.open( file ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: The first line must hold at least 5 fields separated by blanks or tabs but holds 4."
	) ;
}

TEST( ImputeHapProbsSource, ReadsPlainAndGzipAndRewinds ) {
	// The last line has no line end: it is still a variant.
	std::string const content =
		"chr1 SNP1 rs1 1000 A G 0.1 0.9 1 0\n"
		"chr1 SNP2 rs2 2000 C T 0.5 0.75 0 0.25\n"
		"2 SNP3 rs3 3000 G A 0 0 1e-3 1" ;
	std::vector< std::string > const expected = {
		"rs1 [SNP1] chr1 1000 A G = init 2 2 | s0: 0.9 0.1 0.1 0.9 | s1: 0 1 1 0 | fin",
		"rs2 [SNP2] chr1 2000 C T = init 2 2 | s0: 0.5 0.5 0.25 0.75 | s1: 1 0 0.75 0.25 | fin",
		"rs3 [SNP3] 2 3000 G A = init 2 2 | s0: 1 0 1 0 | s1: 0.999 0.001 0 1 | fin"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "p.txt.gz" : "p.txt", content, gzip ) ;
		auto source = reader.open( file, Chromosome( "9" ) ) ;
		ASSERT_TRUE( dynamic_cast< ImputeHapProbsSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_FALSE( source->total_number_of_snps() ) ;
		EXPECT_EQ( reader.read_all( *source ), expected ) ;
		EXPECT_EQ( source->number_of_snps_read(), 3u ) ;
		source->reset_to_start() ;
		EXPECT_EQ( reader.read_all( *source ), expected ) ;

		// Asked twice, the source hands out the same variant; a skip moves to
		// the very next line.
		source->reset_to_start() ;
		VariantIdentifyingData v ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		EXPECT_EQ( v.get_primary_id(), "rs1" ) ;
		source->ignore_snp_probability_data() ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		EXPECT_EQ( v.get_primary_id(), "rs2" ) ;
	}
}

TEST( ImputeHapProbsSource, ReaderKeepsItsVariantAfterTheSourceMovesOn ) {
	TempDir dir ;
	auto source = reader.open( dir.write( "p.txt", "S1 rs1 1 A G 0.1 0.2\nS2 rs2 2 A G 0.5 0.5\n" ) ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "HP" }, { "Number", "2" }, { "Type", "Float" }, { "Description", "Per-haplotype allele probabilities" }
	} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "rs2" ) ;
	// Both specs give the same values, and a declined sample gets them too.
	for( char const* spec: { "HP", ":genotypes:" } ) {
		RecordingSetter::Options declining = recorded ;
		declining.answer = false ;
		RecordingSetter setter( declining ) ;
		reader->get( spec, setter ) ;
		EXPECT_EQ( setter.text, "init 1 2 | s0: 0.9 0.1 0.8 0.2 | fin" ) << spec ;
	}
	EXPECT_EQ( reader->get_number_of_samples(), 1u ) ;
	EXPECT_TRUE( reader->supports( "HP" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GP" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "HP/Float", ":genotypes:/Float" } ) ) ;

	RecordingSetter setter( recorded ) ;
	EXPECT_EQ(
		message_of( [&]() { reader->get( "GT", setter ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"GT\" to function ruzerev::ImputeHapProbsSNPDataReader::get(): "
		"Only \"HP\" and \":genotypes:\" are supported in a IMPUTE haplotype probabilities file."
	) ;
	EXPECT_EQ( setter.text, "" ) ;
}

TEST( ImputeHapProbsSource, GenotypeSetterGivesGenotypeProbabilities ) {
	// The two haplotypes are independent: with B probabilities h1 and h2,
	// P(AA) = (1 - h1)(1 - h2), P(AB) = (1 - h1) h2 + h1 (1 - h2) and
	// P(BB) = h1 h2. For 0.1 and 0.2: 0.9 * 0.8 = 0.72, 0.9 * 0.2 + 0.1 * 0.8
	// = 0.26 and 0.1 * 0.2 = 0.02; for 0.5 and 0.5: 0.25, 0.5 and 0.25; for
	// 1 and 0: 0, 1 and 0.
	TempDir dir ;
	auto source = reader.open( dir.write( "p.txt", "S1 rs1 1 A G 0.1 0.2 1 0\nS2 rs2 2 A G 0.5 0.5 0 0\n" ) ) ;
	std::vector< std::vector< double > > const expected = {
		{ 0.72, 0.26, 0.02, 0, 1, 0 },
		{ 0.25, 0.5, 0.25, 1, 0, 0 }
	} ;
	VariantIdentifyingData v ;
	for( std::vector< double > const& values: expected ) {
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		std::vector< double > got ;
		source->read_snp_probability_data( [&got]( uint64_t i, double AA, double AB, double BB ) {
			EXPECT_EQ( i, got.size() / 3 ) ;
			got.insert( got.end(), { AA, AB, BB } ) ;
		} ) ;
		ASSERT_EQ( got.size(), values.size() ) ;
		for( std::size_t k = 0; k < got.size(); ++k ) {
			EXPECT_NEAR( got[k], values[k], 1e-12 ) << k ;
		}
	}
}

TEST( ImputeHapProbsSource, MalformedLines ) {
	std::string const good = "S1 rs1 1 A G 0 1\n" ;
	struct Case { std::string line ; bool listable ; std::string error ; } const cases[] = {
		// The field count must match line 1's.
		{ "S2 rs2 2 A G 0 1 1\n", false, "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 7 fields separated by blanks or tabs, as on line 1, but found 8." },
		{ "S2 rs2 2 A G 0,1\n", false, "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 7 fields separated by blanks or tabs, as on line 1, but found 6." },
		{ "S2 rs2 2 A G 0 \n", false, "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 7 fields separated by blanks or tabs, as on line 1, but found 6." },
		{ "\n", false, "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 7 fields separated by blanks or tabs, as on line 1, but found 0." },
		{ "S2 rs2 x A G 0 1\n", false, "StringConversionError: In source \"F\" on line 2, field 3 (position): found \"x\" where a whole number from 0 to 4294967295 was expected." },
		{ "S2 rs2 -2 A G 0 1\n", false, "StringConversionError: In source \"F\" on line 2, field 3 (position): found \"-2\" where a whole number from 0 to 4294967295 was expected." },
		{ "S2 rs2 4294967296 A G 0 1\n", false, "StringConversionError: In source \"F\" on line 2, field 3 (position): found \"4294967296\" where a whole number from 0 to 4294967295 was expected." },
		// The probabilities are converted when sent.
		{ "S2 rs2 2 A G NA 1\n", true, "StringConversionError: In source \"F\" on line 2, field 6 (haplotype 1 of sample 1): found \"NA\" where a probability from 0 to 1 was expected." },
		// A value outside 0 to 1 (or not a number) would make the genotype
		// probabilities made from it meaningless.
		{ "S2 rs2 2 A G 1.5 1\n", true, "StringConversionError: In source \"F\" on line 2, field 6 (haplotype 1 of sample 1): found \"1.5\" where a probability from 0 to 1 was expected." },
		{ "S2 rs2 2 A G 0 -0.25\n", true, "StringConversionError: In source \"F\" on line 2, field 7 (haplotype 2 of sample 1): found \"-0.25\" where a probability from 0 to 1 was expected." },
		{ "S2 rs2 2 A G nan 1\n", true, "StringConversionError: In source \"F\" on line 2, field 6 (haplotype 1 of sample 1): found \"nan\" where a probability from 0 to 1 was expected." },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		std::string const file = dir.write( "F", good + c.line + good ) ;
		std::string expected = c.error ;
		if( expected.find( "\"F\"" ) != std::string::npos ) {
			expected.replace( expected.find( "\"F\"" ), 3, "\"" + file + "\"" ) ;
		}
		auto source = reader.open( file ) ;
		if( c.listable ) {
			// Skipping never converts a value: every variant can be listed.
			EXPECT_EQ( source->list_snps().size(), 3u ) ;
			source->reset_to_start() ;
			EXPECT_EQ( message_of( [&]() { reader.read_all( *source ) ; } ), expected ) ;
		} else {
			EXPECT_EQ( message_of( [&]() { source->list_snps() ; } ), expected ) ;
			// The variant before the bad line was delivered.
			EXPECT_EQ( source->number_of_snps_read(), 1u ) ;
		}
	}
}

// Blank lines at the end of the file are no variants, as at the end of a
// GEN or SHAPEIT file, whether the values are read or skipped; one among
// the variants is still refused (MalformedLines).
TEST( ImputeHapProbsSource, BlankLinesAtTheEndAreNoVariants ) {
	std::string const content = "S1 rs1 1 A G 0.1 0.9\nS2 rs2 2 C T 0.5 0.25\n" ;
	TempDir dir ;
	std::vector< std::string > const expected = reader.read_all( *reader.open( dir.write( "p.txt", content ) ) ) ;
	ASSERT_EQ( expected.size(), 2u ) ;
	for( char const* end: { "\n", "\n\n\n", " \t\n", "\r\n", "\n  ", "\t" } ) {
		for( bool const gzip: { false, true } ) {
			SCOPED_TRACE( std::string( gzip ? "gzip, " : "" ) + "\"" + end + "\"" ) ;
			std::string const file = dir.write( gzip ? "e.txt.gz" : "e.txt", content + end, gzip ) ;
			auto source = reader.open( file ) ;
			EXPECT_EQ( reader.read_all( *source ), expected ) ;
			source->reset_to_start() ;
			EXPECT_EQ( source->list_snps().size(), 2u ) ;
		}
	}
}

// Every spacing of a line reads as single spaces do: blanks or a carriage
// return (CR CR LF) at either end make no field, and runs of blanks or tabs
// separate two.
TEST( ImputeHapProbsSource, EverySpacingReadsAsSingleSpaces ) {
	std::string const first = "S1 rs1 1 A G 0 1\n" ;
	TempDir dir ;
	std::vector< std::string > const expected = reader.read_all( *reader.open( dir.write( "s.txt", first + "S2 rs2 2 A G 0.25 1\n" ) ) ) ;
	ASSERT_EQ( expected.at( 1 ), "rs2 [S2] NA 2 A G = init 1 2 | s0: 0.75 0.25 0 1 | fin" ) ;
	for( std::string const line: {
		"S2 rs2 2 A G 0.25 1 \n", "S2 rs2 2 A G 0.25 1\t\n", "S2  rs2 2 A G\t0.25 1\n", " S2 rs2 2 A G 0.25 1\r\r\n", "S2 rs2 2 A G 0.25 1  \r\n"
	} ) {
		SCOPED_TRACE( line ) ;
		EXPECT_EQ( reader.read_all( *reader.open( dir.write( "s.txt", first + line ) ) ), expected ) ;
		// Line 1 counts the samples the same way.
		EXPECT_EQ( reader.read_all( *reader.open( dir.write( "s.txt", line + line ) ) ).at( 0 ), expected.at( 1 ) ) ;
	}
}

TEST( ImputeHapProbsSource, DamagedGzipIsAnErrorNotAShortFile ) {
	// Cut in the middle of the compressed data: within the first line when it
	// is one long line, else further down.
	std::string long_line = "S1 rs1 1 A G" ;
	for( int i = 0; i < 100000; ++i ) {
		long_line += " 0." + std::to_string( i ) ;
	}
	std::string many_lines ;
	for( int i = 0; i < 2000; ++i ) {
		many_lines += "S" + std::to_string( i ) + " rs" + std::to_string( i ) + " " + std::to_string( i ) + " A G 0.125 0.5\n" ;
	}
	TempDir dir ;
	for( std::string const& content: { long_line + "\n", many_lines } ) {
		std::string const whole = dir.write( "w.txt.gz", content, true ) ;
		std::ifstream in( whole, std::ios::binary ) ;
		std::string const bytes( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() ) ;
		std::string const file = dir.write( "c.txt.gz", bytes.substr( 0, bytes.size() / 2 ) ) ;
		std::string const error = message_of( [&]() { reader.open( file )->list_snps() ; } ) ;
		std::string const where = ( content == many_lines ) ? "is malformed on line " : "is malformed on line 1: " ;
		EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + file + "\" " + where ), 0u ) << error ;
		EXPECT_NE( error.find( "The file could not be read to the end" ), std::string::npos ) << error ;
	}
}
