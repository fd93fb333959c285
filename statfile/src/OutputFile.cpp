#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>
#include <zlib.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "statfile/statfile_utils.hpp"
#include "OutputFile.hpp"

namespace statfile {
	// A stream buffer that hands its text to zlib's gzip writer in large pieces.
	// Unlike a filter chain it reports the outcome of the final write and of
	// closing the file.
	class OutputFile::GzipBuffer: public std::streambuf {
	public:
		explicit GzipBuffer( gzFile file ):
			m_file( file ),
			m_buffer( 65536 )
		{
			setp( m_buffer.data(), m_buffer.data() + m_buffer.size() ) ;
		}

		~GzipBuffer() override {
			if( m_file ) {
				pass_to_zlib() ;
				gzclose( m_file ) ;
			}
		}

		// True when every byte reached zlib and the file closed cleanly.
		bool close() {
			bool ok = pass_to_zlib() ;
			errno = 0 ;
			if( gzclose( m_file ) != Z_OK ) {
				note_failure( errno ) ;
				ok = false ;
			}
			m_file = nullptr ;
			return ok ;
		}

		// The error number of the first failure (0 when none or not known).
		int error() const { return m_error ; }

	protected:
		int_type overflow( int_type c ) override {
			if( !m_file || !pass_to_zlib() ) {
				return traits_type::eof() ;
			}
			if( !traits_type::eq_int_type( c, traits_type::eof() ) ) {
				*pptr() = traits_type::to_char_type( c ) ;
				pbump( 1 ) ;
			}
			return traits_type::not_eof( c ) ;
		}

		int sync() override {
			return ( m_file && pass_to_zlib() ) ? 0 : -1 ;
		}

	private:
		gzFile m_file ;
		std::vector< char > m_buffer ;
		bool m_failed = false ;
		int m_error = 0 ;

		void note_failure( int error ) {
			if( !m_failed ) {
				m_failed = true ;
				m_error = error ;
			}
		}

		bool pass_to_zlib() {
			int const size = static_cast< int >( pptr() - pbase() ) ;
			bool ok = true ;
			if( size > 0 ) {
				// zlib reports a failed write of the file as Z_ERRNO, with errno
				// as the write left it; its own failures set no errno.
				errno = 0 ;
				ok = gzwrite( m_file, pbase(), static_cast< unsigned int >( size ) ) == size ;
				if( !ok ) {
					int const saved = errno ;
					int zlib_error = Z_OK ;
					gzerror( m_file, &zlib_error ) ;
					note_failure( zlib_error == Z_ERRNO ? saved : 0 ) ;
				}
			}
			setp( m_buffer.data(), m_buffer.data() + m_buffer.size() ) ;
			return ok ;
		}
	} ;

	namespace {
		// The error for a file that could not be created, with the operating
		// system's reason when there is one (errno as the failed open left it).
		ruzerev::ResourceNotOpenedError not_created( std::string const& filename, int error ) {
			std::string message = "the file could not be created for writing" ;
			if( error != 0 ) {
				message += " (" + std::string( std::strerror( error ) ) + ")" ;
			}
			return ruzerev::ResourceNotOpenedError( filename, message ) ;
		}
	}

	OutputFile::OutputFile( std::string const& filename ):
		m_filename( filename ),
		m_stream( nullptr ),
		m_closed( false )
	{
		if( filename == "-" ) {
			m_stream = &std::cout ;
		} else if( is_gzip_name( filename ) ) {
			errno = 0 ;
			gzFile file = gzopen( filename.c_str(), "wb" ) ;
			if( !file ) {
				throw not_created( filename, errno ) ;
			}
			m_gzip_buffer.reset( new GzipBuffer( file ) ) ;
			m_own_stream.reset( new std::ostream( m_gzip_buffer.get() ) ) ;
			m_stream = m_own_stream.get() ;
		} else {
			errno = 0 ;
			m_file.reset( new std::ofstream( filename, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary ) ) ;
			if( !m_file->is_open() ) {
				throw not_created( filename, errno ) ;
			}
			m_recording_buffer.reset( new ruvuzezezo::ErrorRecordingBuffer( m_file->rdbuf() ) ) ;
			m_own_stream.reset( new std::ostream( m_recording_buffer.get() ) ) ;
			m_stream = m_own_stream.get() ;
		}
	}

	int OutputFile::error() const {
		if( m_recording_buffer && m_recording_buffer->failed() ) {
			return m_recording_buffer->error() ;
		}
		if( m_gzip_buffer ) {
			return m_gzip_buffer->error() ;
		}
		return 0 ;
	}

	std::string OutputFile::describe_failure() const {
		return ruvuzezezo::describe_write_failure( error() ) ;
	}

	OutputFile::~OutputFile() {
		if( !m_closed ) {
			m_stream->flush() ;
		}
		// The stream goes before the buffer it writes into, and that before
		// the file it hands its text to.
		m_own_stream.reset() ;
		m_recording_buffer.reset() ;
		m_file.reset() ;
		m_gzip_buffer.reset() ;
	}

	void OutputFile::close() {
		if( m_closed ) {
			return ;
		}
		m_closed = true ;
		if( m_stream == &std::cout ) {
			// Standard output is not ours to close; no error number is kept
			// for it.
			m_stream->flush() ;
			if( m_stream->fail() ) {
				throw ruzerev::OperationFailedError( "statfile::OutputFile::close()", m_filename, "write", describe_failure() ) ;
			}
			return ;
		}
		m_stream->flush() ;
		bool ok = !m_stream->fail() ;
		if( m_gzip_buffer ) {
			ok = m_gzip_buffer->close() && ok ;
		} else if( m_file ) {
			errno = 0 ;
			m_file->close() ;
			if( m_file->fail() ) {
				m_recording_buffer->note_failure( errno ) ;
			}
			ok = ok && !m_file->fail() ;
		}
		if( !ok ) {
			throw ruzerev::OperationFailedError( "statfile::OutputFile::close()", m_filename, "write", describe_failure() ) ;
		}
	}
}
