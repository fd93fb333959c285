#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <libdeflate.h>
#include <zlib.h>
#include <zstd.h>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "ruzerev/Error.hpp"
#include "ruzerev/bgen/compression.hpp"

namespace ruzerev {
	namespace {
		std::size_t const scratch_size = 65536 ;

		std::string wrong_size( char const* method, std::size_t expected_size ) {
			return std::string( "the " ) + method + "-compressed genotype data do not decompress to the "
				+ std::to_string( expected_size ) + " bytes expected" ;
		}

		// What zlib's uncompress() does, with one inflate state per thread that
		// is reset for each block instead of being made and freed each time;
		// the same results and return codes. The stream's two-byte header and
		// its Adler-32 trailer are checked here, as inflate would check them,
		// and the deflate data between them go to a raw inflate: so the
		// checksum is worked out by adler32() below, which is several times
		// faster than zlib's own. Once all the input and all the room for
		// output have been handed over, inflate is told so (Z_FINISH): it
		// then has no need to keep a copy of the last 32 KiB of output as its
		// window, which it otherwise copies after every block. A single call
		// then does all that the repeated calls of uncompress() would, and
		// ends as they would (an unfinished stream gives Z_BUF_ERROR either way).
		int reused_inflate( Bytef* dest, uLongf* dest_size, Bytef const* source, uLong source_size ) {
			struct State {
				z_stream stream = z_stream() ;
				bool ready = false ;
				State() { ready = ( inflateInit2( &stream, -MAX_WBITS ) == Z_OK ) ; }
				~State() { if( ready ) { inflateEnd( &stream ) ; } }
			} ;
			static thread_local State state ;
			if( !state.ready ) {
				return uncompress( dest, dest_size, source, source_size ) ;
			}
			// The header: deflate (method 8) with a window of at most 32 KiB, a
			// correct check value and no preset dictionary. Anything else, a
			// header cut short included, is what inflate calls a data error.
			if(
				source_size < 2
				|| ( ( uInt( source[0] ) << 8 ) | source[1] ) % 31 != 0
				|| ( source[0] & 0x0F ) != Z_DEFLATED
				|| ( source[0] >> 4 ) + 8 > MAX_WBITS
				|| ( source[1] & 0x20 ) != 0
			) {
				return Z_DATA_ERROR ;
			}
			source += 2 ;
			source_size -= 2 ;
			z_stream& stream = state.stream ;
			if( inflateReset( &stream ) != Z_OK ) {
				return Z_STREAM_ERROR ;
			}
			uInt const max = uInt( -1 ) ;
			// An empty destination: inflate into one spare byte, to see whether
			// the stream holds anything.
			Bytef spare[1] ;
			bool const empty = ( *dest_size == 0 ) ;
			uLong left = empty ? 1 : *dest_size ;
			if( empty ) {
				dest = spare ;
			}
			uLong source_left = source_size ;
			stream.next_in = const_cast< Bytef* >( source ) ;
			stream.avail_in = 0 ;
			stream.next_out = dest ;
			stream.avail_out = 0 ;
			int err = Z_OK ;
			do {
				if( stream.avail_out == 0 ) {
					stream.avail_out = left > uLong( max ) ? max : uInt( left ) ;
					left -= stream.avail_out ;
				}
				if( stream.avail_in == 0 ) {
					stream.avail_in = source_left > uLong( max ) ? max : uInt( source_left ) ;
					source_left -= stream.avail_in ;
				}
				err = inflate( &stream, ( left == 0 && source_left == 0 ) ? Z_FINISH : Z_NO_FLUSH ) ;
			} while( err == Z_OK ) ;
			if( err == Z_STREAM_END ) {
				// The trailer: the Adler-32 of all the output, most significant
				// byte first. Cut short, inflate would wait for it in vain.
				uLong const after = stream.avail_in + source_left ;
				if( after < 4 ) {
					err = Z_BUF_ERROR ;
				} else {
					Bytef const* const trailer = stream.next_in ;
					uint32_t const stored = ( uint32_t( trailer[0] ) << 24 ) | ( uint32_t( trailer[1] ) << 16 )
						| ( uint32_t( trailer[2] ) << 8 ) | uint32_t( trailer[3] ) ;
					if( adler32_checksum( 1, dest, std::size_t( stream.total_out ) ) != stored ) {
						err = Z_DATA_ERROR ;
					}
				}
			}
			if( !empty ) {
				*dest_size = stream.total_out ;
			} else if( stream.total_out && err == Z_BUF_ERROR ) {
				left = 1 ;
			}
			return err == Z_STREAM_END ? Z_OK
				: err == Z_NEED_DICT ? Z_DATA_ERROR
				: ( err == Z_BUF_ERROR && left + stream.avail_out ) ? Z_DATA_ERROR
				: err ;
		}

		// Decompresses [begin, end) into a scratch buffer, only to count the
		// bytes produced; stops as soon as the count passes `limit`. Raises
		// BGenError for a corrupt or cut-off stream. zlib's uncompress() stops
		// at the end of the first stream and ignores what follows; so does this.
		std::size_t zlib_count_uncompressed_bytes( byte_t const* begin, byte_t const* end, std::size_t limit ) {
			z_stream stream = z_stream() ;
			if( inflateInit( &stream ) != Z_OK ) {
				throw bgen::BGenError( "zlib could not start decompressing" ) ;
			}
			std::unique_ptr< z_stream, int(*)( z_streamp ) > guard( &stream, &inflateEnd ) ;
			std::vector< byte_t > scratch( scratch_size ) ;
			std::size_t produced = 0 ;
			std::size_t remaining = std::size_t( end - begin ) ;
			stream.next_in = const_cast< byte_t* >( begin ) ;
			for( ;; ) {
				if( stream.avail_in == 0 ) {
					// zlib counts input in 32-bit units; feed it in pieces.
					uInt const piece = uInt( std::min< std::size_t >( remaining, std::numeric_limits< uInt >::max() ) ) ;
					stream.avail_in = piece ;
					remaining -= piece ;
				}
				stream.next_out = scratch.data() ;
				stream.avail_out = uInt( scratch.size() ) ;
				int const result = inflate( &stream, Z_NO_FLUSH ) ;
				produced += scratch.size() - stream.avail_out ;
				if( produced > limit ) {
					return produced ;
				}
				if( result == Z_STREAM_END ) {
					return produced ;
				}
				if( result == Z_BUF_ERROR && stream.avail_in == 0 && remaining == 0 ) {
					// The input ran out before the end of the stream.
					throw bgen::BGenError( "the zlib-compressed genotype data are cut short" ) ;
				}
				if( result != Z_OK && result != Z_BUF_ERROR ) {
					throw bgen::BGenError( "the zlib-compressed genotype data are corrupt" ) ;
				}
			}
		}

		std::size_t zstd_count_uncompressed_bytes( byte_t const* begin, byte_t const* end, std::size_t limit ) {
			std::unique_ptr< ZSTD_DStream, std::size_t(*)( ZSTD_DStream* ) > stream( ZSTD_createDStream(), &ZSTD_freeDStream ) ;
			if( !stream || ZSTD_isError( ZSTD_initDStream( stream.get() ) ) ) {
				throw bgen::BGenError( "zstd could not start decompressing" ) ;
			}
			std::vector< byte_t > scratch( scratch_size ) ;
			ZSTD_inBuffer input = { begin, std::size_t( end - begin ), 0 } ;
			std::size_t produced = 0 ;
			// ZSTD_decompress() reads every frame in the input; so does this.
			for( ;; ) {
				ZSTD_outBuffer output = { scratch.data(), scratch.size(), 0 } ;
				std::size_t const result = ZSTD_decompressStream( stream.get(), &output, &input ) ;
				if( ZSTD_isError( result ) ) {
					throw bgen::BGenError( "the zstd-compressed genotype data are corrupt" ) ;
				}
				produced += output.pos ;
				if( produced > limit ) {
					return produced ;
				}
				if( input.pos == input.size ) {
					if( result == 0 ) {
						// Every frame decoded and flushed.
						return produced ;
					}
					if( output.pos < output.size ) {
						// The decoder wants more input than there is: the frame is cut short.
						throw bgen::BGenError( "the zstd-compressed genotype data are cut short" ) ;
					}
				}
			}
		}
	}

	uint32_t adler32_checksum( uint32_t adler, byte_t const* data, std::size_t n ) {
		uint32_t const base = 65521 ;
		// The most bytes whose sums cannot overflow 32 bits before reduction,
		// taken down to whole 16-byte steps.
		std::size_t const block = 5552 / 16 * 16 ;
		uint64_t s1 = adler & 0xFFFF ;
		uint64_t s2 = adler >> 16 ;
		while( n > 0 ) {
			std::size_t const length = std::min( n, block ) ;
			std::size_t done = 0 ;
#if defined( __SSE2__ )
			if( length >= 16 ) {
				// Per step of 16 bytes b[0..15]: s2 gains 16 s1 + sum( (16 - j) b[j] ),
				// s1 gains sum( b[j] ). The lanes hold partial sums: of the bytes
				// (s1), of s1 before each step (ps) and of the weighted bytes (s2).
				__m128i const zero = _mm_setzero_si128() ;
				__m128i const weights_first = _mm_setr_epi16( 16, 15, 14, 13, 12, 11, 10, 9 ) ;
				__m128i const weights_second = _mm_setr_epi16( 8, 7, 6, 5, 4, 3, 2, 1 ) ;
				__m128i v_s1 = zero, v_ps = zero, v_s2 = zero ;
				std::size_t const steps = length / 16 ;
				for( std::size_t k = 0; k < steps; ++k ) {
					__m128i const bytes = _mm_loadu_si128( reinterpret_cast< __m128i const* >( data + 16 * k ) ) ;
					v_ps = _mm_add_epi32( v_ps, v_s1 ) ;
					v_s1 = _mm_add_epi32( v_s1, _mm_sad_epu8( bytes, zero ) ) ;
					v_s2 = _mm_add_epi32( v_s2, _mm_madd_epi16( _mm_unpacklo_epi8( bytes, zero ), weights_first ) ) ;
					v_s2 = _mm_add_epi32( v_s2, _mm_madd_epi16( _mm_unpackhi_epi8( bytes, zero ), weights_second ) ) ;
				}
				uint32_t lanes_s1[4], lanes_ps[4], lanes_s2[4] ;
				_mm_storeu_si128( reinterpret_cast< __m128i* >( lanes_s1 ), v_s1 ) ;
				_mm_storeu_si128( reinterpret_cast< __m128i* >( lanes_ps ), v_ps ) ;
				_mm_storeu_si128( reinterpret_cast< __m128i* >( lanes_s2 ), v_s2 ) ;
				done = 16 * steps ;
				uint64_t const sum_s1 = uint64_t( lanes_s1[0] ) + lanes_s1[1] + lanes_s1[2] + lanes_s1[3] ;
				uint64_t const sum_ps = uint64_t( lanes_ps[0] ) + lanes_ps[1] + lanes_ps[2] + lanes_ps[3] ;
				uint64_t const sum_s2 = uint64_t( lanes_s2[0] ) + lanes_s2[1] + lanes_s2[2] + lanes_s2[3] ;
				s2 += uint64_t( done ) * s1 + 16 * sum_ps + sum_s2 ;
				s1 += sum_s1 ;
			}
#endif
			for( std::size_t j = done; j < length; ++j ) {
				s1 += data[j] ;
				s2 += s1 ;
			}
			s1 %= base ;
			s2 %= base ;
			data += length ;
			n -= length ;
		}
		return uint32_t( ( s2 << 16 ) | s1 ) ;
	}

	void zlib_uncompress( byte_t const* begin, byte_t const* end, std::size_t expected_size, std::vector< byte_t >* dest ) {
		if( expected_size > dest->capacity() && zlib_count_uncompressed_bytes( begin, end, expected_size ) != expected_size ) {
			throw bgen::BGenError( wrong_size( "zlib", expected_size ) ) ;
		}
		dest->resize( expected_size ) ;
		if( std::size_t( end - begin ) > std::numeric_limits< uLong >::max() || expected_size > std::numeric_limits< uLongf >::max() ) {
			throw bgen::BGenError( "the genotype data block is too large for zlib" ) ;
		}
		// uncompress() takes a non-null destination even when it is to be empty.
		byte_t empty = 0 ;
		byte_t* const out = expected_size ? dest->data() : &empty ;
		// libdeflate inflates a whole block in one call, several times faster
		// than zlib; told the exact size, it succeeds only when the stream is
		// sound (checksum included) and decodes to exactly that many bytes.
		// Any failure is handed to zlib, below, whose verdict and message
		// stand: a sound stream decodes to the same bytes either way.
		static thread_local std::unique_ptr< libdeflate_decompressor, void(*)( libdeflate_decompressor* ) > decompressor(
			libdeflate_alloc_decompressor(), &libdeflate_free_decompressor
		) ;
		if(
			decompressor
			&& libdeflate_zlib_decompress( decompressor.get(), begin, std::size_t( end - begin ), out, expected_size, nullptr ) == LIBDEFLATE_SUCCESS
		) {
			return ;
		}
		uLongf dest_size = uLongf( expected_size ) ;
		int const result = reused_inflate(
			out, &dest_size,
			begin, uLong( end - begin )
		) ;
		if( result != Z_OK ) {
			throw bgen::BGenError(
				result == Z_BUF_ERROR ? wrong_size( "zlib", expected_size ) : std::string( "the zlib-compressed genotype data are corrupt" )
			) ;
		}
		dest->resize( dest_size ) ;
		if( dest_size != expected_size ) {
			throw bgen::BGenError( wrong_size( "zlib", expected_size ) ) ;
		}
	}

	void zstd_uncompress( byte_t const* begin, byte_t const* end, std::size_t expected_size, std::vector< byte_t >* dest ) {
		std::size_t const source_size = std::size_t( end - begin ) ;
		unsigned long long const declared_size = ZSTD_getFrameContentSize( begin, source_size ) ;
		if(
			declared_size == ZSTD_CONTENTSIZE_UNKNOWN
			|| declared_size == ZSTD_CONTENTSIZE_ERROR
			|| declared_size == 0
			|| declared_size != expected_size
		) {
			throw bgen::BGenError(
				( declared_size == ZSTD_CONTENTSIZE_ERROR ) ? "the zstd-compressed genotype data are corrupt"
				: ( declared_size == ZSTD_CONTENTSIZE_UNKNOWN || declared_size == 0 ) ? std::string( "the zstd frame of the genotype data does not declare its size" )
					// Streaming zstd writers leave the size out unless told it in advance.
					+ "; the file was written by a zstd compressor that was not told each block's size: write it again with one that records"
					" the content size in every frame (the one-shot zstd call, or the streaming call with the size pledged first),"
					" or with zlib compression"
				: "the zstd frame of the genotype data declares " + std::to_string( declared_size ) + " bytes where "
					+ std::to_string( expected_size ) + " were expected"
			) ;
		}
		if( expected_size > dest->capacity() && zstd_count_uncompressed_bytes( begin, end, expected_size ) != expected_size ) {
			throw bgen::BGenError( wrong_size( "zstd", expected_size ) ) ;
		}
		dest->resize( expected_size ) ;
		// One decompression context per thread, reused: ZSTD_decompress()
		// would allocate one for every block.
		static thread_local std::unique_ptr< ZSTD_DCtx, std::size_t(*)( ZSTD_DCtx* ) > context( ZSTD_createDCtx(), &ZSTD_freeDCtx ) ;
		if( !context ) {
			throw bgen::BGenError( "zstd decompression could not start" ) ;
		}
		std::size_t const produced = ZSTD_decompressDCtx( context.get(), dest->data(), dest->size(), begin, source_size ) ;
		if( ZSTD_isError( produced ) ) {
			throw bgen::BGenError( "the zstd-compressed genotype data are corrupt" ) ;
		}
		if( produced != declared_size || produced != expected_size ) {
			throw bgen::BGenError( wrong_size( "zstd", expected_size ) ) ;
		}
	}
}
