// Fuzz target for the GEN reader: the input is one GEN file, plain or (when
// it starts with the gzip signature) gzip-compressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	bool read_file( std::string const& content ) {
		std::string const file = fuzz::write_file( fuzz::is_gzip( content ) ? "x.gen.gz" : "x.gen", content ) ;
		return fuzz::reads_cleanly( { file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( file, ruzerev::Chromosome( "7" ) ) ;
			fuzz::read_every_variant( *source ) ;
		} ) ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	if( read_file( content ) && !fuzz::is_gzip( content ) ) {
		// A file that reads whole must be refused once its last line is cut short.
		std::size_t const cut = fuzz::cut_inside_last_line( content ) ;
		if( cut != std::string::npos ) {
			FUZZ_CHECK( !read_file( content.substr( 0, cut ) ) ) ;
		}
	}
	return 0 ;
}
