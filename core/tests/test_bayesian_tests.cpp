// The Bayesian single-phenotype tests: the priors' densities and their
// derivatives, the Laplace-approximated logistic fits and the conjugate
// linear model, checked against values made once with scipy
// (data/bayesian_fits/, with the script that made them), and their failures.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "classic_test_support.hpp"
#include "TextFiles.hpp"

using namespace classic_testing ;

namespace {
	// Supplies the genotype probabilities and the sample file that the reference tables were
	// computed from. The tests build it once and pass it to each ReferenceRun, which reads its
	// samples and variants members.
	struct ReferenceData: public ReferenceGenotypes {
		ReferenceData(): ReferenceGenotypes( "bayesian_fits" ) {}
	} ;

	// One line of a reference table: the case, then its numbers.
	struct ReferenceRow {
		// Counted from 1: ReferenceRun::set_up_on takes element variant - 1 of the genotype data.
		std::size_t variant ;
		// A key, not option text: "cv" and "cv_grp" are turned into options by
		// covariate_arguments, and any other word means no covariates.
		std::string covariates ;
		// Passed on unchanged as the value of -method. In the binary table, "ml" also makes the
		// test call binary_bayes_3 instead of binary_bayes_1.
		std::string method ;
		// The model code given to -bayesian. Model 4, the general one, has two genetic columns and
		// so two estimates; the others have one.
		int model ;
		// Its meaning depends on the table. In continuous.tsv, "A" picks linear_prior_A and
		// anything else linear_prior_B; in binary.tsv, "t" and "custom" add options and any other
		// word keeps the default priors.
		std::string prior ;
		// The log10 Bayes factors come first, then a beta and standard error pair for each genetic
		// column. The continuous table has one Bayes factor, giving 1 + 2g numbers; the binary
		// table has two (integral, then Laplace), giving 2 + 2g. For the general model that is 5
		// and 6.
		std::vector< double > values ;

		std::string name() const {
			return "variant " + std::to_string( variant ) + ", " + covariates + ", " + method + ", model " + std::to_string( model ) + ", prior " + prior ;
		}
	} ;

	// Turns each data line into one row. It makes no check of its own: a malformed or short line
	// ends up with too few values, which the callers catch by asserting the size of values, as
	// they also assert the number of rows.
	std::vector< ReferenceRow > read_reference( std::string const& name ) {
		std::vector< ReferenceRow > result ;
		std::vector< std::string > const lines = testing_support::data_lines( test_data( "bayesian_fits/" + name ) ) ;
		for( std::string const& line: lines ) {
			std::istringstream fields( line ) ;
			ReferenceRow row ;
			// If one of these five fields fails to parse, the stream stays in its failed state and
			// the loop below adds no values.
			fields >> row.variant >> row.covariates >> row.method >> row.model >> row.prior ;
			// The number of values varies with the model, so reading goes on until an extraction
			// fails, at the end of the line or at the first text that is not a number.
			for( double value; fields >> value; ) {
				row.values.push_back( value ) ;
			}
			result.push_back( row ) ;
		}
		return result ;
	}

	// An unknown key is not refused but gives no options, which is how "none" works. A misspelt
	// key would therefore fit a model without covariates and show up as a disagreement with the
	// reference numbers.
	std::vector< std::string > covariate_arguments( std::string const& covariates ) {
		if( covariates == "cv" ) {
			return { "-cov_names", "cv" } ;
		}
		if( covariates == "cv_grp" ) {
			return { "-cov_names", "cv", "grp" } ;
		}
		return {} ;
	}

	// Builds the one-row coefficient matrix that log_prior and calc_prior_adjustment_to_score
	// take: intercept first, then covariates, then genetic columns.
	NEWMAT::Matrix row_of( std::vector< double > const& values ) {
		NEWMAT::Matrix result( 1, int( values.size() ) ) ;
		for( std::size_t j = 0; j < values.size(); ++j ) {
			// NEWMAT counts rows and columns from 1, the vector from 0.
			result( 1, int( j + 1 ) ) = values[j] ;
		}
		return result ;
	}

	// A test over the reference samples, given the options that matter.
	struct ReferenceRun: public TestRun<> {
		// Must be called before run.test is used. The two raw options come first for all reference
		// runs, because the reference values belong to phenotypes and covariates on the scale of
		// the data files.
		void set_up_on( ReferenceData const& data, std::size_t variant, std::vector< std::string > const& arguments ) {
			std::vector< std::string > all = { "-use_raw_phenotypes", "-use_raw_covariates" } ;
			all.insert( all.end(), arguments.begin(), arguments.end() ) ;
			// A variant of 0 wraps around in the unsigned subtraction, and at() then throws
			// instead of reading outside the vector.
			start_fit( { data.samples }, all, { data.variants.at( variant - 1 ) } ) ;
		}
	} ;

	// Also appended by MadeRun to all its runs. The a of 3 shows up in the trace test: with 120
	// samples a* = 120 / 2 + 3 = 63.
	std::vector< std::string > const linear_prior_A = {
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.2", "-prior_qt_mean_q", "0.1", "-prior_qt_V_q", "0.1", "-prior_qt_a", "3", "-prior_qt_b", "2"
	} ;
	// Differs from linear_prior_A in all six values, and its means are both nonzero and of
	// opposite sign, so a setting that was ignored or swapped with another would move the results.
	std::vector< std::string > const linear_prior_B = {
		"-prior_qt_mean_b", "0.3", "-prior_qt_V_b", "1.5", "-prior_qt_mean_q", "-0.2", "-prior_qt_V_q", "0.5", "-prior_qt_a", "1", "-prior_qt_b", "0.5"
	} ;
}

// Pins the densities to the constants 6.283185308 and 3.141592654. Putting the full value of pi in
// their place shifts each result by about 6.5e-11, far more than the tolerances here, so such a
// change fails this test.
TEST( BayesianPriors, DensitiesUseTheRoundedConstants ) {
	// The df field matters to the t cases alone; the normal cases fill it with 0. The normal
	// expectations can be followed by hand: for x = 1.5, mean 0.5 and variance 0.04, the quadratic
	// term is 1 / ( 2 * 0.04 ) = 12.5.
	struct Case { double x, mean, variance, df, expected ; } const normal[] = {
		// -1/2 log( 6.283185308 ), not -1/2 log( 2 pi ) = -0.91893853320467...
		{ 0, 0, 1, 0, -0.9189385332699592 },
		{ 1.5, 0.5, 0.04, 0, -12.5 - 0.5 * std::log( 0.04 * 6.283185308 ) },
		{ -2, 1, 1000, 0, -9.0 / 2000.0 - 0.5 * std::log( 6283.185308 ) },
	} ;
	for( auto const& c: normal ) {
		EXPECT_NEAR( core::Taliven2Base::log_normal_density( c.x, c.mean, c.variance ), c.expected, 1e-14 ) << c.x << " " << c.mean << " " << c.variance ;
	}
	// With pi = 3.141592654 (scipy's t.logpdf with the full pi gives
	// -1.0008888496240..., and the same plus 1/2 log( pi / 3.141592654 )
	// for the rounded constant).
	Case const t[] = {
		{ 0, 0, 1, 3, -1.000888849688796 },
		{ 0.7, 0.2, 0.25, 3, std::lgamma( 2.0 ) - std::lgamma( 1.5 ) - 0.5 * std::log( 3 * 3.141592654 * 0.25 ) - 2.0 * std::log( 1.0 + 0.25 / 0.75 ) },
		{ -1, 0, 0.04, 7.5, std::lgamma( 4.25 ) - std::lgamma( 3.75 ) - 0.5 * std::log( 7.5 * 3.141592654 * 0.04 ) - 4.25 * std::log( 1.0 + 1.0 / 0.3 ) },
	} ;
	// The variance argument is the squared scale of the t distribution. In the second case the
	// squared distance 0.25 is divided by df * variance = 0.75, and the power is ( 3 + 1 ) / 2 =
	// 2.
	for( auto const& c: t ) {
		EXPECT_NEAR( core::Taliven2Base::log_t_density( c.x, c.mean, c.variance, c.df ), c.expected, 1e-13 ) << c.x << " " << c.df ;
	}
}

// Checks which prior each column of a coefficient row gets. No model is fitted, so two samples are
// enough to build the settings that the Probe needs. The last argument of log_prior says whether
// the row belongs to the null model.
TEST( BayesianPriors, TheLogPriorOfARow ) {
	ClassicRun run ;
	run.set_up( { sample_file( "cc cv", "B C", { "1 0.5", "0 1.5" } ) }, { "-pheno", "cc", "-method", "expected", "-bayesian", "1" } ) ;
	Probe test( run.context->run_data() ) ;
	// The first expectation below is the sum of two normal terms at their means: -0.918939 for the
	// intercept with variance 1, and -0.918939 + 0.5 * log( 25 ) = 0.690499 for the genetic effect
	// with variance 0.04, which gives -0.228439.
	double const half_log_2pi = 0.5 * std::log( 6.283185308 ) ;
	// The additive alternative row (intercept, genetic) at 0.
	EXPECT_NEAR( test.log_prior( row_of( { 0, 0 } ), 1, false ), -0.22843915410581817, 1e-14 ) ;
	// A null row of one: the intercept prior only.
	EXPECT_NEAR( test.log_prior( row_of( { 0.5 } ), 1, true ), core::Taliven2Base::log_normal_density( 0.5, 0, 1 ), 1e-15 ) ;
	// Covariate columns get N( 0, 1000 ): the null row gets it on every
	// column after the first, the general model's alternative row on those
	// before its two genetic columns.
	double const covariate = core::Taliven2Base::log_normal_density( 0.3, 0, 1000 ) ;
	// The model code is 4 here, yet no column is treated as genetic, because the null flag is set:
	// both values of 0.3 are covariates.
	EXPECT_NEAR( test.log_prior( row_of( { 0, 0.3, 0.3 } ), 4, true ), -half_log_2pi + 2 * covariate, 1e-14 ) ;
	// The same model code without the null flag makes the last two columns genetic, with variances
	// 0.04 and 0.25, and leaves one covariate between them and the intercept.
	EXPECT_NEAR(
		test.log_prior( row_of( { 0, 0.3, 0.2, -0.1 } ), 4, false ),
		-half_log_2pi + covariate + core::Taliven2Base::log_normal_density( 0.2, 0, 0.04 ) + core::Taliven2Base::log_normal_density( -0.1, 0, 0.25 ),
		1e-14
	) ;
}

// Ties calc_prior_adjustment_to_score to log_prior by numerical differentiation, so the two must
// be changed together. A fit that used a gradient of another prior than the one in its log
// posterior would settle away from the mode.
TEST( BayesianPriors, TheScoreAndInformationTermsAreTheDerivativesOfTheLogPrior ) {
	// The roles of the columns follow from the length of coefficients, the model and the null
	// flag. For the additive case with three values they are intercept, one covariate and one
	// genetic effect. The runs themselves name no covariates.
	struct Case {
		std::string name ;
		std::vector< std::string > options ;
		int model ;
		bool null ;
		std::vector< double > coefficients ;
	} const cases[] = {
		{ "additive", {}, 1, false, { 0.3, -0.7, 0.25 } },
		{ "general", {}, 4, false, { -0.2, 1.5, 0.4, -0.6 } },
		{ "null", {}, 2, true, { 0.1, 2.0, -3.0 } },
		{ "dominant, t prior", { "-t_prior" }, 2, false, { 0.1, -0.4, 0.9 } },
		{ "general, t prior of 5 df", { "-t_prior", "-t_df", "5" }, 4, false, { 0.1, 0.2, -0.8 } },
		{ "recessive, t prior in its tail", { "-t_prior" }, 3, false, { 0.1, 3.0 } },
		{ "heterozygote, given priors", { "-prior_het", "0.5", "2", "0.1", "0.3", "-prior_cov", "1", "3" }, 5, false, { 0.1, 0.2, 0.3 } },
	} ;
	// Each case needs its own run, since the priors are read from the options when the run is set
	// up.
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-method", "expected", "-bayesian", "1" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		run.set_up( { sample_file( "cc cv", "B C", { "1 0.5", "0 1.5" } ) }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		int const p = int( c.coefficients.size() ) ;
		NEWMAT::Matrix const beta = row_of( c.coefficients ) ;
		NEWMAT::Matrix score( 1, p ) ;
		NEWMAT::Matrix information( p, p ) ;
		for( int j = 1; j <= p; ++j ) {
			// Starting from nonzero values shows that the adjustment adds to what the likelihood
			// has already put there and does not overwrite it.
			score( 1, j ) = 0.1 * j ;
			for( int l = 1; l <= p; ++l ) {
				// Deliberately not symmetric: entry ( 1, 2 ) is 22 and entry ( 2, 1 ) is 13, so an
				// adjustment that mirrored or transposed the matrix would be noticed.
				information( j, l ) = 1.0 + j + 10 * l ;
			}
		}
		// The adjustment works in place, so both inputs are copied first in order to isolate what
		// it added.
		NEWMAT::Matrix const score_before = score ;
		NEWMAT::Matrix const information_before = information ;
		test.calc_prior_adjustment_to_score( &score, &information, beta, c.model, c.null ) ;
		// A compromise for central differences. The second difference is divided by h * h = 1e-8,
		// which magnifies rounding in the log prior, hence the looser tolerance for the curvature
		// than for the gradient.
		double const h = 1e-4 ;
		for( int j = 1; j <= p; ++j ) {
			NEWMAT::Matrix up = beta, down = beta ;
			up( 1, j ) += h ;
			down( 1, j ) -= h ;
			double const f = test.log_prior( beta, c.model, c.null ) ;
			double const f_up = test.log_prior( up, c.model, c.null ) ;
			double const f_down = test.log_prior( down, c.model, c.null ) ;
			double const gradient = ( f_up - f_down ) / ( 2 * h ) ;
			double const curvature = ( f_up - 2 * f + f_down ) / ( h * h ) ;
			EXPECT_NEAR( score( 1, j ) - score_before( 1, j ), gradient, 1e-6 ) << "column " << j ;
			// The information is minus the second derivative, hence the sign. For a t prior it
			// turns negative once the squared distance from the location exceeds df times the
			// variance, so far in the tail the adjustment lowers the information.
			EXPECT_NEAR( information( j, j ) - information_before( j, j ), -curvature, 1e-4 ) << "column " << j ;
			for( int l = 1; l <= p; ++l ) {
				if( l != j ) {
					// The priors of the coefficients are independent, so their joint log density
					// has no mixed derivatives and the off-diagonal entries must stay exactly as
					// they were.
					EXPECT_EQ( information( j, l ), information_before( j, l ) ) ;
				}
			}
		}
	}
}

// Covers two points that the derivative comparison leaves out: the exact value at the centre of
// the t prior, and a model code for which no prior exists.
TEST( BayesianPriors, SpecialCasesOfTheAdjustment ) {
	ClassicRun run ;
	run.set_up( { sample_file( "cc cv", "B C", { "1 0.5", "0 1.5" } ) }, { "-pheno", "cc", "-method", "expected", "-bayesian", "1", "-t_prior" } ) ;
	Probe test( run.context->run_data() ) ;
	// Under the t prior, a genetic coefficient at its location leaves the
	// score and adds ( nu + 1 ) / ( nu V ) to the information.
	NEWMAT::Matrix score( 1, 2 ) ;
	// Assigning a scalar fills a NEWMAT matrix, which is otherwise created with undefined
	// contents. Zeros make the results below equal to the adjustment itself.
	score = 0.0 ;
	NEWMAT::Matrix information( 2, 2 ) ;
	information = 0.0 ;
	test.calc_prior_adjustment_to_score( &score, &information, row_of( { 0, 0 } ), 1, false ) ;
	EXPECT_EQ( score( 1, 2 ), 0.0 ) ;
	// With 3 degrees of freedom and variance 0.04 this is 4 / 0.12 = 33.33, against 1 / 0.04 = 25
	// for a normal prior of the same variance.
	EXPECT_NEAR( information( 2, 2 ), 4.0 / ( 3.0 * 0.04 ), 1e-12 ) ;
	// The intercept keeps its normal prior of variance 1 under -t_prior, so it adds 1 / 1.
	EXPECT_NEAR( information( 1, 1 ), 1.0, 1e-15 ) ;
	// A model code without priors changes nothing.
	NEWMAT::Matrix const before = information ;
	// The coefficients are moved off the prior means on purpose: a prior applied by mistake would
	// now change the score as well as the information. The score is still zero from the first
	// call, where both coefficients sat at their means.
	test.calc_prior_adjustment_to_score( &score, &information, row_of( { 0.5, 0.5 } ), 6, false ) ;
	EXPECT_EQ( score( 1, 1 ), 0.0 ) ;
	EXPECT_EQ( score( 1, 2 ), 0.0 ) ;
	EXPECT_EQ( information( 2, 2 ), before( 2, 2 ) ) ;
}

// Runs normal_bayes_1 on each row of the continuous table and compares the log10 Bayes factor, the
// estimates and the standard errors. The model is conjugate, so there is no iteration error and
// the tolerances can be tight.
TEST( BayesianLinearModel, AgreesWithTheRatioOfMultivariateTDensities ) {
	ReferenceData const data ;
	std::vector< ReferenceRow > const reference = read_reference( "continuous.tsv" ) ;
	// Without the exact count, a table that was cut short or came out empty would let the loop
	// below pass with little or nothing checked.
	ASSERT_EQ( reference.size(), 46u ) ;
	double largest_bf = 0, largest_estimate = 0 ;
	for( ReferenceRow const& row: reference ) {
		SCOPED_TRACE( row.name() ) ;
		ReferenceRun run ;
		std::vector< std::string > arguments = { "-pheno", "qt", "-method", row.method, "-bayesian", std::to_string( row.model ) } ;
		std::vector< std::string > const& prior = ( row.prior == "A" ) ? linear_prior_A : linear_prior_B ;
		arguments.insert( arguments.end(), prior.begin(), prior.end() ) ;
		std::vector< std::string > const covariates = covariate_arguments( row.covariates ) ;
		arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
		run.set_up_on( data, row.variant, arguments ) ;
		// The return value is the log10 Bayes factor. The estimates are left in betas and ses of
		// the test object, which the next fit on that object overwrites.
		double const bf = run.test->normal_bayes_1( row.model ) ;
		std::size_t const g = ( row.model == 4 ) ? 2 : 1 ;
		// These three are ASSERTs because the loop below indexes all three vectors by j; a wrong
		// length has to end the test before that.
		ASSERT_EQ( row.values.size(), 1 + 2 * g ) ;
		ASSERT_EQ( run.test->betas.size(), g ) ;
		ASSERT_EQ( run.test->ses.size(), g ) ;
		EXPECT_EQ( run.test->number_of_genetic_columns, int( g ) ) ;
		EXPECT_NEAR( bf, row.values[0], 1e-8 ) ;
		largest_bf = std::max( largest_bf, std::fabs( bf - row.values[0] ) ) ;
		for( std::size_t j = 0; j < g; ++j ) {
			// The bound is relative, with 1e-12 added so that an estimate at or near zero does not
			// demand an exact match.
			EXPECT_NEAR( run.test->betas[j], row.values[ 1 + 2 * j ], 1e-8 * std::fabs( row.values[ 1 + 2 * j ] ) + 1e-12 ) ;
			EXPECT_NEAR( run.test->ses[j], row.values[ 2 + 2 * j ], 1e-8 * row.values[ 2 + 2 * j ] ) ;
			largest_estimate = std::max( largest_estimate, std::fabs( run.test->betas[j] - row.values[ 1 + 2 * j ] ) ) ;
			largest_estimate = std::max( largest_estimate, std::fabs( run.test->ses[j] - row.values[ 2 + 2 * j ] ) ) ;
		}
	}
	// The largest differences are printed even on success, so that a drift within the tolerances
	// can be seen.
	std::cout << "largest difference, log10 BF: " << largest_bf << "; estimates and standard errors: " << largest_estimate << "\n" ;
}

// Fits the same made samples three times, with the phenotype as it is, plus 40 and times 3, and
// compares the log10 Bayes factors.
TEST( BayesianLinearModel, ALocationShiftOfThePhenotypeChangesNothingAScaleDoes ) {
	// The intercept is in the covariate design, so a constant added to the
	// phenotype leaves the residuals; the prior is fixed, so a rescaled
	// phenotype gives another Bayes factor.
	std::vector< std::string > rows, shifted, scaled ;
	std::vector< std::vector< double > > genotypes ;
	// 120 samples stay above the default lower limit of 100, below which normal_bayes_1 refuses to
	// fit.
	for( int i = 0; i < 120; ++i ) {
		// The term 0.3 * ( i % 3 ) follows the genotype set below, so there is a genetic effect
		// for the Bayes factor to respond to. Sample 1 gets 0.1 * 17 + 0.3 = 2.
		double const qt = 0.1 * ( ( i * 17 ) % 23 ) + 0.3 * ( i % 3 ) ;
		double const cv = 0.01 * ( ( i * 7 ) % 31 ) ;
		rows.push_back( std::to_string( cv ) + " " + std::to_string( qt ) ) ;
		// std::to_string writes six decimals, enough for these multiples of 0.1, so going through
		// text adds no rounding that could spoil the comparison at 1e-9.
		shifted.push_back( std::to_string( cv ) + " " + std::to_string( qt + 40.0 ) ) ;
		scaled.push_back( std::to_string( cv ) + " " + std::to_string( 3 * qt ) ) ;
		std::vector< double > row( 3, 0.0 ) ;
		// A hard call: samples 0, 1 and 2 get the first, second and third genotype, and so on in
		// turn.
		row[ i % 3 ] = 1.0 ;
		genotypes.push_back( row ) ;
	}
	std::vector< double > results ;
	for( auto const* file: { &rows, &shifted, &scaled } ) {
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", "qt", "-method", "expected", "-bayesian", "1", "-cov_names", "cv", "-use_raw_phenotypes", "-use_raw_covariates" } ;
		arguments.insert( arguments.end(), linear_prior_A.begin(), linear_prior_A.end() ) ;
		run.set_up( { sample_file( "cv qt", "C P", *file ) }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { genotypes } ) ;
		// ClassicRun does not prepare a test object, so the steps are written out here: the design
		// matrices have to be made from the variant before normal_bayes_1 can use them.
		test.create_matrices( snp, run.phenotype_index() ) ;
		results.push_back( test.normal_bayes_1( 1 ) ) ;
	}
	EXPECT_NEAR( results[1], results[0], 1e-9 ) ;
	// The values are log10 Bayes factors, so the scaled phenotype must change the Bayes factor
	// itself by more than a quarter.
	EXPECT_GT( std::fabs( results[2] - results[0] ), 0.1 ) ;
}

// Compares the logistic fits with two references per row, the integral and the Laplace
// approximation at the exact mode. The first bounds the error of the method, the second the error
// of the fit.
TEST( BayesianLogisticFits, AgreeWithNumericalIntegration ) {
	ReferenceData const data ;
	std::vector< ReferenceRow > const reference = read_reference( "binary.tsv" ) ;
	ASSERT_EQ( reference.size(), 57u ) ;
	std::map< std::string, double > largest ;
	for( ReferenceRow const& row: reference ) {
		SCOPED_TRACE( row.name() ) ;
		ReferenceRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-method", row.method, "-bayesian", std::to_string( row.model ) } ;
		if( row.prior == "t" ) {
			arguments.push_back( "-t_prior" ) ;
		} else if( row.prior == "custom" ) {
			// The four numbers of -prior_add are the pair for the intercept followed by the pair
			// for the genetic effect; -prior_cov takes one pair for the covariates. None of them
			// equals the default, so each setting has to reach the fit.
			arguments.insert( arguments.end(), { "-prior_add", "0.1", "1.5", "0.05", "0.3", "-prior_cov", "0.2", "2" } ) ;
		}
		std::vector< std::string > const covariates = covariate_arguments( row.covariates ) ;
		arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
		run.set_up_on( data, row.variant, arguments ) ;
		// The ml rows go through binary_bayes_3, which works with genotype probabilities; the rows
		// of any other method go through binary_bayes_1 with a fixed genotype value per sample.
		bool const missing_data = row.method == "ml" ;
		double const bf = missing_data ? run.test->binary_bayes_3( row.model ) : run.test->binary_bayes_1( row.model ) ;
		std::size_t const g = ( row.model == 4 ) ? 2 : 1 ;
		// Two leading Bayes factors here, against one in the continuous table, which is why the
		// indices below start at 2 and not at 1.
		ASSERT_EQ( row.values.size(), 2 + 2 * g ) ;
		ASSERT_EQ( run.test->betas.size(), g ) ;
		double const integral = row.values[0] ;
		double const laplace = row.values[1] ;
		std::string const kind = missing_data ? "missing-data " : "fixed " ;
		// The Laplace approximation itself is close to the integral; the
		// fit's differs from the approximation at the exact mode by what its
		// stopping rule leaves (a change of at most 0.001 in the log
		// posterior, whose mode and curvature are then a few millionths
		// away). Its Laplace terms take the information at the estimates
		// reported: the information of the step before the last left it off
		// by up to 0.0016. The standard errors are taken at the estimates
		// (the reference's come from a numerical Hessian).
		EXPECT_NEAR( bf, integral, 0.05 ) ;
		EXPECT_NEAR( bf, laplace, 2e-5 ) ;
		// Indexing a std::map with a new key inserts 0, so the first row needs no special case.
		largest[ kind + "log10 BF against the integral" ] = std::max( largest[ kind + "log10 BF against the integral" ], std::fabs( bf - integral ) ) ;
		largest[ kind + "log10 BF against Laplace at the mode" ] = std::max( largest[ kind + "log10 BF against Laplace at the mode" ], std::fabs( bf - laplace ) ) ;
		for( std::size_t j = 0; j < g; ++j ) {
			double const beta = row.values[ 2 + 2 * j ] ;
			double const se = row.values[ 3 + 2 * j ] ;
			EXPECT_NEAR( run.test->betas[j], beta, 1e-3 ) ;
			// The bound is relative to the reference standard error, which has to be positive for
			// this to hold.
			EXPECT_NEAR( run.test->ses[j], se, 5e-5 * se ) ;
			largest[ kind + "beta" ] = std::max( largest[ kind + "beta" ], std::fabs( run.test->betas[j] - beta ) ) ;
			largest[ kind + "se (relative)" ] = std::max( largest[ kind + "se (relative)" ], std::fabs( run.test->ses[j] - se ) / se ) ;
		}
	}
	for( auto const& entry: largest ) {
		std::cout << "largest difference, " << entry.first << ": " << entry.second << "\n" ;
	}
}

// All the fits of one case share one test object and its matrices, so the genotype data cannot be
// a source of difference between them.
TEST( BayesianLogisticFits, OnHardCallsTheMissingDataFitsAgreeWithTheFixedGenotypeFit ) {
	// With every probability 0 or 1 the missing-data likelihood is the
	// likelihood of the calls, and the posterior weights stay the
	// probabilities: binary_bayes_3 reaches the mode of binary_bayes_1
	// (both stop when the log posterior changes by 0.001 or less), and
	// binary_bayes_2 is binary_bayes_3 limited to one step.
	ReferenceData const data ;
	// The test rests on these two reference variants having nothing but probabilities of 0 and 1.
	// Replacing them with uncertain ones would break the agreement expected here.
	for( std::size_t variant: { 2u, 4u } ) {
		for( char const* covariates: { "none", "cv_grp" } ) {
			for( int model = 1; model <= 5; ++model ) {
				SCOPED_TRACE( "variant " + std::to_string( variant ) + ", " + covariates + ", model " + std::to_string( model ) ) ;
				std::vector< std::string > arguments = { "-pheno", "cc", "-method", "ml", "-bayesian", std::to_string( model ) } ;
				std::vector< std::string > const more = covariate_arguments( covariates ) ;
				arguments.insert( arguments.end(), more.begin(), more.end() ) ;
				ReferenceRun run ;
				run.set_up_on( data, variant, arguments ) ;
				Probe& test = *run.test ;
				double const fixed = test.binary_bayes_1( model ) ;
				// Copied at once, since the call to binary_bayes_3 replaces betas and ses.
				std::vector< double > const fixed_betas = test.betas, fixed_ses = test.ses ;
				double const converged = test.binary_bayes_3( model ) ;
				EXPECT_NEAR( converged, fixed, 2e-3 ) ;
				for( std::size_t j = 0; j < fixed_betas.size(); ++j ) {
					EXPECT_NEAR( test.betas[j], fixed_betas[j], 1e-3 ) ;
					EXPECT_NEAR( test.ses[j], fixed_ses[j], 2e-3 * fixed_ses[j] ) ;
				}
				// Has to come before the limits are changed below, so that it runs with the
				// settings as they were set up. The changed limits do not reach the next case,
				// because each case makes its own run.
				double const one_step = test.binary_bayes_2( model ) ;
				std::vector< double > const one_step_betas = test.betas, one_step_ses = test.ses ;
				// One iteration, which the tolerance must let stand: a fit
				// stopped by its limit short of the tolerance is no result.
				run.params().max_iterations = 1 ;
				// Any finite change of the log posterior that occurs here is far below 1e9, so the
				// single permitted iteration counts as converged.
				run.params().tolerance = 1e9 ;
				EXPECT_NEAR( test.binary_bayes_3( model ), one_step, 1e-12 ) ;
				for( std::size_t j = 0; j < one_step_betas.size(); ++j ) {
					EXPECT_NEAR( test.betas[j], one_step_betas[j], 1e-12 ) ;
					EXPECT_NEAR( test.ses[j], one_step_ses[j], 1e-12 ) ;
				}
			}
		}
	}
}

// The counterpart of the test on hard calls: variant 1 has uncertain genotypes, so updating the
// weights makes a visible difference.
TEST( BayesianLogisticFits, WithUncertainGenotypesOneStepDiffersFromOneIteration ) {
	// binary_bayes_3 limited to one iteration takes the step of
	// binary_bayes_2 but makes its last pass with the updated genotype
	// weights, so the estimates agree and the Bayes factors do not.
	ReferenceData const data ;
	ReferenceRun run ;
	run.set_up_on( data, 1, { "-pheno", "cc", "-method", "score", "-bayesian", "1" } ) ;
	Probe& test = *run.test ;
	double const one_step = test.binary_bayes_2( 1 ) ;
	// The one-step estimates are kept here because the test object is used again for each later
	// fit, including the one that throws.
	double const beta = test.betas[0] ;
	double const se = test.ses[0] ;
	// Saved because the tolerance is raised below and the converged fit needs the original one.
	double const tolerance = run.params().tolerance ;
	run.params().max_iterations = 1 ;
	// Stopped by the limit short of the tolerance, the fit is no result.
	EXPECT_THROW( test.binary_bayes_3( 1 ), ridar::ModelFitError ) ;
	// A tolerance that one iteration meets.
	run.params().tolerance = 1e9 ;
	double const one_iteration = test.binary_bayes_3( 1 ) ;
	EXPECT_NEAR( test.betas[0], beta, 1e-12 ) ;
	// A lower bound on the difference: if both functions ever gave the same Bayes factor here, one
	// of them would have lost its own treatment of the genotype weights.
	EXPECT_GT( std::fabs( one_iteration - one_step ), 1e-6 ) ;
	EXPECT_GT( std::fabs( test.ses[0] - se ), 1e-6 ) ;
	// Both close to the converged fit.
	run.params().max_iterations = 10 ;
	// Both limits must be put back before the last fit. With 1e9 still in force it would stop
	// after its first iteration, and the comparison would say nothing about convergence.
	run.params().tolerance = tolerance ;
	double const converged = test.binary_bayes_3( 1 ) ;
	EXPECT_NEAR( one_step, converged, 0.05 ) ;
	// At this point betas holds the converged estimates, while beta is still that of the single
	// step.
	EXPECT_NEAR( test.betas[0], beta, 0.05 ) ;
}

namespace {
	// n samples with a continuous covariate "cv", a case/control phenotype
	// "cc" and a continuous phenotype "qt"; genotypes AA, AB, BB, AB, AA,
	// ... with some uncertainty.
	struct Made {
		// The values of one sample in the order cv, cc, qt. MadeRun::set_up_made writes the
		// matching header, so the two have to change together.
		std::vector< std::string > rows ;
		// Three probabilities per sample, for AA, AB and BB, at the same index as its entry in
		// rows.
		std::vector< std::vector< double > > genotypes ;
	} ;

	// Fully determined by n, with no random numbers. The cycles have lengths 5 for the genotype, 7
	// for cc, 23 for qt and 31 for cv, which share no factor, so no column simply repeats another.
	Made made( int n ) {
		Made result ;
		int const pattern[] = { 0, 1, 2, 1, 0 } ;
		for( int i = 0; i < n; ++i ) {
			int const g = pattern[ i % 5 ] ;
			// The called genotype gets 0.9 and the other two 0.05 each, which sums to 1.
			std::vector< double > row( 3, 0.05 ) ;
			row[ g ] = 0.9 ;
			result.genotypes.push_back( row ) ;
			// Three of each seven samples in a row are cases: samples 0, 5 and 6 of the first
			// seven.
			int const cc = ( ( i * 13 ) % 7 ) < 3 ;
			double const qt = 0.1 * ( ( i * 17 ) % 23 ) ;
			result.rows.push_back( std::to_string( 20.0 + ( i * 7 ) % 31 ) + " " + std::to_string( cc ) + " " + std::to_string( qt ) ) ;
		}
		return result ;
	}

	// Sets up a test on made data, where ReferenceRun uses the stored data. The header given to
	// sample_file must list the columns in the order made() writes them.
	struct MadeRun: public TestRun<> {
		void set_up_made( Made const& data, std::vector< std::string > const& arguments ) {
			std::vector< std::string > all = arguments ;
			// Added whatever the phenotype, so that callers can switch between the binary and the
			// continuous fits without giving a linear prior themselves.
			all.insert( all.end(), linear_prior_A.begin(), linear_prior_A.end() ) ;
			start_fit( { sample_file( "cv cc qt", "C B P", data.rows ) }, all, { data.genotypes } ) ;
		}
	} ;

	// Names the four fitting functions so that the tables of cases below can refer to them; call()
	// runs the one named and method_of() gives the option that goes with it.
	enum Operation { eBinary1, eBinary2, eBinary3, eNormal1 } ;

	double call( Probe& test, Operation operation, int model ) {
		switch( operation ) {
			case eBinary1: return test.binary_bayes_1( model ) ;
			case eBinary2: return test.binary_bayes_2( model ) ;
			case eBinary3: return test.binary_bayes_3( model ) ;
			case eNormal1: return test.normal_bayes_1( model ) ;
		}
		// Not reached for the four named operations; it gives the function a return value on the
		// path after the switch.
		return NaN ;
	}

	// The fixed-genotype logistic fit and the linear fit both use "expected", the default branch.
	// The phenotype, chosen by the callers, is what tells their set-ups apart.
	char const* method_of( Operation operation ) {
		switch( operation ) {
			case eBinary2: return "score" ;
			case eBinary3: return "ml" ;
			default: return "expected" ;
		}
	}
}

// Checks which function reports a failure, in what words, and what shape the estimates are left
// in. The comparison is of whole strings, including spaces and the printed limits, so a reworded
// message has to be changed here too.
TEST( BayesianTests, FailuresGiveTheirReasons ) {
	struct Case {
		std::string name ;
		Made data ;
		std::vector< std::string > arguments ;
		Operation operation ;
		int model ;
		// The function name as the error carries it, compared character for character. It shows
		// how far the fit came: the sample count is refused by the fitting function itself, the
		// others in the functions it calls.
		std::string caller ;
		std::string reason ;
	} ;
	Made monomorphic = made( 120 ) ;
	for( auto& row: monomorphic.genotypes ) {
		// Each sample is certainly BB, so the genetic column is constant and cannot be told from
		// the intercept. The reported frequency depends on the coding: the same genotypes give 1
		// under the additive model and 0.5 under the recessive one.
		row = { 0, 0, 1 } ;
	}
	// A covariate that is constant but for one sample: the information at
	// zero parameters has a tiny determinant.
	Made nearly_constant = made( 120 ) ;
	for( std::size_t i = 0; i < nearly_constant.rows.size(); ++i ) {
		// Replaces the text before the first space, the covariate, and keeps cc and qt. With
		// weights of 1/4 at zero parameters, the information of intercept and covariate has
		// determinant ( 120 * 0.0001 - 0.0001 ) / 16, about 0.00074 and so below 0.001. The cases
		// using it ask for raw covariates to keep this scale.
		nearly_constant.rows[i] = std::string( i == 7 ? "0.01" : "0" ) + nearly_constant.rows[i].substr( nearly_constant.rows[i].find( ' ' ) ) ;
	}
	std::string const too_few = "Model at SNP has fewer than the limit of 100 individuals" ;
	std::string const singular = "Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 1." ;
	std::string const determinant = "Determinant of design matrix is less than 0.001" ;
	std::vector< Case > const cases = {
		{ "too few samples, fixed genotypes", made( 99 ), {}, eBinary1, 1, "SinglePhenotypeTest::binary_bayes_1()", too_few },
		{ "too few samples, one step", made( 99 ), {}, eBinary2, 4, "binary_bayes_2()", too_few },
		{ "too few samples, fitted", made( 99 ), {}, eBinary3, 2, "SinglePhenotypeTest::binary_bayes_3()", too_few },
		{ "too few samples, continuous", made( 99 ), {}, eNormal1, 4, "SinglePhenotypeTest::normal_bayes_1()", too_few },
		{ "a raised limit", made( 119 ), { "-lower_sample_limit", "120" }, eNormal1, 1, "SinglePhenotypeTest::normal_bayes_1()",
			"Model at SNP has fewer than the limit of 120 individuals" },
		{ "monomorphic", monomorphic, {}, eBinary1, 1, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()", singular },
		{ "monomorphic, one step", monomorphic, {}, eBinary2, 1, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()", singular },
		{ "monomorphic, continuous", monomorphic, {}, eNormal1, 3, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()",
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.5." },
		{ "information determinant", nearly_constant, { "-cov_names", "cv", "-use_raw_covariates" }, eBinary1, 1, "SinglePhenotypeTest::logistic_regression_bayes()", determinant },
		{ "information determinant, fitted", nearly_constant, { "-cov_names", "cv", "-use_raw_covariates" }, eBinary3, 1, "SinglePhenotypeTest::logistic_regression_bayes()", determinant },
		// Without a step there is no null value to compare with. (Limits the
		// settings refuse, set on the record below.)
		{ "no iterations", made( 120 ), {}, eBinary3, 1, "SinglePhenotypeTest::binary_bayes_3()", "Algorithm failed to converge" },
		{ "negative iterations", made( 120 ), {}, eBinary3, 4, "SinglePhenotypeTest::binary_bayes_3()", "Algorithm failed to converge" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// A new run for each case, since some cases change the iteration limit on the settings
		// record.
		MadeRun run ;
		std::vector< std::string > arguments = {
			"-pheno", c.operation == eNormal1 ? "qt" : "cc", "-method", method_of( c.operation ), "-bayesian", std::to_string( c.model )
		} ;
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		run.set_up_made( c.data, arguments ) ;
		// These two cases are recognised by their names, so renaming one in the table without
		// renaming it here would leave the default limit in force and the fit would not fail.
		if( c.name == "no iterations" ) {
			run.params().max_iterations = 0 ;
		} else if( c.name == "negative iterations" ) {
			run.params().max_iterations = -2 ;
		}
		Probe& test = *run.test ;
		// What an earlier model left.
		test.betas.assign( 3, 0.5 ) ;
		// The length 3 fits no model, so the size checks at the end pass only if the failing call
		// itself resized the vectors.
		test.ses.assign( 3, 0.5 ) ;
		std::string caller ;
		// The fit runs inside the lambda; fit_failure gives back the reason and stores the
		// reporting function in caller.
		std::string const reason = fit_failure( [&] { call( test, c.operation, c.model ) ; }, &caller ) ;
		EXPECT_EQ( caller, c.caller ) ;
		EXPECT_EQ( reason, c.reason ) ;
		std::size_t const g = ( c.model == 4 ) ? 2 : 1 ;
		// Holds even when the sample count is refused before anything is fitted: after a failure
		// there is still one place per genetic effect of the model.
		EXPECT_EQ( test.betas.size(), g ) ;
		EXPECT_EQ( test.ses.size(), g ) ;
	}
}

// With the default limit of 100, exactly 100 samples must be fitted by all four functions; the
// failure cases above show that 99 are refused.
TEST( BayesianTests, TheSampleLimitIsInclusive ) {
	for( Operation operation: { eBinary1, eBinary2, eBinary3, eNormal1 } ) {
		SCOPED_TRACE( method_of( operation ) ) ;
		MadeRun run ;
		run.set_up_made( made( 100 ), { "-pheno", operation == eNormal1 ? "qt" : "cc", "-method", method_of( operation ), "-bayesian", "4" } ) ;
		double const bf = call( *run.test, operation, 4 ) ;
		EXPECT_TRUE( std::isfinite( bf ) ) << bf ;
		ASSERT_EQ( run.test->betas.size(), 2u ) ;
		// Looks at the second genetic effect, which exists because the model is the general one.
		EXPECT_TRUE( std::isfinite( run.test->betas[1] ) && std::isfinite( run.test->ses[1] ) ) ;
	}
}

TEST( BayesianTests, TheNullFitUsesTheInterceptPriorOfTheModelUnderTest ) {
	// The same genetic coding (dominant and recessive codings of calls AA
	// and AB only) and genetic prior, different intercept priors: the null
	// fits differ, and so do the Bayes factors.
	Made data = made( 150 ) ;
	for( std::size_t i = 0; i < data.genotypes.size(); ++i ) {
		// Every third sample is AB and the rest AA, so there are 50 AB among 150. Without BB,
		// models 2 and 5 both separate AB from AA in the same way and get the same genetic column.
		data.genotypes[i] = ( i % 3 == 0 ) ? std::vector< double >{ 0, 1, 0 } : std::vector< double >{ 1, 0, 0 } ;
	}
	// The second pair, the genetic prior, is 0 and 0.5 for both models. The first pair, for the
	// intercept, is 0 and 1 against 0.5 and 0.3, and so is the one source of difference.
	std::vector< std::string > const priors = { "-prior_dom", "0", "1", "0", "0.5", "-prior_het", "0.5", "0.3", "0", "0.5" } ;
	MadeRun run ;
	std::vector< std::string > arguments = { "-pheno", "cc", "-method", "expected", "-bayesian", "2", "5" } ;
	arguments.insert( arguments.end(), priors.begin(), priors.end() ) ;
	run.set_up_made( data, arguments ) ;
	double const dominant = run.test->binary_bayes_1( 2 ) ;
	double const heterozygote = run.test->binary_bayes_1( 5 ) ;
	// The null log marginals, from the fits themselves.
	int const n = run.test->number_of_samples ;
	// The last two arguments are the model, which selects the intercept prior, and the flag for
	// the null fit. With no covariates the null design is a single column, so nothing but that
	// prior differs between the two calls.
	double const null_dominant = run.test->logistic_regression_bayes( 1, n, 1, 2, true ) ;
	double const null_heterozygote = run.test->logistic_regression_bayes( 1, n, 1, 5, true ) ;
	EXPECT_GT( std::fabs( null_dominant - null_heterozygote ), 1e-3 ) ;
	EXPECT_GT( std::fabs( dominant - heterozygote ), 1e-4 ) ;
}

TEST( BayesianTests, TheLinearModelsStandardErrorsDivideByAStarLessTwo ) {
	// With a* = n/2 + a at most 2 the standard errors are not numbers, and
	// the Bayes factor is still made.
	Made data = made( 3 ) ;
	// One certain call of each genotype, so the genetic column still varies with three samples and
	// the design is not refused as singular.
	data.genotypes = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } ;
	MadeRun run ;
	// The lowered sample limit lets three samples through. The prior option -prior_qt_a gives 3 at
	// first, and a* would be 4.5; the record is therefore changed afterwards.
	run.set_up_made( data, { "-pheno", "qt", "-method", "expected", "-bayesian", "1", "-lower_sample_limit", "3" } ) ;
	// a* = 3/2 + 1/2.
	run.params().prior_qt_a = 0.5 ;
	double const bf = run.test->normal_bayes_1( 1 ) ;
	EXPECT_TRUE( std::isfinite( bf ) ) ;
	// Here a* - 2 is exactly 0, and a division by it may come out as infinity or as NaN, so both
	// are accepted.
	EXPECT_TRUE( std::isnan( run.test->ses[0] ) || std::isinf( run.test->ses[0] ) ) ;
	EXPECT_TRUE( std::isfinite( run.test->betas[0] ) ) ;
}

// The trace text is part of what is tested: a fragment changed in the fitting code must be changed
// in this table too. The fits use the general model on 120 samples, which is where sizes such as
// [120 2] come from.
TEST( BayesianTests, TraceLinesUnderTheDebugSwitches ) {
	struct Case { Operation operation ; char const* debug ; std::vector< std::string > lines ; } const cases[] = {
		{ eBinary1, "-debugxq", {
			" binary_bayes_1 : bayesian logistic regression with fixed genotypes\n", " model : general\n", " null log marginal = ",
			" alternative log marginal = ", " log10 BF = ", "  log-prior calc : pn = 3 : log-prior = ", " 0 : log-posterior = ",
			" final terms of laplace approx = ", " MAP parameter estimates : "
		} },
		{ eBinary1, "-debugxq2", { " Determinant = " } },
		{ eBinary2, "-debugxq", {
			" binary_bayes_2 : bayesian logistic regression using missing data likelihood. 1 iteration.\n", " fitting null model\n",
			" lm_null = ", " fitting alt model\n", " lm_alt = ", " log-odds MAP estimates : ", " standard errors : ", " log10(BF) = "
		} },
		{ eBinary2, "-debugxq2", { " lm_null (from logistic_regression_bayes)  = " } },
		{ eBinary3, "-debugxq", {
			"binary_bayes_3 : bayesian logistic regression using missing data likelihood. ml fit.\n", "xmat_size = 1\n",
			" parameter estimates : ", " lm_null = ", " fitting alt model\n", " lm_alt = ", " log10(BF) = "
		} },
		{ eBinary3, "-debugxq2", { "exp info full : \n", "var score full : \n" } },
		{ eNormal1, "-debugxq", {
			"normal_bayes_1 ", "bayes_linear_regression\n", " n = 120\n", " p = 1\n", " q = 2\n", " Gmat size = [120 2]\n",
			" resids size = [120 1]\n", " calculate astar : 63\n", " calculate bstar : ", "beta's and se's\n", "log10 BF = "
		} },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( method_of( c.operation ) ) + " " + c.debug ) ;
		MadeRun run ;
		run.set_up_made( made( 120 ), { "-pheno", c.operation == eNormal1 ? "qt" : "cc", "-method", method_of( c.operation ), "-bayesian", "4", c.debug } ) ;
		// Set-up may write to the log as well, so its length is noted here and only what the fit
		// appends is searched.
		std::string const before = run.log() ;
		call( *run.test, c.operation, 4 ) ;
		std::string const written = run.log().substr( before.size() ) ;
		for( std::string const& line: c.lines ) {
			// Each fragment may appear anywhere in the new text; neither their order nor the
			// absence of other lines is checked.
			EXPECT_NE( written.find( line ), std::string::npos ) << line << " in\n" << written ;
		}
	}
	// The other half of the check: with no debug switch, the three logistic fits must leave the
	// log untouched.
	MadeRun quiet ;
	quiet.set_up_made( made( 120 ), { "-pheno", "cc", "-method", "ml", "-bayesian", "4" } ) ;
	std::string const before = quiet.log() ;
	for( Operation operation: { eBinary1, eBinary2, eBinary3 } ) {
		call( *quiet.test, operation, 4 ) ;
	}
	EXPECT_EQ( quiet.log().substr( before.size() ), "" ) ;
}

// Compares the output of the driver with direct calls on run.test for the same variant. It also
// fixes which fitting function the driver picks for each phenotype and method; "threshold" and
// "expected" both lead to binary_bayes_1.
TEST( BayesianTests, TheDriverReportsEveryModelAndTheirWeightedMean ) {
	// The whole test of a variant with all five models: each model's Bayes
	// factor and estimates are those of its fit, and the weighted mean of the
	// Bayes factors is reported after them.
	ReferenceData const data ;
	struct Case { char const* phenotype ; char const* method ; Operation operation ; } const cases[] = {
		{ "cc", "expected", eBinary1 }, { "cc", "threshold", eBinary1 }, { "cc", "score", eBinary2 }, { "cc", "ml", eBinary3 }, { "qt", "expected", eNormal1 }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + ", " + c.method ) ;
		std::vector< std::string > arguments = {
			"-pheno", c.phenotype, "-method", c.method, "-bayesian", "1", "2", "3", "4", "5", "-mean_bf", "1", "2", "1", "3", "1", "-cov_names", "cv"
		} ;
		if( c.operation == eNormal1 ) {
			arguments.insert( arguments.end(), linear_prior_A.begin(), linear_prior_A.end() ) ;
		}
		ReferenceRun run ;
		run.set_up_on( data, 1, arguments ) ;
		// A second test object on the same settings. The fits made below through run.test
		// therefore do not disturb what the driver has already delivered.
		core::SinglePhenotypeTest test( run.context->run_data() ) ;
		std::map< std::string, ruzerev::VariantEntry > delivered ;
		std::vector< std::string > order ;
		test( &run.snp, [&]( std::string const& name, ruzerev::VariantEntry const& value ) {
			// emplace keeps the first value if a name is delivered twice, while order records each
			// delivery.
			delivered.emplace( name, value ) ;
			order.push_back( name ) ;
		} ) ;
		EXPECT_TRUE( delivered.at( "comment" ).is_missing() ) ;
		// Must repeat the numbers given to -mean_bf above; their sum is the 8 in the final
		// comparison.
		std::vector< int > const weights = { 1, 2, 1, 3, 1 } ;
		double weighted = 0 ;
		char const* const names[] = { "add", "dom", "rec", "gen", "het" } ;
		for( int model = 1; model <= 5; ++model ) {
			SCOPED_TRACE( model ) ;
			// The fit itself, on the same variant.
			double const bf = call( *run.test, c.operation, model ) ;
			std::string const prefix = std::string( "bayesian_" ) + names[ model - 1 ] + "_" ;
			EXPECT_NEAR( delivered.at( prefix + "log10_bf" ).as< double >(), bf, 1e-12 ) ;
			for( std::size_t j = 0; j < run.test->betas.size(); ++j ) {
				EXPECT_NEAR( delivered.at( prefix + "beta_" + std::to_string( j + 1 ) ).as< double >(), run.test->betas[j], 1e-12 ) ;
				EXPECT_NEAR( delivered.at( prefix + "se_" + std::to_string( j + 1 ) ).as< double >(), run.test->ses[j], 1e-12 ) ;
			}
			// The mean is taken over the Bayes factors and not over their logarithms, so each is
			// raised back from log10 first. If all five were 1, the sum would be 8 and the
			// reported log10 mean 0.
			weighted += weights[ model - 1 ] * std::pow( 10.0, bf ) ;
		}
		// The second estimate exists for the general model alone; a model with one genetic column
		// must not deliver an empty second one.
		EXPECT_EQ( delivered.count( "bayesian_gen_beta_2" ), 1u ) ;
		EXPECT_EQ( delivered.count( "bayesian_add_beta_2" ), 0u ) ;
		EXPECT_NEAR( delivered.at( "bayesian_mean_bf" ).as< double >(), std::log10( weighted ) - std::log10( 8.0 ), 1e-10 ) ;
		// A name that was never delivered gets the position past the end.
		auto const position = [&]( std::string const& name ) { return std::find( order.begin(), order.end(), name ) - order.begin() ; } ;
		EXPECT_LT( position( "bayesian_het_se_1" ), position( "bayesian_mean_bf" ) ) ;
		EXPECT_LT( position( "bayesian_mean_bf" ), position( "comment" ) ) ;
	}
}

// Where a direct fit throws, the driver must go on: the failure of one model becomes part of the
// comment and the next model is still tried.
TEST( BayesianTests, TheDriverTurnsAFitWithoutIterationsIntoAComment ) {
	ReferenceData const data ;
	ReferenceRun run ;
	run.set_up_on( data, 1, { "-pheno", "cc", "-method", "ml", "-bayesian", "1", "4" } ) ;
	// A limit the settings refuse, set on the record.
	run.params().max_iterations = 0 ;
	// Built after the limit was changed on the record.
	core::SinglePhenotypeTest test( run.context->run_data() ) ;
	std::map< std::string, ruzerev::VariantEntry > delivered ;
	test( &run.snp, [&]( std::string const& name, ruzerev::VariantEntry const& value ) { delivered.emplace( name, value ) ; } ) ;
	// One entry per failed model in the order requested, joined by a semicolon.
	EXPECT_EQ(
		delivered.at( "comment" ),
		ruzerev::VariantEntry( std::string( "bayesian_add:model_not_fit:failed_to_converge;bayesian_gen:model_not_fit:failed_to_converge" ) )
	) ;
	// The numeric results of a failed model are still delivered, as NaN, so the set of output
	// names does not depend on whether a fit succeeded. A missing name would make at() throw.
	for( char const* name: { "bayesian_add_log10_bf", "bayesian_add_beta_1", "bayesian_gen_se_2" } ) {
		EXPECT_TRUE( std::isnan( delivered.at( name ).as< double >() ) ) << name ;
	}
}
