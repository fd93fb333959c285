#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "core/parameters.hpp"
#include "core/report_failure.hpp"
#include "CapturedStdout.hpp"
#include "CommandLine.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::read_file ;

	std::vector< std::string > with( std::vector< std::string > arguments, std::vector< std::string > const& more ) {
		arguments.insert( arguments.end(), more.begin(), more.end() ) ;
		return arguments ;
	}

	// A command line that passes every check of the settings.
	std::vector< std::string > const valid = { "-data", "g.gen", "s.sample", "-summary_stats_only" } ;
	// One with a test, on which the test and phenotype checks apply.
	std::vector< std::string > const with_test = { "-data", "g.gen", "s.sample", "-frequentist", "1", "-method", "ml", "-pheno", "p" } ;

	// The outcome of processing one command line on a fresh record.
	struct Outcome {
		std::string screen ;
		// The code of a halt, or 1 when processing returned normally.
		int halt_code = 1 ;
	} ;

	void call_process( core::parameters& params, std::vector< std::string > const& arguments ) {
		testing_support::CommandLine const command( arguments ) ;
		params.process_options( command.argc(), command.argv() ) ;
	}

	// Processes the arguments; other exceptions pass through.
	Outcome process( core::parameters& params, std::vector< std::string > const& arguments ) {
		Outcome result ;
		CapturedStdout captured ;
		try {
			call_process( params, arguments ) ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& halt ) {
			result.halt_code = halt.return_code() ;
		}
		result.screen = captured.str() ;
		return result ;
	}

	std::vector< std::string > numbered( char const* prefix, std::size_t n ) {
		std::vector< std::string > result ;
		for( std::size_t i = 0; i < n; ++i ) {
			result.push_back( prefix + std::to_string( i ) ) ;
		}
		return result ;
	}

	// The numeric limits of the settings.
	struct Limits {
		int max_iterations ;
		double tolerance ;
		int chunk ;
		int lower_sample_limit ;
		double info_limit ;
		double total_prob_limit ;
		double singular_value_limit ;
		double t_df ;
	} ;

	void expect_limits( core::parameters const& params, Limits const& expected ) {
		EXPECT_EQ( params.max_iterations, expected.max_iterations ) ;
		EXPECT_EQ( params.tolerance, expected.tolerance ) ;
		// The chunk size in effect: the default when -chunk is not given.
		EXPECT_EQ( params.chunk.value_or( core::parameters::default_chunk ), expected.chunk ) ;
		EXPECT_EQ( params.lower_sample_limit, expected.lower_sample_limit ) ;
		EXPECT_EQ( params.info_limit, expected.info_limit ) ;
		EXPECT_EQ( params.total_prob_limit, expected.total_prob_limit ) ;
		EXPECT_EQ( params.singular_value_limit, expected.singular_value_limit ) ;
		EXPECT_EQ( params.t_df, expected.t_df ) ;
	}

	std::string ranges_text( std::set< ruzerev::GenomePositionRange > const& ranges ) {
		std::ostringstream out ;
		for( auto const& range: ranges ) {
			out << range << ";" ;
		}
		return out.str() ;
	}

	// The conditioning request as display text -> dosages, in a fixed order.
	std::multimap< std::string, std::set< std::string > > conditioning( core::parameters const& params ) {
		std::multimap< std::string, std::set< std::string > > result ;
		for( auto const& entry: params.condition_on ) {
			result.emplace( entry.first->display(), entry.second ) ;
		}
		return result ;
	}
}

// ---- Settings errors that end the run ----

// Each line is written whole, the run halts with -1 and, where a command line
// has several faults, the first one in processing order is the one reported.
TEST( SettingsProcessing, SettingsErrorsEndTheRunWithTheirMessage ) {
	std::string const no_test = "ERROR : you must specify either a frequentist or bayesian test to perform, or the -summary_stats_only option.\n" ;
	std::string const no_phenotype = "ERROR : you need to specify at least one phenotype to test using the -pheno or -mpheno options.\n" ;
	std::string const both = "ERROR : you cannot use both the -pheno and -mpheno flags at the same time.\n" ;
	std::string const one_mpheno = "ERROR : you have selected only one phenotype with the -mpheno option. In this case you should use the -pheno option. The -mpheno option is for at least 2 quantitative phenotypes.\n" ;
	std::string const too_many = "ERROR :  there is currently an upper limit of 25 quantitative phenotypes when using the -mpheno option. If this is a problem for you ask the developers.\n" ;
	std::string const odd_data = "ERROR: -data must be supplied an even number of values.\n" ;
	std::string const dosage_first = "COMPUTER SAYS NO!!!!! When using -condition_on, specify an rsid, snpid or position before any dosages to condition on.\n" ;
	std::vector< std::string > const ml_bayesian = { "-data", "g", "s", "-bayesian", "1", "-method", "ml" } ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string message ;
	} const cases[] = {
		{ { "-data", "g.gen", "-o", "x" }, odd_data },
		{ { "-data", "a", "b", "c", "-summary_stats_only" }, odd_data },
		// The odd count is found before the bad method and the missing test.
		{ { "-data", "g.gen", "-method", "ML" }, odd_data },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ML", "-pheno", "p" }, "\"ML\" is not a valid method.  Options are: score, em, ml, newml, expected, or threshold.\n" },
		{ { "-data", "g", "s", "-method", "bogus" }, "\"bogus\" is not a valid method.  Options are: score, em, ml, newml, expected, or threshold.\n" },
		{ { "-data", "g", "s" }, no_test },
		{ { "-data", "g", "s", "-method", "ml", "-pheno", "p" }, no_test },
		{ with( ml_bayesian, {} ), no_phenotype },
		{ with( ml_bayesian, { "-pheno", "NULL" } ), no_phenotype },
		{ with( ml_bayesian, { "-pheno", "p", "-mpheno", "a", "b" } ), both },
		// Checked before the count of -mpheno names.
		{ with( ml_bayesian, { "-pheno", "p", "-mpheno", "a" } ), both },
		{ with( ml_bayesian, { "-mpheno", "a" } ), one_mpheno },
		{ with( ml_bayesian, with( { "-mpheno" }, numbered( "q", 26 ) ) ), too_many },
		{ with( with_test, { "-condition_on", "gen" } ), dosage_first },
		{ with( with_test, { "-condition_on", "dom", "rsid=rs1" } ), dosage_first }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, c.arguments ) ;
		EXPECT_EQ( outcome.halt_code, -1 ) ;
		EXPECT_EQ( outcome.screen, c.message ) ;
	}
}

TEST( SettingsProcessing, ALogFileThatCannotBeOpenedEndsTheRun ) {
	TempDir dir ;
	struct Case { std::string path ; std::string reason ; } const cases[] = {
		{ dir.path( "no/such/dir/l" ), "the folder \"" + dir.path( "no/such/dir" ) + "\" does not exist" },
		{ dir.path( "" ), "it is a folder" },
	} ;
	for( auto const& c: cases ) {
		core::parameters params ;
		Outcome const outcome = process( params, with( valid, { "-log", c.path } ) ) ;
		EXPECT_EQ( outcome.halt_code, -1 ) ;
		EXPECT_EQ( outcome.screen, "ERROR : cannot write the log file \"" + c.path + "\" (-log): " + c.reason + ".\n" ) ;
	}
}

// Once the log is open, every later message reaches it as well as the screen.
TEST( SettingsProcessing, MessagesAfterTheLogIsOpenReachTheLogToo ) {
	TempDir dir ;
	std::string const log = dir.write( "run.log", "old content\n" ) ;
	{
		core::parameters params ;
		Outcome const outcome = process( params, { "-data", "g", "-log", log } ) ;
		EXPECT_EQ( outcome.halt_code, -1 ) ;
		EXPECT_EQ( outcome.screen, "ERROR: -data must be supplied an even number of values.\n" ) ;
		// Flushed before the halt, while the record (and its log) still lives.
		EXPECT_EQ( read_file( log ), outcome.screen ) ;
	}
	{
		core::parameters params ;
		Outcome const outcome = process( params, { "-data", "g", "s", "-frequentist", "1", "-bayesian", "1", "-method", "expected", "-mpheno", "a", "b", "-log", log } ) ;
		EXPECT_EQ( outcome.halt_code, 1 ) ;
		params.ostream_tee << std::flush ;
		EXPECT_EQ( read_file( log ), outcome.screen ) ;
		EXPECT_NE( outcome.screen.find( "WARNING" ), std::string::npos ) ;
	}
}

// ---- -no_clobber ----

TEST( SettingsProcessing, NoClobberRefusesAnythingAtTheOutputPath ) {
	TempDir dir ;
	std::string const file = dir.write( "out.txt", "results" ) ;
	std::filesystem::create_directory( dir.path( "subdir" ) ) ;
	std::filesystem::create_symlink( dir.path( "nowhere" ), dir.path( "dangling" ) ) ;
	struct Case {
		std::string option ;
		std::string path ;
		bool refused ;
	} const cases[] = {
		{ "-o", file, true },
		{ "-odb", file, true },
		{ "-o", dir.path( "subdir" ), true },
		{ "-o", dir.path( "dangling" ), true },
		{ "-o", dir.path( "absent.txt" ), false },
		{ "-odb", dir.path( "absent.db" ), false }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.option + " " + c.path ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( valid, { "-no_clobber", c.option, c.path } ) ) ;
		if( c.refused ) {
			EXPECT_EQ( outcome.halt_code, 0 ) ;
			EXPECT_EQ( outcome.screen, "!! -no_clobber was specified and the output file \"" + c.path + "\" exists.  I will not overwrite.\n" ) ;
			// Nothing is read after the refusal.
			EXPECT_TRUE( params.data.empty() ) ;
		} else {
			EXPECT_EQ( outcome.halt_code, 1 ) ;
			EXPECT_EQ( outcome.screen, "" ) ;
		}
	}
	// Without -no_clobber an existing output is no concern of the settings.
	core::parameters params ;
	EXPECT_EQ( process( params, with( valid, { "-o", file } ) ).halt_code, 1 ) ;
}

TEST( SettingsProcessing, NoClobberLeavesStandardOutputAlone ) {
	// "-o -" writes to standard output: a file called "-" in the working
	// folder is not what it would overwrite.
	TempDir dir ;
	dir.write( "-", "not the results" ) ;
	std::filesystem::path const before = std::filesystem::current_path() ;
	std::filesystem::current_path( dir.path( "" ) ) ;
	core::parameters params ;
	Outcome const outcome = process( params, with( valid, { "-no_clobber", "-o", "-" } ) ) ;
	std::filesystem::current_path( before ) ;
	EXPECT_EQ( outcome.halt_code, 1 ) ;
	EXPECT_EQ( outcome.screen.find( "-no_clobber was specified" ), std::string::npos ) << outcome.screen ;
}

// A path whose leading part is a file holds nothing, so -no_clobber lets it
// pass; the results file cannot be written there, which is refused next.
TEST( SettingsProcessing, NoClobberLetsAPathBelowAFilePassToTheWritabilityCheck ) {
	TempDir dir ;
	std::string const file = dir.write( "out.txt", "results" ) ;
	core::parameters params ;
	Outcome const outcome = process( params, with( valid, { "-no_clobber", "-o", file + "/below" } ) ) ;
	EXPECT_EQ( outcome.halt_code, -1 ) ;
	EXPECT_EQ(
		outcome.screen,
		"ERROR : cannot write the results file \"" + file + "/below\" (-o): \"" + file + "\" is not a folder.\n"
	) ;
}

// Output paths that cannot work are refused before anything is read: a
// results file that cannot be created, and a log file that is the results
// file too.
TEST( SettingsProcessing, UnusableOutputPathsAreRefusedAtOnce ) {
	TempDir dir ;
	std::string const file = dir.write( "out.txt", "results" ) ;
	std::filesystem::create_directory( dir.path( "subdir" ) ) ;
	std::string const missing = dir.path( "missing" ) ;
	struct Case {
		std::vector< std::string > options ;
		std::string screen ; // empty: accepted
	} const cases[] = {
		{ { "-o", missing + "/out.csv" },
			"ERROR : cannot write the results file \"" + missing + "/out.csv\" (-o): the folder \"" + missing + "\" does not exist.\n" },
		{ { "-o", dir.path( "subdir" ) },
			"ERROR : cannot write the results file \"" + dir.path( "subdir" ) + "\" (-o): it is a folder.\n" },
		{ { "-o", file, "-log", file },
			"ERROR : -log \"" + file + "\" and -o \"" + file + "\" name the same file; the log file would be written into the results file. Please give each its own file.\n" },
		// The same file under another spelling.
		{ { "-o", dir.path( "subdir/../new.csv" ), "-log", dir.path( "new.csv" ) },
			"ERROR : -log \"" + dir.path( "new.csv" ) + "\" and -o \"" + dir.path( "subdir/../new.csv" ) + "\" name the same file; the log file would be written into the results file. Please give each its own file.\n" },
		{ { "-odb", dir.path( "r.db" ), "-log", dir.path( "./r.db" ) },
			"ERROR : -log \"" + dir.path( "./r.db" ) + "\" and -odb \"" + dir.path( "r.db" ) + "\" name the same file; the log file would be written into the results database. Please give each its own file.\n" },
		// Accepted: an existing file is overwritten, a new one created; "-" is
		// standard output.
		{ { "-o", file, "-log", dir.path( "run.log" ) }, "" },
		{ { "-o", dir.path( "subdir/new.csv" ) }, "" },
		{ { "-o", "-", "-log", dir.path( "-" ) }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( valid, c.options ) ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
		EXPECT_EQ( outcome.halt_code, c.screen.empty() ? 1 : -1 ) ;
	}
	// Nothing was written over: the refused log did not truncate the results.
	EXPECT_EQ( read_file( file ), "results" ) ;
}

// The refusal comes before the log file is opened, so a log named like the
// output leaves the existing file untouched.
TEST( SettingsProcessing, NoClobberRefusalComesBeforeTheLogIsOpened ) {
	TempDir dir ;
	std::string const file = dir.write( "out.txt", "keep me" ) ;
	core::parameters params ;
	Outcome const outcome = process( params, with( valid, { "-no_clobber", "-o", file, "-log", file } ) ) ;
	EXPECT_EQ( outcome.halt_code, 0 ) ;
	EXPECT_EQ( read_file( file ), "keep me" ) ;
}

// ---- Failures the entry point reports ----

TEST( SettingsProcessing, BadModelsAndWeightsRaiseOptionErrors ) {
	std::string const models = " models must be 1 (or 'add'), 2 (or 'dom'), 3 (or 'rec'), 4 (or 'gen'), 5 (or 'het'), or 6 (or 'het+hom')." ;
	std::string const weights = "You need to give exactly one prior weight for each Bayesian model you have chosen to fit" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string option ;
		std::vector< std::string > values ;
		std::string message ;
	} const cases[] = {
		{ { "-data", "g", "s", "-frequentist", "add", "7", "-method", "ml" }, "-frequentist", { "add", "7" }, "Frequentist" + models },
		{ { "-data", "g", "s", "-frequentist", "additive", "-method", "ml" }, "-frequentist", { "additive" }, "Frequentist" + models },
		{ { "-data", "g", "s", "-bayesian", "1", "hom", "-method", "ml" }, "-bayesian", { "1", "hom" }, "Bayesian" + models },
		{ { "-data", "g", "s", "-bayesian", "1", "-method", "ml", "-pheno", "p", "-mean_bf", "1", "2" }, "-mean_bf", { "1", "2" }, weights },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml", "-pheno", "p", "-mean_bf", "1" }, "-mean_bf", { "1" }, weights }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		try {
			process( params, c.arguments ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( ruvuzezezo::OptionProcessingException const& e ) {
			EXPECT_EQ( e.get_option(), c.option ) ;
			EXPECT_EQ( e.get_values(), c.values ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
}

// A number that does not read whole is refused with a message naming the
// option, the value and the type expected; -mean_bf weights included: 0.5 is
// refused rather than taken as 0.
TEST( SettingsProcessing, NumbersThatDoNotParseAreRefusedByName ) {
	std::string const int_range = " is out of range: a whole number from -2147483648 to 2147483647 is expected" ;
	struct Case {
		std::vector< std::string > more ;
		std::string option ;
		std::string message ;
	} const cases[] = {
		{ { "-chunk", "ten" }, "-chunk", "the value \"ten\" of option -chunk is not a whole number" },
		{ { "-chunk", "abc" }, "-chunk", "the value \"abc\" of option -chunk is not a whole number" },
		{ { "-chunk", "2.5" }, "-chunk", "the value \"2.5\" of option -chunk is not a whole number" },
		{ { "-max_iterations", "1e3" }, "-max_iterations", "the value \"1e3\" of option -max_iterations is not a whole number" },
		{ { "-lower_sample_limit", "99999999999" }, "-lower_sample_limit", "the value \"99999999999\" of option -lower_sample_limit" + int_range },
		{ { "-tolerance", "small" }, "-tolerance", "the value \"small\" of option -tolerance is not a number" },
		{ { "-tolerance", "nan" }, "-tolerance", "the value \"nan\" of option -tolerance is not a number" },
		{ { "-info_limit", "0.1x" }, "-info_limit", "the value \"0.1x\" of option -info_limit is not a number" },
		{ { "-prior_cov", "0", "big" }, "-prior_cov", "the value \"big\" of option -prior_cov is not a number" },
		{ { "-prior_add", "0", "1", "abc", "0.2" }, "-prior_add", "the value \"abc\" of option -prior_add is not a number" },
		{ { "-prior_qt_a", "" }, "-prior_qt_a", "the value \"\" of option -prior_qt_a is not a number" },
		{ { "-bayesian", "1", "-mean_bf", "0.5" }, "-mean_bf", "the value \"0.5\" of option -mean_bf is not a whole number" },
		{ { "-bayesian", "1", "2", "-mean_bf", "1", "x" }, "-mean_bf", "the value \"x\" of option -mean_bf is not a whole number" },
		{ { "-minimum_predictor_count", "five" }, "-minimum_predictor_count", "the value \"five\" of option -minimum_predictor_count is not a number" },
		{ { "-prior_sd", "1", "one" }, "-prior_sd", "the value \"one\" of option -prior_sd is not a number" },
		{ { "-prior_sd", "1", "-prior_mean", "0", "zero" }, "-prior_mean", "the value \"zero\" of option -prior_mean is not a number" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		try {
			process( params, with( with_test, c.more ) ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( ruvuzezezo::OptionValueInvalidException const& e ) {
			EXPECT_EQ( e.get_option(), c.option ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
}

// Numbers whose meaning excludes them are refused before anything is read,
// naming the option, the value and what is allowed: with them every fit
// would fail, or every result be NA or wrong, in a run that ends with 0.
TEST( SettingsProcessing, NumbersOutsideTheirMeaningAreRefused ) {
	std::string const above_zero = "it must be a number above 0" ;
	std::string const probability_sum = "it must be a number from 0 to 1 (a sum of genotype probabilities)" ;
	std::string const call_threshold = "it must be a number above 0.5 and at most 1 (a genotype is called when its probability reaches"
		" the threshold, and only above 0.5 can no other genotype be as probable)" ;
	struct Case {
		std::vector< std::string > more ;
		std::string option ;
		std::string message ; // empty: accepted
	} const cases[] = {
		{ { "-tolerance", "-1" }, "-tolerance", "the value \"-1\" of option -tolerance is out of range: " + above_zero },
		{ { "-tolerance", "0" }, "-tolerance", "the value \"0\" of option -tolerance is out of range: " + above_zero },
		// Too small to be told from 0.
		{ { "-tolerance", "1e-400" }, "-tolerance", "the value \"1e-400\" of option -tolerance is out of range: " + above_zero },
		{ { "-tolerance", "1e999" }, "-tolerance", "the value \"1e999\" of option -tolerance is out of range: a number from -1.79769e+308 to 1.79769e+308 is expected" },
		{ { "-tolerance", "1e-300" }, "-tolerance", "" },
		{ { "-max_iterations", "-5" }, "-max_iterations", "the value \"-5\" of option -max_iterations is out of range: it must be a whole number of at least 1" },
		{ { "-max_iterations", "0" }, "-max_iterations", "the value \"0\" of option -max_iterations is out of range: it must be a whole number of at least 1" },
		{ { "-max_iterations", "1" }, "-max_iterations", "" },
		{ { "-chunk", "0" }, "-chunk", "the value \"0\" of option -chunk is out of range: it must be a whole number of at least 1" },
		{ { "-chunk", "-1" }, "-chunk", "the value \"-1\" of option -chunk is out of range: it must be a whole number of at least 1" },
		{ { "-chunk", "-100" }, "-chunk", "the value \"-100\" of option -chunk is out of range: it must be a whole number of at least 1" },
		{ { "-chunk", "1" }, "-chunk", "" },
		{ { "-lower_sample_limit", "-3" }, "-lower_sample_limit", "the value \"-3\" of option -lower_sample_limit is out of range: it must be a whole number of at least 0" },
		{ { "-lower_sample_limit", "0" }, "-lower_sample_limit", "" },
		{ { "-minimum_predictor_count", "-1" }, "-minimum_predictor_count", "the value \"-1\" of option -minimum_predictor_count is out of range: it must be a number of at least 0" },
		{ { "-minimum_predictor_count", "0" }, "-minimum_predictor_count", "" },
		{ { "-t_df", "0" }, "-t_df", "the value \"0\" of option -t_df is out of range: " + above_zero },
		{ { "-t_df", "-2" }, "-t_df", "the value \"-2\" of option -t_df is out of range: " + above_zero },
		{ { "-t_df", "0.5" }, "-t_df", "" },
		{ { "-prior_add", "0", "1", "0", "0" }, "-prior_add", "the value \"0\" of option -prior_add is out of range: the 2nd and 4th values are standard deviations, which must be above 0" },
		{ { "-prior_dom", "0", "-1", "0", "1" }, "-prior_dom", "the value \"-1\" of option -prior_dom is out of range: the 2nd and 4th values are standard deviations, which must be above 0" },
		{ { "-prior_gen", "0", "1", "0", "1", "0", "-0.5" }, "-prior_gen", "the value \"-0.5\" of option -prior_gen is out of range: the 2nd, 4th and 6th values are standard deviations, which must be above 0" },
		{ { "-prior_cov", "0", "0" }, "-prior_cov", "the value \"0\" of option -prior_cov is out of range: the 2nd value is a standard deviation, which must be above 0" },
		// Means may be anything.
		{ { "-prior_het", "-1", "1", "-2", "1" }, "-prior_het", "" },
		{ { "-prior_sd", "1", "0" }, "-prior_sd", "the value \"0\" of option -prior_sd is out of range: a standard deviation must be a number above 0" },
		{ { "-bayesian", "1", "2", "-mean_bf", "1", "-1" }, "-mean_bf", "the value \"-1\" of option -mean_bf is out of range: it must be a whole number of at least 0" },
		{ { "-bayesian", "1", "2", "-mean_bf", "0", "0" }, "-mean_bf", "the weights of option -mean_bf are all 0: at least one must be above 0" },
		{ { "-bayesian", "1", "2", "-mean_bf", "0", "2" }, "-mean_bf", "" },
		// A sum of probabilities.
		{ { "-total_prob_limit", "2" }, "-total_prob_limit", "the value \"2\" of option -total_prob_limit is out of range: " + probability_sum },
		{ { "-total_prob_limit", "-1" }, "-total_prob_limit", "the value \"-1\" of option -total_prob_limit is out of range: " + probability_sum },
		{ { "-total_prob_limit", "1.0000001" }, "-total_prob_limit", "the value \"1.0000001\" of option -total_prob_limit is out of range: " + probability_sum },
		{ { "-total_prob_limit", "0" }, "-total_prob_limit", "" },
		{ { "-total_prob_limit", "1" }, "-total_prob_limit", "" },
		// Only above 0.5 is the called genotype the one most probable.
		{ { "-call_thresh", "0.5" }, "-call_thresh", "the value \"0.5\" of option -call_thresh is out of range: " + call_threshold },
		{ { "-call_thresh", "0.3" }, "-call_thresh", "the value \"0.3\" of option -call_thresh is out of range: " + call_threshold },
		{ { "-call_thresh", "1.5" }, "-call_thresh", "the value \"1.5\" of option -call_thresh is out of range: " + call_threshold },
		{ { "-call_thresh", "0.5000001" }, "-call_thresh", "" },
		{ { "-call_thresh", "1" }, "-call_thresh", "" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		try {
			Outcome const outcome = process( params, with( with_test, c.more ) ) ;
			EXPECT_EQ( outcome.halt_code, 1 ) ;
			EXPECT_EQ( c.message, "" ) << "accepted" ;
		}
		catch( ruvuzezezo::OptionValueInvalidException const& e ) {
			EXPECT_EQ( e.get_option(), c.option ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
}

// A -filetype keyword that names no type would read the files as GEN.
TEST( SettingsProcessing, UnknownFileTypeIsRefusedWithTheTypesAccepted ) {
	for( char const* const type: { "guess", "gen", "bgen", "bed", "binary_ped", "vcf" } ) {
		core::parameters params ;
		EXPECT_EQ( process( params, with( valid, { "-filetype", type } ) ).halt_code, 1 ) << type ;
	}
	for( char const* const type: { "foo", "GEN", "" } ) {
		core::parameters params ;
		try {
			process( params, with( valid, { "-filetype", type } ) ) ;
			ADD_FAILURE() << "accepted " << type ;
		}
		catch( ruvuzezezo::OptionValueInvalidException const& e ) {
			EXPECT_EQ( e.get_option(), "-filetype" ) ;
			EXPECT_EQ(
				e.get_message(),
				"the value \"" + std::string( type ) + "\" of option -filetype is not a file type: the types accepted are guess, gen, bgen, bed,"
				" binary_ped, dosage, vcf, long, shapeit_haplotypes, impute_haplotypes, impute_allele_probs, hlaimp, hapmap_haplotypes"
				" (\"guess\" chooses by the file name)"
			) ;
		}
	}
}

// The likelihood-based fits run one model; the models a command line lists
// beyond it are named once, with how to run them. Other methods run them all.
// An option read by those fits only is said to do nothing under another.
TEST( SettingsProcessing, NewmlNamesTheModelsItDoesNotRun ) {
	std::string const lead = "WARNING : -method newml fits one model per run, here " ;
	struct Case {
		std::vector< std::string > more ;
		std::string screen ;
	} const cases[] = {
		{ { "-method", "newml", "-frequentist", "2", "3", "4", "5" }, lead + "-frequentist 2 (dom). These models are not run:"
			" -frequentist 3 (rec), -frequentist 4 (gen), -frequentist 5 (het). To get their results, run each in a run of its own"
			" (-frequentist 3; -frequentist 4; -frequentist 5).\n" },
		{ { "-method", "newml", "-frequentist", "1", "-bayesian", "1" }, lead + "-frequentist 1 (add). These models are not run:"
			" -bayesian 1 (add). To get their results, run each in a run of its own (-bayesian 1).\n" },
		// (A Bayesian model of these fits needs its prior.)
		{ { "-method", "newml", "-bayesian", "dom", "rec", "-prior_sd", "1" }, lead + "-bayesian 2 (dom). These models are not run:"
			" -bayesian 3 (rec). To get their results, run each in a run of its own (-bayesian 3).\n" },
		{ { "-method", "newml", "-frequentist", "add", "1" }, "" },
		{ { "-method", "newml", "-bayesian", "4", "-prior_sd", "1" }, "" },
		{ { "-method", "ml", "-frequentist", "2", "3", "-bayesian", "1" }, "" },
		// The sexes are read by the likelihood-based fits only.
		{ { "-method", "newml", "-frequentist", "1", "-sex_column", "gender" }, "" },
		{ { "-method", "expected", "-frequentist", "1", "-sex_column", "gender" }, "WARNING : -sex_column is read only under -method newml"
			" (for the sexes of samples on X and Y); this run uses -method expected, so it has no effect.\n" },
		// So is the coding of males' calls; a value that is no coding is
		// named as such where it has no effect, and refused where it has.
		{ { "-method", "newml", "-frequentist", "1", "-haploid_genotype_coding", "het" }, "" },
		{ { "-method", "expected", "-frequentist", "1", "-haploid_genotype_coding", "het" }, "WARNING : -haploid_genotype_coding is read"
			" only under -method newml (for males' calls on X and Y); this run uses -method expected, so it has no effect.\n" },
		{ { "-method", "score", "-frequentist", "1", "-haploid_genotype_coding", "bogus" }, "WARNING : -haploid_genotype_coding is read"
			" only under -method newml (for males' calls on X and Y); this run uses -method score, so it has no effect (and \"bogus\" is"
			" none of its values hom, het and guess).\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s", "-pheno", "p" }, c.more ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
	}
}

// A value that ends in a carriage return, as the words of $(cat FILE) of a
// file with Windows line ends do, is named with what to do, once per option,
// before anything it makes go wrong; -snpid's are named with the
// identifiers that matched nothing.
TEST( SettingsProcessing, ValuesEndingInACarriageReturnAreNamed ) {
	std::string const advice = " in a carriage return (\\r), as words read with $(cat FILE) from a file with Windows line ends (CR LF) do:" ;
	struct Case {
		std::vector< std::string > more ;
		std::string screen ;
	} const cases[] = {
		{ { "-pheno", "p\r" }, "WARNING : the -pheno value \"p\\r\" ends" + advice + " give it without it, e.g. read the file with"
			" $(tr -d '\\r' < FILE).\n" },
		{ { "-pheno", "p", "-cov_names", "a\r", "b", "c\r" }, "WARNING : the -cov_names values \"a\\r\" and \"c\\r\" end" + advice
			+ " give them without it, e.g. read the file with $(tr -d '\\r' < FILE).\n" },
		{ { "-pheno", "p", "-snpid", "rs1\r" }, "" },
		{ { "-pheno", "p\rq" }, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s", "-method", "expected", "-frequentist", "1" }, c.more ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
	}
}

// Options that only the other family of methods reads are named in a
// warning (screen and log) saying what this run's method reads instead; the
// run goes on. -prior_cov is read by both.
TEST( SettingsProcessing, OptionsTheMethodDoesNotReadAreNoted ) {
	std::string const under_newml = " read by the Bayesian tests of -method score, ml, em, expected and threshold only; -method newml takes"
		" the priors of its Bayesian model from -prior_sd and -prior_mean (and -prior_cov for covariate effects) and gives no mean Bayes factor, so " ;
	std::string const classic_priors = ", whose Bayesian tests take their priors from -prior_add, -prior_dom, -prior_rec, -prior_het, -prior_gen,"
		" -prior_cov and -t_prior (binary phenotypes) and the -prior_qt_ and -prior_mqt_ options (continuous ones), so " ;
	// The methods that run no Bayesian test of a continuous phenotype.
	std::string const binary_priors = ", whose Bayesian tests take their priors from -prior_add, -prior_dom, -prior_rec, -prior_het, -prior_gen,"
		" -prior_cov and -t_prior (binary phenotypes only: the Bayesian tests of continuous phenotypes are those of -method expected and"
		" threshold), so " ;
	std::vector< std::string > const newml_bayesian = { "-method", "newml", "-bayesian", "1", "-prior_sd", "1", "1" } ;
	struct Case {
		std::vector< std::string > more ;
		std::string screen ;
	} const cases[] = {
		{ with( newml_bayesian, { "-t_prior", "-prior_add", "0", "1", "0", "1" } ), "WARNING : -t_prior and -prior_add are" + under_newml + "they have no effect in this run.\n" },
		{ with( newml_bayesian, { "-t_df", "5" } ), "WARNING : -t_df is" + under_newml + "it has no effect in this run.\n" },
		// The priors of continuous phenotypes are warned about once the
		// phenotype's type is known (a continuous one is refused).
		{ with( newml_bayesian, { "-prior_gen", "0", "1", "0", "1", "0", "1", "-prior_qt_a", "1", "-mean_bf", "1" } ),
			"WARNING : -prior_gen and -mean_bf are" + under_newml + "they have no effect in this run.\n" },
		{ with( newml_bayesian, { "-prior_qt_mean_b", "0", "-prior_mqt_Q", "1" } ), "" },
		{ with( newml_bayesian, { "-prior_cov", "0", "2", "-prior_mean", "0", "0" } ), "" },
		{ { "-method", "ml", "-bayesian", "1", "-prior_sd", "1", "1", "-prior_mean", "0", "0" },
			"WARNING : -prior_sd and -prior_mean are read by -method newml only; this run uses -method ml" + binary_priors + "they have no effect.\n" },
		{ { "-method", "em", "-frequentist", "1", "-prior", "add/sd=1" },
			"WARNING : -prior is read by -method newml only; this run uses -method em" + binary_priors + "it has no effect.\n" },
		{ { "-method", "expected", "-bayesian", "1", "-prior_sd", "1", "1" },
			"WARNING : -prior_sd is read by -method newml only; this run uses -method expected" + classic_priors + "it has no effect.\n" },
		{ { "-method", "score", "-frequentist", "1", "-full_parameter_estimates" },
			"WARNING : -full_parameter_estimates adds the estimates of -method newml only; this run uses -method score, so it has no effect.\n" },
		{ { "-method", "ml", "-bayesian", "1", "-t_prior", "-prior_add", "0", "1", "0", "1", "-prior_cov", "0", "2" }, "" },
		{ { "-method", "newml", "-frequentist", "1", "-full_parameter_estimates" }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s", "-pheno", "p" }, c.more ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
	}
}

// -method newml reads -total_prob_limit only through -renorm's rescaling:
// given without it, the limit is named as having no effect, and the run goes
// on.
TEST( SettingsProcessing, TotalProbLimitIsNotedWhereNothingReadsIt ) {
	std::string const unused =
		"WARNING : -total_prob_limit sets the probability mass below which a genotype is missing under -method"
		" expected, threshold, ml, em and score and under -renorm; -method newml takes a genotype whose probabilities sum"
		" below 0.1 as missing, so without -renorm it has no effect in this run.\n" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string screen ;
	} const cases[] = {
		{ { "-method", "newml", "-total_prob_limit", "0.9" }, unused },
		{ { "-method", "newml", "-total_prob_limit", "0.9", "-renorm" }, "" },
		{ { "-method", "newml" }, "" },
		{ { "-method", "expected", "-total_prob_limit", "0.9" }, "" },
		{ { "-method", "em", "-total_prob_limit", "0" }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s", "-pheno", "p", "-frequentist", "1" }, c.arguments ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
	}
}

// Only the likelihood-based test of one phenotype is stratified: under any
// other test -stratify_on is named as having no effect (screen and log), and
// the run goes on; other warnings of the kind are given beside it.
TEST( SettingsProcessing, StratifyOnIsNotedWhereTheTestIsNotStratified ) {
	auto const unused_under = []( std::string const& method ) {
		return "WARNING : -stratify_on is read by -method newml only; this run uses -method " + method
			+ ", whose tests are not stratified, so it has no effect.\n" ;
	} ;
	std::vector< std::string > const stratified = { "-stratify_on", "sex" } ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string screen ;
	} const cases[] = {
		{ { "-method", "expected", "-frequentist", "1", "-pheno", "p" }, unused_under( "expected" ) },
		{ { "-method", "threshold", "-bayesian", "2", "-pheno", "p" }, unused_under( "threshold" ) },
		{ { "-method", "ml", "-frequentist", "4", "-pheno", "p" }, unused_under( "ml" ) },
		{ { "-method", "em", "-frequentist", "1", "-pheno", "p" }, unused_under( "em" ) },
		{ { "-method", "score", "-frequentist", "1", "-pheno", "p", "-full_parameter_estimates" },
			"WARNING : -full_parameter_estimates adds the estimates of -method newml only; this run uses -method score, so it has no effect.\n"
			+ unused_under( "score" ) },
		{ { "-method", "expected", "-bayesian", "1", "-mpheno", "a", "b" }, unused_under( "expected" ) },
		{ { "-method", "newml", "-frequentist", "1", "-pheno", "p" }, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( with( { "-data", "g", "s" }, c.arguments ), stratified ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
		EXPECT_EQ( params.stratify_on, ( std::vector< std::string >{ "sex" } ) ) ;
	}
}

// Refused before any input is opened, naming the option and the value as
// typed and what to give instead: het+hom (6) with a method that does not fit
// it, and -method newml, whose summaries come with its test, without a test.
TEST( SettingsProcessing, CombinationsThatCannotRunSayWhatToGiveInstead ) {
	std::string const het_hom = " asks for the model het+hom (6), which needs -method newml; -method " ;
	std::string const classic_models = " fits the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het)" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string option ; // "" when the command line is accepted
		std::vector< std::string > values ;
		std::string message ;
	} const cases[] = {
		{ { "-frequentist", "6", "-method", "expected", "-pheno", "p" }, "-frequentist", { "6" },
			"the value \"6\" of option -frequentist" + het_hom + "expected" + classic_models },
		{ { "-frequentist", "1", "het+hom", "-method", "ml", "-pheno", "p" }, "-frequentist", { "1", "het+hom" },
			"the value \"het+hom\" of option -frequentist" + het_hom + "ml" + classic_models },
		{ { "-frequentist", "1", "-bayesian", "2", "HET+HOM", "-method", "threshold", "-pheno", "p" }, "-bayesian", { "2", "HET+HOM" },
			"the value \"HET+HOM\" of option -bayesian" + het_hom + "threshold" + classic_models },
		// Several phenotypes turn frequentist tests off; the Bayesian ones stay.
		{ { "-bayesian", "6", "-method", "score", "-mpheno", "a", "b" }, "-bayesian", { "6" },
			"the value \"6\" of option -bayesian" + het_hom + "score" + classic_models },
		{ { "-frequentist", "6", "-method", "newml", "-pheno", "p" }, "", {}, "" },
		{ { "-bayesian", "het+hom", "-method", "newml", "-pheno", "p", "-prior_sd", "1" }, "", {}, "" },
		{ { "-frequentist", "1", "2", "3", "4", "5", "-method", "em", "-pheno", "p" }, "", {}, "" },
		{ { "-summary_stats_only", "-method", "newml" }, "-method", { "newml" },
			"-method newml cannot run with -summary_stats_only, which asks for no test: newml reports its summaries"
			" (counts, frequencies and information per sample set) beside its test. For the summary statistics alone"
			" leave out -method newml; for newml's, leave out -summary_stats_only and give -pheno with -frequentist or -bayesian" },
		{ { "-summary_stats_only", "-method", "expected" }, "", {}, "" },
		{ { "-summary_stats_only" }, "", {}, "" },
		// Only the likelihood-based fits have interaction terms, one per covariate.
		{ { "-frequentist", "1", "-method", "em", "-pheno", "p", "-cov_names", "a", "-interaction", "a" }, "-interaction", { "a" },
			"-interaction adds interaction terms to the fits of -method newml only; this run uses -method em, which would leave them out."
			" Give -method newml, or leave out -interaction" },
		{ { "-frequentist", "1", "-method", "newml", "-pheno", "p", "-interaction", "a", "b", "a" }, "-interaction", { "a", "b", "a" },
			"the covariate \"a\" is given to -interaction twice: each covariate has one interaction term. Give it once" },
		{ { "-frequentist", "1", "-method", "newml", "-pheno", "p", "-interaction", "a", "b" }, "", {}, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		try {
			Outcome const outcome = process( params, with( { "-data", "g", "s" }, c.arguments ) ) ;
			EXPECT_EQ( c.option, "" ) << "no error" ;
			EXPECT_EQ( outcome.halt_code, 1 ) ;
		}
		catch( ruvuzezezo::OptionProcessingException const& e ) {
			EXPECT_EQ( e.get_option(), c.option ) ;
			EXPECT_EQ( e.get_values(), c.values ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
			// The same report as other option errors, no function named.
			EXPECT_EQ( std::string( e.what() ), "OptionProcessingException" ) ;
		}
	}
}

// The likelihood-based fits need at least one sample; the other methods take
// 0 for no limit.
TEST( SettingsProcessing, NewmlNeedsALowerSampleLimitOfAtLeastOne ) {
	core::parameters params ;
	try {
		process( params, { "-data", "g", "s", "-frequentist", "1", "-method", "newml", "-pheno", "p", "-lower_sample_limit", "0" } ) ;
		ADD_FAILURE() << "no error" ;
	}
	catch( ruvuzezezo::OptionValueInvalidException const& e ) {
		EXPECT_EQ( e.get_message(), "the value \"0\" of option -lower_sample_limit is out of range: with -method newml it must be a whole number of at least 1" ) ;
	}
}

TEST( SettingsProcessing, ConditioningVariantsKeepTheCommandLineOrder ) {
	core::parameters params ;
	std::vector< std::string > const values = { "snpid=s2", "rs1", "dom", "pos=1:5", "rec", "rs1", "position=7" } ;
	ASSERT_EQ( process( params, with( with_test, with( { "-condition_on" }, values ) ) ).halt_code, 1 ) ;
	std::vector< std::pair< std::string, std::set< std::string > > > actual ;
	for( auto const& entry: params.condition_on ) {
		actual.emplace_back( entry.first->display(), entry.second ) ;
	}
	std::vector< std::pair< std::string, std::set< std::string > > > const expected = {
		{ "snpid~s2", { "add" } }, { "rsid~rs1", { "dom" } }, { "position=1:5", { "rec" } }, { "rsid~rs1", { "add" } }, { "position=7", { "add" } }
	} ;
	EXPECT_EQ( actual, expected ) ;
}

TEST( SettingsProcessing, MalformedConditioningVariantRaisesTheMatcherError ) {
	core::parameters params ;
	try {
		process( params, with( with_test, { "-condition_on", "chr=1" } ) ) ;
		ADD_FAILURE() << "no error" ;
	}
	catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::create_matcher()" ) ;
		EXPECT_EQ( e.get_arguments(), "test_spec = \"chr=1\"" ) ;
	}
}

// ---- Values ----

TEST( SettingsProcessing, AbsentOptionsLeaveTheSettingsTheirDefaults ) {
	core::parameters params ;
	ASSERT_EQ( process( params, valid ).halt_code, 1 ) ;
	EXPECT_EQ( params.data, std::vector< std::string >{ "g.gen" } ) ;
	EXPECT_EQ( params.sample_data, std::vector< std::string >{ "s.sample" } ) ;
	EXPECT_TRUE( params.summary_stats_only ) ;
	EXPECT_EQ( params.method, core::no_method ) ;
	EXPECT_TRUE( params.frequentist.empty() ) ;
	EXPECT_TRUE( params.bayesian.empty() ) ;
	EXPECT_FALSE( params.use_mean_bf ) ;
	EXPECT_FALSE( params.renorm ) ;
	EXPECT_EQ( params.pheno, "NULL" ) ;
	EXPECT_TRUE( params.no_covariates ) ;
	EXPECT_EQ( params.missing_code, "NA" ) ;
	EXPECT_EQ( params.sex_column, "sex" ) ;
	EXPECT_EQ( params.genotype_field, ":genotypes:" ) ;
	EXPECT_EQ( params.genotype_probability_scale, "identity" ) ;
	// The help text shows 20 iterations, but the setting stays 10.
	expect_limits( params, { 10, 0.001, 100, 100, 0.1, 0.1, 1.0, 3.0 } ) ;
	// The declared defaults of the priors are not read: the record's stay.
	EXPECT_EQ( params.prior_add, ( std::array< double, 4 >{ { 0, 1, 0, 0.04 } } ) ) ;
	EXPECT_EQ( params.prior_cov, ( std::array< double, 2 >{ { 0, 1000 } } ) ) ;
	EXPECT_EQ( params.prior_qt_a, -999 ) ;
	EXPECT_TRUE( params.condition_on.empty() ) ;
	EXPECT_FALSE( params.overlap ) ;
	EXPECT_FALSE( params.use_raw_phenotypes ) ;
	EXPECT_FALSE( params.use_raw_covariates ) ;
	EXPECT_FALSE( params.quantile_normalise_phenotypes ) ;
}

TEST( SettingsProcessing, ReadsTheSuppliedValues ) {
	core::parameters params ;
	Outcome const outcome = process( params, {
		"-data", "a.gen", "a.sample", "b.bgen", "b.sample",
		"-frequentist", "ADD", "Het", "6", "add",
		"-bayesian", "het+hom", "dom",
		"-method", "newml", "-pheno", "bmi", "-missing_code", "-9,NA",
		"-exclude_samples", "x1", "x2", "-exclude_snps", "snps.txt",
		"-mean_bf", "3", " 1",
		"-cov_names", "age", "pc1", "-stratify_on", "centre", "-sex_column", "gender",
		"-snpid", "s2", "s1", "s2", "-range", "1:10-20", "2:5-6",
		"-use_raw_phenotypes", "-use_raw_covariates", "-quantile_normalise_phenotypes", "-overlap",
		"-debugxq", "-debugxq2", "-print_samples", "-printids", "-hwe", "-onechunk", "-renorm", "-t_prior",
		"-info_limit", "0.3", "-tolerance", "1e-6", "-total_prob_limit", "0.5", "-singular_value_limit", "0.01",
		"-max_iterations", "50", "-lower_sample_limit", "20", "-chunk", "7", "-t_df", "5", "-call_thresh", "0.75",
		"-genotype_field", "GP", "-genotype_probability_scale", "phred",
		"-prior_add", "0.5", "2", "0", "0.1",
		"-prior_dom", "0", "3", "1", "4",
		"-prior_rec", "0", "1", "0", "0.5",
		"-prior_het", "1", "1", "2", "2",
		"-prior_gen", "0", "1", "0", "0.2", "0", "0.5",
		"-prior_cov", "0", "2",
		"-prior_qt_mean_b", "1", "-prior_qt_mean_q", "2", "-prior_qt_V_b", "3", "-prior_qt_V_q", "4",
		"-prior_qt_a", "5", "-prior_qt_b", "6", "-prior_mqt_c", "7", "-prior_mqt_Q", "8"
	} ) ;
	ASSERT_EQ( outcome.halt_code, 1 ) ;
	// The likelihood-based fits run the first model only, and say so.
	EXPECT_EQ(
		outcome.screen,
		"WARNING : -method newml fits one model per run, here -frequentist 1 (add). These models are not run: -frequentist 5 (het),"
		" -frequentist 6 (het+hom), -bayesian 6 (het+hom), -bayesian 2 (dom). To get their results, run each in a run of its own"
		" (-frequentist 5; -frequentist 6; -bayesian 6; -bayesian 2).\n"
		// A calling threshold does nothing under this method.
		"WARNING : -call_thresh sets the genotype-calling threshold of -method threshold only; this run uses -method newml, so it has no effect.\n"
		// ...and that the other methods' priors do nothing here.
		// (Those of continuous phenotypes are warned about once the sample
		// files tell the phenotype's type.)
		"WARNING : -t_prior, -t_df, -prior_add, -prior_dom, -prior_rec, -prior_het, -prior_gen and -mean_bf are read by the Bayesian tests"
		" of -method score, ml, em, expected and threshold only; -method newml takes the priors of its Bayesian model from -prior_sd and"
		" -prior_mean (and -prior_cov for covariate effects) and gives no mean Bayes factor, so they have no effect in this run.\n"
	) ;
	EXPECT_EQ( params.call_thresh, 0.75 ) ;
	EXPECT_EQ( params.data, ( std::vector< std::string >{ "a.gen", "b.bgen" } ) ) ;
	EXPECT_EQ( params.sample_data, ( std::vector< std::string >{ "a.sample", "b.sample" } ) ) ;
	// Model names in any case; a repeated model is kept.
	EXPECT_EQ( params.frequentist, ( std::vector< int >{ 1, 5, 6, 1 } ) ) ;
	EXPECT_EQ( params.bayesian, ( std::vector< int >{ 6, 2 } ) ) ;
	EXPECT_EQ( params.method, core::newml_method ) ;
	EXPECT_EQ( params.pheno, "bmi" ) ;
	EXPECT_EQ( params.missing_code, "-9,NA" ) ;
	EXPECT_EQ( params.exclude_samples, ( std::vector< std::string >{ "x1", "x2" } ) ) ;
	EXPECT_EQ( params.exclude_snps, ( std::vector< std::string >{ "snps.txt" } ) ) ;
	EXPECT_TRUE( params.use_mean_bf ) ;
	EXPECT_EQ( params.mean_bf_weights, ( std::vector< int >{ 3, 1 } ) ) ;
	EXPECT_EQ( params.cov_names, ( std::vector< std::string >{ "age", "pc1" } ) ) ;
	EXPECT_TRUE( params.cov_codes.empty() ) ;
	EXPECT_FALSE( params.no_covariates ) ;
	EXPECT_EQ( params.stratify_on, ( std::vector< std::string >{ "centre" } ) ) ;
	EXPECT_EQ( params.sex_column, "gender" ) ;
	EXPECT_EQ( params.snpids, ( std::set< std::string >{ "s1", "s2" } ) ) ;
	EXPECT_EQ( ranges_text( params.range ), "1:10-20;2:5-6;" ) ;
	EXPECT_TRUE( params.overlap ) ;
	EXPECT_TRUE( params.use_raw_phenotypes ) ;
	EXPECT_TRUE( params.use_raw_covariates ) ;
	EXPECT_TRUE( params.quantile_normalise_phenotypes ) ;
	EXPECT_FALSE( params.summary_stats_only ) ;
	EXPECT_TRUE( params.debugxq && params.debugxq2 && params.print_samples && params.printids ) ;
	EXPECT_TRUE( params.hwe && params.onechunk && params.renorm && params.t_prior ) ;
	expect_limits( params, { 50, 1e-6, 7, 20, 0.3, 0.5, 0.01, 5.0 } ) ;
	EXPECT_EQ( params.genotype_field, "GP" ) ;
	EXPECT_EQ( params.genotype_probability_scale, "phred" ) ;
	// Standard deviations are stored squared, means as given.
	EXPECT_EQ( params.prior_add, ( std::array< double, 4 >{ { 0.5, 4, 0, 0.1 * 0.1 } } ) ) ;
	EXPECT_EQ( params.prior_dom, ( std::array< double, 4 >{ { 0, 9, 1, 16 } } ) ) ;
	EXPECT_EQ( params.prior_rec, ( std::array< double, 4 >{ { 0, 1, 0, 0.25 } } ) ) ;
	EXPECT_EQ( params.prior_het, ( std::array< double, 4 >{ { 1, 1, 2, 4 } } ) ) ;
	EXPECT_EQ( params.prior_gen, ( std::array< double, 6 >{ { 0, 1, 0, 0.2 * 0.2, 0, 0.25 } } ) ) ;
	EXPECT_EQ( params.prior_cov, ( std::array< double, 2 >{ { 0, 4 } } ) ) ;
	EXPECT_EQ( params.prior_qt_mean_b, 1 ) ;
	EXPECT_EQ( params.prior_qt_mean_q, 2 ) ;
	EXPECT_EQ( params.prior_qt_V_b, 3 ) ;
	EXPECT_EQ( params.prior_qt_V_q, 4 ) ;
	EXPECT_EQ( params.prior_qt_a, 5 ) ;
	EXPECT_EQ( params.prior_qt_b, 6 ) ;
	EXPECT_EQ( params.prior_mqt_c, 7 ) ;
	EXPECT_EQ( params.prior_mqt_Q, 8 ) ;
}

TEST( SettingsProcessing, MethodNamesAreCaseSensitiveAndExpectedRenormalises ) {
	struct Case {
		char const* name ;
		core::method_code code ;
		bool renorm ;
	} const cases[] = {
		{ "threshold", core::threshold_method, false }, { "score", core::score_method, false }, { "expected", core::expected_method, true },
		{ "ml", core::ml_method, false }, { "newml", core::newml_method, false }, { "em", core::em_method, false }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		core::parameters params ;
		ASSERT_EQ( process( params, { "-data", "g", "s", "-frequentist", "1", "-method", c.name, "-pheno", "p" } ).halt_code, 1 ) ;
		EXPECT_EQ( params.method, c.code ) ;
		EXPECT_EQ( params.renorm, c.renorm ) ;
	}
	// The summary-statistics run needs no method at all, but may name one.
	core::parameters params ;
	ASSERT_EQ( process( params, with( valid, { "-method", "score" } ) ).halt_code, 1 ) ;
	EXPECT_EQ( params.method, core::score_method ) ;
}

TEST( SettingsProcessing, CovariateClassesAreRecorded ) {
	struct Case {
		char const* option ;
		int code ;
	} const cases[] = { { "-cov_all", -1 }, { "-cov_all_discrete", -2 }, { "-cov_all_continuous", -3 } } ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.option ) ;
		core::parameters params ;
		ASSERT_EQ( process( params, with( with_test, { c.option } ) ).halt_code, 1 ) ;
		EXPECT_EQ( params.cov_codes, std::vector< int >{ c.code } ) ;
		EXPECT_TRUE( params.cov_names.empty() ) ;
		EXPECT_FALSE( params.no_covariates ) ;
	}
}

// Several phenotypes tested jointly turn the frequentist tests off, with a
// warning when some were asked for.
TEST( SettingsProcessing, SeveralPhenotypesTurnFrequentistTestsOff ) {
	std::string const warning = "WARNING : you can't currently do frequentist tests with the -mpheno option so the -frequentist tests you specified have been turned off\n" ;
	struct Case {
		std::vector< std::string > more ;
		std::vector< int > bayesian ;
		std::string screen ;
	} const cases[] = {
		{ { "-frequentist", "1", "-bayesian", "2", "-mpheno", "a", "b", "-method", "expected" }, { 2 }, warning },
		{ { "-bayesian", "1", "-mpheno", "a", "b", "c", "-method", "expected" }, { 1 }, "" },
		{ { "-frequentist", "1", "-bayesian", "1", "-mpheno", "a", "b", "-method", "threshold" }, { 1 }, warning },
		{ with( { "-bayesian", "3", "-method", "threshold", "-mpheno" }, numbered( "q", 25 ) ), { 3 }, "" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s" }, c.more ) ) ;
		ASSERT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
		EXPECT_TRUE( params.frequentist.empty() ) ;
		EXPECT_EQ( params.bayesian, c.bayesian ) ;
		EXPECT_EQ( params.pheno, "NULL" ) ;
	}
}

// Several phenotypes are tested together by Bayesian tests only, of
// continuous phenotypes, which -method expected and threshold alone run: a
// command line without a Bayesian model, or with another method, is refused
// at once, saying so and what to give, before any prior is asked for or
// warned about.
TEST( SettingsProcessing, SeveralPhenotypesNeedABayesianTestUnderAMethodThatRunsIt ) {
	std::string const no_bayesian = "ERROR : -mpheno runs Bayesian tests only (of its 2 to 25 continuous phenotypes together), and this run"
		" asks for no -bayesian model: you can't currently do frequentist tests with the -mpheno option. Give -bayesian with the models to"
		" fit, under -method expected or -method threshold, with the priors they need (-prior_qt_mean_b, -prior_qt_V_b, -prior_mqt_c and"
		" -prior_mqt_Q; -bayesian 5 adds -prior_qt_mean_q, -bayesian 4 -prior_qt_mean_q and -prior_qt_V_q); or, for frequentist tests,"
		" test each phenotype in a run of its own with -pheno.\n" ;
	auto const wrong_method = []( std::string const& method ) {
		return "ERROR : The only Bayesian tests for Quantitative Traits implemented so far are for -method threshold and -method expected,"
			" and -mpheno tests continuous phenotypes: this run uses -method " + method + ". Give -method expected or -method threshold.\n" ;
	} ;
	struct Case {
		std::vector< std::string > more ;
		std::string screen ;
	} const cases[] = {
		{ { "-frequentist", "1", "-mpheno", "a", "b", "-method", "expected" }, no_bayesian },
		// The missing Bayesian model is said first.
		{ { "-frequentist", "1", "2", "-mpheno", "a", "b", "-method", "ml" }, no_bayesian },
		{ { "-frequentist", "1", "-mpheno", "a", "b", "c", "-method", "newml", "-prior_qt_a", "3" }, no_bayesian },
		{ { "-bayesian", "1", "-mpheno", "a", "b", "-method", "ml" }, wrong_method( "ml" ) },
		{ { "-bayesian", "1", "-frequentist", "1", "-mpheno", "a", "b", "-method", "em" }, wrong_method( "em" ) },
		{ { "-bayesian", "4", "-mpheno", "a", "b", "-method", "score", "-prior_mqt_c", "3" }, wrong_method( "score" ) },
		// Nor -prior_sd asked for, nor the classic priors warned about.
		{ { "-bayesian", "1", "-mpheno", "a", "b", "-method", "newml", "-t_prior", "-prior_qt_a", "3" }, wrong_method( "newml" ) },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( { "-data", "g", "s" }, c.more ) ) ;
		EXPECT_EQ( outcome.halt_code, -1 ) ;
		EXPECT_EQ( outcome.screen, c.screen ) ;
	}
}

TEST( SettingsProcessing, ConditioningVariantsCollectTheirDosages ) {
	typedef std::multimap< std::string, std::set< std::string > > Request ;
	struct Case {
		std::vector< std::string > values ;
		Request expected ;
	} const cases[] = {
		{ { "rsid=rs1", "dom", "het", "snpid=s2" }, { { "rsid~rs1", { "dom", "het" } }, { "snpid~s2", { "add" } } } },
		{ { "rsid=rs1" }, { { "rsid~rs1", { "add" } } } },
		{ { "rs1", "gen" }, { { "rsid~rs1", { "add", "het" } } } },
		{ { "pos=1:1000", "rec", "rec", "add" }, { { "position=1:1000", { "add", "rec" } } } },
		// The same variant named twice is two requests.
		{ { "rs1", "dom", "rs1" }, { { "rsid~rs1", { "dom" } }, { "rsid~rs1", { "add" } } } }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.values ) ) ;
		core::parameters params ;
		ASSERT_EQ( process( params, with( with_test, with( { "-condition_on" }, c.values ) ) ).halt_code, 1 ) ;
		Request actual = conditioning( params ) ;
		ASSERT_EQ( actual.size(), c.expected.size() ) ;
		// Entries with equal display text are in no particular order.
		for( auto const& entry: c.expected ) {
			auto const range = actual.equal_range( entry.first ) ;
			auto where = range.first ;
			while( where != range.second && where->second != entry.second ) {
				++where ;
			}
			ASSERT_TRUE( where != range.second ) << entry.first ;
			actual.erase( where ) ;
		}
	}
	// The tests recognise their variants.
	core::parameters params ;
	ASSERT_EQ( process( params, with( with_test, { "-condition_on", "rsid=rs1" } ) ).halt_code, 1 ) ;
	ASSERT_EQ( params.condition_on.size(), 1u ) ;
	auto const& test = *params.condition_on.begin()->first ;
	EXPECT_TRUE( test( ruzerev::VariantIdentifyingData( "rs1" ) ) ) ;
	EXPECT_FALSE( test( ruzerev::VariantIdentifyingData( "rs2" ) ) ) ;
}

// ---- The program's name and where messages go ----

TEST( SettingsProcessing, UsageHintsNameTheProgramAsInvoked ) {
	struct Case {
		std::string program ;
		std::string name ;
	} const cases[] = {
		{ "taliven", "taliven" },
		{ "./build/core/taliven", "taliven" },
		{ "/opt/bin/taliven-0.1", "taliven-0.1" },
		// Nothing to take a name from: the record keeps its own.
		{ "", "taliven" },
		{ "dir/", "taliven" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.program ) ;
		core::parameters params ;
		testing_support::CommandLine const command( valid, c.program ) ;
		CapturedStdout captured ;
		params.process_options( command.argc(), command.argv() ) ;
		EXPECT_EQ( params.command_name, c.name ) ;
	}
	// Also when the command line is refused.
	core::parameters params ;
	testing_support::CommandLine const command( { "-x" }, "/usr/local/bin/tv" ) ;
	EXPECT_THROW( params.process_options( command.argc(), command.argv() ), ruvuzezezo::OptionParseException ) ;
	EXPECT_EQ( params.command_name, "tv" ) ;
}

TEST( SettingsProcessing, NoArgumentsAtAllIsItsOwnFailure ) {
	core::parameters params ;
	testing_support::CommandLine const command( {}, "bin/taliven" ) ;
	EXPECT_THROW( params.process_options( command.argc(), command.argv() ), core::NoArgumentsError ) ;
	EXPECT_EQ( params.command_name, "taliven" ) ;
	char const* const none[] = { nullptr } ;
	EXPECT_THROW( params.process_options( 0, none ), core::NoArgumentsError ) ;
}

namespace {
	// Routes standard error into a string for the lifetime of the object.
	struct CapturedStderr {
		CapturedStderr(): m_saved( std::cerr.rdbuf( m_buffer.rdbuf() ) ) {}
		CapturedStderr( CapturedStderr const& ) = delete ;
		CapturedStderr& operator=( CapturedStderr const& ) = delete ;
		~CapturedStderr() { std::cerr.rdbuf( m_saved ) ; }
		std::string str() const { return m_buffer.str() ; }
	private:
		std::ostringstream m_buffer ;
		std::streambuf* m_saved ;
	} ;
}

// With the results on standard output (-o -), every message goes to standard
// error, the reports of a refused command line included; the log file, when
// there is one, still gets every message.
TEST( SettingsProcessing, ResultsOnStandardOutputSendMessagesToStandardError ) {
	TempDir dir ;
	std::string const log = dir.path( "run.log" ) ;
	struct Case {
		std::vector< std::string > arguments ;
		bool to_standard_error ;
	} const cases[] = {
		{ { "-data", "g", "s", "-summary_stats_only", "-o", "-" }, true },
		{ { "-data", "g", "s", "-summary_stats_only", "-o", "-", "-log", log }, true },
		{ { "-data", "g", "s", "-summary_stats_only", "-o", "r.txt" }, false },
		{ { "-data", "g", "s", "-summary_stats_only", "-odb", "-" }, false },
		// A refused command line: the report is written by the entry point,
		// through the tee as it is left.
		{ { "-data", "g", "s", "-summary_stats_only", "-o", "-", "-odb", "r.db" }, true },
		{ { "-data", "g", "s", "-summary_stats_only", "-o", "-", "-tolerance", "-1" }, true }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		core::parameters params ;
		CapturedStdout captured_out ;
		CapturedStderr captured_err ;
		try {
			call_process( params, c.arguments ) ;
		}
		catch( std::exception const& ) {
			// Reported below through the tee, as the entry point would.
		}
		params.ostream_tee << "message" << std::flush ;
		EXPECT_EQ( captured_out.str(), c.to_standard_error ? "" : "message" ) ;
		EXPECT_EQ( captured_err.str(), c.to_standard_error ? "message" : "" ) ;
	}
	EXPECT_EQ( read_file( log ), "message" ) ;
}

// The help and specification texts are what was asked for: they stay on
// standard output whatever -o says.
TEST( SettingsProcessing, RequestedTextsStayOnStandardOutput ) {
	for( char const* const request: { "-help", "-h", "--help", "-print_parameter_spec" } ) {
		SCOPED_TRACE( request ) ;
		core::parameters params ;
		CapturedStdout captured_out ;
		CapturedStderr captured_err ;
		try {
			call_process( params, { "-o", "-", request } ) ;
			ADD_FAILURE() << "no request" ;
		}
		catch( ruvuzezezo::OptionProcessorHelpRequestedException const& ) {}
		catch( ruvuzezezo::OptionProcessorSpecRequestedException const& ) {}
		params.ostream_tee << "text" << std::flush ;
		EXPECT_EQ( captured_out.str(), "text" ) ;
		EXPECT_EQ( captured_err.str(), "" ) ;
	}
}

// ---- The options the analysis reads, each into its own field ----

TEST( SettingsProcessing, TheOptionsOfTheAnalysisBecomeTypedFields ) {
	core::parameters absent ;
	ASSERT_EQ( process( absent, valid ).halt_code, 1 ) ;
	EXPECT_TRUE( absent.include_samples.empty() && absent.include_samples_where.empty() && absent.exclude_samples_where.empty() ) ;
	EXPECT_EQ( absent.filetype, "guess" ) ;
	EXPECT_FALSE( absent.assume_chromosome.has_value() ) ;
	EXPECT_FALSE( absent.sex_column_given ) ;
	EXPECT_FALSE( absent.baseline_phenotype.has_value() ) ;
	EXPECT_FALSE( absent.use_long_column_naming_scheme ) ;
	EXPECT_EQ( absent.haploid_genotype_coding, "hom" ) ;
	EXPECT_FALSE( absent.chunk.has_value() ) ;
	EXPECT_FALSE( absent.lower_sample_limit_given ) ;
	EXPECT_TRUE( absent.interaction.empty() ) ;
	EXPECT_FALSE( absent.full_parameter_estimates || absent.debug ) ;
	EXPECT_EQ( absent.minimum_predictor_count, 5 ) ;
	// The likelihood-based fits read the declared iteration limit and
	// covariate prior (mean, standard deviation).
	EXPECT_EQ( absent.likelihood_max_iterations, 20 ) ;
	EXPECT_EQ( absent.likelihood_prior_cov, ( std::array< double, 2 >{ { 0, 1000 } } ) ) ;
	EXPECT_TRUE( absent.priors.empty() && absent.prior_sd.empty() && absent.prior_mean.empty() ) ;
	EXPECT_FALSE( absent.results_file.has_value() ) ;

	TempDir dir ;
	std::string const results = dir.path( "r.csv" ) ;
	core::parameters given ;
	ASSERT_EQ( process( given, {
		"-data", "g.gen", "s.sample", "-method", "newml", "-frequentist", "1", "-pheno", "p",
		"-include_samples", "in1", "in2", "-include_samples_where", "a=1", "-include_samples_where", "b!=2",
		"-exclude_samples_where", "c=3", "-filetype", "vcf", "-assume_chromosome", "X", "-sex_column", "gender",
		"-baseline_phenotype", "control", "-use_long_column_naming_scheme", "-haploid_genotype_coding", "guess",
		"-chunk", "100", "-lower_sample_limit", "7", "-interaction", "age", "pc1", "-full_parameter_estimates",
		"-minimum_predictor_count", "2.5", "-max_iterations", "30", "-debug", "-prior_cov", "1", "3",
		"-prior", "add/p=1~logF(2,4)", "-prior_sd", "1", "0.5", "-prior_mean", "0", "0.25", "-o", results
	} ).halt_code, 1 ) ;
	EXPECT_EQ( given.results_file, std::optional< std::string >( results ) ) ;
	EXPECT_EQ( given.include_samples, ( std::vector< std::string >{ "in1", "in2" } ) ) ;
	EXPECT_EQ( given.include_samples_where, ( std::vector< std::string >{ "a=1", "b!=2" } ) ) ;
	EXPECT_EQ( given.exclude_samples_where, std::vector< std::string >{ "c=3" } ) ;
	EXPECT_EQ( given.filetype, "vcf" ) ;
	EXPECT_EQ( given.assume_chromosome, std::optional< std::string >( "X" ) ) ;
	EXPECT_TRUE( given.sex_column_given ) ;
	EXPECT_EQ( given.baseline_phenotype, std::optional< std::string >( "control" ) ) ;
	EXPECT_TRUE( given.use_long_column_naming_scheme ) ;
	EXPECT_EQ( given.haploid_genotype_coding, "guess" ) ;
	// Given, even at the default size: it is then taken as it is.
	EXPECT_EQ( given.chunk, std::optional< int >( 100 ) ) ;
	EXPECT_TRUE( given.lower_sample_limit_given ) ;
	EXPECT_EQ( given.lower_sample_limit, 7 ) ;
	EXPECT_EQ( given.interaction, ( std::vector< std::string >{ "age", "pc1" } ) ) ;
	EXPECT_TRUE( given.full_parameter_estimates && given.debug ) ;
	EXPECT_EQ( given.minimum_predictor_count, 2.5 ) ;
	EXPECT_EQ( given.max_iterations, 30 ) ;
	EXPECT_EQ( given.likelihood_max_iterations, 30 ) ;
	EXPECT_EQ( given.likelihood_prior_cov, ( std::array< double, 2 >{ { 1, 3 } } ) ) ;
	EXPECT_EQ( given.prior_cov, ( std::array< double, 2 >{ { 1, 9 } } ) ) ;
	ASSERT_EQ( given.priors.size(), 1u ) ;
	EXPECT_EQ( given.priors[0].parameter, "add/p=1" ) ;
	EXPECT_EQ( given.prior_sd, ( std::vector< double >{ 1, 0.5 } ) ) ;
	EXPECT_EQ( given.prior_mean, ( std::vector< double >{ 0, 0.25 } ) ) ;
}

TEST( SettingsProcessing, PriorSpecificationsAreReadIntoTheirParts ) {
	typedef core::parameters::PriorSpecification Spec ;
	struct Case { std::string text ; std::string parameter ; Spec::Family family ; double first ; double second ; } const cases[] = {
		{ "add/pheno=1~gaussian(0,0.04)", "add/pheno=1", Spec::gaussian, 0, 0.04 },
		// The family in any case.
		{ "baseline/pheno=1~LOGF(2,4)", "baseline/pheno=1", Spec::logF, 2, 4 },
		{ "x~Gaussian(-1.5,2)", "x", Spec::gaussian, -1.5, 2 },
	} ;
	std::vector< std::string > texts ;
	for( Case const& c: cases ) {
		texts.push_back( c.text ) ;
	}
	core::parameters::PriorSpecifications const specs = core::parameters::parse_prior_specifications( texts ) ;
	ASSERT_EQ( specs.size(), std::size( cases ) ) ;
	for( std::size_t i = 0; i < specs.size(); ++i ) {
		SCOPED_TRACE( cases[i].text ) ;
		EXPECT_EQ( specs[i].text, cases[i].text ) ;
		EXPECT_EQ( specs[i].parameter, cases[i].parameter ) ;
		EXPECT_EQ( specs[i].family, cases[i].family ) ;
		EXPECT_EQ( specs[i].first, cases[i].first ) ;
		EXPECT_EQ( specs[i].second, cases[i].second ) ;
		EXPECT_FALSE( specs[i].refusal ) ;
	}
}

// What is wrong whatever the models' parameters are called is refused at
// once; a family or values that are not sound only refuse a spec that names
// a parameter, so they are kept with the spec.
TEST( SettingsProcessing, PriorSpecificationsThatAreRefused ) {
	std::string const form = "should be of the form <family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" ;
	std::string const value_form = "should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" ;
	struct Case { std::vector< std::string > specs ; std::string refused ; std::string message ; } const at_once[] = {
		{ { "add/pheno=1" }, "add/pheno=1", "Malformatted value (\"add/pheno=1\") specified, " + value_form },
		{ { "a~b~gaussian(0,1)" }, "a~b~gaussian(0,1)", "Malformatted value (\"a~b~gaussian(0,1)\") specified, " + value_form },
		{ { "x~gaussian(0)" }, "x~gaussian(0)", "Malformatted distribution (\"gaussian(0)\") specified, " + form },
		{ { "x~gaussian" }, "x~gaussian", "Malformatted distribution (\"gaussian\") specified, " + form },
		{ { "x~gaussian(0,1)a" }, "x~gaussian(0,1)a", "Malformatted distribution (\"gaussian(0,1)a\") specified, " + form },
		// A second spec for a name, however the first was.
		{ { "n~gaussian(0,1)", "n~logF(1,1)" }, "n~logF(1,1)", "More than one prior specified for parameter \"n\"" },
		{ { "n~cauchy(0,1)", "n~gaussian(0,1)" }, "n~gaussian(0,1)", "More than one prior specified for parameter \"n\"" },
	} ;
	for( Case const& c: at_once ) {
		SCOPED_TRACE( c.refused ) ;
		try {
			core::parameters::parse_prior_specifications( c.specs ) ;
			ADD_FAILURE() ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "parameters::parse_prior_specifications()" ) ;
			EXPECT_EQ( e.get_arguments(), "spec=\"" + c.refused + "\"" ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
	struct Kept { std::string spec ; std::string message ; } const kept[] = {
		{ "p~gaussian(10)", "Wrong number of parameters found for gaussian distribution (\"1\", expected 2) - please specify mean and variance." },
		{ "p~logF(1,2,3)", "Wrong number of parameters found for log F distribution (\"3\", expected 2) - please specify nu1 and nu2" },
		{ "p~cauchy(0,1)", "Unrecognised distribution specified (\"cauchy\"), should be \"gaussian\" or \"logF\"" },
		{ "p~gaussian(0,0)", "The variance of a gaussian prior must be greater than 0." },
		{ "p~logF(1,-2)", "Both parameters (nu1, nu2) of a log F prior must be greater than 0." },
	} ;
	for( Kept const& c: kept ) {
		SCOPED_TRACE( c.spec ) ;
		core::parameters::PriorSpecifications const specs = core::parameters::parse_prior_specifications( { c.spec } ) ;
		ASSERT_EQ( specs.size(), 1u ) ;
		EXPECT_EQ( specs[0].parameter, "p" ) ;
		ASSERT_TRUE( specs[0].refusal ) ;
		try {
			std::rethrow_exception( specs[0].refusal ) ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "parameters::parse_prior_specifications()" ) ;
			EXPECT_EQ( e.get_arguments(), "spec=\"" + c.spec + "\"" ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
		}
	}
	// A value that is not a number keeps the conversion's own error.
	core::parameters::PriorSpecifications const specs = core::parameters::parse_prior_specifications( { "p~gaussian(zero,1)" } ) ;
	ASSERT_EQ( specs.size(), 1u ) ;
	EXPECT_THROW( std::rethrow_exception( specs[0].refusal ), ruzerev::string_utils::StringConversionError ) ;
}

// Only the likelihood-based fits of a frequentist model read -prior: there
// the command line is refused before anything is read, elsewhere the option
// is left alone as before.
TEST( SettingsProcessing, PriorSpecificationsAreReadForTheLikelihoodBasedFrequentistFitsOnly ) {
	std::vector< std::string > const malformed = { "-prior", "add/p=1" } ;
	{
		core::parameters params ;
		EXPECT_THROW(
			process( params, with( { "-data", "g.gen", "s.sample", "-method", "newml", "-frequentist", "1", "-pheno", "p" }, malformed ) ),
			ruzerev::BadArgumentError
		) ;
	}
	for( std::vector< std::string > const& command: {
		with( with_test, malformed ),
		with( { "-data", "g.gen", "s.sample", "-method", "newml", "-bayesian", "1", "-pheno", "p", "-prior_sd", "1", "1" }, malformed ),
	} ) {
		SCOPED_TRACE( ::testing::PrintToString( command ) ) ;
		core::parameters params ;
		EXPECT_EQ( process( params, command ).halt_code, 1 ) ;
		EXPECT_TRUE( params.priors.empty() ) ;
	}
}

// Values of the likelihood-based test that need no data to be refused are
// refused by the settings, with the error the test's set-up raised for them,
// so that the entry point reports them before any input is opened; the same
// values are left alone where no likelihood-based fit reads them.
TEST( SettingsProcessing, LikelihoodBasedTestValuesThatNeedNoDataAreRefusedHere ) {
	std::vector< std::string > const newml = { "-data", "g.gen", "s.sample", "-method", "newml", "-pheno", "p" } ;
	std::string const haploid = "haploid_genotype_coding=\"both\", expected \"hom\", \"het\" or \"guess\"." ;
	struct Refused {
		std::vector< std::string > command ;
		std::string function ;
		std::string arguments ;
		std::string message ;
		std::string report ;
	} const refused[] = {
		{ with( newml, { "-frequentist", "1", "-haploid_genotype_coding", "both" } ), "parameters::process_options()", haploid, "",
			"In argument(s) " + haploid + " to function parameters::process_options()" },
		{ with( newml, { "-bayesian", "1" } ), "parameters::process_options()", "-prior_sd",
			"You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)",
			"In argument(s) -prior_sd to function parameters::process_options(): You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)" },
	} ;
	for( Refused const& c: refused ) {
		SCOPED_TRACE( ::testing::PrintToString( c.command ) ) ;
		core::parameters params ;
		std::exception_ptr failure ;
		try {
			process( params, c.command ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			EXPECT_EQ( e.get_arguments(), c.arguments ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
			failure = std::current_exception() ;
		}
		// What the entry point makes of it: the message, the usage hint and
		// status -1.
		ASSERT_TRUE( failure ) ;
		CapturedStdout captured ;
		EXPECT_EQ( core::report_failure( params, failure ), -1 ) ;
		EXPECT_EQ(
			captured.str(),
			"!! Error (ruzerev::BadArgumentError): " + c.report + "\nRun \"$ taliven -help\" for usage information.\n"
		) ;
	}
	for( std::vector< std::string > const& command: {
		// No likelihood-based fit: the coding is not read.
		with( with_test, { "-haploid_genotype_coding", "both" } ),
		with( newml, { "-frequentist", "1", "-haploid_genotype_coding", "het" } ),
		with( newml, { "-frequentist", "1", "-haploid_genotype_coding", "guess" } ),
		with( newml, { "-bayesian", "1", "-prior_sd", "1", "0.2" } ),
		// The frequentist model is the one fitted: no prior needed.
		with( newml, { "-frequentist", "1", "-bayesian", "1" } ),
		{ "-data", "g.gen", "s.sample", "-method", "ml", "-pheno", "p", "-bayesian", "1" },
	} ) {
		SCOPED_TRACE( ::testing::PrintToString( command ) ) ;
		core::parameters params ;
		EXPECT_EQ( process( params, command ).halt_code, 1 ) ;
	}
}

// ---- Selections that the command line alone shows to be wrong ----

TEST( SettingsProcessing, RangesAreReadEachOnceAndMalformedOnesReported ) {
	struct Case { std::string text ; std::string ranges ; std::string message ; } const cases[] = {
		{ "", "", "" },
		{ "1:100-200", "1:100-200;", "" },
		{ " 2:5-6\t1:100-200\n1:100-200 ", "1:100-200;2:5-6;", "" },
		{ "100-200", "100-200;", "" },
		{ "X:-200 X:100-", "X:-200;X:100-;", "" },
		{ "1:100", "", "!! ERROR: The range specification \"1:100\" is malformed.\n" },
		{ "1:2:3", "", "!! ERROR: The range specification \"1:2:3\" is malformed.\n" },
		{ "1:5-6 1:200-100", "", "!! ERROR: The range specification \"1:200-100\" is malformed.\n" },
		{ "1:x-200", "", "!! ERROR: The range specification \"1:x-200\" is malformed.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.text ) ;
		core::parameters params ;
		CapturedStdout captured ;
		if( c.message.empty() ) {
			EXPECT_EQ( ranges_text( core::parameters::parse_position_ranges( c.text, params.ostream_tee ) ), c.ranges ) ;
		} else if( c.text == "1:x-200" ) {
			EXPECT_THROW( core::parameters::parse_position_ranges( c.text, params.ostream_tee ), ruzerev::string_utils::StringConversionError ) ;
		} else {
			EXPECT_THROW( core::parameters::parse_position_ranges( c.text, params.ostream_tee ), ruzerev::BadArgumentError ) ;
		}
		EXPECT_EQ( captured.str(), c.message ) ;
	}
}

// A position written whole but past the largest a position can be is too
// large, not malformed: the message says so and names the largest, after
// the line every refused range gets.
TEST( SettingsProcessing, RangePositionsTooLargeAreNamed ) {
	std::string const largest = "4294967295" ;
	struct Case { std::string text ; std::string position ; } const cases[] = {
		{ "01:1000-1000000000000", "1000000000000" },
		{ "01:1000-4294967296", "4294967296" },
		{ "4294967296-", "4294967296" },
		{ "X:99999999999999999999999-", "99999999999999999999999" },
		{ "2:5-6 1:04294967296-04294967297", "04294967296" },
		// Not a whole number: malformed, as before.
		{ "1:-5-10", "" },
		{ "1:1e12-2e12", "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.text ) ;
		core::parameters params ;
		CapturedStdout captured ;
		std::string message ;
		try {
			core::parameters::parse_position_ranges( c.text, params.ostream_tee ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( ruzerev::string_utils::StringConversionError const& e ) {
			message = e.get_message() ;
		}
		std::string const piece = c.text.substr( c.text.rfind( ' ' ) == std::string::npos ? 0 : c.text.rfind( ' ' ) + 1 ) ;
		EXPECT_EQ( captured.str(), "!! ERROR: The range specification \"" + piece + "\" is malformed.\n" ) ;
		if( c.position.empty() ) {
			EXPECT_EQ( message.find( "too large" ), std::string::npos ) << message ;
		} else {
			EXPECT_EQ( message,
				"the range \"" + piece + "\" given to -range has the position " + c.position + ", which is too large: the largest position allowed is "
				+ largest + " (leave the end out, as in 1:100000-, for a range to the end of the chromosome)" ) ;
		}
	}
	// The largest position itself is a position.
	core::parameters params ;
	EXPECT_EQ( ranges_text( core::parameters::parse_position_ranges( "1:4294967295-4294967295", params.ostream_tee ) ), "1:4294967295-;" ) ;
}

// Every list option of the program's table whose empty list cannot be meant
// is refused when given no value (an empty shell variable), before anything
// else; the lists whose empty form means what their absence means act as
// absent. (-data given none is missing.)
TEST( SettingsProcessing, ListsThatSelectAreRefusedWithoutValues ) {
	for( std::string const option: {
		"-range", "-snpid", "-include_samples", "-exclude_samples", "-cov_names", "-condition_on",
		"-interaction", "-frequentist", "-bayesian", "-mpheno", "-mean_bf"
	} ) {
		SCOPED_TRACE( option ) ;
		std::vector< std::string > const base = { "-data", "g.gen", "s.sample", "-method", "ml", "-pheno", "p" } ;
		for( auto const& arguments: {
			with( base, { option } ),
			with( { "-data", "g.gen", "s.sample", option }, { "-method", "ml", "-pheno", "p" } ),
			with( base, { option, "" } ),
			with( base, { option, " ", "-hwe" } )
		} ) {
			core::parameters params ;
			try {
				process( params, arguments ) ;
				ADD_FAILURE() << "no error for " << ::testing::PrintToString( arguments ) ;
			}
			catch( ruvuzezezo::OptionParseException const& e ) {
				EXPECT_EQ( e.get_option(), option ) ;
				EXPECT_EQ( e.get_message().find( "Option \"" + option + "\" takes one or more values; got " ), 0u ) << e.get_message() ;
			}
			catch( ruvuzezezo::OptionProcessingException const& e ) {
				ADD_FAILURE() << e.get_option() << ": " << e.get_message() << " for " << ::testing::PrintToString( arguments ) ;
			}
		}
	}
	for( std::string const option: { "-prior_sd", "-prior_mean", "-prior" } ) {
		SCOPED_TRACE( option ) ;
		core::parameters params ;
		Outcome const outcome = process( params, with( with_test, { option } ) ) ;
		EXPECT_EQ( outcome.halt_code, 1 ) ;
		EXPECT_TRUE( params.prior_sd.empty() && params.prior_mean.empty() ) ;
	}
}

// A malformed -range and a sample condition not of the form are refused
// while the command line is processed (the files named do not exist), with
// the error's own text; the entry point adds the usage hint and status -1.
// Whether a condition's column exists is for the sample files to say.
TEST( SettingsProcessing, SelectionsThatNeedNoDataAreRefusedHere ) {
	std::string const form = " is not of the form <column>=<value> or <column>!=<value> (for example sex=F)" ;
	std::string const range_form = " is not of the form <chromosome>:<start>-<end> (for example 1:100000-130000), with whole-number positions" ;
	struct Refused {
		std::vector< std::string > options ;
		std::string function ;
		std::string arguments ;
		std::string message ;
		std::string screen ;
	} const refused[] = {
		// A range of the wrong shape says the shape it takes.
		{ { "-range", "1:1500-2500", "1:100" }, "ruzerev::GenomePositionRange::parse", "spec=\"1:100\"",
			"the range \"1:100\" given to -range" + range_form,
			"!! ERROR: The range specification \"1:100\" is malformed.\n"
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"1:100\" to function ruzerev::GenomePositionRange::parse:"
			" the range \"1:100\" given to -range" + range_form + "\n" },
		{ { "-range", "01:130000-100000" }, "ruzerev::GenomePositionRange::GenomePositionRange( start, end )", "start, end",
			"the range ends at position 100000, before its start at 130000: write the smaller position first",
			"!! ERROR: The range specification \"01:130000-100000\" is malformed.\n"
			"!! Error (ruzerev::BadArgumentError): In argument(s) start, end to function ruzerev::GenomePositionRange::GenomePositionRange( start, end ):"
			" the range ends at position 100000, before its start at 130000: write the smaller position first\n" },
		{ { "-include_samples_where", "grp=1", "-include_samples_where", "a=b=c" }, "ruzerev::SampleFilter::create()", "spec=\"a=b=c\"",
			"the condition \"a=b=c\" given to -include_samples_where" + form,
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"a=b=c\" to function ruzerev::SampleFilter::create():"
			" the condition \"a=b=c\" given to -include_samples_where" + form + "\n" },
		{ { "-exclude_samples_where", "sex" }, "ruzerev::SampleFilter::create()", "spec=\"sex\"",
			"the condition \"sex\" given to -exclude_samples_where" + form,
			"!! Error (ruzerev::BadArgumentError): In argument(s) spec=\"sex\" to function ruzerev::SampleFilter::create():"
			" the condition \"sex\" given to -exclude_samples_where" + form + "\n" },
	} ;
	for( Refused const& c: refused ) {
		SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
		core::parameters params ;
		std::exception_ptr failure ;
		CapturedStdout captured ;
		try {
			call_process( params, with( valid, c.options ) ) ;
			ADD_FAILURE() << "no error" ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			EXPECT_EQ( e.get_arguments(), c.arguments ) ;
			EXPECT_EQ( e.get_message(), c.message ) ;
			failure = std::current_exception() ;
		}
		ASSERT_TRUE( failure ) ;
		EXPECT_EQ( core::report_failure( params, failure ), -1 ) ;
		EXPECT_EQ( captured.str(), c.screen + "Run \"$ taliven -help\" for usage information.\n" ) ;
	}
	// Conditions of the form pass, whatever columns they name.
	for( std::string const condition: { "sex=F", "grp != 1", "age!=NA", "x='a b'" } ) {
		SCOPED_TRACE( condition ) ;
		core::parameters params ;
		EXPECT_EQ( process( params, with( valid, { "-exclude_samples_where", condition } ) ).halt_code, 1 ) ;
		EXPECT_EQ( params.exclude_samples_where, std::vector< std::string >{ condition } ) ;
	}
}
