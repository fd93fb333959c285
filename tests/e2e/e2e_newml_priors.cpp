// The likelihood-based test (-method newml) of a discrete phenotype, of
// Bayesian models and of models with -prior, run end to end on the data of
// tests/e2e/data/newml_priors and checked against values worked out
// independently (make_reference.py beside the data): statsmodels' multinomial
// logit fits, a numerical integration of likelihood x prior for the Bayes
// factors, and penalised fits maximised with scipy.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_priors/" ;

	using testing_support::Result ;
	using testing_support::read_file ;
	using testing_support::run_taliven ;

	// A comma-separated table as rows of (column -> text); lines beginning
	// "#" are left out.
	typedef std::map< std::string, std::string > Row ;
	std::vector< Row > read_table( std::string const& text ) {
		return testing_support::read_csv_table( text ).rows ;
	}

	struct Outcome {
		Result result ;
		std::map< std::string, Row > rows ; // by rsid
	} ;

	Outcome analyse( std::vector< std::string > const& options ) {
		TempDir directory ;
		std::vector< std::string > arguments = {
			"-data", data + "hardcalls.gen", data + "samples.sample", "-method", "newml", "-o", "out.csv"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Outcome run ;
		run.result = run_taliven( directory, arguments ) ;
		for( Row const& row: read_table( read_file( directory.path( "out.csv" ) ) ) ) {
			run.rows[ row.at( "rsid" ) ] = row ;
		}
		return run ;
	}

	std::size_t occurrences( std::string const& text, std::string const& what ) {
		std::size_t count = 0 ;
		for( std::size_t at = text.find( what ); at != std::string::npos; at = text.find( what, at + 1 ) ) {
			++count ;
		}
		return count ;
	}

	struct Reference {
		char const* run ;
		std::vector< std::string > options ;
	} ;

	std::ostream& operator<<( std::ostream& out, Reference const& reference ) {
		return out << reference.run ;
	}

	class AgainstReference: public ::testing::TestWithParam< Reference > {} ;

	// Every value of the run's reference, within its tolerance times the
	// larger of 1 and the value's size: the results file holds six
	// significant digits.
	TEST_P( AgainstReference, ValuesMatch ) {
		Reference const& reference = GetParam() ;
		Outcome const run = analyse( reference.options ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		int compared = 0 ;
		double worst = 0 ;
		for( Row const& expected: read_table( read_file( data + "expected.csv" ) ) ) {
			if( expected.at( "run" ) != reference.run ) {
				continue ;
			}
			std::string const what = expected.at( "variant" ) + " " + expected.at( "column" ) ;
			auto const row = run.rows.find( expected.at( "variant" ) ) ;
			ASSERT_NE( row, run.rows.end() ) << what ;
			if( expected.at( "column" ) == "separated" ) {
				// No finite estimate, and the comment says why; the test is
				// that of the suprema (its own row of the reference), also
				// where the fit's steps crawl to the iteration limit.
				for( auto const& cell: row->second ) {
					if( cell.first.find( "_beta_" ) != std::string::npos || cell.first.find( "_se_" ) != std::string::npos ) {
						EXPECT_EQ( cell.second, "NA" ) << what << " " << cell.first ;
					}
				}
				EXPECT_NE( row->second.at( "comment" ).find( ":model_not_fit:perfect_separation" ), std::string::npos ) << what << " " << row->second.at( "comment" ) ;
				continue ;
			}
			auto const cell = row->second.find( expected.at( "column" ) ) ;
			ASSERT_NE( cell, row->second.end() ) << what ;
			ASSERT_NE( cell->second, "NA" ) << what << " " << row->second.at( "comment" ) ;
			double const value = std::stod( expected.at( "value" ) ) ;
			double const difference = std::abs( std::stod( cell->second ) - value ) / std::max( 1.0, std::abs( value ) ) ;
			EXPECT_LE( difference, std::stod( expected.at( "tolerance" ) ) ) << what << ": " << cell->second << " vs " << expected.at( "value" ) ;
			worst = std::max( worst, difference ) ;
			++compared ;
		}
		EXPECT_GT( compared, 0 ) ;
		RecordProperty( "largest_difference", std::to_string( worst ) ) ;
	}

	std::vector< std::string > const multinomial = { "-pheno", "category", "-full_parameter_estimates", "-tolerance", "1e-12" } ;
	std::vector< std::string > with( std::vector< std::string > options, std::vector< std::string > const& more ) {
		options.insert( options.end(), more.begin(), more.end() ) ;
		return options ;
	}

	INSTANTIATE_TEST_SUITE_P( NewMLPriors, AgainstReference, ::testing::Values(
		Reference{ "multinomial_add", with( multinomial, { "-frequentist", "1", "-cov_names", "age" } ) },
		Reference{ "multinomial_gen", with( multinomial, { "-frequentist", "4", "-cov_names", "age" } ) },
		Reference{ "multinomial_dom", with( multinomial, { "-frequentist", "2" } ) },
		// At the default tolerance, as a Bayes factor is usually computed.
		Reference{ "bayes_add", { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2" } },
		Reference{ "gaussian_prior", { "-pheno", "pheno", "-frequentist", "1", "-prior", "add/pheno=1~gaussian(0,0.04)", "-tolerance", "1e-12" } },
		Reference{ "logf_prior", { "-pheno", "pheno", "-frequentist", "1", "-prior", "add/pheno=1~logF(2,2)", "-tolerance", "1e-12" } }
	), []( ::testing::TestParamInfo< Reference > const& info ) { return std::string( info.param.run ) ; } ) ;

	TEST( NewMLPriors, ABayesianRunPrintsItsPriorsAndWritesBayesFactors ) {
		Outcome const run = analyse( { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2" } ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		// Once for the null model, once for the alternative.
		EXPECT_EQ( occurrences( run.result.out, "Using prior:\n" ), 2u ) << run.result.out ;
		EXPECT_NE( run.result.out.find( "--> prior sigma = \n   1    0\n   0 0.04.\n" ), std::string::npos ) << run.result.out ;
		ASSERT_EQ( run.rows.size(), 6u ) ;
		Row const& row = run.rows.at( "rs2" ) ;
		for( std::string const column: { "bayesian_add_ll", "bayesian_add_beta_1:add/pheno=1", "bayesian_add_se_1", "bayesian_add_degrees_of_freedom", "bayesian_add_log10_bf" } ) {
			ASSERT_TRUE( row.count( column ) ) << column ;
			EXPECT_NE( row.at( column ), "NA" ) << column ;
		}
		EXPECT_EQ( row.count( "bayesian_add_wald_pvalue_1" ), 0u ) ;
		EXPECT_EQ( row.count( "bayesian_add_lrt_pvalue" ), 0u ) ;
	}

	TEST( NewMLPriors, PriorOptionsThatEndTheRun ) {
		struct Case {
			std::vector< std::string > options ;
			std::string message ;
		} ;
		std::vector< Case > const cases = {
			{ { "-pheno", "pheno", "-bayesian", "add" },
				"You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)" },
			{ { "-pheno", "pheno", "-frequentist", "add", "-prior", "add/pheno=1~gaussian(0,1)", "add/pheno=1~gaussian(0,2)" },
				"More than one prior specified for parameter \"add/pheno=1\"" },
			{ { "-pheno", "pheno", "-frequentist", "add", "-prior", "add/pheno=1~normal(0,1)" },
				"Unrecognised distribution specified (\"normal\"), should be \"gaussian\" or \"logF\"" },
			{ { "-pheno", "pheno", "-frequentist", "add", "-prior", "add/pheno=1~gaussian(0)" },
				"Malformatted distribution (\"gaussian(0)\") specified, should be of the form <family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" },
			{ { "-pheno", "pheno", "-frequentist", "add", "-prior", "add/pheno=1" },
				"Malformatted value (\"add/pheno=1\") specified, should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" },
			// A standard deviation of 0 would make every Bayes factor NaN; the
			// settings refuse it before the data are read.
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1", "0" },
				"the value \"0\" of option -prior_sd is out of range: a standard deviation must be a number above 0." },
		} ;
		for( Case const& c: cases ) {
			TempDir directory ;
			std::vector< std::string > arguments = {
				"-data", data + "hardcalls.gen", data + "samples.sample", "-method", "newml", "-o", "out.csv"
			} ;
			arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
			Result const result = run_taliven( directory, arguments ) ;
			EXPECT_NE( result.status, 0 ) << c.message ;
			EXPECT_NE( ( result.out + result.err ).find( c.message ), std::string::npos ) << result.out << result.err ;
			// Refused at set-up: no results file is left behind.
			EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) << c.message ;
		}
	}

	// A Bayesian model's -prior_sd (and -prior_mean, when given) holds
	// exactly one value for the baseline, each genetic effect and each
	// genetic effect times each interaction column, for each
	// level of the phenotype but the first: other counts are refused once the
	// sample files show the phenotype's levels, before any variant, naming
	// the option, both counts and what the values stand for. (Before, extra
	// values were left unused, or a three-level phenotype's six values were
	// split three to each outcome.)
	TEST( NewMLPriors, PriorValuesMatchTheModelAndThePhenotypeInNumber ) {
		std::string const binary_add = " for a binary phenotype under the additive model: baseline and add" ;
		std::string const category_add = " for the phenotype \"category\" of 3 levels under the additive model: baseline and add"
			" for each level but the first (1), in the order 2 and 3" ;
		std::string const sds = "In argument(s) -prior_sd to function PerVariantComputationManager::check_prior_counts(): " ;
		std::string const means = "In argument(s) -prior_mean to function PerVariantComputationManager::check_prior_counts(): " ;
		struct Case {
			std::vector< std::string > options ;
			std::string message ; // empty: the run goes ahead
		} ;
		std::vector< Case > const cases = {
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1", "0.2", "0.3" },
				sds + "Wrong number (3) of prior sds specified; -prior_sd gives 3 values and needs exactly 2" + binary_add },
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1", "0.2", "1", "0.2", "1" },
				sds + "Wrong number (5) of prior sds specified; -prior_sd gives 5 values and needs exactly 2" + binary_add },
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1" },
				sds + "Wrong number (1) of prior sds specified; -prior_sd gives 1 value and needs exactly 2" + binary_add },
			{ { "-pheno", "pheno", "-bayesian", "gen", "-prior_sd", "1", "0.2" },
				sds + "Wrong number (2) of prior sds specified; -prior_sd gives 2 values and needs exactly 3"
				" for a binary phenotype under the general model: baseline, add and het" },
			{ { "-pheno", "category", "-bayesian", "add", "-prior_sd", "1", "0.2", "0.3", "1", "0.2", "0.3" },
				sds + "Wrong number (6) of prior sds specified; -prior_sd gives 6 values and needs exactly 4" + category_add },
			{ { "-pheno", "category", "-bayesian", "add", "-prior_sd", "1", "0.2" },
				sds + "Wrong number (2) of prior sds specified; -prior_sd gives 2 values and needs exactly 4" + category_add },
			{ { "-pheno", "category", "-bayesian", "add", "-prior_sd", "1", "0.2", "0.3" },
				sds + "Wrong number (3) of prior sds specified; -prior_sd gives 3 values and needs exactly 4" + category_add },
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1", "0.2", "-prior_mean", "0", "0", "0" },
				means + "specified means differ in number from sds; -prior_mean gives 3 values and needs exactly 2" + binary_add },
			{ { "-pheno", "category", "-bayesian", "add", "-prior_sd", "1", "0.2", "1", "0.2", "-prior_mean", "0", "0" },
				means + "specified means differ in number from sds; -prior_mean gives 2 values and needs exactly 4" + category_add },
			// An interaction adds a value for each genetic effect times each
			// interaction column.
			{ { "-pheno", "pheno", "-bayesian", "add", "-cov_names", "age", "-interaction", "age", "-prior_sd", "1", "0.2" },
				sds + "Wrong number (2) of prior sds specified; -prior_sd gives 2 values and needs exactly 3"
				" for a binary phenotype under the additive model: baseline, add and addxage" },
			{ { "-pheno", "pheno", "-bayesian", "gen", "-cov_names", "age", "-interaction", "age", "-prior_sd", "1", "0.2", "0.2" },
				sds + "Wrong number (3) of prior sds specified; -prior_sd gives 3 values and needs exactly 5"
				" for a binary phenotype under the general model: baseline, add, het, addxage and hetxage" },
			{ { "-pheno", "category", "-bayesian", "add", "-cov_names", "age", "-interaction", "age", "-prior_sd", "1", "0.2", "1", "0.2" },
				sds + "Wrong number (4) of prior sds specified; -prior_sd gives 4 values and needs exactly 6"
				" for the phenotype \"category\" of 3 levels under the additive model: baseline, add and addxage"
				" for each level but the first (1), in the order 2 and 3" },
			{ { "-pheno", "pheno", "-bayesian", "add", "-cov_names", "age", "-interaction", "age", "-prior_sd", "1", "0.2", "0.2" }, "" },
			{ { "-pheno", "pheno", "-bayesian", "add", "-prior_sd", "1", "0.2", "-prior_mean", "0", "0.1" }, "" },
			{ { "-pheno", "category", "-bayesian", "add", "-prior_sd", "1", "0.2", "1", "0.2" }, "" },
			{ { "-pheno", "category", "-bayesian", "gen", "-prior_sd", "1", "0.2", "0.2", "1", "0.2", "0.2", "-prior_mean", "0", "0", "0", "0", "0", "0" }, "" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
			TempDir directory ;
			std::vector< std::string > arguments = {
				"-data", data + "hardcalls.gen", data + "samples.sample", "-method", "newml", "-o", "out.csv"
			} ;
			arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
			Result const result = run_taliven( directory, arguments ) ;
			if( c.message.empty() ) {
				ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
				EXPECT_NE( read_file( directory.path( "out.csv" ) ).find( "bayesian_" ), std::string::npos ) ;
				continue ;
			}
			EXPECT_EQ( result.status, 255 ) ;
			EXPECT_NE( result.out.find( c.message + ".\n" ), std::string::npos ) << result.out << result.err ;
			// Refused before the first variant: no results file, and no
			// variant was read.
			EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
			EXPECT_EQ( result.out.find( "Using prior:" ), std::string::npos ) << result.out ;
		}
	}

	// A malformed -prior is a fault of the command line: it is refused before
	// any input is looked for, so a missing sample file (and a missing
	// genotype file) is not what the run reports.
	TEST( NewMLPriors, AMalformedPriorIsRefusedBeforeTheInputsAreOpened ) {
		for( std::vector< std::string > const& files: {
			std::vector< std::string >{ data + "hardcalls.gen", data + "no_such.sample" },
			std::vector< std::string >{ data + "no_such.gen", data + "samples.sample" },
		} ) {
			SCOPED_TRACE( files[0] + " " + files[1] ) ;
			TempDir directory ;
			Result const result = run_taliven( directory, {
				"-data", files[0], files[1], "-method", "newml", "-o", "out.csv",
				"-pheno", "pheno", "-frequentist", "add", "-prior", "add/pheno=1"
			} ) ;
			std::string const output = result.out + result.err ;
			EXPECT_EQ( result.status, 255 ) ;
			EXPECT_NE( output.find(
				"In argument(s) spec=\"add/pheno=1\" to function parameters::parse_prior_specifications(): Malformatted value (\"add/pheno=1\") specified,"
				" should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\""
			), std::string::npos ) << output ;
			EXPECT_EQ( output.find( "no_such" ), std::string::npos ) << output ;
			EXPECT_FALSE( std::ifstream( directory.path( "out.csv" ) ).good() ) ;
		}
	}
}
