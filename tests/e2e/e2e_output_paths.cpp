// Whole runs whose output options are refused before any output is opened:
// an output that is one of the run's inputs or another output, a name that no
// file can have, a database name SQLite would not keep on disk, an unusable
// table name. A refused run ends with status 255 and its "ERROR : " line, and
// leaves every file as it was: no input overwritten, nothing created. And a
// run writing into a results table that an earlier run made with other
// columns is stopped before its first variant, not after a block of them.

#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;
namespace fs = std::filesystem ;

namespace {
	std::vector< VariantId > const variants = {
		{ "SNP1", "rs1", "01", 1000 },
		{ "SNP2", "rs2", "01", 2000 },
		{ "SNP3", "rs3", "02", 3000 },
	} ;
	std::vector< std::vector< int > > const calls = { { 0, 1, 2, 1 }, { 2, 2, 1, 0 }, { 1, 0, 0, 0 } } ;

	std::string gen_file( std::size_t first, std::size_t end ) {
		std::string text ;
		for( std::size_t i = first; i < end; ++i ) {
			text += gen_line( variants[i], call_probabilities( calls[i] ) ) ;
		}
		return text ;
	}

	// Every entry of the directory (links as links) with what it holds.
	std::map< std::string, std::string > snapshot( TempDir const& dir ) {
		std::map< std::string, std::string > result ;
		for( fs::directory_entry const& entry: fs::directory_iterator( dir.path( "" ) ) ) {
			std::string const name = entry.path().filename().string() ;
			if( entry.is_symlink() ) {
				result[ name ] = "-> " + fs::read_symlink( entry.path() ).string() ;
			} else {
				result[ name ] = read_file( entry.path().string() ) ;
			}
		}
		return result ;
	}

	struct OutputPathRun: public ::testing::Test {
		TempDir dir ;
		OutputPathRun() {
			dir.write( "s.sample", e2e::four_samples ) ;
			dir.write( "g_01.gen", gen_file( 0, 2 ) ) ;
			dir.write( "g_02.gen", gen_file( 2, 3 ) ) ;
			PlinkFileset const plink = plink_fileset( variants, calls ) ;
			dir.write( "p.bed", plink.bed ) ;
			dir.write( "p.bim", plink.bim ) ;
			dir.write( "p.fam", plink.fam ) ;
			fs::create_symlink( "results.csv", dir.path( "log_link" ) ) ;
		}
	} ;
}

TEST_F( OutputPathRun, OutputsThatCannotBeWrittenSafelyAreRefusedLeavingEveryFileAsItWas ) {
	std::vector< std::string > const per_chromosome = { "-data", "g_#.gen", "s.sample", "-summary_stats_only" } ;
	std::vector< std::string > const plink = { "-data", "p.bed", "s.sample", "-summary_stats_only" } ;
	std::string const overwrite = " name the same file; writing the results file would overwrite the run's own input. Please give -o another file name.\n" ;
	struct Case {
		std::vector< std::string > data ;
		std::vector< std::string > options ;
		std::string line ;
	} const cases[] = {
		{ per_chromosome, { "-o", "s.sample" }, "ERROR : -o \"s.sample\" and the sample file \"s.sample\"" + overwrite },
		{ per_chromosome, { "-o", "./g_02.gen" }, "ERROR : -o \"./g_02.gen\" and the genotype file \"./g_02.gen\" (from -data \"g_#.gen\")" + overwrite },
		{ plink, { "-o", "p.bim" }, "ERROR : -o \"p.bim\" and the PLINK file \"p.bim\" of \"p.bed\"" + overwrite },
		{ per_chromosome, { "-o", "results.csv", "-log", "s.sample" },
			"ERROR : -log \"s.sample\" and the sample file \"s.sample\" name the same file; writing the log file would overwrite the run's own input. Please give -log another file name.\n" },
		{ per_chromosome, { "-o", "results.csv", "-log", "log_link" },
			"ERROR : -log \"log_link\" and -o \"results.csv\" name the same file; the log file would be written into the results file. Please give each its own file.\n" },
		{ per_chromosome, { "-o", "results.csv", "-log", "g_03.gen" },
			"ERROR : -log \"g_03.gen\" matches -data \"g_#.gen\", so the analysis would read the log file as one of its genotype files. Please give -log a name that the pattern does not match.\n" },
		{ per_chromosome, { "-o", "" }, "ERROR : cannot write the results file \"\" (-o): the name is empty.\n" },
		{ per_chromosome, { "-o", std::string( 300, 'r' ) },
			"ERROR : cannot write the results file \"" + std::string( 300, 'r' ) + "\" (-o): the part of the name beginning \"rrrrrrrrrrrrrrrrrrrr...\" is 300 characters long, and the file system allows at most 255 for one part.\n" },
		{ per_chromosome, { "-odb", "" }, "ERROR : cannot write the results database \"\" (-odb): the name is empty.\n" },
		{ per_chromosome, { "-odb", ":memory:" },
			"ERROR : cannot write the results database \":memory:\" (-odb): \":memory:\" is not a file; SQLite would keep the database in memory and lose it at the end of the run. Please give the name of a database file.\n" },
		{ per_chromosome, { "-odb", "r.db", "-table_name", "1abc" },
			"ERROR : -table_name \"1abc\" cannot be used: SQLite does not accept \"1abc\" as a table name; a table name is made of letters (A-Z, a-z), digits and \"_\", begins with a letter or \"_\", "
			"is not an SQL keyword such as \"select\" nor begins with \"sqlite_\", and is none of the names the database uses for all runs "
			"(Analysis, AnalysisProperty, AnalysisStatus, Variable, Variant, VariantIdentifier and their views).\n" },
	} ;
	std::map< std::string, std::string > const before = snapshot( dir ) ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		std::vector< std::string > arguments = c.data ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		// The refusal is the last thing printed, and no data was looked at.
		ASSERT_GE( result.out.size(), c.line.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.line.size() ), c.line ) << result.out ;
		EXPECT_EQ( result.out.find( "Inspecting data" ), std::string::npos ) << result.out ;
		EXPECT_EQ( snapshot( dir ), before ) ;
	}
}

// What is not refused: standard output, a file named "-", and a database
// name that SQLite would read as a URI, which names the file of that name.
TEST_F( OutputPathRun, DistinctFilesAndStandardOutputAreWritten ) {
	Result const to_standard_output = run_taliven( dir, { "-data", "g_#.gen", "s.sample", "-summary_stats_only", "-o", "-", "-log", "-" } ) ;
	ASSERT_EQ( to_standard_output.status, 0 ) << to_standard_output.out ;
	EXPECT_NE( to_standard_output.out.find( "# Completed successfully" ), std::string::npos ) ;
	EXPECT_EQ( read_file( dir.path( "-" ) ).find( "# Completed successfully" ), std::string::npos ) ;

	std::string const name = "file:r.sqlite?mode=memory" ;
	Result const database = run_taliven( dir, { "-data", "g_#.gen", "s.sample", "-summary_stats_only", "-odb", name } ) ;
	ASSERT_EQ( database.status, 0 ) << database.out ;
	EXPECT_FALSE( fs::exists( dir.path( "r.sqlite" ) ) ) ;
	EXPECT_EQ( query( dir.path( name ), "SELECT status FROM AnalysisStatus" ), std::vector< std::vector< std::string > >( { { "success" } } ) ) ;
	EXPECT_EQ( count_rows( dir.path( name ), "Analysis1" ), 3 ) ;
}

// A second run into the table of the first, with columns the table lacks:
// refused with the table, the columns and what to do, before the variants
// are analysed (the likelihood-based test declares its columns up front)
// or after the first one (the classic tests bring theirs with it).
TEST_F( OutputPathRun, AResultsTableOfOtherColumnsIsFoundBeforeTheFirstBlock ) {
	Result const first = run_taliven( dir, { "-data", "g_#.gen", "s.sample", "-summary_stats_only", "-odb", "r.db", "-table_name", "Shared" } ) ;
	ASSERT_EQ( first.status, 0 ) << first.out ;
	struct Case {
		std::vector< std::string > test ;
		std::string columns ;
	} const cases[] = {
		{ { "-frequentist", "1", "-method", "newml", "-pheno", "status" }, "\"incorrectly_coded\", \"all_A\", \"all_B\"" },
		{ { "-frequentist", "1", "-method", "ml", "-pheno", "status" }, "\"cases_AA\", \"cases_AB\", \"cases_BB\"" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.test[3] ) ;
		std::vector< std::string > arguments = { "-data", "g_#.gen", "s.sample", "-odb", "r.db", "-table_name", "Shared" } ;
		arguments.insert( arguments.end(), c.test.begin(), c.test.end() ) ;
		Result const second = run_taliven( dir, arguments ) ;
		EXPECT_EQ( second.status, 255 ) ;
		std::string const line = "!! Error detected in source \"r.db\": the results table \"Shared\" was made by an earlier run with other columns: it has no column " + c.columns ;
		EXPECT_NE( second.out.find( line ), std::string::npos ) << second.out ;
		EXPECT_NE( second.out.find( "Write this run's results to a table of their own (another -table_name) or to a new database file (another -odb).\n!! Quitting.\n" ), std::string::npos ) << second.out ;
	}
	// Only the first run's rows; the refused runs stay incomplete.
	EXPECT_EQ( count_rows( dir.path( "r.db" ), "Shared" ), 3 ) ;
	EXPECT_EQ(
		query( dir.path( "r.db" ), "SELECT analysis_id, status FROM AnalysisStatus ORDER BY analysis_id" ),
		std::vector< std::vector< std::string > >( { { "1", "success" }, { "2", "incomplete" }, { "3", "incomplete" } } )
	) ;
}
