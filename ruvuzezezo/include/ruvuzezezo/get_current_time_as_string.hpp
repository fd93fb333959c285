#ifndef RUVUZEZEZO_GET_CURRENT_TIME_AS_STRING_HPP
#define RUVUZEZEZO_GET_CURRENT_TIME_AS_STRING_HPP

#include <string>

namespace ruvuzezezo {
	// The current local time as "YYYY-MM-DD HH:MM:SS".
	std::string get_current_time_as_string() ;
}

#endif
