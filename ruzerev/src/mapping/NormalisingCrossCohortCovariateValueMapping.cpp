#include <cmath>
#include <limits>
#include <string>
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	NormalisingCrossCohortCovariateValueMapping::NormalisingCrossCohortCovariateValueMapping( std::string const& column_name ):
		ContinuousVariableCrossCohortCovariateValueMapping( column_name ),
		m_mean( std::numeric_limits< double >::quiet_NaN() ),
		m_variance( std::numeric_limits< double >::quiet_NaN() ),
		m_standard_deviation( std::numeric_limits< double >::quiet_NaN() )
	{}

	void NormalisingCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		ContinuousVariableCrossCohortCovariateValueMapping::add_source( source ) ;
		calculate_mean_and_variance( histogram(), &m_mean, &m_variance ) ;
		// sqrt of a NaN is NaN.
		m_standard_deviation = std::sqrt( m_variance ) ;
	}

	// A single value has no variance: it is only centred. A variance of 0 is
	// divided by like any other (a constant column has no usable scale).
	CrossCohortCovariateValueMapping::Entry NormalisingCrossCohortCovariateValueMapping::get_mapped_value( Entry const& value ) const {
		double const x = value.as< double >() ;
		if( std::isnan( m_variance ) ) {
			return Entry( x - m_mean ) ;
		}
		return Entry( ( x - m_mean ) / m_standard_deviation ) ;
	}

	CrossCohortCovariateValueMapping::Entry NormalisingCrossCohortCovariateValueMapping::get_unmapped_value( Entry const& value ) const {
		double const y = value.as< double >() ;
		if( std::isnan( m_variance ) ) {
			return Entry( y + m_mean ) ;
		}
		return Entry( y * m_standard_deviation + m_mean ) ;
	}

	std::string NormalisingCrossCohortCovariateValueMapping::get_mapping_name() const {
		return "normalised" ;
	}
}
