// Fuzz target for the phased-haplotype reader (-filetype shapeit_haplotypes):
// the input is one file, plain or (when it starts with the gzip signature)
// gzip-compressed. A plain input is read a second time gzip-compressed, and
// the two reads must end alike: that also takes the rewind that opens a
// compressed file anew.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <zlib.h>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	std::string gzip( std::string const& content ) {
		z_stream stream = z_stream() ;
		// 15 + 16: a gzip wrapper around the deflate stream.
		FUZZ_CHECK( deflateInit2( &stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY ) == Z_OK ) ;
		std::string out( deflateBound( &stream, uLong( content.size() ) ) + 32, '\0' ) ;
		stream.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( content.data() ) ) ;
		stream.avail_in = uInt( content.size() ) ;
		stream.next_out = reinterpret_cast< Bytef* >( &out[0] ) ;
		stream.avail_out = uInt( out.size() ) ;
		FUZZ_CHECK( deflate( &stream, Z_FINISH ) == Z_STREAM_END ) ;
		out.resize( stream.total_out ) ;
		deflateEnd( &stream ) ;
		return out ;
	}

	// Returns the number of variants read, or -1 when the file was refused.
	long read_file( std::string const& name, std::string const& content ) {
		std::string const file = fuzz::write_file( name, content ) ;
		std::size_t variants = 0 ;
		bool const clean = fuzz::reads_cleanly( { file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create(
				file, ruzerev::Chromosome( "7" ), std::nullopt, "shapeit_haplotypes"
			) ;
			variants = fuzz::read_every_variant( *source ) ;
		} ) ;
		return clean ? long( variants ) : -1 ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	if( fuzz::is_gzip( content ) ) {
		read_file( "x.haps.gz", content ) ;
	} else {
		long const plain = read_file( "x.haps", content ) ;
		FUZZ_CHECK( read_file( "x.haps.gz", gzip( content ) ) == plain ) ;
	}
	return 0 ;
}
