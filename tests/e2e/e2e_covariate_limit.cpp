// newml's categorical phenotypes whose covariates alone run to a limit, on
// data made with tests/reference/make_covariate_limit_reference.py
// (tests/e2e/data/covariate_limit, the references from scipy): no sample of
// grp g08 is in category hi, so that level's effects run away whatever the
// variant. That is no limit of the genetic test: every row keeps its
// genetic estimates, standard errors and test, those of the profile maximum
// with the level's effects at their limit, whatever -tolerance, and says so.
// (At -tolerance 1e-8 the null fit itself runs out of iterations along that
// limit, as it did before, and no row has a test: not tried here.)

#include <string>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_limit/" ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

TEST( CovariateLimit, GeneticEstimatesAreThoseOfTheProfileMaximumAtTheCovariatesLimit ) {
	CsvTable const references = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( references.rows.size(), 15u ) ;
	for( std::string const model: { "add", "gen", "het" } ) {
		for( std::string const tolerance: { "0.001", "1e-6" } ) {
			SCOPED_TRACE( model + " -tolerance " + tolerance ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
				"-data", data + "limit.gen", data + "limit.sample", "-pheno", "cat", "-cov_names", "age", "grp",
				"-method", "newml", "-frequentist", model, "-tolerance", tolerance
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			std::string const prefix = "frequentist_" + model ;
			for( CsvTable::Row const& expected: references.rows ) {
				if( expected.at( "model" ) != model ) {
					continue ;
				}
				std::string const rsid = expected.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = run.row( rsid ) ;
				EXPECT_EQ( row.at( "comment" ), prefix + ":covariate_effect_at_a_limit" ) ;
				// The genetic columns in the reference's order (outcome-major).
				int k = 0 ;
				for( std::string const& column: run.table.columns ) {
					if( column.compare( 0, prefix.size() + 6, prefix + "_beta_" ) != 0 ) {
						continue ;
					}
					++k ;
					std::string const se_column = prefix + "_se_" + column.substr( prefix.size() + 6, column.find( ':' ) - prefix.size() - 6 ) ;
					EXPECT_NEAR( number( row.at( column ) ), number( expected.at( "beta_" + std::to_string( k ) ) ), 2e-4 ) << column ;
					EXPECT_NEAR( number( row.at( se_column ) ), number( expected.at( "se_" + std::to_string( k ) ) ), 2e-4 * number( expected.at( "se_" + std::to_string( k ) ) ) ) << se_column ;
				}
				EXPECT_EQ( k, model == "gen" ? 4 : 2 ) ;
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( number( row.at( prefix + "_lrt_pvalue" ) ), pvalue, 1e-4 * pvalue ) ;
			}
		}
	}
}

// The likelihood-ratio test compares the two models' suprema: the null
// fit's at the level's limit (null_ll, in full from the results database),
// which every alternative starts from, is reached whatever -tolerance, and
// with it each row's statistic. A null fit left where its steps stopped,
// up to half the tolerance below, would shift every row's.
TEST( CovariateLimit, TheNullFitIsAtItsSupremumAtTheCovariatesLimit ) {
	CsvTable const references = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	for( std::string const model: { "add", "gen", "het" } ) {
		for( std::string const tolerance: { "0.001", "0.01" } ) {
			SCOPED_TRACE( model + " -tolerance " + tolerance ) ;
			TempDir dir ;
			testing_support::Result const run = testing_support::run_taliven( dir, {
				"-data", data + "limit.gen", data + "limit.sample", "-pheno", "cat", "-cov_names", "age", "grp",
				"-method", "newml", "-frequentist", model, "-tolerance", tolerance, "-odb", "r.db"
			}, "", true ) ;
			ASSERT_EQ( run.status, 0 ) << run.out ;
			std::string const pvalue_column = "frequentist_" + model + "_lrt_pvalue" ;
			auto const results = testing_support::analysis_numbers( dir.path( "r.db" ), { "null_ll", pvalue_column } ) ;
			for( CsvTable::Row const& expected: references.rows ) {
				if( expected.at( "model" ) != model ) {
					continue ;
				}
				std::string const rsid = expected.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				auto const& row = results.at( rsid ) ;
				EXPECT_NEAR( row.at( "null_ll" ), number( expected.at( "null_ll" ) ), 1e-6 ) ;
				// (To 1e-4, as above: the reference's genotype
				// probabilities are those before the file's rounding to
				// four places.)
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( row.at( pvalue_column ), pvalue, 1e-4 * pvalue ) ;
			}
		}
	}
}
