#include <algorithm>
#include <atomic>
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
#include "text_stream_blocks.hpp"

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
		namespace {
			// How many bytes a text stream reads and hands out at a time: large
			// blocks, unless a test forces small ones.
			std::size_t const default_text_block_size = std::size_t( 1 ) << 16 ;
			std::atomic< std::size_t > forced_text_block_size( 0 ) ;

			std::size_t text_block_size() {
				std::size_t const forced = forced_text_block_size.load( std::memory_order_relaxed ) ;
				return forced > 0 ? forced : default_text_block_size ;
			}

			std::size_t const putback_size = text_stream_putback_size ;
		}

		// A text file read through one buffer: plain, or gzip-compressed (bgzip
		// is gzip too) whatever its name, recognised by its first two bytes,
		// which are kept for the reader and so are not lost on a pipe. A
		// compressed file that ends before its compressed data end, or whose
		// data are damaged, hands out every byte that could be recovered and
		// then fails, so that the reader stops on a bad stream instead of a
		// clean end; failure_description() then says in words what happened
		// and after which line. Zero bytes after the last gzip member (padding
		// some tools leave) are ignored, as gzip ignores them. Windows line ends
		// (CR LF) can be handed out as LF, so that readers split lines by one
		// rule. The last bytes handed out stay in front of each new block, so
		// that putting back a byte works wherever a block ends.
		class TextInputStreambuf: public std::streambuf {
		public:
			TextInputStreambuf( int fd, bool gzip_by_name, LineEnds line_ends ):
				m_fd( fd ),
				m_line_ends( line_ends ),
				m_block_size( text_block_size() ),
				m_gzip( gzip_by_name ),
				// Two bytes at least, to recognise a compressed file.
				m_raw( std::max( m_block_size, std::size_t( 2 ) ) ),
				m_raw_begin( 0 ),
				m_raw_end( 0 ),
				m_raw_eof( false ),
				// Room for the bytes kept to put back, a carriage return held
				// over from the block before, and a block.
				m_area( putback_size + 1 + m_block_size ),
				m_inflating( false ),
				m_in_member( false ),
				m_members( 0 ),
				m_in_padding( false ),
				m_pending_carriage_return( false ),
				m_newlines( 0 )
			{
				std::memset( &m_z, 0, sizeof( m_z ) ) ;
				setg( nullptr, nullptr, nullptr ) ;
				// Whatever the name says, a file that begins with the gzip magic
				// bytes is read as gzip data.
				while( m_raw_end < 2 && !m_raw_eof && m_failure.empty() ) {
					m_raw_end += read_file( m_raw.data() + m_raw_end, m_raw.size() - m_raw_end ) ;
				}
				if( m_raw_end >= 2 && static_cast< unsigned char >( m_raw[0] ) == 0x1f && static_cast< unsigned char >( m_raw[1] ) == 0x8b ) {
					m_gzip = true ;
				}
				if( m_gzip ) {
					if( inflateInit2( &m_z, 15 + 16 ) != Z_OK ) {
						throw std::bad_alloc() ;
					}
					m_inflating = true ;
					m_z.next_in = reinterpret_cast< Bytef* >( m_raw.data() ) ;
					m_z.avail_in = uInt( m_raw_end ) ;
					m_raw_begin = m_raw_end ;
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
				char* const start = m_area.data() + putback_size ;
				std::size_t const kept = std::min( putback_size, std::size_t( gptr() - eback() ) ) ;
				if( kept > 0 ) {
					std::memmove( start - kept, gptr() - kept, kept ) ;
				}
				for( ;; ) {
					std::size_t size = 0 ;
					if( m_pending_carriage_return ) {
						start[0] = '\r' ;
						size = 1 ;
						m_pending_carriage_return = false ;
					}
					std::size_t const got = m_gzip ? inflate_into( start + size ) : read_plain_into( start + size ) ;
					size += got ;
					if( got == 0 ) {
						if( size == 0 ) {
							setg( start - kept, start, start ) ;
							if( !m_failure.empty() ) {
								throw std::ios_base::failure( m_failure ) ;
							}
							return traits_type::eof() ;
						}
						// A carriage return held over is the last byte.
					} else if( m_line_ends == LineEnds::eCarriageReturnLineFeedAsLineFeed ) {
						// A carriage return that ends the block waits for the next
						// byte: it may be the first half of a line end.
						if( start[ size - 1 ] == '\r' ) {
							m_pending_carriage_return = true ;
							--size ;
						}
						size = drop_carriage_returns_before_line_feeds( start, size ) ;
						if( size == 0 ) {
							continue ;
						}
					}
					m_newlines += uint64_t( std::count( start, start + size, '\n' ) ) ;
					setg( start - kept, start, start + size ) ;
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
				m_raw_begin = 0 ;
				m_raw_end = 0 ;
				m_raw_eof = false ;
				m_in_member = false ;
				m_members = 0 ;
				m_in_padding = false ;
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
			int const m_fd ;
			LineEnds const m_line_ends ;
			std::size_t const m_block_size ;
			bool m_gzip ;
			// The bytes as stored: for a compressed file those zlib has yet to
			// take, for a plain one those read to recognise it and not yet handed
			// out (from m_raw_begin to m_raw_end).
			std::vector< char > m_raw ;
			std::size_t m_raw_begin ;
			std::size_t m_raw_end ;
			bool m_raw_eof ;
			// The bytes handed out: up to putback_size already handed out, then
			// the current block.
			std::vector< char > m_area ;
			z_stream m_z ;
			bool m_inflating ;
			bool m_in_member ;
			// The gzip members inflated whole.
			uint64_t m_members ;
			// Whether zero bytes after the last member were found.
			bool m_in_padding ;
			bool m_pending_carriage_return ;
			std::string m_failure ;
			// The newlines handed out so far.
			uint64_t m_newlines ;

			// Reads up to `capacity` bytes of the file into `target`; returns how
			// many. Sets m_raw_eof at the end of the file and m_failure when the
			// read fails.
			std::size_t read_file( char* target, std::size_t capacity ) {
				for( ;; ) {
					ssize_t const got = ::read( m_fd, target, capacity ) ;
					if( got > 0 ) {
						return std::size_t( got ) ;
					}
					if( got == 0 ) {
						m_raw_eof = true ;
						return 0 ;
					}
					if( errno != EINTR ) {
						m_failure = std::string( "the file could not be read (" ) + std::strerror( errno ) + ")" ;
						return 0 ;
					}
				}
			}

			// Up to a block of a plain file into `target`: first the bytes read to
			// recognise it, then straight from the file.
			std::size_t read_plain_into( char* target ) {
				if( m_raw_begin < m_raw_end ) {
					std::size_t const size = std::min( m_block_size, m_raw_end - m_raw_begin ) ;
					std::memcpy( target, m_raw.data() + m_raw_begin, size ) ;
					m_raw_begin += size ;
					if( m_raw_begin == m_raw_end ) {
						// A plain file is read straight into the blocks from now on.
						std::vector< char >().swap( m_raw ) ;
					}
					return size ;
				}
				if( m_raw_eof || !m_failure.empty() ) {
					return 0 ;
				}
				return read_file( target, m_block_size ) ;
			}

			// Inflates up to a block into `target`, stopping once at least one
			// byte is there, the data end cleanly, or they fail (m_failure says
			// how).
			std::size_t inflate_into( char* target ) {
				if( !m_failure.empty() ) {
					return 0 ;
				}
				uInt const capacity = uInt( m_block_size ) ;
				m_z.next_out = reinterpret_cast< Bytef* >( target ) ;
				m_z.avail_out = capacity ;
				while( m_z.avail_out == capacity ) {
					if( m_z.avail_in == 0 ) {
						if( m_raw_eof ) {
							if( m_in_member ) {
								// zlib may hold back output it had no room for (the rest of
								// a match): hand that out before saying the data end early.
								uInt const room = m_z.avail_out ;
								int const result = inflate( &m_z, Z_NO_FLUSH ) ;
								if( result == Z_STREAM_END ) {
									m_in_member = false ;
									++m_members ;
									continue ;
								}
								if( ( result == Z_OK || result == Z_BUF_ERROR ) && m_z.avail_out < room ) {
									continue ;
								}
								if( result != Z_OK && result != Z_BUF_ERROR ) {
									m_failure = compressed_fault_advice() + ": its compressed data are damaged (" + ( m_z.msg ? m_z.msg : "they cannot be inflated" ) + ")" ;
									break ;
								}
								m_failure = compressed_fault_advice() + ": it is cut short, ending before the end of its compressed data"
									" (as a download or copy that stopped early leaves it)" ;
							}
							break ;
						}
						std::size_t const got = read_file( m_raw.data(), m_block_size ) ;
						if( !m_failure.empty() ) {
							break ;
						}
						m_z.next_in = reinterpret_cast< Bytef* >( m_raw.data() ) ;
						m_z.avail_in = uInt( got ) ;
						continue ;
					}
					if( !m_in_member ) {
						if( m_members > 0 && ( m_in_padding || *m_z.next_in == 0 ) ) {
							// Zero bytes after the last member are padding, which gzip
							// ignores; anything after them is not.
							m_in_padding = true ;
							Bytef* const end = m_z.next_in + m_z.avail_in ;
							Bytef* const other = std::find_if( m_z.next_in, end, []( Bytef b ) { return b != 0 ; } ) ;
							if( other != end ) {
								m_failure = compressed_fault_advice() + ": its compressed data are damaged (other data follow the zero bytes"
									" after its last compressed member)" ;
								break ;
							}
							m_z.next_in += m_z.avail_in ;
							m_z.avail_in = 0 ;
							continue ;
						}
						// bgzip writes a file as many gzip members, one after another.
						inflateReset( &m_z ) ;
						m_in_member = true ;
					}
					int const result = inflate( &m_z, Z_NO_FLUSH ) ;
					if( result == Z_STREAM_END ) {
						m_in_member = false ;
						++m_members ;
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
		// stream (with the last few handed out kept in front of each block, to
		// be put back). Going back is possible while every byte read since the
		// start is still kept, and (trivially) while nothing at all has been
		// read.
		class ReplayingStreambuf: public std::streambuf {
		public:
			explicit ReplayingStreambuf( std::unique_ptr< std::istream > source ):
				m_source( std::move( source ) ),
				m_block_size( text_block_size() ),
				m_state( eKeeping ),
				m_passed( 0 )
			{
				setg( nullptr, nullptr, nullptr ) ;
			}

			std::string failure_description() const { return describe_read_failure( *m_source ) ; }

			bool restart() {
				if( m_state == ePassing ) {
					return m_passed + ( gptr() - block_start() ) == 0 ;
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
					m_kept.resize( before + m_block_size ) ;
					std::size_t const got = fetch( m_kept.data() + before ) ;
					m_kept.resize( before + got ) ;
					setg( m_kept.data(), m_kept.data() + before, m_kept.data() + m_kept.size() ) ;
					return got == 0 ? traits_type::eof() : traits_type::to_int_type( *gptr() ) ;
				}
				if( m_state == eReplaying ) {
					// Every kept byte has been read again.
					forget_kept() ;
				}
				char* const start = block_start() ;
				m_passed += egptr() - start ;
				std::size_t const kept = std::min( putback_size, std::size_t( gptr() - eback() ) ) ;
				if( kept > 0 ) {
					std::memmove( start - kept, gptr() - kept, kept ) ;
				}
				setg( start - kept, start, start ) ;
				std::size_t const got = fetch( start ) ;
				setg( start - kept, start, start + got ) ;
				return got == 0 ? traits_type::eof() : traits_type::to_int_type( *gptr() ) ;
			}

		private:
			// More than the first lines of any sane file (a VCF header, the first
			// line of a GEN file with millions of samples).
			static std::size_t const max_kept = std::size_t( 1 ) << 28 ;

			enum State { eKeeping, eReplaying, ePassing } ;
			std::unique_ptr< std::istream > const m_source ;
			std::size_t const m_block_size ;
			State m_state ;
			std::vector< char > m_kept ;
			// Once the kept bytes are dropped: up to putback_size bytes handed
			// out, then the current block.
			std::vector< char > m_buffer ;
			// The bytes of the stream before the current block.
			int64_t m_passed ;
			bool m_source_failed = false ;

			char* block_start() { return m_buffer.data() + putback_size ; }

			// Called when every kept byte before gptr() has been handed out: the
			// last few of them move to the front of the buffer, to be put back.
			void forget_kept() {
				m_buffer.resize( putback_size + m_block_size ) ;
				std::size_t const kept = std::min( putback_size, std::size_t( gptr() - eback() ) ) ;
				if( kept > 0 ) {
					std::memcpy( block_start() - kept, gptr() - kept, kept ) ;
				}
				m_passed = gptr() - eback() ;
				setg( block_start() - kept, block_start(), block_start() ) ;
				std::vector< char >().swap( m_kept ) ;
				m_state = ePassing ;
			}

			// Reads up to a block into `target`; 0 at the end of the stream. A
			// failure of the stream (a damaged compressed file) is raised, so
			// that the reading stream turns bad instead of ending as if the
			// file ended there.
			std::size_t fetch( char* target ) {
				if( m_source_failed ) {
					throw std::ios_base::failure( "the stream could not be read" ) ;
				}
				// Taken from the source's buffer as it fills, so that the bytes it
				// handed out before failing are kept (a failed read of the stream
				// would not count them).
				std::streambuf* const source = m_source->rdbuf() ;
				std::size_t got = 0 ;
				while( got < m_block_size ) {
					std::streamsize const available = source->in_avail() ;
					if( available > 0 ) {
						got += std::size_t( source->sgetn( target + got, std::min( available, std::streamsize( m_block_size - got ) ) ) ) ;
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

	void testing_hooks::force_text_stream_block_size( std::size_t bytes ) {
		impl::forced_text_block_size.store( bytes, std::memory_order_relaxed ) ;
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
