/*
 * Supplies the terms of two priors, normal and logF, placed on single parameters of a
 * log-likelihood. Both classes hand the log-likelihood and the parameter indices to their base and
 * keep two vectors with one entry per index. In each, term() returns the log density at x, up to a
 * constant, with its first and second derivatives, using the i-th entries alone.
 */
#include <cmath>
#include <string>
#include <utility>
#include "ridar/case_control/IndependentPriorWeightedLogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			// log q and log(1 - q) for q = 1 / (1 + e^-x), as -log(1 + e^-x)
			// and -log(1 + e^x) formed so that neither overflows: computed
			// from q itself, log(1 - q) is -inf once 1 + e^-x rounds to 1
			// (x beyond about 36.7).
			double log_one_plus_exp( double t ) {
				// The exponent is never positive: t = 1000 gives 1000 + log1p( 0 ) = 1000, where
				// e^1000 would be infinite.
				return ( t > 0.0 ) ? t + std::log1p( std::exp( -t ) ) : std::log1p( std::exp( t ) ) ;
			}
		}

		IndependentNormalWeightedLogLikelihood::IndependentNormalWeightedLogLikelihood(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > means,
			std::vector< double > variances
		):
			IndependentPriorWeightedLogLikelihood( std::move( loglikelihood ), std::move( parameter_indices ) ),
			m_mean( std::move( means ) ),
			m_variance( std::move( variances ) )
		{
			// Compared with the member, since the argument has already been moved from.
			RUZ_CHECK( m_mean.size() == m_parameter_indices.size() && m_variance.size() == m_parameter_indices.size() ) ;
		}

		impl::IndependentPriorTerm IndependentNormalWeightedLogLikelihood::term( std::size_t i, double x ) const {
			double const d = x - m_mean[i] ;
			// With d = 2 and variance 4 this is { -0.5, -0.5, -0.25 }; the variance must not be 0.
			return { ( ( d * d ) * -0.5 ) / m_variance[i], -d / m_variance[i], -1.0 / m_variance[i] } ;
		}

		std::string IndependentNormalWeightedLogLikelihood::get_summary() const {
			return summary(
				"independently-normal-weighted:", " using the following prior parameters:",
				m_mean, m_variance, "mean", "variance", 8
			) ;
		}

		IndependentLogFWeightedLogLikelihood::IndependentLogFWeightedLogLikelihood(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > alpha,
			std::vector< double > beta
		):
			IndependentPriorWeightedLogLikelihood( std::move( loglikelihood ), std::move( parameter_indices ) ),
			m_alpha( std::move( alpha ) ),
			m_beta( std::move( beta ) )
		{
			RUZ_CHECK( m_alpha.size() == m_parameter_indices.size() ) ;
			RUZ_CHECK( m_beta.size() == m_parameter_indices.size() ) ;
			for( std::size_t i = 0; i < m_alpha.size(); ++i ) {
				// Halved once here, so term() works with half of each weight passed in.
				m_alpha[i] *= 0.5 ;
				m_beta[i] *= 0.5 ;
				// Cancels the value of term() at x = 0, where both logs are -log 2: weights 2 and
				// 2 add 2 log 2.
				m_constant += ( m_alpha[i] + m_beta[i] ) * 0.6931471805599453 ;
			}
		}

		impl::IndependentPriorTerm IndependentLogFWeightedLogLikelihood::term( std::size_t i, double x ) const {
			double const alpha = m_alpha[i] ;
			double const beta = m_beta[i] ;
			// q and 1 - q each from e^-|x| <= 1.
			double const e = std::exp( -std::abs( x ) ) ;
			double const inverse = 1.0 / ( 1.0 + e ) ;
			double const q = ( x >= 0.0 ) ? inverse : e * inverse ;
			// Not formed as 1 - q, which would round to 0 at x = 40 instead of about 4e-18.
			double const complement = ( x >= 0.0 ) ? e * inverse : inverse ;
			return {
				alpha * -log_one_plus_exp( -x ) + beta * -log_one_plus_exp( x ),
				alpha - ( alpha + beta ) * q,
				complement * ( -( alpha + beta ) * q )
			} ;
		}

		std::string IndependentLogFWeightedLogLikelihood::get_summary() const {
			return summary(
				"independently-logF-weighted:", " using the following prior weights:",
				m_alpha, m_beta, "alpha", "beta", 5
			) ;
		}
	}
}
