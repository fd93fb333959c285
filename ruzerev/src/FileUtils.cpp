#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"

namespace bio = boost::iostreams ;

namespace ruzerev {
	namespace {
		std::size_t const stream_buffer_size = 4096 ;
		// Text files are read through larger buffers (and a compressed one
		// inflated into one): the readers take lines of thousands of samples,
		// and a few KiB a call would make many calls per line.
		std::size_t const text_input_buffer_size = std::size_t( 1 ) << 16 ;
		// Binary files are read a block at a time, each a few KiB or more:
		// a large buffer lets one system call fetch many blocks. Not larger:
		// a chain of files (one per chromosome) holds all of them open.
		std::size_t const binary_file_buffer_size = std::size_t( 1 ) << 18 ;

		std::unique_ptr< std::istream > open_file_for_input(
			std::string const& filename,
			CompressionType const& compression_type,
			std::ios_base::openmode mode
		) {
			std::unique_ptr< bio::filtering_istream > stream( new bio::filtering_istream ) ;
			if( compression_type == CompressionType( "gzip_compression" ) ) {
				stream->push( bio::gzip_decompressor( 15, text_input_buffer_size ), text_input_buffer_size ) ;
			}
			errno = 0 ;
			bio::file_source source( filename, mode ) ;
			if( !source.is_open() ) {
				int const error_number = errno ;
				throw ResourceNotOpenedError( filename, describe_failure_to_open( filename, error_number ) ) ;
			}
			// A folder opens for reading here, and its first read fails: the
			// readers would take that for an empty or cut-short file.
			struct stat status ;
			if( ::stat( filename.c_str(), &status ) == 0 && S_ISDIR( status.st_mode ) ) {
				throw ResourceNotOpenedError( filename, "it is a folder, not a file" ) ;
			}
			if( mode & std::ios_base::binary ) {
				stream->push( source, binary_file_buffer_size ) ;
			} else {
				stream->push( source, text_input_buffer_size ) ;
			}
			return std::unique_ptr< std::istream >( stream.release() ) ;
		}
	}

	namespace impl {
		// Reads a stream that can be read only once, keeping every byte read
		// from its start until the first restart(), which goes back to its
		// first byte and hands the kept bytes out again. Once they have all
		// been read again they are dropped, and bytes come straight from the
		// stream. Going back is possible while every byte read since the start
		// is still kept, and (trivially) while nothing at all has been read.
		class ReplayingStreambuf: public std::streambuf {
		public:
			explicit ReplayingStreambuf( std::unique_ptr< std::istream > source ):
				m_source( std::move( source ) ),
				m_state( eKeeping ),
				m_passed( 0 )
			{
				setg( nullptr, nullptr, nullptr ) ;
			}

			bool restart() {
				if( m_state == ePassing ) {
					return m_passed == 0 && gptr() == eback() ;
				}
				m_state = eReplaying ;
				setg( m_kept.data(), m_kept.data(), m_kept.data() + m_kept.size() ) ;
				return true ;
			}

		protected:
			int_type underflow() override {
				if( gptr() < egptr() ) {
					return traits_type::to_int_type( *gptr() ) ;
				}
				if( m_state == eKeeping && m_kept.size() >= max_kept ) {
					// A reader that never goes back must not keep the whole
					// stream; going back is then refused.
					forget_kept() ;
				}
				if( m_state == eKeeping ) {
					std::size_t const before = m_kept.size() ;
					m_kept.resize( before + block_size ) ;
					std::size_t const got = fetch( m_kept.data() + before ) ;
					m_kept.resize( before + got ) ;
					setg( m_kept.data(), m_kept.data() + before, m_kept.data() + m_kept.size() ) ;
					return got == 0 ? traits_type::eof() : traits_type::to_int_type( *gptr() ) ;
				}
				if( m_state == eReplaying ) {
					// Every kept byte has been read again.
					forget_kept() ;
				}
				m_passed += std::size_t( egptr() - eback() ) ;
				m_buffer.resize( block_size ) ;
				std::size_t const got = fetch( m_buffer.data() ) ;
				setg( m_buffer.data(), m_buffer.data(), m_buffer.data() + got ) ;
				return got == 0 ? traits_type::eof() : traits_type::to_int_type( *gptr() ) ;
			}

		private:
			static std::size_t const block_size = std::size_t( 1 ) << 16 ;
			// More than the first lines of any sane file (a VCF header, the first
			// line of a GEN file with millions of samples).
			static std::size_t const max_kept = std::size_t( 1 ) << 28 ;

			enum State { eKeeping, eReplaying, ePassing } ;
			std::unique_ptr< std::istream > const m_source ;
			State m_state ;
			std::vector< char > m_kept ;
			std::vector< char > m_buffer ;
			// The bytes handed out from m_buffer before its current contents.
			uint64_t m_passed ;

			void forget_kept() {
				// Whatever is left of the kept bytes unread moves to the buffer;
				// the kept bytes start at the stream's first.
				m_passed = uint64_t( gptr() - eback() ) ;
				m_buffer.assign( gptr(), egptr() ) ;
				std::vector< char >().swap( m_kept ) ;
				m_state = ePassing ;
				setg( m_buffer.data(), m_buffer.data(), m_buffer.data() + m_buffer.size() ) ;
			}

			// Reads up to block_size bytes into `target`; 0 at the end of the
			// stream. A failure of the stream (a damaged compressed file) is
			// raised, so that the reading stream turns bad instead of ending
			// as if the file ended there.
			std::size_t fetch( char* target ) {
				m_source->read( target, std::streamsize( block_size ) ) ;
				std::size_t const got = std::size_t( m_source->gcount() ) ;
				if( got == 0 && m_source->bad() ) {
					throw std::ios_base::failure( "the stream could not be read" ) ;
				}
				return got ;
			}
		} ;

		class ReplayingInputStream: public std::istream {
		public:
			explicit ReplayingInputStream( std::unique_ptr< std::istream > source ):
				std::istream( nullptr ),
				m_buffer( std::move( source ) )
			{
				rdbuf( &m_buffer ) ;
			}
			bool restart() {
				clear() ;
				return m_buffer.restart() ;
			}
		private:
			ReplayingStreambuf m_buffer ;
		} ;
	}

	CompressionType::CompressionType( std::string const& type ):
		m_type( type )
	{
		check_type() ;
	}

	CompressionType::CompressionType( char const* type ):
		m_type( type )
	{
		check_type() ;
	}

	void CompressionType::check_type() const {
		if( m_type != "no_compression" && m_type != "gzip_compression" && m_type != "zstd_compression" ) {
			throw BadArgumentError( "CompressionType::check_type()", "type==\"" + m_type + "\".", "" ) ;
		}
	}

	CompressionType get_compression_type_indicated_by_filename( std::string const& filename ) {
		if( filename.size() > 3 && filename.compare( filename.size() - 3, 3, ".gz" ) == 0 ) {
			return CompressionType( "gzip_compression" ) ;
		}
		return CompressionType( "no_compression" ) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename, CompressionType compression_type ) {
		return open_file_for_input( filename, compression_type, std::ios_base::in ) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename ) {
		return open_text_file_for_input( filename, get_compression_type_indicated_by_filename( filename ) ) ;
	}

	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename, CompressionType compression_type ) {
		return open_file_for_input( filename, compression_type, std::ios_base::in | std::ios_base::binary ) ;
	}

	std::unique_ptr< std::istream > open_binary_file_for_input( std::string const& filename ) {
		return open_binary_file_for_input( filename, get_compression_type_indicated_by_filename( filename ) ) ;
	}

	std::unique_ptr< std::ostream > open_text_file_for_output( std::string const& filename, CompressionType compression_type ) {
		std::unique_ptr< bio::filtering_ostream > stream( new bio::filtering_ostream ) ;
		if( compression_type == CompressionType( "gzip_compression" ) ) {
			stream->push( bio::gzip_compressor( bio::gzip_params(), stream_buffer_size ) ) ;
		}
		if( filename == "-" ) {
			stream->push( std::cout, stream_buffer_size ) ;
		} else {
			errno = 0 ;
			bio::file_sink sink( filename, std::ios_base::out | std::ios_base::trunc ) ;
			if( !sink.is_open() ) {
				int const error_number = errno ;
				std::string const reason = error_number != 0 ? std::strerror( error_number ) : "" ;
				throw ResourceNotOpenedError( filename, reason.empty() ? "it cannot be written" : "it cannot be written (" + reason + ")" ) ;
			}
			stream->push( sink ) ;
		}
		return std::unique_ptr< std::ostream >( stream.release() ) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_rereading( std::string const& filename, CompressionType compression_type ) {
		std::unique_ptr< std::istream > stream = open_text_file_for_input( filename, compression_type ) ;
		if( can_be_read_again( filename ) ) {
			return stream ;
		}
		return std::unique_ptr< std::istream >( new impl::ReplayingInputStream( std::move( stream ) ) ) ;
	}

	bool rewind_text_stream( std::unique_ptr< std::istream >& stream, std::string const& filename, CompressionType const& compression_type ) {
		if( impl::ReplayingInputStream* const replaying = dynamic_cast< impl::ReplayingInputStream* >( stream.get() ) ) {
			if( !replaying->restart() ) {
				throw read_once_error( filename ) ;
			}
			return true ;
		}
		stream->clear() ;
		stream->seekg( 0 ) ;
		if( !*stream ) {
			// Compressed streams cannot seek; open the file again. A pipe opened
			// again would go on where the reading stopped, or wait for a writer.
			if( !can_be_read_again( filename ) ) {
				throw read_once_error( filename ) ;
			}
			stream.reset() ;
			stream = open_text_file_for_input( filename, compression_type ) ;
		}
		return bool( *stream ) ;
	}

	bool can_be_read_again( std::string const& filename ) {
		struct stat status ;
		if( ::stat( filename.c_str(), &status ) != 0 ) {
			return true ;
		}
		return !( S_ISFIFO( status.st_mode ) || S_ISCHR( status.st_mode ) || S_ISSOCK( status.st_mode ) ) ;
	}

	InputError read_once_error( std::string const& filename ) {
		return InputError(
			filename,
			"it is a pipe (or another stream) and can be read only once, but this analysis must read it again from"
			" its start: save it to a file first and give that file instead"
		) ;
	}

	std::string describe_failure_to_open( std::string const& filename, int error_number ) {
		std::error_code ec ;
		std::filesystem::file_status const status = std::filesystem::status( filename, ec ) ;
		if( status.type() == std::filesystem::file_type::not_found ) {
			return "there is no such file" ;
		}
		if( status.type() == std::filesystem::file_type::directory ) {
			return "it is a folder, not a file" ;
		}
		if( error_number == EACCES || error_number == EPERM ) {
			return "it cannot be read (permission denied)" ;
		}
		if( error_number != 0 ) {
			return std::string( "it cannot be opened (" ) + std::strerror( error_number ) + ")" ;
		}
		return "it cannot be opened" ;
	}

	uint32_t count_lines_left_in_stream( std::istream& stream, bool allow_two_trailing_newlines ) {
		std::size_t const block_size = 1048576 ;
		std::vector< char > buffer( block_size ) ;
		uint32_t count = 0 ;
		uint64_t bytes_read = 0 ;
		// The last two bytes of the stream so far, carried across blocks so that
		// the result does not depend on where a block ends.
		char last = '\0' ;
		char before_last = '\0' ;
		do {
			stream.read( buffer.data(), static_cast< std::streamsize >( block_size ) ) ;
			std::size_t const got = static_cast< std::size_t >( stream.gcount() ) ;
			count += static_cast< uint32_t >( std::count( buffer.data(), buffer.data() + got, '\n' ) ) ;
			if( got >= 2 ) {
				before_last = buffer[ got - 2 ] ;
				last = buffer[ got - 1 ] ;
			} else if( got == 1 ) {
				before_last = last ;
				last = buffer[ 0 ] ;
			}
			bytes_read += got ;
		} while( stream ) ;

		if( stream.bad() || !stream.eof() ) {
			throw MalformedInputError( "(stream)", static_cast< int >( count ), -1 ) ;
		}
		if( !allow_two_trailing_newlines && bytes_read >= 2 && last == '\n' && before_last == '\n' ) {
			throw FileHasTwoTrailingNewlinesError( "(stream)", static_cast< int >( count ), -1 ) ;
		}
		if( bytes_read > 0 && last != '\n' ) {
			++count ;
		}
		return count ;
	}
}
