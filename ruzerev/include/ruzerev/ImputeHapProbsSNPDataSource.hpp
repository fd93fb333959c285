#ifndef RUZEREV_IMPUTE_HAP_PROBS_SNPDATASOURCE_HPP
#define RUZEREV_IMPUTE_HAP_PROBS_SNPDATASOURCE_HPP

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	// Reads per-haplotype allele probabilities (plain or gzip, as the name
	// says). No header: one line per variant, fields cut at single spaces
	// (empty fields kept, a tab is no separator):
	//   [chromosome] SNPID rsid position allele1 allele2 h1_0 h2_0 h1_1 h2_1 ...
	// where h1_i and h2_i are the probabilities that haplotype 1 and 2 of
	// sample i carry allele 2. Line 1 decides, by the parity of its field
	// count, whether the chromosome column is there, and the number of
	// samples; every line must then have the same count. Without the column
	// every variant takes the chromosome given at construction.
	//
	// A reader sends each sample as four probabilities, one per haplotype and
	// allele (ePerPhasedHaplotypePerAllele): 1 - h1, h1, 1 - h2, h2, which
	// the genotype setter turns into genotype probabilities. A value that is
	// not a number from 0 to 1 raises StringConversionError naming the file,
	// line and field when the variant's data is read.
	class ImputeHapProbsSNPDataSource: public TextFileSNPDataSource {
	public:
		ImputeHapProbsSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~ImputeHapProbsSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		bool m_has_chromosome_column ;
		// The fields of the current line (views into it); reused.
		std::vector< string_utils::slice > m_fields ;

		void setup() ;
		void read_header_data() ;
		// Reads the next line into m_line and cuts it into m_fields. False at
		// the end of the file; a read that fails raises MalformedInputError.
		bool read_line( int line_index ) ;
	} ;
}

#endif
