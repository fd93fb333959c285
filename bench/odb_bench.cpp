// Measures how the time of a results-database run grows with the number of
// variants: writes BGEN files (layout 2, zlib) of 50 samples by 5,000,
// 10,000, 20,000 and 40,000 variants, and on each runs
//   taliven -data FILE SAMPLES -summary_stats_only -odb results.sqlite
// into a new database, the same again into that database (a second analysis,
// which finds every variant stored already), and the run with -o results.csv
// instead; best wall-clock time of several of each. It prints the times, the
// ratio of -odb to -o and the growth of the -odb time from one size to the
// next. Finding a variant's row must not get slower as the database fills
// (beyond the depth of an index), so doubling the variants should about
// double the -odb time.
//
//   build/bench/odb_bench [directory [path to taliven [repeats]]]
//
// (an empty path stands for the taliven built beside the benchmark; 5
// repeats by default). It exits with status 1 when 40,000 variants take more
// than 5 times as long as 10,000, or more than 10 times as long as the -o run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#ifndef TALIVEN_EXECUTABLE
#define TALIVEN_EXECUTABLE "taliven"
#endif

namespace {
	std::size_t const number_of_samples = 50 ;

	struct Writer {
		std::string data ;
		void u8( uint32_t v ) { data.push_back( char( v & 0xFF ) ) ; }
		void u16( uint32_t v ) { u8( v ) ; u8( v >> 8 ) ; }
		void u32( uint32_t v ) { u16( v & 0xFFFF ) ; u16( v >> 16 ) ; }
		void str16( std::string const& s ) { u16( uint32_t( s.size() ) ) ; data += s ; }
		void str32( std::string const& s ) { u32( uint32_t( s.size() ) ) ; data += s ; }
	} ;

	// Hard calls drawn at a random allele frequency, 8 bits per value.
	std::string make_payload( std::mt19937& rng ) {
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const frequency = 0.05 + 0.45 * uniform( rng ) ;
		Writer w ;
		w.u32( uint32_t( number_of_samples ) ) ;
		w.u16( 2 ) ;
		w.u8( 2 ) ;
		w.u8( 2 ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			w.u8( 2 ) ;
		}
		w.u8( 0 ) ; // unphased
		w.u8( 8 ) ; // bits per value
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			int const genotype = ( uniform( rng ) < frequency ) + ( uniform( rng ) < frequency ) ;
			w.u8( genotype == 0 ? 255 : 0 ) ;
			w.u8( genotype == 1 ? 255 : 0 ) ;
		}
		return w.data ;
	}

	// Variants on two chromosomes, so that the lookup sees more than one
	// chromosome name.
	void write_bgen( std::string const& filename, std::size_t number_of_variants ) {
		Writer header ;
		header.u32( 20 ) ; // offset: the header alone
		header.u32( 20 ) ;
		header.u32( uint32_t( number_of_variants ) ) ;
		header.u32( uint32_t( number_of_samples ) ) ;
		header.data += "bgen" ;
		header.u32( 1 | ( 2 << 2 ) ) ; // zlib, layout 2
		std::ofstream out( filename, std::ios::binary ) ;
		out << header.data ;
		std::mt19937 rng( 1 ) ;
		char const* const alleles[] = { "A", "C", "G", "T" } ;
		// One compressor for every block: setting one up per block costs far
		// more than compressing it.
		z_stream stream = z_stream() ;
		deflateInit( &stream, Z_DEFAULT_COMPRESSION ) ;
		std::string compressed ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			bool const second_half = v >= number_of_variants / 2 ;
			Writer block ;
			block.str16( "SNP" + std::to_string( v ) ) ;
			block.str16( "rs" + std::to_string( v ) ) ;
			block.str16( second_half ? "02" : "01" ) ;
			block.u32( uint32_t( 10000 + 100 * v ) ) ;
			block.u16( 2 ) ;
			block.str32( alleles[ v % 4 ] ) ;
			block.str32( alleles[ ( v + 1 ) % 4 ] ) ;
			std::string const payload = make_payload( rng ) ;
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

	void write_samples( std::string const& filename ) {
		std::ofstream out( filename ) ;
		out << "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			out << "s" << i + 1 << " s" << i + 1 << " 0 " << ( i % 2 ) << "\n" ;
		}
	}

	// Runs the program in `directory` with its output thrown away; returns
	// the wall-clock seconds it took. Raises when it does not end with status 0.
	double run( std::string const& program, std::string const& directory, std::vector< std::string > arguments ) {
		std::vector< char* > argv ;
		std::string program_copy = program ;
		argv.push_back( &program_copy[0] ) ;
		for( std::string& argument: arguments ) {
			argv.push_back( &argument[0] ) ;
		}
		argv.push_back( nullptr ) ;
		auto const start = std::chrono::steady_clock::now() ;
		pid_t const pid = ::fork() ;
		if( pid < 0 ) {
			throw std::runtime_error( "fork failed" ) ;
		}
		if( pid == 0 ) {
			int const null = ::open( "/dev/null", O_RDWR ) ;
			if( null < 0 || ::chdir( directory.c_str() ) != 0 ) {
				::_exit( 127 ) ;
			}
			::dup2( null, 0 ) ;
			::dup2( null, 1 ) ;
			::dup2( null, 2 ) ;
			::execvp( argv[0], argv.data() ) ;
			::_exit( 127 ) ;
		}
		int status = 0 ;
		if( ::waitpid( pid, &status, 0 ) != pid || !WIFEXITED( status ) || WEXITSTATUS( status ) != 0 ) {
			throw std::runtime_error( program + " failed in " + directory ) ;
		}
		return std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count() ;
	}
}

int main( int argc, char** argv ) {
	std::filesystem::path const base = std::filesystem::path( argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ) / "odb_bench" ;
	std::string const program = std::filesystem::absolute( argc > 2 && *argv[2] ? argv[2] : TALIVEN_EXECUTABLE ).string() ;
	int const repeats = argc > 3 ? std::max( 1, std::stoi( argv[3] ) ) : 5 ;
	std::size_t const sizes[] = { 5000, 10000, 20000, 40000 } ;

	std::filesystem::create_directories( base ) ;
	std::string const directory = base.string() ;
	write_samples( directory + "/samples.sample" ) ;

	struct Row { std::size_t variants ; double odb ; double second_odb ; double flat ; std::uintmax_t database_bytes ; } ;
	std::vector< Row > rows ;
	for( std::size_t number_of_variants: sizes ) {
		std::string const data = "v" + std::to_string( number_of_variants ) + ".bgen" ;
		write_bgen( directory + "/" + data, number_of_variants ) ;
		Row row = { number_of_variants, 1e300, 1e300, 1e300, 0 } ;
		// Alternating, so that neither gains from a warmer cache.
		for( int r = 0; r < repeats; ++r ) {
			std::filesystem::remove( directory + "/results.sqlite" ) ;
			std::vector< std::string > const odb = { "-data", data, "samples.sample", "-summary_stats_only", "-odb", "results.sqlite" } ;
			row.odb = std::min( row.odb, run( program, directory, odb ) ) ;
			row.database_bytes = std::filesystem::file_size( directory + "/results.sqlite" ) ;
			row.second_odb = std::min( row.second_odb, run( program, directory, odb ) ) ;
			row.flat = std::min( row.flat, run( program, directory, { "-data", data, "samples.sample", "-summary_stats_only", "-o", "results.csv" } ) ) ;
		}
		rows.push_back( row ) ;
		std::printf( "%6zu variants: -odb %.3f s, second -odb %.3f s, -o %.3f s\n", row.variants, row.odb, row.second_odb, row.flat ) ;
		std::fflush( stdout ) ;
	}
	std::filesystem::remove_all( base ) ;

	std::printf( "\n%d samples, BGEN layout 2, zlib; best wall-clock time of %d runs\n", int( number_of_samples ), repeats ) ;
	std::printf( "| variants | -odb | -o | -odb / -o | -odb growth | second -odb run | database size |\n" ) ;
	std::printf( "|---|---|---|---|---|---|---|\n" ) ;
	for( std::size_t i = 0; i < rows.size(); ++i ) {
		Row const& row = rows[i] ;
		std::string growth = "" ;
		if( i > 0 ) {
			char buffer[32] ;
			std::snprintf( buffer, sizeof buffer, "x%.2f", row.odb / rows[i - 1].odb ) ;
			growth = buffer ;
		}
		std::printf(
			"| %zu | %.3f s | %.3f s | %.1f | %s | %.3f s | %.1f MB |\n",
			row.variants, row.odb, row.flat, row.odb / row.flat, growth.c_str(), row.second_odb, double( row.database_bytes ) / 1e6
		) ;
	}
	double const growth_10k_to_40k = rows[3].odb / rows[1].odb ;
	double const ratio_40k = rows[3].odb / rows[3].flat ;
	std::printf( "\n40,000 / 10,000 (-odb): %.2f (at most 5)\n", growth_10k_to_40k ) ;
	std::printf( "-odb / -o at 40,000:    %.2f (at most 10)\n", ratio_40k ) ;
	return ( growth_10k_to_40k <= 5 && ratio_40k <= 10 ) ? 0 : 1 ;
}
