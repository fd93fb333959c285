#ifndef TALIVEN_TESTS_SUPPORT_BGEN_WRITER_HPP
#define TALIVEN_TESTS_SUPPORT_BGEN_WRITER_HPP

// Writes BGEN files byte by byte, for fixtures, seeds and benchmarks: the
// header and sample identifier block, each variant's identifying block and
// its stored (possibly compressed) genotype block, and the genotype
// payloads of layouts 1 and 2.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "VariantId.hpp"

namespace testing_support {
	class ZlibCompressor ;

	enum BgenCompression { eBgenUncompressed = 0, eBgenZlib = 1, eBgenZstd = 2 } ;

	// What every block of a file depends on.
	struct BgenFormat {
		uint32_t layout = 2 ;
		uint32_t compression = eBgenZlib ;
		uint32_t number_of_samples = 0 ;
		int zlib_level = 6 ;
	} ;


	// The offset, the header block (flags with the sample identifier bit when
	// there are identifiers) and the sample identifier block.
	std::string bgen_header( BgenFormat const& format, uint32_t number_of_variants, std::vector< std::string > const& sample_ids, std::string const& free_data = "" ) ;
	// The variant identifying block (under layouts 0 and 1 starting with the
	// number of samples; two alleles only are written there).
	std::string bgen_identifying_block( BgenFormat const& format, VariantId const& id ) ;
	// The stored genotype block of `payload`: compressed as the format says,
	// with its length fields. A compressor given is reused (zlib only).
	std::string bgen_stored_block( BgenFormat const& format, std::string const& payload, ZlibCompressor* compressor = nullptr ) ;

	// A whole file built in memory.
	struct BgenFile: public BgenFormat {
		std::vector< std::string > sample_ids ;
		std::string free_data ;
		// The header's variant count, when it should differ from the blocks held.
		std::optional< uint32_t > declared_variants ;
		std::vector< std::string > variants ;

		BgenFile& add_variant( VariantId const& id, std::string const& payload ) ;
		std::string contents() const ;
	} ;

	// Layout-2 probability data: the ploidy bytes (0x80 marks a missing
	// sample), K alleles, phased or not, then the values of `bits` bits each,
	// least significant first.
	std::string bgen_v12_payload( std::vector< uint8_t > const& ploidy_bytes, uint16_t K, bool phased, int bits, std::vector< uint64_t > const& values ) ;
	// Layout-2 data of diploid two-allele samples in 8 bits: P(AA) and P(AB) of
	// each sample in 255ths; samples marked missing keep their stored values.
	std::string bgen_v12_diploid_payload( std::vector< std::array< uint32_t, 2 > > const& aa_ab, std::vector< bool > const& missing = std::vector< bool >() ) ;
	// Layout-1 (and layout-0) probability data: 16-bit values as given.
	std::string bgen_v11_payload( std::vector< uint32_t > const& values ) ;
}

#endif
