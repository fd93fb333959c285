#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include <Eigen/Cholesky>
#include <Eigen/QR>
#include "newml/FixedParametersLogLikelihood.hpp"
#include "newml/fit_limits.hpp"
#include "ruzerev/check.hpp"

// Output columns of the likelihood-based test and the statistics of a fitted
// model: estimates, standard errors, covariances, Wald p-values, the check of
// the covariance against the information matrix, the likelihood-ratio test and
// the Laplace-approximated Bayes factor.

namespace core {
	namespace {
		double const missing = std::numeric_limits< double >::quiet_NaN() ;
		// ln 2π to double precision.
		double const log_two_pi = 1.8378770664093453 ;
		double const log_ten = 2.302585092994046 ;

		bool is_frequentist( std::string const& kind ) {
			if( kind == "frequentist" ) {
				return true ;
			}
			RUZ_CHECK( kind == "bayesian" ) ;
			return false ;
		}
	}

	std::vector< int > NewMLSinglePhenotypeTest::get_reported_parameters( LogLikelihood const& likelihood ) const {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		LogLikelihood::IntegerMatrix const identity = likelihood.identify_parameters() ;
		int const P = int( likelihood.get_parameters().size() ) ;
		RUZ_CHECK( identity.rows() == P ) ;
		// Columns the null design lacks: the genetic terms and their interactions.
		Eigen::Index const extra_columns = likelihood.get_design().matrix().cols() - m_likelihoods[0]->get_design().matrix().cols() ;
		std::vector< int > result ;
		for( int i = 0; i < P; ++i ) {
			int const column = identity( i, 1 ) ;
			if( m_output_full_parameter_estimates || ( column >= 1 && column <= extra_columns ) ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}

	void NewMLSinglePhenotypeTest::list_variables( VariableCallback callback ) const {
		RUZ_CHECK( !m_likelihoods.empty() ) ;
		std::string const& null_name = m_model_names[0] ;
		callback( "minor_predictor_count" ) ;
		callback( null_name + "_ll" ) ;
		callback( null_name + "_iterations" ) ;
		for( std::size_t m = 1; m < m_likelihoods.size(); ++m ) {
			LogLikelihood const& likelihood = *m_likelihoods[m] ;
			std::string const& name = m_model_names[m] ;
			bool const frequentist = is_frequentist( m_model_kinds[m] ) ;
			std::vector< int > const reported = get_reported_parameters( likelihood ) ;
			callback( name + "_ll" ) ;
			for( int i: reported ) {
				callback( name + "_beta_" + std::to_string( i ) + ":" + likelihood.get_parameter_name( std::size_t( i ) ) ) ;
			}
			for( int i: reported ) {
				callback( name + "_se_" + std::to_string( i ) ) ;
			}
			for( std::size_t j = 0; j < reported.size(); ++j ) {
				for( std::size_t k = j + 1; k < reported.size(); ++k ) {
					callback( name + "_cov_" + std::to_string( reported[j] ) + "," + std::to_string( reported[k] ) ) ;
				}
			}
			if( frequentist ) {
				for( int i: reported ) {
					callback( name + "_wald_pvalue_" + std::to_string( i ) ) ;
				}
			}
			callback( name + "_degrees_of_freedom" ) ;
			callback( name + ( frequentist ? "_lrt_pvalue" : "_log10_bf" ) ) ;
			callback( name + "_iterations" ) ;
			callback( name + "_fit_time" ) ;
		}
	}

	void NewMLSinglePhenotypeTest::output_parameter_estimates(
		LogLikelihood const& likelihood,
		std::string const& name,
		Matrix const& fitted_covariance,
		std::string const& kind,
		ResultCallback callback,
		Matrix const* failed_information
	) const {
		bool const frequentist = is_frequentist( kind ) ;
		std::vector< int > reported = get_reported_parameters( likelihood ) ;
		// A parameter held at 0 (its stratum left out) has no estimate.
		if( auto const* held = dynamic_cast< impl::FixedParametersLogLikelihood const* >( &likelihood ) ) {
			reported.erase(
				std::remove_if( reported.begin(), reported.end(), [held]( int i ) { return held->fixed()[ std::size_t( i ) ] != 0 ; } ),
				reported.end()
			) ;
		}
		Vector const* estimates = &likelihood.get_parameters() ;
		Matrix const* estimates_covariance = &fitted_covariance ;
		RUZ_CHECK( fitted_covariance.rows() == estimates->size() && fitted_covariance.cols() == estimates->size() ) ;
		if( m_report_transform ) {
			m_reported_parameters = *estimates ;
			m_reported_covariance = fitted_covariance ;
			m_report_transform( likelihood, &m_reported_parameters, &m_reported_covariance ) ;
			estimates = &m_reported_parameters ;
			estimates_covariance = &m_reported_covariance ;
		}
		Vector const& beta = *estimates ;
		Matrix const& covariance = *estimates_covariance ;
		if( failed_information ) {
			Matrix const& information = *failed_information ;
			RUZ_CHECK( information.rows() == estimates->size() && information.cols() == estimates->size() ) ;
			double const largest = information.diagonal().cwiseAbs().maxCoeff() ;
			for( int i: reported ) {
				// A parameter whose column is 0 for every sample keeps its
				// start value: no estimate.
				if( information( i, i ) > 1e-12 * largest ) {
					callback( name + "_beta_" + std::to_string( i ) + ":" + likelihood.get_parameter_name( std::size_t( i ) ), beta( i ) ) ;
				}
			}
			return ;
		}
		for( int i: reported ) {
			callback( name + "_beta_" + std::to_string( i ) + ":" + likelihood.get_parameter_name( std::size_t( i ) ), beta( i ) ) ;
		}
		// A variance that is not above 0 gives no standard error.
		auto const standard_error = [&covariance]( int i ) {
			double const variance = covariance( i, i ) ;
			return ( variance > 0 ) ? std::sqrt( variance ) : missing ;
		} ;
		for( int i: reported ) {
			callback( name + "_se_" + std::to_string( i ), standard_error( i ) ) ;
		}
		if( frequentist ) {
			for( int i: reported ) {
				callback( name + "_wald_pvalue_" + std::to_string( i ), compute_twosided_wald_pvalue( beta( i ), standard_error( i ) ) ) ;
			}
		}
		for( std::size_t j = 0; j < reported.size(); ++j ) {
			for( std::size_t k = j + 1; k < reported.size(); ++k ) {
				callback(
					name + "_cov_" + std::to_string( reported[j] ) + "," + std::to_string( reported[k] ),
					covariance( reported[j], reported[k] )
				) ;
			}
		}
	}

	double NewMLSinglePhenotypeTest::compute_twosided_wald_pvalue( double beta, double se ) const {
		if( std::isnan( beta ) || !( se > 0 ) ) {
			return missing ;
		}
		if( std::isinf( beta ) ) {
			return 0.0 ;
		}
		// The normal distribution refuses an infinite standard deviation.
		if( !std::isfinite( se ) ) {
			return missing ;
		}
		// 2 Φ(-|β| / s) = erfc( |β| / (s √2) ).
		boost::math::normal_distribution<> const distribution( 0.0, se ) ;
		return 2.0 * boost::math::cdf( boost::math::complement( distribution, std::abs( beta ) ) ) ;
	}

	bool NewMLSinglePhenotypeTest::check_model_fit( Matrix const& information, Matrix const& covariance, std::string const& name ) const {
		RUZ_CHECK( information.cols() == covariance.rows() ) ;
		Matrix residual = information * covariance ;
		residual.diagonal().array() -= 1.0 ;
		double const e = residual.norm() ;
		if( e > m_tolerance || std::isnan( e ) ) {
			m_comments.push_back( name + ":information_matrix_is_near_singular" ) ;
			return false ;
		}
		return true ;
	}

	bool NewMLSinglePhenotypeTest::check_model_fit( LogLikelihood const& model, Matrix const& information, Matrix const& covariance, std::string const& name ) const {
		if( !covariance_passes( model, information, covariance ) ) {
			m_comments.push_back( name + ":information_matrix_is_near_singular" ) ;
			return false ;
		}
		return true ;
	}

	bool NewMLSinglePhenotypeTest::covariance_passes( LogLikelihood const& model, Matrix const& information, Matrix const& covariance ) const {
		RUZ_CHECK( information.cols() == covariance.rows() ) ;
		auto const passes = [this]( Matrix residual ) {
			residual.diagonal().array() -= 1.0 ;
			double const e = residual.norm() ;
			return !( e > m_tolerance || std::isnan( e ) ) ;
		} ;
		if( passes( information * covariance ) ) {
			return true ;
		}
		// How nearly singular the information looks depends on the units
		// of the parameters: the reference level of a covariate and the
		// baseline category, which follow their names, can make one
		// condition number of a fit many times another's. An information
		// that fails in the parameters' units is asked again in those of
		// their metric (G = L L', the information L^-1 I L^-T), where the
		// answer is the same under any naming: it is nearly singular only
		// where it is in both.
		Eigen::LLT< Matrix > const metric( impl::parameter_metric( model ) ) ;
		if( metric.info() != Eigen::Success || metric.matrixLLT().rows() != information.rows() ) {
			return false ;
		}
		Matrix const L = metric.matrixL() ;
		Matrix relative = L.triangularView< Eigen::Lower >().solve( information ) ;
		relative = L.triangularView< Eigen::Lower >().solve( Matrix( relative.transpose() ) ) ;
		Eigen::ColPivHouseholderQR< Matrix > const decomposition( relative ) ;
		return passes( relative * decomposition.solve( Matrix::Identity( relative.rows(), relative.cols() ) ) ) ;
	}

	namespace {
		// The alternative's parameters beyond the null's that the data can
		// move: a genetic parameter whose column is 0 for every analysed
		// sample at every level it may have (a stratum where the variant is
		// monomorphic) changes no likelihood and is no degree of freedom.
		int movable_parameters( ridar::case_control::LogLikelihood const& null, ridar::case_control::LogLikelihood const& alternative ) {
			int const all = impl::number_of_free_parameters( alternative ) - impl::number_of_free_parameters( null ) ;
			// Parameters held at 0 (a stratum left out of this variant's
			// test) are no degree of freedom already.
			auto const* const held = dynamic_cast< impl::FixedParametersLogLikelihood const* >( &alternative ) ;
			ridar::case_control::RegressionDesign const& design = alternative.get_design() ;
			int const W = design.get_number_of_predictor_columns() ;
			int const L = design.get_number_of_predictor_levels() ;
			Eigen::MatrixXd const& probabilities = design.get_predictor_level_probabilities() ;
			Eigen::MatrixXd const& blocks = design.get_predictor_level_blocks() ;
			if( W <= 0 || L <= 0 || blocks.cols() < Eigen::Index( L ) * W || probabilities.cols() < L ) {
				return all ;
			}
			ridar::case_control::LogLikelihood::IntegerMatrix const identity = alternative.identify_parameters() ;
			int idle = 0 ;
			for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
				int const c = identity( r, 1 ) ;
				if( c < 1 || c > W || ( held && held->fixed()[ std::size_t( r ) ] ) ) {
					continue ;
				}
				bool moves = false ;
				for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end() && !moves; ++i ) {
						for( int l = 0; l < L && !moves; ++l ) {
							moves = probabilities( i, l ) > 0 && blocks( i, Eigen::Index( l ) * W + c - 1 ) != 0 ;
						}
					}
					if( moves ) {
						break ;
					}
				}
				idle += moves ? 0 : 1 ;
			}
			return std::max( all - idle, 0 ) ;
		}
	}

	void NewMLSinglePhenotypeTest::compute_frequentist_summary(
		LogLikelihood const& null,
		LogLikelihood const& alternative,
		std::string const& name,
		ResultCallback callback,
		double gain
	) const {
		int const degrees_of_freedom = movable_parameters( null, alternative ) ;
		double const pvalue = compute_lrt_pvalue( null, alternative, degrees_of_freedom, gain ) ;
		if( pvalue < 0 ) {
			m_comments.push_back( name + ":model_fit_error:numerical_error" ) ;
			return ;
		}
		callback( name + "_degrees_of_freedom", degrees_of_freedom ) ;
		callback( name + "_lrt_pvalue", pvalue ) ;
	}

	double NewMLSinglePhenotypeTest::compute_lrt_pvalue(
		LogLikelihood const& null,
		LogLikelihood const& alternative,
		int degrees_of_freedom,
		double gain
	) const {
		double const statistic = -2.0 * ( null.get_value_of_function() - alternative.get_value_of_function() ) + 2.0 * gain ;
		if( statistic < -m_tolerance || std::isnan( statistic ) ) {
			return -1 ;
		}
		// Slightly negative through rounding counts as 0.
		double const x = ( statistic > 0 ) ? statistic : 0.0 ;
		// The chi-squared distribution refuses these; the value is missing.
		if( degrees_of_freedom < 1 || !std::isfinite( x ) ) {
			return missing ;
		}
		boost::math::chi_squared_distribution<> const distribution( degrees_of_freedom ) ;
		return boost::math::cdf( boost::math::complement( distribution, x ) ) ;
	}

	void NewMLSinglePhenotypeTest::compute_bayesian_summary(
		LogLikelihood const& null,
		double null_log_determinant,
		LogLikelihood const& alternative,
		double alternative_log_determinant,
		std::string const& name,
		ResultCallback callback
	) const {
		int const k1 = impl::number_of_free_parameters( alternative ) ;
		int const k0 = impl::number_of_free_parameters( null ) ;
		// Laplace approximations of the two log marginal likelihoods.
		double const A = alternative.get_value_of_function() + ( k1 * log_two_pi - alternative_log_determinant ) / 2 ;
		double const B = null.get_value_of_function() + ( k0 * log_two_pi - null_log_determinant ) / 2 ;
		callback( name + "_degrees_of_freedom", k1 - k0 ) ;
		callback( name + "_log10_bf", ( A - B ) / log_ten ) ;
	}
}
