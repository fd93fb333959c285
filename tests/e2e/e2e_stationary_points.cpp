// Runs on a variant tested with its own dosage among the covariates
// (-condition_on rs_c, a second record of rs_s's genotypes at another
// position; tests/e2e/data/saddle, two cohorts of imputed genotypes, made
// with tests/reference/make_saddle_reference.py, which fits the mixture
// likelihood directly with scipy). The null estimates
// are then a stationary point of the missing-data likelihood whose observed
// information is negative: a saddle, with a maximum on either side of it,
// one higher than the other. ml, em (a case/control and a continuous
// phenotype) and newml go on from it to the higher maximum; the score test, a test at
// that point, hands the variant to the EM fit, as it does where the
// information is merely small; none reports a fit or an information share at
// a point that is no maximum. The conditioning variant itself is fitted by
// no method.

#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/saddle/" ;

	typedef testing_support::CsvRun Outcome ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	// Both cohorts, conditioned on rs_c (rs_s's dosage); the continuous
	// phenotype as it is, so that its effects are scipy's.
	Outcome run( std::string const& phenotype, std::vector< std::string > const& options, std::string const& conditioning = "rs_c" ) {
		std::vector< std::string > arguments = {
			"-data", data + "saddle_1.gen", data + "saddle_1.sample", data + "saddle_2.gen", data + "saddle_2.sample",
			"-pheno", phenotype, "-use_raw_phenotypes", "-condition_on", conditioning
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return testing_support::run_taliven_to_csv( arguments ) ;
	}
}

// The fits reach scipy's higher maximum to the digits written (Newton's
// steps from either side of the saddle meet it whatever the tolerance);
// the other variant, an ordinary one, is fitted as ever.
TEST( StationaryPoints, AFitAtASaddleGoesOnToTheHigherMaximum ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 4u ) ;
	struct Case {
		char const* phenotype ;
		char const* method ;
	} ;
	for( Case const& c: { Case{ "cc", "ml" }, Case{ "cc", "em" }, Case{ "qt", "em" } } ) {
		SCOPED_TRACE( std::string( c.phenotype ) + " " + c.method ) ;
		Outcome const r = run( c.phenotype, { "-method", c.method, "-frequentist", "1" } ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		ASSERT_EQ( r.table.rows.size(), 3u ) ;
		for( CsvTable::Row const& e: expected.rows ) {
			if( e.at( "phenotype" ) != c.phenotype ) {
				continue ;
			}
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = r.row( rsid ) ;
			double const beta = number( e.at( "beta" ) ), se = number( e.at( "se" ) ), pvalue = number( e.at( "lrt_pvalue" ) ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			// em creeps on the ordinary variant, whose fit stops within the
			// tolerance of its maximum.
			bool const creeps = rsid == "rs_o" && std::string( c.method ) == "em" ;
			EXPECT_NEAR( number( row.at( "frequentist_add_beta_1" ) ), beta, ( creeps ? 1e-3 : 1e-5 ) * std::abs( beta ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_se_1" ) ), se, ( creeps ? 1e-3 : 1e-5 ) * se ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_pvalue" ) ), pvalue, ( creeps ? 1e-3 : 1e-5 ) * pvalue ) ;
			// A share of the information, at a maximum.
			double const info = number( row.at( "frequentist_add_info" ) ) ;
			EXPECT_GT( info, 0.0 ) ;
			EXPECT_LT( info, 1.0 ) ;
			if( rsid == "rs_s" ) {
				// At the null estimates the share is negative.
				EXPECT_LT( number( e.at( "null_information_share" ) ), 0.0 ) ;
				// Not the lower maximum, on the other side.
				EXPECT_LT( beta * number( e.at( "lower_maximum_beta" ) ), 0.0 ) ;
			}
		}
	}
}

// A side of the saddle whose climb runs out of iterations may hold the
// higher maximum: with too few, neither side's is reported, and the comment
// says what a higher -max_iterations mends.
TEST( StationaryPoints, AClimbThatRunsOutOfIterationsReportsNoMaximum ) {
	for( char const* phenotype: { "cc", "qt" } ) {
		SCOPED_TRACE( phenotype ) ;
		for( char const* limit: { "1", "3" } ) {
			SCOPED_TRACE( std::string( "-max_iterations " ) + limit ) ;
			Outcome const r = run( phenotype, { "-method", "em", "-frequentist", "1", "-max_iterations", limit, "-snpid", "SNP_rs_s" } ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			CsvTable::Row const& row = r.row( "rs_s" ) ;
			EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:failed_to_converge" ) ;
			for( char const* column: { "frequentist_add_pvalue", "frequentist_add_beta_1", "frequentist_add_se_1", "frequentist_add_info" } ) {
				EXPECT_EQ( row.at( column ), "NA" ) << column ;
			}
		}
	}
}

// The score test at a point whose genetic information is not positive falls
// back to the EM fit, under both genetic models and for both phenotypes,
// and reports that fit's maximum (scipy's, for the additive model: see
// above), where it used to report the EM fit stopped at the saddle (a
// p-value of 1, a negative information share); the ordinary variant keeps
// its score test.
TEST( StationaryPoints, TheScoreTestAtASaddleFallsBackToTheMaximumOfTheEMFit ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	for( char const* phenotype: { "cc", "qt" } ) {
		for( std::string const model: { "1", "4" } ) {
			SCOPED_TRACE( std::string( phenotype ) + " model " + model ) ;
			std::string const prefix = std::string( "frequentist_" ) + ( model == "1" ? "add" : "gen" ) ;
			Outcome const score = run( phenotype, { "-method", "score", "-frequentist", model } ) ;
			Outcome const em = run( phenotype, { "-method", "em", "-frequentist", model } ) ;
			ASSERT_EQ( score.result.status, 0 ) << score.result.out << score.result.err ;
			ASSERT_EQ( em.result.status, 0 ) << em.result.out << em.result.err ;
			CsvTable::Row const& saddle = score.row( "rs_s" ) ;
			EXPECT_EQ( saddle.at( "comment" ), prefix + ":fell_back_to_em_algorithm" ) ;
			for( char const* column: { "_pvalue", "_beta_1", "_se_1", "_info" } ) {
				EXPECT_EQ( saddle.at( prefix + column ), em.row( "rs_s" ).at( prefix + column ) ) << column ;
			}
			double const info = number( saddle.at( prefix + "_info" ) ) ;
			EXPECT_GT( info, 0.0 ) ;
			EXPECT_LT( info, 1.0 ) ;
			if( model == "1" ) {
				for( CsvTable::Row const& e: expected.rows ) {
					if( e.at( "phenotype" ) == phenotype && e.at( "rsid" ) == "rs_s" ) {
						double const pvalue = number( e.at( "lrt_pvalue" ) ), beta = number( e.at( "beta" ) ) ;
						EXPECT_NEAR( number( saddle.at( prefix + "_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
						EXPECT_NEAR( number( saddle.at( prefix + "_beta_1" ) ), beta, 1e-5 * std::abs( beta ) ) ;
					}
				}
			}
			CsvTable::Row const& ordinary = score.row( "rs_o" ) ;
			EXPECT_EQ( ordinary.at( "comment" ), "NA" ) ;
			EXPECT_GT( number( ordinary.at( prefix + "_info" ) ), 0.0 ) ;
			EXPECT_GT( number( ordinary.at( prefix + "_pvalue" ) ), 0.0 ) ;
		}
	}
}

// newml, whose start (the null estimates, no genetic effect) is the saddle,
// climbs from it on either side too and reports scipy's higher maximum, where
// it used to refuse the start as not negative definite; at the default
// tolerance the fit stops within it.
TEST( StationaryPoints, NewmlStartingAtASaddleGoesOnToTheHigherMaximum ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	CsvTable::Row const* reference = nullptr ;
	for( CsvTable::Row const& e: expected.rows ) {
		if( e.at( "phenotype" ) == "cc" && e.at( "rsid" ) == "rs_s" ) {
			reference = &e ;
		}
	}
	ASSERT_NE( reference, nullptr ) ;
	double const beta = number( reference->at( "beta" ) ), se = number( reference->at( "se" ) ), pvalue = number( reference->at( "lrt_pvalue" ) ) ;
	for( char const* tolerance: { "1e-10", "0.001" } ) {
		SCOPED_TRACE( tolerance ) ;
		bool const exact = std::string( tolerance ) == "1e-10" ;
		Outcome const r = run( "cc", { "-method", "newml", "-frequentist", "1", "-tolerance", tolerance } ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& saddle = r.row( "rs_s" ) ;
		EXPECT_EQ( saddle.at( "comment" ), "NA" ) ;
		EXPECT_NEAR( number( saddle.at( "frequentist_add_beta_1:add/cc=1" ) ), beta, ( exact ? 1e-5 : 1e-3 ) * std::abs( beta ) ) ;
		EXPECT_NEAR( number( saddle.at( "frequentist_add_se_1" ) ), se, ( exact ? 1e-5 : 1e-3 ) * se ) ;
		EXPECT_NEAR( number( saddle.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( exact ? 1e-5 : 1e-4 ) * pvalue ) ;
	}
}

// The methods that cannot fit the variant at all say why as before.
TEST( StationaryPoints, MethodsThatCannotFitTheVariantSayWhy ) {
	struct Case {
		char const* phenotype ;
		char const* method ;
		char const* model ;
		std::string comment ;
	} ;
	std::vector< Case > const cases = {
		{ "cc", "expected", "1", "frequentist_add:model_not_fit:design_matrix_singular_value_below_limit" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + " " + c.method + " " + c.model ) ;
		Outcome const r = run( c.phenotype, { "-method", c.method, "-frequentist", c.model } ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& saddle = r.row( "rs_s" ) ;
		EXPECT_EQ( saddle.at( "comment" ), c.comment ) ;
		std::string const prefix = std::string( "frequentist_" ) + ( std::string( c.model ) == "1" ? "add" : "gen" ) ;
		bool const newml = std::string( c.method ) == "newml" ;
		EXPECT_EQ( saddle.at( prefix + ( newml ? "_lrt_pvalue" : "_pvalue" ) ), "NA" ) ;
		EXPECT_EQ( saddle.at( prefix + "_se_1" ), "NA" ) ;
	}
}

// A variant tested while it is itself a conditioning variant (by the join's
// identity, however the request names it) has no estimate under any method:
// its effect is not identified (the mixture likelihood has several maxima
// and limits along it). Another record of the same genotypes (rs_c, at
// another position) is a different variant and is fitted.
TEST( StationaryPoints, TheConditioningVariantItselfIsFittedByNoMethod ) {
	struct Case {
		char const* phenotype ;
		std::vector< std::string > options ;
		// The columns whose values must be NA, and the comment.
		std::vector< std::string > columns ;
		std::string comment ;
	} ;
	std::string const why = ":model_not_fit:tested_variant_is_a_conditioning_variant" ;
	std::vector< std::string > const add = { "frequentist_add_pvalue", "frequentist_add_beta_1", "frequentist_add_se_1", "frequentist_add_info" } ;
	std::vector< std::string > const gen = { "frequentist_gen_pvalue", "frequentist_gen_beta_1", "frequentist_gen_beta_2", "frequentist_gen_se_2", "frequentist_gen_info" } ;
	std::vector< Case > const cases = {
		{ "cc", { "-method", "expected", "-frequentist", "1" }, add, "frequentist_add" + why },
		{ "cc", { "-method", "threshold", "-frequentist", "1" }, add, "frequentist_add" + why },
		{ "cc", { "-method", "ml", "-frequentist", "1" }, add, "frequentist_add" + why },
		{ "cc", { "-method", "em", "-frequentist", "4" }, gen, "frequentist_gen" + why },
		{ "cc", { "-method", "score", "-frequentist", "1", "4" }, add, "frequentist_add" + why + ";frequentist_gen" + why },
		{ "qt", { "-method", "em", "-frequentist", "1" }, add, "frequentist_add" + why },
		{ "qt", { "-method", "score", "-frequentist", "4" }, gen, "frequentist_gen" + why },
		{ "cc", { "-method", "expected", "-bayesian", "1" }, { "bayesian_add_log10_bf", "bayesian_add_beta_1" }, "bayesian_add" + why },
		{ "cc", { "-method", "ml", "-bayesian", "1" }, { "bayesian_add_log10_bf", "bayesian_add_beta_1" }, "bayesian_add" + why },
		{ "qt", { "-method", "threshold", "-bayesian", "1", "-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.04", "-prior_qt_a", "3", "-prior_qt_b", "2" },
			{ "bayesian_add_log10_bf", "bayesian_add_beta_1" }, "bayesian_add" + why },
		{ "cc", { "-method", "newml", "-frequentist", "1" }, { "frequentist_add_lrt_pvalue", "frequentist_add_beta_1:add/cc=1", "frequentist_add_se_1" }, "model_not_fit:tested_variant_is_a_conditioning_variant" },
		{ "cc", { "-method", "newml", "-frequentist", "4" }, { "frequentist_gen_lrt_pvalue", "frequentist_gen_beta_1:add/cc=1", "frequentist_gen_beta_2:het/cc=1", "frequentist_gen_se_2" }, "model_not_fit:tested_variant_is_a_conditioning_variant" },
	} ;
	for( Case const& c: cases ) {
		for( char const* conditioning: { "rs_s", "snpid=SNP_rs_s", "pos=1000" } ) {
			SCOPED_TRACE( std::string( c.phenotype ) + " " + c.options[1] + " " + c.options[3] + " -condition_on " + conditioning ) ;
			Outcome const r = run( c.phenotype, c.options, conditioning ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			ASSERT_EQ( r.table.rows.size(), 3u ) ;
			CsvTable::Row const& itself = r.row( "rs_s" ) ;
			EXPECT_EQ( itself.at( "comment" ), c.comment ) ;
			for( std::string const& column: c.columns ) {
				EXPECT_EQ( itself.at( column ), "NA" ) << column ;
			}
			// The other record of its genotypes is fitted where the method
			// can (it is not the conditioning variant), the ordinary variant
			// as ever.
			EXPECT_EQ( r.row( "rs_c" ).at( "comment" ).find( "tested_variant_is_a_conditioning_variant" ), std::string::npos ) ;
			EXPECT_NE( r.row( "rs_o" ).at( c.columns.front() ), "NA" ) ;
		}
	}
}
