// Several continuous phenotypes tested together (-mpheno), end to end: the
// reference fixture of the unit tests (core/tests/data/multiple_phenotypes,
// made with numpy/scipy by its make_reference.py) written as GEN and sample
// files of two cohorts, with a second variant that no model can be fitted to.

#include <cmath>
#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/core/tests/data/multiple_phenotypes/" ;

	std::vector< std::string > tab_fields( std::string const& line ) {
		return testing_support::split( line, '\t' ) ;
	}

	// Writes cohort k's GEN file "c<k>.gen" and sample file "c<k>.sample".
	void write_cohorts( TempDir const& dir ) {
		std::vector< std::string > const lines = testing_support::data_lines( data + "fixture.tsv" ) ;
		ASSERT_FALSE( lines.empty() ) ;
		std::string probabilities[2], monomorphic[2], samples[2] ;
		for( int c = 0; c < 2; ++c ) {
			samples[c] = "ID_1 ID_2 missing p1 p2 p3 age batch\n0 0 0 P P P C D\n" ;
		}
		int count = 0 ;
		for( std::string const& line: lines ) {
			std::vector< std::string > const f = tab_fields( line ) ;
			ASSERT_EQ( f.size(), 9u ) ;
			int const c = std::stoi( f[0] ) - 1 ;
			ASSERT_TRUE( c == 0 || c == 1 ) ;
			probabilities[c] += " " + f[1] + " " + f[2] + " " + f[3] ;
			monomorphic[c] += " 0 1 0" ;
			std::string const id = "s" + std::to_string( ++count ) ;
			samples[c] += id + " " + id + " 0 " + f[4] + " " + f[5] + " " + f[6] + " " + f[7] + " " + f[8] + "\n" ;
		}
		for( int c = 0; c < 2; ++c ) {
			std::string const stem = "c" + std::to_string( c + 1 ) ;
			dir.write( stem + ".gen", "SNP1 rs1 1000 A G" + probabilities[c] + "\nSNP2 rs2 2000 C T" + monomorphic[c] + "\n" ) ;
			dir.write( stem + ".sample", samples[c] ) ;
		}
	}
}

TEST( MultiplePhenotypeRun, BayesFactorsPerModel ) {
	TempDir dir ;
	write_cohorts( dir ) ;
	ASSERT_FALSE( ::testing::Test::HasFatalFailure() ) ;
	Result const result = run_taliven( dir, {
		"-data", "c1.gen", "c1.sample", "c2.gen", "c2.sample",
		"-mpheno", "p1", "p2", "-bayesian", "1", "2", "3", "4", "5", "-method", "threshold",
		"-cov_names", "age", "batch", "-use_raw_phenotypes",
		"-prior_qt_mean_b", "0.05", "-prior_qt_V_b", "0.5", "-prior_qt_mean_q", "-0.1", "-prior_qt_V_q", "0.25",
		"-prior_mqt_c", "3", "-prior_mqt_Q", "1.5",
		"-o", "out.csv"
	} ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( "MultiplePhenotypeTest" ), std::string::npos ) << result.out ;
	ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
	ASSERT_TRUE( table.complete ) << read_file( dir.path( "out.csv" ) ) ;

	// No case or control columns, and per model only the Bayes factor.
	std::vector< std::string > const header = split( table.header, ',' ) ;
	std::vector< std::string > const tail( header.end() - 6, header.end() ) ;
	EXPECT_EQ( tail, ( std::vector< std::string >{
		"bayesian_add_log10_bf", "bayesian_dom_log10_bf", "bayesian_rec_log10_bf", "bayesian_gen_log10_bf", "bayesian_het_log10_bf", "comment"
	} ) ) ;
	for( std::string const& column: header ) {
		EXPECT_EQ( column.find( "cases" ), std::string::npos ) << column ;
		EXPECT_EQ( column.find( "controls" ), std::string::npos ) << column ;
		EXPECT_EQ( column.find( "beta" ), std::string::npos ) << column ;
	}
	ASSERT_EQ( table.rows.size(), 2u ) ;
	auto value = [&]( std::size_t row, std::string const& name ) -> std::string {
		for( std::size_t i = 0; i < header.size(); ++i ) {
			if( header[i] == name ) {
				return table.rows[ row ].at( i ) ;
			}
		}
		ADD_FAILURE() << "no column " << name ;
		return "" ;
	} ;

	// The threshold-method rows of two phenotypes in the reference (under
	// -method expected the program renormalises the probabilities first,
	// which the unit-level reference does not).
	std::vector< std::string > const lines = testing_support::data_lines( data + "reference.tsv" ) ;
	ASSERT_FALSE( lines.empty() ) ;
	char const* const names[] = { "", "add", "dom", "rec", "gen", "het" } ;
	int checked = 0 ;
	for( std::string const& line: lines ) {
		std::vector< std::string > const f = tab_fields( line ) ;
		if( f[0] != "threshold" || f[1] != "p1,p2" ) {
			continue ;
		}
		double const expected = std::stod( f[5] ) ;
		double const reported = std::stod( value( 0, std::string( "bayesian_" ) + names[ std::stoi( f[2] ) ] + "_log10_bf" ) ) ;
		// Six significant digits are written.
		EXPECT_NEAR( reported, expected, 1e-5 * std::fabs( expected ) ) << line ;
		++checked ;
	}
	EXPECT_EQ( checked, 5 ) ;
	EXPECT_EQ( value( 0, "comment" ), "NA" ) ;
	// 105 design samples; 128 with the two phenotypes and the covariates present.
	EXPECT_EQ( value( 0, "all_total" ), "128" ) ;

	EXPECT_EQ( value( 0, "all_NULL" ), "23" ) ;

	// The second variant: one genotype for all, every model fails.
	for( char const* name: { "bayesian_add_log10_bf", "bayesian_gen_log10_bf" } ) {
		EXPECT_EQ( value( 1, name ), "NA" ) << name ;
	}
	std::string comment ;
	// Each comment names its model.
	for( char const* model: { "add", "dom", "rec", "gen", "het" } ) {
		comment += std::string( comment.empty() ? "" : ";" ) + "bayesian_" + model + ":model_not_fit:design_matrix_singular_value_below_limit" ;
	}
	EXPECT_EQ( value( 1, "comment" ), comment ) ;
}
