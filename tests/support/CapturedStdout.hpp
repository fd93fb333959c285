#ifndef TALIVEN_TESTS_SUPPORT_CAPTURED_STDOUT_HPP
#define TALIVEN_TESTS_SUPPORT_CAPTURED_STDOUT_HPP

#include <iostream>
#include <sstream>
#include <string>

// Routes what is written to standard output into a string for the lifetime of
// the object.
struct CapturedStdout {
	CapturedStdout(): m_saved( std::cout.rdbuf( m_buffer.rdbuf() ) ) {}
	CapturedStdout( CapturedStdout const& ) = delete ;
	CapturedStdout& operator=( CapturedStdout const& ) = delete ;
	~CapturedStdout() { std::cout.rdbuf( m_saved ) ; }
	std::string str() const { return m_buffer.str() ; }
private:
	std::ostringstream m_buffer ;
	std::streambuf* m_saved ;
} ;

#endif
