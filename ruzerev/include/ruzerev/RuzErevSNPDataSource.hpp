#ifndef RUZEREV_RUZEREV_SNPDATASOURCE_HPP
#define RUZEREV_RUZEREV_SNPDATASOURCE_HPP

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
		class RuzErevSNPDataReader ;
	}

	namespace gen {
		// Analyses the first line of a GEN file, as read from it: from its
		// number of tokens, whether it starts with a chromosome column and how
		// many samples (probability triples) it holds. Raises
		// MalformedInputError (source "(unknown)", line 0) for a line that fits
		// neither shape.
		void read_header_information( std::string const& line, uint32_t* number_of_samples, bool* has_chromosome_column ) ;
	}

	// Reads a GEN file: one variant per line, [chromosome] SNPID rsid position
	// alleleA alleleB, then one space and three probabilities per sample.
	// Errors name the line as the file has it, blank lines counted.
	//
	// A file without the chromosome column whose variants are given no
	// chromosome (the chromosome at construction is missing) may be plink2's
	// (--export oxford): chromosome ID position alleleA alleleB. When the
	// first field of every line names a chromosome the program knows (a
	// scan of the file's first column when it is opened, scan_first_column,
	// which stops at the first line that does not), it is read as the
	// chromosome, and the second as the rsid, the variant's one identifier.
	// Otherwise the file reads as the layout says.
	//
	// The probabilities of the current line are parsed into a buffer the source
	// owns and reuses; the reader it lends for every variant gives them from
	// there (the reader contract: it is gone before the source moves on).
	class RuzErevSNPDataSource: public TextFileSNPDataSource {
	public:
		RuzErevSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~RuzErevSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;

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
		// Where the probabilities start in the current line.
		std::size_t m_probabilities_start ;
		// The identifying fields of the current line.
		std::string m_fields[6] ;
		// The current line ended at the end of the file without a newline.
		bool m_line_lacks_newline ;
		// Clean end of the data reached, or a variant's data failed to read.
		bool m_exhausted ;
		bool m_failed ;
		// The current variant's probabilities, three per sample, and the reader
		// that gives them.
		std::vector< double > m_genotypes ;
		std::unique_ptr< impl::RuzErevSNPDataReader > m_reader ;

		void setup() ;
		// Refuses a line whose probabilities do not make three for each sample.
		void check_number_of_pieces( std::size_t number_of_pieces, int line ) const ;
		// Raises the conversion error for probability number `index` (from 0)
		// of the current line, whose text is `text`.
		[[noreturn]] void throw_probability_error( std::size_t index, string_utils::slice const& text ) const ;
		// Raises MalformedInputError for the current line, naming its variant
		// and the sample and cause the error gives.
		[[noreturn]] void refuse_genotype_values( GenotypeValueError const& error ) const ;
		friend class impl::RuzErevSNPDataReader ;
	} ;
}

#endif
