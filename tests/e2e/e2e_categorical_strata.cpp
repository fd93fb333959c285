// A categorical phenotype over strata (tests/e2e/data/categorical_strata, made
// with tests/reference/make_categorical_strata_reference.py and statsmodels):
// five sites, one without category c, beside a level of one sample (grp solo)
// that its indicator alone separates. The genetic parameters of category c in
// that site are moved by nothing the data hold: they are no degree of freedom
// and no separation moves them. Every row whose fit has a maximum has the
// reference p-value on the reference's degrees of freedom, under models 1 to
// 5, hard calls and imputed; a row whose genetic effects the rows separate
// (a site's carriers all of one category) has none, and says why.

#include <string>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_strata/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

TEST( CategoricalStrata, AnOutcomeAbsentFromAStratumFreesNoGeneticParameter ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 70u ) ;
	int finite = 0 ;
	for( char const* model: { "add", "dom", "rec", "gen", "het" } ) {
		testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
			"-data", data + "cat.gen", data + "cat.sample", "-pheno", "pheno", "-method", "newml", "-frequentist", model,
			"-cov_names", "age", "grp", "-stratify_on", "site", "-lower_sample_limit", "5"
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		std::string const prefix = std::string( "frequentist_" ) + model ;
		for( CsvTable::Row const& e: expected.rows ) {
			if( e.at( "model" ) != model ) {
				continue ;
			}
			SCOPED_TRACE( e.at( "rsid" ) + ", " + model ) ;
			CsvTable::Row const& row = run.row( e.at( "rsid" ) ) ;
			std::string const comment = row.at( "comment" ) ;
			if( e.at( "lrt_pvalue" ) == "NA" ) {
				// At a limit, or no column left to test: no p-value, and a
				// reason.
				EXPECT_EQ( row.at( prefix + "_lrt_pvalue" ), "NA" ) ;
				EXPECT_NE( comment.find( "model_not_fit" ), std::string::npos ) << comment ;
				continue ;
			}
			++finite ;
			EXPECT_EQ( comment.find( "perfect_separation" ), std::string::npos ) << comment ;
			EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), e.at( "degrees_of_freedom" ) ) ;
			// The fit stops short of the limits of the absent category's
			// baseline and of the one sample's level, by the default
			// tolerance (7.4e-4 in the p-value at most here).
			double const reference = number( e.at( "lrt_pvalue" ) ) ;
			EXPECT_NEAR( number( row.at( prefix + "_lrt_pvalue" ) ), reference, 1e-3 * reference ) ;
		}
	}
	EXPECT_EQ( finite, 41 ) ;
}
