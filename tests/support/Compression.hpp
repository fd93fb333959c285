#ifndef TALIVEN_TESTS_SUPPORT_COMPRESSION_HPP
#define TALIVEN_TESTS_SUPPORT_COMPRESSION_HPP

#include <string>
#include <zlib.h>

namespace testing_support {
	// A zlib stream (RFC 1950), as BGEN stores a compressed block.
	std::string zlib_compress( std::string const& content, int level = 6 ) ;
	// A zstd frame.
	std::string zstd_compress( std::string const& content, int level = 3 ) ;
	// A whole gzip file (RFC 1952).
	std::string gzip_compress( std::string const& content, int level = 9 ) ;
	// The decompressed content of a gzip (or bgzip) file; raises
	// std::runtime_error when it cannot be opened or is damaged.
	std::string gunzip_file( std::string const& path ) ;

	// One zlib compressor for many blocks: setting one up per block costs
	// more than compressing a small block. Used where many blocks are written.
	class ZlibCompressor {
	public:
		explicit ZlibCompressor( int level = Z_DEFAULT_COMPRESSION ) ;
		~ZlibCompressor() ;
		ZlibCompressor( ZlibCompressor const& ) = delete ;
		ZlibCompressor& operator=( ZlibCompressor const& ) = delete ;
		// The compressed stream of `content`; the returned text lives until the next call.
		std::string const& compress( std::string const& content ) ;
	private:
		z_stream m_stream ;
		std::string m_buffer ;
	} ;
}

#endif
