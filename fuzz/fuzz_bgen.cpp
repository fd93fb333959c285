// Fuzz target for the BGEN reader: the input is one BGEN file, of any layout
// and compression.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	bool read_file( std::string const& content ) {
		std::string const file = fuzz::write_file( "x.bgen", content ) ;
		return fuzz::reads_cleanly( { file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( file, ruzerev::Chromosome( "7" ) ) ;
			fuzz::read_every_variant( *source ) ;
		} ) ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	if( read_file( content ) && size > 0 ) {
		// The header states the number of variants and every block its length,
		// so no proper prefix of a file that reads whole can read whole.
		std::size_t const cut = std::hash< std::string >()( content ) % size ;
		FUZZ_CHECK( !read_file( content.substr( 0, cut ) ) ) ;
	}
	return 0 ;
}
