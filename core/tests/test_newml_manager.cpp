// The likelihood-based run's computation manager: its set-up from the
// settings and the sample files (phenotype, covariates, strata, models,
// declared columns, refusals) and its per-variant flow (stacking the cohorts'
// genotypes, missing rows, ploidy, the order of the computations).

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "core/NewMLSinglePhenotypeTest.hpp"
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
	// stratifying column (sex) and the binary phenotype (cases of both
	// sexes: a stratum of one phenotype value would be left out).
	std::string const header = "ID_1 ID_2 missing sex age site batch pheno\n0 0 0 D C D D B\n" ;
	std::string cohort( int n, int first ) {
		std::string text = header ;
		for( int i = 0; i < n; ++i ) {
			int const k = first + i ;
			text += "s" + std::to_string( k ) + " s" + std::to_string( k ) + " 0 "
				+ ( k % 2 ? "1" : "2" ) + " " + std::to_string( 20 + k ) + " " + ( k % 3 == 0 ? "north" : k % 3 == 1 ? "south" : "west" )
				+ " b1 " + ( k % 4 == 1 || k == 2 ? "1" : "0" ) + "\n" ;
		}
		return text ;
	}

	// Settings from a command line, a context over in-memory cohorts whose
	// sample files are read, and a sink that records what it is given.
	struct ManagerRun: public Settings {
		std::vector< std::string > sink_log ;
		std::unique_ptr< core::context > context ;

		void set_up( std::vector< std::string > const& cohorts, std::vector< std::string > arguments ) {
			arguments.insert( arguments.begin(), { "-method", "newml", "-o", "out.csv" } ) ;
			context = context_for( cohorts.size(), arguments ) ;
			context->send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( sink_log ) ) ) ;
			for( auto const& text: cohorts ) {
				auto samples = sample_source( text ) ;
				std::size_t const n = samples->get_number_of_individuals() ;
				ContextTestAccess::add_cohort( *context, std::move( samples ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, n ) ) ) ;
			}
			ASSERT_EQ( ContextTestAccess::read_sample_files( *context ), 1 ) ;
		}

		std::unique_ptr< PerVariantComputationManager > manager() {
			return std::unique_ptr< PerVariantComputationManager >( new PerVariantComputationManager( context->run_data() ) ) ;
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
			set_columns( "all" ), set_columns( "cases" ), set_columns( "cohort_1" ), set_columns( "cohort_2" ), set_columns( "controls" ),
			{ "minor_predictor_count", "null_ll", "null_iterations",
			  "frequentist_add_ll", "frequentist_add_beta_1:add/pheno=1", "frequentist_add_se_1", "frequentist_add_wald_pvalue_1",
			  "frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_iterations", "frequentist_add_fit_time" },
			{ "comment" }
		} ) ) ;
		// Computations run in the byte order of their keys.
		EXPECT_EQ( manager->computation_keys(), ( std::vector< std::string >{
			"all:counts", "all:info", "cases:counts", "cases:info", "cohort_1:counts", "cohort_1:info",
			"cohort_2:counts", "cohort_2:info", "controls:counts", "controls:info"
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
		// all, cases, ten cohorts and controls.
		ASSERT_EQ( keys.size(), 26u ) ;
		EXPECT_EQ( keys[4], "cohort_10:counts" ) ;
		EXPECT_EQ( keys[6], "cohort_1:counts" ) ;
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
			// Each stratum has its baseline: the stratifying covariate is one
			// of the run's covariates, after those of -cov_names, and taken
			// once when named there too.
			{ "strata with every estimate", { "-frequentist", "1", "-cov_names", "age", "-stratify_on", "sex", "-full_parameter_estimates" }, {
				"frequentist_add_beta_0:baseline/pheno=1", "frequentist_add_beta_1:add/sex=1/pheno=1", "frequentist_add_beta_2:add/sex=2/pheno=1",
				"frequentist_add_beta_3:age/pheno=1", "frequentist_add_beta_4:sex=2/pheno=1"
			} },
			{ "stratifying covariate named as covariate", { "-frequentist", "1", "-cov_names", "sex", "age", "-stratify_on", "sex", "-full_parameter_estimates" }, {
				"frequentist_add_beta_0:baseline/pheno=1", "frequentist_add_beta_1:add/sex=1/pheno=1", "frequentist_add_beta_2:add/sex=2/pheno=1",
				"frequentist_add_beta_3:sex=2/pheno=1", "frequentist_add_beta_4:age/pheno=1"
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
		// The case and control sets are split by stratum; the strata get
		// computations of their own, after the sample sets'.
		EXPECT_EQ( manager->sample_sets().at( "sex=1:cases" ), ( SampleRanges{ SampleRange( 1, 2 ) } ) ) ;
		EXPECT_EQ( manager->sample_sets().at( "sex=1:controls" ), ( SampleRanges{ SampleRange( 3, 4 ) } ) ) ;
		EXPECT_EQ( manager->sample_sets().at( "sex=2:cases" ), ( SampleRanges{ SampleRange( 2, 3 ) } ) ) ;
		EXPECT_EQ( manager->sample_sets().at( "sex=2:controls" ), ( SampleRanges{ SampleRange( 0, 1 ), SampleRange( 4, 5 ) } ) ) ;
		EXPECT_EQ( manager->computation_keys(), ( std::vector< std::string >{
			"all:counts", "all:info", "cases:counts", "cases:info", "controls:counts", "controls:info",
			"sex=1:cases:counts", "sex=1:cases:info", "sex=1:controls:counts", "sex=1:controls:info",
			"sex=1:counts", "sex=1:info",
			"sex=2:cases:counts", "sex=2:cases:info", "sex=2:controls:counts", "sex=2:controls:info",
			"sex=2:counts", "sex=2:info"
		} ) ) ;
		std::vector< std::string > const declared = run.declared() ;
		ASSERT_GE( declared.size(), 109u ) ;
		EXPECT_EQ( std::vector< std::string >( declared.begin() + 1, declared.begin() + 109 ), concatenate( {
			set_columns( "all" ), set_columns( "cases" ), set_columns( "controls" ),
			set_columns( "sex=1:cases" ), set_columns( "sex=1:controls" ), set_columns( "sex=2:cases" ), set_columns( "sex=2:controls" ),
			set_columns( "sex=1" ), set_columns( "sex=2" )
		} ) ) ;
		std::string const summary = manager->get_summary( "" ) ;
		EXPECT_EQ( summary.find( "PerVariantComputationManager: using the following computations:\n --> NewMLSinglePhenotypeTest with regression design:\n" ), 0u ) ;
		EXPECT_NE( summary.find(
			"Using the following sample sets:\n - all: (5 samples).\n - cases: (2 samples).\n - controls: (3 samples).\n"
			" - sex=1:cases: (1 samples).\n - sex=1:controls: (1 samples).\n - sex=2:cases: (1 samples).\n - sex=2:controls: (2 samples).\n\n"
			"...and the following strata:\n - sex=1: (2 samples).\n - sex=2: (3 samples).\n\n"
		), std::string::npos ) << summary ;
	}

	// Strata of a column that is no covariate (a binary phenotype column)
	// get their baselines from the manager, as a discrete covariate's levels
	// would: a column for each stratum the samples analysed carry but the
	// first, present for the samples in a stratum; none when they carry one.
	TEST( NewMLManager, StrataOfABinaryColumnHaveTheirOwnBaselines ) {
		// flag: 0, 1, NA, 0, 1, ...; the phenotype is missing where the
		// second column says so.
		auto const cohort_with_flag = []( bool phenotype_of_flag_0 ) {
			std::string text = "ID_1 ID_2 missing age flag pheno\n0 0 0 C B B\n" ;
			for( int k = 0; k < 9; ++k ) {
				std::string const flag = k % 3 == 0 ? "0" : k % 3 == 1 ? "1" : "NA" ;
				std::string const pheno = ( flag == "0" && !phenotype_of_flag_0 ) ? "NA" : ( k % 4 == 1 || k == 3 ? "1" : "0" ) ;
				text += "s" + std::to_string( k ) + " s" + std::to_string( k ) + " 0 " + std::to_string( 20 + k ) + " " + flag + " " + pheno + "\n" ;
			}
			return text ;
		} ;
		struct Case {
			char const* name ;
			bool phenotype_of_flag_0 ;
			std::vector< std::string > covariates ; // of the design, in order
			std::vector< std::string > strata ; // kept: a stratum no sample analysed carries is left out
		} const cases[] = {
			{ "both strata analysed", true, { "age", "flag=1" }, { "flag=0", "flag=1" } },
			{ "one stratum analysed", false, { "age" }, { "flag=1" } },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( { cohort_with_flag( c.phenotype_of_flag_0 ) }, {
				"-pheno", "pheno", "-frequentist", "1", "-cov_names", "age", "-stratify_on", "flag", "-full_parameter_estimates"
			} ) ;
			auto manager = run.manager() ;
			ASSERT_EQ( manager->stratification().number_of_strata(), c.strata.size() ) ;
			std::vector< std::string > expected = { "frequentist_add_beta_0:baseline/pheno=1" } ;
			for( std::size_t s = 0; s < c.strata.size(); ++s ) {
				EXPECT_EQ( manager->stratification().stratum_name( s ), c.strata[s] ) ;
				expected.push_back( "frequentist_add_beta_" + std::to_string( s + 1 ) + ":add/" + c.strata[s] + "/pheno=1" ) ;
			}
			for( std::string const& covariate: c.covariates ) {
				expected.push_back( "frequentist_add_beta_" + std::to_string( expected.size() ) + ":" + covariate + "/pheno=1" ) ;
			}
			std::vector< std::string > betas ;
			for( std::string const& name: run.declared() ) {
				if( name.find( "_beta_" ) != std::string::npos ) {
					betas.push_back( name ) ;
				}
			}
			EXPECT_EQ( betas, expected ) ;
			// The samples of no stratum stay out of the fit.
			std::vector< int > fitted ;
			for( SampleRange const& range: manager->test().get_globally_included_samples() ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					fitted.push_back( i ) ;
				}
			}
			EXPECT_EQ( fitted, c.phenotype_of_flag_0 ? ( std::vector< int >{ 0, 1, 3, 4, 6, 7 } ) : ( std::vector< int >{ 1, 4, 7 } ) ) ;
		}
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
		// -lower_sample_limit must be a whole count of at least 1 here: the
		// settings refuse anything else before the data are read.
		for( std::string const value: { "-3", "0" } ) {
			ManagerRun run ;
			try {
				run.set_up( { cohort( 6, 0 ) }, { "-pheno", "pheno", "-frequentist", "1", "-lower_sample_limit", value } ) ;
				ADD_FAILURE() << value ;
			}
			catch( ruvuzezezo::OptionValueInvalidException const& e ) {
				EXPECT_EQ( e.get_option(), "-lower_sample_limit" ) << value ;
			}
		}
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

	// A sample is in the fit exactly when its coded row carries probability,
	// whatever the model: over every triple of thousandths that adds up to the
	// threshold 0.1 (as written; as doubles, some sums fall on one side of it
	// in one order of addition and on the other side in another), the flow's
	// choice of samples and each model's coding agree.
	TEST( NewMLManager, SamplesOfTheFitAreThoseWhoseCodedRowsCarryProbability ) {
		ManagerRun run ;
		run.set_up( { cohort( 2, 0 ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		std::vector< std::array< double, 3 > > triples ;
		for( int i = 0; i <= 100; ++i ) {
			for( int j = 0; i + j <= 100; ++j ) {
				triples.push_back( { i / 1000.0, j / 1000.0, ( 100 - i - j ) / 1000.0 } ) ;
			}
		}
		Eigen::MatrixXd G( Eigen::Index( triples.size() ), 3 ) ;
		for( std::size_t r = 0; r < triples.size(); ++r ) {
			G.row( Eigen::Index( r ) ) << triples[r][0], triples[r][1], triples[r][2] ;
		}
		std::vector< bool > included( triples.size(), false ) ;
		for( SampleRange const& range: manager->get_included_samples( G ) ) {
			for( int k = range.begin(); k < range.end(); ++k ) {
				included[ std::size_t( k ) ] = true ;
			}
		}
		// Both sides occur, or the table shows nothing.
		ASSERT_NE( std::count( included.begin(), included.end(), true ), 0 ) ;
		ASSERT_NE( std::count( included.begin(), included.end(), false ), 0 ) ;
		core::NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		Eigen::VectorXd const ploidy = Eigen::VectorXd::Constant( G.rows(), 2 ) ;
		for( char const* model: { "add", "dom", "rec", "het", "gen", "het+hom" } ) {
			Eigen::MatrixXd coded, levels ;
			test.get_dosage( G, model, ruzerev::Chromosome( "01" ), ploidy, &coded, &levels ) ;
			ASSERT_EQ( coded.rows(), G.rows() ) ;
			int disagreements = 0 ;
			for( std::size_t r = 0; r < triples.size(); ++r ) {
				bool const carries = !coded.row( Eigen::Index( r ) ).isZero( 0 ) ;
				if( carries != included[r] ) {
					if( ++disagreements <= 3 ) {
						ADD_FAILURE() << model << ": " << triples[r][0] << " " << triples[r][1] << " " << triples[r][2]
							<< ( included[r] ? " in the fit, coded row empty" : " out of the fit, coded row kept" ) ;
					}
				}
			}
			EXPECT_EQ( disagreements, 0 ) << model ;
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
		for( std::string const set: { "all", "cases", "cohort_1", "cohort_2", "controls" } ) {
			for( char const* suffix: { "_total", "_A", "_B", "_AA", "_AB", "_BB", "_NULL", "_maf", "_info", "_impute_info" } ) {
				expected.push_back( set + suffix ) ;
			}
		}
		expected.insert( expected.end(), { "minor_predictor_count", "comment" } ) ;
		EXPECT_EQ( names, expected ) ;
	}

	// ---------------------------------------------------------------------
	// Sexes, ploidy and the repair of genotypes on 0X and 0Y.

	// A cohort whose samples have the given sexes (as written) and phenotypes
	// (0, 1 or NA), named from `first` on.
	std::string sexed_cohort( std::vector< std::string > const& sexes, std::vector< std::string > const& phenotypes, int first = 0 ) {
		std::string text = "ID_1 ID_2 missing sex age pheno\n0 0 0 D C B\n" ;
		for( std::size_t i = 0; i < sexes.size(); ++i ) {
			std::string const id = "s" + std::to_string( first + int( i ) ) ;
			text += id + " " + id + " 0 " + sexes[i] + " " + std::to_string( 30 + i ) + " " + phenotypes[i] + "\n" ;
		}
		return text ;
	}

	std::string const fallback_line = "PerVariantComputationManager::setup(): I will treat sex as missing.\n" ;

	TEST( NewMLManager, SexChromosomesWithoutKnownSexes ) {
		// No sample of the default column has a sex: the run may go on while
		// its variants are elsewhere, and the first on X or Y (any spelling)
		// ends it, as the genotypes there cannot be read.
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "NA", "U", "0" }, { "0", "1", "1" } ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		EXPECT_EQ( manager->sexes(), std::vector< char >( 3, '.' ) ) ;
		Eigen::MatrixXd const rows = ( Eigen::MatrixXd( 3, 3 ) << 1, 0, 0, 0, 1, 0, 0, 0, 1 ).finished() ;
		struct Case { char const* chromosome ; bool ends ; } const cases[] = {
			{ "01", false }, { "XY", false }, { "MT", false },
			{ "0X", true }, { "X", true }, { "chrX", true }, { "23", true }, { "0Y", true }, { "chrY", true }, { "24", true },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.chromosome ) ;
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			auto const call = [&]() {
				manager->get_genotype_calls( record( c.chromosome, { rows } ), &G, &ploidy, []( std::string const&, ruzerev::VariantEntry const& ) {} ) ;
			} ;
			if( c.ends ) {
				EXPECT_THROW( call(), ruzerev::MalformedInputError ) ;
			} else {
				call() ;
				EXPECT_EQ( ploidy, Eigen::VectorXd::Constant( 3, 2 ) ) ;
				EXPECT_EQ( G, rows ) ;
			}
		}
	}


	TEST( NewMLManager, SexesAreReadFromEveryCohort ) {
		ManagerRun run ;
		run.set_up( {
			sexed_cohort( { "M", "Male", "1", "F" }, { "0", "1", "0", "1" } ),
			sexed_cohort( { "FEMALE", "2", "NA", "m" }, { "1", "0", "1", "0" }, 4 )
		}, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		EXPECT_EQ( manager->sexes(), ( std::vector< char >{ 'm', 'm', 'm', 'f', 'f', 'f', '.', 'm' } ) ) ;
		auto const by_sex = manager->get_samples_by_sex( manager->sexes() ) ;
		EXPECT_EQ( by_sex.at( 'm' ), ( std::vector< int >{ 0, 1, 2, 7 } ) ) ;
		EXPECT_EQ( by_sex.at( 'f' ), ( std::vector< int >{ 3, 4, 5 } ) ) ;
		EXPECT_EQ( by_sex.at( '.' ), ( std::vector< int >{ 6 } ) ) ;
		EXPECT_EQ( run.screen().find( fallback_line ), std::string::npos ) ;
		// Every code has its list, empty or not.
		auto const none = manager->get_samples_by_sex( {} ) ;
		EXPECT_EQ( none.size(), 3u ) ;
		EXPECT_TRUE( none.at( 'm' ).empty() && none.at( 'f' ).empty() && none.at( '.' ).empty() ) ;
	}

	TEST( NewMLManager, AColumnNamedForTheSexesMustGiveThem ) {
		// A -sex_column that cannot give the sexes ends the set-up (the
		// option checks refuse a missing or mistyped one before).
		struct Case {
			char const* name ;
			std::vector< std::string > cohorts ;
			std::vector< std::string > options ;
			std::string message ;
		} ;
		std::string const good = sexed_cohort( { "m", "f", "m" }, { "0", "1", "1" } ) ;
		std::vector< Case > const cases = {
			{ "no such column", { good }, { "-sex_column", "gender" },
				"!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \"gender\".\n" },
			// The name must match exactly.
			{ "letter case", { good }, { "-sex_column", "SEX" },
				"!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \"SEX\".\n" },
			{ "continuous column", { good }, { "-sex_column", "age" },
				"!! (PerVariantComputationManager::get_sexes): sex-determing column \"age\" found but it has the wrong type!\n" },
			{ "no sample has a sex", { sexed_cohort( { "NA", "0", "u" }, { "0", "1", "1" } ), sexed_cohort( { "x" }, { "0" }, 3 ) }, { "-sex_column", "sex" },
				"!! (PerVariantComputationManager::get_sexes): no sample has a sex in column \"sex\" (values met: \"NA\", \"0\", \"u\", \"x\").\n" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			std::vector< std::string > options = { "-pheno", "pheno", "-frequentist", "1" } ;
			options.insert( options.end(), c.options.begin(), c.options.end() ) ;
			run.set_up( c.cohorts, options ) ;
			std::size_t const start = run.screen().size() ;
			EXPECT_THROW( run.manager(), ruzerev::MalformedInputError ) ;
			std::string const screen = run.screen().substr( start ) ;
			EXPECT_NE( screen.find( c.message ), std::string::npos ) << screen ;
			EXPECT_EQ( screen.find( fallback_line ), std::string::npos ) << screen ;
		}
	}

	TEST( NewMLManager, AnUnknownSexIsOneSamplesOwn ) {
		// Any text that names no sex makes that sample's sex unknown, as NA
		// does, and the others keep theirs; the log says once how many and
		// which texts.
		struct Case {
			char const* name ;
			std::vector< std::string > cohorts ;
			std::vector< char > sexes ;
			std::string message ; // "" for none
		} ;
		std::string const good = sexed_cohort( { "m", "f", "m" }, { "0", "1", "1" } ) ;
		std::vector< Case > const cases = {
			{ "every sex known", { good }, { 'm', 'f', 'm' }, "" },
			{ "another text", { sexed_cohort( { "m", "unknown", "f" }, { "0", "1", "1" } ) }, { 'm', '.', 'f' },
				"PerVariantComputationManager::get_sexes(): 1 of 3 samples have an unknown sex (values met: \"unknown\" in column \"sex\");"
				" their genotypes on X and Y are treated as missing.\n" },
			// plink's code for unknown, and texts met twice named once.
			{ "zeros and NA", { sexed_cohort( { "0", "NA", "f", "0", "U" }, { "0", "1", "1", "0", "1" } ) }, { '.', '.', 'f', '.', '.' },
				"PerVariantComputationManager::get_sexes(): 4 of 5 samples have an unknown sex (values met: \"0\", \"NA\", \"U\" in column \"sex\");"
				" their genotypes on X and Y are treated as missing.\n" },
			// Texts past the first eight met are read as well as those.
			{ "many texts", { sexed_cohort(
					{ "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "MALE", "u1", "Female", "M" },
					{ "0", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1" } ) },
				{ '.', '.', '.', '.', '.', '.', '.', '.', 'm', '.', 'f', 'm' },
				"PerVariantComputationManager::get_sexes(): 9 of 12 samples have an unknown sex (values met:"
				" \"u1\", \"u2\", \"u3\", \"u4\", \"u5\", \"u6\", \"u7\", \"u8\" in column \"sex\");"
				" their genotypes on X and Y are treated as missing.\n" },
			// The codes read for the first cohort are kept.
			{ "second cohort", { good, sexed_cohort( { "f", "3", "m" }, { "0", "1", "1" }, 3 ) }, { 'm', 'f', 'm', 'f', '.', 'm' },
				"PerVariantComputationManager::get_sexes(): 1 of 6 samples have an unknown sex (values met: \"3\" in column \"sex\");"
				" their genotypes on X and Y are treated as missing.\n" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( c.cohorts, { "-pheno", "pheno", "-frequentist", "1" } ) ;
			std::size_t const start = run.screen().size() ;
			auto manager = run.manager() ;
			EXPECT_EQ( manager->sexes(), c.sexes ) ;
			std::string const screen = run.screen().substr( start ) ;
			EXPECT_EQ( screen.find( fallback_line ), std::string::npos ) << screen ;
			// Said once, or not at all.
			std::size_t said = 0 ;
			for( std::size_t at = screen.find( "get_sexes" ); at != std::string::npos; at = screen.find( "get_sexes", at + 1 ) ) {
				++said ;
			}
			EXPECT_EQ( said, c.message.empty() ? 0u : 1u ) << screen ;
			if( !c.message.empty() ) {
				EXPECT_NE( screen.find( c.message ), std::string::npos ) << screen ;
			}
			// The run goes on: every column is declared, "comment" last.
			EXPECT_EQ( run.declared().back(), "comment" ) ;
		}
	}

	TEST( NewMLManager, WithoutTheDefaultSexColumnTheRunGoesOnUntilXOrY ) {
		ManagerRun run ;
		run.set_up( { "ID_1 ID_2 missing age pheno\n0 0 0 C B\na a 0 1 0\nb b 0 2 1\n" }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		std::size_t const start = run.screen().size() ;
		auto manager = run.manager() ;
		EXPECT_NE( run.screen().substr( start ).find(
			"!! (PerVariantComputationManager::get_sexes): could not find sex-determining column \"sex\".\n" + fallback_line
			+ "PerVariantComputationManager::setup(): a variant on X or Y, whose genotypes cannot be read without the samples' sexes, will end the run.\n"
		), std::string::npos ) << run.screen() ;
		EXPECT_EQ( manager->sexes(), std::vector< char >( 2, '.' ) ) ;
		Eigen::MatrixXd const rows = ( Eigen::MatrixXd( 2, 3 ) << 1, 0, 0, 0, 1, 0 ).finished() ;
		core::PerVariantComputation::Genotypes G ;
		core::PerVariantComputation::Ploidy ploidy ;
		auto const ignore = []( std::string const&, ruzerev::VariantEntry const& ) {} ;
		manager->get_genotype_calls( record( "01", { rows } ), &G, &ploidy, ignore ) ;
		EXPECT_EQ( G, rows ) ;
		std::size_t const before = run.screen().size() ;
		try {
			manager->get_genotype_calls( record( "chrX", { rows } ), &G, &ploidy, ignore ) ;
			ADD_FAILURE() ;
		}
		catch( ruzerev::MalformedInputError const& e ) {
			EXPECT_EQ( e.get_line(), 0 ) ;
			EXPECT_EQ( e.get_source(), ContextTestAccess::sample_sources( *run.context )[0]->get_source_spec() ) ;
			// What to give instead: the option, and the file's columns that
			// could give the sexes (none here).
			EXPECT_EQ( e.get_message(), "it has no column named \"sex\" for the samples' sexes; name the column that gives them with -sex_column."
				" The sexes (m, male, 1, f, female or 2) are read from a column of type D; the file has none" ) ;
		}
		EXPECT_EQ( run.screen().substr( before ),
			"!! (PerVariantComputationManager::get_genotype_calls): the samples' sexes, which the genotypes of rs1 [SNP1] chrX 100 A G need, could not be read (see above).\n" ) ;
	}

	TEST( NewMLManager, AMissingSexColumnNamesTheOptionAndTheColumnsThatCouldServe ) {
		std::string const stem = "it has no column named \"sex\" for the samples' sexes; name the column that gives them with -sex_column."
			" The sexes (m, male, 1, f, female or 2) are read from a column of type D; " ;
		struct Case { char const* name ; std::string header ; std::string message ; } const cases[] = {
			// Binary columns hold numbers, no sex texts: not named.
			{ "one column of type D", "ID_1 ID_2 missing gender age pheno\n0 0 0 D C B\n", stem + "those of the file are: gender" },
			{ "several", "ID_1 ID_2 missing site age gender pheno\n0 0 0 D C D B\n", stem + "those of the file are: site, gender" },
			{ "none", "ID_1 ID_2 missing age pheno\n0 0 0 C B\n", stem + "the file has none" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			std::string text = c.header ;
			std::size_t const columns = std::count( c.header.begin(), c.header.begin() + c.header.find( '\n' ), ' ' ) + 1 ;
			for( std::string const id: { "a", "b" } ) {
				text += id + " " + id + " 0" ;
				// Every column between "missing" and the phenotype: 2, a
				// number and a level alike.
				for( std::size_t k = 3; k + 1 < columns; ++k ) {
					text += " 2" ;
				}
				text += ( id == std::string( "a" ) ? " 0\n" : " 1\n" ) ;
			}
			ManagerRun run ;
			run.set_up( { text }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
			auto manager = run.manager() ;
			try {
				manager->get_sexes( run.context->run_data() ) ;
				ADD_FAILURE() ;
			}
			catch( ruzerev::MalformedInputError const& e ) {
				EXPECT_EQ( e.get_message(), c.message ) ;
				EXPECT_EQ( e.format_message(), "Source \"" + e.get_source() + "\" is malformed on line 1: " + c.message + "." ) ;
			}
		}
	}

	TEST( NewMLManager, SexErrorsSayWhereTheyAre ) {
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "NA", "nobody" }, { "0", "1" } ), sexed_cohort( { "U" }, { "1" }, 2 ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		try {
			manager->get_sexes( run.context->run_data() ) ;
			ADD_FAILURE() ;
		}
		catch( ruzerev::MalformedInputError const& e ) {
			// No sample has a sex: the first cohort's first sample (lines
			// from 0).
			EXPECT_EQ( e.get_line(), 2 ) ;
			EXPECT_EQ( e.get_column(), -1 ) ;
			EXPECT_EQ( e.get_source(), ContextTestAccess::sample_sources( *run.context )[0]->get_source_spec() ) ;
			EXPECT_EQ( e.get_message(), "no sample has a sex (m, male, 1, f, female or 2) in column \"sex\"" ) ;
		}
		// A binary column holds numbers, not sex texts: the run ends, naming
		// the file, the sample and the column.
		ManagerRun binary ;
		std::string const text = "ID_1 ID_2 missing male pheno\n0 0 0 B B\na a 0 NA 0\nb b 0 1 1\n" ;
		binary.set_up( { text }, { "-pheno", "pheno", "-frequentist", "1", "-sex_column", "male" } ) ;
		try {
			binary.manager() ;
			ADD_FAILURE() ;
		}
		catch( ruzerev::string_utils::StringConversionError const& e ) {
			EXPECT_NE( e.get_message().find( "sample \"b\" (sample 2), column \"male\": found the number 1 where a sex was expected as text" ), std::string::npos ) << e.get_message() ;
			EXPECT_EQ( e.get_message().find( "In source \"" ), 0u ) << e.get_message() ;
		}
	}

	typedef std::map< std::string, ruzerev::VariantEntry > Values ;
	core::PerVariantComputation::ResultCallback into( Values* values ) {
		return [values]( std::string const& name, ruzerev::VariantEntry const& value ) { ( *values )[ name ] = value ; } ;
	}

	core::PerVariantComputation::ResultCallback recording( std::vector< std::pair< std::string, ruzerev::VariantEntry > >* values ) {
		return [values]( std::string const& name, ruzerev::VariantEntry const& value ) { values->emplace_back( name, value ) ; } ;
	}

	Eigen::MatrixXd rows( std::vector< std::vector< double > > const& values ) {
		Eigen::MatrixXd result( values.size(), 3 ) ;
		for( std::size_t i = 0; i < values.size(); ++i ) {
			result.row( i ) << values[i][0], values[i][1], values[i][2] ;
		}
		return result ;
	}

	TEST( NewMLManager, PloidyAndRepairOnTheSexChromosomes ) {
		// Samples: male, male, female, unknown, male, female.
		std::vector< std::string > const sexes = { "m", "m", "f", "NA", "m", "f" } ;
		struct Case {
			char const* name ;
			char const* chromosome ;
			char const* coding ;
			std::vector< std::vector< double > > before ;
			std::vector< std::vector< double > > after ;
			std::vector< double > ploidy ;
			int incorrectly_coded ; // 0: not reported
			std::string messages ;
		} ;
		std::vector< std::vector< double > > const plain = {
			{ 0, 0, 1 }, { 1, 0, 0 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0.2, 0, 0.8 }, { 0, 1, 0 }
		} ;
		std::vector< Case > const cases = {
			{ "0X hom", "0X", "hom",
				{ { 0, 0, 1 }, { 0, 0.5, 0.5 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0.2, 0, 0.8 }, { 0, 1, 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 }, { 0.2, 0.8, 0 }, { 0, 1, 0 } },
				{ 1, 1, 2, -1, 1, 2 }, 1,
				"At SNP rs1 [SNP1] 0X 100 A G: genotypes for 1 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n" },
			{ "0X het", "0X", "het",
				{ { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0.3, 0, 0.7 }, { 0, 1, 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 } },
				{ 1, 1, 2, -1, 1, 2 }, 2,
				"At SNP rs1 [SNP1] 0X 100 A G: genotypes for 2 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n" },
			// On 0Y the males' and the females' rows are counted together.
			{ "0Y hom", "0Y", "hom",
				{ { 0, 0, 1 }, { 0, 0.5, 0.5 }, { 0.2, 0, 0 }, { 1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 0, 0, 0 } },
				{ 1, 1, 0, -1, 1, 0 }, 2,
				"At SNP rs1 [SNP1] 0Y 100 A G: genotypes for 1 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n"
				"At SNP rs1 [SNP1] 0Y 100 A G: genotypes for 1 of 2 female samples, starting with sample #3, have nonzero genotype probabilities.  They will be treated as missing.\n" },
			{ "0Y females only", "0Y", "hom",
				{ { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0.3, 0 } },
				{ { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } },
				{ 1, 1, 0, -1, 1, 0 }, 1,
				"At SNP rs1 [SNP1] 0Y 100 A G: genotypes for 1 of 2 female samples, starting with sample #6, have nonzero genotype probabilities.  They will be treated as missing.\n" },
			// X and Y by other spellings: as 0X and 0Y.
			{ "X hom", "X", "hom",
				{ { 0, 0, 1 }, { 0, 0.5, 0.5 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0.2, 0, 0.8 }, { 0, 1, 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 }, { 0.2, 0.8, 0 }, { 0, 1, 0 } },
				{ 1, 1, 2, -1, 1, 2 }, 1,
				"At SNP rs1 [SNP1] X 100 A G: genotypes for 1 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n" },
			{ "23 het", "23", "het",
				{ { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0.3, 0, 0.7 }, { 0, 1, 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 } },
				{ 1, 1, 2, -1, 1, 2 }, 2,
				"At SNP rs1 [SNP1] 23 100 A G: genotypes for 2 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n" },
			{ "chrY females only", "chrY", "hom",
				{ { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0.3, 0 } },
				{ { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } },
				{ 1, 1, 0, -1, 1, 0 }, 1,
				"At SNP rs1 [SNP1] chrY 100 A G: genotypes for 1 of 2 female samples, starting with sample #6, have nonzero genotype probabilities.  They will be treated as missing.\n" },
			// The pseudo-autosomal region and the autosomes are left alone.
			{ "XY", "XY", "hom", plain, plain, { 2, 2, 2, 2, 2, 2 }, 0, "" },
			{ "25", "25", "het", plain, plain, { 2, 2, 2, 2, 2, 2 }, 0, "" },
			{ "autosome", "01", "hom", plain, plain, { 2, 2, 2, 2, 2, 2 }, 0, "" },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( { sexed_cohort( sexes, { "0", "1", "0", "1", "0", "1" } ) }, { "-pheno", "pheno", "-frequentist", "1", "-haploid_genotype_coding", c.coding } ) ;
			core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
			auto* manager = dynamic_cast< PerVariantComputationManager* >( component.get() ) ;
			ASSERT_NE( manager, nullptr ) ;
			std::size_t const start = run.screen().size() ;
			std::vector< std::pair< std::string, ruzerev::VariantEntry > > values ;
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			testing::internal::CaptureStderr() ;
			manager->get_genotype_calls( record( c.chromosome, { rows( c.before ) } ), &G, &ploidy, recording( &values ) ) ;
			EXPECT_EQ( testing::internal::GetCapturedStderr(), "" ) ;
			EXPECT_EQ( G, rows( c.after ) ) ;
			EXPECT_EQ( ploidy, Eigen::Map< Eigen::VectorXd const >( c.ploidy.data(), 6 ) ) ;
			if( c.incorrectly_coded > 0 ) {
				ASSERT_EQ( values.size(), 1u ) ;
				EXPECT_EQ( values[0].first, "incorrectly_coded" ) ;
				EXPECT_EQ( values[0].second, ruzerev::VariantEntry( c.incorrectly_coded ) ) ;
			} else {
				EXPECT_TRUE( values.empty() ) ;
			}
			EXPECT_EQ( run.screen().substr( start ), c.messages ) ;
		}
	}

	// A call the file writes haploid (VCF "1", BGEN ploidy 1) arrives as
	// (A, 0, B) and is read as haploid under every coding; the coding is for
	// the males' calls written as diploid, and only those settle a guess.
	TEST( NewMLManager, CallsTheFileWritesHaploidAreReadAsHaploidUnderEveryCoding ) {
		// Two cohorts: male, male, female; male, female (samples 0-4 stacked).
		std::vector< std::string > const cohorts = {
			sexed_cohort( { "m", "m", "f" }, { "0", "1", "0" } ),
			sexed_cohort( { "m", "f" }, { "1", "0" }, 3 )
		} ;
		typedef std::vector< std::vector< double > > Rows ;
		struct Case {
			char const* name ;
			char const* chromosome ;
			char const* coding ;
			Rows before ;
			// Per cohort, the samples whose call the file writes haploid.
			std::vector< std::vector< int > > haploid ;
			Rows after ;
			int incorrectly_coded ; // 0: not reported
			int coding_after ;
			std::string messages ;
		} ;
		Rows const all_haploid = { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, 1 } } ;
		Rows const all_haploid_read = { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ;
		// Male 0 haploid B, male 1 diploid B coded as a heterozygote, male 3
		// diploid A.
		Rows const with_het = { { 0, 0, 1 }, { 0, 1, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } } ;
		Rows const with_het_read = { { 0, 1, 0 }, { 0, 1, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } } ;
		// Males 0 and 3 haploid B, male 1 diploid B coded as a homozygote.
		Rows const with_hom = { { 0, 0, 1 }, { 0, 0, 1 }, { 1, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } } ;
		Rows const with_hom_read = { { 0, 1, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1, 0 } } ;
		std::string const second_male = "At SNP rs1 [SNP1] X 100 A G: genotypes for 1 of 3 male samples, starting with sample #2, appear incorrectly coded and will be treated as missing.\n" ;
		std::vector< Case > const cases = {
			{ "every male haploid, hom", "X", "hom", all_haploid, { { 0, 1 }, { 0 } }, all_haploid_read, 0, 2, "" },
			{ "every male haploid, het", "X", "het", all_haploid, { { 0, 1 }, { 0 } }, all_haploid_read, 0, 1, "" },
			{ "every male haploid, guess", "X", "guess", all_haploid, { { 0, 1 }, { 0 } }, all_haploid_read, 0, -1, "" },
			{ "haploid and het-coded, het", "X", "het", with_het, { { 0 }, {} }, with_het_read, 0, 1, "" },
			{ "haploid and het-coded, guess", "X", "guess", with_het, { { 0 }, {} }, with_het_read, 0, 1, "" },
			{ "haploid and het-coded, hom", "X", "hom", with_het, { { 0 }, {} },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } }, 1, 2, second_male },
			{ "haploid and hom-coded, hom", "X", "hom", with_hom, { { 0 }, { 0 } }, with_hom_read, 0, 2, "" },
			{ "haploid and hom-coded, guess", "X", "guess", with_hom, { { 0 }, { 0 } }, with_hom_read, 0, 2, "" },
			{ "haploid and hom-coded, het", "X", "het", with_hom, { { 0 }, { 0 } },
				{ { 0, 1, 0 }, { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 1, 0 } }, 1, 1, second_male },
			{ "Y, het", "Y", "het", { { 0, 0, 1 }, { 1, 0, 0 }, { 0, 0, 0 }, { 0, 0, 1 }, { 0, 0, 0 } }, { { 0, 1 }, { 0 } },
				{ { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }, 0, 1, "" },
		} ;
		auto const split = []( Rows const& all ) {
			return std::vector< Eigen::MatrixXd >{ rows( Rows( all.begin(), all.begin() + 3 ) ), rows( Rows( all.begin() + 3, all.end() ) ) } ;
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			ManagerRun run ;
			run.set_up( cohorts, { "-pheno", "pheno", "-frequentist", "1", "-haploid_genotype_coding", c.coding } ) ;
			core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
			auto* manager = dynamic_cast< PerVariantComputationManager* >( component.get() ) ;
			ASSERT_NE( manager, nullptr ) ;
			std::size_t const start = run.screen().size() ;
			core::PerSnpData snp = record( c.chromosome, split( c.before ) ) ;
			snp.haploid_samples = c.haploid ;
			std::vector< std::pair< std::string, ruzerev::VariantEntry > > values ;
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			testing::internal::CaptureStderr() ;
			manager->get_genotype_calls( snp, &G, &ploidy, recording( &values ) ) ;
			EXPECT_EQ( testing::internal::GetCapturedStderr(), "" ) ;
			EXPECT_EQ( G, rows( c.after ) ) ;
			std::vector< double > const expected_ploidy = { 1, 1, std::string( c.chromosome ) == "Y" ? 0.0 : 2.0, 1, std::string( c.chromosome ) == "Y" ? 0.0 : 2.0 } ;
			EXPECT_EQ( ploidy, Eigen::Map< Eigen::VectorXd const >( expected_ploidy.data(), 5 ) ) ;
			if( c.incorrectly_coded > 0 ) {
				ASSERT_EQ( values.size(), 1u ) ;
				EXPECT_EQ( values[0].second, ruzerev::VariantEntry( c.incorrectly_coded ) ) ;
			} else {
				EXPECT_TRUE( values.empty() ) ;
			}
			EXPECT_EQ( manager->get_haploid_coding_column(), c.coding_after ) ;
			EXPECT_EQ( run.screen().substr( start ), c.messages ) ;
			// The marks are the variant's own: the same rows of a variant
			// whose file writes them diploid are read by the coding.
			if( std::string( c.coding ) == "het" && c.name == std::string( "every male haploid, het" ) ) {
				values.clear() ;
				manager->get_genotype_calls( record( c.chromosome, split( c.before ) ), &G, &ploidy, recording( &values ) ) ;
				EXPECT_EQ( G, rows( { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 }, { 0, 0, 1 } } ) ) ;
				ASSERT_EQ( values.size(), 1u ) ;
				EXPECT_EQ( values[0].second, ruzerev::VariantEntry( 2 ) ) ;
			}
		}
	}

	TEST( NewMLManager, MaleCodingColumn ) {
		double const nan = std::nan( "" ) ;
		struct Case {
			char const* name ;
			std::vector< std::vector< double > > males ;
			int column ; // 0: the coding error
		} ;
		std::vector< Case > const cases = {
			{ "no males", {}, -1 },
			{ "A alleles and missing genotypes say nothing", { { 1, 0, 0 }, { 0, 0, 0 } }, -1 },
			{ "B as homozygote", { { 1, 0, 0 }, { 0, 0, 1 }, { 0.4, 0, 0.6 } }, 2 },
			{ "B as heterozygote", { { 0, 0.7, 0 }, { 0, 1, 0 } }, 1 },
			{ "NaN counts as non-zero", { { 0, nan, 0 } }, 1 },
			{ "both columns in one male", { { 0, 0.5, 0.5 } }, 0 },
			{ "males disagree", { { 0, 1, 0 }, { 1, 0, 0 }, { 0, 0, 1 } }, 0 },
		} ;
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "m", "f" }, { "0", "1" } ) }, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		ruzerev::VariantIdentifyingData const variant = record( "0X", {} ).snp ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			// Row 0 is a female's, which is not looked at.
			Eigen::MatrixXd G = Eigen::MatrixXd::Zero( Eigen::Index( c.males.size() ) + 1, 3 ) ;
			G.row( 0 ) << 0, 0.5, 0.5 ;
			std::vector< int > males ;
			for( std::size_t i = 0; i < c.males.size(); ++i ) {
				G.row( Eigen::Index( i ) + 1 ) << c.males[i][0], c.males[i][1], c.males[i][2] ;
				males.push_back( int( i ) + 1 ) ;
			}
			if( c.column == 0 ) {
				try {
					manager->determine_male_coding_column( variant, G, males ) ;
					ADD_FAILURE() ;
				}
				catch( ruzerev::BadArgumentError const& e ) {
					EXPECT_EQ( e.get_function(), "PerVariantComputationManager::determine_male_coding_column()" ) ;
					EXPECT_EQ( e.get_arguments(), "genotypes" ) ;
					// The coding check, what the males' genotypes show and
					// what to give instead.
					std::string const found = c.name == std::string( "males disagree" )
						? "male sample #4 is called homozygous where an earlier male is called heterozygous"
						: "male sample #2 has probability on both the heterozygote and the homozygote of the second allele (as imputed genotypes do)" ;
					EXPECT_EQ( e.get_message(), "-haploid_genotype_coding guess cannot tell from the males' genotypes whether their one copy"
						" of the chromosome is written as a heterozygote or as a homozygote: " + found + ", which neither coding explains."
						" guess reads the coding from hard calls; for genotype probabilities give -haploid_genotype_coding hom or het, as the"
						" file codes them" ) ;
				}
			} else {
				EXPECT_EQ( manager->determine_male_coding_column( variant, G, males ), c.column ) ;
			}
		}
	}

	TEST( NewMLManager, GuessedCodingIsKeptOnceSettled ) {
		// Samples: male, male, female.
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "m", "m", "f" }, { "0", "1", "1" } ) }, { "-pheno", "pheno", "-frequentist", "1", "-haploid_genotype_coding", "guess" } ) ;
		core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
		auto* manager = dynamic_cast< PerVariantComputationManager* >( component.get() ) ;
		ASSERT_NE( manager, nullptr ) ;
		struct Step {
			char const* chromosome ;
			std::vector< std::vector< double > > before ;
			std::vector< std::vector< double > > after ;
			std::vector< double > ploidy ;
			int column ; // the coding afterwards
			std::string error ;
		} ;
		std::string const coding_error = "!! At SNP rs1 [SNP1] 0X 100 A G: -haploid_genotype_coding guess cannot tell from the males' genotypes"
			" whether their one copy of the chromosome is written as a heterozygote or as a homozygote: male sample #2 is called homozygous"
			" where an earlier male is called heterozygous, which neither coding explains. guess reads the coding from hard calls; for"
			" genotype probabilities give -haploid_genotype_coding hom or het, as the file codes them. The variant's genotypes are treated"
			" as missing (comment model_not_fit:haploid_genotype_coding_not_determined).\n"
			"!! Every other variant so left has the same comment, and is named in the -log file where one is given.\n" ;
		std::vector< Step > const steps = {
			// Nothing to go by on an autosome, nor from A alleles.
			{ "01", { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 1, 0 } }, { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 1, 0 } }, { 2, 2, 2 }, -1, "" },
			{ "0X", { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 } }, { { 1, 0, 0 }, { 0, 0, 0 }, { 0, 1, 0 } }, { 1, 1, 2 }, -1, "" },
			// Males pointing to both columns: the line on standard error,
			// every ploidy unknown, the rows as they were; the coding is
			// still open.
			{ "0X", { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 1, 0 } }, { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 1, 0 } }, { -1, -1, -1 }, -1, coding_error },
			{ "0X", { { 1, 0, 0 }, { 0, 0, 1 }, { 0, 0, 1 } }, { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { 1, 1, 2 }, 2, "" },
			// Settled: a heterozygote-coded male is now wrongly coded.
			{ "0Y", { { 0, 1, 0 }, { 0, 0, 1 }, { 0, 0, 0 } }, { { 0, 0, 0 }, { 0, 1, 0 }, { 0, 0, 0 } }, { 1, 1, 0 }, 2, "" },
		} ;
		for( std::size_t s = 0; s < steps.size(); ++s ) {
			Step const& step = steps[s] ;
			SCOPED_TRACE( s ) ;
			std::vector< std::pair< std::string, ruzerev::VariantEntry > > values ;
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			testing::internal::CaptureStderr() ;
			manager->get_genotype_calls( record( step.chromosome, { rows( step.before ) } ), &G, &ploidy, recording( &values ) ) ;
			EXPECT_EQ( testing::internal::GetCapturedStderr(), step.error ) ;
			EXPECT_EQ( G, rows( step.after ) ) ;
			EXPECT_EQ( ploidy, Eigen::Map< Eigen::VectorXd const >( step.ploidy.data(), 3 ) ) ;
			EXPECT_EQ( manager->get_haploid_coding_column(), step.column ) ;
		}
	}

	TEST( NewMLManager, HaploidCountsOfARepairedVariant ) {
		// On 0X under "hom": two males (B, and a wrongly coded one), two
		// females (AB, BB), one sample of unknown sex. The repaired rows
		// reach the counts: the males' alleles in _A/_B, the females'
		// genotypes in _AA/_AB/_BB; the blanked rows are missing.
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "m", "m", "f", "f", "NA" }, { "0", "1", "0", "1", "1" } ) },
			{ "-pheno", "pheno", "-frequentist", "1", "-minimum_predictor_count", "0" } ) ;
		core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
		core::PerSnpData snp = record( "0X", { rows( { { 0, 0, 1 }, { 0, 0.5, 0.5 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } } ) } ) ;
		Values values ;
		( *component )( &snp, into( &values ) ) ;
		std::map< std::string, double > expected = {
			{ "incorrectly_coded", 1 },
			{ "all_A", 0 }, { "all_B", 1 }, { "all_AA", 0 }, { "all_AB", 1 }, { "all_BB", 1 },
			{ "all_NULL", 2 }, { "all_total", 5 },
			// B alleles: 1 + 1 + 2 of 1 + 2 + 2.
			{ "all_maf", 0.2 },
		} ;
		for( auto const& e: expected ) {
			ASSERT_TRUE( values.count( e.first ) ) << e.first ;
			EXPECT_DOUBLE_EQ( values.at( e.first ).as< double >(), e.second ) << e.first ;
		}
		EXPECT_FALSE( values.count( "all_incorrectly_coded" ) ) ;
		EXPECT_FALSE( values.count( "all_missing_ploidy" ) ) ;
		// Certain genotypes: nothing lost.
		EXPECT_DOUBLE_EQ( values.at( "all_info" ).as< double >(), 1 ) ;
	}

	TEST( NewMLManager, PloidyFollowsEachVariantInTurn ) {
		// The same genotypes on 01, 0X, 01 and 0Y: each variant's counts and
		// measures are those of its own chromosome, whatever came before.
		ManagerRun run ;
		run.set_up( { sexed_cohort( { "m", "f", "f", "m", "f" }, { "0", "1", "0", "1", "1" } ) },
			{ "-pheno", "pheno", "-frequentist", "1", "-minimum_predictor_count", "0" } ) ;
		core::PerVariantTestComponent::UniquePtr component = ContextTestAccess::construct_test( *run.context ) ;
		Eigen::MatrixXd const genotypes = rows( { { 0.1, 0, 0.9 }, { 0.2, 0.3, 0.5 }, { 0, 1, 0 }, { 1, 0, 0 }, { 0.25, 0.5, 0.25 } } ) ;
		auto const values_on = [&]( char const* chromosome ) {
			core::PerSnpData snp = record( chromosome, { genotypes } ) ;
			Values values ;
			( *component )( &snp, into( &values ) ) ;
			return values ;
		} ;
		Values const first = values_on( "01" ) ;
		Values const x = values_on( "0X" ) ;
		Values const again = values_on( "01" ) ;
		Values const y = values_on( "0Y" ) ;
		Values const last = values_on( "01" ) ;
		for( char const* column: { "all_AA", "all_AB", "all_BB", "all_NULL", "all_maf", "all_info", "all_impute_info", "cases_AB", "controls_info" } ) {
			ASSERT_TRUE( first.count( column ) && again.count( column ) && last.count( column ) ) << column ;
			EXPECT_EQ( again.at( column ).as< double >(), first.at( column ).as< double >() ) << column ;
			EXPECT_EQ( last.at( column ).as< double >(), first.at( column ).as< double >() ) << column ;
		}
		// Autosomal: every sample diploid.
		EXPECT_EQ( first.at( "all_A" ).as< double >(), 0 ) ;
		EXPECT_EQ( first.at( "all_B" ).as< double >(), 0 ) ;
		EXPECT_DOUBLE_EQ( first.at( "all_BB" ).as< double >(), 0.9 + 0.5 + 0.25 ) ;
		// On 0X the males (samples 0 and 3) are haploid, their B allele in
		// the third column as the default coding has it.
		EXPECT_DOUBLE_EQ( x.at( "all_A" ).as< double >(), 0.1 + 1 ) ;
		EXPECT_DOUBLE_EQ( x.at( "all_B" ).as< double >(), 0.9 ) ;
		EXPECT_DOUBLE_EQ( x.at( "all_AB" ).as< double >(), 0.3 + 1 + 0.5 ) ;
		// On 0Y the females carry nothing.
		EXPECT_DOUBLE_EQ( y.at( "all_AA" ).as< double >(), 0 ) ;
		EXPECT_DOUBLE_EQ( y.at( "all_A" ).as< double >(), 0.1 + 1 ) ;
	}

	TEST( NewMLManager, CalledRowsInEveryPlaceOfTheCohorts ) {
		// Rows are copied two at a time within a cohort: whatever the cohort
		// sizes and wherever the rows too empty to call fall, the copy blanks
		// exactly those and the per-set counts cover exactly the others.
		struct Case {
			char const* name ;
			std::vector< int > cohort_sizes ;
			// Rows (of all samples) below the threshold.
			std::vector< int > dropped ;
		} ;
		std::vector< Case > const cases = {
			{ "none dropped", { 7 }, {} },
			{ "all dropped", { 2, 3 }, { 0, 1, 2, 3, 4 } },
			{ "first and last", { 6 }, { 0, 5 } },
			{ "both of a pair", { 8 }, { 2, 3 } },
			{ "one of each pair", { 9 }, { 1, 2, 5, 8 } },
			{ "at cohort edges", { 3, 3, 1 }, { 2, 3, 6 } },
			{ "single-sample cohorts", { 1, 1, 1, 1 }, { 1 } },
			{ "every third", { 5, 6 }, { 0, 3, 6, 9 } },
		} ;
		for( Case const& c: cases ) {
			SCOPED_TRACE( c.name ) ;
			std::vector< std::string > cohorts ;
			int N = 0 ;
			for( int size: c.cohort_sizes ) {
				// Every sample female, so diploid on X too.
				std::vector< std::string > sexes, phenotypes ;
				for( int k = N; k < N + size; ++k ) {
					sexes.push_back( "f" ) ;
					phenotypes.push_back( k % 4 == 1 ? "1" : "0" ) ;
				}
				cohorts.push_back( sexed_cohort( sexes, phenotypes, N ) ) ;
				N += size ;
			}
			ManagerRun run ;
			run.set_up( cohorts, { "-pheno", "pheno", "-frequentist", "1" } ) ;
			auto manager = run.manager() ;
			auto const dropped = [&c]( int k ) { return std::find( c.dropped.begin(), c.dropped.end(), k ) != c.dropped.end() ; } ;
			std::vector< Eigen::MatrixXd > matrices ;
			Eigen::MatrixXd expected( N, 3 ) ;
			int k = 0 ;
			for( int size: c.cohort_sizes ) {
				Eigen::MatrixXd m( size, 3 ) ;
				for( int i = 0; i < size; ++i, ++k ) {
					if( dropped( k ) ) {
						m.row( i ) << 0.03, 0.02 + 0.001 * k, 0.01 ;
						expected.row( k ).setZero() ;
					} else {
						m.row( i ) << 0.1 + 0.01 * k, 0.3, 0.5 - 0.01 * k ;
						expected.row( k ) = m.row( i ) ;
					}
				}
				matrices.push_back( m ) ;
			}
			core::PerSnpData snp = record( "01", matrices ) ;
			core::PerVariantComputation::Genotypes G ;
			core::PerVariantComputation::Ploidy ploidy ;
			manager->get_genotype_calls( snp, &G, &ploidy, []( std::string const&, ruzerev::VariantEntry const& ) {} ) ;
			EXPECT_EQ( G, expected ) ;
			// Through the whole flow: the called samples are those counted.
			Values values ;
			( *manager )( &snp, into( &values ) ) ;
			// On X (females only: diploid, like 01) the called samples are found again
			// from the copied rows: every set's columns come out the same.
			Values on_x ;
			core::PerSnpData snp_on_x = record( "X", matrices ) ;
			( *manager )( &snp_on_x, into( &on_x ) ) ;
			for( auto const& value: values ) {
				if( value.first.compare( 0, 4, "all_" ) == 0 || value.first.compare( 0, 6, "cases_" ) == 0 || value.first.compare( 0, 9, "controls_" ) == 0 ) {
					ASSERT_TRUE( on_x.count( value.first ) ) << value.first ;
					double const a = value.second.as< double >(), b = on_x.at( value.first ).as< double >() ;
					EXPECT_TRUE( a == b || ( std::isnan( a ) && std::isnan( b ) ) ) << value.first << ": " << a << " against " << b ;
				}
			}
			double aa = 0, missing = 0 ;
			for( int i = 0; i < N; ++i ) {
				if( !dropped( i ) ) {
					aa += expected( i, 0 ) ;
					missing += 1.0 - ( expected( i, 0 ) + expected( i, 1 ) + expected( i, 2 ) ) ;
				}
			}
			ASSERT_TRUE( values.count( "all_AA" ) && values.count( "all_NULL" ) ) ;
			EXPECT_DOUBLE_EQ( values.at( "all_AA" ).as< double >(), aa ) ;
			EXPECT_NEAR( values.at( "all_NULL" ).as< double >(), double( c.dropped.size() ) + missing, 1e-12 ) ;
		}
	}

	// ---------------------------------------------------------------------
	// Sample sets.

	TEST( NewMLManager, SampleSetsOfCohortsAndPhenotypeLevels ) {
		// Two cohorts of 3 and 3 samples; the phenotypes 0, 1, NA | 1, 1, 0.
		ManagerRun run ;
		run.set_up( {
			sexed_cohort( { "m", "f", "m" }, { "0", "1", "NA" } ),
			sexed_cohort( { "f", "m", "f" }, { "1", "1", "0" }, 3 )
		}, { "-pheno", "pheno", "-frequentist", "1" } ) ;
		auto manager = run.manager() ;
		PerVariantComputationManager::SampleSets const expected = {
			{ "all", { SampleRange( 0, 6 ) } },
			{ "cohort_1", { SampleRange( 0, 3 ) } },
			{ "cohort_2", { SampleRange( 3, 6 ) } },
			{ "controls", { SampleRange( 0, 1 ), SampleRange( 5, 6 ) } },
			{ "cases", { SampleRange( 1, 2 ), SampleRange( 3, 5 ) } },
		} ;
		EXPECT_EQ( manager->sample_sets(), expected ) ;
		std::string const summary = manager->get_summary( "" ) ;
		// The log counts the samples each set's summaries count: the sample
		// with NA is in no set's count.
		EXPECT_NE( summary.find(
			"Using the following sample sets:\n - all: (5 samples).\n - cases: (3 samples).\n - cohort_1: (2 samples).\n"
			" - cohort_2: (3 samples).\n - controls: (2 samples).\n\n"
		), std::string::npos ) << summary ;
		// The computations of a set cover its samples whose phenotype (and
		// covariates) are present: the sample with NA is not in all_.
		core::PerSnpData snp = record( "01", { rows( { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ), rows( { { 1, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } } ) } ) ;
		Values values ;
		( *manager )( &snp, into( &values ) ) ;
		struct Count { char const* column ; double value ; } const counts[] = {
			{ "all_total", 5 }, { "all_AA", 3 }, { "all_AB", 2 }, { "all_BB", 0 }, { "all_NULL", 0 },
			{ "cases_total", 3 }, { "cases_AA", 2 }, { "cases_AB", 1 },
			{ "controls_total", 2 }, { "controls_AA", 1 }, { "controls_AB", 1 },
			{ "cohort_1_total", 2 }, { "cohort_1_NULL", 0 }, { "cohort_2_total", 3 },
		} ;
		for( Count const& count: counts ) {
			ASSERT_TRUE( values.count( count.column ) ) << count.column ;
			EXPECT_EQ( values.at( count.column ).as< double >(), count.value ) << count.column ;
		}
	}

	TEST( NewMLManager, LevelSetsOfOtherPhenotypes ) {
		// A discrete phenotype gives one set per level, named after the
		// level as written; computed here for a covariate column, as a
		// discrete phenotype is not tested by this build.
		std::string const header = "ID_1 ID_2 missing smoking height pheno\n0 0 0 D C B\n" ;
		std::string const text = header
			+ "a a 0 never 1.5 0\nb b 0 never 1.6 1\nc c 0 current 1.7 0\nd d 0 NA 1.8 1\n"
			+ "e e 0 past 1.9 0\nf f 0 past 2.0 1\ng g 0 never 2.1 0\n" ;
		ManagerRun run ;
		run.set_up( { text }, { "-pheno", "pheno", "-frequentist", "1", "-cov_names", "smoking", "height" } ) ;
		auto manager = run.manager() ;
		core::RunData const data = run.context->run_data() ;
		auto const spec = ContextTestAccess::sample_sources( *run.context )[0]->get_column_spec() ;
		PerVariantComputationManager::Vector P, M ;
		manager->get_phenotypes( data, 7, spec[ "smoking" ], data.value_mapping( "smoking" ), &P, &M ) ;
		PerVariantComputationManager::SampleSets const sets = manager->get_sample_sets( data, spec[ "smoking" ], P, M, data.value_mapping( "smoking" ) ) ;
		PerVariantComputationManager::SampleSets const expected = {
			{ "all", { SampleRange( 0, 7 ) } },
			{ "smoking=never", { SampleRange( 0, 2 ), SampleRange( 6, 7 ) } },
			{ "smoking=current", { SampleRange( 2, 3 ) } },
			{ "smoking=past", { SampleRange( 4, 6 ) } },
		} ;
		EXPECT_EQ( sets, expected ) ;
		// A continuous phenotype: no level sets.
		Eigen::VectorXd const heights = ( Eigen::VectorXd( 7 ) << 1.5, 1.6, 1.7, 1.8, 1.9, 2.0, 2.1 ).finished() ;
		PerVariantComputationManager::SampleSets const continuous = manager->get_sample_sets(
			data, spec[ "height" ], heights, Eigen::VectorXd::Ones( 7 ), data.value_mapping( "height" )
		) ;
		EXPECT_EQ( continuous, ( PerVariantComputationManager::SampleSets{ { "all", { SampleRange( 0, 7 ) } } } ) ) ;
		// No present value: no level sets either; a present value at the end
		// makes a run to the end.
		Eigen::VectorXd none = Eigen::VectorXd::Zero( 7 ) ;
		EXPECT_EQ( manager->get_sample_sets( data, spec[ "pheno" ], P, none, data.value_mapping( "pheno" ) ).size(), 1u ) ;
		none( 6 ) = 1 ;
		Eigen::VectorXd levels = Eigen::VectorXd::Constant( 7, std::nan( "" ) ) ;
		levels( 6 ) = 1 ;
		EXPECT_EQ( manager->get_sample_sets( data, spec[ "pheno" ], levels, none, data.value_mapping( "pheno" ) ).at( "cases" ),
			( SampleRanges{ SampleRange( 6, 7 ) } ) ) ;
	}
}
