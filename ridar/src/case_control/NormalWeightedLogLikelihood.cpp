/*
 * Puts a multivariate normal log-density on the parameters of a wrapped log-likelihood. The
 * constructor factorises the covariance once and keeps its inverse; evaluate_at then evaluates the
 * wrapped function at the point and computes the quadratic term and its derivatives from those.
 * get_summary prints the covariance as a table labelled with the wrapped function's parameter
 * names.
 */
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <Eigen/LU>
#include "ridar/case_control/NormalWeightedLogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		namespace impl {
			double compute_mvn_constant( int k, double determinant ) {
				return ( ( double( k ) * -0.5 ) * 1.8378770665399184 ) - ( std::log( determinant ) * 0.5 ) ;
			}
		}

		NormalWeightedLogLikelihood::UniquePtr NormalWeightedLogLikelihood::create(
			LogLikelihood::UniquePtr loglikelihood,
			Vector mean,
			Matrix covariance,
			Normalisation normalisation
		) {
			return UniquePtr( new NormalWeightedLogLikelihood( std::move( loglikelihood ), std::move( mean ), std::move( covariance ), normalisation ) ) ;
		}

		// The factorisation reads the member m_covariance, not the moved-from argument, so the
		// class must declare m_covariance before m_covariance_ldlt.
		NormalWeightedLogLikelihood::NormalWeightedLogLikelihood(
			LogLikelihood::UniquePtr loglikelihood,
			Vector mean,
			Matrix covariance,
			Normalisation normalisation
		):
			PriorWeightedLogLikelihood( std::move( loglikelihood ) ),
			m_mean( std::move( mean ) ),
			m_covariance( std::move( covariance ) ),
			m_normalisation( normalisation ),
			m_covariance_ldlt( m_covariance )
		{
			Eigen::Index const k = m_mean.size() ;
			RUZ_CHECK( m_covariance.rows() == k && m_covariance.cols() == k ) ;
			RUZ_CHECK( wrapped().get_parameters().size() == k ) ;
			m_inverse_covariance = m_covariance_ldlt.solve( Matrix::Identity( k, k ) ) ;
			if( m_normalisation == eNormalised ) {
				// An empty parameter vector takes determinant 1, whose log adds 0 to the constant.
				double const determinant = ( k == 0 ) ? 1.0 : m_covariance.partialPivLu().determinant() ;
				m_constant = impl::compute_mvn_constant( int( k ), determinant ) ;
			}
		}

		void NormalWeightedLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			wrapped().evaluate_at( point, number_of_derivatives ) ;
			RUZ_CHECK( point.size() == m_mean.size() ) ;
			// With d = point - mean and v = S^-1 d, the term is -d.v / 2, its gradient -v and its
			// Hessian -S^-1. For mean 1, covariance 4 and point 3: d = 2, v = 0.5, value -0.5,
			// gradient -0.5, Hessian -0.25. All three are set whatever number_of_derivatives is,
			// and m_constant is not added here.
			Vector const difference = point - m_mean ;
			Vector const v = m_covariance_ldlt.solve( difference ) ;
			m_value_of_function = -0.5 * difference.dot( v ) ;
			m_value_of_first_derivative = -v ;
			m_value_of_second_derivative = -m_inverse_covariance ;
		}

		std::string NormalWeightedLogLikelihood::get_summary() const {
			int const k = int( m_mean.size() ) ;
			std::size_t width = 0 ;
			for( int i = 0; i < k; ++i ) {
				width = std::max( width, wrapped().get_parameter_name( std::size_t( i ) ).size() ) ;
			}
			int const name_width = int( width ) + 2 ;
			std::ostringstream out ;
			// The five spaces match the row prefix below, a three-wide number plus a colon and
			// space, so the header lines up.
			out << "normal-weighted:" << wrapped().get_summary() << "\n"
				<< "normal-weighted: using the following prior covariance:\n"
				<< "     " << std::setw( name_width ) << "parameter" << ":" ;
			for( int j = 1; j <= k; ++j ) {
				out << " " << std::setw( 5 ) << j ;
			}
			out << "\n" << std::setprecision( 4 ) ;
			for( int r = 1; r <= k; ++r ) {
				out << std::setw( 3 ) << r << ": " << std::setw( name_width ) << wrapped().get_parameter_name( std::size_t( r - 1 ) ) << ":" ;
				for( int c = 0; c < k; ++c ) {
					out << " " << std::setw( 5 ) << m_covariance( r - 1, c ) ;
				}
				out << "\n" ;
			}
			return out.str() ;
		}
	}
}
