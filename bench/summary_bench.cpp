// Measures a summary-statistics run against plink2 on the same file: writes a
// BGEN 1.2 file (layout 2, 8 bits per value, zlib blocks) of 10,000 samples by
// 10,000 variants with imputed-looking probabilities and its sample file, then
// runs, alternately,
//   taliven -data FILE SAMPLES -summary_stats_only -hwe -o results.csv
//   plink2 --bgen FILE ref-first --sample SAMPLES --freq --hardy --threads 1 --out peer
// and prints every run's wall-clock time, the medians and the ratio of the
// medians (taliven / plink2). plink2 is looked for on the PATH; without it
// only taliven is timed.
//
//   build/bench/summary_bench [directory [path to taliven [runs [variants [samples]]]]]
//
// (an empty path stands for the taliven built beside the benchmark; 5 runs,
// 10,000 variants and 10,000 samples by default). The files are written once
// into DIRECTORY/summary_bench and reused while their sizes match. It exits
// with status 1 when the median taliven time exceeds the median plink2 time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>
#include "comparison.hpp"
#include "run_quietly.hpp"

namespace {
	// The wall-clock seconds of a run; raises when it fails.
	double run( std::string const& program, std::string const& directory, std::vector< std::string > const& arguments ) {
		return bench::run_quietly( program, directory, arguments ).wall_seconds ;
	}

	struct Writer {
		std::string data ;
		void u8( uint32_t v ) { data.push_back( char( v & 0xFF ) ) ; }
		void u16( uint32_t v ) { u8( v ) ; u8( v >> 8 ) ; }
		void u32( uint32_t v ) { u16( v & 0xFFFF ) ; u16( v >> 16 ) ; }
		void str16( std::string const& s ) { u16( uint32_t( s.size() ) ) ; data += s ; }
		void str32( std::string const& s ) { u32( uint32_t( s.size() ) ) ; data += s ; }
	} ;

	// Imputed-looking probabilities at a random allele frequency: most samples
	// called with certainty, some spread over the three genotypes, one in a
	// hundred missing.
	std::string make_payload( std::size_t N, std::mt19937& rng ) {
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const frequency = 0.01 + 0.49 * uniform( rng ) ;
		Writer w ;
		w.u32( uint32_t( N ) ) ;
		w.u16( 2 ) ;
		w.u8( 2 ) ;
		w.u8( 2 ) ;
		std::vector< bool > missing( N ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			missing[i] = uniform( rng ) < 0.01 ;
			w.u8( missing[i] ? 0x82 : 2 ) ;
		}
		w.u8( 0 ) ; // unphased
		w.u8( 8 ) ; // bits per value
		for( std::size_t i = 0; i < N; ++i ) {
			uint32_t AA = 0, AB = 0 ;
			if( !missing[i] ) {
				int const genotype = ( uniform( rng ) < frequency ) + ( uniform( rng ) < frequency ) ;
				if( uniform( rng ) < 0.8 ) {
					AA = genotype == 0 ? 255 : 0 ;
					AB = genotype == 1 ? 255 : 0 ;
				} else {
					AA = uint32_t( uniform( rng ) * 255 ) ;
					AB = uint32_t( uniform( rng ) * ( 255 - AA ) ) ;
				}
			}
			w.u8( AA ) ;
			w.u8( AB ) ;
		}
		return w.data ;
	}

	void write_bgen( std::string const& filename, std::size_t N, std::size_t M ) {
		Writer header ;
		Writer samples ;
		samples.u32( 0 ) ;
		samples.u32( uint32_t( N ) ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			samples.str16( "s" + std::to_string( i + 1 ) ) ;
		}
		uint32_t const sample_block_length = uint32_t( samples.data.size() ) ;
		samples.data[0] = char( sample_block_length & 0xFF ) ;
		samples.data[1] = char( ( sample_block_length >> 8 ) & 0xFF ) ;
		samples.data[2] = char( ( sample_block_length >> 16 ) & 0xFF ) ;
		samples.data[3] = char( ( sample_block_length >> 24 ) & 0xFF ) ;
		header.u32( 20 + sample_block_length ) ;
		header.u32( 20 ) ;
		header.u32( uint32_t( M ) ) ;
		header.u32( uint32_t( N ) ) ;
		header.data += "bgen" ;
		header.u32( 1 | ( 2 << 2 ) | 0x80000000u ) ; // zlib, layout 2, sample identifiers
		std::ofstream out( filename, std::ios::binary ) ;
		out << header.data << samples.data ;
		std::mt19937 rng( 1 ) ;
		// One compressor for every block: setting one up per block costs more
		// than compressing it.
		z_stream stream = z_stream() ;
		deflateInit( &stream, Z_DEFAULT_COMPRESSION ) ;
		std::string compressed ;
		for( std::size_t v = 0; v < M; ++v ) {
			Writer block ;
			block.str16( "SNP" + std::to_string( v + 1 ) ) ;
			block.str16( "rs" + std::to_string( v + 1 ) ) ;
			block.str16( "01" ) ;
			block.u32( uint32_t( 1000 + 10 * v ) ) ;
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
		if( !out.flush() ) {
			throw std::runtime_error( "cannot write " + filename ) ;
		}
	}

	void write_samples( std::string const& filename, std::size_t N ) {
		std::ofstream out( filename ) ;
		out << "ID_1 ID_2 missing\n0 0 0\n" ;
		for( std::size_t i = 0; i < N; ++i ) {
			out << "s" << i + 1 << " s" << i + 1 << " 0\n" ;
		}
	}


	double median( std::vector< double > values ) {
		std::sort( values.begin(), values.end() ) ;
		std::size_t const n = values.size() ;
		return ( n % 2 ) ? values[ n / 2 ] : 0.5 * ( values[ n / 2 - 1 ] + values[ n / 2 ] ) ;
	}
}

int main( int argc, char** argv ) {
	auto const [ directory, program, runs, M, N, peer, data, samples ] = bench::prepare_comparison(
		argc, argv, "summary_bench", "plink2",
		[]( std::string const& path, std::size_t N, std::size_t M ) { write_bgen( path, N, M ) ; }
	) ;
	write_samples( directory + "/" + samples, N ) ;

	std::vector< std::string > const ours = { "-data", data, samples, "-summary_stats_only", "-hwe", "-o", "results.csv" } ;
	std::vector< std::string > const theirs = {
		"--bgen", data, "ref-first", "--sample", samples, "--freq", "--hardy", "--threads", "1", "--out", "peer"
	} ;
	std::vector< double > our_times, peer_times ;
	// One run of each first, not counted (file cache), then alternately.
	run( program, directory, ours ) ;
	if( !peer.empty() ) {
		run( peer, directory, theirs ) ;
	}
	for( int r = 0; r < runs; ++r ) {
		our_times.push_back( run( program, directory, ours ) ) ;
		std::printf( "run %d: taliven %.3f s", r + 1, our_times.back() ) ;
		if( !peer.empty() ) {
			peer_times.push_back( run( peer, directory, theirs ) ) ;
			std::printf( ", plink2 %.3f s (ratio %.2f)", peer_times.back(), our_times.back() / peer_times.back() ) ;
		}
		std::printf( "\n" ) ;
		std::fflush( stdout ) ;
	}

	double const ours_median = median( our_times ) ;
	std::printf( "\n%zu samples x %zu variants, BGEN 1.2, 8 bits, zlib; median wall-clock time of %d runs\n", N, M, runs ) ;
	std::printf( "taliven -summary_stats_only -hwe:          %.3f s\n", ours_median ) ;
	if( peer.empty() ) {
		std::printf( "plink2 not found on the PATH: no comparison\n" ) ;
		return 0 ;
	}
	double const peer_median = median( peer_times ) ;
	std::printf( "plink2 --freq --hardy --threads 1:         %.3f s\n", peer_median ) ;
	std::printf( "ratio taliven / plink2:                    %.2f (at most 1)\n", ours_median / peer_median ) ;
	return ours_median <= peer_median ? 0 : 1 ;
}
