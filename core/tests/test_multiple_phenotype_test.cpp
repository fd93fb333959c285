// The multiple-phenotype test: which samples enter the design, the per-cohort
// counts, the log10 Bayes factors against numpy/scipy references
// (tests/data/multiple_phenotypes, made by its make_reference.py), failed
// models turned into comments, and the columns reported.

#include <cmath>
#include <cstddef>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "classic/MultiplePhenotypeTest.hpp"
#include "classic_test_support.hpp"
#include "TextFiles.hpp"

using namespace classic_testing ;

namespace {
	// The test with its working storage in view, and optionally its Bayes
	// factors replaced by a script.
	struct Mpheno final: public core::MultiplePhenotypeTest {
		using core::MultiplePhenotypeTest::MultiplePhenotypeTest ;
		using core::Taliven2Base::Xmat ;
		using core::Taliven2Base::Ymat ;
		using core::Taliven2Base::probs ;
		using core::Taliven2Base::number_of_samples ;
		using core::Taliven2Base::number_of_design_columns ;
		using core::Taliven2Base::number_of_genetic_columns ;
		using core::MultiplePhenotypeTest::test_impl ;

		// Given the model code: a value, or a throw.
		std::function< double( int ) > script ;
		double multivar_bayes_linear_regression( int model ) override {
			return script ? script( model ) : core::MultiplePhenotypeTest::multivar_bayes_linear_regression( model ) ;
		}
	} ;

	std::string text_of( double value ) {
		if( std::isnan( value ) ) {
			return "NA" ;
		}
		std::ostringstream out ;
		out.precision( 17 ) ;
		out << value ;
		return out.str() ;
	}

	// One sample: genotype probabilities, phenotypes and covariates (NaN for
	// a missing value).
	struct Sample {
		std::vector< double > genotype ;
		std::vector< double > phenotypes ;
		std::vector< double > covariates ;
	} ;
	typedef std::vector< Sample > Cohort ;

	// A run of the test over cohorts of samples, with the sample-file columns
	// named by `phenotypes` (type P) and `covariates` (the types given).
	struct MphenoRun: public TestRun< Mpheno > {
		void set_up_run(
			std::vector< Cohort > const& cohorts,
			std::vector< std::string > const& phenotypes,
			std::vector< std::pair< std::string, std::string > > const& covariates,
			std::vector< std::string > const& arguments
		) {
			std::string names, types ;
			for( auto const& name: phenotypes ) {
				names += ( names.empty() ? "" : " " ) + name ;
				types += ( types.empty() ? "" : " " ) + std::string( "P" ) ;
			}
			for( auto const& covariate: covariates ) {
				names += " " + covariate.first ;
				types += " " + covariate.second ;
			}
			std::vector< std::string > texts ;
			std::vector< std::vector< std::vector< double > > > genotypes ;
			for( std::size_t c = 0; c < cohorts.size(); ++c ) {
				std::vector< std::string > rows ;
				genotypes.emplace_back() ;
				for( Sample const& sample: cohorts[c] ) {
					std::string row ;
					for( double value: sample.phenotypes ) {
						row += ( row.empty() ? "" : " " ) + text_of( value ) ;
					}
					for( double value: sample.covariates ) {
						row += " " + text_of( value ) ;
					}
					rows.push_back( row ) ;
					genotypes.back().push_back( sample.genotype ) ;
				}
				texts.push_back( sample_file( names, types, rows, "c" + std::to_string( c + 1 ) + "_" ) ) ;
			}
			start( texts, arguments, genotypes ) ;
			snp.snp = ruzerev::VariantIdentifyingData( "rs7" ) ;
			snp.index = 3 ;
		}
	} ;

	struct MultiplePhenotypes: public ::testing::Test, public MphenoRun {} ;

	std::vector< std::string > const priors = {
		"-prior_qt_mean_b", "0.05", "-prior_qt_V_b", "0.5", "-prior_qt_mean_q", "-0.1", "-prior_qt_V_q", "0.25",
		"-prior_mqt_c", "3", "-prior_mqt_Q", "1.5"
	} ;

	std::vector< std::string > operator+( std::vector< std::string > a, std::vector< std::string > const& b ) {
		a.insert( a.end(), b.begin(), b.end() ) ;
		return a ;
	}

	double value_of( std::string const& field ) {
		return field == "NA" ? NaN : std::stod( field ) ;
	}

	std::vector< std::string > fields_of( std::string const& line ) {
		return testing_support::split( line, '\t' ) ;
	}

	// The reference fixture: two cohorts, phenotypes p1, p2, p3, covariates
	// age (C) and batch (D).
	std::vector< Cohort > read_fixture() {
		std::vector< std::string > const lines = testing_support::data_lines( test_data( "multiple_phenotypes/fixture.tsv" ) ) ;
		EXPECT_FALSE( lines.empty() ) ;
		std::vector< Cohort > cohorts ;
		for( std::string const& line: lines ) {
			std::vector< std::string > const fields = fields_of( line ) ;
			EXPECT_EQ( fields.size(), 9u ) << line ;
			std::size_t const cohort = std::stoul( fields[0] ) ;
			cohorts.resize( std::max( cohorts.size(), cohort ) ) ;
			cohorts[ cohort - 1 ].push_back( {
				{ value_of( fields[1] ), value_of( fields[2] ), value_of( fields[3] ) },
				{ value_of( fields[4] ), value_of( fields[5] ), value_of( fields[6] ) },
				{ value_of( fields[7] ), value_of( fields[8] ) }
			} ) ;
		}
		return cohorts ;
	}

	std::vector< std::pair< std::string, std::string > > const fixture_covariates = { { "age", "C" }, { "batch", "D" } } ;
	std::vector< std::string > const fixture_phenotypes = { "p1", "p2", "p3" } ;

	std::vector< std::string > const model_names = { "", "add", "dom", "rec", "gen", "het" } ;
}

TEST_F( MultiplePhenotypes, BayesFactorsAgreeWithTheReference ) {
	// The fixture has samples missing a phenotype (one of them only p3) or a
	// covariate, probabilities below the mass limit, at and just above the
	// call threshold; the reference applies the documented inclusion rules
	// and computes the Bayes factor in two independent forms (closed form and
	// matrix-variate t densities).
	struct Reference { std::string method, phenotypes ; int model, n, k ; double log10_bf ; } ;
	std::vector< Reference > references ;
	{
		std::vector< std::string > const lines = testing_support::data_lines( test_data( "multiple_phenotypes/reference.tsv" ) ) ;
		ASSERT_FALSE( lines.empty() ) ;
		for( std::string const& line: lines ) {
			std::vector< std::string > const f = fields_of( line ) ;
			ASSERT_EQ( f.size(), 6u ) << line ;
			references.push_back( { f[0], f[1], std::stoi( f[2] ), std::stoi( f[3] ), std::stoi( f[4] ), std::stod( f[5] ) } ) ;
		}
	}
	ASSERT_EQ( references.size(), 20u ) ;
	std::vector< Cohort > const cohorts = read_fixture() ;
	ASSERT_EQ( cohorts.size(), 2u ) ;

	for( std::size_t first = 0; first < references.size(); first += 5 ) {
		Reference const& run_of = references[ first ] ;
		SCOPED_TRACE( run_of.method + " " + run_of.phenotypes ) ;
		std::vector< std::string > arguments = { "-mpheno" } ;
		std::istringstream names( run_of.phenotypes ) ;
		for( std::string name; std::getline( names, name, ',' ); ) {
			arguments.push_back( name ) ;
		}
		arguments = arguments + std::vector< std::string >{
			"-bayesian", "1", "2", "3", "4", "5", "-method", run_of.method, "-cov_names", "age", "batch", "-use_raw_phenotypes"
		} + priors ;
		MphenoRun run ;
		run.set_up_run( cohorts, fixture_phenotypes, fixture_covariates, arguments ) ;
		if( ::testing::Test::HasFatalFailure() ) {
			return ;
		}
		Delivered const delivered = run.run() ;
		EXPECT_EQ( run.test->number_of_samples, run_of.n ) ;
		EXPECT_EQ( run.test->number_of_design_columns, run_of.k ) ;
		EXPECT_EQ( delivered[ "comment" ], ruzerev::VariantEntry() ) ;
		for( std::size_t j = first; j < first + 5; ++j ) {
			Reference const& reference = references[j] ;
			double const value = delivered[ "bayesian_" + model_names[ reference.model ] + "_log10_bf" ].as< double >() ;
			EXPECT_NEAR( value, reference.log10_bf, 1e-9 * std::max( 1.0, std::fabs( reference.log10_bf ) ) ) << "model " << reference.model ;
		}
	}
}

TEST( MultiplePhenotypeBayesFactor, OneResponseIsTheConjugateUnivariateBayesFactor ) {
	// With m = 1 the closed form is the normal-inverse-gamma Bayes factor with
	// a = c0/2 and b = Q0/2; the reference is the ratio of scipy's
	// multivariate t densities of the covariate-adjusted response.
	std::ifstream file( test_data( "multiple_phenotypes/univariate.tsv" ) ) ;
	ASSERT_TRUE( file.good() ) ;
	struct Case { int g ; std::vector< double > m0, v0 ; double Q0, c0, log10_bf ; } ;
	std::vector< Case > cases ;
	std::vector< std::vector< double > > rows ;
	auto numbers = []( std::string const& text ) {
		std::vector< double > result ;
		std::istringstream in( text ) ;
		for( std::string field; std::getline( in, field, ',' ); ) {
			result.push_back( std::stod( field ) ) ;
		}
		return result ;
	} ;
	for( std::string line; std::getline( file, line ); ) {
		if( line.compare( 0, 3, "#! " ) == 0 ) {
			std::vector< std::string > const f = fields_of( line.substr( 3 ) ) ;
			ASSERT_EQ( f.size(), 6u ) ;
			cases.push_back( { std::stoi( f[0] ), numbers( f[1] ), numbers( f[2] ), std::stod( f[3] ), std::stod( f[4] ), std::stod( f[5] ) } ) ;
		} else if( !line.empty() && line[0] != '#' ) {
			rows.push_back( numbers( [&]() { std::string t = line ; for( char& c: t ) { if( c == '\t' ) c = ',' ; } return t ; }() ) ) ;
		}
	}
	ASSERT_EQ( cases.size(), 3u ) ;
	int const n = static_cast< int >( rows.size() ) ;
	ASSERT_EQ( n, 40 ) ;

	// R = y - X ( X'X )^-1 X'y with X = ( 1, x ).
	NEWMAT::Matrix X( n, 2 ), y( n, 1 ) ;
	for( int i = 1; i <= n; ++i ) {
		X( i, 1 ) = 1.0 ;
		X( i, 2 ) = rows[ i - 1 ][0] ;
		y( i, 1 ) = rows[ i - 1 ][1] ;
	}
	NEWMAT::Matrix const R = y - X * ( X.t() * X ).i() * X.t() * y ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.log10_bf ) ;
		NEWMAT::Matrix G( n, c.g ) ;
		// The first case uses g1, the second g1 and g2, the third g2.
		int const first_column = ( c.g == 1 && c.Q0 == 7.0 ) ? 3 : 2 ;
		for( int i = 1; i <= n; ++i ) {
			for( int j = 1; j <= c.g; ++j ) {
				G( i, j ) = rows[ i - 1 ][ first_column + j - 1 ] ;
			}
		}
		NEWMAT::Matrix M0( c.g, 1 ), V0( c.g, c.g ) ;
		V0 = 0.0 ;
		for( int j = 1; j <= c.g; ++j ) {
			M0( j, 1 ) = c.m0[ j - 1 ] ;
			V0( j, j ) = c.v0[ j - 1 ] ;
		}
		core::MultivariateBayesFactorTerms const terms = core::multivariate_bayes_factor_terms(
			n, NEWMAT::Matrix( R.t() * R ), NEWMAT::Matrix( G.t() * R ), NEWMAT::Matrix( G.t() * G ), M0, V0, c.Q0, c.c0
		) ;
		EXPECT_NEAR( terms.log10_bf(), c.log10_bf, 1e-10 ) ;
	}
}

namespace {
	// n samples of one cohort with two phenotypes and no covariates, whose
	// genotypes and phenotypes follow simple patterns.
	Cohort patterned_cohort( int n ) {
		Cohort cohort ;
		for( int i = 0; i < n; ++i ) {
			int const call = ( i * 7 ) % 3 ;
			std::vector< double > genotype = { 0.02, 0.02, 0.02 } ;
			genotype[ call ] = 0.96 ;
			double const noise = std::sin( 1.7 * i ) ;
			cohort.push_back( { genotype, { 0.4 * call + noise, std::cos( 0.9 * i ) - 0.2 * call }, {} } ) ;
		}
		return cohort ;
	}

	std::vector< std::string > const two_phenotypes = { "-mpheno", "p1", "p2", "-use_raw_phenotypes" } ;
}

TEST_F( MultiplePhenotypes, DesignSamplesAndCounts ) {
	// Per sample: genotype, phenotypes, covariate; whether it enters the
	// design under each method, and whether it counts as complete (phenotypes
	// and covariate present).
	struct Row { Sample sample ; bool expected_design ; bool threshold_design ; bool complete ; } ;
	std::vector< Row > const rows = {
		{ { { 0.1, 0.2, 0.7 }, { 1.0, 2.0 }, { 5.0 } }, true, false, true },
		{ { { 0.0, 0.05, 0.95 }, { 1.5, NaN }, { 6.0 } }, false, false, false },     // p2 missing
		{ { { 0.95, 0.05, 0.0 }, { NaN, 2.5 }, { 7.0 } }, false, false, false },     // p1 missing
		{ { { 0.95, 0.05, 0.0 }, { 2.0, 2.5 }, { NaN } }, false, false, false },     // covariate missing
		{ { { 0.05, 0.02, 0.02 }, { 2.5, 3.0 }, { 8.0 } }, false, false, true },     // mass 0.09
		{ { { 0.1, 0.0, 0.0 }, { 3.0, 3.5 }, { 9.0 } }, true, false, true },         // mass exactly 0.1
		{ { { 0.05, 0.9, 0.05 }, { 3.5, 4.0 }, { 1.0 } }, true, false, true },       // largest exactly 0.9
		{ { { 0.0999999, 0.9000001, 0.0 }, { 4.0, 4.5 }, { 2.0 } }, true, true, true },
		{ { { 0.92, 0.08, 0.0 }, { 4.5, 5.0 }, { 3.0 } }, true, true, true },
		{ { { 0.0, 0.0, 0.0 }, { 5.0, 5.5 }, { 4.0 } }, false, false, true },        // no genotype
		{ { { NaN, 0.5, 0.5 }, { 5.5, 6.0 }, { 4.5 } }, false, false, true },        // not a probability
	} ;
	Cohort cohort ;
	for( Row const& row: rows ) {
		cohort.push_back( row.sample ) ;
	}
	for( std::string const method: { "expected", "threshold" } ) {
		SCOPED_TRACE( method ) ;
		bool const threshold = method == std::string( "threshold" ) ;
		MphenoRun run ;
		// The second cohort holds one sample.
		run.set_up_run(
			{ cohort, { { { 0.0, 0.0, 1.0 }, { 7.0, 8.0 }, { 1.0 } } } },
			{ "p1", "p2" }, { { "x", "C" } },
			two_phenotypes + std::vector< std::string >{ "-bayesian", "1", "-method", method, "-cov_names", "x", "-use_raw_covariates" } + priors
		) ;
		ASSERT_FALSE( HasFatalFailure() ) ;
		run.test->create_matrices_mpheno( run.snp ) ;
		Mpheno const& t = *run.test ;

		std::vector< std::vector< double > > expected_probs, expected_y, expected_x ;
		double counts[3] = { 0, 0, 0 } ;
		int complete = 0 ;
		for( Row const& row: rows ) {
			complete += row.complete ;
			if( threshold ? !row.threshold_design : !row.expected_design ) {
				continue ;
			}
			std::vector< double > const& p = row.sample.genotype ;
			expected_probs.push_back( p ) ;
			expected_y.push_back( row.sample.phenotypes ) ;
			expected_x.push_back( { 1.0, row.sample.covariates[0] } ) ;
			if( threshold ) {
				counts[ p[1] > 0.9 ? 1 : ( p[0] > 0.9 ? 0 : 2 ) ] += 1 ;
			} else {
				for( int g = 0; g < 3; ++g ) {
					counts[g] += p[g] ;
				}
			}
		}
		expected_probs.push_back( { 0.0, 0.0, 1.0 } ) ;
		expected_y.push_back( { 7.0, 8.0 } ) ;
		expected_x.push_back( { 1.0, 1.0 } ) ;
		int const n = static_cast< int >( expected_probs.size() ) ;
		ASSERT_EQ( t.number_of_samples, n ) ;
		// With n <= 10 no covariate is dropped.
		EXPECT_EQ( t.number_of_design_columns, 2 ) ;
		expect_near( block( t.probs, n, 3 ), expected_probs ) ;
		expect_near( block( t.Ymat, n, 2 ), expected_y ) ;
		expect_near( block( t.Xmat, n, 2 ), expected_x ) ;

		// Every design sample counts as a control.
		core::ClassicResults const& results = run.test->results() ;
		std::vector< double > const control = { counts[0], counts[1], counts[2] } ;
		for( std::size_t g = 0; g < 3; ++g ) {
			EXPECT_NEAR( results.control_genotype_counts[0][g], control[g], 1e-12 ) << g ;
			EXPECT_EQ( results.case_genotype_counts[0][g], 0.0 ) ;
			EXPECT_EQ( results.case_genotype_counts[1][g], 0.0 ) ;
			EXPECT_EQ( results.control_genotype_counts[1][g], g == 2 ? 1.0 : 0.0 ) ;
		}
		EXPECT_EQ( results.cohort_design_counts[0], n - 1 ) ;
		EXPECT_EQ( results.cohort_total_counts[0], complete ) ;
		EXPECT_EQ( results.cohort_case_counts[0], 0.0 ) ;
		EXPECT_EQ( results.cohort_control_counts[0], 0.0 ) ;
		EXPECT_EQ( results.cohort_design_counts[1], 1.0 ) ;
		EXPECT_EQ( results.cohort_total_counts[1], 1.0 ) ;
	}
}

TEST_F( MultiplePhenotypes, ReportedColumns ) {
	// The summary columns without case or control columns, per model only the
	// log10 Bayes factor, and the comment; the NULL counts come from the
	// samples with phenotypes present but no usable genotype.
	Cohort cohort = patterned_cohort( 120 ) ;
	cohort[0].genotype = { 0.0, 0.0, 0.0 } ;
	cohort[1].genotype = { 0.04, 0.03, 0.02 } ;
	cohort[2].phenotypes[1] = NaN ;
	set_up_run( { cohort }, { "p1", "p2" }, {}, two_phenotypes + std::vector< std::string >{ "-bayesian", "1", "4", "-method", "expected", "-hwe" } + priors ) ;
	ASSERT_FALSE( HasFatalFailure() ) ;
	Delivered const delivered = run() ;
	std::vector< std::string > const expected = {
		"index", "average_maximum_posterior_call", "info",
		"cohort_1_AA", "cohort_1_AB", "cohort_1_BB", "cohort_1_NULL",
		"all_AA", "all_AB", "all_BB", "all_NULL", "all_total",
		"all_maf", "missing_data_proportion", "cohort_1_hwe",
		"bayesian_add_log10_bf", "bayesian_gen_log10_bf", "comment"
	} ;
	EXPECT_EQ( delivered.names(), expected ) ;
	EXPECT_EQ( delivered[ "index" ], ruzerev::VariantEntry( 3 ) ) ;
	EXPECT_EQ( delivered[ "all_total" ].as< double >(), 119.0 ) ;
	EXPECT_NEAR( delivered[ "all_NULL" ].as< double >(), 2.0, 1e-12 ) ;
	EXPECT_NEAR( delivered[ "cohort_1_NULL" ].as< double >(), 2.0, 1e-12 ) ;
	// Of the samples with phenotypes present, the share without a usable
	// genotype.
	EXPECT_NEAR( delivered[ "missing_data_proportion" ].as< double >(), 2.0 / 119.0, 1e-12 ) ;
	EXPECT_TRUE( std::isfinite( delivered[ "bayesian_add_log10_bf" ].as< double >() ) ) ;
	EXPECT_TRUE( std::isfinite( delivered[ "bayesian_gen_log10_bf" ].as< double >() ) ) ;
	EXPECT_EQ( delivered[ "comment" ], ruzerev::VariantEntry() ) ;
	EXPECT_EQ( test->get_summary( "  " ), "  MultiplePhenotypeTest" ) ;
}

TEST_F( MultiplePhenotypes, SampleLimitOfTheBayesFactor ) {
	// From -lower_sample_limit design samples on (100 by default), as in
	// every other test; with fewer every model's Bayes factor is missing
	// with a comment naming the model. The limit used to be 100 whatever the
	// option said.
	struct Case { int samples ; char const* limit ; bool computed ; } const cases[] = {
		{ 100, nullptr, true }, { 99, nullptr, false }, { 99, "50", true }, { 49, "50", false }, { 364, "1000", false }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::to_string( c.samples ) + " " + ( c.limit ? c.limit : "default" ) ) ;
		MphenoRun run ;
		std::vector< std::string > options = { "-bayesian", "2", "5", "-method", "expected" } ;
		if( c.limit ) {
			options.insert( options.end(), { "-lower_sample_limit", c.limit } ) ;
		}
		run.set_up_run( { patterned_cohort( c.samples ) }, { "p1", "p2" }, {}, two_phenotypes + options + priors ) ;
		ASSERT_FALSE( HasFatalFailure() ) ;
		Delivered const delivered = run.run() ;
		for( std::string const name: { "bayesian_dom_log10_bf", "bayesian_het_log10_bf" } ) {
			EXPECT_EQ( std::isfinite( delivered[ name ].as< double >() ), c.computed ) << name ;
			EXPECT_EQ( std::isnan( delivered[ name ].as< double >() ), !c.computed ) << name ;
		}
		EXPECT_EQ(
			delivered[ "comment" ],
			c.computed ? ruzerev::VariantEntry() : ruzerev::VariantEntry(
				std::string( "bayesian_dom:model_not_fit:number_of_samples_below_limit;bayesian_het:model_not_fit:number_of_samples_below_limit" )
			)
		) ;
		// Without -debugxq the failure is not written.
		EXPECT_EQ( run.screen().find( "could not calculate" ), std::string::npos ) << run.screen() ;
	}
}

TEST_F( MultiplePhenotypes, SingularGeneticDesign ) {
	// Every design sample has the same genotype: no model can be fitted.
	Cohort cohort = patterned_cohort( 110 ) ;
	for( Sample& sample: cohort ) {
		sample.genotype = { 0.1, 0.8, 0.1 } ;
	}
	set_up_run( { cohort }, { "p1", "p2" }, {}, two_phenotypes + std::vector< std::string >{ "-bayesian", "1", "4", "-method", "expected" } + priors ) ;
	ASSERT_FALSE( HasFatalFailure() ) ;
	Delivered const delivered = run() ;
	EXPECT_TRUE( std::isnan( delivered[ "bayesian_add_log10_bf" ].as< double >() ) ) ;
	EXPECT_TRUE( std::isnan( delivered[ "bayesian_gen_log10_bf" ].as< double >() ) ) ;
	EXPECT_EQ(
		delivered[ "comment" ],
		ruzerev::VariantEntry( std::string(
			"bayesian_add:model_not_fit:design_matrix_singular_value_below_limit;bayesian_gen:model_not_fit:design_matrix_singular_value_below_limit"
		) )
	) ;
}

TEST_F( MultiplePhenotypes, DuplicateCovariateIsDropped ) {
	// A covariate that repeats another is dropped from the design (n > 10),
	// which leaves the Bayes factors as they are without it.
	std::vector< double > values[2] ;
	for( bool duplicate: { false, true } ) {
		Cohort cohort = patterned_cohort( 105 ) ;
		for( std::size_t i = 0; i < cohort.size(); ++i ) {
			double const x = std::cos( 0.37 * double( i ) ) ;
			cohort[i].covariates = duplicate ? std::vector< double >{ x, x } : std::vector< double >{ x } ;
		}
		std::vector< std::pair< std::string, std::string > > covariates = { { "x", "C" } } ;
		std::vector< std::string > arguments = two_phenotypes + std::vector< std::string >{
			"-bayesian", "1", "3", "4", "-method", "threshold", "-use_raw_covariates", "-cov_names", "x"
		} ;
		if( duplicate ) {
			covariates.push_back( { "x_copy", "C" } ) ;
			arguments.push_back( "x_copy" ) ;
		}
		MphenoRun run ;
		run.set_up_run( { cohort }, { "p1", "p2" }, covariates, arguments + priors ) ;
		ASSERT_FALSE( HasFatalFailure() ) ;
		Delivered const delivered = run.run() ;
		EXPECT_EQ( run.test->number_of_design_columns, 2 ) ;
		for( std::string const model: { "add", "rec", "gen" } ) {
			values[ duplicate ].push_back( delivered[ "bayesian_" + model + "_log10_bf" ].as< double >() ) ;
		}
	}
	ASSERT_EQ( values[0].size(), 3u ) ;
	for( std::size_t j = 0; j < 3; ++j ) {
		EXPECT_TRUE( std::isfinite( values[0][j] ) ) ;
		EXPECT_NEAR( values[1][j], values[0][j], 1e-9 ) << j ;
	}
}

TEST_F( MultiplePhenotypes, FailedModelsBecomeComments ) {
	// Each model's failure is recorded on its own: the Bayes factor missing,
	// the comment chosen by the kind of failure; the other models' values
	// stay. A matrix error is always reported on the screen; a model-fit
	// error only under -debugxq.
	struct Case {
		std::function< double( int ) > second_model ;
		std::string comment ;
		std::string message ;
		std::string debug_message ;
	} ;
	std::string const fit_message_stem = "!! (caller()): could not calculate bayesian 4 pvalue at SNP rs7 because the model could not be fit.  The reason was: " ;
	std::vector< Case > const cases = {
		{ []( int ) -> double { throw NEWMAT::Runtime_error( "singular" ) ; }, "bayesian_gen:model_not_fit:matrix_error",
		  "!! Could not calculate bayesian 4 Bayes factor at SNP rs7 because a matrix error occurred.\n--> This might indicate an especially rare SNP.\n",
		  "The newmat exception raised was:\n" },
		{ []( int ) -> double { throw ridar::ModelFitError( "caller()", "Smallest singular value of design matrix is 0" ) ; },
		  "bayesian_gen:model_not_fit:design_matrix_singular_value_below_limit", "", fit_message_stem + "Smallest singular value of design matrix is 0.\n" },
		{ []( int ) -> double { throw ridar::ModelFitError( "caller()", "Determinant of design matrix is small" ) ; },
		  "bayesian_gen:model_not_fit:design_matrix_determinant_below_limit", "", fit_message_stem + "Determinant of design matrix is small.\n" },
		{ []( int ) -> double { throw ridar::ModelFitError( "caller()", "Model at SNP has fewer than the limit of 100 individuals" ) ; },
		  "bayesian_gen:model_not_fit:number_of_samples_below_limit", "", fit_message_stem + "Model at SNP has fewer than the limit of 100 individuals.\n" },
		{ []( int ) -> double { throw ridar::ModelFitError( "caller()", "Algorithm failed to converge after 10 iterations" ) ; },
		  "bayesian_gen:model_not_fit:failed_to_converge", "", fit_message_stem + "Algorithm failed to converge after 10 iterations.\n" },
		{ []( int ) -> double { throw ridar::ModelFitError( "caller()", "Null is more likely than alternative." ) ; },
		  "bayesian_gen:model_not_fit:unknown_reason", "", fit_message_stem + "Null is more likely than alternative..\n" },
	} ;
	for( Case const& c: cases ) {
		for( bool debug: { false, true } ) {
			SCOPED_TRACE( c.comment + ( debug ? " (debug)" : "" ) ) ;
			MphenoRun run ;
			std::vector< std::string > arguments = two_phenotypes + std::vector< std::string >{ "-bayesian", "1", "4", "2", "-method", "expected" } + priors ;
			if( debug ) {
				arguments.push_back( "-debugxq" ) ;
			}
			run.set_up_run( { patterned_cohort( 20 ) }, { "p1", "p2" }, {}, arguments ) ;
			ASSERT_FALSE( HasFatalFailure() ) ;
			std::size_t const before = run.screen().size() ;
			run.test->script = [&c]( int model ) { return model == 4 ? c.second_model( model ) : 0.25 * model ; } ;
			Delivered const delivered = run.run() ;
			EXPECT_EQ( delivered[ "bayesian_add_log10_bf" ].as< double >(), 0.25 ) ;
			EXPECT_TRUE( std::isnan( delivered[ "bayesian_gen_log10_bf" ].as< double >() ) ) ;
			EXPECT_EQ( delivered[ "bayesian_dom_log10_bf" ].as< double >(), 0.5 ) ;
			EXPECT_EQ( delivered[ "comment" ], ruzerev::VariantEntry( c.comment ) ) ;
			std::string const screen = run.screen().substr( before ) ;
			if( !c.message.empty() ) {
				EXPECT_NE( screen.find( c.message ), std::string::npos ) << screen ;
			}
			if( debug ) {
				EXPECT_NE( screen.find( c.debug_message ), std::string::npos ) << screen ;
			} else {
				EXPECT_EQ( screen.find( "!! (" ), std::string::npos ) << screen ;
				EXPECT_EQ( screen.find( "The newmat exception" ), std::string::npos ) << screen ;
			}
		}
	}
}
