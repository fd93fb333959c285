// A separation among the covariates alone (tests/e2e/data/covariate_separation,
// made with tests/reference/make_covariate_separation_reference.py): a site
// level of two samples, both controls, and a level of three whose only case
// has no genotype at one variant. At the likelihood's supremum those samples'
// outcomes have probability 1 whatever the genetic effect, so the test is
// that of the samples the separation leaves: every frequentist method gives
// the run without them, at any -tolerance, while the counts and the Bayesian
// tests keep them.

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_separation/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	CsvRun run( char const* files, std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = {
			"-data", data + files + ".gen", data + files + ".sample", "-pheno", "cc", "-cov_names", "site", "age"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	// The columns of the genetic test: p-values, estimates, standard errors,
	// information measures, log-likelihoods, degrees of freedom and the
	// comment (not the iterations or fit times, which follow the start).
	bool of_the_test( std::string const& column ) {
		if( column == "comment" || column == "null_ll" ) {
			return true ;
		}
		if( column.compare( 0, 12, "frequentist_" ) != 0 && column.compare( 0, 9, "bayesian_" ) != 0 ) {
			return false ;
		}
		for( char const* skipped: { "_iterations", "_fit_time" } ) {
			std::string const ending( skipped ) ;
			if( column.size() >= ending.size() && column.compare( column.size() - ending.size(), ending.size(), ending ) == 0 ) {
				return false ;
			}
		}
		return true ;
	}

	// A run of `files`.gen and .sample on the status phenotype's additive
	// test with the covariates listed.
	CsvRun run_with_covariates( std::string const& files, std::vector< std::string > const& covariates, char const* method ) {
		std::vector< std::string > arguments = {
			"-data", files + ".gen", files + ".sample", "-pheno", "status", "-frequentist", "1", "-method", method, "-cov_names"
		} ;
		arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	// The same text, or numbers within the rounding of the printed digits.
	void expect_same_test( CsvRun const& with, CsvRun const& without, std::string const& rsid ) {
		SCOPED_TRACE( rsid ) ;
		int compared = 0 ;
		for( std::string const& column: with.table.columns ) {
			if( !of_the_test( column ) ) {
				continue ;
			}
			++compared ;
			std::string const a = with.row( rsid ).at( column ), b = without.row( rsid ).at( column ) ;
			if( a == b ) {
				continue ;
			}
			ASSERT_TRUE( a != "NA" && b != "NA" && column != "comment" ) << column << ": " << a << " against " << b ;
			EXPECT_NEAR( number( a ), number( b ), 2e-5 * std::abs( number( b ) ) + 1e-12 ) << column ;
		}
		EXPECT_GE( compared, 2 ) ;
	}
}

// Every frequentist method, at the default tolerance and at 1e-8: the rows
// equal the run without the separated samples (x1 without the three of the
// level its missing genotype leaves all controls too).
TEST( CovariateSeparation, TheTestIsThatOfTheRunWithoutTheSeparatedSamples ) {
	for( char const* method: { "threshold", "expected", "ml", "em", "score", "newml" } ) {
		for( char const* tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( std::string( method ) + " at -tolerance " + tolerance ) ;
			std::vector< std::string > const options = { "-frequentist", "1", "-method", method, "-tolerance", tolerance } ;
			CsvRun const all = run( "cs", options ) ;
			CsvRun const without_pair = run( "cs_a", options ) ;
			CsvRun const without_both = run( "cs_b", options ) ;
			ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
			ASSERT_EQ( without_pair.result.status, 0 ) << without_pair.result.err ;
			ASSERT_EQ( without_both.result.status, 0 ) << without_both.result.err ;
			for( char const* rsid: { "m1", "m2", "h1" } ) {
				expect_same_test( all, without_pair, rsid ) ;
			}
			expect_same_test( all, without_both, "x1" ) ;
			EXPECT_NE( all.log.find( "The covariates alone separate the outcomes of 2 samples" ), std::string::npos ) << all.log ;
			// The counts keep every sample with a genotype.
			EXPECT_EQ( number( all.row( "h1" ).at( "all_total" ) ), 400 ) ;
			EXPECT_EQ( number( without_pair.row( "h1" ).at( "all_total" ) ), 398 ) ;
		}
	}
}

// Against scipy and statsmodels (expected.csv): m1's mixture likelihood
// rises toward a limit (no_finite_maximum, the test at the limit) under ml,
// em and newml; the dosage fits of expected. newml's test compares the two
// models' maxima whatever the tolerance (its null fit, made once, is taken
// to its maximum, and an alternative's statistic to its own): at -tolerance
// 0.01, where a null fit left where its steps stopped would be far enough
// below its maximum to shift every statistic, it still agrees.
TEST( CovariateSeparation, TheTestsAgreeWithTheReferences ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 5u ) ;
	for( char const* method: { "ml", "em", "newml", "expected" } ) {
		bool const newml = std::string( method ) == "newml" ;
		for( char const* tolerance: { "0.001", "1e-8", "0.01" } ) {
			if( std::string( tolerance ) == "0.01" && !newml ) {
				continue ;
			}
			SCOPED_TRACE( std::string( method ) + " at -tolerance " + tolerance ) ;
			bool const mixture = std::string( method ) != "expected" ;
			// ml and em run out of their 10 iterations on the way to m1's
			// limit at 1e-8 (the p-value is then NA, as without the samples).
			CsvRun const r = run( "cs", { "-frequentist", "1", "-method", method, "-tolerance", tolerance, "-max_iterations", "200" } ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.err ;
			std::string const pvalue = ( std::string( method ) == "newml" ) ? "frequentist_add_lrt_pvalue" : "frequentist_add_pvalue" ;
			for( CsvTable::Row const& e: expected.rows ) {
				if( ( e.at( "likelihood" ) == "mixture" ) != mixture ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				// ml's and em's fits stop within the tolerance of their
				// maximum; a limit is reached whatever the tolerance.
				bool const limit = e.at( "no_finite_maximum" ) == "1" ;
				double const allowed = ( limit || std::string( tolerance ) == "1e-8" || !mixture || newml ) ? 1e-5 : 2e-4 ;
				EXPECT_NEAR( number( row.at( pvalue ) ), reference, allowed * reference ) ;
				EXPECT_EQ( row.at( "comment" ), limit ? "frequentist_add:model_not_fit:no_finite_maximum" : "NA" ) ;
			}
		}
	}
}

// The Bayesian tests keep the separated samples (the prior gives the level's
// coefficient a mode): their Bayes factors are the same with and without
// frequentist tests in the run, which leave the samples out.
TEST( CovariateSeparation, BayesianTestsKeepTheSamples ) {
	for( char const* method: { "expected", "ml" } ) {
		SCOPED_TRACE( method ) ;
		CsvRun const alone = run( "cs", { "-bayesian", "1", "-method", method } ) ;
		CsvRun const beside = run( "cs", { "-frequentist", "1", "-bayesian", "1", "-method", method } ) ;
		ASSERT_EQ( alone.result.status, 0 ) << alone.result.err ;
		ASSERT_EQ( beside.result.status, 0 ) << beside.result.err ;
		for( char const* rsid: { "m1", "m2", "h1", "x1" } ) {
			SCOPED_TRACE( rsid ) ;
			for( char const* column: { "bayesian_add_log10_bf", "bayesian_add_beta_1", "bayesian_add_se_1" } ) {
				EXPECT_EQ( beside.row( rsid ).at( column ), alone.row( rsid ).at( column ) ) << column ;
			}
		}
		EXPECT_EQ( alone.log.find( "The covariates alone separate" ), std::string::npos ) ;
	}
}

// A design on which the separation programs once failed in the rows' given
// order and were taken as no separation (tests/e2e/data/separation_rounding,
// made with tests/reference/make_covariate_separation_rounding_reference.py): a grp
// level of two controls and one of one case, which scipy's linear program
// finds separated. Whichever covariates are listed, in whatever order,
// expected and newml leave out those three samples, and their rows are those
// of the run without them.
TEST( CovariateSeparation, EveryCovariateListLeavesOutTheSameSamples ) {
	std::string const rounding = TALIVEN_SOURCE_DIR "/tests/e2e/data/separation_rounding/" ;
	auto const run_on = [&rounding]( char const* files, std::vector< std::string > const& covariates, char const* method ) {
		return run_with_covariates( rounding + files, covariates, method ) ;
	} ;
	std::vector< std::vector< std::string > > const lists = {
		{ "age", "sex", "grp", "site" }, { "site", "grp", "sex", "age" }, { "age", "grp", "site" }, { "sex", "grp", "site" }
	} ;
	for( std::vector< std::string > const& covariates: lists ) {
		for( char const* method: { "expected", "newml" } ) {
			SCOPED_TRACE( std::string( method ) + " with " + covariates.front() + " .. " + covariates.back() + " (" + std::to_string( covariates.size() ) + ")" ) ;
			CsvRun const all = run_on( "rounding", covariates, method ) ;
			CsvRun const without = run_on( "rounding_b", covariates, method ) ;
			ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
			ASSERT_EQ( without.result.status, 0 ) << without.result.err ;
			EXPECT_NE( all.log.find( "The covariates alone separate the outcomes of 3 samples" ), std::string::npos ) << all.log ;
			EXPECT_EQ( without.log.find( "The covariates alone separate" ), std::string::npos ) ;
			for( char const* rsid: { "rs0", "rs1", "rs2" } ) {
				expect_same_test( all, without, rsid ) ;
			}
		}
	}
}

// Covariates of scales 1e-4 to 1e4, one a copy of another plus noise of 1e-3
// of its size, one a linear combination of two others (left out), one
// constant but for six samples, rare levels of one outcome
// (tests/e2e/data/covariate_order, made with
// tests/reference/make_covariate_order_reference.py, where scipy's linear
// program finds 15 samples separated): listed, reversed or shuffled, the
// covariates leave out those 15 under every method, each method's rows are
// the same in every order, and expected's and ml's are those of the run
// without the 15.
TEST( CovariateSeparation, TheCovariatesOrderMovesNoCount ) {
	std::string const directory = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_order/" ;
	auto const run_on = [&directory]( char const* files, std::vector< std::string > const& covariates, char const* method ) {
		return run_with_covariates( directory + files, covariates, method ) ;
	} ;
	std::vector< std::vector< std::string > > const orders = {
		{ "x1", "x2", "x3", "x4", "x5", "k6", "k3" }, { "k3", "k6", "x5", "x4", "x3", "x2", "x1" }, { "x4", "k6", "x2", "x5", "k3", "x1", "x3" }
	} ;
	for( char const* method: { "expected", "ml", "newml" } ) {
		CsvRun const without = run_on( "order_b", orders.front(), method ) ;
		ASSERT_EQ( without.result.status, 0 ) << without.result.err ;
		std::vector< CsvRun > runs ;
		for( std::vector< std::string > const& covariates: orders ) {
			SCOPED_TRACE( std::string( method ) + " with " + covariates.front() + " .. " + covariates.back() ) ;
			runs.push_back( run_on( "order", covariates, method ) ) ;
			CsvRun const& all = runs.back() ;
			ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
			EXPECT_NE( all.log.find( "The covariates alone separate the outcomes of 15 samples" ), std::string::npos ) << all.log ;
			for( char const* rsid: { "rs0", "rs1", "rs2" } ) {
				if( std::string( method ) != "newml" ) {
					expect_same_test( all, without, rsid ) ;
				}
				for( std::string const& column: all.table.columns ) {
					if( column.find( "_fit_time" ) != std::string::npos ) {
						continue ;
					}
					EXPECT_EQ( all.row( rsid ).at( column ), runs.front().row( rsid ).at( column ) ) << rsid << " " << column ;
				}
			}
		}
	}
}

// x1's missing genotype (the case of `trio`, sample s224) moved to the first
// and to the last sample of the files: the samples a variant leaves out are
// found at either end of the run's samples as in their middle, and newml's
// test of x1 is still that of the run without `pair` and `trio`.
TEST( CovariateSeparation, AMissingGenotypeAtEitherEndOfTheSamplesIsLeftOut ) {
	auto const lines = []( std::string const& text ) {
		std::vector< std::string > result ;
		std::istringstream in( text ) ;
		for( std::string line; std::getline( in, line ); ) {
			result.push_back( line ) ;
		}
		return result ;
	} ;
	std::vector< std::string > const sample_lines = lines( read_file( data + "cs.sample" ) ) ;
	std::vector< std::string > const gen_lines = lines( read_file( data + "cs.gen" ) ) ;
	int const moved = 224 ;
	ASSERT_EQ( sample_lines.size(), 402u ) ;
	ASSERT_EQ( sample_lines[ 2 + moved ].compare( 0, 10, "s224 s224 " ), 0 ) ;
	CsvRun const without = run( "cs_b", { "-frequentist", "1", "-method", "newml" } ) ;
	ASSERT_EQ( without.result.status, 0 ) << without.result.err ;
	for( bool const first: { true, false } ) {
		SCOPED_TRACE( first ? "s224 first" : "s224 last" ) ;
		// The samples' order with s224 taken to one end.
		std::vector< int > order ;
		for( int i = 0; i < 400; ++i ) {
			if( i != moved ) {
				order.push_back( i ) ;
			}
		}
		order.insert( first ? order.begin() : order.end(), moved ) ;
		std::string sample = sample_lines[0] + "\n" + sample_lines[1] + "\n" ;
		for( int i: order ) {
			sample += sample_lines[ std::size_t( 2 + i ) ] + "\n" ;
		}
		std::string gen ;
		for( std::string const& line: gen_lines ) {
			std::vector< std::string > fields ;
			std::istringstream in( line ) ;
			for( std::string field; in >> field; ) {
				fields.push_back( field ) ;
			}
			ASSERT_EQ( fields.size(), 5u + 3u * 400u ) ;
			std::string row = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " + fields[4] ;
			for( int i: order ) {
				for( int k = 0; k < 3; ++k ) {
					row += " " + fields[ std::size_t( 5 + 3 * i + k ) ] ;
				}
			}
			gen += row + "\n" ;
		}
		TempDir const dir ;
		CsvRun const moved_run = testing_support::run_taliven_to_csv( {
			"-data", dir.write( "m.gen", gen ), dir.write( "m.sample", sample ), "-pheno", "cc", "-cov_names", "site", "age",
			"-frequentist", "1", "-method", "newml"
		} ) ;
		ASSERT_EQ( moved_run.result.status, 0 ) << moved_run.result.err ;
		EXPECT_EQ( moved_run.row( "x1" ).at( "all_NULL" ), "1" ) ;
		expect_same_test( moved_run, without, "x1" ) ;
	}
}
