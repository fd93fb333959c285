// Every output path (-o, -odb, -log) is checked before any input is read:
// one that cannot be created is refused at once, naming the option, the path
// and the cause, also when the path is a symbolic link whose target cannot
// be made. The genotype files named here do not exist, so a run that got as
// far as reading them would say so instead.

#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;
namespace fs = std::filesystem ;

namespace {
	struct OutputCheckRun: public ::testing::Test {
		TempDir dir ;
		OutputCheckRun() {
			dir.write( "s.sample", e2e::four_samples ) ;
			fs::create_directory( dir.path( "folder" ) ) ;
			// Links whose targets do not exist yet: one into a folder that
			// does not exist, one into a folder that does.
			fs::create_symlink( "missing/out.csv", dir.path( "dangling" ) ) ;
			fs::create_symlink( "folder/out.csv", dir.path( "to_folder" ) ) ;
			fs::create_symlink( "loop_b", dir.path( "loop_a" ) ) ;
			fs::create_symlink( "loop_a", dir.path( "loop_b" ) ) ;
		}
		std::vector< std::string > run( std::vector< std::string > const& outputs ) const {
			std::vector< std::string > result = { "-data", "no_such_#.gen", "s.sample", "-summary_stats_only" } ;
			result.insert( result.end(), outputs.begin(), outputs.end() ) ;
			return result ;
		}
	} ;
}

TEST_F( OutputCheckRun, AnOutputThatCannotBeCreatedIsRefusedBeforeAnyInputIsRead ) {
	fs::path const folder = fs::canonical( dir.path( "" ) ) ;
	std::string const target = "it is a symbolic link to \"" + ( folder / "missing/out.csv" ).string() + "\", and the folder \""
		+ ( folder / "missing" ).string() + "\" does not exist.\n" ;
	struct Case {
		std::vector< std::string > outputs ;
		std::string line ;
	} const cases[] = {
		{ { "-o", "dangling" }, "ERROR : cannot write the results file \"dangling\" (-o): " + target },
		{ { "-odb", "dangling" }, "ERROR : cannot write the results database \"dangling\" (-odb): " + target },
		{ { "-o", "r.csv", "-log", "dangling" }, "ERROR : cannot write the log file \"dangling\" (-log): " + target },
		{ { "-o", "loop_a" }, "ERROR : cannot write the results file \"loop_a\" (-o): it is a symbolic link that leads round in a loop.\n" },
		{ { "-o", "missing/r.csv" }, "ERROR : cannot write the results file \"missing/r.csv\" (-o): the folder \"missing\" does not exist.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.outputs ) ) ;
		Result const result = run_taliven( dir, run( c.outputs ) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		// The refusal is all the run says.
		EXPECT_EQ( result.out, c.line ) ;
		EXPECT_FALSE( fs::exists( dir.path( "missing" ) ) ) ;
		EXPECT_FALSE( fs::exists( dir.path( "r.csv" ) ) ) ;
	}
}

// A link whose target's folder exists is an output like any other: the
// results are written at the target.
TEST_F( OutputCheckRun, ALinkIntoAFolderThatExistsIsWrittenThrough ) {
	dir.write( "g_01.gen", "SNP1 rs1 1000 A G 1 0 0 0 1 0 0 0 1 1 0 0\n" ) ;
	Result const result = run_taliven( dir, { "-data", "g_#.gen", "s.sample", "-summary_stats_only", "-o", "to_folder" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;
	EXPECT_NE( read_file( dir.path( "folder/out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
}
