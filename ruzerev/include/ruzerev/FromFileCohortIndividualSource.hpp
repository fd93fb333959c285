#ifndef RUZEREV_FROM_FILE_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_FROM_FILE_COHORT_INDIVIDUAL_SOURCE_HPP

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <map>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include "ruzerev/CohortIndividualSource.hpp"

// A sample source read completely from a sample file (or the same text from a
// stream) at construction:
//
//   # optional comment lines
//   ID_1 ID_2 missing sex pheno        <- column names
//   0 0 0 D B                          <- one type code per column
//   S1 S1 0 M 1                        <- one line per sample
//
// Fields are separated by runs of blanks or tabs; a carriage return ends a
// line's content. Values are converted once, here, by a function the subclass
// supplies, so reading a cell never parses text.

namespace ruzerev {
	struct FromFileCohortIndividualSource: public CohortIndividualSource {
	public:
		// What a cell's text converts to: the text itself, as the file holds
		// it, or a number.
		struct CellValue {
			enum Kind: unsigned char { eText, eInteger, eDouble } ;
			Kind kind ;
			std::int64_t integer ;
			double real ;
		} ;
		// Converts a cell's text (a view into the file's text) to its value,
		// or raises string_utils::StringConversionError.
		typedef CellValue ( *ConvertCell )( std::string_view text, ColumnType type ) ;

		FromFileCohortIndividualSource(
			std::string const& filename,
			std::vector< std::string > const& missing_values,
			ConvertCell convert_cell
		) ;
		FromFileCohortIndividualSource(
			std::istream& stream,
			std::vector< std::string > const& missing_values,
			ConvertCell convert_cell
		) ;

		std::size_t get_number_of_individuals() const override ;
		ColumnSpec get_column_spec() const override ;
		// Any letter case matches.
		bool check_for_column( std::string const& column_name ) const override ;
		// Any letter case matches; any case of ID_1 gives the first column.
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override ;
		Entry get_entry( std::size_t sample_i, std::size_t column_i ) const override ;
		std::string get_source_spec() const override ;

		std::string const& get_filename() const { return m_filename ; }
		// Index of the column whose name equals the given one ignoring case.
		std::size_t find_column_name( std::string const& column_name ) const ;

		// Lends the text of every cell that holds one.
		bool get_text( std::size_t sample_i, std::size_t column_i, std::string_view* text ) const override ;

	protected:
		std::size_t get_number_of_comment_lines() const { return m_number_of_comment_lines ; }

	private:
		std::string const m_filename ;
		std::vector< std::string > const m_missing_values ;
		ConvertCell const m_convert_cell ;
		std::size_t m_number_of_comment_lines ;
		std::vector< std::string > m_column_names ;
		std::vector< ColumnType > m_column_types ;
		// Cell values, sample by sample: sample i's values are the cells
		// [ i * number of columns, ( i + 1 ) * number of columns ), each a
		// kind and a value of eight bytes. A number is held itself, and a
		// text as its place in m_text, which keeps the file's text after
		// the type line: entries, or a kind padded to eight bytes, would take
		// several times the memory for a file of many samples. A text whose
		// place does not fit in the value (16 MB long, or 1 TB into the file)
		// is kept whole in m_other.
		enum CellKind: unsigned char { eMissingCell, eTextCell, eIntegerCell, eDoubleCell, eOtherCell } ;
		union CellData {
			double real ;
			std::int64_t integer ;
			// A text's offset in m_text times 2^24, plus its length; or the
			// index of its entry in m_other.
			std::uint64_t place ;
		} ;
		std::vector< CellKind > m_cell_kinds ;
		std::vector< CellData > m_cells ;
		std::string m_text ;
		std::vector< Entry > m_other ;
		std::map< std::string, std::size_t > m_column_indices ;

	private:
		// `file_size`: the size of the file the stream reads, when it is a
		// plain file (0 otherwise), for the text to be read into room taken
		// once.
		void setup( std::istream& stream, std::size_t file_size = 0 ) ;
		void read_comments( std::istream& stream ) ;
		void read_column_names( std::istream& stream ) ;
		void read_column_types( std::istream& stream ) ;
		void check_column_rules() ;
		void read_entries( std::istream& stream, std::size_t file_size ) ;
		bool is_missing_value( char const* begin, std::size_t length ) const ;
		// The text of a text cell.
		std::string_view cell_text( std::size_t cell ) const ;
	} ;
}

#endif
