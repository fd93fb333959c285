#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/LevelCountingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	LevelCountingCrossCohortCovariateValueMapping::LevelCountingCrossCohortCovariateValueMapping( std::string const& column_name ):
		m_column_name( column_name ),
		m_number_of_missing_values( 0 )
	{}

	void LevelCountingCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		add_entries_from_source( source, m_column_name ) ;
	}

	std::size_t LevelCountingCrossCohortCovariateValueMapping::get_number_of_unmapped_values() const {
		std::uint64_t result = 0 ;
		for( Histogram::value_type const& level: m_histogram ) {
			result += level.second ;
		}
		return result ;
	}

	void LevelCountingCrossCohortCovariateValueMapping::add_entries_from_source(
		CohortIndividualSource const& source,
		std::string const& column_name
	) {
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			Entry const entry = source.get_entry( i, column_name ) ;
			if( entry.is_missing() ) {
				++m_number_of_missing_values ;
				continue ;
			}
			// NaN compares neither below nor above anything, so as a key it
			// would be counted under whichever level a search meets first.
			if( entry.is_double() && std::isnan( entry.as< double >() ) ) {
				throw BadArgumentError(
					"ruzerev::LevelCountingCrossCohortCovariateValueMapping::add_entries_from_source()",
					"source=\"" + source.get_source_spec() + "\", column_name=\"" + column_name + "\"",
					"sample " + std::to_string( i + 1 ) + " has the value NaN, which is not a usable value"
					" (write a missing value with a missing-value code instead)"
				) ;
			}
			++m_histogram[ entry ] ;
		}
	}
}
