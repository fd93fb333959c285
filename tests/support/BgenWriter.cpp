/*
 * Builds BGEN files as byte strings, field by field. A BgenFile collects finished variant records,
 * each an identifying block followed by a stored genotype block, and contents() puts the header in
 * front of them. The payload functions encode genotype probabilities for the two layouts, and
 * their results are what add_variant() takes. Counts and payloads are written as given, without
 * cross-checking.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "BgenWriter.hpp"
#include "Bytes.hpp"
#include "Compression.hpp"

namespace testing_support {
	std::string bgen_header( BgenFormat const& format, uint32_t number_of_variants, std::vector< std::string > const& sample_ids, std::string const& free_data ) {
		// Compression fills the low bits, the layout starts at bit 2 and the top bit says sample
		// ids follow: compression 1 with layout 2 gives 9, or 0x80000009 with ids.
		uint32_t const flags = format.compression | ( format.layout << 2 ) | ( sample_ids.empty() ? 0u : 0x80000000u ) ;
		Bytes header ;
		// 20 is the five 4-byte fields: this length, both counts, the magic and the flags.
		header.u32( uint32_t( 20 + free_data.size() ) ).u32( number_of_variants ).u32( format.number_of_samples )
			.raw( "bgen" ).raw( free_data ).u32( flags ) ;
		Bytes samples ;
		if( !sample_ids.empty() ) {
			Bytes ids ;
			for( std::string const& id: sample_ids ) {
				ids.str16( id ) ;
			}
			samples.u32( uint32_t( 8 + ids.data.size() ) ).u32( format.number_of_samples ).raw( ids.data ) ;
		}
		// The leading offset does not count its own four bytes.
		return Bytes().u32( uint32_t( header.data.size() + samples.data.size() ) ).raw( header.data ).raw( samples.data ).data ;
	}

	std::string bgen_identifying_block( BgenFormat const& format, VariantId const& id ) {
		Bytes b ;
		if( format.layout == 2 ) {
			b.str16( id.snpid ).str16( id.rsid ).str16( id.chromosome ).u32( id.position ).u16( uint32_t( id.alleles.size() ) ) ;
		} else {
			// Outside layout 2 no allele count is written, so a reader has to assume two alleles.
			b.u32( format.number_of_samples ).str16( id.snpid ).str16( id.rsid ).str16( id.chromosome ).u32( id.position ) ;
		}
		for( std::string const& allele: id.alleles ) {
			b.str32( allele ) ;
		}
		return b.data ;
	}

	std::string bgen_stored_block( BgenFormat const& format, std::string const& payload, ZlibCompressor* compressor ) {
		std::string stored ;
		if( format.compression == eBgenZlib ) {
			stored = compressor ? compressor->compress( payload ) : zlib_compress( payload, format.zlib_level ) ;
		} else if( format.compression == eBgenZstd ) {
			stored = zstd_compress( payload ) ;
		} else {
			stored = payload ;
		}
		Bytes b ;
		// Compressed blocks state their decompressed size, except under layout 1.
		if( format.layout != 1 && format.compression != eBgenUncompressed ) {
			// The length covers the size field after it: 300 bytes compressed to 100 are stored as
			// 104, 300, then the data.
			b.u32( uint32_t( 4 + stored.size() ) ).u32( uint32_t( payload.size() ) ) ;
		} else if( format.layout == 2 || format.compression != eBgenUncompressed ) {
			b.u32( uint32_t( stored.size() ) ) ;
		}
		return b.raw( stored ).data ;
	}

	// The record is encoded here, so layout, compression and sample count must be set before the
	// first call; later changes reach only the header.
	BgenFile& BgenFile::add_variant( VariantId const& id, std::string const& payload ) {
		variants.push_back( bgen_identifying_block( *this, id ) + bgen_stored_block( *this, payload ) ) ;
		return *this ;
	}

	std::string BgenFile::contents() const {
		std::string result = bgen_header( *this, declared_variants ? *declared_variants : uint32_t( variants.size() ), sample_ids, free_data ) ;
		for( std::string const& variant: variants ) {
			result += variant ;
		}
		return result ;
	}

	std::string bgen_v12_payload( std::vector< uint8_t > const& ploidy_bytes, uint16_t K, bool phased, int bits, std::vector< uint64_t > const& values ) {
		uint8_t low = 63, high = 0 ;
		for( uint8_t p: ploidy_bytes ) {
			low = std::min< uint8_t >( low, p & 0x3F ) ;
			high = std::max< uint8_t >( high, p & 0x3F ) ;
		}
		Bytes b ;
		b.u32( uint32_t( ploidy_bytes.size() ) ).u16( K ).u8( low ).u8( high ) ;
		for( uint8_t p: ploidy_bytes ) {
			b.u8( p ) ;
		}
		b.u8( phased ? 1 : 0 ).u8( uint32_t( bits ) ) ;
		// Up to 7 bits wait while a value of up to 64 is added, too many for 64 bits. Values fill
		// from the lowest bit: 5, 2, 7 at 3 bits give 0xD5, 0x01. Each must fit in its bits or it
		// spills into the next.
		unsigned __int128 accumulator = 0 ;
		int held = 0 ;
		for( uint64_t v: values ) {
			accumulator |= ( unsigned __int128 )( v ) << held ;
			held += bits ;
			while( held >= 8 ) {
				b.u8( uint32_t( accumulator & 0xFF ) ) ;
				accumulator >>= 8 ;
				held -= 8 ;
			}
		}
		if( held > 0 ) {
			b.u8( uint32_t( accumulator & 0xFF ) ) ;
		}
		return b.data ;
	}

	std::string bgen_v12_diploid_payload( std::vector< std::array< uint32_t, 2 > > const& aa_ab, std::vector< bool > const& missing ) {
		Bytes b ;
		b.u32( uint32_t( aa_ab.size() ) ).u16( 2 ).u8( 2 ).u8( 2 ) ;
		for( std::size_t i = 0; i < aa_ab.size(); ++i ) {
			// 0x82 is ploidy 2 with the missing bit; samples beyond the end of the list count as
			// present.
			b.u8( ( i < missing.size() && missing[i] ) ? 0x82 : 2 ) ;
		}
		b.u8( 0 ).u8( 8 ) ;
		for( auto const& values: aa_ab ) {
			b.u8( values[0] ).u8( values[1] ) ;
		}
		return b.data ;
	}

	std::string bgen_v11_payload( std::vector< uint32_t > const& values ) {
		Bytes b ;
		for( uint32_t v: values ) {
			b.u16( v ) ;
		}
		return b.data ;
	}
}
