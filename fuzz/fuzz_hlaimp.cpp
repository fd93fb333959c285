// Fuzz target for the HLA genotype-probability reader: the input is one file,
// plain or (when it starts with the gzip signature) gzip-compressed.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	// The reader writes its warnings about the header to std::cerr; keep them
	// out of the fuzzer's log (the fuzzer's own reports use stderr directly).
	static bool const quiet = ( std::cerr.rdbuf( nullptr ), true ) ;
	static_cast< void >( quiet ) ;
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	fuzz::read_source_file( content, ".txt", "hlaimp" ) ;
	return 0 ;
}
