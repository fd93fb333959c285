// newml's categorical phenotypes whose mixture likelihood rises to a limit
// at infinity, on data made with
// tests/reference/make_categorical_limit_reference.py
// (tests/e2e/data/categorical_limit, the references from scipy): three
// categories, rare imputed variants. Where no sample of one category has a
// carrier probability above a few thousandths, that category's effect runs
// to minus infinity and the likelihood rises toward its limit without
// reaching it: the row is no_finite_maximum, every genetic estimate NA, and
// the p-value is that of the supremum, as for a binary phenotype, at any
// -tolerance. An ordinary rare variant keeps its estimates.

#include <string>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_limit/" ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

TEST( CategoricalLimit, ARiseToALimitIsNoFiniteMaximumWithTheSupremumsTestAtAnyTolerance ) {
	CsvTable const references = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( references.rows.size(), 3u ) ;
	for( std::string const tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( "-tolerance " + tolerance ) ;
		testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
			"-data", data + "limit.gen", data + "limit.sample", "-pheno", "group", "-method", "newml",
			"-frequentist", "1", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		ASSERT_EQ( run.table.rows.size(), 3u ) ;
		for( CsvTable::Row const& expected: references.rows ) {
			std::string const rsid = expected.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = run.row( rsid ) ;
			double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
			if( expected.at( "at_limit" ) == "1" ) {
				// The supremum's test whatever the tolerance (the fit's own
				// stopping point gave 0.118746 for rs1 at the default, and
				// no p-value at 1e-8).
				EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:no_finite_maximum" ) ;
				EXPECT_EQ( row.at( "frequentist_add_beta_1:add/group=b" ), "NA" ) ;
				EXPECT_EQ( row.at( "frequentist_add_beta_3:add/group=c" ), "NA" ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
			} else {
				// A maximum inside: the default tolerance stops a little
				// short of it.
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				EXPECT_NE( row.at( "frequentist_add_beta_3:add/group=c" ), "NA" ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( tolerance == "1e-8" ? 1e-5 : 1e-3 ) * pvalue ) ;
			}
		}
	}
}

// The same beside covariates (age, sex: tests/e2e/data/categorical_limit_covariates,
// made with tests/reference/make_categorical_limit_covariates_reference.py):
// each sample's possible genotypes share its covariates, and the supremum is
// reached with the covariates' effects at finite values, maximised with the
// other parameters. Its test is the reference's; the printed p-value's six
// digits alone are up to 1e-5 of it off.
TEST( CategoricalLimit, BesideCovariatesTheSupremumsTestIsTheReferences ) {
	std::string const with_covariates = TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_limit_covariates/" ;
	CsvTable const references = testing_support::read_csv_table( testing_support::read_file( with_covariates + "expected.csv" ) ) ;
	ASSERT_EQ( references.rows.size(), 3u ) ;
	for( std::string const tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( "-tolerance " + tolerance ) ;
		testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
			"-data", with_covariates + "limit.gen", with_covariates + "limit.sample", "-pheno", "group", "-cov_names", "age", "sex",
			"-method", "newml", "-frequentist", "1", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		ASSERT_EQ( run.table.rows.size(), 3u ) ;
		for( CsvTable::Row const& expected: references.rows ) {
			std::string const rsid = expected.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = run.row( rsid ) ;
			double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
			if( expected.at( "at_limit" ) == "1" ) {
				EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:no_finite_maximum" ) ;
				EXPECT_EQ( row.at( "frequentist_add_beta_1:add/group=b" ), "NA" ) ;
				EXPECT_EQ( row.at( "frequentist_add_beta_5:add/group=c" ), "NA" ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 2e-5 * pvalue ) ;
			} else {
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				EXPECT_NE( row.at( "frequentist_add_beta_5:add/group=c" ), "NA" ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( tolerance == "1e-8" ? 2e-5 : 1e-3 ) * pvalue ) ;
			}
		}
	}
}
