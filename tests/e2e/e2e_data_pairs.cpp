// The -data pairs, run end to end: what a run says when a pair cannot be
// read as given. Standard input is read only as BGEN; a pair given the wrong
// way round (or with a genotype file for its sample file) is pointed out
// beside the error it causes; a sample file that is absent or cannot be
// read is named with the reason; a genotype file given to two cohorts,
// however its path is spelt, is refused before any input is read. Every
// such run ends with status 255 and no completed results.

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "GenotypeTable.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	GenotypeTable genotypes() {
		GenotypeTable table ;
		table.sample_ids = { "s1", "s2", "s3", "s4" } ;
		for( uint32_t v = 0; v < 3; ++v ) {
			table.variants.push_back( { "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", 1000 + v } ) ;
			table.values.push_back( { { 200, 50 }, { 10, 240 }, { 0, 0 }, { 100, 100 + v } } ) ;
		}
		return table ;
	}

	struct DataPairs: public ::testing::Test {
		TempDir dir ;
		DataPairs() {
			dir.write( "g.gen", genotypes().gen_file( true ) ) ;
			dir.write( "g.bgen", genotypes().bgen_file() ) ;
			dir.write( "s.sample", e2e::four_samples ) ;
		}
		Result run( std::vector< std::string > const& data, std::vector< std::string > const& options = {}, std::string const& input = "" ) {
			std::vector< std::string > arguments = { "-data" } ;
			arguments.insert( arguments.end(), data.begin(), data.end() ) ;
			arguments.insert( arguments.end(), { "-summary_stats_only", "-o", "out.csv" } ) ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return run_taliven( dir, arguments, input ) ;
		}
	} ;

	std::string const note = "!! Note: -data takes each cohort's genotype file first, then its sample file; " ;
}

TEST_F( DataPairs, StandardInputIsReadOnlyAsBgen ) {
	std::string const refusal =
		"!! Error: cohort 1's genotype data are to be read from standard input (-data -),"
		" which is possible only for BGEN data: add -filetype bgen.\n" ;
	for( char const* input: { "g.bgen", "g.gen" } ) {
		SCOPED_TRACE( input ) ;
		EXPECT_TRUE( e2e::declined_with( run( { "-", "s.sample" }, {}, input ), refusal, dir.path( "out.csv" ) ) ) ;
		EXPECT_TRUE( e2e::declined_with( run( { "-", "s.sample" }, { "-filetype", "gen" }, input ), refusal, dir.path( "out.csv" ) ) ) ;
	}
	// As the refusal says.
	Result const bgen = run( { "-", "s.sample" }, { "-filetype", "bgen" }, "g.bgen" ) ;
	EXPECT_EQ( bgen.status, 0 ) << bgen.out << bgen.err ;
	EXPECT_NE( read_file( dir.path( "out.csv" ) ).find( "\nSNP2,rs2,01,1002,A,G," ), std::string::npos ) ;
}

// Each sample would be counted twice (all_total twice the samples, a
// p-value far smaller than one cohort's): the run does not start, and says
// why in the log too.
TEST_F( DataPairs, AGenotypeFileGivenToTwoCohortsIsRefused ) {
	std::filesystem::create_symlink( "g.gen", dir.path( "link.gen" ) ) ;
	std::string const twice = " are the same file, whose samples would be counted twice. A genotype file is one cohort's: please give it once,"
		" or give each cohort its own.\n" ;
	struct Case { std::vector< std::string > data ; std::vector< std::string > options ; std::string input ; std::string line ; } const cases[] = {
		{ { "g.gen", "s.sample", "g.gen", "s.sample" }, {}, "",
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g.gen\" of cohort 1 and the genotype file \"g.gen\" of cohort 2" + twice },
		{ { "g.gen", "s.sample", "link.gen", "s.sample" }, {}, "",
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g.gen\" of cohort 1 and the genotype file \"link.gen\" of cohort 2" + twice },
		{ { "-", "s.sample", "-", "s.sample" }, { "-filetype", "bgen" }, "g.bgen",
			"ERROR : cohort 1 and cohort 2 read one genotype file: standard input (-data \"-\") of cohort 1 and standard input (-data \"-\") of cohort 2" + twice },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		std::vector< std::string > options = c.options ;
		options.insert( options.end(), { "-log", "run.log" } ) ;
		Result const result = run( c.data, options, c.input ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
		EXPECT_EQ( result.out.find( "Inspecting data" ), std::string::npos ) << result.out ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( c.line ), std::string::npos ) ;
	}
}

TEST_F( DataPairs, APairGivenTheWrongWayRoundIsPointedOut ) {
	struct Case { std::string what ; std::vector< std::string > data ; std::string lines ; } const cases[] = {
		{ "reversed", { "s.sample", "g.gen" },
			note + "cohort 1's pair, \"s.sample\" \"g.gen\", looks to be the other way round.\n"
			"\n!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 1" },
		{ "reversed BGEN", { "s.sample", "g.bgen" },
			note + "cohort 1's pair, \"s.sample\" \"g.bgen\", looks to be the other way round.\n" },
		{ "second cohort reversed", { "g.gen", "s.sample", "s.sample", "g.bgen" },
			note + "cohort 2's pair, \"s.sample\" \"g.bgen\", looks to be the other way round.\n" },
		{ "sample file left out", { "g.gen", "g.bgen" },
			note + "the second file of cohort 1's pair, \"g.bgen\", looks like a genotype file.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		Result const result = run( c.data ) ;
		EXPECT_TRUE( e2e::declined_with( result, "\nInspecting data (this may take some time)...\n" + c.lines, dir.path( "out.csv" ) ) ) ;
		EXPECT_NE( result.out.find( "!! Quitting.\n" ), std::string::npos ) << result.out ;
	}
}

TEST_F( DataPairs, ASampleFileThatCannotBeReadIsNamedWithTheReason ) {
	EXPECT_TRUE( e2e::declined_with(
		run( { "g.gen", "absent.sample" } ),
		"!! Error detected in source \"absent.sample\": there is no such file.\n!! Quitting.\n",
		dir.path( "out.csv" )
	) ) ;
	// Permissions do not stop the superuser.
	if( ::geteuid() != 0 ) {
		dir.write( "locked.sample", e2e::four_samples ) ;
		ASSERT_EQ( ::chmod( dir.path( "locked.sample" ).c_str(), 0 ), 0 ) ;
		EXPECT_TRUE( e2e::declined_with(
			run( { "g.gen", "locked.sample" } ),
			"!! Error detected in source \"locked.sample\": it cannot be read (permission denied).\n!! Quitting.\n",
			dir.path( "out.csv" )
		) ) ;
	}
}
