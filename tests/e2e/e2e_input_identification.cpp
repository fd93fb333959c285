// A results file names, after its options, every file the run read with what
// it read it as, its resolved path, its size and last modification, and the
// program's own file likewise, so that the jobs of one study can be told to
// have read the same versions of the same files (scripts/combine-results
// compares these lines). Values and paths read back exactly.
#include <filesystem>
#include <regex>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

namespace fs = std::filesystem ;
using namespace testing_support ;

namespace {
	// Two variants of the four samples of e2e::four_samples.
	std::string const bed = std::string( "\x6C\x1B\x01", 3 ) + std::string( "\xE4\x1B", 2 ) ;
	std::string const bim = "1 v1 0 1000 A G\n1 v2 0 2000 C T\n" ;
	std::string const fam = "s1 s1 0 0 1 -9\ns2 s2 0 0 2 -9\ns3 s3 0 0 1 -9\ns4 s4 0 0 2 -9\n" ;

	// The line a file gets: what the run read it as, its resolved absolute
	// path, its size, and its last modification to the nanosecond.
	std::string line_of( std::string const& role, std::string const& path ) {
		std::string const name = fs::canonical( path ).string() ;
		std::string const escaped = std::regex_replace( name, std::regex( R"([.^$|()\[\]{}*+?\\])" ), R"(\$&)" ) ;
		return "#   " + role + ": " + escaped + " \\(" + std::to_string( fs::file_size( path ) )
			+ " bytes, modified [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{9} UTC\\)\n" ;
	}

	std::string program_line() {
		std::string const name = fs::canonical( TALIVEN_EXECUTABLE ).string() ;
		std::string const escaped = std::regex_replace( name, std::regex( R"([.^$|()\[\]{}*+?\\])" ), R"(\$&)" ) ;
		return "# Program: " + escaped + " \\(" + std::to_string( fs::file_size( TALIVEN_EXECUTABLE ) ) + " bytes, modified [^)]*\\)\n" ;
	}
}

// Every file of the run, in the order of the options: a .bed with its .bim
// and .fam, a "#" pattern's files, the sample files, and the lists.
TEST( InputIdentification, TheResultsFileNamesEachFileTheRunReadAndTheProgram ) {
	TempDir dir ;
	dir.write( "p.bed", bed ) ;
	dir.write( "p.bim", bim ) ;
	dir.write( "p.fam", fam ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "excluded.txt", "s9\n" ) ;
	Result const result = run_taliven( dir, {
		"-data", "p.bed", "s.sample", "-summary_stats_only", "-exclude_samples", "excluded.txt", "-o", "out.csv", "-log", "run.log"
	} ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::string const text = read_file( dir.path( "out.csv" ) ) ;
	std::string const expected = "# \n# Input files:\n"
		+ line_of( "cohort 1 genotypes", dir.path( "p.bed" ) ) + line_of( "cohort 1 genotypes", dir.path( "p.bim" ) )
		+ line_of( "cohort 1 genotypes", dir.path( "p.fam" ) ) + line_of( "cohort 1 samples", dir.path( "s.sample" ) )
		+ line_of( "-exclude_samples", dir.path( "excluded.txt" ) )
		+ program_line() + "# \nalternate_ids," ;
	EXPECT_TRUE( std::regex_search( text, std::regex( "#   -summary_stats_only  \\(user-supplied\\)\n" + expected ) ) ) << text ;
	// Taken out, the header is the one of the options alone.
	EXPECT_EQ( without_input_identification( text ).find( "Input files" ), std::string::npos ) ;
	EXPECT_NE( without_input_identification( text ).find( "#   -summary_stats_only  (user-supplied)\n# \nalternate_ids," ), std::string::npos ) ;
}

TEST( InputIdentification, APatternNamesTheFilesItFound ) {
	TempDir dir ;
	std::string const gen = "1 v1 rs1 1000 A G 1 0 0 0 1 0 0 0 1 1 0 0\n" ;
	dir.write( "g_01.gen", gen ) ;
	dir.write( "g_02.gen", "2 v2 rs2 1000 A G 1 0 0 0 1 0 0 0 1 0 1 0\n" ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_taliven( dir, { "-data", "g_#.gen", "s.sample", "-summary_stats_only", "-o", "out.txt", "-log", "run.log" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::string const text = read_file( dir.path( "out.txt" ) ) ;
	std::string const expected = "# Input files:\n" + line_of( "cohort 1 genotypes", dir.path( "g_01.gen" ) )
		+ line_of( "cohort 1 genotypes", dir.path( "g_02.gen" ) ) + line_of( "cohort 1 samples", dir.path( "s.sample" ) ) + program_line() ;
	EXPECT_TRUE( std::regex_search( text, std::regex( expected ) ) ) << text ;
}

// Paths with blanks, quotes and non-ASCII characters are recorded so that
// they read back exactly (JSON strings), and a sample file named through
// "./", "..", another folder or a link is recorded by its resolved path,
// with the role that tells it from the genotype files of its cohort.
TEST( InputIdentification, PathsReadBackExactlyAndAreRecordedResolved ) {
	TempDir dir ;
	fs::create_directory( dir.path( "my \"study\"" ) ) ;
	fs::create_directory( dir.path( "elsewhere" ) ) ;
	std::string const gen = "1 v1 rs1 1000 A G 1 0 0 0 1 0 0 0 1 1 0 0\n" ;
	std::string const folder = "my \"study\"/" ;
	std::string const sample = folder + "\xC3\xA9" "chantillon.sample" ;
	dir.write( folder + "g 01.gen", gen ) ;
	dir.write( sample, e2e::four_samples ) ;
	fs::create_directory_symlink( dir.path( "my \"study\"" ), dir.path( "link" ) ) ;
	// A path as a JSON string.
	auto quoted = []( std::string const& path ) { return "\"" + std::regex_replace( path, std::regex( "\"" ), "\\\"" ) + "\"" ; } ;
	std::string const resolved_sample = quoted( fs::canonical( dir.path( sample ) ).string() ) ;
	std::string const resolved_genotypes = quoted( fs::canonical( dir.path( folder + "g 01.gen" ) ).string() ) ;
	std::string blocks[ 4 ] ;
	std::string const spellings[ 4 ] = { "../" + sample, "./../" + sample, dir.path( sample ), "../link/\xC3\xA9" "chantillon.sample" } ;
	for( int i = 0; i < 4; ++i ) {
		RunOptions options ;
		options.working_directory = dir.path( "elsewhere" ) ;
		Result const result = run_program( TALIVEN_EXECUTABLE, {
			"-data", "../" + folder + "g 01.gen", spellings[i], "-summary_stats_only", "-o", "out.txt", "-log", "run.log"
		}, options ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		std::string const text = read_file( dir.path( "elsewhere/out.txt" ) ) ;
		// The values as given: in quotes where they hold a blank or a quote,
		// non-ASCII letters as they are.
		std::string const given = ( i == 3 ) ? spellings[i] : quoted( spellings[i] ) ;
		EXPECT_NE( text.find( "#   -data " + quoted( "../" + folder + "g 01.gen" ) + " " + given + " (user-supplied)\n" ), std::string::npos ) << text ;
		std::size_t const start = text.find( "# Input files:\n" ) ;
		ASSERT_NE( start, std::string::npos ) << text ;
		blocks[i] = text.substr( start, text.find( "# Program: " ) - start ) ;
		EXPECT_EQ( blocks[i].find( "# Input files:\n#   cohort 1 genotypes: " + resolved_genotypes + " (" + std::to_string( gen.size() ) + " bytes, modified " ), 0u ) << blocks[i] ;
		EXPECT_NE( blocks[i].find( "\n#   cohort 1 samples: " + resolved_sample + " (" ), std::string::npos ) << blocks[i] ;
		EXPECT_EQ( blocks[i], blocks[0] ) << spellings[i] ;
	}
}

// -list_input_files prints the lines that a results file of the same command
// line records of the files the run reads and of the program, found by the
// run's own rules (the .BIM and .FAM of an upper-case .BED, a "#" expanded),
// and stops: no output is opened, not even one whose folder does not exist
// yet. A file that does not exist is left out.
TEST( InputIdentification, ListingTheInputFilesGivesTheLinesOfTheResultsFileAndWritesNothing ) {
	TempDir dir ;
	dir.write( "U01.BED", bed ) ;
	dir.write( "U01.BIM", bim ) ;
	dir.write( "U01.FAM", fam ) ;
	dir.write( "my s.sample", e2e::four_samples ) ;
	dir.write( "excluded.txt", "s9\n" ) ;
	std::vector< std::string > const command = { "-data", "U#.BED", "my s.sample", "-summary_stats_only", "-exclude_samples", "excluded.txt" } ;
	auto with = [&command]( std::vector< std::string > const& more ) {
		std::vector< std::string > result = command ;
		result.insert( result.end(), more.begin(), more.end() ) ;
		return result ;
	} ;
	Result const run = run_taliven( dir, with( { "-o", "out.csv" } ) ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	// The header's lines from "Input files:" to "Program: ...", without "# ".
	std::string const text = read_file( dir.path( "out.csv" ) ) ;
	std::size_t const start = text.find( "# Input files:\n" ) ;
	std::size_t const end = text.find( "\n", text.find( "# Program: " ) ) ;
	ASSERT_NE( start, std::string::npos ) << text ;
	std::string const recorded = std::regex_replace( text.substr( start, end + 1 - start ), std::regex( "(^|\n)# " ), "$1" ) ;
	ASSERT_NE( recorded.find( "  cohort 1 genotypes: " + fs::canonical( dir.path( "U01.BIM" ) ).string() + " (" ), std::string::npos ) << recorded ;
	fs::remove( dir.path( "out.csv" ) ) ;

	for( std::vector< std::string > const& listing: {
		with( { "-o", "jobs/out.csv", "-log", "logs/run.log", "-list_input_files" } ),
		with( { "-list_input_files", "-o", "out.csv" } ),
		// A list that does not exist: left out.
		with( { "missing.txt", "-o", "out.csv", "-list_input_files" } )
	} ) {
		Result const listed = run_taliven( dir, listing ) ;
		EXPECT_EQ( listed.status, 0 ) << listed.out << listed.err ;
		EXPECT_EQ( listed.out, recorded ) ;
		EXPECT_EQ( listed.err, "" ) ;
		for( char const* written: { "jobs", "logs", "out.csv" } ) {
			EXPECT_FALSE( fs::exists( dir.path( written ) ) ) << written ;
		}
	}
}
