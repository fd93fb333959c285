/*
 * Runs a program as a child process through fork and exec and returns its exit status, output and
 * timings. Output goes to temporary files rather than pipes, so the parent can wait for the child
 * first and read the texts afterwards, with no pipe buffer to fill up and block the child.
 */
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include "RunProgram.hpp"
#include "TextFiles.hpp"

namespace testing_support {
	namespace {
		// A file in the temporary directory that lives as long as the object.
		struct TemporaryFile {
			TemporaryFile() {
				char const* dir = std::getenv( "TMPDIR" ) ;
				m_path = std::string( dir && *dir ? dir : "/tmp" ) + "/taliven_run_XXXXXX" ;
				// mkstemp overwrites the X's in m_path with the name it chose, so m_path is the
				// real path only after this call.
				int const fd = ::mkstemp( &m_path[0] ) ;
				if( fd < 0 ) {
					throw std::runtime_error( "cannot create a temporary file" ) ;
				}
				::close( fd ) ;
			}
			~TemporaryFile() { ::unlink( m_path.c_str() ) ; }
			// A copy would unlink the same path a second time.
			TemporaryFile( TemporaryFile const& ) = delete ;
			TemporaryFile& operator=( TemporaryFile const& ) = delete ;
			std::string const& path() const { return m_path ; }
		private:
			std::string m_path ;
		} ;
	}

	ProgramRun run_program( std::string const& program, std::vector< std::string > const& arguments, RunOptions const& options ) {
		TemporaryFile out, err ;
		// exec takes pointers to writable characters, so argv points into these copies, which must
		// stay unchanged until the exec.
		std::string program_copy = program ;
		std::vector< std::string > copies = arguments ;
		std::vector< char* > argv = { &program_copy[0] } ;
		for( auto& argument: copies ) {
			argv.push_back( &argument[0] ) ;
		}
		argv.push_back( nullptr ) ;
		std::string const in_path = options.standard_input.empty() ? std::string( "/dev/null" ) : options.standard_input ;
		std::string const out_path = options.discard_output ? std::string( "/dev/null" ) : out.path() ;
		std::string const err_path = options.discard_output ? std::string( "/dev/null" ) : err.path() ;

		auto const start = std::chrono::steady_clock::now() ;
		pid_t const pid = ::fork() ;
		if( pid < 0 ) {
			throw std::runtime_error( "fork failed" ) ;
		}
		if( pid == 0 ) {
			// The directory changes before the opens, so a relative standard input path is
			// resolved in the working directory. The child leaves through _exit, which runs no
			// destructors and so keeps the parent's temporary files; the caller sees such a
			// failure as status 127, not as an exception.
			if( !options.working_directory.empty() && ::chdir( options.working_directory.c_str() ) != 0 ) {
				::_exit( 127 ) ;
			}
			int const in_fd = ::open( in_path.c_str(), O_RDONLY ) ;
			int const out_fd = ::open( out_path.c_str(), O_WRONLY | O_TRUNC ) ;
			// Sharing one descriptor shares its file offset, so the two streams append to each
			// other instead of overwriting.
			int const err_fd = options.merge_standard_error ? out_fd : ::open( err_path.c_str(), O_WRONLY | O_TRUNC ) ;
			if( in_fd < 0 || out_fd < 0 || err_fd < 0 ) {
				::_exit( 127 ) ;
			}
			::dup2( in_fd, 0 ) ;
			::dup2( out_fd, 1 ) ;
			::dup2( err_fd, 2 ) ;
			if( options.search_path ) {
				::execvp( argv[0], argv.data() ) ;
			} else {
				::execv( argv[0], argv.data() ) ;
			}
			::_exit( 127 ) ;
		}
		int status = 0 ;
		rusage usage = rusage() ;
		pid_t waited = 0 ;
		// A signal can interrupt the wait, which is then repeated. wait4 also reports the resource
		// usage of this one child.
		while( ( waited = ::wait4( pid, &status, 0, &usage ) ) < 0 && errno == EINTR ) {}
		if( waited != pid ) {
			throw std::runtime_error( "waiting for " + program + " failed" ) ;
		}
		ProgramRun result ;
		result.wall_seconds = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count() ;
		result.cpu_seconds = double( usage.ru_utime.tv_sec + usage.ru_stime.tv_sec ) + 1e-6 * double( usage.ru_utime.tv_usec + usage.ru_stime.tv_usec ) ;
		result.status = WIFEXITED( status ) ? WEXITSTATUS( status ) : -1 ;
		if( !options.discard_output ) {
			result.out = read_file( out.path() ) ;
			result.err = options.merge_standard_error ? std::string() : read_file( err.path() ) ;
		}
		return result ;
	}
}
