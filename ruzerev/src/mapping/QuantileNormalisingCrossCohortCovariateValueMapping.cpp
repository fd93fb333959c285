/*
 * Replaces each distinct value of a continuous column by a standard normal quantile chosen from
 * its rank, and can turn such a quantile back into the value. Adding a source updates the base
 * class and then rebuilds two look-up tables from its histogram, one for each direction. The two
 * look-ups read those tables and do no arithmetic of their own, so a number absent from the table
 * is refused with BadArgumentError rather than interpolated.
 */
#include <cstddef>
#include <map>
#include <string>
#include <boost/math/distributions/normal.hpp>
#include "ruzerev/Error.hpp"
#include "ruzerev/QuantileNormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace {
		// Exact look-up; the equality test also keeps a NaN argument (which no
		// key equals) from being answered by the first key.
		std::map< double, double >::const_iterator find_exactly( std::map< double, double > const& map, double const key ) {
			std::map< double, double >::const_iterator const where = map.find( key ) ;
			if( where != map.end() && where->first == key ) {
				return where ;
			}
			return map.end() ;
		}
	}

	QuantileNormalisingCrossCohortCovariateValueMapping::QuantileNormalisingCrossCohortCovariateValueMapping( std::string const& column_name ):
		ContinuousVariableCrossCohortCovariateValueMapping( column_name ),
		m_reference_distribution( 0.0, 1.0 )
	{}

	void QuantileNormalisingCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		// The base class goes first: the histogram and the count of unmapped values used by the
		// analysis are read from it afterwards.
		ContinuousVariableCrossCohortCovariateValueMapping::add_source( source ) ;
		analyse_values( histogram() ) ;
	}

	void QuantileNormalisingCrossCohortCovariateValueMapping::analyse_values( Histogram const& histogram ) {
		std::size_t const N = get_number_of_unmapped_values() ;
		std::map< double, double > forward_map ;
		std::map< double, double > reverse_map ;
		std::size_t p = 0 ;
		// Ranks follow the histogram's iteration order. With N = 3, a first level seen once gets
		// the quantile of 1/4, about -0.674; a second seen twice gets the mean of the quantiles of
		// 2/4 and 3/4, about 0.337.
		for( Histogram::value_type const& level: histogram ) {
			std::size_t const count = level.second ;
			RUZ_CHECK( p + count <= N ) ;
			// Tied values take ranks p + 1 ... p + count and share the mean of
			// their quantiles. The probabilities rank / (N + 1) lie strictly
			// inside (0, 1), so every quantile is finite.
			double sum = 0.0 ;
			for( std::size_t rank = p + 1; rank <= p + count; ++rank ) {
				sum += boost::math::quantile( m_reference_distribution, double( rank ) / double( N + 1 ) ) ;
			}
			double const mapped = sum / count ;
			double const raw = level.first.as< double >() ;
			forward_map[ raw ] = mapped ;
			reverse_map[ mapped ] = raw ;
			p += count ;
		}
		// Two levels that convert to the same double, or two that share a mapped value, would
		// overwrite each other and make a table smaller; the sizes must agree for the mapping to
		// be reversible.
		RUZ_CHECK( forward_map.size() == histogram.size() ) ;
		RUZ_CHECK( reverse_map.size() == forward_map.size() ) ;
		// The members change after the checks, and are replaced whole, so no entry of an earlier
		// analysis survives.
		m_forward_map.swap( forward_map ) ;
		m_reverse_map.swap( reverse_map ) ;
	}

	CrossCohortCovariateValueMapping::Entry QuantileNormalisingCrossCohortCovariateValueMapping::get_mapped_value( Entry const& value ) const {
		std::map< double, double >::const_iterator const where = find_exactly( m_forward_map, value.as< double >() ) ;
		if( where == m_forward_map.end() ) {
			throw BadArgumentError(
				"ruzerev::QuantileNormalisingCrossCohortCovariateValueMapping::get_mapped_value()",
				"value=\"" + string_utils::to_string( value ) + "\"",
				"Value is not among the values of column \"" + column_name() + "\"."
			) ;
		}
		return Entry( where->second ) ;
	}

	CrossCohortCovariateValueMapping::Entry QuantileNormalisingCrossCohortCovariateValueMapping::get_unmapped_value( Entry const& value ) const {
		// The key must equal the stored double exactly: a mapped value that was rounded, for
		// instance by printing it and reading it back, may not be found.
		std::map< double, double >::const_iterator const where = find_exactly( m_reverse_map, value.as< double >() ) ;
		if( where == m_reverse_map.end() ) {
			throw BadArgumentError(
				"ruzerev::QuantileNormalisingCrossCohortCovariateValueMapping::get_unmapped_value()",
				"value=\"" + string_utils::to_string( value ) + "\"",
				"Value is not among the normalised values of column \"" + column_name() + "\"."
			) ;
		}
		return Entry( where->second ) ;
	}

	std::string QuantileNormalisingCrossCohortCovariateValueMapping::get_mapping_name() const {
		return "quantile normalised" ;
	}
}
