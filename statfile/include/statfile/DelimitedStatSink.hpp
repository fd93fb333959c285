#ifndef STATFILE_DELIMITED_STAT_SINK_HPP
#define STATFILE_DELIMITED_STAT_SINK_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "statfile/ColumnNamingStatSink.hpp"

namespace statfile {
	class OutputFile ;

	// Writes a table as delimited text: the descriptive text as comment lines
	// beginning "# ", a header row of column names, then one line per row.
	//
	// Every text is written so that a reader of delimited files gets it back
	// whole: one holding the delimiter, a double quote, a line feed or a
	// carriage return (in blank-separated text also a tab), or a "#" anywhere
	// (readers told to skip comments, as pandas' comment='#' is, drop the
	// rest of a line from an unquoted "#" on) is
	// written in double quotes with each double quote in it doubled, the usual
	// rule of comma-separated files, whatever the delimiter. Any other text is
	// written as it is. Doubles are written with 6 significant digits,
	// infinity as "inf" and not-a-number as "NA"; missing values as "NA".
	//
	// A row is kept until it ends and then written in one piece, so a row
	// that is not ended (its writer failed half-way) never reaches the file.
	// Line breaks in comments and metadata start further comment lines.
	//
	// Any failed write raises ruzerev::OperationFailedError naming the file,
	// so a full disk or closed pipe stops the run instead of truncating the
	// results. close() must be called to learn whether the end of the file
	// was written; the destructor closes without reporting.
	class DelimitedStatSink: public ColumnNamingStatSink {
	public:
		typedef std::unique_ptr< DelimitedStatSink > UniquePtr ;

		// Opens the file ("-" is the standard output, a name ending ".gz" is
		// gzip-compressed). The delimiter must be one character.
		// Raises ruzerev::ResourceNotOpenedError when the file cannot be opened.
		DelimitedStatSink( std::string const& filename, std::string const& delimiter ) ;
		~DelimitedStatSink() override ;

		std::string const& get_filename() const ;
		std::string const& get_delimiter() const { return m_delimiter ; }

		// Stored as comment lines, written with the header.
		void write_metadata( std::string const& text ) override ;
		// Writes "# ", the text and a newline; only between rows.
		void write_comment( std::string const& text ) override ;
		void flush() override ;
		void close() override ;
		operator bool() const override ;

	protected:
		void write_value( ruzerev::MissingValue const& ) override ;
		void write_value( int32_t const& value ) override ;
		void write_value( uint32_t const& value ) override ;
		void write_value( int64_t const& value ) override ;
		void write_value( uint64_t const& value ) override ;
		void write_value( std::string const& value ) override ;
		void write_value( double const& value ) override ;
		void write_value( ruzerev::Chromosome const& value ) override ;
		void write_value( ruzerev::GenomePosition const& value ) override ;

		void move_to_next_row_impl() override ;
		void begin_data_impl() override ;

	private:
		std::unique_ptr< OutputFile > m_file ;
		std::ostream* m_stream ;
		char const m_comment_character ;
		std::string const m_delimiter ;
		int const m_precision ;
		std::string m_descriptive_text ;
		// The row being written, reused from row to row.
		std::string m_row ;

		void setup( std::string const& filename ) ;
		void set_descriptive_text( std::string const& text ) ;
		// Header first if not yet written, then the delimiter unless in column 0.
		void begin_value() ;
		void write_header() ;
		void write_text( std::string const& text ) ;
		template< typename Integer > void append_integer( Integer value ) ;
		// A whole value of an integer column: begin_value(), the integer, and
		// the stream check.
		template< typename Integer > void write_integer_value( Integer value ) ;
		// Whether the text must be quoted (see the class comment).
		bool needs_quotes( std::string_view const& value ) const ;
		// Appends the text, quoted when it must be.
		void append_escaped( std::string_view const& value, std::string* result ) const ;
		// Appends the text, with the prefix after every line break in it.
		static void append_commented( std::string const& text, std::string const& prefix, std::string* result ) ;
		void check_stream() const ;
	} ;
}

#endif
