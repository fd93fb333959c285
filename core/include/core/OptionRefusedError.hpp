#ifndef CORE_OPTION_REFUSED_ERROR_HPP
#define CORE_OPTION_REFUSED_ERROR_HPP

#include <string>
#include "ruzerev/Error.hpp"

namespace core {
	// A command-line option that the run's samples refuse once they are read
	// (-interaction naming a covariate the run left out, say). A
	// BadArgumentError like any other refusal of an argument, but its message
	// is the user's: the option, ": " and the message, with no function
	// (which get_function() still gives).
	struct OptionRefusedError: public ruzerev::BadArgumentError {
		OptionRefusedError( std::string const& function, std::string const& option, std::string const& message ):
			ruzerev::BadArgumentError( function, option, message )
		{}
		~OptionRefusedError() throw() override {}
		std::string format_message() const override {
			return get_arguments() + ": " + get_message() ;
		}
	} ;
}

#endif
