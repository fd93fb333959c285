#ifndef RUZEREV_SHAPEIT_HAPLOTYPES_SNPDATASOURCE_HPP
#define RUZEREV_SHAPEIT_HAPLOTYPES_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"

namespace ruzerev {
	// Reads a phased-haplotype file (plain, or gzip when the name ends in
	// ".gz"): no header, one line per variant,
	//   [chromosome] SNPID rsid position allele1 allele2 h h h h ...
	// with two haplotype values per sample after one space, the values
	// separated by single spaces. A value is ".", "NA" or "-" (missing) or an
	// allele index (0 for allele 1, 1 for allele 2), passed on unchanged as a
	// phased diploid call; a value followed by "-" ("0 -", as bcftools writes
	// the males on X) is a haploid call of that value, as in the IMPUTE
	// haplotype reader, while "- -" stays two missing values. The file names
	// no samples: they are matched to the sample file by position.
	//
	// Line 1 decides, once, whether a chromosome column is present and how
	// many samples there are, from the parity of its number of fields (cut at
	// every space and tab, after dropping trailing blanks and carriage
	// returns): odd means no chromosome column and (n - 5) / 2 samples, even a
	// chromosome column and (n - 6) / 2. Without the column every variant gets
	// the chromosome given at construction; when that is missing and the
	// first field of every line names a chromosome the program knows (a scan
	// of the first column when the file is opened, scan_first_column), the
	// file is plink2's or bcftools' (chromosome ID position allele1 allele2):
	// that field is the chromosome and the second the rsid, the variant's
	// one identifier.
	//
	// Only white space up to the end of the file ends the data; a line whose
	// identifying fields do not read (too few, or a position that is not a
	// non-negative whole number) raises MalformedInputError with the file,
	// line and column, and the source then stays unreadable until rewound.
	// The haplotype values are checked when the reader's `get` sends them, so a
	// skipped variant raises nothing about them. Errors name the line as the
	// file has it (blank lines counted) and columns counted from 1.
	class ShapeITHaplotypesSNPDataSource: public TextFileSNPDataSource {
	public:
		ShapeITHaplotypesSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~ShapeITHaplotypesSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override { return m_good ; }

		// Whether line 1 was taken to start with a chromosome column.
		bool has_chromosome_column() const { return m_have_chromosome_column ; }
		// What the scan of the first column found (nothing when the file
		// was not scanned).
		FirstColumnScan const& first_column() const { return m_first_column ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		bool m_have_chromosome_column ;
		FirstColumnScan m_first_column ;
		bool m_good ;
		// Where the haplotype values start in the current line.
		std::size_t m_values_start ;
		// The identifying fields of the current line; reused for every variant.
		std::string m_fields[6] ;

		void setup() ;
		void count_samples() ;
		[[noreturn]] void identifying_line_error( std::string const& message, std::size_t column ) ;
	} ;
}

#endif
