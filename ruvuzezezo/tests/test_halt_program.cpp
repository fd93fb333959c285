#include <exception>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"

using namespace ruvuzezezo ;

TEST( HaltProgramWithReturnCode, CarriesItsCodeThroughTheStandardBase ) {
	for( int const code: { 0, -1, 3 } ) {
		try {
			throw HaltProgramWithReturnCode( code ) ;
		} catch( std::exception const& e ) {
			EXPECT_STREQ( e.what(), "HaltProgramWithReturnCode" ) ;
			HaltProgramWithReturnCode const* halt = dynamic_cast< HaltProgramWithReturnCode const* >( &e ) ;
			ASSERT_NE( halt, nullptr ) ;
			EXPECT_EQ( halt->return_code(), code ) ;
		}
	}
}
