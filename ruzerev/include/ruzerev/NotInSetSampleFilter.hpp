#ifndef RUZEREV_NOT_IN_SET_SAMPLE_FILTER_HPP
#define RUZEREV_NOT_IN_SET_SAMPLE_FILTER_HPP

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/VariantEntry.hpp"

namespace ruzerev {
	namespace impl {
		// Passes exactly the samples that the in-set filter InSet, on the same
		// column and levels, fails. Its text is "<column> NOT IN (<level>, ...)".
		// The in-set filter's source file makes its instance.
		template< typename InSet >
		class NotInSetSampleFilter: public SampleFilter {
		public:
			explicit NotInSetSampleFilter( std::string const& column_name ): m_filter( column_name ) {}

			void add_level( VariantEntry level ) { m_filter.add_level( std::move( level ) ) ; }
			std::string const& column_name() const { return m_filter.column_name() ; }
			auto const& levels() const { return m_filter.levels() ; }

			void summarise( std::ostream& out ) const override ;
			std::vector< ColumnTest > column_tests() const override { return m_filter.column_tests() ; }
			using SampleFilter::test ;
			bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;

		private:
			InSet m_filter ;
		} ;
	}
}

#endif
