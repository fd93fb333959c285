#ifndef RUZEREV_CROSS_COHORT_BASELINE_REMAPPING_HPP
#define RUZEREV_CROSS_COHORT_BASELINE_REMAPPING_HPP

#include <cstddef>
#include <string>
#include <boost/bimap.hpp>
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Wraps a discrete mapping and renumbers its levels so that the chosen
	// baseline level becomes 1: over a categorical mapping the levels before
	// the baseline move up by one and those after it keep their numbers. Each
	// renumbering writes one line per level ("2:A...") to the standard error
	// stream. Counts and the histogram are the wrapped mapping's.
	struct CrossCohortBaselineRemapping: public CrossCohortCovariateValueMapping {
	public:
		// Raises BadArgumentError if the baseline is not a level of the source
		// (compared as an Entry: the string "1" is not the integer 1).
		static UniquePtr create( UniquePtr source, Entry const& baseline ) ;

		CrossCohortBaselineRemapping( UniquePtr source, Entry const& baseline ) ;

		void add_source( CohortIndividualSource const& source ) override ;
		Histogram const& histogram() const override ;
		std::size_t get_number_of_unmapped_values() const override ;
		std::size_t get_number_of_distinct_unmapped_values() const override ;
		std::size_t get_number_of_distinct_mapped_values() const override ;
		std::size_t get_number_of_missing_values() const override ;
		// Values not in the table raise BadArgumentError.
		Entry get_mapped_value( Entry const& level ) const override ;
		Entry get_unmapped_value( Entry const& value ) const override ;
		// The wrapped summary followed by "; baseline=" and the baseline.
		std::string get_summary( std::string const& prefix ) const override ;

	private:
		void recompute_map() ;

	private:
		typedef boost::bimap< Entry, Entry > Map ;
		UniquePtr m_source ;
		Entry const m_baseline ;
		// (raw level, new value), unique on both sides.
		Map m_map ;
	} ;
}

#endif
