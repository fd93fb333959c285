// The entry point's last resort for the matrix library's errors, whose classes
// derive from no standard exception class: a run that meets one outside the
// classic tests' own handlers ends with an "!! Error" line and status -1
// rather than being terminated.

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "core/parameters.hpp"
#include "core/report_matrix_library_failure.hpp"
#include "test_context_support.hpp"

namespace {
	// Settings whose screen and log write into strings.
	struct MatrixLibraryFailure: public ::testing::Test, public context_testing::Settings {
		// Throws the library's error as the library does and reports it as
		// the entry point does.
		template< typename E >
		int report( E const& error ) {
			try {
				throw error ;
			}
			catch( ... ) {
				return core::report_matrix_library_failure( params(), std::current_exception() ) ;
			}
		}
	} ;
}

TEST_F( MatrixLibraryFailure, RunTimeAndLogicErrorsEndTheRunWithAnErrorLine ) {
	struct Case { std::function< int() > report ; std::string detail ; } ;
	Case const cases[] = {
		{ [this]() { return report( NEWMAT::Runtime_error( "matrix not positive definite" ) ) ; }, "matrix not positive definite" },
		{ [this]() { return report( NEWMAT::Logic_error( "incompatible dimensions" ) ) ; }, "incompatible dimensions" },
		{ [this]() { return report( NEWMAT::Bad_alloc( "out of memory" ) ) ; }, "out of memory" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.detail ) ;
		clear_output() ;
		EXPECT_EQ( c.report(), -1 ) ;
		std::string const written = screen() ;
		// One line, beginning as every error line does, holding the library's
		// own words.
		EXPECT_EQ( written.compare( 0, 27, "!! Error (matrix library): " ), 0 ) << written ;
		EXPECT_NE( written.find( c.detail ), std::string::npos ) << written ;
		EXPECT_EQ( written.find( '\n' ), written.size() - 1 ) << written ;
		EXPECT_EQ( log(), written ) ;
	}
}

TEST_F( MatrixLibraryFailure, OtherFailuresPassOn ) {
	std::exception_ptr const failure = std::make_exception_ptr( 42 ) ;
	try {
		core::report_matrix_library_failure( params(), failure ) ;
		FAIL() ;
	}
	catch( int value ) {
		EXPECT_EQ( value, 42 ) ;
	}
	EXPECT_EQ( screen(), "" ) ;
}
