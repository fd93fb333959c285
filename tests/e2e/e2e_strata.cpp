// Runs under -method newml -stratify_on on data made here: samples without a
// value of the stratifying covariate cannot enter the fit, and are left out
// of everything else too, so that a run on the whole files is the run on the
// files without those samples; and a stratum in which the variant has one
// genotype gives no estimate, standard error or Wald p-value rather than
// zeros. Then, on data with reference values: each stratum has a baseline of
// its own.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"

using namespace testing_support ;

namespace {
	std::size_t const samples = 200 ;

	bool is_case( std::size_t i ) { return ( 13 * i + 5 ) % 17 < 8 ; }
	// Every tenth sample (from the fourth) has no batch.
	bool has_batch( std::size_t i ) { return i % 10 != 3 ; }
	std::string batch( std::size_t i ) { return !has_batch( i ) ? "NA" : ( ( 7 * i ) % 3 ? "a" : "b" ) ; }

	// rs1 varies in both batches; rs2 is AA throughout batch b.
	int call( std::size_t variant, std::size_t i ) {
		if( variant == 1 ) {
			return int( ( 7 * i + i / 5 ) % 3 ) ;
		}
		return ( batch( i ) == "b" ) ? 0 : int( ( 5 * i + 1 ) % 3 ) ;
	}

	// The files of every sample, or of those with a batch.
	std::pair< std::string, std::string > files( bool only_with_batch ) {
		auto const keep = [only_with_batch]( std::size_t i ) { return !only_with_batch || has_batch( i ) ; } ;
		std::string gen ;
		for( std::size_t v = 1; v <= 2; ++v ) {
			std::vector< Probabilities > row ;
			for( std::size_t i = 0; i < samples; ++i ) {
				if( keep( i ) ) {
					row.push_back( call_probabilities( call( v, i ) ) ) ;
				}
			}
			gen += gen_line( VariantId{ "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 * v ) }, row ) ;
		}
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples; ++i ) {
			if( keep( i ) ) {
				rows.push_back( { "s" + std::to_string( i ), std::to_string( 30 + ( 37 * i ) % 41 ) + " " + batch( i ) + " " + ( is_case( i ) ? "1" : "0" ) } ) ;
			}
		}
		return { gen, sample_file( "age batch cc", "C D B", rows ) } ;
	}

	struct Analysis {
		TempDir dir ;
		Result result ;
		CsvTable table ;
		std::string results ;

		explicit Analysis( std::pair< std::string, std::string > const& data, std::vector< std::string > const& options = {} ) {
			dir.write( "g.gen", data.first ) ;
			dir.write( "s.sample", data.second ) ;
			std::vector< std::string > arguments = {
				"-data", "g.gen", "s.sample", "-pheno", "cc", "-method", "newml", "-cov_names", "age",
				"-stratify_on", "batch", "-lower_sample_limit", "20", "-o", "out.csv"
			} ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			result = run_taliven( dir, arguments ) ;
			for( std::string const& row: result_rows( read_file( dir.path( "out.csv" ) ) ) ) {
				results += row + "\n" ;
			}
			table = read_csv_table( results ) ;
		}
	} ;

	// The results without the columns of times, which change from run to run.
	std::string without_times( CsvTable const& table ) {
		std::string text ;
		for( CsvTable::Row const& row: table.rows ) {
			for( std::string const& column: table.columns ) {
				if( column.find( "_fit_time" ) == std::string::npos ) {
					text += column + "=" + row.at( column ) + " " ;
				}
			}
			text += "\n" ;
		}
		return text ;
	}
}

TEST( Strata, SamplesWithoutAStratumAreLeftOutOfTheCountsAsOfTheFit ) {
	for( char const* model: { "1", "2" } ) {
		SCOPED_TRACE( model ) ;
		Analysis const whole( files( false ), { "-frequentist", model } ) ;
		Analysis const stratified( files( true ), { "-frequentist", model } ) ;
		ASSERT_EQ( whole.result.status, 0 ) << whole.result.out << whole.result.err ;
		ASSERT_EQ( stratified.result.status, 0 ) << stratified.result.out << stratified.result.err ;
		ASSERT_EQ( whole.table.rows.size(), 2u ) ;
		EXPECT_EQ( whole.table.rows[0].at( "all_total" ), "180" ) ;
		EXPECT_EQ( without_times( whole.table ), without_times( stratified.table ) ) ;
		// The log's sample sets count the samples analysed.
		for( char const* line: { " - all: (180 samples).\n", " - batch=a: (120 samples).\n", " - batch=b: (60 samples).\n" } ) {
			EXPECT_NE( whole.result.out.find( line ), std::string::npos ) << line << whole.result.out ;
		}
	}
}

// rs2 has one genotype in batch b: that stratum's additive column is 0 for
// every sample, a direction the data do not hold. Its parameter is held at 0
// (no estimate, standard error or Wald p-value, rather than zeros), the
// genotypes batch b lacks are named, and batch a's effect is tested on 1
// degree of freedom (statsmodels: tests/reference/make_frozen_columns_reference.py,
// expected_one_genotype.csv).
TEST( Strata, AStratumWhereTheVariantHasOneGenotypeIsHeldAndTheOthersTested ) {
	Analysis const run( files( false ), { "-frequentist", "1" } ) ;
	ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
	CsvTable::Row const* rs1 = run.table.find( "rsid", "rs1" ) ;
	CsvTable::Row const* rs2 = run.table.find( "rsid", "rs2" ) ;
	ASSERT_TRUE( rs1 && rs2 ) ;
	EXPECT_EQ( rs1->at( "comment" ), "NA" ) ;
	EXPECT_EQ( rs2->at( "comment" ), "no_sample_has_genotype_AB_in_stratum_batch=b;no_sample_has_genotype_BB_in_stratum_batch=b" ) ;
	CsvTable const expected = read_csv_table( read_file( TALIVEN_SOURCE_DIR "/tests/e2e/data/frozen_columns/expected_one_genotype.csv" ) ) ;
	CsvTable::Row const& reference = expected.rows.at( 0 ) ;
	EXPECT_EQ( rs2->at( "frequentist_add_degrees_of_freedom" ), reference.at( "degrees_of_freedom" ) ) ;
	double const p = number_or_nan( reference.at( "lrt_pvalue" ) ) ;
	EXPECT_NEAR( number_or_nan( rs2->at( "frequentist_add_lrt_pvalue" ) ), p, 1e-4 * p ) ;
	for( std::string const& column: run.table.columns ) {
		SCOPED_TRACE( column ) ;
		// Batch b's effect is the second: its beta's name says so, its
		// standard error's and Wald p-value's number.
		bool const stratum_b = column.find( "batch=b" ) != std::string::npos
			|| column.find( "_se_2" ) != std::string::npos || column.find( "_wald_pvalue_2" ) != std::string::npos ;
		if( column.find( "_se_" ) != std::string::npos || column.find( "_wald_pvalue_" ) != std::string::npos
			|| column.find( "_beta_" ) != std::string::npos ) {
			EXPECT_NE( rs1->at( column ), "NA" ) ;
			EXPECT_EQ( rs2->at( column ) == "NA", stratum_b ) << rs2->at( column ) ;
			if( column.find( "_beta_" ) != std::string::npos && !stratum_b ) {
				EXPECT_NEAR( number_or_nan( rs2->at( column ) ), number_or_nan( reference.at( "beta" ) ), 1e-3 ) ;
			}
		}
	}
}

// ---------------------------------------------------------------------------
// A stratified test has a baseline per stratum: the stratum's levels enter the
// null and the alternative model as a discrete covariate's would. Checked on
// the data of tests/e2e/data/strata against logistic regressions of
// statsmodels (tests/reference/make_strata_reference.py), where the outcome
// depends on sex alone or with some variants.

namespace {
	std::string const strata_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/strata/" ;

	CsvTable const& stratified_references() {
		static CsvTable const table = read_csv_table( read_file( strata_data + "expected.csv" ) ) ;
		return table ;
	}

	testing_support::CsvRun run_stratified( std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = {
			"-data", strata_data + "strata.gen", strata_data + "strata.sample", "-pheno", "status", "-method", "newml"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	double value( std::string const& text ) {
		return testing_support::number_or_nan( text ) ;
	}

	// The reference's name of a genetic effect under -stratify_on sex, as the
	// run on `column` names it: the binary column female holds the strata of
	// sex 1 and 2 as 0 and 1.
	std::string effect_name( std::string name, std::string const& column ) {
		if( column == "female" ) {
			for( auto const& level: { std::make_pair( "sex=1", "female=0" ), std::make_pair( "sex=2", "female=1" ) } ) {
				std::size_t const where = name.find( level.first ) ;
				if( where != std::string::npos ) {
					name.replace( where, 5, level.second ) ;
				}
			}
		}
		return name ;
	}
}

// The additive model and one of two predictors (gen), stratified on a
// discrete covariate (sex) and on a binary phenotype column holding the same
// strata (female): the log-likelihoods, the likelihood-ratio test on S x P
// degrees of freedom and each stratum's effects are those of the logistic
// regression with a baseline per stratum.
TEST( Strata, EachStratumHasItsOwnBaselineAsInALogisticRegression ) {
	struct Model { char const* name ; char const* code ; } ;
	for( Model const model: { Model{ "add", "1" }, Model{ "gen", "4" } } ) {
		for( std::string const column: { "sex", "female" } ) {
			SCOPED_TRACE( std::string( model.name ) + " stratified on " + column ) ;
			testing_support::CsvRun const run = run_stratified( {
				"-frequentist", model.code, "-cov_names", "age", "-stratify_on", column, "-tolerance", "1e-12"
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			std::string const prefix = std::string( "frequentist_" ) + model.name ;
			int compared = 0 ;
			for( CsvTable::Row const& reference: stratified_references().rows ) {
				if( reference.at( "model" ) != model.name ) {
					continue ;
				}
				SCOPED_TRACE( reference.at( "rsid" ) ) ;
				CsvTable::Row const& row = run.row( reference.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), reference.at( "df" ) ) ;
				// The results file prints six significant digits.
				auto const expect_close = [&row, &reference]( std::string const& column, std::string const& reference_column ) {
					double const expected = value( reference.at( reference_column ) ) ;
					EXPECT_NEAR( value( row.at( column ) ), expected, 1e-5 * std::abs( expected ) ) << column ;
				} ;
				expect_close( prefix + "_lrt_pvalue", "lrt_pvalue" ) ;
				expect_close( "null_ll", "null_ll" ) ;
				expect_close( prefix + "_ll", "ll" ) ;
				for( int k = 1; k <= 4 && !reference.at( "name_" + std::to_string( k ) ).empty(); ++k ) {
					std::string const K = std::to_string( k ) ;
					std::string const beta = prefix + "_beta_" + K + ":" + effect_name( reference.at( "name_" + K ), column ) ;
					ASSERT_TRUE( row.count( beta ) ) << beta ;
					expect_close( beta, "beta_" + K ) ;
					expect_close( prefix + "_se_" + K, "se_" + K ) ;
					expect_close( prefix + "_wald_pvalue_" + K, "wald_pvalue_" + K ) ;
				}
				++compared ;
			}
			EXPECT_EQ( compared, 6 ) ;
		}
	}
}

// -stratify_on on a discrete covariate is the run that also names it in
// -cov_names, to the bit: the column enters the fits once, in the place
// -cov_names would give it, and shows among the estimates as a covariate's.
TEST( Strata, StratifyingOnACovariateIsAddingItAsOne ) {
	struct Case {
		char const* name ;
		std::vector< std::string > stratified ;
		std::vector< std::string > with_covariate ;
		std::vector< std::string > estimates ; // the alternative's reported parameters
	} ;
	std::vector< Case > const cases = {
		{ "additive", { "-frequentist", "1", "-stratify_on", "sex" }, { "-frequentist", "1", "-stratify_on", "sex", "-cov_names", "sex" }, {
			"frequentist_add_beta_1:add/sex=1/status=1", "frequentist_add_beta_2:add/sex=2/status=1"
		} },
		{ "gen with every estimate", { "-frequentist", "4", "-cov_names", "age", "-stratify_on", "sex", "-full_parameter_estimates" },
			{ "-frequentist", "4", "-cov_names", "age", "sex", "-stratify_on", "sex", "-full_parameter_estimates" }, {
			"frequentist_gen_beta_0:baseline/status=1",
			"frequentist_gen_beta_1:add/sex=1/status=1", "frequentist_gen_beta_2:het/sex=1/status=1",
			"frequentist_gen_beta_3:add/sex=2/status=1", "frequentist_gen_beta_4:het/sex=2/status=1",
			"frequentist_gen_beta_5:age/status=1", "frequentist_gen_beta_6:sex=2/status=1"
		} },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		testing_support::CsvRun const stratified = run_stratified( c.stratified ) ;
		testing_support::CsvRun const with_covariate = run_stratified( c.with_covariate ) ;
		ASSERT_EQ( stratified.result.status, 0 ) << stratified.result.out << stratified.result.err ;
		ASSERT_EQ( with_covariate.result.status, 0 ) << with_covariate.result.out << with_covariate.result.err ;
		ASSERT_EQ( stratified.table.rows.size(), 6u ) ;
		EXPECT_EQ( without_times( stratified.table ), without_times( with_covariate.table ) ) ;
		std::vector< std::string > estimates ;
		for( std::string const& column: stratified.table.columns ) {
			if( column.find( "_beta_" ) != std::string::npos ) {
				estimates.push_back( column ) ;
			}
		}
		EXPECT_EQ( estimates, c.estimates ) ;
		EXPECT_EQ( stratified.row( "rs3" ).at( "comment" ), "NA" ) ;
	}
}

// ---------------------------------------------------------------------------
// Strata that tell nothing of a genetic effect, on the data of
// tests/e2e/data/strata_edges (tests/reference/make_strata_edges_reference.py):
// site C's 30 samples are all cases, site D's 10 have no status, and 10 of
// site A's have none either.

namespace {
	std::string const edges_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/strata_edges/" ;

	// The fixture's files without the samples of the sites given.
	std::pair< std::string, std::string > edges_without( std::vector< std::string > const& sites ) {
		std::vector< std::string > const samples = split( read_file( edges_data + "edges.sample" ), '\n' ) ;
		std::vector< bool > keep ;
		std::string sample_text = samples[0] + "\n" + samples[1] + "\n" ;
		for( std::size_t i = 2; i < samples.size(); ++i ) {
			if( samples[i].empty() ) {
				continue ;
			}
			std::vector< std::string > const fields = split( samples[i], ' ' ) ;
			bool const kept = std::find( sites.begin(), sites.end(), fields.at( 4 ) ) == sites.end() ;
			keep.push_back( kept ) ;
			if( kept ) {
				sample_text += samples[i] + "\n" ;
			}
		}
		std::string gen_text ;
		for( std::string const& line: split( read_file( edges_data + "edges.gen" ), '\n' ) ) {
			if( line.empty() ) {
				continue ;
			}
			std::vector< std::string > const fields = split( line, ' ' ) ;
			EXPECT_EQ( fields.size(), 5 + 3 * keep.size() ) ;
			std::vector< std::string > kept( fields.begin(), fields.begin() + 5 ) ;
			for( std::size_t i = 0; i < keep.size(); ++i ) {
				if( keep[i] ) {
					kept.insert( kept.end(), fields.begin() + long( 5 + 3 * i ), fields.begin() + long( 8 + 3 * i ) ) ;
				}
			}
			gen_text += join( kept, " " ) + "\n" ;
		}
		return { gen_text, sample_text } ;
	}

	struct EdgesRun {
		TempDir dir ;
		Result result ;
		std::string log ;
		CsvTable table ;

		EdgesRun( std::pair< std::string, std::string > const& data, std::vector< std::string > const& options ) {
			dir.write( "g.gen", data.first ) ;
			dir.write( "s.sample", data.second ) ;
			std::vector< std::string > arguments = {
				"-data", "g.gen", "s.sample", "-pheno", "status", "-method", "newml", "-stratify_on", "site",
				"-lower_sample_limit", "20", "-o", "out.csv", "-log", "run.log"
			} ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			result = run_taliven( dir, arguments ) ;
			log = read_file( dir.path( "run.log" ) ) ;
			table = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
		}

		CsvTable::Row const& row( std::string const& rsid ) const {
			CsvTable::Row const* found = table.find( "rsid", rsid ) ;
			if( !found ) {
				throw std::runtime_error( "no row " + rsid ) ;
			}
			return *found ;
		}
	} ;

	std::pair< std::string, std::string > edges_files() {
		return { read_file( edges_data + "edges.gen" ), read_file( edges_data + "edges.sample" ) } ;
	}
}

// A stratum whose samples analysed are all cases (C), and one that no
// sample analysed carries (D), are left out with their samples, said once
// with their count: every value is that of the run on the files without
// them, under the frequentist and the Bayesian test (whose factor rose with
// C's runaway baseline), with the site as a covariate too. Covariates are
// normalised over the samples of the files, so numbers may move in the last
// digits.
TEST( Strata, AStratumThatTellsNothingIsLeftOutAsItsSamplesWouldBe ) {
	// At the default tolerance the fits stop a little short of the maximum,
	// where the normalisation of age moves them within the tolerance.
	struct Case { std::vector< std::string > options ; double relative ; } ;
	std::vector< Case > const cases = {
		{ { "-frequentist", "1", "-cov_names", "age", "-tolerance", "1e-10" }, 1e-5 },
		{ { "-frequentist", "4", "-cov_names", "age", "-tolerance", "1e-10" }, 1e-5 },
		{ { "-frequentist", "3", "-cov_names", "age", "site", "-tolerance", "1e-10" }, 1e-5 },
		// The prior on the baseline is one at the mean age, which C's samples
		// move a little.
		{ { "-bayesian", "1", "-prior_sd", "1", "0.2", "0.2", "-cov_names", "age", "-tolerance", "1e-10" }, 1e-3 },
		// Without covariates to normalise, the Bayes factor is the same at
		// the default tolerance (where C's runaway baseline raised it).
		{ { "-bayesian", "1", "-prior_sd", "1", "0.2", "0.2" }, 1e-9 },
		{ { "-bayesian", "1", "-prior_sd", "1", "0.2", "0.2", "-cov_names", "site" }, 1e-9 },
	} ;
	std::pair< std::string, std::string > const reduced = edges_without( { "C", "D" } ) ;
	for( Case const& c: cases ) {
		std::vector< std::string > const& options = c.options ;
		SCOPED_TRACE( join( options, " " ) ) ;
		EdgesRun const whole( edges_files(), options ) ;
		EdgesRun const without( reduced, options ) ;
		ASSERT_EQ( whole.result.status, 0 ) << whole.result.out << whole.result.err ;
		ASSERT_EQ( without.result.status, 0 ) << without.result.out << without.result.err ;
		for( std::string const& text: { whole.result.out, whole.log } ) {
			EXPECT_NE( text.find( "-stratify_on site: 2 strata are left out of every variant's test" ), std::string::npos ) << text ;
			EXPECT_NE( text.find( "site=C (30 samples)" ), std::string::npos ) ;
			EXPECT_NE( text.find( "carries (its samples lack the phenotype or a covariate): site=D." ), std::string::npos ) ;
		}
		EXPECT_EQ( without.result.out.find( "left out of every variant's test" ), std::string::npos ) ;
		EXPECT_EQ( whole.table.columns, without.table.columns ) ;
		ASSERT_EQ( whole.table.rows.size(), 4u ) ;
		ASSERT_EQ( without.table.rows.size(), 4u ) ;
		for( std::size_t r = 0; r < 4; ++r ) {
			for( std::string const& column: without.table.columns ) {
				if( column.find( "_fit_time" ) != std::string::npos ) {
					continue ;
				}
				std::string const& a = whole.table.rows[r].at( column ) ;
				std::string const& b = without.table.rows[r].at( column ) ;
				char* end = nullptr ;
				double const x = std::strtod( b.c_str(), &end ) ;
				if( b.empty() || *end != '\0' || a == b ) {
					EXPECT_EQ( a, b ) << column ;
				} else {
					EXPECT_NEAR( std::stod( a ), x, c.relative * std::abs( x ) + 1e-300 ) << column ;
				}
			}
			EXPECT_EQ( whole.table.rows[r].at( "comment" ), "NA" ) ;
		}
		EXPECT_EQ( whole.table.columns.end(), std::find_if( whole.table.columns.begin(), whole.table.columns.end(), []( std::string const& c ) {
			return c.find( "site=C" ) != std::string::npos || c.find( "site=D" ) != std::string::npos ;
		} ) ) ;
	}
}

// The informative strata against statsmodels: the likelihood-ratio test on
// a degree of freedom per stratum kept and predictor, the log-likelihoods and
// each effect; and the per-stratum counts count the samples analysed (site
// A: 290 of its 300 have a status).
TEST( Strata, StrataLeftOutAgreeWithALogisticRegressionOnTheOthers ) {
	CsvTable const references = read_csv_table( read_file( edges_data + "expected.csv" ) ) ;
	struct Model { char const* name ; char const* code ; } ;
	for( Model const model: { Model{ "add", "1" }, Model{ "gen", "4" } } ) {
		SCOPED_TRACE( model.name ) ;
		EdgesRun const run( edges_files(), { "-frequentist", model.code, "-cov_names", "age", "-tolerance", "1e-12" } ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		std::string const prefix = std::string( "frequentist_" ) + model.name ;
		int compared = 0 ;
		for( CsvTable::Row const& reference: references.rows ) {
			if( reference.at( "model" ) != model.name ) {
				continue ;
			}
			SCOPED_TRACE( reference.at( "rsid" ) ) ;
			CsvTable::Row const& row = run.row( reference.at( "rsid" ) ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), reference.at( "df" ) ) ;
			auto const expect_close = [&row, &reference]( std::string const& column, std::string const& reference_column ) {
				double const expected = value( reference.at( reference_column ) ) ;
				EXPECT_NEAR( value( row.at( column ) ), expected, 1e-5 * std::abs( expected ) ) << column ;
			} ;
			expect_close( prefix + "_lrt_pvalue", "lrt_pvalue" ) ;
			expect_close( "null_ll", "null_ll" ) ;
			expect_close( prefix + "_ll", "ll" ) ;
			for( int k = 1; k <= 4 && !reference.at( "name_" + std::to_string( k ) ).empty(); ++k ) {
				std::string const K = std::to_string( k ) ;
				std::string const beta = prefix + "_beta_" + K + ":" + reference.at( "name_" + K ) ;
				ASSERT_TRUE( row.count( beta ) ) << beta ;
				expect_close( beta, "beta_" + K ) ;
				expect_close( prefix + "_se_" + K, "se_" + K ) ;
				expect_close( prefix + "_wald_pvalue_" + K, "wald_pvalue_" + K ) ;
			}
			// Analysed samples with a call, and each stratum's total of
			// samples analysed, equal to its genotype counts and missing mass.
			double const analysed = value( row.at( "all_AA" ) ) + value( row.at( "all_AB" ) ) + value( row.at( "all_BB" ) ) ;
			EXPECT_EQ( analysed, value( reference.at( "analysed" ) ) ) ;
			EXPECT_EQ( row.at( "all_total" ), "530" ) ;
			EXPECT_EQ( row.at( "site=A_total" ), "290" ) ;
			EXPECT_EQ( row.at( "site=B_total" ), "240" ) ;
			for( std::string const site: { "site=A", "site=B" } ) {
				EXPECT_EQ( value( row.at( site + "_AA" ) ) + value( row.at( site + "_AB" ) ) + value( row.at( site + "_BB" ) ) + value( row.at( site + "_NULL" ) ),
					value( row.at( site + "_total" ) ) ) << site ;
				EXPECT_EQ( value( row.at( site + ":cases_total" ) ) + value( row.at( site + ":controls_total" ) ), value( row.at( site + "_total" ) ) ) << site ;
			}
			++compared ;
		}
		EXPECT_EQ( compared, 4 ) ;
	}
}

// -interaction on the stratifying column is refused, saying why and what to
// give instead, whether or not the column is also a covariate.
TEST( Strata, AnInteractionWithTheStratifyingColumnIsRefused ) {
	for( std::vector< std::string > const& options: {
		std::vector< std::string >{ "-frequentist", "1", "-interaction", "site" },
		std::vector< std::string >{ "-frequentist", "1", "-cov_names", "site", "-interaction", "site" },
	} ) {
		SCOPED_TRACE( join( options, " " ) ) ;
		TempDir dir ;
		std::vector< std::string > arguments = {
			"-data", edges_data + "edges.gen", edges_data + "edges.sample", "-pheno", "status", "-method", "newml",
			"-stratify_on", "site", "-o", "out.csv"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_NE( result.status, 0 ) ;
		std::string const text = result.out + result.err ;
		EXPECT_NE( text.find( "-interaction" ), std::string::npos ) << text ;
		EXPECT_NE( text.find( "\"site\" is the column of -stratify_on" ), std::string::npos ) << text ;
		EXPECT_NE( text.find( "leave out -stratify_on and name \"site\" in -cov_names" ), std::string::npos ) << text ;
		EXPECT_FALSE( std::ifstream( dir.path( "out.csv" ) ) ) ;
	}
}

// Missing genotypes can leave one phenotype value in a stratum for one
// variant: that stratum is left out of that variant's test, with its samples
// and parameters, named in the comment, rather than a likelihood-ratio test
// whose baseline runs away; the variant is tested on the other stratum, as
// the unstratified run on that stratum's samples with a call tests it.
TEST( Strata, AVariantWhoseMissingGenotypesLeaveAStratumOfOnePhenotypeIsTestedOnTheOthers ) {
	std::string gen ;
	std::string gen_a ;
	std::vector< std::pair< std::string, std::string > > rows ;
	std::vector< std::pair< std::string, std::string > > rows_a ;
	for( std::size_t v = 1; v <= 2; ++v ) {
		std::vector< Probabilities > row ;
		std::vector< Probabilities > row_a ;
		for( std::size_t i = 0; i < samples; ++i ) {
			// rs2 has no call for batch b's cases.
			bool const missing = v == 2 && batch( i ) == "b" && is_case( i ) ;
			Probabilities const p = missing ? Probabilities{ 0, 0, 0 } : call_probabilities( call( 1, i + v ) ) ;
			row.push_back( p ) ;
			if( batch( i ) == "a" ) {
				row_a.push_back( p ) ;
			}
		}
		VariantId const id{ "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 * v ) } ;
		gen += gen_line( id, row ) ;
		gen_a += gen_line( id, row_a ) ;
	}
	for( std::size_t i = 0; i < samples; ++i ) {
		std::pair< std::string, std::string > const row{ "s" + std::to_string( i ), std::to_string( 30 + ( 37 * i ) % 41 ) + " " + batch( i ) + " " + ( is_case( i ) ? "1" : "0" ) } ;
		rows.push_back( row ) ;
		if( batch( i ) == "a" ) {
			rows_a.push_back( row ) ;
		}
	}
	std::vector< std::string > const options = { "-frequentist", "1", "-tolerance", "1e-12" } ;
	Analysis const run( { gen, sample_file( "age batch cc", "C D B", rows ) }, options ) ;
	ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
	CsvTable::Row const* rs1 = run.table.find( "rsid", "rs1" ) ;
	CsvTable::Row const* rs2 = run.table.find( "rsid", "rs2" ) ;
	ASSERT_TRUE( rs1 && rs2 ) ;
	EXPECT_EQ( rs1->at( "comment" ), "NA" ) ;
	EXPECT_EQ( rs1->at( "frequentist_add_degrees_of_freedom" ), "2" ) ;
	EXPECT_EQ( rs2->at( "comment" ), "stratum_left_out:phenotype_does_not_vary_in_stratum_batch=b" ) ;
	EXPECT_EQ( rs2->at( "frequentist_add_degrees_of_freedom" ), "1" ) ;
	EXPECT_EQ( rs2->at( "frequentist_add_beta_2:add/batch=b/cc=1" ), "NA" ) ;
	EXPECT_EQ( rs2->at( "frequentist_add_se_2" ), "NA" ) ;

	// The files of batch a alone, without -stratify_on.
	TempDir dir ;
	dir.write( "g.gen", gen_a ) ;
	dir.write( "s.sample", sample_file( "age batch cc", "C D B", rows_a ) ) ;
	std::vector< std::string > arguments = {
		"-data", "g.gen", "s.sample", "-pheno", "cc", "-method", "newml", "-cov_names", "age", "-lower_sample_limit", "20", "-o", "out.csv"
	} ;
	arguments.insert( arguments.end(), options.begin(), options.end() ) ;
	Result const alone = run_taliven( dir, arguments ) ;
	ASSERT_EQ( alone.status, 0 ) << alone.out << alone.err ;
	CsvTable const table = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
	CsvTable::Row const* a = table.find( "rsid", "rs2" ) ;
	ASSERT_TRUE( a ) ;
	for( auto const& column: std::vector< std::pair< std::string, std::string > >{
		{ "null_ll", "null_ll" },
		{ "frequentist_add_ll", "frequentist_add_ll" },
		{ "frequentist_add_lrt_pvalue", "frequentist_add_lrt_pvalue" },
		{ "frequentist_add_beta_1:add/batch=a/cc=1", "frequentist_add_beta_1:add/cc=1" },
		{ "frequentist_add_se_1", "frequentist_add_se_1" },
	} ) {
		double const expected = value( a->at( column.second ) ) ;
		EXPECT_NEAR( value( rs2->at( column.first ) ), expected, 1e-5 * std::abs( expected ) ) << column.first ;
	}
}

// A stratum that one variant's missing genotypes leave with one phenotype
// value, against statsmodels' fit on the samples of the other strata: a
// stratum but the reference (rs2, site C) and the reference (rs3, site A,
// whose left-out baseline leaves the other strata's baselines adding up to
// the intercept); rs1 leaves out none.
TEST( Strata, AStratumLeftOutOfOneVariantAgreesWithALogisticRegressionOnTheOthers ) {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/strata_left_out/" ;
	CsvTable const references = read_csv_table( read_file( data + "expected.csv" ) ) ;
	std::pair< std::string, std::string > const files{ read_file( data + "left_out.gen" ), read_file( data + "left_out.sample" ) } ;
	std::vector< std::string > const sites = { "A", "B", "C" } ;
	struct Model { char const* name ; char const* code ; } ;
	// The site also named as a covariate, the covariates on their own
	// scale: the same strata and parameters are left out.
	for( std::vector< std::string > const& covariates: {
		std::vector< std::string >{ "-cov_names", "age" },
		std::vector< std::string >{ "-cov_names", "age", "site", "-use_raw_covariates" },
	} )
	for( Model const model: { Model{ "add", "1" }, Model{ "gen", "4" } } ) {
		SCOPED_TRACE( model.name + std::string( " " ) + join( covariates, " " ) ) ;
		std::vector< std::string > options = { "-frequentist", model.code, "-tolerance", "1e-12" } ;
		options.insert( options.end(), covariates.begin(), covariates.end() ) ;
		EdgesRun const run( files, options ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		std::string const prefix = std::string( "frequentist_" ) + model.name ;
		int compared = 0 ;
		for( CsvTable::Row const& reference: references.rows ) {
			if( reference.at( "model" ) != model.name ) {
				continue ;
			}
			SCOPED_TRACE( reference.at( "rsid" ) ) ;
			CsvTable::Row const& row = run.row( reference.at( "rsid" ) ) ;
			std::string const& left_out = reference.at( "left_out" ) ;
			std::string const note = left_out.empty() ? "" : "stratum_left_out:phenotype_does_not_vary_in_stratum_site=" + left_out ;
			auto const expect_close = [&row, &reference]( std::string const& column, std::string const& reference_column ) {
				double const expected = value( reference.at( reference_column ) ) ;
				EXPECT_NEAR( value( row.at( column ) ), expected, 1e-5 * std::abs( expected ) ) << column ;
			} ;
			expect_close( "null_ll", "null_ll" ) ;
			if( reference.at( "converged" ) != "1" ) {
				// No maximum: the genetic effects run away, and no estimate
				// is reported.
				EXPECT_EQ( row.at( "comment" ).rfind( prefix + ":model_", 0 ), 0u ) << row.at( "comment" ) ;
				EXPECT_EQ( row.at( prefix + "_beta_1:add/site=A/status=1" ), "NA" ) ;
				continue ;
			}
			EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), reference.at( "df" ) ) ;
			EXPECT_EQ( row.at( "comment" ), note.empty() ? "NA" : note ) ;
			expect_close( prefix + "_lrt_pvalue", "lrt_pvalue" ) ;
			expect_close( prefix + "_ll", "ll" ) ;
			// Each effect of the strata kept, in the program's order; the
			// left-out stratum's have none.
			int k = 1 ;
			int column = 1 ;
			for( std::string const& site: sites ) {
				for( std::string const predictor: { "add", "het" } ) {
					if( predictor == std::string( "het" ) && model.name == std::string( "add" ) ) {
						continue ;
					}
					std::string const name = predictor + "/site=" + site + "/status=1" ;
					std::string const C = std::to_string( column++ ) ;
					std::string const beta = prefix + "_beta_" + C + ":" + name ;
					ASSERT_TRUE( row.count( beta ) ) << beta ;
					if( site == left_out ) {
						EXPECT_EQ( row.at( beta ), "NA" ) ;
						EXPECT_EQ( row.at( prefix + "_se_" + C ), "NA" ) ;
						EXPECT_EQ( row.at( prefix + "_wald_pvalue_" + C ), "NA" ) ;
						continue ;
					}
					std::string const K = std::to_string( k++ ) ;
					ASSERT_EQ( reference.at( "name_" + K ), name ) ;
					expect_close( beta, "beta_" + K ) ;
					expect_close( prefix + "_se_" + C, "se_" + K ) ;
					expect_close( prefix + "_wald_pvalue_" + C, "wald_pvalue_" + K ) ;
				}
			}
			EXPECT_EQ( std::to_string( k - 1 ), reference.at( "df" ) ) ;
			++compared ;
		}
		EXPECT_EQ( compared, std::string( model.name ) == "add" ? 3 : 2 ) ;
	}
}

// What -stratify_on is given is named with the option and what to give: a
// column the sample files lack, a continuous one; a stratum smaller than
// -lower_sample_limit, which applies to each stratum, is named at set-up
// with the option (the run goes on: its rows say why they are NA).
TEST( Strata, MessagesNameTheOptionTheColumnAndWhatToGive ) {
	struct Case {
		std::vector< std::string > options ;
		int status ; // 0, or not 0
		std::vector< std::string > said ;
	} ;
	std::vector< Case > const cases = {
		{ { "-stratify_on", "nosuch" }, 1, {
			"-stratify_on nosuch: the sample files have no column \"nosuch\". -stratify_on takes a discrete column (type D or B), whose levels are the strata: those of the sample files are \"site\", \"status\" (names must match exactly)."
		} },
		{ { "-stratify_on", "age" }, 1, {
			"-stratify_on age: the column \"age\" is a continuous covariate (type C). -stratify_on takes a discrete column (type D or B)"
		} },
		{ { "-stratify_on", "site", "-lower_sample_limit", "250" }, 0, {
			"-stratify_on site: the stratum site=B has 240 samples analysed, fewer than -lower_sample_limit (250), which applies to each stratum: no variant will be tested (comment model_not_fit:number_of_samples_below_limit_in_stratum_site=B). Give a -lower_sample_limit of 240 or less to test them."
		} },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( join( c.options, " " ) ) ;
		TempDir dir ;
		std::vector< std::string > arguments = {
			"-data", edges_data + "edges.gen", edges_data + "edges.sample", "-pheno", "status", "-method", "newml",
			"-frequentist", "1", "-o", "out.csv", "-log", "run.log"
		} ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status != 0, c.status != 0 ) << result.out << result.err ;
		std::string const log = read_file( dir.path( "run.log" ) ) ;
		for( std::string const& text: c.said ) {
			EXPECT_NE( ( result.out + result.err ).find( text ), std::string::npos ) << result.out << result.err ;
			EXPECT_NE( log.find( text ), std::string::npos ) << log ;
		}
	}
}
