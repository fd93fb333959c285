#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// What the reader sends for each sample: two allele indices.
	ReaderUnderTest const reader = { "binary_ped", expecting( ePerUnorderedHaplotype, eAlleleIndex, 2, 2 ) } ;
	RecordingSetter::Options const& recorded = reader.recorded ;

	std::string bytes( std::initializer_list< int > values ) {
		std::string result ;
		for( int v: values ) {
			result.push_back( char( v ) ) ;
		}
		return result ;
	}

	std::string const magic = bytes( { 0x6C, 0x1B, 0x01 } ) ;

	// A fileset stem.bed / stem.bim / stem.fam in a temporary directory.
	struct Fileset {
		TempDir dir ;
		std::string bed ;
		Fileset( std::string const& bed_content, std::string const& bim, std::string const& fam ) {
			bed = dir.write( "x.bed", bed_content ) ;
			dir.write( "x.bim", bim ) ;
			dir.write( "x.fam", fam ) ;
		}
		SNPDataSource::UniquePtr open() const { return SNPDataSource::create( bed, Chromosome() ) ; }
	} ;

	std::string fam( std::size_t N ) {
		std::string result ;
		for( std::size_t i = 0; i < N; ++i ) {
			result += "F" + std::to_string( i ) + " I" + std::to_string( i ) + " 0 0 1 -9\n" ;
		}
		return result ;
	}

	struct CerrCapture {
		std::ostringstream text ;
		std::streambuf* old ;
		CerrCapture(): old( std::cerr.rdbuf( text.rdbuf() ) ) {}
		~CerrCapture() { std::cerr.rdbuf( old ) ; }
	} ;
}

TEST( PlinkSource, FourCallsOfOneByte ) {
	// 0xE4 = 11 10 01 00: samples 0..3 hold codes 0, 1, 2, 3.
	Fileset files( magic + bytes( { 0xE4 } ), "1 rs1 0 1000 A G\n", fam( 4 ) ) ;
	auto source = files.open() ;
	EXPECT_EQ( source->number_of_samples(), 4u ) ;
	EXPECT_EQ( source->get_source_spec(), files.bed ) ;
	EXPECT_FALSE( source->total_number_of_snps() ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GT" }, { "Number", "1" }, { "Type", "String" }, { "Description", "Genotype calls" }
	} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( string_utils::to_string( v ), "rs1 1 1000 A G" ) ;
	EXPECT_EQ( v.number_of_identifiers(), 1u ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	ASSERT_TRUE( reader ) ;
	EXPECT_EQ( reader->get_number_of_samples(), 4u ) ;
	EXPECT_TRUE( reader->supports( "GT" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GP" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Integer", ":genotypes:/Integer" } ) ) ;

	// Both specs, and every call of get, push the same entries.
	std::string const expected = "init 4 2 | s0: 0 0 | s1: NA NA | s2: 0 1 | s3: 1 1 | fin" ;
	for( char const* spec: { "GT", ":genotypes:", "GT" } ) {
		RecordingSetter setter( recorded ) ;
		reader->get( spec, setter ) ;
		EXPECT_EQ( setter.text, expected ) << spec ;
	}
	EXPECT_EQ(
		message_of( [&]() { RecordingSetter setter( recorded ) ; reader->get( "GP", setter ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"GP\" to function ruzerev::impl::BedFileSNPDataReader::get(): "
		"Only \"GT\" and \":genotypes:\" are supported in a binary PED file."
	) ;
	reader.reset() ;
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;

	// Through the genotype setter the calls become one-hot triples.
	source->reset_to_start() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	std::vector< double > triples ;
	source->read_snp_probability_data( [&]( uint64_t, double AA, double AB, double BB ) { triples.insert( triples.end(), { AA, AB, BB } ) ; } ) ;
	EXPECT_EQ( triples, ( std::vector< double >{ 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1 } ) ) ;
}

TEST( PlinkSource, SampleCountFromFamLinesSetsTheBlockSize ) {
	struct Case { std::string fam ; unsigned N ; } const cases[] = {
		{ "", 0 },
		{ "a\n", 1 },
		{ "a\nb\nc\n", 3 },
		{ "a\nb\nc\nd\n", 4 },
		{ "a\nb\nc\nd\ne\n", 5 },
		{ "a\nb\nc\nd\ne", 5 },        // last line without a newline
		{ "a\nb\n\n", 3 },             // a trailing empty line is a sample too
		{ fam( 9 ), 9 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.N ) ;
		// Two variants; sample i of variant v has code (i + 2v) mod 4. Padding bits
		// are all set, so reading them, or a block of the wrong size, shows.
		std::size_t const B = ( c.N + 3 ) / 4 ;
		std::string bed = magic ;
		std::vector< std::string > expected ;
		char const* const calls[4] = { " 0 0", " NA NA", " 0 1", " 1 1" } ;
		for( unsigned v = 0; v < 2; ++v ) {
			std::string block( B, char( 0xFF ) ) ;
			std::string text = "init " + std::to_string( c.N ) + " 2" ;
			for( unsigned i = 0; i < c.N; ++i ) {
				unsigned const code = ( i + 2 * v ) % 4 ;
				unsigned char& byte = reinterpret_cast< unsigned char& >( block[ i / 4 ] ) ;
				byte = static_cast< unsigned char >( ( byte & ~( 3u << ( 2 * ( i % 4 ) ) ) ) | ( code << ( 2 * ( i % 4 ) ) ) ) ;
				text += " | s" + std::to_string( i ) + ":" + calls[ code ] ;
			}
			bed += block ;
			expected.push_back( text + " | fin" ) ;
		}
		Fileset files( bed, "1 v1 0 1 A G\n1 v2 0 2 A G\n", c.fam ) ;
		auto source = files.open() ;
		EXPECT_EQ( source->number_of_samples(), c.N ) ;
		EXPECT_EQ( reader.read_all( *source ), ( std::vector< std::string >{
			"v1 1 1 A G = " + expected[0], "v2 1 2 A G = " + expected[1]
		} ) ) ;
	}
}

TEST( PlinkSource, BadHeaders ) {
	struct Case { std::string bed ; std::string diagnostic ; std::string error ; } const cases[] = {
		{
			bytes( { 0x1F, 0x8B, 0x08, 0x00 } ),
			"BedFileSNPDataSource::setup(): first few bytes of BED file are: 1f8b08.\n",
			"File does not appear to be a binary PED file (according to magic number)."
		},
		{ bytes( { 0x6C, 0x1B } ), "BedFileSNPDataSource::setup(): first few bytes of BED file are: 6c1b.\n",
			"File does not appear to be a binary PED file (according to magic number)." },
		{ "", "BedFileSNPDataSource::setup(): first few bytes of BED file are: .\n",
			"File does not appear to be a binary PED file (according to magic number)." },
		{ bytes( { 0x6C, 0x1B, 0x00, 0xE4 } ), "", "File has mode 0; only SNP-major mode (mode = 1) is supported." },
		{ bytes( { 0x6C, 0x1B, 0xFF } ), "", "File has mode -1; only SNP-major mode (mode = 1) is supported." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.error ) ;
		Fileset files( c.bed, "1 rs1 0 1000 A G\n", fam( 4 ) ) ;
		CerrCapture captured ;
		EXPECT_EQ(
			message_of( [&]() { files.open() ; } ),
			"ruzerev::MalformedInputError: Source \"" + files.bed + "\" is malformed on line 1: " + c.error + "."
		) ;
		EXPECT_EQ( captured.text.str(), c.diagnostic ) ;
	}
}

TEST( PlinkSource, MissingFilesAndFactoryNames ) {
	TempDir dir ;
	std::string const bed = dir.write( "y.bed", magic ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( bed, Chromosome() ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "y.bim" ) + "\": there is no such file."
	) ;
	dir.write( "y.bim", "" ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( bed, Chromosome(), std::nullopt, "binary_ped" ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "y.fam" ) + "\": there is no such file."
	) ;
	dir.write( "y.fam", "a\nb\n" ) ;
	auto source = SNPDataSource::create( bed, Chromosome( "7" ), std::nullopt, "binary_ped" ) ;
	ASSERT_TRUE( dynamic_cast< BedFileSNPDataSource* >( source.get() ) ) ;
	EXPECT_EQ( source->number_of_samples(), 2u ) ;
	EXPECT_TRUE( reader.read_all( *source ).empty() ) ;
}

TEST( PlinkSource, BlockPastTheEndFailsOnReadOnly ) {
	// 5 samples, blocks of 2 bytes: the first block is whole, the second has one byte.
	Fileset files( magic + bytes( { 0x00, 0x00, 0xFF } ), "1 v1 0 1 A G\n1 v2 0 2 A G\n1 v3 0 3 A G\n1 v4 0 4 A G\n", fam( 5 ) ) ;
	auto source = files.open() ;
	// Skipping never fails, however far past the end of the .bed file.
	EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 4u ) ;
	EXPECT_EQ( source->number_of_snps_read(), 4u ) ;

	source->reset_to_start() ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_TRUE( source->read_variant_data() ) ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	std::string const error = "ruzerev::MalformedInputError: Source \"" + files.bed + "\" is malformed on line 2: Unable to read genotypes from file." ;
	EXPECT_EQ( message_of( [&]() { source->read_variant_data() ; } ), error ) ;
	EXPECT_FALSE( *source ) ;
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;

	// The same through read_snp_probability_data.
	source->reset_to_start() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	source->ignore_snp_probability_data() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( message_of( [&]() { source->read_snp_probability_data( []( uint64_t, double, double, double ) {} ) ; } ), error ) ;
}

TEST( PlinkSource, BimLines ) {
	std::string const first = "1 v1 0 1 A G\n" ;
	struct Case { std::string second ; bool good ; std::string result ; int line = 2 ; } const cases[] = {
		// Extra columns are ignored; tabs, runs of blanks, CR and blank lines separate.
		{ "2 v2 0.5 2 C T extra\n", true, "v2 2 2 C T" },
		{ "\n  \nX\tv2\t-1.5e-2  2\tC T\r\n\n", true, "v2 X 2 C T" },
		{ "chr3 v2 0 4294967295 AC T", true, "v2 chr3 4294967295 AC T" },
		// A short line never borrows fields from the next line.
		{ "2 v2 0 2 C\n1 v3 0 3 A G\n", false, "Expected 6 fields but found 5" },
		{ "2 v2\n", false, "Expected 6 fields but found 2" },
		{ "2 v2 0 x C T\n", false, "Position \"x\" is not a non-negative whole number" },
		{ "2 v2 0 -2 C T\n", false, "Position \"-2\" is not a non-negative whole number" },
		{ "2 v2 0 4294967296 C T\n", false, "Position \"4294967296\" is not a non-negative whole number" },
		{ "2 v2 cM 2 C T\n", false, "Genetic position \"cM\" is not a number" },
		// Errors name the line as the file has it, blank lines counted.
		{ "\n \n2 v2 0 x C T\n", false, "Position \"x\" is not a non-negative whole number", 4 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.second ) ;
		// Codes 0 for v1 and 3 for v2, then a third block for a possible v3.
		Fileset files( magic + bytes( { 0x00, 0x03, 0x02 } ), first + c.second, "s\n" ) ;
		auto source = files.open() ;
		if( c.good ) {
			EXPECT_EQ( reader.read_all( *source ), ( std::vector< std::string >{
				"v1 1 1 A G = init 1 2 | s0: 0 0 | fin", c.result + " = init 1 2 | s0: 1 1 | fin"
			} ) ) ;
			continue ;
		}
		std::string const error = "ruzerev::MalformedInputError: Source \"" + files.dir.path( "x.bim" ) + "\" is malformed on line " + std::to_string( c.line ) + ": " + c.result + "." ;
		EXPECT_EQ( message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ), error ) ;
		// Nothing after the bad line is read: later identities would be paired
		// with the wrong blocks.
		EXPECT_FALSE( *source ) ;
		VariantIdentifyingData v ;
		EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
		// Rewinding makes the good part readable again.
		source->reset_to_start() ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		EXPECT_EQ( string_utils::to_string( v ), "v1 1 1 A G" ) ;
	}
}

TEST( PlinkSource, RewindAndCaching ) {
	Fileset files( magic + bytes( { 0x02, 0x03 } ), "1 v1 0 1 A G\n1 v2 0 2 A G\n", "s\n" ) ;
	auto source = files.open() ;
	std::vector< std::string > const expected = {
		"v1 1 1 A G = init 1 2 | s0: 0 1 | fin",
		"v2 1 2 A G = init 1 2 | s0: 1 1 | fin"
	} ;
	reader.expect_same_after_rewind( *source, expected ) ;

	// Asking twice for the identity reads one .bim line; a skipped variant
	// moves the .bed file on by one block.
	source->reset_to_start() ;
	VariantIdentifyingData a, b ;
	ASSERT_TRUE( source->get_snp_identifying_data( &a ) ) ;
	ASSERT_TRUE( source->get_snp_identifying_data( &b ) ) ;
	EXPECT_EQ( string_utils::to_string( b ), "v1 1 1 A G" ) ;
	source->ignore_snp_probability_data() ;
	EXPECT_EQ( reader.read_all( *source ), std::vector< std::string >{ expected[1] } ) ;
}
