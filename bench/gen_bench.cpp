// Measures GEN parsing speed: writes a plain GEN file of 2,000 samples by
// 5,000 variants (about 120 MB), then reads every variant through the
// genotype setter into a samples x 3 matrix and reports MB/s.
//
//   build/bench/gen_bench [directory]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include "read_genotypes.hpp"

int main( int argc, char** argv ) {
	std::string const directory = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ;
	std::string const filename = directory + "/gen_bench.gen" ;
	std::size_t const number_of_samples = 2000, number_of_variants = 5000 ;
	{
		std::ofstream out( filename ) ;
		std::mt19937 rng( 1 ) ;
		std::uniform_int_distribution< int > digits( 0, 9999 ) ;
		char buffer[32] ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			out << "SNP" << v << " rs" << v << " " << ( 1000 + v ) << " A G" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				double const a = digits( rng ) / 20000.0, b = digits( rng ) / 20000.0 ;
				std::snprintf( buffer, sizeof( buffer ), " %.4f %.4f %.4f", a, b, 1.0 - a - b ) ;
				out << buffer ;
			}
			out << "\n" ;
		}
	}
	double const megabytes = double( std::filesystem::file_size( filename ) ) / 1e6 ;

	auto const start = std::chrono::steady_clock::now() ;
	double checksum = 0 ;
	std::size_t const count = bench::read_genotypes( filename, ":genotypes:", &checksum ) ;
	double const seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count() ;
	std::cout << "variants: " << count << ", file: " << megabytes << " MB, time: " << seconds << " s, "
		<< ( megabytes / seconds ) << " MB/s (checksum " << checksum << ")\n" ;
	std::filesystem::remove( filename ) ;
	return count == number_of_variants ? 0 : 1 ;
}
