#ifndef RUZEREV_BGEN_BGEN_HPP
#define RUZEREV_BGEN_BGEN_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/bgen/compression.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

// Reading BGEN files: the leading offset, the header block, the optional
// sample identifier block, and per variant the identifying block and the
// genotype data block (layouts 0 and 1 of v1.0/v1.1, layout 2 of v1.2;
// uncompressed, zlib or zstd).
//
// Calling order for a file: read_offset, read_header_block,
// read_sample_identifier_block when the flags say the block is there, skip
// to 4 + offset; then per variant read_snp_identifying_data followed by
// either read_genotype_data_block (then uncompress_probability_data and the
// parser of the layout) or ignore_genotype_data_block.
//
// All integers in the file are little-endian and unsigned. Every malformed
// or truncated structure raises BGenError. The only exception is a clean end
// of the input exactly where the next variant block would start: that ends
// the data (read_snp_identifying_data returns false). Lengths read from the
// file never size a buffer beyond what the input actually delivers.

namespace ruzerev {
	namespace bgen {
		enum FlagMask {
			e_CompressedSNPBlocks = 0x3,
			e_Layout = 0x3C,
			e_SampleIdentifiers = 0x80000000
		} ;

		enum Compression {
			e_NoCompression = 0,
			e_ZlibCompression = 1,
			e_ZstdCompression = 2
		} ;

		inline uint32_t get_compression( uint32_t flags ) { return flags & e_CompressedSNPBlocks ; }
		inline uint32_t get_layout( uint32_t flags ) { return ( flags & e_Layout ) >> 2 ; }

		// What the header declares; filled by read_header_block.
		struct Context {
			Context() ;
			Context( Context const& other ) = default ;
			Context& operator=( Context const& other ) = default ;

			// The length of the header block: the free data plus the 20 bytes
			// of the fixed fields.
			uint32_t header_size() const ;

			uint32_t number_of_samples ;
			uint32_t number_of_variants ;
			std::string magic ;
			std::string free_data ;
			uint32_t flags ;
		} ;

		// Reads one integer of width sizeof( IntegerType ) (1, 2 or 4 bytes).
		template< typename IntegerType >
		void read_little_endian_integer( std::istream& in_stream, IntegerType* integer_ptr ) ;

		// Reads one integer from [begin, end); returns the position after it.
		template< typename IntegerType >
		byte_t const* read_little_endian_integer( byte_t const* begin, byte_t const* end, IntegerType* integer_ptr ) ;

		// Reads a length (uint16_t or uint32_t), then that many bytes.
		template< typename IntegerType >
		void read_length_followed_by_data( std::istream& in_stream, IntegerType* length_ptr, std::string* string_ptr ) ;

		void read_offset( std::istream& in_stream, uint32_t* offset ) ;

		// Fills the context; returns the header block length L_H as read.
		// Refuses L_H below 20, a magic other than "bgen" or four zero bytes,
		// and compression value 3.
		uint32_t read_header_block( std::istream& in_stream, Context* context ) ;

		// Calls setter( identifier ) once per sample, in order; returns the
		// block length, which must match the bytes read.
		typedef std::function< void( std::string const& ) > SampleIdentifierSetter ;
		uint32_t read_sample_identifier_block(
			std::istream& in_stream,
			Context const& context,
			SampleIdentifierSetter setter
		) ;

		typedef std::function< void( std::size_t ) > NumberOfAllelesSetter ;
		typedef std::function< void( std::size_t, std::string const& ) > AlleleSetter ;

		// Reads one variant identifying block. Returns false, leaving the
		// outputs untouched, when the input ends cleanly before the block's
		// first byte; any other short read raises BGenError (the outputs may
		// then hold part of the block). Calls set_number_of_alleles( K ) once,
		// then set_allele( i, allele ) for i = 0 .. K-1. The strings are read
		// into in place, so a caller that passes the same ones for every
		// variant (and an allele buffer) reuses their storage.
		bool read_snp_identifying_data(
			std::istream& in_stream,
			Context const& context,
			std::string* SNPID,
			std::string* RSID,
			std::string* chromosome,
			uint32_t* SNP_position,
			NumberOfAllelesSetter set_number_of_alleles,
			AlleleSetter set_allele,
			std::string* allele_buffer = nullptr
		) ;

		// Reads the stored bytes of one genotype data block into the buffer
		// (resized to the stored size; its capacity is kept).
		void read_genotype_data_block( std::istream& in_stream, Context const& context, std::vector< byte_t >* buffer ) ;

		// Skips exactly the bytes read_genotype_data_block would read.
		void ignore_genotype_data_block( std::istream& in_stream, Context const& context ) ;

		// Turns the stored bytes into the probability payload.
		void uncompress_probability_data(
			Context const& context,
			std::vector< byte_t > const& compressed_data,
			std::vector< byte_t >* buffer
		) ;

		namespace impl {
			// The binomial coefficient C(n, k) for k >= 1; raises BGenError when
			// it does not fit in 32 bits.
			uint32_t n_choose_k( uint32_t const n, uint32_t const k ) ;
		}

		// Layouts 0 and 1: three u16 values per sample (AA, AB, BB).
		namespace v11 {
			namespace impl {
				// 32768 under layout 1, 10000 under layout 0.
				double get_probability_conversion_factor( uint32_t flags ) ;
			}

			void parse_probability_data(
				byte_t const* begin,
				byte_t const* const end,
				Context const& context,
				vcf::PerSampleEntriesSetter& setter
			) ;
		}

		// Layout 2: ploidy and missingness per sample, then bit-packed values.
		namespace v12 {
			namespace impl {
				// Loads bytes from [buffer, end) into the accumulator until it holds
				// at least `bits` bits (1 <= bits <= 32); returns the new position.
				inline byte_t const* read_bits_from_buffer(
					byte_t const* buffer,
					byte_t const* const end,
					uint64_t* data,
					int* size,
					int const bits
				) {
					while( *size < bits ) {
						if( buffer == end ) {
							throw BGenError( "the probability data end before the last sample's values" ) ;
						}
						*data |= uint64_t( *buffer++ ) << *size ;
						*size += 8 ;
					}
					return buffer ;
				}

				// Takes the next `bits`-bit value (1 <= bits <= 32) off the
				// accumulator and returns value / ( 2^bits - 1 ).
				inline double parse_bit_representation( uint64_t* data, int* size, int const bits ) {
					uint64_t const bitMask = ( uint64_t( 1 ) << bits ) - 1 ;
					double const result = double( *data & bitMask ) / double( bitMask ) ;
					*data >>= bits ;
					*size -= bits ;
					return result ;
				}
			}

			void parse_probability_data(
				byte_t const* begin,
				byte_t const* const end,
				Context const& context,
				vcf::PerSampleEntriesSetter& setter
			) ;
		}
	}
}

#endif
