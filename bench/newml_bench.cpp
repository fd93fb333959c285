// Measures the likelihood-based test against an independent logistic
// regression tool on the same data: writes a BGEN file (layout 2, zlib, 8
// bits per value) of 10,000 samples by 10,000 variants and a sample file
// with a binary phenotype (and, for the other tool, the same phenotype in a
// sample file of its own format), then runs in turn
//   taliven -data data.bgen data.sample -pheno pheno -method newml -frequentist 1 -o newml.csv
//   plink2 --bgen data.bgen ref-first --sample plink.sample --glm no-firth allow-no-covars --threads 1 --out plink
// (plink2 from PATH), alternating, and prints each one's best wall-clock and
// CPU (user plus system) time of the repeats and the ratio of the two.
//
//   build/bench/newml_bench [directory [path to taliven [repeats [keep]]]]
//
// (an empty path stands for the taliven built beside the benchmark; 3
// repeats by default; with a fourth argument the data are left in
// directory/newml_bench). It exits with status 1 when the program's results
// do not hold one row per variant.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "bgen_writer.hpp"
#include "run_quietly.hpp"

namespace {
	std::size_t const number_of_samples = 10000 ;
	std::size_t const number_of_variants = 10000 ;

	using bench::Time ;
	using bench::keep_best ;

	// The same phenotype twice: as this program reads it (type B, column
	// "pheno") and in the other tool's form (ID_1 ID_2 missing sex pheno).
	void write_samples( std::string const& ours, std::string const& theirs ) {
		std::ofstream out( ours ) ;
		std::ofstream other( theirs ) ;
		out << "ID_1 ID_2 missing pheno\n0 0 0 B\n" ;
		other << "ID_1 ID_2 missing sex pheno\n0 0 0 D B\n" ;
		std::mt19937 rng( 7 ) ;
		std::bernoulli_distribution case_( 0.4 ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			int const y = case_( rng ) ? 1 : 0 ;
			out << "s" << i + 1 << " s" << i + 1 << " 0 " << y << "\n" ;
			other << "s" << i + 1 << " s" << i + 1 << " 0 NA " << y << "\n" ;
		}
	}

	std::size_t count_rows( std::string const& path ) {
		std::ifstream in( path ) ;
		std::size_t rows = 0 ;
		bool header = true ;
		for( std::string line; std::getline( in, line ); ) {
			if( line.empty() || line[0] == '#' ) {
				continue ;
			}
			if( header ) {
				header = false ;
				continue ;
			}
			++rows ;
		}
		return rows ;
	}

}

int main( int argc, char** argv ) {
	std::filesystem::path const base = std::filesystem::path( argc > 1 && *argv[1] ? argv[1] : std::filesystem::temp_directory_path().string() ) / "newml_bench" ;
	std::string const program = std::filesystem::absolute( argc > 2 && *argv[2] ? argv[2] : TALIVEN_EXECUTABLE ).string() ;
	int const repeats = argc > 3 ? std::max( 1, std::stoi( argv[3] ) ) : 3 ;
	bool const keep = argc > 4 ;

	std::filesystem::create_directories( base ) ;
	std::string const directory = base.string() ;
	bench::write_file( directory + "/data.bgen", number_of_samples, number_of_variants ) ;
	write_samples( directory + "/data.sample", directory + "/plink.sample" ) ;

	std::vector< std::string > const ours = {
		program, "-data", "data.bgen", "data.sample", "-pheno", "pheno",
		"-method", "newml", "-frequentist", "1", "-o", "newml.csv"
	} ;
	std::vector< std::string > const theirs = {
		"plink2", "--bgen", "data.bgen", "ref-first", "--sample", "plink.sample",
		"--glm", "no-firth", "allow-no-covars", "--threads", "1", "--out", "plink"
	} ;
	Time our_best = { 1e300, 1e300 } ;
	Time their_best = { 1e300, 1e300 } ;
	bool rows_ok = true ;
	// Alternating, so that neither gains from a warmer cache.
	for( int r = 0; r < repeats; ++r ) {
		keep_best( &our_best, bench::timed_run( ours[0], directory, { ours.begin() + 1, ours.end() } ) ) ;
		rows_ok = rows_ok && count_rows( directory + "/newml.csv" ) == number_of_variants ;
		keep_best( &their_best, bench::timed_run( theirs[0], directory, { theirs.begin() + 1, theirs.end() } ) ) ;
	}
	if( !keep ) {
		std::filesystem::remove_all( base ) ;
	}

	std::printf( "%zu samples x %zu variants, BGEN layout 2, 8 bits, zlib; binary phenotype; best of %d\n",
		number_of_samples, number_of_variants, repeats ) ;
	std::printf( "| run | wall clock | CPU |\n|---|---|---|\n" ) ;
	std::printf( "| -method newml -frequentist 1 | %.3f s | %.3f s |\n", our_best.wall, our_best.cpu ) ;
	std::printf( "| plink2 --glm no-firth --threads 1 | %.3f s | %.3f s |\n", their_best.wall, their_best.cpu ) ;
	std::printf( "\nratio (CPU): %.3f; ratio (wall clock): %.3f\n", our_best.cpu / their_best.cpu, our_best.wall / their_best.wall ) ;
	if( !rows_ok ) {
		std::printf( "the results do not hold one row per variant\n" ) ;
	}
	return rows_ok ? 0 : 1 ;
}
