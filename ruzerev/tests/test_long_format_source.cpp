/*
 * Checks that rows holding one genotype for one variant and one sample are gathered into whole
 * variants, with variants and samples in order of first appearance unless a sample order is given.
 * The tests write a small file to a temporary directory, open it, and step through it by pairing
 * get_snp_identifying_data() with read_variant_data() or ignore_snp_probability_data(). What a
 * variant's reader sends is compared as recorded text or as a matrix of genotype values. Faults in
 * a file's layout are expected from the constructor, while an unreadable genotype is expected
 * later, from get() on the reader of its variant.
 */
#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/LongFormatSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ParamNames.hpp"
#include "ReaderTexts.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// Writes the protocol calls it receives as one line of text.
	struct EntriesRecorder: public vcf::PerSampleEntriesSetter {
		// Grows with each call and is never cleared, so every recording needs a fresh recorder. It
		// stays readable after a get() that throws, which shows how far the protocol had got.
		std::string text ;
		void initialise( std::size_t N, std::size_t K ) override { text += "init " + std::to_string( N ) + " " + std::to_string( K ) ; }
		// Returning true accepts the sample, so that its entries follow in the text.
		bool set_sample( std::size_t i ) override { text += " | s" + std::to_string( i ) + ":" ; return true ; }
		// The two enumerations are written as their numbers, so the expected strings depend on the
		// enumerators' values. An unphased "0/1" gives "(2,2,5,2) 0 1" and a phased "1|1" gives
		// "(2,2,4,2) 1 1": the third number is what tells them apart.
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType order, ValueType value ) override {
			text += " (" + std::to_string( ploidy ) + "," + std::to_string( n ) + "," + std::to_string( int( order ) ) + "," + std::to_string( int( value ) ) + ")" ;
		}
		// The entry's index is dropped here and in the overload below, so the text shows values in
		// order of arrival and would not reveal a wrong index.
		void set_value( std::size_t, MissingValue const ) override { text += " NA" ; }
		void set_value( std::size_t, Integer const value ) override { text += " " + std::to_string( value ) ; }
		void finalise() override { text += " | fin" ; }
	} ;

	// Returns one group of three values per sample, in sample order: the calls 0/0 and 0/1 give
	// "1,0,0 | 0,1,0". The matrix starts empty and takes its size from the setter. An exception
	// from get() passes through, which the tests of refused calls rely on.
	std::string genotypes( VariantDataReader& reader ) {
		Eigen::MatrixXd matrix ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		reader.get( ":genotypes:", setter ) ;
		std::ostringstream out ;
		for( Eigen::Index i = 0; i < matrix.rows(); ++i ) {
			out << ( i ? " | " : "" ) << matrix( i, 0 ) << "," << matrix( i, 1 ) << "," << matrix( i, 2 ) ;
		}
		return out.str() ;
	}

	// Uses a new recorder per call, so one reader can be asked for several specs, or for the same
	// one again, without the texts running together.
	std::string recorded( VariantDataReader& reader, std::string const& spec ) {
		EntriesRecorder setter ;
		reader.get( spec, setter ) ;
		return setter.text ;
	}

	std::string const& header = long_format_header ;

	std::string const& grouped = long_format_grouped ;
}

// Reads the same text plain and compressed, twice each, and expects identical results from all
// four passes.
TEST( LongFormatSource, GroupsRowsIntoVariantsAndSamplesByFirstAppearance ) {
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "l.txt.gz" : "l.txt", grouped, gzip ) ;
		// The format is named explicitly as "long". The chromosome "7" given here does not replace
		// the file's own: the variants below are still expected on chromosome 1.
		auto source = SNPDataSource::create( file, Chromosome( "7" ), std::nullopt, "long" ) ;
		ASSERT_TRUE( dynamic_cast< LongFormatSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_EQ( source->number_of_samples(), 3u ) ;
		ASSERT_TRUE( source->total_number_of_snps() ) ;
		EXPECT_EQ( *source->total_number_of_snps(), 2u ) ;
		std::vector< std::string > ids ;
		source->get_sample_ids( [&]( std::size_t i, std::string const& id ) { ids.push_back( std::to_string( i ) + id ) ; } ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "0s1", "1s2", "2s3" } ) ) ;

		for( int pass = 0; pass < 2; ++pass ) {
			std::vector< std::string > read ;
			VariantIdentifyingData v ;
			// Each variant that is announced must have its data read or skipped before the next is
			// asked for. The loop ends when no variant is left, and the source then tests false.
			while( source->get_snp_identifying_data( &v ) ) {
				VariantDataReader::UniquePtr reader = source->read_variant_data() ;
				read.push_back( string_utils::to_string( v ) + " = " + recorded( *reader, ":genotypes:" ) + " / typed " + recorded( *reader, "typed" ) ) ;
			}
			EXPECT_FALSE( *source ) ;
			// "typed" says whether a row exists, not whether the call is known. In rs2 both s0 and
			// s2 read NA NA, but s0 has no row and gives 0, while s2 has a row with a missing call
			// and gives 1.
			EXPECT_EQ( read, ( std::vector< std::string >{
				// The first row of (A, s1) counts; the last row has no line end.
				"rs1 [snp1] 1 100 A G = init 3 2 | s0: (2,2,5,2) 0 0 | s1: (2,2,5,2) 0 1 | s2: (2,2,5,2) 1 0 | fin"
				" / typed init 3 2 | s0: (2,1,1,0) 1 | s1: (2,1,1,0) 1 | s2: (2,1,1,0) 1 | fin",
				// No row for (B, s1): two missing unphased calls; "typed" 0.
				"rs2 [snp2] 1 200 C T,G = init 3 2 | s0: (2,2,5,2) NA NA | s1: (2,2,4,2) 1 1 | s2: (2,2,5,2) NA NA | fin"
				" / typed init 3 2 | s0: (2,1,1,0) 0 | s1: (2,1,1,0) 1 | s2: (2,1,1,0) 1 | fin"
			} ) ) ;
			// Brings the exhausted source back to its first variant; without this the second pass
			// would have nothing to read.
			source->reset_to_start() ;
		}
	}
}

// Given a sample file's identifiers, each row goes to the sample it names:
// the file's order no longer matters, a sample named by the list but by no
// row is missing everywhere, and the line of a sample's first row stays
// known for messages.
TEST( LongFormatSource, TakesTheSamplesOfASampleFileInItsOrder ) {
	// Sample s1 has no row for snp2, while s3 has one with a missing call, so that the two kinds
	// of missing value can be told apart through "typed".
	std::vector< std::string > const rows = {
		"snp1 rs1 1 100 2 A G s1 2 0/0\n",
		"snp1 rs1 1 100 2 A G s2 2 0/1\n",
		"snp1 rs1 1 100 2 A G s3 2 1/1\n",
		"snp2 rs2 1 200 2 C T s2 2 1|1\n",
		"snp2 rs2 1 200 2 C T s3 2 ./.\n",
	} ;
	// Builds a file from the rows at the given indices, so that every case holds the same data and
	// differs in row order alone.
	auto const file_of = [&]( std::vector< std::size_t > const& order ) {
		std::string result = header ;
		for( std::size_t i: order ) {
			result += rows[i] ;
		}
		return result ;
	} ;
	// One result serves all the cases, since the order given to take_samples_in_order() replaces
	// the file's. Here s0 is "s3", s1 is "x", s2 is "s1" and s3 is "s2", so the 1/1 of s3 in snp1
	// comes first.
	std::vector< std::string > const expected = {
		"rs1 [snp1] 1 100 A G = init 4 2 | s0: (2,2,5,2) 1 1 | s1: (2,2,5,2) NA NA | s2: (2,2,5,2) 0 0 | s3: (2,2,5,2) 0 1 | fin"
		" / typed init 4 2 | s0: (2,1,1,0) 1 | s1: (2,1,1,0) 0 | s2: (2,1,1,0) 1 | s3: (2,1,1,0) 1 | fin",
		"rs2 [snp2] 1 200 C T = init 4 2 | s0: (2,2,5,2) NA NA | s1: (2,2,5,2) NA NA | s2: (2,2,5,2) NA NA | s3: (2,2,4,2) 1 1 | fin"
		" / typed init 4 2 | s0: (2,1,1,0) 1 | s1: (2,1,1,0) 0 | s2: (2,1,1,0) 0 | s3: (2,1,1,0) 1 | fin"
	} ;
	struct Case {
		std::string name ;
		std::vector< std::size_t > order ;
		// The file's samples by first appearance, with the line of each one's first row.
		std::vector< std::string > first_seen ;
	} const cases[] = {
		{ "by variant", { 0, 1, 2, 3, 4 }, { "s1@1", "s2@2", "s3@3" } },
		{ "by sample", { 0, 1, 3, 2, 4 }, { "s1@1", "s2@2", "s3@4" } },
		// The first variant still comes first: variants keep the order of first appearance.
		{ "reversed within each variant", { 2, 1, 0, 4, 3 }, { "s3@1", "s2@2", "s1@3" } },
		{ "s1 last", { 1, 3, 2, 4, 0 }, { "s2@1", "s3@3", "s1@5" } },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		LongFormatSNPDataSource source( dir.write( "l.txt", file_of( c.order ) ) ) ;
		std::vector< std::string > first_seen ;
		for( std::size_t i = 0; i < source.number_of_samples(); ++i ) {
			first_seen.push_back( source.sample_ids()[i] + "@" + std::to_string( source.first_line_of_sample( i ) ) ) ;
		}
		EXPECT_EQ( first_seen, c.first_seen ) ;
		// Read once before: the order is taken from the start again.
		VariantIdentifyingData v ;
		ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
		// Completes the first variant, so the new order is applied to a source that stands between
		// variants and not at its start.
		source.ignore_snp_probability_data() ;

		// Every sample of the file is in the list, along with "x", which has no row. The loop
		// below expects both variants from the first on, without a call to reset_to_start().
		source.take_samples_in_order( { "s3", "x", "s1", "s2" } ) ;
		EXPECT_EQ( source.number_of_samples(), 4u ) ;
		std::vector< std::string > ids ;
		source.get_sample_ids( [&]( std::size_t i, std::string const& id ) { ids.push_back( std::to_string( i ) + id ) ; } ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "0s3", "1x", "2s1", "3s2" } ) ) ;
		// A sample without rows has no first line, so no_line marks it. Test for this value before
		// using the result as a line number.
		EXPECT_EQ( source.first_line_of_sample( 1 ), LongFormatSNPDataSource::no_line ) ;
		std::vector< std::string > read ;
		while( source.get_snp_identifying_data( &v ) ) {
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			read.push_back( string_utils::to_string( v ) + " = " + recorded( *reader, ":genotypes:" ) + " / typed " + recorded( *reader, "typed" ) ) ;
		}
		EXPECT_EQ( read, expected ) ;
	}

	// A call refused when read names the sample it now belongs to, and its row.
	std::string const file = dir.write( "bad.txt", header + rows[0] + "snp1 rs1 1 100 2 A G s2 2 0/3\n" ) ;
	LongFormatSNPDataSource source( file ) ;
	source.take_samples_in_order( { "s2", "s1" } ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source.read_variant_data() ;
	EXPECT_EQ(
		message_of( [&]() { genotypes( *reader ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 3, column 10: "
		"Genotype \"0/3\" of sample \"s2\" cannot be read."
	) ;
}

TEST( LongFormatSource, ReaderSpecsMetadataAndGenotypeMatrix ) {
	TempDir dir ;
	LongFormatSNPDataSource source( dir.write( "l.txt", grouped ) ) ;
	SNPDataSource::Metadata const metadata = source.get_metadata() ;
	ASSERT_EQ( metadata.size(), 2u ) ;
	EXPECT_EQ( metadata.begin()->second, ( std::map< std::string, std::string >{
		{ "ID", "GT" }, { "Type", "String" }, { "Number", "1" }, { "Description", "Genotype" }
	} ) ) ;
	EXPECT_EQ( std::next( metadata.begin() )->second, ( std::map< std::string, std::string >{
		{ "ID", "typed" }, { "Type", "Integer" }, { "Number", "1" }, { "Description", "Was this sample typed at this SNP?" }
	} ) ) ;

	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source.read_variant_data() ;
	EXPECT_EQ( reader->get_number_of_samples(), 3u ) ;
	// "GT" and ":genotypes:" are listed as separate specs, though both stand for the genotype
	// calls.
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Float", ":genotypes:/Float", "typed/Integer" } ) ) ;
	EXPECT_TRUE( reader->supports( "GT" ) ) ;
	EXPECT_FALSE( reader->supports( "GP" ) ) ;
	EXPECT_EQ( genotypes( *reader ), "1,0,0 | 0,1,0 | 0,1,0" ) ;
	// Any other field is refused after the setter was initialised.
	EntriesRecorder setter ;
	EXPECT_EQ(
		message_of( [&]() { reader->get( "GP", setter ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"GP\" to function ruzerev::LongFormatVariantDataReader::get(): "
		"Only \"GT\" and \":genotypes:\" and \"typed\" are supported in a long-format file."
	) ;
	// No sample and no "fin" follow: a caller whose spec is refused is left with a setter that was
	// initialised but not finalised.
	EXPECT_EQ( setter.text, "init 3 2" ) ;

	// Readers stay valid while the source moves on.
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	source.ignore_snp_probability_data() ;
	EXPECT_FALSE( source.get_snp_identifying_data( &v ) ) ;
	// The first variant's reader is used after the source has reached its end, so its values must
	// not depend on the source's current position.
	EXPECT_EQ( genotypes( *reader ), "1,0,0 | 0,1,0 | 0,1,0" ) ;
	// The calls are kept in storage that grows with the file.
	EXPECT_LT( source.genotype_storage().capacity(), 1000u ) ;
}

TEST( LongFormatSource, HeaderOnlyFileHasNoVariantsOrSamples ) {
	TempDir dir ;
	// The second text lacks the header's line end, so a header cut off by the end of the file must
	// be accepted as well.
	for( std::string const& content: { header, header.substr( 0, header.size() - 1 ) } ) {
		LongFormatSNPDataSource source( dir.write( "l.txt", content ) ) ;
		EXPECT_EQ( source.number_of_samples(), 0u ) ;
		// The count is known to be zero, which differs from an empty optional, where the count
		// would be unknown.
		EXPECT_EQ( *source.total_number_of_snps(), 0u ) ;
		VariantIdentifyingData v ;
		EXPECT_FALSE( source.get_snp_identifying_data( &v ) ) ;
	}
}

namespace {
	struct ErrorCase {
		std::string name ;
		std::string content ;
		std::string error ; // after "Source "<file>" is malformed on "
	} ;

	std::string const row = "snp1 rs1 1 100 2 A G s1 2 0/1\n" ;

	// The error adds a full stop after the message, also after one that has
	// its own.
	std::vector< ErrorCase > const error_cases = {
		{ "empty file", "", "line 1: Header line not found: the file is empty." },
		{ "only comments", "# one\n# two\n", "line 3: Header line not found: the file holds only comment lines." },
		{ "empty first line", "\n" + header, "line 1: Expected at least 10 header columns." },
		{ "nine header columns", "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy\n",
			"line 1: Expected at least 10 header columns." },
		{ "lower-case SNPID", "snpid rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype\n",
			"line 1, column 1: Expected column name \"SNPID\" but found \"snpid\"." },
		// Comments count as lines.
		{ "a header after comments", "# a\n# b\nSNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample Ploidy genotype\n",
			"line 3, column 9: Expected column name \"ploidy\" but found \"Ploidy\"." },
		{ "Windows line ends", "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype\r\n",
			"line 1, column 10: Expected column name \"genotype\" but found \"genotype\\r\"; the file has Windows line ends (CR LF);"
			" convert them to Unix line ends first, e.g. with dos2unix or tr -d '\\r'." },
		{ "an empty row", header + row + "\n" + row, "line 3: Wrong number of entries (1, expected at least 10)." },
		{ "a comment before a short row", header + row + "# note\nsnp1 rs1 1 100 2 A G s1 2\n",
			"line 4: Wrong number of entries (9, expected at least 10)." },
		// Two blanks make an empty field: the sample's identifier is empty
		// and its ploidy field holds the identifier.
		{ "two blanks in a row", header + "snp1 rs1 1 100 2 A G  s1 2 0/1\n",
			"line 2, column 9: Only diploid samples are currently supported.." },
		{ "one allele", header + "snp1 rs1 1 100 1 A G s1 2 0/1\n", "line 2, column 5: Expected at least two alleles.." },
		{ "fewer alleles than declared", header + "snp1 rs1 1 100 3 A C s1 2 0/1\n",
			"line 2, column 7: Wrong number of alleles found (2, expected 3)." },
		{ "an empty allele counts", header + "snp1 rs1 1 100 2 A C/ s1 2 0/1\n",
			"line 2, column 7: Wrong number of alleles found (3, expected 2)." },
		{ "haploid", header + "snp1 rs1 1 100 2 A G s1 1 0\n", "line 2, column 9: Only diploid samples are currently supported.." },
		{ "a number of alleles that is not a number", header + "snp1 rs1 1 100 two A G s1 2 0/1\n",
			"line 2, column 5: Number of alleles \"two\" is not a whole number." },
		{ "a negative position", header + row + "snp1 rs1 1 -100 2 A G s1 2 0/1\n",
			"line 3, column 4: Position \"-100\" is not a non-negative whole number." },
	} ;

	// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
	// ErrorCase. Without it a failing case would be shown as the raw bytes of the struct.
	void PrintTo( ErrorCase const& c, std::ostream* out ) {
		*out << c.name ;
	}

	class LongFormatError: public ::testing::TestWithParam< ErrorCase > {} ;
}

TEST_P( LongFormatError, NamesTheLineAndColumn ) {
	ErrorCase const& c = GetParam() ;
	TempDir dir ;
	std::string const file = dir.write( "l.txt", c.content ) ;
	// Constructing the source must be enough to raise the error; no variant is asked for.
	EXPECT_EQ(
		message_of( [&]() { LongFormatSNPDataSource source( file ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on " + c.error
	) ;
}

// GoogleTest requires unique test names made of letters, digits and underscores, while the case
// names hold blanks and punctuation, so the names come from a generator.
INSTANTIATE_TEST_SUITE_P( Loading, LongFormatError, ::testing::ValuesIn( error_cases ), NameOfCase() ) ;

TEST( LongFormatSource, CallsAreCheckedWhenRead ) {
	TempDir dir ;
	// Loaded without complaint; each call is refused when its variant is
	// read, by the call grammar (allele 3 of two) or by the genotype setter
	// (a third allele).
	std::string const file = dir.write( "l.txt", header
		+ "snp1 rs1 1 100 2 A G s1 2 0/1\n"
		+ "snp1 rs1 1 100 2 A G s2 2 0/3\n"
		+ "# a comment\n"
		+ "snp2 rs2 1 200 3 A G/T s1 2 0/1\n"
		+ "snp2 rs2 1 200 3 A G/T s2 2 1/2\n"
	) ;
	LongFormatSNPDataSource source( file ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source.read_variant_data() ;
	// "typed" needs the row and not its call, so it reads normally for s2 although the genotype
	// 0/3 cannot be read.
	EXPECT_EQ( recorded( *reader, "typed" ), "init 2 2 | s0: (2,1,1,0) 1 | s1: (2,1,1,0) 1 | fin" ) ;
	EXPECT_EQ(
		message_of( [&]() { genotypes( *reader ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 3, column 10: "
		"Genotype \"0/3\" of sample \"s2\" cannot be read."
	) ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	reader = source.read_variant_data() ;
	// The call 1/2 is valid for the three alleles A, G and T, so the recorder accepts it. The same
	// call fails below because the genotype setter takes alleles 0 and 1 alone.
	EXPECT_EQ( recorded( *reader, "GT" ), "init 2 2 | s0: (2,2,5,2) 0 1 | s1: (2,2,5,2) 1 2 | fin" ) ;
	// The comment line counts: header 1, snp1 rows 2 and 3, comment 4, snp2 rows 5 and 6. The
	// setter's refusal is thus reported with the line and sample of the call.
	EXPECT_EQ(
		message_of( [&]() { genotypes( *reader ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 6, column 10: "
		"Genotype \"1/2\" of sample \"s2\" cannot be read: the allele 2 is not 0 or 1 (a two-allele variant has alleles 0 and 1)."
	) ;
}
