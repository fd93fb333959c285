#ifndef STATFILE_OUTPUT_FILE_HPP
#define STATFILE_OUTPUT_FILE_HPP

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include "ruvuzezezo/write_failure.hpp"

namespace statfile {
	// A text file opened for output whose closing is checked: results must not
	// end up silently truncated when the disk fills, the pipe closes or the
	// gzip stream cannot be finished.
	//
	// The name "-" is the standard output (flushed, never closed); any other
	// name is created or truncated, and gzip-compressed when it ends in ".gz".
	class OutputFile {
	public:
		// Raises ruzerev::ResourceNotOpenedError naming the file, and saying
		// why where the system tells, when it cannot be opened.
		explicit OutputFile( std::string const& filename ) ;
		OutputFile( OutputFile const& ) = delete ;
		OutputFile& operator=( OutputFile const& ) = delete ;
		// Closes without reporting: an unfinished file stays as far as it got.
		~OutputFile() ;

		std::string const& filename() const { return m_filename ; }
		std::ostream& stream() { return *m_stream ; }
		// True while no write has failed and the file is not closed.
		bool good() const { return !m_closed && !m_stream->fail() ; }
		// The system's cause of the first failed write or close, and what to
		// do about it (ruvuzezezo::describe_write_failure()).
		std::string describe_failure() const ;

		// Flushes, finishes the compression and closes the file. Raises
		// ruzerev::OperationFailedError naming the file, with the cause, when
		// this fails or an earlier write had failed. Nothing can be written
		// afterwards.
		void close() ;

	private:
		class GzipBuffer ;
		std::string const m_filename ;
		std::unique_ptr< GzipBuffer > m_gzip_buffer ;
		// A plain file: the file's stream, and the buffer in front of it that
		// keeps the cause of a failure.
		std::unique_ptr< std::ofstream > m_file ;
		std::unique_ptr< ruvuzezezo::ErrorRecordingBuffer > m_recording_buffer ;
		std::unique_ptr< std::ostream > m_own_stream ;
		std::ostream* m_stream ;
		bool m_closed ;

		// The error number of the first failure; 0 when none or not known.
		int error() const ;
	} ;
}

#endif
