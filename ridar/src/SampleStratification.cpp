/*
 * Groups sample numbers into named strata, which are numbered from 0 in the order they are added.
 * The index map takes a name to its position, and that position is used in both the vector of
 * names and the vector of ranges, so all three must grow together. Samples go in by name and
 * strata are read back by position.
 */
#include <string>
#include "ridar/SampleStratification.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	SampleStratification::SampleStratification() {}

	SampleStratification::SampleStratification( SampleStratification const& other ):
		m_strata_names( other.m_strata_names ),
		m_index_by_strata( other.m_index_by_strata ),
		m_strata_ranges( other.m_strata_ranges )
	{}

	SampleStratification& SampleStratification::operator=( SampleStratification const& other ) {
		if( this != &other ) {
			m_strata_names = other.m_strata_names ;
			m_index_by_strata = other.m_index_by_strata ;
			m_strata_ranges = other.m_strata_ranges ;
		}
		return *this ;
	}

	void SampleStratification::add_stratum( std::string const& name ) {
		if( m_index_by_strata.find( name ) != m_index_by_strata.end() ) {
			throw ruzerev::BadArgumentError(
				"core::SampleStratification::add_stratum()",
				"name=\"" + name + "\" (already in index)",
				""
			) ;
		}
		m_strata_names.push_back( name ) ;
		m_strata_ranges.push_back( SampleRanges() ) ;
		// Taken after the push_back: the first stratum gets 1 - 1 = 0.
		m_index_by_strata[ name ] = m_strata_names.size() - 1 ;
	}

	void SampleStratification::add_sample( std::string const& name, int i ) {
		SampleRange const range( i, i + 1 ) ;
		std::map< std::string, std::size_t >::const_iterator where = m_index_by_strata.find( name ) ;
		if( where == m_index_by_strata.end() ) {
			add_stratum( name ) ;
			where = m_index_by_strata.find( name ) ;
		}
		SampleRanges& ranges = m_strata_ranges[ where->second ] ;
		// The union joins ranges that touch and absorbs repeats: adding 5 to [3, 5) gives [3, 6),
		// and adding 4 leaves it as it was.
		ranges = impl::union_ranges( ranges, range ) ;
	}

	SampleRanges const& SampleStratification::stratum( std::size_t i ) const {
		RUZ_CHECK( i < m_strata_names.size() ) ;
		return m_strata_ranges[ i ] ;
	}

	std::string const& SampleStratification::stratum_name( std::size_t i ) const {
		RUZ_CHECK( i < m_strata_names.size() ) ;
		return m_strata_names[ i ] ;
	}
}
