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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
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
		// A text file read through one buffer: plain, or gzip-compressed (bgzip
		// is gzip too) whatever its name, recognised by its first two bytes,
		// which are kept for the reader and so are not lost on a pipe. A
		// compressed file that ends before its compressed data end, or whose
		// data are damaged, hands out every byte that could be recovered and
		// then fails, so that the reader stops on a bad stream instead of a
		// clean end; failure_description() then says in words what happened
		// and after which line. Windows line ends (CR LF) can be handed out as
		// LF, so that readers split lines by one rule.
		class TextInputStreambuf: public std::streambuf {
		public:
			TextInputStreambuf( int fd, bool gzip_by_name, LineEnds line_ends ):
				m_fd( fd ),
				m_line_ends( line_ends ),
				m_gzip( gzip_by_name ),
				m_raw( buffer_size ),
				m_raw_size( 0 ),
				m_raw_eof( false ),
				m_sniffed( false ),
				m_inflating( false ),
				m_in_member( false ),
				m_pending_carriage_return( false ),
				m_newlines( 0 )
			{
				std::memset( &m_z, 0, sizeof( m_z ) ) ;
				setg( nullptr, nullptr, nullptr ) ;
				// Whatever the name says, a file that begins with the gzip magic
				// bytes is read as gzip data.
				while( m_raw_size < 2 && !m_raw_eof && m_failure.empty() ) {
					read_raw( m_raw_size ) ;
				}
				if( m_raw_size >= 2 && static_cast< unsigned char >( m_raw[0] ) == 0x1f && static_cast< unsigned char >( m_raw[1] ) == 0x8b ) {
					m_gzip = true ;
				}
				m_sniffed = true ;
				if( m_gzip ) {
					m_out.resize( buffer_size ) ;
					if( inflateInit2( &m_z, 15 + 16 ) != Z_OK ) {
						throw std::bad_alloc() ;
					}
					m_inflating = true ;
					m_z.next_in = reinterpret_cast< Bytef* >( m_raw.data() ) ;
					m_z.avail_in = uInt( m_raw_size ) ;
				}
			}

			~TextInputStreambuf() override {
				if( m_inflating ) {
					inflateEnd( &m_z ) ;
				}
				::close( m_fd ) ;
			}

			TextInputStreambuf( TextInputStreambuf const& ) = delete ;
			TextInputStreambuf& operator=( TextInputStreambuf const& ) = delete ;

			LineEnds line_ends() const { return m_line_ends ; }

			// Empty while the file reads well.
			std::string failure_description() const {
				if( m_failure.empty() ) {
					return "" ;
				}
				return m_failure + " (the last line read whole is line " + std::to_string( m_newlines ) + ")" ;
			}

		protected:
			int_type underflow() override {
				if( gptr() < egptr() ) {
					return traits_type::to_int_type( *gptr() ) ;
				}
				for( ;; ) {
					char* const buffer = m_gzip ? m_out.data() : m_raw.data() ;
					std::size_t start = 0 ;
					if( m_pending_carriage_return ) {
						buffer[0] = '\r' ;
						start = 1 ;
						m_pending_carriage_return = false ;
					}
					std::size_t const got = m_gzip ? inflate_into( buffer + start, buffer_size - start ) : read_plain_into( buffer + start ) ;
					std::size_t size = start + got ;
					if( got == 0 ) {
						if( !m_failure.empty() ) {
							throw std::ios_base::failure( m_failure ) ;
						}
						if( size == 0 ) {
							setg( nullptr, nullptr, nullptr ) ;
							return traits_type::eof() ;
						}
					} else if( m_line_ends == LineEnds::eCarriageReturnLineFeedAsLineFeed ) {
						// A carriage return that ends the block waits for the next
						// byte: it may be the first half of a line end.
						if( buffer[ size - 1 ] == '\r' ) {
							m_pending_carriage_return = true ;
							--size ;
						}
						size = drop_carriage_returns_before_line_feeds( buffer, size ) ;
						if( size == 0 ) {
							continue ;
						}
					}
					m_newlines += uint64_t( std::count( buffer, buffer + size, '\n' ) ) ;
					setg( buffer, buffer, buffer + size ) ;
					return traits_type::to_int_type( *gptr() ) ;
				}
			}

			pos_type seekoff( off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which ) override {
				if( offset == 0 && direction == std::ios_base::beg ) {
					return seekpos( pos_type( 0 ), which ) ;
				}
				return pos_type( off_type( -1 ) ) ;
			}

			// Only the start of a regular file can be sought.
			pos_type seekpos( pos_type position, std::ios_base::openmode ) override {
				struct stat status ;
				if(
					position != pos_type( 0 ) || ::fstat( m_fd, &status ) != 0 || !S_ISREG( status.st_mode )
					|| ::lseek( m_fd, 0, SEEK_SET ) != 0
				) {
					return pos_type( off_type( -1 ) ) ;
				}
				m_raw_size = 0 ;
				m_raw_eof = false ;
				m_sniffed = false ;
				m_in_member = false ;
				m_pending_carriage_return = false ;
				m_failure.clear() ;
				m_newlines = 0 ;
				if( m_inflating ) {
					inflateReset( &m_z ) ;
					m_z.avail_in = 0 ;
				}
				setg( nullptr, nullptr, nullptr ) ;
				return pos_type( 0 ) ;
			}

		private:
			static std::size_t const buffer_size = std::size_t( 1 ) << 16 ;

			int const m_fd ;
			LineEnds const m_line_ends ;
			bool m_gzip ;
			// The bytes as stored; for a plain file also the bytes handed out.
			std::vector< char > m_raw ;
			std::size_t m_raw_size ;
			bool m_raw_eof ;
			// Whether the bytes read to recognise the file are still to be handed out.
			bool m_sniffed ;
			std::vector< char > m_out ;
			z_stream m_z ;
			bool m_inflating ;
			bool m_in_member ;
			bool m_pending_carriage_return ;
			std::string m_failure ;
			// The newlines handed out so far.
			uint64_t m_newlines ;

			// Reads into m_raw from `offset`; sets m_raw_eof at the end of the
			// file and m_failure when the read fails.
			void read_raw( std::size_t offset ) {
				for( ;; ) {
					ssize_t const got = ::read( m_fd, m_raw.data() + offset, buffer_size - offset ) ;
					if( got > 0 ) {
						m_raw_size = offset + std::size_t( got ) ;
						return ;
					}
					if( got == 0 ) {
						m_raw_size = offset ;
						m_raw_eof = true ;
						return ;
					}
					if( errno != EINTR ) {
						m_raw_size = offset ;
						m_failure = std::string( "the file could not be read (" ) + std::strerror( errno ) + ")" ;
						return ;
					}
				}
			}

			std::size_t read_plain_into( char* target ) {
				if( m_sniffed ) {
					// The first bytes, read to recognise the file, are in place
					// already (nothing can be pending before them).
					m_sniffed = false ;
					if( m_raw_size > 0 ) {
						return m_raw_size ;
					}
				}
				if( m_raw_eof || !m_failure.empty() ) {
					return 0 ;
				}
				std::size_t const offset = std::size_t( target - m_raw.data() ) ;
				read_raw( offset ) ;
				return m_raw_size - offset ;
			}

			// Inflates into `target` until at least one byte is there, the data
			// end cleanly, or they fail (m_failure says how).
			std::size_t inflate_into( char* target, std::size_t capacity ) {
				if( !m_failure.empty() ) {
					return 0 ;
				}
				m_sniffed = false ;
				m_z.next_out = reinterpret_cast< Bytef* >( target ) ;
				m_z.avail_out = uInt( capacity ) ;
				while( m_z.avail_out == capacity ) {
					if( m_z.avail_in == 0 ) {
						if( m_raw_eof ) {
							if( m_in_member ) {
								m_failure = compressed_fault_advice() + ": it is cut short, ending before the end of its compressed data"
									" (as a download or copy that stopped early leaves it)" ;
							}
							break ;
						}
						read_raw( 0 ) ;
						if( !m_failure.empty() ) {
							break ;
						}
						m_z.next_in = reinterpret_cast< Bytef* >( m_raw.data() ) ;
						m_z.avail_in = uInt( m_raw_size ) ;
						continue ;
					}
					if( !m_in_member ) {
						// bgzip writes a file as many gzip members, one after another.
						inflateReset( &m_z ) ;
						m_in_member = true ;
					}
					int const result = inflate( &m_z, Z_NO_FLUSH ) ;
					if( result == Z_STREAM_END ) {
						m_in_member = false ;
					} else if( result != Z_OK ) {
						m_failure = compressed_fault_advice() + ": its compressed data are damaged (" + ( m_z.msg ? m_z.msg : "they cannot be inflated" ) + ")" ;
						break ;
					}
				}
				return capacity - m_z.avail_out ;
			}

			static std::string compressed_fault_advice() {
				return "the gzip-compressed file is cut short or corrupt (gzip -t names the fault); compress it again from the"
					" original, or download or copy it again" ;
			}

			// Removes every carriage return that stands just before a line feed;
			// returns the new size.
			static std::size_t drop_carriage_returns_before_line_feeds( char* buffer, std::size_t size ) {
				char* const end = buffer + size ;
				char* in = static_cast< char* >( std::memchr( buffer, '\r', size ) ) ;
				if( in == nullptr ) {
					return size ;
				}
				char* out = in ;
				while( in < end ) {
					char* const carriage_return = static_cast< char* >( std::memchr( in, '\r', std::size_t( end - in ) ) ) ;
					char* const stop = carriage_return ? carriage_return : end ;
					std::memmove( out, in, std::size_t( stop - in ) ) ;
					out += stop - in ;
					in = stop ;
					if( in < end ) {
						if( in + 1 < end && in[1] == '\n' ) {
							++in ;
						} else {
							*out++ = *in++ ;
						}
					}
				}
				return std::size_t( out - buffer ) ;
			}
		} ;

		class TextInputStream: public std::istream {
		public:
			TextInputStream( int fd, bool gzip_by_name, LineEnds line_ends ):
				std::istream( nullptr ),
				m_buffer( fd, gzip_by_name, line_ends )
			{
				rdbuf( &m_buffer ) ;
			}
			std::string failure_description() const { return m_buffer.failure_description() ; }
			LineEnds line_ends() const { return m_buffer.line_ends() ; }
		private:
			TextInputStreambuf m_buffer ;
		} ;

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

			std::string failure_description() const { return describe_read_failure( *m_source ) ; }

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
			bool m_source_failed = false ;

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
				if( m_source_failed ) {
					throw std::ios_base::failure( "the stream could not be read" ) ;
				}
				// Taken from the source's buffer as it fills, so that the bytes it
				// handed out before failing are kept (a failed read of the stream
				// would not count them).
				std::streambuf* const source = m_source->rdbuf() ;
				std::size_t got = 0 ;
				while( got < block_size ) {
					std::streamsize const available = source->in_avail() ;
					if( available > 0 ) {
						got += std::size_t( source->sgetn( target + got, std::min( available, std::streamsize( block_size - got ) ) ) ) ;
						continue ;
					}
					try {
						if( traits_type::eq_int_type( source->sgetc(), traits_type::eof() ) ) {
							break ;
						}
					} catch( ... ) {
						m_source->setstate( std::ios_base::badbit ) ;
						m_source_failed = true ;
						if( got == 0 ) {
							throw std::ios_base::failure( "the stream could not be read" ) ;
						}
						break ;
					}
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
			std::string failure_description() const { return m_buffer.failure_description() ; }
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

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename, CompressionType compression_type, LineEnds line_ends ) {
		errno = 0 ;
		int const fd = ::open( filename.c_str(), O_RDONLY | O_CLOEXEC ) ;
		if( fd < 0 ) {
			int const error_number = errno ;
			throw ResourceNotOpenedError( filename, describe_failure_to_open( filename, error_number ) ) ;
		}
		// A folder opens for reading here, and its first read fails: the
		// readers would take that for an empty or cut-short file.
		struct stat status ;
		if( ::fstat( fd, &status ) == 0 && S_ISDIR( status.st_mode ) ) {
			::close( fd ) ;
			throw ResourceNotOpenedError( filename, "it is a folder, not a file" ) ;
		}
		return std::unique_ptr< std::istream >(
			new impl::TextInputStream( fd, compression_type == CompressionType( "gzip_compression" ), line_ends )
		) ;
	}

	std::unique_ptr< std::istream > open_text_file_for_input( std::string const& filename ) {
		return open_text_file_for_input( filename, get_compression_type_indicated_by_filename( filename ) ) ;
	}

	std::string describe_read_failure( std::istream const& stream ) {
		if( impl::TextInputStream const* const text = dynamic_cast< impl::TextInputStream const* >( &stream ) ) {
			return text->failure_description() ;
		}
		if( impl::ReplayingInputStream const* const replaying = dynamic_cast< impl::ReplayingInputStream const* >( &stream ) ) {
			return replaying->failure_description() ;
		}
		return "" ;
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

	std::unique_ptr< std::istream > open_text_file_for_rereading( std::string const& filename, CompressionType compression_type, LineEnds line_ends ) {
		std::unique_ptr< std::istream > stream = open_text_file_for_input( filename, compression_type, line_ends ) ;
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
		LineEnds line_ends = LineEnds::eAsStored ;
		if( impl::TextInputStream const* const text = dynamic_cast< impl::TextInputStream const* >( stream.get() ) ) {
			line_ends = text->line_ends() ;
		}
		stream->clear() ;
		stream->seekg( 0 ) ;
		if( !*stream ) {
			// A stream that cannot seek: open the file again. A pipe opened
			// again would go on where the reading stopped, or wait for a writer.
			if( !can_be_read_again( filename ) ) {
				throw read_once_error( filename ) ;
			}
			stream.reset() ;
			stream = open_text_file_for_input( filename, compression_type, line_ends ) ;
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
