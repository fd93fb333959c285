#ifndef TALIVEN_BENCH_BGEN_WRITER_HPP
#define TALIVEN_BENCH_BGEN_WRITER_HPP

// Writes the benchmarks' BGEN files: layout 2, zlib blocks, 8 bits per value,
// N diploid samples by M variants "SNP<v>" / "rs<v>" on chromosome "01" at
// positions 1000 + v, with imputed-looking probabilities drawn from a fixed
// seed.

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <zlib.h>

namespace bench {
	struct Writer {
		std::string data ;
		void u8( uint32_t v ) { data.push_back( char( v & 0xFF ) ) ; }
		void u16( uint32_t v ) { u8( v ) ; u8( v >> 8 ) ; }
		void u32( uint32_t v ) { u16( v & 0xFFFF ) ; u16( v >> 16 ) ; }
		void str16( std::string const& s ) { u16( uint32_t( s.size() ) ) ; data += s ; }
		void str32( std::string const& s ) { u32( uint32_t( s.size() ) ) ; data += s ; }
	} ;

	// Imputed-looking probabilities: most samples called with certainty, the
	// rest spread over the three genotypes.
	inline std::string make_payload( std::size_t N, std::mt19937& rng ) {
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const frequency = 0.05 + 0.45 * uniform( rng ) ;
		Writer w ;
		w.u32( uint32_t( N ) ) ;
		w.u16( 2 ) ;
		w.u8( 2 ) ;
		w.u8( 2 ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			w.u8( 2 ) ;
		}
		w.u8( 0 ) ; // unphased
		w.u8( 8 ) ; // bits per value
		for( std::size_t i = 0; i < N; ++i ) {
			int const genotype = ( uniform( rng ) < frequency ) + ( uniform( rng ) < frequency ) ;
			uint32_t AA = 0, AB = 0 ;
			if( uniform( rng ) < 0.8 ) {
				AA = genotype == 0 ? 255 : 0 ;
				AB = genotype == 1 ? 255 : 0 ;
			} else {
				AA = uint32_t( uniform( rng ) * 255 ) ;
				AB = uint32_t( uniform( rng ) * ( 255 - AA ) ) ;
			}
			w.u8( AA ) ;
			w.u8( AB ) ;
		}
		return w.data ;
	}

	inline void write_file( std::string const& filename, std::size_t N, std::size_t M ) {
		Writer w ;
		w.u32( 20 ) ; // offset: the header alone
		w.u32( 20 ) ;
		w.u32( uint32_t( M ) ) ;
		w.u32( uint32_t( N ) ) ;
		w.data += "bgen" ;
		w.u32( 1 | ( 2 << 2 ) ) ; // zlib, layout 2
		std::ofstream out( filename, std::ios::binary ) ;
		out << w.data ;
		std::mt19937 rng( 1 ) ;
		std::string compressed ;
		// One compressor for every block: setting one up per block costs more
		// than compressing it.
		z_stream stream = z_stream() ;
		deflateInit( &stream, Z_DEFAULT_COMPRESSION ) ;
		for( std::size_t v = 0; v < M; ++v ) {
			Writer block ;
			block.str16( "SNP" + std::to_string( v ) ) ;
			block.str16( "rs" + std::to_string( v ) ) ;
			block.str16( "01" ) ;
			block.u32( uint32_t( 1000 + v ) ) ;
			block.u16( 2 ) ;
			block.str32( "A" ) ;
			block.str32( "G" ) ;
			std::string const payload = make_payload( N, rng ) ;
			compressed.resize( deflateBound( &stream, uLong( payload.size() ) ) ) ;
			deflateReset( &stream ) ;
			stream.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( payload.data() ) ) ;
			stream.avail_in = uInt( payload.size() ) ;
			stream.next_out = reinterpret_cast< Bytef* >( &compressed[0] ) ;
			stream.avail_out = uInt( compressed.size() ) ;
			deflate( &stream, Z_FINISH ) ;
			std::size_t const size = compressed.size() - stream.avail_out ;
			block.u32( uint32_t( size + 4 ) ) ;
			block.u32( uint32_t( payload.size() ) ) ;
			block.data.append( compressed.data(), size ) ;
			out << block.data ;
		}
		deflateEnd( &stream ) ;
	}
}

#endif
