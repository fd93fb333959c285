#ifndef RUVUZEZEZO_HALT_PROGRAM_WITH_RETURN_CODE_HPP
#define RUVUZEZEZO_HALT_PROGRAM_WITH_RETURN_CODE_HPP

#include <exception>

namespace ruvuzezezo {
	// Raised by code that has already told the user why the run must stop;
	// the entry point writes nothing more and ends the process with the code.
	struct HaltProgramWithReturnCode: public std::exception {
		explicit HaltProgramWithReturnCode( int return_code ): m_return_code( return_code ) {}
		~HaltProgramWithReturnCode() throw() override {}
		char const* what() const throw() override { return "HaltProgramWithReturnCode" ; }
		int return_code() const { return m_return_code ; }
	private:
		int m_return_code ;
	} ;
}

#endif
