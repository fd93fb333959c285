/*
 * Compresses strings held in memory into zlib, zstd or gzip form, and reads a gzip file back into
 * a string. The compressing functions size their output for the worst case, compress in one call
 * and then cut the string to the length produced. ZlibCompressor does the same with one stream and
 * one buffer kept between calls. Failures are raised as std::runtime_error.
 */
#include <stdexcept>
#include <string>
#include <zlib.h>
#include <zstd.h>
#include "Compression.hpp"

namespace testing_support {
	std::string zlib_compress( std::string const& content, int level ) {
		// `size` goes in as the capacity of `out` and comes back as the length written, which the
		// resize below relies on.
		uLongf size = compressBound( uLong( content.size() ) ) ;
		std::string out( size, '\0' ) ;
		if( compress2( reinterpret_cast< Bytef* >( &out[0] ), &size, reinterpret_cast< Bytef const* >( content.data() ), uLong( content.size() ), level ) != Z_OK ) {
			throw std::runtime_error( "zlib compression failed" ) ;
		}
		out.resize( size ) ;
		return out ;
	}

	std::string zstd_compress( std::string const& content, int level ) {
		std::string out( ZSTD_compressBound( content.size() ), '\0' ) ;
		std::size_t const size = ZSTD_compress( &out[0], out.size(), content.data(), content.size(), level ) ;
		// The one return value carries either a length or an error code, so it must be tested
		// before it is used as a size.
		if( ZSTD_isError( size ) ) {
			throw std::runtime_error( "zstd compression failed" ) ;
		}
		out.resize( size ) ;
		return out ;
	}

	std::string gzip_compress( std::string const& content, int level ) {
		z_stream stream = z_stream() ;
		// 15 + 16: a gzip wrapper around the deflate stream.
		if( deflateInit2( &stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY ) != Z_OK ) {
			throw std::runtime_error( "gzip compression could not start" ) ;
		}
		std::string out( deflateBound( &stream, uLong( content.size() ) ) + 32, '\0' ) ;
		stream.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( content.data() ) ) ;
		stream.avail_in = uInt( content.size() ) ;
		stream.next_out = reinterpret_cast< Bytef* >( &out[0] ) ;
		stream.avail_out = uInt( out.size() ) ;
		int const code = deflate( &stream, Z_FINISH ) ;
		out.resize( stream.total_out ) ;
		// Released before the result is tested, so that the throw below does not leak the stream's
		// memory.
		deflateEnd( &stream ) ;
		if( code != Z_STREAM_END ) {
			throw std::runtime_error( "gzip compression failed" ) ;
		}
		return out ;
	}

	std::string gunzip_file( std::string const& path ) {
		gzFile file = gzopen( path.c_str(), "rb" ) ;
		if( !file ) {
			throw std::runtime_error( "cannot open " + path ) ;
		}
		std::string result ;
		char buffer[65536] ;
		int n = 0 ;
		while( ( n = gzread( file, buffer, sizeof( buffer ) ) ) > 0 ) {
			result.append( buffer, std::size_t( n ) ) ;
		}
		gzclose( file ) ;
		// gzread gives 0 at the end of the data and -1 on an error; both end the loop, and only
		// the sign tells them apart.
		if( n < 0 ) {
			throw std::runtime_error( "cannot decompress " + path ) ;
		}
		return result ;
	}

	ZlibCompressor::ZlibCompressor( int level ):
		m_stream( z_stream() )
	{
		if( deflateInit( &m_stream, level ) != Z_OK ) {
			throw std::runtime_error( "zlib compression could not start" ) ;
		}
	}

	ZlibCompressor::~ZlibCompressor() {
		deflateEnd( &m_stream ) ;
	}

	std::string const& ZlibCompressor::compress( std::string const& content ) {
		m_buffer.resize( deflateBound( &m_stream, uLong( content.size() ) ) ) ;
		// A finished stream accepts no more input until it is reset; the reset keeps the level and
		// the memory already set up.
		deflateReset( &m_stream ) ;
		m_stream.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( content.data() ) ) ;
		m_stream.avail_in = uInt( content.size() ) ;
		m_stream.next_out = reinterpret_cast< Bytef* >( &m_buffer[0] ) ;
		m_stream.avail_out = uInt( m_buffer.size() ) ;
		if( deflate( &m_stream, Z_FINISH ) != Z_STREAM_END ) {
			throw std::runtime_error( "zlib compression failed" ) ;
		}
		// avail_out counts the unused bytes: a buffer of 100 with 60 left is cut to 40.
		m_buffer.resize( m_buffer.size() - m_stream.avail_out ) ;
		return m_buffer ;
	}
}
