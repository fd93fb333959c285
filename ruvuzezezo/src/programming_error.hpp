#ifndef RUVUZEZEZO_PROGRAMMING_ERROR_HPP
#define RUVUZEZEZO_PROGRAMMING_ERROR_HPP

#include <string>
#include "ruzerev/check.hpp"

namespace ruvuzezezo {
	namespace impl {
		// Misuse of the option declarations or accessors by the program's own code:
		// no command line can cause it, so stop at once naming the operation and
		// the option.
		[[noreturn]] inline void option_misuse(
			char const* operation, std::string const& option_name, char const* problem,
			char const* file, int line
		) {
			std::string const message = std::string( operation ) + ": option \"" + option_name + "\" " + problem ;
			ruzerev::check_failed( message.c_str(), file, line ) ;
		}
	}
}

#define RUVUZEZEZO_OPTION_MISUSE( operation, option_name, problem ) \
	::ruvuzezezo::impl::option_misuse( operation, option_name, problem, __FILE__, __LINE__ )

#endif
