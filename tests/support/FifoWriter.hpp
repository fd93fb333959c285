#ifndef TALIVEN_TESTS_SUPPORT_FIFO_WRITER_HPP
#define TALIVEN_TESTS_SUPPORT_FIFO_WRITER_HPP

// A FIFO (named pipe) that a thread fills, as a process writing into a pipe
// would: its reader gets the bytes once, and can neither seek in it nor open
// it again to read them anew (opening it again waits for another writer,
// which never comes). The thread waits for a reader to open the FIFO until
// the object is destroyed; a reader that closes it early ends the writing
// (the thread sees a broken pipe, and no signal reaches the process).

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace testing_support {
	class FifoWriter {
	public:
		// Makes the FIFO `path` (which must not exist) and starts writing
		// `content` into it as soon as a reader opens it.
		FifoWriter( std::string const& path, std::string const& content ):
			m_path( path ),
			m_content( content ),
			m_stop( false ),
			m_written( 0 )
		{
			if( ::mkfifo( m_path.c_str(), 0600 ) != 0 ) {
				throw std::runtime_error( "could not make the FIFO " + m_path ) ;
			}
			m_thread = std::thread( [this]() { write_all() ; } ) ;
		}

		~FifoWriter() {
			m_stop = true ;
			m_thread.join() ;
		}

		FifoWriter( FifoWriter const& ) = delete ;
		FifoWriter& operator=( FifoWriter const& ) = delete ;

		std::string const& path() const { return m_path ; }

	private:
		std::string const m_path ;
		std::string const m_content ;
		std::atomic< bool > m_stop ;
		std::size_t m_written ;
		std::thread m_thread ;

		void write_all() {
			// A write to a pipe whose reader has gone raises SIGPIPE in the
			// writing thread: blocked here, it is taken back below, and the
			// write fails with EPIPE instead.
			sigset_t pipe_signal ;
			sigemptyset( &pipe_signal ) ;
			sigaddset( &pipe_signal, SIGPIPE ) ;
			pthread_sigmask( SIG_BLOCK, &pipe_signal, nullptr ) ;

			// Opening for writing without waiting fails until a reader has the
			// FIFO open.
			int fd = -1 ;
			while( !m_stop ) {
				fd = ::open( m_path.c_str(), O_WRONLY | O_NONBLOCK ) ;
				if( fd >= 0 || errno != ENXIO ) {
					break ;
				}
				std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) ) ;
			}
			if( fd < 0 ) {
				return ;
			}
			::fcntl( fd, F_SETFL, ::fcntl( fd, F_GETFL ) & ~O_NONBLOCK ) ;
			while( m_written < m_content.size() ) {
				ssize_t const n = ::write( fd, m_content.data() + m_written, m_content.size() - m_written ) ;
				if( n < 0 && errno == EINTR ) {
					continue ;
				}
				if( n <= 0 ) {
					break ;
				}
				m_written += std::size_t( n ) ;
			}
			::close( fd ) ;
			struct timespec const no_wait = { 0, 0 } ;
			while( ::sigtimedwait( &pipe_signal, nullptr, &no_wait ) == SIGPIPE ) {}
		}
	} ;
}

#endif
