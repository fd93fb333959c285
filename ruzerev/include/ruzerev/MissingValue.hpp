#ifndef RUZEREV_MISSING_VALUE_HPP
#define RUZEREV_MISSING_VALUE_HPP

#include <iosfwd>

namespace ruzerev {
	// The "no value" alternative of a tagged value. All missing values are
	// equal, none orders before another, and each prints as "NA".
	struct MissingValue {} ;

	inline bool operator==( MissingValue const&, MissingValue const& ) { return true ; }
	inline bool operator!=( MissingValue const&, MissingValue const& ) { return false ; }
	inline bool operator<( MissingValue const&, MissingValue const& ) { return false ; }
	inline bool operator>( MissingValue const&, MissingValue const& ) { return false ; }
	inline bool operator<=( MissingValue const&, MissingValue const& ) { return true ; }
	inline bool operator>=( MissingValue const&, MissingValue const& ) { return true ; }

	std::ostream& operator<<( std::ostream& stream, MissingValue const& ) ;
}

#endif
