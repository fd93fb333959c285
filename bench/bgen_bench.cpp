// Measures BGEN decoding speed: writes a layout-2 file (8 bits per value,
// zlib blocks) of 10,000 diploid samples by 2,000 variants, then reports in
// one run
//   - the time to read every variant into the genotype matrix through the
//     source, the reader and the genotype setter, and
//   - the time merely to read and decompress the same blocks with the codec,
// and their ratio (decoding overhead on top of decompression). It also
// reports the time to decompress and parse into a receiver that does nothing,
// which separates the codec's share from the genotype setter's.
//
//   build/bench/bgen_bench [directory]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/bgen/bgen.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "bgen_writer.hpp"
#include "read_genotypes.hpp"
#include "run_quietly.hpp"

namespace {
	using bench::write_file ;

	// CPU time of this thread, which other load on the machine disturbs less
	// than the wall clock.
	double cpu_seconds() {
		return bench::cpu_seconds( CLOCK_THREAD_CPUTIME_ID ) ;
	}

	// Reads every variant into an N x 3 matrix; returns a checksum.
	double read_genotypes( std::string const& filename, std::size_t* count ) {
		double checksum = 0 ;
		*count = bench::read_genotypes( filename, ":genotypes:", &checksum ) ;
		return checksum ;
	}

	// Takes the values and does nothing with them: separates the codec's cost
	// from the genotype setter's.
	struct NullSetter: public ruzerev::vcf::PerSampleEntriesSetter {
		std::size_t variants = 0 ;
		void initialise( std::size_t, std::size_t ) override {}
		bool set_sample( std::size_t ) override { return true ; }
		void set_number_of_entries( uint32_t, std::size_t, OrderType const, ValueType const ) override {}
		void set_value( std::size_t, MissingValue const ) override {}
		void set_value( std::size_t, double const ) override {}
		using PerSampleEntriesSetter::set_value ;
		void finalise() override { ++variants ; }
	} ;

	// Reads and decompresses the same blocks with the codec alone; with a
	// setter, also parses them into it.
	double decompress_only( std::string const& filename, std::size_t* count, NullSetter* setter = nullptr ) {
		std::unique_ptr< std::istream > in = ruzerev::open_binary_file_for_input( filename ) ;
		ruzerev::bgen::Context context ;
		uint32_t offset ;
		ruzerev::bgen::read_offset( *in, &offset ) ;
		uint32_t const header_length = ruzerev::bgen::read_header_block( *in, &context ) ;
		in->ignore( offset - header_length ) ;
		std::string SNPID, RSID, chromosome ;
		uint32_t position ;
		std::vector< std::string > alleles ;
		std::vector< ruzerev::byte_t > stored, payload ;
		double checksum = 0 ;
		*count = 0 ;
		while( ruzerev::bgen::read_snp_identifying_data(
			*in, context, &SNPID, &RSID, &chromosome, &position,
			[&alleles]( std::size_t K ) { alleles.resize( K ) ; },
			[&alleles]( std::size_t i, std::string const& allele ) { alleles[i] = allele ; }
		) ) {
			ruzerev::bgen::read_genotype_data_block( *in, context, &stored ) ;
			ruzerev::bgen::uncompress_probability_data( context, stored, &payload ) ;
			checksum += payload[ payload.size() / 2 ] ;
			if( setter ) {
				ruzerev::bgen::v12::parse_probability_data( payload.data(), payload.data() + payload.size(), context, *setter ) ;
			}
			++*count ;
		}
		return checksum ;
	}
}

int main( int argc, char** argv ) {
	std::string const directory = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ;
	std::string const filename = directory + "/bgen_bench.bgen" ;
	std::size_t const number_of_samples = 10000, number_of_variants = 2000 ;
	write_file( filename, number_of_samples, number_of_variants ) ;
	double const megabytes = double( std::filesystem::file_size( filename ) ) / 1e6 ;

	// Best of five runs of each, alternating, so that neither gains from a
	// warmer cache.
	double best_read = 1e300, best_decompress = 1e300, best_parse = 1e300, checksum = 0 ;
	std::size_t read_count = 0, decompress_count = 0, parse_count = 0 ;
	for( int run = 0; run < 5; ++run ) {
		double start = cpu_seconds() ;
		checksum += decompress_only( filename, &decompress_count ) ;
		best_decompress = std::min( best_decompress, cpu_seconds() - start ) ;
		NullSetter null_setter ;
		start = cpu_seconds() ;
		checksum += decompress_only( filename, &parse_count, &null_setter ) + double( null_setter.variants ) ;
		best_parse = std::min( best_parse, cpu_seconds() - start ) ;
		start = cpu_seconds() ;
		checksum += read_genotypes( filename, &read_count ) ;
		best_read = std::min( best_read, cpu_seconds() - start ) ;
	}
	std::filesystem::remove( filename ) ;

	std::printf( "file: %.1f MB, %zu samples x %zu variants, layout 2, 8 bits, zlib\n", megabytes, number_of_samples, number_of_variants ) ;
	std::printf( "read into genotype matrix: %.3f s CPU (%zu variants)\n", best_read, read_count ) ;
	std::printf( "decompress only:           %.3f s CPU (%zu variants)\n", best_decompress, decompress_count ) ;
	std::printf( "decompress and parse into a receiver doing nothing: %.3f s CPU\n", best_parse ) ;
	std::printf( "ratio (read / decompress only): %.2f (checksum %g)\n", best_read / best_decompress, checksum ) ;
	return ( read_count == number_of_variants && decompress_count == number_of_variants ) ? 0 : 1 ;
}
