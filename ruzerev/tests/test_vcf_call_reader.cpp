#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "SourceTesting.hpp"
#include "ruzerev/vcf/CallReader.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ruzerev/vcf/InfoReader.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"

using namespace ruzerev ;
using namespace ruzerev::vcf ;

namespace {
	typedef std::vector< std::string > Calls ;

	// Records every call as a short text, as the entry-type tests do, plus the
	// framing calls of the per-sample protocol.
	struct RecordingSetter: public testing_support::CallRecorder< PerSampleEntriesSetter > {
		void initialise( std::size_t n, std::size_t k ) override {
			calls.push_back( "init(" + std::to_string( n ) + "," + std::to_string( k ) + ")" ) ;
		}
		bool set_sample( std::size_t i ) override {
			calls.push_back( "sample " + std::to_string( i ) ) ;
			return true ;
		}
		void finalise() override { calls.push_back( "finalise" ) ; }
	} ;

	// The FORMAT fields of the tests' files.
	EntryTypeMap const& format_types() {
		static EntryTypeMap const types = []() {
			std::istringstream in(
				"##fileformat=VCFv4.2\n"
				"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
				"##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">\n"
				"##FORMAT=<ID=GQ,Number=1,Type=Integer,Description=\"Genotype quality\">\n"
				"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
				"##FORMAT=<ID=HQ,Number=2,Type=Integer,Description=\"Haplotype qualities\">\n"
				"##FORMAT=<ID=FT,Number=.,Type=String,Description=\"Filters\">\n"
				"##FORMAT=<ID=XG,Number=1,Type=Genotype,Description=\"Another call\">\n"
				"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n"
			) ;
			return get_entry_types( StrictMetadataParser( "test", in ).get_metadata(), "FORMAT" ) ;
		}() ;
		return types ;
	}

	std::string const U = std::to_string( uint32_t( eUnknownPloidy ) ) ;

	// The calls a request makes, or "!(data):line:column" for the error that ends it.
	Calls request( CallReader& reader, std::string const& spec ) {
		RecordingSetter setter ;
		try {
			reader.get( spec, setter ) ;
		} catch( MalformedInputError const& e ) {
			setter.calls.push_back( "!" + e.get_source() + ":" + std::to_string( e.get_line() ) + ":" + std::to_string( e.get_column() ) ) ;
		}
		return setter.calls ;
	}

	Calls framed( std::size_t samples, std::size_t alleles, Calls const& inner ) {
		Calls result = { "init(" + std::to_string( samples ) + "," + std::to_string( alleles ) + ")" } ;
		result.insert( result.end(), inner.begin(), inner.end() ) ;
		result.push_back( "finalise" ) ;
		return result ;
	}
}

TEST( VcfCallReaderTest, FormatColumnIsCheckedByTheConstructor ) {
	struct Case {
		std::string format ;
		std::size_t samples, alleles ;
		std::string function, arguments, message ;
	} ;
	std::string const format_function = "ruzerev::vcf::impl::parse_format()" ;
	std::string const constructor = "ruzerev::vcf::CallReader::CallReader()" ;
	std::vector< Case > const cases = {
		{ "DP:GT", 2, 2, format_function, "format = \"DP:GT\"", "FORMAT has GT as its key 2, but the VCF format requires GT to be the first key" },
		{ "GT:DP:DP", 2, 2, format_function, "format = \"GT:DP:DP\"", "FORMAT lists the key \"DP\" twice" },
		{ "GT:GT", 2, 2, format_function, "format = \"GT:GT\"", "FORMAT lists the key \"GT\" twice" },
		{ "GT:XX", 2, 2, "ruzerev::vcf::impl::get_entries_in_format()", "format_elts", "FORMAT lists the key \"XX\", which no ##FORMAT header line declares" },
		{ "GT:gt", 2, 2, "ruzerev::vcf::impl::get_entries_in_format()", "format_elts", "FORMAT lists the key \"gt\", which no ##FORMAT header line declares" },
		{ "", 2, 2, "ruzerev::vcf::impl::get_entries_in_format()", "format_elts", "FORMAT lists the key \"\", which no ##FORMAT header line declares" },
		{ "GT:", 2, 2, "ruzerev::vcf::impl::get_entries_in_format()", "format_elts", "FORMAT lists the key \"\", which no ##FORMAT header line declares" },
		{ "GT:DP", 2, 0, constructor, "number_of_alleles = 0", "" },
		{ "GT:DP", 0, 2, constructor, "number_of_samples = 0", "" },
		{ "DP:GT", 0, 0, format_function, "format = \"DP:GT\"", "FORMAT has GT as its key 2, but the VCF format requires GT to be the first key" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( "\"" + c.format + "\"" ) ;
		try {
			// The sample columns are not looked at here, even when they are wrong.
			CallReader reader( c.samples, c.alleles, c.format, "0/1:x:y:z", format_types() ) ;
			ADD_FAILURE() << "no error" ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			EXPECT_EQ( e.get_arguments(), c.arguments ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
	EXPECT_EQ( vcf::impl::parse_format( "GT:DP:GQ" ), ( std::vector< std::string >{ "GT", "DP", "GQ" } ) ) ;
	// Many elements, one repeated far apart.
	std::string many = "GT" ;
	for( int i = 0; i < 40; ++i ) {
		many += ":F" + std::to_string( i ) ;
	}
	EXPECT_EQ( vcf::impl::parse_format( many ).size(), 41u ) ;
	EXPECT_THROW( vcf::impl::parse_format( many + ":F3" ), BadArgumentError ) ;
	EXPECT_THROW( vcf::impl::parse_format( many + ":GT" ), BadArgumentError ) ;
	// Only the constructor checks: a reader over bad sample columns is made.
	EXPECT_NO_THROW( CallReader( 2, 2, "GT:DP", "0/1", format_types() ) ) ;
}

TEST( VcfCallReaderTest, FieldsArePickedByTheirPositionInThisLinesFormat ) {
	struct Case {
		std::string format ;
		std::string data ;
		std::string spec ;
		Calls expected ;
	} ;
	std::vector< Case > const cases = {
		// A field after the sample's last is missing; GT gives two calls.
		{ "GT:DP:GQ", "0/1", "DP", { "sample 0", "n(" + U + ",1,2,0)", "0:NA" } },
		{ "GT:DP:GQ", "0/1", "GQ", { "sample 0", "n(" + U + ",1,2,0)", "0:NA" } },
		{ "GT:DP:GQ", "0/1", "GT", { "sample 0", "n(2,2,5,2)", "0:0", "1:1" } },
		{ "GT:DP:GQ", "0/1:5", "GQ", { "sample 0", "n(" + U + ",1,2,0)", "0:NA" } },
		{ "GT:GQ:DP", "0/1:5:9", "DP", { "sample 0", "n(" + U + ",1,2,0)", "0:9" } },
		{ "DP:GQ", "5:9", "GQ", { "sample 0", "n(" + U + ",1,2,0)", "0:9" } },
		// "." is missing; an empty field is parsed by the field's type.
		{ "GT:FT:DP", "0/1:.:7", "FT", { "sample 0", "n(" + U + ",0,2,0)" } },
		{ "GT:FT:DP", "0/1::7", "FT", { "sample 0", "n(" + U + ",0,2,0)" } },
		{ "GT:FT:DP", "0/1:q10,.:7", "FT", { "sample 0", "n(" + U + ",2,2,0)", "0:s'q10'", "1:NA" } },
		{ "GT:HQ", "0|1:.", "HQ", { "sample 0", "n(" + U + ",2,2,0)", "0:NA", "1:NA" } },
		{ "GT:HQ", "0|1:.,30", "HQ", { "sample 0", "n(" + U + ",2,2,0)", "0:NA", "1:30" } },
		{ "GT:DP", "0/1:", "DP", { "!(data):0:0" } },
		// A field of Type Genotype other than GT is decoded by its own type.
		{ "GT:XG", "0/1:1|1", "XG", { "sample 0", "n(2,2,4,2)", "0:1", "1:1" } },
		{ "GT:XG", "0/1:.", "XG", { "sample 0", "n(1,1,4,2)", "0:NA" } },
		{ "GT:XG", "0/1", "XG", { "sample 0", "n(1,1,4,2)", "0:NA" } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.format + " " + c.data + " -> " + c.spec ) ;
		CallReader reader( 1, 2, c.format, c.data, format_types() ) ;
		Calls const got = request( reader, c.spec ) ;
		if( c.expected.size() == 1 && c.expected[0][0] == '!' ) {
			EXPECT_EQ( got.back(), c.expected[0] ) ;
		} else {
			EXPECT_EQ( got, framed( 1, 2, c.expected ) ) ;
		}
	}
}

TEST( VcfCallReaderTest, SampleColumnErrorsNameTheSample ) {
	struct Case {
		std::size_t samples ;
		std::string format ;
		std::string data ;
		std::string spec ;
		int column ;
	} ;
	std::vector< Case > const cases = {
		// Too many fields: found when the columns are cut, whatever is asked for.
		{ 2, "GT:DP", "0/1:12:3\t0/0:1", "DP", 0 },
		{ 2, "GT:DP", "0/0:1\t0/1:12:3", "GT", 1 },
		{ 3, "GT:DP", "0/0:1\t0/1:12:3\t::::", "DP", 1 },
		// The number of sample columns.
		{ 2, "GT:DP", "0/1:3", "DP", -1 },
		{ 2, "GT:DP", "0/1:3\t0/0\t1/1", "GT", -1 },
		{ 2, "GT:DP", "0/1:12:3", "DP", -1 },
		// Values the field's type refuses.
		{ 2, "GT:DP", "0/1:3\t0/1:x", "DP", 1 },
		{ 2, "GT:DP", "0/1:3\t0/1:2147483648", "DP", 1 },
		{ 2, "GT:HQ", "0/1:1,2\t0/1:1", "HQ", 1 },
		// GT calls: decoded on the first request that needs them.
		{ 2, "GT:DP", "0/1\t0/2", "GT", 1 },
		{ 2, "GT:DP", "a/1\t0/0", "GT", 0 },
		{ 2, "GT:GP", "0/1:0.1,0.8,0.1\t0/3:.", "GP", 1 },
		{ 3, "GT:DP", "0/1\t\t1/1", "GT", 1 },
		{ 1, "GT:GP", "0/1:0.1,0.9", "GP", 0 },
		// Without GT, values whose number is the genotypes of no ploidy.
		{ 2, "GP", "0.1,0.8,0.1\t0.5", "GP", 1 },
		{ 2, "DP:GP", "3:0.1,0.8,0.1\t4:", "GP", 1 }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.format + " \"" + c.data + "\" -> " + c.spec ) ;
		CallReader reader( c.samples, 2, c.format, c.data, format_types() ) ;
		RecordingSetter setter ;
		try {
			reader.get( c.spec, setter ) ;
			ADD_FAILURE() << "no error" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_EQ( e.get_source(), "(data)" ) ;
			EXPECT_EQ( e.get_line(), 0 ) ;
			EXPECT_EQ( e.get_column(), c.column ) ;
		}
	}
}

TEST( VcfCallReaderTest, EmptySampleColumnHasNoFields ) {
	CallReader reader( 3, 2, "GT:DP", "0/1:4\t\t1/1:6", format_types() ) ;
	EXPECT_EQ( request( reader, "DP" ), framed( 3, 2, {
		"sample 0", "n(" + U + ",1,2,0)", "0:4",
		"sample 1", "n(" + U + ",1,2,0)", "0:NA",
		"sample 2", "n(" + U + ",1,2,0)", "0:6"
	} ) ) ;
	EXPECT_EQ( request( reader, "GT" ).back(), "!(data):0:1" ) ;
}

TEST( VcfCallReaderTest, PloidyDependentFieldsGetEachSamplesPloidyFromItsCall ) {
	CallReader reader( 4, 2, "GT:GP", "0/1:0.1,0.8,0.1\t1:0.3,0.7\t0/1/1:0.1,0.2,0.3,0.4\t1|.", format_types() ) ;
	Calls const gp = framed( 4, 2, {
		"sample 0", "n(2,3,3,1)", "0:d0.1", "1:d0.8", "2:d0.1",
		"sample 1", "n(1,2,3,1)", "0:d0.3", "1:d0.7",
		"sample 2", "n(3,4,3,1)", "0:d0.1", "1:d0.2", "2:d0.3", "3:d0.4",
		"sample 3", "n(2,3,3,1)", "0:NA", "1:NA", "2:NA"
	} ) ;
	Calls const gt = framed( 4, 2, {
		"sample 0", "n(2,2,5,2)", "0:0", "1:1",
		"sample 1", "n(1,1,4,2)", "0:1",
		"sample 2", "n(3,3,5,2)", "0:0", "1:1", "2:1",
		"sample 3", "n(2,2,4,2)", "0:1", "1:NA"
	} ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 0u ) ;
	EXPECT_EQ( request( reader, "GP" ), gp ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 1u ) ;
	// Later requests use the calls decoded for the first.
	EXPECT_EQ( request( reader, "GT" ), gt ) ;
	EXPECT_EQ( request( reader, "GT" ), gt ) ;
	EXPECT_EQ( request( reader, "GP" ), gp ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 1u ) ;
}

// Without GT in the line, a field of one value per genotype gives each
// sample's ploidy by its number of values (two alleles: 3 diploid, 2
// haploid); a sample without values is missing, of ploidy 2.
TEST( VcfCallReaderTest, WithoutGenotypeCallsPloidyComesFromTheNumberOfValues ) {
	CallReader reader( 5, 2, "DP:GP", "1:0.1,0.8,0.1\t2:0.3,0.7\t3:.\t4:0.1,0.2,0.3,0.4\t5", format_types() ) ;
	EXPECT_EQ( request( reader, "GP" ), framed( 5, 2, {
		"sample 0", "n(2,3,3,1)", "0:d0.1", "1:d0.8", "2:d0.1",
		"sample 1", "n(1,2,3,1)", "0:d0.3", "1:d0.7",
		"sample 2", "n(2,3,3,1)", "0:NA", "1:NA", "2:NA",
		"sample 3", "n(3,4,3,1)", "0:d0.1", "1:d0.2", "2:d0.3", "3:d0.4",
		"sample 4", "n(2,3,3,1)", "0:NA", "1:NA", "2:NA"
	} ) ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 0u ) ;
	// Of three alleles, 6 values are a diploid sample's, 3 a haploid one's.
	CallReader three( 2, 3, "GP", "0.1,0.2,0.3,0.1,0.2,0.1\t0.2,0.3,0.5", format_types() ) ;
	Calls const calls = request( three, "GP" ) ;
	EXPECT_EQ( calls[2], "n(2,6,3,1)" ) ;
	EXPECT_NE( std::find( calls.begin(), calls.end(), "n(1,3,3,1)" ), calls.end() ) ;
}

TEST( VcfCallReaderTest, GenotypeCallsAreDecodedOnceAndOnlyWhenNeeded ) {
	CallReader reader( 2, 2, "GT:DP", "0/1:3\t1|1:4", format_types() ) ;
	Calls const dp = framed( 2, 2, { "sample 0", "n(" + U + ",1,2,0)", "0:3", "sample 1", "n(" + U + ",1,2,0)", "0:4" } ) ;
	Calls const gt = framed( 2, 2, { "sample 0", "n(2,2,5,2)", "0:0", "1:1", "sample 1", "n(2,2,4,2)", "0:1", "1:1" } ) ;
	EXPECT_EQ( request( reader, "DP" ), dp ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 0u ) ;
	EXPECT_EQ( request( reader, "GT" ), gt ) ;
	EXPECT_EQ( request( reader, "DP" ), dp ) ;
	EXPECT_EQ( request( reader, "GT" ), gt ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 1u ) ;
}

TEST( VcfCallReaderTest, DeclaredFieldAbsentFromThisLineMakesNoSetterCall ) {
	CallReader reader( 2, 2, "GT:DP", "0/1:3\t1/1:4", format_types() ) ;
	for( std::string const spec: { "GP", "HQ", "FT" } ) {
		RecordingSetter setter ;
		EXPECT_EQ( &reader.get( spec, setter ), &reader ) ;
		EXPECT_TRUE( setter.calls.empty() ) << spec ;
	}
	// A caller that filled its result beforehand keeps it.
	Eigen::MatrixXd result = Eigen::MatrixXd::Constant( 2, 3, 7.0 ) ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
	reader.get( "GP", setter ) ;
	EXPECT_EQ( result, Eigen::MatrixXd::Constant( 2, 3, 7.0 ) ) ;
	EXPECT_EQ( reader.get_number_of_genotype_decodings(), 0u ) ;

	// An undeclared spec is an error of the caller.
	RecordingSetter recording ;
	try {
		reader.get( "XX", recording ) ;
		ADD_FAILURE() << "no error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::vcf::CallReader::operator()" ) ;
		EXPECT_EQ( e.get_arguments(), "spec = \"XX\"" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
	}
	EXPECT_TRUE( recording.calls.empty() ) ;
}

// Calls as they reach the analysis: haploid calls (a male's chromosome X, as
// bcftools writes them) are single calls coded as homozygous; any missing
// allele makes the sample missing. A call of three alleles is refused (see
// below).
TEST( VcfCallReaderTest, CallsThroughTheGenotypeSetter ) {
	struct Case {
		std::string call ;
		double AA, AB, BB ;
	} ;
	std::vector< Case > const cases = {
		{ "0", 1, 0, 0 }, { "1", 0, 0, 1 }, { ".", 0, 0, 0 },
		{ "0/0", 1, 0, 0 }, { "0/1", 0, 1, 0 }, { "1|0", 0, 1, 0 }, { "1/1", 0, 0, 1 },
		{ "./.", 0, 0, 0 }, { "1/.", 0, 0, 0 }, { ".|0", 0, 0, 0 }, { ".|.", 0, 0, 0 }
	} ;
	std::string data ;
	for( Case const& c: cases ) {
		data += ( data.empty() ? "" : "\t" ) + c.call + ":9" ;
	}
	CallReader reader( cases.size(), 2, "GT:DP", data, format_types() ) ;
	Eigen::MatrixXd result ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
	for( std::string const spec: { "GT", "GT" } ) {
		reader.get( spec, setter ) ;
		ASSERT_EQ( result.rows(), Eigen::Index( cases.size() ) ) ;
		for( std::size_t i = 0; i < cases.size(); ++i ) {
			SCOPED_TRACE( cases[i].call ) ;
			EXPECT_EQ( result( i, 0 ), cases[i].AA ) ;
			EXPECT_EQ( result( i, 1 ), cases[i].AB ) ;
			EXPECT_EQ( result( i, 2 ), cases[i].BB ) ;
		}
	}
	// A haploid sample's GP holds (pA, pB).
	CallReader gp( 2, 2, "GT:GP", "1:0.25,0.75\t0/1:0.1,0.7,0.2", format_types() ) ;
	gp.get( "GP", setter ) ;
	EXPECT_EQ( result.row( 0 ), Eigen::RowVector3d( 0.25, 0, 0.75 ) ) ;
	EXPECT_EQ( result.row( 1 ), Eigen::RowVector3d( 0.1, 0.7, 0.2 ) ) ;
}

TEST( VcfCallReaderTest, CallsTheReceiverRefusesAreReportedOnTheirSample ) {
	Eigen::MatrixXd result ;
	vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
	struct Case {
		std::string format, data, spec ;
		int column ;
		// The message's start; the cause follows.
		std::string message ;
	} ;
	// A sample of ploidy above 2 is refused whatever the number of its calls
	// or probabilities: a call of three alleles as one of four.
	std::string const ploidy = "cannot be read as the genotype of a two-allele variant: only haploid and diploid samples can be analysed" ;
	for( Case const& c: std::vector< Case >{
		{ "GT", "0/1\t0/1/1/0", "GT", 1, "its GT call, of 4 alleles, cannot be taken: it has ploidy 4 and 4 values, which " + ploidy },
		{ "GT:GP", "0/1:0.1,0.8,0.1\t0/1/1/1:0,0,0,0,1", "GP", 1, "GP \"0,0,0,0,1\": it has ploidy 4 and 5 values, which " + ploidy },
		{ "GT", "0/1\t1/1\t0/1/1", "GT", 2, "its GT call, of 3 alleles, cannot be taken: it has ploidy 3 and 3 values, which " + ploidy },
		{ "GT", "0|1|1\t1/1", "GT", 0, "its GT call, of 3 alleles, cannot be taken: it has ploidy 3 and 3 values, which " + ploidy },
		{ "GT", "0/1\t./././.", "GT", 1, "its GT call, of 4 alleles, cannot be taken: it has ploidy 4 and 4 values, which " + ploidy },
		{ "GT", "0/1\t./.|.", "GT", 1, "its GT call, of 3 alleles, cannot be taken: it has ploidy 3 and 3 values, which " + ploidy },
		{ "GT:GP", "0/1:0.1,0.8,0.1\t0/1/1:0,0,1,0", "GP", 1, "GP \"0,0,1,0\": it has ploidy 3 and 4 values, which " + ploidy },
		// A missing GP takes its ploidy from the call too.
		{ "GT:GP", "0/1:0.1,0.8,0.1\t0/1/1:.", "GP", 1, "its missing GP cannot be taken: it has ploidy 3 and 4 values, which " + ploidy },
	} ) {
		SCOPED_TRACE( c.data ) ;
		CallReader reader( std::size_t( std::count( c.data.begin(), c.data.end(), '\t' ) + 1 ), 2, c.format, c.data, format_types() ) ;
		try {
			reader.get( c.spec, setter ) ;
			ADD_FAILURE() << "no error" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_EQ( e.get_source(), "(data)" ) ;
			EXPECT_EQ( e.get_column(), c.column ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
	// A variant the receiver cannot take at all is not any sample's fault.
	CallReader three_alleles( 1, 3, "GT", "0/2", format_types() ) ;
	EXPECT_THROW( three_alleles.get( "GT", setter ), BadArgumentError ) ;
}

// The data lines of files written by real tools, read through the metadata,
// the entry types, the INFO reader and the per-sample reader in turn.
TEST( VcfCallReaderTest, DataLinesOfFilesWrittenByTools ) {
	struct Case {
		std::string file ;
		std::size_t samples ;
		std::vector< Eigen::MatrixXd > genotypes ; // one per data line
	} ;
	auto const rows = []( std::vector< Eigen::RowVector3d > const& r ) {
		Eigen::MatrixXd m( r.size(), 3 ) ;
		for( std::size_t i = 0; i < r.size(); ++i ) {
			m.row( i ) = r[i] ;
		}
		return m ;
	} ;
	Eigen::RowVector3d const AA( 1, 0, 0 ), AB( 0, 1, 0 ), BB( 0, 0, 1 ) ;
	std::vector< Case > const cases = {
		// Sample S1 is haploid on chromosome X ("1").
		{ "bcftools_view.vcf", 2, { rows( { AB, AA } ), rows( { BB, AB } ) } },
		// The third sample is male: "1" on chromosome X.
		{ "plink2_vcf42.vcf", 3, { rows( { AB, BB, AA } ), rows( { AB, AA, BB } ) } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.file ) ;
		std::ifstream in( std::string( TALIVEN_TEST_DATA_DIR ) + "/vcf/" + c.file, std::ios::binary ) ;
		StrictMetadataParser const parser( c.file, in ) ;
		EntryTypeMap const info_types = get_entry_types( parser.get_metadata(), "INFO" ) ;
		EntryTypeMap const format_types = get_entry_types( parser.get_metadata(), "FORMAT" ) ;
		std::string line ;
		ASSERT_TRUE( std::getline( in, line ) ) ;
		ASSERT_EQ( string_utils::split( line, "\t" ).size(), 9 + c.samples ) ;
		std::size_t variant = 0 ;
		while( std::getline( in, line ) ) {
			ASSERT_LT( variant, c.genotypes.size() ) ;
			// The eight fixed fields, FORMAT, and the sample columns as one text.
			std::vector< std::string > fields ;
			std::size_t start = 0 ;
			for( int k = 0; k < 9; ++k ) {
				std::size_t const tab = line.find( '\t', start ) ;
				fields.push_back( line.substr( start, tab - start ) ) ;
				start = tab + 1 ;
			}
			std::size_t const alleles = 1 + string_utils::split( fields[4], "," ).size() ;
			InfoReader const info( alleles, fields[7], info_types ) ;
			CallReader reader( c.samples, alleles, fields[8], line.substr( start ), format_types ) ;
			Eigen::MatrixXd result ;
			vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( result, "identity" ) ;
			reader.get( "GT", setter ) ;
			EXPECT_EQ( result, c.genotypes[ variant ] ) << "variant " << variant ;
			++variant ;
		}
		EXPECT_EQ( variant, c.genotypes.size() ) ;
	}
}

// ---- the INFO column ----

TEST( VcfInfoReaderTest, ElementsRepeatingAnEarlierKeyAreRefused ) {
	struct Case {
		std::string info ;
		std::map< std::string, std::string > expected ; // empty when refused
	} ;
	std::string const flag = "(no value supplied)" ;
	std::vector< Case > const cases = {
		{ "DB;DB", {} },
		{ "DP=3;DP", {} },
		{ "A;;B;;C", {} },
		{ "DP=3;DP=3", { { "DP", "3" } } },
		{ "DP=3;DP=4", { { "DP", "3" } } },
		{ "DP;DP=3", { { "DP", flag } } },
		{ ".", { { ".", flag } } },
		{ "", { { "", flag } } },
		{ "=5", { { "", "5" } } },
		{ "AF=0.5=x", { { "AF", "0.5=x" } } },
		{ "DP=10;AF=0.25,0.5;DB;XX=", { { "DP", "10" }, { "AF", "0.25,0.5" }, { "DB", flag }, { "XX", "" } } },
		{ "A;", { { "A", flag }, { "", flag } } }
	} ;
	EntryTypeMap const no_types ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( "\"" + c.info + "\"" ) ;
		if( c.expected.empty() ) {
			try {
				InfoReader reader( 2, c.info, no_types ) ;
				ADD_FAILURE() << "no error" ;
			} catch( BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "ruzerev::vcf::InfoReader::parse_data()" ) ;
				EXPECT_EQ( e.get_arguments(), "data = \"" + c.info + "\"" ) ;
				EXPECT_EQ( e.get_message(), "" ) ;
			}
		} else {
			EXPECT_NO_THROW( InfoReader( 2, c.info, no_types ) ) ;
			EXPECT_EQ( vcf::impl::parse_data( c.info ), c.expected ) ;
		}
	}
}

namespace {
	// A genotype setter that stores what it receives in its own rows, and may
	// offer them to be written directly.
	struct RowsSetter: public GenotypeSetterBase {
		RowsSetter( bool offer ): GenotypeSetterBase( "identity" ), m_offer( offer ) {}
		void initialise( std::size_t n, std::size_t k ) override {
			values.assign( 3 * n, -1.0 ) ;
			sent.assign( n, false ) ;
			GenotypeSetterBase::initialise( n, k ) ;
		}
		void set( std::size_t i, double AA, double AB, double BB ) override {
			values[ 3 * i ] = AA ;
			values[ 3 * i + 1 ] = AB ;
			values[ 3 * i + 2 ] = BB ;
			sent[i] = true ;
		}
		void stored_directly( std::size_t begin, std::size_t end ) override {
			++direct ;
			for( std::size_t i = begin; i < end; ++i ) {
				sent[i] = true ;
			}
		}
		std::vector< double > values ;
		std::vector< bool > sent ;
		int direct = 0 ;
	protected:
		bool direct_rows( Rows* rows ) override {
			if( !m_offer ) {
				return false ;
			}
			rows->AA = values.data() ;
			rows->AB = values.data() + 1 ;
			rows->BB = values.data() + 2 ;
			rows->step = 3 ;
			return true ;
		}
	private:
		bool const m_offer ;
	} ;

	// What the setter holds after a GT request, or the error's message.
	std::string gt_result( CallReader& reader, RowsSetter& setter ) {
		try {
			reader.get( "GT", setter ) ;
		} catch( MalformedInputError const& e ) {
			return "!" + e.get_message() ;
		} catch( BadArgumentError const& e ) {
			return "!" + e.get_message() ;
		}
		std::ostringstream out ;
		for( std::size_t i = 0; i < setter.sent.size(); ++i ) {
			out << ( setter.sent[i] ? "" : "(unsent)" ) << setter.values[ 3 * i ] << "," << setter.values[ 3 * i + 1 ] << "," << setter.values[ 3 * i + 2 ] << ";" ;
		}
		return out.str() ;
	}
}

TEST( VcfCallReaderTest, CallsWrittenStraightIntoASettersRowsAreWhatTheGeneralStepsGive ) {
	// Diploid calls of 0, 1 and missing go straight into the rows a genotype
	// setter offers; every other line takes the general steps. Either way
	// the setter ends with the same values, or the same error.
	struct Case { char const* name ; std::size_t samples ; std::size_t alleles ; char const* format ; char const* data ; bool direct ; } const cases[] = {
		{ "every diploid form", 9, 2, "GT", "0/0\t0/1\t1/1\t1/0\t0|1\t1|1\t./.\t0/.\t.|1", true },
		{ "with later fields", 3, 2, "GT:DP", "0/1:3\t1|1\t./.:5", true },
		{ "a field too many", 2, 2, "GT:DP", "0/1:3:4\t1/1", false },
		{ "a haploid call", 3, 2, "GT", "0/1\t1\t0/0", false },
		{ "three calls", 2, 2, "GT", "0/1/1\t0/0", false },
		{ "an allele out of range", 2, 2, "GT", "0/2\t0/0", false },
		{ "three alleles", 2, 3, "GT", "0/2\t1/1", false },
		{ "too few columns", 3, 2, "GT", "0/1\t1/1", false },
		{ "too many columns", 1, 2, "GT", "0/1\t1/1", false },
		{ "an empty column", 2, 2, "GT", "\t1/1", false },
		{ "another separator", 2, 2, "GT", "0-1\t1/1", false },
		{ "only another field asked for", 2, 2, "DP:GT", "3\t4", false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string expected, got ;
		int direct = -1 ;
		try {
			CallReader general_reader( c.samples, c.alleles, c.format, c.data, format_types() ) ;
			RowsSetter general( false ) ;
			expected = gt_result( general_reader, general ) ;
			CallReader direct_reader( c.samples, c.alleles, c.format, c.data, format_types() ) ;
			RowsSetter straight( true ) ;
			got = gt_result( direct_reader, straight ) ;
			direct = straight.direct ;
		} catch( BadArgumentError const& e ) {
			// FORMAT itself refused: by both alike.
			EXPECT_FALSE( c.direct ) << e.get_message() ;
			continue ;
		}
		EXPECT_EQ( got, expected ) ;
		EXPECT_EQ( direct, c.direct ? 1 : 0 ) ;
	}
}
