#ifndef RUZEREV_TEXT_FILE_SNPDATASOURCE_HPP
#define RUZEREV_TEXT_FILE_SNPDATASOURCE_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace ruzerev {
	// What the first column of a GEN or SHAPEIT file says when the file has
	// no chromosome column and its variants get no chromosome otherwise:
	// plink2 (--export oxford, --export haps) writes chromosome, ID,
	// position and alleles, and the first column, read as the SNPID, is the
	// chromosome.
	struct FirstColumnScan {
		// Every data line's first field names a chromosome the program knows
		// (names_known_chromosome): the column is the chromosome.
		bool names_chromosomes = false ;
		// Otherwise, when the first data line's field did name one: the first
		// line whose field does not (counted from 1, blank lines included),
		// and that field, cut to 64 bytes; 0 and empty when line 1's did not.
		uint64_t line = 0 ;
		std::string field ;
		// The first data line's field names a chromosome, but the file can
		// be read only once (a pipe), so the other lines were not looked at
		// and the column is not taken.
		bool unchecked = false ;
	} ;

	// Reads the stream from where it stands to the first data line (blank
	// lines passed over) whose first field, cut at blanks, does not name a
	// chromosome the program knows, or to its end. Only the first field of
	// each line is looked at, the rest of the line passed over in blocks, so
	// a file read to its end costs far less than reading its values; one
	// whose first line does not name a chromosome costs one block. A stream
	// that fails gives `names_chromosomes` false and line 0: the reader's
	// own reading reports the failure.
	FirstColumnScan scan_first_column( std::istream& stream ) ;

	// What the readers of one text file (plain, or gzip-compressed by its
	// name) share: the file and its stream, opening it again, rewinding, the
	// chromosome given for variants whose lines do not name one (from the "#"
	// in a per-chromosome file name), the number of samples, and the current
	// line, which is reused for every variant. The readers decide for
	// themselves when they test true.
	class TextFileSNPDataSource: public IdentifyingDataCachingSNPDataSource {
	public:
		unsigned int number_of_samples() const override { return m_number_of_samples ; }
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }
		std::string get_source_spec() const override { return m_filename ; }

	protected:
		// Nothing is opened yet: a reader opens the file with open_stream()
		// once it is ready to read.
		TextFileSNPDataSource( std::string const& filename, Chromosome const& chromosome ) ;
		~TextFileSNPDataSource() override ;

		// Opens the file, from its start.
		void open_stream() ;
		// For a reader whose first column may be the chromosome (see
		// FirstColumnScan): looks at the first field of the first data line,
		// and when it names a chromosome, scans the whole first column
		// (scan_first_column) unless the file can be read only once. Leaves
		// the stream anywhere: the caller rewinds it. `function` names the
		// caller in an error of rewinding.
		FirstColumnScan scan_first_column_when_it_starts_with_a_chromosome( char const* function ) ;
		// Most readers take a variant's whole line with its identifying data,
		// so skipping its data leaves nothing more to do.
		void ignore_snp_probability_data_impl() override {}

		// Goes back to the file's first byte: seeks, or opens the file again
		// where the stream cannot seek (a compressed file). Raises
		// OperationFailedError naming `function` when neither works.
		void rewind_stream( char const* function ) ;

		std::string const m_filename ;
		CompressionType const m_compression_type ;
		Chromosome const m_chromosome ;
		unsigned int m_number_of_samples ;
		std::unique_ptr< std::istream > m_stream ;
		std::string m_line ;
		// The physical number of the current line, counted from 1 (blank and
		// comment lines included), for the readers whose errors name it.
		uint64_t m_line_number ;
	} ;

	// The metadata of a reader whose variants have one field: a "FORMAT"
	// record with that field's ID, Number, Type (none when null) and Description.
	SNPDataSource::Metadata format_metadata( char const* id, char const* number, char const* type, char const* description ) ;
}

#endif
