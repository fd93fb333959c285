// Runs under -method newml -stratify_on on data made here: samples without a
// value of the stratifying covariate cannot enter the fit, and are left out
// of everything else too, so that a run on the whole files is the run on the
// files without those samples; and a stratum in which the variant has one
// genotype gives no estimate, standard error or Wald p-value rather than
// zeros. Then, on data with reference values: each stratum has a baseline of
// its own.

#include <cmath>
#include <fstream>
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

// rs2 has one genotype in batch b: that stratum's effect has no estimate, and
// the covariance, which fails the check that it inverts the information, gives
// no standard error or Wald p-value for the other one either (not 0).
TEST( Strata, AStratumWhereTheVariantHasOneGenotypeGivesNoEstimateAndNoStandardErrors ) {
	Analysis const run( files( false ), { "-frequentist", "1" } ) ;
	ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
	CsvTable::Row const* rs1 = run.table.find( "rsid", "rs1" ) ;
	CsvTable::Row const* rs2 = run.table.find( "rsid", "rs2" ) ;
	ASSERT_TRUE( rs1 && rs2 ) ;
	EXPECT_EQ( rs1->at( "comment" ), "NA" ) ;
	EXPECT_EQ( rs2->at( "comment" ), "frequentist_add:information_matrix_is_near_singular" ) ;
	for( std::string const& column: run.table.columns ) {
		SCOPED_TRACE( column ) ;
		if( column.find( "_se_" ) != std::string::npos || column.find( "_wald_pvalue_" ) != std::string::npos
			|| column.find( "_cov_" ) != std::string::npos || column.find( "_lrt_pvalue" ) != std::string::npos ) {
			EXPECT_NE( rs1->at( column ), "NA" ) ;
			EXPECT_EQ( rs2->at( column ), "NA" ) ;
		}
		if( column.find( "_beta_" ) != std::string::npos ) {
			bool const stratum_b = column.find( "batch=b" ) != std::string::npos ;
			EXPECT_EQ( rs2->at( column ) == "NA", stratum_b ) << rs2->at( column ) ;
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
