/*
 * Shows a source of sample information with some samples left out and the rest renumbered without
 * gaps. The list of kept indices is worked out once, at construction, and each lookup by sample
 * goes through it to the wrapped source. Columns are passed through unchanged.
 */
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/SampleFilteringCohortIndividualSource.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	SampleFilteringCohortIndividualSource::UniquePtr SampleFilteringCohortIndividualSource::create(
		ConstUniquePtr source,
		std::set< std::size_t > const& indices_of_samples_to_remove
	) {
		return UniquePtr( new SampleFilteringCohortIndividualSource( std::move( source ), indices_of_samples_to_remove ) ) ;
	}

	// The result is in increasing order, so kept samples stay in their original order. Removing 1
	// and 3 from five samples gives 0, 2, 4; an index beyond the last sample has no effect.
	std::vector< std::size_t > SampleFilteringCohortIndividualSource::get_indices_of_samples_to_include(
		CohortIndividualSource const& source,
		std::set< std::size_t > const& indices_of_samples_to_remove
	) {
		std::size_t const number_of_samples = source.get_number_of_individuals() ;
		std::vector< std::size_t > result ;
		result.reserve( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			if( indices_of_samples_to_remove.count( i ) == 0 ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}

	// The kept indices are computed from m_source, because the source parameter has already been
	// moved into the base class by then.
	SampleFilteringCohortIndividualSource::SampleFilteringCohortIndividualSource(
		ConstUniquePtr source,
		std::set< std::size_t > const& indices_of_samples_to_remove
	):
		CompositeCohortIndividualSource( std::move( source ), "sample-filtered:" ),
		m_indices_of_samples_to_include( get_indices_of_samples_to_include( *m_source, indices_of_samples_to_remove ) )
	{}

	// Turns an index among the kept samples into the wrapped source's index: with 0, 2, 4 kept,
	// sample 1 becomes 2. An index past the kept samples fails the check.
	std::size_t SampleFilteringCohortIndividualSource::wrapped_index( std::size_t sample_i ) const {
		RUZ_CHECK( sample_i < m_indices_of_samples_to_include.size() ) ;
		return m_indices_of_samples_to_include[ sample_i ] ;
	}

	std::size_t SampleFilteringCohortIndividualSource::get_number_of_individuals() const {
		return m_indices_of_samples_to_include.size() ;
	}

	CohortIndividualSource::ColumnSpec SampleFilteringCohortIndividualSource::get_column_spec() const {
		return m_source->get_column_spec() ;
	}

	bool SampleFilteringCohortIndividualSource::check_for_column( std::string const& column_name ) const {
		return m_source->check_for_column( column_name ) ;
	}

	CohortIndividualSource::Entry SampleFilteringCohortIndividualSource::get_entry( std::size_t sample_i, std::string const& column_name ) const {
		return m_source->get_entry( wrapped_index( sample_i ), column_name ) ;
	}

	CohortIndividualSource::Entry SampleFilteringCohortIndividualSource::get_entry( std::size_t sample_i, std::size_t column_i ) const {
		return m_source->get_entry( wrapped_index( sample_i ), column_i ) ;
	}

	bool SampleFilteringCohortIndividualSource::get_text( std::size_t sample_i, std::size_t column_i, std::string_view* text ) const {
		return m_source->get_text( wrapped_index( sample_i ), column_i, text ) ;
	}
}
