/*
 * Checks the decorators that wrap a log likelihood and add a normal or log-F prior to its value,
 * gradient and Hessian. Where Zero is wrapped, the inner likelihood contributes nothing, so the
 * numbers read back belong to the prior and can be worked out by hand; one test wraps a logistic
 * likelihood instead and checks that calls reach it. A test builds the inner likelihood, hands its
 * ownership to create(), calls evaluate_at() and only then reads the results, which belong to the
 * latest point. Decorators can be nested, and their summaries are compared letter for letter.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <Eigen/Core>
#include <Eigen/LU>
#include "ridar/case_control/IndependentPriorWeightedLogLikelihood.hpp"
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/case_control/NormalWeightedLogLikelihood.hpp"
#include "reference/prior_reference.hpp"
#include "ConstantLikelihood.hpp"
#include "likelihood_test_names.hpp"

using namespace likelihood_testing ;

namespace {
	using ridar::case_control::IndependentLogFWeightedLogLikelihood ;
	using ridar::case_control::IndependentNormalWeightedLogLikelihood ;
	using ridar::case_control::NormalWeightedLogLikelihood ;

	double const log_2pi_of_the_prior = 1.8378770665399184 ;

	// A likelihood of value, gradient and Hessian 0 whose parameters are
	// named after the design columns ("baseline", then the covariates), so
	// that whatever a decorator reports is its prior alone.
	class Zero: public testing_support::ConstantLikelihood {
	public:
		// The design has two samples, no predictors and one all-zero column per covariate, so
		// there is one parameter more than there are names: zero( { "x" } ) has two, and priors
		// over it need a mean of size 2. The 7 is what SummariesAndStacking expects back from
		// number_of_outcomes() through two decorators.
		explicit Zero( std::vector< std::string > const& covariates ):
			ConstantLikelihood(
				RegressionDesign::create(
					Vector::Zero( 2 ), Vector::Ones( 2 ), "y",
					Matrix::Zero( 2, Eigen::Index( covariates.size() ) ), Matrix::Ones( 2, Eigen::Index( covariates.size() ) ), covariates,
					{}, RegressionDesign::eNone, {}
				),
				0.0, 7
			)
		{}
		// Decorators print this text after their own prefix, so the expected summaries below
		// depend on its exact spelling.
		std::string get_summary() const override { return "Zero()" ; }
	} ;

	// Returns the base class pointer because create() takes over the likelihood it wraps.
	LogLikelihood::UniquePtr zero( std::vector< std::string > const& covariates ) {
		return LogLikelihood::UniquePtr( new Zero( covariates ) ) ;
	}

	// With mean 0 and identity covariance the gradient is minus the point and the Hessian minus
	// the identity, whichever normalisation is chosen; that choice moves the value alone. At (1,
	// 0) the quadratic term is -0.5 * 1 = -0.5, and the normalised value lies one constant below
	// it.
	TEST( NormalWeightedLogLikelihood, StandardNormalPriorInTwoDimensions ) {
		struct Case {
			NormalWeightedLogLikelihood::Normalisation normalisation ;
			std::vector< double > point ;
			double value ;
			std::vector< double > gradient ;
		} ;
		std::vector< Case > const cases = {
			{ NormalWeightedLogLikelihood::eNormalised, { 0, 0 }, -log_2pi_of_the_prior, { 0, 0 } },
			{ NormalWeightedLogLikelihood::eNormalised, { 1, 0 }, -0.5 - log_2pi_of_the_prior, { -1, 0 } },
			{ NormalWeightedLogLikelihood::eUnnormalised, { 0, 0 }, 0.0, { 0, 0 } },
			{ NormalWeightedLogLikelihood::eUnnormalised, { 1, 0 }, -0.5, { -1, 0 } },
		} ;
		for( Case const& c: cases ) {
			auto ll = NormalWeightedLogLikelihood::create( zero( { "x" } ), Vector::Zero( 2 ), Matrix::Identity( 2, 2 ), c.normalisation ) ;
			ll->evaluate_at( vec( c.point ), 2 ) ;
			EXPECT_EQ( ll->get_value_of_function(), c.value ) ;
			EXPECT_EQ( ll->get_value_of_first_derivative(), vec( c.gradient ) ) ;
			EXPECT_EQ( ll->get_value_of_second_derivative(), Matrix( -Matrix::Identity( 2, 2 ) ) ) ;
		}
		// The constant enters by halves, one for each dimension: two dimensions subtract it whole,
		// and zero dimensions leave nothing.
		EXPECT_EQ( ridar::case_control::impl::compute_mvn_constant( 2, 1.0 ), -log_2pi_of_the_prior ) ;
		EXPECT_EQ( ridar::case_control::impl::compute_mvn_constant( 0, 1.0 ), 0.0 ) ;
	}

	TEST( NormalWeightedLogLikelihood, CorrelatedPriorIsTheNormalLogDensity ) {
		using namespace prior_reference ;
		Vector const mean = Eigen::Map< Vector const >( mvn_mean, 3 ) ;
		// The reference array is read row by row, while Eigen's own matrices are stored by column
		// unless told otherwise, hence the explicit RowMajor.
		Matrix const covariance = Eigen::Map< Eigen::Matrix< double, 3, 3, Eigen::RowMajor > const >( mvn_covariance ) ;
		Matrix const inverse = covariance.inverse() ;
		auto ll = NormalWeightedLogLikelihood::create( zero( { "x", "z" } ), mean, covariance, NormalWeightedLogLikelihood::eNormalised ) ;
		for( MvnCase const& c: mvn_cases ) {
			Vector const point = Eigen::Map< Vector const >( c.point, 3 ) ;
			// Derivatives are refreshed even when none is asked for.
			ll->evaluate_at( point, 0 ) ;
			EXPECT_NEAR( ll->get_value_of_function(), c.log_density, 1e-13 ) ;
			// The gradient of a normal log density is -inverse * ( point - mean ) and its Hessian
			// is -inverse. Adding the positive terms back must therefore leave zero up to
			// rounding, which is what these two bounds measure.
			EXPECT_LE( ( ll->get_value_of_first_derivative() + inverse * ( point - mean ) ).cwiseAbs().maxCoeff(), 1e-14 ) ;
			EXPECT_LE( ( ll->get_value_of_second_derivative() + inverse ).cwiseAbs().maxCoeff(), 1e-14 ) ;
		}
	}

	TEST( NormalWeightedLogLikelihood, ForwardsToTheWrappedLikelihoodAndAddsToIt ) {
		// A logistic likelihood of two samples, wrapped.
		Vector outcome( 2 ) ;
		outcome << 1, 0 ;
		auto logistic = LogisticRegressionLogLikelihood::create( RegressionDesign::create(
			outcome, Vector::Ones( 2 ), "y", Matrix::Zero( 2, 0 ), Matrix::Zero( 2, 0 ), {}, { "add" }, RegressionDesign::eNone, {}
		) ) ;
		logistic->set_parameter_naming_scheme( []( std::string const& column, int outcome ) { return column + "/y=" + std::to_string( outcome ) ; } ) ;
		// Taken before the move below: ownership passes to the wrapper but the object stays where
		// it is, so this pointer is good for as long as ll lives.
		LogisticRegressionLogLikelihood const* inner = logistic.get() ;
		Matrix covariance( 2, 2 ) ;
		covariance << 1, 0, 0, 0.25 ;
		auto ll = NormalWeightedLogLikelihood::create( std::move( logistic ), Vector::Zero( 2 ), covariance, NormalWeightedLogLikelihood::eNormalised ) ;
		// Addresses are compared, not contents: the wrapper must hand out the inner objects
		// themselves rather than copies.
		EXPECT_EQ( &ll->get_design(), &inner->get_design() ) ;
		EXPECT_EQ( &ll->get_parameters(), &inner->get_parameters() ) ;
		EXPECT_EQ( ll->identify_parameters(), inner->identify_parameters() ) ;
		EXPECT_EQ( ll->number_of_outcomes(), 2 ) ;
		EXPECT_EQ( ll->get_parameter_name( 1 ), "add/y=1" ) ;
		Matrix levels( 3, 1 ) ;
		levels << 0, 1, 2 ;
		Matrix probabilities( 2, 3 ) ;
		probabilities << 0, 1, 0, 0, 0, 1 ;
		// Levels set through the wrapper must arrive in the inner design, which then reports the
		// single range. Sample 0 is certain of level 1 and sample 1 of level 2.
		ll->set_predictor_levels( levels, probabilities, { SampleRange( 0, 2 ) } ) ;
		EXPECT_EQ( inner->get_design().get_predictor_level_samples().size(), 1u ) ;
		Vector point( 2 ) ;
		point << 0.3, -0.4 ;
		ll->evaluate_at( point, 2 ) ;
		// The covariance is diagonal, so the quadratic form is 0.09 / 1 + 0.16 / 0.25 = 0.73 and
		// contributes -0.365. Two dimensions take one whole constant, and the determinant 0.25
		// adds -0.5 * log( 0.25 ), about +0.693.
		double const prior = -0.5 * ( 0.3 * 0.3 + 0.4 * 0.4 / 0.25 ) - log_2pi_of_the_prior - 0.5 * std::log( 0.25 ) ;
		EXPECT_NEAR( ll->get_value_of_function(), inner->get_value_of_function() + prior, 1e-15 ) ;
		Vector prior_gradient( 2 ) ;
		prior_gradient << -0.3, 0.4 / 0.25 ;
		EXPECT_LE( ( ll->get_value_of_first_derivative() - inner->get_value_of_first_derivative() - prior_gradient ).cwiseAbs().maxCoeff(), 1e-15 ) ;
		EXPECT_EQ( ll->get_value_of_second_derivative(), Matrix( inner->get_value_of_second_derivative() - covariance.inverse() ) ) ;
		EXPECT_EQ( ll->get_summary(),
			"normal-weighted:LogisticRegressionLogLikelihood( 2 samples )\n"
			"normal-weighted: using the following prior covariance:\n"
			"          parameter:     1     2\n"
			"  1:   baseline/y=1:     1     0\n"
			"  2:        add/y=1:     0  0.25\n"
		) ;
	}

	// Numbers are padded to five characters after a space. 1000000 becomes 1e+06 and just fits;
	// 0.123456 becomes 0.1235, which is six long and pushes the rest of its row one place to the
	// right instead of being cut.
	TEST( NormalWeightedLogLikelihood, SummaryOfShortNamesKeepsTheWholeHeading ) {
		Matrix covariance( 2, 2 ) ;
		covariance << 1000000, 0.123456, 0.123456, 1 ;
		auto ll = NormalWeightedLogLikelihood::create( zero( { "x" } ), Vector::Zero( 2 ), covariance, NormalWeightedLogLikelihood::eNormalised ) ;
		// Names "baseline" and "x": W + 2 = 10; 4 significant digits.
		EXPECT_EQ( ll->get_summary(),
			"normal-weighted:Zero()\n"
			"normal-weighted: using the following prior covariance:\n"
			"      parameter:     1     2\n"
			"  1:   baseline: 1e+06 0.1235\n"
			"  2:          x: 0.1235     1\n"
		) ;
		// A normalised prior inside an unnormalised one, both standard normal on the single
		// baseline parameter.
		auto one = NormalWeightedLogLikelihood::create(
			NormalWeightedLogLikelihood::create( zero( {} ), Vector::Zero( 1 ), Matrix::Identity( 1, 1 ), NormalWeightedLogLikelihood::eNormalised ),
			Vector::Zero( 1 ), Matrix::Identity( 1, 1 ), NormalWeightedLogLikelihood::eUnnormalised
		) ;
		EXPECT_NE( one->get_summary().find( "\n      parameter:     1\n  1:   baseline:     1\n" ), std::string::npos ) << one->get_summary() ;
		// Stacked: both priors count.
		Vector point( 1 ) ;
		point << 2.0 ;
		one->evaluate_at( point, 2 ) ;
		// At 2 each prior gives -0.5 * 4 = -2, and only the inner one subtracts half a constant
		// for its one dimension. The Hessians add up to -1 - 1 = -2.
		EXPECT_EQ( one->get_value_of_function(), -2.0 - 0.5 * log_2pi_of_the_prior - 2.0 ) ;
		EXPECT_EQ( one->get_value_of_second_derivative()( 0, 0 ), -2.0 ) ;
	}

	// Index, mean and variance are matched by position, and the indices need not be sorted. In
	// "two priors", parameter 2 is 1.5 below its mean with variance 0.25: value -0.5 * 2.25 / 0.25
	// = -4.5, gradient 1.5 / 0.25 = 6, Hessian -4. Parameter 1 is 2 above its mean with variance
	// 4, giving -0.5, -0.5 and -0.25. No normalising constant is added.
	TEST( IndependentNormalWeightedLogLikelihood, AddsOnlyToTheChosenParameters ) {
		struct Case {
			char const* name ;
			std::vector< int > indices ;
			std::vector< double > means ;
			std::vector< double > variances ;
			std::vector< double > point ;
			double value ;
			std::vector< double > gradient ;
			std::vector< double > hessian_diagonal ;
		} ;
		std::vector< Case > const cases = {
			{ "none", {}, {}, {}, { 2, 1, -1 }, 0, { 0, 0, 0 }, { 0, 0, 0 } },
			{ "standard on parameter 0", { 0 }, { 0 }, { 1 }, { 2, 1, -1 }, -2, { -2, 0, 0 }, { -1, 0, 0 } },
			{ "two priors", { 2, 1 }, { 0.5, -1 }, { 0.25, 4 }, { 2, 1, -1 }, -4.5 - 0.5, { 0, -0.5, 6 }, { 0, -0.25, -4 } },
		} ;
		for( Case const& c: cases ) {
			auto ll = IndependentNormalWeightedLogLikelihood::create( zero( { "x", "z" } ), c.indices, c.means, c.variances ) ;
			// Asking for no derivatives must still leave the prior's gradient and Hessian up to
			// date, as they are read below.
			ll->evaluate_at( vec( c.point ), 0 ) ;
			EXPECT_EQ( ll->get_value_of_function(), c.value ) << c.name ;
			EXPECT_EQ( ll->get_value_of_first_derivative(), vec( c.gradient ) ) << c.name ;
			EXPECT_EQ( ll->get_value_of_second_derivative(), Matrix( vec( c.hessian_diagonal ).asDiagonal() ) ) << c.name ;
		}
	}

	// With q = 1 / ( 1 + exp( -x ) ), the gradient is α - ( α + β )q and the Hessian -( α + β )q(
	// 1 - q ). At x = 2, q is about 0.880797, so the gradient is 0.5 - 0.880797 = -0.380797. The
	// second parameter carries no prior, so its value of 5 must leave no trace. The tolerance
	// matches the six decimals written out.
	TEST( IndependentLogFWeightedLogLikelihood, EdgeValuesAndTheLogFDensity ) {
		// ν1 = ν2 = 1 (α = β = 1/2) at 0 and 2.
		struct Case { double x ; double value ; double gradient ; double hessian ; } ;
		for( Case const& c: { Case{ 0.0, 0.0, 0.0, -0.25 }, Case{ 2.0, -0.433781, -0.380797, -0.104994 } } ) {
			auto ll = IndependentLogFWeightedLogLikelihood::create( zero( { "x" } ), { 0 }, { 1.0 }, { 1.0 } ) ;
			Vector point( 2 ) ;
			point << c.x, 5.0 ;
			ll->evaluate_at( point, 2 ) ;
			EXPECT_NEAR( ll->get_value_of_function(), c.value, 5e-7 ) << c.x ;
			EXPECT_NEAR( ll->get_value_of_first_derivative()( 0 ), c.gradient, 5e-7 ) << c.x ;
			EXPECT_NEAR( ll->get_value_of_second_derivative()( 0, 0 ), c.hessian, 5e-7 ) << c.x ;
			EXPECT_EQ( ll->get_value_of_first_derivative()( 1 ), 0.0 ) ;
			EXPECT_EQ( ll->get_value_of_second_derivative()( 1, 1 ), 0.0 ) ;
		}
		// The value is the log-F(ν1, ν2) log density, less its value at 0;
		// the derivatives match central differences.
		double const h = 1e-5 ;
		for( prior_reference::LogFCase const& c: prior_reference::log_f_cases ) {
			auto ll = IndependentLogFWeightedLogLikelihood::create( zero( {} ), { 0 }, { c.nu1 }, { c.nu2 } ) ;
			Vector point( 1 ) ;
			point << c.x ;
			ll->evaluate_at( point, 2 ) ;
			// Copied out because the likelihood holds only the latest point; after the evaluation
			// at x - h below, its getters supply the lower end of both differences.
			double const value = ll->get_value_of_function() ;
			double const gradient = ll->get_value_of_first_derivative()( 0 ) ;
			double const hessian = ll->get_value_of_second_derivative()( 0, 0 ) ;
			EXPECT_NEAR( value, c.value, 1e-12 ) << c.nu1 << "," << c.nu2 << " at " << c.x ;
			point << c.x + h ;
			ll->evaluate_at( point, 1 ) ;
			double const value_up = ll->get_value_of_function() ;
			double const gradient_up = ll->get_value_of_first_derivative()( 0 ) ;
			point << c.x - h ;
			ll->evaluate_at( point, 1 ) ;
			EXPECT_NEAR( ( value_up - ll->get_value_of_function() ) / ( 2 * h ), gradient, 1e-8 ) ;
			EXPECT_NEAR( ( gradient_up - ll->get_value_of_first_derivative()( 0 ) ) / ( 2 * h ), hessian, 1e-8 ) ;
		}
	}

	TEST( IndependentLogFWeightedLogLikelihood, LargeParametersStayFinite ) {
		// Taken from q itself, log(1 - q) would be -inf beyond x ≈ 36.7 and
		// log q beyond x ≈ -745.
		auto const alpha = 0.5, beta = 1.5 ;
		struct Case { double x ; double value ; double gradient ; } ;
		// This term makes the value 0 at x = 0, where q and 1 - q are both one half. With α + β =
		// 2 it is 2 log 2, about 1.386.
		double const constant = ( alpha + beta ) * std::log( 2.0 ) ;
		std::vector< Case > const cases = {
			{ 40.0, alpha * -std::log1p( std::exp( -40.0 ) ) + beta * -( 40.0 + std::log1p( std::exp( -40.0 ) ) ) + constant, alpha - ( alpha + beta ) },
			{ 800.0, -beta * 800.0 + constant, alpha - ( alpha + beta ) },
			{ -800.0, -alpha * 800.0 + constant, alpha },
		} ;
		for( Case const& c: cases ) {
			// create() takes ν1 and ν2, twice α and β, hence the doubling.
			auto ll = IndependentLogFWeightedLogLikelihood::create( zero( {} ), { 0 }, { 2 * alpha }, { 2 * beta } ) ;
			Vector point( 1 ) ;
			point << c.x ;
			ll->evaluate_at( point, 2 ) ;
			EXPECT_NEAR( ll->get_value_of_function(), c.value, 1e-12 * std::abs( c.value ) ) << c.x ;
			EXPECT_NEAR( ll->get_value_of_first_derivative()( 0 ), c.gradient, 1e-15 ) << c.x ;
			EXPECT_TRUE( std::isfinite( ll->get_value_of_second_derivative()( 0, 0 ) ) ) << c.x ;
		}
	}

	TEST( IndependentPriorWeightedLogLikelihoods, SummariesAndStacking ) {
		// Parameters "baseline", "add" and "sex=2": W = 8, so the name column
		// is 10 wide, and W counts every parameter, not only those chosen.
		auto normal = IndependentNormalWeightedLogLikelihood::create( zero( { "add", "sex=2" } ), { 1 }, { 0.0 }, { 0.04 } ) ;
		EXPECT_EQ( normal->get_summary(),
			"independently-normal-weighted:Zero()\n"
			"independently-normal-weighted: using the following prior parameters:\n"
			"               :  mean variance\n"
			"  1:        add:     0     0.04\n"
		) ;
		// The layer is built again so that a pointer to its Zero can be kept for the checks below;
		// moving the owning pointer leaves the object in place.
		Zero const* inner = nullptr ;
		{
			auto z = zero( { "add", "sex=2" } ) ;
			inner = static_cast< Zero const* >( z.get() ) ;
			normal = IndependentNormalWeightedLogLikelihood::create( std::move( z ), { 1 }, { 0.0 }, { 0.04 } ) ;
		}
		// The log-F values shown are the halves of those given.
		auto stacked = IndependentLogFWeightedLogLikelihood::create( std::move( normal ), { 2, 0 }, { 1.0, 3.0 }, { 1.0, 0.5 } ) ;
		// The inner summary comes first, then a blank line and the outer layer's own table. Rows
		// follow the order of the indices given, 2 before 0, not the order of the parameters.
		EXPECT_EQ( stacked->get_summary(),
			"independently-logF-weighted:independently-normal-weighted:Zero()\n"
			"independently-normal-weighted: using the following prior parameters:\n"
			"               :  mean variance\n"
			"  1:        add:     0     0.04\n"
			"\n"
			"independently-logF-weighted: using the following prior weights:\n"
			"               : alpha  beta\n"
			"  2:      sex=2:   0.5   0.5\n"
			"  0:   baseline:   1.5  0.25\n"
		) ;
		EXPECT_EQ( stacked->number_of_outcomes(), 7 ) ;
		EXPECT_EQ( &stacked->get_parameters(), &inner->get_parameters() ) ;
		// Every layer adds its own terms; the inner likelihood sees the
		// number of derivatives asked for.
		Vector point( 3 ) ;
		// Both log-F priors sit at 0, where their value is 0, so only the normal prior on "add"
		// shows in the value: -0.5. For the baseline α = 1.5 and β = 0.25, which gives the
		// gradient 1.5 - 1.75 * 0.5 = 0.625.
		point << 0.0, 0.2, 0.0 ;
		stacked->evaluate_at( point, 1 ) ;
		EXPECT_EQ( inner->last_derivatives(), 1 ) ;
		EXPECT_NEAR( stacked->get_value_of_function(), -0.5 * 0.04 / 0.04, 1e-15 ) ;
		EXPECT_NEAR( stacked->get_value_of_first_derivative()( 1 ), -0.2 / 0.04, 1e-15 ) ;
		EXPECT_NEAR( stacked->get_value_of_first_derivative()( 0 ), 1.5 - 1.75 * 0.5, 1e-15 ) ;
		EXPECT_NEAR( stacked->get_value_of_second_derivative()( 2, 2 ), -0.25, 1e-15 ) ;
	}
}
