#include <cmath>
#include <limits>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	NormalisingCrossCohortCovariateValueMapping::NormalisingCrossCohortCovariateValueMapping( std::string const& column_name ):
		ContinuousVariableCrossCohortCovariateValueMapping( column_name ),
		m_mean( std::numeric_limits< double >::quiet_NaN() ),
		m_variance( std::numeric_limits< double >::quiet_NaN() ),
		m_standard_deviation( std::numeric_limits< double >::quiet_NaN() ),
		m_scaled( false ),
		m_exponent( 0 ),
		m_scaled_mean( std::numeric_limits< double >::quiet_NaN() ),
		m_scaled_standard_deviation( std::numeric_limits< double >::quiet_NaN() )
	{}

	void NormalisingCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		ContinuousVariableCrossCohortCovariateValueMapping::add_source( source ) ;
		calculate_mean_and_variance( histogram(), &m_mean, &m_variance ) ;
		// sqrt of a NaN is NaN.
		m_standard_deviation = std::sqrt( m_variance ) ;
		// Two or more distinct values whose variance overflows, or underflows
		// below the normal doubles, would map to 0, infinities or NaN, or lose
		// their precision: they are standardised on their own scale instead.
		m_scaled = histogram().size() > 1
			&& !( std::isfinite( m_variance ) && m_variance >= std::numeric_limits< double >::min() ) ;
		if( m_scaled ) {
			ScaledMoments const scaled = calculate_scaled_moments( histogram() ) ;
			m_exponent = scaled.exponent ;
			m_scaled_mean = scaled.mean ;
			m_scaled_standard_deviation = std::sqrt( scaled.variance ) ;
			// Distinct values stay distinct when divided by a power of two,
			// so this cannot happen; a column that did it is refused rather
			// than mapped to values that are not numbers.
			if( !( m_scaled_standard_deviation > 0.0 && std::isfinite( m_scaled_standard_deviation ) ) ) {
				throw BadArgumentError(
					"ruzerev::NormalisingCrossCohortCovariateValueMapping::add_source()",
					"column_name=\"" + column_name() + "\"",
					"the values of column \"" + column_name() + "\" could not be normalised: their spread could not be computed"
				) ;
			}
		}
	}

	// A single value, or a constant column, has no spread: values are only
	// centred, and the column's value maps to 0.
	CrossCohortCovariateValueMapping::Entry NormalisingCrossCohortCovariateValueMapping::get_mapped_value( Entry const& value ) const {
		double const x = value.as< double >() ;
		if( m_scaled ) {
			return Entry( ( std::ldexp( x, -m_exponent ) - m_scaled_mean ) / m_scaled_standard_deviation ) ;
		}
		if( std::isnan( m_variance ) || m_variance == 0.0 ) {
			return Entry( x - m_mean ) ;
		}
		return Entry( ( x - m_mean ) / m_standard_deviation ) ;
	}

	CrossCohortCovariateValueMapping::Entry NormalisingCrossCohortCovariateValueMapping::get_unmapped_value( Entry const& value ) const {
		double const y = value.as< double >() ;
		if( m_scaled ) {
			return Entry( std::ldexp( y * m_scaled_standard_deviation + m_scaled_mean, m_exponent ) ) ;
		}
		if( std::isnan( m_variance ) || m_variance == 0.0 ) {
			return Entry( y + m_mean ) ;
		}
		return Entry( y * m_standard_deviation + m_mean ) ;
	}

	std::string NormalisingCrossCohortCovariateValueMapping::get_mapping_name() const {
		return "normalised" ;
	}
}
