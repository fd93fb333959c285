#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"

// The per-level route (levels whose predictor values are the same for every
// sample and no covariates; certain samples counted per outcome and level)
// against the route over (sample, level) terms: over a table of small designs
// both must give the same value, gradient and Hessian up to rounding. Designs
// with covariates take the whole-sample route instead, and one with an
// interaction the route over the terms either way: each must agree with the
// terms as well.

namespace {
	using ridar::SampleRange ;
	using ridar::SampleRanges ;
	using ridar::case_control::LogisticRegressionLogLikelihood ;
	using ridar::case_control::RegressionDesign ;
	typedef Eigen::VectorXd Vector ;
	typedef Eigen::MatrixXd Matrix ;
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;

	// How a sample's level probabilities are drawn.
	enum Rows { eHard, eMixed, eOneLevel, eWithEmptyRows } ;

	struct Design {
		std::string name ;
		int covariates ;
		// L x P predictor levels; P = 0 is a null model (one level).
		Matrix levels ;
		Rows rows ;
		std::vector< int > interactions ;
		// Added to the first covariate of every other sample (pushes the
		// mixtures towards underflow when large).
		double covariate_shift ;
	} ;

	void PrintTo( Design const& design, std::ostream* out ) {
		*out << design.name ;
	}

	Matrix make_levels( int L, std::vector< double > const& values ) {
		int const P = L > 0 ? int( values.size() ) / L : 0 ;
		return Eigen::Map< Matrix const >( values.data(), P, L ).transpose() ;
	}

	std::vector< Design > designs() {
		Matrix const additive = make_levels( 3, { 0, 1, 2 } ) ;
		Matrix const general = make_levels( 3, { 0, 0, 1, 1, 2, 0 } ) ;
		return {
			{ "null_hard", 0, Matrix( 1, 0 ), eHard, {}, 0 },
			{ "null_mixed_with_covariates", 2, Matrix( 1, 0 ), eMixed, {}, 0 },
			{ "additive_hard", 0, additive, eHard, {}, 0 },
			{ "additive_mixed", 0, additive, eMixed, {}, 0 },
			{ "additive_one_level", 0, additive, eOneLevel, {}, 0 },
			{ "additive_empty_rows", 0, additive, eWithEmptyRows, {}, 0 },
			{ "additive_mixed_covariates", 2, additive, eMixed, {}, 0 },
			{ "additive_hard_covariate", 1, additive, eHard, {}, 0 },
			{ "additive_underflow", 1, additive, eMixed, {}, 800 },
			{ "general_mixed", 0, general, eMixed, {}, 0 },
			{ "general_mixed_covariates", 1, general, eMixed, {}, 0 },
			{ "two_levels", 0, make_levels( 2, { 0, 1 } ), eMixed, {}, 0 },
			{ "interaction", 2, additive, eMixed, { 0 }, 0 },
		} ;
	}

	struct Fixture {
		Vector outcome ;
		Matrix covariates ;
		Matrix probabilities ;
		SampleRanges ranges ;
	} ;

	Fixture make_fixture( Design const& design, int L, unsigned seed ) {
		int const N = 60 ;
		std::mt19937 rng( seed ) ;
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		Fixture f ;
		f.outcome.resize( N ) ;
		f.covariates.resize( N, design.covariates ) ;
		f.probabilities.setZero( N, L ) ;
		for( int i = 0; i < N; ++i ) {
			f.outcome( i ) = uniform( rng ) < 0.4 ? 1.0 : 0.0 ;
			for( int c = 0; c < design.covariates; ++c ) {
				f.covariates( i, c ) = uniform( rng ) - 0.5 + ( c == 0 && i % 2 ? design.covariate_shift : 0.0 ) ;
			}
			int const called = int( uniform( rng ) * L ) ;
			bool const soft = ( design.rows == eMixed || design.rows == eWithEmptyRows ) && uniform( rng ) < 0.4 ;
			if( design.rows == eOneLevel ) {
				f.probabilities( i, 1 ) = 1.0 ;
			} else if( soft ) {
				for( int l = 0; l < L; ++l ) {
					f.probabilities( i, l ) = ( l == 0 && i % 5 == 0 ) ? 0.0 : uniform( rng ) ;
				}
				// Some rows sum to less than 1 (missing mass).
				f.probabilities.row( i ) /= f.probabilities.row( i ).sum() * ( i % 3 == 0 ? 1.25 : 1.0 ) ;
			} else {
				f.probabilities( i, called ) = 1.0 ;
			}
		}
		if( design.rows == eWithEmptyRows ) {
			// A row without probability inside the ranges.
			f.probabilities.row( 20 ).setZero() ;
		}
		// Outside the ranges: no probability and no outcome.
		f.probabilities.row( 10 ).setZero() ;
		f.outcome( 10 ) = NaN ;
		f.ranges = { SampleRange( 0, 10 ), SampleRange( 11, 37 ), SampleRange( 40, N ) } ;
		return f ;
	}

	LogisticRegressionLogLikelihood::UniquePtr make_likelihood( Design const& design, Fixture const& f ) {
		std::vector< std::string > covariate_names ;
		for( int c = 0; c < design.covariates; ++c ) {
			covariate_names.push_back( "c" + std::to_string( c + 1 ) ) ;
		}
		std::vector< std::string > predictors ;
		for( Eigen::Index p = 0; p < design.levels.cols(); ++p ) {
			predictors.push_back( "g" + std::to_string( p + 1 ) ) ;
		}
		return LogisticRegressionLogLikelihood::create(
			RegressionDesign::create(
				f.outcome, Vector::Ones( f.outcome.size() ), "y",
				f.covariates, Matrix::Ones( f.covariates.rows(), f.covariates.cols() ), covariate_names,
				predictors, RegressionDesign::eMeanCentre, design.interactions
			)
		) ;
	}

	// Equal up to rounding: relative to the larger magnitude, or to scale; the
	// same non-finite value on both sides. A saturated sample's α is a
	// difference of numbers near 1, so its rounding reaches the Hessian
	// multiplied by the square of its covariate: that is the scale there.
	void expect_close( double per_level, double terms, std::string const& what, double scale = 1.0 ) {
		if( !std::isfinite( terms ) ) {
			if( std::isnan( terms ) ) {
				EXPECT_TRUE( std::isnan( per_level ) ) << what ;
			} else {
				EXPECT_EQ( per_level, terms ) << what ;
			}
			return ;
		}
		double const size = std::max( scale, std::max( std::abs( per_level ), std::abs( terms ) ) ) ;
		EXPECT_LE( std::abs( per_level - terms ), 1e-10 * size ) << what << ": " << per_level << " vs " << terms ;
	}

	class PerLevelRoute: public ::testing::TestWithParam< Design > {} ;

	TEST_P( PerLevelRoute, AgreesWithTheTermsRoute ) {
		Design const& design = GetParam() ;
		int const L = int( design.levels.rows() ) ;
		for( unsigned seed: { 1u, 2u } ) {
			Fixture const f = make_fixture( design, L, seed ) ;
			auto per_level = make_likelihood( design, f ) ;
			auto terms = make_likelihood( design, f ) ;
			terms->set_per_level_route_allowed( false ) ;
			Eigen::Index const D = per_level->get_parameters().size() ;
			// Points: all zero; a zero genetic effect; moderate and large
			// effects (beyond the per-level factors' range).
			std::vector< Vector > points ;
			points.push_back( Vector::Zero( D ) ) ;
			for( double const effect: { 0.0, 0.4, -1.3, 350.0 } ) {
				Vector point = Vector::Constant( D, 0.3 ) ;
				point( 0 ) = -0.6 ;
				for( Eigen::Index k = 1; k < D && k <= design.levels.cols() * Eigen::Index( 1 + design.interactions.size() ); ++k ) {
					point( k ) = effect * ( k % 2 ? 1.0 : -0.5 ) ;
				}
				points.push_back( point ) ;
			}
			for( LogisticRegressionLogLikelihood* ll: { per_level.get(), terms.get() } ) {
				ll->set_predictor_levels( design.levels, f.probabilities, f.ranges ) ;
			}
			for( std::size_t k = 0; k < points.size(); ++k ) {
				std::string const what = "seed " + std::to_string( seed ) + " point " + std::to_string( k ) ;
				per_level->evaluate_at( points[k], 2 ) ;
				terms->evaluate_at( points[k], 2 ) ;
				expect_close( per_level->get_value_of_function(), terms->get_value_of_function(), what + " value" ) ;
				for( Eigen::Index r = 0; r < D; ++r ) {
					expect_close( per_level->get_value_of_first_derivative()( r ), terms->get_value_of_first_derivative()( r ), what + " gradient " + std::to_string( r ) ) ;
					for( Eigen::Index c = 0; c < D; ++c ) {
						expect_close(
							per_level->get_value_of_second_derivative()( r, c ), terms->get_value_of_second_derivative()( r, c ),
							what + " Hessian " + std::to_string( r ) + "," + std::to_string( c ),
							1.0 + design.covariate_shift * design.covariate_shift
						) ;
					}
				}
			}
		}
	}

	INSTANTIATE_TEST_SUITE_P(
		Designs, PerLevelRoute, ::testing::ValuesIn( designs() ),
		[]( ::testing::TestParamInfo< Design > const& info ) { return info.param.name ; }
	) ;

	TEST( PerLevelRoute, FollowsNewLevelsAndRanges ) {
		// The same likelihood given one set of levels after another (as from
		// variant to variant), against a fresh term-route likelihood each time.
		Design const design = designs()[3] ;
		Matrix const& levels = design.levels ;
		Fixture const f = make_fixture( design, 3, 5 ) ;
		auto per_level = make_likelihood( design, f ) ;
		Vector point( 2 ) ;
		point << -0.2, 0.5 ;
		// Steps 4 and 5 (the same levels twice): ranges of odd lengths, and
		// every other sample certain of its level with its other levels -0.
		for( int step = 0; step < 6; ++step ) {
			bool const odd = ( step >= 4 ) ;
			Matrix probabilities = f.probabilities ;
			if( odd ) {
				for( Eigen::Index i = 0; i < probabilities.rows(); i += 2 ) {
					Eigen::Index l ;
					probabilities.row( i ).maxCoeff( &l ) ;
					probabilities.row( i ).setConstant( -0.0 ) ;
					probabilities( i, l ) = 1.0 ;
				}
			} else if( step % 2 ) {
				// Every sample certain of its level.
				for( Eigen::Index i = 0; i < probabilities.rows(); ++i ) {
					Eigen::Index l ;
					probabilities.row( i ).maxCoeff( &l ) ;
					probabilities.row( i ).setZero() ;
					probabilities( i, l ) = 1.0 ;
				}
			}
			SampleRanges const ranges = odd
				? SampleRanges{ SampleRange( 0, 9 ), SampleRange( 11, 36 ), SampleRange( 41, 60 ) }
				: ( step < 2 ) ? f.ranges : SampleRanges{ SampleRange( 0, 10 ), SampleRange( 11, 20 ) } ;
			auto terms = make_likelihood( design, f ) ;
			terms->set_per_level_route_allowed( false ) ;
			per_level->set_predictor_levels( levels, probabilities, ranges ) ;
			terms->set_predictor_levels( levels, probabilities, ranges ) ;
			per_level->evaluate_at( point, 2 ) ;
			terms->evaluate_at( point, 2 ) ;
			std::string const what = "step " + std::to_string( step ) ;
			expect_close( per_level->get_value_of_function(), terms->get_value_of_function(), what + " value" ) ;
			for( Eigen::Index r = 0; r < 2; ++r ) {
				expect_close( per_level->get_value_of_first_derivative()( r ), terms->get_value_of_first_derivative()( r ), what + " gradient" ) ;
				for( Eigen::Index c = 0; c < 2; ++c ) {
					expect_close( per_level->get_value_of_second_derivative()( r, c ), terms->get_value_of_second_derivative()( r, c ), what + " Hessian" ) ;
				}
			}
		}
	}
}
