// Separations in which covariates take part (tests/e2e/data/separation_limit,
// made with tests/reference/make_separation_limit_reference.py, which found
// the separated rows with scipy's linear programming and took the limiting
// fits from statsmodels): a discrete covariate with a level of one control,
// continuous covariates of scales 1e-4 and 1e4, and variants whose carriers
// (or BB samples) are all controls. Whether the genetic effect runs away is
// one answer however the covariates are named, listed or scaled; where it
// does, beta and se are NA with perfect_separation and the p-value is that
// of the likelihood's supremum, and elsewhere the estimates are those at the
// supremum of the covariates that run away.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/separation_limit/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	struct Variation {
		char const* name ;
		char const* sample_file ;
		std::vector< std::string > options ;
	} ;
}

TEST( SeparationLimit, TheSameAnswerWhateverTheCovariatesNamesOrderOrScale ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 11u ) ;
	std::vector< Variation > const variations = {
		{ "rare levels last", "lim.sample", { "-cov_names", "site", "small", "big" } },
		{ "rare levels first", "lim_renamed.sample", { "-cov_names", "site", "small", "big" } },
		{ "covariates reversed", "lim.sample", { "-cov_names", "big", "small", "site" } },
		{ "raw covariates", "lim_renamed.sample", { "-cov_names", "big", "site", "small", "-use_raw_covariates" } },
	} ;
	// ml and em report the test where their fits came to rest, within
	// 5e-3 of the limit here; expected and threshold that of the suprema.
	struct Method {
		char const* name ;
		double tolerance ;
	} ;
	for( Method const& method: { Method{ "threshold", 1e-5 }, Method{ "expected", 1e-5 }, Method{ "ml", 5e-3 }, Method{ "em", 5e-3 } } ) {
		for( Variation const& variation: variations ) {
			SCOPED_TRACE( std::string( method.name ) + ", " + variation.name ) ;
			std::vector< std::string > arguments = {
				"-data", data + "lim.gen", data + variation.sample_file, "-pheno", "cc", "-frequentist", "1", "2", "3",
				"-method", method.name, "-max_iterations", "30"
			} ;
			arguments.insert( arguments.end(), variation.options.begin(), variation.options.end() ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			for( CsvTable::Row const& e: expected.rows ) {
				std::string const rsid = e.at( "rsid" ), model = e.at( "model" ) ;
				SCOPED_TRACE( rsid + " " + model ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				std::string const prefix = "frequentist_" + model ;
				std::string const comment = row.at( "comment" ) ;
				double const pvalue = number( row.at( prefix + "_pvalue" ) ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				// The suprema are fits that converge: the p-value is the
				// limit's (to the 6 digits printed), not where a fit running
				// away stopped (1e-4 off here).
				EXPECT_NEAR( pvalue, reference, method.tolerance * reference ) ;
				bool const named = comment.find( prefix + ":model_not_fit:perfect_separation" ) != std::string::npos ;
				if( e.at( "separated" ) == "1" ) {
					EXPECT_TRUE( named ) << comment ;
					EXPECT_EQ( row.at( prefix + "_beta_1" ), "NA" ) ;
					EXPECT_EQ( row.at( prefix + "_se_1" ), "NA" ) ;
				} else {
					EXPECT_FALSE( named ) << comment ;
					EXPECT_NEAR( number( row.at( prefix + "_beta_1" ) ), number( e.at( "beta" ) ), method.tolerance ) ;
					EXPECT_NEAR( number( row.at( prefix + "_se_1" ) ), number( e.at( "se" ) ), method.tolerance ) ;
				}
			}
		}
	}
}

// newml decides by the same rows: the variant whose eight carriers are all
// controls has no estimate, the others keep theirs, however the levels are
// named.
TEST( SeparationLimit, NewmlDecidesByTheSameRows ) {
	for( char const* sample_file: { "lim.sample", "lim_renamed.sample" } ) {
		SCOPED_TRACE( sample_file ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim.gen", data + sample_file, "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "site", "small", "big"
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		EXPECT_EQ( r.row( "v3" ).at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
		EXPECT_EQ( r.row( "v3" ).at( "frequentist_add_beta_1:add/cc=1" ), "NA" ) ;
		EXPECT_NEAR( number( r.row( "v3" ).at( "frequentist_add_lrt_pvalue" ) ), 0.0123, 1e-4 ) ;
		for( char const* rsid: { "v2", "v4" } ) {
			EXPECT_EQ( r.row( rsid ).at( "comment" ), "NA" ) << rsid ;
			EXPECT_NE( r.row( rsid ).at( "frequentist_add_beta_1:add/cc=1" ), "NA" ) << rsid ;
		}
	}
}

// A categorical phenotype (A controls, B and C cases) under newml: whether a
// separation moves the genetic parameters (expected_categorical.csv, decided
// by scipy's linear programming on the multinomial model's rows) is what the
// comment says, every genetic estimate NA where it does; at either tolerance.
TEST( SeparationLimit, NewmlCategoricalPhenotypesAreDecidedAlike ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_categorical.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 3u ) ;
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim.gen", data + "lim_cat.sample", "-pheno", "cat", "-frequentist", "1", "-method", "newml",
			"-cov_names", "site", "small", "big", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		for( CsvTable::Row const& e: expected.rows ) {
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = r.row( rsid ) ;
			bool const separated = e.at( "separated" ) == "1" ;
			EXPECT_EQ( row.at( "comment" ), separated ? "frequentist_add:model_not_fit:perfect_separation" : "NA" ) ;
			int estimates = 0 ;
			for( std::string const& column: r.table.columns ) {
				if( column.compare( 0, 21, "frequentist_add_beta_" ) == 0 ) {
					++estimates ;
					EXPECT_EQ( row.at( column ) == "NA", separated ) << column << " " << row.at( column ) ;
				}
			}
			EXPECT_EQ( estimates, 2 ) ;
			EXPECT_NE( row.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		}
	}
}

// newml -stratify_on: a stratum whose carriers are all cases beside one where
// the variant is monomorphic. The effect of the first runs away (9 at the
// default tolerance, 21 at 1e-8, before): no estimate at either tolerance,
// perfect_separation, and the log-likelihood that of the supremum
// (expected_strata.csv), up to where the fit stops; a stratified test's limit
// gives no p-value, saying why; the ordinary variant keeps its estimates.
TEST( SeparationLimit, APerStratumEffectThatRunsAwayHasNoEstimate ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_strata.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 1u ) ;
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim_strata.gen", data + "lim_strata.sample", "-pheno", "cc", "-frequentist", "1", "-method", "newml",
			"-stratify_on", "sex", "-lower_sample_limit", "50", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& w1 = r.row( "w1" ) ;
		EXPECT_EQ( w1.at( "comment" ), "frequentist_add:model_not_fit:perfect_separation;frequentist_add:lrt_pvalue_not_reported:stratum_effect_at_a_limit" ) ;
		EXPECT_EQ( w1.at( "frequentist_add_beta_2:add/sex=2/cc=1" ), "NA" ) ;
		EXPECT_EQ( w1.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		EXPECT_NEAR( number( w1.at( "frequentist_add_ll" ) ), number( expected.rows[0].at( "log_likelihood" ) ), 2e-3 ) ;
		CsvTable::Row const& w2 = r.row( "w2" ) ;
		EXPECT_EQ( w2.at( "comment" ), "NA" ) ;
		EXPECT_NE( w2.at( "frequentist_add_beta_1:add/sex=1/cc=1" ), "NA" ) ;
	}
}
