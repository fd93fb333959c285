// The continuous-phenotype tests with covariates, end to end, on the data of
// core/tests/reference/continuous_covariates (made, with its reference.tsv,
// by make_continuous_covariates_reference.py beside it with statsmodels and
// scipy): every method adjusts the genetic columns for the covariates, the
// EM fit reaches the maximum of the missing-data likelihood or says that it
// did not, and genetic columns that a covariate makes up are a singular
// design under every method.

#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_frequentist_cases.hpp"

using testing_support::run_taliven ;

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/core/tests/reference/continuous_covariates/" ;
	typedef std::map< std::string, std::string > Row ;

	struct Reference {
		double value ;
		std::vector< double > betas ;
		std::vector< double > ses ;
	} ;

	// By "rsid covariates method model".
	std::map< std::string, Reference > read_reference() {
		std::map< std::string, Reference > result ;
		for( std::string const& line: testing_support::data_lines( data + "reference.tsv" ) ) {
			std::vector< std::string > const f = testing_support::split( line, '\t' ) ;
			Reference r ;
			r.value = std::stod( f.at( 4 ) ) ;
			for( std::size_t i = 5; i + 1 < f.size(); i += 2 ) {
				r.betas.push_back( std::stod( f[i] ) ) ;
				r.ses.push_back( std::stod( f[ i + 1 ] ) ) ;
			}
			result[ f[0] + " " + f[1] + " " + f[2] + " " + f[3] ] = r ;
		}
		return result ;
	}

	// The rows of a run on the fixture, by rsid.
	std::map< std::string, Row > run( TempDir const& directory, std::vector< std::string > arguments ) {
		std::vector< std::string > all = { "-data", data + "genotypes.gen", data + "samples.sample", "-use_raw_phenotypes", "-o", "out.csv" } ;
		all.insert( all.end(), arguments.begin(), arguments.end() ) ;
		auto const result = run_taliven( directory, all ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		std::map< std::string, Row > rows ;
		for( Row const& row: e2e::read_results_rows( directory.path( "out.csv" ) ).rows ) {
			rows[ row.at( "rsid" ) ] = row ;
		}
		return rows ;
	}

	double relative( double a, double b ) {
		return std::fabs( a - b ) / std::max( std::fabs( b ), 1e-300 ) ;
	}

	// The row's values of a model ("add", "gen") of a kind ("frequentist",
	// "bayesian") against the reference, each within `tolerance` (relative).
	void expect_values( Row const& row, std::string const& column, Reference const& expected, double tolerance ) {
		std::string const statistic = column.find( "bayesian" ) == 0 ? "_log10_bf" : "_pvalue" ;
		EXPECT_LT( relative( e2e::number( row.at( column + statistic ) ), expected.value ), tolerance ) << column << statistic << " " << row.at( column + statistic ) << " vs " << expected.value ;
		for( std::size_t j = 0; j < expected.betas.size(); ++j ) {
			std::string const b = column + "_beta_" + std::to_string( j + 1 ) ;
			std::string const s = column + "_se_" + std::to_string( j + 1 ) ;
			EXPECT_LT( relative( e2e::number( row.at( b ) ), expected.betas[j] ), tolerance ) << b << " " << row.at( b ) << " vs " << expected.betas[j] ;
			EXPECT_LT( relative( e2e::number( row.at( s ) ), expected.ses[j] ), tolerance ) << s << " " << row.at( s ) << " vs " << expected.ses[j] ;
		}
	}

	std::vector< std::string > covariate_options( std::string const& covariates ) {
		if( covariates == "none" ) {
			return {} ;
		}
		return { "-cov_names", covariates } ;
	}

	std::vector< std::string > const bayesian_priors = {
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.02", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "0.02", "-prior_qt_a", "2", "-prior_qt_b", "2"
	} ;
}

TEST( ContinuousCovariates, EveryMethodReachesTheAdjustedLeastSquaresOnHardCalls ) {
	// rscorr's genotype is correlated with pc (r about 0.7); rsorth's is
	// uncorrelated with orth, where adjusting the genetic columns changes
	// nothing but rounding. The files keep six significant digits.
	std::map< std::string, Reference > const reference = read_reference() ;
	struct Case { char const* rsid ; char const* covariates ; } const cases[] = {
		{ "rscorr", "pc" }, { "rscorr", "none" }, { "rsorth", "orth" }
	} ;
	for( auto const& c: cases ) {
		for( std::string const method: { "expected", "em", "score" } ) {
			SCOPED_TRACE( std::string( c.rsid ) + " " + c.covariates + " " + method ) ;
			TempDir directory ;
			std::vector< std::string > arguments = { "-pheno", "qt", "-method", method, "-frequentist", "1", "4" } ;
			if( method == "expected" ) {
				arguments.insert( arguments.end(), { "-bayesian", "1" } ) ;
				arguments.insert( arguments.end(), bayesian_priors.begin(), bayesian_priors.end() ) ;
			}
			for( std::string const& option: covariate_options( c.covariates ) ) {
				arguments.push_back( option ) ;
			}
			auto const rows = run( directory, arguments ) ;
			ASSERT_EQ( rows.count( c.rsid ), 1u ) ;
			Row const& row = rows.at( c.rsid ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			std::string const key = std::string( c.rsid ) + " " + c.covariates + " " + method + " " ;
			expect_values( row, "frequentist_add", reference.at( key + "1" ), 2e-5 ) ;
			expect_values( row, "frequentist_gen", reference.at( key + "4" ), 2e-5 ) ;
			if( method == "expected" ) {
				expect_values( row, "bayesian_add", reference.at( std::string( c.rsid ) + " " + c.covariates + " bayes 1" ), 2e-5 ) ;
			}
		}
	}
}

TEST( ContinuousCovariates, TheEMFitReachesTheMaximumOfTheMissingDataLikelihood ) {
	// rsimp keeps most of its information, rsslow little: EM alone stops
	// at its default limit of 10 iterations far from rsslow's maximum, and
	// Newton's steps take the fit there.
	std::map< std::string, Reference > const reference = read_reference() ;
	for( std::string const covariates: { "pc", "none" } ) {
		SCOPED_TRACE( covariates ) ;
		TempDir directory ;
		std::vector< std::string > arguments = { "-pheno", "qt", "-method", "em", "-frequentist", "1", "4" } ;
		for( std::string const& option: covariate_options( covariates ) ) {
			arguments.push_back( option ) ;
		}
		auto const rows = run( directory, arguments ) ;
		for( std::string const rsid: { "rsimp", "rsslow" } ) {
			SCOPED_TRACE( rsid ) ;
			Row const& row = rows.at( rsid ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			// The default tolerance stops the fit within about 0.001 of
			// the maximal log-likelihood.
			expect_values( row, "frequentist_add", reference.at( rsid + " " + covariates + " em 1" ), 2e-3 ) ;
			expect_values( row, "frequentist_gen", reference.at( rsid + " " + covariates + " em 4" ), 2e-3 ) ;
		}
	}
}

TEST( ContinuousCovariates, AFitThatRunsOutOfIterationsIsNotAResult ) {
	// One EM step and one Newton step leave rsslow far from the tolerance:
	// no values, and the comment says why, under em and under the score
	// test's fall-back to it.
	struct Case { std::vector< std::string > arguments ; std::string comment ; } const cases[] = {
		{ { "-method", "em" }, "frequentist_add:model_not_fit:failed_to_converge" },
		{ { "-method", "em", "-cov_names", "pc" }, "frequentist_add:model_not_fit:failed_to_converge" },
		{ { "-method", "score", "-info_limit", "0.99" }, "frequentist_add:fell_back_to_em_algorithm;frequentist_add:model_not_fit:failed_to_converge" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( testing_support::join( c.arguments, " " ) ) ;
		TempDir directory ;
		std::vector< std::string > arguments = { "-pheno", "qt", "-frequentist", "1", "-max_iterations", "1", "-tolerance", "1e-8" } ;
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		Row const row = run( directory, arguments ).at( "rsslow" ) ;
		EXPECT_EQ( row.at( "comment" ), c.comment ) ;
		for( char const* column: { "frequentist_add_pvalue", "frequentist_add_beta_1", "frequentist_add_se_1", "frequentist_add_info" } ) {
			EXPECT_EQ( row.at( column ), "NA" ) << column ;
		}
	}
}

TEST( ContinuousCovariates, AGenotypeThatACovariateEqualsIsASingularDesign ) {
	// dose is rsdup's genotype: no method can tell their effects apart.
	// The likelihood-ratio tests all say so by the singular values of what
	// dose leaves of the (hard-called) genotype.
	std::string const singular = "frequentist_add:model_not_fit:design_matrix_singular_value_below_limit" ;
	struct Case { char const* phenotype ; char const* method ; char const* model ; std::string comment ; } const cases[] = {
		{ "qt", "expected", "-frequentist", singular },
		{ "qt", "em", "-frequentist", singular },
		{ "qt", "score", "-frequentist", "frequentist_add:model_not_fit:matrix_error" },
		{ "cc", "threshold", "-frequentist", singular },
		{ "cc", "ml", "-frequentist", singular },
		{ "cc", "em", "-frequentist", singular },
		{ "cc", "score", "-frequentist", "frequentist_add:model_not_fit:matrix_error" },
		{ "qt", "expected", "-bayesian", "bayesian_add:model_not_fit:matrix_error" },
		{ "cc", "expected", "-bayesian", "bayesian_add:model_not_fit:design_matrix_determinant_below_limit" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + " " + c.method + " " + c.model ) ;
		TempDir directory ;
		std::vector< std::string > arguments = { "-pheno", c.phenotype, "-method", c.method, c.model, "1", "-cov_names", "dose" } ;
		if( std::string( c.model ) == "-bayesian" ) {
			arguments.insert( arguments.end(), bayesian_priors.begin(), bayesian_priors.end() ) ;
		}
		Row const row = run( directory, arguments ).at( "rsdup" ) ;
		EXPECT_EQ( row.at( "comment" ), c.comment ) ;
		std::string const prefix = ( std::string( c.model ) == "-bayesian" ) ? "bayesian_add" : "frequentist_add" ;
		std::string const statistic = ( std::string( c.model ) == "-bayesian" ) ? "_log10_bf" : "_pvalue" ;
		for( std::string const& column: { prefix + statistic, prefix + "_beta_1", prefix + "_se_1" } ) {
			EXPECT_EQ( row.at( column ), "NA" ) << column ;
		}
	}
}

TEST( ContinuousCovariates, MultiplePhenotypesTakeTheGeneticColumnsGivenTheCovariates ) {
	// A second continuous phenotype (qt2, the orth column) beside qt: a
	// covariate equal to rsdup's genotype leaves its model singular, the
	// other variants' models stand.
	std::string samples ;
	int line = 0 ;
	for( std::string const& text: testing_support::split( testing_support::read_file( data + "samples.sample" ), '\n' ) ) {
		if( text.empty() ) {
			continue ;
		}
		std::vector< std::string > const f = testing_support::split( text, ' ' ) ;
		std::string const extra = ( line == 0 ) ? "qt2" : ( line == 1 ? "P" : f.at( 6 ) ) ;
		samples += text + " " + extra + "\n" ;
		++line ;
	}
	std::vector< std::string > const priors = {
		"-prior_qt_mean_b", "0", "-prior_qt_mean_q", "0", "-prior_qt_V_b", "0.04", "-prior_qt_V_q", "0.04", "-prior_mqt_c", "3", "-prior_mqt_Q", "1"
	} ;
	TempDir directory ;
	directory.write( "two.sample", samples ) ;
	std::vector< std::string > arguments = {
		"-data", data + "genotypes.gen", "two.sample", "-mpheno", "qt", "qt2", "-bayesian", "1", "-method", "expected", "-cov_names", "dose", "-o", "out.csv"
	} ;
	arguments.insert( arguments.end(), priors.begin(), priors.end() ) ;
	auto const result = run_taliven( directory, arguments ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::map< std::string, Row > rows ;
	for( Row const& row: e2e::read_results_rows( directory.path( "out.csv" ) ).rows ) {
		rows[ row.at( "rsid" ) ] = row ;
	}
	ASSERT_EQ( rows.count( "rsdup" ), 1u ) ;
	EXPECT_EQ( rows.at( "rsdup" ).at( "comment" ), "bayesian_add:model_not_fit:matrix_error" ) ;
	EXPECT_EQ( rows.at( "rsdup" ).at( "bayesian_add_log10_bf" ), "NA" ) ;
	for( std::string const rsid: { "rscorr", "rsorth", "rsimp", "rsslow" } ) {
		EXPECT_EQ( rows.at( rsid ).at( "comment" ), "NA" ) << rsid ;
		EXPECT_NE( rows.at( rsid ).at( "bayesian_add_log10_bf" ), "NA" ) << rsid ;
	}
}
