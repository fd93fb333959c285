/*
 * Checks how NewMLSinglePhenotypeTest turns fitted likelihoods into output columns: names and
 * order, standard errors, Wald and likelihood ratio p-values, Bayes factors, and the comments left
 * in place of values when a fit is rejected. The early tests use FixedLikelihood objects whose
 * value is simply set, so the expected statistic can be worked out by hand or read from a
 * reference table. Results reach a Recorder through its callback, which keeps both the names in
 * call order and the values by name. Tolerance, comments and the full-output switch live in the
 * test object, so most tests build their own. The last test runs a real logistic fit from design
 * to p-value and compares it with reference numbers.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/QR>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "newml/CholeskyStepper.hpp"
#include "ridar/NewtonRaphson.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "newml_test_support.hpp"
#include "reference/test_statistics_reference.hpp"
#include "../../ridar/tests/reference/logistic_reference.hpp"

namespace {
	using core::NewMLSinglePhenotypeTest ;
	using namespace newml_test_support ;
	typedef Eigen::MatrixXd Matrix ;
	typedef Eigen::VectorXd Vector ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;
	double const infinity = std::numeric_limits< double >::infinity() ;

	// The callback appends to a local vector by reference, so the returned order is exactly the
	// order in which list_variables announces the names.
	std::vector< std::string > declared( NewMLSinglePhenotypeTest const& test ) {
		std::vector< std::string > result ;
		test.list_variables( [&result]( std::string const& name ) { result.push_back( name ) ; } ) ;
		return result ;
	}

	TEST( NewMLStatistics, ColumnsAreDeclaredInOutputOrder ) {
		// These columns come once, ahead of the per-model ones, however many models are added; the
		// third block below has three models and still one head.
		std::vector< std::string > const head = { "minor_predictor_count", "null_ll", "null_iterations" } ;
		auto with_head = [&head]( std::vector< std::string > const& rest ) {
			std::vector< std::string > result = head ;
			result.insert( result.end(), rest.begin(), rest.end() ) ;
			return result ;
		} ;
		{
			// Additive model, two covariates: only the genetic term is reported.
			NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
			test.add_model( "null", fixed( 4, {}, { "c1", "c2" } ), "frequentist" ) ;
			test.add_model( "frequentist_add", fixed( 4, { "add" }, { "c1", "c2" } ), "frequentist" ) ;
			EXPECT_EQ( declared( test ), with_head( {
				"frequentist_add_ll", "frequentist_add_beta_1:add", "frequentist_add_se_1", "frequentist_add_wald_pvalue_1",
				"frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_iterations", "frequentist_add_fit_time"
			} ) ) ;
			// Switched on after the models were added: the column list is worked out when it is
			// asked for, so the same object now also declares the baseline and covariate
			// parameters. Indices are positions in the full parameter vector, which is why add is
			// already number 1 in the short list above.
			test.set_output_full_parameter_estimates() ;
			EXPECT_EQ( declared( test ), with_head( {
				"frequentist_add_ll",
				"frequentist_add_beta_0:baseline", "frequentist_add_beta_1:add", "frequentist_add_beta_2:c1", "frequentist_add_beta_3:c2",
				"frequentist_add_se_0", "frequentist_add_se_1", "frequentist_add_se_2", "frequentist_add_se_3",
				"frequentist_add_cov_0,1", "frequentist_add_cov_0,2", "frequentist_add_cov_0,3",
				"frequentist_add_cov_1,2", "frequentist_add_cov_1,3", "frequentist_add_cov_2,3",
				"frequentist_add_wald_pvalue_0", "frequentist_add_wald_pvalue_1", "frequentist_add_wald_pvalue_2", "frequentist_add_wald_pvalue_3",
				"frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_iterations", "frequentist_add_fit_time"
			} ) ) ;
		}
		{
			// Two predictors: one covariance column.
			NewMLSinglePhenotypeTest test( "gen", ridar::SampleStratification() ) ;
			test.add_model( "null", fixed( 4, {}, { "c1" } ), "frequentist" ) ;
			// Both genetic terms come before the covariate in the parameter vector, so they are 1
			// and 2, and the single pair between them gives cov_1,2. Covariances with the baseline
			// or c1 stay out of the short list.
			test.add_model( "frequentist_gen", fixed( 4, { "add", "het" }, { "c1" } ), "frequentist" ) ;
			EXPECT_EQ( declared( test ), with_head( {
				"frequentist_gen_ll", "frequentist_gen_beta_1:add", "frequentist_gen_beta_2:het",
				"frequentist_gen_se_1", "frequentist_gen_se_2", "frequentist_gen_cov_1,2",
				"frequentist_gen_wald_pvalue_1", "frequentist_gen_wald_pvalue_2",
				"frequentist_gen_degrees_of_freedom", "frequentist_gen_lrt_pvalue", "frequentist_gen_iterations", "frequentist_gen_fit_time"
			} ) ) ;
		}
		{
			// Bayesian: no Wald columns, a Bayes factor; interaction columns
			// count as genetic terms; models in the order added.
			NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
			test.add_model( "null", fixed( 4, {}, { "PC1" } ), "bayesian" ) ;
			test.add_model( "bayesian_add", fixed( 4, { "add" }, { "PC1" }, 0.0 ), "bayesian" ) ;
			test.add_model( "second", fixed( 4, { "add" }, { "PC1" }, 0.0 ), "frequentist" ) ;
			// The last list holds the index of the covariate that interacts with the predictor: 0
			// picks PC1 and yields the extra parameter addxPC1, numbered 2, straight after add.
			LogLikelihood::UniquePtr interacting( new FixedLikelihood( make_design( 4, { "add" }, { "PC1" }, { 0 } ), 0.0 ) ) ;
			test.add_model( "third", std::move( interacting ), "bayesian" ) ;
			EXPECT_EQ( declared( test ), with_head( {
				"bayesian_add_ll", "bayesian_add_beta_1:add", "bayesian_add_se_1",
				"bayesian_add_degrees_of_freedom", "bayesian_add_log10_bf", "bayesian_add_iterations", "bayesian_add_fit_time",
				"second_ll", "second_beta_1:add", "second_se_1", "second_wald_pvalue_1",
				"second_degrees_of_freedom", "second_lrt_pvalue", "second_iterations", "second_fit_time",
				"third_ll", "third_beta_1:add", "third_beta_2:addxPC1", "third_se_1", "third_se_2", "third_cov_1,2",
				"third_degrees_of_freedom", "third_log10_bf", "third_iterations", "third_fit_time"
			} ) ) ;
		}
	}

	// The order of the calls differs from the declared column order: here the Wald p-values come
	// before the covariances, while list_variables puts the covariances first. A consumer must
	// therefore match values to columns by name, not by position.
	TEST( NewMLStatistics, EstimatesAreReportedInCallOrder ) {
		NewMLSinglePhenotypeTest test( "gen", ridar::SampleStratification() ) ;
		test.add_model( "null", fixed( 4, {}, { "c1" } ), "frequentist" ) ;
		LogLikelihood::UniquePtr alternative = fixed( 4, { "add", "het" }, { "c1" } ) ;
		Vector point( 4 ) ;
		// Parameter order is baseline, add, het, c1, so the reported betas should be 1.96 and
		// -0.5; 0.5 and 2 must not appear.
		point << 0.5, 1.96, -0.5, 2 ;
		// The betas are read from the likelihood's current parameters, not passed in, so it has to
		// be evaluated at the point before the estimates are output.
		alternative->evaluate_at( point, 2 ) ;
		Matrix covariance( 4, 4 ) ;
		// Standard errors are square roots of the diagonal: sqrt(1) = 1 for add, while het has
		// -0.04 and so has none. The entry expected for cov_1,2 is 0.25, in row 1, column 2, which
		// differs from the neighbouring entries so that a wrong index shows up.
		covariance << 9, 1, 2, 3,
		              1, 1, 0.25, 4,
		              2, 0.25, -0.04, 5,
		              3, 4, 5, 6 ;
		// Each literal is converted to std::string, so the comparisons with kind below compare
		// text and not pointers.
		for( std::string const kind: { "frequentist", "bayesian" } ) {
			Recorder recorder ;
			test.output_parameter_estimates( *alternative, "m", covariance, kind, recorder.callback() ) ;
			std::vector< std::string > expected = { "m_beta_1:add", "m_beta_2:het", "m_se_1", "m_se_2" } ;
			if( kind == "frequentist" ) {
				expected.insert( expected.end(), { "m_wald_pvalue_1", "m_wald_pvalue_2" } ) ;
			}
			expected.push_back( "m_cov_1,2" ) ;
			EXPECT_EQ( recorder.names(), expected ) << kind ;
			EXPECT_EQ( recorder["m_beta_1:add"], ruzerev::VariantEntry( 1.96 ) ) ;
			EXPECT_EQ( recorder["m_beta_2:het"], ruzerev::VariantEntry( -0.5 ) ) ;
			EXPECT_EQ( recorder["m_se_1"], ruzerev::VariantEntry( 1.0 ) ) ;
			EXPECT_EQ( recorder["m_cov_1,2"], ruzerev::VariantEntry( 0.25 ) ) ;
			// A negative variance: no standard error and no Wald p-value.
			ASSERT_TRUE( recorder["m_se_2"].is_double() ) ;
			EXPECT_TRUE( std::isnan( recorder["m_se_2"].as< double >() ) ) ;
			if( kind == "frequentist" ) {
				// With beta 1.96 and standard error 1, z is 1.96 and the two-sided normal tail is
				// just under 0.05.
				EXPECT_NEAR( recorder["m_wald_pvalue_1"].as< double >(), 0.0499957902964, 1e-13 ) ;
				EXPECT_TRUE( std::isnan( recorder["m_wald_pvalue_2"].as< double >() ) ) ;
			}
		}
	}

	// A variance of 0 gives no standard error either (never an se of 0);
	// a covariance that failed the check against the information gives the
	// estimates alone, and none for a parameter the information says nothing
	// about.
	TEST( NewMLStatistics, AFailedOrZeroVarianceGivesNoStandardError ) {
		NewMLSinglePhenotypeTest test( "gen", ridar::SampleStratification() ) ;
		test.add_model( "null", fixed( 4, {}, { "c1" } ), "frequentist" ) ;
		LogLikelihood::UniquePtr alternative = fixed( 4, { "add", "het" }, { "c1" } ) ;
		Vector point( 4 ) ;
		point << 0.5, 1.96, 0.0, 2 ;
		alternative->evaluate_at( point, 2 ) ;
		Matrix covariance( 4, 4 ) ;
		// The row and column of het are all zero, so its variance is exactly 0 while add keeps a
		// variance of 1.
		covariance << 9, 1, 0, 3,
		              1, 1, 0, 4,
		              0, 0, 0, 0,
		              3, 4, 0, 6 ;
		{
			Recorder recorder ;
			test.output_parameter_estimates( *alternative, "m", covariance, "frequentist", recorder.callback() ) ;
			EXPECT_TRUE( std::isnan( recorder["m_se_2"].as< double >() ) ) ;
			EXPECT_TRUE( std::isnan( recorder["m_wald_pvalue_2"].as< double >() ) ) ;
			EXPECT_EQ( recorder["m_se_1"], ruzerev::VariantEntry( 1.0 ) ) ;
		}
		Matrix information( 4, 4 ) ;
		// The product of this matrix and the covariance is far from the identity: its first entry
		// is 4*9 + 1*1 = 37 instead of 1, so the check fails. The zero row and column for het mean
		// the data say nothing about that parameter.
		information << 4, 1, 0, 0,
		               1, 2, 0, 0,
		               0, 0, 0, 0,
		               0, 0, 0, 3 ;
		Recorder recorder ;
		// Passing the information switches the check on. Add loses its standard error and p-value
		// although its own variance of 1 looks usable, because one failed check discredits the
		// whole covariance; het loses its beta as well.
		test.output_parameter_estimates( *alternative, "m", covariance, "frequentist", recorder.callback(), &information ) ;
		EXPECT_EQ( recorder.names(), std::vector< std::string >( { "m_beta_1:add" } ) ) ;
		EXPECT_EQ( recorder["m_beta_1:add"], ruzerev::VariantEntry( 1.96 ) ) ;
	}

	TEST( NewMLStatistics, WaldPValuesMatchTheNormalTail ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		// The allowed error is relative, so tiny p-values are still compared to about 13 digits;
		// the 1e-300 keeps the bound above zero when the reference itself is zero or close to
		// underflow.
		for( auto const& c: test_statistics_reference::wald ) {
			double const p = test.compute_twosided_wald_pvalue( c.beta, c.se ) ;
			EXPECT_LE( std::abs( p - c.pvalue ), 1e-13 * c.pvalue + 1e-300 ) << c.beta << " / " << c.se << ": " << p << " vs " << c.pvalue ;
		}
		struct Case { double beta ; double se ; double expected ; } ;
		for( Case const& c: std::vector< Case >{
			{ NaN, 1, NaN }, { 1, 0, NaN }, { 1, -1, NaN }, { 1, NaN, NaN },
			{ infinity, 1, 0 }, { -infinity, 1, 0 },
			{ 1, infinity, NaN },   // refused by the distribution: missing, not an exception
			{ 0, 1, 1 },
		} ) {
			double const p = test.compute_twosided_wald_pvalue( c.beta, c.se ) ;
			// NaN never equals itself, so a missing result needs isnan; the remaining cases are
			// compared exactly.
			if( std::isnan( c.expected ) ) {
				EXPECT_TRUE( std::isnan( p ) ) << c.beta << " / " << c.se ;
			} else {
				EXPECT_EQ( p, c.expected ) << c.beta << " / " << c.se ;
			}
		}
	}

	TEST( NewMLStatistics, LikelihoodRatioPValues ) {
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		for( auto const& c: test_statistics_reference::lrt ) {
			// Values chosen so that the statistic comes out exactly.
			FixedLikelihood null( make_design( 2, {}, {} ), 0.0 ) ;
			// The statistic is twice the difference in log-likelihood. With the null at 0 and the
			// alternative at half the wanted statistic, doubling gives it back without rounding.
			FixedLikelihood alternative( make_design( 2, { "add" }, {} ), c.statistic / 2 ) ;
			// The degrees of freedom come from the argument and not from the two designs, which
			// are the same for each reference row.
			double const p = test.compute_lrt_pvalue( null, alternative, c.df ) ;
			EXPECT_LE( std::abs( p - c.pvalue ), 1e-12 * c.pvalue + 1e-300 ) << c.statistic << " on " << c.df << ": " << p << " vs " << c.pvalue ;
		}
		// Two kinds of failure are kept apart: -1 marks an alternative that fits worse than the
		// null or has a NaN value, and NaN marks a p-value that cannot be computed. A drop smaller
		// than the tolerance counts as rounding noise and gives p = 1, but a drop of exactly the
		// tolerance is already a failure.
		struct Case { char const* name ; double null_ll ; double ll ; int df ; double expected ; } ;
		// A power of two, so that the differences below are exact.
		double const tolerance = std::ldexp( 1.0, -10 ) ;
		test.set_tolerance( tolerance ) ;
		for( Case const& c: std::vector< Case >{
			{ "equal", -10, -10, 1, 1 },
			{ "lower by half the tolerance", -10, -10 - tolerance / 2, 1, 1 },
			{ "lower by the tolerance", -10, -10 - tolerance, 1, -1 },
			{ "NaN", -10, NaN, 1, -1 },
			{ "no extra parameter: missing, not an exception", -10, -9, 0, NaN },
			{ "infinite statistic: missing, not an exception", -infinity, -9, 1, NaN },
		} ) {
			FixedLikelihood null( make_design( 2, {}, {} ), c.null_ll ) ;
			FixedLikelihood alternative( make_design( 2, { "add" }, {} ), c.ll ) ;
			double const p = test.compute_lrt_pvalue( null, alternative, c.df ) ;
			if( std::isnan( c.expected ) ) {
				EXPECT_TRUE( std::isnan( p ) ) << c.name ;
			} else {
				EXPECT_EQ( p, c.expected ) << c.name ;
			}
		}
	}

	TEST( NewMLStatistics, FrequentistSummaryReportsOrComments ) {
		NewMLSinglePhenotypeTest test( "gen", ridar::SampleStratification() ) ;
		FixedLikelihood null( make_design( 2, {}, { "c1" } ), -50.0 ) ;
		FixedLikelihood alternative( make_design( 2, { "add", "het" }, { "c1" } ), -45.0 ) ;
		Recorder recorder ;
		// The statistic is 2 * (-45 + 50) = 10. The degrees of freedom are the difference in
		// parameter counts, 4 - 2 = 2, and for 2 degrees of freedom the chi-squared tail is
		// exp(-10/2), about 0.0067.
		test.compute_frequentist_summary( null, alternative, "frequentist_gen", recorder.callback() ) ;
		EXPECT_EQ( recorder.names(), ( std::vector< std::string >{ "frequentist_gen_degrees_of_freedom", "frequentist_gen_lrt_pvalue" } ) ) ;
		EXPECT_EQ( recorder["frequentist_gen_degrees_of_freedom"], ruzerev::VariantEntry( 2 ) ) ;
		EXPECT_NEAR( recorder["frequentist_gen_lrt_pvalue"].as< double >(), 0.006737946999085468, 1e-15 ) ; // chi2.sf(10, 2)
		EXPECT_TRUE( test.get_comments().empty() ) ;

		// Now the alternative lies 1 below the null, which is more than rounding can explain.
		// Neither column is written, not even the degrees of freedom, and the reason goes into the
		// comments under the model's name.
		alternative.set_value( -51.0 ) ;
		// A fresh recorder is needed, since the first one still holds the values of the successful
		// call.
		Recorder nothing ;
		test.compute_frequentist_summary( null, alternative, "frequentist_gen", nothing.callback() ) ;
		EXPECT_TRUE( nothing.values.empty() ) ;
		EXPECT_EQ( test.get_comments(), std::vector< std::string >( 1, "frequentist_gen:model_fit_error:numerical_error" ) ) ;
	}

	TEST( NewMLStatistics, LaplaceBayesFactors ) {
		NewMLSinglePhenotypeTest const test( "add", ridar::SampleStratification() ) ;
		for( auto const& c: test_statistics_reference::bayes ) {
			std::vector< std::string > predictors ;
			// The designs are built only to have the right parameter counts. The baseline takes
			// one parameter, so a row with 3 null parameters and 5 in all gets two covariates and
			// the predictors p3 and p4. A row needs at least one null parameter, or the covariate
			// count would go negative and wrap round in the cast.
			for( int k = c.null_parameters; k < c.parameters; ++k ) {
				predictors.push_back( "p" + std::to_string( k ) ) ;
			}
			std::vector< std::string > const covariates( std::size_t( c.null_parameters - 1 ), "c" ) ;
			FixedLikelihood null( make_design( 2, {}, covariates ), c.null_ll ) ;
			FixedLikelihood alternative( make_design( 2, predictors, covariates ), c.ll ) ;
			Recorder recorder ;
			// The Laplace approximation needs the log determinants as well as the maximised
			// values, and the caller supplies them. Each extra parameter contributes ln(2π)/2 to
			// the log Bayes factor, so with equal values and determinants two extra ones would
			// give about 0.798 on the log10 scale.
			test.compute_bayesian_summary( null, c.null_logdet, alternative, c.logdet, "b", recorder.callback() ) ;
			EXPECT_EQ( recorder.names(), ( std::vector< std::string >{ "b_degrees_of_freedom", "b_log10_bf" } ) ) ;
			EXPECT_EQ( recorder["b_degrees_of_freedom"], ruzerev::VariantEntry( c.parameters - c.null_parameters ) ) ;
			EXPECT_NEAR( recorder["b_log10_bf"].as< double >(), c.log10_bf, 1e-13 ) ;
		}
		// Equal values and determinants, one extra parameter: ln(2π) / (2 ln 10).
		EXPECT_NEAR( test_statistics_reference::bayes[0].log10_bf, 0.399, 5e-4 ) ;
	}

	TEST( NewMLStatistics, CovarianceMustInvertTheInformation ) {
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		// A power of two makes 1 + tolerance exact, so the cases at the boundary really test the
		// boundary.
		test.set_tolerance( std::ldexp( 1.0, -10 ) ) ;
		Matrix information( 3, 3 ) ;
		information << 4, 1, 0.5,
		               1, 3, 0.25,
		               0.5, 0.25, 2 ;
		struct Case { char const* name ; Matrix information ; Matrix covariance ; bool passes ; } ;
		// The error e is the size of the difference between information times covariance and the
		// identity; a zero covariance leaves the 3 by 3 identity, whose norm is sqrt(3). The limit
		// is inclusive here, unlike in the likelihood ratio test. NaN has to fail, which a plain
		// "e > tolerance" would miss because comparisons with NaN are false. An empty pair has
		// nothing to be wrong and passes.
		std::vector< Case > const cases = {
			{ "the inverse", information, information.inverse(), true },
			{ "zero: e = sqrt(3)", information, Matrix::Zero( 3, 3 ), false },
			{ "NaN", information, Matrix::Constant( 3, 3, NaN ), false },
			{ "off by exactly the tolerance", Matrix::Ones( 1, 1 ), Matrix::Constant( 1, 1, 1 + std::ldexp( 1.0, -10 ) ), true },
			{ "off by twice the tolerance", Matrix::Ones( 1, 1 ), Matrix::Constant( 1, 1, 1 + std::ldexp( 1.0, -9 ) ), false },
			{ "empty", Matrix( 0, 0 ), Matrix( 0, 0 ), true },
		} ;
		// Comments pile up in the shared test object and repeats are kept, so the expected count
		// grows by one for each failing case and stays put for a passing one.
		std::size_t comments = 0 ;
		for( Case const& c: cases ) {
			EXPECT_EQ( test.check_model_fit( c.information, c.covariance, "model" ), c.passes ) << c.name ;
			comments += c.passes ? 0 : 1 ;
			// Must be an ASSERT: back() below would be undefined on an empty list.
			ASSERT_EQ( test.get_comments().size(), comments ) << c.name ;
			if( !c.passes ) {
				EXPECT_EQ( test.get_comments().back(), "model:information_matrix_is_near_singular" ) << c.name ;
			}
		}
	}

	// The statistics of a real fit: the reference data's null model (1, c1, c2)
	// and additive model (1, genotype, c1, c2), fitted with the maximiser,
	// against statsmodels and scipy.
	TEST( NewMLStatistics, FittedLogisticModelMatchesTheReference ) {
		using namespace logistic_reference ;
		Matrix covariates( N, 2 ) ;
		covariates.col( 0 ) = Eigen::Map< Vector const >( c1, N ) ;
		covariates.col( 1 ) = Eigen::Map< Vector const >( c2, N ) ;
		Vector const y = Eigen::Map< Vector const >( outcome, N ) ;
		// Builds a fresh likelihood over the same outcome and covariates, with the predictors only
		// named; their values are set later through set_predictor_levels.
		auto make = [&]( std::vector< std::string > const& predictors ) {
			auto ll = ridar::case_control::LogisticRegressionLogLikelihood::create(
				RegressionDesign::create( y, Vector::Ones( N ), "y", covariates, Matrix::Ones( N, 2 ), { "c1", "c2" }, predictors, RegressionDesign::eNone, {} )
			) ;
			// The scheme returns the bare column name and ignores the number, so that output names
			// end in ":add" or ":baseline", as looked up below.
			ll->set_parameter_naming_scheme( []( std::string const& column, int ) { return column ; } ) ;
			return ll ;
		} ;
		NewMLSinglePhenotypeTest test( "add", ridar::SampleStratification() ) ;
		// These two are handed over to the test object; the pair that is actually fitted is made
		// separately further down.
		test.add_model( "null", make( {} ), "frequentist" ) ;
		test.add_model( "frequentist_add", make( { "add" } ), "frequentist" ) ;
		test.set_output_full_parameter_estimates() ;

		LogLikelihood::UniquePtr null = make( {} ) ;
		LogLikelihood::UniquePtr alternative = make( { "add" } ) ;
		Matrix probabilities = Matrix::Zero( N, 3 ) ;
		for( int i = 0; i < N; ++i ) {
			// Turns a known genotype into certainty: genotype 2 gives the row 0, 0, 1. The
			// genotype is used as a column index, so it has to be 0, 1 or 2.
			probabilities( i, int( genotype[i] ) ) = 1.0 ;
		}
		Matrix levels( 3, 1 ) ;
		// One row per probability column, giving the predictor's value at that level, so the
		// additive term equals the genotype itself.
		levels << 0, 1, 2 ;
		alternative->set_predictor_levels( levels, probabilities, { ridar::SampleRange( 0, N ) } ) ;
		// The null model has no predictor, so it gets a single level with zero columns. Summing
		// each row of probabilities gives that level weight 1 for each sample.
		null->set_predictor_levels( Matrix( 1, 0 ), probabilities.rowwise().sum(), { ridar::SampleRange( 0, N ) } ) ;
		for( LogLikelihood* ll: { null.get(), alternative.get() } ) {
			// The stepper counts its own iterations, so each model gets a new one.
			core::impl::CholeskyStepper< LogLikelihood > stepper( 1e-10, 20, 0 ) ;
			// Starts from zero with as many parameters as the model has, 3 for the null and 4 for
			// the alternative. The fit leaves the likelihood at its maximum, and the derivatives
			// and values read below depend on that.
			ridar::find_maximum_by_modified_newton_raphson_with_line_search( *ll, Vector::Zero( ll->get_parameters().size() ), stepper, 0.1 ) ;
			// A fit that used up its 20 iterations may not have converged, and comparing it with
			// the reference would mean little.
			ASSERT_LT( stepper.iteration(), 20 ) ;
		}
		// The observed information is minus the second derivative at the maximum, and its inverse
		// is the covariance of the estimates. Solving against the identity gives that inverse.
		Matrix const information = -alternative->get_value_of_second_derivative() ;
		Eigen::ColPivHouseholderQR< Matrix > const qr( information ) ;
		Matrix const covariance = qr.solve( Matrix::Identity( 4, 4 ) ) ;
		ASSERT_TRUE( test.check_model_fit( information, covariance, "frequentist_add" ) ) ;

		Recorder recorder ;
		test.output_parameter_estimates( *alternative, "frequentist_add", covariance, "frequentist", recorder.callback() ) ;
		test.compute_frequentist_summary( *null, *alternative, "frequentist_add", recorder.callback() ) ;
		// Names in parameter order: baseline, then the predictor, then the covariates.
		char const* const names[] = { "baseline", "add", "c1", "c2" } ;
		for( int i = 0; i < 4; ++i ) {
			std::string const k = std::to_string( i ) ;
			EXPECT_NEAR( recorder["frequentist_add_beta_" + k + ":" + names[i]].as< double >(), alternative_mle[i], 1e-6 ) << i ;
			EXPECT_NEAR( recorder["frequentist_add_se_" + k].as< double >(), alternative_se[i], 1e-6 ) << i ;
			EXPECT_NEAR( recorder["frequentist_add_wald_pvalue_" + k].as< double >(), alternative_wald_pvalues[i], 1e-6 * alternative_wald_pvalues[i] + 1e-9 ) << i ;
			// Only pairs with j > i are reported, as the matrix is symmetric. The reference is a
			// flat 4 by 4 array, so the pair 1,3 is at 1 * 4 + 3 = 7.
			for( int j = i + 1; j < 4; ++j ) {
				EXPECT_NEAR( recorder["frequentist_add_cov_" + k + "," + std::to_string( j )].as< double >(), alternative_covariance[i * 4 + j], 1e-6 ) ;
			}
		}
		EXPECT_EQ( recorder["frequentist_add_degrees_of_freedom"], ruzerev::VariantEntry( 1 ) ) ;
		EXPECT_NEAR( recorder["frequentist_add_lrt_pvalue"].as< double >(), lrt_pvalue, 1e-6 * lrt_pvalue ) ;
		// The ratio test sees only the difference of the two log-likelihoods, so an error common
		// to both would cancel; this checks the null value by itself.
		EXPECT_NEAR( null->get_value_of_function(), null_loglikelihood, 1e-9 ) ;
	}
}
