// The frequentist tests on the missing-data likelihood (-method ml, em and
// score) run end to end on the data of core/tests/data/fixed_genotype_fits
// and checked against the numpy/scipy values of
// core/tests/data/missing_data_fits/reference.tsv (made by the script beside
// it): every model's columns, for a case/control and a continuous phenotype,
// with and without a continuous and a discrete covariate.
//
// The results file keeps six significant digits; the fits are compared to
// more digits by the unit tests of the same data.

#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "e2e_frequentist_cases.hpp"
#include "TextFiles.hpp"

using testing_support::run_taliven ;

namespace {
	using e2e::Expected ;
	using e2e::number ;
	using e2e::case_name ;
	typedef e2e::FrequentistCase Case ;

	std::string const& fixed_data = e2e::fixed_genotype_data ;
	std::string const reference_path = TALIVEN_SOURCE_DIR "/core/tests/data/missing_data_fits/reference.tsv" ;
	char const* const model_names[] = { "add", "dom", "rec", "gen", "het" } ;

	// The rows of a comma-separated results file by rsid, each by column.
	std::map< std::string, std::map< std::string, std::string > > read_rows( std::string const& path ) {
		std::map< std::string, std::map< std::string, std::string > > rows ;
		for( auto const& row: e2e::read_results_rows( path ).rows ) {
			rows[ row.count( "rsid" ) ? row.at( "rsid" ) : "" ] = row ;
		}
		return rows ;
	}

	// By "variant phenotype covariates test model".
	std::map< std::string, Expected > read_reference() {
		return e2e::read_reference_fits( reference_path ) ;
	}

	void write_genotypes( std::string const& path ) {
		std::ofstream out( path ) ;
		e2e::write_reference_variants( out ) ;
	}

	class MissingDataRuns: public testing::TestWithParam< Case > {} ;
}

TEST_P( MissingDataRuns, WriteEveryModelsColumnsAsTheReferenceFits ) {
	Case const& c = GetParam() ;
	std::map< std::string, Expected > const reference = read_reference() ;
	TempDir directory ;
	write_genotypes( directory.path( "g.gen" ) ) ;
	std::vector< std::string > arguments = {
		"-data", "g.gen", fixed_data + "samples.sample", "-pheno", c.phenotype, "-frequentist", "1", "2", "3", "4", "5",
		"-method", c.method, "-use_raw_phenotypes", "-o", "out.csv"
	} ;
	if( c.method != "score" ) {
		// Converged well within the six digits written.
		arguments.insert( arguments.end(), { "-tolerance", "1e-10", "-max_iterations", "1000" } ) ;
	}
	if( c.covariates == "age_grp" ) {
		arguments.insert( arguments.end(), { "-cov_names", "age", "grp" } ) ;
	}
	auto const result = run_taliven( directory, arguments ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	auto const rows = read_rows( directory.path( "out.csv" ) ) ;
	ASSERT_EQ( rows.size(), 4u ) ;
	// The reference has the uncertain variants 1 and 4 for every test, and
	// the hard calls of variant 2 for the score tests.
	std::vector< int > const variants = ( c.method == "score" ) ? std::vector< int >{ 1, 2, 4 } : std::vector< int >{ 1, 4 } ;
	std::string const test = ( c.method == "score" ) ? "score" : ( c.phenotype == "cc" ? "ml" : "em" ) ;
	for( int variant: variants ) {
		std::map< std::string, std::string > const& row = rows.at( "rs" + std::to_string( variant ) ) ;
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		for( int model = 1; model <= 5; ++model ) {
			std::string const prefix = std::string( "frequentist_" ) + model_names[ model - 1 ] ;
			SCOPED_TRACE( "variant " + std::to_string( variant ) + ", " + prefix ) ;
			Expected const& e = reference.at( std::to_string( variant ) + " " + c.phenotype + " " + c.covariates + " " + test + " " + std::to_string( model ) ) ;
			double const info = number( row.at( prefix + "_info" ) ) ;
			if( variant == 2 ) {
				EXPECT_EQ( info, 1.0 ) ;
			} else {
				EXPECT_GT( info, 0.2 ) ;
				EXPECT_LT( info, 1.0 ) ;
			}
			double const pvalue = number( row.at( prefix + "_pvalue" ) ) ;
			EXPECT_LT( std::fabs( pvalue - e.pvalue ), 2e-5 * e.pvalue ) << pvalue << " vs " << e.pvalue ;
			for( std::size_t j = 0; j < e.betas.size(); ++j ) {
				double const beta = number( row.at( prefix + "_beta_" + std::to_string( j + 1 ) ) ) ;
				double const se = number( row.at( prefix + "_se_" + std::to_string( j + 1 ) ) ) ;
				// EM stops a few 1e-6 from the maximum.
				EXPECT_NEAR( beta, e.betas[j], 2e-5 + 1e-5 * std::fabs( e.betas[j] ) ) << "beta " << j + 1 ;
				EXPECT_NEAR( se, e.ses[j], 1e-5 * e.ses[j] ) << "se " << j + 1 ;
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(
	Phenotypes,
	MissingDataRuns,
	testing::Values(
		Case{ "cc", "none", "ml" },
		Case{ "cc", "age_grp", "ml" },
		Case{ "cc", "none", "score" },
		Case{ "cc", "age_grp", "score" },
		Case{ "qt", "none", "em" },
		Case{ "qt", "age_grp", "em" },
		Case{ "qt", "none", "score" },
		Case{ "qt", "age_grp", "score" }
	),
	case_name
) ;
