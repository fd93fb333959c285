#ifndef RIDAR_CASE_CONTROL_MULTINOMIAL_REGRESSION_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_MULTINOMIAL_REGRESSION_LOG_LIKELIHOOD_HPP

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace ridar {
	namespace case_control {
		// The log-likelihood of an outcome with K categories 0 .. K-1 under a
		// multinomial-logit regression, category 0 the reference, where each
		// sample's predictors are uncertain: sample n is at predictor level l
		// with known probability p(n, l), and its likelihood is the mixture
		//     S(n) = Σ_l p(n, l) π(n, l, y(n)),
		//     π(n, l, k) = e^{η(n,l,k)} / Σ_k' e^{η(n,l,k')},  η(n, l, 0) = 0,
		// summed in logs over the design's latest predictor-level samples.
		// Value, gradient and Hessian are exact.
		//
		// Parameter p = c + D (k - 1) is the coefficient of design column c for
		// outcome k: the D parameters of outcome 1 first, then those of outcome
		// 2, and so on.
		class MultinomialRegressionLogLikelihood: public LogLikelihood {
		public:
			typedef std::unique_ptr< MultinomialRegressionLogLikelihood > UniquePtr ;
			// (design column name, outcome) -> parameter name.
			typedef std::function< std::string( std::string const&, int ) > GetParameterName ;

		public:
			// number_of_outcomes K must be at least 1 (K = 1 gives no parameters).
			static UniquePtr create( RegressionDesign::UniquePtr design, int number_of_outcomes ) ;
			MultinomialRegressionLogLikelihood( RegressionDesign::UniquePtr design, int number_of_outcomes ) ;

			void set_parameter_naming_scheme( GetParameterName get_parameter_name ) ;

			RegressionDesign const& get_design() const override { return *m_design ; }
			// Raises std::bad_function_call when no naming function is installed.
			std::string get_parameter_name( std::size_t i ) const override ;
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) override ;
			IntegerMatrix identify_parameters() const override { return m_parameter_identity ; }
			int number_of_outcomes() const override { return m_number_of_outcomes ; }
			// The levels must have been set first.
			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			Point const& get_parameters() const override { return m_parameter_vector ; }
			double get_value_of_function() const override { return m_value_of_function ; }
			Vector get_value_of_first_derivative() const override { return m_value_of_first_derivative ; }
			Matrix get_value_of_second_derivative() const override { return m_value_of_second_derivative ; }
			std::string get_summary() const override ;

		private:
			// What is valid at the current point.
			enum { eNothing = -1, eValue = 0, eFirstDerivative = 1, eSecondDerivative = 2 } ;

			RegressionDesign::UniquePtr m_design ;
			int const m_number_of_outcomes ;
			int const m_number_of_samples ;
			GetParameterName m_get_parameter_name ;
			Point m_parameter_vector ;
			// D x (K - 1): column k - 1 holds the coefficients of outcome k.
			Matrix m_parameter_matrix ;
			IntegerMatrix m_parameter_identity ;
			int m_state ;

			// The analysed samples (those of the latest predictor-level ranges),
			// numbered j = 0 .. J-1 in range order; everything below is over
			// them only, so samples outside the ranges never enter a sum.
			SampleRanges m_ranges ;
			// Each analysed sample's outcome, or -1 when it is not one of
			// 0 .. K-1 (the sample's likelihood is then NaN).
			std::vector< int > m_outcomes ;
			// J x (L D): the design rows of the analysed samples, level l in
			// columns l D .. l D + D - 1.
			Matrix m_X ;
			// J x L: p(n, l).
			Matrix m_probabilities ;
			int m_number_of_levels ;

			// At the current point, per analysed sample:
			// η, J x (L (K - 1)), level l's outcomes 1 .. K-1 in columns
			// l (K - 1) .. ; π, J x (L K), level l's outcomes 0 .. K-1 in
			// columns l K .. ; the level weights w(n, l) = p π(y) / S(n), J x L;
			// the sample's log S(n).
			Matrix m_eta ;
			Matrix m_pi ;
			Matrix m_weights ;
			Vector m_log_likelihood ;
			// Per analysed sample its gradient contribution, J x Q.
			Matrix m_per_sample_first_derivative ;
			// Work space.
			Vector m_coefficients ;
			Matrix m_weighted_rows ;
			// J x (1 + C): the intercept and the covariates, which every level
			// shares; the number W of level columns (1 .. W of each level's
			// rows); each level's weight in an entry of the second
			// derivative, J x L, and the products it is formed from.
			Matrix m_shared_columns ;
			Eigen::Index m_number_of_level_columns = 0 ;
			Matrix m_level_coefficients ;
			Matrix m_shared_product ;
			Matrix m_cross_product ;
			Matrix m_level_product ;

			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;

		private:
			void evaluate_at_impl( Point const& point, int number_of_derivatives ) ;
			void compute_value_of_function() ;
			void compute_value_of_first_derivative() ;
			void compute_value_of_second_derivative() ;
			// ψ_k - π_k for analysed sample j at level l, with 1 - π_y formed
			// as the sum of the other outcomes' probabilities.
			double residual( Eigen::Index j, int l, int k ) const ;
			double second_derivative_weight( Eigen::Index j, int l, int a, int b ) const ;
			// log π(y) of analysed sample j at level l.
			double log_probability_of_outcome( Eigen::Index j, int l ) const ;
		} ;
	}
}

#endif
