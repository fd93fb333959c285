// The likelihood-based run's computation manager: its set-up from the
// settings and the sample files (phenotype, covariates, strata, models,
// declared columns, refusals) and its per-variant flow (stacking the cohorts'
// genotypes, missing rows, ploidy, the order of the computations).

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "core/PerSnpData.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;
using core::PerVariantComputationManager ;

namespace {
	typedef ridar::SampleRange SampleRange ;
	typedef ridar::SampleRanges SampleRanges ;

	// Cohorts of the tests: a discrete covariate of three levels (site), a
	// continuous one (age), a discrete one of a single level (batch), a
	// stratifying column (sex) and the binary phenotype.
	std::string const header = "ID_1 ID_2 missing sex age site batch pheno\n0 0 0 D C D D B\n" ;
	std::string cohort( int n, int first ) {
		std::string text = header ;
		for( int i = 0; i < n; ++i ) {
			int const k = first + i ;
			text += "s" + std::to_string( k ) + " s" + std::to_string( k ) + " 0 "
				+ ( k % 2 ? "1" : "2" ) + " " + std::to_string( 20 + k ) + " " + ( k % 3 == 0 ? "north" : k % 3 == 1 ? "south" : "west" )
				+ " b1 " + ( k % 4 == 1 ? "1" : "0" ) + "\n" ;
		}
		return text ;
	}

	// Settings from a command line, a context over in-memory cohorts whose
	// sample files are read, and a sink that records what it is given.
	struct ManagerRun: public Settings {
		std::vector< std::string > sink_log ;
		std::unique_ptr< core::context > context ;

		void set_up( std::vector< std::string > const& cohorts, std::vector< std::string > arguments ) {
			std::vector< std::string > command = { "taliven" } ;
			for( std::size_t i = 0; i < cohorts.size(); ++i ) {
				command.insert( command.end(), { "-data", "c" + std::to_string( i + 1 ) + ".gen", "c" + std::to_string( i + 1 ) + ".sample" } ) ;
			}
			command.insert( command.end(), { "-method", "newml", "-o", "out.csv" } ) ;
			command.insert( command.end(), arguments.begin(), arguments.end() ) ;
			std::vector< char const* > argv ;
			for( auto const& argument: command ) {
				argv.push_back( argument.c_str() ) ;
			}
			params().process_options( int( argv.size() ), argv.data() ) ;
			context.reset( new core::context( params() ) ) ;
			context->send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( sink_log ) ) ) ;
			for( auto const& text: cohorts ) {
				auto samples = ruzerev::CohortIndividualSource::create( "data://" + text, "NA", "categorical" ) ;
				std::size_t const n = samples->get_number_of_individuals() ;
				ContextTestAccess::add_cohort( *context, std::move( samples ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, n ) ) ) ;
			}
			ASSERT_EQ( ContextTestAccess::read_sample_files( *context ), 1 ) ;
		}

		std::unique_ptr< PerVariantComputationManager > manager() {
			return std::unique_ptr< PerVariantComputationManager >( new PerVariantComputationManager( *context ) ) ;
		}

		std::vector< std::string > declared() const {
			std::vector< std::string > result ;
			for( std::string const& entry: sink_log ) {
				if( entry.compare( 0, 9, "variable " ) == 0 ) {
					result.push_back( entry.substr( 9 ) ) ;
				}
			}
			return result ;
		}
	} ;

	std::vector< std::string > set_columns( std::string const& name ) {
		std::vector< std::string > result ;
		for( char const* suffix: { "_A", "_B", "_AA", "_AB", "_BB", "_incorrectly_coded", "_missing_ploidy", "_NULL", "_total", "_maf", "_info", "_impute_info" } ) {
			result.push_back( name + suffix ) ;
		}
		return result ;
	}

	std::vector< std::string > concatenate( std::vector< std::vector< std::string > > const& parts ) {
		std::vector< std::string > result ;
		for( auto const& part: parts ) {
			result.insert( result.end(), part.begin(), part.end() ) ;
		}
		return result ;
	}

	TEST( NewMLManager, ColumnsAreDeclaredInOrder ) {
		ManagerRun run ;
		run.set_up( { cohort( 6, 0 ), cohort( 4, 6 ) }, { "-pheno", "pheno", "-frequentist", "1", "2", "-cov_names", "age" } ) ;
		auto manager = run.manager() ;
		EXPECT_EQ( run.declared(), concatenate( {
			{ "incorrectly_coded" },
			set_columns( "all" ), set_columns( "cohort_1" ), set_columns( "cohort_2" ),
			{ "minor_predictor_count", "null_ll", "null_iterations",
			  "frequentist_add_ll", "frequentist_add_beta_1:add/pheno=1", "frequentist_add_se_1", "frequentist_add_wald_pvalue_1",
			  "frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_iterations", "frequentist_add_fit_time" },
			{ "comment" }
		} ) ) ;
		// Computations run in the byte order of their keys.
		EXPECT_EQ( manager->computation_keys(), ( std::vector< std::string >{
			"all:counts", "all:info", "cohort_1:counts", "cohort_1:info", "cohort_2:counts", "cohort_2:info"
		} ) ) ;
		EXPECT_EQ( manager->sample_sets().at( "cohort_2" ), ( SampleRanges{ SampleRange( 6, 10 ) } ) ) ;
		// Only the first -frequentist code is used.
		EXPECT_EQ( manager->test().get_number_of_models(), 2u ) ;
	}

	TEST( NewMLManager, TenCohortsInByteOrder ) {
		ManagerRun run ;
		std::vector< std::string > cohorts ;
		for( int c = 0; c < 10; ++c ) {
			cohorts.push_back( cohort( 2, 2 * c ) ) ;
		}
		run.set_up( cohorts, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto const keys = run.manager()->computation_keys() ;
		ASSERT_EQ( keys.size(), 22u ) ;
		EXPECT_EQ( keys[2], "cohort_10:counts" ) ;
		EXPECT_EQ( keys[4], "cohort_1:counts" ) ;
	}

	TEST( NewMLManager, ModelsCovariatesInteractionsAndStrata ) {
		struct Case {
			char const* name ;
			std::vector< std::string > options ;
			std::vector< std::string > betas ; // the alternative's reported parameters
		} ;
		std::vector< Case > const cases = {
			{ "dominant", { "-frequentist", "dom" }, { "frequentist_dom_beta_1:dom/pheno=1" } },
			{ "het+hom", { "-frequentist", "6" }, { "frequentist_het+hom_beta_1:AB/pheno=1", "frequentist_het+hom_beta_2:BB/pheno=1" } },
			{ "frequentist before bayesian", { "-frequentist", "5", "-bayesian", "1" }, { "frequentist_het_beta_1:het/pheno=1" } },
			// A discrete covariate of three levels gives two indicator columns,
			// one of a single level none.
			{ "covariates", { "-frequentist", "1", "-cov_names", "site", "batch", "age", "-full_parameter_estimates" }, {
				"frequentist_add_beta_0:baseline/pheno=1", "frequentist_add_beta_1:add/pheno=1",
				"frequentist_add_beta_2:site=south/pheno=1", "frequentist_add_beta_3:site=west/pheno=1", "frequentist_add_beta_4:age/pheno=1"
			} },
			// An interaction with a discrete covariate takes its indicator columns.
			{ "interaction", { "-frequentist", "1", "-cov_names", "site", "age", "-interaction", "site" }, {
				"frequentist_add_beta_1:add/pheno=1", "frequentist_add_beta_2:addxsite=south/pheno=1", "frequentist_add_beta_3:addxsite=west/pheno=1"
			} },
			{ "strata", { "-frequentist", "gen", "-stratify_on", "sex" }, {
				"frequentist_gen_beta_1:add/sex=1/pheno=1", "frequentist_gen_beta_2:het/sex=1/pheno=1",
				"frequentist_gen_beta_3:add/sex=2/pheno=1", "frequentist_gen_beta_4:het/sex=2/pheno=1"
			} },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			std::vector< std::string > arguments = { "-pheno", "pheno" } ;
			arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
			run.set_up( { cohort( 8, 0 ) }, arguments ) ;
			auto manager = run.manager() ;
			std::vector< std::string > betas ;
			for( std::string const& name: run.declared() ) {
				if( name.find( "_beta_" ) != std::string::npos ) {
					betas.push_back( name ) ;
				}
			}
			EXPECT_EQ( betas, c.betas ) ;
		}
	}

	TEST( NewMLManager, StrataAndTheirComputations ) {
		ManagerRun run ;
		run.set_up( { cohort( 5, 0 ) }, { "-pheno", "pheno", "-frequentist", "1", "-stratify_on", "sex" } ) ;
		auto manager = run.manager() ;
		ridar::SampleStratification const& strata = manager->stratification() ;
		ASSERT_EQ( strata.number_of_strata(), 2u ) ;
		// Levels in order: 1 (samples 1 and 3), then 2.
		EXPECT_EQ( strata.stratum_name( 0 ), "sex=1" ) ;
		EXPECT_EQ( strata.stratum( 0 ), ( SampleRanges{ SampleRange( 1, 2 ), SampleRange( 3, 4 ) } ) ) ;
		EXPECT_EQ( strata.stratum_name( 1 ), "sex=2" ) ;
		// Without case and control sets no per-stratum ones; the strata get
		// computations of their own, after the sample sets'.
		EXPECT_EQ( manager->computation_keys(), ( std::vector< std::string >{
			"all:counts", "all:info", "sex=1:counts", "sex=1:info", "sex=2:counts", "sex=2:info"
		} ) ) ;
		std::vector< std::string > const declared = run.declared() ;
		ASSERT_GE( declared.size(), 37u ) ;
		EXPECT_EQ( std::vector< std::string >( declared.begin() + 1, declared.begin() + 37 ), concatenate( {
			set_columns( "all" ), set_columns( "sex=1" ), set_columns( "sex=2" )
		} ) ) ;
		std::string const summary = manager->get_summary( "" ) ;
		EXPECT_EQ( summary.find( "PerVariantComputationManager: using the following computations:\n --> NewMLSinglePhenotypeTest with regression design:\n" ), 0u ) ;
		EXPECT_NE( summary.find( "Using the following sample sets:\n - all: (5 samples).\n\n...and the following strata:\n - sex=1: (2 samples).\n - sex=2: (3 samples).\n\n" ), std::string::npos ) << summary ;
	}

	TEST( NewMLManager, SetUpRefusals ) {
		struct Case {
			char const* name ;
			std::vector< std::string > options ;
			std::string function ;
			std::string arguments ;
			std::string message ;
		} ;
		std::vector< Case > const cases = {
			{ "unknown interaction", { "-pheno", "pheno", "-frequentist", "1", "-cov_names", "age", "-interaction", "height" },
				"core::PerVariantComputationManager::setup()", "-interaction", "\"height\" is not among the covariates being tested." },
			{ "interaction with a single-level covariate", { "-pheno", "pheno", "-frequentist", "1", "-cov_names", "batch", "-interaction", "batch" },
				"core::PerVariantComputationManager::setup()", "-interaction", "\"batch\" is not among the covariates being tested." },
			{ "continuous stratifier", { "-pheno", "pheno", "-frequentist", "1", "-stratify_on", "age" },
				"PerVariantComputationManager::get_stratification()", "params.stratify_on", "argument to -stratify_on must be a discrete covariate." },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( { cohort( 6, 0 ) }, c.options ) ;
			try {
				run.manager() ;
				ADD_FAILURE() << "no error" ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), c.function ) ;
				EXPECT_EQ( e.get_arguments(), c.arguments ) ;
				EXPECT_NE( e.format_message().find( c.message ), std::string::npos ) << e.format_message() ;
			}
		}
	}

	TEST( NewMLManager, ModelCodesAndPhenotypeTypes ) {
		// Set directly: the settings' own checks refuse these earlier.
		struct Case { std::vector< int > frequentist ; std::vector< int > bayesian ; std::string arguments ; std::string message ; } ;
		std::vector< Case > const cases = {
			{ {}, {}, "params", "You must specify either a frequentist or bayesian model." },
			{ { 7 }, {}, "params.frequentist", "Unknown model specified." },
			{ {}, { 0 }, "params.bayesian", "Unknown model specified." },
		} ;
		for( Case const& c: cases ) {
			ManagerRun run ;
			run.set_up( { cohort( 6, 0 ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
			run.params().frequentist = c.frequentist ;
			run.params().bayesian = c.bayesian ;
			try {
				run.manager() ;
				ADD_FAILURE() << c.arguments ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), "PerVariantComputationManager::setup()" ) ;
				EXPECT_EQ( e.get_arguments(), c.arguments ) ;
				EXPECT_NE( e.format_message().find( c.message ), std::string::npos ) ;
			}
		}
		// A continuous phenotype.
		ManagerRun run ;
		std::string const continuous = "ID_1 ID_2 missing y\n0 0 0 P\na a 0 1.5\nb b 0 2.5\n" ;
		run.set_up( { continuous }, { "-pheno", "y", "-frequentist", "1" } ) ;
		try {
			run.manager() ;
			ADD_FAILURE() ;
		}
		catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "PerVariantComputationManager::get_phenotypes()" ) ;
			EXPECT_EQ( e.get_arguments().compare( 0, 15, "phenotype_spec=" ), 0 ) ;
			EXPECT_NE( e.format_message().find( "Expected a discrete phenotype (of type B or D)." ), std::string::npos ) ;
		}
	}

	TEST( NewMLManager, TestSettingsFromTheOptions ) {
		struct Case {
			std::vector< std::string > options ;
			int minimum ;
			int iterations ;
			double tolerance ;
			double limit ;
			bool full ;
		} ;
		std::vector< Case > const cases = {
			// The option defaults: 20 iterations here (the settings record
			// keeps 10 for the classic tests).
			{ {}, 100, 20, 0.001, 5, false },
			{ { "-lower_sample_limit", "7", "-max_iterations", "3", "-tolerance", "1e-9", "-minimum_predictor_count", "0.5", "-full_parameter_estimates" }, 7, 3, 1e-9, 0.5, true },
		} ;
		for( Case const& c: cases ) {
			ManagerRun run ;
			std::vector< std::string > arguments = { "-pheno", "pheno", "-frequentist", "1" } ;
			arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
			run.set_up( { cohort( 6, 0 ) }, arguments ) ;
			auto manager = run.manager() ;
			core::NewMLSinglePhenotypeTest const& test = manager->test() ;
			EXPECT_EQ( test.get_minimum_sample_count(), c.minimum ) ;
			EXPECT_EQ( test.get_max_iterations(), c.iterations ) ;
			EXPECT_EQ( test.get_tolerance(), c.tolerance ) ;
			EXPECT_EQ( test.get_predictor_count_limit(), c.limit ) ;
			EXPECT_EQ( test.get_output_full_parameter_estimates(), c.full ) ;
			EXPECT_EQ( test.get_debug_log(), nullptr ) ;
		}
		// -lower_sample_limit must be a whole count (the settings have
		// refused what is no int at all).
		for( std::string const value: { "-3" } ) {
			ManagerRun run ;
			run.set_up( { cohort( 6, 0 ) }, { "-pheno", "pheno", "-frequentist", "1", "-lower_sample_limit", value } ) ;
			try {
				run.manager() ;
				ADD_FAILURE() << value ;
			}
			catch( ruvuzezezo::OptionValueInvalidException const& e ) {
				EXPECT_EQ( e.get_option(), "-lower_sample_limit" ) << value ;
				EXPECT_EQ( e.get_message(), "Type error." ) << value ;
			}
		}
		ManagerRun run ;
		run.set_up( { cohort( 6, 0 ) }, { "-pheno", "pheno", "-frequentist", "1", "-lower_sample_limit", "0" } ) ;
		EXPECT_THROW( run.manager(), ruzerev::BadArgumentError ) ;
	}

	TEST( NewMLManager, HaploidCodingFromTheOptions ) {
		struct Case { char const* value ; int column ; } const cases[] = { { "hom", 2 }, { "het", 1 }, { "guess", -1 } } ;
		for( Case const& c: cases ) {
			ManagerRun run ;
			run.set_up( { cohort( 6, 0 ) }, { "-pheno", "pheno", "-frequentist", "1", "-haploid_genotype_coding", c.value } ) ;
			core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
			auto const* manager = dynamic_cast< PerVariantComputationManager const* >( component.get() ) ;
			ASSERT_NE( manager, nullptr ) ;
			EXPECT_EQ( manager->get_haploid_coding_column(), c.column ) << c.value ;
		}
	}

	// A record of one variant on the chromosome, with the cohorts' rows.
	core::PerSnpData record( std::string const& chromosome, std::vector< Eigen::MatrixXd > const& cohorts ) {
		core::PerSnpData result ;
		result.snp = ruzerev::VariantIdentifyingData( "SNP1", "rs1", ruzerev::GenomePosition( chromosome + ":100" ), "A", "G" ) ;
		result.genotype_probabilities = cohorts ;
		return result ;
	}

	TEST( NewMLManager, GenotypesAreStackedAndNearlyEmptyRowsAreMissing ) {
		// Three cohorts of 2, 3 and 1 samples.
		ManagerRun run ;
		run.set_up( { cohort( 2, 0 ), cohort( 3, 2 ), cohort( 1, 5 ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		Eigen::MatrixXd a( 2, 3 ), b( 3, 3 ), c( 1, 3 ) ;
		a << 1, 0, 0,
		     0, 1, 0 ;
		b << 0, 0, 1,
		     0.05, 0.04, 0,    // sums to 0.09: missing
		     0.05, 0.03, 0.02 ; // exactly 0.1 as written: kept if the sum reaches it
		c << 0.2, 0.3, 0.5 ;
		core::PerSnpData const snp = record( "01", { a, b, c } ) ;
		core::PerVariantComputation::Genotypes G ;
		core::PerVariantComputation::Ploidy ploidy ;
		manager->get_genotype_calls( snp, &G, &ploidy, []( std::string const&, ruzerev::VariantEntry const& ) {} ) ;
		ASSERT_EQ( G.rows(), 6 ) ;
		EXPECT_EQ( G.row( 0 ), a.row( 0 ) ) ;
		EXPECT_EQ( G.row( 2 ), b.row( 0 ) ) ;
		EXPECT_TRUE( G.row( 3 ).isZero( 0 ) ) ;
		EXPECT_EQ( G.row( 5 ), c.row( 0 ) ) ;
		EXPECT_EQ( ploidy, Eigen::VectorXd::Constant( 6, 2 ) ) ;
		bool const row_4_kept = !( 0.1 > ( 0.05 + 0.03 + 0.02 ) ) ;
		EXPECT_EQ( G.row( 4 ).isZero( 0 ), !row_4_kept ) ;
		SampleRanges const expected = row_4_kept
			? SampleRanges{ SampleRange( 0, 3 ), SampleRange( 4, 6 ) }
			: SampleRanges{ SampleRange( 0, 3 ), SampleRange( 5, 6 ) } ;
		EXPECT_EQ( manager->get_included_samples( G ), expected ) ;
		Eigen::MatrixXd tenth( 1, 3 ) ;
		tenth << 0.1, 0, 0 ;
		EXPECT_EQ( manager->get_included_samples( tenth ), ( SampleRanges{ SampleRange( 0, 1 ) } ) ) ;
		tenth << 0.09, 0, 0 ;
		EXPECT_TRUE( manager->get_included_samples( tenth ).empty() ) ;
	}

	TEST( NewMLManager, SexChromosomesWithoutKnownSexes ) {
		// No sample's sex is known: on 0X and 0Y every ploidy is unknown and
		// every row blank; a chromosome named X is an autosome here.
		ManagerRun run ;
		run.set_up( { cohort( 3, 0 ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		Eigen::MatrixXd const rows = ( Eigen::MatrixXd( 3, 3 ) << 1, 0, 0, 0, 1, 0, 0, 0, 1 ).finished() ;
		struct Case { char const* chromosome ; double ploidy ; bool blank ; } const cases[] = {
			{ "0X", -1, true }, { "0Y", -1, true }, { "X", 2, false }, { "01", 2, false },
		} ;
		for( Case const& c: cases ) {
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			manager->get_genotype_calls( record( c.chromosome, { rows } ), &G, &ploidy, []( std::string const&, ruzerev::VariantEntry const& ) {} ) ;
			EXPECT_EQ( ploidy, Eigen::VectorXd::Constant( 3, c.ploidy ) ) << c.chromosome ;
			EXPECT_EQ( G.isZero( 0 ), c.blank ) << c.chromosome ;
		}
	}

	TEST( NewMLManager, AVariantThroughEveryComputationThenTheTest ) {
		ManagerRun run ;
		run.set_up( { cohort( 3, 0 ), cohort( 2, 3 ) }, { "-pheno", "pheno", "-frequentist", "1", "-minimum_predictor_count", "0" } ) ;
		auto manager = run.manager() ;
		Eigen::MatrixXd a( 3, 3 ), b( 2, 3 ) ;
		a << 1, 0, 0,
		     0, 1, 0,
		     0, 0, 0 ;
		b << 0, 0, 1,
		     0.5, 0.5, 0 ;
		core::PerSnpData snp = record( "01", { a, b } ) ;
		std::vector< std::string > names ;
		( *manager )( &snp, [&names]( std::string const& name, ruzerev::VariantEntry const& ) { names.push_back( name ) ; } ) ;
		// The sets in key order, each counts then information, then the test
		// (too few samples here for a fit: its comment).
		std::vector< std::string > expected ;
		for( std::string const set: { "all", "cohort_1", "cohort_2" } ) {
			for( char const* suffix: { "_total", "_A", "_B", "_AA", "_AB", "_BB", "_NULL", "_maf", "_info", "_impute_info" } ) {
				expected.push_back( set + suffix ) ;
			}
		}
		expected.insert( expected.end(), { "minor_predictor_count", "comment" } ) ;
		EXPECT_EQ( names, expected ) ;
	}
}
