/*
 * Checks the text a settings record prints about itself, byte for byte. Each test fills a fresh
 * record's fields directly, with no command line processed, then prints it while standard output
 * is captured and compares the result with literal text. Most expectations are a shared opening
 * block for one pair of files followed by the lines for the tests, method and covariates. The last
 * test also sends the output to a second stream and compares the two.
 */
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "core/parameters.hpp"
#include "CapturedStdout.hpp"

namespace {
	// A record as processing leaves it for one pair of files and no tests.
	void set_files( core::parameters& params ) {
		params.data = { "a.gen" } ;
		params.sample_data = { "a.sample" } ;
	}

	// The capture covers just the one print call, and its text is taken before the capture goes
	// out of scope.
	std::string summary( core::parameters& params ) {
		CapturedStdout captured ;
		params.print() ;
		return captured.str() ;
	}

	// Holds only for records filled by set_files. The space after each file name and after each
	// colon is part of the expected text.
	std::string const head =
		"==============\n"
		"\n"
		"Data Files : \n"
		" -gen files : a.gen \n"
		" -sample files : a.sample \n"
		"\n"
		"Tests : \n" ;
}

TEST( SettingsSummary, SummaryStatisticsRunHasNoTestsAndNoMethod ) {
	core::parameters params ;
	set_files( params ) ;
	params.summary_stats_only = true ;
	EXPECT_EQ( summary( params ), head + " (no tests specified)\n -method none\n" ) ;
}

TEST( SettingsSummary, EveryFileOfEveryCohortIsListed ) {
	core::parameters params ;
	params.data = { "a.gen", "b#.bgen" } ;
	params.sample_data = { "a.sample", "b.sample" } ;
	std::string const text = summary( params ) ;
	// The pattern starts at a line break and ends with an empty line, so an extra, missing or
	// reordered file name makes the search fail.
	EXPECT_NE( text.find( "\n -gen files : a.gen b#.bgen \n -sample files : a.sample b.sample \n\n" ), std::string::npos ) << text ;
}

TEST( SettingsSummary, TestsWeightsMethodAndCovariates ) {
	struct Case {
		std::vector< int > frequentist ;
		std::vector< int > bayesian ;
		std::vector< int > weights ;
		bool use_mean_bf ;
		core::method_code method ;
		// Negative codes name whole classes: -1 all covariates, -2 the discrete ones, -3 the
		// continuous ones.
		std::vector< int > cov_codes ;
		std::vector< std::string > cov_names ;
		// Expected text after the shared opening block; it also labels the case in failure
		// messages.
		std::string tests ;
	} const cases[] = {
		{ { 1, 5, 6 }, {}, {}, false, core::ml_method, {}, {}, " -frequentist : 1 5 6\n -method ml\n" },
		{ {}, { 2 }, {}, false, core::newml_method, {}, {}, " -bayesian : 2\n -method newml\n" },
		{ { 1 }, { 1, 4 }, { 3, 1 }, true, core::score_method, {}, {}, " -frequentist : 1\n -bayesian : 1 4\n -mean_bf 3 1\n -method score\n" },
		// The note shows whether or not -renorm was given.
		{ { 1 }, {}, {}, false, core::expected_method, {}, {}, " -frequentist : 1\n -method expected [Automatically turning on renormalization of genotype probabilities]\n" },
		{ { 2 }, {}, {}, false, core::threshold_method, {}, {}, " -frequentist : 2\n -method threshold\n" },
		{ { 2 }, {}, {}, false, core::em_method, {}, {}, " -frequentist : 2\n -method em\n" },
		// A covariate class continues the method line, and the closing
		// newline leaves an empty line.
		{ { 1 }, {}, {}, false, core::ml_method, { -1 }, {}, " -frequentist : 1\n -method ml -cov_all : conditioning on all covariates\n\n" },
		{ { 1 }, {}, {}, false, core::ml_method, { -2 }, {}, " -frequentist : 1\n -method ml -cov_all_discrete : conditioning on all discrete covariates\n\n" },
		{ { 1 }, {}, {}, false, core::ml_method, { -3 }, {}, " -frequentist : 1\n -method ml -cov_all_continuous : conditioning on all continuous covariates\n\n" },
		{ { 1 }, {}, {}, false, core::ml_method, {}, { "age", "pc1" }, " -frequentist : 1\n -method ml -cov age pc1 \n\n" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.tests ) ;
		core::parameters params ;
		set_files( params ) ;
		params.frequentist = c.frequentist ;
		params.bayesian = c.bayesian ;
		params.mean_bf_weights = c.weights ;
		params.use_mean_bf = c.use_mean_bf ;
		params.method = c.method ;
		params.cov_codes = c.cov_codes ;
		params.cov_names = c.cov_names ;
		EXPECT_EQ( summary( params ), head + c.tests ) ;
	}
}

// The log stream receives exactly what the screen does, banner included.
TEST( SettingsSummary, LogStreamGetsTheSameBytesAsTheScreen ) {
	std::ostringstream* log = new std::ostringstream ;
	CapturedStdout captured ;
	core::parameters params ;
	// The tee takes ownership, so the raw pointer is read below only while params is alive.
	params.ostream_tee.add_stream( "log", std::unique_ptr< std::ostream >( log ) ) ;
	set_files( params ) ;
	params.frequentist = { 1 } ;
	params.method = core::expected_method ;
	params.cov_codes = { -1 } ;
	params.print_header() ;
	params.print() ;
	std::string const screen = captured.str() ;
	EXPECT_EQ( log->str(), screen ) ;
	std::string const banner = "Welcome to TALIVEN v" TALIVEN_VERSION " (revision " ;
	EXPECT_EQ( screen.substr( 0, banner.size() ), banner ) ;
	// After the revision's closing bracket come two empty lines, then the summary; the revision
	// itself is not checked.
	EXPECT_NE( screen.find( ")\n\n\n" + head ), std::string::npos ) << screen ;
}
