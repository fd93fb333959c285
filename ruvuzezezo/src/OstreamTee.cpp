#include <cerrno>
#include <cstddef>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruvuzezezo/write_failure.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"

namespace ruvuzezezo {
	// The stream the tee writes a checked file through: the file's own stream
	// behind a buffer that keeps the system's reason for the first failure.
	class OstreamTee::CheckedFileStream: public std::ostream {
	public:
		explicit CheckedFileStream( std::unique_ptr< std::ofstream > file ):
			std::ostream( nullptr ),
			m_file( std::move( file ) ),
			m_buffer( m_file->rdbuf() )
		{
			// Written as the file's own stream would have written.
			copyfmt( *m_file ) ;
			rdbuf( &m_buffer ) ;
		}

		~CheckedFileStream() override {
			flush() ;
		}

		// Flushes and closes the file; sets badbit when either fails.
		void close() {
			flush() ;
			errno = 0 ;
			m_file->close() ;
			if( m_file->fail() ) {
				m_buffer.note_failure( errno ) ;
				setstate( std::ios_base::badbit ) ;
			}
		}

		bool is_open() const { return m_file->is_open() ; }
		int error() const { return m_buffer.error() ; }

	private:
		std::unique_ptr< std::ofstream > m_file ;
		ErrorRecordingBuffer m_buffer ;
	} ;

	OstreamTee::OstreamTee() {}

	OstreamTee::~OstreamTee() {
		// Explicitly in order of addition: the order in which log files close.
		for( std::unique_ptr< std::ostream >& stream: m_owned_streams ) {
			stream.reset() ;
		}
	}

	void OstreamTee::add_stream( std::string const& name, std::unique_ptr< std::ostream > stream ) {
		RUZ_CHECK( stream.get() != nullptr ) ;
		std::ostream* const target = stream.get() ;
		m_owned_streams.push_back( std::move( stream ) ) ;
		m_streams[ name ] = target ;
	}

	void OstreamTee::add_stream( std::string const& name, std::ostream& stream ) {
		m_streams[ name ] = &stream ;
	}

	void OstreamTee::add_checked_file( std::string const& name, std::unique_ptr< std::ofstream > stream, std::string const& filename ) {
		RUZ_CHECK( stream.get() != nullptr ) ;
		std::unique_ptr< CheckedFileStream > checked( new CheckedFileStream( std::move( stream ) ) ) ;
		CheckedFileStream* const target = checked.get() ;
		add_stream( name, std::unique_ptr< std::ostream >( checked.release() ) ) ;
		m_checked_files.push_back( CheckedFile{ name, target, filename } ) ;
	}

	void OstreamTee::write_to( std::string const& name, std::string const& text ) {
		auto const entry = m_streams.find( name ) ;
		if( entry != m_streams.end() ) {
			*entry->second << text ;
		}
	}

	void OstreamTee::close_checked_files() {
		check_files( true ) ;
	}

	void OstreamTee::check_files( bool close ) {
		for( std::size_t i = 0; i < m_checked_files.size(); ++i ) {
			CheckedFile const file = m_checked_files[i] ;
			auto const entry = m_streams.find( file.name ) ;
			if( entry == m_streams.end() || entry->second != file.stream ) {
				// Replaced under its name: no longer written to.
				continue ;
			}
			if( close && *file.stream ) {
				file.stream->close() ;
			}
			if( !*file.stream || ( close && file.stream->is_open() ) ) {
				// Out of the tee first, so that reporting this failure does not
				// write to the failed file again.
				m_streams.erase( entry ) ;
				m_checked_files.erase( m_checked_files.begin() + std::ptrdiff_t( i ) ) ;
				throw ruzerev::OperationFailedError( "ruvuzezezo::OstreamTee", file.filename, "write", describe_write_failure( file.stream->error() ) ) ;
			}
			if( close ) {
				m_streams.erase( entry ) ;
				m_checked_files.erase( m_checked_files.begin() + std::ptrdiff_t( i ) ) ;
				--i ;
			}
		}
	}

	OstreamTee& operator<<( OstreamTee& tee, std::ostream& (*manipulator)( std::ostream& ) ) {
		for( auto const& entry: tee.m_streams ) {
			manipulator( *entry.second ) ;
		}
		if( !tee.m_checked_files.empty() ) {
			tee.check_files( false ) ;
		}
		return tee ;
	}

	OstreamTee& operator<<( OstreamTee& tee, std::ios_base& (*manipulator)( std::ios_base& ) ) {
		for( auto const& entry: tee.m_streams ) {
			manipulator( *entry.second ) ;
		}
		return tee ;
	}
}
