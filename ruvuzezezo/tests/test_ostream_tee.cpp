#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/Error.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruvuzezezo/get_current_time_as_string.hpp"
#include "ruvuzezezo/write_failure.hpp"

using namespace ruvuzezezo ;

namespace {
	// Records every write and flush, tagged with the stream's name, in one shared
	// journal, so that the order across streams can be checked.
	struct JournalBuffer: public std::streambuf {
		JournalBuffer( std::string const& name, std::vector< std::string >& journal ):
			m_name( name ), m_journal( journal )
		{}
	protected:
		int overflow( int c ) override {
			if( c != traits_type::eof() ) {
				char const ch = char( c ) ;
				xsputn( &ch, 1 ) ;
			}
			return traits_type::not_eof( c ) ;
		}
		std::streamsize xsputn( char const* s, std::streamsize n ) override {
			m_journal.push_back( m_name + ":" + std::string( s, std::size_t( n ) ) ) ;
			return n ;
		}
		int sync() override {
			m_journal.push_back( m_name + ":<flush>" ) ;
			return 0 ;
		}
	private:
		std::string const m_name ;
		std::vector< std::string >& m_journal ;
	} ;

	// An owned stream that notes when it is deleted.
	struct NotingStream: public std::ostringstream {
		NotingStream( std::string const& name, std::vector< std::string >& deleted ):
			m_name( name ), m_deleted( deleted )
		{}
		~NotingStream() override { m_deleted.push_back( m_name + ":" + str() ) ; }
	private:
		std::string const m_name ;
		std::vector< std::string >& m_deleted ;
	} ;
}

TEST( OstreamTee, EachValueReachesEveryStreamInNameOrder ) {
	std::vector< std::string > journal ;
	JournalBuffer screen_buffer( "screen", journal ), log_buffer( "log", journal ) ;
	std::ostream screen( &screen_buffer ) ;
	OstreamTee tee ;
	// The screen is borrowed and added first; the owned log still comes first.
	tee.add_stream( "screen", screen ) ;
	tee.add_stream( "log", std::unique_ptr< std::ostream >( new std::ostream( &log_buffer ) ) ) ;
	std::string const line = "rs1 rs22 rs3" ;
	tee << "ab" << std::string( "cd" ) << ruzerev::string_utils::slice( line, 4, 8 ) << 12 << 7ul << 0.5 << std::endl ;
	std::vector< std::string > const expected = {
		"log:ab", "screen:ab", "log:cd", "screen:cd", "log:rs22", "screen:rs22", "log:12", "screen:12",
		"log:7", "screen:7", "log:0.5", "screen:0.5",
		"log:\n", "log:<flush>", "screen:\n", "screen:<flush>"
	} ;
	EXPECT_EQ( journal, expected ) ;
	journal.clear() ;
	tee << std::flush ;
	EXPECT_EQ( journal, std::vector< std::string >( { "log:<flush>", "screen:<flush>" } ) ) ;
}

TEST( OstreamTee, FormattingStateBelongsToEachStream ) {
	std::ostringstream screen, log ;
	OstreamTee tee ;
	tee.add_stream( "screen", screen ) ;
	tee.add_stream( "log", log ) ;
	screen.precision( 3 ) ;
	log << std::left ;
	tee << 3.14159265 << "|" << std::setw( 4 ) << 7 << "|" << 8 << "\n" ;
	EXPECT_EQ( screen.str(), "3.14|   7|8\n" ) ;
	EXPECT_EQ( log.str(), "3.14159|7   |8\n" ) ;
	// A manipulator written to the tee reaches every stream and stays in force.
	tee << std::setprecision( 2 ) << std::fixed << 1.0 << " " << 2.345 ;
	EXPECT_EQ( screen.str(), "3.14|   7|8\n1.00 2.35" ) ;
	EXPECT_EQ( log.str(), "3.14159|7   |8\n1.00 2.35" ) ;
}

TEST( OstreamTee, WithoutStreamsWritesGoNowhere ) {
	OstreamTee tee ;
	tee << "text" << 1 << 2.0 << std::endl ;
	std::ostringstream screen ;
	tee.add_stream( "screen", screen ) ;
	tee << "later" ;
	EXPECT_EQ( screen.str(), "later" ) ;
}

// Details for the log alone reach that stream and no other; without a
// stream of the name they go nowhere.
TEST( OstreamTee, WriteToReachesTheNamedStreamAlone ) {
	std::ostringstream log ;
	std::ostringstream screen ;
	OstreamTee tee ;
	tee.write_to( "log", "lost\n" ) ;
	tee.add_stream( "log", log ) ;
	tee.add_stream( "screen", screen ) ;
	tee << "both\n" ;
	tee.write_to( "log", "detail\n" ) ;
	tee.write_to( "nothing", "nowhere\n" ) ;
	EXPECT_EQ( log.str(), "both\ndetail\n" ) ;
	EXPECT_EQ( screen.str(), "both\n" ) ;
}

TEST( OstreamTee, ReplacedOwnedStreamLivesUntilTheTeeDies ) {
	std::vector< std::string > deleted ;
	std::ostringstream screen ;
	{
		OstreamTee tee ;
		tee.add_stream( "log", std::unique_ptr< std::ostream >( new NotingStream( "first", deleted ) ) ) ;
		tee.add_stream( "screen", screen ) ;
		tee << "a" ;
		tee.add_stream( "log", std::unique_ptr< std::ostream >( new NotingStream( "second", deleted ) ) ) ;
		tee << "b" ;
		EXPECT_TRUE( deleted.empty() ) ;
	}
	// Deleted in order of addition; the borrowed stream is untouched.
	EXPECT_EQ( deleted, std::vector< std::string >( { "first:a", "second:b" } ) ) ;
	EXPECT_EQ( screen.str(), "ab" ) ;
}

TEST( OstreamTee, OwnedLogFileIsClosedWithTheTee ) {
	std::string const path = ::testing::TempDir() + "ruvuzezezo_tee_test.log" ;
	std::ostringstream screen ;
	{
		OstreamTee tee ;
		tee.add_stream( "screen", screen ) ;
		tee.add_stream( "log", std::unique_ptr< std::ostream >( new std::ofstream( path ) ) ) ;
		tee << "Started at " << 2024 << ".\n" ;
	}
	std::ifstream in( path ) ;
	std::stringstream content ;
	content << in.rdbuf() ;
	EXPECT_EQ( content.str(), "Started at 2024.\n" ) ;
	EXPECT_EQ( content.str(), screen.str() ) ;
	std::remove( path.c_str() ) ;
}

// A checked file that cannot be written is reported at the next flush, once,
// and taken out of the tee so that the other streams still get the report.
TEST( OstreamTee, CheckedFileFailureIsRaisedAtTheFlush ) {
	OstreamTee tee ;
	std::ostringstream screen ;
	tee.add_stream( "screen", screen ) ;
	tee.add_checked_file( "log", std::unique_ptr< std::ofstream >( new std::ofstream( "/dev/full" ) ), "/dev/full" ) ;
	tee << "line 1\n" ;
	try {
		tee << std::flush ;
		ADD_FAILURE() << "no error" ;
	} catch( ruzerev::OperationFailedError const& e ) {
		EXPECT_EQ( e.get_object(), "/dev/full" ) ;
		EXPECT_EQ( e.get_operation(), "write" ) ;
		// The system's cause, kept from the failing write, and what to do.
		EXPECT_EQ( e.get_explanation(), describe_write_failure( ENOSPC ) ) ;
	}
	tee << "report\n" << std::endl ;
	EXPECT_NO_THROW( tee.close_checked_files() ) ;
	EXPECT_EQ( screen.str(), "line 1\nreport\n\n" ) ;
}

TEST( OstreamTee, CheckedFileIsClosedWholeAndThenLeftOut ) {
	std::string const path = ::testing::TempDir() + "ostream_tee_checked.log" ;
	OstreamTee tee ;
	std::ostringstream screen ;
	tee.add_stream( "screen", screen ) ;
	tee.add_checked_file( "log", std::unique_ptr< std::ofstream >( new std::ofstream( path ) ), path ) ;
	tee << "all of it" << std::endl ;
	tee.close_checked_files() ;
	tee << "after\n" ;
	std::ifstream in( path ) ;
	std::string const written( ( std::istreambuf_iterator< char >( in ) ), std::istreambuf_iterator< char >() ) ;
	EXPECT_EQ( written, "all of it\n" ) ;
	EXPECT_EQ( screen.str(), "all of it\nafter\n" ) ;
	std::remove( path.c_str() ) ;
}

TEST( CurrentTime, HasTheFormYearMonthDayHourMinuteSecond ) {
	std::string const now = get_current_time_as_string() ;
	// 'd' stands for a digit; every other character must match exactly.
	std::string const form = "dddd-dd-dd dd:dd:dd" ;
	ASSERT_EQ( now.size(), form.size() ) << now ;
	for( std::size_t i = 0; i < form.size(); ++i ) {
		if( form[i] == 'd' ) {
			EXPECT_TRUE( now[i] >= '0' && now[i] <= '9' ) << now ;
		} else {
			EXPECT_EQ( now[i], form[i] ) << now ;
		}
	}
	int const month = std::stoi( now.substr( 5, 2 ) ), day = std::stoi( now.substr( 8, 2 ) ) ;
	int const hour = std::stoi( now.substr( 11, 2 ) ), minute = std::stoi( now.substr( 14, 2 ) ) ;
	EXPECT_TRUE( month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 ) << now ;
}
