// Fuzz target for the phased-haplotype reader (-filetype shapeit_haplotypes):
// the input is one file, plain or (when it starts with the gzip signature)
// gzip-compressed. A plain input is read a second time gzip-compressed, and
// the two reads must end alike: that also takes the rewind that opens a
// compressed file anew.
#include <cstddef>
#include <cstdint>
#include <string>
#include "Compression.hpp"
#include "FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	auto const read = []( std::string const& input ) {
		return fuzz::read_source_file( input, ".haps", "shapeit_haplotypes", ruzerev::Chromosome( "7" ) ) ;
	} ;
	long const outcome = read( content ) ;
	if( !fuzz::is_gzip( content ) ) {
		FUZZ_CHECK( read( testing_support::gzip_compress( content, 1 ) ) == outcome ) ;
	}
	return 0 ;
}
