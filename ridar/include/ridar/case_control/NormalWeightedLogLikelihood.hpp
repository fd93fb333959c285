#ifndef RIDAR_CASE_CONTROL_NORMAL_WEIGHTED_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_NORMAL_WEIGHTED_LOG_LIKELIHOOD_HPP

#include <memory>
#include <string>
#include <Eigen/Cholesky>
#include "ridar/case_control/LogLikelihood.hpp"

namespace ridar {
	namespace case_control {
		// A log-likelihood plus the log density of a multivariate normal prior
		// on the whole parameter vector: the maximiser then finds the
		// posterior mode, and the Laplace approximation uses the posterior's
		// value and curvature, without either knowing a prior is there.
		//
		// The value is
		//     log L(θ) - ½ (θ - μ)^T Σ^-1 (θ - μ) [ - (k/2) log 2π - ½ log det Σ ],
		// the bracket only when normalised. Everything that depends only on the
		// prior is worked out once, at construction.
		class NormalWeightedLogLikelihood: public PriorWeightedLogLikelihood {
		public:
			typedef std::unique_ptr< NormalWeightedLogLikelihood > UniquePtr ;
			enum Normalisation { eUnnormalised = 0, eNormalised = 1 } ;

		public:
			// mean: k entries; covariance: k x k, symmetric positive definite;
			// k the number of parameters of the wrapped likelihood.
			static UniquePtr create(
				LogLikelihood::UniquePtr loglikelihood,
				Vector mean,
				Matrix covariance,
				Normalisation normalisation
			) ;
			NormalWeightedLogLikelihood(
				LogLikelihood::UniquePtr loglikelihood,
				Vector mean,
				Matrix covariance,
				Normalisation normalisation
			) ;

			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			std::string get_summary() const override ;

		private:
			Vector const m_mean ;
			Matrix const m_covariance ;
			// The value counts the prior's normalising constant (m_constant)
			// only when normalised; unnormalised, m_constant stays 0.
			Normalisation const m_normalisation ;
			Eigen::LDLT< Matrix, Eigen::Lower > const m_covariance_ldlt ;
			Matrix m_inverse_covariance ;
		} ;

		namespace impl {
			// The log normalising constant of a k-dimensional normal density
			// whose covariance has the given determinant, with log 2π taken as
			// 1.8378770665399184 (the log of 2 x 3.141592654).
			double compute_mvn_constant( int k, double determinant ) ;
		}
	}
}

#endif
