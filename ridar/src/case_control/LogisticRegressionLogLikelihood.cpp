#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "NeumaierSum.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			// log P(observed outcome) = -log(1 + e^t), with t = -s η the log-odds
			// against the observed outcome, without overflow for large |t|.
			double log_probability_of_outcome( double t ) {
				if( t > 0 ) {
					return -( t + std::log1p( std::exp( -t ) ) ) ;
				}
				return -std::log1p( std::exp( t ) ) ;
			}
		}

		LogisticRegressionLogLikelihood::UniquePtr LogisticRegressionLogLikelihood::create( RegressionDesign::UniquePtr design ) {
			return UniquePtr( new LogisticRegressionLogLikelihood( std::move( design ) ) ) ;
		}

		LogisticRegressionLogLikelihood::LogisticRegressionLogLikelihood( RegressionDesign::UniquePtr design ):
			m_design( std::move( design ) ),
			m_state( 0 ),
			m_value_of_function( 0.0 )
		{
			RUZ_CHECK( m_design.get() != 0 ) ;
			Eigen::Index const D = m_design->matrix().cols() ;
			m_parameters = Point::Zero( D ) ;
			m_value_of_first_derivative = Vector::Zero( D ) ;
			m_value_of_second_derivative = Matrix::Zero( D, D ) ;
			validate_outcome() ;
			m_outcome_signs = ( 2.0 * m_design->outcome().array() - 1.0 ).matrix() ;
		}

		void LogisticRegressionLogLikelihood::validate_outcome() const {
			Vector const& outcome = m_design->outcome() ;
			for( Eigen::Index i = 0; i < outcome.size(); ++i ) {
				double const y = outcome( i ) ;
				if( !( std::isnan( y ) || y == 0.0 || y == 1.0 ) ) {
					char buffer[512] ;
					std::snprintf(
						buffer, sizeof( buffer ),
						"Outcome (%f for individual %d) has non-missing level other than zero or one.",
						y, int( i + 1 )
					) ;
					throw ruzerev::BadArgumentError(
						"ridar::case_control::LogisticRegressionLogLikelihood::LogisticRegressionLogLikelihood()",
						"design",
						buffer
					) ;
				}
			}
		}

		void LogisticRegressionLogLikelihood::set_parameter_naming_scheme( GetParameterName get_parameter_name ) {
			RUZ_CHECK( static_cast< bool >( get_parameter_name ) ) ;
			m_get_parameter_name = std::move( get_parameter_name ) ;
		}

		std::string LogisticRegressionLogLikelihood::get_parameter_name( std::size_t i ) const {
			IntegerMatrix const identity = identify_parameters() ;
			RUZ_CHECK( i < std::size_t( identity.rows() ) ) ;
			return m_get_parameter_name(
				m_design->get_predictor_name( std::size_t( identity( Eigen::Index( i ), 1 ) ) ),
				identity( Eigen::Index( i ), 0 )
			) ;
		}

		void LogisticRegressionLogLikelihood::set_predictor_levels(
			Matrix const& levels,
			Matrix const& probabilities,
			SampleRanges const& included_samples
		) {
			m_design->set_predictor_levels( levels, probabilities, included_samples ) ;
			m_state = 0 ;
		}

		LogLikelihood::IntegerMatrix LogisticRegressionLogLikelihood::identify_parameters() const {
			Eigen::Index const D = m_design->matrix().cols() ;
			IntegerMatrix result( D, 2 ) ;
			for( Eigen::Index i = 0; i < D; ++i ) {
				result( i, 0 ) = 1 ;
				result( i, 1 ) = int( i ) ;
			}
			return result ;
		}

		void LogisticRegressionLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			evaluate_at_impl( point, m_design->get_predictor_level_samples(), number_of_derivatives ) ;
		}

		std::string LogisticRegressionLogLikelihood::get_summary() const {
			return "LogisticRegressionLogLikelihood( " + ruzerev::string_utils::to_string( m_design->outcome().size() ) + " samples )" ;
		}

		void LogisticRegressionLogLikelihood::evaluate_at_impl(
			Point const& point,
			SampleRanges const& ranges,
			int number_of_derivatives
		) {
			RUZ_CHECK( point.size() == m_design->matrix().cols() ) ;
			RUZ_CHECK( number_of_derivatives >= 0 && number_of_derivatives < 3 ) ;
			if( impl::points_differ( point, m_parameters ) ) {
				m_state = 0 ;
				m_parameters = point ;
			}
			// Derivatives are judged on the state as it stands now, so a value
			// recomputed below always brings fresh derivatives with it.
			int const state = m_state ;
			if( state == 0 ) {
				calculate_outcome_probabilities( m_parameters, ranges ) ;
				compute_value_of_function( ranges ) ;
				m_state |= eValueValid ;
			}
			if( number_of_derivatives >= 1 && !( state & eFirstDerivativeValid ) ) {
				compute_value_of_first_derivative( ranges ) ;
				m_state |= eFirstDerivativeValid ;
			}
			if( number_of_derivatives == 2 && !( state & eSecondDerivativeValid ) ) {
				compute_value_of_second_derivative( ranges ) ;
				m_state |= eSecondDerivativeValid ;
			}
		}

		// P = 1 / (1 + e^t) and 1 - P = e^t / (1 + e^t), t = -s η, each formed
		// from e^(-|t|) <= 1 so that neither overflows: e^η itself overflows
		// beyond η ≈ 709, where the probabilities have long reached their limits.
		void LogisticRegressionLogLikelihood::calculate_outcome_probabilities( Point const& parameters, SampleRanges const& ranges ) {
			Eigen::Index const N = m_design->outcome().size() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			m_linear_predictors.resize( N, L ) ;
			m_outcome_probabilities.resize( N, L ) ;
			m_complement_probabilities.resize( N, L ) ;
			m_work.resize( N ) ;
			for( int l = 0; l < L; ++l ) {
				Matrix const& X = m_design->get_matrix_for_predictor_level( l ) ;
				for( SampleRange const& range: ranges ) {
					Eigen::Index const b = range.begin(), n = range.size() ;
					auto eta = m_linear_predictors.col( l ).segment( b, n ) ;
					eta.noalias() = X.middleRows( b, n ) * parameters ;
					auto const t = -( m_outcome_signs.segment( b, n ).array() * eta.array() ) ;
					auto e = m_work.segment( b, n ).array() ;
					e = ( -t.abs() ).exp() ;
					m_outcome_probabilities.col( l ).segment( b, n ).array() = ( t <= 0.0 ).select( 1.0 / ( 1.0 + e ), e / ( 1.0 + e ) ) ;
					m_complement_probabilities.col( l ).segment( b, n ).array() = ( t <= 0.0 ).select( e / ( 1.0 + e ), 1.0 / ( 1.0 + e ) ) ;
				}
			}
		}

		void LogisticRegressionLogLikelihood::compute_value_of_function( SampleRanges const& ranges ) {
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			Eigen::Index const N = m_design->outcome().size() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			m_joint_probabilities.resize( N, L ) ;
			m_per_sample_log_likelihood.setZero( N ) ;
			for( SampleRange const& range: ranges ) {
				Eigen::Index const b = range.begin(), n = range.size() ;
				auto total = m_work.segment( b, n ) ;
				total.setZero() ;
				for( int l = 0; l < L; ++l ) {
					auto V = m_joint_probabilities.col( l ).segment( b, n ) ;
					V = m_outcome_probabilities.col( l ).segment( b, n ).cwiseProduct( probabilities.col( l ).segment( b, n ) ) ;
					total += V ;
				}
				m_per_sample_log_likelihood.segment( b, n ).array() = total.array().log() ;
				for( Eigen::Index i = b; i < b + n; ++i ) {
					// The mixture underflowed (every P tiny): take it in the log scale.
					if( m_work( i ) < DBL_MIN ) {
						m_per_sample_log_likelihood( i ) = log_mixture_by_logs( int( i ) ) ;
					}
				}
			}
			impl::NeumaierSum sum ;
			for( Eigen::Index i = 0; i < N; ++i ) {
				sum.add( m_per_sample_log_likelihood( i ) ) ;
			}
			m_value_of_function = sum.value() ;
		}

		// log Σ_l p(i, l) P_il by log-sum-exp over the levels with p(i, l) > 0;
		// -inf when there is none.
		double LogisticRegressionLogLikelihood::log_mixture_by_logs( int i ) const {
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			double const s = m_outcome_signs( i ) ;
			double largest = -std::numeric_limits< double >::infinity() ;
			for( int l = 0; l < L; ++l ) {
				if( probabilities( i, l ) > 0.0 ) {
					double const term = std::log( probabilities( i, l ) ) + log_probability_of_outcome( -s * m_linear_predictors( i, l ) ) ;
					largest = std::max( largest, term ) ;
				}
			}
			if( largest == -std::numeric_limits< double >::infinity() ) {
				return largest ;
			}
			double sum = 0.0 ;
			for( int l = 0; l < L; ++l ) {
				if( probabilities( i, l ) > 0.0 ) {
					sum += std::exp( std::log( probabilities( i, l ) ) + log_probability_of_outcome( -s * m_linear_predictors( i, l ) ) - largest ) ;
				}
			}
			return largest + std::log( sum ) ;
		}

		void LogisticRegressionLogLikelihood::compute_value_of_first_derivative( SampleRanges const& ranges ) {
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			Eigen::Index const N = m_design->outcome().size() ;
			Eigen::Index const D = m_design->matrix().cols() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			m_derivative_terms.resize( N, L ) ;
			// The posterior level weights w_il = V_il / Σ_l V_il, times 1 - P_il.
			for( SampleRange const& range: ranges ) {
				Eigen::Index const b = range.begin(), n = range.size() ;
				auto total = m_work.segment( b, n ) ;
				total.setZero() ;
				for( int l = 0; l < L; ++l ) {
					total += m_joint_probabilities.col( l ).segment( b, n ) ;
				}
				for( int l = 0; l < L; ++l ) {
					m_derivative_terms.col( l ).segment( b, n ).array() =
						m_joint_probabilities.col( l ).segment( b, n ).array() / total.array()
						* m_complement_probabilities.col( l ).segment( b, n ).array() ;
				}
				for( Eigen::Index i = b; i < b + n; ++i ) {
					if( m_work( i ) < DBL_MIN ) {
						// Underflowed mixture: weights from the log scale. A sample
						// without any probability has no weights (NaN).
						double const log_total = m_per_sample_log_likelihood( i ) ;
						double const s = m_outcome_signs( i ) ;
						for( int l = 0; l < L; ++l ) {
							double weight = std::numeric_limits< double >::quiet_NaN() ;
							if( log_total > -std::numeric_limits< double >::infinity() ) {
								weight = ( probabilities( i, l ) > 0.0 )
									? std::exp( std::log( probabilities( i, l ) ) + log_probability_of_outcome( -s * m_linear_predictors( i, l ) ) - log_total )
									: 0.0 ;
							}
							m_derivative_terms( i, l ) = weight * m_complement_probabilities( i, l ) ;
						}
					}
				}
			}
			// Row i of G: Σ_l A_il s_i x_il, that is Σ_l w_il (y_i - π_il) x_il.
			m_per_sample_first_derivative.setZero( N, D ) ;
			for( int l = 0; l < L; ++l ) {
				Matrix const& X = m_design->get_matrix_for_predictor_level( l ) ;
				for( SampleRange const& range: ranges ) {
					Eigen::Index const b = range.begin(), n = range.size() ;
					m_work.segment( b, n ) = m_derivative_terms.col( l ).segment( b, n ).cwiseProduct( m_outcome_signs.segment( b, n ) ) ;
					m_per_sample_first_derivative.middleRows( b, n ).noalias() += m_work.segment( b, n ).asDiagonal() * X.middleRows( b, n ) ;
				}
			}
			m_value_of_first_derivative = m_per_sample_first_derivative.colwise().sum().transpose() ;
		}

		// Σ_i Σ_l w_il (1 - P_il)(1 - 2 P_il) x_il x_ilᵀ - Σ_i g_i g_iᵀ, with
		// 1 - 2 P_il formed as (1 - P_il) - P_il.
		void LogisticRegressionLogLikelihood::compute_value_of_second_derivative( SampleRanges const& ranges ) {
			Eigen::Index const N = m_design->outcome().size() ;
			Eigen::Index const D = m_design->matrix().cols() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			m_value_of_second_derivative.setZero( D, D ) ;
			m_weighted_design.resize( N, D ) ;
			for( int l = 0; l < L; ++l ) {
				Matrix const& X = m_design->get_matrix_for_predictor_level( l ) ;
				for( SampleRange const& range: ranges ) {
					Eigen::Index const b = range.begin(), n = range.size() ;
					m_work.segment( b, n ).array() = m_derivative_terms.col( l ).segment( b, n ).array()
						* ( m_complement_probabilities.col( l ).segment( b, n ).array() - m_outcome_probabilities.col( l ).segment( b, n ).array() ) ;
					m_weighted_design.middleRows( b, n ).noalias() = m_work.segment( b, n ).asDiagonal() * X.middleRows( b, n ) ;
					m_value_of_second_derivative.noalias() += X.middleRows( b, n ).transpose() * m_weighted_design.middleRows( b, n ) ;
				}
			}
			m_value_of_second_derivative.noalias() -= m_per_sample_first_derivative.transpose() * m_per_sample_first_derivative ;
		}
	}
}
