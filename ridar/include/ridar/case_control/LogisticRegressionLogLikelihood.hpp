#ifndef RIDAR_CASE_CONTROL_LOGISTIC_REGRESSION_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_LOGISTIC_REGRESSION_LOG_LIKELIHOOD_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace ridar {
	namespace case_control {
		// The log-likelihood of a two-valued outcome (0 or 1; NaN for missing)
		// under a logistic link, where each sample's predictors are uncertain:
		// sample i is at predictor level l with known probability p(i, l), and its
		// likelihood is the mixture over levels,
		//     log Σ_l p(i, l) P(y_i | x_il, β),
		// summed over the design's latest predictor-level samples. Value, gradient
		// and Hessian are exact. Parameter i multiplies design column i.
		class LogisticRegressionLogLikelihood: public LogLikelihood {
		public:
			typedef std::unique_ptr< LogisticRegressionLogLikelihood > UniquePtr ;
			// (design column name, outcome index) -> parameter name.
			typedef std::function< std::string( std::string const&, int ) > GetParameterName ;

		public:
			// Refuses (ruzerev::BadArgumentError) a design whose outcome holds a
			// value other than 0, 1 or NaN.
			static UniquePtr create( RegressionDesign::UniquePtr design ) ;
			explicit LogisticRegressionLogLikelihood( RegressionDesign::UniquePtr design ) ;

			void set_parameter_naming_scheme( GetParameterName get_parameter_name ) ;

			RegressionDesign const& get_design() const override { return *m_design ; }
			// Raises std::bad_function_call when no naming function is installed.
			std::string get_parameter_name( std::size_t i ) const override ;
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) override ;
			IntegerMatrix identify_parameters() const override ;
			int number_of_outcomes() const override { return 2 ; }
			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			Point const& get_parameters() const override { return m_parameters ; }
			double get_value_of_function() const override { return m_value_of_function ; }
			Vector get_value_of_first_derivative() const override { return m_value_of_first_derivative ; }
			Matrix get_value_of_second_derivative() const override { return m_value_of_second_derivative ; }
			std::string get_summary() const override ;

		private:
			enum { eValueValid = 1, eFirstDerivativeValid = 2, eSecondDerivativeValid = 4 } ;

			RegressionDesign::UniquePtr m_design ;
			GetParameterName m_get_parameter_name ;
			Point m_parameters ;
			int m_state ;
			// s_i = 2 y_i - 1: +1 for outcome 1, -1 for outcome 0, NaN if missing.
			Vector m_outcome_signs ;
			// η_il = x_il . β
			Matrix m_linear_predictors ;
			// P_il, the probability of the observed outcome at level l, and
			// 1 - P_il, each computed directly rather than one from the other.
			Matrix m_outcome_probabilities ;
			Matrix m_complement_probabilities ;
			// V_il = P_il p(i, l)
			Matrix m_joint_probabilities ;
			// A_il = w_il (1 - P_il), w_il = V_il / Σ_l V_il
			Matrix m_derivative_terms ;
			Vector m_per_sample_log_likelihood ;
			Matrix m_per_sample_first_derivative ;
			// Work space, reused from one evaluation to the next.
			Vector m_work ;
			Matrix m_weighted_design ;
			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;

		private:
			void validate_outcome() const ;
			void evaluate_at_impl( Point const& point, SampleRanges const& ranges, int number_of_derivatives ) ;
			void calculate_outcome_probabilities( Point const& parameters, SampleRanges const& ranges ) ;
			void compute_value_of_function( SampleRanges const& ranges ) ;
			void compute_value_of_first_derivative( SampleRanges const& ranges ) ;
			void compute_value_of_second_derivative( SampleRanges const& ranges ) ;
			double log_mixture_by_logs( int i ) const ;
		} ;
	}
}

#endif
