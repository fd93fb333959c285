/*
 * Wraps a log-likelihood in another object of the same interface. The base class owns the wrapped
 * one and passes calls on to it; the derived class keeps a further value, gradient and Hessian,
 * which its getters add to the wrapped results. An evaluation has to begin with start_evaluation,
 * which evaluates the wrapped object and clears those further terms.
 */
#include <utility>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		LogLikelihoodDecorator::LogLikelihoodDecorator( LogLikelihood::UniquePtr loglikelihood ):
			m_loglikelihood( std::move( loglikelihood ) )
		{
			// Tests the member, since the argument has been moved from by now.
			RUZ_CHECK( m_loglikelihood.get() != 0 ) ;
		}

		RegressionDesign const& LogLikelihoodDecorator::get_design() const {
			return m_loglikelihood->get_design() ;
		}

		std::string LogLikelihoodDecorator::get_parameter_name( std::size_t i ) const {
			return m_loglikelihood->get_parameter_name( i ) ;
		}

		void LogLikelihoodDecorator::set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) {
			m_loglikelihood->set_predictor_levels( levels, probabilities, included_samples ) ;
		}

		void LogLikelihoodDecorator::take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) {
			m_loglikelihood->take_predictor_levels( levels, probabilities, included_samples ) ;
		}

		LogLikelihood::IntegerMatrix LogLikelihoodDecorator::identify_parameters() const {
			return m_loglikelihood->identify_parameters() ;
		}

		int LogLikelihoodDecorator::number_of_outcomes() const {
			return m_loglikelihood->number_of_outcomes() ;
		}

		LogLikelihood::Point const& LogLikelihoodDecorator::get_parameters() const {
			return m_loglikelihood->get_parameters() ;
		}

		PriorWeightedLogLikelihood::PriorWeightedLogLikelihood( LogLikelihood::UniquePtr loglikelihood ):
			LogLikelihoodDecorator( std::move( loglikelihood ) ),
			m_constant( 0.0 ),
			m_value_of_function( 0.0 )
		{
			// Sized from the wrapped object's parameters: three of them give a vector of 3 zeros
			// and a 3 x 3 zero matrix.
			Eigen::Index const k = wrapped().get_parameters().size() ;
			m_value_of_first_derivative = Vector::Zero( k ) ;
			m_value_of_second_derivative = Matrix::Zero( k, k ) ;
		}

		void PriorWeightedLogLikelihood::start_evaluation( Point const& point, int number_of_derivatives ) {
			wrapped().evaluate_at( point, number_of_derivatives ) ;
			Eigen::Index const k = point.size() ;
			// Cleared so that terms of the previous point do not carry over; m_constant is left as
			// it is.
			m_value_of_function = 0.0 ;
			m_value_of_first_derivative.setZero( k ) ;
			m_value_of_second_derivative.setZero( k, k ) ;
		}

		double PriorWeightedLogLikelihood::get_value_of_function() const {
			// The constant enters the value alone, as it has no derivative.
			return wrapped().get_value_of_function() + m_value_of_function + m_constant ;
		}

		LogLikelihood::Vector PriorWeightedLogLikelihood::get_value_of_first_derivative() const {
			return wrapped().get_value_of_first_derivative() + m_value_of_first_derivative ;
		}

		LogLikelihood::Matrix PriorWeightedLogLikelihood::get_value_of_second_derivative() const {
			return wrapped().get_value_of_second_derivative() + m_value_of_second_derivative ;
		}

		namespace impl {
			// A NaN equals nothing, itself included, so a point holding one differs even from its
			// own copy and is evaluated afresh each time. 0 and -0 count as equal.
			bool points_differ( LogLikelihood::Point const& a, LogLikelihood::Point const& b ) {
				if( a.size() != b.size() ) {
					return true ;
				}
				for( Eigen::Index i = 0; i < a.size(); ++i ) {
					if( !( a( i ) == b( i ) ) ) {
						return true ;
					}
				}
				return false ;
			}
		}
	}
}
