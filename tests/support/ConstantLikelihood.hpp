#ifndef TALIVEN_TESTS_SUPPORT_CONSTANT_LIKELIHOOD_HPP
#define TALIVEN_TESTS_SUPPORT_CONSTANT_LIKELIHOOD_HPP

// A stand-in for a fitted model's log-likelihood: its value is set by hand,
// its derivatives are 0, and it has one parameter per column of its design,
// named after the column. It keeps the point and the order of derivatives it
// was last evaluated at, and can count its destruction.

#include <string>
#include <utility>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace testing_support {
	class ConstantLikelihood: public ridar::case_control::LogLikelihood {
	public:
		typedef ridar::case_control::RegressionDesign RegressionDesign ;

		ConstantLikelihood( RegressionDesign::UniquePtr design, double value, int outcomes, int* destroyed = nullptr ):
			m_design( std::move( design ) ),
			m_parameters( Point::Zero( m_design->matrix().cols() ) ),
			m_value( value ),
			m_outcomes( outcomes ),
			m_destroyed( destroyed )
		{}
		~ConstantLikelihood() override {
			if( m_destroyed ) {
				++*m_destroyed ;
			}
		}
		RegressionDesign const& get_design() const override { return *m_design ; }
		std::string get_parameter_name( std::size_t i ) const override { return m_design->get_predictor_name( i ) ; }
		void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& samples ) override {
			m_design->set_predictor_levels( levels, probabilities, samples ) ;
		}
		IntegerMatrix identify_parameters() const override {
			IntegerMatrix result( m_parameters.size(), 2 ) ;
			for( Eigen::Index i = 0; i < m_parameters.size(); ++i ) {
				result( i, 0 ) = 1 ;
				result( i, 1 ) = int( i ) ;
			}
			return result ;
		}
		int number_of_outcomes() const override { return m_outcomes ; }
		void evaluate_at( Point const& point, int derivatives ) override {
			m_parameters = point ;
			m_last_derivatives = derivatives ;
		}
		Point const& get_parameters() const override { return m_parameters ; }
		double get_value_of_function() const override { return m_value ; }
		Vector get_value_of_first_derivative() const override { return Vector::Zero( m_parameters.size() ) ; }
		Matrix get_value_of_second_derivative() const override { return Matrix::Zero( m_parameters.size(), m_parameters.size() ) ; }

		void set_value( double value ) { m_value = value ; }
		// The order of derivatives of the last evaluation (-1 before any).
		int last_derivatives() const { return m_last_derivatives ; }

	private:
		RegressionDesign::UniquePtr m_design ;
		Point m_parameters ;
		double m_value ;
		int const m_outcomes ;
		int* const m_destroyed ;
		int m_last_derivatives = -1 ;
	} ;
}

#endif
