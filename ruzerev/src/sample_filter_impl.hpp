#ifndef RUZEREV_SAMPLE_FILTER_IMPL_HPP
#define RUZEREV_SAMPLE_FILTER_IMPL_HPP

#include <cstddef>
#include <ostream>
#include <string>
#include <Eigen/Core>
#include "ruzerev/NotInSetSampleFilter.hpp"
#include "ruzerev/SampleFilter.hpp"

// What the leaf filters share: their one-line text, the cell they write and
// the negation of an in-set filter.

namespace ruzerev {
	namespace impl {
		// Levels beyond this many are summarised as ", ...".
		std::size_t const number_of_levels_shown = 5 ;

		// "<column><keyword><level>, <level>, ...)": the first levels in set
		// order, each printed as the stream prints it.
		template< typename Levels >
		void summarise_levels( std::ostream& out, std::string const& column_name, char const* keyword, Levels const& levels ) {
			out << column_name << keyword ;
			std::size_t count = 0 ;
			for( auto const& level: levels ) {
				if( count == number_of_levels_shown ) {
					out << ", ..." ;
					break ;
				}
				out << ( count > 0 ? ", " : "" ) << level ;
				++count ;
			}
			out << ")" ;
		}

		// Writes a clause's result into cell `i` of the detail row, if there
		// is a row with such a cell.
		inline void record_result( SampleFilter::DetailRow* detail, std::size_t i, bool passed ) {
			if( detail && static_cast< Eigen::Index >( i ) < detail->size() ) {
				( *detail )( static_cast< Eigen::Index >( i ) ) = passed ? 1.0 : 0.0 ;
			}
		}

		template< typename InSet >
		void NotInSetSampleFilter< InSet >::summarise( std::ostream& out ) const {
			summarise_levels( out, m_filter.column_name(), " NOT IN (", m_filter.levels() ) ;
		}

		template< typename InSet >
		bool NotInSetSampleFilter< InSet >::test( CohortIndividualSource const& source, std::size_t sample_i, SampleFilter::DetailRow* detail ) const {
			bool const passed = !m_filter.test( source, sample_i, nullptr ) ;
			record_result( detail, 0, passed ) ;
			return passed ;
		}
	}
}

#endif
