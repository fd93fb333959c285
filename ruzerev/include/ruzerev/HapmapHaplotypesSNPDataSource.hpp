#ifndef RUZEREV_HAPMAP_HAPLOTYPES_SNPDATASOURCE_HPP
#define RUZEREV_HAPMAP_HAPLOTYPES_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace impl {
		class HapmapHaplotypesSNPDataReader ;
	}

	// Reads phased haplotypes in the HapMap layout (plain or gzip, as the name
	// says): a header "rsID position_b36" followed by two haplotype column
	// names per sample, then one line per variant: rsid, position and two
	// allele texts per sample. Fields are cut at single spaces; one trailing
	// space on a line is dropped. Every variant lies on the chromosome given
	// at construction; its alleles are the first haplotype's text and the
	// first text that differs from it ("?" where there is none).
	//
	// A variant's data are each sample's two haplotypes as phased calls
	// ("GT" or ":genotypes:"): 0 for a text equal to the first allele, 1 for
	// one equal to the second. A third text raises MalformedInputError naming
	// its line and column. The data lines are counted when the source is
	// made, unless the file can be read only once. Errors name the line as
	// the file has it, the header being line 1.
	class HapmapHaplotypesSNPDataSource: public TextFileSNPDataSource {
	public:
		HapmapHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~HapmapHaplotypesSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		// The number of data lines, counted when the source was made; unknown
		// for a file that can be read only once.
		OptionalSnpCount total_number_of_snps() const override { return m_number_of_snps ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		friend class impl::HapmapHaplotypesSNPDataReader ;
		OptionalSnpCount m_number_of_snps ;
		// The fields of the current line (views into it); reused.
		std::vector< string_utils::slice > m_fields ;
		// The current variant's alleles, as its identity gives them.
		std::string m_first_allele ;
		std::string m_second_allele ;
		// Lent for every variant; reads the current line's fields.
		std::unique_ptr< impl::HapmapHaplotypesSNPDataReader > m_reader ;

		void setup() ;
		// Reads the next line into m_line, drops one trailing space and cuts it
		// into m_fields. False when no line could be read.
		bool read_line() ;
	} ;
}

#endif
