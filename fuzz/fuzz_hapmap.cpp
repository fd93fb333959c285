// Fuzz target for the HapMap haplotypes reader: the input is one file, plain
// or (when it starts with the gzip signature) gzip-compressed. Each sample's
// two haplotypes are read as phased calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	fuzz::read_source_file( content, ".txt", "hapmap_haplotypes", ruzerev::Chromosome( "22" ) ) ;
	return 0 ;
}
