/*
 * Narrows a computation to the samples that are both in its own set and included by the caller,
 * then passes the genotypes, ploidy and that intersection to compute(), keeping the intersection
 * from one call to the next.
 */
#include <string>
#include "core/PerSampleSetComputation.hpp"
#include "ruzerev/check.hpp"

namespace core {
	PerSampleSetComputation::PerSampleSetComputation( std::string const& kind, std::string const& name, SampleRanges const& samples ):
		m_kind( kind ),
		m_name( name ),
		m_samples( samples ),
		m_in_count( 0 ),
		m_in_valid( false )
	{}

	std::string PerSampleSetComputation::get_summary( std::string const& prefix ) const {
		return prefix + m_kind + "( " + m_name + " )" ;
	}

	void PerSampleSetComputation::operator()(
		ruzerev::VariantIdentifyingData const&,
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		RUZ_CHECK( ploidy.size() == genotypes.rows() ) ;
		// Rebuilt only when the included samples differ from the last call's; m_in_valid forces it
		// on the first call, before m_included has been set.
		if( !m_in_valid || included_samples != m_included ) {
			m_in = ridar::impl::intersect_ranges( m_samples, included_samples ) ;
			m_in_count = ridar::impl::count_range( m_in ) ;
			m_in_samples.clear() ;
			for( ridar::SampleRange const& range: m_in ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					m_in_samples.push_back( i ) ;
				}
			}
			m_included = included_samples ;
			m_in_valid = true ;
		}
		compute( genotypes, ploidy, m_in, m_in_count, callback ) ;
	}
}
