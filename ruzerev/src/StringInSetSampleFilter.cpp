/*
 * Keeps the samples whose value in one named column is a string from a set of levels. The levels
 * are put in first through add_level(), which refuses anything but strings; test() then looks up
 * one sample's value among them, while summarise() and column_tests() report the same set.
 */
#include <cstddef>
#include <ostream>
#include <string>
#include <variant>
#include <vector>
#include "ruzerev/StringInSetSampleFilter.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_filter_impl.hpp"

namespace ruzerev {
	StringInSetSampleFilter::StringInSetSampleFilter( std::string const& column_name ):
		m_column_name( column_name )
	{}

	void StringInSetSampleFilter::add_level( VariantEntry level ) {
		if( !level.is_string() ) {
			throw BadArgumentError(
				"StringInSetSampleFilter::add_level()",
				"value=\"" + string_utils::to_string( level ) + "\"",
				"values must be strings."
			) ;
		}
		m_levels.insert( level.as< std::string >() ) ;
	}

	void StringInSetSampleFilter::summarise( std::ostream& out ) const {
		impl::summarise_levels( out, m_column_name, " IN (", m_levels ) ;
	}

	std::vector< SampleFilter::ColumnTest > StringInSetSampleFilter::column_tests() const {
		return { ColumnTest{ m_column_name, std::vector< VariantEntry >( m_levels.begin(), m_levels.end() ) } } ;
	}

	bool StringInSetSampleFilter::test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const {
		VariantEntry const value = source.get_entry( sample_i, m_column_name ) ;
		// Null for an entry of any other type, so an integer 5 does not pass on a level "5" and
		// nothing is raised.
		std::string const* text = std::get_if< std::string >( &value.get_value() ) ;
		bool const passed = text && m_levels.count( *text ) > 0 ;
		impl::record_result( detail, 0, passed ) ;
		return passed ;
	}

	template class impl::NotInSetSampleFilter< StringInSetSampleFilter > ;
}
