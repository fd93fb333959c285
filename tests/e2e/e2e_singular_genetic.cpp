// A genetic column that the covariates leave (nearly) nothing of
// (tests/e2e/data/singular_genetic, made with
// tests/reference/make_singular_genetic_reference.py and statsmodels): a
// recessive column equal to a rare site's indicator, and the same with one
// or two more carriers elsewhere. Every likelihood-ratio method gives a
// hard-called variant the same verdict whatever the order of the
// covariates: refused as singular where what the covariates leave of the
// column has a singular value below 1, statsmodels' p-value otherwise.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/singular_genetic/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

TEST( SingularGeneticColumn, HasOneVerdictUnderEveryMethodAndCovariateOrder ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 6u ) ;
	for( char const* method: { "threshold", "expected", "ml", "em" } ) {
		for( std::vector< std::string > const& order: { std::vector< std::string >{ "age", "site" }, std::vector< std::string >{ "site", "age" } } ) {
			SCOPED_TRACE( std::string( method ) + ", -cov_names " + order[0] + " " + order[1] ) ;
			std::vector< std::string > arguments = {
				"-data", data + "singular.gen", data + "singular.sample", "-pheno", "cc", "-method", method,
				"-frequentist", "1", "3", "-tolerance", "1e-8", "-cov_names"
			} ;
			arguments.insert( arguments.end(), order.begin(), order.end() ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			for( CsvTable::Row const& e: expected.rows ) {
				std::string const prefix = "frequentist_" + e.at( "model" ) ;
				SCOPED_TRACE( e.at( "rsid" ) + " " + e.at( "model" ) ) ;
				CsvTable::Row const& row = r.row( e.at( "rsid" ) ) ;
				std::string const comment = row.at( "comment" ) ;
				if( e.at( "verdict" ) == "singular" ) {
					EXPECT_NE( comment.find( prefix + ":model_not_fit:design_matrix_singular_value_below_limit" ), std::string::npos ) << comment ;
					EXPECT_EQ( row.at( prefix + "_pvalue" ), "NA" ) ;
					EXPECT_EQ( row.at( prefix + "_beta_1" ), "NA" ) ;
				} else {
					EXPECT_EQ( comment.find( prefix + ":" ), std::string::npos ) << comment ;
					double const reference = number( e.at( "lrt_pvalue" ) ) ;
					EXPECT_NEAR( number( row.at( prefix + "_pvalue" ) ), reference, 1e-5 * reference ) ;
				}
			}
		}
	}
}
