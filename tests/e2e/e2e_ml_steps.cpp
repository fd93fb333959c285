// Runs of -method ml on rare imputed variants of a low-prevalence phenotype
// (tests/e2e/data/ml_steps, made with tests/reference/make_ml_steps_reference.py,
// which maximises the mixture likelihood directly with scipy). Their maxima
// lie far from the null estimates, where the likelihood is far from
// quadratic: a whole Newton step overshoots to where it is lower, or to where
// it vanishes, and ml's fit must not follow it there. Each is fitted to the
// maximum scipy finds. On two other such variants the score
// test's one-step statistic is far from chi-square (p-values near 1e-6): a
// score p-value that small is confirmed by the EM fit, whose
// likelihood-ratio test is reported.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/ml_steps/" ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	testing_support::CsvRun run( std::vector< std::string > const& options, std::string const& fixture = "steps" ) {
		std::vector< std::string > arguments = {
			"-data", data + fixture + ".gen", data + fixture + ".sample", "-pheno", "cc", "-cov_names", "sex", "site"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}
}

// By default the fit stops once a step changes the log-likelihood by less
// than 0.001, near the maximum; with -tolerance 1e-10 at it.
TEST( MlSteps, AMaximumFarFromTheNullEstimatesIsReachedWithoutLosingLikelihood ) {
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 4u ) ;
	for( bool const tight: { false, true } ) {
		SCOPED_TRACE( tight ? "-tolerance 1e-10" : "default tolerance" ) ;
		std::vector< std::string > options = { "-method", "ml", "-frequentist", "1" } ;
		if( tight ) {
			options.insert( options.end(), { "-tolerance", "1e-10" } ) ;
		}
		testing_support::CsvRun const r = run( options ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		ASSERT_EQ( r.table.rows.size(), 4u ) ;
		for( CsvTable::Row const& e: expected.rows ) {
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = r.row( rsid ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			double const beta = number( e.at( "beta" ) ), se = number( e.at( "se" ) ), pvalue = number( e.at( "pvalue" ) ) ;
			double const limit = tight ? 1e-4 : 1e-3 ;
			EXPECT_NEAR( number( row.at( "frequentist_add_pvalue" ) ), pvalue, limit * pvalue ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_beta_1" ) ), beta, ( tight ? 1e-4 : 1e-2 ) * se ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, ( tight ? 1e-4 : 1e-2 ) * se ) ;
		}
	}
}

// The score test reports the EM fit's likelihood-ratio test, with its
// estimates, where its own p-value is below 1e-4 (under either model; the
// reference is the additive one's). EM stops short of the maximum by
// default: its beta within 5% of a standard error.
TEST( MlSteps, ASmallScorePValueIsConfirmedByTheEMFit ) {
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( data + "score_expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 2u ) ;
	testing_support::CsvRun const r = run( { "-method", "score", "-frequentist", "1", "2" }, "score" ) ;
	ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
	ASSERT_EQ( r.table.rows.size(), 2u ) ;
	for( CsvTable::Row const& e: expected.rows ) {
		std::string const rsid = e.at( "rsid" ) ;
		SCOPED_TRACE( rsid ) ;
		CsvTable::Row const& row = r.row( rsid ) ;
		EXPECT_EQ( row.at( "comment" ), "frequentist_add:fell_back_to_em_algorithm;frequentist_dom:fell_back_to_em_algorithm" ) ;
		double const beta = number( e.at( "beta" ) ), se = number( e.at( "se" ) ), pvalue = number( e.at( "pvalue" ) ) ;
		EXPECT_NEAR( number( row.at( "frequentist_add_pvalue" ) ), pvalue, 1e-3 * pvalue ) ;
		EXPECT_NEAR( number( row.at( "frequentist_add_beta_1" ) ), beta, 0.05 * se ) ;
		EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, 0.05 * se ) ;
		EXPECT_GT( number( row.at( "frequentist_dom_pvalue" ) ), 1e-3 ) ;
	}
}

// With wide priors (-prior_add 0 10 0 5) the posterior mode of a variant whose
// likelihood has no finite maximum (tests/e2e/data/mixture; reference by
// tests/reference/make_bayes_mode_reference.py) lies far from the null: the
// score test's one Newton step does not reach it, and its Laplace
// approximation there was far off (0.388 for 0.711). The Bayes factor is
// then ml's fit's, at the mode, as the comment says; the ordinary variants
// keep the one-step value.
TEST( MlSteps, TheScoreBayesFactorFallsBackToMlsFitWhereOneStepDoesNotReachTheMode ) {
	std::string const mixture = TALIVEN_SOURCE_DIR "/tests/e2e/data/mixture/" ;
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( mixture + "bayes_expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 5u ) ;
	for( std::string const fixture: { "mix", "rare" } ) {
		SCOPED_TRACE( fixture ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", mixture + fixture + ".gen", mixture + fixture + ".sample", "-pheno", "cc", "-method", "score", "-bayesian", "1", "-prior_add", "0", "10", "0", "5"
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		int checked = 0 ;
		for( CsvTable::Row const& e: expected.rows ) {
			if( e.at( "fixture" ) != fixture ) {
				continue ;
			}
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = r.row( rsid ) ;
			EXPECT_EQ( row.at( "comment" ), "bayesian_add:fell_back_to_ml_fit" ) ;
			// ml's fit stops within its tolerance of the mode.
			EXPECT_NEAR( number( row.at( "bayesian_add_log10_bf" ) ), number( e.at( "laplace_log10_bf" ) ), 2e-3 ) ;
			double const se = number( e.at( "se" ) ) ;
			EXPECT_NEAR( number( row.at( "bayesian_add_beta_1" ) ), number( e.at( "beta" ) ), 0.01 * se ) ;
			EXPECT_NEAR( number( row.at( "bayesian_add_se_1" ) ), se, 0.01 * se ) ;
			++checked ;
		}
		EXPECT_GE( checked, 2 ) ;
		CsvTable::Row const& ordinary = r.row( fixture == "mix" ? "v5" : "r4" ) ;
		EXPECT_EQ( ordinary.at( "comment" ), "NA" ) ;
		EXPECT_NE( ordinary.at( "bayesian_add_log10_bf" ), "NA" ) ;
	}
}

// Imputed variants with large effects (tests/e2e/data/ml_climb, made with
// tests/reference/make_ml_climb_reference.py, which maximises the mixture
// likelihood with scipy): near the null estimates their likelihood is flat
// or curves up along the effect, where Newton's direction leads nowhere
// and EM's step, made for the curvature of complete data, falls far short.
// Halved EM steps crawled to the iteration limit (failed_to_converge under
// ml, em and score's em check; before). ml fits each to scipy's maximum
// within the default 10 iterations, to its tolerance. em, whose steps are
// doubled while they keep one way where the likelihood curves as at a
// maximum, fits those whose start is not flat within 1% in p and 0.1 se in
// beta, and score reports em's fit where it falls back to it (rs80: a
// score p-value below 1e-4 confirmed, 1.5e-10); em still runs out of
// iterations on rs100 and rs3.
TEST( MlSteps, FitsWhoseLikelihoodIsFlatAtTheStartReachTheirMaximum ) {
	std::string const climb = TALIVEN_SOURCE_DIR "/tests/e2e/data/ml_climb/" ;
	CsvTable const expected = testing_support::read_csv_table( testing_support::read_file( climb + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 8u ) ;
	for( char const* method: { "ml", "em", "score" } ) {
		for( char const* draw: { "d4", "d5" } ) {
			for( bool const covariates: { false, true } ) {
				SCOPED_TRACE( std::string( method ) + " " + draw + ( covariates ? " with covariates" : "" ) ) ;
				std::vector< std::string > arguments = {
					"-data", climb + draw + ".gen", climb + draw + ".sample", "-pheno", "cc", "-method", method, "-frequentist", "1", "3"
				} ;
				if( covariates ) {
					arguments.insert( arguments.end(), { "-cov_names", "sex", "site", "age" } ) ;
				}
				testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
				ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
				bool const ml = std::string( method ) == "ml" ;
				for( CsvTable::Row const& e: expected.rows ) {
					if( e.at( "draw" ) != draw || ( e.at( "covariates" ) == "four" ) != covariates ) {
						continue ;
					}
					std::string const rsid = e.at( "rsid" ) ;
					if( !ml && ( rsid == "rs3" || rsid == "rs100" ) ) {
						continue ;
					}
					SCOPED_TRACE( rsid ) ;
					CsvTable::Row const& row = r.row( rsid ) ;
					std::string const prefix = "frequentist_" + e.at( "model" ) ;
					EXPECT_EQ( row.at( "comment" ).find( prefix + ":model_not_fit" ), std::string::npos ) << row.at( "comment" ) ;
					double const beta = number( e.at( "beta" ) ), se = number( e.at( "se" ) ), pvalue = number( e.at( "pvalue" ) ) ;
					EXPECT_NEAR( number( row.at( prefix + "_pvalue" ) ), pvalue, ( ml ? 1e-3 : 1e-2 ) * pvalue ) ;
					EXPECT_NEAR( number( row.at( prefix + "_beta_1" ) ), beta, ( ml ? 0.02 : 0.1 ) * se ) ;
				}
			}
		}
	}
}
