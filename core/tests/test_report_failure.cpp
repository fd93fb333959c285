#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "db/Error.hpp"
#include "core/parameters.hpp"
#include "core/report_failure.hpp"
#include "test_context_support.hpp"

namespace {
	// Settings whose screen and log write into strings.
	struct ReportFailure: public ::testing::Test, public context_testing::Settings {
		template< typename E >
		int report( E const& failure ) {
			return core::report_failure( params(), std::make_exception_ptr( failure ) ) ;
		}

		// Hints name the program as invoked; a name unlike the record's own
		// program_name shows which of the two they use.
		std::string const& program() {
			params().command_name = "my-taliven" ;
			return params().command_name ;
		}
	} ;
}

TEST_F( ReportFailure, EachHandlerWritesItsTextAndStatus ) {
	std::string const hint = "Run \"$ " + program() + " -help\" for usage information.\n" ;
	std::string const plain_hint = "Run \"" + program() + " -help\" for usage information.\n" ;
	struct Case {
		std::exception_ptr failure ;
		std::string text ;
		int status ;
	} const cases[] = {
		{
			std::make_exception_ptr( ruvuzezezo::OptionProcessorMutuallyExclusiveOptionsSuppliedException( "-o", "-odb" ) ),
			"!! Error (OptionProcessorMutuallyExclusiveOptionsSuppliedException):\n"
			"Options \"-o\" and \"-odb\" cannot be supplied at the same time.\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruvuzezezo::OptionProcessorImpliedOptionNotSuppliedException( "-frequentist", "-method" ) ),
			"!! Error (OptionProcessorImpliedOptionNotSuppliedException):\n"
			"When using option \"-frequentist\", option \"-method\" must also be supplied.\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruvuzezezo::OptionProcessingException( "-o/-odb", {}, "You must supply either -o or -odb." ) ),
			"!! Error (OptionProcessingException): You must supply either -o or -odb..\n" + plain_hint,
			-1
		},
		// The derived kinds go to the same handler; the line breaks a message
		// ends in are left out, so that the closing full stop ends its line.
		{
			std::make_exception_ptr( ruvuzezezo::OptionParseException( "-prior_add", {}, "Option \"-prior_add\" takes 4 values per use.\n" ) ),
			"!! Error (OptionProcessingException): Option \"-prior_add\" takes 4 values per use..\n" + plain_hint,
			-1
		},
		{
			std::make_exception_ptr( ruvuzezezo::OptionParseException( "-o", {}, "Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 at the end of the command line\n\n" ) ),
			"!! Error (OptionProcessingException): Option \"-o\" takes 1 values per use.\n-o takes 1 value; got 0 at the end of the command line.\n" + plain_hint,
			-1
		},
		{
			std::make_exception_ptr( ruvuzezezo::OptionValueInvalidException( "-chunk", { "x" }, "the value \"x\" of option -chunk is not a whole number" ) ),
			"!! Error (OptionProcessingException): the value \"x\" of option -chunk is not a whole number.\n" + plain_hint,
			-1
		},
		// Running out of memory is said in words, with what the user can do,
		// and without a usage hint: the command line is not at fault.
		{
			std::make_exception_ptr( std::bad_alloc() ),
			"!! Error (std::bad_alloc): not enough memory to go on. Try a smaller -chunk (fewer variants held in memory at a time), "
			"or fewer samples (see -include_samples and -exclude_samples).\n",
			-1
		},
		{
			std::make_exception_ptr( ruvuzezezo::OptionProcessorSpecRequestedException() ),
			params().options.format_spec(),
			0
		},
		{ std::make_exception_ptr( ruvuzezezo::HaltProgramWithReturnCode( 0 ) ), "", 0 },
		{ std::make_exception_ptr( ruvuzezezo::HaltProgramWithReturnCode( -1 ) ), "", -1 },
		{ std::make_exception_ptr( ruvuzezezo::HaltProgramWithReturnCode( 3 ) ), "", 3 },
		{
			std::make_exception_ptr( std::runtime_error( "disk full" ) ),
			"!! Error (disk full): no description comes with this error beyond its name in brackets\n" + hint,
			-1
		},
		// The last handler writes the error's own message where its first
		// line leaves a blank, whenever the error carries one.
		{
			std::make_exception_ptr( ruzerev::MalformedInputError( "f.gen", 3 ) ),
			"!! Error (ruzerev::MalformedInputError): Source \"f.gen\" is malformed on line 4.\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruzerev::FileNotFoundError( "data/chr#.gen" ) ),
			"!! Error (ruzerev::FileNotFoundError): No file matches the path \"data/chr#.gen\"\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruzerev::bgen::BGenError( "Source \"b.bgen\", variant 2: the genotype data block is corrupt" ) ),
			"!! Error (BGenError): Source \"b.bgen\", variant 2: the genotype data block is corrupt\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruzerev::bgen::BGenError() ),
			"!! Error (BGenError): no description comes with this error beyond its name in brackets\n" + hint,
			-1
		},
		// No error line ends after its colon, whether or not the error has words of its own.
		{
			std::make_exception_ptr( ruzerev::string_utils::StringConversionError() ),
			"!! Error (StringConversionError): a value could not be converted (the error does not say which; the lines above, if any, name it)\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruzerev::string_utils::StringConversionError( "In source \"g.gen\" on line 5, field 7: found \"x\" where a number was expected." ) ),
			"!! Error (StringConversionError): In source \"g.gen\" on line 5, field 7: found \"x\" where a number was expected.\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( db::ConnectionError( "SQLite3Connection::open_db_connection()", "no/r.db", 14 ) ),
			"!! Error (db::ConnectionError): SQLite3Connection::open_db_connection(): database \"no/r.db\": SQLite error 14 (unable to open database file)\n" + hint,
			-1
		},
		{
			std::make_exception_ptr( ruzerev::OperationFailedError( "ruvuzezezo::OstreamTee", "/dev/full", "write" ) ),
			// A file that could not be written is no fault of the command
			// line's form: no usage hint.
			"!! Error (ruzerev::OperationFailedError): ruvuzezezo::OstreamTee: could not write \"/dev/full\"\n",
			-1
		},
		// Any other operation that failed may come of the command line.
		{
			std::make_exception_ptr( ruzerev::OperationFailedError( "ruzerev::VCFFormatSNPDataSource::reset_to_start_impl()", "-", "reset to start" ) ),
			"!! Error (ruzerev::OperationFailedError): ruzerev::VCFFormatSNPDataSource::reset_to_start_impl(): could not reset to start \"-\"\n" + hint,
			-1
		},
		// With the cause and what to do, when the error carries them.
		{
			std::make_exception_ptr( ruzerev::OperationFailedError( "statfile::DelimitedStatSink::check_stream()", "r.txt", "write", "No space left on device. Free some space" ) ),
			"!! Error (ruzerev::OperationFailedError): statfile::DelimitedStatSink::check_stream(): could not write \"r.txt\": No space left on device. Free some space\n",
			-1
		},
		{
			std::make_exception_ptr( ruzerev::FileContainsSNPsOfDifferentSizes( "Source \"b.gen\" has 3 samples but the files before it in the chain have 4" ) ),
			"!! Error (FileContainsSNPsOfDifferentSizes): Source \"b.gen\" has 3 samples but the files before it in the chain have 4\n" + hint,
			-1
		}
	} ;
	for( auto const& c: cases ) {
		clear_output() ;
		int const status = core::report_failure( params(), c.failure ) ;
		EXPECT_EQ( status, c.status ) << c.text ;
		EXPECT_EQ( screen(), c.text ) ;
		// Whatever the tee holds gets the same report, the log file included.
		EXPECT_EQ( log(), c.text ) ;
	}
}

TEST_F( ReportFailure, HelpRequestFramesTheHelpTextWithBannerAndUsage ) {
	std::string const name = program() ;
	EXPECT_EQ( report( ruvuzezezo::OptionProcessorHelpRequestedException() ), 0 ) ;

	std::ostringstream banner_stream ;
	{
		std::streambuf* const saved = std::cout.rdbuf( banner_stream.rdbuf() ) ;
		core::parameters other ;
		other.print_header() ;
		std::cout.rdbuf( saved ) ;
	}
	std::ostringstream help ;
	help << params().options ;
	std::string const expected = banner_stream.str()
		+ "\nUsage: " + name + " <options>\n"
		+ "\nOPTIONS:\n"
		+ help.str()
		+ "\n" ;
	EXPECT_EQ( screen(), expected ) ;
	EXPECT_EQ( log(), expected ) ;
}

// A command line without arguments gets a short usage naming what a run
// needs, and fails: no analysis was run.
TEST_F( ReportFailure, NoArgumentsGetAShortUsageAndFail ) {
	std::string const name = program() ;
	EXPECT_EQ( report( core::NoArgumentsError() ), -1 ) ;

	std::ostringstream banner_stream ;
	{
		std::streambuf* const saved = std::cout.rdbuf( banner_stream.rdbuf() ) ;
		core::parameters other ;
		other.print_header() ;
		std::cout.rdbuf( saved ) ;
	}
	std::string const expected = banner_stream.str()
		+ "\nUsage: " + name + " <options>\n"
		+ "\nA run needs at least:\n"
		+ "  -data <genotype file> <sample file>      (a pair for each cohort)\n"
		+ "  -o <results file> or -odb <database file>\n"
		+ "  -summary_stats_only, or tests: -frequentist or -bayesian, with -method and -pheno\n"
		+ "For example:\n"
		+ "  " + name + " -data study.gen study.sample -summary_stats_only -o results.txt\n"
		+ "\nRun \"" + name + " -help\" for the list of options.\n" ;
	EXPECT_EQ( screen(), expected ) ;
	EXPECT_EQ( log(), expected ) ;
}

TEST_F( ReportFailure, ExceptionsOutsideTheStandardHierarchyPassThrough ) {
	EXPECT_THROW( core::report_failure( params(), std::make_exception_ptr( 42 ) ), int ) ;
	EXPECT_EQ( screen(), "" ) ;
}
