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
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_limit/" ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

// Without covariates (tests/e2e/data/categorical_limit) and beside them
// (age, sex: tests/e2e/data/categorical_limit_covariates, made with
// tests/reference/make_categorical_limit_covariates_reference.py), where each
// sample's possible genotypes share its covariates and the supremum is
// reached with the covariates' effects at finite values, maximised with the
// other parameters. The printed p-value's six digits alone are up to 1e-5 of
// the reference's off.
TEST( CategoricalLimit, ARiseToALimitIsNoFiniteMaximumWithTheSupremumsTestAtAnyTolerance ) {
	struct Design {
		std::string folder ;
		std::vector< std::string > covariates ;
		// The genetic effect on category c, after those of the covariates.
		std::string c_beta ;
		double bound ;
	} ;
	std::vector< Design > const designs = {
		{ data, {}, "frequentist_add_beta_3:add/group=c", 1e-5 },
		{ TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_limit_covariates/", { "-cov_names", "age", "sex" },
			"frequentist_add_beta_5:add/group=c", 2e-5 }
	} ;
	for( Design const& design: designs ) {
		SCOPED_TRACE( design.folder ) ;
		CsvTable const references = testing_support::read_csv_table( testing_support::read_file( design.folder + "expected.csv" ) ) ;
		ASSERT_EQ( references.rows.size(), 3u ) ;
		for( std::string const tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( "-tolerance " + tolerance ) ;
			std::vector< std::string > arguments = {
				"-data", design.folder + "limit.gen", design.folder + "limit.sample", "-pheno", "group", "-method", "newml",
				"-frequentist", "1", "-tolerance", tolerance
			} ;
			arguments.insert( arguments.end(), design.covariates.begin(), design.covariates.end() ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			ASSERT_EQ( run.table.rows.size(), 3u ) ;
			for( CsvTable::Row const& expected: references.rows ) {
				std::string const rsid = expected.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = run.row( rsid ) ;
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				if( expected.at( "at_limit" ) == "1" ) {
					// The supremum's test whatever the tolerance (the fit's
					// own stopping point gave 0.118746 for rs1 without
					// covariates at the default, and no p-value at 1e-8).
					EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:no_finite_maximum" ) ;
					EXPECT_EQ( row.at( "frequentist_add_beta_1:add/group=b" ), "NA" ) ;
					EXPECT_EQ( row.at( design.c_beta ), "NA" ) ;
					EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, design.bound * pvalue ) ;
				} else {
					// A maximum inside: the default tolerance stops a little
					// short of it.
					EXPECT_EQ( row.at( "comment" ), "NA" ) ;
					EXPECT_NE( row.at( design.c_beta ), "NA" ) ;
					EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( tolerance == "1e-8" ? design.bound : 1e-3 ) * pvalue ) ;
				}
			}
		}
	}
}
