#ifndef RUZEREV_BGEN_COMPRESSION_HPP
#define RUZEREV_BGEN_COMPRESSION_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

// One-shot decompression of BGEN genotype blocks. Both functions fill
// `dest` with exactly `expected_size` bytes or raise bgen::BGenError: a
// stream that is corrupt, cut short, or that produces more or fewer bytes
// than expected is refused.
//
// `expected_size` comes from the file. When it is larger than `dest` can
// already hold, the stream is first decompressed into a small scratch buffer
// to count what it really produces, so a lying size field cannot make us
// allocate more than the compressed bytes actually decode to. In the steady
// state (dest reused across variants) no allocation happens. That first pass
// accepts zstd frames needing a window of up to 128 MiB (zstd's default
// limit), far beyond any genotype block.

namespace ruzerev {
	typedef unsigned char byte_t ;

	void zlib_uncompress( byte_t const* begin, byte_t const* end, std::size_t expected_size, std::vector< byte_t >* dest ) ;

	// The Adler-32 checksum of zlib streams, carried on from `adler` (1 for
	// none yet) over the n bytes at data.
	uint32_t adler32_checksum( uint32_t adler, byte_t const* data, std::size_t n ) ;

	// The first frame must record its decompressed size, and that size must
	// be `expected_size`; a frame without a recorded size is refused.
	void zstd_uncompress( byte_t const* begin, byte_t const* end, std::size_t expected_size, std::vector< byte_t >* dest ) ;
}

#endif
