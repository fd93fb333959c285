// Separations in which covariates take part (tests/e2e/data/separation_limit,
// made with tests/reference/make_separation_limit_reference.py, which found
// the separated rows with scipy's linear programming and took the limiting
// fits from statsmodels): a discrete covariate with a level of one control,
// continuous covariates of scales 1e-4 and 1e4, and variants whose carriers
// (or BB samples) are all controls. Whether the genetic effect runs away is
// one answer however the covariates are named, listed or scaled; where it
// does, beta and se are NA with perfect_separation and the p-value is that
// of the likelihood's supremum, and elsewhere the estimates are those at the
// supremum of the covariates that run away.

#include <cmath>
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

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/separation_limit/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	struct Variation {
		char const* name ;
		char const* sample_file ;
		std::vector< std::string > options ;
	} ;
}

TEST( SeparationLimit, TheSameAnswerWhateverTheCovariatesNamesOrderOrScale ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 11u ) ;
	std::vector< Variation > const variations = {
		{ "rare levels last", "lim.sample", { "-cov_names", "site", "small", "big" } },
		{ "rare levels first", "lim_renamed.sample", { "-cov_names", "site", "small", "big" } },
		{ "covariates reversed", "lim.sample", { "-cov_names", "big", "small", "site" } },
		{ "raw covariates", "lim_renamed.sample", { "-cov_names", "big", "site", "small", "-use_raw_covariates" } },
	} ;
	// Every method reports the test of the suprema where the genetic effect
	// runs away; elsewhere ml and em that of where their fits came to
	// rest, within 5e-3 of the limit of the covariates that run away.
	struct Method {
		char const* name ;
		double tolerance ;
	} ;
	for( Method const& method: { Method{ "threshold", 1e-5 }, Method{ "expected", 1e-5 }, Method{ "ml", 5e-3 }, Method{ "em", 5e-3 } } ) {
		for( Variation const& variation: variations ) {
			SCOPED_TRACE( std::string( method.name ) + ", " + variation.name ) ;
			std::vector< std::string > arguments = {
				"-data", data + "lim.gen", data + variation.sample_file, "-pheno", "cc", "-frequentist", "1", "2", "3",
				"-method", method.name, "-max_iterations", "30"
			} ;
			arguments.insert( arguments.end(), variation.options.begin(), variation.options.end() ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			for( CsvTable::Row const& e: expected.rows ) {
				std::string const rsid = e.at( "rsid" ), model = e.at( "model" ) ;
				SCOPED_TRACE( rsid + " " + model ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				std::string const prefix = "frequentist_" + model ;
				std::string const comment = row.at( "comment" ) ;
				double const pvalue = number( row.at( prefix + "_pvalue" ) ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				// The suprema are fits that converge: the p-value is the
				// limit's (to the 6 digits printed), not where a fit running
				// away stopped (1e-4 off here).
				EXPECT_NEAR( pvalue, reference, ( e.at( "separated" ) == "1" ? 1e-5 : method.tolerance ) * reference ) ;
				bool const named = comment.find( prefix + ":model_not_fit:perfect_separation" ) != std::string::npos ;
				if( e.at( "separated" ) == "1" ) {
					EXPECT_TRUE( named ) << comment ;
					EXPECT_EQ( row.at( prefix + "_beta_1" ), "NA" ) ;
					EXPECT_EQ( row.at( prefix + "_se_1" ), "NA" ) ;
				} else {
					EXPECT_FALSE( named ) << comment ;
					EXPECT_NEAR( number( row.at( prefix + "_beta_1" ) ), number( e.at( "beta" ) ), method.tolerance ) ;
					EXPECT_NEAR( number( row.at( prefix + "_se_1" ) ), number( e.at( "se" ) ), method.tolerance ) ;
				}
			}
		}
	}
}

// newml decides by the same rows: the variant whose eight carriers are all
// controls has no estimate, the others keep theirs, however the levels are
// named.
TEST( SeparationLimit, NewmlDecidesByTheSameRows ) {
	for( char const* sample_file: { "lim.sample", "lim_renamed.sample" } ) {
		SCOPED_TRACE( sample_file ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim.gen", data + sample_file, "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "site", "small", "big"
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		EXPECT_EQ( r.row( "v3" ).at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
		EXPECT_EQ( r.row( "v3" ).at( "frequentist_add_beta_1:add/cc=1" ), "NA" ) ;
		EXPECT_NEAR( number( r.row( "v3" ).at( "frequentist_add_lrt_pvalue" ) ), 0.0123, 1e-4 ) ;
		for( char const* rsid: { "v2", "v4" } ) {
			EXPECT_EQ( r.row( rsid ).at( "comment" ), "NA" ) << rsid ;
			EXPECT_NE( r.row( rsid ).at( "frequentist_add_beta_1:add/cc=1" ), "NA" ) << rsid ;
		}
	}
}

// A categorical phenotype (A controls, B and C cases) under newml: whether a
// separation moves the genetic parameters (expected_categorical.csv, decided
// by scipy's linear programming on the multinomial model's rows) is what the
// comment says, every genetic estimate NA where it does, and the test is then
// that of the two suprema (scipy's), as for a binary phenotype; at either
// tolerance. Sites zz_one and zz_two lack a category: where the genetic
// parameters are not separated, only those sites' effects run away, and the
// row keeps its estimates with the comment that says so.
TEST( SeparationLimit, NewmlCategoricalPhenotypesAreDecidedAlike ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_categorical.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 3u ) ;
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim.gen", data + "lim_cat.sample", "-pheno", "cat", "-frequentist", "1", "-method", "newml",
			"-cov_names", "site", "small", "big", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		for( CsvTable::Row const& e: expected.rows ) {
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = r.row( rsid ) ;
			bool const separated = e.at( "separated" ) == "1" ;
			EXPECT_EQ( row.at( "comment" ), separated ? "frequentist_add:model_not_fit:perfect_separation" : "frequentist_add:covariate_effect_at_a_limit" ) ;
			int estimates = 0 ;
			for( std::string const& column: r.table.columns ) {
				if( column.compare( 0, 21, "frequentist_add_beta_" ) == 0 ) {
					++estimates ;
					EXPECT_EQ( row.at( column ) == "NA", separated ) << column << " " << row.at( column ) ;
				}
			}
			EXPECT_EQ( estimates, 2 ) ;
			EXPECT_NE( row.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
			if( separated ) {
				double const pvalue = number( e.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
			}
		}
	}
}

// newml -stratify_on: a stratum whose carriers are all cases beside one where
// the variant is monomorphic. The effect of the first runs away (9 at the
// default tolerance, 21 at 1e-8, before): no estimate at either tolerance,
// perfect_separation, and the log-likelihood that of the supremum
// (expected_strata.csv), up to where the fit stops; a stratified test's limit
// gives no p-value, saying why; the ordinary variant keeps its estimates.
TEST( SeparationLimit, APerStratumEffectThatRunsAwayHasNoEstimate ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_strata.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 1u ) ;
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim_strata.gen", data + "lim_strata.sample", "-pheno", "cc", "-frequentist", "1", "-method", "newml",
			"-stratify_on", "sex", "-lower_sample_limit", "50", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& w1 = r.row( "w1" ) ;
		EXPECT_EQ( w1.at( "comment" ),
			"no_sample_has_genotype_AB_in_stratum_sex=1;no_sample_has_genotype_BB_in_stratum_sex=1;"
			"frequentist_add:model_not_fit:perfect_separation;frequentist_add:lrt_pvalue_not_reported:stratum_effect_at_a_limit" ) ;
		EXPECT_EQ( w1.at( "frequentist_add_beta_2:add/sex=2/cc=1" ), "NA" ) ;
		EXPECT_EQ( w1.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		EXPECT_NEAR( number( w1.at( "frequentist_add_ll" ) ), number( expected.rows[0].at( "log_likelihood" ) ), 2e-3 ) ;
		CsvTable::Row const& w2 = r.row( "w2" ) ;
		EXPECT_EQ( w2.at( "comment" ), "NA" ) ;
		EXPECT_NE( w2.at( "frequentist_add_beta_1:add/sex=1/cc=1" ), "NA" ) ;
	}
}

// Uncertain genotypes (lim_mix.gen): the carriers certain or possible are all
// controls, two of them carriers only with some probability. The
// likelihood-ratio test of a separated fit is that of the supremum of the
// mixture likelihood (expected_mixture.csv: scipy's maximum with the effect
// held at -40), in which those two keep the probability of their other
// genotype; not where the fit stopped (0.070882 under ml at the default
// tolerance, NA at 1e-8 where the fit used up its iterations, before). The
// same at either tolerance, under ml, em and newml; the ordinary variant
// keeps its test.
TEST( SeparationLimit, TheTestOfASeparatedMixtureIsThatOfItsSupremum ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_mixture.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 2u ) ;
	for( char const* method: { "ml", "em", "newml" } ) {
		for( char const* tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( std::string( method ) + " at " + tolerance ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
				"-data", data + "lim_mix.gen", data + "lim.sample", "-pheno", "cc", "-frequentist", "1", "-method", method,
				"-cov_names", "small", "-tolerance", tolerance
			} ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			bool const newml = std::string( method ) == "newml" ;
			for( CsvTable::Row const& e: expected.rows ) {
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				bool const separated = e.at( "separated" ) == "1" ;
				EXPECT_EQ( row.at( "comment" ), separated ? "frequentist_add:model_not_fit:perfect_separation" : "NA" ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				double const pvalue = number( row.at( newml ? "frequentist_add_lrt_pvalue" : "frequentist_add_pvalue" ) ) ;
				// newml's null fit stops within 1e-5 of its maximum at the
				// looser tolerance, as for every variant; em's fit of the
				// ordinary variant within 1e-4.
				EXPECT_NEAR( pvalue, reference, ( separated ? 1e-5 : 1e-4 ) * reference ) ;
			}
		}
	}
	// newml with the covariates' separation (a level of one control) in the
	// null fit too: the test of both suprema at either tolerance.
	CsvTable const limits = read_csv_table( read_file( data + "expected.csv" ) ) ;
	double reference = 0 ;
	for( CsvTable::Row const& e: limits.rows ) {
		if( e.at( "rsid" ) == "v3" && e.at( "model" ) == "add" ) {
			reference = number( e.at( "lrt_pvalue" ) ) ;
		}
	}
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim.gen", data + "lim.sample", "-pheno", "cc", "-frequentist", "1", "-method", "newml",
			"-cov_names", "site", "small", "big", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		EXPECT_NEAR( number( r.row( "v3" ).at( "frequentist_add_lrt_pvalue" ) ), reference, 1e-5 * reference ) ;
	}
}

// 300 samples, seven continuous covariates of scales 1e-5 to 1e4 and seven
// discrete ones (47 parameters with the dominant effect), a variant of three
// carriers (many_covariates.gen). Seven rows are separated by the
// covariates alone (one of them a rare level's only case); the rows left
// determine the genetic effect, which keeps its estimate. The linear
// programs once found every row separated in the given order of the
// covariates (the basis' rounding, the rows being of lower rank than the
// parameters), a separation with p 9e-81; whatever the covariates' order or
// naming the answer is the same.
TEST( SeparationLimit, ManyCovariatesOfAnyOrderOrNamingGiveOneAnswer ) {
	std::string const sample = read_file( data + "many_covariates.sample" ) ;
	std::string renamed = sample ;
	for( std::size_t at = renamed.find( "z_rare" ); at != std::string::npos; at = renamed.find( "z_rare", at ) ) {
		renamed.replace( at, 1, "a" ) ;
	}
	TempDir dir ;
	std::string const renamed_file = dir.write( "renamed.sample", renamed ) ;
	std::vector< std::string > const given = { "c0", "c1", "c2", "c3", "c4", "c5", "c6", "d0", "d1", "d2", "d3", "d4", "d5", "d6" } ;
	std::vector< std::string > const reversed( given.rbegin(), given.rend() ) ;
	struct Case {
		char const* name ;
		std::string sample_file ;
		std::vector< std::string > covariates ;
		bool raw ;
	} ;
	std::vector< Case > const cases = {
		{ "given order", data + "many_covariates.sample", given, false },
		{ "rare level renamed", renamed_file, given, false },
		{ "reversed", data + "many_covariates.sample", reversed, false },
		{ "reversed, renamed, raw", renamed_file, reversed, true },
	} ;
	for( char const* method: { "threshold", "expected" } ) {
		for( Case const& c: cases ) {
			SCOPED_TRACE( std::string( method ) + ", " + c.name ) ;
			std::vector< std::string > arguments = {
				"-data", data + "many_covariates.gen", c.sample_file, "-pheno", "cc", "-frequentist", "2", "-method", method, "-cov_names"
			} ;
			arguments.insert( arguments.end(), c.covariates.begin(), c.covariates.end() ) ;
			if( c.raw ) {
				arguments.push_back( "-use_raw_covariates" ) ;
			}
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			CsvTable::Row const& row = r.row( "r65" ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			EXPECT_NEAR( number( row.at( "frequentist_dom_pvalue" ) ), 0.220358, 1e-5 ) ;
			EXPECT_NEAR( number( row.at( "frequentist_dom_beta_1" ) ), 1.5819, 1e-3 ) ;
		}
	}
}

// The same stratified fixture: w1's stratum of sex 1 has no carrier and
// its carriers of sex 2 are all of one outcome. Its limit's test would have
// one degree of freedom (expected_strata_test.csv: the stratum without
// carriers moves nothing), but a stratified test at a limit reports no
// p-value at all, at any tolerance; w2, which both strata carry, keeps its
// test on two degrees of freedom.
TEST( SeparationLimit, AStratifiedFitAtALimitReportsNoPvalue ) {
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( {
			"-data", data + "lim_strata.gen", data + "lim_strata.sample", "-pheno", "cc", "-frequentist", "1", "-method", "newml",
			"-stratify_on", "sex", "-lower_sample_limit", "50", "-tolerance", tolerance
		} ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& w1 = r.row( "w1" ) ;
		EXPECT_EQ( w1.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		EXPECT_EQ( w1.at( "comment" ),
			"no_sample_has_genotype_AB_in_stratum_sex=1;no_sample_has_genotype_BB_in_stratum_sex=1;"
			"frequentist_add:model_not_fit:perfect_separation;frequentist_add:lrt_pvalue_not_reported:stratum_effect_at_a_limit" ) ;
		EXPECT_EQ( r.row( "w2" ).at( "frequentist_add_degrees_of_freedom" ), "2" ) ;
		EXPECT_NE( r.row( "w2" ).at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
	}
}

// The general model of variants whose BB samples are all controls
// (tests/e2e/data/rows_left, made with
// tests/reference/make_rows_left_reference.py): over the rows the separation
// leaves, the two centred genetic columns differ by a small constant, so
// that with the intercept they are dependent there. The fit on those rows
// reaches its maximum however the covariates are listed or scaled: the
// p-value is the test of the two suprema by statsmodels (before: a matrix
// error, or the test where the running-away fit stopped, 3e-4 off).
TEST( SeparationLimit, TheFitOnTheRowsLeftReachesItsMaximum ) {
	std::string const left = TALIVEN_SOURCE_DIR "/tests/e2e/data/rows_left/" ;
	CsvTable const expected = read_csv_table( read_file( left + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 18u ) ;
	std::vector< Variation > const variations = {
		{ "as listed", "left.sample", { "-cov_names", "age", "bmi" } },
		{ "reversed, raw", "left.sample", { "-cov_names", "bmi", "age", "-use_raw_covariates" } },
	} ;
	for( char const* method: { "expected", "threshold" } ) {
		for( Variation const& variation: variations ) {
			SCOPED_TRACE( std::string( method ) + ", " + variation.name ) ;
			std::vector< std::string > arguments = {
				"-data", left + "left.gen", left + variation.sample_file, "-pheno", "cc", "-frequentist", "4", "-method", method
			} ;
			arguments.insert( arguments.end(), variation.options.begin(), variation.options.end() ) ;
			testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			int checked = 0 ;
			for( CsvTable::Row const& e: expected.rows ) {
				if( e.at( "method" ) != method ) {
					continue ;
				}
				std::string const rsid = e.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = r.row( rsid ) ;
				EXPECT_EQ( row.at( "comment" ), "frequentist_gen:model_not_fit:perfect_separation" ) ;
				double const reference = number( e.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( number( row.at( "frequentist_gen_pvalue" ) ), reference, 1e-5 * reference ) ;
				EXPECT_EQ( row.at( "frequentist_gen_beta_1" ), "NA" ) ;
				++checked ;
			}
			EXPECT_EQ( checked, 9 ) ;
		}
	}
}
