/*
 * Writes a MissingValue to a stream as the text "NA".
 */
#include <iostream>
#include "ruzerev/MissingValue.hpp"

namespace ruzerev {
	std::ostream& operator<<( std::ostream& stream, MissingValue const& ) {
		return stream << "NA" ;
	}
}
