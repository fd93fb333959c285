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
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#include "run_quietly.hpp"
#include "bgen_writer.hpp"

namespace {
	std::size_t const number_of_samples = 50 ;

	// Hard calls, variants on two chromosomes, so that the lookup sees more
	// than one chromosome name.
	void write_bgen( std::string const& filename, std::size_t number_of_variants ) {
		bench::BgenOptions options ;
		options.imputed = false ;
		options.two_chromosomes = true ;
		options.varied_alleles = true ;
		options.first_position = 10000 ;
		options.position_step = 100 ;
		bench::write_file( filename, number_of_samples, number_of_variants, options ) ;
	}

	// The wall-clock seconds of a run; raises when it fails.
	double run( std::string const& program, std::string const& directory, std::vector< std::string > const& arguments ) {
		return bench::run_quietly( program, directory, arguments ).wall_seconds ;
	}
}

int main( int argc, char** argv ) {
	std::filesystem::path const base = std::filesystem::path( argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ) / "odb_bench" ;
	std::string const program = std::filesystem::absolute( argc > 2 && *argv[2] ? argv[2] : TALIVEN_EXECUTABLE ).string() ;
	int const repeats = argc > 3 ? std::max( 1, std::stoi( argv[3] ) ) : 5 ;
	std::size_t const sizes[] = { 5000, 10000, 20000, 40000 } ;

	std::filesystem::create_directories( base ) ;
	std::string const directory = base.string() ;
	bench::write_samples( directory + "/samples.sample", number_of_samples, true ) ;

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
