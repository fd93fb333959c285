/*
 * Writes small tables through BuiltInTypeStatSink to real files, standard output or a full device,
 * then compares the resulting bytes with literal text. Most tests follow one path: open by file
 * name, which settles delimiter and compression, then metadata, column names, values ended by
 * end_row(), a closing comment and close(). The file is read back raw, or decompressed through
 * ruzerev, once the sink has been closed or destroyed; one test also reads after flush(). The last
 * tests turn to failures at opening, while writing and at closing, and check the exception's type,
 * the name it carries and the cause it gives.
 */
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruvuzezezo/write_failure.hpp"
#include "statfile/BuiltInTypeStatSink.hpp"
#include "statfile/DelimitedStatSink.hpp"
#include "statfile/statfile_utils.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace fs = std::filesystem ;
using statfile::BuiltInTypeStatSink ;
using statfile::DelimitedStatSink ;

namespace {
	// Shared by the TEST_F tests here. GoogleTest builds a new fixture object for each test, so
	// files written under the same name in different tests do not meet.
	class DelimitedStatSinkTest: public ::testing::Test {
	protected:
		// A fresh directory per test, removed afterwards.
		TempDir m_dir ;

		std::string path( std::string const& name ) const { return m_dir.path( name ) ; }

		// Returns the stored bytes without decompressing, so line ends, quotes and the gzip
		// signature can be checked exactly.
		static std::string read_raw( std::string const& filename ) { return testing_support::read_file( filename ) ; }

		// Decompresses through the data library's reader, as later steps of a
		// pipeline would read the file.
		static std::string read_text( std::string const& filename ) {
			// Picks the compression from the file name. Tests that must not depend on that lookup
			// call the overload below with an explicit type.
			return read_text( filename, ruzerev::get_compression_type_indicated_by_filename( filename ) ) ;
		}
		static std::string read_text( std::string const& filename, ruzerev::CompressionType const& compression ) {
			std::unique_ptr< std::istream > in = ruzerev::open_text_file_for_input( filename, compression ) ;
			return std::string( std::istreambuf_iterator< char >( *in ), std::istreambuf_iterator< char >() ) ;
		}

		// One column "v" holding the given value; returns the file.
		template< typename T >
		std::string write_one_value( std::string const& name, T const& value ) {
			std::string const filename = path( name ) ;
			BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
			sink->add_column( "v" ) ;
			( *sink ) << statfile::begin_data() << value << statfile::end_row() ;
			// Closing comes before reading: it flushes what is still buffered and raises if a
			// write failed. The result is then the header line and one row, for example "v\n0.1\n"
			// for the value 0.1.
			sink->close() ;
			return read_raw( filename ) ;
		}
	} ;
}

// The name needs more than four characters once a gzip ending is set aside. ".csv.gz" has 7, less
// 3 leaves 4, so no format is indicated and the tab default applies; "a.csv" has 5 and gives a
// comma. ".GZ" has just 3 characters, so it does not even count as a gzip name.
TEST( FileFormatType, LastFourCharactersBeforeGzDecideTheDelimiter ) {
	struct Case { char const* filename ; char const* delimiter ; } const cases[] = {
		{ "results.csv", "," },
		{ "results.tsv", "\t" },
		{ "results.txt", " " },
		{ "results.ssv", " " },
		{ "a.csv", "," },           // five characters: long enough
		{ ".csv", "\t" },           // four characters: no format indicated
		{ "RESULTS.CSV", "," },     // in any case
		{ "r.Tsv", "\t" },
		{ "r.TXT", " " },
		{ "r.SsV.gZ", " " },
		{ "r.CSV.GZ", "," },
		{ "r.csvx", "\t" },
		{ "results.csv.gz", "," },  // the name inside the compression decides
		{ "results.txt.gz", " " },
		{ "results.tsv.gz", "\t" },
		{ ".csv.gz", "\t" },        // four characters once ".gz" is set aside
		{ "results.gz", "\t" },
		{ "results.csv.GZ", "," },
		{ ".GZ", "\t" },
		{ "results", "\t" },
		{ "-", "\t" },
		{ "", "\t" }
	} ;
	for( auto const& c: cases ) {
		// The left side is a std::string, so the comparison is by content and not by pointer. The
		// streamed file name tells which table row failed.
		EXPECT_EQ(
			statfile::get_delimiter_for_file_format_type( statfile::get_file_format_type_indicated_by_filename( c.filename ) ),
			c.delimiter
		) << c.filename ;
	}
}

// "r.out" has an ending with no format of its own, so it must come out the same as "r.tsv".
TEST_F( DelimitedStatSinkTest, OpenWritesHeaderAndRowsWithTheNamedDelimiter ) {
	struct Case { char const* name ; char const* expected ; } const cases[] = {
		{ "r.csv", "a,b\nx,1\ny,2\n" },
		{ "r.txt", "a b\nx 1\ny 2\n" },
		{ "r.ssv", "a b\nx 1\ny 2\n" },
		{ "r.tsv", "a\tb\nx\t1\ny\t2\n" },
		{ "r.out", "a\tb\nx\t1\ny\t2\n" }
	} ;
	for( auto const& c: cases ) {
		std::string const filename = path( c.name ) ;
		BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
		sink->add_column( "a" ) ;
		sink->add_column( "b" ) ;
		( *sink ) << statfile::begin_data() ;
		( *sink ) << "x" << 1 << statfile::end_row() ;
		( *sink ) << std::string( "y" ) << uint64_t( 2 ) << statfile::end_row() ;
		// The header line is not counted: two end_row() calls give 2.
		EXPECT_EQ( sink->number_of_rows_written(), 2u ) ;
		sink->close() ;
		EXPECT_EQ( read_raw( filename ), c.expected ) << c.name ;
	}
}

// The value "x,y" shows which delimiter is in force: it is quoted under ".csv.gz", where the comma
// separates, and left bare where a blank or tab does.
TEST_F( DelimitedStatSinkTest, GzipNameGivesCompressedFileDelimitedAsTheNameInside ) {
	struct Case { char const* name ; char const* expected ; } const cases[] = {
		{ "results.csv.gz", "# m\na,b\n\"x,y\",0.5\n# done\n" },
		{ "results.txt.gz", "# m\na b\nx,y 0.5\n# done\n" },
		{ "results.gz", "# m\na\tb\nx,y\t0.5\n# done\n" },
		// Suffixes in any case.
		{ "RESULTS.CSV.GZ", "# m\na,b\n\"x,y\",0.5\n# done\n" },
		{ "results.Txt.Gz", "# m\na b\nx,y 0.5\n# done\n" }
	} ;
	for( auto const& c: cases ) {
		std::string const filename = path( c.name ) ;
		{
			BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
			sink->write_metadata( "m" ) ;
			sink->add_columns( { "a", "b" } ) ;
			( *sink ) << statfile::begin_data() << "x,y" << 0.5 << statfile::end_row() ;
			sink->write_comment( "done" ) ;
			sink->close() ;
		}
		std::string const raw = read_raw( filename ) ;
		// An assertion that ends the test, because the next two checks index the first two bytes.
		ASSERT_GE( raw.size(), 2u ) ;
		// 0x1f 0x8b is the signature that opens a gzip stream. The casts matter where char is
		// signed: there 0x8b would read as -117 and not equal 139.
		EXPECT_EQ( static_cast< unsigned char >( raw[0] ), 0x1f ) << c.name ;
		EXPECT_EQ( static_cast< unsigned char >( raw[1] ), 0x8b ) << c.name ;
		// The compression is given explicitly, so this check does not rest on how ruzerev's lookup
		// by name treats upper-case endings.
		EXPECT_EQ( read_text( filename, ruzerev::CompressionType( "gzip_compression" ) ), c.expected ) << c.name ;
	}
}

// The inner block ends the sink's life before the file is read. Without a complete gzip trailer
// and flushed data, the text could not be read back whole.
TEST_F( DelimitedStatSinkTest, DestroyingWithoutCloseStillFinishesTheGzipStream ) {
	std::string const filename = path( "results.gz" ) ;
	{
		BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
		sink->add_column( "a" ) ;
		( *sink ) << statfile::begin_data() << "x" << statfile::end_row() ;
	}
	EXPECT_EQ( read_text( filename ), "a\nx\n" ) ;
}

// Capturing starts before the sink is opened and ends after it is closed, so the flushed text is
// inside the capture. The name "-" indicates no format, hence the tabs.
TEST_F( DelimitedStatSinkTest, DashWritesToStandardOutput ) {
	::testing::internal::CaptureStdout() ;
	{
		BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( "-" ) ;
		sink->add_columns( { "a", "b" } ) ;
		( *sink ) << statfile::begin_data() << "x" << 1.5 << statfile::end_row() ;
		sink->close() ;
	}
	EXPECT_EQ( ::testing::internal::GetCapturedStdout(), "a\tb\nx\t1.5\n" ) ;
}

// A value is quoted when it holds the delimiter, a quote, a line break or "#", and quotes inside
// it are doubled. A lone quote therefore becomes four: the enclosing pair around a doubled one. An
// empty value stays unquoted and, in a single column, leaves an empty line.
TEST_F( DelimitedStatSinkTest, QuotingFollowsTheDelimiter ) {
	struct Case { char const* name ; char const* value ; char const* expected ; } const cases[] = {
		{ "q.csv", "a,b", "v\n\"a,b\"\n" },
		{ "q.tsv", "a,b", "v\na,b\n" },
		{ "q.txt", "a b", "v\n\"a b\"\n" },
		{ "q.tsv", "a\tb", "v\n\"a\tb\"\n" },
		{ "q.txt", "a\tb", "v\n\"a\tb\"\n" },    // blank-separated readers split at tabs too
		{ "q.csv", "a\tb", "v\na\tb\n" },
		{ "q.csv", "say \"hi\"", "v\n\"say \"\"hi\"\"\"\n" }, // quotes doubled
		{ "q.tsv", "\"", "v\n\"\"\"\"\n" },
		{ "q.csv", "rs,\"2", "v\n\"rs,\"\"2\"\n" },
		{ "q.csv", "a\nb", "v\n\"a\nb\"\n" },
		{ "q.tsv", "a\r\nb", "v\n\"a\r\nb\"\n" },
		{ "q.txt", "a\rb", "v\n\"a\rb\"\n" },
		{ "q.csv", "#a", "v\n\"#a\"\n" },           // a row must not look like a comment
		{ "q.csv", "a#", "v\n\"a#\"\n" },           // nor be cut where comments begin
		{ "q.tsv", "rs#1", "v\n\"rs#1\"\n" },
		{ "q.txt", "#", "v\n\"#\"\n" },
		{ "q.csv", "", "v\n\n" }
	} ;
	for( auto const& c: cases ) {
		// Several cases share a file name. Opening truncates the file, so rows of an earlier case
		// do not add up with those of the next.
		EXPECT_EQ( write_one_value( c.name, std::string( c.value ) ), c.expected ) << c.name << ": " << c.value ;
	}
}

// Whatever the values, a reader of delimited files gets back each row's
// values whole, with the header's names, under each delimiter.
TEST_F( DelimitedStatSinkTest, EveryValueReadsBackWhole ) {
	std::vector< std::string > const values = {
		"plain", "", "a,b", "a b", "a\tb", "\"", "\"\"", "rs,\"2", "x\ny", "x\r\ny", "x\ry", "#x", "x#y", "x#", " lead", "trail ", "\",\"", "a\"b"
	} ;
	for( char const* name: { "r.csv", "r.tsv", "r.txt", "r.csv.gz" } ) {
		SCOPED_TRACE( name ) ;
		std::string const filename = path( name ) ;
		{
			BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
			// Metadata with line breaks, quotes and separators must stay within comment lines; a
			// piece that escaped would show up as an extra record or a parse error below.
			sink->write_metadata( "line 1\nline \"2\", with, \ttabs\rand a return" ) ;
			sink->add_columns( { "first", "second,\"col\"", "third" } ) ;
			( *sink ) << statfile::begin_data() ;
			for( std::string const& value: values ) {
				( *sink ) << value << value << 1.5 << statfile::end_row() ;
			}
			sink->write_comment( "done\nat last" ) ;
			sink->close() ;
		}
		char const separator = statfile::get_delimiter_for_file_format_type( statfile::get_file_format_type_indicated_by_filename( name ) )[0] ;
		std::string error ;
		std::vector< std::vector< std::string > > const records = testing_support::parse_delimited( read_text( filename ), separator, &error ) ;
		EXPECT_EQ( error, "" ) ;
		// One record for the header and one per value, 18 + 1 = 19; the metadata and the closing
		// comment must yield none. It ends the test on a mismatch because the loop below indexes
		// records.
		ASSERT_EQ( records.size(), values.size() + 1 ) ;
		// The extra parentheses keep the preprocessor from splitting the macro's argument at the
		// commas of the braced list.
		EXPECT_EQ( records[0], ( std::vector< std::string >{ "first", "second,\"col\"", "third" } ) ) ;
		for( std::size_t i = 0; i < values.size(); ++i ) {
			EXPECT_EQ( records[ i + 1 ], ( std::vector< std::string >{ values[i], values[i], "1.5" } ) ) << i ;
		}
	}
}

// Names go through the same quoting as values: d,"e becomes "d,""e". The row of three empty values
// is just its two separators.
TEST_F( DelimitedStatSinkTest, ColumnNamesAreQuotedLikeValues ) {
	std::string const filename = path( "n.csv" ) ;
	BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
	sink->add_columns( { "a,b", "c", "d,\"e" } ) ;
	( *sink ) << statfile::begin_data() << "" << "" << "" << statfile::end_row() ;
	sink->close() ;
	EXPECT_EQ( read_raw( filename ), "\"a,b\",c,\"d,\"\"e\"\n,,\n" ) ;
}

// A row whose writing stops half-way (its writer failed) leaves nothing of
// itself in the file; the rows before it stay.
TEST_F( DelimitedStatSinkTest, ARowNotEndedNeverReachesTheFile ) {
	std::string const filename = path( "part.csv" ) ;
	{
		BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
		sink->add_columns( { "a", "b" } ) ;
		( *sink ) << statfile::begin_data() << "ok" << 1 << statfile::end_row() ;
		( *sink ) << "half" ;
		// Flushing here shows that the unfinished row is held back on purpose, and is not merely
		// waiting in a stream buffer. Finished rows do reach the file at this point.
		sink->flush() ;
		EXPECT_EQ( read_raw( filename ), "a,b\nok,1\n" ) ;
		sink->close() ;
	}
	// Checked again after close() and destruction, since either could have written out the pending
	// "half".
	EXPECT_EQ( read_raw( filename ), "a,b\nok,1\n" ) ;
}

// "\r\n", a lone "\r" and a lone "\n" each start a new comment line, and the break itself is kept
// as given. Without the new "# " a reader that ends lines at "\r" would take "c" for data.
TEST_F( DelimitedStatSinkTest, LineBreaksInCommentsStartCommentLines ) {
	std::string const filename = path( "c.csv" ) ;
	BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
	sink->write_metadata( "a\r\nb\rc" ) ;
	sink->add_column( "x" ) ;
	( *sink ) << statfile::begin_data() << 1 << statfile::end_row() ;
	sink->write_comment( "d\ne" ) ;
	sink->close() ;
	EXPECT_EQ( read_raw( filename ), "# a\r\n# b\r# c\nx\n1\n# d\n# e\n" ) ;
}

// NaN is written as NA, like a missing value, while the infinities keep their sign and stay "inf"
// and "-inf". The integer cases include the largest 32-bit and 64-bit unsigned values, which must
// not pass through double. A position without a chromosome is written as the number alone, without
// "NA:" in front.
TEST_F( DelimitedStatSinkTest, ValuesAreWrittenByTheirType ) {
	double const nan = std::numeric_limits< double >::quiet_NaN() ;
	double const inf = std::numeric_limits< double >::infinity() ;
	// The files are written while this array is being initialised; the loop below merely compares
	// the collected texts.
	struct Case { std::string got ; char const* expected ; } const cases[] = {
		// Six significant digits in the default notation (printf's %g).
		{ write_one_value( "d1", 0.1 ), "v\n0.1\n" },
		{ write_one_value( "d2", 1e-7 ), "v\n1e-07\n" },
		{ write_one_value( "d3", 123456789.0 ), "v\n1.23457e+08\n" },
		{ write_one_value( "d4", 3.14159265 ), "v\n3.14159\n" },
		{ write_one_value( "d5", 100.0 ), "v\n100\n" },
		{ write_one_value( "d6", inf ), "v\ninf\n" },
		{ write_one_value( "d7", -inf ), "v\n-inf\n" },
		{ write_one_value( "d8", nan ), "v\nNA\n" },
		{ write_one_value( "i1", int32_t( -5 ) ), "v\n-5\n" },
		{ write_one_value( "i2", uint32_t( 4294967295u ) ), "v\n4294967295\n" },
		{ write_one_value( "i3", int64_t( -9000000000 ) ), "v\n-9000000000\n" },
		{ write_one_value( "i4", uint64_t( 18446744073709551615u ) ), "v\n18446744073709551615\n" },
		{ write_one_value( "m", ruzerev::MissingValue() ), "v\nNA\n" },
		{ write_one_value( "c1", ruzerev::Chromosome() ), "v\nNA\n" },
		{ write_one_value( "c2", ruzerev::Chromosome( "X" ) ), "v\nX\n" },
		{ write_one_value( "p1", ruzerev::GenomePosition( ruzerev::Chromosome(), 100 ) ), "v\n100\n" },
		{ write_one_value( "p2", ruzerev::GenomePosition( ruzerev::Chromosome( "11" ), 100 ) ), "v\n11:100\n" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( c.got, c.expected ) ;
	}
}

// Empty metadata differs from none: write_metadata( "" ) still gives one "# " line, and leaving
// out the call gives no line. Likewise "a\n" gives two lines, the second empty after its "# ".
TEST_F( DelimitedStatSinkTest, MetadataBecomesCommentLinesBeforeTheHeader ) {
	struct Case { char const* metadata ; bool set ; char const* expected ; } const cases[] = {
		{ "a\nb", true, "# a\n# b\nx\n1\n" },
		{ "a\n", true, "# a\n# \nx\n1\n" },
		{ "", true, "# \nx\n1\n" },
		{ "", false, "x\n1\n" }
	} ;
	int i = 0 ;
	for( auto const& c: cases ) {
		std::string const filename = path( "m" + std::to_string( i++ ) ) ;
		BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
		if( c.set ) {
			sink->write_metadata( c.metadata ) ;
		}
		sink->add_column( "x" ) ;
		( *sink ) << statfile::begin_data() << 1 << statfile::end_row() ;
		sink->close() ;
		EXPECT_EQ( read_raw( filename ), c.expected ) ;
	}
}

// The first value has to write the metadata and the header ahead of itself. The second row then
// follows directly, without a second header.
TEST_F( DelimitedStatSinkTest, FirstValueWritesTheHeaderWithoutBeginData ) {
	std::string const filename = path( "f" ) ;
	BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
	sink->write_metadata( "m" ) ;
	sink->add_columns( { "x", "y" } ) ;
	( *sink ) << 1 << 2 << statfile::end_row() << 3 << 4 << statfile::end_row() ;
	sink->write_comment( "end" ) ;
	sink->close() ;
	EXPECT_EQ( read_raw( filename ), "# m\nx\ty\n1\t2\n3\t4\n# end\n" ) ;
}

TEST_F( DelimitedStatSinkTest, UnopenableFileIsReportedByName ) {
	std::string const filename = path( "no/such/dir/r.csv" ) ;
	try {
		BuiltInTypeStatSink::open( filename ) ;
		// Reached only if opening succeeds. FAIL() records the failure and returns instead of
		// throwing, so the handler below cannot swallow it.
		FAIL() << "expected an error" ;
	} catch( ruzerev::ResourceNotOpenedError const& e ) {
		EXPECT_EQ( e.get_source(), filename ) ;
	}
	EXPECT_THROW( BuiltInTypeStatSink::open( path( "no/such/dir/r.gz" ) ), ruzerev::ResourceNotOpenedError ) ;
}

// A full disk must stop the run with an error naming the file rather than
// leave a truncated file behind a successful exit.
TEST_F( DelimitedStatSinkTest, WriteFailureIsAnError ) {
	// The device accepts opening but answers writes with ENOSPC, which stands in for a full disk.
	// Systems without it skip the test.
	if( !fs::exists( "/dev/full" ) ) {
		GTEST_SKIP() << "/dev/full not available" ;
	}
	// Through a name ending ".gz" the same device exercises the compressed path.
	fs::create_symlink( "/dev/full", path( "full.gz" ) ) ;
	for( std::string const& filename: { std::string( "/dev/full" ), path( "full.gz" ) } ) {
		{
			// Little data: the failure shows only when the file is closed.
			BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
			sink->add_column( "x" ) ;
			( *sink ) << statfile::begin_data() << 1 << statfile::end_row() ;
			try {
				sink->close() ;
				FAIL() << "expected an error for " << filename ;
			} catch( ruzerev::OperationFailedError const& e ) {
				// For the compressed case this is the symlink's own path: the error must name the
				// file as the caller gave it, not the device behind it.
				EXPECT_EQ( e.get_object(), filename ) ;
				// The system's cause, and what to do.
				EXPECT_EQ( e.get_explanation(), ruvuzezezo::describe_write_failure( ENOSPC ) ) ;
			}
		}
		{
			// Much data: the failure shows while rows are written.
			BuiltInTypeStatSink::UniquePtr sink = BuiltInTypeStatSink::open( filename ) ;
			sink->add_column( "x" ) ;
			// 100000 rows of 1001 bytes make about 100 MB. Deflate shrinks by at most about 1000
			// to 1, so even the compressed path has some 100 KB to write, enough to overrun the
			// buffers and fail inside the loop.
			std::string const value( 1000, 'a' ) ;
			// Stays "none" if the loop ends without an exception, which then fails the comparison
			// below.
			std::string explanation = "none" ;
			try {
				for( int i = 0; i < 100000; ++i ) {
					( *sink ) << value << statfile::end_row() ;
				}
			} catch( ruzerev::OperationFailedError const& e ) {
				explanation = e.get_explanation() ;
			}
			EXPECT_EQ( explanation, ruvuzezezo::describe_write_failure( ENOSPC ) ) << filename ;
			EXPECT_FALSE( *sink ) ;
			try {
				// Closing after a failed write must raise again, with the first cause still
				// ENOSPC. A caller that ignored the earlier exception thus cannot finish as if the
				// results were complete.
				sink->close() ;
				ADD_FAILURE() << "expected an error for " << filename ;
			} catch( ruzerev::OperationFailedError const& e ) {
				EXPECT_EQ( e.get_explanation(), ruvuzezezo::describe_write_failure( ENOSPC ) ) ;
			}
		}
	}
}

// A file that cannot be created is reported with the system's reason, plain
// or compressed.
TEST_F( DelimitedStatSinkTest, AFileThatCannotBeCreatedSaysWhy ) {
	// 300 characters exceed the 255 bytes that common file systems allow for one name, so creation
	// fails although the directory exists.
	std::string const long_name( 300, 'a' ) ;
	// The reasons are the system's own texts for the error numbers, so they depend on the C
	// library and its locale. The empty name makes the path that of the test's directory itself,
	// which cannot be opened for writing.
	struct Case { std::string filename ; std::string reason ; } const cases[] = {
		{ path( "absent/r.txt" ), "No such file or directory" },
		{ path( "absent/r.txt.gz" ), "No such file or directory" },
		{ path( long_name + ".txt" ), "File name too long" },
		{ path( long_name + ".gz" ), "File name too long" },
		{ path( "" ), "Is a directory" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.filename ) ;
		try {
			BuiltInTypeStatSink::open( c.filename ) ;
			FAIL() << "no error" ;
		} catch( ruzerev::ResourceNotOpenedError const& e ) {
			EXPECT_EQ( e.get_source(), c.filename ) ;
			EXPECT_EQ( e.get_message(), "the file could not be created for writing (" + c.reason + ")" ) ;
		}
	}
}
