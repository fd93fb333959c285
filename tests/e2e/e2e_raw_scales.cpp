// Covariates and phenotypes taken as the sample file gives them
// (-use_raw_covariates, -use_raw_phenotypes) at scales far from 1, run end to
// end on the data of tests/e2e/data/raw_scales and checked against the run
// with the covariate normalised and against statsmodels
// (make_raw_scales_reference.py beside the data).
//
// The genotype's effect, its standard error and p-value do not depend on the
// unit or origin of a covariate: a covariate of values near 1e-12 or 1e12, or
// of ages offset by a million, must give what the normalised ages give, not
// be left out of the design or leave the fits ill-conditioned. A phenotype
// too small for the squares of its deviations is refused, naming it.

#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/raw_scales/" ;

	using testing_support::CsvTable ;
	using testing_support::Result ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;
	using testing_support::run_taliven ;

	std::vector< std::string > const variants = { "rs1", "rs2", "rs3" } ;

	// The columns of the sample file that hold the ages at another scale or
	// offset (age * 1e-12, age + 50,000, ...), and the ages themselves, taken
	// raw.
	std::vector< std::string > const rescaled_ages = { "age", "age_e-12", "age_e-10", "age_e12", "age_5e4", "age_1e6", "age_e-6_1e6" } ;

	CsvTable analyse( std::vector< std::string > const& options, Result* result = nullptr ) {
		TempDir directory ;
		std::vector< std::string > arguments = { "-data", data + "genotypes.gen", data + "samples.sample", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const run = run_taliven( directory, arguments ) ;
		if( result ) {
			*result = run ;
		} else {
			EXPECT_EQ( run.status, 0 ) << run.out << run.err ;
		}
		return read_csv_table( read_file( directory.path( "out.csv" ) ) ) ;
	}

	std::string text( double value ) {
		std::ostringstream stream ;
		stream.precision( 17 ) ;
		stream << value ;
		return stream.str() ;
	}

	double number( std::string const& text ) {
		if( text == "NA" || text == "nan" || text == "-nan" ) {
			return std::nan( "" ) ;
		}
		return std::stod( text ) ;
	}

	void expect_relative( std::string const& actual, std::string const& expected, double tolerance, std::string const& what ) {
		ASSERT_NE( actual, "NA" ) << what ;
		double const a = number( actual ), e = number( expected ) ;
		EXPECT_LE( std::abs( a - e ), tolerance * std::abs( e ) ) << what << ": " << actual << " vs " << expected ;
	}

	// The result columns of the additive test, by what they hold.
	struct Columns {
		std::string beta ;
		std::string se ;
		std::string pvalue ;
	} ;

	Columns classic_columns() {
		return { "frequentist_add_beta_1", "frequentist_add_se_1", "frequentist_add_pvalue" } ;
	}

	Columns newml_columns() {
		return { "frequentist_add_beta_1:add/cc=1", "frequentist_add_se_1", "frequentist_add_lrt_pvalue" } ;
	}

	// Every variant of `actual` has the genetic results of `expected` (a
	// results table or the reference, whose columns are beta, se and pvalue),
	// within `tolerance` relative, and no comment.
	void expect_same_genetic_results(
		CsvTable const& actual,
		Columns const& columns,
		CsvTable const& expected,
		Columns const& expected_columns,
		double tolerance,
		std::string const& phenotype = ""
	) {
		for( std::string const& rsid: variants ) {
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const* row = actual.find( "rsid", rsid ) ;
			CsvTable::Row const* reference = phenotype.empty() ? expected.find( "rsid", rsid ) : expected.find( "phenotype", phenotype, "rsid", rsid ) ;
			ASSERT_TRUE( row && reference ) ;
			EXPECT_EQ( row->at( "comment" ), "NA" ) ;
			expect_relative( row->at( columns.beta ), reference->at( expected_columns.beta ), tolerance, "beta" ) ;
			expect_relative( row->at( columns.se ), reference->at( expected_columns.se ), tolerance, "se" ) ;
			expect_relative( row->at( columns.pvalue ), reference->at( expected_columns.pvalue ), tolerance, "p-value" ) ;
		}
	}

	Columns const reference_columns = { "beta", "se", "pvalue" } ;

	CsvTable const& reference() {
		static CsvTable const table = read_csv_table( read_file( data + "expected.csv" ) ) ;
		return table ;
	}
}

// Each classic method and the likelihood-based one, on either phenotype,
// with the ages at each scale and offset: the genetic results of the run
// with the ages normalised.
TEST( RawCovariateScales, GiveTheGeneticResultsOfTheNormalisedCovariate ) {
	struct Case {
		std::string method ;
		std::string phenotype ;
	} const cases[] = {
		{ "expected", "cc" }, { "expected", "qt" },
		{ "threshold", "cc" }, { "threshold", "qt" },
		{ "score", "cc" }, { "score", "qt" },
		{ "ml", "cc" }, { "em", "cc" },
		{ "newml", "cc" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.method + ", " + c.phenotype ) ;
		Columns const columns = ( c.method == "newml" ) ? newml_columns() : classic_columns() ;
		std::vector< std::string > const options = { "-pheno", c.phenotype, "-method", c.method, "-frequentist", "1" } ;
		std::vector< std::string > normalised_options = options ;
		normalised_options.insert( normalised_options.end(), { "-cov_names", "age" } ) ;
		CsvTable const normalised = analyse( normalised_options ) ;
		for( std::string const& covariate: rescaled_ages ) {
			SCOPED_TRACE( covariate ) ;
			std::vector< std::string > raw_options = options ;
			raw_options.insert( raw_options.end(), { "-cov_names", covariate, "-use_raw_covariates" } ) ;
			expect_same_genetic_results( analyse( raw_options ), columns, normalised, columns, 1e-4 ) ;
		}
	}
}

// The fits against statsmodels' (Logit with its likelihood-ratio test, OLS
// with its F-test), with the ages normalised and at the extreme scales and
// offset; the likelihood-based fits run to the maximum (-tolerance).
TEST( RawCovariateScales, AgreeWithStatsmodels ) {
	struct Case {
		std::string method ;
		std::string phenotype ;
		std::vector< std::string > covariate ;
	} const cases[] = {
		{ "expected", "cc", { "age" } },
		{ "expected", "cc", { "age_e-12", "-use_raw_covariates" } },
		{ "expected", "cc", { "age_e12", "-use_raw_covariates" } },
		{ "expected", "cc", { "age_1e6", "-use_raw_covariates" } },
		{ "expected", "qt", { "age" } },
		{ "expected", "qt", { "age_e-12", "-use_raw_covariates" } },
		{ "expected", "qt", { "age_1e6", "-use_raw_covariates" } },
		{ "newml", "cc", { "age", "-tolerance", "1e-10" } },
		{ "newml", "cc", { "age_e-12", "-use_raw_covariates", "-tolerance", "1e-10" } },
		{ "newml", "cc", { "age_e12", "-use_raw_covariates", "-tolerance", "1e-10" } },
		{ "newml", "cc", { "age_1e6", "-use_raw_covariates", "-tolerance", "1e-10" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.method + ", " + c.phenotype + ", " + c.covariate[0] ) ;
		// The reference fits the phenotype as the sample file gives it.
		std::vector< std::string > options = { "-pheno", c.phenotype, "-use_raw_phenotypes", "-method", c.method, "-frequentist", "1", "-cov_names" } ;
		options.insert( options.end(), c.covariate.begin(), c.covariate.end() ) ;
		Columns const columns = ( c.method == "newml" ) ? newml_columns() : classic_columns() ;
		expect_same_genetic_results( analyse( options ), columns, reference(), reference_columns, 1e-4, c.phenotype ) ;
	}
}

// With -full_parameter_estimates the covariate's coefficient and the
// baseline are those of the covariate as the sample file gives it, whatever
// the fits ran on.
TEST( RawCovariateScales, ReportTheCovariateEstimatesOnTheScaleOfTheSampleFile ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_covariates.csv" ) ) ;
	for( std::string const& covariate: rescaled_ages ) {
		SCOPED_TRACE( covariate ) ;
		CsvTable const results = analyse( {
			"-pheno", "cc", "-method", "newml", "-frequentist", "1", "-cov_names", covariate, "-use_raw_covariates",
			"-full_parameter_estimates", "-tolerance", "1e-10"
		} ) ;
		CsvTable::Row const* row = results.find( "rsid", "rs1" ) ;
		CsvTable::Row const* reference = expected.find( "covariate", covariate ) ;
		ASSERT_TRUE( row && reference ) ;
		expect_relative( row->at( "frequentist_add_beta_0:baseline/cc=1" ), reference->at( "baseline" ), 1e-4, "baseline" ) ;
		expect_relative( row->at( "frequentist_add_se_0" ), reference->at( "baseline_se" ), 1e-4, "baseline se" ) ;
		expect_relative( row->at( "frequentist_add_beta_2:" + covariate + "/cc=1" ), reference->at( "beta" ), 1e-4, "covariate beta" ) ;
		expect_relative( row->at( "frequentist_add_se_2" ), reference->at( "se" ), 1e-4, "covariate se" ) ;
	}
}

// The phenotype in units of 1e-130 gives the same p-values, and estimates
// and standard errors 1e-130 times as large; in units of 1e-160 or 1e-170
// the squares of its deviations leave the normal range of doubles (the
// standard errors came out 0, or off in their fourth digit), and the run is
// refused naming the phenotype.
TEST( RawPhenotypeScales, TinyPhenotypesAreFittedOrRefused ) {
	CsvTable const small = analyse( { "-pheno", "qt_e-130", "-use_raw_phenotypes", "-method", "expected", "-frequentist", "1", "-cov_names", "age" } ) ;
	for( std::string const& rsid: variants ) {
		SCOPED_TRACE( rsid ) ;
		CsvTable::Row const* row = small.find( "rsid", rsid ) ;
		CsvTable::Row const* expected = reference().find( "phenotype", "qt", "rsid", rsid ) ;
		ASSERT_TRUE( row && expected ) ;
		expect_relative( row->at( "frequentist_add_beta_1" ), text( number( expected->at( "beta" ) ) * 1e-130 ), 1e-4, "beta" ) ;
		expect_relative( row->at( "frequentist_add_se_1" ), text( number( expected->at( "se" ) ) * 1e-130 ), 1e-4, "se" ) ;
		expect_relative( row->at( "frequentist_add_pvalue" ), expected->at( "pvalue" ), 1e-4, "p-value" ) ;
	}
	for( std::string const phenotype: { "qt_e-160", "qt_e-170" } ) {
		for( std::string const method: { "expected", "score" } ) {
			SCOPED_TRACE( phenotype + ", " + method ) ;
			Result run ;
			analyse( { "-pheno", phenotype, "-use_raw_phenotypes", "-method", method, "-frequentist", "1", "-cov_names", "age" }, &run ) ;
			EXPECT_EQ( run.status, 255 ) ;
			EXPECT_NE(
				run.out.find( "samples.sample\": the values of the phenotype \"" + phenotype + "\" are too small to analyse" ),
				std::string::npos
			) << run.out << run.err ;
			EXPECT_NE( run.out.find( "or let it be normalised (leave out -use_raw_phenotypes).\n" ), std::string::npos ) << run.out ;
		}
	}
}
