#ifndef RUZEREV_LEVEL_COUNTING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_LEVEL_COUNTING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Base of the concrete mappings: counts the column's values of every added
	// source into the histogram, and its missing values apart. Sources only
	// add; the same source added twice counts twice.
	struct LevelCountingCrossCohortCovariateValueMapping: public CrossCohortCovariateValueMapping {
	public:
		explicit LevelCountingCrossCohortCovariateValueMapping( std::string const& column_name ) ;

		void add_source( CohortIndividualSource const& source ) override ;
		Histogram const& histogram() const override { return m_histogram ; }
		std::size_t get_number_of_unmapped_values() const override ;
		std::size_t get_number_of_distinct_unmapped_values() const override { return m_histogram.size() ; }
		std::size_t get_number_of_missing_values() const override { return m_number_of_missing_values ; }

	protected:
		std::string const& column_name() const { return m_column_name ; }

		// Counts the named column's value of every sample of the source, as the
		// source gives it (no conversion). A NaN value is refused with a
		// BadArgumentError: it has no place in the histogram's order. Errors of
		// the source pass through; samples counted before stay counted.
		void add_entries_from_source( CohortIndividualSource const& source, std::string const& column_name ) ;

	private:
		// The distinct values, sorted here, with their counts.
		static Histogram count_runs( std::vector< double >* values ) ;
		// Adds the counts of a histogram to this one.
		void merge( Histogram added ) ;

		std::string const m_column_name ;
		Histogram m_histogram ;
		std::uint64_t m_number_of_missing_values ;
	} ;
}

#endif
