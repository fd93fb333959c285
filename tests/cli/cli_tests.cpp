// End-to-end checks of the taliven executable's command line: the help text,
// the parameter specification and the reports of option errors, as a user sees
// them. Whole outputs are compared with the files in expected/ after masking
// what changes between builds and runs (version, revision, time stamps); set
// TALIVEN_REGENERATE_EXPECTED=1 to rewrite those files from the current
// program, then review the difference before keeping it.

// GCC 12 warns falsely of uninitialised members inside <regex> when the
// tests are built with the sanitizers.
#if defined( __GNUC__ ) && !defined( __clang__ )
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	// Replaces what legitimately differs between builds and runs.
	std::string mask( std::string text ) {
		text = mask_times( text, "<TIME>" ) ;
		text = std::regex_replace( text, std::regex( "\\(revision [^)\n]*\\)" ), "(revision <REVISION>)" ) ;
		std::string const version = TALIVEN_VERSION ;
		for( std::size_t pos = text.find( version ); pos != std::string::npos; pos = text.find( version, pos ) ) {
			text.replace( pos, version.size(), "<VERSION>" ) ;
			pos += 9 ;
		}
		return text ;
	}

	void expect_matches_file( std::string const& text, std::string const& name ) {
		std::string const path = std::string( TALIVEN_CLI_EXPECTED_DIR ) + "/" + name ;
		std::string const masked = mask( text ) ;
		char const* regenerate = std::getenv( "TALIVEN_REGENERATE_EXPECTED" ) ;
		if( regenerate && std::string( regenerate ) == "1" ) {
			std::ofstream( path, std::ios::binary ) << masked ;
		}
		EXPECT_EQ( masked, read_file( path ) ) << "compared with " << path ;
	}

	std::string const groups[] = {
		"INPUT OPTIONS",
		"OUTPUT OPTIONS",
		"EXCLUSION OPTIONS",
		"ASSOCIATION TESTS",
		"SPECIFY COVARIATES TO CONDITION ON IN ASSOCIATION TEST",
		"SPECIFY SNPS TO CONDITION ON IN ASSOCIATION TEST",
		"BAYESIAN BINARY TRAIT MODEL PRIORS",
		"BAYESIAN QUANTITATIVE TRAIT MODEL PRIORS",
		"BAYESIAN MODEL AVERAGING OPTION",
		"OTHER OPTIONS",
		"HIDDEN OPTIONS"
	} ;
}

// Whole outputs, status and silence on standard error.
TEST( TalivenCommandLine, OutputsMatchTheExpectedFiles ) {
	struct Case {
		std::vector< std::string > arguments ;
		int status ;
		char const* expected ;
	} const cases[] = {
		{ { "-help" }, 0, "help.txt" },
		{ { "-h" }, 0, "help.txt" },
		{ { "--help" }, 0, "help.txt" },
		// Help wins over unrecognised words anywhere around it.
		{ { "-x", "-help", "-y" }, 0, "help.txt" },
		{ { "-x", "-h" }, 0, "help.txt" },
		{ { "-print_parameter_spec" }, 0, "spec.txt" },
		{ { "-x" }, 255, "unrecognised.txt" },
		{ { "-data", "g.gen", "s.sample", "-hwe", "yes", "-x" }, 255, "unrecognised_several.txt" },
		{ { "-o", "x" }, 255, "data_missing.txt" },
		{ { "-data", "-o", "x" }, 255, "data_missing.txt" },
		{ { "-data", "g.gen", "s.sample", "-o", "x", "-odb", "y" }, 255, "o_and_odb.txt" },
		{ { "-data", "g.gen", "s.sample", "-frequentist", "1" }, 255, "frequentist_without_method.txt" },
		{ { "-data", "g.gen", "s.sample", "-summary_stats_only", "-cov_all" }, 255, "summary_stats_with_covariates.txt" },
		{ { "-data", "g.gen", "s.sample", "-prior_add", "0", "1", "0" }, 255, "too_few_values.txt" },
		{ { "-data", "g.gen", "s.sample", "-o", "x", "-o", "y" }, 255, "o_twice.txt" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.expected ) ;
		Result const result = run_taliven( c.arguments ) ;
		EXPECT_EQ( result.status, c.status ) ;
		EXPECT_EQ( result.err, "" ) ;
		expect_matches_file( result.out, c.expected ) ;
	}
}

TEST( TalivenCommandLine, UnrecognisedOptionReport ) {
	Result const result = run_taliven( { "-x" } ) ;
	EXPECT_EQ( result.status, 255 ) ;
	EXPECT_EQ(
		result.out,
		"!! Error (OptionProcessingException): The following options were not recognised: -x.\n"
		"Run \"taliven -help\" for usage information.\n"
	) ;
}

TEST( TalivenCommandLine, ParameterSpecificationListsEveryOptionInByteOrder ) {
	Result const result = run_taliven( { "-print_parameter_spec" } ) ;
	ASSERT_EQ( result.status, 0 ) ;
	std::vector< std::string > const lines = split( result.out, '\n' ) ;
	ASSERT_GE( lines.size(), 2u ) ;
	EXPECT_EQ( lines.front(), "{" ) ;
	EXPECT_EQ( lines.back(), "}" ) ;
	EXPECT_EQ( result.out.back(), '\n' ) ;

	std::regex const name_line( "^  \"(-[^\"]+)\": \\{$" ) ;
	std::smatch match ;
	std::vector< std::string > names ;
	std::string current ;
	int required = 0, not_required = 0 ;
	for( std::string const& line: lines ) {
		if( std::regex_match( line, match, name_line ) ) {
			names.push_back( match[1] ) ;
			current = match[1] ;
		} else if( line == "    \"is_required\": 1," ) {
			EXPECT_EQ( current, "-data" ) ;
			++required ;
		} else if( line == "    \"is_required\": 0," ) {
			EXPECT_NE( current, "-data" ) ;
			++not_required ;
		} else if( line == "    \"values_per_use\": \"untilNextOption\"," && current == "-data" ) {
			++required ;
		} else if( current == "-prior_add" && line.find( "\"default\"" ) != std::string::npos ) {
			EXPECT_EQ( line, "    \"default\": [ \"0\", \"1\", \"0\", \"0.2\" ]" ) ;
		} else if( current == "-table_name" && line.find( "\"description\"" ) != std::string::npos ) {
			// The line break of the description shows as backslash and n.
			EXPECT_NE( line.find( "such as\\n$ sqlite3" ), std::string::npos ) << line ;
		}
	}
	EXPECT_EQ( required, 2 ) ;
	EXPECT_EQ( not_required, 79 ) ;
	ASSERT_EQ( names.size(), 80u ) ;
	EXPECT_EQ( names.front(), "-analysis_description" ) ;
	EXPECT_EQ( names.back(), "-use_raw_phenotypes" ) ;
	for( std::size_t i = 1; i < names.size(); ++i ) {
		// std::string compares byte-wise: upper case before lower case.
		EXPECT_LT( names[i-1], names[i] ) ;
	}
	auto const position = [&names]( std::string const& name ) {
		return std::find( names.begin(), names.end(), name ) - names.begin() ;
	} ;
	EXPECT_LT( position( "-prior_mqt_Q" ), position( "-prior_mqt_c" ) ) ;
	// No banner.
	EXPECT_EQ( result.out.find( "Welcome" ), std::string::npos ) ;
}

TEST( TalivenCommandLine, HelpLayout ) {
	Result const result = run_taliven( { "-help" } ) ;
	ASSERT_EQ( result.status, 0 ) ;
	std::vector< std::string > const lines = split( result.out, '\n' ) ;
	ASSERT_GE( lines.size(), 8u ) ;
	std::string const welcome = "Welcome to TALIVEN v" TALIVEN_VERSION " (revision " ;
	EXPECT_EQ( lines[0].substr( 0, welcome.size() ), welcome ) ;

	std::size_t i = 1 ;
	while( i < lines.size() && lines[i] != "Usage: taliven <options>" ) {
		++i ;
	}
	ASSERT_LT( i + 2, lines.size() ) ;
	EXPECT_EQ( lines[i+1], "" ) ;
	EXPECT_EQ( lines[i+2], "OPTIONS:" ) ;

	std::string const blanks( 38, ' ' ) ;
	std::regex const option_line( "^ +(-[A-Za-z0-9_]+)(( <[a-z]>)*| <a> <b>\\.\\.\\.): (.*)$" ) ;
	std::smatch match ;
	std::vector< std::string > seen_groups ;
	std::vector< std::string > group_options ;
	std::set< std::string > listed ;
	for( i += 3; i < lines.size(); ++i ) {
		std::string const& line = lines[i] ;
		if( !line.empty() && line.back() == ':' && line[0] != ' ' ) {
			seen_groups.push_back( line.substr( 0, line.size() - 1 ) ) ;
			group_options.clear() ;
		} else if( line.compare( 0, 38, blanks ) == 0 ) {
			// A continuation line of a description: indented exactly to the
			// description column.
			EXPECT_NE( line[38], ' ' ) << line ;
		} else if( std::regex_match( line, match, option_line ) ) {
			// The description starts in column 39 on every option line.
			EXPECT_EQ( line.find( ": " ), 36u ) << line ;
			std::string const name = match[1] ;
			if( !group_options.empty() ) {
				EXPECT_LT( group_options.back(), name ) ;
			}
			group_options.push_back( name ) ;
			listed.insert( name ) ;
			if( name == "-data" ) {
				EXPECT_EQ( line.size(), 120u ) ;
				EXPECT_EQ( line.substr( line.size() - 13 ), "detection of " ) ;
				ASSERT_LT( i + 1, lines.size() ) ;
				EXPECT_EQ( lines[i+1], blanks + ".gz files." ) ;
			} else if( name == "-o" ) {
				EXPECT_EQ( line, std::string( 30, ' ' ) + "-o <a>: name of output file." ) ;
			}
		} else {
			EXPECT_EQ( line, "" ) ;
		}
	}
	EXPECT_EQ( seen_groups, std::vector< std::string >( std::begin( groups ), std::end( groups ) ) ) ;
	for( std::string const hidden: { "-mpheno", "-prior", "-debugxq", "-debugxq2", "-print_samples", "-info_limit", "-onechunk", "-singular_value_limit" } ) {
		EXPECT_EQ( listed.count( hidden ), 0u ) << hidden ;
	}
	EXPECT_EQ( listed.size(), 72u ) ;
	// The hidden-options group still lists its three visible members.
	for( std::string const visible: { "-minimum_predictor_count", "-no_clobber", "-tolerance" } ) {
		EXPECT_EQ( listed.count( visible ), 1u ) << visible ;
	}
}

// The hint names the program as it was invoked.
TEST( TalivenCommandLine, OptionErrorReportsEndWithTheUsageHint ) {
	std::string const program = "taliven" ;
	Result const exclusive = run_taliven( { "-data", "g", "s", "-odb", "y", "-o", "x" } ) ;
	EXPECT_EQ( exclusive.status, 255 ) ;
	EXPECT_EQ(
		exclusive.out,
		"!! Error (OptionProcessorMutuallyExclusiveOptionsSuppliedException):\n"
		"Options \"-o\" and \"-odb\" cannot be supplied at the same time.\n"
		"Run \"$ " + program + " -help\" for usage information.\n"
	) ;
	Result const implied = run_taliven( { "-data", "g", "s", "-frequentist", "1" } ) ;
	EXPECT_EQ( implied.status, 255 ) ;
	EXPECT_EQ(
		implied.out,
		"!! Error (OptionProcessorImpliedOptionNotSuppliedException):\n"
		"When using option \"-frequentist\", option \"-method\" must also be supplied.\n"
		"Run \"$ " + program + " -help\" for usage information.\n"
	) ;
}

namespace {
	// A fresh directory that is removed with what it holds.
	struct TemporaryDirectory {
		TemporaryDirectory() {
			char const* dir = std::getenv( "TMPDIR" ) ;
			m_path = std::string( dir ? dir : "/tmp" ) + "/taliven_cli_dir_XXXXXX" ;
			if( !::mkdtemp( &m_path[0] ) ) {
				throw std::runtime_error( "cannot create a temporary directory" ) ;
			}
		}
		~TemporaryDirectory() {
			std::string const command = "rm -rf '" + m_path + "'" ;
			if( std::system( command.c_str() ) != 0 ) {}
		}
		std::string path( std::string const& name ) const { return m_path + "/" + name ; }
	private:
		std::string m_path ;
	} ;

	// The first line_count lines of the text (each with its line end).
	std::string first_lines( std::string const& text, std::size_t line_count ) {
		std::size_t end = 0 ;
		for( std::size_t i = 0; i < line_count && end != std::string::npos; ++i ) {
			end = text.find( '\n', end ) ;
			if( end != std::string::npos ) {
				++end ;
			}
		}
		return end == std::string::npos ? text : text.substr( 0, end ) ;
	}
}

// Settings errors that end the run before the banner: the one line, nothing
// else, and status 255.
TEST( TalivenCommandLine, SettingsErrorsEndTheRunWithTheirLine ) {
	std::vector< std::string > phenotypes = { "-mpheno" } ;
	for( int i = 0; i < 26; ++i ) {
		phenotypes.push_back( "q" + std::to_string( i ) ) ;
	}
	std::vector< std::string > too_many = { "-data", "g", "s", "-bayesian", "1", "-method", "ml" } ;
	too_many.insert( too_many.end(), phenotypes.begin(), phenotypes.end() ) ;
	std::string const program = "taliven" ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string out ;
	} const cases[] = {
		{ { "-data", "a.gen", "-o", "x" }, "ERROR: -data must be supplied an even number of values.\n" },
		{ { "-data", "a.gen", "a.sample", "-summary_stats_only", "-log", "/no/such/dir/l" }, "ERROR : cannot write the log file \"/no/such/dir/l\" (-log): the folder \"/no/such/dir\" does not exist.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ML", "-pheno", "p" }, "\"ML\" is not a valid method.  Options are: score, em, ml, newml, expected, or threshold.\n" },
		{ { "-data", "g", "s", "-o", "x" }, "ERROR : you must specify either a frequentist or bayesian test to perform, or the -summary_stats_only option.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml" }, "ERROR : you need to specify at least one phenotype to test using the -pheno or -mpheno options.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml", "-pheno", "p", "-mpheno", "a", "b" }, "ERROR : you cannot use both the -pheno and -mpheno flags at the same time.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml", "-mpheno", "a" }, "ERROR : you have selected only one phenotype with the -mpheno option. In this case you should use the -pheno option. The -mpheno option is for at least 2 quantitative phenotypes.\n" },
		{ too_many, "ERROR :  there is currently an upper limit of 25 quantitative phenotypes when using the -mpheno option. If this is a problem for you ask the developers.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml", "-pheno", "p", "-condition_on", "gen" }, "COMPUTER SAYS NO!!!!! When using -condition_on, specify an rsid, snpid or position before any dosages to condition on.\n" },
		// Reported by the entry point.
		{ { "-data", "g", "s", "-bayesian", "1", "-method", "ml", "-pheno", "p", "-mean_bf", "0.5" },
			"!! Error (OptionProcessingException): the value \"0.5\" of option -mean_bf is not a whole number.\nRun \"" + program + " -help\" for usage information.\n" },
		{ { "-data", "g", "s", "-bayesian", "1", "-method", "ml", "-pheno", "p", "-mean_bf", "1", "1" },
			"!! Error (OptionProcessingException): You need to give exactly one prior weight for each Bayesian model you have chosen to fit.\nRun \"" + program + " -help\" for usage information.\n" },
		{ { "-data", "g", "s", "-frequentist", "dominant", "-method", "ml", "-pheno", "p" },
			"!! Error (OptionProcessingException): Frequentist models must be 1 (or 'add'), 2 (or 'dom'), 3 (or 'rec'), 4 (or 'gen'), 5 (or 'het'), or 6 (or 'het+hom')..\nRun \"" + program + " -help\" for usage information.\n" },
		{ { "-data", "g", "s", "-frequentist", "1", "-method", "ml", "-pheno", "p", "-condition_on", "chr=1" },
			"!! Error (ruzerev::BadArgumentError): In argument(s) test_spec = \"chr=1\" to function ruzerev::create_matcher()\n"
			"Run \"$ " + program + " -help\" for usage information.\n" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		Result const result = run_taliven( c.arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, c.out ) ;
		EXPECT_EQ( result.err, "" ) ;
	}
}

TEST( TalivenCommandLine, NoClobberRefusesAnExistingOutputAndSucceeds ) {
	TemporaryDirectory dir ;
	std::string const output = dir.path( "out.txt" ) ;
	std::ofstream( output ) << "earlier results\n" ;
	for( std::string const option: { "-o", "-odb" } ) {
		Result const result = run_taliven( { "-data", "a.gen", "a.sample", "-summary_stats_only", option, output, "-no_clobber" } ) ;
		EXPECT_EQ( result.status, 0 ) ;
		EXPECT_EQ( result.out, "!! -no_clobber was specified and the output file \"" + output + "\" exists.  I will not overwrite.\n" ) ;
		EXPECT_EQ( result.err, "" ) ;
	}
	EXPECT_EQ( read_file( output ), "earlier results\n" ) ;
}

// The banner and settings summary, compared line for line with the expected
// files. What follows them belongs to the analysis and is not compared here.
TEST( TalivenCommandLine, BannerAndSettingsSummary ) {
	TemporaryDirectory dir ;
	std::string const output = dir.path( "out.txt" ) ;
	struct Case {
		std::vector< std::string > arguments ;
		std::size_t lines ;
		char const* expected ;
	} const cases[] = {
		{ { "-data", "a.gen", "a.sample", "-summary_stats_only", "-o", output }, 12, "summary_stats_only_summary.txt" },
		{ { "-data", "a.gen", "a.sample", "b#.gen", "b.sample", "-frequentist", "add", "Het", "-method", "expected", "-pheno", "p", "-o", output }, 12, "method_expected_summary.txt" },
		{ { "-data", "a.gen", "a.sample", "-frequentist", "1", "-bayesian", "rec", "2", "-mean_bf", "3", "1", "-method", "ml", "-pheno", "p", "-cov_all", "-o", output }, 15, "cov_all_summary.txt" },
		{ { "-data", "a.gen", "a.sample", "-bayesian", "2", "-method", "threshold", "-cov_names", "age", "pc1", "-o", output, "-mpheno", "a", "b" }, 14, "mpheno_cov_names_summary.txt" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.expected ) ;
		Result const result = run_taliven( c.arguments ) ;
		expect_matches_file( first_lines( result.out, c.lines ), c.expected ) ;
	}
}

// With -log the log file holds the same bytes as the screen, from the first
// line on (here a warning, then the banner and summary, then the analysis).
TEST( TalivenCommandLine, LogFileHoldsWhatTheScreenShows ) {
	TemporaryDirectory dir ;
	std::string const log = dir.path( "run.log" ) ;
	Result const result = run_taliven( {
		"-data", "a.gen", "a.sample", "-frequentist", "1", "-bayesian", "1", "-method", "threshold",
		"-mpheno", "a", "b", "-o", dir.path( "out.txt" ), "-log", log
	} ) ;
	EXPECT_NE( result.out.find( "WARNING : you can't currently do frequentist tests" ), std::string::npos ) << result.out ;
	EXPECT_NE( result.out.find( "Welcome to TALIVEN v" ), std::string::npos ) << result.out ;
	EXPECT_EQ( read_file( log ), result.out ) ;

	// A settings error after the log is open reaches it too.
	Result const failed = run_taliven( { "-data", "a.gen", "-log", log } ) ;
	EXPECT_EQ( failed.status, 255 ) ;
	EXPECT_EQ( read_file( log ), "ERROR: -data must be supplied an even number of values.\n" ) ;
}

// ---- Help, no arguments, option values, results on standard output ----

// A run without arguments analyses nothing, so it does not succeed: it prints
// a short usage that says what a run needs and where the full list is.
TEST( TalivenCommandLine, NoArgumentsPrintAShortUsageAndFail ) {
	Result const result = run_taliven( {} ) ;
	EXPECT_EQ( result.status, 255 ) ;
	EXPECT_EQ( result.err, "" ) ;
	std::string const out = mask( result.out ) ;
	std::string const usage =
		"\nUsage: taliven <options>\n"
		"\nA run needs at least:\n"
		"  -data <genotype file> <sample file>      (a pair for each cohort)\n"
		"  -o <results file> or -odb <database file>\n"
		"  -summary_stats_only, or tests: -frequentist or -bayesian, with -method and -pheno\n"
		"For example:\n"
		"  taliven -data study.gen study.sample -summary_stats_only -o results.txt\n"
		"\nRun \"taliven -help\" for the list of options.\n" ;
	EXPECT_EQ( out, "Welcome to TALIVEN v<VERSION> (revision <REVISION>)\n\n\n" + usage ) ;
}

namespace {
	// Three variants of four samples, a binary phenotype and a covariate.
	std::string const gen_file =
		"01 v1 rs1 1000 A G 1 0 0 0 1 0 0 0 1 0.9 0.1 0\n"
		"01 v2 rs2 2000 C T 0 1 0 0 1 0 1 0 0 0 0 1\n"
		"01 v3 rs3 3000 A T 0.2 0.8 0 1 0 0 0 0.5 0.5 1 0 0\n" ;
	std::string const sample_file =
		"ID_1 ID_2 missing age status\n"
		"0 0 0 C B\n"
		"s1 s1 0 30 0\n"
		"s2 s2 0 41 1\n"
		"s3 s3 0 52 0\n"
		"s4 s4 0 63 1\n" ;
}

// Values a number option cannot take are refused by name, before any file
// is read (the data named here do not exist) and before the banner: the
// report, status 255, and no results file.
TEST( TalivenCommandLine, OptionValuesAreRefusedByNameBeforeAnythingIsRead ) {
	std::string const hint = "Run \"taliven -help\" for usage information.\n" ;
	std::string const label = "!! Error (OptionProcessingException): " ;
	struct Case {
		std::vector< std::string > more ;
		std::string message ;
	} const cases[] = {
		{ { "-summary_stats_only", "-chunk", "abc" }, "the value \"abc\" of option -chunk is not a whole number." },
		{ { "-summary_stats_only", "-chunk", "0" }, "the value \"0\" of option -chunk is out of range: it must be a whole number of at least 1." },
		{ { "-summary_stats_only", "-tolerance", "x" }, "the value \"x\" of option -tolerance is not a number." },
		{ { "-summary_stats_only", "-prior_add", "0", "1", "abc", "0.2" }, "the value \"abc\" of option -prior_add is not a number." },
		{ { "-frequentist", "1", "-method", "em", "-pheno", "status", "-tolerance", "-1" },
			"the value \"-1\" of option -tolerance is out of range: it must be a number above 0." },
		{ { "-frequentist", "1", "-method", "ml", "-pheno", "status", "-tolerance", "nan" },
			"the value \"nan\" of option -tolerance is not a number." },
		{ { "-frequentist", "1", "-method", "em", "-pheno", "status", "-max_iterations", "-5" },
			"the value \"-5\" of option -max_iterations is out of range: it must be a whole number of at least 1." },
		{ { "-frequentist", "1", "-method", "newml", "-pheno", "status", "-max_iterations", "0" },
			"the value \"0\" of option -max_iterations is out of range: it must be a whole number of at least 1." },
		{ { "-bayesian", "1", "-method", "ml", "-pheno", "status", "-prior_add", "0", "1", "0", "0" },
			"the value \"0\" of option -prior_add is out of range: the 2nd and 4th values are standard deviations, which must be above 0." },
		{ { "-bayesian", "1", "-method", "ml", "-pheno", "status", "-t_prior", "-t_df", "-3" },
			"the value \"-3\" of option -t_df is out of range: it must be a number above 0." }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.more ) ) ;
		TempDir dir ;
		std::vector< std::string > arguments = { "-data", "absent.gen", "absent.sample", "-o", "out.txt" } ;
		arguments.insert( arguments.end(), c.more.begin(), c.more.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, label + c.message + "\n" + hint ) ;
		EXPECT_EQ( result.err, "" ) ;
		EXPECT_FALSE( std::ifstream( dir.path( "out.txt" ) ).good() ) ;
	}
}

// With -o - standard output holds the results alone, byte for byte what the
// same run writes to a results file (of the same delimiter); every message
// goes to standard error.
TEST( TalivenCommandLine, ResultsOnStandardOutputAreTheResultsAlone ) {
	TempDir dir ;
	dir.write( "g.gen", gen_file ) ;
	dir.write( "s.sample", sample_file ) ;
	std::vector< std::string > const arguments = { "-data", "g.gen", "s.sample", "-frequentist", "1", "-method", "ml", "-pheno", "status", "-hwe", "-printids" } ;
	std::vector< std::string > to_stdout = arguments ;
	to_stdout.insert( to_stdout.end(), { "-o", "-", "-log", "run.log" } ) ;
	Result const piped = run_taliven( dir, to_stdout ) ;
	ASSERT_EQ( piped.status, 0 ) << piped.err ;
	std::vector< std::string > to_file = arguments ;
	to_file.insert( to_file.end(), { "-o", "r.tsv" } ) ;
	Result const filed = run_taliven( dir, to_file ) ;
	ASSERT_EQ( filed.status, 0 ) << filed.out ;

	// The file run's messages are the piped run's, on the other stream; the
	// log has them too.
	EXPECT_EQ( mask_times( piped.err ), mask_times( filed.out ) ) ;
	EXPECT_EQ( piped.err, read_file( dir.path( "run.log" ) ) ) ;
	EXPECT_NE( piped.err.find( "Welcome to TALIVEN v" ), std::string::npos ) ;
	EXPECT_EQ( filed.err, "" ) ;

	std::string expected = mask_times( read_file( dir.path( "r.tsv" ) ) ) ;
	// The options recorded in the header name the output as given.
	ASSERT_TRUE( replace_once( &expected, "-o r.tsv", "-o -" ) ) ;
	// -log is recorded too.
	std::string const piped_out = mask_times( piped.out ) ;
	std::string without_log = piped_out ;
	ASSERT_TRUE( remove_once( &without_log, "#   -log run.log (user-supplied)\n" ) ) << piped_out ;
	EXPECT_EQ( without_log, expected ) ;

	// Parsed on its own: comments, a header, one row per variant of as many
	// fields, and the completion line last.
	std::vector< std::string > const lines = split( piped.out, '\n' ) ;
	ASSERT_FALSE( lines.empty() ) ;
	EXPECT_EQ( lines.back().rfind( "# Completed successfully at ", 0 ), 0u ) << lines.back() ;
	CsvTable const table = read_csv_table( piped.out, '\t' ) ;
	ASSERT_EQ( table.rows.size(), 3u ) ;
	for( std::string const rsid: { "rs1", "rs2", "rs3" } ) {
		CsvTable::Row const* row = table.find( "rsid", rsid ) ;
		ASSERT_NE( row, nullptr ) << rsid ;
		EXPECT_FALSE( row->at( "cohort_1_hwe" ).empty() ) << rsid ;
	}
	for( std::string const& line: lines ) {
		if( !line.empty() && line[0] != '#' ) {
			EXPECT_EQ( split( line, '\t' ).size(), table.columns.size() ) << line ;
		}
	}
}

// A run that fails with -o - writes nothing to standard output either:
// option errors, settings errors and data errors all go to standard error.
TEST( TalivenCommandLine, ResultsOnStandardOutputFailuresGoToStandardError ) {
	TempDir dir ;
	dir.write( "g.gen", gen_file ) ;
	dir.write( "s.sample", sample_file ) ;
	struct Case {
		std::vector< std::string > arguments ;
		std::string err_ends_with ;
	} const cases[] = {
		{ { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "-", "-tolerance", "-1" },
			"!! Error (OptionProcessingException): the value \"-1\" of option -tolerance is out of range: it must be a number above 0.\n"
			"Run \"taliven -help\" for usage information.\n" },
		{ { "-data", "g.gen", "s.sample", "-summary_stats_only", "-o", "-", "-odb", "r.db" },
			"Run \"$ taliven -help\" for usage information.\n" },
		{ { "-data", "g.gen", "-summary_stats_only", "-o", "-" }, "ERROR: -data must be supplied an even number of values.\n" },
		{ { "-data", "g.gen", "absent.sample", "-summary_stats_only", "-o", "-" }, "!! Quitting.\n" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		Result const result = run_taliven( dir, c.arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, "" ) ;
		ASSERT_GE( result.err.size(), c.err_ends_with.size() ) << result.err ;
		EXPECT_EQ( result.err.substr( result.err.size() - c.err_ends_with.size() ), c.err_ends_with ) << result.err ;
	}
}

// Under a memory limit, a chunk too large for it either fits (the buffer is
// sized by what is read) or ends the run with the memory message: never a
// crash, an empty message, or results that look complete.
TEST( TalivenCommandLine, RunningOutOfMemoryIsSaidInWords ) {
#if defined( __SANITIZE_ADDRESS__ )
	GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows" ;
#else
	TempDir dir ;
	dir.write( "g.gen", gen_file ) ;
	dir.write( "s.sample", sample_file ) ;
	testing_support::RunOptions options ;
	options.working_directory = dir.path( "" ) ;
	Result const result = testing_support::run_program(
		"/bin/sh",
		{ "-c", "ulimit -v 1000000 && exec \"$0\" \"$@\"", TALIVEN_EXECUTABLE,
			"-data", "g.gen", "s.sample", "-summary_stats_only", "-chunk", "2000000000", "-o", "r.txt" },
		options
	) ;
	EXPECT_EQ( result.err, "" ) ;
	bool const complete = read_file( dir.path( "r.txt" ) ).find( "# Completed successfully" ) != std::string::npos ;
	if( result.status == 0 ) {
		EXPECT_TRUE( complete ) ;
	} else {
		EXPECT_EQ( result.status, 255 ) ;
		std::string const message =
			"!! Error (std::bad_alloc): not enough memory to go on. Try a smaller -chunk (fewer variants held in memory at a time), "
			"or fewer samples (see -include_samples and -exclude_samples).\n" ;
		ASSERT_GE( result.out.size(), message.size() ) << result.out ;
		EXPECT_EQ( result.out.substr( result.out.size() - message.size() ), message ) ;
		EXPECT_FALSE( complete ) ;
	}
#endif
}
