/*
 * Checks that a halt carries its return code and that output has been flushed by the time it is
 * raised. Both overloads of flush_and_halt() run against a tee with two streams, one of which
 * counts its syncs.
 */
#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruvuzezezo/halt_run.hpp"

using namespace ruvuzezezo ;

TEST( HaltProgramWithReturnCode, CarriesItsCodeThroughTheStandardBase ) {
	for( int const code: { 0, -1, 3 } ) {
		try {
			throw HaltProgramWithReturnCode( code ) ;
		} catch( std::exception const& e ) {
			EXPECT_STREQ( e.what(), "HaltProgramWithReturnCode" ) ;
			// Caught as std::exception, so the cast succeeds only if the class derives from it and
			// was not sliced.
			HaltProgramWithReturnCode const* halt = dynamic_cast< HaltProgramWithReturnCode const* >( &e ) ;
			ASSERT_NE( halt, nullptr ) ;
			EXPECT_EQ( halt->return_code(), code ) ;
		}
	}
}

TEST( FlushAndHalt, FlushesTheMessageIntoEveryStreamBeforeHalting ) {
	// A stream buffer that counts its syncs: the message must have been
	// flushed, not merely buffered, when the halt is raised.
	struct CountingBuffer: public std::stringbuf {
		int syncs = 0 ;
		int sync() override { ++syncs ; return std::stringbuf::sync() ; }
	} ;
	for( bool const with_message: { false, true } ) {
		CountingBuffer log_buffer ;
		std::ostream log( &log_buffer ) ;
		std::ostringstream screen ;
		OstreamTee tee ;
		// The tee only points at these streams, so they are declared before it and outlive it.
		tee.add_stream( "log", log ) ;
		tee.add_stream( "screen", screen ) ;
		tee << "before\n" ;
		try {
			if( with_message ) {
				flush_and_halt( tee, "why\n" ) ;
			} else {
				flush_and_halt( tee ) ;
			}
			FAIL() << "returned" ;
		} catch( HaltProgramWithReturnCode const& halt ) {
			EXPECT_EQ( halt.return_code(), -1 ) ;
		}
		std::string const expected = with_message ? "before\nwhy\n" : "before\n" ;
		EXPECT_EQ( log_buffer.str(), expected ) ;
		EXPECT_EQ( screen.str(), expected ) ;
		// The overload with a message delegates to the other, so one flush is expected either way.
		EXPECT_EQ( log_buffer.syncs, 1 ) ;
	}
}
