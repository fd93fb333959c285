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
			ok = ( gzclose( m_file ) == Z_OK ) && ok ;
			m_file = nullptr ;
			return ok ;
		}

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

		bool pass_to_zlib() {
			int const size = static_cast< int >( pptr() - pbase() ) ;
			bool const ok = ( size == 0 ) || ( gzwrite( m_file, pbase(), static_cast< unsigned int >( size ) ) == size ) ;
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
			std::unique_ptr< std::ofstream > file( new std::ofstream( filename, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary ) ) ;
			if( !file->is_open() ) {
				throw not_created( filename, errno ) ;
			}
			m_own_stream = std::move( file ) ;
			m_stream = m_own_stream.get() ;
		}
	}

	OutputFile::~OutputFile() {
		if( !m_closed ) {
			m_stream->flush() ;
		}
		// The stream goes before the buffer it writes into.
		m_own_stream.reset() ;
		m_gzip_buffer.reset() ;
	}

	void OutputFile::close() {
		if( m_closed ) {
			return ;
		}
		m_closed = true ;
		m_stream->flush() ;
		bool ok = !m_stream->fail() ;
		if( m_gzip_buffer ) {
			ok = m_gzip_buffer->close() && ok ;
		} else if( std::ofstream* file = dynamic_cast< std::ofstream* >( m_stream ) ) {
			file->close() ;
			ok = ok && !file->fail() ;
		}
		if( !ok ) {
			throw ruzerev::OperationFailedError( "statfile::OutputFile::close()", m_filename, "write" ) ;
		}
	}
}
