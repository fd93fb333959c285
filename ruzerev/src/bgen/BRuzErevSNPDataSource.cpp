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
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace impl {
		// Holds no data of its own: it decodes the source's buffers, which hold
		// the stored block of the variant it was made for.
		class BRuzErevSNPDataReader: public VariantDataReader {
		public:
			explicit BRuzErevSNPDataReader( BRuzErevSNPDataSource& source ):
				m_source( source )
			{}

			BRuzErevSNPDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				if( !supports( spec ) ) {
					throw BadArgumentError(
						"ruzerev::impl::BRuzErevSNPDataReader::get()",
						"spec=\"" + spec + "\"",
						"Only \"GP\" and \":genotypes:\" are supported in a BGEN file."
					) ;
				}
				bgen::Context const& context = m_source.m_bgen_context ;
				std::vector< byte_t > const& stored = m_source.m_compressed_data_buffer ;
				// Uncompressed blocks are parsed where they lie; copying them first
				// would give the same bytes.
				std::vector< byte_t > const* payload = &stored ;
				if( bgen::get_compression( context.flags ) != bgen::e_NoCompression ) {
					bgen::uncompress_probability_data( context, stored, &m_source.m_uncompressed_data_buffer ) ;
					payload = &m_source.m_uncompressed_data_buffer ;
				}
				byte_t const* const begin = payload->data() ;
				byte_t const* const end = begin + payload->size() ;
				if( bgen::get_layout( context.flags ) == 2 ) {
					bgen::v12::parse_probability_data( begin, end, context, setter ) ;
				} else {
					bgen::v11::parse_probability_data( begin, end, context, setter ) ;
				}
				return *this ;
			}
			using VariantDataReader::get ;

			bool supports( std::string const& spec ) const override {
				return spec == "GP" || spec == ":genotypes:" ;
			}

			void get_supported_specs( SpecSetter setter ) const override {
				setter( "GP", "Float" ) ;
			}

			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			BRuzErevSNPDataSource& m_source ;
		} ;
	}

	namespace {
		// Sample identifiers are stored as they arrive; room is reserved up front
		// only for as many as a sane file could hold, since N comes from the file.
		std::size_t const max_reserved_sample_ids = 1u << 16 ;

		void skip_exactly( std::istream& stream, uint64_t n ) {
			while( n > 0 ) {
				std::streamsize const piece = std::streamsize( std::min< uint64_t >( n, uint64_t( std::numeric_limits< std::streamsize >::max() ) ) ) ;
				stream.ignore( piece ) ;
				if( stream.gcount() != piece ) {
					// The file ends before its first variant block would start.
					throw bgen::BGenError() ;
				}
				n -= uint64_t( piece ) ;
			}
		}
	}

	BRuzErevSNPDataSource::BRuzErevSNPDataSource( std::string const& filename, Chromosome const& chromosome ):
		m_filename( filename ),
		m_can_reopen( true ),
		m_chromosome( chromosome )
	{
		setup( open_binary_file_for_input( m_filename, get_compression_type_indicated_by_filename( m_filename ) ) ) ;
	}

	BRuzErevSNPDataSource::BRuzErevSNPDataSource( std::unique_ptr< std::istream > stream, Chromosome const& chromosome ):
		m_filename( "(anonymous stream)" ),
		m_can_reopen( false ),
		m_chromosome( chromosome )
	{
		RUZ_CHECK( stream ) ;
		setup( std::move( stream ) ) ;
	}

	BRuzErevSNPDataSource::~BRuzErevSNPDataSource() {}

	void BRuzErevSNPDataSource::setup( std::unique_ptr< std::istream > stream ) {
		m_stream = std::move( stream ) ;
		uint32_t offset = 0 ;
		bgen::read_offset( *m_stream, &offset ) ;
		uint64_t const header_length = bgen::read_header_block( *m_stream, &m_bgen_context ) ;
		if( offset < m_bgen_context.header_size() ) {
			throw FileStructureInvalidError() ;
		}
		uint64_t sample_block_length = 0 ;
		if( m_bgen_context.flags & bgen::e_SampleIdentifiers ) {
			m_sample_ids.emplace() ;
			m_sample_ids->reserve( std::min< std::size_t >( m_bgen_context.number_of_samples, max_reserved_sample_ids ) ) ;
			std::vector< std::string >& ids = *m_sample_ids ;
			sample_block_length = bgen::read_sample_identifier_block(
				*m_stream, m_bgen_context,
				[&ids]( std::string const& id ) { ids.push_back( id ) ; }
			) ;
		} else {
			m_sample_ids.reset() ;
		}
		if( offset < header_length + sample_block_length ) {
			throw FileStructureInvalidError() ;
		}
		skip_exactly( *m_stream, offset - header_length - sample_block_length ) ;
		if( m_stream->fail() || m_stream->bad() ) {
			throw FileStructureInvalidError() ;
		}
	}

	SNPDataSource::Metadata BRuzErevSNPDataSource::get_metadata() const {
		std::map< std::string, std::string > format ;
		format[ "ID" ] = "GP" ;
		format[ "Number" ] = "G" ;
		format[ "Type" ] = "Float" ;
		format[ "Description" ] = "Genotype call probabilities" ;
		Metadata result ;
		result.insert( std::make_pair( "FORMAT", format ) ) ;
		return result ;
	}

	BRuzErevSNPDataSource::operator bool() const {
		return m_stream->good() ;
	}

	void BRuzErevSNPDataSource::get_sample_ids( SampleIdGetter getter ) const {
		if( m_sample_ids ) {
			for( std::size_t i = 0; i < m_sample_ids->size(); ++i ) {
				getter( i, ( *m_sample_ids )[i] ) ;
			}
		}
	}

	std::string BRuzErevSNPDataSource::get_source_spec() const {
		char const* version = nullptr ;
		switch( bgen::get_layout( m_bgen_context.flags ) ) {
			case 0: version = "bgen v1.0; " ; break ;
			case 1: version = "bgen v1.1; " ; break ;
			case 2: version = "bgen v1.2; " ; break ;
			default: throw FileStructureInvalidError() ;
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

	void BRuzErevSNPDataSource::read_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		uint32_t position = 0 ;
		std::vector< std::string >& alleles = m_alleles ;
		bool const found = bgen::read_snp_identifying_data(
			*m_stream, m_bgen_context,
			&m_SNPID, &m_RSID, &m_chromosome_name, &position,
			[&alleles]( std::size_t K ) { alleles.resize( K ) ; },
			[&alleles]( std::size_t i, std::string const& allele ) { alleles[i] = allele ; }
		) ;
		if( !found ) {
			// The input ended cleanly: the stream is now failed, so the source
			// tests false and the data ends.
			return ;
		}
		Chromosome const chromosome = m_chromosome_name.empty() ? m_chromosome : Chromosome( m_chromosome_name ) ;
		VariantIdentifyingData result( m_RSID ) ;
		if( !m_SNPID.empty() ) {
			result.add_identifier( m_SNPID ) ;
		}
		result.set_position( GenomePosition( chromosome, position ) ) ;
		for( std::string const& allele: alleles ) {
			result.add_allele( allele ) ;
		}
		*out = std::move( result ) ;
	}

	VariantDataReader::UniquePtr BRuzErevSNPDataSource::read_variant_data_impl() {
		RUZ_CHECK( *this ) ;
		VariantDataReader::UniquePtr reader( new impl::BRuzErevSNPDataReader( *this ) ) ;
		bgen::read_genotype_data_block( *m_stream, m_bgen_context, &m_compressed_data_buffer ) ;
		return reader ;
	}

	void BRuzErevSNPDataSource::ignore_snp_probability_data_impl() {
		bgen::ignore_genotype_data_block( *m_stream, m_bgen_context ) ;
	}

	void BRuzErevSNPDataSource::reset_to_start_impl() {
		m_stream->clear() ;
		m_stream->seekg( 0 ) ;
		if( m_stream->fail() && m_can_reopen ) {
			// A compressed file cannot seek; open it again.
			m_stream = open_binary_file_for_input( m_filename, get_compression_type_indicated_by_filename( m_filename ) ) ;
		}
		// On a stream that cannot seek (a pipe) the read of the offset fails and
		// raises BGenError.
		uint32_t offset = 0 ;
		bgen::read_offset( *m_stream, &offset ) ;
		skip_exactly( *m_stream, offset ) ;
	}
}
