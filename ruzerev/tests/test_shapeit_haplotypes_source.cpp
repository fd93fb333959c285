#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/ShapeITHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// What the reader sends for each sample: one allele index per haplotype, samples
	// labelled by ploidy; every sample is declined, which the reader does not consult.
	ReaderUnderTest const reader = { "shapeit_haplotypes", declining( expecting( ePerOrderedHaplotype, eAlleleIndex ), true ) } ;
	RecordingSetter::Options const& recorded = reader.recorded ;

	// The message of the error raised by reading every variant's values.
	std::string read_error( std::string const& file ) {
		return message_of( [&]() {
			auto source = reader.open( file ) ;
			reader.read_all( *source ) ;
		} ) ;
	}
}

TEST( ShapeitHaplotypesSource, LineOneDecidesTheChromosomeColumnAndTheSamples ) {
	// A count that is odd means no chromosome column. Fields are cut at runs
	// of blanks or tabs: blanks and a carriage return at the end of line 1
	// do not change the parity of the count, nor do runs of them between.
	struct Case { std::string line ; bool chromosome_column ; unsigned samples ; } const cases[] = {
		{ "S1 rs1 100 A G", false, 0 },
		{ "1 S1 rs1 100 A G", true, 0 },
		{ "S1 rs1 100 A G 0 1", false, 1 },
		{ "1 S1 rs1 100 A G 0 1", true, 1 },
		{ "S1 rs1 100 A G 0 1 1 0 . 1", false, 3 },
		{ "S1\trs1\t100\tA\tG 0 1", false, 1 },
		{ "S1 rs1 100 A G 0 1 ", false, 1 },
		{ "S1 rs1 100 A G 0 1\t \r", false, 1 },
		{ "1 S1 rs1 100 A G 0 1\r", true, 1 },
		{ "S1 rs1 100 A G\r", false, 0 },
		{ "S1  rs1\t\t100 A G 0 \t 1", false, 1 },
		{ " 1 S1 rs1 100 A G 0 1", true, 1 },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		auto source = reader.open( dir.write( "x.haps", c.line + "\n" ) ) ;
		auto const* shapeit = dynamic_cast< ShapeITHaplotypesSNPDataSource const* >( source.get() ) ;
		ASSERT_TRUE( shapeit ) ;
		EXPECT_EQ( shapeit->has_chromosome_column(), c.chromosome_column ) ;
		EXPECT_EQ( source->number_of_samples(), c.samples ) ;
		EXPECT_FALSE( source->total_number_of_snps() ) ;
	}

	// No samples: the reader calls only initialise and finalise.
	for( std::string const content: { "S1 rs1 100 A G\nS2 rs2 200 C T\n", "1 S1 rs1 100 A G\n2 S2 rs2 200 C T" } ) {
		auto source = reader.open( dir.write( "x.haps", content ) ) ;
		EXPECT_EQ( reader.read_all( *source ).at( 1 ), std::string( content[0] == '1' ? "rs2 [S2] 2 200 C T" : "rs2 [S2] NA 200 C T" ) + " = init 0 2 | fin" ) ;
	}
}

TEST( ShapeitHaplotypesSource, AFirstLineWithTooFewFieldsIsRefused ) {
	TempDir dir ;
	// A blank first line is one of them when variant lines follow it.
	for( std::string const content: { "S1 rs1 100 A\n", "1 S1 rs1 100\n", "\nS1 rs1 100 A G 0 1\n", " \t\nS1 rs1 100 A G 0 1\n" } ) {
		std::string const file = dir.write( "x.haps", content ) ;
		std::string const error = message_of( [&]() { reader.open( file ) ; } ) ;
		EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: The first line must hold 5 identifying fields" ), 0u )
			<< content << "\n" << error ;
	}
	EXPECT_EQ(
		message_of( [&]() { reader.open( dir.path( "absent.haps" ) ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "absent.haps" ) + "\": there is no such file."
	) ;
}

TEST( ShapeitHaplotypesSource, ReadsPlainAndGzipAndRewinds ) {
	std::string const content =
		"SNP1 rs1 1000 A G 0 1 1 0 . 1\n"
		"\n"
		"SNP2\trs2  2000 CT C NA - - 0 1 1\n"
		"SNP3 rs3 3000 A G 2 0 0 0 1 1\n"
		"  \t\n" ;
	std::vector< std::string > const expected = {
		"rs1 [SNP1] 7 1000 A G = init 3 2 | p2: 0 1 | p2: 1 0 | p2: NA 1 | fin",
		"rs2 [SNP2] 7 2000 CT C = init 3 2 | p1: NA | p2: NA 0 | p2: 1 1 | fin",
		"rs3 [SNP3] 7 3000 A G = init 3 2 | p2: 2 0 | p2: 0 0 | p2: 1 1 | fin"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "x.haps.gz" : "x.haps", content, gzip ) ;
		auto source = reader.open( file, Chromosome( "7" ) ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_EQ( source->number_of_samples(), 3u ) ;
		EXPECT_EQ( reader.read_all( *source ), expected ) ;
		EXPECT_FALSE( *source ) ;
		EXPECT_EQ( source->number_of_snps_read(), 3u ) ;
		// Listing, then reading again from the start; a compressed file is
		// opened anew.
		std::vector< VariantIdentifyingData > const listed = get_list_of_snps_in_source( *source ) ;
		ASSERT_EQ( listed.size(), 3u ) ;
		EXPECT_EQ( string_utils::to_string( listed[2] ), "rs3 [SNP3] 7 3000 A G" ) ;
		source->reset_to_start() ;
		EXPECT_EQ( reader.read_all( *source ), expected ) ;
		// Rewinding halfway through.
		reader.expect_same_after_rewind_midway( *source, expected, 1, true ) ;
	}
}

TEST( ShapeitHaplotypesSource, ChromosomeFromTheColumnOrFromTheFactory ) {
	TempDir dir ;
	// The last line has no newline and is read as any other.
	std::string const with_column = dir.write( "c.haps", "X S1 rs1 10 A G 0 1\n21 S2 rs2 20 A G 1 1" ) ;
	std::vector< std::string > const from_column = {
		"rs1 [S1] X 10 A G = init 1 2 | p2: 0 1 | fin",
		"rs2 [S2] 21 20 A G = init 1 2 | p2: 1 1 | fin"
	} ;
	EXPECT_EQ( reader.read_all( *reader.open( with_column, Chromosome( "7" ) ) ), from_column ) ;

	std::string const without_column = dir.write( "n.haps", "S1 rs1 10 A G 0 1\n" ) ;
	EXPECT_EQ( reader.read_all( *reader.open( without_column, Chromosome( "7" ) ) ).at( 0 ), "rs1 [S1] 7 10 A G = init 1 2 | p2: 0 1 | fin" ) ;
	// With no chromosome given (no "#" in the file name), it is missing.
	EXPECT_EQ( reader.read_all( *reader.open( without_column ) ).at( 0 ), "rs1 [S1] NA 10 A G = init 1 2 | p2: 0 1 | fin" ) ;
}

TEST( ShapeitHaplotypesSource, ReaderMetadataAndGenotypes ) {
	TempDir dir ;
	auto source = reader.open( dir.write( "x.haps", "S1 rs1 1 A G 0 1 1 1 0 0 . 1 1 0\nS2 rs2 2 A G 1 1 1 1 1 1 1 1 1 1\n" ) ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GT" }, { "Number", "1" }, { "Type", "String" }, { "Description", "Phased haplotype calls" }
	} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	ASSERT_TRUE( reader ) ;
	EXPECT_EQ( reader->get_number_of_samples(), 5u ) ;
	EXPECT_TRUE( reader->supports( "GT" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GP" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Integer", ":genotypes:/Integer" } ) ) ;

	// The reader keeps its own copy of the values: it gives them again after
	// the source has moved on, whatever the spec.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	for( char const* spec: { ":genotypes:", "GT", "anything" } ) {
		RecordingSetter setter( recorded ) ;
		reader->get( spec, setter ) ;
		EXPECT_EQ( setter.text, "init 5 2 | p2: 0 1 | p2: 1 1 | p2: 0 0 | p2: NA 1 | p2: 1 0 | fin" ) << spec ;
	}

	// Through the genotype setter: phased calls in either order are
	// heterozygous; a missing haplotype makes the sample missing.
	Eigen::MatrixXd genotypes ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
	reader->get( ":genotypes:", setter ) ;
	Eigen::MatrixXd expected( 5, 3 ) ;
	expected << 0, 1, 0,  0, 0, 1,  1, 0, 0,  0, 0, 0,  0, 1, 0 ;
	EXPECT_TRUE( genotypes == expected ) << genotypes ;
}

TEST( ShapeitHaplotypesSource, AValueFollowedByTheMarkIsAHaploidCall ) {
	// One sample per case: what the reader sends, and the three genotype
	// values the genotype setter makes of it (a haploid call as the
	// homozygous triple, as a VCF's "0" on X; any missing haplotype makes the
	// sample missing).
	struct Case { char const* values ; char const* sent ; std::vector< double > genotype ; } const cases[] = {
		{ "0 -", "p1: 0", { 1, 0, 0 } },
		{ "1 -", "p1: 1", { 0, 0, 1 } },
		{ ". -", "p1: NA", { 0, 0, 0 } },
		{ "NA -", "p1: NA", { 0, 0, 0 } },
		{ "- -", "p2: NA NA", { 0, 0, 0 } },
		{ "- 1", "p2: NA 1", { 0, 0, 0 } },
		{ ". .", "p2: NA NA", { 0, 0, 0 } },
		// bcftools writes a missing allele as "?".
		{ "? -", "p1: NA", { 0, 0, 0 } },
		{ "? ?", "p2: NA NA", { 0, 0, 0 } },
		{ "? 1", "p2: NA 1", { 0, 0, 0 } },
		{ "NA NA", "p2: NA NA", { 0, 0, 0 } },
		{ "0 1", "p2: 0 1", { 0, 1, 0 } },
		{ "1 1", "p2: 1 1", { 0, 0, 1 } },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.values ) ;
		auto source = reader.open( dir.write( "x.haps", std::string( "S1 rs1 1 A G " ) + c.values + " 0 1\n" ), Chromosome( "X" ) ) ;
		ASSERT_EQ( source->number_of_samples(), 2u ) ;
		VariantIdentifyingData v ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		VariantDataReader::UniquePtr values = source->read_variant_data() ;
		RecordingSetter recorder( recorded ) ;
		values->get( ":genotypes:", recorder ) ;
		EXPECT_EQ( recorder.text, std::string( "init 2 2 | " ) + c.sent + " | p2: 0 1 | fin" ) ;
		Eigen::MatrixXd genotypes ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		values->get( ":genotypes:", setter ) ;
		ASSERT_EQ( genotypes.rows(), 2 ) ;
		EXPECT_EQ( std::vector< double >( { genotypes( 0, 0 ), genotypes( 0, 1 ), genotypes( 0, 2 ) } ), c.genotype ) ;
		EXPECT_EQ( std::vector< double >( { genotypes( 1, 0 ), genotypes( 1, 1 ), genotypes( 1, 2 ) } ), std::vector< double >( { 0, 1, 0 } ) ) ;
	}

	// The value before the mark is read as any other: "x -" is refused for
	// its "x", at its column.
	std::string const file = dir.write( "m.haps", "S1 rs1 1 A G x -\n" ) ;
	EXPECT_EQ( read_error( file ), "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1, column 6: Unable to interpret non-missing haplotype entry \"x\" as an integer." ) ;
}

TEST( ShapeitHaplotypesSource, BadValuesAreReportedWhenReadAndNeverWhenSkipped ) {
	std::string const first = "SNP1 rs1 1 A G 0 1 1 0\n\n" ;
	struct Case { std::string line ; std::string error ; } const cases[] = {
		// Line 3: the blank line is counted. Values are cut at runs of blanks
		// or tabs: two blanks make no empty value.
		{ "SNP2 rs2 2 A G  0 1 0", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 3." },
		{ "SNP2 rs2 2 A G", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 0." },
		{ "SNP2 rs2 2 A G \t ", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 0." },
		{ "SNP2 rs2 2 A G 0 1 0", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 3." },
		{ "SNP2 rs2 2 A G 0 1 0 1 1", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 5." },
		{ "SNP2 rs2 2 A G 0 1 0 1 1 ", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 5." },
		{ "SNP2 rs2 2 A G 0 1  1", "is malformed on line 3: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 3." },
		{ "SNP2 rs2 2 A G 0  1\t\tx 1", "is malformed on line 3, column 8: Unable to interpret non-missing haplotype entry \"x\" as an integer." },
		{ "SNP2 rs2 2 A G 0 1 1.0 1", "is malformed on line 3, column 8: Unable to interpret non-missing haplotype entry \"1.0\" as an integer." },
		{ "SNP2 rs2 2 A G 0 x 1 1", "is malformed on line 3, column 7: Unable to interpret non-missing haplotype entry \"x\" as an integer." },
		{ "SNP2 rs2 2 A G 0 1 1 2147483648", "is malformed on line 3, column 9: Unable to interpret non-missing haplotype entry \"2147483648\" as an integer." },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		std::string const file = dir.write( "x.haps", first + c.line + "\n" ) ;
		EXPECT_EQ( read_error( file ), "ruzerev::MalformedInputError: Source \"" + file + "\" " + c.error ) ;
		// Listing skips the values and raises nothing.
		EXPECT_EQ( reader.open( file )->list_snps().size(), 2u ) ;
	}

	// With a chromosome column the values' columns start one later.
	std::string const file = dir.write( "c.haps", "1 SNP1 rs1 1 A G 0 1\n1 SNP2 rs2 2 A G 0 y\n" ) ;
	EXPECT_EQ(
		read_error( file ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 2, column 8: Unable to interpret non-missing haplotype entry \"y\" as an integer."
	) ;

	// Values the genotype setter does not take are passed on for it to refuse;
	// the refusal names the file, line, column and sample.
	std::string const t = dir.write( "t.haps", "S1 rs1 1 A G 2 0\n" ) ;
	auto source = reader.open( t ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	Eigen::MatrixXd genotypes ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	EXPECT_EQ(
		message_of( [&]() { reader->get( ":genotypes:", setter ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + t + "\" is malformed on line 1, column 6: Haplotype entry: the variant on this line, sample 1:"
		" the allele 2 is not 0 or 1 (a two-allele variant has alleles 0 and 1)."
	) ;
}

TEST( ShapeitHaplotypesSource, IdentifyingFieldsThatDoNotReadAreAnErrorNotTheEndOfTheData ) {
	std::string const first = "SNP1 rs1 1 A G 0 1\n\n" ;
	struct Case { std::string line ; std::string error ; } const cases[] = {
		{ "SNP2 rs2", "is malformed on line 3, column 3: Expected 5 identifying fields but found 2." },
		{ "SNP2 rs2 2 A", "is malformed on line 3, column 5: Expected 5 identifying fields but found 4." },
		{ "SNP2 rs2 two A G 0 1", "is malformed on line 3, column 3: Position \"two\" is not a non-negative whole number." },
		// No wrap round through the unsigned conversion.
		{ "SNP2 rs2 -2 A G 0 1", "is malformed on line 3, column 3: Position \"-2\" is not a non-negative whole number." },
		{ "SNP2 rs2 4294967296 A G 0 1", "is malformed on line 3, column 3: Position \"4294967296\" is not a non-negative whole number: it is larger than 4294967295, the largest position the formats hold." },
		{ "SNP2 rs2 2.5 A G 0 1", "is malformed on line 3, column 3: Position \"2.5\" is not a non-negative whole number." },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		// The identifying fields of a line are never taken from the next one.
		std::string const file = dir.write( "x.haps", first + c.line + "\nSNP3 rs3 3 A G 0 0\n" ) ;
		std::string const expected = "ruzerev::MalformedInputError: Source \"" + file + "\" " + c.error ;
		EXPECT_EQ( read_error( file ), expected ) ;
		auto source = reader.open( file ) ;
		EXPECT_EQ( message_of( [&]() { source->list_snps() ; } ), expected ) ;
		// The source stays unreadable until it is rewound.
		EXPECT_FALSE( *source ) ;
		VariantIdentifyingData v ;
		EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
		source->reset_to_start() ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		EXPECT_EQ( string_utils::to_string( v ), "rs1 [SNP1] NA 1 A G" ) ;
	}
	// The largest position reads.
	std::string const file = dir.write( "y.haps", first + "SNP2 rs2 4294967295 A G 0 1\n" ) ;
	EXPECT_EQ( reader.read_all( *reader.open( file ) ).at( 1 ), "rs2 [SNP2] NA 4294967295 A G = init 1 2 | p2: 0 1 | fin" ) ;
}

TEST( ShapeitHaplotypesSource, TrailingBlanksOnLineOneDoNotShiftTheFields ) {
	// Without the parity fix, one blank at the end of each line would make
	// every SNPID a chromosome and the file would read as empty.
	TempDir dir ;
	std::string const file = dir.write( "x.haps", "SNP1 rs1 1 A G 0 1 \nSNP2 rs2 2 A G 1 1 \n" ) ;
	auto source = reader.open( file ) ;
	EXPECT_EQ( source->number_of_samples(), 1u ) ;
	std::vector< VariantIdentifyingData > const listed = source->list_snps() ;
	ASSERT_EQ( listed.size(), 2u ) ;
	EXPECT_EQ( string_utils::to_string( listed[1] ), "rs2 [SNP2] NA 2 A G" ) ;
	// The blank that ends each line is no value.
	EXPECT_EQ( reader.read_all( *reader.open( file ) ), ( std::vector< std::string >{
		"rs1 [SNP1] NA 1 A G = init 1 2 | p2: 0 1 | fin", "rs2 [SNP2] NA 2 A G = init 1 2 | p2: 1 1 | fin"
	} ) ) ;
}

TEST( ShapeitHaplotypesSource, FieldsAreCutAtRunsOfBlanksOrTabsAsInTheOtherTextFormats ) {
	// The same two variants of two samples, the fields separated in each of
	// the ways a GEN or dosage file may separate them: every one reads as the
	// file of single spaces does.
	std::string const lines[2][2] = {
		{ "SNP1 rs1 1 A G", "0 1 ? -" },
		{ "SNP2 rs2 2 A G", "1 1 0 -" },
	} ;
	std::vector< std::string > const expected = {
		"rs1 [SNP1] NA 1 A G = init 2 2 | p2: 0 1 | p1: NA | fin",
		"rs2 [SNP2] NA 2 A G = init 2 2 | p2: 1 1 | p1: 0 | fin"
	} ;
	struct Separators { char const* name ; char const* between ; char const* end ; } const cases[] = {
		{ "single spaces", " ", "" },
		{ "a blank at the end of each line", " ", " " },
		{ "blanks and a tab at the end of each line", " ", " \t " },
		{ "tabs", "\t", "" },
		{ "tabs, and one at the end", "\t", "\t" },
		{ "runs of blanks and tabs", " \t  ", "  " },
		{ "Windows line ends", " ", "\r" },
		// CR LF reads as LF, and a carriage return left before it is a blank,
		// as in a GEN file.
		{ "a carriage return before a Windows line end", " ", "\r\r" },
	} ;
	TempDir dir ;
	for( Separators const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string content ;
		for( auto const& line: lines ) {
			std::string text = line[0] + " " + line[1] ;
			for( std::size_t at = text.find( ' ' ); at != std::string::npos; at = text.find( ' ', at + std::strlen( c.between ) ) ) {
				text.replace( at, 1, c.between ) ;
			}
			content += text + c.end + "\n" ;
		}
		std::string const file = dir.write( "x.haps", content ) ;
		auto source = reader.open( file ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		EXPECT_EQ( reader.read_all( *source ), expected ) << content ;
	}
}

TEST( ShapeitHaplotypesSource, ACompressedFileGoesBackInTheFileItHasOpenAndACutOneIsAnError ) {
	TempDir dir ;
	// Removed after it was opened, the file is read again from the
	// descriptor the source holds.
	std::string const file = dir.write( "x.haps.gz", "S1 rs1 1 A G 0 1\n", true ) ;
	auto source = reader.open( file ) ;
	std::vector< std::string > const read_first = reader.read_all( *source ) ;
	ASSERT_EQ( read_first.size(), 1u ) ;
	std::filesystem::remove( file ) ;
	source->reset_to_start() ;
	EXPECT_EQ( reader.read_all( *source ), read_first ) ;

	// A compressed file cut short is an error, not a shorter file.
	std::string lines ;
	for( int i = 0; i < 2000; ++i ) {
		lines += "S" + std::to_string( i ) + " rs" + std::to_string( i ) + " " + std::to_string( i + 1 ) + " A G 0 1 1 0\n" ;
	}
	std::string const whole = dir.write( "w.haps.gz", lines, true ) ;
	std::string compressed ;
	{
		std::ifstream in( whole, std::ios::binary ) ;
		compressed.assign( std::istreambuf_iterator< char >( in ), std::istreambuf_iterator< char >() ) ;
	}
	std::string const cut = dir.path( "cut.haps.gz" ) ;
	{
		std::ofstream out( cut, std::ios::binary ) ;
		out << compressed.substr( 0, compressed.size() / 2 ) ;
	}
	std::string const error = message_of( [&]() { reader.open( cut )->list_snps() ; } ) ;
	EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + cut + "\" is malformed on line " ), 0u ) << error ;
	EXPECT_NE( error.find( "Could not read from the file" ), std::string::npos ) << error ;
}
