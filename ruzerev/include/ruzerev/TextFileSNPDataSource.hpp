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
