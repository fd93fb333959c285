#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include "ruvuzezezo/write_failure.hpp"

using namespace ruvuzezezo ;

// Each cause is named as the system names it, followed by what to do.
TEST( DescribeWriteFailure, NamesTheCauseAndWhatToDo ) {
	struct Case { int error ; char const* advice ; } const cases[] = {
		{ ENOSPC, "Free some space on the disk that holds the file, or write the file to another disk." },
		{ EDQUOT, "Your share of the disk that holds the file is used up" },
		{ EFBIG, "give it a name ending in \".gz\"" },
		{ EACCES, "Check that the file and its folder may be written" },
		{ EROFS, "mounted read-only" },
		{ EPIPE, "The program reading this output stopped before the end" },
		{ EIO, "The device reported a fault" },
		{ EBADF, "Check the disk that holds the file, or write the file to another disk." },
	} ;
	for( auto const& c: cases ) {
		std::string const text = describe_write_failure( c.error ) ;
		SCOPED_TRACE( text ) ;
		std::string const cause = std::strerror( c.error ) ;
		EXPECT_EQ( text.substr( 0, cause.size() + 2 ), cause + ". " ) ;
		EXPECT_NE( text.find( c.advice ), std::string::npos ) ;
		EXPECT_EQ( text.back(), '.' ) ;
	}
	std::string const unknown = describe_write_failure( 0 ) ;
	EXPECT_EQ( unknown.substr( 0, 27 ), "The system did not say why." ) ;
	EXPECT_EQ( unknown.back(), '.' ) ;
}

// The error number is the one of the failing write itself, kept though errno
// changes before the failure is looked at; text after the failure is
// dropped, and the buffer stays failed.
TEST( ErrorRecordingBuffer, KeepsTheErrorOfTheFailingWrite ) {
	std::ofstream file( "/dev/full" ) ;
	ASSERT_TRUE( file.is_open() ) ;
	ErrorRecordingBuffer buffer( file.rdbuf(), 16 ) ;
	std::ostream stream( &buffer ) ;
	stream << "short" ;
	EXPECT_FALSE( buffer.failed() ) ;
	stream << std::flush ;
	EXPECT_TRUE( stream.fail() ) ;
	EXPECT_TRUE( buffer.failed() ) ;
	errno = EINVAL ;
	EXPECT_EQ( buffer.error(), ENOSPC ) ;
	buffer.note_failure( EIO ) ;
	EXPECT_EQ( buffer.error(), ENOSPC ) ;
}

// Text larger than the buffer passes through whole, in order, and a flush
// reaches the file.
TEST( ErrorRecordingBuffer, PassesTextOnWhole ) {
	std::stringbuf target ;
	ErrorRecordingBuffer buffer( &target, 4 ) ;
	std::ostream stream( &buffer ) ;
	std::string text ;
	for( int i = 0; i < 100; ++i ) {
		text += std::to_string( i ) + "," ;
	}
	stream << text << 'x' ;
	stream << std::flush ;
	EXPECT_EQ( target.str(), text + "x" ) ;
	EXPECT_FALSE( buffer.failed() ) ;
	EXPECT_EQ( buffer.error(), 0 ) ;
}
