// Runs of -method ml, -method em and -method newml on uncertain genotypes
// whose likelihood (a mixture over each sample's genotypes) has no finite
// maximum although the rows of the genotypes the samples may have are not
// separated (tests/e2e/data/mixture, made with
// tests/reference/make_mixture_reference.py, which fits that likelihood
// directly with scipy and shows its profile rising without bound): every
// certain carrier is a control and the one case that may carry does so with
// a small probability, or the mirror image. The fits run away while the
// likelihood still rises; they are named, without estimates, and keep the
// likelihood-ratio p-value of the limit. A variant whose possible carrier
// makes the maximum finite, far out, and an ordinary one keep their
// estimates.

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

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/mixture/" ;

	typedef testing_support::CsvRun Outcome ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	Outcome run( std::vector< std::string > const& options, std::string const& fixture = "mix" ) {
		std::vector< std::string > arguments = { "-data", data + fixture + ".gen", data + fixture + ".sample", "-pheno", "cc", "-frequentist", "1" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	std::string const no_finite_maximum = "frequentist_add:model_not_fit:no_finite_maximum" ;
}

// By default the fits stop once a step changes the log-likelihood by less
// than 0.001; with -tolerance 1e-10 they run on, the runaway ones to a
// larger effect and the others to the maximum, where beta and se are
// scipy's.
TEST( MixtureLikelihood, AFitWithoutAFiniteMaximumIsNamedAndKeepsTheLimitingTest ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 10u ) ;
	for( char const* method: { "ml", "em" } ) {
		for( bool const with_age: { false, true } ) {
			for( bool const tight: { false, true } ) {
				SCOPED_TRACE( std::string( method ) + ( with_age ? " with age" : "" ) + ( tight ? ", -tolerance 1e-10" : "" ) ) ;
				std::vector< std::string > options = { "-method", method } ;
				if( with_age ) {
					options.insert( options.end(), { "-cov_names", "age" } ) ;
				}
				if( tight ) {
					options.insert( options.end(), { "-tolerance", "1e-10", "-max_iterations", "1000" } ) ;
				}
				Outcome const r = run( options ) ;
				ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
				ASSERT_EQ( r.table.rows.size(), 5u ) ;
				for( CsvTable::Row const& e: expected.rows ) {
					if( e.at( "covariates" ) != ( with_age ? "age" : "none" ) ) {
						continue ;
					}
					std::string const rsid = e.at( "rsid" ) ;
					SCOPED_TRACE( rsid ) ;
					CsvTable::Row const& row = r.row( rsid ) ;
					double const pvalue = number( row.at( "frequentist_add_pvalue" ) ) ;
					double const reference = number( e.at( "lrt_pvalue" ) ) ;
					bool const finite = e.at( "finite_maximum" ) == "1" ;
					// Six digits written. The limit is reached whatever the
					// tolerance; a finite maximum by default only nearly (em
					// creeps: 2e-3 of the p-value of v4, whose maximum is far
					// out and flat).
					EXPECT_NEAR( pvalue, reference, ( finite && !tight ? 3e-3 : 1e-5 ) * reference ) ;
					if( !finite ) {
						EXPECT_EQ( row.at( "comment" ), no_finite_maximum ) ;
						EXPECT_EQ( row.at( "frequentist_add_beta_1" ), "NA" ) ;
						EXPECT_EQ( row.at( "frequentist_add_se_1" ), "NA" ) ;
						EXPECT_EQ( row.at( "frequentist_add_info" ), "NA" ) ;
					} else {
						EXPECT_EQ( row.at( "comment" ), "NA" ) ;
						double const beta = number( e.at( "beta" ) ), se = number( e.at( "se" ) ) ;
						if( tight ) {
							EXPECT_NEAR( number( row.at( "frequentist_add_beta_1" ) ), beta, 1e-3 * std::abs( beta ) ) ;
							EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, 1e-3 * se ) ;
						} else {
							EXPECT_LT( std::abs( number( row.at( "frequentist_add_beta_1" ) ) - beta ), 0.5 * se ) ;
						}
						EXPECT_NE( row.at( "frequentist_add_info" ), "NA" ) ;
					}
				}
			}
		}
	}
}

// A fit stopped at its iteration limit while running away is named too, its
// p-value, not yet the limit's, NA; with too few iterations for the effect
// to have run away it is what it was, unconverged. (em's steps, doubled
// while they keep going one way, run away in fewer iterations than ml's.)
TEST( MixtureLikelihood, AFitRunningAwayAtItsIterationLimitIsNamedWithoutPValue ) {
	struct Limits {
		char const* method ;
		char const* running ;
		char const* early ;
	} ;
	for( Limits const& limits: { Limits{ "ml", "6", "2" }, Limits{ "em", "2", "1" } } ) {
		char const* const method = limits.method ;
		SCOPED_TRACE( method ) ;
		Outcome const limited = run( { "-method", method, "-max_iterations", limits.running, "-snpid", "SNP_v1", "SNP_v2", "SNP_v3" } ) ;
		ASSERT_EQ( limited.result.status, 0 ) << limited.result.out << limited.result.err ;
		ASSERT_EQ( limited.table.rows.size(), 3u ) ;
		for( CsvTable::Row const& row: limited.table.rows ) {
			SCOPED_TRACE( row.at( "rsid" ) ) ;
			EXPECT_EQ( row.at( "comment" ), no_finite_maximum ) ;
			EXPECT_EQ( row.at( "frequentist_add_pvalue" ), "NA" ) ;
			EXPECT_EQ( row.at( "frequentist_add_beta_1" ), "NA" ) ;
		}
		Outcome const early = run( { "-method", method, "-max_iterations", limits.early, "-snpid", "SNP_v1" } ) ;
		ASSERT_EQ( early.result.status, 0 ) << early.result.out << early.result.err ;
		EXPECT_EQ( early.row( "v1" ).at( "comment" ), "frequentist_add:model_not_fit:failed_to_converge" ) ;
	}
}

// The rarer variants (rare.gen: ten certain carriers among 300 samples, as
// few as newml's -minimum_predictor_count lets it test) under every method
// that fits the mixture likelihood: newml names the fits that run away as
// ml and em do, without estimates, standard errors or Wald p-values, with
// the likelihood-ratio p-value of the limit whatever the tolerance (by
// default its fit stops at a beta near -9, with -tolerance 1e-8 near -21);
// a far but finite maximum, and an ordinary one, keep their estimates, at
// a tight tolerance scipy's.
TEST( MixtureLikelihood, EveryMethodNamesAFitWithoutAFiniteMaximumOfRareVariants ) {
	CsvTable const expected = read_csv_table( read_file( data + "rare_expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 8u ) ;
	struct Case {
		char const* method ;
		std::vector< std::string > options ;
		bool tight ;
	} ;
	std::vector< Case > const cases = {
		{ "newml", {}, false },
		{ "newml", { "-tolerance", "1e-8" }, true },
		{ "ml", {}, false },
		{ "ml", { "-tolerance", "1e-10", "-max_iterations", "1000" }, true },
		{ "em", { "-tolerance", "1e-10", "-max_iterations", "1000" }, true }
	} ;
	for( Case const& c: cases ) {
		bool const newml = std::string( c.method ) == "newml" ;
		for( bool const with_age: { false, true } ) {
			SCOPED_TRACE( std::string( c.method ) + ( with_age ? " with age" : "" ) + ( c.tight ? ", tight" : "" ) ) ;
			std::vector< std::string > options = { "-method", c.method } ;
			options.insert( options.end(), c.options.begin(), c.options.end() ) ;
			if( with_age ) {
				options.insert( options.end(), { "-cov_names", "age" } ) ;
			}
			Outcome const r = run( options, "rare" ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			ASSERT_EQ( r.table.rows.size(), 4u ) ;
			for( CsvTable::Row const& e: expected.rows ) {
				if( e.at( "covariates" ) != ( with_age ? "age" : "none" ) ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				double const pvalue = number( row.at( newml ? "frequentist_add_lrt_pvalue" : "frequentist_add_pvalue" ) ) ;
				std::string const beta = row.at( newml ? "frequentist_add_beta_1:add/cc=1" : "frequentist_add_beta_1" ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				bool const finite = e.at( "finite_maximum" ) == "1" ;
				// The limit is reached whatever the tolerance; the far
				// maximum, flat, by default only nearly.
				EXPECT_NEAR( pvalue, reference, ( finite && !c.tight ? 3e-3 : 1e-5 ) * reference ) ;
				if( !finite ) {
					EXPECT_EQ( row.at( "comment" ), no_finite_maximum ) ;
					EXPECT_EQ( beta, "NA" ) ;
					EXPECT_EQ( row.at( "frequentist_add_se_1" ), "NA" ) ;
					EXPECT_EQ( row.at( newml ? "frequentist_add_wald_pvalue_1" : "frequentist_add_info" ), "NA" ) ;
				} else {
					EXPECT_EQ( row.at( "comment" ), "NA" ) ;
					double const b = number( e.at( "beta" ) ), se = number( e.at( "se" ) ) ;
					if( c.tight ) {
						EXPECT_NEAR( number( beta ), b, 1e-3 * std::abs( b ) ) ;
						EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, 1e-3 * se ) ;
					} else {
						EXPECT_LT( std::abs( number( beta ) - b ), 0.5 * se ) ;
					}
				}
			}
		}
	}
}
