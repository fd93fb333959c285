// Levels of a discrete covariate that the samples of a -method newml test do
// not carry: those that only the samples of strata left out at set-up carry,
// and those whose samples all lack one variant's genotype. Such a level is
// left out, as the run on the files without those samples would have it,
// instead of a column of zeros that leaves the information singular.

#include <algorithm>
#include <cmath>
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
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_levels/" ;

	double value( std::string const& text ) {
		return number_or_nan( text ) ;
	}

	// The index k of the column "<prefix>_beta_<k>:<name>", or "" where the
	// results have none.
	std::string beta_index( CsvTable const& table, std::string const& prefix, std::string const& name ) {
		std::string const start = prefix + "_beta_" ;
		std::string const end = ":" + name ;
		for( std::string const& column: table.columns ) {
			if( column.size() > start.size() + end.size() && column.compare( 0, start.size(), start ) == 0
				&& column.compare( column.size() - end.size(), end.size(), end ) == 0 ) {
				return column.substr( start.size(), column.size() - start.size() - end.size() ) ;
			}
		}
		return "" ;
	}

	// What a results row says of the strata and levels a variant leaves
	// out, as the comment column holds it.
	std::string expected_comment( std::string const& strata, std::string const& levels ) {
		std::vector< std::string > comments ;
		for( std::string const& stratum: split( strata, ',' ) ) {
			if( !stratum.empty() ) {
				comments.push_back( "stratum_left_out:phenotype_does_not_vary_in_stratum_site=" + stratum ) ;
			}
		}
		for( std::string const& level: split( levels, ',' ) ) {
			if( !level.empty() ) {
				comments.push_back( "covariate_level_left_out:no_sample_tested_carries_" + level ) ;
			}
		}
		return comments.empty() ? "NA" : join( comments, ";" ) ;
	}
}

// Against statsmodels' Logit and MNLogit on the samples tested
// (tests/reference/make_covariate_levels_reference.py), with an indicator for
// each level they carry but the first: levels that a variant's missing
// genotypes leave uncarried (a level but the reference, the reference, two
// levels, beside a stratum left out), without strata, with them, for a
// categorical phenotype; and levels only the strata left out at set-up carry
// (the reference among them, and every level of batch but one). The
// covariates' order, scale and the stratifying column named as a covariate
// change nothing.
TEST( CovariateLevels, LevelsTheSamplesTestedDoNotCarryAreLeftOutAsInARegressionWithoutThem ) {
	CsvTable const references = read_csv_table( read_file( data + "expected.csv" ) ) ;
	struct Case {
		std::string fixture ;
		std::string phenotype ;
		bool stratified ;
		std::string model ;
		char const* code ;
		std::vector< std::vector< std::string > > covariates ;
	} ;
	std::vector< std::vector< std::string > > const levels_covariates = {
		{ "-cov_names", "age", "grp" }, { "-cov_names", "grp", "age", "-use_raw_covariates" }
	} ;
	std::vector< std::vector< std::string > > const left_out_covariates = {
		{ "-cov_names", "age", "grp", "batch" }, { "-cov_names", "batch", "site", "grp", "age", "-use_raw_covariates" }
	} ;
	std::vector< Case > const cases = {
		{ "levels", "status", false, "add", "1", levels_covariates },
		{ "levels", "status", false, "gen", "4", levels_covariates },
		{ "levels", "status", true, "add", "1", levels_covariates },
		{ "levels", "status", true, "gen", "4", levels_covariates },
		{ "levels", "grade", false, "add", "1", levels_covariates },
		{ "left_out", "status", true, "add", "1", left_out_covariates },
		{ "left_out", "status", true, "gen", "4", left_out_covariates },
	} ;
	for( Case const& c: cases ) {
		for( std::vector< std::string > const& covariates: c.covariates ) {
			std::vector< std::string > arguments = {
				"-data", data + c.fixture + ".gen", data + c.fixture + ".sample", "-pheno", c.phenotype, "-method", "newml",
				"-frequentist", c.code, "-tolerance", "1e-12", "-lower_sample_limit", "20"
			} ;
			arguments.insert( arguments.end(), covariates.begin(), covariates.end() ) ;
			if( c.stratified ) {
				arguments.insert( arguments.end(), { "-stratify_on", "site" } ) ;
			}
			SCOPED_TRACE( join( arguments, " " ) ) ;
			CsvRun const run = run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			if( c.fixture == "left_out" ) {
				EXPECT_NE( run.log.find( "-stratify_on site: covariate levels that only the samples of the strata left out carry are left out with them: " ), std::string::npos ) << run.log ;
				for( std::string const level: { "grp=a", "grp=g", "batch=q" } ) {
					EXPECT_EQ( beta_index( run.table, "frequentist_" + c.model, level + "/status=1" ), "" ) << level ;
				}
			}
			std::string const prefix = "frequentist_" + c.model ;
			int compared = 0 ;
			for( CsvTable::Row const& reference: references.rows ) {
				if( reference.at( "fixture" ) != c.fixture || reference.at( "phenotype" ) != c.phenotype
					|| reference.at( "stratified" ) != ( c.stratified ? "1" : "0" ) || reference.at( "model" ) != c.model ) {
					continue ;
				}
				SCOPED_TRACE( reference.at( "rsid" ) ) ;
				CsvTable::Row const& row = run.row( reference.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "comment" ), expected_comment( reference.at( "left_out" ), reference.at( "uncarried" ) ) ) ;
				EXPECT_EQ( row.at( prefix + "_degrees_of_freedom" ), reference.at( "df" ) ) ;
				// Six significant digits; an estimate near 0 to 1e-6 (the fit
				// stops within its tolerance of the likelihood's maximum).
				auto const expect_close = [&row, &reference]( std::string const& column, std::string const& reference_column, double floor = 0 ) {
					double const expected = value( reference.at( reference_column ) ) ;
					EXPECT_NEAR( value( row.at( column ) ), expected, 1e-5 * std::abs( expected ) + floor ) << column ;
				} ;
				expect_close( prefix + "_lrt_pvalue", "lrt_pvalue" ) ;
				expect_close( "null_ll", "null_ll" ) ;
				expect_close( prefix + "_ll", "ll" ) ;
				for( int k = 1; k <= 6 && !reference.at( "name_" + std::to_string( k ) ).empty(); ++k ) {
					std::string const K = std::to_string( k ) ;
					std::string const index = beta_index( run.table, prefix, reference.at( "name_" + K ) ) ;
					ASSERT_NE( index, "" ) << reference.at( "name_" + K ) ;
					expect_close( prefix + "_beta_" + index + ":" + reference.at( "name_" + K ), "beta_" + K, 1e-6 ) ;
					expect_close( prefix + "_se_" + index, "se_" + K ) ;
					expect_close( prefix + "_wald_pvalue_" + index, "wald_pvalue_" + K ) ;
				}
				++compared ;
			}
			EXPECT_EQ( compared, c.fixture == "levels" ? 5 : 3 ) ;
		}
	}
}
