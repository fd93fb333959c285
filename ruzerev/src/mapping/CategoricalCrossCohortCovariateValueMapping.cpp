/*
 * Numbers the distinct values of a column from 1 upwards in sorted order and translates between
 * value and number. The base class counts the values into a sorted histogram; add_source() then
 * indexes that histogram in m_levels, which both lookups use, while the summary reads the
 * histogram directly. A value's number depends on the sources added so far.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include "ruzerev/CategoricalCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	CategoricalCrossCohortCovariateValueMapping::CategoricalCrossCohortCovariateValueMapping( std::string const& column_name ):
		LevelCountingCrossCohortCovariateValueMapping( column_name )
	{}

	void CategoricalCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		LevelCountingCrossCohortCovariateValueMapping::add_source( source ) ;
		Histogram const& levels = histogram() ;
		// m_levels holds iterators into the base's histogram, and merging a further source can
		// replace that vector, so all of them are taken afresh. Ranks may shift as well: with
		// levels A and C, adding B moves C from 2 to 3.
		m_levels.clear() ;
		m_levels.reserve( levels.size() ) ;
		for( Histogram::const_iterator i = levels.begin(); i != levels.end(); ++i ) {
			m_levels.push_back( i ) ;
		}
	}

	std::size_t CategoricalCrossCohortCovariateValueMapping::get_number_of_distinct_mapped_values() const {
		return get_number_of_distinct_unmapped_values() ;
	}

	CrossCohortCovariateValueMapping::Entry CategoricalCrossCohortCovariateValueMapping::get_mapped_value( Entry const& level ) const {
		std::vector< Histogram::const_iterator >::const_iterator const where = std::lower_bound(
			m_levels.begin(), m_levels.end(), level,
			[]( Histogram::const_iterator const& left, Entry const& right ) { return left->first < right ; }
		) ;
		// Equality, not just "not below": a NaN argument is neither.
		if( where == m_levels.end() || !( ( *where )->first == level ) ) {
			throw BadArgumentError(
				"ruzerev::CategoricalCrossCohortCovariateValueMapping::get_mapped_value()",
				"level=\"" + string_utils::to_string( level ) + "\"",
				"Value is not a level of column \"" + column_name() + "\"."
			) ;
		}
		// Ranks start at 1: among A, B and C, the level B is found at offset 1 and gives 2.
		return Entry( std::int64_t( where - m_levels.begin() ) + 1 ) ;
	}

	CrossCohortCovariateValueMapping::Entry CategoricalCrossCohortCovariateValueMapping::get_unmapped_value( Entry const& rank ) const {
		int const r = rank.as< int >() ;
		// Rank 0 has to be refused here, since r - 1 below would index before the first level.
		if( r < 1 || std::size_t( r ) > m_levels.size() ) {
			throw BadArgumentError(
				"ruzerev::CategoricalCrossCohortCovariateValueMapping::get_unmapped_value()",
				"rank=" + std::to_string( r ),
				"Column \"" + column_name() + "\" has levels 1 to " + std::to_string( m_levels.size() ) + "."
			) ;
		}
		return m_levels[ r - 1 ]->first ;
	}

	std::string CategoricalCrossCohortCovariateValueMapping::get_summary( std::string const& prefix ) const {
		std::size_t const max_levels_shown = 10 ;
		std::ostringstream out ;
		out.imbue( std::locale::classic() ) ;
		// The header line carries no prefix, so placing it is left to the caller; only the second
		// line is prefixed.
		out << "missing  levels\n" ;
		out << prefix << std::setw( 8 ) << std::setfill( ' ' ) << std::left << get_number_of_missing_values() ;
		// Stays in force for the levels: a double level shows 5 decimals.
		out << std::fixed << std::setprecision( 5 ) ;
		Histogram const& levels = histogram() ;
		std::size_t shown = 0 ;
		for( Histogram::const_iterator i = levels.begin(); i != levels.end() && shown < max_levels_shown; ++i, ++shown ) {
			out << " " << i->first << "(" << i->second << ")" ;
		}
		if( levels.size() > max_levels_shown ) {
			// With 13 levels, ten are listed and this adds "... (+ 3 other levels)".
			out << "... (+ " << ( levels.size() - max_levels_shown ) << " other levels)" ;
		}
		return out.str() ;
	}
}
