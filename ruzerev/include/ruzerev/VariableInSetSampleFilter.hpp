#ifndef RUZEREV_VARIABLE_IN_SET_SAMPLE_FILTER_HPP
#define RUZEREV_VARIABLE_IN_SET_SAMPLE_FILTER_HPP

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
	// Passes the samples whose value in the column equals one of the levels.
	// Levels and values are compared as tagged values, with every integer
	// taken as the double of the same value. A text level that reads as a
	// number is also kept as that number, so the level "1" matches the text
	// 1, the integer 1 and the double 1.0, and the level "01" matches the
	// text 01 and the numbers, but not the text 1.
	class VariableInSetSampleFilter: public SampleFilter {
	public:
		typedef std::unique_ptr< VariableInSetSampleFilter > UniquePtr ;

		explicit VariableInSetSampleFilter( std::string const& column_name ) ;

		// Adds a text, number or missing level; a chromosome, a position or
		// a NaN raises BadArgumentError.
		void add_level( VariantEntry level ) ;
		std::string const& column_name() const { return m_column_name ; }
		// Missing first, then texts, then numbers.
		std::set< VariantEntry > const& levels() const { return m_levels ; }

		// "<column> IN (<level>, ...)", at most five levels shown.
		void summarise( std::ostream& out ) const override ;
		// The column with its levels, in set order.
		std::vector< ColumnTest > column_tests() const override ;
		using SampleFilter::test ;
		bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;

	private:
		std::string const m_column_name ;
		std::set< VariantEntry > m_levels ;
	} ;

	// Passes exactly the samples that the variable-set filter on the same
	// column and levels fails.
	class VariableNotInSetSampleFilter: public impl::NotInSetSampleFilter< VariableInSetSampleFilter > {
	public:
		typedef std::unique_ptr< VariableNotInSetSampleFilter > UniquePtr ;

		using NotInSetSampleFilter::NotInSetSampleFilter ;
	} ;

	extern template class impl::NotInSetSampleFilter< VariableInSetSampleFilter > ;
}

#endif
