/*
 * Reads BGEN data from a file or stream as a forward sequence of variants, each an identifying
 * block followed by a genotype block. setup() reads the header and any sample identifiers and
 * leaves the stream at the first variant. The stream position is the only cursor, so each
 * identifying read must be followed by reading or ignoring that variant's genotypes. Reading only
 * loads the stored bytes: they are decoded when get() is called on the lent reader, which works on
 * the source's own buffers and so serves the latest loaded variant. Errors from the bgen functions
 * are rethrown by raise_located() with the source and place added.
 */
#include <algorithm>
#include <cstdint>
#include <istream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/BRuzErevSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "one_field_reader.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace impl {
		// Holds no data of its own: it decodes the source's buffers, which hold
		// the stored block of the current variant. The source lends the same
		// reader for every variant.
		class BRuzErevSNPDataReader: public OneFieldReader {
		public:
			// Runs while the source is still being constructed, so it may only keep the reference
			// and must not use the source's members.
			explicit BRuzErevSNPDataReader( BRuzErevSNPDataSource& source ):
				OneFieldReader( "GP", "Float", false ),
				m_source( source ),
				m_variant_index( 0 )
			{}

			// The index counts from 0 and serves error messages only.
			void set_variant_index( uint64_t variant_index ) { m_variant_index = variant_index ; }

			// The stored block is left unchanged, so a repeated call decodes the same variant
			// again. The uncompressed buffer is overwritten each time.
			BRuzErevSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				check_spec( spec, "ruzerev::impl::BRuzErevSNPDataReader::get()", "Only \"GP\" and \":genotypes:\" are supported in a BGEN file." ) ;
				// Refused before any value is read, naming the variant: the
				// receiver would otherwise stop in the middle of the block.
				if( !setter.takes_number_of_alleles( m_source.m_number_of_alleles ) ) {
					m_source.raise_located(
						bgen::BGenError(
							describe_variant() + " has "
							+ std::to_string( m_source.m_number_of_alleles ) + " alleles, but only variants of two alleles can be analysed:"
							" keep two-allele variants only, or split multi-allelic ones before the BGEN file is written"
							" (e.g. bcftools norm -m- on the VCF it is made from)"
						),
						BRuzErevSNPDataSource::variant_text( m_variant_index )
					) ;
				}
				bgen::Context const& context = m_source.m_bgen_context ;
				std::vector< byte_t > const& stored = m_source.m_compressed_data_buffer ;
				try {
					// Uncompressed blocks are parsed where they lie; copying them first
					// would give the same bytes.
					std::vector< byte_t > const* payload = &stored ;
					if( bgen::get_compression( context.flags ) != bgen::e_NoCompression ) {
						// The output buffer belongs to the source, so its memory can be reused
						// from one variant to the next.
						bgen::uncompress_probability_data( context, stored, &m_source.m_uncompressed_data_buffer ) ;
						payload = &m_source.m_uncompressed_data_buffer ;
					}
					byte_t const* const begin = payload->data() ;
					byte_t const* const end = begin + payload->size() ;
					// Layouts 0 and 1 share a parser: both store three 16-bit values per sample
					// and differ only in the divisor, 10000 for layout 0 and 32768 for layout 1.
					if( bgen::get_layout( context.flags ) == 2 ) {
						bgen::v12::parse_probability_data( begin, end, context, setter ) ;
					} else {
						bgen::v11::parse_probability_data( begin, end, context, setter ) ;
					}
				} catch( bgen::BGenError const& e ) {
					// raise_located() always throws, so the return below is reached only after a
					// successful parse.
					m_source.raise_located( e, BRuzErevSNPDataSource::variant_text( m_variant_index ) ) ;
				} catch( GenotypeValueError const& e ) {
					// A value the setter cannot take (a ploidy above 2, say):
					// named with the variant and sample, like the file's own faults.
					std::string sample_name ;
					// Without stored identifiers the name stays empty, and the message has only
					// the sample's index to go by.
					if( m_source.m_sample_ids && e.get_sample() < m_source.m_sample_ids->size() ) {
						sample_name = std::string( ( *m_source.m_sample_ids )[ e.get_sample() ] ) ;
					}
					m_source.raise_located( bgen::BGenError( e.describe( describe_variant(), sample_name ) ), BRuzErevSNPDataSource::variant_text( m_variant_index ) ) ;
				}
				return *this ;
			}
			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			// Not owned: the reader must not be used after the source is destroyed.
			BRuzErevSNPDataSource& m_source ;
			uint64_t m_variant_index ;

			// "the variant chromosome:position (SNPID "...", rsid "...")".
			std::string describe_variant() const {
				// Uses the chromosome text of the variant's own block, or the source's default
				// chromosome when that text is empty.
				return "the variant " + ( m_source.m_chromosome_name.empty() ? string_utils::to_string( m_source.m_chromosome ) : m_source.m_chromosome_name )
					+ ":" + std::to_string( m_source.m_position )
					+ " (SNPID " + string_utils::quote_for_message( m_source.m_SNPID )
					+ ", rsid " + string_utils::quote_for_message( m_source.m_RSID ) + ")" ;
			}
		} ;
	}

	namespace {
		// Sample identifiers are stored as they arrive; room is reserved up front
		// only for as many as a sane file could hold, since N comes from the file.
		std::size_t const max_reserved_sample_ids = 1u << 16 ;
	}

	// The given chromosome is the fallback for variants whose chromosome field is empty.
	// m_at_first_variant stays false until setup() has succeeded.
	BRuzErevSNPDataSource::BRuzErevSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		m_filename( filename ),
		m_can_reopen( can_be_read_again( filename ) ),
		m_at_first_variant( false ),
		m_chromosome( chromosome ),
		m_reader( new impl::BRuzErevSNPDataReader( *this ) )
	{
		setup( open_binary_file_for_input( m_filename, get_compression_type_indicated_by_filename( m_filename ) ) ) ;
	}

	// Takes ownership of the stream. There is no filename to open again, so rewinding depends on
	// the stream being able to seek.
	BRuzErevSNPDataSource::BRuzErevSNPDataSource( std::unique_ptr< std::istream > stream, Chromosome const& chromosome ):
		m_filename( "(anonymous stream)" ),
		m_can_reopen( false ),
		m_at_first_variant( false ),
		m_chromosome( chromosome ),
		m_reader( new impl::BRuzErevSNPDataReader( *this ) )
	{
		RUZ_CHECK( stream ) ;
		setup( std::move( stream ) ) ;
	}

	BRuzErevSNPDataSource::~BRuzErevSNPDataSource() {}

	// The order of reads follows the file: offset, header, optional sample identifiers, then
	// whatever gap is left before the first variant. The offset is counted from the byte after its
	// own four bytes, so it can be compared directly with the lengths read since.
	void BRuzErevSNPDataSource::setup( std::unique_ptr< std::istream > stream ) {
		m_stream = std::move( stream ) ;
		uint32_t offset = 0 ;
		uint64_t header_length = 0 ;
		uint64_t sample_block_length = 0 ;
		try {
			bgen::read_offset( *m_stream, &offset ) ;
			header_length = bgen::read_header_block( *m_stream, &m_bgen_context ) ;
			// With 4 bytes of free data the header takes 24 bytes, so an offset of 20 is refused
			// and 24 is the least accepted.
			if( offset < m_bgen_context.header_size() ) {
				throw FileStructureInvalidError(
					"Source \"" + m_filename + "\", header: the offset of the first variant (" + std::to_string( offset )
					+ ") points inside the header block (" + std::to_string( m_bgen_context.header_size() ) + " bytes)"
				) ;
			}
			if( m_bgen_context.flags & bgen::e_SampleIdentifiers ) {
				// The optional must hold an object before the reference below is bound to it.
				m_sample_ids.emplace() ;
				SampleIdentifiers& ids = *m_sample_ids ;
				// The cap is 65536 entries; a larger count grows the vector only as identifiers
				// really arrive.
				ids.ends.reserve( std::min< std::size_t >( m_bgen_context.number_of_samples, max_reserved_sample_ids ) ) ;
				sample_block_length = bgen::read_sample_identifier_block(
					*m_stream, m_bgen_context,
					[&ids]( std::string const& id ) {
						// Identifiers are joined into one text, with the end position of each kept
						// beside it: "ab" and "cde" give "abcde" with ends 2 and 5.
						ids.text.append( id ) ;
						ids.ends.push_back( uint32_t( ids.text.size() ) ) ;
					}
				) ;
				// Growing leaves up to twice the room taken.
				ids.text.shrink_to_fit() ;
				ids.ends.shrink_to_fit() ;
			} else {
				// Tells a file without identifiers from one whose identifier block is present.
				m_sample_ids.reset() ;
			}
		} catch( bgen::BGenError const& e ) {
			raise_located( e, "header" ) ;
		}
		// A header of 20 bytes and an identifier block of 30 need an offset of at least 50. A
		// larger offset is allowed, and the bytes between are skipped.
		if( offset < header_length + sample_block_length ) {
			throw FileStructureInvalidError(
				"Source \"" + m_filename + "\", header: the offset of the first variant (" + std::to_string( offset )
				+ ") points inside the sample identifier block (the header and sample identifiers take "
				+ std::to_string( header_length + sample_block_length ) + " bytes)"
			) ;
		}
		skip_to_first_variant( offset, header_length + sample_block_length ) ;
		if( m_stream->fail() || m_stream->bad() ) {
			throw FileStructureInvalidError( "Source \"" + m_filename + "\", header: the file could not be read up to its first variant" ) ;
		}
		m_at_first_variant = true ;
	}

	// Moves the stream from bytes_read_since_offset to offset, both counted from the end of the
	// offset field. The check keeps the unsigned subtraction from wrapping.
	void BRuzErevSNPDataSource::skip_to_first_variant( uint32_t offset, uint64_t bytes_read_since_offset ) {
		RUZ_CHECK( bytes_read_since_offset <= offset ) ;
		uint64_t n = offset - bytes_read_since_offset ;
		while( n > 0 ) {
			std::streamsize const piece = std::streamsize( std::min< uint64_t >( n, uint64_t( std::numeric_limits< std::streamsize >::max() ) ) ) ;
			m_stream->ignore( piece ) ;
			// ignore() sets only eofbit when the input runs out, not failbit, so the count of
			// characters is what reveals a short file.
			if( m_stream->gcount() != piece ) {
				raise_located(
					bgen::BGenError(
						"the file ends before its first variant, which the header's offset places at byte "
						+ std::to_string( 4 + uint64_t( offset ) )
					),
					"header"
				) ;
			}
			n -= uint64_t( piece ) ;
		}
	}

	// Never returns. The variant counts are added only when the input ended inside a variant: for
	// "header" the declared count may not have been read yet.
	void BRuzErevSNPDataSource::raise_located( bgen::BGenError const& error, std::string const& where ) const {
		std::string message = "Source \"" + m_filename + "\", " + where + ": " + error.get_message() ;
		if( where != "header" && m_stream->eof() ) {
			message += "; the header declares " + std::to_string( m_bgen_context.number_of_variants )
				+ " variants and the file holds " + std::to_string( number_of_snps_read() ) + " whole ones" ;
		}
		throw bgen::BGenError( message ) ;
	}

	// Messages count from 1, so index 0 gives "variant 1".
	std::string BRuzErevSNPDataSource::variant_text( uint64_t index ) {
		return "variant " + std::to_string( index + 1 ) ;
	}

	SNPDataSource::Metadata BRuzErevSNPDataSource::get_metadata() const {
		return format_metadata( "GP", "G", "Float", "Genotype call probabilities" ) ;
	}

	// good() is also false at eofbit. Reading exactly up to the last byte does not set it, so the
	// source can still test true after its last variant; the next identifying read then finds the
	// end.
	BRuzErevSNPDataSource::operator bool() const {
		return m_stream->good() ;
	}

	// Calls the getter in index order, or not at all when the file stores no identifiers. One
	// string is refilled for each call to save allocations.
	void BRuzErevSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		if( m_sample_ids ) {
			std::string id ;
			for( std::size_t i = 0; i < m_sample_ids->size(); ++i ) {
				id.assign( ( *m_sample_ids )[i] ) ;
				getter( i, id ) ;
			}
		}
	}

	// Gives text such as "x.bgen (bgen v1.2; 500 unnamed samples; zlib compression)". It throws
	// when the layout is above 2.
	std::string BRuzErevSNPDataSource::get_source_spec() const {
		char const* version = nullptr ;
		switch( bgen::get_layout( m_bgen_context.flags ) ) {
			case 0: version = "bgen v1.0; " ; break ;
			case 1: version = "bgen v1.1; " ; break ;
			case 2: version = "bgen v1.2; " ; break ;
			default: throw FileStructureInvalidError(
				"Source \"" + m_filename + "\", header: the flags give layout "
				+ std::to_string( bgen::get_layout( m_bgen_context.flags ) ) + ", which is not 0, 1 or 2"
			) ;
		}
		char const* compression = "uncompressed" ;
		switch( bgen::get_compression( m_bgen_context.flags ) ) {
			case bgen::e_ZlibCompression: compression = "zlib compression" ; break ;
			case bgen::e_ZstdCompression: compression = "zstd compression" ; break ;
			default: break ;
		}
		return m_filename + " (" + version + string_utils::to_string( m_bgen_context.number_of_samples )
			+ ( m_sample_ids ? " named samples; " : " unnamed samples; " ) + compression + ")" ;
	}

	// Fills out with the next variant, or leaves the stream failed at a clean end of the data. The
	// identifiers also stay in members, where describe_variant() finds them for later messages.
	void BRuzErevSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		// Cleared before any byte is read, so that even a failed read makes a later reset rewind
		// the stream.
		m_at_first_variant = false ;
		uint32_t position = 0 ;
		bool found = false ;
		// The variant is built in place as its block is read: the identity
		// once the alleles are known, then each allele.
		struct { BRuzErevSNPDataSource* source ; VariantIdentifyingData* out ; uint32_t const* position ; } const target = { this, out, &position } ;
		try {
			// The position is stored before the allele-count callback runs, and that callback runs
			// before the first allele. start_variant() therefore sees the final position and
			// resets out before anything is added to it.
			found = bgen::read_snp_identifying_data(
				*m_stream, m_bgen_context,
				&m_SNPID, &m_RSID, &m_chromosome_name, &position,
				// One pointer captured, which std::function holds without allocating.
				[&target]( std::size_t ) { target.source->start_variant( target.out, *target.position ) ; },
				[out]( std::size_t, std::string const& allele ) { out->add_allele( allele ) ; },
				&m_allele
			) ;
		} catch( bgen::BGenError const& e ) {
			raise_located( e, variant_text( number_of_snps_read() ) ) ;
		}
		// Kept for get(), which asks the setter whether it takes this many alleles before
		// decoding.
		m_number_of_alleles = found ? out->number_of_alleles() : 0 ;
		m_position = position ;
		// The count does not yet include this variant: with 3 declared, a fourth is caught when 3
		// have been read.
		if( found && number_of_snps_read() >= m_bgen_context.number_of_variants ) {
			// Data past the variants the header declares: a file whose header
			// and data disagree cannot be trusted in either, and a reader that
			// stopped at the declared count would drop variants unseen.
			refuse_undeclared_variants() ;
		}
		if( !found ) {
			// The input ended cleanly: the stream is now failed, so the source
			// tests false and the data ends, unless the header promised more.
			if( number_of_snps_read() < m_bgen_context.number_of_variants ) {
				throw bgen::BGenError(
					"Source \"" + m_filename + "\": the header declares " + std::to_string( m_bgen_context.number_of_variants )
					+ " variants but the file ends after " + std::to_string( number_of_snps_read() )
				) ;
			}
		}
	}

	// Always throws. On entry the identifying block of the first undeclared variant has been read
	// and the stream stands at its genotype block.
	void BRuzErevSNPDataSource::refuse_undeclared_variants() {
		// Only a failing run reads on: the variants left are counted, so that
		// the message says how many the file holds; a block that cannot be
		// read ends the count.
		uint64_t found = number_of_snps_read() + 1 ;
		bool counted_to_the_end = false ;
		try {
			bgen::ignore_genotype_data_block( *m_stream, m_bgen_context ) ;
			uint32_t position = 0 ;
			while( bgen::read_snp_identifying_data(
				*m_stream, m_bgen_context,
				&m_SNPID, &m_RSID, &m_chromosome_name, &position,
				[]( std::size_t ) {},
				[]( std::size_t, std::string const& ) {},
				&m_allele
			) ) {
				// A variant counts once its identifying block is read, before its genotypes are
				// skipped. With 2 declared and 5 present the count starts at 3 and ends at 5.
				++found ;
				bgen::ignore_genotype_data_block( *m_stream, m_bgen_context ) ;
			}
			counted_to_the_end = true ;
		} catch( bgen::BGenError const& ) {
		}
		// Makes the source test false should a caller catch the error and go on.
		m_stream->setstate( std::ios::failbit ) ;
		throw bgen::BGenError(
			"Source \"" + m_filename + "\": the header declares " + std::to_string( m_bgen_context.number_of_variants )
			+ " variants but the file holds " + ( counted_to_the_end ? "" : "at least " ) + std::to_string( found )
		) ;
	}

	// Begins the output record; the alleles are added afterwards by the caller's second callback.
	// An empty SNPID is left out rather than added as a blank identifier.
	void BRuzErevSNPDataSource::start_variant( VariantIdentifyingData* out, uint32_t position ) const {
		out->reset( m_RSID ) ;
		if( !m_SNPID.empty() ) {
			out->add_identifier( m_SNPID ) ;
		}
		out->set_position( GenomePosition( m_chromosome_name.empty() ? m_chromosome : chromosome_of_field( m_chromosome_name, m_chromosome ), position ) ) ;
	}

	// Loads the genotype block without decoding it. The buffer and the reader are shared by all
	// variants, so this call replaces what a reader lent earlier would decode.
	VariantDataReader::UniquePtr BRuzErevSNPDataSource::read_variant_data_impl() {
		RUZ_CHECK( *this ) ;
		// Stored now, so that errors raised later in get() name the variant these bytes belong to.
		m_reader->set_variant_index( number_of_snps_read() ) ;
		try {
			bgen::read_genotype_data_block( *m_stream, m_bgen_context, &m_compressed_data_buffer ) ;
		} catch( bgen::BGenError const& e ) {
			raise_located( e, variant_text( number_of_snps_read() ) ) ;
		}
		return VariantDataReader::lend( *m_reader ) ;
	}

	// Skips the block on the stream; the buffers keep the bytes of the variant last loaded.
	void BRuzErevSNPDataSource::ignore_snp_probability_data_impl() {
		try {
			bgen::ignore_genotype_data_block( *m_stream, m_bgen_context ) ;
		} catch( bgen::BGenError const& e ) {
			raise_located( e, variant_text( number_of_snps_read() ) ) ;
		}
	}

	void BRuzErevSNPDataSource::reset_to_start_impl() {
		// No variant has been read since the stream was placed, so there is nothing to undo. This
		// also lets a source that cannot seek accept a reset before its first read.
		if( m_at_first_variant ) {
			return ;
		}
		// The end of the data leaves failbit set, and seekg() would fail without this.
		m_stream->clear() ;
		m_stream->seekg( 0 ) ;
		if( m_stream->fail() && m_can_reopen ) {
			// A compressed file cannot seek; open it again.
			m_stream = open_binary_file_for_input( m_filename, get_compression_type_indicated_by_filename( m_filename ) ) ;
		}
		if( m_stream->fail() ) {
			// A stream that cannot seek (a pipe) cannot be read again.
			if( !can_be_read_again( m_filename ) ) {
				throw read_once_error( m_filename ) ;
			}
			throw bgen::BGenError(
				"Source \"" + m_filename + "\": the input cannot be read again from its start"
				" (standard input can be read as BGEN only when it is redirected from a file)"
			) ;
		}
		uint32_t offset = 0 ;
		try {
			bgen::read_offset( *m_stream, &offset ) ;
		} catch( bgen::BGenError const& e ) {
			raise_located( e, "header" ) ;
		}
		// Only the offset has been read, so all of it is skipped: an offset of 60 leads to byte
		// 64. The header fields and sample identifiers are kept from setup() and not parsed again.
		skip_to_first_variant( offset, 0 ) ;
		m_at_first_variant = true ;
	}
}
