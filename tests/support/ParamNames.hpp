#ifndef TALIVEN_TESTS_SUPPORT_PARAM_NAMES_HPP
#define TALIVEN_TESTS_SUPPORT_PARAM_NAMES_HPP

// Readable names for the cases of parameterised tests, so that the test
// listing says which case ran instead of showing its bytes.

#include <cctype>
#include <ostream>
#include <string>
#include <gtest/gtest.h>

namespace testing_support {
	// The letters and digits of a description, which is what a test name may hold.
	inline std::string readable_name( std::string const& description ) {
		std::string result ;
		for( char c: description ) {
			if( std::isalnum( static_cast< unsigned char >( c ) ) ) {
				result += c ;
			}
		}
		return result ;
	}

	// For INSTANTIATE_TEST_SUITE_P with cases that have a `name` member.
	struct NameOfCase {
		template< typename Case >
		std::string operator()( ::testing::TestParamInfo< Case > const& info ) const {
			return readable_name( info.param.name ) ;
		}
	} ;
}

#endif
