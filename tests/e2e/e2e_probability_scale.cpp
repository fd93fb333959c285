// The mixture likelihood of -method ml, em and score is the same whatever the
// scale of a sample's genotype probabilities: probabilities that sum to 0.6
// multiply the sample's likelihood by 0.6 at every parameter value. So the
// score test, as the likelihood-ratio tests, must give the same result with
// or without -renorm on rows that sum below 1 (the example's first file with
// every fifth sample's probabilities scaled by 0.6, and every row of it by
// 0.5), for a case/control and a continuous phenotype, with and without
// covariates; and the Bayes factors of -method ml and score. So must the
// design's singular-value check before their fits, which reads the
// probabilities as the likelihood does, divided by their sum, and refuses
// what -method expected refuses (tests/e2e/data/probability_sums, made with
// tests/reference/make_probability_sums_reference.py).

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;

	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	std::string const sums = TALIVEN_SOURCE_DIR "/tests/e2e/data/probability_sums/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	// The example's first file with each probability of sample i multiplied
	// by scale( i ), and its sample file with a continuous phenotype added.
	template< typename Scale >
	void write_scaled( TempDir const& directory, Scale const& scale ) {
		std::ifstream in( example + "example_01.gen" ) ;
		std::ofstream out( directory.path( "scaled.gen" ) ) ;
		std::string line ;
		while( std::getline( in, line ) ) {
			std::istringstream fields( line ) ;
			std::string field ;
			for( int i = 0; i < 6 && fields >> field; ++i ) {
				out << ( i ? " " : "" ) << field ;
			}
			double value = 0 ;
			for( int j = 0; fields >> value; ++j ) {
				out << " " << value * scale( j / 3 ) ;
			}
			out << "\n" ;
		}
		std::ifstream samples( example + "example.sample" ) ;
		std::ofstream written( directory.path( "scaled.sample" ) ) ;
		for( int i = -2; std::getline( samples, line ); ++i ) {
			written << line << " " << ( i == -2 ? "qt" : i == -1 ? "P" : std::to_string( ( 37 * i ) % 23 ) ) << "\n" ;
		}
	}

	CsvTable run( TempDir const& directory, std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = { "-data", directory.path( "scaled.gen" ), directory.path( "scaled.sample" ), "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		testing_support::Result const result = testing_support::run_taliven( directory, arguments ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		return testing_support::read_csv_table( testing_support::read_file( directory.path( "out.csv" ) ) ) ;
	}
}

TEST( ProbabilityScale, TheMixtureLikelihoodsTestsDoNotDependOnARowsScale ) {
	for( bool const all_rows: { false, true } ) {
		TempDir directory ;
		write_scaled( directory, [all_rows]( int i ) { return ( all_rows || i % 5 == 0 ) ? ( all_rows ? 0.5 : 0.6 ) : 1.0 ; } ) ;
		for( char const* method: { "score", "ml", "em" } ) {
			for( char const* pheno: { "status", "qt" } ) {
				if( std::string( pheno ) == "qt" && std::string( method ) == "ml" ) {
					continue ;
				}
				for( bool const covariates: { false, true } ) {
					SCOPED_TRACE( std::string( method ) + " " + pheno + ( covariates ? " with covariates" : "" ) + ( all_rows ? ", every row 0.5" : ", every fifth sample 0.6" ) ) ;
					std::vector< std::string > options = { "-method", method, "-pheno", pheno, "-frequentist", "1", "2" } ;
					if( covariates ) {
						options.insert( options.end(), { "-cov_names", "age", "sex" } ) ;
					}
					CsvTable const raw = run( directory, options ) ;
					options.push_back( "-renorm" ) ;
					CsvTable const renormalised = run( directory, options ) ;
					ASSERT_EQ( raw.rows.size(), renormalised.rows.size() ) ;
					ASSERT_GT( raw.rows.size(), 20u ) ;
					int compared = 0 ;
					for( std::size_t r = 0; r < raw.rows.size(); ++r ) {
						for( std::string const column: { "frequentist_add_pvalue", "frequentist_add_beta_1", "frequentist_add_se_1", "frequentist_dom_pvalue", "frequentist_dom_se_1" } ) {
							double const a = number( raw.rows[r].at( column ) ), b = number( renormalised.rows[r].at( column ) ) ;
							SCOPED_TRACE( raw.rows[r].at( "rsid" ) + " " + column ) ;
							ASSERT_EQ( std::isnan( a ), std::isnan( b ) ) ;
							if( !std::isnan( a ) ) {
								// Six digits written; EM stops within its tolerance of
								// the maximum from either start.
								double const limit = ( std::string( method ) == "score" ) ? 2e-5 : 2e-3 ;
								EXPECT_NEAR( a, b, limit * std::max( std::abs( b ), 1e-3 ) ) ;
								++compared ;
							}
						}
						EXPECT_EQ( raw.rows[r].at( "comment" ), renormalised.rows[r].at( "comment" ) ) ;
					}
					EXPECT_GT( compared, 40 ) ;
				}
			}
		}
	}
}

// So must the Bayes factors of the Laplace approximation of the same
// likelihood (ml's fit, score's one step), their estimates and standard
// errors: the null model's information, as its likelihood, weighs each
// sample's genotypes by its probabilities divided by their sum.
TEST( ProbabilityScale, TheMixtureLikelihoodsBayesFactorsDoNotDependOnARowsScale ) {
	for( bool const all_rows: { false, true } ) {
		TempDir directory ;
		write_scaled( directory, [all_rows]( int i ) { return ( all_rows || i % 5 == 0 ) ? ( all_rows ? 0.5 : 0.6 ) : 1.0 ; } ) ;
		for( char const* method: { "ml", "score" } ) {
			for( bool const covariates: { false, true } ) {
				SCOPED_TRACE( std::string( method ) + ( covariates ? " with covariates" : "" ) + ( all_rows ? ", every row 0.5" : ", every fifth sample 0.6" ) ) ;
				std::vector< std::string > options = { "-method", method, "-pheno", "status", "-bayesian", "1", "2" } ;
				if( covariates ) {
					options.insert( options.end(), { "-cov_names", "age", "sex" } ) ;
				}
				CsvTable const raw = run( directory, options ) ;
				options.push_back( "-renorm" ) ;
				CsvTable const renormalised = run( directory, options ) ;
				ASSERT_EQ( raw.rows.size(), renormalised.rows.size() ) ;
				ASSERT_GT( raw.rows.size(), 20u ) ;
				int compared = 0 ;
				for( std::size_t r = 0; r < raw.rows.size(); ++r ) {
					for( std::string const column: { "bayesian_add_log10_bf", "bayesian_add_beta_1", "bayesian_add_se_1", "bayesian_dom_log10_bf", "bayesian_dom_se_1" } ) {
						double const a = number( raw.rows[r].at( column ) ), b = number( renormalised.rows[r].at( column ) ) ;
						SCOPED_TRACE( raw.rows[r].at( "rsid" ) + " " + column ) ;
						ASSERT_EQ( std::isnan( a ), std::isnan( b ) ) ;
						if( !std::isnan( a ) ) {
							// Six digits written; ml's fit stops within its
							// tolerance from either start.
							double const limit = ( std::string( method ) == "score" ) ? 2e-5 : 2e-3 ;
							EXPECT_NEAR( a, b, limit * std::max( std::abs( b ), 1e-2 ) ) ;
							++compared ;
						}
					}
				}
				EXPECT_GT( compared, 40 ) ;
			}
		}
	}
}

// Rows summing to 0.9-1.02 beside the singular-value limit: u1's expected
// coding on the probabilities divided by their sum is clear of it (1.06) but
// was below it as written (0.96), so ml, em and score refused what expected
// and ml with -renorm fit; u2 is the mirror image (0.99 divided, 1.01 as
// written) and is refused under every method; u3 is an ordinary imputed
// variant. Each method gives one verdict with or without -renorm, that of
// expected, and ml's fit is scipy's maximum of the mixture likelihood.
TEST( ProbabilityScale, TheDesignCheckReadsTheProbabilitiesAsTheFitsDo ) {
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( sums + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 6u ) ;
	std::string const singular = "frequentist_add:model_not_fit:design_matrix_singular_value_below_limit" ;
	for( bool const with_age: { false, true } ) {
		for( char const* method: { "expected", "ml", "em", "score" } ) {
			for( bool const renorm: { false, true } ) {
				SCOPED_TRACE( std::string( method ) + ( with_age ? " with age" : "" ) + ( renorm ? " -renorm" : "" ) ) ;
				std::vector< std::string > arguments = {
					"-data", sums + "sums.gen", sums + "sums.sample", "-pheno", "cc", "-frequentist", "1", "-method", method, "-tolerance", "1e-8"
				} ;
				if( with_age ) {
					arguments.insert( arguments.end(), { "-cov_names", "age" } ) ;
				}
				if( renorm ) {
					arguments.push_back( "-renorm" ) ;
				}
				testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
				ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
				ASSERT_EQ( r.table.rows.size(), 3u ) ;
				for( CsvTable::Row const& e: expected.rows ) {
					if( e.at( "covariates" ) != ( with_age ? "age" : "none" ) ) {
						continue ;
					}
					std::string const rsid = e.at( "rsid" ) ;
					SCOPED_TRACE( rsid ) ;
					CsvTable::Row const& row = r.row( rsid ) ;
					// The reference's singular values sit on the sides of the
					// limit the variants were made for.
					bool const clear = number( e.at( "singular_value" ) ) >= 1.0 ;
					ASSERT_EQ( clear, rsid != "u2" ) ;
					ASSERT_EQ( number( e.at( "singular_value_as_written" ) ) >= 1.0, rsid != "u1" ) ;
					if( !clear ) {
						EXPECT_EQ( row.at( "comment" ), singular ) ;
						EXPECT_EQ( row.at( "frequentist_add_pvalue" ), "NA" ) ;
						continue ;
					}
					EXPECT_NE( row.at( "comment" ), singular ) ;
					double const pvalue = number( row.at( "frequentist_add_pvalue" ) ) ;
					std::string const m = method ;
					if( m == "expected" ) {
						EXPECT_NEAR( pvalue, number( e.at( "expected_pvalue" ) ), 1e-5 * pvalue ) ;
					} else if( m == "score" ) {
						// A test at the null, near the likelihood-ratio test here.
						EXPECT_NEAR( pvalue, number( e.at( "ml_pvalue" ) ), 0.02 * pvalue ) ;
					} else {
						// Six digits written; em stops within its tolerance.
						double const reference = number( e.at( "ml_pvalue" ) ) ;
						EXPECT_NEAR( pvalue, reference, ( m == "ml" ? 1e-5 : 1e-3 ) * reference ) ;
						double const beta = number( e.at( "ml_beta" ) ), se = number( e.at( "ml_se" ) ) ;
						EXPECT_NEAR( number( row.at( "frequentist_add_beta_1" ) ), beta, ( m == "ml" ? 1e-4 : 1e-2 ) * std::abs( beta ) ) ;
						if( m == "ml" ) {
							EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, 1e-4 * se ) ;
						}
					}
				}
			}
		}
	}
}
