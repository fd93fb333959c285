#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include "ridar/case_control/IndependentPriorWeightedLogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			// The header and rows of a summary's table of priors: the parameter
			// index, its name (in a column as wide as the longest name of every
			// parameter, plus 2), then two values.
			std::string prior_table(
				LogLikelihood const& wrapped,
				std::vector< int > const& indices,
				std::vector< double > const& first,
				std::vector< double > const& second,
				char const* first_head,
				char const* second_head,
				int second_width
			) {
				int const n = int( wrapped.identify_parameters().rows() ) ;
				std::size_t width = 0 ;
				for( int i = 0; i < n; ++i ) {
					width = std::max( width, wrapped.get_parameter_name( std::size_t( i ) ).size() ) ;
				}
				int const name_width = int( width ) + 2 ;
				std::ostringstream out ;
				out << "     " << std::string( std::size_t( name_width ), ' ' ) << ": "
					<< std::setw( 5 ) << first_head << " " << std::setw( second_width ) << second_head << "\n" ;
				for( std::size_t i = 0; i < indices.size(); ++i ) {
					int const p = indices[i] ;
					out << std::setw( 3 ) << p << ": " << std::setw( name_width ) << wrapped.get_parameter_name( std::size_t( p ) ) << ": "
						<< std::setw( 5 ) << first[i] << " " << std::setw( second_width ) << second[i] << "\n" ;
				}
				return out.str() ;
			}

			// log q and log(1 - q) for q = 1 / (1 + e^-x), as -log(1 + e^-x)
			// and -log(1 + e^x) formed so that neither overflows: computed
			// from q itself, log(1 - q) is -inf once 1 + e^-x rounds to 1
			// (x beyond about 36.7).
			double log_one_plus_exp( double t ) {
				return ( t > 0.0 ) ? t + std::log1p( std::exp( -t ) ) : std::log1p( std::exp( t ) ) ;
			}
		}

		IndependentNormalWeightedLogLikelihood::UniquePtr IndependentNormalWeightedLogLikelihood::create(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > means,
			std::vector< double > variances
		) {
			return UniquePtr( new IndependentNormalWeightedLogLikelihood(
				std::move( loglikelihood ), std::move( parameter_indices ), std::move( means ), std::move( variances )
			) ) ;
		}

		IndependentNormalWeightedLogLikelihood::IndependentNormalWeightedLogLikelihood(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > means,
			std::vector< double > variances
		):
			LogLikelihoodDecorator( std::move( loglikelihood ) ),
			m_parameter_indices( std::move( parameter_indices ) ),
			m_mean( std::move( means ) ),
			m_variance( std::move( variances ) ),
			m_value_of_function( 0.0 )
		{
			RUZ_CHECK( m_mean.size() == m_parameter_indices.size() && m_variance.size() == m_parameter_indices.size() ) ;
			Eigen::Index const k = wrapped().get_parameters().size() ;
			m_value_of_first_derivative = Vector::Zero( k ) ;
			m_value_of_second_derivative = Matrix::Zero( k, k ) ;
		}

		void IndependentNormalWeightedLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			wrapped().evaluate_at( point, number_of_derivatives ) ;
			Eigen::Index const k = point.size() ;
			m_value_of_function = 0.0 ;
			m_value_of_first_derivative.setZero( k ) ;
			m_value_of_second_derivative.setZero( k, k ) ;
			for( std::size_t i = 0; i < m_parameter_indices.size(); ++i ) {
				int const p = m_parameter_indices[i] ;
				RUZ_CHECK( p >= 0 && p < k ) ;
				double const d = point( p ) - m_mean[i] ;
				m_value_of_function += ( ( d * d ) * -0.5 ) / m_variance[i] ;
				m_value_of_first_derivative( p ) = -d / m_variance[i] ;
				m_value_of_second_derivative( p, p ) = -1.0 / m_variance[i] ;
			}
		}

		double IndependentNormalWeightedLogLikelihood::get_value_of_function() const {
			return wrapped().get_value_of_function() + m_value_of_function ;
		}

		LogLikelihood::Vector IndependentNormalWeightedLogLikelihood::get_value_of_first_derivative() const {
			return wrapped().get_value_of_first_derivative() + m_value_of_first_derivative ;
		}

		LogLikelihood::Matrix IndependentNormalWeightedLogLikelihood::get_value_of_second_derivative() const {
			return wrapped().get_value_of_second_derivative() + m_value_of_second_derivative ;
		}

		std::string IndependentNormalWeightedLogLikelihood::get_summary() const {
			return "independently-normal-weighted:" + wrapped().get_summary() + "\n"
				+ "independently-normal-weighted: using the following prior parameters:\n"
				+ prior_table( wrapped(), m_parameter_indices, m_mean, m_variance, "mean", "variance", 8 ) ;
		}

		IndependentLogFWeightedLogLikelihood::UniquePtr IndependentLogFWeightedLogLikelihood::create(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > alpha,
			std::vector< double > beta
		) {
			return UniquePtr( new IndependentLogFWeightedLogLikelihood(
				std::move( loglikelihood ), std::move( parameter_indices ), std::move( alpha ), std::move( beta )
			) ) ;
		}

		IndependentLogFWeightedLogLikelihood::IndependentLogFWeightedLogLikelihood(
			LogLikelihood::UniquePtr loglikelihood,
			std::vector< int > parameter_indices,
			std::vector< double > alpha,
			std::vector< double > beta
		):
			LogLikelihoodDecorator( std::move( loglikelihood ) ),
			m_parameter_indices( std::move( parameter_indices ) ),
			m_alpha( std::move( alpha ) ),
			m_beta( std::move( beta ) ),
			m_constant( 0.0 ),
			m_value_of_function( 0.0 )
		{
			RUZ_CHECK( m_alpha.size() == m_parameter_indices.size() ) ;
			RUZ_CHECK( m_beta.size() == m_parameter_indices.size() ) ;
			for( std::size_t i = 0; i < m_alpha.size(); ++i ) {
				m_alpha[i] *= 0.5 ;
				m_beta[i] *= 0.5 ;
				m_constant += ( m_alpha[i] + m_beta[i] ) * 0.6931471805599453 ;
			}
			Eigen::Index const k = wrapped().get_parameters().size() ;
			m_value_of_first_derivative = Vector::Zero( k ) ;
			m_value_of_second_derivative = Matrix::Zero( k, k ) ;
		}

		void IndependentLogFWeightedLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			wrapped().evaluate_at( point, number_of_derivatives ) ;
			Eigen::Index const k = point.size() ;
			m_value_of_function = 0.0 ;
			m_value_of_first_derivative.setZero( k ) ;
			m_value_of_second_derivative.setZero( k, k ) ;
			for( std::size_t i = 0; i < m_parameter_indices.size(); ++i ) {
				int const p = m_parameter_indices[i] ;
				RUZ_CHECK( p >= 0 && p < k ) ;
				double const x = point( p ) ;
				double const alpha = m_alpha[i] ;
				double const beta = m_beta[i] ;
				// q and 1 - q each from e^-|x| <= 1.
				double const e = std::exp( -std::abs( x ) ) ;
				double const inverse = 1.0 / ( 1.0 + e ) ;
				double const q = ( x >= 0.0 ) ? inverse : e * inverse ;
				double const complement = ( x >= 0.0 ) ? e * inverse : inverse ;
				m_value_of_function += alpha * -log_one_plus_exp( -x ) + beta * -log_one_plus_exp( x ) ;
				m_value_of_first_derivative( p ) = alpha - ( alpha + beta ) * q ;
				m_value_of_second_derivative( p, p ) = complement * ( -( alpha + beta ) * q ) ;
			}
		}

		double IndependentLogFWeightedLogLikelihood::get_value_of_function() const {
			return wrapped().get_value_of_function() + m_value_of_function + m_constant ;
		}

		LogLikelihood::Vector IndependentLogFWeightedLogLikelihood::get_value_of_first_derivative() const {
			return wrapped().get_value_of_first_derivative() + m_value_of_first_derivative ;
		}

		LogLikelihood::Matrix IndependentLogFWeightedLogLikelihood::get_value_of_second_derivative() const {
			return wrapped().get_value_of_second_derivative() + m_value_of_second_derivative ;
		}

		std::string IndependentLogFWeightedLogLikelihood::get_summary() const {
			return "independently-logF-weighted:" + wrapped().get_summary() + "\n"
				+ "independently-logF-weighted: using the following prior weights:\n"
				+ prior_table( wrapped(), m_parameter_indices, m_alpha, m_beta, "alpha", "beta", 5 ) ;
		}
	}
}
