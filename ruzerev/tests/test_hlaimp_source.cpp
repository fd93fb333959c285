/*
 * Tests the reading of HLAIMP tables, which hold one row per sample and one column per allele
 * pair, as a series of biallelic variants, one per allele. Small tables are written to a temporary
 * directory, opened through the source factory and drained by alternating identity requests with
 * data reads; a recording setter turns the calls it receives into text or numbers to compare. The
 * cases cover the sums behind the three probabilities, allele discovery from the header,
 * rewinding, chaining and readers that outlive the source's position. The rest pin down the exact
 * messages for malformed, missing and truncated files.
 */
#include <algorithm>
#include <cmath>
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
#include "ruzerev/SNPDataSourceChain.hpp"
#include "ruzerev/HLAIMPAsBiallelicVariantDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	using testing_support::read_file ;

	// What the reader sends for each sample: three genotype probabilities.
	RecordingSetter::Options const recorded = expecting( ePerUnorderedGenotype, eProbability, 2, 3 ) ;

	// The type is named outright as "hlaimp", so the choice of reader does not hang on the file
	// name. Tests of bad input call this for its exception alone, since such files are refused
	// while being opened.
	SNPDataSource::UniquePtr open( std::string const& file ) {
		// The chromosome given to the factory is not used.
		return SNPDataSource::create( file, Chromosome( "7" ), std::nullopt, "hlaimp" ) ;
	}

	std::string describe( VariantIdentifyingData const& v ) {
		return std::string( v.get_primary_id() ) + " " + std::string( v.get_position().chromosome() ) + ":"
			+ std::to_string( v.get_position().position() ) + " " + v.get_alleles_as_string( "/" ) ;
	}

	// Identity and recorded values of every variant.
	std::vector< std::string > read_all( SNPDataSource& source, std::vector< std::size_t > declined = {} ) {
		// Collects from the source's current position to its end, so a second call on the same
		// source needs reset_to_start() first.
		std::vector< std::string > result ;
		VariantIdentifyingData v ;
		while( source.get_snp_identifying_data( &v ) ) {
			// A fresh copy for each variant keeps the declined samples out of the shared options,
			// which other tests compare against.
			RecordingSetter::Options options = recorded ;
			options.declined = declined ;
			RecordingSetter setter( options ) ;
			source.read_variant_data()->get( ":genotypes:", setter ) ;
			result.push_back( describe( v ) + " = " + setter.text ) ;
		}
		return result ;
	}

	// The s2 row carries two edge cases: NA, which must come out as nan, and a CR LF line end,
	// whose carriage return must not spoil the last 0.5.
	std::string const two_alleles =
		"IndividualID A_A A_B B_B\n"
		"s1 0.5 0.25 0.25\n"
		"s2 NA 0.5 0.5\r\n"
		"s3 0 1 0\n" ;
}

TEST( HLAIMPSource, EachAlleleIsAVariantWithSummedProbabilities ) {
	// Variant A sends p(B_B), p(A_B), p(A_A); variant B p(A_A), p(A_B), p(B_B).
	std::vector< std::string > const expected = {
		"A 06:0 non-A_alleles/A = init 3 2 | s0: 0.25 0.25 0.5 | s1: 0.5 0.5 nan | s2: 0 1 0 | fin",
		"B 06:0 non-B_alleles/B = init 3 2 | s0: 0.5 0.25 0.25 | s1: nan 0.5 0.5 | s2: 0 1 0 | fin"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "h.txt.gz" : "h.txt", two_alleles, gzip ) ;
		::testing::internal::CaptureStderr() ;
		// Two alleles call for 2*(2+1)/2 + 1 = 4 columns, which is what the header has, so opening
		// must print no warning.
		auto source = open( file ) ;
		EXPECT_EQ( ::testing::internal::GetCapturedStderr(), "" ) ;
		ASSERT_TRUE( dynamic_cast< HLAIMPAsBiallelicVariantDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->get_source_spec(), "HLAIMPAsBiallelicVariantDataSource(\"" + file + "\")" ) ;
		EXPECT_EQ( source->number_of_samples(), 3u ) ;
		// The total is known before a variant has been read, and it counts alleles (2), not the
		// rows of the table (3).
		EXPECT_EQ( source->total_number_of_snps(), SNPDataSource::OptionalSnpCount( 2 ) ) ;
		std::vector< std::string > ids ;
		source->get_sample_ids( [&]( uint64_t i, std::string const& id ) { ids.push_back( std::to_string( i ) + id ) ; } ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "0s1", "1s2", "2s3" } ) ) ;

		EXPECT_EQ( read_all( *source ), expected ) ;
		// Listing, then reading again, gives the same variants.
		EXPECT_EQ( source->list_snps().size(), 2u ) ;
		// Listing walks through the variants as reading does, so the source is rewound before it
		// is read again.
		source->reset_to_start() ;
		EXPECT_EQ( read_all( *source ), expected ) ;
	}

	// A declined sample receives nothing.
	auto source = open( dir.path( "h.txt" ) ) ;
	// Declined samples are given by index from 0, so 1 is s2: its label is still recorded but no
	// values follow. The plain pass of the loop left h.txt in the directory.
	EXPECT_EQ( read_all( *source, { 1 } ).front(), "A 06:0 non-A_alleles/A = init 3 2 | s0: 0.25 0.25 0.5 | s1: | s2: 0 1 0 | fin" ) ;
}

TEST( HLAIMPSource, ReaderMetadataAndSpecs ) {
	TempDir dir ;
	auto source = open( dir.write( "h.txt", two_alleles ) ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "GP" }, { "Number", "G" }, { "Type", "Float" }, { "Description", "Genotype probability" }
	} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// The reader is taken while A is the current variant; the identity request that follows moves
	// the source to B.
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	// The data stay in the source: the reader still serves variant A after the
	// source has moved on.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.get_primary_id(), "B" ) ;
	for( char const* spec: { "GP", ":genotypes:" } ) {
		RecordingSetter setter( recorded ) ;
		reader->get( spec, setter ) ;
		EXPECT_EQ( setter.text, "init 3 2 | s0: 0.25 0.25 0.5 | s1: 0.5 0.5 nan | s2: 0 1 0 | fin" ) << spec ;
	}
	EXPECT_EQ( reader->get_number_of_samples(), 3u ) ;
	EXPECT_TRUE( reader->supports( "GP" ) ) ;
	EXPECT_FALSE( reader->supports( "GT" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GP/Float", ":genotypes:/Float" } ) ) ;
	RecordingSetter setter( recorded ) ;
	EXPECT_EQ(
		message_of( [&]() { reader->get( "HP", setter ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"HP\" to function ruzerev::HLAIMPVariantDataReader::get(): "
		"Only \"GP\" and \":genotypes:\" are supported in HLAIMP data."
	) ;
	// The unsupported spec must be refused before the setter is called at all, so not even "init"
	// may be recorded.
	EXPECT_EQ( setter.text, "" ) ;
}

TEST( HLAIMPSource, HeaderGivesTheAllelesInOrderOfFirstAppearance ) {
	// An allele is the part of a column name before its first underscore. K alleles call for
	// K*(K+1)/2 + 1 columns, counting IndividualID; another number gives a warning but the file
	// still opens. For "A_B" alone, B starts no column, so K = 1 and the 2 columns are as
	// expected, while "A_A A_B" has 3 and warns.
	struct Case { std::string header ; std::vector< std::string > alleles ; std::string warning ; } const cases[] = {
		{ "IndividualID A_A A_B B_B", { "A", "B" }, "" },
		{ "IndividualID B_A A_A B_B", { "B", "A" }, "" },
		{ "IndividualID A_B", { "A" }, "" },
		{ "IndividualID A_A A_B", { "A" }, "!! Unexpected number of columns (3, expected 1*(1+1)/2+1 = 2)\n" },
		{ "IndividualID", {}, "" },
		// Tabs separate too, and two separators make an empty column name.
		{ "IndividualID\tC_C  D_D", { "C", "", "D" }, "!! Unexpected number of columns (4, expected 3*(3+1)/2+1 = 7)\n" },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.header ) ;
		std::string line = "s1" ;
		// Starts at 1 because the sample ID fills the first field. The row needs as many entries
		// as the header or opening fails, so the empty name between two separators gets a value
		// too: the last header splits into 4 fields and its row gets 3 values.
		for( std::size_t i = 1; i < string_utils::split( c.header, " \t" ).size(); ++i ) {
			line += " 0.5" ;
		}
		::testing::internal::CaptureStderr() ;
		auto source = open( dir.write( "h.txt", c.header + "\n" + line + "\n" ) ) ;
		EXPECT_EQ( ::testing::internal::GetCapturedStderr(), c.warning ) ;
		std::vector< std::string > alleles ;
		for( VariantIdentifyingData const& v: source->list_snps() ) {
			alleles.push_back( v.get_primary_id() ) ;
		}
		EXPECT_EQ( alleles, c.alleles ) ;
	}
	// With K = 1 and the single column A_B, a sample sends 0, p(A_B), 0.
	::testing::internal::CaptureStderr() ;
	auto source = open( dir.write( "k.txt", "IndividualID A_B\ns1 0.75\n" ) ) ;
	::testing::internal::GetCapturedStderr() ;
	EXPECT_EQ( read_all( *source ), std::vector< std::string >{ "A 06:0 non-A_alleles/A = init 1 2 | s0: 0 0.75 0 | fin" } ) ;
}

TEST( HLAIMPSource, ColumnsAreClassifiedByTheNameRules ) {
	// Column g holds the value 2^g, so each sum shows exactly which columns
	// went into it. The expected lists come from the rules applied literally to
	// every pair of allele and column name, lengths checked first; names
	// shorter than some allele's prefix sit among longer ones, in every place.
	std::vector< std::string > const names = {
		"A_A", "A_B", "B_A", "A", "_A", "A_", "A_B_A", "B_B_", "AB_A", "A_AB", "__", "x_A",
		"LONGALLELE_LONGALLELE", "L_LONGALLELE", "A_A_A", "DRB1*01:01_DRB1*04:01", "DRB1*04:01_B",
		"B", "A_LONGALLELE", "_", "LONGALLELE_A", "B_B"
	} ;
	// Returns how many copies of allele a the column name t stands for, which is also the index of
	// the probability it adds to. The prefix test accepts a name of equal length but the suffix
	// test wants a longer one: for allele A, "A_" gives 1 and "_A" gives 0. Checking lengths first
	// matters, as t.size() - suffix.size() would wrap round for a shorter name and compare() would
	// throw.
	auto const holds = []( std::string const& t, std::string const& a ) {
		if( t == a + "_" + a ) {
			return 2 ;
		}
		std::string const prefix = a + "_" ;
		std::string const suffix = "_" + a ;
		if( ( t.size() >= prefix.size() && t.compare( 0, prefix.size(), prefix ) == 0 )
			|| ( t.size() > suffix.size() && t.compare( t.size() - suffix.size(), suffix.size(), suffix ) == 0 ) ) {
			return 1 ;
		}
		return 0 ;
	} ;
	std::vector< std::string > alleles ;
	for( std::string const& name: names ) {
		// Without an underscore find() gives npos and the whole name is the allele; a name that
		// starts with one, such as "_A", gives the empty allele.
		std::string const first = name.substr( 0, name.find( '_' ) ) ;
		if( std::find( alleles.begin(), alleles.end(), first ) == alleles.end() ) {
			alleles.push_back( first ) ;
		}
	}

	std::string header = "IndividualID" ;
	std::string line = "s1" ;
	for( std::size_t g = 0; g < names.size(); ++g ) {
		header += " " + names[g] ;
		// With 22 names the largest possible sum is 2^22 - 1 = 4194303, which a double holds
		// exactly, so the sums can be compared with plain equality.
		line += " " + std::to_string( 1u << g ) ;
	}
	TempDir dir ;
	::testing::internal::CaptureStderr() ;
	auto source = open( dir.write( "h.txt", header + "\n" + line + "\n" ) ) ;
	::testing::internal::GetCapturedStderr() ;

	VariantIdentifyingData v ;
	std::size_t k = 0 ;
	for( ; source->get_snp_identifying_data( &v ); ++k ) {
		// Stops before alleles[k] is read out of range if the source gives too many variants; the
		// check of k after the loop catches too few.
		ASSERT_LT( k, alleles.size() ) ;
		EXPECT_EQ( v.get_primary_id(), alleles[k] ) ;
		double expected[3] = { 0, 0, 0 } ;
		for( std::size_t g = 0; g < names.size(); ++g ) {
			// Each column lands in exactly one of the three sums. For allele B, index 2 gets 2^21
			// = 2097152 from B_B, and index 1 gets 2 + 4 + 128 + 65536 = 65670 from A_B, B_A, B_B_
			// and DRB1*04:01_B.
			expected[ holds( names[g], alleles[k] ) ] += double( 1u << g ) ;
		}
		RecordingSetter setter( recorded ) ;
		source->read_variant_data()->get( "GP", setter ) ;
		EXPECT_EQ( setter.values, std::vector< double >( expected, expected + 3 ) ) << "allele \"" << alleles[k] << "\"" ;
	}
	EXPECT_EQ( k, alleles.size() ) ;
}

TEST( HLAIMPSource, LastVariantReadsLikeAnyOther ) {
	// After the last allele's data has been read the source is still readable,
	// so the protocol counts it; only the next identity request ends the data.
	TempDir dir ;
	auto source = open( dir.write( "h.txt", two_alleles ) ) ;
	VariantIdentifyingData v ;
	std::vector< double > values ;
	while( source->get_snp_identifying_data( &v ) ) {
		source->read_snp_probability_data( [&]( uint64_t, double AA, double AB, double BB ) { values.insert( values.end(), { AA, AB, BB } ) ; } ) ;
	}
	EXPECT_EQ( source->number_of_snps_read(), 2u ) ;
	// 2 variants * 3 samples * 3 probabilities = 18. The last three, at 15 to 17, are s3's for
	// variant B, and the assertion guards the indexing below.
	ASSERT_EQ( values.size(), 18u ) ;
	EXPECT_EQ( values[15], 0.0 ) ;
	EXPECT_EQ( values[16], 1.0 ) ;
	EXPECT_EQ( values[17], 0.0 ) ;

	// The same through a chain of two files, which stops on a member that
	// becomes unreadable while its data is read.
	dir.write( "i.txt", "IndividualID C_C C_D D_D\ns1 1 0 0\ns2 0 1 0\ns3 0 0 1\n" ) ;
	auto chain = SNPDataSourceChain::create(
		{ wildcard::FilenameMatch( dir.path( "h.txt" ), "" ), wildcard::FilenameMatch( dir.path( "i.txt" ), "" ) },
		std::nullopt, "hlaimp"
	) ;
	std::vector< std::string > read ;
	while( chain->get_snp_identifying_data( &v ) ) {
		chain->read_snp_probability_data( []( uint64_t, double, double, double ) {} ) ;
		read.push_back( v.get_primary_id() ) ;
	}
	// C and D can appear only if the chain goes on to the second file after B's data has been
	// read.
	EXPECT_EQ( read, ( std::vector< std::string >{ "A", "B", "C", "D" } ) ) ;
}

TEST( HLAIMPSource, MalformedFiles ) {
	// Fields are cut at single separators, so a blank at the end of a row adds an empty entry: "s1
	// 1 0 0 " has 5 entries and fails the count, while "s1 1 0 " has the right 4 and fails on
	// converting the empty one. An empty line counts as 1 entry. Missing values are matched by
	// case: NA is accepted, "na" is not.
	struct Case { std::string content ; std::string error ; std::string stderr_text ; } const cases[] = {
		{ "", "Source \"F\" is malformed on line 1: No lines in file: the file is empty.", "" },
		{ "ID A_A\ns1 1\n", "Source \"F\" is malformed on line 1, column 1: Expected first column to be called \"IndividualID\".", "!! ID\n" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 0\ns2 1 0\n", "Source \"F\" is malformed on line 3: Wrong number of entries (3, expected 4).", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 0\n\ns2 1 0 0\n", "Source \"F\" is malformed on line 3: Wrong number of entries (1, expected 4).", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 0 \n", "Source \"F\" is malformed on line 2: Wrong number of entries (5, expected 4).", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 0\ns1 0 1 0\n", "Source \"F\" is malformed on line 3, column 1: Expected unique sample IDs (sample \"s1\" is repeated).", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 0\ns2 0 x 0\n", "Source \"F\" is malformed on line 3, column 3: Expected a numerical value, not \"x\".", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 \n", "Source \"F\" is malformed on line 2, column 4: Expected a numerical value, not \"\".", "" },
		{ "IndividualID A_A A_B B_B\ns1 1 0 na\n", "Source \"F\" is malformed on line 2, column 4: Expected a numerical value, not \"na\".", "" },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.content ) ;
		std::string const file = dir.write( "F", c.content ) ;
		std::string expected = "ruzerev::MalformedInputError: " + c.error ;
		// Each expected error names the source as "F"; those 3 characters, quotes included, give
		// way to the quoted path of the file in the temporary directory.
		expected.replace( expected.find( "\"F\"" ), 3, "\"" + file + "\"" ) ;
		::testing::internal::CaptureStderr() ;
		EXPECT_EQ( message_of( [&]() { open( file ) ; } ), expected ) ;
		EXPECT_EQ( ::testing::internal::GetCapturedStderr(), c.stderr_text ) ;
	}
	// A missing file has its own error type, distinct from that for malformed content.
	EXPECT_EQ(
		message_of( [&]() { open( dir.path( "missing.txt" ) ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "missing.txt" ) + "\": there is no such file."
	) ;
}

TEST( HLAIMPSource, DamagedGzipIsAnErrorNotAShortFile ) {
	std::string content = "IndividualID A_A A_B B_B\n" ;
	for( int i = 0; i < 5000; ++i ) {
		// The IDs must differ, or a repeated sample would be reported instead of the damage.
		content += "s" + std::to_string( i ) + " 0.125 0.5 0.375\n" ;
	}
	TempDir dir ;
	std::string const bytes = read_file( dir.write( "w.txt.gz", content, true ) ) ;
	std::string const file = dir.write( "c.txt.gz", bytes.substr( 0, bytes.size() / 2 ) ) ;
	std::string const error = message_of( [&]() { open( file ) ; } ) ;
	// Found at 0 means that the message starts with this text. The line number is left open, since
	// it depends on how far the cut data can be unpacked.
	EXPECT_EQ( error.find( "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line " ), 0u ) << error ;
	EXPECT_NE( error.find( "The file could not be read to the end" ), std::string::npos ) << error ;
}
