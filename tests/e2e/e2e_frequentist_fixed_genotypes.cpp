// The frequentist tests with fixed genotypes (-method expected and
// threshold) run end to end on the data of core/tests/data/fixed_genotype_fits
// and checked against the statsmodels fits kept beside it (reference.tsv,
// made by make_reference.py): every model's columns, for a case/control and
// a continuous phenotype, with and without a continuous and a discrete
// covariate; and a monomorphic variant, which no model can fit.
//
// The results file keeps six significant digits, which bounds the agreement
// of the least-squares values here; the fits themselves are compared to more
// digits by the unit tests of the same data.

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

using namespace testing_support ;

namespace {
	using e2e::Expected ;
	using e2e::number ;
	using e2e::case_name ;
	typedef e2e::FrequentistCase Case ;

	std::string const& data = e2e::fixed_genotype_data ;
	int const number_of_samples = 150 ;
	char const* const model_names[] = { "add", "dom", "rec", "gen", "het" } ;

	// The reference values of reference.tsv: per variant, phenotype,
	// covariates and method, the p-value and the (beta, se) pairs of each
	// model 1 .. 5.
	std::map< std::string, Expected > read_reference() {
		return e2e::read_reference_fits( data + "reference.tsv", "ok" ) ;
	}

	// The four variants of the reference data, then one whose samples are
	// all AA.
	void write_genotypes( std::string const& path ) {
		std::ofstream out( path ) ;
		e2e::write_reference_variants( out ) ;
		out << "SNP5 rs5 1005 A G" ;
		for( int i = 0; i < number_of_samples; ++i ) {
			out << " 1 0 0" ;
		}
		out << "\n" ;
	}

	class FrequentistRuns: public testing::TestWithParam< Case > {} ;
}

TEST_P( FrequentistRuns, WriteEveryModelsColumnsAsStatsmodelsFits ) {
	Case const& c = GetParam() ;
	std::map< std::string, Expected > const reference = read_reference() ;
	ASSERT_EQ( reference.size(), 160u ) ;
	TempDir directory ;
	write_genotypes( directory.path( "g.gen" ) ) ;
	std::vector< std::string > arguments = {
		"-data", "g.gen", data + "samples.sample", "-pheno", c.phenotype, "-frequentist", "1", "2", "3", "4", "5",
		"-method", c.method, "-use_raw_phenotypes", "-o", "out.csv"
	} ;
	if( c.covariates == "age_grp" ) {
		arguments.insert( arguments.end(), { "-cov_names", "age", "grp" } ) ;
	}
	Result const result = run_taliven( directory, arguments ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	CsvTable const table = e2e::read_results_rows( directory.path( "out.csv" ) ) ;

	// Per model, in the order asked for: the p-value, the info, the beta and
	// se pairs (two for the general model), then the comment last.
	std::vector< std::string > expected_columns ;
	for( int model = 1; model <= 5; ++model ) {
		std::string const prefix = std::string( "frequentist_" ) + model_names[ model - 1 ] ;
		expected_columns.push_back( prefix + "_pvalue" ) ;
		expected_columns.push_back( prefix + "_info" ) ;
		for( int j = 1; j <= ( model == 4 ? 2 : 1 ); ++j ) {
			expected_columns.push_back( prefix + "_beta_" + std::to_string( j ) ) ;
			expected_columns.push_back( prefix + "_se_" + std::to_string( j ) ) ;
		}
	}
	expected_columns.push_back( "comment" ) ;
	ASSERT_GE( table.columns.size(), expected_columns.size() ) ;
	EXPECT_EQ( std::vector< std::string >( table.columns.end() - expected_columns.size(), table.columns.end() ), expected_columns ) ;
	ASSERT_EQ( table.rows.size(), 5u ) ;

	// The likelihood-ratio test stops when the deviance changes by 0.001 or
	// less and its standard errors come from the information before the
	// last step; least squares agrees to the digits written.
	bool const binary = c.phenotype == "cc" ;
	double const p_tolerance = binary ? 1e-4 : 1e-5 ;
	double const beta_tolerance = binary ? 1e-3 : 1e-5 ;
	double const se_tolerance = binary ? 1e-2 : 1e-5 ;
	for( int variant = 1; variant <= 4; ++variant ) {
		std::map< std::string, std::string > const& row = table.rows.at( variant - 1 ) ;
		ASSERT_EQ( row.at( "rsid" ), "rs" + std::to_string( variant ) ) ;
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		for( int model = 1; model <= 5; ++model ) {
			std::string const prefix = std::string( "frequentist_" ) + model_names[ model - 1 ] ;
			SCOPED_TRACE( "variant " + std::to_string( variant ) + ", " + prefix ) ;
			Expected const& e = reference.at( std::to_string( variant ) + " " + c.phenotype + " " + c.covariates + " " + c.method + " " + std::to_string( model ) ) ;
			EXPECT_EQ( row.at( prefix + "_info" ), "NA" ) ;
			double const pvalue = number( row.at( prefix + "_pvalue" ) ) ;
			EXPECT_LT( std::fabs( pvalue - e.pvalue ), p_tolerance * e.pvalue ) << pvalue << " vs " << e.pvalue ;
			for( std::size_t j = 0; j < e.betas.size(); ++j ) {
				double const beta = number( row.at( prefix + "_beta_" + std::to_string( j + 1 ) ) ) ;
				double const se = number( row.at( prefix + "_se_" + std::to_string( j + 1 ) ) ) ;
				EXPECT_LT( std::fabs( beta - e.betas[j] ), beta_tolerance * std::fabs( e.betas[j] ) ) << "beta " << j + 1 << ": " << beta << " vs " << e.betas[j] ;
				EXPECT_LT( std::fabs( se - e.ses[j] ), se_tolerance * e.ses[j] ) << "se " << j + 1 << ": " << se << " vs " << e.ses[j] ;
			}
		}
	}

	// The monomorphic variant: every model's values missing, and a comment
	// per model naming the singular design.
	std::map< std::string, std::string > const& monomorphic = table.rows.at( 4 ) ;
	ASSERT_EQ( monomorphic.at( "rsid" ), "rs5" ) ;
	std::string comment ;
	for( int model = 1; model <= 5; ++model ) {
		std::string const prefix = std::string( "frequentist_" ) + model_names[ model - 1 ] ;
		comment += std::string( model > 1 ? ";" : "" ) + prefix + ":model_not_fit:design_matrix_singular_value_below_limit" ;
	}
	EXPECT_EQ( monomorphic.at( "comment" ), comment ) ;
	for( std::string const& column: expected_columns ) {
		if( column != "comment" ) {
			EXPECT_EQ( monomorphic.at( column ), "NA" ) << column ;
		}
	}
}

INSTANTIATE_TEST_SUITE_P(
	Phenotypes,
	FrequentistRuns,
	testing::Values(
		Case{ "cc", "none", "expected" },
		Case{ "cc", "none", "threshold" },
		Case{ "cc", "age_grp", "expected" },
		Case{ "cc", "age_grp", "threshold" },
		Case{ "qt", "none", "expected" },
		Case{ "qt", "none", "threshold" },
		Case{ "qt", "age_grp", "expected" },
		Case{ "qt", "age_grp", "threshold" }
	),
	case_name
) ;
