/*
 * Wraps another mapping and renumbers its levels so that a chosen baseline gets 1 and the others
 * follow in their existing order. Counts, histogram and the body of the summary come straight from
 * the wrapped source; only the two value lookups use the two-way map kept here. That map is
 * derived from the source's levels, so it is built at construction and rebuilt after each added
 * source.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include "ruzerev/CrossCohortBaselineRemapping.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	CrossCohortCovariateValueMapping::UniquePtr CrossCohortBaselineRemapping::create( UniquePtr source, Entry const& baseline ) {
		return UniquePtr( new CrossCohortBaselineRemapping( std::move( source ), baseline ) ) ;
	}

	// Takes ownership of the source, which must already have the baseline among its levels:
	// recompute_map() throws otherwise, so a mapping with no values yet cannot be wrapped.
	CrossCohortBaselineRemapping::CrossCohortBaselineRemapping( UniquePtr source, Entry const& baseline ):
		m_source( std::move( source ) ),
		m_baseline( baseline )
	{
		RUZ_CHECK( m_source.get() != 0 ) ;
		recompute_map() ;
	}

	void CrossCohortBaselineRemapping::add_source( CohortIndividualSource const& source ) {
		m_source->add_source( source ) ;
		recompute_map() ;
	}

	CrossCohortCovariateValueMapping::Histogram const& CrossCohortBaselineRemapping::histogram() const {
		return m_source->histogram() ;
	}

	std::size_t CrossCohortBaselineRemapping::get_number_of_unmapped_values() const {
		return m_source->get_number_of_unmapped_values() ;
	}

	std::size_t CrossCohortBaselineRemapping::get_number_of_distinct_unmapped_values() const {
		return m_source->get_number_of_distinct_unmapped_values() ;
	}

	std::size_t CrossCohortBaselineRemapping::get_number_of_distinct_mapped_values() const {
		// Renumbering is one to one, so the source's count holds here too.
		return m_source->get_number_of_distinct_mapped_values() ;
	}

	std::size_t CrossCohortBaselineRemapping::get_number_of_missing_values() const {
		return m_source->get_number_of_missing_values() ;
	}

	CrossCohortCovariateValueMapping::Entry CrossCohortBaselineRemapping::get_mapped_value( Entry const& level ) const {
		Map::left_const_iterator const where = m_map.left.find( level ) ;
		// Equality, not just equivalence: a NaN argument is equivalent to anything.
		if( where == m_map.left.end() || !( where->first == level ) ) {
			throw BadArgumentError(
				"ruzerev::CrossCohortBaselineRemapping::get_mapped_value()",
				"level=\"" + string_utils::to_string( level ) + "\"",
				"Value is not a level of the remapped column."
			) ;
		}
		return where->second ;
	}

	CrossCohortCovariateValueMapping::Entry CrossCohortBaselineRemapping::get_unmapped_value( Entry const& value ) const {
		// The right-hand view is keyed by the new number and holds the level, so first and second
		// swap roles compared with get_mapped_value().
		Map::right_const_iterator const where = m_map.right.find( value ) ;
		if( where == m_map.right.end() || !( where->first == value ) ) {
			throw BadArgumentError(
				"ruzerev::CrossCohortBaselineRemapping::get_unmapped_value()",
				"value=\"" + string_utils::to_string( value ) + "\"",
				"Value is not a level number of the remapped column."
			) ;
		}
		return where->second ;
	}

	std::string CrossCohortBaselineRemapping::get_summary( std::string const& prefix ) const {
		return m_source->get_summary( prefix ) + "; baseline=" + string_utils::to_string( m_baseline ) ;
	}

	void CrossCohortBaselineRemapping::recompute_map() {
		// Old pairs have to go first, because they would block new ones: with baseline C, B has
		// number 2 until A is added, after which A needs 2 and B needs 3.
		m_map.clear() ;
		Histogram const& levels = m_source->histogram() ;
		Histogram::const_iterator const where = std::lower_bound(
			levels.begin(), levels.end(), m_baseline,
			[]( Histogram::value_type const& level, Entry const& value ) { return level.first < value ; }
		) ;
		if( where == levels.end() || !( where->first == m_baseline ) ) {
			throw BadArgumentError(
				"ruzerev::CrossCohortBaselineRemapping::recompute_map()",
				"m_baseline=\"" + string_utils::to_string( m_baseline ) + "\"",
				"Baseline level is not found in the source."
			) ;
		}
		typedef Map::value_type Pair ;
		m_map.insert( Pair( m_baseline, Entry( 1 ) ) ) ;
		// Pairs whose level or new value is already present are not inserted.
		for( std::size_t k = 1; k <= m_source->get_number_of_distinct_mapped_values(); ++k ) {
			// Relies on the source numbering its levels from 1 without gaps, in the order given by
			// <; otherwise the shift below could produce clashing numbers.
			Entry const level = m_source->get_unmapped_value( Entry( std::int64_t( k ) ) ) ;
			if( level == m_baseline ) {
				std::cerr << "1:" << level << "..." << std::endl ;
			} else if( level < m_baseline ) {
				// Levels below the baseline move up by one to free number 1, and those above keep
				// theirs: with A, B, C and baseline B, B gets 1, A gets 2 and C stays 3.
				m_map.insert( Pair( level, Entry( std::int64_t( k + 1 ) ) ) ) ;
				std::cerr << ( k + 1 ) << ":" << level << "..." << std::endl ;
			} else {
				std::cerr << k << ":" << level << "..." << std::endl ;
				m_map.insert( Pair( level, Entry( std::int64_t( k ) ) ) ) ;
			}
		}
	}
}
