#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "FifoWriter.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "text_stream_blocks.hpp"

using namespace ruzerev ;
namespace fs = std::filesystem ;

namespace {
	using testing_support::read_file ;

	struct FileUtilsTest: public ::testing::Test {
		TempDir dir ;
		std::string path( std::string const& name ) const { return dir.path( name ) ; }
	} ;

	void write_raw( std::string const& filename, std::string const& data ) {
		std::ofstream file( filename, std::ios::binary ) ;
		file << data ;
	}

	std::string read_all( std::istream& stream ) {
		return std::string( std::istreambuf_iterator< char >( stream ), std::istreambuf_iterator< char >() ) ;
	}

	// Decompresses independently of the functions under test.
	std::string gunzip( std::string const& data ) {
		std::istringstream compressed( data ) ;
		boost::iostreams::filtering_istream in ;
		in.push( boost::iostreams::gzip_decompressor() ) ;
		in.push( compressed ) ;
		return read_all( in ) ;
	}

	bool is_gzip( std::string const& data ) {
		return data.size() >= 2 && static_cast< unsigned char >( data[0] ) == 0x1f && static_cast< unsigned char >( data[1] ) == 0x8b ;
	}

	// Text of the given length made of short lines, larger than any stream buffer.
	std::string make_text( std::size_t length ) {
		std::string result( length, 'a' ) ;
		for( std::size_t i = 99; i < length; i += 100 ) {
			result[i] = '\n' ;
		}
		return result ;
	}

	// Sends std::cout to a string while alive.
	struct CaptureStdout {
		std::ostringstream captured ;
		std::streambuf* const saved ;
		CaptureStdout(): saved( std::cout.rdbuf( captured.rdbuf() ) ) {}
		~CaptureStdout() { std::cout.rdbuf( saved ) ; }
	} ;
}

TEST( CompressionType, GuessedFromTheEndOfTheName ) {
	struct Case { char const* name ; char const* expected ; } const cases[] = {
		{ ".gz", "no_compression" },
		{ "a.gz", "gzip_compression" },
		{ "x.gen.gz", "gzip_compression" },
		{ "a.GZ", "no_compression" },
		{ "a.gz.txt", "no_compression" },
		{ "gz", "no_compression" },
		{ "", "no_compression" },
		{ "-", "no_compression" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( get_compression_type_indicated_by_filename( c.name ), CompressionType( c.expected ) ) << c.name ;
	}
}

TEST( CompressionType, NamesOutsideTheTableAreRefused ) {
	for( char const* name: { "no_compression", "gzip_compression", "zstd_compression" } ) {
		EXPECT_EQ( CompressionType( name ).get_name(), name ) ;
	}
	EXPECT_NE( CompressionType( "gzip_compression" ), CompressionType( "no_compression" ) ) ;
	for( std::string const name: { "gzip", "", "GZIP_COMPRESSION" } ) {
		try {
			CompressionType type( name ) ;
			ADD_FAILURE() << "accepted " << name ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "CompressionType::check_type()" ) ;
			EXPECT_EQ( e.get_arguments(), "type==\"" + name + "\"." ) ;
			EXPECT_EQ( e.get_message(), "" ) ;
		}
	}
}

TEST_F( FileUtilsTest, GzipOutputReadsBackIdentically ) {
	std::string const text = make_text( 300000 ) + "last line without newline" ;
	std::string const filename = path( "x.gz" ) ;
	{
		std::unique_ptr< std::ostream > out = open_text_file_for_output( filename, get_compression_type_indicated_by_filename( filename ) ) ;
		*out << text ;
	}
	std::string const raw = read_file( filename ) ;
	ASSERT_TRUE( is_gzip( raw ) ) ;
	EXPECT_EQ( gunzip( raw ), text ) ;
	EXPECT_EQ( read_all( *open_text_file_for_input( filename ) ), text ) ;
	EXPECT_EQ( read_all( *open_binary_file_for_input( filename ) ), text ) ;
	// The kind given overrides the name: read as stored.
	EXPECT_EQ( read_all( *open_binary_file_for_input( filename, "no_compression" ) ), raw ) ;
}

TEST_F( FileUtilsTest, PlainAndZstdKindsReadAndWriteBytesAsStored ) {
	std::string bytes ;
	for( int i = 0; i < 256; ++i ) {
		bytes.push_back( static_cast< char >( i ) ) ;
	}
	bytes += "\r\n\n\r" ;
	for( char const* kind: { "no_compression", "zstd_compression" } ) {
		SCOPED_TRACE( kind ) ;
		std::string const filename = path( "plain.gz" ) ;
		{
			std::unique_ptr< std::ostream > out = open_text_file_for_output( filename, kind ) ;
			out->write( bytes.data(), static_cast< std::streamsize >( bytes.size() ) ) ;
		}
		EXPECT_EQ( read_file( filename ), bytes ) ;
		EXPECT_EQ( read_all( *open_binary_file_for_input( filename, kind ) ), bytes ) ;
		EXPECT_EQ( read_all( *open_text_file_for_input( filename, kind ) ), bytes ) ;
	}
}

TEST_F( FileUtilsTest, OutputTruncatesAnExistingFile ) {
	std::string const filename = path( "out.txt" ) ;
	write_raw( filename, std::string( 1000, 'z' ) ) ;
	{
		std::unique_ptr< std::ostream > out = open_text_file_for_output( filename, "no_compression" ) ;
		*out << "short\n" ;
	}
	EXPECT_EQ( read_file( filename ), "short\n" ) ;
}

TEST_F( FileUtilsTest, DashIsStandardOutputForOutputOnly ) {
	std::string const text = make_text( 10000 ) ;
	{
		CaptureStdout capture ;
		{
			std::unique_ptr< std::ostream > out = open_text_file_for_output( "-", "no_compression" ) ;
			*out << text ;
		}
		EXPECT_EQ( capture.captured.str(), text ) ;
	}
	{
		CaptureStdout capture ;
		{
			std::unique_ptr< std::ostream > out = open_text_file_for_output( "-", "gzip_compression" ) ;
			*out << text ;
		}
		ASSERT_TRUE( is_gzip( capture.captured.str() ) ) ;
		EXPECT_EQ( gunzip( capture.captured.str() ), text ) ;
	}
	// For input, "-" is an ordinary (here missing) file.
	fs::path const saved = fs::current_path() ;
	fs::current_path( dir.path( "" ) ) ;
	EXPECT_THROW( open_text_file_for_input( "-" ), ResourceNotOpenedError ) ;
	fs::current_path( saved ) ;
}

TEST_F( FileUtilsTest, FilesThatDoNotOpenRaiseResourceNotOpened ) {
	std::string const missing = path( "missing.gen.gz" ) ;
	std::string const in_missing_directory = path( "no/such/dir/out.txt" ) ;
	struct Case { std::function< void() > open ; std::string name ; } const cases[] = {
		{ [&]() { open_text_file_for_input( missing ) ; }, missing },
		{ [&]() { open_text_file_for_input( missing, "no_compression" ) ; }, missing },
		{ [&]() { open_binary_file_for_input( missing ) ; }, missing },
		{ [&]() { open_binary_file_for_input( missing, "gzip_compression" ) ; }, missing },
		{ [&]() { open_text_file_for_output( in_missing_directory, "no_compression" ) ; }, in_missing_directory },
		{ [&]() { open_text_file_for_output( in_missing_directory, "gzip_compression" ) ; }, in_missing_directory }
	} ;
	for( auto const& c: cases ) {
		try {
			c.open() ;
			ADD_FAILURE() << "opened " << c.name ;
		} catch( ResourceNotOpenedError const& e ) {
			EXPECT_EQ( e.get_source(), c.name ) ;
		}
	}
	EXPECT_FALSE( fs::exists( path( "no" ) ) ) ;
}

// A folder opens for reading on Linux and fails only at its first read, which
// a reader would report as an empty or cut-short file.
TEST_F( FileUtilsTest, AFolderIsRefusedAsAnInputFile ) {
	std::string const folder = path( "folder.gen" ) ;
	fs::create_directory( folder ) ;
	std::function< void() > const opens[] = {
		[&]() { open_text_file_for_input( folder ) ; },
		[&]() { open_text_file_for_input( folder, "gzip_compression" ) ; },
		[&]() { open_binary_file_for_input( folder ) ; },
	} ;
	for( auto const& open: opens ) {
		try {
			open() ;
			ADD_FAILURE() << "opened the folder" ;
		} catch( ResourceNotOpenedError const& e ) {
			EXPECT_EQ( e.get_source(), folder ) ;
			EXPECT_EQ( e.get_message(), "it is a folder, not a file" ) ;
		}
	}
}

TEST_F( FileUtilsTest, CorruptGzipInputFailsLineCountingInsteadOfEndingQuietly ) {
	std::string const filename = path( "corrupt.gz" ) ;
	{
		std::unique_ptr< std::ostream > out = open_text_file_for_output( filename, "gzip_compression" ) ;
		*out << make_text( 50000 ) ;
	}
	std::string raw = read_file( filename ) ;
	raw.resize( raw.size() / 2 ) ; // truncated: no end of the deflate stream
	write_raw( filename, raw ) ;
	std::unique_ptr< std::istream > in = open_text_file_for_input( filename ) ;
	EXPECT_THROW( count_lines_left_in_stream( *in, true ), MalformedInputError ) ;

	write_raw( filename, "this is not gzip data\n" ) ;
	in = open_text_file_for_input( filename ) ;
	EXPECT_THROW( count_lines_left_in_stream( *in, true ), MalformedInputError ) ;
}

TEST( CountLinesLeftInStream, SmallStreams ) {
	struct Case { char const* text ; bool allow ; uint32_t expected ; } const cases[] = {
		{ "", false, 0 },
		{ "a", false, 1 },
		{ "\n", false, 1 },
		{ "a\nb", false, 2 },
		{ "a\nb\n", false, 2 },
		{ "a\n\nb\n", false, 3 },
		{ "a\n\n", true, 2 },
		{ "\n\n\n", true, 3 },
		{ "a\r\nb\r\n", false, 2 }
	} ;
	for( auto const& c: cases ) {
		std::istringstream stream( c.text ) ;
		EXPECT_EQ( count_lines_left_in_stream( stream, c.allow ), c.expected ) << '"' << c.text << '"' ;
		EXPECT_TRUE( stream.eof() ) ;
	}
}

TEST( CountLinesLeftInStream, TwoTrailingNewlinesAreRefusedUnlessAllowed ) {
	for( char const* text: { "a\n\n", "\n\n", "a\nb\n\n\n" } ) {
		std::istringstream stream( text ) ;
		try {
			count_lines_left_in_stream( stream, false ) ;
			ADD_FAILURE() << "accepted " << text ;
		} catch( FileHasTwoTrailingNewlinesError const& e ) {
			EXPECT_EQ( e.get_source(), "(stream)" ) ;
			EXPECT_EQ( e.get_line(), static_cast< int >( std::count( text, text + std::strlen( text ), '\n' ) ) ) ;
			EXPECT_EQ( e.get_column(), -1 ) ;
			EXPECT_STREQ( e.what(), "ruzerev::FileHasTwoTrailingNewlinesError" ) ;
		}
	}
}

TEST( CountLinesLeftInStream, CountsFromTheCurrentPosition ) {
	std::istringstream stream( "header\nrow 1\nrow 2\n" ) ;
	std::string line ;
	std::getline( stream, line ) ;
	EXPECT_EQ( count_lines_left_in_stream( stream ), 2u ) ;
}

TEST( CountLinesLeftInStream, CountIsRightWhereverTheReadBlocksEnd ) {
	// The expected count is worked out directly: one line per newline, plus a
	// last line without one.
	std::size_t const block = 1048576 ;
	std::string const tails[] = { "x", "\n", "x\n", "\n\n", "\n\nx", "\nx" } ;
	std::size_t const lengths[] = { block - 2, block - 1, block, block + 1, block + 2, 2 * block, 2 * block + 1 } ;
	for( std::size_t const length: lengths ) {
		for( std::string const& tail: tails ) {
			std::string text = make_text( length - tail.size() ) + tail ;
			ASSERT_EQ( text.size(), length ) ;
			uint32_t const expected = static_cast< uint32_t >( std::count( text.begin(), text.end(), '\n' ) ) + ( text.back() == '\n' ? 0 : 1 ) ;
			bool const two_trailing = text.compare( text.size() - 2, 2, "\n\n" ) == 0 ;
			for( bool const allow: { false, true } ) {
				SCOPED_TRACE( "length " + std::to_string( length ) + ", tail size " + std::to_string( tail.size() ) + ", allow " + std::to_string( allow ) ) ;
				std::istringstream stream( text ) ;
				if( two_trailing && !allow ) {
					EXPECT_THROW( count_lines_left_in_stream( stream, allow ), FileHasTwoTrailingNewlinesError ) ;
				} else {
					EXPECT_EQ( count_lines_left_in_stream( stream, allow ), expected ) ;
				}
			}
		}
	}
}

namespace {
	// Reads `prefix` characters, rewinds and reads the rest of the stream:
	// what a reader does that looks at a file's first lines before reading
	// it whole.
	std::string read_after_rewind( std::unique_ptr< std::istream >& stream, std::string const& name, CompressionType const& compression, std::size_t prefix ) {
		std::string start( prefix, '\0' ) ;
		stream->read( &start[0], std::streamsize( prefix ) ) ;
		EXPECT_EQ( std::size_t( stream->gcount() ), prefix ) ;
		EXPECT_TRUE( rewind_text_stream( stream, name, compression ) ) ;
		return read_all( *stream ) ;
	}
}

// A reader looks at the first lines, goes back, and reads everything once:
// from a pipe the bytes read before going back are handed out again, for
// plain and compressed data, a start that spans several read blocks, and a
// stream read to its end before going back.
TEST_F( FileUtilsTest, AFileReadOnceGoesBackToItsStartOnce ) {
	std::string const text = make_text( 300000 ) ;
	struct Case { char const* name ; bool gzip ; std::size_t prefix ; } const cases[] = {
		{ "plain", false, 10 },
		{ "gzip", true, 10 },
		{ "start over several blocks", false, 200000 },
		{ "all of it", false, 300000 },
		{ "nothing", true, 0 }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const name = path( std::string( "p_" ) + c.name + ( c.gzip ? ".gz" : "" ) ) ;
		std::string content = text ;
		if( c.gzip ) {
			std::ostringstream compressed ;
			{
				boost::iostreams::filtering_ostream out ;
				out.push( boost::iostreams::gzip_compressor() ) ;
				out.push( compressed ) ;
				out << text ;
			}
			content = compressed.str() ;
		}
		testing_support::FifoWriter const fifo( name, content ) ;
		EXPECT_FALSE( can_be_read_again( name ) ) ;
		CompressionType const compression = get_compression_type_indicated_by_filename( name ) ;
		std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, compression ) ;
		EXPECT_EQ( read_after_rewind( stream, name, compression, c.prefix ), text ) ;
		EXPECT_EQ( stream->peek(), std::char_traits< char >::eof() ) ;
	}
}

// Going back again works while nothing new has been read; once bytes past
// the replayed start have been read, it raises the error that says to save
// the pipe to a file.
TEST_F( FileUtilsTest, AFileReadOnceCannotGoBackOnceReadOnward ) {
	std::string const name = path( "p.gen" ) ;
	std::string const text = make_text( 300000 ) ;
	testing_support::FifoWriter const fifo( name, text ) ;
	CompressionType const compression( "no_compression" ) ;
	std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, compression ) ;
	std::string line ;
	std::getline( *stream, line ) ;
	EXPECT_TRUE( rewind_text_stream( stream, name, compression ) ) ;
	EXPECT_TRUE( rewind_text_stream( stream, name, compression ) ) ;
	std::getline( *stream, line ) ;
	EXPECT_EQ( line, text.substr( 0, 99 ) ) ;
	EXPECT_TRUE( rewind_text_stream( stream, name, compression ) ) ;
	std::string const all = read_all( *stream ) ;
	EXPECT_EQ( all, text ) ;
	try {
		rewind_text_stream( stream, name, compression ) ;
		ADD_FAILURE() << "went back" ;
	} catch( InputError const& e ) {
		EXPECT_EQ( e.get_source(), name ) ;
		EXPECT_EQ(
			e.get_message(),
			"it is a pipe (or another stream) and can be read only once, but this analysis must read it again from its start:"
			" save it to a file first and give that file instead"
		) ;
	}
}

// Files that can be read again are opened as before: a plain file seeks, a
// compressed one is opened again.
TEST_F( FileUtilsTest, RegularFilesAreReadAgainFromTheirStart ) {
	std::string const text = make_text( 300000 ) ;
	for( bool const gzip: { false, true } ) {
		std::string const name = dir.write( gzip ? "r.gz" : "r.txt", text, gzip ) ;
		EXPECT_TRUE( can_be_read_again( name ) ) ;
		CompressionType const compression = get_compression_type_indicated_by_filename( name ) ;
		std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, compression ) ;
		EXPECT_EQ( read_all( *stream ), text ) ;
		EXPECT_TRUE( rewind_text_stream( stream, name, compression ) ) ;
		EXPECT_EQ( read_all( *stream ), text ) ;
	}
	EXPECT_TRUE( can_be_read_again( path( "missing" ) ) ) ;
}

// A pipe opened by the ordinary function is never opened again to go back:
// that would carry on where the reading stopped.
TEST_F( FileUtilsTest, APipeOpenedPlainlyIsNotOpenedAgain ) {
	std::string const name = path( "p.txt" ) ;
	testing_support::FifoWriter const fifo( name, "a\nb\n" ) ;
	std::unique_ptr< std::istream > stream = open_text_file_for_input( name, "no_compression" ) ;
	std::string line ;
	std::getline( *stream, line ) ;
	EXPECT_THROW( rewind_text_stream( stream, name, CompressionType( "no_compression" ) ), InputError ) ;
}

// A damaged compressed pipe leaves the stream bad, not at a clean end that
// would pass for a shorter file.
TEST_F( FileUtilsTest, ADamagedCompressedPipeIsNotAShorterFile ) {
	std::ostringstream compressed ;
	{
		boost::iostreams::filtering_ostream out ;
		out.push( boost::iostreams::gzip_compressor() ) ;
		out.push( compressed ) ;
		out << make_text( 300000 ) ;
	}
	std::string const name = path( "p.gz" ) ;
	testing_support::FifoWriter const fifo( name, compressed.str().substr( 0, compressed.str().size() / 2 ) ) ;
	std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, CompressionType( "gzip_compression" ) ) ;
	std::string line ;
	while( std::getline( *stream, line ) ) {}
	EXPECT_TRUE( stream->bad() ) ;
}

namespace {
	std::string gzip_text( std::string const& text ) {
		std::ostringstream compressed ;
		{
			boost::iostreams::filtering_ostream out ;
			out.push( boost::iostreams::gzip_compressor() ) ;
			out.push( compressed ) ;
			out << text ;
		}
		return compressed.str() ;
	}

	// As bgzip writes: the text in several gzip members, one after another.
	std::string gzip_members( std::string const& text, std::size_t member_size ) {
		std::string result ;
		for( std::size_t start = 0; start < text.size(); start += member_size ) {
			result += gzip_text( text.substr( start, member_size ) ) ;
		}
		return result ;
	}

	std::string read_text( std::string const& name, LineEnds line_ends = LineEnds::eAsStored ) {
		return read_all( *open_text_file_for_input( name, get_compression_type_indicated_by_filename( name ), line_ends ) ) ;
	}
}

// Compressed text is recognised by its first bytes, whatever its name says;
// bgzip's many members read as one text; plain text whose name says nothing
// is read as stored.
TEST_F( FileUtilsTest, CompressedTextIsRecognisedByItsContent ) {
	std::string const text = make_text( 200000 ) + "last" ;
	struct Case { char const* name ; std::string content ; } const cases[] = {
		{ "a.vcf.bgz", gzip_members( text, 65280 ) },
		{ "a.gen.GZ", gzip_text( text ) },
		{ "a.gen", gzip_text( text ) },
		{ "a", gzip_members( text, 1000 ) },
		{ "a.gz", gzip_members( text, 65280 ) },
		{ "plain.txt", text },
		{ "one byte", "x" },
		// Two bytes that are not the magic ones.
		{ "nearly", "\x1f\x8c" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const name = path( c.name ) ;
		write_raw( name, c.content ) ;
		bool const compressed = is_gzip( c.content ) ;
		EXPECT_EQ( read_text( name ), compressed ? text : c.content ) ;
		EXPECT_EQ( read_all( *open_text_file_for_input( name, "no_compression" ) ), compressed ? text : c.content ) ;
		// A reader that goes back reads it from its first byte again.
		std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, "no_compression" ) ;
		std::string line ;
		std::getline( *stream, line ) ;
		EXPECT_TRUE( rewind_text_stream( stream, name, "no_compression" ) ) ;
		EXPECT_EQ( read_all( *stream ), compressed ? text : c.content ) ;
	}
}

// From a pipe, the bytes read to recognise the data are handed out all the
// same: compressed or plain, and with a writer whose first write is one byte.
TEST_F( FileUtilsTest, RecognisingCompressionLosesNothingOfAPipe ) {
	std::string const text = make_text( 150000 ) ;
	struct Case { char const* name ; std::string content ; } const cases[] = {
		{ "gzip", gzip_members( text, 65280 ) },
		{ "plain", text },
		{ "tiny", "a\n" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const name = path( std::string( "pipe_" ) + c.name ) ;
		testing_support::FifoWriter const fifo( name, c.content ) ;
		EXPECT_EQ( read_text( name ), is_gzip( c.content ) ? text : c.content ) ;
	}
}

// Windows line ends read as Unix ones when asked, wherever the read blocks
// end; a carriage return that ends no line stays; without the request every
// byte is read as stored.
TEST_F( FileUtilsTest, WindowsLineEndsReadAsUnixOnesWhenAsked ) {
	std::string const long_line( 65535, 'x' ) ;
	struct Case { char const* name ; std::string stored ; std::string read ; } const cases[] = {
		{ "every line", "a b\r\nc\r\n", "a b\nc\n" },
		{ "last line without its end", "a\r\nb", "a\nb" },
		{ "lone carriage returns stay", "a\rb\n\r", "a\rb\n\r" },
		{ "two before a line feed", "a\r\r\n", "a\r\n" },
		{ "empty lines", "\r\n\r\n", "\n\n" },
		// The carriage return is the last byte of the first read block.
		{ "a line end across read blocks", long_line + "\r\nz\r\n", long_line + "\nz\n" },
		{ "a carriage return ending a read block", long_line + "\rz", long_line + "\rz" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		for( bool const gzip: { false, true } ) {
			std::string const name = path( gzip ? "t.gz" : "t.txt" ) ;
			write_raw( name, gzip ? gzip_text( c.stored ) : c.stored ) ;
			EXPECT_EQ( read_text( name, LineEnds::eCarriageReturnLineFeedAsLineFeed ), c.read ) << gzip ;
			EXPECT_EQ( read_text( name ), c.stored ) << gzip ;
			// Going back keeps the rule.
			std::unique_ptr< std::istream > stream = open_text_file_for_rereading(
				name, get_compression_type_indicated_by_filename( name ), LineEnds::eCarriageReturnLineFeedAsLineFeed
			) ;
			read_all( *stream ) ;
			EXPECT_TRUE( rewind_text_stream( stream, name, get_compression_type_indicated_by_filename( name ) ) ) ;
			EXPECT_EQ( read_all( *stream ), c.read ) << gzip ;
		}
	}
}

// A compressed file cut short, or damaged, hands out every line before the
// fault and then turns bad (from a file or a pipe, whatever its name); what
// happened is described, with the last line read whole. A file that reads
// well describes nothing.
TEST_F( FileUtilsTest, ACompressedFileCutShortSaysSoAfterItsLastWholeLine ) {
	std::string const text = make_text( 300000 ) ;
	std::string const compressed = gzip_members( text, 65280 ) ;
	std::string damaged = compressed ;
	damaged[ damaged.size() / 2 ] = char( damaged[ damaged.size() / 2 ] ^ 0x55 ) ;
	struct Case { char const* name ; std::string content ; bool pipe ; char const* says ; } const cases[] = {
		{ "cut.gz", compressed.substr( 0, compressed.size() / 2 ), false, "the gzip-compressed file is cut short or corrupt (gzip -t names the fault); compress it again from the original, or download or copy it again: it is cut short, ending before the end of its compressed data" },
		{ "cut", compressed.substr( 0, compressed.size() / 2 ), true, ": it is cut short, ending before" },
		{ "cut inside the header.bgz", compressed.substr( 0, 5 ), false, ": it is cut short, ending before" },
		{ "damaged.vcf", damaged, false, ": its compressed data are damaged (" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const name = path( c.name ) ;
		std::unique_ptr< testing_support::FifoWriter > fifo ;
		if( c.pipe ) {
			fifo.reset( new testing_support::FifoWriter( name, c.content ) ) ;
		} else {
			write_raw( name, c.content ) ;
		}
		std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, get_compression_type_indicated_by_filename( name ) ) ;
		std::string line ;
		std::size_t whole_lines = 0 ;
		bool const damaged_data = std::string( c.says ).find( "damaged" ) != std::string::npos ;
		while( std::getline( *stream, line ) && !stream->eof() ) {
			// Damaged data are found out at the end of their member, after
			// they were handed out.
			if( !damaged_data ) {
				EXPECT_EQ( line, text.substr( 100 * whole_lines, 99 ) ) ;
			}
			++whole_lines ;
		}
		EXPECT_TRUE( stream->bad() ) ;
		std::string const description = describe_read_failure( *stream ) ;
		EXPECT_NE( description.find( c.says ), std::string::npos ) << description ;
		EXPECT_NE( description.find( "(the last line read whole is line " + std::to_string( whole_lines ) + ")" ), std::string::npos ) << description ;
	}
	// Every byte the cut file still holds whole was handed out, by the
	// stream's own reads, which turn a failure into a bad stream.
	auto read_each_character = []( std::istream& stream ) {
		std::string result ;
		char c ;
		while( stream.get( c ) ) {
			result.push_back( c ) ;
		}
		return result ;
	} ;
	std::string const name = path( "cut.gz" ) ;
	write_raw( name, compressed.substr( 0, compressed.size() - 4 ) ) ;
	std::unique_ptr< std::istream > stream = open_text_file_for_input( name ) ;
	EXPECT_EQ( read_each_character( *stream ), text ) ;
	EXPECT_TRUE( stream->bad() ) ;
	EXPECT_NE( describe_read_failure( *stream ).find( "line 3000)" ), std::string::npos ) << describe_read_failure( *stream ) ;

	write_raw( name, compressed ) ;
	stream = open_text_file_for_input( name ) ;
	EXPECT_EQ( read_all( *stream ), text ) ;
	EXPECT_EQ( describe_read_failure( *stream ), "" ) ;
	std::istringstream other( "x" ) ;
	EXPECT_EQ( describe_read_failure( other ), "" ) ;
}

// A reader that takes a byte and puts it back (as the VCF reader does with the
// first character of each header line) gets it again, wherever the block
// that held it ended: plain, compressed, in many members, with Windows line
// ends read as Unix ones, and from a pipe read a second time.
TEST_F( FileUtilsTest, AByteTakenAndPutBackIsReadAgainWhereverABlockEnds ) {
	std::string const text = make_text( 200000 ) ;
	std::string crlf ;
	for( char const c: text ) {
		crlf += ( c == '\n' ) ? std::string( "\r\n" ) : std::string( 1, c ) ;
	}
	struct Case { char const* name ; std::string content ; LineEnds line_ends ; bool pipe ; } const cases[] = {
		{ "plain", text, LineEnds::eAsStored, false },
		{ "gzip", gzip_text( text ), LineEnds::eAsStored, false },
		{ "bgzip", gzip_members( text, 65280 ), LineEnds::eAsStored, false },
		{ "Windows line ends", crlf, LineEnds::eCarriageReturnLineFeedAsLineFeed, false },
		{ "Windows line ends, gzip", gzip_text( crlf ), LineEnds::eCarriageReturnLineFeedAsLineFeed, false },
		{ "pipe", text, LineEnds::eAsStored, true },
		{ "gzip pipe", gzip_members( text, 65280 ), LineEnds::eAsStored, true }
	} ;
	for( auto const& c: cases ) {
		for( std::size_t const last: { std::size_t( 65534 ), std::size_t( 65535 ), std::size_t( 65536 ), std::size_t( 131071 ) } ) {
			SCOPED_TRACE( std::string( c.name ) + ", byte " + std::to_string( last ) ) ;
			std::string const name = path( "t" + std::to_string( last ) + "_" + c.name ) ;
			std::unique_ptr< testing_support::FifoWriter > fifo ;
			if( c.pipe ) {
				fifo.reset( new testing_support::FifoWriter( name, c.content ) ) ;
			} else {
				write_raw( name, c.content ) ;
			}
			std::unique_ptr< std::istream > stream = open_text_file_for_rereading( name, "no_compression", c.line_ends ) ;
			if( c.pipe ) {
				// Read a little, then go back: the pipe is now read from what was kept, then onward.
				std::string line ;
				std::getline( *stream, line ) ;
				ASSERT_TRUE( rewind_text_stream( stream, name, "no_compression" ) ) ;
			}
			std::string start( last, '\0' ) ;
			stream->read( &start[0], std::streamsize( last ) ) ;
			ASSERT_EQ( start, text.substr( 0, last ) ) ;
			int const taken = stream->get() ;
			EXPECT_EQ( taken, text[ last ] ) ;
			EXPECT_EQ( stream->peek(), text[ last + 1 ] ) ;
			stream->putback( char( taken ) ) ;
			ASSERT_TRUE( stream->good() ) ;
			stream->unget() ;
			stream->unget() ;
			ASSERT_TRUE( stream->good() ) ;
			EXPECT_EQ( read_all( *stream ), text.substr( last - 2 ) ) ;
			EXPECT_EQ( describe_read_failure( *stream ), "" ) ;
		}
	}
}

// Zero bytes after the last gzip member (padding some tools leave, which
// gzip -t accepts) are ignored; other bytes after them, or zeros where no
// member was, are damaged data as before.
TEST_F( FileUtilsTest, ZeroPaddingAfterTheLastGzipMemberIsIgnored ) {
	std::string const text = make_text( 150000 ) ;
	std::string const damaged = "the gzip-compressed file is cut short or corrupt (gzip -t names the fault); compress it again from the"
		" original, or download or copy it again: its compressed data are damaged (" ;
	struct Case { char const* name ; std::string content ; bool reads ; char const* says ; } const cases[] = {
		{ "one zero byte", gzip_text( text ) + std::string( 1, '\0' ), true, "" },
		{ "a block of zeros", gzip_text( text ) + std::string( 70000, '\0' ), true, "" },
		{ "bgzip and zeros", gzip_members( text, 65280 ) + std::string( 512, '\0' ), true, "" },
		{ "zeros, then more", gzip_text( text ) + std::string( 100, '\0' ) + "x", false,
			"other data follow the zero bytes after its last compressed member)" },
		{ "zeros, then a member", gzip_text( text ) + std::string( 100, '\0' ) + gzip_text( "a\n" ), false,
			"other data follow the zero bytes after its last compressed member)" },
		{ "other bytes after the member", gzip_text( text ) + "not gzip", false, "incorrect header check)" },
		{ "zeros without a member", std::string( 100, '\0' ), false, "incorrect header check)" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string const name = path( "t.gz" ) ;
		write_raw( name, c.content ) ;
		std::unique_ptr< std::istream > stream = open_text_file_for_input( name ) ;
		// Read by the stream's own reads, which turn a failure into a bad stream.
		std::string got ;
		char block[ 4096 ] ;
		while( stream->read( block, sizeof( block ) ) || stream->gcount() > 0 ) {
			got.append( block, std::size_t( stream->gcount() ) ) ;
		}
		if( c.reads ) {
			EXPECT_EQ( got, text ) ;
			EXPECT_FALSE( stream->bad() ) ;
			EXPECT_EQ( describe_read_failure( *stream ), "" ) ;
		} else {
			EXPECT_TRUE( stream->bad() ) ;
			EXPECT_NE( describe_read_failure( *stream ).find( damaged + c.says ), std::string::npos ) << describe_read_failure( *stream ) ;
		}
	}
}

namespace {
	// What zlib makes of gzip data inflated at once, up to the end of the data
	// or the first fault.
	std::string inflate_at_once( std::string const& data ) {
		z_stream z = {} ;
		EXPECT_EQ( inflateInit2( &z, 15 + 16 ), Z_OK ) ;
		z.next_in = reinterpret_cast< Bytef* >( const_cast< char* >( data.data() ) ) ;
		z.avail_in = uInt( data.size() ) ;
		std::string result ;
		std::vector< char > out( 1 << 16 ) ;
		int status ;
		do {
			z.next_out = reinterpret_cast< Bytef* >( out.data() ) ;
			z.avail_out = uInt( out.size() ) ;
			status = inflate( &z, Z_NO_FLUSH ) ;
			result.append( out.data(), out.size() - z.avail_out ) ;
		} while( status == Z_OK ) ;
		inflateEnd( &z ) ;
		return result ;
	}
}

// A compressed file cut short hands out every byte zlib can still decode,
// the rest of a match that did not fit in the last block included, whatever
// the block size; then it turns bad.
TEST_F( FileUtilsTest, ACompressedFileCutShortHandsOutEveryByteThatCanBeDecoded ) {
	std::string text ;
	for( int i = 0; text.size() < 3000; ++i ) {
		text += "line " + std::to_string( i % 17 ) + " of repeated words, repeated words\n" ;
	}
	std::string const compressed = gzip_text( text ) ;
	std::string const name = path( "cut.gz" ) ;
	for( std::size_t const block_size: { std::size_t( 1 ), std::size_t( 3 ), std::size_t( 0 ) } ) {
		testing_hooks::force_text_stream_block_size( block_size ) ;
		for( std::size_t cut = 12; cut + 8 < compressed.size(); cut += 5 ) {
			SCOPED_TRACE( "block size " + std::to_string( block_size ) + ", cut at " + std::to_string( cut ) ) ;
			std::string const content = compressed.substr( 0, cut ) ;
			write_raw( name, content ) ;
			std::unique_ptr< std::istream > stream = open_text_file_for_input( name ) ;
			std::string got ;
			char c ;
			while( stream->get( c ) ) {
				got.push_back( c ) ;
			}
			EXPECT_TRUE( stream->bad() ) ;
			ASSERT_EQ( got, inflate_at_once( content ) ) ;
		}
	}
	testing_hooks::force_text_stream_block_size( 0 ) ;
}
