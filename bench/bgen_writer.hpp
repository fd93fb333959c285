#ifndef TALIVEN_BENCH_BGEN_WRITER_HPP
#define TALIVEN_BENCH_BGEN_WRITER_HPP

// Writes the benchmarks' BGEN files: layout 2, zlib blocks, 8 bits per value,
// N diploid samples by M variants "SNP<v>" / "rs<v>", with probabilities drawn
// from a fixed seed, and the matching sample file. The same options give the
// same bytes.

#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>
#include "BgenWriter.hpp"
#include "Bytes.hpp"
#include "Compression.hpp"

namespace bench {
	struct BgenOptions {
		// Imputed-looking probabilities: most samples called with certainty,
		// the rest spread over the three genotypes. Otherwise hard calls only.
		bool imputed = true ;
		// The second half of the variants on chromosome "02" (else all on "01").
		bool two_chromosomes = false ;
		// Alleles cycling through A, C, G, T (else A and G).
		bool varied_alleles = false ;
		uint32_t first_position = 1000 ;
		uint32_t position_step = 1 ;
		// The number of the first variant's names (SNP<n>, rs<n>).
		std::size_t first_number = 0 ;
		// Each variant's allele frequency is drawn from
		// [lowest_frequency, lowest_frequency + frequency_span).
		double lowest_frequency = 0.05 ;
		double frequency_span = 0.45 ;
		// The share of samples, drawn per variant, whose genotype is missing.
		double missing_rate = 0 ;
		// The sample identifiers s1 .. sN stored in the file.
		bool sample_identifiers = false ;
	} ;

	inline std::string make_payload( std::size_t N, std::mt19937& rng, BgenOptions const& options ) {
		std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
		double const frequency = options.lowest_frequency + options.frequency_span * uniform( rng ) ;
		std::vector< bool > missing( N ) ;
		if( options.missing_rate > 0 ) {
			for( std::size_t i = 0; i < N; ++i ) {
				missing[i] = uniform( rng ) < options.missing_rate ;
			}
		}
		testing_support::Bytes w ;
		w.u32( uint32_t( N ) ).u16( 2 ).u8( 2 ).u8( 2 ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			w.u8( missing[i] ? 0x82 : 2 ) ;
		}
		w.u8( 0 ).u8( 8 ) ; // unphased, bits per value
		for( std::size_t i = 0; i < N; ++i ) {
			uint32_t AA = 0, AB = 0 ;
			if( !missing[i] ) {
				int const genotype = ( uniform( rng ) < frequency ) + ( uniform( rng ) < frequency ) ;
				AA = genotype == 0 ? 255 : 0 ;
				AB = genotype == 1 ? 255 : 0 ;
				if( options.imputed && uniform( rng ) >= 0.8 ) {
					AA = uint32_t( uniform( rng ) * 255 ) ;
					AB = uint32_t( uniform( rng ) * ( 255 - AA ) ) ;
				}
			}
			w.u8( AA ).u8( AB ) ;
		}
		return w.data ;
	}

	inline void write_file( std::string const& filename, std::size_t N, std::size_t M, BgenOptions const& options = BgenOptions() ) {
		testing_support::BgenFormat format ;
		format.number_of_samples = uint32_t( N ) ;
		std::ofstream out( filename, std::ios::binary ) ;
		std::vector< std::string > sample_ids ;
		if( options.sample_identifiers ) {
			for( std::size_t i = 0; i < N; ++i ) {
				sample_ids.push_back( "s" + std::to_string( i + 1 ) ) ;
			}
		}
		out << testing_support::bgen_header( format, uint32_t( M ), sample_ids ) ;
		std::mt19937 rng( 1 ) ;
		char const* const alleles[] = { "A", "C", "G", "T" } ;
		testing_support::ZlibCompressor compressor ;
		for( std::size_t v = 0; v < M; ++v ) {
			testing_support::VariantId id ;
			id.snpid = "SNP" + std::to_string( options.first_number + v ) ;
			id.rsid = "rs" + std::to_string( options.first_number + v ) ;
			id.chromosome = ( options.two_chromosomes && v >= M / 2 ) ? "02" : "01" ;
			id.position = uint32_t( options.first_position + options.position_step * v ) ;
			if( options.varied_alleles ) {
				id.alleles = { alleles[ v % 4 ], alleles[ ( v + 1 ) % 4 ] } ;
			}
			std::string const payload = make_payload( N, rng, options ) ;
			out << testing_support::bgen_identifying_block( format, id ) << testing_support::bgen_stored_block( format, payload, &compressor ) ;
		}
		if( !out.flush() ) {
			throw std::runtime_error( "cannot write " + filename ) ;
		}
	}

	// "ID_1 ID_2 missing", with a binary "status" column alternating 0 and 1 when asked.
	inline void write_samples( std::string const& filename, std::size_t N, bool with_status = false ) {
		std::ofstream out( filename ) ;
		out << ( with_status ? "ID_1 ID_2 missing status\n0 0 0 B\n" : "ID_1 ID_2 missing\n0 0 0\n" ) ;
		for( std::size_t i = 0; i < N; ++i ) {
			out << "s" << i + 1 << " s" << i + 1 << " 0" ;
			if( with_status ) {
				out << " " << ( i % 2 ) ;
			}
			out << "\n" ;
		}
	}
}

#endif
