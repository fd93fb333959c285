#ifndef CORE_CHOLESKY_STEPPER_HPP
#define CORE_CHOLESKY_STEPPER_HPP

#include <cmath>
#include <functional>
#include <limits>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include "ridar/ModifiedCholesky.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/check.hpp"

namespace core {
	namespace impl {
		// Proposes modified Newton steps for the maximiser, decides convergence
		// and enforces the iteration limit. The Newton system uses the modified
		// Cholesky factorisation of the negated Hessian, so every proposed step
		// is an ascent direction even where the Hessian is not negative definite.
		//
		// One stepper serves one maximisation; afterwards the owner reads
		// whether it converged, the iteration counter (the number of steps
		// handed out: equal to the limit when the limit stopped it) and the
		// target log-likelihood.
		template< typename Function >
		class CholeskyStepper {
		public:
			typedef typename Function::Vector Vector ;

		public:
			// tolerance > 0; debug_log may be null (no debug text). No
			// convergence is declared before minimum_steps steps were handed
			// out (the limit still stops the maximisation).
			CholeskyStepper( double tolerance, int max_iterations, ruvuzezezo::OstreamTee* debug_log, int minimum_steps = 0 ):
				m_tolerance( tolerance ),
				m_max_iterations( max_iterations ),
				m_minimum_steps( minimum_steps ),
				m_debug_log( debug_log ),
				m_iteration( -1 ),
				m_target_ll( -std::numeric_limits< double >::infinity() )
			{
				RUZ_CHECK( tolerance > 0 ) ;
				RUZ_CHECK( minimum_steps >= 0 ) ;
			}

			// Where the negated second derivative is not sufficiently
			// positive definite, the modified Cholesky factor's correction
			// is made in the parameters' coordinates, so its step would
			// follow how they are chosen (which outcome is the baseline,
			// which level the reference). Given a metric of the parameters
			// that a linear map T of them turns into T' . T as it does the
			// information, such a step is made instead with the information
			// shifted by a multiple of the metric: each eigenvalue relative
			// to the metric raised by twice the magnitude of the most
			// negative (and at least a small fraction of the largest
			// magnitude), so that a direction curving up takes the step its
			// curvature's magnitude gives and a flat one a step no longer
			// than that curvature allows, rather than a leap along it: the
			// same step under any choice of coordinates. The metric is
			// asked for once, at the first such point.
			void use_metric( std::function< Eigen::MatrixXd() > metric ) {
				m_metric_source = std::move( metric ) ;
			}

			// Evaluates the function (two derivatives) at the point. Returns false
			// when it has converged or the iteration limit is reached; otherwise
			// writes the next step to *result and returns true.
			//
			// Converged: at least minimum_steps steps handed out, ll > target -
			// tolerance and g·h < tolerance (the Newton decrement), both
			// strictly; the target is the largest log-likelihood among the
			// points from which a step was handed out. A point that converges
			// is a maximum even when the limit is reached there.
			bool step( Function& function, Vector const& point, Vector* result ) {
				++m_iteration ;
				function.evaluate_at( point, 2 ) ;
				double const ll = function.get_value_of_function() ;
				m_solver.matrix() = -function.get_value_of_second_derivative() ;
				m_solver.compute_inplace( m_solver.matrix() ) ;
				Vector const g = function.get_value_of_first_derivative() ;
				Vector h = m_solver.solve( g ) ;
				m_curved_up = m_curved_up || m_solver.modified() ;
				if( m_solver.modified() && m_metric_source ) {
					metric_step( function, g, &h ) ;
				}
				double const q = g.dot( h ) ;
				m_decrement = q ;
				bool const converged = ( m_iteration >= m_minimum_steps ) && ( ll > m_target_ll - m_tolerance ) && ( q < m_tolerance ) ;
				m_converged = converged ;
				bool const stop = converged || m_iteration >= m_max_iterations ;
				// The line search tries lengths of the step down to
				// 0.875^17 and leaves the point where it was when none
				// increases the function enough. Proposing the same step again
				// would be rejected again to the limit (as a step far along a
				// flat direction of the function, such as an effect of a rare
				// level, is): the step is proposed again below those lengths,
				// shortened further at each repeat, until a length is taken.
				if( !stop ) {
					if( m_iteration > 0 && point == m_previous_point ) {
						m_previous_step *= repeat_shortening ;
					} else {
						m_previous_step = h ;
					}
					m_previous_point = point ;
				}
				if( m_debug_log ) {
					write_debug( function, point, ll, g, stop ? h : m_previous_step, converged ) ;
				}
				if( stop ) {
					return false ;
				}
				*result = m_previous_step ;
				if( ll > m_target_ll ) {
					m_target_ll = ll ;
				}
				return true ;
			}

			int iteration() const { return m_iteration ; }
			// Whether the last point evaluated met the convergence conditions.
			bool converged() const { return m_converged ; }
			double target_loglikelihood() const { return m_target_ll ; }
			// The Newton decrement g.h at the last point evaluated: twice
			// what the next step would gain were the function quadratic.
			double decrement() const { return m_decrement ; }
			// Whether some point evaluated had information that is not
			// positive definite (the metric given or not).
			bool curved_up() const { return m_curved_up ; }

		private:
			double const m_tolerance ;
			int const m_max_iterations ;
			int const m_minimum_steps ;
			bool m_converged = false ;
			double m_decrement = std::numeric_limits< double >::infinity() ;
			bool m_curved_up = false ;
			ruvuzezezo::OstreamTee* m_debug_log ;
			int m_iteration ;
			ridar::ModifiedCholesky< Eigen::MatrixXd > m_solver ;
			double m_target_ll ;
			// The point of the last step handed out and that step.
			Vector m_previous_point ;
			Vector m_previous_step ;
			// 0.875^18: the first length below those the line search tries.
			static constexpr double repeat_shortening = 0.09039511350064361 ;
			// Below this fraction of the largest magnitude, a shifted
			// eigenvalue relative to the metric is taken at it.
			static constexpr double smallest_relative_curvature = 1.4901161193847656e-08 ;
			std::function< Eigen::MatrixXd() > m_metric_source ;
			Eigen::MatrixXd m_metric ;
			bool m_metric_read = false ;

		private:
			// Leaves *h as it is where the metric or its eigenvalues fail.
			void metric_step( Function const& function, Vector const& g, Vector* h ) {
				if( !m_metric_read ) {
					m_metric = m_metric_source() ;
					m_metric_read = true ;
				}
				if( m_metric.rows() != g.size() ) {
					return ;
				}
				Eigen::MatrixXd const information = -function.get_value_of_second_derivative() ;
				Eigen::GeneralizedSelfAdjointEigenSolver< Eigen::MatrixXd > const eigen( information, m_metric ) ;
				if( eigen.info() != Eigen::Success ) {
					return ;
				}
				Eigen::VectorXd const magnitudes = eigen.eigenvalues().cwiseAbs() ;
				double const floor = smallest_relative_curvature * magnitudes.maxCoeff() ;
				if( !( floor > 0 ) || !std::isfinite( floor ) ) {
					return ;
				}
				// The eigenvectors V have V' G V = 1: the step is
				// V ( Lambda + shift )^-1 V' g.
				double const shift = 2.0 * std::max( 0.0, -eigen.eigenvalues().minCoeff() ) ;
				Eigen::VectorXd along = eigen.eigenvectors().transpose() * g ;
				for( Eigen::Index k = 0; k < along.size(); ++k ) {
					along( k ) /= std::max( eigen.eigenvalues()( k ) + shift, floor ) ;
				}
				Vector const step = eigen.eigenvectors() * along ;
				if( step.allFinite() ) {
					*h = step ;
				}
			}

			void write_debug( Function const& function, Vector const& point, double ll, Vector const& g, Vector const& h, bool converged ) const {
				ruvuzezezo::OstreamTee& log = *m_debug_log ;
				log << "Iteration: " << m_iteration << "; tolerance = " << m_tolerance << ":\n" ;
				log << "point: " << point.transpose() << "\n" ;
				log << "target ll: " << m_target_ll << ", ll: " << ll << "\n" ;
				log << "first derivative: " << g.transpose() << "\n" ;
				log << "second derivative:\n" << function.get_value_of_second_derivative() << "\n" ;
				log << "matrixL: " << m_solver.matrixL() << ".\n" ;
				log << "next step: " << h.transpose() << "\n" ;
				log << "converged: " << ( converged ? 1 : 0 ) << ".\n" ;
			}
		} ;
	}
}

#endif
