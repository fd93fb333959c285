#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VCFFormatSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ParamNames.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// Five metadata lines, so the column line is line 6 and the k-th data
	// line (from 0) is line 7 + k, counted from 1.
	std::string const metadata =
		"##fileformat=VCFv4.2\n"
		"##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
		"##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">\n" ;
	std::string const columns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
	std::string const header = metadata + columns + "\ts1\ts2\ts3\n" ;

	std::string const three_variants = header +
		"1\t100\trs1,.,snp1\tA\tG\t50\tPASS\tDP=3\tGT:GP\t0/0:1,0,0\t0/1:0.1,0.8,0.1\t1|1:0,0.25,0.75\n"
		"1\t200\t.\tC\t.\t.\t.\t.\tGT\t0/0\t./.\t0/0\n"
		".\t300\trs3,,x\tT\tC\t.\t.\t.\tGT:GP\t1/0:0.5,0.5,0\t0:0.2,0.8\t.:.\n" ;

	// Each sample's three genotype values, "AA,AB,BB" joined by " | "; or,
	// when the reader made no call on the setter, "no values".
	std::string genotypes( VariantDataReader& reader, std::string const& spec ) {
		Eigen::MatrixXd matrix( 0, 3 ) ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		reader.get( spec, setter ) ;
		if( matrix.rows() == 0 ) {
			return "no values" ;
		}
		std::ostringstream out ;
		for( Eigen::Index i = 0; i < matrix.rows(); ++i ) {
			out << ( i ? " | " : "" ) << matrix( i, 0 ) << "," << matrix( i, 1 ) << "," << matrix( i, 2 ) ;
		}
		return out.str() ;
	}

	// Every variant's identity and values of `spec`, read through readers.
	std::vector< std::string > read_all( SNPDataSource& source, std::string const& spec = ":genotypes:" ) {
		std::vector< std::string > result ;
		VariantIdentifyingData v ;
		while( source.get_snp_identifying_data( &v ) ) {
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			result.push_back( string_utils::to_string( v ) + " = " + genotypes( *reader, spec ) ) ;
		}
		return result ;
	}
}

TEST( VCFSource, ReadsIdentitiesAndGenotypeFieldsPlainAndGzipAndRewinds ) {
	std::vector< std::string > const calls = {
		"rs1 [snp1] 1 100 A G = 1,0,0 | 0,1,0 | 0,0,1",
		// ALT "." gives one allele; the variant is still read as having two.
		". 1 200 C  = 1,0,0 | 0,0,0 | 1,0,0",
		// CHROM "." is no chromosome; an empty ID piece names nothing. A
		// haploid call is coded as homozygous.
		"rs3 [x] NA 300 T C = 0,1,0 | 1,0,0 | 0,0,0"
	} ;
	std::vector< std::string > const probabilities = {
		"rs1 [snp1] 1 100 A G = 1,0,0 | 0.1,0.8,0.1 | 0,0.25,0.75",
		// This line's FORMAT has no GP: the setter gets no call at all.
		". 1 200 C  = no values",
		"rs3 [x] NA 300 T C = 0.5,0.5,0 | 0.2,0,0.8 | 0,0,0"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "v.vcf.gz" : "v.vcf", three_variants, gzip ) ;
		auto source = SNPDataSource::create( file, Chromosome( "7" ) ) ;
		ASSERT_TRUE( dynamic_cast< VCFFormatSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->number_of_samples(), 3u ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_EQ( source->get_summary( "  " ), "  " + file ) ;
		EXPECT_FALSE( source->total_number_of_snps() ) ;
		std::vector< std::string > ids ;
		source->get_sample_ids( [&]( std::size_t i, std::string const& id ) { ids.push_back( std::to_string( i ) + id ) ; } ) ;
		EXPECT_EQ( ids, ( std::vector< std::string >{ "0s1", "1s2", "2s3" } ) ) ;

		EXPECT_EQ( read_all( *source ), calls ) ;
		EXPECT_FALSE( *source ) ;
		EXPECT_EQ( source->number_of_snps_read(), 3u ) ;
		source->reset_to_start() ;
		EXPECT_EQ( read_all( *source, "GP" ), probabilities ) ;
		// Rewinding halfway through, after an identity was handed out.
		source->reset_to_start() ;
		VariantIdentifyingData v ;
		ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
		source->reset_to_start() ;
		EXPECT_EQ( read_all( *source ), calls ) ;
		// Listing skips every line's sample columns.
		EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 3u ) ;
	}
}

TEST( VCFSource, IdentityAskedTwiceIsTheSameVariant ) {
	TempDir dir ;
	VCFFormatSNPDataSource source( dir.write( "v.vcf", three_variants ) ) ;
	VariantIdentifyingData first, again ;
	ASSERT_TRUE( source.get_snp_identifying_data( &first ) ) ;
	ASSERT_TRUE( source.get_snp_identifying_data( &again ) ) ;
	EXPECT_EQ( first, again ) ;
	EXPECT_EQ( first.get_primary_id(), "rs1" ) ;
	source.ignore_snp_probability_data() ;
	ASSERT_TRUE( source.get_snp_identifying_data( &again ) ) ;
	EXPECT_EQ( again.get_position().position(), 200u ) ;
}

TEST( VCFSource, ReaderSpecsAndUnsupportedFields ) {
	TempDir dir ;
	VCFFormatSNPDataSource source( dir.write( "v.vcf", three_variants ) ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source.get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source.read_variant_data() ;
	EXPECT_EQ( reader->get_number_of_samples(), 3u ) ;
	// This line's FORMAT elements in order, then the generic name of GT.
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GT/Integer", "GP/Probability", ":genotypes:/Integer" } ) ) ;
	for( std::string const spec: { "GT", "GP", "DS", ":genotypes:", ":intensities:" } ) {
		EXPECT_TRUE( reader->supports( spec ) ) << spec ;
	}
	EXPECT_FALSE( reader->supports( "XY" ) ) ;
	EXPECT_FALSE( reader->supports( "DP" ) ) ;
	// ":intensities:" reads XY, which this file does not declare.
	for( std::string const spec: { ":intensities:", "XY", "DP" } ) {
		std::string const field = spec == ":intensities:" ? "XY" : spec ;
		EXPECT_EQ(
			message_of( [&]() { genotypes( *reader, spec ) ; } ),
			"ruzerev::OperationUnsupportedError: ruzerev::impl::VCFFormatDataReader::get() / get \"" + field + "\" / " + source.get_source_spec()
		) ;
	}
	// A declared field that this line's FORMAT does not list gives no values.
	EXPECT_EQ( genotypes( *reader, "DS" ), "no values" ) ;
}

TEST( VCFSource, FileWithoutSamples ) {
	TempDir dir ;
	std::string const content = metadata + columns + "\n"
		"1\t100\trs1\tA\tG\t.\t.\t.\tGT\n"
		"1\t200\trs2\tA\tC\t.\t.\t.\tGT:XX\n" ;
	auto source = SNPDataSource::create( dir.write( "v.vcf", content ), Chromosome() ) ;
	EXPECT_EQ( source->number_of_samples(), 0u ) ;
	EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 2u ) ;
	source->reset_to_start() ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	EXPECT_EQ( genotypes( *reader, ":genotypes:" ), "no values" ) ;
	EXPECT_EQ( genotypes( *reader, "no such field" ), "no values" ) ;
	// Without samples FORMAT is not checked against the metadata; an
	// undeclared element is not offered.
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	reader = source->read_variant_data() ;
	std::vector< std::string > specs ;
	reader->get_supported_specs( [&]( std::string const& spec, std::string const& ) { specs.push_back( spec ) ; } ) ;
	EXPECT_EQ( specs, ( std::vector< std::string >{ "GT", ":genotypes:" } ) ) ;
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
}

TEST( VCFSource, GivenMetadataReplacesTheFiles ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", header + "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0:1,0,0\t0/1:0,1,0\t1/1:0,0,1\n" ) ;
	// Declares GP (as the file does) and HQ, but not GT.
	SNPDataSource::Metadata given ;
	given.insert( { "FORMAT", { { "ID", "GP" }, { "Number", "G" }, { "Type", "Float" }, { "Description", "p" } } } ) ;
	given.insert( { "FORMAT", { { "ID", "HQ" }, { "Number", "2" }, { "Type", "Integer" }, { "Description", "q" } } } ) ;
	auto source = SNPDataSource::create( file, Chromosome(), given, "vcf" ) ;
	EXPECT_EQ( source->get_metadata(), given ) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	// FORMAT lists GT, which the given metadata does not declare.
	EXPECT_EQ(
		message_of( [&]() { source->read_variant_data() ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 7, column 9."
	) ;
	source->reset_to_start() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( message_of( [&]() { source->ignore_snp_probability_data() ; } ).substr( 0, 29 ), "ruzerev::MalformedInputError:" ) ;

	// The file's own metadata lines are still read and checked.
	std::string const bad = dir.write( "bad.vcf", "##fileformat=VCFv4.3\n" + columns + "\n" ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( bad, Chromosome(), given, "vcf" ) ; } ),
		"ruzerev::FormatUnsupportedError: Source \"" + bad + "\" is in format \"VCFv4.3\", which is unsupported."
	) ;
}

TEST( VCFSource, ColumnLineErrorsNameItsLine ) {
	struct Case { std::string name ; std::string column_line ; } const cases[] = {
		// A sites-only file has no FORMAT and no samples.
		{ "sites only", "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n" },
		{ "lower case", "#chrom\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\n" },
		{ "blank separated", "#CHROM POS ID REF ALT QUAL FILTER INFO FORMAT s1\n" },
		{ "missing", "" },
	} ;
	TempDir dir ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const file = dir.write( "v.vcf", metadata + c.column_line ) ;
		EXPECT_EQ(
			message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 6."
		) ;
	}
}

namespace {
	struct DataCase {
		std::string name ;
		std::string lines ;        // after the header of three samples
		std::string when_read ;    // error of reading every variant's GT and GP, or "N variants"
		std::string when_listed ;  // error of listing the variants, or "N variants"
	} ;

	std::string const good = "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n" ;

	std::vector< DataCase > const data_cases = {
		{ "a short line runs into the next", "1\t100\trs1\tA\tG\n" + good,
			"line 7, column 5.", "line 7, column 5." },
		{ "a short last line ends inside ALT", good + "1\t100\trs1\tA\tG\n",
			"line 8, column 6.", "line 8, column 6." },
		{ "a blank in CHROM", "1 \t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
			"line 7, column 1.", "line 7, column 1." },
		{ "a blank in FORMAT", "1\t100\trs1\tA\tG\t.\t.\t.\tGT \t0/0\t0/1\t1/1\n",
			"line 7, column 9.", "line 7, column 9." },
		{ "FORMAT ends the line", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\n",
			"line 8, column 10.", "line 8, column 10." },
		{ "no line end after the samples", good + good.substr( 0, good.size() - 1 ),
			"line 8, column 9.", "line 8, column 9." },
		{ "FORMAT names an undeclared field", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:XX\t0/0\t0/1\t1/1\n",
			"line 7, column 9.", "line 7, column 9." },
		{ "GT not first in FORMAT", "1\t100\trs1\tA\tG\t.\t.\t.\tGP:GT\t0,0,1:0/0\t.\t.\n",
			"line 7, column 9.", "line 7, column 9." },
		{ "a position that is not a number", good + "1\t1e3\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
			"line 8, column 2: Position \"1e3\" is not a non-negative whole number.",
			"line 8, column 2: Position \"1e3\" is not a non-negative whole number." },
		{ "INFO repeating a key", "1\t100\trs1\tA\tG\t.\t.\tDB;DP=1;DB\tGT\t0/0\t0/1\t1/1\n",
			"line 7, column 8: An element of INFO repeats an earlier key.",
			"line 7, column 8: An element of INFO repeats an earlier key." },
		// Sample columns are looked at only when a field is read.
		{ "an allele the variant does not have", good + "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/2\t1/1\n",
			"line 8, column 11.", "2 variants" },
		{ "too few sample columns", "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n",
			"line 7.", "1 variants" },
		{ "too many GP values", "1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0\t0/1\t1/1:0,0,0.5,0.5\n",
			"line 7, column 12.", "1 variants" },
		// What is left at the end of the file without a tab: blanks end the
		// data, anything else is a line cut short.
		{ "a blank last line", good + "\n", "1 variants", "1 variants" },
		{ "blanks after the last line", good + " \n\n", "1 variants", "1 variants" },
		{ "a last line cut inside CHROM", good + "1", "line 8, column 2.", "line 8, column 2." },
		{ "a last line without a tab", good + "12\n", "line 8, column 2.", "line 8, column 2." },
	} ;

	std::string outcome( std::string const& file, std::function< std::size_t( SNPDataSource& ) > const& run ) {
		std::size_t count = 0 ;
		std::string const error = message_of( [&]() {
			auto source = SNPDataSource::create( file, Chromosome() ) ;
			count = run( *source ) ;
		} ) ;
		if( error == "no error" ) {
			return std::to_string( count ) + " variants" ;
		}
		std::string const prefix = "ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on " ;
		return error.compare( 0, prefix.size(), prefix ) == 0 ? error.substr( prefix.size() ) : error ;
	}

	void PrintTo( DataCase const& c, std::ostream* out ) {
		*out << c.name ;
	}

	class VCFDataLine: public ::testing::TestWithParam< DataCase > {} ;
}

TEST_P( VCFDataLine, ErrorsNameTheLineAndColumn ) {
	DataCase const& c = GetParam() ;
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", header + c.lines ) ;
	EXPECT_EQ( outcome( file, []( SNPDataSource& source ) {
		Eigen::MatrixXd matrix ;
		vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( matrix, "identity" ) ;
		VariantIdentifyingData v ;
		std::size_t count = 0 ;
		while( source.get_snp_identifying_data( &v ) ) {
			VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			reader->get( ":genotypes:", setter ) ;
			reader->get( "GP", setter ) ;
			++count ;
		}
		return count ;
	} ), c.when_read ) ;
	EXPECT_EQ( outcome( file, []( SNPDataSource& source ) {
		return get_list_of_snps_in_source( source ).size() ;
	} ), c.when_listed ) ;
}

INSTANTIATE_TEST_SUITE_P( Malformed, VCFDataLine, ::testing::ValuesIn( data_cases ), NameOfCase() ) ;

TEST( VCFSource, FileWithoutSamplesEndingWithoutLineEnd ) {
	TempDir dir ;
	std::string const file = dir.write( "v.vcf", metadata + columns + "\n1\t100\trs1\tA\tG\t.\t.\t.\tGT" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	EXPECT_EQ(
		message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 7, column 10."
	) ;
}

TEST( VCFSource, MultiAllelicRecordIsRefusedByTheGenotypeSetter ) {
	TempDir dir ;
	auto source = SNPDataSource::create(
		dir.write( "v.vcf", header + "1\t100\trs1\tA\tG,T\t.\t.\t.\tGT\t0/0\t0/1\t1/2\n" ), Chromosome()
	) ;
	VariantIdentifyingData v ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	EXPECT_EQ( v.number_of_alleles(), 3u ) ;
	VariantDataReader::UniquePtr reader = source->read_variant_data() ;
	EXPECT_EQ(
		message_of( [&]() { genotypes( *reader, ":genotypes:" ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) nAlleles=3 to function "
		"virtual void ruzerev::vcf::GenotypeSetterBase::initialise(std::size_t, std::size_t): nAlleles == 2"
	) ;
}
