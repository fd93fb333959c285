#ifndef RUZEREV_LONG_FORMAT_SNPDATASOURCE_HPP
#define RUZEREV_LONG_FORMAT_SNPDATASOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/vcf/VCFEntryType.hpp"

namespace ruzerev {
	// Reads a "long" genotype file: one row per pair of variant and sample,
	// giving that sample's genotype call at that variant. Plain text, or gzip
	// when the name ends in ".gz".
	//
	// Lines beginning with "#" are comments, wherever they stand. The first
	// other line is the header; it and every row are cut at each space, tab
	// and comma (two in a row make an empty field). The header's first ten
	// fields must read, in order, SNPID rsid chromosome position
	// numberOfAlleles allele1 other_alleles <sample column, any name> ploidy
	// genotype; fields after the tenth are ignored, in the header and in rows.
	// A row gives the variant's SNPID, rsid, chromosome, position, number of
	// alleles K (at least 2), first allele and the other K - 1 alleles joined
	// by "/", then the sample's identifier, its ploidy (only "2") and its call
	// as in a VCF GT field (0/1, 1|0, ./. ...).
	//
	// The whole file is read when the source is made. Rows are grouped into
	// variants (equal identities) and samples (equal identifiers), both in
	// order of first appearance; for a pair given twice the first row counts.
	// The samples can then be set to those of a sample file with
	// take_samples_in_order, so that each row goes to the sample its
	// identifier names, whatever the order of the rows. A sample without a row
	// for a variant is missing there. Calls are parsed only when a variant is
	// read. Errors name the file and the 0-based physical line (comments
	// counted) of the row at fault.
	class LongFormatSNPDataSource: public SNPDataSource {
	public:
		// Room for the calls of all rows together, in characters.
		static uint64_t const genotype_storage_limit = 500000000 ;

		explicit LongFormatSNPDataSource( std::string const& filename ) ;
		~LongFormatSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override { return !m_end_of_data ; }
		unsigned int number_of_samples() const override { return static_cast< unsigned int >( m_samples.size() ) ; }
		void get_sample_ids( SampleIdGetter getter ) const override ;
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_variants.size() ) ; }
		std::string get_source_spec() const override { return m_filename ; }

		// Where the call of a (variant, sample) pair lies in the storage, and
		// the row it came from.
		struct Genotype {
			uint64_t start ;
			uint64_t end ;
			uint64_t line ;
		} ;

		// The call of variant v for sample i, or nullptr when the file has no row for them.
		Genotype const* find_genotype( int32_t v, int32_t i ) const ;
		std::string const& genotype_storage() const { return m_buffer ; }
		std::vector< std::string > const& sample_ids() const { return m_samples ; }
		// The 0-based physical line of the first row of sample i, as errors
		// count lines; no_line for a sample the file has no row for.
		static uint64_t const no_line = ~uint64_t( 0 ) ;
		uint64_t first_line_of_sample( std::size_t i ) const ;

		// Makes the samples those named by `ids`, in that order: sample i is
		// then ids[i], every row goes to the sample its identifier names, and a
		// sample without a row at a variant (or at all) is missing there. The
		// identifiers must be distinct and include every one the file names.
		// Rewinds the source.
		void take_samples_in_order( std::vector< std::string > const& ids ) ;

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		std::string const m_filename ;
		std::vector< VariantIdentifyingData > m_variants ;
		std::map< VariantIdentifyingData, int32_t > m_variant_map ;
		std::unordered_map< std::string, int32_t > m_sample_map ;
		std::vector< std::string > m_samples ;
		// The line of each sample's first row.
		std::vector< uint64_t > m_sample_lines ;
		// The calls of all rows, one after the other; grows with the file.
		std::string m_buffer ;
		// Keyed by variant index in the high and sample index in the low 32 bits.
		std::unordered_map< uint64_t, Genotype > m_genotype_map ;
		uint64_t m_next_variant ;
		bool m_end_of_data ;

	private:
		void setup( std::istream& stream ) ;
	} ;

	namespace impl {
		// The calls of one variant of a long-format file ("GT", also named
		// ":genotypes:"), or whether each sample has a row ("typed"). Valid as
		// long as its source exists.
		class LongFormatVariantDataReader: public VariantDataReader {
		public:
			LongFormatVariantDataReader( LongFormatSNPDataSource const& source, int32_t variant_index, VariantIdentifyingData const& variant ) ;

			LongFormatVariantDataReader& get( std::string const& spec, PerSampleSetter& setter ) override ;
			using VariantDataReader::get ;
			bool supports( std::string const& spec ) const override ;
			void get_supported_specs( SpecSetter setter ) const override ;
			std::size_t get_number_of_samples() const override { return m_source.number_of_samples() ; }

		private:
			vcf::GenotypeCallVCFEntryType const m_genotype_entry_type ;
			LongFormatSNPDataSource const& m_source ;
			int32_t const m_variant_index ;
			VariantIdentifyingData const& m_variant ;
		} ;
	}
}

#endif
