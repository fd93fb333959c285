// How the command line is spelt: an option's name written with two dashes is
// refused wherever it stands (also among the values of an option that takes
// several), an unknown option is refused naming the closest known one,
// -interaction is refused where the method fits no interaction term, names
// run together with commas are told apart from names that do not exist, and
// the help texts say what the run does.

#include <fstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

namespace {
	using testing_support::Result ;
	using testing_support::run_taliven ;

	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	std::string const example_samples = example + "example.sample" ;

	std::vector< std::string > with( std::vector< std::string > first, std::vector< std::string > const& more ) {
		first.insert( first.end(), more.begin(), more.end() ) ;
		return first ;
	}

	// The example's first cohort, tested for the binary phenotype.
	std::vector< std::string > example_run( std::string const& method ) {
		return { "-data", example + "example_#.gen", example_samples, "-pheno", "status", "-frequentist", "1", "-method", method, "-o", "out.csv" } ;
	}

	std::string const usage = "Run \"taliven -help\" for usage information.\n" ;

	// The help text as one line: it wraps its lines, between words or with
	// a hyphen inside one, and indents the next line.
	std::string one_line( std::string const& text ) {
		std::string result ;
		for( std::size_t i = 0; i < text.size(); ++i ) {
			if( text[i] == '-' && i + 1 < text.size() && text[i + 1] == '\n' ) {
				i = text.find_first_not_of( ' ', i + 2 ) - 1 ;
				continue ;
			}
			bool const blank = ( text[i] == ' ' || text[i] == '\n' ) ;
			if( !( blank && !result.empty() && result.back() == ' ' ) ) {
				result += blank ? ' ' : text[i] ;
			}
		}
		return result ;
	}
}

// Each refusal is the whole output: one message on its own line ending in
// one full stop, then the usage hint; status 255 and no results file.
TEST( OptionSpelling, OptionsWrittenWithTwoDashesOrMisspeltAreRefusedWithTheKnownSpelling ) {
	std::string const unknown = "!! Error (OptionProcessingException): The following options were not recognised: " ;
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
		std::string out ;
	} const cases[] = {
		{ "after the identifiers of -snpid", with( example_run( "expected" ), { "-snpid", "rs1001", "rs1002", "--hwe" } ),
			unknown + "--hwe. --hwe is written with two dashes: options take one, as in -hwe.\n" },
		{ "after the names of -cov_names, with its value", with( example_run( "expected" ), { "-cov_names", "age", "sex", "--frequentist", "2" } ),
			unknown + "--frequentist. --frequentist is written with two dashes: options take one, as in -frequentist.\n" },
		{ "as the value of a one-value option", with( { "-data", example + "example_#.gen", example_samples, "-summary_stats_only" }, { "-o", "--hwe" } ),
			"!! Error (OptionProcessingException): Option \"-o\" takes 1 values per use.\n"
			"-o takes 1 value; got 0 before --hwe, which is the option -hwe written with two dashes (options take one).\n" },
		{ "misspelt", with( example_run( "expected" ), { "-hwee" } ),
			unknown + "-hwee. The closest known option to -hwee is -hwe.\n" },
		{ "misspelt, nothing near", with( example_run( "expected" ), { "-x" } ),
			unknown + "-x.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, c.arguments ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out, c.out + usage ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "--hwe" ) ).good() ) ;
	}
}

// -interaction adds terms to the fits of -method newml alone: under any
// other method it is refused (it would be dropped without a word), and so is
// a covariate named twice.
TEST( OptionSpelling, InteractionIsRefusedWhereNoTermWouldBeFitted ) {
	for( char const* method: { "expected", "threshold", "ml", "em", "score" } ) {
		SCOPED_TRACE( method ) ;
		TempDir directory ;
		Result const result = run_taliven( directory, with( example_run( method ), { "-cov_names", "age", "-interaction", "age" } ) ) ;
		EXPECT_EQ( result.status, 255 ) ;
		EXPECT_EQ( result.out,
			"!! Error (OptionProcessingException): -interaction adds interaction terms to the fits of -method newml only; this run uses -method "
			+ std::string( method ) + ", which would leave them out. Give -method newml, or leave out -interaction.\n" + usage ) ;
		EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
	}
	TempDir directory ;
	Result const result = run_taliven( directory, with( example_run( "newml" ), { "-cov_names", "age", "-interaction", "age", "age" } ) ) ;
	EXPECT_EQ( result.status, 255 ) ;
	EXPECT_EQ( result.out,
		"!! Error (OptionProcessingException): the covariate \"age\" is given to -interaction twice: each covariate has one interaction term."
		" Give it once.\n" + usage ) ;
}

// Names run together with a comma are one name to the command line: the run
// says how to separate them.
TEST( OptionSpelling, CovariateNamesJoinedByACommaAreToldToBeSeparatedByBlanks ) {
	TempDir directory ;
	Result const result = run_taliven( directory, with( example_run( "expected" ), { "-cov_names", "age,sex" } ) ) ;
	EXPECT_TRUE( e2e::declined_with( result,
		"COMPUTER SAYS NO!!!!!! The covariate name \"age,sex\" you have specified is not found in the sample files\n"
		"        -cov_names takes names separated by blanks, not commas: write -cov_names age sex.\n"
		"        The covariates in the sample files are age (C) and sex (D); names must match exactly.\n",
		directory.path( "out.csv" )
	) ) ;
}

// A list of variants that cannot be opened is refused on a line of its own,
// not after the start of a progress line.
TEST( OptionSpelling, AMissingExclusionListIsRefusedOnALineOfItsOwn ) {
	TempDir directory ;
	Result const result = run_taliven( directory, with( example_run( "expected" ), { "-exclude_snps", "nosuch.txt" } ) ) ;
	EXPECT_EQ( result.status, 255 ) ;
	std::size_t const error = result.out.find( "!! Error" ) ;
	ASSERT_NE( error, std::string::npos ) << result.out ;
	EXPECT_TRUE( error == 0 || result.out[ error - 1 ] == '\n' ) << result.out ;
	EXPECT_NE( result.out.find( "nosuch.txt", error ), std::string::npos ) << result.out ;
	EXPECT_EQ( result.out.find( "nosuch.txt[" ), std::string::npos ) << result.out ;
}

// The help texts of -max_iterations and -tolerance say what the fits do at
// this build: which methods take which iteration limit, and that raw
// covariates do not make the covariance check mark rows.
TEST( OptionSpelling, HelpTextsOfTheFitsSayWhatTheRunDoes ) {
	TempDir directory ;
	Result const result = run_taliven( directory, { "-help" } ) ;
	ASSERT_EQ( result.status, 0 ) ;
	std::string const help = one_line( result.out ) ;
	for( std::string const& part: {
		std::string( "unless this option is given, 20 under -method newml (the default shown) and 10 under -method ml and em" ),
		std::string( "The fits of -method expected and threshold are not limited by it. Defaults to \"20\"." ),
		std::string( "marks no row down to 1e-14, also with -use_raw_covariates and a covariate near 50,000" ),
		std::string( "and, under -method newml only, 6 (or het+hom)" ),
		std::string( "names of covariates to condition on, separated by blanks (-cov_names age sex)." ),
	} ) {
		EXPECT_NE( help.find( part ), std::string::npos ) << part ;
	}
	EXPECT_EQ( help.find( "it marks most rows from 1e-9" ), std::string::npos ) ;
}
