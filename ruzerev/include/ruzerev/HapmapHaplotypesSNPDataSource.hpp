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
	// Reads phased haplotypes in the HapMap layout (plain or gzip, as the name
	// says): a header "rsID position_b36" followed by two haplotype column
	// names per sample, then one line per variant: rsid, position and two
	// allele texts per sample. Fields are cut at single spaces; one trailing
	// space on a line is dropped. Every variant lies on the chromosome given
	// at construction; its alleles are the first haplotype's text and the
	// first text that differs from it ("?" where there is none).
	//
	// The source gives variant identities only: asking for a variant's data
	// raises OperationUnsupportedError. Its variants can be listed, counted
	// (the data lines are counted when it is made) and skipped.
	class HapmapHaplotypesSNPDataSource: public TextFileSNPDataSource {
	public:
		HapmapHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~HapmapHaplotypesSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount( m_number_of_snps ) ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		uint32_t m_number_of_snps ;
		// The fields of the current line (views into it); reused.
		std::vector< string_utils::slice > m_fields ;

		void setup() ;
		// Reads the next line into m_line, drops one trailing space and cuts it
		// into m_fields. False when no line could be read.
		bool read_line() ;
	} ;
}

#endif
