#ifndef RUVUZEZEZO_WRITE_FAILURE_HPP
#define RUVUZEZEZO_WRITE_FAILURE_HPP

#include <cstddef>
#include <streambuf>
#include <string>
#include <vector>

// What the program says when a file it writes (the results, the log) cannot
// be written, and the stream buffer that keeps the system's reason for it.

namespace ruvuzezezo {
	// The system's cause of a failed write, close or flush, from the error
	// number the failing call left, followed by what to do about it: for
	// ENOSPC "No space left on device. Free some space on the disk that holds
	// the file, or write the file to another disk.". An error number of 0
	// (the cause is not known) gives a text that says so and what to check.
	// Always a whole sentence or two, ending in a full stop.
	std::string describe_write_failure( int error ) ;

	// A stream buffer in front of another (a file's) that notes the error
	// number of the first write or flush of the other that fails, at the
	// moment it fails: by the time a stream's failure is seen, other calls may
	// have changed errno. Text is collected in a buffer of its own and handed
	// on when it is full and at every flush.
	class ErrorRecordingBuffer: public std::streambuf {
	public:
		explicit ErrorRecordingBuffer( std::streambuf* target, std::size_t buffer_size = 65536 ) ;
		ErrorRecordingBuffer( ErrorRecordingBuffer const& ) = delete ;
		ErrorRecordingBuffer& operator=( ErrorRecordingBuffer const& ) = delete ;

		// True once a write or flush has failed.
		bool failed() const { return m_failed ; }
		// The error number of the first failure; 0 when none, or when the
		// failing call did not set one.
		int error() const { return m_error ; }
		// Notes a failure found outside this buffer (the closing of the file),
		// with errno as the failing call left it, unless one was noted before.
		void note_failure( int error ) ;

	protected:
		int_type overflow( int_type c ) override ;
		int sync() override ;

	private:
		std::streambuf* const m_target ;
		std::vector< char > m_buffer ;
		bool m_failed ;
		int m_error ;

		// Hands the collected text on; false when that failed.
		bool pass_on() ;
	} ;
}

#endif
