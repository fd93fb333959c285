#ifndef STATFILE_OUTPUT_FILE_HPP
#define STATFILE_OUTPUT_FILE_HPP

#include <fstream>
#include <memory>
#include <ostream>
#include <string>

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

		// Flushes, finishes the compression and closes the file. Raises
		// ruzerev::OperationFailedError naming the file when this fails or an
		// earlier write had failed. Nothing can be written afterwards.
		void close() ;

	private:
		class GzipBuffer ;
		std::string const m_filename ;
		std::unique_ptr< GzipBuffer > m_gzip_buffer ;
		std::unique_ptr< std::ostream > m_own_stream ;
		std::ostream* m_stream ;
		bool m_closed ;
	} ;
}

#endif
