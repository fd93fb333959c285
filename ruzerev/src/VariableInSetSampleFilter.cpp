#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>
#include "ruzerev/VariableInSetSampleFilter.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_filter_impl.hpp"

namespace ruzerev {
	namespace {
		// Integers compare as the doubles of the same value.
		VariantEntry as_comparable( VariantEntry const& value ) {
			if( value.is_int() ) {
				return VariantEntry( value.as< double >() ) ;
			}
			return value ;
		}

		bool is_nan( VariantEntry const& value ) {
			return value.is_double() && std::isnan( value.as< double >() ) ;
		}
	}

	VariableInSetSampleFilter::VariableInSetSampleFilter( std::string const& column_name ):
		m_column_name( column_name )
	{}

	void VariableInSetSampleFilter::add_level( VariantEntry level ) {
		level = as_comparable( level ) ;
		if( !( level.is_missing() || level.is_string() || level.is_double() ) ) {
			throw BadArgumentError(
				"VariableInSetSampleFilter::add_level()",
				"value=\"" + string_utils::to_string( level ) + "\"",
				"values must be strings or numbers."
			) ;
		}
		// NaN equals nothing and orders against nothing: in the set it would
		// break the ordering that the look-ups rely on.
		if( is_nan( level ) ) {
			throw BadArgumentError(
				"VariableInSetSampleFilter::add_level()",
				"value=\"" + string_utils::to_string( level ) + "\"",
				"values must not be NaN."
			) ;
		}
		m_levels.insert( level ) ;
		if( level.is_string() ) {
			try {
				double const number = string_utils::to_repr< double >( level.as< std::string >() ) ;
				// Text reading as NaN stays text only, for the reason above.
				if( !std::isnan( number ) ) {
					m_levels.insert( VariantEntry( number ) ) ;
				}
			}
			catch( string_utils::StringConversionError const& ) {
				// Not a number: the text alone is the level.
			}
		}
	}

	void VariableInSetSampleFilter::summarise( std::ostream& out ) const {
		impl::summarise_levels( out, m_column_name, " IN (", m_levels ) ;
	}

	std::vector< SampleFilter::ColumnTest > VariableInSetSampleFilter::column_tests() const {
		return { ColumnTest{ m_column_name, std::vector< VariantEntry >( m_levels.begin(), m_levels.end() ) } } ;
	}

	bool VariableInSetSampleFilter::test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const {
		VariantEntry const value = as_comparable( source.get_entry( sample_i, m_column_name ) ) ;
		// The set finds a level that orders neither before nor after the
		// value; only an equal one counts (a NaN value matches no level).
		auto const where = m_levels.find( value ) ;
		bool const passed = where != m_levels.end() && *where == value ;
		impl::record_result( detail, 0, passed ) ;
		return passed ;
	}

	template class impl::NotInSetSampleFilter< VariableInSetSampleFilter > ;
}
