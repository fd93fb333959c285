#ifndef TALIVEN_TESTS_SUPPORT_BYTES_HPP
#define TALIVEN_TESTS_SUPPORT_BYTES_HPP

#include <cstdint>
#include <initializer_list>
#include <string>

namespace testing_support {
	// Builds binary file contents: little-endian integers and length-prefixed
	// strings, appended in order.
	struct Bytes {
		std::string data ;
		Bytes& u8( uint32_t v ) { data.push_back( char( v & 0xFF ) ) ; return *this ; }
		Bytes& u16( uint32_t v ) { return u8( v ).u8( v >> 8 ) ; }
		Bytes& u32( uint32_t v ) { return u16( v & 0xFFFF ).u16( v >> 16 ) ; }
		Bytes& raw( std::string const& s ) { data += s ; return *this ; }
		Bytes& str16( std::string const& s ) { return u16( uint32_t( s.size() ) ).raw( s ) ; }
		Bytes& str32( std::string const& s ) { return u32( uint32_t( s.size() ) ).raw( s ) ; }
		operator std::string const&() const { return data ; }
	} ;

	// The bytes with the given values, e.g. bytes( { 0x6C, 0x1B, 0x01 } ).
	inline std::string bytes( std::initializer_list< int > values ) {
		std::string result ;
		for( int v: values ) {
			result.push_back( char( v ) ) ;
		}
		return result ;
	}
}

#endif
