#include <algorithm>
#include <cstdio>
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
#include "FifoWriter.hpp"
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

// The .fam's family and individual identifiers, in order, as they are
// compared with a sample file; a .fam that cannot give both for every line
// is refused, naming its line, and gives none.
TEST( PlinkSource, FamIdentifiers ) {
	struct Case {
		std::string name ;
		std::string fam ;
		std::string ids ;
		// After "Source "<fam>" is malformed on "; empty when the identifiers are given.
		std::string error = "" ;
	} const cases[] = {
		{ "six fields", "F1 I1 0 0 1 -9\nF2 I2 0 0 2 -9\n", "F1/I1 F2/I2" },
		{ "tabs, CR LF, no last newline", "F1\tI1\t0\t0\t1\t-9\r\n  F2   I2 0 0 2 -9", "F1/I1 F2/I2" },
		{ "two fields are enough", "0 I1\n0 I2\n", "0/I1 0/I2" },
		{ "a line of one field", "F1 I1 0 0 1 -9\nI2\nF3 I3 0 0 1 -9\n", "",
			"line 2: Expected at least 2 fields (family and individual identifiers) but found 1." },
		{ "an empty line", "F1 I1 0 0 1 -9\n\n", "", "line 2: Expected at least 2 fields (family and individual identifiers) but found 0." },
		{ "a line of blanks first", " \t\r\nF2 I2 0 0 1 -9\n", "", "line 1: Expected at least 2 fields (family and individual identifiers) but found 0." },
		{ "no samples", "", "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::size_t const N = std::count( c.fam.begin(), c.fam.end(), '\n' ) + ( !c.fam.empty() && c.fam.back() != '\n' ) ;
		Fileset files( magic + std::string( ( N + 3 ) / 4, '\0' ), "1 v1 0 1 A G\n", c.fam ) ;
		auto source = files.open() ;
		ASSERT_EQ( source->number_of_samples(), N ) ;
		auto const& bed = dynamic_cast< BedFileSNPDataSource const& >( *source ) ;
		EXPECT_TRUE( bed.can_give_sample_ids() ) ;
		std::string pairs, iids ;
		auto const get_pairs = [&]() {
			bed.get_family_and_individual_ids( [&pairs]( std::size_t i, std::string const& fid, std::string const& iid ) {
				pairs += ( i == 0 ? "" : " " ) + fid + "/" + iid ;
			} ) ;
		} ;
		auto const get_iids = [&]() {
			source->get_sample_ids( [&iids]( uint64_t i, std::string const& iid ) { iids += ( i == 0 ? "" : " " ) + iid ; } ) ;
		} ;
		if( !c.error.empty() ) {
			std::string const expected = "ruzerev::MalformedInputError: Source \"" + bed.fam_filename() + "\" is malformed on " + c.error ;
			EXPECT_EQ( message_of( get_pairs ), expected ) ;
			EXPECT_EQ( message_of( get_iids ), expected ) ;
			EXPECT_EQ( pairs + iids, "" ) ;
			continue ;
		}
		get_pairs() ;
		get_iids() ;
		EXPECT_EQ( pairs, c.ids ) ;
		std::string expected_iids ;
		for( std::string const& pair: ruzerev::string_utils::split( c.ids, " " ) ) {
			if( !pair.empty() ) {
				expected_iids += ( expected_iids.empty() ? "" : " " ) + pair.substr( pair.find( '/' ) + 1 ) ;
			}
		}
		EXPECT_EQ( iids, expected_iids ) ;
	}
}

// A .fam changed after the source counted its samples no longer says which
// sample each block's calls belong to: asked for its identifiers, it is
// refused at the first line that does not fit, and one that is gone is
// refused as a file that does not open.
TEST( PlinkSource, FamChangedAfterOpening ) {
	struct Case { std::string name ; std::string fam ; std::string error ; } const cases[] = {
		{ "a line added", fam( 5 ), "malformed on line 5: The file has more lines than the 4 it had when it was opened (it was changed while being read)." },
		{ "a line removed", fam( 3 ), "malformed on line 4: The file has 3 lines but had 4 when it was opened (it was changed while being read)." },
		{ "emptied", "", "malformed on line 1: The file has 0 lines but had 4 when it was opened (it was changed while being read)." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Fileset files( magic + bytes( { 0 } ), "1 v1 0 1 A G\n", fam( 4 ) ) ;
		auto source = files.open() ;
		auto const& bed = dynamic_cast< BedFileSNPDataSource const& >( *source ) ;
		files.dir.write( "x.fam", c.fam ) ;
		std::size_t given = 0 ;
		EXPECT_EQ(
			message_of( [&]() { bed.get_family_and_individual_ids( [&given]( std::size_t, std::string const&, std::string const& ) { ++given ; } ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + bed.fam_filename() + "\" is " + c.error
		) ;
		EXPECT_EQ( given, 0u ) ;
	}
	Fileset files( magic + bytes( { 0 } ), "1 v1 0 1 A G\n", fam( 4 ) ) ;
	auto source = files.open() ;
	std::remove( files.dir.path( "x.fam" ).c_str() ) ;
	EXPECT_THROW( source->get_sample_ids( []( uint64_t, std::string const& ) {} ), ResourceNotOpenedError ) ;
}

// A .fam read through a pipe gives its count once and no identifiers: opening
// it again would wait for a writer that never comes.
TEST( PlinkSource, PipedFamGivesNoIdentifiers ) {
	TempDir dir ;
	dir.write( "x.bed", magic + bytes( { 0 } ) ) ;
	dir.write( "x.bim", "1 v1 0 1 A G\n" ) ;
	FifoWriter const fifo( dir.path( "x.fam" ), fam( 4 ) ) ;
	auto source = SNPDataSource::create( dir.path( "x.bed" ), Chromosome() ) ;
	ASSERT_EQ( source->number_of_samples(), 4u ) ;
	auto const& bed = dynamic_cast< BedFileSNPDataSource const& >( *source ) ;
	EXPECT_FALSE( bed.can_give_sample_ids() ) ;
	std::size_t given = 0 ;
	bed.get_family_and_individual_ids( [&given]( std::size_t, std::string const&, std::string const& ) { ++given ; } ) ;
	source->get_sample_ids( [&given]( uint64_t, std::string const& ) { ++given ; } ) ;
	EXPECT_EQ( given, 0u ) ;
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
		// Once the magic number is right, the mode: the refusal says how to
		// convert (one full stop at the end).
		{ bytes( { 0x6C, 0x1B, 0x00, 0xE4 } ), "", "File has mode 0 (sample-major); only SNP-major mode (mode = 1) is supported:"
			" write the fileset again in SNP-major mode, e.g. with plink2 --bfile 'STEM' --make-bed --out 'STEM_snp_major'"
			" and give \"STEM_snp_major.bed\" in -data in its place" },
		{ bytes( { 0x6C, 0x1B, 0xFF } ), "", "File has mode -1; only SNP-major mode (mode = 1) is supported:"
			" write the fileset again in SNP-major mode, e.g. with plink2 --bfile 'STEM' --make-bed --out 'STEM_snp_major'"
			" and give \"STEM_snp_major.bed\" in -data in its place" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.error ) ;
		Fileset files( c.bed, "1 rs1 0 1000 A G\n", fam( 4 ) ) ;
		CerrCapture captured ;
		std::string error = c.error ;
		std::string const stem = files.bed.substr( 0, files.bed.size() - 4 ) ;
		for( std::size_t at; ( at = error.find( "STEM" ) ) != std::string::npos; ) {
			error.replace( at, 4, stem ) ;
		}
		EXPECT_EQ(
			message_of( [&]() { files.open() ; } ),
			"ruzerev::MalformedInputError: Source \"" + files.bed + "\" is malformed on line 1: " + error + "."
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

// The .bim and .fam of a .bed are found whatever the letter case of the
// three endings: the .bed's case first, then lower, then upper case, then any
// case the folder holds; the first tried is named when none exists.
TEST( PlinkSource, CompanionFilesInAnyLetterCase ) {
	struct Case {
		char const* bed ;
		std::vector< std::string > present ;
		char const* bim ;
		char const* fam ;
	} const cases[] = {
		{ "l.bed", { "l.bim", "l.fam" }, "l.bim", "l.fam" },
		{ "l.BED", { "l.BIM", "l.FAM" }, "l.BIM", "l.FAM" },
		{ "l.BED", { "l.bim", "l.fam" }, "l.bim", "l.fam" },
		{ "l.bed", { "l.BIM", "l.FAM" }, "l.BIM", "l.FAM" },
		{ "l.Bed", { "l.Bim", "l.bim", "l.Fam" }, "l.Bim", "l.Fam" },
		{ "l.BED", { "l.bIm", "l.fAM" }, "l.bIm", "l.fAM" },
		{ "l.BED", {}, "l.BIM", "l.FAM" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.bed ) + " beside " + string_utils::join( c.present, " " ) ) ;
		TempDir dir ;
		std::string const bed = dir.write( c.bed, magic ) ;
		for( std::string const& name: c.present ) {
			dir.write( name, name.find( 'f' ) != std::string::npos || name.find( 'F' ) != std::string::npos ? "a a 0 0 1 -9\n" : "" ) ;
		}
		EXPECT_EQ( find_plink_companion_file( bed, ".bim" ), dir.path( c.bim ) ) ;
		EXPECT_EQ( find_plink_companion_file( bed, ".fam" ), dir.path( c.fam ) ) ;
		if( !c.present.empty() ) {
			// The factory reads the fileset so found, whatever the case of
			// its endings, with or without the type named.
			for( char const* type: { "guess", "binary_ped" } ) {
				EXPECT_EQ( SNPDataSource::create( bed, Chromosome(), std::nullopt, type )->number_of_samples(), 1u ) << type ;
			}
		}
	}
	// plink2 finds a fileset from its stem only in lower case.
	auto const as_given = []( std::string const& word ) { return word ; } ;
	EXPECT_EQ( plink2_fileset_arguments( "d/x.bed", "d/x.bim", "d/x.fam", as_given ), "--bfile d/x" ) ;
	EXPECT_EQ( plink2_fileset_arguments( "d/x.BED", "d/x.BIM", "d/x.FAM", as_given ), "--bed d/x.BED --bim d/x.BIM --fam d/x.FAM" ) ;
	EXPECT_EQ( plink2_fileset_arguments( "x.bed", "x.BIM", "x.fam", as_given ), "--bed x.bed --bim x.BIM --fam x.fam" ) ;
}

// The .bed file must hold 3 + ceil(N / 4) x V bytes for the N lines of the
// .fam file and the V variants of the .bim file; a fileset whose files
// disagree is refused when it is opened, naming the three files and the
// counts (before, a short .bim dropped variants without a word and bytes after
// the last block were ignored).
TEST( PlinkSource, BedSizeMustMatchTheBimAndFam ) {
	std::string const four_variants = "1 v1 0 1 A G\n1 v2 0 2 A G\n\n1 v3 0 3 A G\n1 v4 0 4 A G\n" ;
	// 5 samples: blocks of 2 bytes.
	std::string const four_blocks = magic + bytes( { 0x00, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x03, 0x00 } ) ;
	struct Case {
		char const* what ;
		std::string bed, bim, fam ;
		// Empty for a fileset that opens; otherwise the message with B, M and
		// F for the three file names.
		std::string message ;
	} const cases[] = {
		{ "sizes agree; blank .bim lines are no variants", four_blocks, four_variants, fam( 5 ), "" },
		{ "no variants", magic, "", fam( 5 ), "" },
		{ ".bed one byte short", four_blocks.substr( 0, four_blocks.size() - 1 ), four_variants, fam( 5 ),
			"Source \"B\" is malformed on line 4: Unable to read genotypes from file: it holds 10 bytes, but the .fam file \"F\" lists 5 samples,"
			" whose genotypes take 2 bytes per variant, and the .bim file \"M\" lists 4 variants: 3 + 2 x 4 = 11 bytes: the three files do not belong"
			" together (a .bim or .fam edited or replaced without the .bed, or a .bed cut short or with bytes added); write the fileset again,"
			" e.g. with plink2 --make-bed." },
		{ ".bim one line short", four_blocks, "1 v1 0 1 A G\n1 v2 0 2 A G\n1 v3 0 3 A G\n", fam( 5 ),
			"Source \"B\" is malformed on line 4: The file is longer than its variants' genotypes: it holds 11 bytes (the genotypes of 4 variants),"
			" but the .fam file \"F\" lists 5 samples, whose genotypes take 2 bytes per variant, and the .bim file \"M\" lists 3 variants:"
			" 3 + 2 x 3 = 9 bytes: the three files do not belong together (a .bim or .fam edited or replaced without the .bed, or a .bed cut"
			" short or with bytes added); write the fileset again, e.g. with plink2 --make-bed." },
		{ "junk after the last block", four_blocks + std::string( 100, 'x' ), four_variants, fam( 5 ), "The file is longer than its variants' genotypes: it holds 111 bytes (the genotypes of 54 variants), but" },
		{ "one .fam line too many", four_blocks, four_variants, fam( 9 ), "lists 9 samples, whose genotypes take 3 bytes per variant, and the .bim file \"M\" lists 4 variants: 3 + 3 x 4 = 15 bytes" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		Fileset files( c.bed, c.bim, c.fam ) ;
		if( c.message.empty() ) {
			auto source = files.open() ;
			EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), c.bim.empty() ? 0u : 4u ) ;
			continue ;
		}
		std::string expected = c.message ;
		for( auto const& name: { std::make_pair( "\"B\"", files.bed ), std::make_pair( "\"M\"", files.dir.path( "x.bim" ) ), std::make_pair( "\"F\"", files.dir.path( "x.fam" ) ) } ) {
			std::size_t const at = expected.find( name.first ) ;
			if( at != std::string::npos ) {
				expected.replace( at, 3, "\"" + name.second + "\"" ) ;
			}
		}
		try {
			files.open() ;
			ADD_FAILURE() << "opened" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_NE( e.format_message().find( expected ), std::string::npos ) << e.format_message() ;
		}
	}
}

// A .bed that can be read only once (a pipe) has no size to compare: the
// reader checks, as it goes, that each block is whole and that nothing
// follows the last.
TEST( PlinkSource, BedReadOnceIsCheckedAsItIsRead ) {
	std::string const three_variants = "1 v1 0 1 A G\n1 v2 0 2 A G\n1 v3 0 3 A G\n" ;
	std::string const three_blocks = magic + bytes( { 0x00, 0x00, 0xFF, 0x00, 0x02, 0x00 } ) ;
	struct Case {
		char const* what ;
		std::string bed ;
		bool skip ; // skip the variants' data instead of reading it
		std::string message ; // empty: read whole
	} const cases[] = {
		{ "sizes agree", three_blocks, false, "" },
		{ "sizes agree, skipped", three_blocks, true, "" },
		{ "short, read", three_blocks.substr( 0, 8 ), false, "Unable to read genotypes from file: it ends inside the genotypes of variant 3 of the .bim file" },
		{ "short, skipped", three_blocks.substr( 0, 8 ), true, "Unable to read genotypes from file: it ends inside the genotypes of variant 3 of the .bim file" },
		{ "bytes after the last block", three_blocks + "xy", false, "The file is longer than its variants' genotypes: it holds bytes after the genotypes of the 3 variants" },
		{ "bytes after the last block, skipped", three_blocks + "xy", true, "The file is longer than its variants' genotypes" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		TempDir dir ;
		dir.write( "x.bim", three_variants ) ;
		dir.write( "x.fam", fam( 5 ) ) ;
		FifoWriter const fifo( dir.path( "x.bed" ), c.bed ) ;
		std::string error ;
		std::size_t variants = 0 ;
		try {
			auto source = SNPDataSource::create( dir.path( "x.bed" ), Chromosome() ) ;
			VariantIdentifyingData v ;
			while( source->get_snp_identifying_data( &v ) ) {
				if( c.skip ) {
					source->ignore_snp_probability_data() ;
				} else {
					source->read_snp_probability_data( []( uint64_t, double, double, double ) {} ) ;
				}
				++variants ;
			}
		} catch( MalformedInputError const& e ) {
			error = e.format_message() ;
		}
		if( c.message.empty() ) {
			EXPECT_EQ( error, "" ) ;
			EXPECT_EQ( variants, 3u ) ;
		} else {
			EXPECT_NE( error.find( c.message ), std::string::npos ) << error ;
			EXPECT_NE( error.find( dir.path( "x.fam" ) ), std::string::npos ) << error ;
		}
	}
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
		{ "2 v2 0 4294967296 C T\n", false, "Position \"4294967296\" is not a non-negative whole number: it is larger than 4294967295, the largest position the formats hold" },
		{ "2 v2 cM 2 C T\n", false, "Genetic position \"cM\" is not a number" },
		// Errors name the line as the file has it, blank lines counted.
		{ "\n \n2 v2 0 x C T\n", false, "Position \"x\" is not a non-negative whole number", 4 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.second ) ;
		// Codes 0 for v1 and 3 for v2, then a third block for a possible v3:
		// one block for each line that is not blank, as the .bed size must be.
		std::string const bim = first + c.second ;
		std::size_t lines = 0 ;
		std::istringstream in( bim ) ;
		for( std::string line; std::getline( in, line ); ) {
			lines += line.find_first_not_of( " \t\r" ) != std::string::npos ? 1 : 0 ;
		}
		Fileset files( magic + bytes( { 0x00, 0x03, 0x02 } ).substr( 0, lines ), bim, "s\n" ) ;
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
