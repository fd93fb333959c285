// The frequentist tests on the missing-data likelihood: the ml and em fits and
// the score tests, checked against a direct maximisation of the mixture
// likelihood and against textbook score tests (values made once with numpy
// and scipy: data/missing_data_fits/, with the script that made them), against
// the fixed-genotype fits when every genotype is certain, and in their
// fall-back and failures.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <boost/math/distributions/chi_squared.hpp>
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "classic_test_support.hpp"
#include "TextFiles.hpp"

using namespace classic_testing ;

namespace {
	// The chi-square statistic of a p-value.
	double statistic_of( double pvalue, int df ) {
		return boost::math::quantile( boost::math::complement( boost::math::chi_squared( df ), pvalue ) ) ;
	}

	// A test of the reference data set on one variant, prepared for a fit.
	struct ReferenceRun: public TestRun<> {
		void set_up_variant( FixedGenotypeData const& data, std::size_t variant, std::string const& covariates, std::vector< std::string > arguments ) {
			arguments.insert( arguments.end(), { "-use_raw_phenotypes" } ) ;
			if( covariates == "age_grp" ) {
				arguments.insert( arguments.end(), { "-cov_names", "age", "grp" } ) ;
			}
			start_fit( { data.samples }, arguments, { data.variants.at( variant - 1 ) } ) ;
		}
	} ;

	// The fit a row of the tables names, run on its own data.
	double run_fit( Probe& test, FitReferenceRow const& row, std::string const& method ) {
		bool const binary = row.phenotype == "cc" ;
		if( method == "score" ) {
			return binary ? test.binary_2( row.model ) : test.normal_2( row.model ) ;
		}
		if( binary ) {
			return test.binary_3( row.model, method == "ml" ? core::SinglePhenotypeTest::eML : core::SinglePhenotypeTest::eEM ) ;
		}
		return test.normal_3( row.model ) ;
	}

	std::string describe( FitReferenceRow const& row, std::string const& method ) {
		return "variant " + std::to_string( row.variant ) + ", " + row.phenotype + ", " + row.covariates + ", " + method + ", model " + std::to_string( row.model ) ;
	}
}

TEST( MissingDataFits, AgreeWithADirectMaximisationOfTheMixtureLikelihood ) {
	FixedGenotypeData const data ;
	std::map< std::string, double > largest ;
	int compared = 0 ;
	for( FitReferenceRow const& row: read_fit_reference( "missing_data_fits/reference.tsv", ReferenceLayout::statistic ) ) {
		if( row.test == "score" ) {
			continue ;
		}
		// The case/control phenotype by both iterations, the continuous one
		// by EM.
		std::vector< std::string > methods = { row.test } ;
		if( row.test == "ml" ) {
			methods.push_back( "em" ) ;
		}
		for( std::string const& method: methods ) {
			// With the default settings the log-likelihood stops within
			// about the tolerance (0.001) of its maximum; converged tightly
			// the fits meet the maximum.
			for( bool tight: { false, true } ) {
				SCOPED_TRACE( describe( row, method ) + ( tight ? ", converged tightly" : ", default settings" ) ) ;
				std::vector< std::string > arguments = { "-pheno", row.phenotype, "-method", method, "-frequentist", std::to_string( row.model ) } ;
				if( tight ) {
					arguments.insert( arguments.end(), { "-tolerance", "1e-10", "-max_iterations", "1000" } ) ;
				}
				ReferenceRun run ;
				run.set_up_variant( data, row.variant, row.covariates, arguments ) ;
				double const pvalue = run_fit( *run.test, row, method ) ;
				std::size_t const g = row.betas.size() ;
				ASSERT_EQ( run.test->betas.size(), g ) ;
				ASSERT_EQ( run.test->ses.size(), g ) ;
				double const statistic = statistic_of( pvalue, int( g ) ) ;
				std::string const key = row.phenotype + " " + method + ( tight ? " tight" : " default" ) ;
				largest[ key + " statistic (absolute)" ] = std::max( largest[ key + " statistic (absolute)" ], std::fabs( statistic - row.statistic ) ) ;
				if( !tight ) {
					EXPECT_NEAR( statistic, row.statistic, 2e-3 ) ;
					continue ;
				}
				// Newton's method (ml) meets the maximum; EM creeps towards
				// it, its estimates still a few 1e-6 away when the
				// log-likelihood changes by less than 1e-10.
				bool const newton = method == "ml" ;
				EXPECT_NEAR( statistic, row.statistic, 1e-9 ) ;
				EXPECT_LT( relative_difference( pvalue, row.pvalue ), 1e-8 ) << pvalue << " vs " << row.pvalue ;
				for( std::size_t j = 0; j < g; ++j ) {
					EXPECT_NEAR( run.test->betas[j], row.betas[j], newton ? 1e-9 : 2e-5 ) << "beta " << j + 1 ;
					EXPECT_LT( relative_difference( run.test->ses[j], row.ses[j] ), newton ? 1e-9 : 2e-6 ) << "se " << j + 1 << ": " << run.test->ses[j] << " vs " << row.ses[j] ;
					largest[ key + " beta (absolute)" ] = std::max( largest[ key + " beta (absolute)" ], std::fabs( run.test->betas[j] - row.betas[j] ) ) ;
					largest[ key + " se (relative)" ] = std::max( largest[ key + " se (relative)" ], relative_difference( run.test->ses[j], row.ses[j] ) ) ;
				}
				// Some of the information is lost to the uncertain genotypes.
				EXPECT_GT( run.test->info_measure, 0.2 ) ;
				EXPECT_LT( run.test->info_measure, 1.0 ) ;
				++compared ;
			}
		}
	}
	EXPECT_EQ( compared, 2 * 2 * 5 * 3 ) ;
	for( auto const& entry: largest ) {
		std::cout << "largest difference, " << entry.first << ": " << entry.second << "\n" ;
	}
}

TEST( MissingDataFits, ScoreTestsAgreeWithTheirDefinitions ) {
	// Uncertain genotypes: the score and observed information of the mixture
	// likelihood at the null fit (finite differences of its gradient); hard
	// calls: the textbook score tests (n R^2 and U^2 / I without
	// covariates).
	FixedGenotypeData const data ;
	int compared = 0 ;
	std::map< std::string, double > largest ;
	for( FitReferenceRow const& row: read_fit_reference( "missing_data_fits/reference.tsv", ReferenceLayout::statistic ) ) {
		if( row.test != "score" ) {
			continue ;
		}
		SCOPED_TRACE( describe( row, "score" ) ) ;
		ReferenceRun run ;
		run.set_up_variant( data, row.variant, row.covariates, { "-pheno", row.phenotype, "-method", "score", "-frequentist", std::to_string( row.model ) } ) ;
		double const pvalue = run_fit( *run.test, row, "score" ) ;
		EXPECT_TRUE( run.test->results().comments.empty() ) ;
		std::size_t const g = row.betas.size() ;
		ASSERT_EQ( run.test->betas.size(), g ) ;
		bool const hard_calls = row.variant == 2 ;
		// The null logistic fit stops when its deviance changes by 0.001 or
		// less, a few 1e-9 from its maximum; finite differences are good to
		// about 1e-8; least squares is exact.
		double const tolerance = ( row.phenotype == "cc" ) ? 1e-7 : ( hard_calls ? 1e-12 : 1e-9 ) ;
		double const statistic = statistic_of( pvalue, int( g ) ) ;
		EXPECT_LT( relative_difference( statistic, row.statistic ), tolerance ) << statistic << " vs " << row.statistic ;
		EXPECT_LT( relative_difference( pvalue, row.pvalue ), tolerance ) ;
		for( std::size_t j = 0; j < g; ++j ) {
			EXPECT_LT( relative_difference( run.test->betas[j], row.betas[j] ), tolerance ) << "beta " << j + 1 ;
			EXPECT_LT( relative_difference( run.test->ses[j], row.ses[j] ), tolerance ) << "se " << j + 1 ;
		}
		std::string const key = row.phenotype + ( hard_calls ? " hard calls" : " uncertain" ) ;
		largest[ key ] = std::max( largest[ key ], relative_difference( statistic, row.statistic ) ) ;
		if( hard_calls ) {
			EXPECT_NEAR( run.test->info_measure, 1.0, 1e-12 ) ;
		} else {
			EXPECT_LT( run.test->info_measure, 1.0 ) ;
		}
		++compared ;
	}
	EXPECT_EQ( compared, 3 * 2 * 2 * 5 ) ;
	for( auto const& entry: largest ) {
		std::cout << "largest relative difference of the score statistic, " << entry.first << ": " << entry.second << "\n" ;
	}
}

TEST( MissingDataFits, HardCallsGiveTheLogisticRegressionOfFixedGenotypes ) {
	// With every genotype certain the mixture is a single logistic
	// regression: both iterations reach the fixed-genotype fit, whose
	// statsmodels values are those of the fixed-genotype tests, no
	// information is lost, and the standard errors are the logistic ones.
	FixedGenotypeData const data ;
	int compared = 0 ;
	for( FitReferenceRow const& row: read_fit_reference( "fixed_genotype_fits/reference.tsv", ReferenceLayout::result_word ) ) {
		if( row.result != "ok" || row.variant != 2 || row.phenotype != "cc" || row.test != "expected" ) {
			continue ;
		}
		for( std::string const method: { "ml", "em" } ) {
			for( bool tight: { false, true } ) {
				SCOPED_TRACE( describe( row, method ) + ( tight ? ", converged tightly" : ", default settings" ) ) ;
				std::vector< std::string > arguments = { "-pheno", "cc", "-method", method, "-frequentist", std::to_string( row.model ) } ;
				if( tight ) {
					arguments.insert( arguments.end(), { "-tolerance", "1e-10" } ) ;
				}
				ReferenceRun run ;
				run.set_up_variant( data, row.variant, row.covariates, arguments ) ;
				double const pvalue = run_fit( *run.test, row, method ) ;
				std::size_t const g = row.betas.size() ;
				ASSERT_EQ( run.test->betas.size(), g ) ;
				// The iterations coincide: Newton's method on the logistic
				// likelihood, which is within the tolerance after a few steps.
				double const tolerance = tight ? 1e-8 : 1e-4 ;
				EXPECT_LT( relative_difference( pvalue, row.pvalue ), tolerance ) << pvalue << " vs " << row.pvalue ;
				for( std::size_t j = 0; j < g; ++j ) {
					EXPECT_LT( relative_difference( run.test->betas[j], row.betas[j] ), tight ? 1e-8 : 1e-3 ) << "beta " << j + 1 ;
					EXPECT_LT( relative_difference( run.test->ses[j], row.ses[j] ), tight ? 1e-8 : 1e-3 ) << "se " << j + 1 ;
				}
				EXPECT_NEAR( run.test->info_measure, 1.0, 1e-12 ) ;
				++compared ;
			}
		}
	}
	EXPECT_EQ( compared, 2 * 5 * 2 * 2 ) ;
}

namespace {
	// The single-phenotype test run through its per-variant entry on the
	// reference data set.
	struct DriverRun: public TestRun< core::SinglePhenotypeTest > {
		Delivered delivered ;

		void run( FixedGenotypeData const& data, std::size_t variant, std::vector< std::string > const& arguments ) {
			start( { data.samples }, arguments, { data.variants.at( variant - 1 ) } ) ;
			snp.snp = ruzerev::VariantIdentifyingData( "rs7" ) ;
			delivered = TestRun::run() ;
		}
		ruzerev::VariantEntry value( std::string const& name ) const {
			if( !delivered.has( name ) ) {
				ADD_FAILURE() << "no column " << name ;
				return ruzerev::VariantEntry() ;
			}
			return delivered[ name ] ;
		}
	} ;
}

TEST( MissingDataFits, LowInformationFallsBackToTheEMFit ) {
	// Variant 1 keeps about 85-95% of its information; asking for 99% makes
	// every score test fall back, with a comment per model, and report what
	// the EM fit of the model gives.
	FixedGenotypeData const data ;
	for( std::string const phenotype: { "cc", "qt" } ) {
		SCOPED_TRACE( phenotype ) ;
		DriverRun score ;
		score.run( data, 1, { "-pheno", phenotype, "-method", "score", "-frequentist", "add", "gen", "-info_limit", "0.99" } ) ;
		EXPECT_EQ( score.value( "comment" ), ruzerev::VariantEntry( std::string( "frequentist_add:fell_back_to_em_algorithm;frequentist_gen:fell_back_to_em_algorithm" ) ) ) ;
		DriverRun em ;
		em.run( data, 1, { "-pheno", phenotype, "-method", "em", "-frequentist", "add", "gen" } ) ;
		EXPECT_TRUE( em.value( "comment" ).is_missing() ) ;
		for( char const* column: {
			"frequentist_add_pvalue", "frequentist_add_info", "frequentist_add_beta_1", "frequentist_add_se_1",
			"frequentist_gen_pvalue", "frequentist_gen_info", "frequentist_gen_beta_1", "frequentist_gen_se_1", "frequentist_gen_beta_2", "frequentist_gen_se_2"
		} ) {
			EXPECT_EQ( score.value( column ), em.value( column ) ) << column ;
			EXPECT_FALSE( std::isnan( em.value( column ).as< double >() ) ) << column ;
		}
		// At the default limit the score test stands.
		DriverRun standing ;
		standing.run( data, 1, { "-pheno", phenotype, "-method", "score", "-frequentist", "add" } ) ;
		EXPECT_TRUE( standing.value( "comment" ).is_missing() ) ;
		EXPECT_NE( standing.value( "frequentist_add_pvalue" ), em.value( "frequentist_add_pvalue" ) ) ;
	}
}

TEST( MissingDataFits, TheDriverReportsEachMethodsResults ) {
	// Each method with covariates gives p-value, information, estimates and
	// standard errors per model; the general model two of each.
	FixedGenotypeData const data ;
	struct Case { char const* phenotype ; char const* method ; } const cases[] = {
		{ "cc", "ml" }, { "cc", "em" }, { "cc", "score" }, { "qt", "em" }, { "qt", "score" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + " " + c.method ) ;
		DriverRun run ;
		run.run( data, 4, { "-pheno", c.phenotype, "-method", c.method, "-frequentist", "dom", "gen", "-cov_names", "age", "grp", "-use_raw_phenotypes" } ) ;
		EXPECT_TRUE( run.value( "comment" ).is_missing() ) ;
		for( char const* column: {
			"frequentist_dom_pvalue", "frequentist_dom_info", "frequentist_dom_beta_1", "frequentist_dom_se_1",
			"frequentist_gen_pvalue", "frequentist_gen_info", "frequentist_gen_beta_1", "frequentist_gen_se_1", "frequentist_gen_beta_2", "frequentist_gen_se_2"
		} ) {
			double const value = run.value( column ).as< double >() ;
			EXPECT_TRUE( std::isfinite( value ) ) << column ;
		}
		double const info = run.value( "frequentist_gen_info" ).as< double >() ;
		EXPECT_GT( info, 0.2 ) ;
		EXPECT_LT( info, 1.0 ) ;
	}
}

TEST( MissingDataFits, FailuresBecomeTheirComments ) {
	FixedGenotypeData const data ;
	struct Case {
		std::string name ;
		std::vector< std::string > arguments ;
		std::string comment ;
	} const cases[] = {
		// One iteration of the ml fit changes the log-likelihood by more
		// than the tolerance.
		{ "iteration limit, ml", { "-pheno", "cc", "-method", "ml", "-max_iterations", "1" }, "frequentist_add:model_not_fit:failed_to_converge" },
		{ "iteration limit, em", { "-pheno", "cc", "-method", "em", "-max_iterations", "1" }, "frequentist_add:model_not_fit:failed_to_converge" },
		{ "too few samples, ml", { "-pheno", "cc", "-method", "ml", "-lower_sample_limit", "151" }, "frequentist_add:model_not_fit:number_of_samples_below_limit" },
		{ "too few samples, em", { "-pheno", "qt", "-method", "em", "-lower_sample_limit", "151" }, "frequentist_add:model_not_fit:number_of_samples_below_limit" },
		{ "too few samples, score", { "-pheno", "cc", "-method", "score", "-lower_sample_limit", "151" }, "frequentist_add:model_not_fit:number_of_samples_below_limit" },
		{ "too few samples, continuous score", { "-pheno", "qt", "-method", "score", "-lower_sample_limit", "151" }, "frequentist_add:model_not_fit:number_of_samples_below_limit" },
		{ "singular genetic design", { "-pheno", "cc", "-method", "ml", "-singular_value_limit", "1000" }, "frequentist_add:model_not_fit:design_matrix_singular_value_below_limit" },
		// The fall-back's own failure follows its comment.
		{ "fall-back fails", { "-pheno", "cc", "-method", "score", "-info_limit", "0.99", "-max_iterations", "1" },
			"frequentist_add:fell_back_to_em_algorithm;frequentist_add:model_not_fit:failed_to_converge" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > arguments = c.arguments ;
		arguments.insert( arguments.end(), { "-frequentist", "add" } ) ;
		DriverRun run ;
		run.run( data, 1, arguments ) ;
		EXPECT_EQ( run.value( "comment" ), ruzerev::VariantEntry( c.comment ) ) ;
		for( char const* column: { "frequentist_add_pvalue", "frequentist_add_info", "frequentist_add_beta_1", "frequentist_add_se_1" } ) {
			EXPECT_TRUE( std::isnan( run.value( column ).as< double >() ) ) << column ;
		}
	}
	// No iteration at all: a limit the settings refuse, set on the record.
	DriverRun none ;
	none.start( { data.samples }, { "-pheno", "cc", "-method", "ml", "-frequentist", "add" }, { data.variants.at( 0 ) } ) ;
	none.params().max_iterations = 0 ;
	none.snp.snp = ruzerev::VariantIdentifyingData( "rs7" ) ;
	none.delivered = none.TestRun::run() ;
	EXPECT_EQ( none.value( "comment" ), ruzerev::VariantEntry( "frequentist_add:model_not_fit:failed_to_converge" ) ) ;
	EXPECT_TRUE( std::isnan( none.value( "frequentist_add_pvalue" ).as< double >() ) ) ;
	// n equal to the limit is tested.
	DriverRun at_limit ;
	at_limit.run( data, 1, { "-pheno", "cc", "-method", "ml", "-lower_sample_limit", "150", "-frequentist", "add" } ) ;
	EXPECT_TRUE( at_limit.value( "comment" ).is_missing() ) ;
}

TEST( MissingDataFits, IterationLimitsOfTheEMFitOfAContinuousPhenotype ) {
	// A fit that has not met the tolerance when its iterations run out is
	// no result: with no iteration at all, and with one EM and one Newton
	// step against a tolerance they cannot meet, with and without
	// covariates.
	FixedGenotypeData const data ;
	for( std::string const covariates: { "none", "age_grp" } ) {
		SCOPED_TRACE( covariates ) ;
		ReferenceRun none ;
		none.set_up_variant( data, 1, covariates, { "-pheno", "qt", "-method", "em", "-frequentist", "1" } ) ;
		// A limit the settings refuse, set on the record.
		none.params().max_iterations = 0 ;
		EXPECT_THROW( none.test->normal_3( 1 ), ridar::ModelFitError ) ;
		ReferenceRun one ;
		one.set_up_variant( data, 1, covariates, { "-pheno", "qt", "-method", "em", "-frequentist", "1", "-max_iterations", "1", "-tolerance", "1e-12" } ) ;
		try {
			one.test->normal_3( 1 ) ;
			ADD_FAILURE() << "no failure" ;
		}
		catch( ridar::ModelFitError const& error ) {
			EXPECT_EQ( error.get_reason(), "Algorithm failed to converge" ) ;
		}
		// A few of each reach it.
		ReferenceRun two ;
		two.set_up_variant( data, 1, covariates, { "-pheno", "qt", "-method", "em", "-frequentist", "1", "-max_iterations", "3" } ) ;
		EXPECT_LT( two.test->normal_3( 1 ), 0.05 ) ;
	}
}
