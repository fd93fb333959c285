// The likelihoods of the likelihood-based run: the family chosen by the
// phenotype's type (logistic for B, multinomial for D), the parameter names,
// the per-parameter priors of -prior on frequentist models and the normal
// prior of -prior_sd, -prior_mean and -prior_cov on Bayesian ones, and what
// is refused at set-up.

#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;
using core::PerVariantComputationManager ;

namespace {
	// Samples with a binary phenotype (pheno), a discrete one of three levels
	// (site), one of a single level (batch), one of two levels whose second
	// level only samples with a missing age have (grade), and a continuous
	// covariate (age, missing for every fifth sample); then two binary
	// phenotypes, one that every sample has as a case (everyone) and one
	// given only where age is missing (late); last a discrete one of three
	// levels whose middle one only samples with a missing age have (tier).
	std::string cohort( int n ) {
		std::string text = "ID_1 ID_2 missing age site batch grade pheno everyone late tier\n0 0 0 C D D D B B B D\n" ;
		for( int k = 0; k < n; ++k ) {
			bool const missing_age = ( k % 5 == 4 ) ;
			text += "s" + std::to_string( k ) + " s" + std::to_string( k ) + " 0 "
				+ ( missing_age ? std::string( "NA" ) : std::to_string( 20 + k ) ) + " "
				+ ( k % 3 == 0 ? "north" : k % 3 == 1 ? "south" : "west" )
				+ " b1 " + ( missing_age ? "high" : "low" ) + " " + ( k % 4 == 1 ? "1" : "0" )
				+ " 1 " + ( missing_age ? std::to_string( k % 2 ) : std::string( "NA" ) )
				+ " " + ( missing_age ? "b" : k % 2 ? "a" : "c" ) + "\n" ;
		}
		return text ;
	}

	struct ManagerRun: public Settings {
		std::vector< std::string > sink_log ;
		std::unique_ptr< core::context > context ;

		void set_up( std::vector< std::string > arguments, int n = 10 ) {
			arguments.insert( arguments.begin(), { "-method", "newml", "-o", "out.csv" } ) ;
			context = context_for( 1, arguments ) ;
			context->send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( sink_log ) ) ) ;
			auto samples = sample_source( cohort( n ) ) ;
			std::size_t const N = samples->get_number_of_individuals() ;
			ContextTestAccess::add_cohort( *context, std::move( samples ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, N ) ) ) ;
			ASSERT_EQ( ContextTestAccess::read_sample_files( *context ), 1 ) ;
		}

		std::unique_ptr< PerVariantComputationManager > manager() {
			return std::unique_ptr< PerVariantComputationManager >( new PerVariantComputationManager( context->run_data() ) ) ;
		}

		std::vector< std::string > declared( std::string const& part ) const {
			std::vector< std::string > result ;
			for( std::string const& entry: sink_log ) {
				if( entry.compare( 0, 9, "variable " ) == 0 && entry.find( part ) != std::string::npos ) {
					result.push_back( entry.substr( 9 ) ) ;
				}
			}
			return result ;
		}
	} ;

	// The text of model `number`'s likelihood in the test's summary.
	std::string model_summary( PerVariantComputationManager const& manager, int number ) {
		std::string const summary = manager.test().get_summary( "" ) ;
		std::string const start = " -- Model #" + std::to_string( number ) ;
		std::size_t const begin = summary.find( start ) ;
		if( begin == std::string::npos ) {
			return "" ;
		}
		std::size_t const end = summary.find( "...with design:", begin ) ;
		return summary.substr( begin, end - begin ) ;
	}

	TEST( NewMLLikelihoods, TheFamilyFollowsThePhenotypeType ) {
		struct Case {
			char const* name ;
			std::vector< std::string > options ;
			std::string likelihood ;
			std::vector< std::string > betas ;
		} ;
		std::vector< Case > const cases = {
			{ "binary", { "-pheno", "pheno", "-frequentist", "1" }, "LogisticRegressionLogLikelihood( 10 samples )",
				{ "frequentist_add_beta_1:add/pheno=1" } },
			// Three levels, two non-baseline outcomes: parameters (1, baseline),
			// (1, add), (2, baseline), (2, add).
			{ "discrete", { "-pheno", "site", "-frequentist", "1" }, "MultinomialRegressionLogLikelihood( 10 samples, 3 outcomes )",
				{ "frequentist_add_beta_1:add/site=south", "frequentist_add_beta_3:add/site=west" } },
			{ "discrete, two predictors and a covariate", { "-pheno", "site", "-frequentist", "gen", "-cov_names", "age" },
				"MultinomialRegressionLogLikelihood( 10 samples, 3 outcomes )",
				{ "frequentist_gen_beta_1:add/site=south", "frequentist_gen_beta_2:het/site=south",
				  "frequentist_gen_beta_5:add/site=west", "frequentist_gen_beta_6:het/site=west" } },
			// The baseline level chosen by -baseline_phenotype.
			{ "discrete with another baseline", { "-pheno", "site", "-frequentist", "1", "-baseline_phenotype", "west" },
				"MultinomialRegressionLogLikelihood( 10 samples, 3 outcomes )",
				{ "frequentist_add_beta_1:add/site=north", "frequentist_add_beta_3:add/site=south" } },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( c.options ) ;
			auto manager = run.manager() ;
			for( int model: { 1, 2 } ) {
				EXPECT_NE( model_summary( *manager, model ).find( "): " + c.likelihood ), std::string::npos ) << model_summary( *manager, model ) ;
			}
			EXPECT_EQ( run.declared( "_beta_" ), c.betas ) ;
		}
	}

	TEST( NewMLLikelihoods, APhenotypeNeedsTwoLevelsAmongTheIncludedSamples ) {
		// batch and everyone have one level; grade two, but its second only
		// where age is missing, which leaves those samples out once age is a
		// covariate; late has values only there.
		std::string const what_to_check = "; check the sample selection (-include_samples_where, -exclude_samples_where,"
			" -include_samples, -exclude_samples), the conditioning variants (-condition_on) and the missing values"
			" of the phenotype and the covariates" ;
		auto const single = []( std::string const& phenotype, std::string const& level, std::string const& samples ) {
			return "the phenotype \"" + phenotype + "\" has the single level " + level + " among the " + samples
				+ " samples analysed (those with the phenotype and every covariate present), so there is no other outcome to compare it with" ;
		} ;
		struct Case { std::vector< std::string > options ; std::string message ; } ;
		std::vector< Case > const cases = {
			{ { "-pheno", "batch", "-frequentist", "1" }, single( "batch", "b1", "10" ) },
			{ { "-pheno", "grade", "-frequentist", "1", "-cov_names", "age" }, single( "grade", "low", "8" ) },
			{ { "-pheno", "grade", "-bayesian", "1", "-prior_sd", "1", "0.2", "-cov_names", "age" }, single( "grade", "low", "8" ) },
			// A binary phenotype with one level used to fail on naming the
			// parameters of its second.
			{ { "-pheno", "everyone", "-frequentist", "1" }, single( "everyone", "1", "10" ) },
			{ { "-pheno", "everyone", "-bayesian", "1", "-prior_sd", "1", "0.2" }, single( "everyone", "1", "10" ) },
			{ { "-pheno", "late", "-frequentist", "1", "-cov_names", "age" },
				"no sample has a value of the phenotype \"late\" together with every covariate, so there is nothing to analyse" },
			// A level between others with no sample would be fitted with
			// nothing to estimate it and count as a degree of freedom.
			{ { "-pheno", "tier", "-frequentist", "1", "-cov_names", "age" },
				"no sample has the level b of the phenotype \"tier\" among the 8 samples analysed (those with the phenotype and every"
				" covariate present), so its effects cannot be estimated (give the phenotype without that level)" },
			{ { "-pheno", "tier", "-bayesian", "1", "-prior_sd", "1", "0.2", "-cov_names", "age" },
				"no sample has the level b of the phenotype \"tier\" among the 8 samples analysed (those with the phenotype and every"
				" covariate present), so its effects cannot be estimated (give the phenotype without that level)" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
			ManagerRun run ;
			run.set_up( c.options ) ;
			try {
				run.manager() ;
				ADD_FAILURE() << "accepted" ;
			}
			catch( ruzerev::InputError const& e ) {
				EXPECT_STREQ( e.what(), "ruzerev:InputError" ) ;
				EXPECT_EQ( e.get_message(), c.message + what_to_check ) ;
			}
		}
		// Without the covariate late has both levels.
		{
			ManagerRun run ;
			run.set_up( { "-pheno", "late", "-frequentist", "1" } ) ;
			EXPECT_NE( model_summary( *run.manager(), 2 ).find( "LogisticRegressionLogLikelihood( 10 samples )" ), std::string::npos ) ;
		}
		// Without the covariate tier has its three levels.
		{
			ManagerRun run ;
			run.set_up( { "-pheno", "tier", "-frequentist", "1" } ) ;
			EXPECT_NE( model_summary( *run.manager(), 2 ).find( "MultinomialRegressionLogLikelihood( 10 samples, 3 outcomes )" ), std::string::npos ) ;
		}
		// Without the covariate every sample counts, and grade has two levels.
		ManagerRun run ;
		run.set_up( { "-pheno", "grade", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		EXPECT_NE( model_summary( *manager, 2 ).find( "MultinomialRegressionLogLikelihood( 10 samples, 2 outcomes )" ), std::string::npos ) ;
	}

	TEST( NewMLLikelihoods, PriorsOfTheOptionApplyToTheParametersTheyName ) {
		struct Case {
			char const* name ;
			std::vector< std::string > priors ;
			std::string null_likelihood ;
			std::string alternative_likelihood ;
		} ;
		std::string const logistic = "LogisticRegressionLogLikelihood( 10 samples )" ;
		std::vector< Case > const cases = {
			// On the additive effect: the null model has no such parameter.
			{ "gaussian on the genetic effect", { "add/pheno=1~gaussian(0,0.04)" }, logistic,
				"independently-normal-weighted:" + logistic + "\n"
				"independently-normal-weighted: using the following prior parameters:\n"
				"                       :  mean variance\n"
				"  1:        add/pheno=1:     0     0.04\n" },
			// The family in any case; the values shown are halved.
			{ "log F on the genetic effect", { "add/pheno=1~LOGF(1,1)" }, logistic,
				"independently-logF-weighted:" + logistic + "\n"
				"independently-logF-weighted: using the following prior weights:\n"
				"                       : alpha  beta\n"
				"  1:        add/pheno=1:   0.5   0.5\n" },
			// A prior on the baseline reaches both models; one naming no
			// parameter is skipped, whatever its family.
			{ "both families, and one on no parameter", { "baseline/pheno=1~logf(2,4)", "add/pheno=1~Gaussian(0.1,1)", "nothing~cauchy(1,2)" },
				"independently-logF-weighted:" + logistic + "\n"
				"independently-logF-weighted: using the following prior weights:\n"
				"                       : alpha  beta\n"
				"  0:   baseline/pheno=1:     1     2\n",
				"independently-logF-weighted:independently-normal-weighted:" + logistic + "\n"
				"independently-normal-weighted: using the following prior parameters:\n"
				"                       :  mean variance\n"
				"  1:        add/pheno=1:   0.1        1\n"
				"\n"
				"independently-logF-weighted: using the following prior weights:\n"
				"                       : alpha  beta\n"
				"  0:   baseline/pheno=1:     1     2\n" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			std::vector< std::string > options = { "-pheno", "pheno", "-frequentist", "1", "-prior" } ;
			options.insert( options.end(), c.priors.begin(), c.priors.end() ) ;
			run.set_up( options ) ;
			auto manager = run.manager() ;
			EXPECT_EQ( model_summary( *manager, 1 ), " -- Model #1 (\"null\"): " + c.null_likelihood ) ;
			EXPECT_EQ( model_summary( *manager, 2 ), " -- Model #2 (\"frequentist_add\"): " + c.alternative_likelihood ) ;
		}
	}

	TEST( NewMLLikelihoods, PriorSpecificationsThatAreRefused ) {
		struct Case { std::string spec ; std::string message ; } ;
		std::string const form = "should be of the form <family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" ;
		std::vector< Case > const cases = {
			{ "add/pheno=1", "Malformatted value (\"add/pheno=1\") specified, should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" },
			{ "a~b~gaussian(0,1)", "Malformatted value (\"a~b~gaussian(0,1)\") specified, should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"" },
			// Checked whether or not the name is a parameter.
			{ "x~gaussian(0)", "Malformatted distribution (\"gaussian(0)\") specified, " + form },
			{ "x~gaussian", "Malformatted distribution (\"gaussian\") specified, " + form },
			{ "x~gaussian(0,1)a", "Malformatted distribution (\"gaussian(0,1)a\") specified, " + form },
			{ "add/pheno=1~gaussian(10)", "Wrong number of parameters found for gaussian distribution (\"1\", expected 2) - please specify mean and variance." },
			{ "add/pheno=1~logF(1,2,3)", "Wrong number of parameters found for log F distribution (\"3\", expected 2) - please specify nu1 and nu2" },
			{ "add/pheno=1~cauchy(0,1)", "Unrecognised distribution specified (\"cauchy\"), should be \"gaussian\" or \"logF\"" },
			// Values that would make every fit NaN.
			{ "add/pheno=1~gaussian(0,0)", "The variance of a gaussian prior must be greater than 0." },
			{ "add/pheno=1~gaussian(0,-1)", "The variance of a gaussian prior must be greater than 0." },
			{ "add/pheno=1~logF(0,1)", "Both parameters (nu1, nu2) of a log F prior must be greater than 0." },
			{ "add/pheno=1~logF(1,-2)", "Both parameters (nu1, nu2) of a log F prior must be greater than 0." },
		} ;
		// The settings refuse a spec that is not of the form as they read the
		// command line; one that names a parameter is refused as the model is
		// built.
		for( Case const& c: cases ) {
			ManagerRun run ;
			try {
				run.set_up( { "-pheno", "pheno", "-frequentist", "1", "-prior", c.spec } ) ;
				run.manager() ;
				ADD_FAILURE() << c.spec ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "parameters::parse_prior_specifications()" ) << c.spec ;
				EXPECT_EQ( e.get_arguments(), "spec=\"" + c.spec + "\"" ) ;
				EXPECT_EQ( e.get_message(), c.message ) ;
			}
		}
		// A second spec for a name, even for no parameter of the model.
		for( std::string const name: { "add/pheno=1", "nothing" } ) {
			ManagerRun run ;
			try {
				run.set_up( { "-pheno", "pheno", "-frequentist", "1", "-prior", name + "~gaussian(0,1)", name + "~logF(1,1)" } ) ;
				run.manager() ;
				ADD_FAILURE() << name ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_arguments(), "spec=\"" + name + "~logF(1,1)\"" ) ;
				EXPECT_EQ( e.get_message(), "More than one prior specified for parameter \"" + name + "\"" ) ;
			}
		}
	}

	TEST( NewMLLikelihoods, BayesianModelsGetTheNormalPriorAndPrintIt ) {
		ManagerRun run ;
		run.set_up( { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2", "-prior_mean", "0", "0.1", "-cov_names", "age" } ) ;
		std::size_t const start = run.screen().size() ;
		auto manager = run.manager() ;
		// The null model (baseline, age), then the alternative (baseline,
		// add, age); covariates take -prior_cov's mean 0 and sd 1000. The
		// notes on the missing sex column come after them.
		std::string const printed = run.screen().substr( start ) ;
		std::string const priors =
			"Using prior:\n"
			"  --> prior mean = 0 0.\n"
			"--> prior sigma = \n"
			"    1     0\n"
			"    0 1e+06.\n"
			"Using prior:\n"
			"  --> prior mean =   0 0.1   0.\n"
			"--> prior sigma = \n"
			"    1     0     0\n"
			"    0  0.04     0\n"
			"    0     0 1e+06.\n" ;
		EXPECT_EQ( printed.substr( 0, priors.size() ), priors ) ;
		EXPECT_EQ( printed.find( "prior", priors.size() ), std::string::npos ) << printed ;
		EXPECT_EQ( model_summary( *manager, 2 ),
			" -- Model #2 (\"bayesian_add\"): normal-weighted:LogisticRegressionLogLikelihood( 10 samples )\n"
			"normal-weighted: using the following prior covariance:\n"
			"              parameter:     1     2     3\n"
			"  1:   baseline/pheno=1:     1     0     0\n"
			"  2:        add/pheno=1:     0  0.04     0\n"
			"  3:        age/pheno=1:     0     0 1e+06\n"
		) ;
		EXPECT_EQ( run.declared( "bayesian_add_log10_bf" ), std::vector< std::string >{ "bayesian_add_log10_bf" } ) ;
		EXPECT_TRUE( run.declared( "wald" ).empty() ) ;
	}

	TEST( NewMLLikelihoods, PriorsOfEveryOutcomeOfADiscretePhenotype ) {
		// Two non-baseline outcomes: one block of (baseline, add) values each;
		// -prior_cov gives the covariates mean 1 and sd 3.
		ManagerRun run ;
		run.set_up( { "-pheno", "site", "-bayesian", "1", "-prior_sd", "1", "0.2", "2", "0.5", "-cov_names", "age", "-prior_cov", "1", "3" } ) ;
		auto manager = run.manager() ;
		std::string const summary = model_summary( *manager, 2 ) ;
		EXPECT_NE( summary.find(
			"  1:   baseline/site=south:     1     0     0     0     0     0\n"
			"  2:        add/site=south:     0  0.04     0     0     0     0\n"
			"  3:        age/site=south:     0     0     9     0     0     0\n"
			"  4:    baseline/site=west:     0     0     0     4     0     0\n"
			"  5:         add/site=west:     0     0     0     0  0.25     0\n"
			"  6:         age/site=west:     0     0     0     0     0     9\n"
		), std::string::npos ) << summary ;
		EXPECT_NE( run.screen().find( "  --> prior mean = 0 0 1 0 0 1.\n" ), std::string::npos ) ;
	}

	TEST( NewMLLikelihoods, BayesianPriorsThatAreRefused ) {
		struct Case {
			std::vector< std::string > options ;
			std::string argument ;
			std::string message ;
			// Refused by the settings, before the data are read; the others
			// need the model's parameters and the phenotype's levels.
			bool by_the_settings ;
		} ;
		std::vector< Case > const cases = {
			{ { "-pheno", "pheno", "-bayesian", "1" }, "-prior_sd", "You must specify -prior_sd when using -method newml and bayesian tests."
				" (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method"
				" expected and threshold, with the -prior_qt_ options.)", true },
			// Exactly one value per baseline and genetic effect, for each
			// level but the first: neither fewer nor more (extra values were
			// once left unused, or split among the outcomes).
			{ { "-pheno", "pheno", "-bayesian", "gen", "-prior_sd", "1", "0.2" }, "-prior_sd",
				"Wrong number (2) of prior sds specified; -prior_sd gives 2 values and needs exactly 3"
				" for a binary phenotype under the general model: baseline, add and het", false },
			{ { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2", "0.5" }, "-prior_sd",
				"Wrong number (3) of prior sds specified; -prior_sd gives 3 values and needs exactly 2"
				" for a binary phenotype under the additive model: baseline and add", false },
			{ { "-pheno", "site", "-bayesian", "1", "-prior_sd", "1", "0.2", "0.5" }, "-prior_sd",
				"Wrong number (3) of prior sds specified; -prior_sd gives 3 values and needs exactly 4 for the phenotype \"site\" of 3 levels"
				" under the additive model: baseline and add for each level but the first (north), in the order south and west", false },
			{ { "-pheno", "site", "-bayesian", "1", "-prior_sd", "1", "0.2", "0.5", "1", "0.2", "0.5" }, "-prior_sd",
				"Wrong number (6) of prior sds specified; -prior_sd gives 6 values and needs exactly 4 for the phenotype \"site\" of 3 levels"
				" under the additive model: baseline and add for each level but the first (north), in the order south and west", false },
			{ { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2", "-prior_mean", "0" }, "-prior_mean",
				"specified means differ in number from sds; -prior_mean gives 1 value and needs exactly 2"
				" for a binary phenotype under the additive model: baseline and add", false },
		} ;
		for( Case const& c: cases ) {
			ManagerRun run ;
			bool settings_accepted = false ;
			try {
				run.set_up( c.options ) ;
				settings_accepted = true ;
				run.manager() ;
				ADD_FAILURE() << c.message ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( settings_accepted, !c.by_the_settings ) << c.message ;
				EXPECT_EQ(
					e.get_function(),
					c.by_the_settings ? "parameters::process_options()" : "PerVariantComputationManager::check_prior_counts()"
				) ;
				EXPECT_EQ( e.get_arguments(), c.argument ) ;
				EXPECT_EQ( e.get_message(), c.message ) ;
			}
		}
		// A record built by hand can still lack the prior: the set-up refuses
		// it too.
		{
			ManagerRun run ;
			run.set_up( { "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2" } ) ;
			run.params().prior_sd.clear() ;
			try {
				run.manager() ;
				ADD_FAILURE() << "no error" ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "PerVariantComputationManager::create_loglikelihood()" ) ;
				EXPECT_EQ( e.get_message(), "You must specify -prior_sd when using -method newml and bayesian tests." ) ;
			}
		}
		// Values that would make every Bayes factor NaN: the settings refuse
		// them, covariates or not, before the data are read.
		for( std::vector< std::string > const& options: {
			std::vector< std::string >{ "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0" },
			std::vector< std::string >{ "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "-1", "0.2" },
			std::vector< std::string >{ "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2", "-cov_names", "age", "-prior_cov", "0", "0" },
			std::vector< std::string >{ "-pheno", "pheno", "-bayesian", "1", "-prior_sd", "1", "0.2", "-prior_cov", "0", "0" },
		} ) {
			ManagerRun run ;
			EXPECT_THROW( run.set_up( options ), ruvuzezezo::OptionValueInvalidException ) ;
		}
		// -prior_sd is not read by frequentist models.
		ManagerRun run ;
		run.set_up( { "-pheno", "pheno", "-frequentist", "gen", "-prior_sd", "1" } ) ;
		EXPECT_NO_THROW( run.manager() ) ;
	}
}
