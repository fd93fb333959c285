#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "ruzerev/Error.hpp"
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/bgen/bgen.hpp"
#include "ruzerev/bgen/compression.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace ruzerev {
	namespace bgen {
		namespace {
			// Lengths read from the file are trusted only as far as the input
			// bears them out: above this size a buffer grows as the bytes arrive.
			std::size_t const read_chunk_size = std::size_t( 1 ) << 20 ;

			// Calls parse( setter ), passing a setter that is a GenotypeSetterBase
			// as one: its per-sample operations are final, so a parser templated
			// on the setter's type makes them directly instead of through the
			// virtual table.
			template< typename Parse >
			void parse_with_setter( vcf::PerSampleEntriesSetter& setter, Parse&& parse ) {
				if( vcf::GenotypeSetterBase* const genotype_setter = dynamic_cast< vcf::GenotypeSetterBase* >( &setter ) ) {
					parse( *genotype_setter ) ;
				} else {
					parse( setter ) ;
				}
			}

			// Reads up to n bytes into [data, data + n); returns how many arrived.
			std::size_t read_some( std::istream& in_stream, void* data, std::size_t n ) {
				in_stream.read( static_cast< char* >( data ), static_cast< std::streamsize >( n ) ) ;
				return static_cast< std::size_t >( in_stream.gcount() ) ;
			}

			// The error for a read that found the end of the input inside `what`.
			BGenError cut_short( char const* what, uint64_t present, uint64_t wanted ) {
				return BGenError(
					std::string( "the file ends inside " ) + what + " (" + std::to_string( present ) + " of its "
					+ std::to_string( wanted ) + " bytes are present)"
				) ;
			}

			// Reads exactly n bytes of `what` into the container (resized to n),
			// or raises BGenError. A large n that the input does not hold costs
			// at most what the input delivers plus one chunk.
			template< typename Container >
			void read_exactly( std::istream& in_stream, std::size_t const n, Container* buffer, char const* what ) {
				if( n <= std::max( buffer->capacity(), read_chunk_size ) ) {
					buffer->resize( n ) ;
					std::size_t got = 0 ;
					if( n > 0 && ( got = read_some( in_stream, &( *buffer )[0], n ) ) != n ) {
						throw cut_short( what, got, n ) ;
					}
					return ;
				}
				std::size_t have = 0 ;
				while( have < n ) {
					std::size_t const next = std::min( n, std::max( 2 * have, read_chunk_size ) ) ;
					buffer->resize( next ) ;
					std::size_t const got = read_some( in_stream, &( *buffer )[ have ], next - have ) ;
					if( got != next - have ) {
						throw cut_short( what, have + got, n ) ;
					}
					have = next ;
				}
			}

			template< typename IntegerType >
			IntegerType decode_little_endian( byte_t const* bytes ) {
				IntegerType result = 0 ;
				for( std::size_t i = 0; i < sizeof( IntegerType ); ++i ) {
					result |= IntegerType( IntegerType( bytes[i] ) << ( 8 * i ) ) ;
				}
				return result ;
			}

			// Skips exactly n bytes of `what`, or raises BGenError.
			void skip_exactly( std::istream& in_stream, uint64_t n, char const* what ) {
				uint64_t const step = uint64_t( std::numeric_limits< std::streamsize >::max() ) ;
				uint64_t const wanted = n ;
				while( n > 0 ) {
					std::streamsize const piece = std::streamsize( std::min( n, step ) ) ;
					in_stream.ignore( piece ) ;
					if( in_stream.gcount() != piece ) {
						throw cut_short( what, wanted - n + uint64_t( in_stream.gcount() ), wanted ) ;
					}
					n -= uint64_t( piece ) ;
				}
			}

			// Reads one little-endian integer, the field `what`, or raises BGenError.
			template< typename IntegerType >
			void read_field( std::istream& in_stream, IntegerType* integer_ptr, char const* what ) {
				byte_t bytes[ sizeof( IntegerType ) ] ;
				std::size_t const got = read_some( in_stream, bytes, sizeof( IntegerType ) ) ;
				if( got != sizeof( IntegerType ) ) {
					throw cut_short( what, got, sizeof( IntegerType ) ) ;
				}
				*integer_ptr = decode_little_endian< IntegerType >( bytes ) ;
			}

			// Reads a string stored as its length (an integer of LengthType) and
			// its bytes, the field `what`, or raises BGenError.
			template< typename LengthType >
			LengthType read_string_field( std::istream& in_stream, std::string* string_ptr, char const* what ) {
				LengthType length ;
				read_field( in_stream, &length, what ) ;
				read_exactly( in_stream, std::size_t( length ), string_ptr, what ) ;
				return length ;
			}

			// The stored size of a genotype data block: a leading u32 when the
			// block is compressed or under layout 2, else 6N bytes.
			bool block_has_length_field( Context const& context ) {
				return get_compression( context.flags ) != e_NoCompression || get_layout( context.flags ) == 2 ;
			}
		}

		Context::Context():
			number_of_samples( 0 ),
			number_of_variants( 0 ),
			magic( "bgen" ),
			free_data(),
			flags( 0 )
		{}

		uint32_t Context::header_size() const {
			return uint32_t( free_data.size() + 20 ) ;
		}

		template< typename IntegerType >
		void read_little_endian_integer( std::istream& in_stream, IntegerType* integer_ptr ) {
			read_field( in_stream, integer_ptr, "an integer" ) ;
		}

		template< typename IntegerType >
		byte_t const* read_little_endian_integer( byte_t const* begin, byte_t const* end, IntegerType* integer_ptr ) {
			if( end < begin || std::size_t( end - begin ) < sizeof( IntegerType ) ) {
				throw BGenError( "the data end inside a " + std::to_string( sizeof( IntegerType ) ) + "-byte integer" ) ;
			}
			*integer_ptr = decode_little_endian< IntegerType >( begin ) ;
			return begin + sizeof( IntegerType ) ;
		}

		template< typename IntegerType >
		void read_length_followed_by_data( std::istream& in_stream, IntegerType* length_ptr, std::string* string_ptr ) {
			*length_ptr = read_string_field< IntegerType >( in_stream, string_ptr, "a string" ) ;
		}

		template void read_little_endian_integer< uint8_t >( std::istream&, uint8_t* ) ;
		template void read_little_endian_integer< uint16_t >( std::istream&, uint16_t* ) ;
		template void read_little_endian_integer< uint32_t >( std::istream&, uint32_t* ) ;
		template byte_t const* read_little_endian_integer< uint8_t >( byte_t const*, byte_t const*, uint8_t* ) ;
		template byte_t const* read_little_endian_integer< uint16_t >( byte_t const*, byte_t const*, uint16_t* ) ;
		template byte_t const* read_little_endian_integer< uint32_t >( byte_t const*, byte_t const*, uint32_t* ) ;
		template void read_length_followed_by_data< uint16_t >( std::istream&, uint16_t*, std::string* ) ;
		template void read_length_followed_by_data< uint32_t >( std::istream&, uint32_t*, std::string* ) ;

		void read_offset( std::istream& in_stream, uint32_t* offset ) {
			read_field( in_stream, offset, "the header field \"offset\"" ) ;
		}

		uint32_t read_header_block( std::istream& in_stream, Context* context ) {
			uint32_t header_length = 0, number_of_variants = 0, number_of_samples = 0, flags = 0 ;
			read_field( in_stream, &header_length, "the header field \"header length\"" ) ;
			if( header_length < 20 ) {
				throw BGenError( "the header field \"header length\" is " + std::to_string( header_length ) + ", below the least possible 20" ) ;
			}
			read_field( in_stream, &number_of_variants, "the header field \"number of variants\"" ) ;
			read_field( in_stream, &number_of_samples, "the header field \"number of samples\"" ) ;
			std::string magic ;
			read_exactly( in_stream, 4, &magic, "the header field \"magic\"" ) ;
			std::string free_data ;
			read_exactly( in_stream, header_length - 20, &free_data, "the header field \"free data\"" ) ;
			read_field( in_stream, &flags, "the header field \"flags\"" ) ;
			if( magic != "bgen" && magic != std::string( 4, '\0' ) ) {
				throw BGenError( "the header field \"magic\" is neither \"bgen\" nor four zero bytes: this is not a BGEN file" ) ;
			}
			// Compression value 3 names no compressor; reading such blocks would
			// hand on whatever bytes the buffer happened to hold.
			if( get_compression( flags ) == 3 ) {
				throw BGenError( "the header field \"flags\" gives compression 3, which names no compression method" ) ;
			}
			context->number_of_samples = number_of_samples ;
			context->number_of_variants = number_of_variants ;
			context->magic.swap( magic ) ;
			context->free_data.swap( free_data ) ;
			context->flags = flags ;
			return header_length ;
		}

		uint32_t read_sample_identifier_block(
			std::istream& in_stream,
			Context const& context,
			SampleIdentifierSetter setter
		) {
			uint32_t block_length = 0, number_of_samples = 0 ;
			read_field( in_stream, &block_length, "the sample identifier block's length" ) ;
			read_field( in_stream, &number_of_samples, "the sample identifier block's number of samples" ) ;
			if( number_of_samples != context.number_of_samples ) {
				throw BGenError(
					"the sample identifier block holds " + std::to_string( number_of_samples )
					+ " identifiers but the header declares " + std::to_string( context.number_of_samples ) + " samples"
				) ;
			}
			// Each identifier takes at least its two length bytes: a block too
			// short for that cannot be right, whatever the identifiers hold.
			if( uint64_t( block_length ) < 8 + 2 * uint64_t( number_of_samples ) ) {
				throw BGenError(
					"the sample identifier block's length (" + std::to_string( block_length ) + ") is too small for "
					+ std::to_string( number_of_samples ) + " identifiers"
				) ;
			}
			uint64_t bytes_read = 8 ;
			std::string identifier ;
			for( uint32_t i = 0; i < number_of_samples; ++i ) {
				uint16_t const length = read_string_field< uint16_t >( in_stream, &identifier, "a sample identifier" ) ;
				setter( identifier ) ;
				bytes_read += 2 + uint64_t( length ) ;
			}
			if( bytes_read != block_length ) {
				throw BGenError(
					"the sample identifier block's length (" + std::to_string( block_length ) + ") differs from the "
					+ std::to_string( bytes_read ) + " bytes it holds"
				) ;
			}
			return uint32_t( bytes_read ) ;
		}

		bool read_snp_identifying_data(
			std::istream& in_stream,
			Context const& context,
			std::string* SNPID,
			std::string* RSID,
			std::string* chromosome,
			uint32_t* SNP_position,
			NumberOfAllelesSetter set_number_of_alleles,
			AlleleSetter set_allele,
			std::string* allele_buffer
		) {
			uint32_t const layout = get_layout( context.flags ) ;
			if( layout > 2 ) {
				throw BGenError( "the header flags give layout " + std::to_string( layout ) + ", which is not 0, 1 or 2" ) ;
			}
			// The first field of the block: only a clean end of the input, with
			// not one byte of the field present, ends the data.
			byte_t first[4] ;
			std::size_t const first_width = ( layout == 2 ) ? 2 : 4 ;
			std::size_t const got = read_some( in_stream, first, first_width ) ;
			if( got == 0 && !in_stream.bad() ) {
				return false ;
			}
			if( got != first_width ) {
				throw cut_short( layout == 2 ? "the field \"SNPID\"" : "the field \"number of samples\"", got, first_width ) ;
			}
			if( layout == 2 ) {
				read_exactly( in_stream, decode_little_endian< uint16_t >( first ), SNPID, "the field \"SNPID\"" ) ;
			} else {
				uint32_t const number_of_samples = decode_little_endian< uint32_t >( first ) ;
				if( number_of_samples != context.number_of_samples ) {
					throw BGenError(
						"the identifying block gives " + std::to_string( number_of_samples )
						+ " samples but the header declares " + std::to_string( context.number_of_samples )
					) ;
				}
				read_string_field< uint16_t >( in_stream, SNPID, "the field \"SNPID\"" ) ;
			}
			read_string_field< uint16_t >( in_stream, RSID, "the field \"RSID\"" ) ;
			read_string_field< uint16_t >( in_stream, chromosome, "the field \"chromosome\"" ) ;
			uint32_t position ;
			read_field( in_stream, &position, "the field \"position\"" ) ;
			uint16_t number_of_alleles = 2 ;
			if( layout == 2 ) {
				read_field( in_stream, &number_of_alleles, "the field \"number of alleles\"" ) ;
				if( number_of_alleles == 0 ) {
					throw BGenError( "the field \"number of alleles\" is 0" ) ;
				}
			}
			*SNP_position = position ;
			set_number_of_alleles( number_of_alleles ) ;
			std::string local_allele ;
			std::string& allele = allele_buffer ? *allele_buffer : local_allele ;
			for( uint16_t i = 0; i < number_of_alleles; ++i ) {
				read_string_field< uint32_t >( in_stream, &allele, "an allele" ) ;
				set_allele( i, allele ) ;
			}
			return true ;
		}

		void read_genotype_data_block( std::istream& in_stream, Context const& context, std::vector< byte_t >* buffer ) {
			uint64_t size = 6 * uint64_t( context.number_of_samples ) ;
			if( block_has_length_field( context ) ) {
				uint32_t stored_size ;
				read_field( in_stream, &stored_size, "the genotype data block's length" ) ;
				size = stored_size ;
			}
			if( size > std::numeric_limits< std::size_t >::max() ) {
				throw BGenError( "the genotype data block is too large for this machine" ) ;
			}
			read_exactly( in_stream, std::size_t( size ), buffer, "the genotype data block" ) ;
		}

		void ignore_genotype_data_block( std::istream& in_stream, Context const& context ) {
			uint64_t size = 6 * uint64_t( context.number_of_samples ) ;
			if( block_has_length_field( context ) ) {
				uint32_t stored_size ;
				read_field( in_stream, &stored_size, "the genotype data block's length" ) ;
				size = stored_size ;
			}
			skip_exactly( in_stream, size, "the genotype data block" ) ;
		}

		void uncompress_probability_data(
			Context const& context,
			std::vector< byte_t > const& compressed_data,
			std::vector< byte_t >* buffer
		) {
			uint32_t const compression = get_compression( context.flags ) ;
			if( compression == e_NoCompression ) {
				buffer->assign( compressed_data.begin(), compressed_data.end() ) ;
				return ;
			}
			byte_t const* begin = compressed_data.data() ;
			byte_t const* const end = begin + compressed_data.size() ;
			uint64_t uncompressed_size = 0 ;
			if( get_layout( context.flags ) == 1 ) {
				uncompressed_size = 6 * uint64_t( context.number_of_samples ) ;
			} else {
				uint32_t stated_size ;
				begin = read_little_endian_integer( begin, end, &stated_size ) ;
				uncompressed_size = stated_size ;
			}
			if( uncompressed_size > std::numeric_limits< std::size_t >::max() ) {
				throw BGenError( "the genotype data block is too large for this machine" ) ;
			}
			if( compression == e_ZlibCompression ) {
				zlib_uncompress( begin, end, std::size_t( uncompressed_size ), buffer ) ;
			} else if( compression == e_ZstdCompression ) {
				zstd_uncompress( begin, end, std::size_t( uncompressed_size ), buffer ) ;
			} else {
				throw BGenError( "the header flags give compression " + std::to_string( compression ) + ", which names no compression method" ) ;
			}
		}

		namespace impl {
			uint32_t n_choose_k( uint32_t const n, uint32_t const k ) {
				if( k > n ) {
					return 0 ;
				}
				// C(n, k) = C(n, n-k): take the shorter product. Each step
				// C(m, j) = C(m-1, j-1) * m / j divides exactly.
				uint32_t const steps = std::min( k, n - k ) ;
				uint64_t result = 1 ;
				for( uint32_t j = 1; j <= steps; ++j ) {
					result = result * uint64_t( n - steps + j ) / j ;
					if( result > std::numeric_limits< uint32_t >::max() ) {
						throw BGenError(
							"the number of genotypes of " + std::to_string( n ) + " choose " + std::to_string( k )
							+ " does not fit in 32 bits"
						) ;
					}
				}
				return uint32_t( result ) ;
			}
		}

		namespace v11 {
			namespace impl {
				double get_probability_conversion_factor( uint32_t flags ) {
					return ( get_layout( flags ) == 0 ) ? 10000.0 : 32768.0 ;
				}
			}

			// Setter is PerSampleEntriesSetter, or GenotypeSetterBase whose
			// per-sample operations are final: the same calls in the same order,
			// made directly instead of through the virtual table.
			template< typename Setter >
			static void parse_layout_1(
				byte_t const* begin,
				byte_t const* const end,
				Context const& context,
				Setter& setter
			) {
				std::size_t const N = context.number_of_samples ;
				if( end < begin || uint64_t( end - begin ) != 6 * uint64_t( N ) ) {
					throw BGenError(
						"the probability data hold " + std::to_string( end < begin ? 0 : end - begin ) + " bytes where "
						+ std::to_string( 6 * uint64_t( N ) ) + " (6 per sample) were expected"
					) ;
				}
				double const factor = impl::get_probability_conversion_factor( context.flags ) ;
				setter.initialise( N, 2 ) ;
				for( std::size_t i = 0; i < N; ++i, begin += 6 ) {
					// Every sample's values are sent: a setter that declined the
					// sample drops them.
					setter.set_sample( i ) ;
					setter.set_number_of_entries( 2, 3, ePerUnorderedGenotype, eProbability ) ;
					setter.set_value( 0, double( decode_little_endian< uint16_t >( begin ) ) / factor ) ;
					setter.set_value( 1, double( decode_little_endian< uint16_t >( begin + 2 ) ) / factor ) ;
					setter.set_value( 2, double( decode_little_endian< uint16_t >( begin + 4 ) ) / factor ) ;
				}
				setter.finalise() ;
			}

			void parse_probability_data(
				byte_t const* begin,
				byte_t const* const end,
				Context const& context,
				vcf::PerSampleEntriesSetter& setter
			) {
				parse_with_setter( setter, [&]( auto& direct ) { parse_layout_1( begin, end, context, direct ) ; } ) ;
			}
		}

		namespace v12 {
			namespace {
				// The shape of one sample's data: entries announced and values stored.
				struct Shape {
					uint64_t entries ;
					uint64_t stored ;
				} ;

				Shape get_shape( uint32_t ploidy, uint32_t number_of_alleles, bool phased ) {
					Shape result ;
					if( phased ) {
						result.entries = uint64_t( ploidy ) * number_of_alleles ;
						result.stored = uint64_t( ploidy ) * ( number_of_alleles - 1 ) ;
					} else {
						result.entries = ( number_of_alleles == 1 ) ? 1 : bgen::impl::n_choose_k( ploidy + number_of_alleles - 1, number_of_alleles - 1 ) ;
						result.stored = result.entries - 1 ;
					}
					return result ;
				}

				double const max_sum = 1.00000001 ;

				// Samples are numbered from 1 in messages.
				BGenError values_run_out( std::size_t sample ) {
					return BGenError( "the probability data end before the values of sample " + std::to_string( sample + 1 ) ) ;
				}

				BGenError sum_above_one( std::size_t sample, double sum ) {
					return BGenError(
						"the probabilities of sample " + std::to_string( sample + 1 ) + " sum to more than 1 (the stored values sum to "
						+ string_utils::to_round_trip_string( sum ) + ")"
					) ;
				}

				// Writes the rows of samples i, i + 1, ... of an unphased two-allele
				// variant whose values take whole bytes (`width` of them each,
				// turned into a probability by value( position )) straight into
				// the setter's rows, for as long as the samples are diploid,
				// present or missing; tells the setter which rows it wrote, and
				// returns the first sample it did not write. What the general
				// steps do for such samples, with the same checks before each
				// sample is written: a run of diploid samples, by far the most
				// common, then costs no call per sample.
				template< typename Value >
				std::size_t store_diploid_samples(
					std::size_t i,
					std::size_t const N,
					byte_t const* const ploidy_bytes,
					byte_t const** const buffer,
					byte_t const* const end,
					std::size_t const width,
					Value value,
					vcf::GenotypeSetterBase::Rows const& rows,
					vcf::GenotypeSetterBase& setter
				) {
					std::size_t const first = i ;
					byte_t const* p = *buffer ;
					for( ; i < N; ++i ) {
#if defined( __SSE2__ )
						// Rows next to each other: present diploid samples two at a
						// time, the same arithmetic in both halves of each register.
						// A pair that fails a check is left to the steps below,
						// which find the sample at fault.
						if( rows.step == 1 ) {
							__m128d const limit = _mm_set1_pd( max_sum ) ;
							__m128d const one = _mm_set1_pd( 1.0 ) ;
							if( width == 1 ) {
								// Values of 8 bits (value( at ) is *at / 255): eight
								// samples at a time, present or missing, their ploidy
								// bytes checked as one word and the present ones' sums
								// as whole numbers, 16 bits each, first value in the
								// low byte: a / 255 + b / 255 is above max_sum exactly
								// when a + b is above 255. A block that fails a check
								// goes to the steps below.
								__m128i const byte_max = _mm_set1_epi16( 0x00FF ) ;
								__m128i const missing_bit = _mm_set1_epi16( int16_t( 0x8080 ) ) ;
								uint64_t const diploid = 0x0202020202020202ull ;
								uint64_t const missing_bits = 0x8080808080808080ull ;
								while( i + 8 <= N && std::size_t( end - p ) >= 16 ) {
									uint64_t ploidies ;
									std::memcpy( &ploidies, ploidy_bytes + i, 8 ) ;
									if( ( ploidies & 0x3F3F3F3F3F3F3F3Full ) != diploid ) {
										break ;
									}
									__m128i const bytes = _mm_loadu_si128( reinterpret_cast< __m128i const* >( p ) ) ;
									__m128i const sums = _mm_add_epi16( _mm_and_si128( bytes, byte_max ), _mm_srli_epi16( bytes, 8 ) ) ;
									__m128i above = _mm_cmpgt_epi16( sums, byte_max ) ;
									bool const any_missing = ( ploidies & missing_bits ) != 0 ;
									if( any_missing ) {
										// Each ploidy byte twice, one per byte of its lane.
										__m128i const lanes = _mm_unpacklo_epi8( _mm_cvtsi64_si128( int64_t( ploidies ) ), _mm_cvtsi64_si128( int64_t( ploidies ) ) ) ;
										above = _mm_andnot_si128( _mm_cmpeq_epi16( _mm_and_si128( lanes, missing_bit ), missing_bit ), above ) ;
									}
									if( _mm_movemask_epi8( above ) != 0 ) {
										break ;
									}
									if( !any_missing ) {
										for( std::size_t j = 0; j < 8; j += 2, p += 4 ) {
											__m128d const AA = _mm_set_pd( value( p + 2 ), value( p ) ) ;
											__m128d const AB = _mm_set_pd( value( p + 3 ), value( p + 1 ) ) ;
											_mm_storeu_pd( rows.AA + i + j, AA ) ;
											_mm_storeu_pd( rows.AB + i + j, AB ) ;
											_mm_storeu_pd( rows.BB + i + j, _mm_sub_pd( one, _mm_add_pd( AA, AB ) ) ) ;
										}
									} else {
										// A missing sample's values are passed over; its row is 0, 0, 0.
										for( std::size_t j = 0; j < 8; j += 2, p += 4 ) {
											__m128d const present = _mm_castsi128_pd( _mm_set_epi64x(
												( ploidy_bytes[ i + j + 1 ] & 0x80 ) ? 0 : -1,
												( ploidy_bytes[ i + j ] & 0x80 ) ? 0 : -1
											) ) ;
											__m128d const AA = _mm_set_pd( value( p + 2 ), value( p ) ) ;
											__m128d const AB = _mm_set_pd( value( p + 3 ), value( p + 1 ) ) ;
											_mm_storeu_pd( rows.AA + i + j, _mm_and_pd( present, AA ) ) ;
											_mm_storeu_pd( rows.AB + i + j, _mm_and_pd( present, AB ) ) ;
											_mm_storeu_pd( rows.BB + i + j, _mm_and_pd( present, _mm_sub_pd( one, _mm_add_pd( AA, AB ) ) ) ) ;
										}
									}
									i += 8 ;
								}
							}
							// After a block that failed, pairs up to its end only,
							// then blocks again.
							std::size_t const pairs_end = ( width == 1 ) ? std::min( N, i + 8 ) : N ;
							while(
								i + 2 <= pairs_end
								&& ( ploidy_bytes[i] & 0xBF ) == 2 && ( ploidy_bytes[ i + 1 ] & 0xBF ) == 2
								&& std::size_t( end - p ) >= 4 * width
							) {
								__m128d const AA = _mm_set_pd( value( p + 2 * width ), value( p ) ) ;
								__m128d const AB = _mm_set_pd( value( p + 3 * width ), value( p + width ) ) ;
								__m128d const sum = _mm_add_pd( AA, AB ) ;
								if( _mm_movemask_pd( _mm_cmpgt_pd( sum, limit ) ) != 0 ) {
									break ;
								}
								_mm_storeu_pd( rows.AA + i, AA ) ;
								_mm_storeu_pd( rows.AB + i, AB ) ;
								_mm_storeu_pd( rows.BB + i, _mm_sub_pd( one, sum ) ) ;
								p += 4 * width ;
								i += 2 ;
							}
							if( i == N ) {
								break ;
							}
						}
#endif
						// Bit 6 of the ploidy byte means nothing; bit 7 marks a missing sample.
						byte_t const ploidy = byte_t( ploidy_bytes[i] & 0xBF ) ;
						if( ploidy != 2 && ploidy != 0x82 ) {
							break ;
						}
						if( std::size_t( end - p ) < 2 * width ) {
							setter.stored_directly( first, i ) ;
							throw values_run_out( i ) ;
						}
						double AA = 0.0, AB = 0.0, BB = 0.0 ;
						if( ploidy == 2 ) {
							AA = value( p ) ;
							AB = value( p + width ) ;
							double const sum = AA + AB ;
							if( sum > max_sum ) {
								setter.stored_directly( first, i ) ;
								throw sum_above_one( i, sum ) ;
							}
							BB = 1.0 - sum ;
						}
						p += 2 * width ;
						std::size_t const at = i * rows.step ;
						rows.AA[ at ] = AA ;
						rows.AB[ at ] = AB ;
						rows.BB[ at ] = BB ;
					}
					*buffer = p ;
					setter.stored_directly( first, i ) ;
					return i ;
				}
			}

			// Setter as for layout 1.
			template< typename Setter >
			static void parse_layout_2(
				byte_t const* buffer,
				byte_t const* const end,
				Context const& context,
				Setter& setter
			) {
				std::size_t const N = context.number_of_samples ;
				if( end < buffer || uint64_t( end - buffer ) < 10 + uint64_t( N ) ) {
					throw BGenError(
						"the probability data hold " + std::to_string( end < buffer ? 0 : end - buffer )
						+ " bytes, too few for the fields of " + std::to_string( N ) + " samples"
					) ;
				}
				uint32_t number_of_samples ;
				uint16_t number_of_alleles ;
				byte_t min_ploidy, max_ploidy ;
				buffer = read_little_endian_integer( buffer, end, &number_of_samples ) ;
				if( number_of_samples != N ) {
					throw BGenError(
						"the probability data give " + std::to_string( number_of_samples )
						+ " samples but the header declares " + std::to_string( N )
					) ;
				}
				buffer = read_little_endian_integer( buffer, end, &number_of_alleles ) ;
				buffer = read_little_endian_integer( buffer, end, &min_ploidy ) ;
				buffer = read_little_endian_integer( buffer, end, &max_ploidy ) ;
				byte_t const* const ploidy_bytes = buffer ;
				buffer += N ;
				byte_t phased_byte, bits_byte ;
				buffer = read_little_endian_integer( buffer, end, &phased_byte ) ;
				buffer = read_little_endian_integer( buffer, end, &bits_byte ) ;
				bool const phased = ( phased_byte & 1 ) != 0 ;
				int const bits = bits_byte ;
				// No alleles gives no defined entry count; zero bits per value would
				// make every stored value 0/0.
				if( number_of_alleles == 0 ) {
					throw BGenError( "the probability data give 0 alleles" ) ;
				}
				if( bits == 0 || bits > 32 ) {
					throw BGenError( "the probability data give " + std::to_string( bits ) + " bits per value, outside 1 to 32" ) ;
				}
				uint32_t const K = number_of_alleles ;

				// Shapes by ploidy, worked out when a ploidy is first met.
				Shape shapes[64] ;
				bool shape_known[64] = { false } ;

				// For narrow widths the probabilities come from a table, which holds
				// exactly the quotients the division would give.
				uint64_t const mask = ( uint64_t( 1 ) << bits ) - 1 ;
				double table[256] ;
				bool const use_table = bits <= 8 ;
				if( use_table ) {
					for( uint64_t v = 0; v <= mask; ++v ) {
						table[v] = double( v ) / double( mask ) ;
					}
				}
				uint64_t data = 0 ;
				int size = 0 ;
				auto next_value = [&]() -> double {
					buffer = impl::read_bits_from_buffer( buffer, end, &data, &size, bits ) ;
					if( use_table ) {
						double const result = table[ data & mask ] ;
						data >>= bits ;
						size -= bits ;
						return result ;
					}
					return impl::parse_bit_representation( &data, &size, bits ) ;
				} ;

				setter.initialise( N, K ) ;
				OrderType const order_type = phased ? ePerPhasedHaplotypePerAllele : ePerUnorderedGenotype ;
				bool const unphased_two_alleles = !phased && K == 2 ;
				bool direct = false ;
				vcf::GenotypeSetterBase::Rows rows = vcf::GenotypeSetterBase::Rows() ;
				if constexpr( std::is_same< Setter, vcf::GenotypeSetterBase >::value ) {
					direct = unphased_two_alleles && ( bits == 8 || bits == 16 ) && setter.get_direct_rows( &rows ) ;
				}
				for( std::size_t i = 0; i < N; ++i ) {
					if constexpr( std::is_same< Setter, vcf::GenotypeSetterBase >::value ) {
						if( direct ) {
							// Values of whole bytes leave the accumulator empty at
							// every sample boundary, so the run starts at `buffer`.
							if( bits == 8 ) {
								i = store_diploid_samples(
									i, N, ploidy_bytes, &buffer, end, 1,
									[&table]( byte_t const* at ) { return table[ at[0] ] ; },
									rows, setter
								) ;
							} else {
								i = store_diploid_samples(
									i, N, ploidy_bytes, &buffer, end, 2,
									[]( byte_t const* at ) { return double( decode_little_endian< uint16_t >( at ) ) / 65535.0 ; },
									rows, setter
								) ;
							}
							if( i == N ) {
								break ;
							}
							// Sample i is not diploid: the general steps below take it.
						} else if( unphased_two_alleles && ( ploidy_bytes[i] & 0xBF ) == 2 ) {
							// A present diploid sample of an unphased two-allele variant,
							// by far the most common: what the general steps below do
							// for it, with the setter's per-entry calls made in one. The
							// sum is checked before the values go to the setter rather
							// than before the third: the first two have no effect that
							// can be seen until the third arrives.
							if( 2 * uint64_t( bits ) > uint64_t( end - buffer ) * 8 + uint64_t( size ) ) {
								throw values_run_out( i ) ;
							}
							setter.set_sample( i ) ;
							double first, second ;
							if( bits == 8 ) {
								// Whole bytes: the accumulator is empty at every sample boundary.
								first = table[ buffer[0] ] ;
								second = table[ buffer[1] ] ;
								buffer += 2 ;
							} else {
								first = next_value() ;
								second = next_value() ;
							}
							double const sum = first + second ;
							if( sum > max_sum ) {
								throw sum_above_one( i, sum ) ;
							}
							setter.set_diploid_probabilities( first, second, 1.0 - sum ) ;
							continue ;
						}
					}
					uint32_t const ploidy = ploidy_bytes[i] & 0x3F ;
					// A sample of ploidy 0 has no allele to carry a value: the
					// format allows it, flagged missing or not, and it is read as
					// missing (as plink2 reads it).
					bool const missing = ( ploidy_bytes[i] & 0x80 ) != 0 || ploidy == 0 ;
					if( !shape_known[ ploidy ] ) {
						shapes[ ploidy ] = get_shape( ploidy, K, phased ) ;
						shape_known[ ploidy ] = true ;
					}
					Shape const& shape = shapes[ ploidy ] ;
					// A present sample with no stored value would be announced with
					// entries that never arrive.
					if( !missing && shape.stored == 0 ) {
						throw BGenError(
							"sample " + std::to_string( i + 1 ) + " is present but stores no value (ploidy "
							+ std::to_string( ploidy ) + ", " + std::to_string( K ) + " alleles)"
						) ;
					}
					// The sample's values must lie within the payload.
					if( shape.stored * uint64_t( bits ) > uint64_t( end - buffer ) * 8 + uint64_t( size ) ) {
						throw values_run_out( i ) ;
					}
					bool const wanted = setter.set_sample( i ) ;
					if( !wanted || missing ) {
						// Consume the values so that the next sample starts where they end.
						for( uint64_t j = 0; j < shape.stored; ++j ) {
							buffer = impl::read_bits_from_buffer( buffer, end, &data, &size, bits ) ;
							data >>= bits ;
							size -= bits ;
						}
						if( wanted && ploidy == 0 ) {
							// Its one genotype (of no alleles), unordered whether or
							// not the variant is phased, since a phased sample has
							// no haplotype to give.
							setter.set_number_of_entries( 0, 1, ePerUnorderedGenotype, eProbability ) ;
							setter.set_value( 0, MissingValue() ) ;
						} else if( wanted ) {
							setter.set_number_of_entries( ploidy, shape.entries, order_type, eProbability ) ;
							for( uint64_t j = 0; j < shape.entries; ++j ) {
								setter.set_value( j, MissingValue() ) ;
							}
						}
						continue ;
					}
					setter.set_number_of_entries( ploidy, shape.entries, order_type, eProbability ) ;
					if( phased ) {
						std::size_t entry = 0 ;
						for( uint32_t h = 0; h < ploidy; ++h ) {
							double sum = 0.0 ;
							for( uint32_t a = 0; a + 1 < K; ++a ) {
								double const value = next_value() ;
								setter.set_value( entry++, value ) ;
								sum += value ;
							}
							if( sum > max_sum ) {
								throw sum_above_one( i, sum ) ;
							}
							setter.set_value( entry++, 1.0 - sum ) ;
						}
					} else if( shape.stored == 2 ) {
						// Diploid two-allele samples, by far the most common: the
						// general loop below, unrolled.
						double const first = next_value() ;
						double const second = next_value() ;
						setter.set_value( 0, first ) ;
						setter.set_value( 1, second ) ;
						double const sum = first + second ;
						if( sum > max_sum ) {
							throw sum_above_one( i, sum ) ;
						}
						setter.set_value( 2, 1.0 - sum ) ;
					} else {
						double sum = 0.0 ;
						for( uint64_t j = 0; j < shape.stored; ++j ) {
							double const value = next_value() ;
							setter.set_value( j, value ) ;
							sum += value ;
						}
						if( sum > max_sum ) {
							throw sum_above_one( i, sum ) ;
						}
						setter.set_value( shape.stored, 1.0 - sum ) ;
					}
				}
				setter.finalise() ;
			}

			void parse_probability_data(
				byte_t const* buffer,
				byte_t const* const end,
				Context const& context,
				vcf::PerSampleEntriesSetter& setter
			) {
				parse_with_setter( setter, [&]( auto& direct ) { parse_layout_2( buffer, end, context, direct ) ; } ) ;
			}
		}
	}
}
