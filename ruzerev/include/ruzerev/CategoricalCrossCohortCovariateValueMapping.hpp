#ifndef RUZEREV_CATEGORICAL_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_CATEGORICAL_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <cstddef>
#include <string>
#include <vector>
#include "ruzerev/LevelCountingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Numbers the levels of a discrete column 1 ... K in Entry order over all
	// added cohorts (strings in byte order, integers numerically), so every
	// cohort codes a level with the same number. Mapped values are integer
	// entries. Look-ups of a value that is not a level, or of a number outside
	// 1 ... K, raise BadArgumentError.
	struct CategoricalCrossCohortCovariateValueMapping: public LevelCountingCrossCohortCovariateValueMapping {
	public:
		explicit CategoricalCrossCohortCovariateValueMapping( std::string const& column_name ) ;

		void add_source( CohortIndividualSource const& source ) override ;
		std::size_t get_number_of_distinct_mapped_values() const override ;
		// 1 + the number of levels before the given one.
		Entry get_mapped_value( Entry const& level ) const override ;
		// The level numbered by an integer entry (another kind of entry raises
		// the entry's bad-get error).
		Entry get_unmapped_value( Entry const& rank ) const override ;
		// "missing  levels", then the missing count and up to ten levels with
		// their counts.
		std::string get_summary( std::string const& prefix ) const override ;

	private:
		// The histogram's entries in order, so that level numbers are found by
		// binary search and levels by index; rebuilt by add_source().
		std::vector< Histogram::const_iterator > m_levels ;
	} ;
}

#endif
