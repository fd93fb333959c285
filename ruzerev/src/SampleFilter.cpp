/*
 * Builds a filter from a condition of the form column=value or column!=value, and runs a filter
 * over all samples of a source. The built filter holds a single level, either a missing value or
 * the value's text. Running it calls back with the index of each passing sample, in increasing
 * order, and can record per-clause results in a matrix.
 */
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/SampleFilter.hpp"
#include "ruzerev/VariableInSetSampleFilter.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace {
		// Needs a non-empty value, as front() and back() are undefined on an empty string.
		bool is_enclosed_in( std::string const& value, char quote ) {
			return value.front() == quote && value.back() == quote ;
		}

		bool is_one_of( std::string const& value, std::vector< std::string > const& codes ) {
			for( std::string const& code: codes ) {
				if( value == code ) {
					return true ;
				}
			}
			return false ;
		}

		template< typename Filter >
		SampleFilter::UniquePtr one_level_filter( std::string const& column_name, VariantEntry const& level ) {
			std::unique_ptr< Filter > result( new Filter( column_name ) ) ;
			result->add_level( level ) ;
			return SampleFilter::UniquePtr( result.release() ) ;
		}
	}

	SampleFilter::UniquePtr SampleFilter::create( std::string const& condition, std::vector< std::string > const& missing_values ) {
		std::vector< std::string > pieces = string_utils::split_and_strip( condition, "=", " \t\n" ) ;
		bool negated = false ;
		// Only the "!" itself is taken off: a blank before it stays part of
		// the column name.
		if( !pieces.empty() && !pieces[0].empty() && pieces[0].back() == '!' ) {
			pieces[0].pop_back() ;
			negated = true ;
		}
		// Exactly one "=" is accepted: "a=b=c" splits into three pieces and is refused.
		if( pieces.size() != 2 ) {
			throw BadArgumentError( "ruzerev::SampleFilter::create()", "spec=\"" + condition + "\"" ) ;
		}
		std::string value = pieces[1] ;
		// The length test keeps a lone quote character from counting as both its own opening and
		// closing quote. Quotes go before the missing-value test, so a quoted missing code still
		// means missing.
		if( value.size() > 1 && ( is_enclosed_in( value, '"' ) || is_enclosed_in( value, '\'' ) ) ) {
			value = value.substr( 1, value.size() - 2 ) ;
		}
		VariantEntry const level = is_one_of( value, missing_values ) ? VariantEntry( MissingValue() ) : VariantEntry( value ) ;
		if( negated ) {
			return one_level_filter< VariableNotInSetSampleFilter >( pieces[0], level ) ;
		}
		return one_level_filter< VariableInSetSampleFilter >( pieces[0], level ) ;
	}

	void SampleFilter::test( CohortIndividualSource const& source, SampleCallback callback, DetailMatrix* detail ) const {
		RUZ_CHECK( callback ) ;
		std::size_t const number_of_samples = source.get_number_of_individuals() ;
		// One row per sample and one column per clause. Starting from NaN keeps cells that the
		// filter does not write distinct from real results.
		if( detail ) {
			detail->setConstant(
				static_cast< Eigen::Index >( number_of_samples ),
				static_cast< Eigen::Index >( number_of_clauses() ),
				std::numeric_limits< double >::quiet_NaN()
			) ;
		}
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			bool passed = false ;
			if( detail ) {
				DetailRow row = detail->row( static_cast< Eigen::Index >( i ) ) ;
				passed = test( source, i, &row ) ;
			} else {
				passed = test( source, i, nullptr ) ;
			}
			if( passed ) {
				callback( i ) ;
			}
		}
	}

	std::ostream& operator<<( std::ostream& out, SampleFilter const& filter ) {
		filter.summarise( out ) ;
		return out ;
	}
}
