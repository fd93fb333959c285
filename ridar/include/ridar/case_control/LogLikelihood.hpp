#ifndef RIDAR_CASE_CONTROL_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_LOG_LIKELIHOOD_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <Eigen/Core>
#include "ridar/SampleRange.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace ridar {
	namespace case_control {
		// A regression log-likelihood as the maximiser and the tests see it.
		//
		// Calling order: create (and name the parameters, and perhaps wrap in a
		// prior); for each variant set_predictor_levels; then evaluate_at any
		// number of times, each call making its point current and computing the
		// value plus the requested derivatives (0, 1 or 2); then read the getters,
		// which refer to the current point. A derivative read without having been
		// requested at the current point carries no meaning.
		class LogisticRegressionLogLikelihood ;

		class LogLikelihood {
		public:
			typedef std::unique_ptr< LogLikelihood > UniquePtr ;
			typedef Eigen::VectorXd Vector ;
			typedef Eigen::VectorXd Point ;
			typedef Eigen::MatrixXd Matrix ;
			typedef Eigen::MatrixXi IntegerMatrix ;
			typedef ridar::SampleRanges SampleRanges ;

		public:
			LogLikelihood() {}
			LogLikelihood( LogLikelihood const& ) = delete ;
			LogLikelihood& operator=( LogLikelihood const& ) = delete ;
			virtual ~LogLikelihood() {}

			virtual RegressionDesign const& get_design() const = 0 ;
			// The name the owner's naming function gives parameter i.
			virtual std::string get_parameter_name( std::size_t i ) const = 0 ;
			// levels: L x P; probabilities: N x L; included_samples: the samples
			// that contribute. Invalidates every cached evaluation.
			virtual void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) = 0 ;
			// The same, where the likelihood may take the probabilities over
			// rather than copy them: *probabilities is then left holding
			// some other matrix (see RegressionDesign::take_predictor_levels).
			virtual void take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) {
				set_predictor_levels( levels, *probabilities, included_samples ) ;
			}
			// One row per parameter: (outcome it belongs to, design column it
			// multiplies).
			virtual IntegerMatrix identify_parameters() const = 0 ;
			virtual int number_of_outcomes() const = 0 ;
			virtual void evaluate_at( Point const& point, int number_of_derivatives ) = 0 ;
			// The current point; zeros before the first evaluation.
			virtual Point const& get_parameters() const = 0 ;
			virtual double get_value_of_function() const = 0 ;
			virtual Vector get_value_of_first_derivative() const = 0 ;
			virtual Matrix get_value_of_second_derivative() const = 0 ;
			virtual std::string get_summary() const = 0 ;

			// Lets this likelihood and `other`, evaluated over the same
			// samples for every variant, keep one copy of what they gather
			// from the samples, where both are of a kind that gathers them
			// and their designs allow it (see
			// LogisticRegressionLogLikelihood::share_gathered_samples);
			// returns whether they now share. None shares by default.
			virtual bool share_gathered_samples_if_alike( LogLikelihood& other ) {
				static_cast< void >( other ) ;
				return false ;
			}
			// The second half of the question: a logistic likelihood asks
			// this one whether it can share with it.
			virtual bool share_gathered_samples_with_logistic( LogisticRegressionLogLikelihood& logistic ) {
				static_cast< void >( logistic ) ;
				return false ;
			}
		} ;

		// The base of likelihoods that wrap another one (priors): it owns the
		// wrapped likelihood and passes every structural question to it
		// unchanged. Evaluation, the value and derivative getters and the
		// summary are the derived class's own.
		class LogLikelihoodDecorator: public LogLikelihood {
		public:
			// The wrapped likelihood must not be null.
			explicit LogLikelihoodDecorator( LogLikelihood::UniquePtr loglikelihood ) ;

			RegressionDesign const& get_design() const override ;
			std::string get_parameter_name( std::size_t i ) const override ;
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) override ;
			void take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) override ;
			IntegerMatrix identify_parameters() const override ;
			int number_of_outcomes() const override ;
			Point const& get_parameters() const override ;

		protected:
			LogLikelihood& wrapped() { return *m_loglikelihood ; }
			LogLikelihood const& wrapped() const { return *m_loglikelihood ; }

		private:
			LogLikelihood::UniquePtr m_loglikelihood ;
		} ;

		// The base of decorators that add a prior's log density to the wrapped
		// likelihood. It holds the prior's terms at the last evaluated point,
		// which the derived class's evaluate_at fills after start_evaluation,
		// and adds them to the wrapped likelihood's value, gradient and Hessian.
		class PriorWeightedLogLikelihood: public LogLikelihoodDecorator {
		public:
			double get_value_of_function() const override ;
			Vector get_value_of_first_derivative() const override ;
			Matrix get_value_of_second_derivative() const override ;

		protected:
			// The prior terms start at zero, sized to the wrapped likelihood's
			// parameters.
			explicit PriorWeightedLogLikelihood( LogLikelihood::UniquePtr loglikelihood ) ;
			// Evaluates the wrapped likelihood at the point, then zeroes the
			// prior terms at the point's size.
			void start_evaluation( Point const& point, int number_of_derivatives ) ;

			// The prior's constant term, added to the value (0 where the prior
			// has none or leaves it out).
			double m_constant ;
			// The prior's terms at the last evaluated point.
			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;
		} ;

		namespace impl {
			// True when any entry of the two points differs; a NaN on either side
			// always differs, so a point holding NaN is never taken from a cache.
			bool points_differ( LogLikelihood::Point const& a, LogLikelihood::Point const& b ) ;
		}
	}
}

#endif
