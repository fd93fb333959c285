#ifndef RIDAR_CASE_CONTROL_INDEPENDENT_PRIOR_WEIGHTED_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_INDEPENDENT_PRIOR_WEIGHTED_LOG_LIKELIHOOD_HPP

#include <algorithm>
#include <cstddef>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		// A log-likelihood plus independent one-dimensional log priors on
		// chosen parameters (the others get none): penalised fits.
		//
		// The creator passes distinct indices below the wrapped likelihood's
		// number of parameters and one pair of prior values per index.
		namespace impl {
			// One prior's contribution at a parameter's value x: the term added
			// to the value and its first and second derivatives in x.
			struct IndependentPriorTerm {
				double value ;
				double first_derivative ;
				double second_derivative ;
			} ;

			// What both kinds of independent prior share: creation, the
			// evaluation loop over the chosen parameters and the summary's
			// layout. Prior, the derived class, supplies the term of its i-th
			// chosen parameter: `IndependentPriorTerm term( std::size_t i, double x ) const`.
			template< typename Prior >
			class IndependentPriorWeightedLogLikelihood: public PriorWeightedLogLikelihood {
			public:
				typedef std::unique_ptr< Prior > UniquePtr ;

				static UniquePtr create(
					LogLikelihood::UniquePtr loglikelihood,
					std::vector< int > parameter_indices,
					std::vector< double > first,
					std::vector< double > second
				) {
					return UniquePtr( new Prior(
						std::move( loglikelihood ), std::move( parameter_indices ), std::move( first ), std::move( second )
					) ) ;
				}

				void evaluate_at( Point const& point, int number_of_derivatives ) override {
					start_evaluation( point, number_of_derivatives ) ;
					Eigen::Index const k = point.size() ;
					Prior const& prior = static_cast< Prior const& >( *this ) ;
					for( std::size_t i = 0; i < m_parameter_indices.size(); ++i ) {
						int const p = m_parameter_indices[i] ;
						RUZ_CHECK( p >= 0 && p < k ) ;
						IndependentPriorTerm const term = prior.term( i, point( p ) ) ;
						m_value_of_function += term.value ;
						m_value_of_first_derivative( p ) = term.first_derivative ;
						m_value_of_second_derivative( p, p ) = term.second_derivative ;
					}
				}

			protected:
				IndependentPriorWeightedLogLikelihood(
					LogLikelihood::UniquePtr loglikelihood,
					std::vector< int > parameter_indices
				):
					PriorWeightedLogLikelihood( std::move( loglikelihood ) ),
					m_parameter_indices( std::move( parameter_indices ) )
				{}

				// The summary: the prefix and the wrapped summary, the prefix and
				// the heading, then a table of the priors: the parameter index,
				// its name (in a column as wide as the longest name of every
				// parameter, plus 2), then the two values under the given heads
				// (the first column 5 wide, the second as wide as given).
				std::string summary(
					char const* prefix,
					char const* heading,
					std::vector< double > const& first,
					std::vector< double > const& second,
					char const* first_head,
					char const* second_head,
					int second_width
				) const {
					int const n = int( wrapped().identify_parameters().rows() ) ;
					std::size_t width = 0 ;
					for( int i = 0; i < n; ++i ) {
						width = std::max( width, wrapped().get_parameter_name( std::size_t( i ) ).size() ) ;
					}
					int const name_width = int( width ) + 2 ;
					std::ostringstream out ;
					out << prefix << wrapped().get_summary() << "\n"
						<< prefix << heading << "\n"
						<< "     " << std::string( std::size_t( name_width ), ' ' ) << ": "
						<< std::setw( 5 ) << first_head << " " << std::setw( second_width ) << second_head << "\n" ;
					for( std::size_t i = 0; i < m_parameter_indices.size(); ++i ) {
						int const p = m_parameter_indices[i] ;
						out << std::setw( 3 ) << p << ": " << std::setw( name_width ) << wrapped().get_parameter_name( std::size_t( p ) ) << ": "
							<< std::setw( 5 ) << first[i] << " " << std::setw( second_width ) << second[i] << "\n" ;
					}
					return out.str() ;
				}

				std::vector< int > const m_parameter_indices ;
			} ;
		}

		// A normal prior (mean, variance) on each chosen parameter, unnormalised:
		// -(x - μ)² / (2 v).
		class IndependentNormalWeightedLogLikelihood:
			public impl::IndependentPriorWeightedLogLikelihood< IndependentNormalWeightedLogLikelihood >
		{
		public:
			IndependentNormalWeightedLogLikelihood(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > means,
				std::vector< double > variances
			) ;

			impl::IndependentPriorTerm term( std::size_t i, double x ) const ;
			std::string get_summary() const override ;

		private:
			std::vector< double > const m_mean ;
			std::vector< double > const m_variance ;
		} ;

		// A log-F(ν1, ν2) prior on each chosen parameter: with α = ν1 / 2,
		// β = ν2 / 2 and q = 1 / (1 + e^-x) it adds
		//     α log q + β log(1 - q) + (α + β) log 2,
		// which is 0 at x = 0. The values given are ν1 and ν2; their halves
		// are kept.
		class IndependentLogFWeightedLogLikelihood:
			public impl::IndependentPriorWeightedLogLikelihood< IndependentLogFWeightedLogLikelihood >
		{
		public:
			IndependentLogFWeightedLogLikelihood(
				LogLikelihood::UniquePtr loglikelihood,
				std::vector< int > parameter_indices,
				std::vector< double > alpha,
				std::vector< double > beta
			) ;

			impl::IndependentPriorTerm term( std::size_t i, double x ) const ;
			std::string get_summary() const override ;

		private:
			std::vector< double > m_alpha ;
			std::vector< double > m_beta ;
		} ;
	}
}

#endif
