// The frequentist tests with fixed genotypes: the likelihood-ratio test of two
// logistic regressions (case/control phenotype) and the F test of a
// least-squares regression (continuous phenotype), checked against values
// made once with statsmodels (data/fixed_genotype_fits/, with the script that
// made them), and their failures.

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
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/Error.hpp"
#include "classic/tail_probabilities.hpp"
#include "classic_test_support.hpp"
#include "TextFiles.hpp"

using namespace classic_testing ;

TEST( FixedGenotypeFits, AgreeWithStatsmodels ) {
	FixedGenotypeData const data ;
	std::vector< FitReferenceRow > const reference = read_fit_reference( "fixed_genotype_fits/reference.tsv", ReferenceLayout::result_word ) ;
	ASSERT_EQ( reference.size(), 160u ) ;
	ASSERT_EQ( data.variants.size(), 4u ) ;
	// The largest relative differences, by phenotype and quantity.
	std::map< std::string, double > largest ;
	for( FitReferenceRow const& row: reference ) {
		SCOPED_TRACE( "variant " + std::to_string( row.variant ) + ", " + row.phenotype + ", " + row.covariates + ", " + row.test + ", model " + std::to_string( row.model ) ) ;
		ClassicRun run ;
		std::vector< std::string > arguments = { "-pheno", row.phenotype, "-method", row.test, "-frequentist", std::to_string( row.model ), "-use_raw_phenotypes" } ;
		if( row.covariates == "age_grp" ) {
			arguments.insert( arguments.end(), { "-cov_names", "age", "grp" } ) ;
		}
		run.set_up( { data.samples }, arguments ) ;
		Probe test( run.context->run_data() ) ;
		core::PerSnpData snp = run.record( { data.variants.at( row.variant - 1 ) } ) ;
		test.create_matrices( snp, run.phenotype_index() ) ;
		bool const binary = row.phenotype == "cc" ;
		double const pvalue = binary ? test.binary_1( row.model ) : test.normal_1( row.model ) ;
		ASSERT_EQ( row.result, "ok" ) ;
		ASSERT_EQ( test.betas.size(), row.betas.size() ) ;
		ASSERT_EQ( test.ses.size(), row.ses.size() ) ;
		// The logistic fits stop when the deviance changes by 0.001 or less
		// (their standard errors, taken at the estimates, then agree to
		// 2e-5 here, with a large effect of a rare genotype); least squares
		// is exact.
		double const p_tolerance = binary ? 1e-4 : 1e-8 ;
		double const beta_tolerance = binary ? 1e-3 : 1e-8 ;
		double const se_tolerance = binary ? 5e-5 : 1e-8 ;
		EXPECT_LT( relative_difference( pvalue, row.pvalue ), p_tolerance ) << pvalue << " vs " << row.pvalue ;
		largest[ row.phenotype + " pvalue" ] = std::max( largest[ row.phenotype + " pvalue" ], relative_difference( pvalue, row.pvalue ) ) ;
		for( std::size_t j = 0; j < row.betas.size(); ++j ) {
			EXPECT_LT( relative_difference( test.betas[j], row.betas[j] ), beta_tolerance ) << "beta " << j + 1 << ": " << test.betas[j] << " vs " << row.betas[j] ;
			EXPECT_LT( relative_difference( test.ses[j], row.ses[j] ), se_tolerance ) << "se " << j + 1 << ": " << test.ses[j] << " vs " << row.ses[j] ;
			largest[ row.phenotype + " beta" ] = std::max( largest[ row.phenotype + " beta" ], relative_difference( test.betas[j], row.betas[j] ) ) ;
			largest[ row.phenotype + " se" ] = std::max( largest[ row.phenotype + " se" ], relative_difference( test.ses[j], row.ses[j] ) ) ;
		}
	}
	for( auto const& entry: largest ) {
		std::cout << "largest relative difference, " << entry.first << ": " << entry.second << "\n" ;
	}
}

namespace {
	// A data set made in the test: n samples with a continuous covariate
	// "cv", a case/control phenotype "cc" and a continuous phenotype "qt",
	// and one variant.
	struct Made {
		std::vector< std::string > rows ;
		std::vector< std::vector< double > > genotypes ;
	} ;

	// n samples whose genotype is called from the pattern AA, AB, BB, AB, AA,
	// ..., phenotypes unrelated to it, the covariate `covariate` of the
	// sample's genotype and position.
	Made made( int n, std::function< double( int, int ) > const& covariate = []( int, int i ) { return 20.0 + ( i * 7 ) % 31 ; } ) {
		Made result ;
		int const pattern[] = { 0, 1, 2, 1, 0 } ;
		for( int i = 0; i < n; ++i ) {
			int const g = pattern[ i % 5 ] ;
			std::vector< double > row( 3, 0.0 ) ;
			row[ g ] = 1.0 ;
			result.genotypes.push_back( row ) ;
			int const cc = ( ( i * 13 ) % 7 ) < 3 ;
			double const qt = 0.1 * ( ( i * 17 ) % 23 ) ;
			std::ostringstream line ;
			line << covariate( g, i ) << " " << cc << " " << qt ;
			result.rows.push_back( line.str() ) ;
		}
		return result ;
	}

	struct MadeRun: public TestRun<> {
		void set_up_made( Made const& data, std::vector< std::string > const& arguments ) {
			start_fit( { sample_file( "cv cc qt", "C B P", data.rows ) }, arguments, { data.genotypes } ) ;
		}
	} ;

	bool all_missing( std::vector< double > const& values ) {
		return std::all_of( values.begin(), values.end(), []( double v ) { return std::isnan( v ) ; } ) ;
	}
}

TEST( FixedGenotypeFits, GroupedSumsGiveTheResultsOfPerSampleSums ) {
	// Without covariates, samples sharing genetic values are fitted as one
	// row with its counts. The same fits over the samples one by one, as
	// logistic_regression_freq makes them from the design matrix, agree to
	// rounding.
	FixedGenotypeData const data ;
	for( std::size_t variant: { 2u, 3u } ) {
		for( char const* method: { "expected", "threshold" } ) {
			for( int model = 1; model <= 5; ++model ) {
				SCOPED_TRACE( "variant " + std::to_string( variant ) + ", " + method + ", model " + std::to_string( model ) ) ;
				ClassicRun run ;
				run.set_up( { data.samples }, { "-pheno", "cc", "-method", method, "-frequentist", std::to_string( model ) } ) ;
				Probe test( run.context->run_data() ) ;
				core::PerSnpData snp = run.record( { data.variants.at( variant - 1 ) } ) ;
				test.create_matrices( snp, run.phenotype_index() ) ;
				double const pvalue = test.binary_1( model ) ;
				std::vector< double > const betas = test.betas ;
				std::vector< double > const ses = test.ses ;

				int const n = test.number_of_samples ;
				int const g = test.number_of_genetic_columns ;
				ASSERT_EQ( test.number_of_design_columns, 1 ) ;
				// The design (the intercept) widened by the genetic columns.
				NEWMAT::Matrix wide( test.Xmat.Nrows(), 1 + g ) ;
				wide = 0.0 ;
				wide.Column( 1 ) = test.Xmat.Column( 1 ) ;
				test.Xmat = wide ;
				for( int i = 1; i <= n; ++i ) {
					for( int j = 1; j <= g; ++j ) {
						test.Xmat( i, 1 + j ) = test.Gmat( i, j ) ;
					}
				}
				double const null_deviance = test.logistic_regression_freq( 1, n, 1, model ) ;
				double const alternative_deviance = test.logistic_regression_freq( g, n, 1 + g, model ) ;
				double const expected = core::checked_chdtrc( g, std::max( null_deviance - alternative_deviance, 0.0 ) ) ;
				EXPECT_NEAR( pvalue, expected, 1e-12 * expected ) ;
				for( int j = 0; j < g; ++j ) {
					EXPECT_NEAR( betas[j], test.betas[j], 1e-10 * std::fabs( betas[j] ) ) ;
					EXPECT_NEAR( ses[j], test.ses[j], 1e-10 * ses[j] ) ;
					// The whole parameter row: the intercept, then the
					// genetic coefficients.
					EXPECT_EQ( test.beta_row( 1, 2 + j ), test.betas[j] ) ;
				}
				EXPECT_EQ( test.beta_row.Ncols(), 1 + g ) ;
			}
		}
	}
}

TEST( FixedGenotypeFits, FailuresGiveTheirReasons ) {
	struct Case {
		std::string name ;
		Made data ;
		std::vector< std::string > arguments ;
		bool binary ;
		int model ;
		std::string caller ;
		std::string reason ;
	} ;
	// The covariate equal to the additive coding makes the whole design
	// singular while the genetic design alone is not.
	Made const collinear = made( 120, []( int g, int ) { return double( g ) ; } ) ;
	// One sample of 120 with a trace of the second allele: a design far from
	// singular by the limit 0, but with an information determinant of about
	// 120 x 1e-4 / 16.
	Made nearly_constant = made( 120 ) ;
	for( auto& row: nearly_constant.genotypes ) {
		row = { 1, 0, 0 } ;
	}
	nearly_constant.genotypes[7] = { 0.99, 0.01, 0 } ;
	Made monomorphic = made( 120 ) ;
	for( auto& row: monomorphic.genotypes ) {
		row = { 0, 0, 1 } ;
	}
	// The covariate varies only over the two samples without a genotype:
	// over the design samples it copies the intercept, and with no more than
	// 10 of them no column is left out, so the design's own columns are
	// dependent.
	Made constant_over_design = made( 10, []( int, int i ) { return ( i < 2 ) ? 5.0 + i : 3.0 ; } ) ;
	constant_over_design.genotypes[0] = constant_over_design.genotypes[1] = { 0, 0, 0 } ;
	std::string const too_few = "Model at SNP has fewer than the limit of 100 individuals" ;
	std::vector< Case > const cases = {
		{ "too few samples", made( 99 ), {}, true, 1, "SinglePhenotypeTest::binary_1()", too_few },
		{ "too few samples, continuous", made( 99 ), {}, false, 4, "SinglePhenotypeTest::normal_1()", too_few },
		{ "a lower limit", made( 99 ), { "-lower_sample_limit", "120" }, true, 2, "SinglePhenotypeTest::binary_1()",
			"Model at SNP has fewer than the limit of 120 individuals" },
		{ "monomorphic", monomorphic, { "-method", "threshold" }, true, 3, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()",
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.5." },
		{ "monomorphic, continuous", monomorphic, {}, false, 4, "Taliven2Base::Taliven2Base::set_genetic_effect_matrix()",
			"Smallest singular value of design matrix is 0 which is below the internal limit of 1.  Estimated allele frequency at SNP is 1." },
		{ "design singular", collinear, { "-cov_names", "cv" }, true, 1, "SinglePhenotypeTest::binary_1()",
			"Smallest singular value of design matrix is " },
		{ "design singular, continuous", collinear, { "-cov_names", "cv" }, false, 4, "SinglePhenotypeTest::normal_1()",
			"Smallest singular value of design matrix is " },
		{ "design columns dependent", constant_over_design, { "-cov_names", "cv", "-lower_sample_limit", "5" }, true, 1,
			"SinglePhenotypeTest::binary_1()", "Smallest singular value of design matrix is " },
		{ "design columns dependent, continuous", constant_over_design, { "-cov_names", "cv", "-lower_sample_limit", "5" }, false, 4,
			"SinglePhenotypeTest::normal_1()", "Smallest singular value of design matrix is " },
		{ "information determinant", nearly_constant, { "-singular_value_limit", "0" }, true, 1,
			"SinglePhenotypeTest::logistic_regression_freq()", "Determinant of design matrix is less than 0.001" },
		// With a tolerance below 0, set on the record (the settings refuse it).
		{ "null more likely beyond the tolerance", made( 120 ), {}, true, 1,
			"SinglePhenotypeTest::binary_1()", "Null is more likely than alternative." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		MadeRun run ;
		std::vector< std::string > arguments = { "-pheno", c.binary ? "cc" : "qt", "-frequentist", std::to_string( c.model ) } ;
		if( std::find( c.arguments.begin(), c.arguments.end(), "-method" ) == c.arguments.end() ) {
			arguments.insert( arguments.end(), { "-method", "expected" } ) ;
		}
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		run.set_up_made( c.data, arguments ) ;
		if( c.name == "null more likely beyond the tolerance" ) {
			run.params().tolerance = -5 ;
		}
		Probe& test = *run.test ;
		// What an earlier model left.
		test.betas.assign( 3, 0.5 ) ;
		test.ses.assign( 3, 0.5 ) ;
		std::string caller ;
		std::string const reason = fit_failure( [&] { c.binary ? test.binary_1( c.model ) : test.normal_1( c.model ) ; }, &caller ) ;
		EXPECT_EQ( caller, c.caller ) ;
		EXPECT_EQ( reason.substr( 0, c.reason.size() ), c.reason ) << reason ;
		EXPECT_FALSE( reason.empty() ) ;
		// As many estimates as the model has, whatever failed (the driver
		// makes them missing); missing when no fit was reached.
		std::size_t const g = ( c.model == 4 ) ? 2 : 1 ;
		EXPECT_EQ( test.betas.size(), g ) ;
		EXPECT_EQ( test.ses.size(), g ) ;
		if( c.caller != "SinglePhenotypeTest::logistic_regression_freq()" && c.reason.rfind( "Null", 0 ) != 0 ) {
			EXPECT_TRUE( all_missing( test.betas ) && all_missing( test.ses ) ) ;
		}
	}
}

TEST( FixedGenotypeFits, TheSampleLimitIsInclusive ) {
	for( bool binary: { true, false } ) {
		SCOPED_TRACE( binary ? "case/control" : "continuous" ) ;
		MadeRun run ;
		run.set_up_made( made( 100 ), { "-pheno", binary ? "cc" : "qt", "-method", "expected", "-frequentist", "1" } ) ;
		double const pvalue = binary ? run.test->binary_1( 1 ) : run.test->normal_1( 1 ) ;
		EXPECT_GT( pvalue, 0.0 ) ;
		EXPECT_LE( pvalue, 1.0 ) ;
	}
}

TEST( FixedGenotypeFits, ACollinearDesignNamesItsSingularValueAndFrequency ) {
	// The covariate is the additive coding itself: the whole design has a
	// singular value of (nearly) 0; the frequency is half the mean dosage
	// (AA, AB, BB, AB, AA repeated: 4/5).
	MadeRun run ;
	run.set_up_made( made( 120, []( int g, int ) { return double( g ) ; } ), { "-pheno", "cc", "-method", "expected", "-frequentist", "1", "-cov_names", "cv" } ) ;
	std::string const reason = fit_failure( [&] { run.test->binary_1( 1 ) ; } ) ;
	std::string const start = "Smallest singular value of design matrix is " ;
	std::string const end = " which is below the internal limit of 1.  Estimated allele frequency at SNP is 0.4." ;
	ASSERT_GT( reason.size(), start.size() + end.size() ) << reason ;
	EXPECT_EQ( reason.substr( 0, start.size() ), start ) ;
	EXPECT_EQ( reason.substr( reason.size() - end.size() ), end ) ;
	double const value = std::stod( reason.substr( start.size(), reason.size() - start.size() - end.size() ) ) ;
	EXPECT_LT( value, 1e-6 ) ;
}

TEST( FixedGenotypeFits, AGenotypeUnrelatedToThePhenotypeGivesAPValueOfOne ) {
	// Half the samples of every genotype are cases: both fits stay at their
	// starting point and have the same deviance up to rounding, which the
	// statistic, raised to 0 when below it, cannot tell from 0.
	Made data = made( 120 ) ;
	for( std::size_t i = 0; i < data.rows.size(); ++i ) {
		data.rows[i] = "1 " + std::to_string( ( i / 5 ) % 2 ) + " 0.5" ;
	}
	MadeRun run ;
	run.set_up_made( data, { "-pheno", "cc", "-method", "expected", "-frequentist", "1" } ) ;
	EXPECT_NEAR( run.test->binary_1( 1 ), 1.0, 1e-6 ) ;
	EXPECT_NEAR( run.test->betas[0], 0.0, 1e-12 ) ;
	// A tolerance below 0 turns the same statistic into a failure.
	run.params().tolerance = -1e-9 ;
	EXPECT_EQ( fit_failure( [&] { run.test->binary_1( 1 ) ; } ), "Null is more likely than alternative." ) ;
}

TEST( FixedGenotypeFits, EveryoneACaseEndsWithoutError ) {
	// The fitted values run towards 1 and the deviance towards 0 as the
	// intercept grows; the iterations stop once the deviance changes by
	// 0.001 or less.
	Made data = made( 120 ) ;
	for( std::size_t i = 0; i < data.rows.size(); ++i ) {
		data.rows[i] = "1 1 0.5" ;
	}
	for( char const* covariates: { "none", "cv" } ) {
		SCOPED_TRACE( covariates ) ;
		MadeRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-method", "expected", "-frequentist", "1", "-debugxq2" } ;
		if( std::string( covariates ) == "cv" ) {
			// Varying with the sample, so that the fits go over the samples
			// one by one.
			data.rows.clear() ;
			for( int i = 0; i < 120; ++i ) {
				data.rows.push_back( std::to_string( 0.37 * i ) + " 1 0.5" ) ;
			}
			arguments.insert( arguments.end(), { "-cov_names", "cv" } ) ;
		}
		run.set_up_made( data, arguments ) ;
		std::string const before = run.log() ;
		double const pvalue = run.test->binary_1( 1 ) ;
		EXPECT_NEAR( pvalue, 1.0, 1e-3 ) ;
		// The deviances of the iterations, from the trace: each fit's last
		// change is at most 0.001, the one before it larger.
		std::istringstream trace( run.log().substr( before.size() ) ) ;
		std::vector< std::vector< double > > fits ;
		for( std::string line; std::getline( trace, line ); ) {
			int iteration ;
			double deviance ;
			if( std::sscanf( line.c_str(), " %d : dev = %lf", &iteration, &deviance ) == 2 ) {
				if( iteration == 0 ) {
					fits.emplace_back() ;
				}
				fits.back().push_back( deviance ) ;
			}
		}
		ASSERT_EQ( fits.size(), 2u ) << run.log() ;
		for( auto const& deviances: fits ) {
			ASSERT_GE( deviances.size(), 3u ) ;
			EXPECT_LT( deviances.back(), 1.0 ) ;
			std::size_t const m = deviances.size() ;
			EXPECT_LE( std::fabs( deviances[ m - 1 ] - deviances[ m - 2 ] ), 0.001 ) ;
			EXPECT_GT( std::fabs( deviances[ m - 2 ] - deviances[ m - 3 ] ), 0.001 ) ;
		}
	}
}

TEST( FixedGenotypeFits, LeastSquaresNeedsMoreSamplesThanColumns ) {
	// Two samples, two columns (the intercept and the additive coding): no
	// residual degrees of freedom, which the F tail refuses.
	MadeRun run ;
	Made data ;
	data.genotypes = { { 1, 0, 0 }, { 0, 0, 1 } } ;
	data.rows = { "1 0 1.5", "1 1 2.5" } ;
	run.set_up_made( data, { "-pheno", "qt", "-method", "expected", "-frequentist", "1", "-lower_sample_limit", "2" } ) ;
	try {
		run.test->normal_1( 1 ) ;
		ADD_FAILURE() << "accepted" ;
	}
	catch( ruzerev::BadArgumentError const& error ) {
		EXPECT_EQ( error.get_function(), "checked_fdtrc()" ) ;
		EXPECT_EQ( error.get_arguments(), "ib" ) ;
	}
	// One more sample and the test is made.
	data.genotypes.push_back( { 0, 1, 0 } ) ;
	data.rows.push_back( "1 0 0.5" ) ;
	MadeRun three ;
	three.set_up_made( data, { "-pheno", "qt", "-method", "expected", "-frequentist", "1", "-lower_sample_limit", "2", "-use_raw_phenotypes" } ) ;
	// y = 1.5, 2.5, 0.5 on the centred dosages -1, 1, 0: slope 0.5, with
	// one residual degree of freedom.
	double const pvalue = three.test->normal_1( 1 ) ;
	EXPECT_NEAR( three.test->betas[0], 0.5, 1e-12 ) ;
	EXPECT_GE( pvalue, 0.0 ) ;
	EXPECT_LE( pvalue, 1.0 ) ;
}

TEST( FixedGenotypeFits, TraceLinesUnderTheDebugSwitches ) {
	struct Case { bool binary ; char const* debug ; std::vector< std::string > lines ; } const cases[] = {
		{ true, "-debugxq", {
			" binary_1 : frequentist logistic regression with fixed genotypes \n", " model : general\n",
			" design matrix : 3 cols, 120 rows.\n", " null model deviance = ", " alt model deviance = ", " -2log(LR) = ", " p-value = "
		} },
		{ true, "-debugxq2", { "Determinant = ", " 0 : dev = ", " 1 : dev = " } },
		{ false, "-debugxq", {
			"normal_1 \n", "size of design matrix = ", "xtx : \n", "beta = ", "Sigma2 = ", "df = 2 117\n", "F-stat = ", "beta's and se's : ", "p-value = "
		} },
		{ false, "-debugxq2", { "  linear regression\n", "   p = 3 q = 2\n" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.binary ? "case/control " : "continuous " ) + c.debug ) ;
		MadeRun run ;
		run.set_up_made( made( 120 ), { "-pheno", c.binary ? "cc" : "qt", "-method", "expected", "-frequentist", "4", c.debug } ) ;
		std::string const before = run.log() ;
		c.binary ? run.test->binary_1( 4 ) : run.test->normal_1( 4 ) ;
		std::string const written = run.log().substr( before.size() ) ;
		for( std::string const& line: c.lines ) {
			EXPECT_NE( written.find( line ), std::string::npos ) << line << " in\n" << written ;
		}
	}
	// Nothing without them.
	MadeRun quiet ;
	quiet.set_up_made( made( 120 ), { "-pheno", "cc", "-method", "expected", "-frequentist", "4" } ) ;
	std::string const before = quiet.log() ;
	quiet.test->binary_1( 4 ) ;
	quiet.test->normal_1( 4 ) ;
	EXPECT_EQ( quiet.log().substr( before.size() ), "" ) ;
}
