// Fuzz target for the GEN reader: the input is one GEN file, plain or (when
// it starts with the gzip signature) gzip-compressed. A file that reads whole
// must be refused once its last line is cut short.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	fuzz::check_cut_short_is_refused(
		std::string( reinterpret_cast< char const* >( data ), size ),
		[]( std::string const& content ) { return fuzz::read_source_file( content, ".gen", "guess", ruzerev::Chromosome( "7" ) ) ; }
	) ;
	return 0 ;
}
