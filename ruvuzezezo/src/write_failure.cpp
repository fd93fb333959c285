/*
 * Keeps the system's reason for a failed write and turns it into advice for the user. The buffer
 * gathers characters and hands them to the target when it is full or synced. The first failure is
 * recorded with its errno and is final: every later hand-over is refused. The recorded number is
 * what describe_write_failure() expects, with 0 meaning that no reason was given.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include "ruvuzezezo/write_failure.hpp"

namespace ruvuzezezo {
	std::string describe_write_failure( int error ) {
		if( error == 0 ) {
			return "The system did not say why. Check that the disk that holds the file has space left and that the file can be written, "
				"or write the file to another disk." ;
		}
		std::string advice ;
		switch( error ) {
			case ENOSPC:
				advice = "Free some space on the disk that holds the file, or write the file to another disk." ;
				break ;
#ifdef EDQUOT
			case EDQUOT:
				advice = "Your share of the disk that holds the file is used up: free some of it, or write the file to another disk." ;
				break ;
#endif
			case EFBIG:
				advice = "The file has grown larger than this file system allows: write it to another disk, or give it a name ending in \".gz\" to have it compressed." ;
				break ;
			case EACCES:
			case EPERM:
			case EROFS:
				advice = "Check that the file and its folder may be written (their permissions, and whether the disk is mounted read-only), or write the file elsewhere." ;
				break ;
			case EPIPE:
				advice = "The program reading this output stopped before the end; let it read everything, or write to a file instead." ;
				break ;
			case EIO:
				advice = "The device reported a fault: check the disk, or write the file to another disk." ;
				break ;
			default:
				advice = "Check the disk that holds the file, or write the file to another disk." ;
				break ;
		}
		// ENOSPC, for example, gives the system's own text, a full stop, then the advice to free
		// space.
		return std::string( std::strerror( error ) ) + ". " + advice ;
	}

	// Size 0 becomes 1 because overflow() needs a free place for its character after emptying the
	// buffer.
	ErrorRecordingBuffer::ErrorRecordingBuffer( std::streambuf* target, std::size_t buffer_size ):
		m_target( target ),
		m_buffer( buffer_size == 0 ? 1 : buffer_size ),
		m_failed( false ),
		m_error( 0 )
	{
		setp( m_buffer.data(), m_buffer.data() + m_buffer.size() ) ;
	}

	void ErrorRecordingBuffer::note_failure( int error ) {
		if( !m_failed ) {
			m_failed = true ;
			m_error = error ;
		}
	}

	bool ErrorRecordingBuffer::pass_on() {
		std::streamsize const size = pptr() - pbase() ;
		bool ok = !m_failed ;
		if( ok && size > 0 ) {
			// Cleared first, so that an errno left by some earlier call is not recorded as the
			// reason.
			errno = 0 ;
			ok = m_target->sputn( pbase(), size ) == size ;
			if( !ok ) {
				note_failure( errno ) ;
			}
		}
		// What could not be written is dropped: the stream has failed, and
		// nothing more reaches the file.
		setp( m_buffer.data(), m_buffer.data() + m_buffer.size() ) ;
		return ok ;
	}

	ErrorRecordingBuffer::int_type ErrorRecordingBuffer::overflow( int_type c ) {
		if( !pass_on() ) {
			return traits_type::eof() ;
		}
		// An eof argument asks only for emptying; not_eof() then returns another value, since eof
		// would report failure.
		if( !traits_type::eq_int_type( c, traits_type::eof() ) ) {
			*pptr() = traits_type::to_char_type( c ) ;
			pbump( 1 ) ;
		}
		return traits_type::not_eof( c ) ;
	}

	int ErrorRecordingBuffer::sync() {
		if( !pass_on() ) {
			return -1 ;
		}
		errno = 0 ;
		// The target may still hold the characters in its own buffer, so a full disk can first
		// show here.
		if( m_target->pubsync() != 0 ) {
			note_failure( errno ) ;
			return -1 ;
		}
		return 0 ;
	}
}
