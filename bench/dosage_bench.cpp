// Measures dosage-file parsing speed: writes a dosage file of 5,000 samples
// by 5,000 variants (about 50 MB, whole-number dosages and some NA), then
// reads every variant through the genotype setter into a samples x 3 matrix
// and reports MB/s.
//
//   build/bench/dosage_bench [directory]
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include "read_genotypes.hpp"

int main( int argc, char** argv ) {
	std::string const directory = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ;
	std::string const filename = directory + "/dosage_bench.dosage" ;
	std::size_t const number_of_samples = 5000, number_of_variants = 5000 ;
	{
		std::ofstream out( filename ) ;
		out << "chromosome SNPID rsid position alleleA alleleB" ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			out << " s" << i ;
		}
		out << "\n" ;
		std::mt19937 rng( 1 ) ;
		std::uniform_int_distribution< int > values( 0, 99 ) ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			out << "1 SNP" << v << " rs" << v << " " << ( 1000 + v ) << " A G" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const value = values( rng ) ;
				out << ( value == 0 ? " NA" : value < 40 ? " 0" : value < 80 ? " 1" : " 2" ) ;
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
