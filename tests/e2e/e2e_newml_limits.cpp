// newml's fits at no maximum, on data made with
// tests/reference/make_newml_limits_reference.py (tests/e2e/data/newml_limits,
// the references from scipy and statsmodels). Five sites, one of 40 samples
// whose possible carriers are uncertain: where that site's likelihood rises
// toward a limit (by 1e-5 in all, or beside three certain carriers that are
// all controls) the row is no_finite_maximum and, being stratified, reports
// no p-value; where a maximum lies inside, also one that the start (no
// genetic effect) curves up from or one a few 1e-5 above its limit, the
// fit reaches it. The answer is the same whatever the order of the samples,
// the labels of the sites or -tolerance. Small designs whose steps crawl
// along a complete separation to the iteration limit are perfect_separation
// with the test of the suprema. A rare variant's interaction with a
// ten-level covariate whose fit climbs past its limit to rest where the
// likelihood is flat along the genetic effects has no estimate either, nor
// has a 3-category phenotype's with its interaction with age, nor a general
// model's whose rarest homozygote alone runs off. A 3-category limit's test
// is that of the highest limit whatever the categories' names.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <stdexcept>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_limits/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	CsvTable const& references() {
		static CsvTable const table = read_csv_table( read_file( data + "expected.csv" ) ) ;
		return table ;
	}

	// The column whose name holds every one of `parts`.
	std::string column_of( CsvTable const& table, std::vector< std::string > const& parts ) {
		for( std::string const& column: table.columns ) {
			if( std::all_of( parts.begin(), parts.end(), [&]( std::string const& part ) { return column.find( part ) != std::string::npos ; } ) ) {
				return column ;
			}
		}
		throw std::runtime_error( "no column " + parts.front() ) ;
	}
}

TEST( NewmlLimits, AStratumOfUncertainCarriersGetsOneAnswerWhateverTheOrderLabelsOrTolerance ) {
	struct Fixture {
		char const* name ;
		// The small site's label.
		char const* small ;
	} ;
	std::string const at_limit = "frequentist_add:model_not_fit:no_finite_maximum;frequentist_add:lrt_pvalue_not_reported:stratum_effect_at_a_limit" ;
	int compared = 0 ;
	for( Fixture const& fixture: { Fixture{ "strata", "site=5_04" }, Fixture{ "shuffled", "site=a0" } } ) {
		for( std::string const tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( std::string( fixture.name ) + " -tolerance " + tolerance ) ;
			bool const exact = ( tolerance == "1e-8" ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
				"-data", data + fixture.name + ".gen", data + fixture.name + ".sample", "-pheno", "status", "-method", "newml",
				"-stratify_on", "site", "-frequentist", "1", "-lower_sample_limit", "30", "-tolerance", tolerance
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			ASSERT_EQ( run.table.rows.size(), 5u ) ;
			for( CsvTable::Row const& expected: references().rows ) {
				if( expected.at( "fixture" ) != "strata" ) {
					continue ;
				}
				std::string const rsid = expected.at( "rsid" ) ;
				SCOPED_TRACE( rsid ) ;
				CsvTable::Row const& row = run.row( rsid ) ;
				if( expected.at( "at_limit" ) == "1" ) {
					EXPECT_EQ( row.at( "comment" ), at_limit ) ;
					EXPECT_EQ( row.at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
					EXPECT_EQ( row.at( column_of( run.table, { "frequentist_add_beta_", fixture.small } ) ), "NA" ) ;
					continue ;
				}
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( exact ? 1e-5 : 1e-3 ) * pvalue ) ;
				if( exact ) {
					// The small site's effect, to a thousandth of its standard
					// error, and the error to a hundredth: rs4's likelihood is
					// so flat that 1e-8 leaves its fit 0.003 from the maximum,
					// where the curvature differs by 0.4%.
					double const beta = number( expected.at( "beta" ) ), se = number( expected.at( "se" ) ) ;
					std::string const column = column_of( run.table, { "frequentist_add_beta_", fixture.small } ) ;
					std::string const index = column.substr( 0, column.find( ':' ) ).substr( std::string( "frequentist_add_beta_" ).size() ) ;
					EXPECT_NEAR( number( row.at( column ) ), beta, 1e-3 * se ) ;
					EXPECT_NEAR( number( row.at( "frequentist_add_se_" + index ) ), se, 1e-2 * se ) ;
				}
				++compared ;
			}
		}
	}
	EXPECT_EQ( compared, 4 * 3 ) ;
}

TEST( NewmlLimits, StepsThatCrawlAlongASeparationToTheIterationLimitAreSeparation ) {
	int compared = 0 ;
	for( CsvTable::Row const& expected: references().rows ) {
		if( expected.at( "fixture" ).find( "crawl_" ) != 0 ) {
			continue ;
		}
		std::string const fixture = expected.at( "fixture" ) ;
		for( std::string const tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( fixture + " -tolerance " + tolerance ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
				"-data", data + fixture + ".gen", data + fixture + ".sample", "-pheno", "y", "-cov_names", "x1", "-method", "newml",
				"-frequentist", "1", "-lower_sample_limit", "10", "-minimum_predictor_count", "1", "-tolerance", tolerance
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			CsvTable::Row const& row = run.row( "rs1" ) ;
			EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
			EXPECT_EQ( row.at( "frequentist_add_se_1" ), "NA" ) ;
			double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 1e-5 * pvalue ) ;
			++compared ;
		}
	}
	EXPECT_EQ( compared, 6 ) ;
}

// Rare imputed variants tested with their products with a covariate
// (tests/reference/make_interaction_limits_reference.py,
// tests/e2e/data/interaction_limits): where the effects run off together,
// the possible carriers put on either side by their age, the likelihood has
// no finite maximum and the row reports no estimate and the test of the
// supremum (rs5's fit stops where its estimates point away from the way the
// likelihood rises, the effects turning as they run; rs6's and rs7's suprema
// lie along directions, an age that parts the possible carriers, far from
// the ones their fits run off along); where it has one (the ordinary
// variants), the fit reaches it.
TEST( NewmlLimits, InteractionEffectsThatRunOffTogetherReportNoEstimate ) {
	std::string const folder = TALIVEN_SOURCE_DIR "/tests/e2e/data/interaction_limits/" ;
	CsvTable const expected_rows = read_csv_table( read_file( folder + "expected.csv" ) ) ;
	testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
		"-data", folder + "interaction.gen", folder + "interaction.sample", "-pheno", "status", "-method", "newml",
		"-frequentist", "1", "-cov_names", "age", "-interaction", "age", "-minimum_predictor_count", "0"
	} ) ;
	ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
	int limits = 0, maxima = 0 ;
	for( CsvTable::Row const& expected: expected_rows.rows ) {
		std::string const rsid = expected.at( "rsid" ) ;
		SCOPED_TRACE( rsid ) ;
		CsvTable::Row const& row = run.row( rsid ) ;
		std::string const beta = column_of( run.table, { "frequentist_add_beta_1" } ) ;
		std::string const product = column_of( run.table, { "frequentist_add_beta_2" } ) ;
		if( expected.at( "at_limit" ) == "1" ) {
			EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:no_finite_maximum" ) ;
			EXPECT_EQ( row.at( beta ), "NA" ) ;
			EXPECT_EQ( row.at( product ), "NA" ) ;
			EXPECT_EQ( row.at( "frequentist_add_se_2" ), "NA" ) ;
			++limits ;
		} else {
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			EXPECT_FALSE( std::isnan( number( row.at( beta ) ) ) ) ;
			++maxima ;
		}
		double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
		EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 1e-3 * pvalue ) ;
	}
	EXPECT_EQ( limits, 8 ) ;
	EXPECT_EQ( maxima, 3 ) ;
}

// The likelihood of flat.bgen's variant with its products with age and grp
// rises along the genetic effects without a maximum: scipy's fits from other
// starts run off to effects in the thousands, to values above any the
// program's fit rests at. At the default tolerance the fit climbs past the
// limit it was found running to and comes to rest on a stretch flat to
// rounding (effects near +-7,000, standard errors near 1e6), which is no
// estimate. So does that of flat_categories.bgen's variant, of three
// categories, with its product with age: its fit stops far out (effects in
// the hundreds to thousands, standard errors 2,000 to 15,000), 2 above the
// maximum inside, and climbs on to a stretch flat to rounding that no one
// straight line's limit reaches (each outcome's effect changes sign at an
// age of its own). Every tolerance gives no_finite_maximum, and the test of
// the supremum: for flat.bgen's variant it lies along a direction that parts
// each group's possible carriers at an age of its own, above every value the
// fits from scipy's starts reach (and away from the way the fit ran off).
TEST( NewmlLimits, AFitThatClimbsPastItsLimitToAFlatStretchHasNoEstimateWhateverTheTolerance ) {
	struct Design {
		std::string fixture ;
		std::string phenotype ;
		std::vector< std::string > interaction ;
	} ;
	std::vector< Design > const designs = {
		{ "flat", "bin", { "age", "grp" } },
		{ "flat_categories", "cat", { "age" } }
	} ;
	int compared = 0 ;
	for( Design const& design: designs ) {
		for( CsvTable::Row const& expected: references().rows ) {
			if( expected.at( "fixture" ) != design.fixture ) {
				continue ;
			}
			for( std::string const tolerance: { "0.001", "1e-8", "1e-10" } ) {
				SCOPED_TRACE( design.fixture + " -tolerance " + tolerance ) ;
				std::vector< std::string > arguments = {
					"-data", data + design.fixture + ".bgen", data + design.fixture + ".sample", "-pheno", design.phenotype, "-method", "newml", "-frequentist", "1",
					"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-tolerance", tolerance, "-interaction"
				} ;
				arguments.insert( arguments.end(), design.interaction.begin(), design.interaction.end() ) ;
				testing_support::CsvRun const run = testing_support::run_taliven_to_csv( arguments ) ;
				ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
				CsvTable::Row const& row = run.row( expected.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:no_finite_maximum" ) ;
				EXPECT_EQ( row.at( column_of( run.table, { "frequentist_add_beta_1" } ) ), "NA" ) ;
				EXPECT_EQ( row.at( "frequentist_add_se_1" ), "NA" ) ;
				EXPECT_EQ( row.at( "frequentist_add_degrees_of_freedom" ), expected.at( "df" ) ) ;
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, 1e-3 * pvalue ) ;
				++compared ;
			}
		}
	}
	EXPECT_EQ( compared, 3 * 2 ) ;
}

// plateau_recessive.bgen's variant, of three categories, under the recessive
// model with its product with age: a fit comes to rest on a plateau where a
// genetic direction is flat against the parameters' metric, and climbed from
// there along it, rises to a stretch as flat (effects in the hundreds to
// thousands, standard errors near 1e5). That is a rise towards a limit, not a
// maximum: no estimate, under any tolerance, and a test at the limit.
TEST( NewmlLimits, AClimbFromAPlateauToAStretchAsFlatUnderAnInteractionGivesNoEstimate ) {
	for( std::string const tolerance: { "0.001", "1e-8", "1e-10" } ) {
		SCOPED_TRACE( "-tolerance " + tolerance ) ;
		testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
			"-data", data + "plateau_recessive.bgen", data + "plateau_recessive.sample", "-pheno", "cat", "-method", "newml", "-frequentist", "3",
			"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-tolerance", tolerance, "-interaction", "age"
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		CsvTable::Row const& row = run.row( "rs1" ) ;
		EXPECT_EQ( row.at( "comment" ), "frequentist_rec:model_not_fit:no_finite_maximum" ) ;
		EXPECT_EQ( row.at( column_of( run.table, { "frequentist_rec_beta_1" } ) ), "NA" ) ;
		EXPECT_EQ( row.at( "frequentist_rec_se_1" ), "NA" ) ;
		EXPECT_FALSE( std::isnan( number( row.at( "frequentist_rec_lrt_pvalue" ) ) ) ) ;
	}
}

// parted_edge.bgen's variant, recessive, with its products with age and
// grp: the likelihood rises to a limit along a direction that parts the
// possible homozygous carriers by their group and age, a limit that is
// not concave, whose top lies far above where a climb by Newton's steps
// over its directions of downward curvature stalls. The row reports no
// estimate and a test at least that of that top (scipy's maximum of the
// limit). The likelihood climbed from far out along the direction rises
// higher still (0.07, the rows near its 0 turning as the effects turn):
// the test may be of a value up to there, no higher than scipy reaches.
// Where in that stretch a climb ends follows the last bits of its sums,
// which differ between processors.
TEST( NewmlLimits, ALimitThatIsNotConcaveIsClimbedToItsTop ) {
	double reached = std::numeric_limits< double >::quiet_NaN() ;
	for( CsvTable::Row const& expected: references().rows ) {
		if( expected.at( "fixture" ) == "parted_edge_reached" ) {
			reached = number( expected.at( "lrt_pvalue" ) ) ;
		}
	}
	ASSERT_FALSE( std::isnan( reached ) ) ;
	int compared = 0 ;
	for( CsvTable::Row const& expected: references().rows ) {
		if( expected.at( "fixture" ) != "parted_edge" ) {
			continue ;
		}
		testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
			"-data", data + "parted_edge.bgen", data + "parted_edge.sample", "-pheno", "bin", "-method", "newml", "-frequentist", "3",
			"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-interaction", "age", "grp"
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		CsvTable::Row const& row = run.row( expected.at( "rsid" ) ) ;
		EXPECT_EQ( row.at( "comment" ), "frequentist_rec:model_not_fit:no_finite_maximum" ) ;
		EXPECT_EQ( row.at( column_of( run.table, { "frequentist_rec_beta_1" } ) ), "NA" ) ;
		EXPECT_EQ( row.at( "frequentist_rec_degrees_of_freedom" ), expected.at( "df" ) ) ;
		double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
		double const reported = number( row.at( "frequentist_rec_lrt_pvalue" ) ) ;
		EXPECT_LE( reported, pvalue * ( 1 + 1e-4 ) ) ;
		EXPECT_GE( reported, reached * ( 1 - 1e-4 ) ) ;
		++compared ;
	}
	EXPECT_EQ( compared, 1 ) ;
}

// climb_categories.bgen's variant of three categories, under the general
// model and its products with age, has no finite maximum. Its fit stops
// where the limit along the direction it ran off parts the possible
// carriers a little below where the likelihood rises to as the effects turn
// on their way out, and how far below follows the fit's path: with the
// category hi named zhi (the last, not the baseline) the limit's maximum
// alone gives a p-value 1e-3 higher than with the name hi. The likelihood
// is climbed from the limit, and the test is the same whichever category is
// the baseline, within 5e-3 of that of the highest value scipy's fits from
// many starts reach (a bound of the supremum from below: those fits stop on
// the rise, at effects in the hundreds).
TEST( NewmlLimits, AThreeCategoryLimitUnderAnInteractionHasOneSupremumWhateverTheNaming ) {
	int compared = 0 ;
	for( CsvTable::Row const& expected: references().rows ) {
		if( expected.at( "fixture" ) != "climb_categories" ) {
			continue ;
		}
		std::vector< double > pvalues ;
		for( std::string const sample: { "climb_categories.sample", "climb_categories_renamed.sample" } ) {
			SCOPED_TRACE( sample ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
				"-data", data + "climb_categories.bgen", data + sample, "-pheno", "cat", "-method", "newml", "-frequentist", "4",
				"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-interaction", "age"
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			CsvTable::Row const& row = run.row( expected.at( "rsid" ) ) ;
			EXPECT_EQ( row.at( "comment" ), "frequentist_gen:model_not_fit:no_finite_maximum" ) ;
			EXPECT_EQ( row.at( "frequentist_gen_se_1" ), "NA" ) ;
			EXPECT_EQ( row.at( "frequentist_gen_degrees_of_freedom" ), expected.at( "df" ) ) ;
			double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
			pvalues.push_back( number( row.at( "frequentist_gen_lrt_pvalue" ) ) ) ;
			EXPECT_NEAR( pvalues.back(), pvalue, 5e-3 * pvalue ) ;
			++compared ;
		}
		ASSERT_EQ( pvalues.size(), 2u ) ;
		EXPECT_NEAR( pvalues[1], pvalues[0], 1e-5 * pvalues[0] ) ;
	}
	EXPECT_EQ( compared, 2 ) ;
}

// Two variants of the bench set under the general model with their products
// with age. level_limit's fits run off where only the rarest homozygote's
// rows move (the additive effect and the heterozygote's cancel, as do their
// products with age), each possible BB carrier's row to its outcome's side
// or the other's by its age: the fit stops on that stretch, its value the
// limit's to within 1e-3, and neither the estimates' direction (which moves
// the heterozygotes' rows a little too) nor one column's follows it. The
// row is no_finite_maximum with the test of scipy's supremum, the largest
// such limit. level_maximum's likelihood has a maximum far out (effects
// near 6, every start's fit reaching it): its estimate stays.
TEST( NewmlLimits, ARarestHomozygoteRunningOffAloneIsALimitWhileAFarMaximumKeepsItsEstimate ) {
	int compared = 0 ;
	for( CsvTable::Row const& expected: references().rows ) {
		std::string const fixture = expected.at( "fixture" ) ;
		if( fixture != "level_limit" && fixture != "level_maximum" ) {
			continue ;
		}
		for( std::string const tolerance: { "0.001", "1e-8" } ) {
			SCOPED_TRACE( fixture + " -tolerance " + tolerance ) ;
			testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
				"-data", data + fixture + ".bgen", data + fixture + ".sample", "-pheno", "bin", "-method", "newml", "-frequentist", "4",
				"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-interaction", "age", "-tolerance", tolerance
			} ) ;
			ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
			CsvTable::Row const& row = run.row( expected.at( "rsid" ) ) ;
			EXPECT_EQ( row.at( "frequentist_gen_degrees_of_freedom" ), expected.at( "df" ) ) ;
			double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_gen_lrt_pvalue" ) ), pvalue, 1e-3 * pvalue ) ;
			std::string const beta = row.at( column_of( run.table, { "frequentist_gen_beta_1" } ) ) ;
			if( expected.at( "at_limit" ) == "1" ) {
				EXPECT_EQ( row.at( "comment" ), "frequentist_gen:model_not_fit:no_finite_maximum" ) ;
				EXPECT_EQ( beta, "NA" ) ;
				EXPECT_EQ( row.at( "frequentist_gen_se_1" ), "NA" ) ;
			} else {
				EXPECT_EQ( row.at( "comment" ), "NA" ) ;
				// Along its least-informed direction the likelihood is
				// nearly flat: a fit that stops within -tolerance 0.001
				// of the maximum has its estimate within a small share of
				// its se, and its curvature, a little short of it, 12%
				// higher.
				double const se = number( expected.at( "se" ) ) ;
				bool const tight = ( tolerance == "1e-8" ) ;
				EXPECT_NEAR( number( beta ), number( expected.at( "beta" ) ), ( tight ? 1e-3 : 0.05 ) * se ) ;
				EXPECT_NEAR( number( row.at( "frequentist_gen_se_1" ) ), se, ( tight ? 1e-3 : 0.2 ) * se ) ;
			}
			++compared ;
		}
	}
	EXPECT_EQ( compared, 2 * 2 ) ;
}

// Rare variants of three categories under -interaction age whose likelihood
// rises highest toward a limit where one category's effect runs off against
// all the others', the possible carriers parted by their age: mid's (the
// additive model) and hi's, the baseline under the given names and the last
// under the renamed ones (the recessive model). Their fits run off along
// other directions, or come to rest at a maximum inside (the recessive
// one's, 0.0234 under the given names), below that limit. The test is that
// limit's, the same whichever category is the baseline (scipy's maximum of
// the limit over the partings by age).
TEST( NewmlLimits, AThreeCategoryLimitWhereOneCategoryRunsOffIsFoundWhateverTheNaming ) {
	struct Case {
		char const* fixture ;
		char const* model ;
		char const* name ;
	} ;
	int compared = 0 ;
	for( Case const& fixture: { Case{ "parted_categories", "1", "add" }, Case{ "parted_recessive_categories", "3", "rec" } } ) {
		for( CsvTable::Row const& expected: references().rows ) {
			if( expected.at( "fixture" ) != fixture.fixture ) {
				continue ;
			}
			std::string const model = std::string( "frequentist_" ) + fixture.name ;
			std::vector< double > pvalues ;
			for( std::string const& sample: { std::string( fixture.fixture ) + ".sample", std::string( fixture.fixture ) + "_renamed.sample" } ) {
				SCOPED_TRACE( sample ) ;
				testing_support::CsvRun const run = testing_support::run_taliven_to_csv( {
					"-data", data + fixture.fixture + ".bgen", data + sample, "-pheno", "cat", "-method", "newml", "-frequentist", fixture.model,
					"-cov_names", "age", "bmi", "inc", "site", "grp", "sex", "-interaction", "age"
				} ) ;
				ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
				CsvTable::Row const& row = run.row( expected.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "comment" ), model + ":model_not_fit:no_finite_maximum" ) ;
				EXPECT_EQ( row.at( model + "_se_1" ), "NA" ) ;
				EXPECT_EQ( row.at( model + "_degrees_of_freedom" ), expected.at( "df" ) ) ;
				double const pvalue = number( expected.at( "lrt_pvalue" ) ) ;
				pvalues.push_back( number( row.at( model + "_lrt_pvalue" ) ) ) ;
				EXPECT_NEAR( pvalues.back(), pvalue, 1e-3 * pvalue ) ;
				++compared ;
			}
			ASSERT_EQ( pvalues.size(), 2u ) ;
			EXPECT_NEAR( pvalues[1], pvalues[0], 1e-5 * pvalues[0] ) ;
		}
	}
	EXPECT_EQ( compared, 4 ) ;
}
