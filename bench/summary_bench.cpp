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
#include "bgen_writer.hpp"
#include "comparison.hpp"
#include "run_quietly.hpp"

namespace {
	using bench::median ;

	// The wall-clock seconds of a run; raises when it fails.
	double run( std::string const& program, std::string const& directory, std::vector< std::string > const& arguments ) {
		return bench::run_quietly( program, directory, arguments ).wall_seconds ;
	}

	// Imputed-looking probabilities at a random allele frequency: most samples
	// called with certainty, some spread over the three genotypes, one in a
	// hundred missing; the file stores the sample identifiers.
	void write_bgen( std::string const& filename, std::size_t N, std::size_t M ) {
		bench::BgenOptions options ;
		options.first_number = 1 ;
		options.position_step = 10 ;
		options.lowest_frequency = 0.01 ;
		options.frequency_span = 0.49 ;
		options.missing_rate = 0.01 ;
		options.sample_identifiers = true ;
		bench::write_file( filename, N, M, options ) ;
	}
}

int main( int argc, char** argv ) {
	auto const [ directory, program, runs, M, N, peer, data, samples ] = bench::prepare_comparison(
		argc, argv, "summary_bench", "plink2",
		[]( std::string const& path, std::size_t N, std::size_t M ) { write_bgen( path, N, M ) ; }
	) ;
	bench::write_samples( directory + "/" + samples, N ) ;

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
