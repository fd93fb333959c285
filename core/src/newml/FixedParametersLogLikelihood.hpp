#ifndef CORE_NEWML_FIXED_PARAMETERS_LOG_LIKELIHOOD_HPP
#define CORE_NEWML_FIXED_PARAMETERS_LOG_LIKELIHOOD_HPP

#include <string>
#include <vector>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ruzerev/check.hpp"

namespace core {
	namespace impl {
		// A likelihood with some of its parameters held at 0: the parameters
		// of columns that the samples of a fit do not inform (a stratum left
		// out of one variant's test). The point keeps its full size, so that
		// names, starts and reports stay those of the full model; a held
		// parameter has derivative 0 and a second derivative of -1 on its
		// own (none across), so that Newton's step leaves it at 0 and its
		// information is that of a parameter fitted apart from the others.
		class FixedParametersLogLikelihood: public ridar::case_control::LogLikelihood {
		public:
			FixedParametersLogLikelihood( LogLikelihood& model, std::vector< char > const& fixed ):
				m_model( model ),
				m_fixed( fixed )
			{
				RUZ_CHECK( Eigen::Index( m_fixed.size() ) == model.identify_parameters().rows() ) ;
			}

			ridar::case_control::RegressionDesign const& get_design() const override { return m_model.get_design() ; }
			std::string get_parameter_name( std::size_t i ) const override { return m_model.get_parameter_name( i ) ; }
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) override {
				m_model.set_predictor_levels( levels, probabilities, included_samples ) ;
			}
			void take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) override {
				m_model.take_predictor_levels( levels, probabilities, included_samples ) ;
			}
			IntegerMatrix identify_parameters() const override { return m_model.identify_parameters() ; }
			int number_of_outcomes() const override { return m_model.number_of_outcomes() ; }
			void evaluate_at( Point const& point, int number_of_derivatives ) override {
				m_point = point ;
				for( std::size_t i = 0; i < m_fixed.size(); ++i ) {
					if( m_fixed[i] ) {
						m_point( Eigen::Index( i ) ) = 0.0 ;
					}
				}
				m_model.evaluate_at( m_point, number_of_derivatives ) ;
			}
			Point const& get_parameters() const override { return m_model.get_parameters() ; }
			double get_value_of_function() const override { return m_model.get_value_of_function() ; }
			Vector get_value_of_first_derivative() const override {
				Vector result = m_model.get_value_of_first_derivative() ;
				for( std::size_t i = 0; i < m_fixed.size(); ++i ) {
					if( m_fixed[i] ) {
						result( Eigen::Index( i ) ) = 0.0 ;
					}
				}
				return result ;
			}
			Matrix get_value_of_second_derivative() const override {
				Matrix result = m_model.get_value_of_second_derivative() ;
				for( std::size_t i = 0; i < m_fixed.size(); ++i ) {
					if( m_fixed[i] ) {
						Eigen::Index const j = Eigen::Index( i ) ;
						result.row( j ).setZero() ;
						result.col( j ).setZero() ;
						result( j, j ) = -1.0 ;
					}
				}
				return result ;
			}
			std::string get_summary() const override { return m_model.get_summary() ; }

			// How many parameters are held.
			int number_fixed() const {
				int result = 0 ;
				for( char f: m_fixed ) {
					result += ( f != 0 ) ;
				}
				return result ;
			}
			std::vector< char > const& fixed() const { return m_fixed ; }

		private:
			LogLikelihood& m_model ;
			std::vector< char > const m_fixed ;
			Point m_point ;
		} ;

		// The parameters a likelihood fits: all but those held.
		inline int number_of_free_parameters( ridar::case_control::LogLikelihood const& likelihood ) {
			int result = int( likelihood.get_parameters().size() ) ;
			if( auto const* held = dynamic_cast< FixedParametersLogLikelihood const* >( &likelihood ) ) {
				result -= held->number_fixed() ;
			}
			return result ;
		}
	}
}

#endif
