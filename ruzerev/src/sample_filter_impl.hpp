#ifndef RUZEREV_SAMPLE_FILTER_IMPL_HPP
#define RUZEREV_SAMPLE_FILTER_IMPL_HPP

#include <cstddef>
#include <ostream>
#include <string>
#include <Eigen/Core>
#include "ruzerev/SampleFilter.hpp"

// What the leaf filters share: their one-line text and the cell they write.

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
	}
}

#endif
