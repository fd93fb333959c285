// A variant's design leaves out a covariate column that the intercept and
// the columns before it make up over the variant's samples, by a measure
// free of the columns' scales and origins (1 - R^2): a covariate with one
// value over the samples with a genotype (it varies only among samples
// without one) is left out by default and under -use_raw_covariates alike
// (an unscaled determinant once took it for a fit, which was then refused as
// singular). And the genetic column's singular value what the covariates
// leave of it is compared with -singular_value_limit by one rule whatever
// the names of a discrete covariate's levels: a value equal to the limit is
// not below it. References: tests/reference/make_covariate_dependence_reference.py
// (statsmodels OLS), which wrote the files of
// tests/e2e/data/covariate_dependence.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_dependence/" ;

	CsvTable::Row const& reference( CsvTable const& expected, std::string const& rsid ) {
		for( CsvTable::Row const& row: expected.rows ) {
			if( row.at( "rsid" ) == rsid ) {
				return row ;
			}
		}
		throw std::runtime_error( "no reference for " + rsid ) ;
	}

	void expect_reference( CsvTable::Row const& row, CsvTable::Row const& e ) {
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		double const pvalue = std::stod( e.at( "pvalue" ) ), beta = std::stod( e.at( "beta" ) ), se = std::stod( e.at( "se" ) ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_beta_1" ) ), beta, 1e-5 * std::abs( beta ) ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_se_1" ) ), se, 1e-5 * se ) ;
	}
}

TEST( CovariateDependence, AColumnConstantOverAVariantsSamplesIsLeftOutOnEveryScale ) {
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	for( std::vector< std::string > const& more: { std::vector< std::string >(), { "-use_raw_covariates" } } ) {
		SCOPED_TRACE( more.empty() ? "scaled covariates" : "raw covariates" ) ;
		std::vector< std::string > arguments = {
			"-data", data + "constant.gen", data + "constant.sample", "-pheno", "qt", "-use_raw_phenotypes",
			"-cov_names", "c1", "c2", "c3", "k", "-method", "expected", "-frequentist", "1"
		} ;
		arguments.insert( arguments.end(), more.begin(), more.end() ) ;
		CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		// rs1 without k (one value over its samples), rs2 with it.
		for( char const* rsid: { "rs1", "rs2" } ) {
			SCOPED_TRACE( rsid ) ;
			expect_reference( r.row( rsid ), reference( expected, rsid ) ) ;
		}
	}
}

TEST( CovariateDependence, AGeneticSingularValueEqualToTheLimitIsFittedWhateverTheLevelNames ) {
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	for( char const* naming: { "1", "2", "3", "4" } ) {
		SCOPED_TRACE( std::string( "levels_" ) + naming ) ;
		CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "levels.gen", data + "levels_" + naming + ".sample", "-pheno", "qt", "-use_raw_phenotypes",
			"-cov_names", "grp", "-method", "expected", "-frequentist", "1", "-singular_value_limit", "1"
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		expect_reference( r.row( "rs3" ), reference( expected, "rs3" ) ) ;
	}
}
