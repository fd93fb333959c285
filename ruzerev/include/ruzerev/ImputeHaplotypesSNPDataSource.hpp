#ifndef RUZEREV_IMPUTE_HAPLOTYPES_SNPDATASOURCE_HPP
#define RUZEREV_IMPUTE_HAPLOTYPES_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"

namespace ruzerev {
	// Reads a haplotype file pair: a ".hap" file, one line of haplotype values
	// per variant, and its legend, one line of identifier, position and
	// alleles per variant. Both may be gzip-compressed (name ending ".gz").
	//
	// Legend: a header line of at least four fields separated by single
	// spaces (their names are not looked at), then one line per variant with
	// as many fields as the header: rsid, position, allele 0, allele 1, and
	// further columns that are ignored. It is read whole when the source is
	// made and alone decides the variants; each gets the chromosome given at
	// construction.
	//
	// ".hap": no header; line k holds the values of legend variant k, two per
	// sample separated by single spaces, each one character: "." (missing) or
	// a digit, the allele index. A second value "-" makes the sample haploid,
	// its first value being its only haplotype. The number of samples comes
	// from line 1 (trailing blanks and a carriage return ignored; an empty
	// file has none). A line may end in one space. The values are checked
	// when the reader's `get` sends them, so a skipped variant raises nothing
	// about them. Neither file names the samples: they are matched to the
	// sample file by position. The two files must hold as many lines: a
	// ".hap" file (with samples) that runs out before its legend, or holds
	// lines beyond it (blank lines at the end aside), is refused naming both
	// files and their counts. Windows line ends (CR LF) read as Unix ones in
	// both files.
	class ImputeHaplotypesSNPDataSource: public SNPDataSource {
	public:
		ImputeHaplotypesSNPDataSource( std::string const& haplotypes_filename, Chromosome const& chromosome ) ;
		~ImputeHaplotypesSNPDataSource() override ;

		// The legend of a ".hap" file: the name without the first of the endings
		// ".haps", ".haps.gz", ".hap", ".hap.gz" that it has, followed by
		// ".legend", or failing that ".legend.gz". Raises InputError when neither
		// exists, or when the name has none of those endings.
		static std::string find_legend_file( std::string const& haplotypes_filename ) ;

		Metadata get_metadata() const override ;
		operator bool() const override { return m_good ; }
		unsigned int number_of_samples() const override { return m_number_of_samples ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_variants.size() ) ; }
		std::string get_source_spec() const override { return m_haplotypes_filename ; }

		std::string const& get_legend_filename() const { return m_legend_filename ; }

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		std::string const m_legend_filename ;
		std::string const m_haplotypes_filename ;
		CompressionType const m_compression_type ;
		uint32_t m_number_of_samples ;
		std::vector< VariantIdentifyingData > m_variants ;
		std::unique_ptr< std::istream > m_stream ;
		Chromosome const m_chromosome ;
		bool m_good ;
		// The current ".hap" line; reused for every variant.
		std::string m_line ;

		void setup() ;
		void open_stream() ;
		void read_header_data() ;
		// Reads the next ".hap" line into m_line: empty once the file has run out.
		// Reads the current variant's line; a file that runs out before its
		// legend (with samples) raises MalformedInputError naming both files
		// and their counts.
		void read_haplotype_line() ;
		// At the end of the legend: a line of haplotypes left over raises the
		// same error.
		void check_no_lines_beyond_legend() ;
		std::string describe_line_counts( std::string const& haplotype_lines ) const ;
	} ;

	namespace impl {
		// Reads a legend from `stream` (named `legend_filename` in errors) and
		// appends one identity per variant line, on `chromosome`, to `result`.
		// The header and every line are cut at single spaces; a line whose number
		// of fields differs from the header's raises MalformedInputError, a
		// position that is not a non-negative 32-bit whole number
		// string_utils::StringConversionError, and a stream that fails before its
		// end MalformedInputError, each naming the file and its line.
		void read_legend(
			std::string const& legend_filename,
			Chromosome const& chromosome,
			std::istream& stream,
			std::vector< VariantIdentifyingData >* result
		) ;
	}
}

#endif
