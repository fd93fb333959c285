// Fuzz target for the text stream every text reader reads through
// (open_text_file_for_input, open_text_file_for_rereading): the bytes it hands
// out must be those of a plain reference decoder, zlib inflating the whole
// file at once, whatever the block size, the gzip members, the zero padding,
// the line ends and the peeks, put-backs and ungets of the reader.
//
// The input, as FuzzedDataProvider takes it: from its end, a mode byte (how
// the content is stored, read as Windows line ends or not, padded, through a
// pipe, named as gzip or not), the block size (0 for the usual one), the gzip
// member size and level, the padding length and the number of script bytes;
// from its front, the script (one operation a byte), then the content. Stored
// "as given", the content is the file itself: plain text, or damaged or cut
// gzip data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <istream>
#include <memory>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#include <fuzzer/FuzzedDataProvider.h>
#include "Compression.hpp"
#include "FuzzSupport.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "text_stream_blocks.hpp"

namespace {
	bool has_gzip_magic( std::string const& bytes ) {
		return bytes.size() >= 2 && static_cast< unsigned char >( bytes[0] ) == 0x1f && static_cast< unsigned char >( bytes[1] ) == 0x8b ;
	}

	struct Decoded {
		std::string bytes ;
		bool whole ;
	} ;

	// The reference: every gzip member inflated by zlib from the whole buffer,
	// one after another; zero bytes after a member end the data, anything
	// else after them is a fault. Data that are not gzip are the bytes as
	// stored.
	Decoded reference_decode( std::string const& file, bool gzip_by_name ) {
		if( !gzip_by_name && !has_gzip_magic( file ) ) {
			return Decoded{ file, true } ;
		}
		Decoded result{ "", true } ;
		std::size_t position = 0 ;
		std::size_t members = 0 ;
		std::vector< unsigned char > out( 1 << 16 ) ;
		while( position < file.size() ) {
			if( members > 0 && file[ position ] == '\0' ) {
				result.whole = file.find_first_not_of( '\0', position ) == std::string::npos ;
				return result ;
			}
			z_stream z = {} ;
			FUZZ_CHECK( inflateInit2( &z, 15 + 16 ) == Z_OK ) ;
			z.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( file.data() + position ) ) ;
			z.avail_in = uInt( file.size() - position ) ;
			int status ;
			do {
				z.next_out = out.data() ;
				z.avail_out = uInt( out.size() ) ;
				status = inflate( &z, Z_NO_FLUSH ) ;
				result.bytes.append( reinterpret_cast< char const* >( out.data() ), out.size() - z.avail_out ) ;
			} while( status == Z_OK ) ;
			position = file.size() - z.avail_in ;
			inflateEnd( &z ) ;
			if( status != Z_STREAM_END ) {
				result.whole = false ;
				return result ;
			}
			++members ;
		}
		return result ;
	}

	// Every carriage return just before a line feed dropped.
	std::string as_unix_line_ends( std::string const& text ) {
		std::string result ;
		for( std::size_t i = 0; i < text.size(); ++i ) {
			if( !( text[i] == '\r' && i + 1 < text.size() && text[ i + 1 ] == '\n' ) ) {
				result.push_back( text[i] ) ;
			}
		}
		return result ;
	}

	// The file through a pipe that holds all of it, opened by its /dev/fd
	// name as a shell's process substitution is; -1 when it does not fit.
	int pipe_holding( std::string const& file ) {
		int ends[2] ;
		FUZZ_CHECK( ::pipe( ends ) == 0 ) ;
		if( ::fcntl( ends[1], F_SETPIPE_SZ, int( std::max< std::size_t >( file.size(), 4096 ) ) ) < int( file.size() ) ) {
			::close( ends[0] ) ;
			::close( ends[1] ) ;
			return -1 ;
		}
		FUZZ_CHECK( ::write( ends[1], file.data(), file.size() ) == ssize_t( file.size() ) ) ;
		::close( ends[1] ) ;
		return ends[0] ;
	}

	// Drives the stream by the script and checks every byte it hands out, and
	// how it ends, against `expected`.
	class Checker {
	public:
		// The stream may be replaced when it is rewound.
		Checker( std::unique_ptr< std::istream > const& stream, std::string const& expected, bool whole ):
			m_stream( stream ), m_expected( expected ), m_whole( whole ), m_position( 0 ), m_can_put_back( 0 )
		{}

		// False once the stream has ended, well or badly (and that was checked).
		bool good() const { return m_stream->good() ; }

		void rewound() {
			m_position = 0 ;
			m_can_put_back = 0 ;
		}

		void apply( uint8_t operation ) {
			unsigned const argument = operation >> 3 ;
			switch( operation & 7 ) {
			case 0:
				for( unsigned i = 0; i <= argument && stream().good(); ++i ) {
					int const c = stream().get() ;
					took( c == std::char_traits< char >::eof() ? 0 : 1, &c ) ;
				}
				break ;
			case 1: {
				int const c = stream().peek() ;
				if( c != std::char_traits< char >::eof() ) {
					FUZZ_CHECK( m_position < m_expected.size() && char( c ) == m_expected[ m_position ] ) ;
				}
				check_end() ;
				break ;
			}
			case 2:
			case 3:
				// unget, or putback of the byte taken last, which is the same.
				for( unsigned i = 0; i <= argument % 4 && m_position > 0; ++i ) {
					if( ( operation & 7 ) == 2 ) {
						stream().unget() ;
					} else {
						stream().putback( m_expected[ m_position - 1 ] ) ;
					}
					if( !stream().good() ) {
						// Only beyond what is kept to put back; the stream is then
						// bad and reads no further.
						FUZZ_CHECK( m_can_put_back == 0 ) ;
						m_put_back_refused = true ;
						return ;
					}
					--m_position ;
					m_can_put_back -= std::min< std::size_t >( m_can_put_back, 1 ) ;
					FUZZ_CHECK( stream().peek() == std::char_traits< char >::to_int_type( m_expected[ m_position ] ) ) ;
				}
				break ;
			case 4: {
				std::vector< char > buffer( argument * 37 + 1 ) ;
				stream().read( buffer.data(), std::streamsize( buffer.size() ) ) ;
				if( failed_within( buffer.size() ) ) {
					// Every byte before the fault was copied, though the count is lost.
					FUZZ_CHECK( m_expected.compare( m_position, std::string::npos, buffer.data(), m_expected.size() - m_position ) == 0 ) ;
					m_position = m_expected.size() ;
					check_end() ;
					break ;
				}
				std::size_t const got = std::size_t( stream().gcount() ) ;
				took( got, nullptr, buffer.data() ) ;
				break ;
			}
			case 5: {
				std::string line ;
				std::getline( stream(), line ) ;
				FUZZ_CHECK( m_expected.compare( m_position, line.size(), line ) == 0 ) ;
				bool const ended_by_newline = !stream().eof() && !stream().bad() && !stream().fail() ;
				if( ended_by_newline ) {
					FUZZ_CHECK( m_position + line.size() < m_expected.size() && m_expected[ m_position + line.size() ] == '\n' ) ;
				} else {
					FUZZ_CHECK( m_expected.find( '\n', m_position ) == std::string::npos ) ;
				}
				took( line.size() + ( ended_by_newline ? 1 : 0 ), nullptr ) ;
				break ;
			}
			case 6: {
				std::size_t const count = std::size_t( argument ) * 100 + 1 ;
				stream().ignore( std::streamsize( count ) ) ;
				if( failed_within( count ) ) {
					m_position = m_expected.size() ;
					check_end() ;
					break ;
				}
				took( std::size_t( stream().gcount() ), nullptr ) ;
				break ;
			}
			}
		}


		// Reads what is left and checks how the stream ends.
		void finish() {
			if( m_put_back_refused ) {
				return ;
			}
			while( stream().good() ) {
				apply( 4 | ( 31 << 3 ) ) ;
			}
			check_end() ;
		}

	private:
		std::unique_ptr< std::istream > const& m_stream ;
		std::string const& m_expected ;
		bool const m_whole ;
		std::size_t m_position ;
		std::size_t m_can_put_back ;
		bool m_put_back_refused = false ;

		std::istream& stream() const { return *m_stream ; }

		// Whether a read of `count` bytes failed on a fault in the data. The
		// standard library then sets badbit but does not count the bytes it
		// took before the fault (all of those left, which must be fewer).
		bool failed_within( std::size_t count ) {
			if( !stream().bad() ) {
				return false ;
			}
			FUZZ_CHECK( !m_whole && m_expected.size() - m_position < count ) ;
			return true ;
		}

		// `count` bytes were taken (the byte `*c`, or `bytes`, when given).
		void took( std::size_t count, int const* c, char const* bytes = nullptr ) {
			FUZZ_CHECK( m_position + count <= m_expected.size() ) ;
			if( c != nullptr && count == 1 ) {
				FUZZ_CHECK( char( *c ) == m_expected[ m_position ] ) ;
			}
			if( bytes != nullptr ) {
				FUZZ_CHECK( m_expected.compare( m_position, count, bytes, count ) == 0 ) ;
			}
			m_position += count ;
			m_can_put_back = std::min( ruzerev::impl::text_stream_putback_size, m_can_put_back + count ) ;
			check_end() ;
		}

		// A stream that stopped handing out bytes did so at the end of the
		// expected ones: cleanly when the data are whole, as a bad stream
		// that says why when they are not.
		void check_end() {
			if( stream().good() ) {
				return ;
			}
			FUZZ_CHECK( m_position == m_expected.size() ) ;
			FUZZ_CHECK( stream().bad() == !m_whole ) ;
			FUZZ_CHECK( ruzerev::describe_read_failure( stream() ).empty() == m_whole ) ;
		}
	} ;
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	FuzzedDataProvider input( data, size ) ;
	uint8_t const mode = input.ConsumeIntegral< uint8_t >() ;
	std::size_t const block_size = input.ConsumeIntegralInRange< std::size_t >( 0, 24 ) ;
	std::size_t const member_size = input.ConsumeIntegralInRange< std::size_t >( 1, 300 ) ;
	int const level = input.ConsumeIntegralInRange< int >( 0, 9 ) ;
	std::size_t const padding = input.ConsumeIntegralInRange< std::size_t >( 1, 40 ) ;
	std::vector< uint8_t > const script = input.ConsumeBytes< uint8_t >( input.ConsumeIntegralInRange< std::size_t >( 0, 64 ) ) ;
	std::string content = input.ConsumeRemainingBytesAsString() ;

	enum Storage { ePlain, eOneMember, eMembers, eAsGiven } ;
	Storage const storage = Storage( mode & 3 ) ;
	bool const windows_line_ends = mode & 4 ;
	bool const padded = mode & 8 ;
	bool const through_pipe = mode & 16 ;
	bool const gzip_by_name = mode & 32 ;
	bool const line_feeds_as_crlf = mode & 64 ;

	if( line_feeds_as_crlf ) {
		std::string crlf ;
		for( char const c: content ) {
			if( c == '\n' ) {
				crlf.push_back( '\r' ) ;
			}
			crlf.push_back( c ) ;
		}
		content = crlf ;
	}
	std::string file ;
	switch( storage ) {
	case ePlain:
	case eAsGiven:
		file = content ;
		break ;
	case eOneMember:
		file = testing_support::gzip_compress( content, level ) ;
		break ;
	case eMembers:
		for( std::size_t start = 0; start < content.size(); start += member_size ) {
			file += testing_support::gzip_compress( content.substr( start, member_size ), level ) ;
		}
		break ;
	}
	if( padded && ( storage == eOneMember || storage == eMembers ) ) {
		file += std::string( padding, '\0' ) ;
	}

	Decoded const reference = reference_decode( file, gzip_by_name ) ;
	std::string const expected = windows_line_ends ? as_unix_line_ends( reference.bytes ) : reference.bytes ;

	ruzerev::testing_hooks::force_text_stream_block_size( block_size ) ;
	ruzerev::CompressionType const kind( gzip_by_name ? "gzip_compression" : "no_compression" ) ;
	ruzerev::LineEnds const line_ends = windows_line_ends ? ruzerev::LineEnds::eCarriageReturnLineFeedAsLineFeed : ruzerev::LineEnds::eAsStored ;
	std::string name ;
	int pipe_end = -1 ;
	if( through_pipe ) {
		pipe_end = pipe_holding( file ) ;
	}
	if( pipe_end >= 0 ) {
		name = "/dev/fd/" + std::to_string( pipe_end ) ;
	} else {
		name = fuzz::write_file( "text", file ) ;
	}
	std::unique_ptr< std::istream > stream = ruzerev::open_text_file_for_rereading( name, kind, line_ends ) ;
	if( pipe_end >= 0 ) {
		::close( pipe_end ) ;
	}

	Checker checker( stream, expected, reference.whole ) ;
	bool rewound = false ;
	for( uint8_t const operation: script ) {
		if( !checker.good() ) {
			break ;
		}
		if( ( operation & 7 ) == 7 ) {
			// Back to the start: always possible for a file, and for a pipe
			// the first time (it keeps what was read until then).
			try {
				FUZZ_CHECK( ruzerev::rewind_text_stream( stream, name, kind ) ) ;
			} catch( ruzerev::InputError const& ) {
				FUZZ_CHECK( pipe_end >= 0 && rewound ) ;
				return 0 ;
			}
			rewound = true ;
			checker.rewound() ;
			continue ;
		}
		checker.apply( operation ) ;
	}
	checker.finish() ;
	return 0 ;
}
