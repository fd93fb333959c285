#ifndef CORE_TESTS_NEWML_TEST_SUPPORT_HPP
#define CORE_TESTS_NEWML_TEST_SUPPORT_HPP

#include <string>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"
#include "ruzerev/VariantEntry.hpp"

// Helpers shared by the tests of the likelihood-based test.

namespace newml_test_support {
	using ridar::case_control::LogLikelihood ;
	using ridar::case_control::RegressionDesign ;

	// A design over n samples with the given predictors and covariates (all
	// present, outcome 0).
	inline RegressionDesign::UniquePtr make_design(
		int n,
		std::vector< std::string > const& predictors,
		std::vector< std::string > const& covariates,
		std::vector< int > const& interactions = std::vector< int >()
	) {
		Eigen::Index const C = Eigen::Index( covariates.size() ) ;
		return RegressionDesign::create(
			Eigen::VectorXd::Zero( n ), Eigen::VectorXd::Ones( n ), "y",
			Eigen::MatrixXd::Zero( n, C ), Eigen::MatrixXd::Ones( n, C ), covariates,
			predictors, RegressionDesign::eMeanCentre, interactions
		) ;
	}

	// A likelihood whose value is set by hand, one parameter per design column
	// (named after its column), counting its destruction.
	class FixedLikelihood: public LogLikelihood {
	public:
		FixedLikelihood( RegressionDesign::UniquePtr design, double value, int* destroyed = 0 ):
			m_design( std::move( design ) ),
			m_value( value ),
			m_destroyed( destroyed )
		{
			m_parameters = Point::Zero( m_design->matrix().cols() ) ;
		}
		~FixedLikelihood() override {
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
		int number_of_outcomes() const override { return 2 ; }
		void evaluate_at( Point const& point, int ) override { m_parameters = point ; }
		Point const& get_parameters() const override { return m_parameters ; }
		double get_value_of_function() const override { return m_value ; }
		Vector get_value_of_first_derivative() const override { return Vector::Zero( m_parameters.size() ) ; }
		Matrix get_value_of_second_derivative() const override { return Matrix::Zero( m_parameters.size(), m_parameters.size() ) ; }
		std::string get_summary() const override { return "FixedLikelihood( " + std::to_string( m_value ) + " )" ; }
		void set_value( double value ) { m_value = value ; }
	private:
		RegressionDesign::UniquePtr m_design ;
		Point m_parameters ;
		double m_value ;
		int* m_destroyed ;
	} ;

	inline LogLikelihood::UniquePtr fixed(
		int n,
		std::vector< std::string > const& predictors,
		std::vector< std::string > const& covariates,
		double value = 0.0,
		int* destroyed = 0
	) {
		return LogLikelihood::UniquePtr( new FixedLikelihood( make_design( n, predictors, covariates ), value, destroyed ) ) ;
	}

	// Records the values reported through a result callback, in call order.
	struct Recorder {
		std::vector< std::pair< std::string, ruzerev::VariantEntry > > values ;
		std::function< void( std::string const&, ruzerev::VariantEntry const& ) > callback() {
			return [this]( std::string const& name, ruzerev::VariantEntry const& value ) { values.push_back( std::make_pair( name, value ) ) ; } ;
		}
		std::vector< std::string > names() const {
			std::vector< std::string > result ;
			for( auto const& v: values ) {
				result.push_back( v.first ) ;
			}
			return result ;
		}
		ruzerev::VariantEntry const& operator[]( std::string const& name ) const {
			for( auto const& v: values ) {
				if( v.first == name ) {
					return v.second ;
				}
			}
			static ruzerev::VariantEntry const none ;
			return none ;
		}
	} ;
}

#endif
