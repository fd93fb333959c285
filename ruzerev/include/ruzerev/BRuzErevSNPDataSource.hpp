#ifndef RUZEREV_BRUZEREV_SNPDATASOURCE_HPP
#define RUZEREV_BRUZEREV_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/bgen/bgen.hpp"

namespace ruzerev {
	namespace impl {
		class BRuzErevSNPDataReader ;
	}

	// Reads a BGEN file (layouts 0, 1 and 2; uncompressed, zlib or zstd blocks).
	// Each variant's genotype block is read into a buffer owned by the source
	// and decompressed into a second one when its reader's `get` runs; both
	// buffers are reused for every variant. The reader handed out for a
	// variant works on those buffers and is lent (the same object for every
	// variant), as the reader contract allows.
	//
	// Every error names the file and says what is wrong and where: in the
	// header, or at which variant (counted from 1). A file that ends, cleanly
	// or not, before the number of variants its header declares raises
	// bgen::BGenError saying how many were declared and how many were found;
	// so does one that holds a variant past the declared number, when that
	// variant is reached (the rest of the file is then read to count them).
	class BRuzErevSNPDataSource: public IdentifyingDataCachingSNPDataSource {
	public:
		// Opens the named file. Raises ResourceNotOpenedError when it does not
		// open; bgen::BGenError for a malformed or truncated header or sample
		// identifier block, or a file that ends before its first variant block
		// would start; FileStructureInvalidError for an offset that points into
		// the header or the sample identifier block.
		BRuzErevSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		// Reads an open byte stream (standard input for the name "-"). Rewinding
		// once a variant has been read needs the stream to seek; on one that
		// cannot, reset_to_start raises bgen::BGenError. A named file that can
		// be read only once (a pipe) is read in the same way, and raises the
		// error of read_once_error instead.
		BRuzErevSNPDataSource( std::unique_ptr< std::istream > stream, Chromosome const& chromosome ) ;
		~BRuzErevSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		unsigned int number_of_samples() const override { return m_bgen_context.number_of_samples ; }
		void get_sample_ids( SampleIdGetter getter ) const override ;
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override { visitor.stores_sample_ids( *this ) ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_bgen_context.number_of_variants ) ; }
		// E.g. "data.bgen (bgen v1.2; 500 named samples; zlib compression)".
		std::string get_source_spec() const override ;

		bgen::Context const& get_bgen_context() const { return m_bgen_context ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		friend class impl::BRuzErevSNPDataReader ;

		std::string const m_filename ;
		// False for a stream handed in, which cannot be opened again, and for
		// a file that can be read only once (a pipe).
		bool const m_can_reopen ;
		// The stream stands at the first variant, where a rewind has nothing
		// to do (and needs no seek, which a pipe could not do).
		bool m_at_first_variant ;
		Chromosome const m_chromosome ;
		bgen::Context m_bgen_context ;
		// The file's sample identifiers, when it has them: their text end to
		// end and where each ends (the block's length, a 32-bit field,
		// bounds the text). Kept for the run's whole length, to name a
		// sample in a refusal of its genotypes: one string each would take
		// three times the memory at biobank sizes.
		struct SampleIdentifiers {
			std::string text ;
			std::vector< uint32_t > ends ;
			std::size_t size() const { return ends.size() ; }
			std::string_view operator[]( std::size_t i ) const {
				std::size_t const begin = ( i == 0 ) ? 0 : ends[ i - 1 ] ;
				return std::string_view( text ).substr( begin, ends[i] - begin ) ;
			}
		} ;
		std::optional< SampleIdentifiers > m_sample_ids ;
		std::unique_ptr< std::istream > m_stream ;
		std::vector< byte_t > m_compressed_data_buffer ;
		std::vector< byte_t > m_uncompressed_data_buffer ;
		// Per-variant scratch, kept to avoid reallocating for every variant.
		std::string m_SNPID, m_RSID, m_chromosome_name, m_allele ;
		// The current variant's number of alleles and position, for a refusal
		// of its genotypes that names it.
		std::size_t m_number_of_alleles = 0 ;
		uint32_t m_position = 0 ;
		// Lent for every variant.
		std::unique_ptr< impl::BRuzErevSNPDataReader > m_reader ;

		void setup( std::unique_ptr< std::istream > stream ) ;
		// Sets the identity read so far (before the alleles) into `out`.
		void start_variant( VariantIdentifyingData* out, uint32_t position ) const ;
		// Raises bgen::BGenError for a variant found past the number the
		// header declares (its identity read, its block not), naming the
		// declared number and the number the file holds.
		[[noreturn]] void refuse_undeclared_variants() ;
		// Skips to the first variant block, given the offset and the bytes read
		// since it.
		void skip_to_first_variant( uint32_t offset, uint64_t bytes_read_since_offset ) ;
		// Raises `error` again with the file and `where` ("header",
		// "variant 3") before its message; when the input has ended, adds
		// how many variants the header declares and how many were read whole.
		[[noreturn]] void raise_located( bgen::BGenError const& error, std::string const& where ) const ;
		// "variant <k>" for the variant at `index` (counted from 0).
		static std::string variant_text( uint64_t index ) ;
	} ;
}

#endif
