/*
 * Checks the text that a FlatFileOutputter produces from per-variant values: a comment block, a
 * line of column names, one row per variant and an optional completion line. A typical test builds
 * an outputter through the fixture, feeds it variants and values, calls finalise() and compares
 * the file with the expected text. Rows are buffered in blocks of 1000, so nothing reaches the
 * file before the 1001st variant or finalise(), and the set of columns is fixed once the first
 * block is out. Outputters made in one test share the fixture's tick counter: the first reading
 * dates the start and the second the completion line.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"
#include "tabulo/FlatFileOutputter.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace fs = std::filesystem ;
using ruzerev::Chromosome ;
using ruzerev::GenomePosition ;
using ruzerev::VariantEntry ;
using ruzerev::VariantIdentifyingData ;
using tabulo::FlatFileOutputter ;

namespace {
	// What the default metadata of make_outputter() yields at the first clock reading; the two
	// must change together. It is six lines long, so in a split file the column names are at index
	// 6 and the first row at index 7. The blank lines keep a space after the "#".
	std::string const comment_block_of_test_clock =
		"# Analysis: \"test\"\n"
		"#  started: 2024-01-02 03:04:01\n"
		"# \n"
		"# Analysis properties:\n"
		"#   -data a b (user)\n"
		"# \n" ;

	// Tab is the delimiter for names without a recognised extension, such as "results.out" or
	// "rows". Names in .csv use commas and names in .txt use spaces.
	std::string const fixed_columns = "alternate_ids\trsid\tchromosome\tposition\talleleA\talleleB" ;

	// Works on its own copy, so the shared constant passed in stays tab-separated.
	std::string with_commas( std::string text ) {
		std::replace( text.begin(), text.end(), '\t', ',' ) ;
		return text ;
	}

	// The rsid is the only identifier, so alternate_ids is NA in the rows of these variants unless
	// a test adds more.
	VariantIdentifyingData make_variant( std::string const& rsid, GenomePosition::Position position, std::string const& chromosome = "1" ) {
		return VariantIdentifyingData( rsid, GenomePosition( Chromosome( chromosome ), position ), "A", "G" ) ;
	}

	class FlatFileOutputterTest: public ::testing::Test {
	protected:
		// A fresh directory per test, removed afterwards.
		TempDir m_dir ;
		// Clock readings taken so far in the test. A test that builds several outputters and
		// compares their stamps must set this back to 0 before each one. The tenth reading would
		// give "03:04:010", so stamps are well formed for nine readings only.
		int m_ticks = 0 ;

		std::string path( std::string const& name ) const { return m_dir.path( name ) ; }

		// A clock that advances one second per reading, so each time stamp
		// shows when it was taken.
		FlatFileOutputter::Clock clock() {
			// Captures the fixture, so an outputter must not outlive it; the tests keep theirs in
			// local variables or temporaries.
			return [this]() { return "2024-01-02 03:04:0" + std::to_string( ++m_ticks ) ; } ;
		}

		// The caller owns the outputter. Destroying it without finalise() drops the rows still
		// buffered.
		std::unique_ptr< FlatFileOutputter > make_outputter(
			std::string const& filename,
			FlatFileOutputter::Metadata const& metadata = { { "-data", { { "a", "b" }, "user" } } }
		) {
			return std::unique_ptr< FlatFileOutputter >( new FlatFileOutputter( filename, "test", metadata, clock() ) ) ;
		}

		// Reads through the library's own opener, which decompresses .gz files, so plain and
		// compressed results can be compared as the same text.
		static std::string read_text( std::string const& filename ) {
			std::unique_ptr< std::istream > in = ruzerev::open_text_file_for_input( filename ) ;
			return std::string( std::istreambuf_iterator< char >( *in ), std::istreambuf_iterator< char >() ) ;
		}

		// Returns the bytes as they are on disk, which is what the check for gzip's leading bytes
		// needs.
		static std::string read_raw( std::string const& filename ) { return testing_support::read_file( filename ) ; }
	} ;
}

TEST_F( FlatFileOutputterTest, WritesCommentBlockHeaderRowsAndCompletionLine ) {
	std::string const filename = path( "results.out" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	EXPECT_EQ( outputter->analysis_id(), 0 ) ;
	outputter->add_variable( "beta" ) ;
	outputter->add_variable( "pvalue" ) ;
	// A name that is already known adds no second column: the expected header has "beta" once, in
	// its first position.
	outputter->add_variable( "beta" ) ;

	VariantIdentifyingData const v1 = make_variant( "rs1", 100 ) ;
	VariantIdentifyingData const v2 = make_variant( "rs2", 200 ) ;
	outputter->create_new_variant( v1 ) ;
	outputter->store_per_variant_data( v1, "pvalue", 0.05 ) ;
	// NaN counts as missing and is written NA.
	outputter->store_per_variant_data( v1, "beta", std::numeric_limits< double >::quiet_NaN() ) ;
	// "n" was not declared, so its first value creates the column after the declared ones. The
	// same holds for "comment" below, and rows without a value there get NA.
	outputter->store_per_variant_data( v1, "n", 12 ) ;
	outputter->create_new_variant( v2 ) ;
	outputter->store_per_variant_data( v2, "beta", 1.25 ) ;
	outputter->store_per_variant_data( v2, "comment", "ok" ) ;
	// The constructor and the buffered variants leave the file alone.
	EXPECT_FALSE( fs::exists( filename ) ) ;

	// 1 has bit zero set, which asks for the completion line. That line takes the second clock
	// reading, hence the second ending in 02.
	outputter->finalise( 1 ) ;
	EXPECT_EQ(
		read_raw( filename ),
		comment_block_of_test_clock
		+ fixed_columns + "\tbeta\tpvalue\tn\tcomment\n"
		"NA\trs1\t1\t100\tA\tG\tNA\t0.05\t12\tNA\n"
		"NA\trs2\t1\t200\tA\tG\t1.25\tNA\tNA\tok\n"
		"# Completed successfully at 2024-01-02 03:04:02\n"
	) ;
}

// The options are passed as -o, -chunk, -snpid and must come out as -chunk, -o, -snpid. An option
// without values still gets a line, with two spaces where the values would be.
TEST_F( FlatFileOutputterTest, RunDescriptionListsOptionsInNameOrder ) {
	struct Case { FlatFileOutputter::Metadata metadata ; std::string expected_options ; } const cases[] = {
		{ {}, "" },
		{
			{ { "-o", { { "x.txt" }, "user" } }, { "-chunk", { { "100" }, "default" } }, { "-snpid", { {}, "user" } } },
			"#   -chunk 100 (default)\n#   -o x.txt (user)\n#   -snpid  (user)\n"
		}
	} ;
	int i = 0 ;
	for( auto const& c: cases ) {
		// Every case expects its start at second 01, so the clock begins again for each outputter.
		m_ticks = 0 ;
		std::string const filename = path( "d" + std::to_string( i++ ) ) ;
		// The temporary outputter is destroyed at the end of this statement, so the file is
		// complete when it is read below. With 0 there is no completion line, and the text ends
		// with the column names.
		make_outputter( filename, c.metadata )->finalise( 0 ) ;
		EXPECT_EQ(
			read_raw( filename ),
			"# Analysis: \"test\"\n#  started: 2024-01-02 03:04:01\n# \n# Analysis properties:\n"
			+ c.expected_options + "# \n" + fixed_columns + "\n"
		) ;
	}
}

// The inputs follow the options, each with its size and last modification
// (a file replaced by another version of it changes its line); a file that
// cannot be identified says why; without inputs the header is as before.
TEST_F( FlatFileOutputterTest, HeaderIdentifiesTheInputsAndTheProgram ) {
	// 10 bytes for the first line and 4 for the second, newlines included, give the 14 bytes
	// expected in the header.
	std::string const input = m_dir.write( "cohort.sample", "ID_1 ID_2\n0 0\n" ) ;
	std::string const program = m_dir.write( "taliven", "#!/bin/sh\n" ) ;
	// 2001-09-09 01:46:40 UTC and some nanoseconds.
	auto set_modification = []( std::string const& file, long nanoseconds ) {
		// The first entry is the access time and the second the modification time. They differ by
		// the nanoseconds, so recording the wrong one would show.
		struct timespec const times[ 2 ] = { { 1000000000, 0 }, { 1000000000, nanoseconds } } ;
		// ASSERT_EQ returns from this lambda only: a failure is recorded, but the test goes on.
		ASSERT_EQ( ::utimensat( AT_FDCWD, file.c_str(), times, 0 ), 0 ) ;
	} ;
	set_modification( input, 123456789 ) ;
	// 5 nanoseconds must appear as .000000005, which checks the padding to nine digits.
	set_modification( program, 5 ) ;

	// Runs one complete outputter and returns its file. It resets the clock first, so each header
	// starts at second 01, and a name used again replaces the earlier file.
	auto header_with = [&]( std::string const& name, FlatFileOutputter::Inputs const& inputs ) {
		m_ticks = 0 ;
		std::string const filename = path( name ) ;
		FlatFileOutputter( filename, "test", { { "-data", { { "a", "b" }, "user" } } }, clock(), inputs ).finalise( 1 ) ;
		return read_raw( filename ) ;
	} ;
	std::string const options_block = "# Analysis: \"test\"\n#  started: 2024-01-02 03:04:01\n# \n# Analysis properties:\n#   -data a b (user)\n" ;
	std::string const rest = "# \n" + fixed_columns + "\n# Completed successfully at 2024-01-02 03:04:02\n" ;
	// Never created, so the header has to give the system's reason instead of a size and time. The
	// run itself must still succeed.
	std::string const missing = path( "no-such.txt" ) ;

	EXPECT_EQ(
		header_with( "both", { { { "cohort 1 samples", input }, { "-exclude_samples", missing } }, program } ),
		options_block + "# \n# Input files:\n"
		"#   cohort 1 samples: " + input + " (14 bytes, modified 2001-09-09 01:46:40.123456789 UTC)\n"
		"#   -exclude_samples: " + missing + " (not identified: No such file or directory)\n"
		"# Program: " + program + " (10 bytes, modified 2001-09-09 01:46:40.000000005 UTC)\n" + rest
	) ;
	// Without inputs the "Input files" heading disappears, but the blank comment line before the
	// program stays.
	EXPECT_EQ(
		header_with( "program-only", { {}, program } ),
		options_block + "# \n# Program: " + program + " (10 bytes, modified 2001-09-09 01:46:40.000000005 UTC)\n" + rest
	) ;
	EXPECT_EQ( header_with( "none", {} ), comment_block_of_test_clock + fixed_columns + "\n# Completed successfully at 2024-01-02 03:04:02\n" ) ;

	// Another version of the file: another size, or only another time.
	m_dir.write( "cohort.sample", "ID_1 ID_2\n0 0\n1 1\n" ) ;
	// Rewriting the file changed its time as well. Putting the old time back leaves the size, 14
	// against 18 bytes, as the only difference.
	set_modification( input, 123456789 ) ;
	FlatFileOutputter::Input const sample{ "cohort 1 samples", input } ;
	EXPECT_NE( header_with( "changed", { { sample }, "" } ).find( input + " (18 bytes, modified 2001-09-09 01:46:40.123456789 UTC)" ), std::string::npos ) ;
	// One nanosecond later with the size unchanged: the recorded time must not be rounded, or this
	// change would be lost.
	set_modification( input, 123456790 ) ;
	EXPECT_NE( header_with( "touched", { { sample }, "" } ).find( input + " (18 bytes, modified 2001-09-09 01:46:40.123456790 UTC)" ), std::string::npos ) ;

	// A relative name, one through "..", and one through a link to the
	// file's folder are all recorded as the file's resolved absolute path, so
	// that jobs started from other folders, or naming the file otherwise,
	// are compared by the file they read.
	fs::path const folder = fs::path( input ).parent_path() ;
	fs::create_directory_symlink( folder, path( "link" ) ) ;
	// The canonical path has links and ".." resolved, and it is the one form that all four
	// spellings below must give.
	std::string const resolved = fs::canonical( input ).string() ;
	for( std::string const& spelling: {
		fs::relative( input ).string(),
		"./" + fs::relative( input ).string(),
		( folder / ".." / folder.filename() / "cohort.sample" ).string(),
		path( "link/cohort.sample" )
	} ) {
		EXPECT_NE(
			header_with( "spelt", { { { "cohort 1 samples", spelling } }, "" } ).find( "#   cohort 1 samples: " + resolved + " (18 bytes" ),
			std::string::npos
		) << spelling ;
	}
}

// Values, paths and the analysis name read back exactly: a value is written
// as it is unless it is empty or holds a blank, a quote, a backslash or a
// control character, when it is a JSON string; non-ASCII bytes stay as they
// are.
TEST_F( FlatFileOutputterTest, HeaderValuesReadBackExactly ) {
	struct Case { std::string value ; std::string written ; } const cases[] = {
		{ "plain/path_#.gen", "plain/path_#.gen" },
		{ "", "\"\"" },
		{ "my study/s.sample", "\"my study/s.sample\"" },
		{ "say \"hi\"", "\"say \\\"hi\\\"\"" },
		{ "a\\b", "\"a\\\\b\"" },
		{ "two\nlines\tand\rmore", "\"two\\nlines\\tand\\rmore\"" },
		{ std::string( "bell\x07\x7F" ), "\"bell\\u0007\\u007F\"" },
		{ "\xC3\xA9tude(1)", "\xC3\xA9tude(1)" },
		{ "\xC3\xA9tude (1)", "\"\xC3\xA9tude (1)\"" }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( FlatFileOutputter::header_text( c.value ), c.written ) << c.value ;
	}

	// In the header: the options' values, the inputs' paths, and the name.
	fs::create_directory( path( "my \"study\"" ) ) ;
	std::string const sample = m_dir.write( "my \"study\"/\xC3\xA9t\xC3\xA9.sample", "x\n" ) ;
	m_ticks = 0 ;
	std::string const filename = path( "quoted.txt" ) ;
	// Built directly because make_outputter() fixes the analysis name and passes no inputs. The
	// newline in the name would split the comment line if it were not escaped.
	FlatFileOutputter(
		filename, "study \"one\"\n",
		{ { "-data", { { "g_#.gen", "my \"study\"/\xC3\xA9t\xC3\xA9.sample" }, "user-supplied" } }, { "-snpid", { { "", "rs1" }, "user-supplied" } } },
		clock(), { { { "cohort 1 samples", sample } }, "" }
	).finalise( 1 ) ;
	std::string const text = read_raw( filename ) ;
	EXPECT_EQ( text.substr( 0, text.find( "#  started" ) ), "# Analysis: \"study \\\"one\\\"\\n\"\n" ) ;
	// Each value of an option is quoted on its own, not the list as a whole. The empty value shows
	// as "" and so differs from an option given without values.
	EXPECT_NE( text.find( "#   -data g_#.gen \"my \\\"study\\\"/\xC3\xA9t\xC3\xA9.sample\" (user-supplied)\n#   -snpid \"\" rs1 (user-supplied)\n" ), std::string::npos ) << text ;
	std::string const resolved = FlatFileOutputter::header_text( fs::canonical( sample ).string() ) ;
	// Makes sure the path really needs quoting. Otherwise the next check would prove nothing about
	// quoted paths.
	EXPECT_EQ( resolved.front(), '"' ) ;
	EXPECT_NE( text.find( "#   cohort 1 samples: " + resolved + " (2 bytes, modified " ), std::string::npos ) << text ;
}

// The rsid has its own column; further identifiers go to alternate_ids and alleles after the first
// to alleleB, both joined by commas.
TEST_F( FlatFileOutputterTest, FixedFieldsOfTheVariant ) {
	VariantIdentifyingData three_ids = make_variant( "rs1", 5 ) ;
	three_ids.add_identifier( "snp1" ) ;
	three_ids.add_identifier( "snp2" ) ;
	three_ids.add_allele( "T" ) ;

	VariantIdentifyingData two_ids( "rs1", GenomePosition( Chromosome( "X" ), 7 ), "A", "C" ) ;
	two_ids.add_identifier( "rs2" ) ;
	two_ids.add_allele( "G" ) ;

	VariantIdentifyingData one_allele( "rs3" ) ;
	// A default Chromosome is a missing one: it is written NA while the position 9 is kept.
	one_allele.set_position( GenomePosition( Chromosome(), 9 ) ) ;
	one_allele.add_allele( "A" ) ;

	VariantIdentifyingData no_allele( "rs4" ) ;

	// The same variant under .tsv and .csv shows that a joined list is quoted only where the comma
	// is also the delimiter.
	struct Case { char const* filename ; VariantIdentifyingData variant ; char const* row ; } const cases[] = {
		{ "f.tsv", two_ids, "rs2\trs1\tX\t7\tA\tC,G" },
		{ "f.tsv", three_ids, "snp1,snp2\trs1\t1\t5\tA\tG,T" },
		{ "f.csv", three_ids, "\"snp1,snp2\",rs1,1,5,A,\"G,T\"" },
		{ "f.txt", two_ids, "rs2 rs1 X 7 A C,G" },
		// Missing chromosome; alleles the variant lacks are written ".".
		{ "f.tsv", one_allele, "NA\trs3\tNA\t9\tA\t." },
		{ "f.tsv", no_allele, "NA\trs4\tNA\t0\t.\t." }
	} ;
	// Several cases reuse "f.tsv", so each outputter must replace the file rather than append to
	// it. The size check would catch that: six comment lines, the column names and one row make 8.
	for( auto const& c: cases ) {
		std::string const filename = path( c.filename ) ;
		std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
		outputter->create_new_variant( c.variant ) ;
		outputter->finalise( 0 ) ;
		std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
		ASSERT_EQ( lines.size(), 8u ) ;
		EXPECT_EQ( lines[7], c.row ) ;
	}
}

// No variant is opened here: the first stored value starts the row. Doubles are written with six
// significant digits, so 1.0 / 3.0 becomes 0.333333, and infinity is "inf" where NaN would be NA.
// The integer lies outside the 32-bit range.
TEST_F( FlatFileOutputterTest, ValuesByKind ) {
	std::string const filename = path( "v.csv" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	VariantIdentifyingData const v = make_variant( "rs1", 1 ) ;
	std::vector< std::pair< std::string, VariantEntry > > const values = {
		{ "missing", VariantEntry() },
		{ "text", VariantEntry( "a,b" ) },
		{ "integer", VariantEntry( int64_t( -9000000000 ) ) },
		{ "double", VariantEntry( 1.0 / 3.0 ) },
		{ "small", VariantEntry( 1e-300 ) },
		{ "inf", VariantEntry( std::numeric_limits< double >::infinity() ) },
		{ "chromosome", VariantEntry( Chromosome( "22" ) ) },
		{ "position", VariantEntry( GenomePosition( Chromosome( "3" ), 44 ) ) }
	} ;
	for( auto const& value: values ) {
		outputter->store_per_variant_data( v, value.first, value.second ) ;
	}
	outputter->finalise( 0 ) ;
	std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
	ASSERT_EQ( lines.size(), 8u ) ;
	// Variables named like fixed columns get columns of their own, so "chromosome" and "position"
	// each appear twice.
	EXPECT_EQ(
		lines[6],
		"alternate_ids,rsid,chromosome,position,alleleA,alleleB,missing,text,integer,double,small,inf,chromosome,position"
	) ;
	EXPECT_EQ( lines[7], "NA,rs1,1,1,A,G,NA,\"a,b\",-9000000000,0.333333,1e-300,inf,22,3:44" ) ;
}

TEST_F( FlatFileOutputterTest, RowsFollowTheOrderOfCalls ) {
	std::string const filename = path( "rows" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	VariantIdentifyingData const a = make_variant( "rsA", 1 ) ;
	VariantIdentifyingData const b = make_variant( "rsB", 2 ) ;
	// The same variant opened twice gives two rows.
	outputter->create_new_variant( a ) ;
	outputter->create_new_variant( a ) ;
	// Goes to the row opened last, so the first rsA row keeps NA.
	outputter->store_per_variant_data( a, "x", 1 ) ;
	// A later value replaces the earlier one in the same cell.
	outputter->store_per_variant_data( a, "x", 2 ) ;
	// A value for another variant starts its row; returning to a starts a
	// new row rather than going back to the earlier one.
	outputter->store_per_variant_data( b, "x", 3 ) ;
	outputter->store_per_variant_data( a, "x", 4 ) ;
	outputter->finalise( 1 ) ;
	std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
	// Six comment lines, the column names, four rows and the completion line.
	ASSERT_EQ( lines.size(), 12u ) ;
	EXPECT_EQ( lines[7], "NA\trsA\t1\t1\tA\tG\tNA" ) ;
	EXPECT_EQ( lines[8], "NA\trsA\t1\t1\tA\tG\t2" ) ;
	EXPECT_EQ( lines[9], "NA\trsB\t1\t2\tA\tG\t3" ) ;
	EXPECT_EQ( lines[10], "NA\trsA\t1\t1\tA\tG\t4" ) ;
}

// Columns stand in the order in which their names were first seen, here a, b, c, ab, and a value
// must go by its name and not by its place in the sequence of calls.
TEST_F( FlatFileOutputterTest, ValuesLandInTheirNamedColumnsWhateverTheOrderOfCalls ) {
	// Each row stores its values in another order: the usual one, shifted,
	// reversed, partial, repeated, a name that is a prefix of the next one,
	// and one new variable in the middle of the usual order.
	std::vector< std::vector< std::string > > const orders = {
		{ "a", "b", "c" },
		{ "b", "c", "a" },
		{ "c", "b", "a" },
		{ "b" },
		{ "a", "a", "c" },
		{ "a", "ab", "b", "c" },
		{ "a", "b", "c" }
	} ;
	std::string const filename = path( "orders.csv" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	for( std::size_t row = 0; row < orders.size(); ++row ) {
		VariantIdentifyingData const v = make_variant( "rs" + std::to_string( row ), GenomePosition::Position( row ) ) ;
		outputter->create_new_variant( v ) ;
		for( std::string const& name: orders[ row ] ) {
			// The value carries its column and row, such as "b1", so a misplaced one shows where
			// it came from.
			outputter->store_per_variant_data( v, name, name + std::to_string( row ) ) ;
		}
	}
	outputter->finalise( 0 ) ;
	std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
	ASSERT_EQ( lines.size(), 7u + orders.size() ) ;
	EXPECT_EQ( lines[6], "alternate_ids,rsid,chromosome,position,alleleA,alleleB,a,b,c,ab" ) ;
	// "ab" first appears in row 5, so rows 0 to 4 get NA there although they were stored before
	// the column existed. Row 4 stores "a" twice and "b" not at all.
	std::vector< std::string > const expected = {
		"a0,b0,c0,NA", "a1,b1,c1,NA", "a2,b2,c2,NA", "NA,b3,NA,NA", "a4,NA,c4,NA", "a5,b5,c5,ab5", "a6,b6,c6,NA"
	} ;
	for( std::size_t row = 0; row < orders.size(); ++row ) {
		EXPECT_EQ( lines[ 7 + row ], "NA,rs" + std::to_string( row ) + ",1," + std::to_string( row ) + ",A,G," + expected[ row ] ) << "row " << row ;
	}
}

TEST_F( FlatFileOutputterTest, BlocksOfAThousandVariants ) {
	std::string const filename = path( "blocks.txt" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	outputter->add_variable( "i" ) ;
	for( int i = 0; i < 1000; ++i ) {
		VariantIdentifyingData const v = make_variant( "rs" + std::to_string( i ), i ) ;
		outputter->create_new_variant( v ) ;
		outputter->store_per_variant_data( v, "i", i ) ;
		// A variable first seen in the first block is still taken.
		if( i == 999 ) {
			outputter->store_per_variant_data( v, "late_but_fine", 1 ) ;
		}
	}
	// A full block stays buffered until a variant needs its place.
	EXPECT_FALSE( fs::exists( filename ) ) ;
	VariantIdentifyingData const v1000 = make_variant( "rs1000", 1000 ) ;
	// The 1001st variant pushes out the first block. The outputter is still alive when the file is
	// read below, so the block must have reached the file by then and not wait in a stream buffer.
	outputter->create_new_variant( v1000 ) ;
	{
		std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
		ASSERT_EQ( lines.size(), 6u + 1u + 1000u ) ;
		// The run description is dated when the first block is written.
		EXPECT_EQ( lines[1], "#  started: 2024-01-02 03:04:01" ) ;
		EXPECT_EQ( lines[6], "alternate_ids rsid chromosome position alleleA alleleB i late_but_fine" ) ;
		EXPECT_EQ( lines[7], "NA rs0 1 0 A G 0 NA" ) ;
		// Row i is at index 7 + i, so the last row of the block, 999, is at 1006.
		EXPECT_EQ( lines[1006], "NA rs999 1 999 A G 999 1" ) ;
	}

	// The header is written: a new variable is refused, a known one is not.
	try {
		// The column names are already in the file, and a new column could not be added to them.
		// The outputter must stay usable after this refusal, as the calls further down show.
		outputter->store_per_variant_data( v1000, "too_late", 1 ) ;
		FAIL() << "expected a refusal" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::FlatFileOutputter::store_per_variant_data()" ) ;
		EXPECT_EQ( e.get_arguments(), "variable=\"too_late\"" ) ;
		EXPECT_EQ( e.get_message(), "" ) ;
	}
	try {
		outputter->add_variable( "too_late" ) ;
		FAIL() << "expected a refusal" ;
	} catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "tabulo::FlatFileOutputter::add_variable()" ) ;
	}
	// Declaring a known name again is still allowed after the header is written.
	outputter->add_variable( "i" ) ;
	outputter->store_per_variant_data( v1000, "i", 1000 ) ;
	outputter->finalise( 1 ) ;

	std::vector< std::string > const lines = testing_support::split( read_raw( filename ), '\n' ) ;
	ASSERT_EQ( lines.size(), 6u + 1u + 1001u + 1u ) ;
	// The second block follows the first without repeating the header, and gets NA in
	// "late_but_fine". The completion line at 1008 has the second reading, so writing another
	// block does not read the clock.
	EXPECT_EQ( lines[1007], "NA rs1000 1 1000 A G 1000 NA" ) ;
	EXPECT_EQ( lines[1008], "# Completed successfully at 2024-01-02 03:04:02" ) ;
}

// Filling the buffer exactly does not write it; one more variant or finalise() does.
TEST_F( FlatFileOutputterTest, ExactlyOneBlockIsWrittenAtFinalise ) {
	std::string const filename = path( "one_block" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	for( int i = 0; i < 1000; ++i ) {
		outputter->create_new_variant( make_variant( "rs" + std::to_string( i ), i ) ) ;
	}
	EXPECT_FALSE( fs::exists( filename ) ) ;
	outputter->finalise( 1 ) ;
	EXPECT_EQ( testing_support::split( read_raw( filename ), '\n' ).size(), 6u + 1u + 1000u + 1u ) ;
}

// The column names are written even when there are no rows, and the completion line still follows.
TEST_F( FlatFileOutputterTest, FinaliseWithoutVariantsWritesTheHeader ) {
	std::string const filename = path( "empty" ) ;
	make_outputter( filename )->finalise( 1 ) ;
	EXPECT_EQ(
		read_raw( filename ),
		comment_block_of_test_clock + fixed_columns + "\n# Completed successfully at 2024-01-02 03:04:02\n"
	) ;
}

TEST_F( FlatFileOutputterTest, CompletionLineOnlyWithBitZero ) {
	std::string const filename = path( "no_mark" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	outputter->create_new_variant( make_variant( "rs1", 1 ) ) ;
	// 2 has bit zero clear, so the buffered row is written but no completion line follows.
	outputter->finalise( 2 ) ;
	EXPECT_EQ( read_raw( filename ), comment_block_of_test_clock + fixed_columns + "\nNA\trs1\t1\t1\tA\tG\n" ) ;
}

// An interrupted run must be recognisable: it never gets the completion line.
TEST_F( FlatFileOutputterTest, DestroyedWithoutFinaliseWritesNothingMore ) {
	std::string const small = path( "small" ) ;
	{
		// The single row is still buffered when the scope ends, so the file is never created.
		std::unique_ptr< FlatFileOutputter > outputter = make_outputter( small ) ;
		outputter->create_new_variant( make_variant( "rs1", 1 ) ) ;
	}
	EXPECT_FALSE( fs::exists( small ) ) ;

	for( std::string const& name: { std::string( "large" ), std::string( "large.gz" ) } ) {
		std::string const filename = path( name ) ;
		{
			std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
			// Opening variant 1000 writes rows 0 to 999. The other 500 are dropped with the
			// outputter, which leaves 1007 lines ending at rs999. The .gz file must still
			// decompress to the same lines after such an end.
			for( int i = 0; i < 1500; ++i ) {
				outputter->create_new_variant( make_variant( "rs" + std::to_string( i ), i ) ) ;
			}
		}
		std::vector< std::string > const lines = testing_support::split( read_text( filename ), '\n' ) ;
		ASSERT_EQ( lines.size(), 6u + 1u + 1000u ) << name ;
		EXPECT_EQ( lines.back(), "NA\trs999\t1\t999\tA\tG" ) ;
	}
}

// The delimiter is that of the name inside the compression: commas for
// "results.csv.gz".
TEST_F( FlatFileOutputterTest, GzipNameCompressesAndKeepsTheInnerNamesDelimiter ) {
	std::string const filename = path( "results.csv.gz" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	outputter->store_per_variant_data( make_variant( "rs1", 1 ), "x", "a,b" ) ;
	outputter->finalise( 1 ) ;
	std::string const raw = read_raw( filename ) ;
	// Guards the two index accesses below. Every gzip file starts with the bytes 1f 8b.
	ASSERT_GE( raw.size(), 2u ) ;
	EXPECT_EQ( static_cast< unsigned char >( raw[0] ), 0x1f ) ;
	EXPECT_EQ( static_cast< unsigned char >( raw[1] ), 0x8b ) ;
	EXPECT_EQ(
		read_text( filename ),
		comment_block_of_test_clock + with_commas( fixed_columns ) + ",x\nNA,rs1,1,1,A,G,\"a,b\"\n"
		"# Completed successfully at 2024-01-02 03:04:02\n"
	) ;
}

// Capturing starts only after the outputter exists and holds a row. Anything printed earlier would
// be absent from the captured text, so the comparison also shows that output waits for finalise().
TEST_F( FlatFileOutputterTest, DashWritesToStandardOutput ) {
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( "-" ) ;
	outputter->create_new_variant( make_variant( "rs1", 1 ) ) ;
	::testing::internal::CaptureStdout() ;
	outputter->finalise( 1 ) ;
	EXPECT_EQ(
		::testing::internal::GetCapturedStdout(),
		comment_block_of_test_clock + fixed_columns + "\nNA\trs1\t1\t1\tA\tG\n"
		"# Completed successfully at 2024-01-02 03:04:02\n"
	) ;
}

// Construction and the buffered variant lie outside the try block, so they must not throw: the
// file is first opened when finalise() writes the block.
TEST_F( FlatFileOutputterTest, UnopenableFileIsReportedAtTheFirstBlock ) {
	std::string const filename = path( "missing/dir/r.txt" ) ;
	std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
	outputter->create_new_variant( make_variant( "rs1", 1 ) ) ;
	try {
		outputter->finalise( 1 ) ;
		FAIL() << "expected an error" ;
	} catch( ruzerev::ResourceNotOpenedError const& e ) {
		EXPECT_EQ( e.get_source(), filename ) ;
	}
}

// A full disk or a failed gzip close must end the run with an error, not
// leave a truncated file behind a successful exit.
TEST_F( FlatFileOutputterTest, WriteFailureIsAnError ) {
	// On /dev/full opening succeeds and writes fail as on a full disk. It exists on Linux but not
	// on every platform, hence the skip.
	if( !fs::exists( "/dev/full" ) ) {
		GTEST_SKIP() << "/dev/full not available" ;
	}
	// The link's name ends in .gz, so the outputter compresses while its bytes still go to the
	// full device.
	fs::create_symlink( "/dev/full", path( "full.gz" ) ) ;
	for( std::string const& filename: { std::string( "/dev/full" ), path( "full.gz" ) } ) {
		{
			// Too little to fail before the file is closed.
			std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
			outputter->create_new_variant( make_variant( "rs1", 1 ) ) ;
			try {
				// So few bytes can sit in the stream's buffer without any write failing. The error
				// then shows only when they are flushed at the close, so finalise() has to check
				// that result too.
				outputter->finalise( 1 ) ;
				FAIL() << "expected an error for " << filename ;
			} catch( ruzerev::OperationFailedError const& e ) {
				// The error names the path as the caller gave it, for the link as well and not its
				// target.
				EXPECT_EQ( e.get_object(), filename ) ;
			}
		}
		{
			// Enough to fail while the first block is written.
			std::unique_ptr< FlatFileOutputter > outputter = make_outputter( filename ) ;
			std::string const long_text( 1000, 'x' ) ;
			// A thousand such rows come to about 1 MB per block. The limit of 100000 variants only
			// ends the loop if no write ever fails. After the exception the outputter is destroyed
			// with its output already failed, and that must not throw again.
			EXPECT_THROW(
				for( int i = 0; i < 100000; ++i ) {
					VariantIdentifyingData const v = make_variant( "rs" + std::to_string( i ), i ) ;
					outputter->store_per_variant_data( v, "text", long_text + std::to_string( i ) ) ;
				},
				ruzerev::OperationFailedError
			) << filename ;
		}
	}
}
