// Fuzz target for the dosage reader: the input is one dosage file, plain or
// (when it starts with the gzip signature) gzip-compressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	// Returns the number of variants read, or -1 when the file was refused.
	long read_file( std::string const& content ) {
		std::string const file = fuzz::write_file( fuzz::is_gzip( content ) ? "x.dosage.gz" : "x.dosage", content ) ;
		std::size_t variants = 0 ;
		bool const clean = fuzz::reads_cleanly( { file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( file, ruzerev::Chromosome() ) ;
			variants = fuzz::read_every_variant( *source ) ;
		} ) ;
		return clean ? long( variants ) : -1 ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	// With at least one variant the last line is a variant line, which must be
	// refused once it is cut short (a header cut short may still be a header).
	if( read_file( content ) > 0 && !fuzz::is_gzip( content ) ) {
		std::size_t const cut = fuzz::cut_inside_last_line( content ) ;
		if( cut != std::string::npos ) {
			FUZZ_CHECK( read_file( content.substr( 0, cut ) ) < 0 ) ;
		}
	}
	return 0 ;
}
