#ifndef RUZEREV_SAMPLE_FILTER_NEGATION_HPP
#define RUZEREV_SAMPLE_FILTER_NEGATION_HPP

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <vector>
#include "ruzerev/SampleFilter.hpp"

namespace ruzerev {
	// NOT: passes exactly the samples its clause (which it owns) fails.
	class SampleFilterNegation: public SampleFilter {
	public:
		typedef std::unique_ptr< SampleFilterNegation > UniquePtr ;

		// The clause must not be empty.
		explicit SampleFilterNegation( SampleFilter::UniquePtr filter ) ;

		SampleFilter const& clause() const { return *m_filter ; }
		// "NOT <clause>".
		void summarise( std::ostream& out ) const override ;
		std::vector< ColumnTest > column_tests() const override { return m_filter->column_tests() ; }
		using SampleFilter::test ;
		// A detail row wide enough for the clause's own clauses is handed to
		// it and then every cell v of the row becomes 1 - v; a narrower row
		// gets the negation's own result in its first cell.
		bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;

	private:
		SampleFilter::UniquePtr const m_filter ;
	} ;
}

#endif
