// Runs that fail, are refused or are stopped, and what they leave behind:
// never an earlier run's complete results at the -o path once past the option
// check, and the file as it was when refused there; a -table_name that
// another object of the database holds refused before the database changes;
// -mpheno phenotypes that cannot be tested refused as -pheno refuses them;
// write failures of -o and -log named with the system's cause; and no
// message that ends in a line of its own holding only a full stop.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

using namespace testing_support ;

namespace {
	std::string const completed = "# Completed successfully" ;

	std::vector< VariantId > const variants = {
		{ "SNP1", "rs1", "01", 1000 },
		{ "SNP2", "rs2", "01", 2000 },
	} ;

	// "q2" varies over all samples but not over those with "q1" present;
	// "flat" has one value throughout.
	std::string const samples =
		"ID_1 ID_2 missing age q1 q2 flat status\n"
		"0 0 0 C P P P B\n"
		"s1 s1 0 30 1.5 2 5 0\n"
		"s2 s2 0 41 2.5 2 5 1\n"
		"s3 s3 0 35 0.5 2 5 0\n"
		"s4 s4 0 52 NA 3 5 1\n"
		"s5 s5 0 47 3.5 2 5 0\n"
		"s6 s6 0 39 1 2 5 1\n" ;

	std::vector< std::string > const mpheno_priors = {
		"-method", "expected", "-bayesian", "1",
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.5", "-prior_mqt_c", "3", "-prior_mqt_Q", "1.5"
	} ;

	bool ends_complete( std::string const& path ) {
		return read_file( path ).find( completed ) != std::string::npos ;
	}

	// A line that holds nothing but punctuation: a message's closing full
	// stop cut off from it.
	std::string lone_punctuation_line( std::string const& text ) {
		for( std::string const& line: split( text, '\n' ) ) {
			bool const punctuation_only = !line.empty() && line.find_first_not_of( ".,;:!?" ) == std::string::npos ;
			if( punctuation_only ) {
				return line ;
			}
		}
		return "" ;
	}

	struct OutputsRun: public ::testing::Test {
		TempDir dir ;
		std::string earlier_results ;

		OutputsRun() {
			std::vector< int > const calls[] = { { 0, 1, 2, 1, 0, 1 }, { 2, 2, 1, 0, 1, 1 } } ;
			dir.write( "g.gen", gen_line( variants[0], call_probabilities( calls[0] ) ) + gen_line( variants[1], call_probabilities( calls[1] ) ) ) ;
			// The second line lacks a sample's probabilities.
			dir.write( "bad.gen", gen_line( variants[0], call_probabilities( calls[0] ) ) + "SNP2 rs2 2000 A G 0 0 1 0 1 0\n" ) ;
			dir.write( "s.sample", samples ) ;
			// A complete results file of an earlier run.
			Result const earlier = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "earlier.csv" } ) ;
			EXPECT_EQ( earlier.status, 0 ) << earlier.out ;
			earlier_results = read_file( dir.path( "earlier.csv" ) ) ;
			EXPECT_NE( earlier_results.find( completed ), std::string::npos ) ;
		}

		void put_earlier_results( std::string const& name ) const {
			dir.write( name, earlier_results ) ;
		}
	} ;

	// Runs the program in the background in `directory`, its output thrown away.
	pid_t start_taliven( TempDir const& directory, std::vector< std::string > const& arguments ) {
		std::vector< std::string > words = arguments ;
		std::string program = TALIVEN_EXECUTABLE ;
		std::vector< char* > argv = { &program[0] } ;
		for( std::string& word: words ) {
			argv.push_back( &word[0] ) ;
		}
		argv.push_back( nullptr ) ;
		std::string const where = directory.path( "" ) ;
		pid_t const pid = ::fork() ;
		if( pid == 0 ) {
			int const null = ::open( "/dev/null", O_RDWR ) ;
			if( ::chdir( where.c_str() ) != 0 || null < 0 ) {
				::_exit( 127 ) ;
			}
			::dup2( null, 0 ) ;
			::dup2( null, 1 ) ;
			::dup2( null, 2 ) ;
			::execv( argv[0], argv.data() ) ;
			::_exit( 127 ) ;
		}
		return pid ;
	}
}

// Every refused or failed run says what is wrong, with no line of a lone full
// stop; none leaves the earlier results at its -o path once it is past its
// option checks, and none changes the database it was not allowed to write.
TEST_F( OutputsRun, RefusedAndFailedRunsSayWhyAndLeaveNoEarlierResults ) {
	// An earlier run's results table "res", with its view and index.
	Result const earlier = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "r.db", "-table_name", "res" } ) ;
	ASSERT_EQ( earlier.status, 0 ) << earlier.out ;
	std::string const database = read_file( dir.path( "r.db" ) ) ;
	ASSERT_FALSE( database.empty() ) ;
	ASSERT_EQ( ::symlink( "out.csv", dir.path( "link.csv" ).c_str() ), 0 ) ;
	// The same full device, through the compressed writer.
	ASSERT_EQ( ::symlink( "/dev/full", dir.path( "full.csv.gz" ).c_str() ), 0 ) ;

	std::vector< std::string > const data = { "-data", "g.gen", "s.sample" } ;
	std::string const variable_over_the_samples = " samples analysed (those with every -mpheno phenotype and every covariate present), so there is nothing for a test to explain" ;
	std::string const taken_table = ", so the results cannot go into a table of that name. Give -table_name a name that no table, view, index or trigger of the database has" ;
	struct Case {
		std::vector< std::string > options ;
		std::string fragment ;
		// Past the option checks: the -o file must no longer hold the
		// earlier results.
		bool clears_results ;
	} const cases[] = {
		// Failures of the analysis's set-up, before any block of rows.
		{ { "-pheno", "nosuch", "-frequentist", "1", "-method", "expected", "-o", "out.csv" }, "this is not one of the phenotypes in the sample files.", true },
		{ { "-pheno", "flat", "-frequentist", "1", "-method", "expected", "-o", "out.csv" }, "has the same value", true },
		// -mpheno: one value over the analysed samples, or a name given twice.
		{ { "-mpheno", "flat", "q1", "-o", "out.csv" }, "the phenotype \"flat\" has the same value (5) for all 5" + variable_over_the_samples, true },
		{ { "-mpheno", "q1", "q2", "-o", "out.csv" }, "the phenotype \"q2\" has the same value (2) for all 5" + variable_over_the_samples, true },
		{ { "-mpheno", "q1", "q2", "-exclude_samples_where", "q1=2.5", "-o", "link.csv" }, "the phenotype \"q2\" has the same value (2) for all 4" + variable_over_the_samples, true },
		{ { "-mpheno", "q1", "q2", "q1", "-o", "out.csv" }, "q2 \nERROR : the phenotype q1 is named more than once in -mpheno.\n        Name each phenotype once", true },
		// A genotype file that breaks its format, in the middle of the data.
		{ { "-summary_stats_only", "-o", "out.csv", "-data", "bad.gen", "s.sample" }, "bad.gen", true },
		// Write failures: the file, the system's cause and what to do.
		{ { "-summary_stats_only", "-o", "/dev/full" },
			"could not write \"/dev/full\": No space left on device. Free some space on the disk that holds the file, or write the file to another disk.\n", false },
		{ { "-summary_stats_only", "-o", "full.csv.gz" },
			"could not write \"full.csv.gz\": No space left on device. Free some space on the disk that holds the file, or write the file to another disk.\n", false },
		{ { "-summary_stats_only", "-o", "out.csv", "-log", "/dev/full" },
			"ruvuzezezo::OstreamTee: could not write \"/dev/full\": No space left on device. Free some space on the disk that holds the file, or write the file to another disk.\n", true },
		// Table names that objects of the database hold.
		{ { "-summary_stats_only", "-odb", "r.db", "-table_name", "resView" }, "already holds a view named \"resView\"" + taken_table, false },
		{ { "-summary_stats_only", "-odb", "r.db", "-table_name", "RESVIEW" }, "already holds a view named \"resView\"" + taken_table, false },
		{ { "-summary_stats_only", "-odb", "r.db", "-table_name", "res_index" }, "already holds an index named \"res_index\" (on the table \"res\")" + taken_table, false },
		// The command line running out in an option's values.
		{ { "-summary_stats_only", "-o" }, "Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 at the end of the command line.\nRun \"", false },
	} ;
	for( Case const& c: cases ) {
		std::vector< std::string > arguments = data ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		if( c.options[0] == "-mpheno" ) {
			arguments.insert( arguments.end(), mpheno_priors.begin(), mpheno_priors.end() ) ;
		}
		SCOPED_TRACE( join( arguments, " " ) ) ;
		put_earlier_results( "out.csv" ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, 255 ) << result.out ;
		EXPECT_NE( result.out.find( c.fragment ), std::string::npos ) << result.out ;
		EXPECT_EQ( lone_punctuation_line( result.out ), "" ) << result.out ;
		EXPECT_EQ( result.out.find( "SQL" ), std::string::npos ) << result.out ;
		// A file that could not be written is no fault of the command
		// line's form: no pointer to the usage.
		if( c.fragment.find( "No space left on device" ) != std::string::npos ) {
			EXPECT_EQ( result.out.find( "for usage information" ), std::string::npos ) << result.out ;
		}
		EXPECT_EQ( read_file( dir.path( "r.db" ) ), database ) ;
		if( c.clears_results ) {
			EXPECT_FALSE( ends_complete( dir.path( "out.csv" ) ) ) << read_file( dir.path( "out.csv" ) ) ;
		}
	}
	// The run into the earlier run's table adds its rows there, beside its view.
	Result const later = run_taliven( dir, { "-data", "g.gen", "s.sample", "-summary_stats_only", "-odb", "r.db", "-table_name", "res" } ) ;
	EXPECT_EQ( later.status, 0 ) << later.out ;
}

// A run refused at its option check has not begun: the -o file keeps the
// earlier run's results, completion line included, byte for byte (the exit
// status tells the refusal), as it does under -no_clobber on purpose.
TEST_F( OutputsRun, ARunRefusedAtItsOptionCheckLeavesTheFileAsItWas ) {
	struct Case {
		std::vector< std::string > options ;
		int status ;
		std::string fragment ;
	} const cases[] = {
		{ { "-nosuch" }, 255, "-nosuch" },
		{ { "-total_prob_limit", "2" }, 255, "-total_prob_limit" },
		{ { "-range", "01:5-1" }, 255, "is malformed" },
		{ { "-log", "g.gen" }, 255, "name the same file" },
		{ { "-no_clobber" }, 0, "I will not overwrite" },
	} ;
	for( Case const& c: cases ) {
		std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		SCOPED_TRACE( join( arguments, " " ) ) ;
		put_earlier_results( "out.csv" ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, c.status ) << result.out ;
		EXPECT_NE( result.out.find( c.fragment ), std::string::npos ) << result.out ;
		EXPECT_EQ( read_file( dir.path( "out.csv" ) ), earlier_results ) ;
	}
}

// A run stopped by a signal while it waits for its genotype data (a FIFO no
// one writes to) has already let go of the earlier results.
TEST_F( OutputsRun, ARunStoppedBeforeItsFirstRowsLeavesNoEarlierResults ) {
	ASSERT_EQ( ::mkfifo( dir.path( "wait.gen" ).c_str(), 0600 ), 0 ) ;
	for( int const signal_number: { SIGTERM, SIGINT } ) {
		SCOPED_TRACE( signal_number ) ;
		for( std::string const& output: { std::string( "out.csv" ), std::string( "out.csv.gz" ) } ) {
			SCOPED_TRACE( output ) ;
			put_earlier_results( output ) ;
			pid_t const pid = start_taliven( dir, { "-data", "wait.gen", "s.sample", "-summary_stats_only", "-o", output } ) ;
			ASSERT_GT( pid, 0 ) ;
			// Opening the FIFO to write succeeds once the run has it open to
			// read: then it is past its option checks.
			int fd = -1 ;
			auto const give_up = std::chrono::steady_clock::now() + std::chrono::seconds( 60 ) ;
			while( fd < 0 && std::chrono::steady_clock::now() < give_up ) {
				fd = ::open( dir.path( "wait.gen" ).c_str(), O_WRONLY | O_NONBLOCK ) ;
				if( fd < 0 ) {
					std::this_thread::sleep_for( std::chrono::milliseconds( 5 ) ) ;
				}
			}
			EXPECT_GE( fd, 0 ) << "the run never opened its genotype file" ;
			::kill( pid, signal_number ) ;
			int status = 0 ;
			::waitpid( pid, &status, 0 ) ;
			if( fd >= 0 ) {
				::close( fd ) ;
			}
			EXPECT_TRUE( WIFSIGNALED( status ) && WTERMSIG( status ) == signal_number ) << status ;
			EXPECT_NE( read_file( dir.path( output ) ), earlier_results ) ;
			EXPECT_FALSE( ends_complete( dir.path( output ) ) ) ;
		}
	}
}
