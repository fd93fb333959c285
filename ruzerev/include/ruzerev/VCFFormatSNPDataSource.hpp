#ifndef RUZEREV_VCF_FORMAT_SNPDATASOURCE_HPP
#define RUZEREV_VCF_FORMAT_SNPDATASOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/vcf/CallReader.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"
#include "ruzerev/vcf/VCFEntryType.hpp"

namespace ruzerev {
	namespace impl {
		class VCFFormatDataReader ;

		enum class ElementEnd { eDelimiter, eEndOfFile, eReadFailure } ;

		// Reads the characters up to the next `delimiter` into `field` and drops
		// the delimiter. A field of a line that is too short runs on across the
		// line end, which the caller detects by the characters it holds.
		ElementEnd read_element( std::istream& stream, std::string& field, char delimiter ) ;
	}

	// Reads a VCF 4.0, 4.1 or 4.2 file, plain or gzip-compressed (bgzip output
	// included), one data line per variant. Each line is read once, in two
	// steps: the eight fixed fields (CHROM to INFO) when the variant's identity
	// is asked for, then FORMAT and the sample columns when its data is read or
	// skipped. The sample columns are parsed only when a field is asked for.
	//
	// Samples are the columns after FORMAT, in order; their names are the
	// file's sample identifiers, compared with the sample file's by the
	// caller (visit_sample_naming).
	//
	// Errors name the file, the 0-based physical line (the column line is line
	// L, L being the number of metadata lines; the k-th data line is L + 1 + k)
	// and, where one is at fault, the 0-based column (CHROM is 0, the first
	// sample 9), and say what is wrong. A line whose CHROM meets the end of the
	// file ends the data when nothing but blanks was read; anything else left
	// at the end of the file without its line end is an error.
	//
	// A reader asks the receiver it is given, before it sends any value,
	// whether it takes the field's kind of values and the record's number of
	// alleles: a field that cannot give genotypes (GL, PL, DS ...) is refused
	// with an InputError saying what it holds and which field to use, a
	// multi-allelic record with a MalformedInputError naming it and saying how
	// to split such records.
	class VCFFormatSNPDataSource: public SNPDataSource {
	public:
		// Metadata given here replaces the file's in everything the source
		// reports and uses; the file's metadata lines are still read and checked.
		VCFFormatSNPDataSource( std::string const& filename, std::optional< Metadata > const& metadata = std::optional< Metadata >() ) ;
		~VCFFormatSNPDataSource() override ;

		Metadata get_metadata() const override { return m_metadata ; }
		operator bool() const override ;

		unsigned int number_of_samples() const override { return m_number_of_samples ; }
		void get_sample_ids( SampleIdGetter getter ) const override ;
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override { visitor.stores_sample_ids( *this ) ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }
		std::string get_source_spec() const override { return m_filename ; }
		std::string get_summary( std::string const& prefix = "", std::size_t column_width = 20 ) const override ;

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		friend class impl::VCFFormatDataReader ;
		// The field names a reader is asked for (every declared FORMAT ID, standing
		// for itself) to FORMAT IDs.
		typedef std::map< std::string, std::string > FieldMapping ;

		std::string const m_filename ;
		CompressionType const m_compression_type ;
		std::unique_ptr< std::istream > m_stream ;
		std::unique_ptr< vcf::StrictMetadataParser > m_metadata_parser ;
		Metadata m_metadata ;
		vcf::EntryTypeMap m_info_types ;
		vcf::EntryTypeMap m_format_types ;
		FieldMapping m_field_mapping ;
		std::string const m_genotype_field ;
		std::string const m_intensity_field ;
		// The fixed fields of the current line have been read, and FORMAT not yet.
		bool m_have_read_fixed_fields ;
		std::vector< std::string > m_column_names ;
		unsigned int m_number_of_samples ;
		// REF followed by the pieces of ALT, "." pieces included.
		std::vector< std::string > m_alleles ;
		// The current line's fields; reused from line to line.
		std::string m_chrom, m_pos, m_id, m_ref, m_alt, m_qual, m_filter, m_info ;
		std::string m_format ;
		std::string m_sample_data ;

	private:
		void read_column_names( std::istream& stream ) ;
		void reset_stream() ;
		// The 0-based line of the current variant's data line.
		int current_line() const ;
		// Reads FORMAT into m_format, and with samples the rest of the line into
		// m_sample_data; checks that FORMAT is declared when there are samples.
		void read_format_and_sample_data( bool keep_sample_data ) ;
		void read_format() ;
		void build_identity( VariantIdentifyingData* out ) ;
		[[noreturn]] void malformed( int column ) const ;
		[[noreturn]] void malformed( std::string const& message, int column ) const ;
		[[noreturn]] void read_failure() const ;
		// What to say of a line that the end of the file cuts short.
		static std::string truncated_line() ;
		// What to say of a FORMAT field that cannot give genotypes, and what
		// to use instead: the genotype fields declared and in the current
		// record's FORMAT, `record_fields` (GT calls, GP probabilities), or
		// where it has neither but DS, the command that converts the file.
		std::string describe_unusable_field( std::string const& field, std::vector< std::string > const& record_fields ) const ;
		// What to say of the current record when it has more than two
		// alleles (what to do is vcf::describe_allele_split's).
		std::string describe_multiallelic_record() const ;
	} ;

	namespace impl {
		// The data of one VCF line: any declared FORMAT field, also under the
		// names ":genotypes:" (GT) and ":intensities:" (XY). Belongs to the
		// variant it was made for; the source must stand at that variant.
		class VCFFormatDataReader: public VariantDataReader {
		public:
			VCFFormatDataReader(
				VCFFormatSNPDataSource const& source,
				vcf::EntryTypeMap const& format_types,
				std::vector< std::string > format_elements,
				VCFFormatSNPDataSource::FieldMapping const& field_mapping,
				int line
			) ;

			// Present only when the file has samples.
			void set_call_reader( std::unique_ptr< vcf::CallReader > call_reader ) { m_call_reader = std::move( call_reader ) ; }

			VCFFormatDataReader& get( std::string const& spec, PerSampleSetter& setter ) override ;
			using VariantDataReader::get ;
			bool supports( std::string const& spec ) const override ;
			void get_supported_specs( SpecSetter setter ) const override ;
			std::size_t get_number_of_samples() const override ;

		private:
			VCFFormatSNPDataSource const& m_source ;
			vcf::EntryTypeMap const& m_format_types ;
			std::vector< std::string > const m_format_elements ;
			VCFFormatSNPDataSource::FieldMapping const& m_field_mapping ;
			// The 0-based line of this variant.
			int const m_line ;
			std::unique_ptr< vcf::CallReader > m_call_reader ;
		} ;
	}
}

#endif
