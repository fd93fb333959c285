#include <cstddef>
#include <ostream>
#include <utility>
#include "ruzerev/SampleFilterNegation.hpp"
#include "ruzerev/check.hpp"
#include "sample_filter_impl.hpp"

namespace ruzerev {
	SampleFilterNegation::SampleFilterNegation( SampleFilter::UniquePtr filter ):
		m_filter( std::move( filter ) )
	{
		RUZ_CHECK( m_filter ) ;
	}

	void SampleFilterNegation::summarise( std::ostream& out ) const {
		out << "NOT " ;
		m_filter->summarise( out ) ;
	}

	bool SampleFilterNegation::test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const {
		// The negation counts as one clause, so a row sized for it may be
		// narrower than its clause's own clauses: such a row is not handed on
		// (it would be written past its end) and gets the negation's result,
		// as does any row when the clause has no clauses to record.
		std::size_t const needed = m_filter->number_of_clauses() ;
		bool const wide_enough = detail && needed > 0 && static_cast< std::size_t >( detail->size() ) >= needed ;
		if( wide_enough ) {
			bool const passed = !m_filter->test( source, sample_i, detail ) ;
			for( Eigen::Index i = 0; i < detail->size(); ++i ) {
				( *detail )( i ) = 1.0 - ( *detail )( i ) ;
			}
			return passed ;
		}
		bool const passed = !m_filter->test( source, sample_i, nullptr ) ;
		impl::record_result( detail, 0, passed ) ;
		return passed ;
	}
}
