// Measures VCF reading speed: writes a plain VCF of 2,000 samples by 5,000
// variants with GT:GP fields (about 200 MB), then reads every variant's GP
// through the genotype setter into a samples x 3 matrix, as an analysis with
// -genotype_field GP does, and reports MB/s; then the same for GT.
//
//   build/bench/vcf_bench [directory]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include "read_genotypes.hpp"

namespace {
	// Reads every variant's `spec` into the matrix; returns the variant count.
	std::size_t read_all( std::string const& filename, std::string const& spec, double* seconds ) {
		auto const start = std::chrono::steady_clock::now() ;
		double checksum = 0 ;
		std::size_t const count = bench::read_genotypes( filename, spec, &checksum ) ;
		*seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count() ;
		std::cout << "  (checksum " << checksum << ")\n" ;
		return count ;
	}
}

int main( int argc, char** argv ) {
	std::string const directory = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ;
	std::string const filename = directory + "/vcf_bench.vcf" ;
	std::size_t const number_of_samples = 2000, number_of_variants = 5000 ;
	{
		std::ofstream out( filename ) ;
		out << "##fileformat=VCFv4.2\n"
			<< "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			<< "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype Probabilities\">\n"
			<< "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			out << "\tsample" << i ;
		}
		out << "\n" ;
		std::mt19937 rng( 1 ) ;
		std::uniform_int_distribution< int > digits( 0, 999 ) ;
		char buffer[64] ;
		for( std::size_t v = 0; v < number_of_variants; ++v ) {
			out << "1\t" << ( 1000 + v ) << "\trs" << v << "\tA\tG\t.\tPASS\t.\tGT:GP" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const a = digits( rng ) / 2, b = digits( rng ) / 2, c = 1000 - a - b ;
				char const* const call = ( a >= b && a >= c ) ? "0/0" : ( b >= c ? "0/1" : "1/1" ) ;
				std::snprintf( buffer, sizeof( buffer ), "\t%s:%.3f,%.3f,%.3f", call, a / 1000.0, b / 1000.0, c / 1000.0 ) ;
				out << buffer ;
			}
			out << "\n" ;
		}
	}
	double const megabytes = double( std::filesystem::file_size( filename ) ) / 1e6 ;

	bool ok = true ;
	for( std::string const spec: { "GP", "GT" } ) {
		double seconds = 0 ;
		std::size_t const count = read_all( filename, spec, &seconds ) ;
		std::cout << spec << ": variants: " << count << ", file: " << megabytes << " MB, time: " << seconds << " s, "
			<< ( megabytes / seconds ) << " MB/s\n" ;
		ok = ok && count == number_of_variants ;
	}
	std::filesystem::remove( filename ) ;
	return ok ? 0 : 1 ;
}
