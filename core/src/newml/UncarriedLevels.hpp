#ifndef CORE_NEWML_UNCARRIED_LEVELS_HPP
#define CORE_NEWML_UNCARRIED_LEVELS_HPP

#include <cstddef>

namespace core {
	namespace impl {
		// Which indicator columns of a discrete covariate a fit leaves out,
		// given the number of its samples at the reference (every indicator
		// 0) and count( k ), the number at column k's level: each level that
		// none of them carries, and where none is at the reference, the
		// first level carried, which takes its place (the indicators of the
		// levels carried would otherwise add up to the baseline). Calls
		// leave_out( k, carried ) for each column left out, `carried` true
		// for that first level. Returns whether some level, the reference
		// included, is carried by none of the samples.
		template< typename Count, typename LeaveOut >
		bool leave_out_uncarried_levels( int at_reference, std::size_t columns, Count&& count, LeaveOut&& leave_out ) {
			bool referenced = at_reference > 0 ;
			bool found = !referenced ;
			for( std::size_t k = 0; k < columns; ++k ) {
				if( count( k ) == 0 ) {
					leave_out( k, false ) ;
					found = true ;
				} else if( !referenced ) {
					leave_out( k, true ) ;
					referenced = true ;
				}
			}
			return found ;
		}
	}
}

#endif
