// Fuzz target for the dosage reader: the input is one dosage file, plain or
// (when it starts with the gzip signature) gzip-compressed. With at least one
// variant the last line is a variant line, which must be refused once it is
// cut short (a header cut short may still be a header).
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	fuzz::check_cut_short_is_refused(
		std::string( reinterpret_cast< char const* >( data ), size ),
		[]( std::string const& content ) { return fuzz::read_source_file( content, ".dosage" ) ; }
	) ;
	return 0 ;
}
