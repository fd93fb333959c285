// The likelihood-based test (-method newml), run end to end on the data of
// tests/e2e/data/newml and checked against values worked out independently
// (make_newml_reference.py beside the data, and make_interaction_reference.py
// for the full estimates with an interaction): logistic regression fits of
// statsmodels for hard calls, plink2's genotype counts and frequencies, and
// a direct maximisation of the mixture likelihood with scipy for uncertain
// genotypes.
//
// The comparisons of fitted values use -tolerance 1e-12, so that the fits
// reach the maximum; at the default 0.001 the fits stop once the
// log-likelihood is within about 0.001 of it.

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml/" ;

	using testing_support::Result ;
	using testing_support::read_file ;
	using testing_support::run_taliven ;

	// A comma-separated table: the header's names, then the rows as maps.
	typedef testing_support::CsvTable Table ;
	using testing_support::read_csv_table ;

	Table const& expected_tests() {
		static Table const table = read_csv_table( read_file( data + "expected_tests.csv" ) ) ;
		return table ;
	}

	// Runs the analysis of the cohorts with the options; the results table.
	Table analyse( std::vector< std::string > const& cohorts, std::vector< std::string > const& options, Result* result = nullptr ) {
		TempDir directory ;
		std::vector< std::string > arguments ;
		for( std::size_t i = 0; i < cohorts.size(); i += 2 ) {
			arguments.insert( arguments.end(), { "-data", data + cohorts[i], data + cohorts[i + 1] } ) ;
		}
		arguments.insert( arguments.end(), { "-pheno", "pheno", "-method", "newml", "-o", "out.csv" } ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const run = run_taliven( directory, arguments ) ;
		EXPECT_EQ( run.status, 0 ) << run.out << run.err ;
		if( result ) {
			*result = run ;
		}
		return read_csv_table( read_file( directory.path( "out.csv" ) ) ) ;
	}

	double number( std::string const& text ) {
		if( text == "NA" || text == "nan" || text == "-nan" ) {
			return std::nan( "" ) ;
		}
		return std::stod( text ) ;
	}

	// Within `tolerance` of the reference relative to its size (absolutely
	// below 1).
	void expect_close( std::string const& actual, std::string const& expected, double tolerance, std::string const& what ) {
		ASSERT_NE( actual, "NA" ) << what ;
		double const a = number( actual ), e = number( expected ) ;
		EXPECT_LE( std::abs( a - e ), tolerance * std::max( 1.0, std::abs( e ) ) ) << what << ": " << actual << " vs " << expected ;
	}

	void expect_relative( std::string const& actual, std::string const& expected, double tolerance, std::string const& what ) {
		ASSERT_NE( actual, "NA" ) << what ;
		double const a = number( actual ), e = number( expected ) ;
		EXPECT_LE( std::abs( a - e ), tolerance * std::abs( e ) ) << what << ": " << actual << " vs " << expected ;
	}

	std::vector< std::string > const all_variants = { "rs1", "rs2", "rs3", "rs4", "rs5", "rs6", "rs7", "rs8", "rs9", "rs10" } ;
	std::vector< std::string > const one_cohort = { "hardcalls.gen", "samples.sample" } ;
	std::vector< std::string > const two_cohorts = { "hardcalls_c1.gen", "cohort_1.sample", "hardcalls_c2.gen", "cohort_2.sample" } ;

	// ---------------------------------------------------------------------
	// Hard calls against logistic regression.

	struct Design {
		char const* run ;         // the reference's name of the run
		char const* model ;       // the program's model name
		std::vector< std::string > options ;
	} ;

	std::ostream& operator<<( std::ostream& out, Design const& design ) {
		return out << design.run ;
	}

	class HardCalls: public ::testing::TestWithParam< Design > {} ;

	TEST_P( HardCalls, MatchLogisticRegression ) {
		Design const& design = GetParam() ;
		std::vector< std::string > options = { "-cov_names", "age", "site", "-tolerance", "1e-12" } ;
		options.insert( options.end(), design.options.begin(), design.options.end() ) ;
		Table const results = analyse( one_cohort, options ) ;
		ASSERT_EQ( results.rows.size(), all_variants.size() ) ;
		std::string const prefix = std::string( "frequentist_" ) + design.model ;
		int tested = 0 ;
		for( std::string const& rsid: all_variants ) {
			SCOPED_TRACE( rsid ) ;
			auto const* row = results.find( "rsid", rsid ) ;
			ASSERT_NE( row, nullptr ) ;
			auto const* reference = expected_tests().find( "run", design.run, "rsid", rsid ) ;
			if( !reference ) {
				// Not tested: too rare a predictor.
				EXPECT_EQ( row->at( prefix + "_lrt_pvalue" ), "NA" ) ;
				EXPECT_EQ( row->at( "null_ll" ), "NA" ) ;
				continue ;
			}
			if( reference->at( "singular" ) == "1" ) {
				// Collinear predictors: no estimate, a comment instead.
				EXPECT_EQ( row->at( prefix + "_lrt_pvalue" ), "NA" ) ;
				EXPECT_EQ( row->at( "comment" ), prefix + ":information_matrix_is_near_singular" ) ;
				continue ;
			}
			++tested ;
			expect_relative( row->at( prefix + "_lrt_pvalue" ), reference->at( "lrt_pvalue" ), 1e-5, "likelihood-ratio p-value" ) ;
			expect_close( row->at( "null_ll" ), reference->at( "null_ll" ), 1e-5, "null log-likelihood" ) ;
			expect_close( row->at( prefix + "_ll" ), reference->at( "ll" ), 1e-5, "log-likelihood" ) ;
			EXPECT_EQ( row->at( prefix + "_degrees_of_freedom" ), reference->at( "df" ) ) ;
			for( int k = 1; k <= 2; ++k ) {
				std::string const K = std::to_string( k ) ;
				if( reference->at( "name_" + K ).empty() ) {
					continue ;
				}
				std::string const beta = prefix + "_beta_" + K + ":" + reference->at( "name_" + K ) ;
				ASSERT_TRUE( row->count( beta ) ) << beta ;
				expect_close( row->at( beta ), reference->at( "beta_" + K ), 1e-5, beta ) ;
				expect_close( row->at( prefix + "_se_" + K ), reference->at( "se_" + K ), 1e-5, "se " + K ) ;
				expect_relative( row->at( prefix + "_wald_pvalue_" + K ), reference->at( "wald_pvalue_" + K ), 1e-5, "Wald p-value " + K ) ;
			}
			EXPECT_NE( row->at( prefix + "_fit_time" ), "NA" ) ;
			// A genotype no sample has is named (its column held at 0).
			EXPECT_EQ( row->at( "comment" ), reference->at( "comment" ) ) ;
		}
		EXPECT_GE( tested, 6 ) ;
	}

	INSTANTIATE_TEST_SUITE_P(
		NewML,
		HardCalls,
		::testing::Values(
			Design{ "add", "add", { "-frequentist", "1" } },
			Design{ "dom", "dom", { "-frequentist", "2" } },
			Design{ "rec", "rec", { "-frequentist", "3" } },
			Design{ "gen", "gen", { "-frequentist", "4" } },
			Design{ "het", "het", { "-frequentist", "5" } },
			Design{ "het+hom", "het+hom", { "-frequentist", "6" } },
			Design{ "strata", "add", { "-frequentist", "1", "-stratify_on", "sex" } },
			Design{ "interaction", "add", { "-frequentist", "1", "-interaction", "age" } }
		),
		[]( ::testing::TestParamInfo< Design > const& info ) {
			std::string name = info.param.run ;
			for( char& c: name ) {
				if( !std::isalnum( static_cast< unsigned char >( c ) ) ) {
					c = '_' ;
				}
			}
			return name ;
		}
	) ;

	TEST( NewML, ColumnsOfARunInTheirOrder ) {
		Table const results = analyse( two_cohorts, { "-frequentist", "1", "-cov_names", "age" } ) ;
		std::vector< std::string > expected = { "alternate_ids", "rsid", "chromosome", "position", "alleleA", "alleleB", "incorrectly_coded" } ;
		for( std::string const set: { "all", "cases", "cohort_1", "cohort_2", "controls" } ) {
			for( char const* suffix: { "_A", "_B", "_AA", "_AB", "_BB", "_incorrectly_coded", "_missing_ploidy", "_NULL", "_total", "_maf", "_info", "_impute_info" } ) {
				expected.push_back( set + suffix ) ;
			}
		}
		expected.insert( expected.end(), {
			"minor_predictor_count", "null_ll", "null_iterations",
			"frequentist_add_ll", "frequentist_add_beta_1:add/pheno=1", "frequentist_add_se_1", "frequentist_add_wald_pvalue_1",
			"frequentist_add_degrees_of_freedom", "frequentist_add_lrt_pvalue", "frequentist_add_iterations", "frequentist_add_fit_time",
			"comment"
		} ) ;
		EXPECT_EQ( results.columns, expected ) ;
	}

	TEST( NewML, TwoCohortsAreTestedAsOne ) {
		// The same samples in two cohorts: the same tests, at the reference.
		Table const results = analyse( two_cohorts, { "-frequentist", "1", "-cov_names", "age", "site", "-tolerance", "1e-12" } ) ;
		int compared = 0 ;
		for( auto const& row: results.rows ) {
			auto const* reference = expected_tests().find( "run", "add", "rsid", row.at( "rsid" ) ) ;
			if( reference ) {
				expect_relative( row.at( "frequentist_add_lrt_pvalue" ), reference->at( "lrt_pvalue" ), 1e-5, row.at( "rsid" ) ) ;
				expect_close( row.at( "frequentist_add_beta_1:add/pheno=1" ), reference->at( "beta_1" ), 1e-5, row.at( "rsid" ) ) ;
				++compared ;
			}
		}
		EXPECT_EQ( compared, 8 ) ;
	}

	// With an interaction, the genetic column is centred at the mean genotype
	// and the interaction column (genotype times covariate) at its own mean:
	// every estimate but the baseline is that of a logistic regression on the
	// uncentred columns, so the covariate's effect is the one at genotype AA,
	// and the baseline is that fit's intercept plus add times the mean
	// genotype plus addxage times the product's mean (make_interaction_reference.py).
	TEST( NewML, FullEstimatesWithAnInteraction ) {
		Table const expected = read_csv_table( read_file( data + "expected_interaction.csv" ) ) ;
		Table const results = analyse( one_cohort, {
			"-frequentist", "1", "-cov_names", "age", "site", "-interaction", "age", "-full_parameter_estimates", "-tolerance", "1e-12"
		} ) ;
		ASSERT_EQ( expected.rows.size(), 8u ) ;
		for( auto const& reference: expected.rows ) {
			std::string const rsid = reference.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			auto const* row = results.find( "rsid", rsid ) ;
			ASSERT_NE( row, nullptr ) ;
			// The mean genotype the baseline is taken at is the one of the counts.
			double const aa = number( row->at( "all_AA" ) ), ab = number( row->at( "all_AB" ) ), bb = number( row->at( "all_BB" ) ) ;
			EXPECT_NEAR( ( ab + 2 * bb ) / ( aa + ab + bb ), number( reference.at( "mean_genotype" ) ), 1e-12 ) ;
			for( int k = 0; k <= 5; ++k ) {
				std::string const K = std::to_string( k ) ;
				std::string const beta = "frequentist_add_beta_" + K + ":" + reference.at( "name_" + K ) + "/pheno=1" ;
				ASSERT_TRUE( row->count( beta ) ) << beta ;
				expect_close( row->at( beta ), reference.at( "beta_" + K ), 1e-5, beta ) ;
				expect_close( row->at( "frequentist_add_se_" + K ), reference.at( "se_" + K ), 1e-5, "se " + K ) ;
			}
		}
	}

	// ---------------------------------------------------------------------
	// Genotype counts against plink2.

	TEST( NewML, CountsAndFrequenciesMatchPlink2 ) {
		Table const expected = read_csv_table( read_file( data + "expected_counts.csv" ) ) ;
		struct Run { std::vector< std::string > cohorts ; std::vector< std::string > options ; std::vector< std::string > sets ; } ;
		std::vector< Run > const runs = {
			{ one_cohort, { "-frequentist", "1" }, { "all" } },
			{ two_cohorts, { "-frequentist", "1" }, { "all", "cohort_1", "cohort_2" } },
			// The 3 samples without a sex are in no stratum, so not analysed
			// and not in "all": its counts are not those of every sample.
			{ one_cohort, { "-frequentist", "1", "-stratify_on", "sex" }, { "sex=1", "sex=2" } },
		} ;
		for( Run const& run: runs ) {
			Table const results = analyse( run.cohorts, run.options ) ;
			for( std::string const& set: run.sets ) {
				for( std::string const& rsid: all_variants ) {
					SCOPED_TRACE( set + " " + rsid ) ;
					auto const* row = results.find( "rsid", rsid ) ;
					auto const* reference = expected.find( "set", set, "rsid", rsid ) ;
					ASSERT_NE( row, nullptr ) ;
					ASSERT_NE( reference, nullptr ) ;
					for( char const* count: { "AA", "AB", "BB" } ) {
						expect_close( row->at( set + "_" + count ), reference->at( count ), 1e-12, count ) ;
					}
					// Hard calls: a sample without a call is one missing sample.
					expect_close( row->at( set + "_NULL" ), reference->at( "missing" ), 1e-12, "_NULL" ) ;
					expect_close( row->at( set + "_total" ), reference->at( "total" ), 0, "_total" ) ;
					expect_close( row->at( set + "_maf" ), reference->at( "maf" ), 5e-6, "_maf" ) ;
					EXPECT_EQ( row->at( set + "_A" ), "0" ) ;
					EXPECT_EQ( row->at( set + "_B" ), "0" ) ;
					EXPECT_EQ( row->at( set + "_missing_ploidy" ), "NA" ) ;
					// Certain genotypes carry all the information there is;
					// a monomorphic variant has none to measure (NaN, written NA).
					std::string const info = ( rsid == "rs8" ) ? "NA" : "1" ;
					EXPECT_EQ( row->at( set + "_info" ), info ) ;
					EXPECT_EQ( row->at( set + "_impute_info" ), info ) ;
				}
			}
		}
	}

	// ---------------------------------------------------------------------
	// Uncertain genotypes against the mixture likelihood maximised directly.

	TEST( NewML, UncertainGenotypesMaximiseTheMixtureLikelihood ) {
		Table const expected = read_csv_table( read_file( data + "expected_mixture.csv" ) ) ;
		Table const results = analyse( { "uncertain.gen", "samples.sample" }, { "-frequentist", "1", "-cov_names", "age", "-tolerance", "1e-12" } ) ;
		ASSERT_EQ( results.rows.size(), expected.rows.size() ) ;
		for( auto const& reference: expected.rows ) {
			std::string const rsid = reference.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			auto const* row = results.find( "rsid", rsid ) ;
			ASSERT_NE( row, nullptr ) ;
			// The statistic itself, from the p-value's full precision and from
			// the two log-likelihoods as printed (six digits).
			expect_relative( row->at( "frequentist_add_lrt_pvalue" ), reference.at( "lrt_pvalue" ), 1e-5, "likelihood-ratio p-value" ) ;
			double const statistic = 2 * ( number( row->at( "frequentist_add_ll" ) ) - number( row->at( "null_ll" ) ) ) ;
			EXPECT_NEAR( statistic, number( reference.at( "statistic" ) ), 2e-3 ) ;
			expect_close( row->at( "null_ll" ), reference.at( "null_ll" ), 1e-5, "null log-likelihood" ) ;
			expect_close( row->at( "frequentist_add_ll" ), reference.at( "ll" ), 1e-5, "log-likelihood" ) ;
			expect_close( row->at( "frequentist_add_beta_1:add/pheno=1" ), reference.at( "beta" ), 1e-5, "estimate" ) ;
			for( char const* count: { "AA", "AB", "BB", "NULL" } ) {
				expect_relative( row->at( std::string( "all_" ) + count ), reference.at( count ), 5e-6, count ) ;
			}
			expect_relative( row->at( "all_info" ), reference.at( "info" ), 5e-6, "_info" ) ;
			expect_relative( row->at( "all_impute_info" ), reference.at( "impute_info" ), 5e-6, "_impute_info" ) ;
		}
	}

	// ---------------------------------------------------------------------
	// What is not tested, and why.

	TEST( NewML, SkippedAndUnfittedVariantsSayWhy ) {
		{
			// The rare variant (3 copies) and the monomorphic one are counted
			// but not tested; the comment says why.
			Table const results = analyse( one_cohort, { "-frequentist", "1" } ) ;
			struct Case { char const* rsid ; char const* count ; } const cases[] = { { "rs7", "3" }, { "rs8", "0" } } ;
			for( Case const& c: cases ) {
				auto const* row = results.find( "rsid", c.rsid ) ;
				ASSERT_NE( row, nullptr ) ;
				EXPECT_EQ( row->at( "minor_predictor_count" ), c.count ) ;
				EXPECT_EQ( row->at( "null_ll" ), "NA" ) ;
				EXPECT_EQ( row->at( "frequentist_add_iterations" ), "NA" ) ;
				EXPECT_EQ( row->at( "comment" ), "model_not_fit:minor_predictor_count_below_limit" ) ;
				EXPECT_EQ( row->at( "all_total" ), "400" ) ;
			}
			// The null model is fitted for the first variant and taken from
			// the cache for the next ones, until the samples differ (rs9 has
			// missing calls); rs10 has the samples of the first again.
			std::map< std::string, std::string > iterations ;
			for( auto const& row: results.rows ) {
				iterations[ row.at( "rsid" ) ] = row.at( "null_iterations" ) ;
			}
			EXPECT_NE( iterations["rs1"], "0" ) ;
			EXPECT_NE( iterations["rs1"], "NA" ) ;
			for( char const* rsid: { "rs2", "rs3", "rs4", "rs5", "rs6", "rs10" } ) {
				EXPECT_EQ( iterations[ rsid ], "0" ) << rsid ;
			}
			EXPECT_NE( iterations["rs9"], "0" ) ;
		}
		struct Case { std::vector< std::string > options ; std::string comment ; } ;
		std::vector< Case > const cases = {
			{ { "-lower_sample_limit", "401" }, "model_not_fit:number_of_samples_below_limit" },
			{ { "-lower_sample_limit", "1000", "-stratify_on", "sex" }, "model_not_fit:number_of_samples_below_limit_in_stratum_sex=1" },
			{ { "-max_iterations", "1" }, "null:model_fit_error:failed_to_converge_to_mle" },
		} ;
		for( Case const& c: cases ) {
			std::vector< std::string > options = { "-frequentist", "1" } ;
			options.insert( options.end(), c.options.begin(), c.options.end() ) ;
			Table const results = analyse( one_cohort, options ) ;
			for( std::string const rsid: { "rs1", "rs10" } ) {
				auto const* row = results.find( "rsid", rsid ) ;
				ASSERT_NE( row, nullptr ) ;
				EXPECT_EQ( row->at( "comment" ), c.comment ) << rsid ;
				EXPECT_EQ( row->at( "null_ll" ), "NA" ) << rsid ;
				EXPECT_EQ( row->at( "frequentist_add_lrt_pvalue" ), "NA" ) << rsid ;
				EXPECT_NE( row->at( "all_AA" ), "NA" ) << rsid ;
			}
		}
	}

	// A sample whose probabilities add up to the calling threshold in one
	// order of addition and fall just short of it in another is either in the
	// fit with its probabilities or out of it, under every model: it never
	// stays in with none (which made every fit of the variant fail).
	TEST( NewML, ASampleAtTheThresholdIsFittedUnderEveryModel ) {
		TempDir directory ;
		std::string text = read_file( data + "hardcalls.gen" ) ;
		std::string const first_line = text.substr( 0, text.find( '\n' ) ) ;
		// The first sample's three values follow the five identifying fields.
		std::size_t start = 0 ;
		for( int field = 0; field < 5; ++field ) {
			start = first_line.find( ' ', start ) + 1 ;
		}
		std::size_t end = start ;
		for( int field = 0; field < 3; ++field ) {
			end = first_line.find( ' ', end ) + 1 ;
		}
		directory.write( "g.gen", first_line.substr( 0, start ) + "0.01 0.01 0.08 " + first_line.substr( end ) + "\n" ) ;
		for( char const* model: { "1", "2", "3", "4", "5" } ) {
			SCOPED_TRACE( model ) ;
			Result const run = run_taliven( directory, {
				"-data", "g.gen", data + "samples.sample", "-pheno", "pheno", "-method", "newml", "-frequentist", model, "-o", "out.csv"
			} ) ;
			ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
			Table const results = read_csv_table( read_file( directory.path( "out.csv" ) ) ) ;
			ASSERT_EQ( results.rows.size(), 1u ) ;
			EXPECT_EQ( results.rows[0].at( "comment" ), "NA" ) ;
			int tests = 0 ;
			for( auto const& cell: results.rows[0] ) {
				if( cell.first.size() > 11 && cell.first.compare( cell.first.size() - 11, 11, "_lrt_pvalue" ) == 0 ) {
					EXPECT_NE( cell.second, "NA" ) << cell.first ;
					++tests ;
				}
			}
			EXPECT_EQ( tests, 1 ) ;
		}
	}

	TEST( NewML, TheRunSaysWhatItFits ) {
		Result run ;
		analyse( one_cohort, { "-frequentist", "1", "-cov_names", "age", "site", "-stratify_on", "sex" }, &run ) ;
		for( char const* piece: {
			"PerVariantComputationManager: using the following computations:\n --> NewMLSinglePhenotypeTest with regression design:\n",
			" -- Model #1 (\"null\"): LogisticRegressionLogLikelihood( 400 samples )...with design:\n",
			" -- Model #2 (\"frequentist_add\"): LogisticRegressionLogLikelihood( 400 samples )...with design:\n",
			// The samples analysed: those with a sex (a stratum).
			"Using the following sample sets:\n - all: (397 samples).\n - cases: (243 samples).\n - controls: (154 samples).\n"
			" - sex=1:cases: (126 samples).\n - sex=1:controls: (88 samples).\n - sex=2:cases: (117 samples).\n - sex=2:controls: (66 samples).\n\n"
			"...and the following strata:\n - sex=1: (",
		} ) {
			EXPECT_NE( run.out.find( piece ), std::string::npos ) << piece ;
		}
	}
}
