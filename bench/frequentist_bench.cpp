// Measures the additive frequentist test of a case/control phenotype against
// plink2's logistic regression on the same file: writes a BGEN 1.2 file
// (layout 2, 8 bits per value, zlib blocks; bgen_writer.hpp) of 10,000
// samples by 10,000 variants with imputed-looking probabilities, and a sample
// file with a case/control phenotype "status" (three cases in ten), then runs,
// alternately,
//   taliven -data FILE SAMPLES -pheno status -frequentist 1 -method expected -o results.csv
//   plink2 --bgen FILE ref-first --sample SAMPLES --glm no-firth allow-no-covars --threads 1 --out peer
// and prints every run's wall-clock and CPU time, the medians and the ratio
// of the median wall-clock times (taliven / plink2). plink2 is looked for on
// the PATH; without it only taliven is timed. Both fit a logistic regression
// of the phenotype on the expected allele count of every variant; taliven also
// fits the model without it for the likelihood-ratio test.
//
//   build/bench/frequentist_bench [directory [path to taliven [runs [variants [samples]]]]]
//
// (an empty path stands for the taliven built beside the benchmark; 5 runs,
// 10,000 variants and 10,000 samples by default). The files are written once
// into DIRECTORY/frequentist_bench and reused while their sizes match. It
// checks that every variant got a p-value, and exits with status 1 when the
// median taliven time exceeds the median plink2 time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>
#include "bgen_writer.hpp"
#include "comparison.hpp"
#include "run_quietly.hpp"
#include "TextFiles.hpp"

namespace {
	using bench::median ;
	using bench::Time ;

	void write_samples( std::string const& filename, std::size_t N ) {
		std::ofstream out( filename ) ;
		out << "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		std::mt19937 rng( 7 ) ;
		std::bernoulli_distribution is_case( 0.3 ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			out << "s" << i + 1 << " s" << i + 1 << " 0 " << ( is_case( rng ) ? 1 : 0 ) << "\n" ;
		}
		if( !out.flush() ) {
			throw std::runtime_error( "cannot write " + filename ) ;
		}
	}


	// The number of result rows whose p-value column holds a number.
	std::size_t count_p_values( std::string const& path, std::string const& column ) {
		testing_support::CsvTable const table = testing_support::read_csv_table( testing_support::read_file( path ) ) ;
		if( std::find( table.columns.begin(), table.columns.end(), column ) == table.columns.end() ) {
			throw std::runtime_error( "no column " + column + " in " + path ) ;
		}
		std::size_t rows = 0 ;
		for( auto const& row: table.rows ) {
			std::string const& value = row.at( column ) ;
			if( value != "NA" && !value.empty() ) {
				++rows ;
			}
		}
		return rows ;
	}
}

int main( int argc, char** argv ) {
	auto const [ directory, program, runs, M, N, peer, data, samples ] = bench::prepare_comparison(
		argc, argv, "frequentist_bench", "plink2",
		[]( std::string const& path, std::size_t N, std::size_t M ) { bench::write_file( path, N, M ) ; }
	) ;
	write_samples( directory + "/" + samples, N ) ;

	std::vector< std::string > const ours = {
		"-data", data, samples, "-pheno", "status", "-frequentist", "1", "-method", "expected", "-o", "results.csv"
	} ;
	std::vector< std::string > const theirs = {
		"--bgen", data, "ref-first", "--sample", samples, "--glm", "no-firth", "allow-no-covars", "--threads", "1", "--out", "peer"
	} ;
	std::vector< Time > our_times, peer_times ;
	// One run of each first, not counted (file cache), then alternately.
	bench::timed_run( program, directory, ours ) ;
	std::size_t const tested = count_p_values( directory + "/results.csv", "frequentist_add_pvalue" ) ;
	if( tested != M ) {
		std::printf( "taliven gave %zu p-values for %zu variants\n", tested, M ) ;
		return 1 ;
	}
	if( !peer.empty() ) {
		bench::timed_run( peer, directory, theirs ) ;
	}
	for( int r = 0; r < runs; ++r ) {
		our_times.push_back( bench::timed_run( program, directory, ours ) ) ;
		std::printf( "run %d: taliven %.3f s (cpu %.3f s)", r + 1, our_times.back().wall, our_times.back().cpu ) ;
		if( !peer.empty() ) {
			peer_times.push_back( bench::timed_run( peer, directory, theirs ) ) ;
			std::printf(
				", plink2 %.3f s (cpu %.3f s), ratio %.2f",
				peer_times.back().wall, peer_times.back().cpu, our_times.back().wall / peer_times.back().wall
			) ;
		}
		std::printf( "\n" ) ;
		std::fflush( stdout ) ;
	}

	auto walls = []( std::vector< Time > const& times ) {
		std::vector< double > result ;
		for( Time const& t: times ) {
			result.push_back( t.wall ) ;
		}
		return result ;
	} ;
	double const ours_median = median( walls( our_times ) ) ;
	std::printf( "\n%zu samples x %zu variants, BGEN 1.2, 8 bits, zlib; median wall-clock time of %d runs\n", N, M, runs ) ;
	std::printf( "taliven -frequentist 1 -method expected:          %.3f s\n", ours_median ) ;
	if( peer.empty() ) {
		std::printf( "plink2 not found on the PATH: no comparison\n" ) ;
		return 0 ;
	}
	double const peer_median = median( walls( peer_times ) ) ;
	std::printf( "plink2 --glm no-firth allow-no-covars --threads 1: %.3f s\n", peer_median ) ;
	std::printf( "ratio taliven / plink2:                           %.2f (at most 1)\n", ours_median / peer_median ) ;
	return ours_median <= peer_median ? 0 : 1 ;
}
