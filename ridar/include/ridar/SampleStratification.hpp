#ifndef RIDAR_SAMPLE_STRATIFICATION_HPP
#define RIDAR_SAMPLE_STRATIFICATION_HPP

#include <cstddef>
#include <map>
#include <string>
#include <vector>
#include "ridar/SampleRange.hpp"

namespace ridar {
	// Named strata of samples. Strata are numbered in the order in which they
	// were created; each holds its samples as an ascending list of ranges that
	// neither overlap nor touch. A stratification only grows.
	class SampleStratification {
	public:
		SampleStratification() ;
		SampleStratification( SampleStratification const& other ) ;
		SampleStratification& operator=( SampleStratification const& other ) ;

		// Appends an empty stratum; a name already present is refused with
		// ruzerev::BadArgumentError and nothing changes.
		void add_stratum( std::string const& name ) ;
		// Adds sample i to the named stratum, creating the stratum when the
		// name is new. Adding a sample the stratum holds changes nothing.
		void add_sample( std::string const& name, int i ) ;

		std::size_t number_of_strata() const { return m_strata_names.size() ; }
		SampleRanges const& stratum( std::size_t i ) const ;
		std::string const& stratum_name( std::size_t i ) const ;

	private:
		std::vector< std::string > m_strata_names ;
		std::map< std::string, std::size_t > m_index_by_strata ;
		std::vector< SampleRanges > m_strata_ranges ;
	} ;
}

#endif
