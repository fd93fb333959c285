// Runs on separated case/control data (tests/e2e/data/separation, made with
// tests/reference/make_separation_reference.py, which also took the reference
// values from statsmodels): a variant whose carriers are all cases
// (quasi-complete separation) and one whose genotype is the case status
// (complete) have no maximum likelihood estimate. Every binary method says
// so with one comment and no estimate, and keeps the likelihood-ratio
// p-value, whose limit statsmodels' fits on the rows left give; variants that
// are not separated, one of them nearly, keep their estimates.

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/separation/" ;

	typedef testing_support::CsvRun Outcome ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	Outcome run( std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = { "-data", data + "sep.gen", data + "sep.sample", "-pheno", "cc", "-frequentist", "1" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	// The column of a newml result whose name begins with `prefix`.
	std::string column_starting( CsvTable const& table, CsvTable::Row const& row, std::string const& prefix ) {
		for( std::string const& column: table.columns ) {
			if( column.compare( 0, prefix.size(), prefix ) == 0 ) {
				return row.at( column ) ;
			}
		}
		throw std::runtime_error( "no column " + prefix ) ;
	}

	struct Method {
		char const* name ;
		bool newml ;
	} ;
	Method const methods[] = { { "expected", false }, { "threshold", false }, { "ml", false }, { "em", false }, { "newml", true } } ;
}

TEST( Separation, EveryBinaryMethodNamesSeparationAndKeepsTheLimitingLikelihoodRatioTest ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 8u ) ;
	for( Method const& method: methods ) {
		for( bool const with_age: { false, true } ) {
			SCOPED_TRACE( std::string( method.name ) + ( with_age ? " with age" : "" ) ) ;
			std::vector< std::string > options = { "-method", method.name } ;
			// Each Newton step on separated rows moves their fitted values by
			// about as much: ml and em reach the limit's neighbourhood on rs2
			// only after more than their default 10 iterations.
			if( std::string( method.name ) == "ml" || std::string( method.name ) == "em" ) {
				options.insert( options.end(), { "-max_iterations", "30" } ) ;
			}
			if( with_age ) {
				options.insert( options.end(), { "-cov_names", "age" } ) ;
			}
			Outcome const r = run( options ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			ASSERT_EQ( r.table.rows.size(), 4u ) ;
			for( CsvTable::Row const& e: expected.rows ) {
				if( e.at( "covariates" ) != ( with_age ? "age" : "none" ) ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				bool const separated = e.at( "separated" ) == "1" ;
				std::string const comment = row.at( "comment" ) ;
				double const pvalue = number( method.newml ? row.at( "frequentist_add_lrt_pvalue" ) : row.at( "frequentist_add_pvalue" ) ) ;
				double const beta = number( method.newml ? column_starting( r.table, row, "frequentist_add_beta_1" ) : row.at( "frequentist_add_beta_1" ) ) ;
				double const se = number( row.at( "frequentist_add_se_1" ) ) ;
				// The fits stop once the deviance changes by less than 0.001
				// (newml: -tolerance): the statistic is that close to its limit.
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( std::log( pvalue ), std::log( reference ), 0.01 ) << pvalue << " against " << reference ;
				if( separated ) {
					EXPECT_EQ( comment, "frequentist_add:model_not_fit:perfect_separation" ) ;
					EXPECT_TRUE( std::isnan( beta ) ) << beta ;
					EXPECT_TRUE( std::isnan( se ) ) << se ;
					if( method.newml ) {
						EXPECT_EQ( column_starting( r.table, row, "frequentist_add_wald_pvalue_1" ), "NA" ) ;
					} else {
						EXPECT_EQ( row.at( "frequentist_add_info" ), "NA" ) ;
					}
				} else {
					EXPECT_EQ( comment, "NA" ) ;
					// newml's predictor is centred: the same slope.
					EXPECT_NEAR( beta, number( e.at( "beta" ) ), 0.01 ) ;
					EXPECT_NEAR( se, number( e.at( "se" ) ), 0.01 ) ;
				}
			}
		}
	}
}

// A fit that stops at its iteration limit on separated rows is still named for
// the separation, the one comment; its p-value, not yet the limit, is NA.
// (em's steps, doubled while they keep one way, come to rest on rs2 within
// the default 10 iterations, its p-value then the limit's: 2 show the
// limit.)
TEST( Separation, AFitStoppedAtItsIterationLimitOnSeparatedRowsIsNamedForTheSeparation ) {
	for( char const* method: { "ml", "em" } ) {
		SCOPED_TRACE( method ) ;
		Outcome const r = run( { "-method", method, "-max_iterations", std::string( method ) == "ml" ? "10" : "2" } ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& row = r.row( "rs2" ) ;
		EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
		EXPECT_EQ( row.at( "frequentist_add_pvalue" ), "NA" ) ;
		EXPECT_EQ( row.at( "frequentist_add_beta_1" ), "NA" ) ;
		EXPECT_EQ( row.at( "frequentist_add_se_1" ), "NA" ) ;
		EXPECT_EQ( r.row( "rs1" ).at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
		EXPECT_NE( r.row( "rs1" ).at( "frequentist_add_pvalue" ), "NA" ) ;
	}
}
