#ifndef RIDAR_CASE_CONTROL_INDEPENDENT_PRIOR_WEIGHTED_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_INDEPENDENT_PRIOR_WEIGHTED_LOG_LIKELIHOOD_HPP

#include <memory>
#include <string>
#include <vector>
#include "ridar/case_control/LogLikelihood.hpp"

namespace ridar {
	namespace case_control {
		// A log-likelihood plus independent one-dimensional log priors on
		// chosen parameters (the others get none): penalised fits.
		//
		// The creator passes distinct indices below the wrapped likelihood's
		// number of parameters and one pair of prior values per index.

		// A normal prior (mean, variance) on each chosen parameter, unnormalised:
		// -(x - μ)² / (2 v).
		class IndependentNormalWeightedLogLikelihood: public LogLikelihoodDecorator {
		public:
			typedef std::unique_ptr< IndependentNormalWeightedLogLikelihood > UniquePtr ;

		public:
			static UniquePtr create(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > means,
				std::vector< double > variances
			) ;
			IndependentNormalWeightedLogLikelihood(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > means,
				std::vector< double > variances
			) ;

			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			double get_value_of_function() const override ;
			Vector get_value_of_first_derivative() const override ;
			Matrix get_value_of_second_derivative() const override ;
			std::string get_summary() const override ;

		private:
			std::vector< int > const m_parameter_indices ;
			std::vector< double > const m_mean ;
			std::vector< double > const m_variance ;
			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;
		} ;

		// A log-F(ν1, ν2) prior on each chosen parameter: with α = ν1 / 2,
		// β = ν2 / 2 and q = 1 / (1 + e^-x) it adds
		//     α log q + β log(1 - q) + (α + β) log 2,
		// which is 0 at x = 0. The values given are ν1 and ν2; their halves
		// are kept.
		class IndependentLogFWeightedLogLikelihood: public LogLikelihoodDecorator {
		public:
			typedef std::unique_ptr< IndependentLogFWeightedLogLikelihood > UniquePtr ;

		public:
			static UniquePtr create(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > alpha,
				std::vector< double > beta
			) ;
			IndependentLogFWeightedLogLikelihood(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > alpha,
				std::vector< double > beta
			) ;

			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			double get_value_of_function() const override ;
			Vector get_value_of_first_derivative() const override ;
			Matrix get_value_of_second_derivative() const override ;
			std::string get_summary() const override ;

		private:
			std::vector< int > const m_parameter_indices ;
			std::vector< double > m_alpha ;
			std::vector< double > m_beta ;
			double m_constant ;
			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;
		} ;
	}
}

#endif
