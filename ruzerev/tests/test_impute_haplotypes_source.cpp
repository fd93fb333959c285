#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/ImputeHaplotypesSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	using testing_support::read_file ;

	// What the reader sends for each sample: one allele index per haplotype, samples
	// labelled by ploidy; every sample is declined, which the reader does not consult.
	ReaderUnderTest const reader = { "impute_haplotypes", declining( expecting( ePerOrderedHaplotype, eAlleleIndex ), true ) } ;
	RecordingSetter::Options const& recorded = reader.recorded ;

	std::string const legend = "id position a0 a1\nrs1 100 A G\nrs2 200 CT C\n" ;

	// A .hap file with the two-variant legend above, in `dir`.
	std::string write_pair( TempDir const& dir, std::string const& haplotypes, std::string const& legend_text = legend ) {
		dir.write( "p.legend", legend_text ) ;
		return dir.write( "p.hap", haplotypes ) ;
	}

	std::string read_error( std::string const& file ) {
		return message_of( [&]() {
			auto source = reader.open( file ) ;
			reader.read_all( *source ) ;
		} ) ;
	}

	// Runs f with the working directory set to `directory`.
	void in_directory( std::string const& directory, std::function< void() > const& f ) {
		std::filesystem::path const previous = std::filesystem::current_path() ;
		std::filesystem::current_path( directory ) ;
		try {
			f() ;
		} catch( ... ) {
			std::filesystem::current_path( previous ) ;
			throw ;
		}
		std::filesystem::current_path( previous ) ;
	}
}

TEST( ImputeHaplotypesSource, TheLegendIsFoundByTheHapFileName ) {
	// Each name finds the legend of its stem; a plain legend is preferred to
	// a compressed one.
	struct Case { std::string hap ; std::vector< std::string > present ; std::string legend ; } const cases[] = {
		{ "chr20.hap", { "chr20.legend" }, "chr20.legend" },
		{ "chr20.hap", { "chr20.legend.gz" }, "chr20.legend.gz" },
		{ "chr20.hap", { "chr20.legend", "chr20.legend.gz" }, "chr20.legend" },
		{ "chr20.haps", { "chr20.legend" }, "chr20.legend" },
		{ "chr20.haps.gz", { "chr20.legend.gz" }, "chr20.legend.gz" },
		{ "chr20.hap.gz", { "chr20.legend" }, "chr20.legend" },
		{ "a.hap.hap", { "a.hap.legend", "a.legend" }, "a.hap.legend" },
		// Any kind of entry will do; opening it is another matter.
		{ "d.hap", { "d.legend/" }, "d.legend" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.hap ) ;
		TempDir dir ;
		for( std::string const& name: c.present ) {
			if( name.back() == '/' ) {
				std::filesystem::create_directory( dir.path( name ) ) ;
			} else {
				dir.write( name, "" ) ;
			}
		}
		EXPECT_EQ( ImputeHaplotypesSNPDataSource::find_legend_file( dir.path( c.hap ) ), dir.path( c.legend ) ) ;
	}

	TempDir dir ;
	EXPECT_EQ(
		message_of( [&]() { reader.open( dir.path( "chr20.hap" ) ) ; } ),
		"ruzerev:InputError: An input error occured in source \"" + dir.path( "chr20.legend[.gz]" )
			+ "\": I could not find a legend file matching \"" + dir.path( "chr20.hap" ) + "\".."
	) ;
	// A name with none of the endings has no legend, even with a file named
	// ".legend" in the working directory.
	dir.write( ".legend", legend ) ;
	dir.write( "panel.txt", "0 1\n0 0\n" ) ;
	in_directory( dir.path( "" ), [&]() {
		EXPECT_EQ(
			message_of( [&]() { reader.open( "panel.txt" ) ; } ),
			"ruzerev:InputError: An input error occured in source \".legend[.gz]\": I could not find a legend file matching \"panel.txt\".."
		) ;
	} ) ;
}

TEST( ImputeHaplotypesSource, ReadsPlainAndGzipPairsAndRewinds ) {
	std::string const haplotypes =
		"0 1 1 - . 1 0 0\n"
		"1 1 0 - . . 2 0\n" ;
	std::vector< std::string > const expected = {
		"rs1 7 100 A G = init 4 2 | p2: 0 1 | p1: 1 | p2: NA 1 | p2: 0 0 | fin",
		"rs2 7 200 CT C = init 4 2 | p2: 1 1 | p1: 0 | p2: NA NA | p2: 2 0 | fin"
	} ;
	for( bool gzip_legend: { false, true } ) {
		for( bool gzip_haplotypes: { false, true } ) {
			SCOPED_TRACE( std::to_string( gzip_legend ) + std::to_string( gzip_haplotypes ) ) ;
			TempDir dir ;
			std::string const legend_file = dir.write( gzip_legend ? "p.legend.gz" : "p.legend", legend, gzip_legend ) ;
			std::string const file = dir.write( gzip_haplotypes ? "p.hap.gz" : "p.hap", haplotypes, gzip_haplotypes ) ;
			auto source = reader.open( file, Chromosome( "7" ) ) ;
			auto const* impute = dynamic_cast< ImputeHaplotypesSNPDataSource const* >( source.get() ) ;
			ASSERT_TRUE( impute ) ;
			EXPECT_EQ( impute->get_legend_filename(), legend_file ) ;
			EXPECT_EQ( source->get_source_spec(), file ) ;
			EXPECT_EQ( source->number_of_samples(), 4u ) ;
			EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 2 ) ) ;
			EXPECT_EQ( reader.read_all( *source ), expected ) ;
			EXPECT_FALSE( *source ) ;
			// Listing moves through the .hap file too; reading again starts
			// from its first line (a compressed file is opened anew).
			EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 2u ) ;
			source->reset_to_start() ;
			EXPECT_EQ( reader.read_all( *source ), expected ) ;
			reader.expect_same_after_rewind_midway( *source, expected, 1, false ) ;
		}
	}
}

TEST( ImputeHaplotypesSource, TheMissingAlleleOfBcftoolsIsMissing ) {
	// bcftools writes a missing allele as "?": "? ?", and "? -" for a haploid
	// sample. One sample per case, beside one of "0 1": what the reader sends
	// and the genotype values the setter makes of it.
	struct Case { char const* values ; char const* sent ; std::vector< double > genotype ; } const cases[] = {
		{ "? -", "p1: NA", { 0, 0, 0 } },
		{ "? ?", "p2: NA NA", { 0, 0, 0 } },
		{ "? 1", "p2: NA 1", { 0, 0, 0 } },
		{ "0 ?", "p2: 0 NA", { 0, 0, 0 } },
		{ ". ?", "p2: NA NA", { 0, 0, 0 } },
		{ "1 -", "p1: 1", { 0, 0, 1 } },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.values ) ;
		auto source = reader.open( write_pair( dir, std::string( c.values ) + " 0 1\n0 0 0 0\n" ) ) ;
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
}

TEST( ImputeHaplotypesSource, HaploidAndMissingValuesThroughTheGenotypeSetter ) {
	TempDir dir ;
	auto source = reader.open( write_pair( dir, "0 1 1 - 0 - . - . 1 1 1 0 0\n0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" ) ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	Eigen::MatrixXd genotypes ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
	reader->get( ":genotypes:", setter ) ;
	// "1 -" and "0 -" are haploid calls; any missing haplotype makes the
	// sample missing.
	Eigen::MatrixXd expected( 7, 3 ) ;
	expected << 0, 1, 0,  0, 0, 1,  1, 0, 0,  0, 0, 0,  0, 0, 0,  0, 0, 1,  1, 0, 0 ;
	EXPECT_TRUE( genotypes == expected ) << genotypes ;

	// The reader keeps its own copy: it gives the same values again after the
	// source has moved on, whatever the spec.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	for( char const* spec: { ":genotypes:", "GT", "anything" } ) {
		RecordingSetter recorder( recorded ) ;
		reader->get( spec, recorder ) ;
		EXPECT_EQ( recorder.text, "init 7 2 | p2: 0 1 | p1: 1 | p1: 0 | p1: NA | p2: NA 1 | p2: 1 1 | p2: 0 0 | fin" ) << spec ;
	}
	EXPECT_EQ( reader->get_number_of_samples(), 7u ) ;
	EXPECT_TRUE( reader->supports( "GT" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GP" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Float", ":genotypes:/Float" } ) ) ;

	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GT" }, { "Number", "1" }, { "Type", "String" }, { "Description", "Genotype" }
	} ) ) ;
}

TEST( ImputeHaplotypesSource, SamplesAreCountedOnLineOne ) {
	// Blanks and a carriage return at the end of line 1 are not values.
	struct Case { std::string first_line ; int samples ; } const cases[] = {
		{ "0 1", 1 },
		{ "0 1 ", 1 },
		{ "0 1 \r", 1 },
		{ "0 1\t \t", 1 },
		{ "0 1 1 0 1 -", 3 },
		{ "0 1 1", -1 },
		{ "0", -1 },
		// A blank line 1 before the values (a file of blank lines alone is empty, below).
		{ "\n0 1", -1 },
		{ "0 1  ", 1 },
		// Values are separated by runs of blanks or tabs, as on every line.
		{ "0 1 0  1", 2 },
		{ "\t0\t1  0 1 \r", 2 },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.first_line ) ;
		std::string const file = write_pair( dir, c.first_line + "\n" ) ;
		if( c.samples < 0 ) {
			std::string const error = message_of( [&]() { reader.open( file ) ; } ) ;
			EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: The first line must hold two haplotype values per sample" ), 0u ) << error ;
		} else {
			EXPECT_EQ( reader.open( file )->number_of_samples(), unsigned( c.samples ) ) ;
		}
	}

	// A .hap file without a line of values has no line 1 to count the
	// samples on: it is refused as empty, whatever the legend lists, and not
	// read as variants of no samples.
	for( std::string const& legend_text: { legend, std::string( "id position a0 a1\n" ) } ) {
		for( std::string const content: { "", "\n", " \n\t\n" } ) {
			std::string const empty = write_pair( dir, content, legend_text ) ;
			EXPECT_EQ(
				message_of( [&]() { reader.open( empty ) ; } ),
				"ruzerev::MalformedInputError: Source \"" + empty + "\" is malformed on line 1: The file is empty: it holds no variant line."
			) << legend_text ;
		}
	}
}

TEST( ImputeHaplotypesSource, BadValuesAreReportedWhenReadAndNeverWhenSkipped ) {
	struct Case { std::string second_line ; std::string error ; } const cases[] = {
		{ "0 1 10 0", "is malformed on line 2, column 3: Haplotype value: found \"10\" where a single character was expected." },
		{ "0 1 0 ", "is malformed on line 2: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 3." },
		{ "0  0 1", "is malformed on line 2: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 3." },
		{ "0 1 0 a", "is malformed on line 2, column 4: Haplotype value: found \"a\" where an allele index (a digit), \".\" or \"?\" was expected." },
		{ "0 1 - 1", "is malformed on line 2, column 3: Haplotype value: found \"-\" where an allele index (a digit), \".\" or \"?\" was expected." },
		{ "0 1 0 \x01", "is malformed on line 2, column 4: Haplotype value: found \"\\x01\" where an allele index (a digit), \".\" or \"?\" was expected." },
		{ "0 1 0 1 1 1", "is malformed on line 2: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 6." },
		{ "0 1 0 1 1", "is malformed on line 2: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 5." },
		{ "", "is malformed on line 2: Expected 4 haplotype values (two for each of 2 samples, separated by blanks or tabs) but found 0." },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.second_line ) ;
		std::string const file = write_pair( dir, "0 1 1 0\n" + c.second_line + "\n" ) ;
		EXPECT_EQ( read_error( file ), "ruzerev::MalformedInputError: Source \"" + file + "\" " + c.error ) ;
		EXPECT_EQ( reader.open( file )->list_snps().size(), 2u ) ;
	}
	// Values are cut at runs of blanks or tabs; blanks or a carriage return
	// (CR CR LF) at either end of a line make no value. Every spacing reads
	// as single spaces do, on line 1 and after it.
	for( std::string const spacing: { "1 1 0 0", "1 1 0 0 ", "1 1 0 0  ", "1  1\t0 \t0", " 1 1 0 0\t", "1 1 0 0\r\r" } ) {
		SCOPED_TRACE( spacing ) ;
		EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, spacing + "\n" + spacing + "\n" ) ) ), ( std::vector< std::string >{
			"rs1 NA 100 A G = init 2 2 | p2: 1 1 | p2: 0 0 | fin", "rs2 NA 200 CT C = init 2 2 | p2: 1 1 | p2: 0 0 | fin"
		} ) ) ;
	}
}

TEST( ImputeHaplotypesSource, TheLegendDecidesTheVariantsAndTheHaplotypesMustMatchIt ) {
	TempDir dir ;
	// A .hap file whose count of lines is not the legend's is refused, naming
	// both files and their counts: when its values are read and when they are
	// skipped alike, at the first line that one file has and the other lacks.
	// Blank lines after the last are no variants.
	struct Case { std::string haplotypes ; std::string error ; } const cases[] = {
		{ "0 1 1 0\n", "is malformed on line 2: The file holds 1 lines of haplotypes, but its legend \"<legend>\" lists 2 variants:"
			" the two files must hold the same variants, one line each." },
		{ "0 1 1 0\n1 1 1 1\n0 0 0 0\n", "is malformed on line 3: The file holds 3 lines of haplotypes, but its legend \"<legend>\" lists 2 variants:"
			" the two files must hold the same variants, one line each." },
		{ "0 1 1 0\n1 1 1 1\n\n0 0 0 0\n1 1 1 1\n", "is malformed on line 3: The file holds 4 lines of haplotypes, but its legend \"<legend>\" lists 2 variants:"
			" the two files must hold the same variants, one line each." },
		{ "0 1 1 0\n1 1 1 1\n\n \n", "no error" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.haplotypes ) ;
		std::string const file = write_pair( dir, c.haplotypes ) ;
		std::string error = c.error ;
		if( error != "no error" ) {
			error.replace( error.find( "<legend>" ), 8, dir.path( "p.legend" ) ) ;
			error = "ruzerev::MalformedInputError: Source \"" + file + "\" " + error ;
		}
		EXPECT_EQ( read_error( file ), error ) ;
		EXPECT_EQ( message_of( [&]() { reader.open( file )->list_snps() ; } ), error ) ;
	}
	// Further legend columns are ignored; a header alone gives no variants.
	std::string const wide = write_pair( dir, "0 1\n1 1\n", "id position a0 a1 type x\nrs1 5 A G SNP 1\nrs2 6 C T SNP 2\n" ) ;
	EXPECT_EQ( reader.read_all( *reader.open( wide ) ), ( std::vector< std::string >{
		"rs1 NA 5 A G = init 1 2 | p2: 0 1 | fin", "rs2 NA 6 C T = init 1 2 | p2: 1 1 | fin"
	} ) ) ;
	// A header alone lists no variants, and a .hap file with a line then
	// holds one too many.
	std::string const no_variants = write_pair( dir, "0 1\n", "id position a0 a1\n" ) ;
	EXPECT_EQ( reader.open( no_variants )->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 0 ) ) ;
	EXPECT_EQ(
		read_error( no_variants ),
		"ruzerev::MalformedInputError: Source \"" + no_variants + "\" is malformed on line 1: The file holds 1 lines of haplotypes, but its legend \""
			+ dir.path( "p.legend" ) + "\" lists 0 variants: the two files must hold the same variants, one line each."
	) ;
}

// Windows line ends read as Unix ones in the legend and the .hap file alike:
// the alleles are those of the same files with Unix line ends.
TEST( ImputeHaplotypesSource, WindowsLineEndsReadAsUnixOnes ) {
	TempDir dir ;
	auto windows = []( std::string text ) {
		for( std::size_t at = text.find( '\n' ); at != std::string::npos; at = text.find( '\n', at + 2 ) ) {
			text.insert( at, "\r" ) ;
		}
		return text ;
	} ;
	std::string const haplotypes = "0 1 1 0\n1 1 . 1\n" ;
	std::vector< std::string > const expected = reader.read_all( *reader.open( write_pair( dir, haplotypes ) ) ) ;
	ASSERT_EQ( expected.size(), 2u ) ;
	EXPECT_EQ( expected[1].find( "rs2 NA 200 CT C =" ), 0u ) << expected[1] ;
	EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, windows( haplotypes ), windows( legend ) ) ) ), expected ) ;
	EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, haplotypes, windows( legend ) ) ) ), expected ) ;
	EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, windows( haplotypes ), legend ) ) ), expected ) ;
}

TEST( ImputeHaplotypesSource, LegendErrorsNameTheLegendAndItsLine ) {
	struct Case { std::string legend ; std::string error ; } const cases[] = {
		{ "", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 1: The legend is empty; it must begin with a header line." },
		{ "id position a0\nrs1 1 A\n", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 1: The header must hold at least 4 fields separated by blanks or tabs but holds 3." },
		{ "id position\ta0\n", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 1: The header must hold at least 4 fields separated by blanks or tabs but holds 3." },
		{ "id position a0 a1\nrs1 1 A G\nrs2 2 A\n", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 3: Expected 4 fields separated by blanks or tabs, as in the header, but found 3." },
		{ "id position a0 a1\nrs1 1 A G\n\nrs2 2 A G\n", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 3: Expected 4 fields separated by blanks or tabs, as in the header, but found 0." },
		{ "id position a0 a1\nrs1 1 A G\nrs2 2 A G T\n", "ruzerev::MalformedInputError: Source \"<legend>\" is malformed on line 3: Expected 4 fields separated by blanks or tabs, as in the header, but found 5." },
		{ "id position a0 a1\nrs1 1 A G\nrs2 two A G\n", "StringConversionError: In source \"<legend>\" on line 3, field 2 (position): found \"two\" where a non-negative whole number was expected." },
		// No wrap round through the unsigned conversion.
		{ "id position a0 a1\nrs1 -1 A G\n", "StringConversionError: In source \"<legend>\" on line 2, field 2 (position): found \"-1\" where a non-negative whole number was expected." },
		{ "id position a0 a1\nrs1 4294967296 A G\n", "StringConversionError: In source \"<legend>\" on line 2, field 2 (position): found \"4294967296\" where a non-negative whole number no larger than 4294967295 (the largest position the formats hold) was expected." },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.legend ) ;
		TempDir dir ;
		std::string const file = write_pair( dir, "0 1\n", c.legend ) ;
		std::string expected = c.error ;
		expected.replace( expected.find( "<legend>" ), 8, dir.path( "p.legend" ) ) ;
		EXPECT_EQ( message_of( [&]() { reader.open( file ) ; } ), expected ) ;
	}
	// The largest position reads.
	TempDir dir ;
	EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, "0 1\n", "a b c d\nrs1 4294967295 A G\n" ) ) ).at( 0 ), "rs1 NA 4294967295 A G = init 1 2 | p2: 0 1 | fin" ) ;
}

// Blank lines at the end of a legend are no variants, as at the end of its
// .hap file: the pair reads as it does without them, plain or compressed,
// whether its values are read or skipped. One among the variants is still
// refused (above), as a .hap line without values is.
TEST( ImputeHaplotypesSource, BlankLinesAtTheEndOfTheLegendAreNoVariants ) {
	std::string const haplotypes = "0 1\n1 1\n" ;
	std::vector< std::string > expected ;
	{
		TempDir dir ;
		expected = reader.read_all( *reader.open( write_pair( dir, haplotypes ) ) ) ;
	}
	ASSERT_EQ( expected.size(), 2u ) ;
	for( char const* end: { "\n", "\n\n\n", " \t\n", "\r\n", "\n  ", "\t" } ) {
		for( bool const gzip: { false, true } ) {
			SCOPED_TRACE( std::string( gzip ? "gzip, " : "" ) + "\"" + end + "\"" ) ;
			TempDir dir ;
			dir.write( gzip ? "p.legend.gz" : "p.legend", legend + end, gzip ) ;
			std::string const file = dir.write( "p.hap", haplotypes ) ;
			EXPECT_EQ( reader.read_all( *reader.open( file ) ), expected ) ;
			EXPECT_EQ( reader.open( file )->list_snps().size(), 2u ) ;
		}
	}
}

// A legend's fields are cut at runs of blanks or tabs, so that its alleles
// are the same whatever its spacing: a double space in the same place on
// every line must not shift the alleles (reporting G's association as T's),
// nor a tab at the end of a line end up in an allele.
TEST( ImputeHaplotypesSource, TheLegendReadsTheSameWhateverItsSpacing ) {
	std::vector< std::string > const expected = {
		"rs1_3 NA 102000 T G = init 1 2 | p2: 0 1 | fin", "rs2 NA 103000 CT C = init 1 2 | p2: 1 1 | fin"
	} ;
	std::string const legends[] = {
		"id position a0 a1\nrs1_3 102000 T G\nrs2 103000 CT C\n",
		"id position  a0 a1\nrs1_3 102000  T G\nrs2 103000  CT C\n",
		"id position a0 a1\t\nrs1_3 102000 T G\t\nrs2 103000 CT C\t\n",
		"id\tposition\ta0\ta1\nrs1_3\t102000\tT\tG\nrs2\t103000\tCT\tC\n",
		" id position a0 a1 \n  rs1_3 102000 T G  \nrs2 \t 103000 CT C\n",
		"id position a0 a1 type\nrs1_3 102000 T G SNP\t\nrs2 103000 CT C  INDEL\n",
	} ;
	TempDir dir ;
	for( std::string const& legend_text: legends ) {
		SCOPED_TRACE( legend_text ) ;
		EXPECT_EQ( reader.read_all( *reader.open( write_pair( dir, "0 1\n1 1\n", legend_text ) ) ), expected ) ;
	}
}

TEST( ImputeHaplotypesSource, CompressedFilesCutShortAreErrors ) {
	TempDir dir ;
	std::string legend_text = "id position a0 a1\n" ;
	std::string haplotypes ;
	for( int i = 0; i < 3000; ++i ) {
		legend_text += "rs" + std::to_string( i ) + " " + std::to_string( i + 1 ) + " A G\n" ;
		haplotypes += "0 1 1 0 1 1 0 0\n" ;
	}
	auto cut_in_half = [&]( std::string const& name ) {
		std::string const whole = read_file( dir.path( name ) ) ;
		std::ofstream( dir.path( name ), std::ios::binary | std::ios::trunc ) << whole.substr( 0, whole.size() / 2 ) ;
	} ;

	// A legend cut short does not pass for a shorter one.
	dir.write( "l.legend.gz", legend_text, true ) ;
	dir.write( "l.hap", haplotypes ) ;
	cut_in_half( "l.legend.gz" ) ;
	std::string error = message_of( [&]() { reader.open( dir.path( "l.hap" ) ) ; } ) ;
	EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + dir.path( "l.legend.gz" ) + "\" is malformed on line " ), 0u ) << error ;
	EXPECT_NE( error.find( "The legend could not be read to the end of the file" ), std::string::npos ) << error ;

	// Nor does a .hap file, whether its lines are read or skipped.
	dir.write( "h.legend", legend_text ) ;
	dir.write( "h.hap.gz", haplotypes, true ) ;
	cut_in_half( "h.hap.gz" ) ;
	for( bool skip: { false, true } ) {
		error = message_of( [&]() {
			auto source = reader.open( dir.path( "h.hap.gz" ) ) ;
			if( skip ) {
				source->list_snps() ;
			} else {
				reader.read_all( *source ) ;
			}
		} ) ;
		EXPECT_NE( error.find( "Could not read from the file" ), std::string::npos ) << error ;
	}

	// A compressed .hap file goes back to its start in the file it has open:
	// removed in the meantime, it reads the same again.
	dir.write( "r.legend", legend ) ;
	std::string const file = dir.write( "r.hap.gz", "0 1\n1 1\n", true ) ;
	auto source = reader.open( file ) ;
	std::vector< std::string > const first = reader.read_all( *source ) ;
	ASSERT_EQ( first.size(), 2u ) ;
	std::filesystem::remove( file ) ;
	source->reset_to_start() ;
	EXPECT_EQ( reader.read_all( *source ), first ) ;
}
