// -total_prob_limit means the same under every method: a genotype whose
// probabilities, as read, sum below it is missing, under -method threshold
// too, with or without -renorm (threshold once ignored the limit without
// -renorm and called such a row by its largest probability). The fixture is
// that of tests/reference/make_threshold_limit_reference.py, whose
// statsmodels fits over the samples left are in
// tests/e2e/data/threshold_limit/expected.csv.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;
	using testing_support::Probabilities ;

	int const samples = 200 ;

	// 200 samples; rs1's 80 samples with i mod 5 = 0 or 2 have 0.95 on
	// their call, the others 1.
	struct Fixture {
		TempDir directory ;
		Fixture() {
			std::string sample_file = "ID_1 ID_2 missing cc\n0 0 0 B\n" ;
			std::vector< Probabilities > rows ;
			int const pattern[8] = { 0, 0, 1, 1, 1, 2, 2, 0 } ;
			for( int i = 0; i < samples; ++i ) {
				std::string const name = "s" + std::to_string( i + 1 ) ;
				bool const is_case = ( 7 * i ) % 10 < 5 || i % 13 == 0 ;
				sample_file += name + " " + name + " 0 " + ( is_case ? "1" : "0" ) + "\n" ;
				Probabilities row = { 0, 0, 0 } ;
				row[ pattern[ ( 3 * i + i / 7 ) % 8 ] ] = ( i % 5 == 0 || i % 5 == 2 ) ? 0.95 : 1.0 ;
				rows.push_back( row ) ;
			}
			directory.write( "s.sample", sample_file ) ;
			directory.write( "g.gen", testing_support::gen_line( { "SNP1", "rs1", "01", 1000 }, rows ) ) ;
		}
		CsvRun run( std::vector< std::string > const& options ) const {
			std::vector< std::string > arguments = { "-data", directory.path( "g.gen" ), directory.path( "s.sample" ), "-pheno", "cc", "-frequentist", "1" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			return testing_support::run_taliven_to_csv( arguments ) ;
		}
	} ;
}

TEST( ThresholdProbabilityLimit, ARowBelowTheLimitIsMissingUnderEveryMethod ) {
	Fixture const fixture ;
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( TALIVEN_SOURCE_DIR "/tests/e2e/data/threshold_limit/expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 2u ) ;
	struct Case {
		std::vector< std::string > options ;
		// The row of the reference table, and the missing count.
		std::size_t reference ;
		char const* missing ;
	} ;
	std::vector< Case > const cases = {
		{ { "-method", "threshold", "-total_prob_limit", "0.99" }, 0, "80" },
		{ { "-method", "threshold", "-total_prob_limit", "0.99", "-renorm" }, 0, "80" },
		{ { "-method", "expected", "-total_prob_limit", "0.99" }, 0, "80" },
		// The default limit leaves every row a genotype.
		{ { "-method", "threshold" }, 1, "0" },
	} ;
	for( Case const& c: cases ) {
		std::string options ;
		for( std::string const& option: c.options ) {
			options += option + " " ;
		}
		SCOPED_TRACE( options ) ;
		CsvRun const r = fixture.run( c.options ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& row = r.row( "rs1" ) ;
		CsvTable::Row const& e = expected.rows[ c.reference ] ;
		EXPECT_EQ( row.at( "all_NULL" ), c.missing ) ;
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		double const pvalue = std::stod( e.at( "pvalue" ) ), beta = std::stod( e.at( "beta" ) ), se = std::stod( e.at( "se" ) ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_beta_1" ) ), beta, 1e-5 * std::abs( beta ) ) ;
		EXPECT_NEAR( std::stod( row.at( "frequentist_add_se_1" ) ), se, 1e-5 * se ) ;
	}
}
