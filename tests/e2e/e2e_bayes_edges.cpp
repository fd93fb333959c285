// Bayes factors of a case/control phenotype whose posterior is far from
// normal (tests/e2e/data/bayes_edges, made with
// tests/reference/make_bayes_edges_reference.py, which finds the posterior's
// modes with scipy from many starts and integrates it on a grid): a variant
// whose carriers are all cases, and Student t priors whose posterior has a
// peak near the prior's centre and another on the likelihood's side. The
// fits climb without ever lowering the log posterior and report the higher
// mode; the fits there used to run off (beta -5.6e6, no Bayes factor and no
// reason) or stop at the lower peak.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/bayes_edges/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	testing_support::CsvRun run( std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = {
			"-data", data + "edges.gen", data + "edges.sample", "-pheno", "cc", "-bayesian", "1"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}
}

TEST( BayesEdges, TheBayesFactorIsLaplacesAtTheHighestMode ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 16u ) ;
	struct Prior {
		char const* name ;
		std::vector< std::string > options ;
	} const priors[] = {
		{ "t3_0.2", { "-t_prior" } },
		{ "t1_0.3_0.5", { "-t_prior", "-t_df", "1", "-prior_add", "0", "1", "0.3", "0.5" } },
		{ "t3_0.05", { "-t_prior", "-prior_add", "0", "1", "0", "0.05" } },
		{ "normal_0.2", {} },
	} ;
	int two_peaked = 0 ;
	for( Prior const& prior: priors ) {
		for( char const* method: { "expected", "ml" } ) {
			SCOPED_TRACE( std::string( prior.name ) + " " + method ) ;
			std::vector< std::string > options = prior.options ;
			options.insert( options.end(), { "-method", method } ) ;
			testing_support::CsvRun const r = run( options ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			for( CsvTable::Row const& e: expected.rows ) {
				// The fit of known genotypes takes the expected count of the
				// uncertain ones, not the mixture the reference integrates.
				if( e.at( "prior" ) != prior.name || ( e.at( "rsid" ) == "rs_imp" && std::string( method ) == "expected" ) ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				// The fits stop where the log posterior changes by less than
				// 0.001 in a step.
				EXPECT_NEAR( number( row.at( "bayesian_add_log10_bf" ) ), number( e.at( "laplace" ) ), 2e-3 ) ;
				EXPECT_NEAR( number( row.at( "bayesian_add_beta_1" ) ), number( e.at( "mode_beta" ) ), 0.01 ) ;
				two_peaked += std::isnan( number( e.at( "other_beta" ) ) ) ? 0 : 1 ;
			}
		}
	}
	// The table has posteriors with two peaks, the higher at either side.
	EXPECT_GE( two_peaked, 2 ) ;
}

// -method newml: a level of a discrete covariate whose 50 samples are all
// cases. Its coefficient runs away while the log posterior has long settled,
// and the Laplace determinant followed it: every Bayes factor moved with
// -tolerance (about 0.4 log10 units higher at the default than at 1e-10).
// The fit now goes on to the mode the coefficient's prior gives it, where
// nothing moves any more: the same Bayes factors whatever the tolerance.
TEST( BayesEdges, ANewmlBayesFactorDoesNotFollowTheTolerance ) {
	std::vector< std::string > const lines = testing_support::data_lines( TALIVEN_SOURCE_DIR "/example/example.sample" ) ;
	std::string samples ;
	int separated = 0 ;
	for( std::size_t i = 0; i < lines.size(); ++i ) {
		std::string const& line = lines[i] ;
		std::string level ;
		if( i == 0 ) {
			level = "grp" ;
		} else if( i == 1 ) {
			level = "D" ;
		} else if( separated < 50 && line.substr( line.size() - 2 ) == " 1" ) {
			level = "x" ;
			++separated ;
		} else {
			level = ( i % 2 ) ? "a" : "b" ;
		}
		samples += line + " " + level + "\n" ;
	}
	ASSERT_EQ( separated, 50 ) ;
	TempDir directory ;
	directory.write( "grp.sample", samples ) ;
	std::vector< testing_support::CsvRun > results ;
	for( char const* tolerance: { "", "1e-6", "1e-10" } ) {
		SCOPED_TRACE( tolerance ) ;
		std::vector< std::string > arguments = {
			"-data", TALIVEN_SOURCE_DIR "/example/example_01.gen", directory.path( "grp.sample" ), "-pheno", "status", "-cov_names", "grp",
			"-method", "newml", "-bayesian", "1", "-prior_sd", "1", "0.2"
		} ;
		if( *tolerance ) {
			arguments.insert( arguments.end(), { "-tolerance", tolerance } ) ;
		}
		results.push_back( testing_support::run_taliven_to_csv( arguments ) ) ;
		ASSERT_EQ( results.back().result.status, 0 ) << results.back().result.out << results.back().result.err ;
		ASSERT_EQ( results.back().table.rows.size(), results.front().table.rows.size() ) ;
	}
	ASSERT_GE( results.front().table.rows.size(), 20u ) ;
	for( std::size_t r = 0; r < results.front().table.rows.size(); ++r ) {
		CsvTable::Row const& first = results.front().table.rows[r] ;
		SCOPED_TRACE( first.at( "rsid" ) ) ;
		EXPECT_EQ( first.at( "comment" ), "NA" ) ;
		for( std::size_t t = 1; t < results.size(); ++t ) {
			EXPECT_EQ( results[t].table.rows[r].at( "bayesian_add_log10_bf" ), first.at( "bayesian_add_log10_bf" ) ) ;
			EXPECT_EQ( results[t].table.rows[r].at( "bayesian_add_ll" ), first.at( "bayesian_add_ll" ) ) ;
		}
	}
}

// Where the climbs end and which mode they report (tests/e2e/data/bayes_modes,
// made with tests/reference/make_bayes_modes_reference.py: scipy's modes and
// Laplace's approximation there with the exact Hessian). The general model
// under -t_prior of variants whose BB carriers are all cases has two modes
// (the additive effect large and the heterozygote's deviation near 0, or
// the other way round): every method reports the higher (before, expected
// and threshold reported the lower on g1-g3, ml on g4-g5, 0.3-2.2 nats
// lower, and ml failed on g2). Modes far out on a flat likelihood (12
// carriers all cases, a complete separation): the climbs end at the mode,
// not where a step first changed the log posterior by 0.001 (4.43736 for
// 4.43742, 117.392 for 117.394, 1.55388 for 1.55393 before).
TEST( BayesEdges, TheClimbsEndAtTheHighestMode ) {
	std::string const modes = TALIVEN_SOURCE_DIR "/tests/e2e/data/bayes_modes/" ;
	CsvTable const expected = read_csv_table( read_file( modes + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 11u ) ;
	struct Run {
		char const* fixture ;
		char const* prior ;
		std::vector< std::string > options ;
	} ;
	std::vector< Run > const runs = {
		{ "gen", "t", { "-bayesian", "4", "-t_prior" } },
		{ "edge", "normal100", { "-bayesian", "1", "-prior_add", "0", "1", "0", "100" } },
		{ "edge", "t", { "-bayesian", "1", "-t_prior" } },
	} ;
	for( Run const& run: runs ) {
		for( std::string const method: { "expected", "threshold", "ml", "score" } ) {
			bool const gen = std::string( run.fixture ) == "gen" ;
			if( !gen && method == "score" ) {
				continue ;
			}
			SCOPED_TRACE( std::string( run.fixture ) + " " + run.prior + " " + method ) ;
			std::vector< std::string > arguments = {
				"-data", modes + run.fixture + ".gen", modes + run.fixture + ".sample", "-pheno", "cc", "-method", method
			} ;
			arguments.insert( arguments.end(), run.options.begin(), run.options.end() ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			std::string const prefix = gen ? "bayesian_gen" : "bayesian_add" ;
			for( CsvTable::Row const& e: expected.rows ) {
				if( e.at( "fixture" ) != run.fixture || e.at( "prior" ) != run.prior ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				// ml's 10 iterations do not reach a mode at beta 26.
				if( method == "ml" && rsid == "sep" && std::string( run.prior ) == "normal100" ) {
					continue ;
				}
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				double const bf = number( e.at( "log10_bf" ) ) ;
				// Six significant digits printed.
				EXPECT_NEAR( number( row.at( prefix + "_log10_bf" ) ), bf, std::max( 2e-5, 6e-6 * std::abs( bf ) ) ) ;
				for( int j = 1; j <= ( gen ? 2 : 1 ); ++j ) {
					std::string const column = "_beta_" + std::to_string( j ) ;
					double const beta = number( e.at( "beta_" + std::to_string( j ) ) ) ;
					EXPECT_NEAR( number( row.at( prefix + column ) ), beta, 1e-4 * ( 1.0 + std::abs( beta ) ) ) << column ;
				}
			}
		}
	}
}
