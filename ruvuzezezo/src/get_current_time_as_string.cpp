#include <ctime>
#include <string>
#include "ruvuzezezo/get_current_time_as_string.hpp"

namespace ruvuzezezo {
	std::string get_current_time_as_string() {
		std::time_t const now = std::time( nullptr ) ;
		std::tm local ;
		// The re-entrant form: no shared static buffer behind the result.
		if( localtime_r( &now, &local ) == nullptr ) {
			return std::string() ;
		}
		char buffer[80] ;
		std::size_t const length = std::strftime( buffer, sizeof( buffer ), "%Y-%m-%d %H:%M:%S", &local ) ;
		return std::string( buffer, length ) ;
	}
}
