#ifndef RUZEREV_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/CohortIndividualSource.hpp"

// A value mapping turns the raw values of one sample column (a phenotype or a
// covariate) into the values the association models use, the same way for
// every cohort. It is given each cohort's sample source in turn and then asked
// for mapped values, levels and a printable summary.

namespace ruzerev {
	struct CrossCohortCovariateValueMapping {
	public:
		typedef std::unique_ptr< CrossCohortCovariateValueMapping > UniquePtr ;
		typedef CohortIndividualSource::Entry Entry ;
		// Non-missing raw values with the number of samples holding each, in
		// Entry order (missing < string < integer < double), each value once.
		// Every count is at least 1. A sorted array rather than a tree: a
		// continuous column of many samples has about as many values as
		// samples, and a tree node costs twice an element here.
		typedef std::vector< std::pair< Entry, std::uint32_t > > Histogram ;

	public:
		virtual ~CrossCohortCovariateValueMapping() {}

		// Adds one more cohort's values of the column.
		virtual void add_source( CohortIndividualSource const& source ) = 0 ;
		virtual Histogram const& histogram() const = 0 ;
		// Number of non-missing values (the sum of the histogram's counts).
		virtual std::size_t get_number_of_unmapped_values() const = 0 ;
		virtual std::size_t get_number_of_distinct_unmapped_values() const = 0 ;
		// For a discrete column, its number of levels.
		virtual std::size_t get_number_of_distinct_mapped_values() const = 0 ;
		virtual std::size_t get_number_of_missing_values() const = 0 ;
		// Mapped value of a non-missing raw value that an added source held.
		virtual Entry get_mapped_value( Entry const& value ) const = 0 ;
		// Raw value behind a value that get_mapped_value() can return.
		virtual Entry get_unmapped_value( Entry const& value ) const = 0 ;
		// Multi-line text; every line after the first begins with the prefix and
		// there is no final line end.
		virtual std::string get_summary( std::string const& prefix ) const = 0 ;
	} ;
}

#endif
