#ifndef CORE_TESTS_NEWML_TEST_SUPPORT_HPP
#define CORE_TESTS_NEWML_TEST_SUPPORT_HPP

#include <string>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ConstantLikelihood.hpp"
#include "DeliveredValues.hpp"

// Helpers shared by the tests of the likelihood-based test.

namespace newml_test_support {
	using ridar::case_control::LogLikelihood ;
	using ridar::case_control::RegressionDesign ;

	// A design over n samples with the given predictors and covariates (all
	// present, outcome 0).
	inline RegressionDesign::UniquePtr make_design(
		int n,
		std::vector< std::string > const& predictors,
		std::vector< std::string > const& covariates,
		std::vector< int > const& interactions = std::vector< int >()
	) {
		Eigen::Index const C = Eigen::Index( covariates.size() ) ;
		return RegressionDesign::create(
			Eigen::VectorXd::Zero( n ), Eigen::VectorXd::Ones( n ), "y",
			Eigen::MatrixXd::Zero( n, C ), Eigen::MatrixXd::Ones( n, C ), covariates,
			predictors, RegressionDesign::eMeanCentre, interactions
		) ;
	}

	// A likelihood whose value is set by hand, one parameter per design column
	// (named after its column), counting its destruction.
	class FixedLikelihood: public testing_support::ConstantLikelihood {
	public:
		FixedLikelihood( RegressionDesign::UniquePtr design, double value, int* destroyed = 0 ):
			ConstantLikelihood( std::move( design ), value, 2, destroyed )
		{}
		std::string get_summary() const override { return "FixedLikelihood( " + std::to_string( get_value_of_function() ) + " )" ; }
	} ;

	inline LogLikelihood::UniquePtr fixed(
		int n,
		std::vector< std::string > const& predictors,
		std::vector< std::string > const& covariates,
		double value = 0.0,
		int* destroyed = 0
	) {
		return LogLikelihood::UniquePtr( new FixedLikelihood( make_design( n, predictors, covariates ), value, destroyed ) ) ;
	}

	// Records the values reported through a result callback, in call order.
	struct Recorder: public testing_support::DeliveredValues {
		// A missing value for a name not reported.
		ruzerev::VariantEntry const& operator[]( std::string const& name ) const {
			static ruzerev::VariantEntry const none ;
			ruzerev::VariantEntry const* value = find( name ) ;
			return value ? *value : none ;
		}
	} ;
}

#endif
