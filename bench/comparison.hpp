#ifndef TALIVEN_BENCH_COMPARISON_HPP
#define TALIVEN_BENCH_COMPARISON_HPP

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include "run_quietly.hpp"

namespace bench {
	// The median of the values (of the middle two for an even count).
	inline double median( std::vector< double > values ) {
		std::sort( values.begin(), values.end() ) ;
		std::size_t const n = values.size() ;
		return ( n % 2 ) ? values[ n / 2 ] : 0.5 * ( values[ n / 2 - 1 ] + values[ n / 2 ] ) ;
	}

	// A timing of this program against a peer on one generated data set.
	struct Comparison {
		// Where the files are written and the programs run.
		std::string directory ;
		std::string program ;
		int runs ;
		std::size_t M ; // variants
		std::size_t N ; // samples
		// The peer's full path; empty when it is not on the PATH.
		std::string peer ;
		// The names of the data and sample files in `directory`.
		std::string data ;
		std::string samples ;
	} ;

	// The comparison the command line asks for,
	//   [directory [path to taliven [runs [variants [samples]]]]]
	// (an empty path stands for the program built beside the benchmark; 5
	// runs, 10,000 variants and 10,000 samples by default), run in
	// DIRECTORY/`name`. The data file is written by `write_data( path, N, M )`
	// unless a file of those sizes is there from an earlier run; a file cut
	// short by an interrupted run is never taken for one.
	template< typename WriteData >
	Comparison prepare_comparison( int argc, char** argv, std::string const& name, std::string const& peer, WriteData write_data ) {
		std::filesystem::path const base = std::filesystem::path( argc > 1 && *argv[1] ? argv[1] : std::filesystem::temp_directory_path().string() ) / name ;
		Comparison result ;
		result.program = std::filesystem::absolute( argc > 2 && *argv[2] ? argv[2] : TALIVEN_EXECUTABLE ).string() ;
		result.runs = argc > 3 ? std::max( 1, std::stoi( argv[3] ) ) : 5 ;
		result.M = argc > 4 ? std::stoul( argv[4] ) : 10000 ;
		result.N = argc > 5 ? std::stoul( argv[5] ) : 10000 ;
		result.peer = find_program( peer ) ;

		std::filesystem::create_directories( base ) ;
		result.directory = base.string() ;
		result.data = "d" + std::to_string( result.N ) + "x" + std::to_string( result.M ) + ".bgen" ;
		result.samples = "d" + std::to_string( result.N ) + ".sample" ;
		std::string const path = result.directory + "/" + result.data ;
		if( !std::filesystem::exists( path ) ) {
			std::printf( "writing %s (%zu samples, %zu variants)...\n", result.data.c_str(), result.N, result.M ) ;
			std::fflush( stdout ) ;
			write_data( path + ".part", result.N, result.M ) ;
			std::filesystem::rename( path + ".part", path ) ;
		}
		std::printf( "%s: %.1f MB\n", result.data.c_str(), double( std::filesystem::file_size( path ) ) / 1e6 ) ;
		return result ;
	}
}

#endif
