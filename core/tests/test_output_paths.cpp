// The check of the output paths made before any output is opened: which
// names name one file, which names can be written, which files a run reads,
// and the refusals that follow.

#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "core/parameters.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"
#include "CommandLine.hpp"
#include "TempDir.hpp"
#include "WorkingDirectory.hpp"
#include "settings/output_paths.hpp"

namespace fs = std::filesystem ;

namespace {
	// The options of a command line, processed as the program declares them.
	struct Options {
		core::parameters params ;
		explicit Options( std::vector< std::string > const& arguments ) {
			testing_support::CommandLine const command( arguments ) ;
			params.options.process( command.argc(), command.argv() ) ;
		}
		ruvuzezezo::OptionProcessor const& get() const { return params.options ; }
	} ;

	std::vector< std::string > with( std::vector< std::string > arguments, std::vector< std::string > const& more ) {
		arguments.insert( arguments.end(), more.begin(), more.end() ) ;
		return arguments ;
	}

	// A directory, the working directory for the test, holding a run's inputs.
	struct OutputPaths: public ::testing::Test {
		TempDir dir ;
		testing_support::WorkingDirectory here{ dir.path( "" ) } ;
		OutputPaths() {
			fs::create_directory( dir.path( "sub" ) ) ;
			for( char const* name: { "s.sample", "g_01.gen", "g_02.gen", "p.bed", "p.bim", "p.fam", "h.hap", "h.legend", "ids.txt", "snps.txt" } ) {
				dir.write( name, "x\n" ) ;
			}
		}
		std::vector< std::string > const run = { "-data", "g_#.gen", "s.sample", "-summary_stats_only" } ;
	} ;
}

// Two names name one file when the file system says so, or, for a file that
// does not exist yet, when they lead to one place once links, "." and ".."
// are resolved.
TEST_F( OutputPaths, NamesOfOneFile ) {
	fs::create_symlink( "s.sample", "link" ) ;
	fs::create_symlink( "link", "link_to_link" ) ;
	fs::create_symlink( "sub/new.txt", "dangling" ) ;
	fs::create_symlink( "dangling", "to_dangling" ) ;
	fs::create_symlink( "sub", "folder_link" ) ;
	fs::create_hard_link( "s.sample", "hard" ) ;
	struct Case { std::string first ; std::string second ; bool same ; } const cases[] = {
		{ "s.sample", "s.sample", true },
		{ "s.sample", "./s.sample", true },
		{ "s.sample", dir.path( "s.sample" ), true },
		{ "s.sample", "sub/../s.sample", true },
		{ "s.sample", "link", true },
		{ "s.sample", "link_to_link", true },
		{ "s.sample", "hard", true },
		{ "sub/new.txt", "dangling", true },
		{ "sub/new.txt", "to_dangling", true },
		{ "sub/new.txt", "folder_link/new.txt", true },
		{ "absent.txt", "./sub/../absent.txt", true },
		{ "s.sample", "g_01.gen", false },
		{ "s.sample", "sub/s.sample", false },
		{ "absent.txt", "sub/absent.txt", false },
		{ "dangling", "link", false },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.first + " " + c.second ) ;
		EXPECT_EQ( core::impl::name_the_same_file( c.first, c.second ), c.same ) ;
		EXPECT_EQ( core::impl::name_the_same_file( c.second, c.first ), c.same ) ;
	}
}

TEST_F( OutputPaths, WhyAFileCannotBeWritten ) {
	// A link whose target does not exist makes the file at its target.
	fs::create_symlink( "absent/x.txt", "dangling" ) ;
	fs::create_symlink( "dangling", "to_dangling" ) ;
	fs::create_symlink( "sub/new.txt", "into_sub" ) ;
	fs::create_symlink( "loop_b", "loop_a" ) ;
	fs::create_symlink( "loop_a", "loop_b" ) ;
	std::string const here = fs::canonical( dir.path( "" ) ).string() ;
	std::string const long_part( 300, 'a' ) ;
	std::string long_path ;
	for( int i = 0; i < 500; ++i ) {
		long_path += "abcdefghi/" ;
	}
	struct Case { std::string path ; std::string reason ; } const cases[] = {
		{ "", "the name is empty" },
		{ long_part, "the part of the name beginning \"aaaaaaaaaaaaaaaaaaaa...\" is 300 characters long, and the file system allows at most 255 for one part" },
		{ "sub/" + long_part + "/x.txt", "the part of the name beginning \"aaaaaaaaaaaaaaaaaaaa...\" is 300 characters long, and the file system allows at most 255 for one part" },
		{ long_path + "x", "the name is 5001 characters long, and the system allows at most 4095" },
		{ "sub", "it is a folder" },
		{ "absent/x.txt", "the folder \"absent\" does not exist" },
		{ "s.sample/x.txt", "\"s.sample\" is not a folder" },
		{ "dangling", "it is a symbolic link to \"" + here + "/absent/x.txt\", and the folder \"" + here + "/absent\" does not exist" },
		{ "to_dangling", "it is a symbolic link to \"" + here + "/absent/x.txt\", and the folder \"" + here + "/absent\" does not exist" },
		{ "loop_a", "it is a symbolic link that leads round in a loop" },
		// Writable.
		{ "into_sub", "" },
		{ std::string( 255, 'b' ), "" },
		{ "s.sample", "" },
		{ "sub/new.txt", "" },
		{ "file:x.sqlite?mode=memory", "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.path.substr( 0, 40 ) ) ;
		EXPECT_EQ( core::impl::why_file_cannot_be_written( c.path ), c.reason ) ;
	}
}

// The files a run reads: "#" expanded, the files a genotype file brings,
// and the lists of identifiers; never standard input or inline samples.
TEST_F( OutputPaths, TheFilesARunReads ) {
	struct Case {
		std::vector< std::string > arguments ;
		std::vector< std::string > files ;
	} const cases[] = {
		{ { "-data", "g_#.gen", "s.sample" }, { "./g_01.gen", "./g_02.gen", "s.sample" } },
		{ { "-data", "g_01.gen", "file://s.sample", "p.bed", "data://ID_1\n0\n" }, { "g_01.gen", "s.sample", "p.bed", "p.bim", "p.fam" } },
		// "bed" names the PLINK fileset, whatever the file's ending says first.
		{ { "-data", "p.bed", "s.sample", "-filetype", "bed" }, { "p.bed", "p.bim", "p.fam", "s.sample" } },
		{ { "-data", "h.hap", "s.sample", "-filetype", "impute_haplotypes" }, { "h.hap", "h.legend", "h.legend.gz", "s.sample" } },
		// Read as GEN: no legend.
		{ { "-data", "h.hap", "s.sample" }, { "h.hap", "s.sample" } },
		// Standard input for BGEN only; a pattern that matches nothing stays as given.
		{ { "-data", "-", "s.sample", "-filetype", "bgen" }, { "s.sample" } },
		{ { "-data", "-", "s.sample", "none_#.gen", "s.sample" }, { "-", "s.sample", "none_#.gen", "s.sample" } },
		{ { "-data", "g_01.gen", "s.sample", "-exclude_samples", "ids.txt", "a.txt", "-include_samples", "i.txt", "-exclude_snps", "snps.txt" },
			{ "g_01.gen", "s.sample", "ids.txt", "a.txt", "i.txt", "snps.txt" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		Options const options( c.arguments ) ;
		std::vector< std::string > files ;
		for( core::impl::InputFile const& file: core::impl::list_input_files( options.get() ) ) {
			files.push_back( file.path ) ;
		}
		EXPECT_EQ( files, c.files ) ;
	}
	Options const options( { "-data", "g_#.gen", "s.sample", "p.bed", "s.sample", "-exclude_snps", "snps.txt" } ) ;
	std::vector< std::string > descriptions ;
	for( core::impl::InputFile const& file: core::impl::list_input_files( options.get() ) ) {
		descriptions.push_back( file.description ) ;
	}
	EXPECT_EQ(
		descriptions,
		std::vector< std::string >( {
			"the genotype file \"./g_01.gen\" (from -data \"g_#.gen\")",
			"the genotype file \"./g_02.gen\" (from -data \"g_#.gen\")",
			"the sample file \"s.sample\"",
			"the genotype file \"p.bed\"",
			"the PLINK file \"p.bim\" of \"p.bed\"",
			"the PLINK file \"p.fam\" of \"p.bed\"",
			"the sample file \"s.sample\"",
			"the -exclude_snps file \"snps.txt\""
		} )
	) ;
}

TEST_F( OutputPaths, OutputsThatWouldOverwriteAnInputOrEachOther ) {
	fs::create_symlink( "results.txt", "log_link" ) ;
	fs::create_symlink( "s.sample", "sample_link" ) ;
	std::string const advice = " name the same file; writing the results file would overwrite the run's own input. Please give -o another file name.\n" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string message ;
	} const cases[] = {
		{ with( run, { "-o", "s.sample" } ), "ERROR : -o \"s.sample\" and the sample file \"s.sample\"" + advice },
		{ with( run, { "-o", "sample_link" } ), "ERROR : -o \"sample_link\" and the sample file \"s.sample\"" + advice },
		{ with( run, { "-o", "sub/../g_02.gen" } ), "ERROR : -o \"sub/../g_02.gen\" and the genotype file \"./g_02.gen\" (from -data \"g_#.gen\")" + advice },
		{ { "-data", "p.bed", "s.sample", "-o", dir.path( "p.fam" ) }, "ERROR : -o \"" + dir.path( "p.fam" ) + "\" and the PLINK file \"p.fam\" of \"p.bed\"" + advice },
		{ { "-data", "h.hap", "s.sample", "-filetype", "impute_haplotypes", "-o", "h.legend" }, "ERROR : -o \"h.legend\" and the legend file \"h.legend\" of \"h.hap\"" + advice },
		{ with( run, { "-o", "ids.txt", "-include_samples", "ids.txt" } ), "ERROR : -o \"ids.txt\" and the -include_samples file \"ids.txt\"" + advice },
		{ with( run, { "-odb", "snps.txt", "-exclude_snps", "snps.txt" } ),
			"ERROR : -odb \"snps.txt\" and the -exclude_snps file \"snps.txt\" name the same file; writing the results database would overwrite the run's own input. Please give -odb another file name.\n" },
		{ with( run, { "-o", "results.txt", "-log", "s.sample" } ),
			"ERROR : -log \"s.sample\" and the sample file \"s.sample\" name the same file; writing the log file would overwrite the run's own input. Please give -log another file name.\n" },
		// A link to the results file, which does not exist yet.
		{ with( run, { "-o", "results.txt", "-log", "log_link" } ),
			"ERROR : -log \"log_link\" and -o \"results.txt\" name the same file; the log file would be written into the results file. Please give each its own file.\n" },
		// Made before the analysis looks for the files of the pattern.
		{ with( run, { "-o", "results.txt", "-log", "g_03.gen" } ),
			"ERROR : -log \"g_03.gen\" matches -data \"g_#.gen\", so the analysis would read the log file as one of its genotype files. Please give -log a name that the pattern does not match.\n" },
		{ with( run, { "-odb", "./g_X.gen" } ),
			"ERROR : -odb \"./g_X.gen\" matches -data \"g_#.gen\", so the analysis would read the results database as one of its genotype files. Please give -odb a name that the pattern does not match.\n" },
		// Names the system cannot take, and names SQLite would not take for a file.
		{ with( run, { "-o", "" } ), "ERROR : cannot write the results file \"\" (-o): the name is empty.\n" },
		{ with( run, { "-odb", "" } ), "ERROR : cannot write the results database \"\" (-odb): the name is empty.\n" },
		{ with( run, { "-odb", ":memory:" } ),
			"ERROR : cannot write the results database \":memory:\" (-odb): \":memory:\" is not a file; SQLite would keep the database in memory and lose it at the end of the run. Please give the name of a database file.\n" },
		{ with( run, { "-o", "r.txt", "-log", std::string( 256, 'l' ) } ),
			"ERROR : cannot write the log file \"" + std::string( 256, 'l' ) + "\" (-log): the part of the name beginning \"llllllllllllllllllll...\" is 256 characters long, and the file system allows at most 255 for one part.\n" },
		{ with( run, { "-odb", "r.db", "-table_name", "a-b" } ),
			"ERROR : -table_name \"a-b\" cannot be used: " + tabulo::FlatTableDBOutputter::why_table_name_is_unusable( "a-b" ) + ".\n" },
		// Accepted: distinct files, standard output, a file named "-", a
		// table name without -odb, a results file named like the pattern
		// (made only after the pattern's files are found).
		{ with( run, { "-o", "results.txt", "-log", "run.log" } ), "" },
		{ with( run, { "-o", "-", "-log", "-" } ), "" },
		{ with( run, { "-o", "sub/s.sample", "-log", "sub/g_01.gen" } ), "" },
		{ with( run, { "-o", "r.txt", "-table_name", "a-b" } ), "" },
		{ with( run, { "-o", "g_03.gen" } ), "" },
		{ with( run, { "-odb", "file:s.sample" } ), "" },
		{ { "-data", "-", "s.sample", "-filetype", "bgen", "-o", "r.txt", "-log", "-" }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ).substr( 0, 200 ) ) ;
		Options const options( c.arguments ) ;
		EXPECT_EQ( core::impl::check_output_paths( options.get() ), c.message ) ;
	}
	// Nothing was made or changed by looking.
	EXPECT_FALSE( fs::exists( "results.txt" ) ) ;
	EXPECT_FALSE( fs::exists( "r.db" ) ) ;
}

// A genotype file read by two cohorts, however -data spells it: refused,
// naming the file as each cohort gives it and both cohorts. Distinct files,
// a sample file shared, and files that do not exist (the analysis reports
// those) pass.
TEST_F( OutputPaths, AGenotypeFileReadByTwoCohorts ) {
	fs::create_symlink( "g_01.gen", "g_link.gen" ) ;
	fs::create_hard_link( "g_02.gen", "sub/hard.gen" ) ;
	fs::create_symlink( "p.bed", "q.bed" ) ;
	dir.write( "sub/g_01.gen", "x\n" ) ;
	std::string const twice = " are the same file, whose samples would be counted twice. A genotype file is one cohort's: please give it once,"
		" or give each cohort its own.\n" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string message ;
	} const cases[] = {
		{ { "-data", "g_01.gen", "s.sample", "g_01.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g_01.gen\" of cohort 1 and the genotype file \"g_01.gen\""
			" of cohort 2" + twice },
		{ { "-data", "g_01.gen", "s.sample", "./g_01.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g_01.gen\" of cohort 1 and the genotype file \"./g_01.gen\""
			" of cohort 2" + twice },
		{ { "-data", "g_01.gen", "s.sample", "sub/../g_01.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g_01.gen\" of cohort 1 and the genotype file"
			" \"sub/../g_01.gen\" of cohort 2" + twice },
		{ { "-data", "g_01.gen", "s.sample", dir.path( "g_01.gen" ), "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g_01.gen\" of cohort 1 and the genotype file \""
			+ dir.path( "g_01.gen" ) + "\" of cohort 2" + twice },
		{ { "-data", "g_link.gen", "s.sample", "g_01.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"g_link.gen\" of cohort 1 and the genotype file \"g_01.gen\""
			" of cohort 2" + twice },
		// A "#" pattern whose files include another cohort's file.
		{ { "-data", "sub/hard.gen", "s.sample", "g_#.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"sub/hard.gen\" of cohort 1 and the genotype file"
			" \"./g_02.gen\" (from -data \"g_#.gen\") of cohort 2" + twice },
		// The third cohort is named, with the first that reads its file.
		{ { "-data", "g_01.gen", "s.sample", "g_02.gen", "s.sample", "p.bed", "s.sample", "g_#.gen", "s.sample" },
			"ERROR : cohort 1 and cohort 4 read one genotype file: the genotype file \"g_01.gen\" of cohort 1 and the genotype file"
			" \"./g_01.gen\" (from -data \"g_#.gen\") of cohort 4" + twice },
		{ { "-data", "p.bed", "s.sample", "q.bed", "s.sample", "-filetype", "bed" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: the genotype file \"p.bed\" of cohort 1 and the genotype file \"q.bed\""
			" of cohort 2" + twice },
		{ { "-data", "-", "s.sample", "-", "s.sample", "-filetype", "bgen" },
			"ERROR : cohort 1 and cohort 2 read one genotype file: standard input (-data \"-\") of cohort 1 and standard input (-data \"-\")"
			" of cohort 2" + twice },
		// Accepted.
		{ { "-data", "g_01.gen", "s.sample", "g_02.gen", "s.sample" }, "" },
		{ { "-data", "g_#.gen", "s.sample" }, "" },
		{ { "-data", "g_01.gen", "s.sample", "sub/g_01.gen", "s.sample" }, "" },
		{ { "-data", "absent.gen", "s.sample", "absent.gen", "s.sample" }, "" },
		{ { "-data", "-", "s.sample", "g_01.gen", "s.sample", "-filetype", "bgen" }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		Options const options( c.arguments ) ;
		EXPECT_EQ( core::impl::check_genotype_files_read_once( options.get() ), c.message ) ;
	}
}
