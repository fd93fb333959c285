#ifndef RUZEREV_DOSAGE_FILE_SNPDATASOURCE_HPP
#define RUZEREV_DOSAGE_FILE_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/TextFileSNPDataSource.hpp"
#include "ruzerev/FileUtils.hpp"

namespace ruzerev {
	namespace impl {
		class DosageFileSNPDataReader ;
	}

	// Reads a dosage text file (plain or gzip, as the name says). After
	// optional comment lines beginning with "#", a header line:
	// "chromosome SNPID rsid position alleleA alleleB" followed by one
	// column per sample. Then one line per variant: the six identifying
	// fields, and one dosage per sample, each an integer or "NA" (missing).
	// Every field, of the header as of a variant line, is separated from the
	// next by a run of blanks (spaces or tabs), as in a GEN file: blanks at
	// the end of a line are no field. A header that is not one is refused
	// with its form, naming the separator of its fields when that is another
	// (a comma).
	//
	// A variant line with fewer than six identifying fields or a position that
	// is not a non-negative whole number raises MalformedInputError ("Malformed
	// line"); only white space up to the end of the file ends the data. The
	// dosages are converted when the reader's `get` sends them, whatever spec
	// it is given. Errors name the line as the file has it, comment and blank
	// lines counted. The reader lent for every variant gives the dosages from
	// the source's current line (the reader contract: it is gone before the
	// source moves on), so nothing is copied or allocated per variant.
	class DosageFileSNPDataSource: public TextFileSNPDataSource {
	public:
		DosageFileSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~DosageFileSNPDataSource() override ;

		Metadata get_metadata() const override ;
		operator bool() const override ;
		// The header's sample columns, in order.
		void get_sample_ids( SampleIdGetter getter ) const override ;
		void visit_sample_naming( SampleNamingVisitor& visitor ) const override { visitor.stores_sample_ids( *this ) ; }

	protected:
		void read_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		// Where the dosages start in the current line (which holds the header
		// while the source is being opened).
		std::size_t m_dosages_start ;
		// The current line ended at the end of the file without a line end.
		bool m_line_lacks_newline ;
		// The clean end of the data was reached.
		bool m_exhausted ;
		// A variant line could not be read; nothing more is read until rewound.
		bool m_failed ;
		// The names of the header's sample columns.
		std::vector< std::string > m_sample_ids ;
		// The identifying fields of the current line; reused for every variant.
		std::string m_fields[6] ;
		// Lent for every variant; works on m_line.
		std::unique_ptr< impl::DosageFileSNPDataReader > m_reader ;

		// Reads the comment lines and the header of the opened file.
		void setup() ;
		[[noreturn]] void line_error( std::string const& message ) ;
	} ;
}

#endif
