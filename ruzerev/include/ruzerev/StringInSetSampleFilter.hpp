#ifndef RUZEREV_STRING_IN_SET_SAMPLE_FILTER_HPP
#define RUZEREV_STRING_IN_SET_SAMPLE_FILTER_HPP

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ruzerev/NotInSetSampleFilter.hpp"
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/VariantEntry.hpp"

namespace ruzerev {
	// Passes the samples whose value in the column is text equal (byte for
	// byte) to one of the levels; a missing value or a number never passes.
	// Used for lists of sample identifiers.
	class StringInSetSampleFilter: public SampleFilter {
	public:
		typedef std::unique_ptr< StringInSetSampleFilter > UniquePtr ;

		explicit StringInSetSampleFilter( std::string const& column_name ) ;

		// Adds a text level; any other kind of value raises BadArgumentError.
		void add_level( VariantEntry level ) ;
		std::string const& column_name() const { return m_column_name ; }
		std::set< std::string > const& levels() const { return m_levels ; }

		// "<column> IN (<level>, ...)", at most five levels shown.
		void summarise( std::ostream& out ) const override ;
		// The column with its levels, in set order.
		std::vector< ColumnTest > column_tests() const override ;
		using SampleFilter::test ;
		bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;

	private:
		std::string const m_column_name ;
		std::set< std::string > m_levels ;
	} ;

	// Passes exactly the samples that the string-set filter on the same column
	// and levels fails, so missing values and numbers pass.
	class StringNotInSetSampleFilter: public impl::NotInSetSampleFilter< StringInSetSampleFilter > {
	public:
		typedef std::unique_ptr< StringNotInSetSampleFilter > UniquePtr ;

		using NotInSetSampleFilter::NotInSetSampleFilter ;
	} ;

	extern template class impl::NotInSetSampleFilter< StringInSetSampleFilter > ;
}

#endif
