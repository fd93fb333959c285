#ifndef RUZEREV_FILE_UTILS_HPP
#define RUZEREV_FILE_UTILS_HPP

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include "ruzerev/Error.hpp"

// Every file of the data library is opened through these functions, so readers
// parse gzip-compressed and plain files with the same code.

namespace ruzerev {
	// A named compression kind: "no_compression", "gzip_compression" or
	// "zstd_compression". The last is used only inside BGEN blocks; the open
	// functions treat it like "no_compression".
	struct CompressionType {
		// Raises BadArgumentError for a name outside the three above.
		CompressionType( std::string const& type ) ;
		CompressionType( char const* type ) ;
		CompressionType( CompressionType const& other ) = default ;
		CompressionType& operator=( CompressionType const& other ) = default ;

		bool operator==( CompressionType const& other ) const { return m_type == other.m_type ; }
		bool operator!=( CompressionType const& other ) const { return m_type != other.m_type ; }
		std::string const& get_name() const { return m_type ; }

	private:
		std::string m_type ;
		void check_type() const ;
	} ;

	// "gzip_compression" for a name longer than 3 characters ending in ".gz",
	// "no_compression" otherwise.
	CompressionType get_compression_type_indicated_by_filename( std::string const& filename ) ;

	// How a text stream hands out line ends: as stored, or with every carriage
	// return that stands just before a line feed dropped, so that Windows line
	// ends (CR LF) read as Unix ones (LF) and every line reader splits lines by
	// one rule. A carriage return elsewhere stays.
	enum class LineEnds { eAsStored, eCarriageReturnLineFeedAsLineFeed } ;

	// The returned stream owns the file; destroying it closes the file (and, for
	// output, flushes the compressor first). A file that does not open raises
	// ResourceNotOpenedError naming it. For output, the name "-" is standard
	// output; for input "-" is an ordinary file name.
	//
	// Text input is read as gzip data when the kind says so (the name ends in
	// ".gz") and also, whatever the kind and the name, when the file begins
	// with the gzip magic bytes 1f 8b (bgzip files are gzip files): so a
	// compressed file named ".bgz", ".GZ" or with no compression suffix reads
	// as it should. The bytes read to find this out are handed out again, so
	// a pipe loses nothing. A compressed file cut short or damaged makes the
	// stream bad once every byte before the fault has been handed out;
	// describe_read_failure says what happened.
	std::unique_ptr< std::istream > open_text_file_for_input(
		std::string const& filename, CompressionType compression_type, LineEnds line_ends = LineEnds::eAsStored
	) ;
	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename ) ;
	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename, CompressionType compression_type ) ;
	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename ) ;
	std::unique_ptr< std::ostream > open_text_file_for_output( std::string const& filename, CompressionType compression_type ) ;

	// Opens a text file for a reader that reads its first lines and then goes
	// back to its start with rewind_text_stream (to read them again as data),
	// or that may be asked to go back before it has read anything. A regular
	// file is opened as open_text_file_for_input opens it. A file that can be
	// read only once (a pipe, a FIFO, a process substitution, a terminal) is
	// opened so that every byte read from it is kept until the first rewind,
	// which replays them: so a reader reads such a file once, from its start
	// to its end, as it reads any other.
	std::unique_ptr< std::istream > open_text_file_for_rereading(
		std::string const& filename, CompressionType compression_type, LineEnds line_ends = LineEnds::eAsStored
	) ;

	// Why a stream from open_text_file_for_input or open_text_file_for_rereading
	// turned bad, in words that can follow a reader's message, for example
	// "the gzip-compressed file is cut short: ... (the last line read whole is
	// line 96)". Empty when the stream did not fail, or when it is of another
	// kind.
	std::string describe_read_failure( std::istream const& stream ) ;

	// Sets a text stream back to the first byte of its file: replays what a
	// stream from open_text_file_for_rereading kept, seeks, or opens the file
	// again where the stream cannot seek (a compressed file). False when none
	// of these works. A file that can be read only once is never opened
	// again: going back past what was kept of it raises the error of
	// read_once_error. Going back is always possible while nothing has been
	// read since the last time.
	bool rewind_text_stream( std::unique_ptr< std::istream >& stream, std::string const& filename, CompressionType const& compression_type ) ;

	// False for a file that can be read only once: a pipe or FIFO (standard
	// input from a pipe, a process substitution), a terminal or a socket. True
	// for a regular file, and for a path that cannot be examined (opening it
	// will say why).
	bool can_be_read_again( std::string const& filename ) ;

	// The error for a file that can be read only once when the analysis needs
	// to read it again from its start: an InputError naming the file, saying
	// so and that the file must be saved to a regular file first.
	InputError read_once_error( std::string const& filename ) ;

	// Says in words why a file could not be opened for reading ("there is no
	// such file", "permission denied", ...), from the error number the failed
	// open left and what the file system says of the path. Empty when neither
	// tells anything.
	std::string describe_failure_to_open( std::string const& filename, int error_number ) ;

	// Counts the lines from the stream's position to its end: every newline ends
	// a line, and a last line without a newline counts too. Unless
	// allow_two_trailing_newlines is set, a stream ending in two newlines raises
	// FileHasTwoTrailingNewlinesError; a read that fails before the end raises
	// MalformedInputError. The stream is left at its end.
	uint32_t count_lines_left_in_stream( std::istream& stream, bool allow_two_trailing_newlines = false ) ;
}

#endif
