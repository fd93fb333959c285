#ifndef RUZEREV_SAMPLE_FILTERING_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_SAMPLE_FILTERING_COHORT_INDIVIDUAL_SOURCE_HPP

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ruzerev/CompositeCohortIndividualSource.hpp"

namespace ruzerev {
	// Shows another sample source with some of its samples removed. The kept
	// samples keep their order and are numbered from 0 without gaps, exactly
	// as the genotype source's sample filter numbers them when given the same
	// indices, so that sample i is the same sample in both. Its text is
	// "sample-filtered:" and the wrapped source's text.
	struct SampleFilteringCohortIndividualSource: public CompositeCohortIndividualSource {
	public:
		typedef std::unique_ptr< SampleFilteringCohortIndividualSource > UniquePtr ;

		// Takes over the source (which must not be empty). Indices to remove
		// that are not below its number of samples have no effect.
		static UniquePtr create( ConstUniquePtr source, std::set< std::size_t > const& indices_of_samples_to_remove ) ;
		// The source's sample indices, ascending, less those to remove.
		static std::vector< std::size_t > get_indices_of_samples_to_include(
			CohortIndividualSource const& source,
			std::set< std::size_t > const& indices_of_samples_to_remove
		) ;

	public:
		std::size_t get_number_of_individuals() const override ;
		// The wrapped source's columns, unchanged.
		ColumnSpec get_column_spec() const override ;
		bool check_for_column( std::string const& column_name ) const override ;
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override ;
		Entry get_entry( std::size_t sample_i, std::size_t column_i ) const override ;
		bool get_text( std::size_t sample_i, std::size_t column_i, std::string_view* text ) const override ;

	private:
		// Sample i of this source is sample m_indices_of_samples_to_include[i]
		// of the wrapped one; strictly ascending.
		std::vector< std::size_t > const m_indices_of_samples_to_include ;

		SampleFilteringCohortIndividualSource( ConstUniquePtr source, std::set< std::size_t > const& indices_of_samples_to_remove ) ;
		std::size_t wrapped_index( std::size_t sample_i ) const ;
	} ;
}

#endif
