// Whole runs of the Bayesian single-phenotype tests on the data set of the
// classic tests' Bayesian reference (core/tests/data/bayesian_fits/, with the
// script that made its values with scipy): the results database holds each
// model's log10 Bayes factor and estimates, and the weighted mean.

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	// The paths below are made by appending a bare file name to this, so the slash at its end has
	// to stay.
	std::string const data_directory = TALIVEN_SOURCE_DIR "/core/tests/data/bayesian_fits/" ;

	using testing_support::Result ;
	using testing_support::run_taliven ;

	// Column values by variant (rsid); NaN for NULL.
	typedef std::map< std::string, std::map< std::string, double > > Results ;

	// Binary mode keeps the copy byte for byte, and a missing file throws, so the test fails here
	// instead of running on an empty sample file.
	std::string read_file( std::string const& path ) {
		std::ifstream stream( path, std::ios::binary ) ;
		if( !stream ) {
			throw std::runtime_error( "cannot read " + path ) ;
		}
		return std::string( std::istreambuf_iterator< char >( stream ), std::istreambuf_iterator< char >() ) ;
	}

	// The four variants of the reference as a GEN file: rs1 .. rs4.
	std::string gen_file() {
		std::ifstream genotypes( data_directory + "genotypes.txt" ) ;
		std::string result ;
		int variant = 0 ;
		for( std::string line; std::getline( genotypes, line ); ) {
			++variant ;
			// Each line of genotypes gets the identifying fields in front: the second becomes "01
			// snp2 rs2 2000 A G " and then its genotypes. The number in the rsid is the reference
			// tables' variant number, by which the tests pair results with expected values.
			result += "01 snp" + std::to_string( variant ) + " rs" + std::to_string( variant ) + " " + std::to_string( 1000 * variant ) + " A G " + line + "\n" ;
		}
		return result ;
	}

	// The reference rows of a table whose first five fields are variant,
	// covariates, method, model and prior: the numbers after them, by
	// "variant model" for the rows of the given covariates, method and prior.
	std::map< std::string, std::vector< double > > reference( std::string const& table, std::string const& covariates, std::string const& method, std::string const& prior ) {
		std::vector< std::string > const lines = testing_support::data_lines( data_directory + table ) ;
		// EXPECT, not ASSERT: a fatal assertion returns without a value, which a function that
		// returns a map cannot do.
		EXPECT_FALSE( lines.empty() ) << table ;
		std::map< std::string, std::vector< double > > result ;
		for( std::string const& line: lines ) {
			std::istringstream fields( line ) ;
			std::string variant, row_covariates, row_method, model, row_prior ;
			fields >> variant >> row_covariates >> row_method >> model >> row_prior ;
			if( row_covariates == covariates && row_method == method && row_prior == prior ) {
				// The key joins the two numbers with one blank, as "2 4" for variant 2 under model
				// 4; the tests build or split it in that form. Reading stops at the end of the row
				// or at the first field that is no number, so the length of the vector follows the
				// row.
				std::vector< double >& values = result[ variant + " " + model ] ;
				for( double value; fields >> value; ) {
					values.push_back( value ) ;
				}
			}
		}
		return result ;
	}

	// In the order of the model numbers: model m is at index m - 1, so model 4 is "gen", the one
	// with a second effect.
	char const* const model_names[] = { "add", "dom", "rec", "gen", "het" } ;
}

TEST( BayesianRuns, ContinuousPhenotypeWithCovariates ) {
	TempDir dir ;
	dir.write( "g.gen", gen_file() ) ;
	dir.write( "s.sample", read_file( data_directory + "samples.sample" ) ) ;
	// The priors given here have to stay those of the reference rows marked "A", and the five
	// -mean_bf weights, in the order of the models, are used again in the weighted sum below.
	Result const run = run_taliven( dir, {
		"-data", "g.gen", "s.sample", "-pheno", "qt", "-cov_names", "cv", "grp", "-use_raw_phenotypes", "-use_raw_covariates",
		"-method", "expected", "-bayesian", "1", "2", "3", "4", "5", "-mean_bf", "1", "1", "1", "2", "1",
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.2", "-prior_qt_mean_q", "0.1", "-prior_qt_V_q", "0.1", "-prior_qt_a", "3", "-prior_qt_b", "2",
		"-odb", "r.db"
	}, "", true ) ;
	ASSERT_EQ( run.status, 0 ) << run.out ;
	std::vector< std::string > columns = { "bayesian_mean_bf" } ;
	for( char const* name: model_names ) {
		columns.push_back( std::string( "bayesian_" ) + name + "_log10_bf" ) ;
		columns.push_back( std::string( "bayesian_" ) + name + "_beta_1" ) ;
		columns.push_back( std::string( "bayesian_" ) + name + "_se_1" ) ;
	}
	columns.push_back( "bayesian_gen_beta_2" ) ;
	columns.push_back( "bayesian_gen_se_2" ) ;
	// A NULL arrives as NaN, which fails EXPECT_NEAR, so an estimate left out of the database
	// cannot pass.
	Results const results = testing_support::analysis_numbers( dir.path( "r.db" ), columns ) ;
	ASSERT_EQ( results.size(), 4u ) ;
	auto const expected = reference( "continuous.tsv", "cv_grp", "expected", "A" ) ;
	for( int variant = 1; variant <= 4; ++variant ) {
		std::map< std::string, double > const& row = results.at( "rs" + std::to_string( variant ) ) ;
		double weighted = 0 ;
		for( int model = 1; model <= 5; ++model ) {
			SCOPED_TRACE( "variant " + std::to_string( variant ) + ", model " + std::to_string( model ) ) ;
			// at() throws if the reference lacks the row, where [] on a map would add an empty
			// one.
			std::vector< double > const& values = expected.at( std::to_string( variant ) + " " + std::to_string( model ) ) ;
			std::string const prefix = std::string( "bayesian_" ) + model_names[ model - 1 ] + "_" ;
			EXPECT_NEAR( row.at( prefix + "log10_bf" ), values[0], 1e-8 ) ;
			EXPECT_NEAR( row.at( prefix + "beta_1" ), values[1], 1e-8 ) ;
			EXPECT_NEAR( row.at( prefix + "se_1" ), values[2], 1e-8 ) ;
			if( model == 4 ) {
				EXPECT_NEAR( row.at( prefix + "beta_2" ), values[3], 1e-8 ) ;
				EXPECT_NEAR( row.at( prefix + "se_2" ), values[4], 1e-8 ) ;
			}
			// The reference holds log10 values, so each is raised back before it is weighted: the
			// mean is of the factors, not of their logs. It is built from the reference, not from
			// the run's own columns, so an error in those cannot hide one in the mean.
			weighted += ( model == 4 ? 2 : 1 ) * std::pow( 10.0, values[0] ) ;
		}
		// 6 is the sum of the weights 1, 1, 1, 2, 1. The column is itself a log10: if every factor
		// were 1, the sum would be 6 and the expected value log10( 6 / 6 ) = 0.
		EXPECT_NEAR( row.at( "bayesian_mean_bf" ), std::log10( weighted / 6.0 ), 1e-8 ) ;
	}
}

TEST( BayesianRuns, CaseControlPhenotypeByEachMethod ) {
	// Known genotypes (expected dosages) and the missing-data fit (ml) of
	// the additive model with a covariate, against the integrals of their
	// posteriors; the one-step fit (score) is close to the fitted one.
	TempDir dir ;
	dir.write( "g.gen", gen_file() ) ;
	dir.write( "s.sample", read_file( data_directory + "samples.sample" ) ) ;
	std::map< std::string, Results > by_method ;
	for( char const* method: { "expected", "ml", "score" } ) {
		SCOPED_TRACE( method ) ;
		// One database per method, so that no run's results mix with another's in the shared
		// directory.
		std::string const database = std::string( method ) + ".db" ;
		// No prior is given, so the results are compared with the reference rows marked "default".
		Result const run = run_taliven( dir, {
			"-data", "g.gen", "s.sample", "-pheno", "cc", "-cov_names", "cv", "-use_raw_covariates",
			"-method", method, "-bayesian", "1", "3", "-odb", database
		}, "", true ) ;
		ASSERT_EQ( run.status, 0 ) << run.out ;
		by_method[ method ] = testing_support::analysis_numbers( dir.path( database ), { "bayesian_add_log10_bf", "bayesian_add_beta_1", "bayesian_add_se_1", "bayesian_rec_log10_bf" } ) ;
		ASSERT_EQ( by_method[ method ].size(), 4u ) ;
	}
	// The score method has no part in this comparison; it is held against ml at the end.
	for( char const* method: { "expected", "ml" } ) {
		auto const expected = reference( "binary.tsv", "cv", method, "default" ) ;
		for( auto const& entry: expected ) {
			// Splits the key at its blank: "2 3" is variant 2, model 3.
			std::string const variant = entry.first.substr( 0, entry.first.find( ' ' ) ) ;
			std::string const model = entry.first.substr( entry.first.find( ' ' ) + 1 ) ;
			SCOPED_TRACE( std::string( method ) + ", variant " + variant + ", model " + model ) ;
			std::map< std::string, double > const& row = by_method[ method ].at( "rs" + variant ) ;
			// The runs fitted models 1 and 3 alone, so the database has no columns for another
			// model's row.
			if( model != "1" && model != "3" ) {
				continue ;
			}
			double const bf = row.at( model == "1" ? "bayesian_add_log10_bf" : "bayesian_rec_log10_bf" ) ;
			// Two reference values for one factor, the second held far closer. On the log10 scale
			// 0.05 is a ratio of about 1.12, and 2e-3 one of about 1.005.
			EXPECT_NEAR( bf, entry.second[0], 0.05 ) ;
			EXPECT_NEAR( bf, entry.second[1], 2e-3 ) ;
			if( model == "1" ) {
				// With two Bayes factors first, the estimates start at index 2 here, not at 1 as
				// in the continuous table. The effect's bound is absolute, the standard error's
				// relative: 0.5% of the reference.
				EXPECT_NEAR( row.at( "bayesian_add_beta_1" ), entry.second[2], 1e-3 ) ;
				EXPECT_NEAR( row.at( "bayesian_add_se_1" ), entry.second[3], 5e-3 * entry.second[3] ) ;
			}
		}
	}
	for( int variant = 1; variant <= 4; ++variant ) {
		std::string const rsid = "rs" + std::to_string( variant ) ;
		EXPECT_NEAR( by_method[ "score" ].at( rsid ).at( "bayesian_add_log10_bf" ), by_method[ "ml" ].at( rsid ).at( "bayesian_add_log10_bf" ), 0.05 ) << rsid ;
	}
}
