/*
 * Checks how a regression design picks its samples, lays out its columns, fills in the predictor
 * levels and prints itself. A design starts with a column of ones, zeroed predictor columns and
 * the covariates; set_predictor_levels() then supplies level values, probabilities and sample
 * ranges, after which the matrix for a level, the level blocks and the level totals can be read.
 * Mean centring subtracts probability-weighted means taken over the given ranges only, but from
 * every row. Several tests call the setter repeatedly on one design, since results must follow the
 * latest levels and not what an earlier call left behind.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/RegressionDesign.hpp"
#include "likelihood_test_names.hpp"

using namespace likelihood_testing ;

namespace {

	// Writes ranges as half-open intervals, so that a whole list can be compared as one string and
	// a mismatch can be read at a glance. An empty list gives an empty string.
	std::string show( SampleRanges const& ranges ) {
		std::ostringstream out ;
		for( std::size_t i = 0; i < ranges.size(); ++i ) {
			out << ( i > 0 ? " " : "" ) << "[" << ranges[i].begin() << "," << ranges[i].end() << ")" ;
		}
		return out.str() ;
	}

	// Takes the number of names from the matrix itself, so the comparison also fails when names
	// and columns differ in number.
	std::vector< std::string > column_names( RegressionDesign const& design ) {
		std::vector< std::string > result ;
		for( Eigen::Index j = 0; j < design.matrix().cols(); ++j ) {
			result.push_back( design.get_predictor_name( std::size_t( j ) ) ) ;
		}
		return result ;
	}

	// Marks every outcome and covariate as present, even where the value is NaN; tests about
	// missing samples call RegressionDesign::create directly.
	RegressionDesign::UniquePtr make_design(
		Vector const& outcome,
		Matrix const& covariates,
		std::vector< std::string > const& covariate_names,
		std::vector< std::string > const& predictor_names,
		RegressionDesign::Transform transform = RegressionDesign::eNone,
		std::vector< int > const& interactions = std::vector< int >()
	) {
		return RegressionDesign::create(
			outcome, Vector::Ones( outcome.size() ), "pheno",
			covariates, Matrix::Ones( covariates.rows(), covariates.cols() ), covariate_names,
			predictor_names, transform, interactions
		) ;
	}

	// A sample is left out when its outcome flag or one of its covariate flags is 0; other flags,
	// NaN and 0.5 among them, count as present. Flags 0 1 1 0 1 give [0,0) [1,3) [4,5): a missing
	// first sample leaves an empty range at the front, whereas a missing last sample adds nothing
	// at the end. With no sample to include the list still holds [0,0).
	TEST( RegressionDesign, IncludedSamplesAreMaximalRunsOfPresentOutcomeAndCovariates ) {
		struct Case {
			char const* name ;
			std::vector< double > outcome_present ;
			std::vector< std::vector< double > > covariates_present ; // per sample
			std::string expected ;
		} ;
		std::vector< Case > const cases = {
			{ "first sample missing", { 0, 1, 1, 0, 1 }, {}, "[0,0) [1,3) [4,5)" },
			{ "all present", { 1, 1, 1 }, {}, "[0,3)" },
			{ "all missing", { 0, 0, 0 }, {}, "[0,0)" },
			{ "no samples", {}, {}, "[0,0)" },
			{ "last sample missing", { 1, 1, 0 }, {}, "[0,2)" },
			{ "NaN flag counts as present", { NaN, 1, 0.5 }, {}, "[0,3)" },
			{ "one covariate flag is enough to exclude", { 1, 1, 1, 1 }, { { 1, 1 }, { 1, 0 }, { 0, 1 }, { 1, 1 } }, "[0,1) [3,4)" },
			{ "NaN covariate flag counts as present", { 1, 1 }, { { NaN, 1 }, { 1, NaN } }, "[0,2)" },
		} ;
		for( Case const& c: cases ) {
			int const N = int( c.outcome_present.size() ) ;
			// The number of covariates is read off the first sample's flags; cases without
			// covariate flags get a matrix with no columns.
			int const C = c.covariates_present.empty() ? 0 : int( c.covariates_present[0].size() ) ;
			Matrix present( N, C ) ;
			for( int i = 0; i < N && C > 0; ++i ) {
				for( int k = 0; k < C; ++k ) {
					present( i, k ) = c.covariates_present[i][k] ;
				}
			}
			// Outcome and covariate values are all 0 here, so the flags alone decide which samples
			// are included.
			auto design = RegressionDesign::create(
				Vector::Zero( N ), vec( c.outcome_present ), "pheno",
				Matrix::Zero( N, C ), present, std::vector< std::string >( C, "c" ),
				{ "add" }, RegressionDesign::eNone, {}
			) ;
			EXPECT_EQ( show( design->get_included_samples() ), c.expected ) << c.name ;
		}
	}

	// The order is baseline, predictors, then for each interaction in the order given one product
	// per predictor, and the covariates last. Interactions are indices into the covariates,
	// counted from 0, so { 1 } means PC2.
	TEST( RegressionDesign, ColumnLayoutAndNames ) {
		Matrix covariates( 3, 2 ) ;
		covariates << 1, 10,
		              2, 20,
		              3, 30 ;
		struct Case {
			char const* name ;
			std::vector< std::string > covariates ;
			std::vector< std::string > predictors ;
			std::vector< int > interactions ;
			std::vector< std::string > expected ;
		} ;
		std::vector< Case > const cases = {
			{ "interaction with the second covariate", { "PC1", "PC2" }, { "add", "dom" }, { 1 },
				{ "baseline", "add", "dom", "addxPC2", "domxPC2", "PC1", "PC2" } },
			{ "two interactions in the order given", { "PC1", "PC2" }, { "add" }, { 1, 0 },
				{ "baseline", "add", "addxPC2", "addxPC1", "PC1", "PC2" } },
			{ "null design", { "PC1", "PC2" }, {}, {}, { "baseline", "PC1", "PC2" } },
			{ "no covariates", {}, { "AB", "BB" }, {}, { "baseline", "AB", "BB" } },
		} ;
		for( Case const& c: cases ) {
			Matrix const cov = covariates.leftCols( Eigen::Index( c.covariates.size() ) ) ;
			auto design = make_design( Vector::Zero( 3 ), cov, c.covariates, c.predictors, RegressionDesign::eNone, c.interactions ) ;
			EXPECT_EQ( column_names( *design ), c.expected ) << c.name ;
			int const C = int( c.covariates.size() ) ;
			// One group of predictors plus one more group per interaction: two predictors with one
			// interaction make 2 * ( 1 + 1 ) = 4 columns, and 1 + 4 + 2 = 7 in the whole matrix.
			int const W = int( c.predictors.size() * ( c.interactions.size() + 1 ) ) ;
			EXPECT_EQ( design->get_number_of_predictor_columns(), W ) << c.name ;
			Matrix const& X = design->matrix() ;
			ASSERT_EQ( X.cols(), 1 + W + C ) << c.name ;
			EXPECT_TRUE( X.col( 0 ).isOnes() ) << c.name ;
			// No levels have been set yet, so the predictor columns still hold zeros.
			EXPECT_TRUE( X.middleCols( 1, W ).isZero() ) << c.name ;
			EXPECT_EQ( Matrix( X.rightCols( C ) ), cov ) << c.name ;
		}
	}

	TEST( RegressionDesign, LevelBlocksHoldPredictorsAndInteractionProducts ) {
		Matrix covariates( 3, 2 ) ;
		covariates << 1, 10,
		              2, 20,
		              3, 30 ;
		auto design = make_design( Vector::Zero( 3 ), covariates, { "PC1", "PC2" }, { "add", "dom" }, RegressionDesign::eNone, { 1 } ) ;
		Matrix levels( 2, 2 ) ;
		levels << 0, 1,
		          2, 3 ;
		Matrix const probabilities = Matrix::Constant( 3, 2, 0.5 ) ;
		design->set_predictor_levels( levels, probabilities, { SampleRange( 0, 3 ) } ) ;
		EXPECT_EQ( design->get_number_of_predictor_levels(), 2 ) ;
		EXPECT_EQ( show( design->get_predictor_level_samples() ), "[0,3)" ) ;
		// Level 1 is visited again after level 0 to check that switching levels overwrites what
		// the previous one wrote.
		for( int l: { 1, 0, 1 } ) {
			Matrix const& X = design->get_matrix_for_predictor_level( l ) ;
			Matrix expected( 3, 7 ) ;
			for( int i = 0; i < 3; ++i ) {
				double const pc1 = covariates( i, 0 ), pc2 = covariates( i, 1 ) ;
				// For sample 1 at level 1 the predictors are 2 and 3 and PC2 is 20, so the row is
				// 1, 2, 3, 40, 60, 2, 20. Only PC2 enters the products, because the interaction
				// list is { 1 }.
				expected.row( i ) << 1, levels( l, 0 ), levels( l, 1 ), pc2 * levels( l, 0 ), pc2 * levels( l, 1 ), pc1, pc2 ;
			}
			EXPECT_EQ( X, expected ) << "level " << l ;
		}
	}

	// Without predictor columns there is nothing a level could change, so even the indices 3 and
	// -1, which name no level here, must give the same matrix back.
	TEST( RegressionDesign, NullDesignIsReturnedUnchangedForEveryLevel ) {
		Matrix covariates( 3, 1 ) ;
		covariates << 5, 6, 7 ;
		auto design = make_design( Vector::Zero( 3 ), covariates, { "age" }, {}, RegressionDesign::eMeanCentre ) ;
		// A copy, so that a later change inside the design would show up in the comparison.
		Matrix const before = design->matrix() ;
		design->set_predictor_levels( Matrix( 1, 0 ), Matrix::Constant( 3, 1, 0.7 ), { SampleRange( 0, 3 ) } ) ;
		for( int l: { 0, 3, -1 } ) {
			EXPECT_EQ( design->get_matrix_for_predictor_level( l ), before ) ;
		}
	}

	// The mean over samples 0-2 is 1, so centring turns the levels 0, 1, 2 into -1, 0, 1 in all
	// four rows. Had sample 3 counted, the mean would have been 3 / 4.
	TEST( RegressionDesign, MeanCentringUsesTheGivenRangesAndShiftsEveryRow ) {
		// Samples 0-2 (inside the ranges) are certain of level 1; sample 3
		// (outside) is certain of level 0 and must not move the mean.
		Matrix probabilities( 4, 3 ) ;
		probabilities << 0, 1, 0,
		                 0, 1, 0,
		                 0, 1, 0,
		                 1, 0, 0 ;
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		for( auto transform: { RegressionDesign::eNone, RegressionDesign::eMeanCentre } ) {
			auto design = make_design( Vector::Zero( 4 ), Matrix( 4, 0 ), {}, { "add" }, transform ) ;
			design->set_predictor_levels( levels, probabilities, { SampleRange( 0, 3 ) } ) ;
			double const shift = ( transform == RegressionDesign::eMeanCentre ) ? 1.0 : 0.0 ;
			for( int l = 0; l < 3; ++l ) {
				EXPECT_TRUE( design->get_matrix_for_predictor_level( l ).col( 1 ).isConstant( l - shift ) )
					<< "transform " << transform << ", level " << l ;
			}
		}
	}

	// The divisor is the total probability, 2.2, and not the number of samples. The mean of "add"
	// is 2.5 / 2.2, about 1.136, and that of its product with PC1 is 4.5 / 2.2, about 2.045.
	TEST( RegressionDesign, MeanCentringWeighsEachSampleAndLevelByItsProbability ) {
		// Row 2 sums to 0.2 and weighs less; row 3 is outside the ranges.
		Matrix probabilities( 4, 3 ) ;
		probabilities << 0.5, 0.5, 0,
		                 0, 0, 1,
		                 0.2, 0, 0,
		                 0, 0, 1 ;
		Matrix covariates( 4, 1 ) ;
		covariates << 1, 2, 4, 8 ;
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		auto design = make_design( Vector::Zero( 4 ), covariates, { "PC1" }, { "add" }, RegressionDesign::eMeanCentre, { 0 } ) ;
		// Two adjoining ranges must act like the single range [0,3).
		design->set_predictor_levels( levels, probabilities, { SampleRange( 0, 1 ), SampleRange( 1, 3 ) } ) ;
		double const total = 0.5 + 0.5 + 1 + 0.2 ;
		double const add_mean = ( 0.5 * 1 + 1 * 2 ) / total ;
		double const interaction_mean = ( 0.5 * 1 * 1 + 1 * 2 * 2 ) / total ;
		for( int l = 0; l < 3; ++l ) {
			Matrix const& X = design->get_matrix_for_predictor_level( l ) ;
			for( int i = 0; i < 4; ++i ) {
				EXPECT_NEAR( X( i, 1 ), l - add_mean, 1e-15 ) ;
				// The product column is centred by the mean of the product itself, not by a
				// product of two means.
				EXPECT_NEAR( X( i, 2 ), covariates( i, 0 ) * l - interaction_mean, 1e-14 ) ;
				EXPECT_EQ( X( i, 3 ), covariates( i, 0 ) ) ; // covariates are never centred
				EXPECT_EQ( X( i, 0 ), 1.0 ) ;
			}
		}
		// No weight at all: the blocks become NaN, nothing is guarded.
		design->set_predictor_levels( levels, Matrix::Zero( 4, 3 ), { SampleRange( 0, 4 ) } ) ;
		// The mean is 0 / 0 here, and the NaN spreads to the predictor column.
		EXPECT_TRUE( std::isnan( design->get_matrix_for_predictor_level( 0 )( 0, 1 ) ) ) ;
	}

	TEST( RegressionDesign, MeanCentringWithoutInteractionsAgreesWithTheGeneralSums ) {
		// Without interactions the centring sums are formed from each level's
		// total probability; they must be those of the plain sums and dot
		// products over the ranges up to rounding (a few units in the last
		// place of the level values and means, whose order of additions
		// differs): ranges of odd and even lengths at odd and even starts,
		// one and two predictors, two to four levels; each column one value.
		struct Case {
			char const* name ;
			int N ;
			std::vector< double > levels ; // L x P, row by row
			int P ;
			SampleRanges ranges ;
		} ;
		std::vector< Case > const cases = {
			{ "additive, one range", 101, { 0, 1, 2 }, 1, { SampleRange( 0, 101 ) } },
			{ "additive, odd starts and lengths", 101, { 0, 1, 2 }, 1, { SampleRange( 1, 8 ), SampleRange( 9, 10 ), SampleRange( 13, 100 ) } },
			{ "general, empty and short ranges", 64, { 0, 0, 1, 0, 0, 1 }, 2, { SampleRange( 0, 0 ), SampleRange( 3, 5 ), SampleRange( 6, 63 ) } },
			{ "two levels, odd N", 37, { 0.25, -3.5 }, 1, { SampleRange( 2, 37 ) } },
			{ "four levels, two predictors", 50, { 0, 1, 1, 0, 2, 2, -1, 0.5 }, 2, { SampleRange( 5, 50 ) } },
		} ;
		for( Case const& c: cases ) {
			int const P = c.P ;
			// The number of levels follows from the list's length: six values for two predictors
			// make three levels, (0,0), (1,0) and (0,1).
			int const L = int( c.levels.size() ) / P ;
			Matrix levels( L, P ) ;
			for( int l = 0; l < L; ++l ) {
				for( int p = 0; p < P; ++p ) {
					levels( l, p ) = c.levels[ std::size_t( l * P + p ) ] ;
				}
			}
			Matrix probabilities( c.N, L ) ;
			// The rows are not scaled to sum to 1, so the means come out right only when divided
			// by the total probability. The powers of two run from -11 to 11.
			for( int i = 0; i < c.N; ++i ) {
				for( int l = 0; l < L; ++l ) {
					// Values of different sizes, so that another order of
					// additions would round differently.
					probabilities( i, l ) = std::fmod( 0.618033988749895 * ( i * L + l + 1 ), 1.0 ) * std::ldexp( 1.0, ( i * 7 + l ) % 23 - 11 ) ;
				}
			}
			std::vector< std::string > predictors ;
			for( int p = 0; p < P; ++p ) {
				predictors.push_back( "g" + std::to_string( p ) ) ;
			}
			// With neither covariates nor interactions, a predictor column has the same value in
			// every row, which is what allows the sums to be formed from level totals.
			auto design = make_design( Vector::Zero( c.N ), Matrix( c.N, 0 ), {}, predictors, RegressionDesign::eMeanCentre ) ;
			design->set_predictor_levels( levels, probabilities, c.ranges ) ;
			double total = 0.0 ;
			Vector means = Vector::Zero( P ) ;
			// The plain reference computation: for each range and level, add the probabilities to
			// the total and the probabilities times the level value to each predictor's mean. An
			// empty range such as [0,0) adds 0 to both.
			for( SampleRange const& range: c.ranges ) {
				for( int l = 0; l < L; ++l ) {
					auto const p = probabilities.col( l ).segment( range.begin(), range.size() ) ;
					total += p.sum() ;
					for( int k = 0; k < P; ++k ) {
						means( k ) += p.dot( Vector::Constant( range.size(), levels( l, k ) ) ) ;
					}
				}
			}
			means *= 1.0 / total ;
			Matrix const& blocks = design->get_predictor_level_blocks() ;
			ASSERT_EQ( blocks.rows(), c.N ) << c.name ;
			ASSERT_EQ( blocks.cols(), L * P ) << c.name ;
			// Blocks are stored level by level, so predictor k of level l is in column l * P + k:
			// with two predictors, level 2 and predictor 1 give column 5.
			for( int l = 0; l < L; ++l ) {
				for( int k = 0; k < P; ++k ) {
					double const expected = levels( l, k ) - means( k ) ;
					// The tolerance is scaled by the larger of the two terms, not by their
					// difference, which can be close to 0 when a level lies near the mean and
					// would then make the bound far too tight.
					double const scale = std::max( std::abs( levels( l, k ) ), std::abs( means( k ) ) ) ;
					// Within a column the rows must agree exactly, so comparing the first row with
					// the expected value is enough.
					EXPECT_TRUE( ( blocks.col( l * P + k ).array() == blocks( 0, l * P + k ) ).all() ) << c.name ;
					EXPECT_LE( std::abs( blocks( 0, l * P + k ) - expected ), 1e-14 * scale )
						<< c.name << ", level " << l << ", predictor " << k << ": " << blocks( 0, l * P + k ) << " vs " << expected ;
				}
			}
		}
	}

	TEST( RegressionDesign, ConstantBlocksAreTheirLevelValuesWheneverAskedFor ) {
		// Without interactions the blocks are written only when asked for:
		// whenever that is (after one set of levels or several, by the blocks
		// or through the design matrix), they hold the latest levels' values,
		// the same as get_constant_predictor_level_values gives.
		Matrix probabilities( 5, 3 ) ;
		probabilities << 0.5, 0.5, 0,
		                 0, 0, 1,
		                 0.2, 0.3, 0.5,
		                 1, 0, 0,
		                 0, 1, 0 ;
		Matrix levels_a( 3, 1 ), levels_b( 3, 1 ) ;
		levels_a << 0, 1, 2 ;
		levels_b << 0, 4, -1 ;
		for( auto transform: { RegressionDesign::eNone, RegressionDesign::eMeanCentre } ) {
			// Order 0 sets the levels twice before reading anything, order 1 reads the blocks in
			// between, and order 2 reads the design matrix before the blocks.
			for( int order = 0; order < 3; ++order ) {
				auto design = make_design( Vector::Zero( 5 ), Matrix( 5, 0 ), {}, { "add" }, transform ) ;
				design->set_predictor_levels( levels_a, probabilities, { SampleRange( 0, 5 ) } ) ;
				if( order == 1 ) {
					// The result is dropped on purpose: the call makes the design write the blocks
					// for levels_a, which must not survive the next change of levels.
					design->get_predictor_level_blocks() ;
				}
				design->set_predictor_levels( levels_b, probabilities, { SampleRange( 1, 4 ) } ) ;
				Matrix const values = design->get_constant_predictor_level_values() ;
				ASSERT_EQ( values.rows(), 3 ) ;
				ASSERT_EQ( values.cols(), 1 ) ;
				// Only rows 1 to 3 count. Level 1 has total probability 0.3 and level 2 has 1.5,
				// so the mean is ( 4 * 0.3 - 1.5 ) / 3 = -0.1, and the centred values are 0.1, 4.1
				// and -0.9.
				double const mean = ( transform == RegressionDesign::eMeanCentre )
					? ( 4 * 0.3 - 1 * ( 1 + 0.5 ) ) / ( 1 + 0.2 + 0.3 + 0.5 + 1 ) : 0.0 ;
				for( int l = 0; l < 3; ++l ) {
					EXPECT_NEAR( values( l, 0 ), levels_b( l, 0 ) - mean, 1e-15 ) << "transform " << transform << ", order " << order ;
					if( order == 2 ) {
						// Through the design matrix first.
						EXPECT_TRUE( design->get_matrix_for_predictor_level( l ).col( 1 ).isConstant( values( l, 0 ) ) ) ;
					}
					EXPECT_TRUE( ( design->get_predictor_level_blocks().col( l ).array() == values( l, 0 ) ).all() )
						<< "transform " << transform << ", order " << order << ", level " << l ;
					EXPECT_TRUE( design->get_matrix_for_predictor_level( l ).col( 1 ).isConstant( values( l, 0 ) ) ) ;
				}
			}
		}
	}

	TEST( RegressionDesign, LevelTotalsAreThoseOfTheLatestLevelsWhereCentringSummedThem ) {
		// The checks of a fit read each level's total probability from here
		// in place of a pass of their own: the totals follow every change of
		// levels, probabilities and samples (three and four levels take
		// different sums), survive a call that changes nothing, and are
		// absent where the centring did not sum them (no centring, products
		// with a covariate, no predictor column).
		Matrix probabilities3( 5, 3 ) ;
		probabilities3 << 0.5, 0.5, 0,
		                  0, 0, 1,
		                  0.2, 0.3, 0.5,
		                  1, 0, 0,
		                  0.125, 0.75, 0.125 ;
		Matrix probabilities4( 5, 4 ) ;
		probabilities4 << 0.25, 0.25, 0.25, 0.25,
		                  1, 0, 0, 0,
		                  0, 0.5, 0, 0.5,
		                  0, 0, 1, 0,
		                  0.5, 0, 0, 0.5 ;
		Matrix levels3( 3, 1 ), levels4( 4, 1 ) ;
		levels3 << 0, 1, 2 ;
		levels4 << 0, 1, 2, 3 ;
		// Compares the totals with sums taken straight from the probabilities over the ranges. A
		// null pointer means the totals are absent, so that is checked before they are read; a
		// failed ASSERT leaves this lambda only, and the test goes on.
		auto const expect_totals = [&]( RegressionDesign const& design, Matrix const& probabilities, SampleRanges const& ranges, char const* what ) {
			double const* const totals = design.get_predictor_level_totals() ;
			ASSERT_NE( totals, nullptr ) << what ;
			for( Eigen::Index l = 0; l < probabilities.cols(); ++l ) {
				double expected = 0 ;
				for( SampleRange const& range: ranges ) {
					expected += probabilities.col( l ).segment( range.begin(), range.size() ).sum() ;
				}
				EXPECT_NEAR( totals[l], expected, 1e-15 ) << what << ", level " << l ;
			}
		} ;
		auto design = make_design( Vector::Zero( 5 ), Matrix( 5, 0 ), {}, { "add" }, RegressionDesign::eMeanCentre ) ;
		EXPECT_EQ( design->get_predictor_level_totals(), nullptr ) << "before any levels" ;
		// For probabilities3 the second list picks rows 1, 3 and 4, which gives the level totals
		// 1.125, 0.75 and 1.125.
		SampleRanges const all = { SampleRange( 0, 5 ) }, some = { SampleRange( 1, 2 ), SampleRange( 3, 5 ) } ;
		design->set_predictor_levels( levels3, probabilities3, all ) ;
		expect_totals( *design, probabilities3, all, "three levels, every sample" ) ;
		design->set_predictor_levels( levels3, probabilities3, some ) ;
		expect_totals( *design, probabilities3, some, "three levels, some samples" ) ;
		// The same arguments once more: the totals must still be there although nothing needs to
		// be recomputed.
		design->set_predictor_levels( levels3, probabilities3, some ) ;
		expect_totals( *design, probabilities3, some, "nothing changed" ) ;
		// The design receives a pointer to a matrix it may alter, so it gets a copy, and
		// probabilities4 stays intact for the comparison.
		Matrix taken = probabilities4 ;
		design->take_predictor_levels( levels4, &taken, all ) ;
		expect_totals( *design, probabilities4, all, "four levels, taken over" ) ;
		Matrix changed = probabilities3 ;
		// Row 2 was 0.2, 0.3, 0.5. The call also goes back from four levels to three, so no total
		// of the former fourth level may linger.
		changed.row( 2 ) << 0.5, 0.5, 0 ;
		design->set_predictor_levels( levels3, changed, all ) ;
		expect_totals( *design, changed, all, "one sample's probabilities changed" ) ;

		Matrix covariates( 5, 1 ) ;
		covariates << 1, 2, 3, 4, 5 ;
		struct Absent {
			char const* name ;
			RegressionDesign::UniquePtr design ;
			Matrix levels ;
		} ;
		// Each entry breaks one condition for having totals: a design that does not centre, one
		// whose columns are not constant because of the products, and one with nothing to centre.
		Absent absent[] = {
			{ "no centring", make_design( Vector::Zero( 5 ), Matrix( 5, 0 ), {}, { "add" } ), levels3 },
			{ "products with a covariate", make_design( Vector::Zero( 5 ), covariates, { "age" }, { "add" }, RegressionDesign::eMeanCentre, { 0 } ), levels3 },
			{ "no predictor column", make_design( Vector::Zero( 5 ), Matrix( 5, 0 ), {}, {}, RegressionDesign::eMeanCentre ), Matrix( 3, 0 ) },
		} ;
		for( Absent& a: absent ) {
			a.design->set_predictor_levels( a.levels, probabilities3, all ) ;
			EXPECT_EQ( a.design->get_predictor_level_totals(), nullptr ) << a.name ;
		}
	}

	// The second call changes the number of levels from three to two, along with the probabilities
	// and the range. Without centring, level 1 must read 7 in both rows, although only sample 1 is
	// in the range.
	TEST( RegressionDesign, NewLevelsReplaceTheOldOnes ) {
		auto design = make_design( Vector::Zero( 2 ), Matrix( 2, 0 ), {}, { "add" } ) ;
		Matrix levels3( 3, 1 ) ;
		levels3 << 0, 1, 2 ;
		design->set_predictor_levels( levels3, Matrix::Constant( 2, 3, 1.0 / 3 ), { SampleRange( 0, 2 ) } ) ;
		Matrix levels2( 2, 1 ) ;
		levels2 << 5, 7 ;
		design->set_predictor_levels( levels2, Matrix::Constant( 2, 2, 0.5 ), { SampleRange( 1, 2 ) } ) ;
		EXPECT_EQ( design->get_number_of_predictor_levels(), 2 ) ;
		EXPECT_EQ( show( design->get_predictor_level_samples() ), "[1,2)" ) ;
		EXPECT_TRUE( design->get_matrix_for_predictor_level( 1 ).col( 1 ).isConstant( 7 ) ) ;
		EXPECT_EQ( design->get_predictor_level_probabilities(), Matrix::Constant( 2, 2, 0.5 ) ) ;
	}

	// Twelve samples print as rows 0-6, three dotted lines and rows 8-11, so row 7 is the one left
	// out. The predictor shows "?" because no levels have been set, and NaN is printed as NA.
	TEST( RegressionDesign, SummaryShowsFirstAndLastRowsAroundDottedLines ) {
		std::vector< double > outcome = { 0, 1, NaN, 1, 0, 0, 1, 1, 0, 1, 0, 1 } ;
		Matrix age( 12, 1 ) ;
		for( int i = 0; i < 12; ++i ) {
			// Ages grow with the row number, so a wrong row in the table can be recognised by its
			// age.
			age( i, 0 ) = 30 + i ;
		}
		age( 3, 0 ) = 0.25 ;
		age( 9, 0 ) = NaN ;
		auto design = make_design( vec( outcome ), age, { "age" }, { "add" } ) ;
		std::string const expected =
			"        phenotype   baseline   add   age \n"
			"    0           0          1     ?    30\n"
			"    1           1          1     ?    31\n"
			"    2          NA          1     ?    32\n"
			"    3           1          1     ?  0.25\n"
			"    4           0          1     ?    34\n"
			"    5           0          1     ?    35\n"
			"    6           1 ~        1     ?    36\n"
			"                .          .     .     .\n"
			"                .          .     .     .\n"
			"                .          .     .     .\n"
			"    8           0          1     ?    38\n"
			"    9           1          1     ?    NA\n"
			"   10           0          1     ?    40\n"
			"   11           1          1     ?    41\n" ;
		EXPECT_EQ( design->get_summary(), expected ) ;
	}

	TEST( RegressionDesign, SummaryRowCounts ) {
		// Rows 0-6 and N-4 .. N-1, overlapping for N = 9 and 10; all rows up to 8.
		struct Case { int N ; int rows ; bool dotted ; } ;
		// Above eight samples there are always 7 + 4 = 11 rows. For N = 9 these are 0-6 and 5-8,
		// so rows 5 and 6 appear twice; for N = 10 only row 6 does.
		for( Case const& c: std::vector< Case >{ { 0, 0, false }, { 3, 3, false }, { 8, 8, false }, { 9, 11, true }, { 10, 11, true }, { 100, 11, true } } ) {
			auto design = make_design( Vector::Zero( c.N ), Matrix( c.N, 0 ), {}, { "a_long_predictor_name" } ) ;
			std::string const summary = design->get_summary() ;
			std::istringstream lines( summary ) ;
			std::string line ;
			std::getline( lines, line ) ;
			EXPECT_EQ( line, "        phenotype   baseline a_long_predictor_name " ) ;
			// All values in these tables are whole numbers or "?", so a dot can come only from a
			// dotted line, and that is how the two kinds are told apart.
			int rows = 0, dots = 0 ;
			while( std::getline( lines, line ) ) {
				// Index and phenotype take 20 characters, the baseline 8, a space 1 and the
				// predictor's name 21, which makes 50. The heading is one longer because it ends
				// in a space.
				EXPECT_EQ( line.size(), 20u + 8 + 1 + 21 ) << line ;
				( line.find( '.' ) != std::string::npos ? dots : rows ) += 1 ;
			}
			EXPECT_EQ( rows, c.rows ) << "N = " << c.N ;
			EXPECT_EQ( dots, c.dotted ? 3 : 0 ) << "N = " << c.N ;
			if( c.N > 8 ) {
				std::string const last = std::to_string( c.N - 1 ) ;
				// Row numbers are right-aligned in five characters and followed by three spaces,
				// so for N = 100 the text sought after a line break is three spaces, 99 and three
				// spaces.
				EXPECT_NE( summary.find( "\n" + std::string( 5 - last.size(), ' ' ) + last + "   " ), std::string::npos ) ;
			}
		}
	}
}
