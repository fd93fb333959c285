// newml's verdicts and p-values depend on the likelihood alone: not on the
// names of a phenotype's categories or of a covariate's levels (which choose
// the baseline category and the reference level), nor on the order of the
// samples. Data from tests/reference/make_naming_order_reference.py
// (tests/e2e/data/naming_order): nine 400-sample sets with a 3-category
// phenotype and covariates, one rare grp level without a sample of one
// category, so that the covariates alone put every fit at a limit; each
// written as made and with every category and level renamed so that their
// sorted order reverses and the samples permuted alike in both files, and
// each run with its baseline category by sort order and with the middle
// one named. The p-values are those of the suprema, from scipy.

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"

namespace {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/naming_order/" ;
	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	struct Expected {
		char const* set ;
		char const* rsid ;
		// At -tolerance 0.001 and 1e-8.
		char const* comment[2] ;
		int degrees_of_freedom ;
		double pvalue ;
		// The p-value's relative bound at 0.001 and at 1e-8.
		double bound[2] ;
	} ;

	struct Naming {
		char const* files ;
		// The middle category's name there, as -baseline_phenotype; empty
		// for the first by sort order.
		char const* baseline ;
	} ;
}

TEST( NamingOrder, CategoriesAndLevelsRenamedAndSamplesPermutedGiveTheSameVerdictsAndTheSupremumsTest ) {
	// Set one's rare variants have a genetic estimate of about 3 for one
	// category against another (finite: the limit is the covariates');
	// set two's null fit met a separation program that took rounding for
	// separated rows under the other names, and every row lost its
	// p-value. rs45, rs73, rs91, rs229 and rs61 are imputed variants whose
	// rarest homozygote (a total probability below 1) has effects the data
	// barely inform beside the covariates' limit: rs73's and rs61's run off
	// to a limit, rs229's and rs91's stop at a finite maximum far out, and
	// rs45's and rs229's fits reach a lower supremum at infinity under some
	// namings (within 1e-3 of the p-value). Their information's check
	// followed how far along the fit's steps took them, at any tolerance,
	// and one fit came to rest where the likelihood still curved up: each
	// gave an estimate under some namings, and near-singular information
	// or information not positive under others; each is the test of its
	// supremum under every one. Set four's rs15 and rs25 have rarest
	// homozygotes whose effects run off to a limit along no one genetic
	// column (the difference of the gen model's two): the limit was found
	// only where the fit's path made some column's direction near enough.
	// Set five's rows (the same seed's other variants) run off to a limit
	// from a fit far out that its tolerance let stop on the rise: whether
	// a limit was found above it followed how far up its steps had come
	// (the baseline category's name), and an estimate stood where the
	// others' fits met the limit. rs271's fit under the middle baseline
	// meets a limit a little below the highest (within 2e-4 of the
	// p-value). Sets six to eight's rows have fits whose steps cross
	// points where the likelihood curves up (the information not
	// positive definite): a step there corrected in the parameters'
	// coordinates led each baseline to its own maximum, or ran one out
	// of iterations that another's shorter path did not (rs157, rs205,
	// rs137 at -tolerance 1e-8), or stopped one below the limit that the
	// others reached (rs167, its supremum a limit just above a lower
	// maximum). Set nine's rs5 crosses such points too: a step there that
	// took each curvature against the metric at its magnitude leapt along
	// a direction the likelihood barely curves and settled on a lower
	// maximum (a p-value of 0.30) under the given names at -tolerance
	// 0.001.
	std::string const limit = "frequentist_gen:covariate_effect_at_a_limit" ;
	std::string const absent = "no_sample_has_genotype_BB;" + limit ;
	std::string const no_maximum = "frequentist_gen:model_not_fit:no_finite_maximum" ;
	std::string const barely = "frequentist_gen:information_matrix_is_near_singular" ;
	std::vector< Expected > const expected = {
		{ "one", "rs45", { barely.c_str(), barely.c_str() }, 4, 0.947812, { 1e-3, 1e-3 } },
		{ "one", "rs65", { absent.c_str(), absent.c_str() }, 2, 0.0840337, { 1e-5, 1e-5 } },
		{ "one", "rs73", { barely.c_str(), barely.c_str() }, 4, 0.9903, { 1e-3, 1e-5 } },
		{ "one", "rs101", { absent.c_str(), absent.c_str() }, 2, 0.0110035, { 1e-5, 1e-5 } },
		{ "one", "rs222", { absent.c_str(), absent.c_str() }, 2, 0.279805, { 1e-5, 1e-5 } },
		{ "two", "rs1", { limit.c_str(), limit.c_str() }, 4, 0.947064, { 1e-5, 1e-5 } },
		{ "two", "rs3", { limit.c_str(), limit.c_str() }, 4, 0.542225, { 1e-5, 1e-5 } },
		{ "two", "rs91", { barely.c_str(), barely.c_str() }, 4, 0.564462, { 1e-3, 1e-5 } },
		{ "two", "rs229", { barely.c_str(), barely.c_str() }, 4, 0.472924, { 1e-3, 1e-3 } },
		{ "three", "rs61", { barely.c_str(), barely.c_str() }, 4, 0.469785, { 1e-3, 1e-5 } },
		{ "four", "rs15", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.730051, { 1e-5, 1e-5 } },
		{ "four", "rs25", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.335128, { 1e-5, 1e-5 } },
		{ "five", "rs75", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.675372, { 1e-5, 1e-5 } },
		{ "five", "rs101", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.61213, { 1e-5, 1e-5 } },
		{ "five", "rs235", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.844536, { 1e-5, 1e-5 } },
		{ "five", "rs271", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.932752, { 1e-3, 1e-3 } },
		{ "six", "rs57", { barely.c_str(), barely.c_str() }, 4, 0.254415, { 1e-3, 1e-5 } },
		{ "six", "rs157", { barely.c_str(), barely.c_str() }, 4, 0.195925, { 1e-3, 1e-5 } },
		{ "six", "rs205", { barely.c_str(), barely.c_str() }, 4, 0.884927, { 1e-3, 1e-5 } },
		{ "seven", "rs167", { no_maximum.c_str(), no_maximum.c_str() }, 4, 0.993899, { 1e-5, 1e-5 } },
		{ "eight", "rs137", { barely.c_str(), barely.c_str() }, 4, 0.23455, { 1e-3, 1e-5 } },
		{ "nine", "rs5", { barely.c_str(), barely.c_str() }, 4, 0.05503, { 1e-3, 1e-5 } },
	} ;
	for( std::string const set: { "one", "two", "three", "four", "five", "six", "seven", "eight", "nine" } ) {
		for( std::string const tolerance: { "0.001", "1e-8" } ) {
			for( Naming const naming: { Naming{ "given", "" }, Naming{ "given", "mid" }, Naming{ "renamed", "" }, Naming{ "renamed", "b_mid" } } ) {
				std::string const files = data + set + "_" + naming.files ;
				std::vector< std::string > arguments = {
					"-data", files + ".gen", files + ".sample",
					"-pheno", "cat", "-cov_names", "age", "bmi", "inc", "site", "grp", "sex",
					"-method", "newml", "-frequentist", "4", "-tolerance", tolerance
				} ;
				if( *naming.baseline ) {
					arguments.insert( arguments.end(), { "-baseline_phenotype", naming.baseline } ) ;
				}
				SCOPED_TRACE( set + " " + naming.files + " baseline '" + naming.baseline + "' -tolerance " + tolerance ) ;
				testing_support::CsvRun const run = testing_support::run_taliven_to_csv( arguments ) ;
				ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
				for( Expected const& row: expected ) {
					if( set != row.set ) {
						continue ;
					}
					SCOPED_TRACE( row.rsid ) ;
					testing_support::CsvTable::Row const& got = run.row( row.rsid ) ;
					int const tight = ( tolerance == "1e-8" ) ? 1 : 0 ;
					std::string const comment = row.comment[ tight ] ;
					EXPECT_EQ( got.at( "comment" ), comment ) ;
					EXPECT_EQ( number( got.at( "frequentist_gen_degrees_of_freedom" ) ), row.degrees_of_freedom ) ;
					EXPECT_NEAR( number( got.at( "frequentist_gen_lrt_pvalue" ) ), row.pvalue, row.bound[ tight ] * row.pvalue ) ;
					if( comment.find( "near_singular" ) != std::string::npos ) {
						// No point short of the limit is an estimate.
						for( auto const& field: got ) {
							if( field.first.rfind( "frequentist_gen_beta_", 0 ) == 0 || field.first.rfind( "frequentist_gen_se_", 0 ) == 0 ) {
								EXPECT_EQ( field.second, "NA" ) << field.first ;
							}
						}
					}
				}
			}
		}
	}
}
