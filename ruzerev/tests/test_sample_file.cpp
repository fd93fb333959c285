#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/CategoricalCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ReaderTexts.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
typedef CohortIndividualSource CIS ;

namespace {
	std::unique_ptr< CategoricalCohortIndividualSource > read_text( std::string const& text, std::string const& missing = "NA" ) {
		std::istringstream stream( text ) ;
		return std::unique_ptr< CategoricalCohortIndividualSource >( new CategoricalCohortIndividualSource( stream, missing ) ) ;
	}

	// Every cell of a source as text, row by row, with its alternative, so two
	// sources can be compared whole.
	std::string dump( CIS const& source ) {
		std::ostringstream out ;
		CIS::ColumnSpec const spec = source.get_column_spec() ;
		for( std::size_t j = 0; j < spec.size(); ++j ) {
			out << spec[j] << " " ;
		}
		out << "\n" ;
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			for( std::size_t j = 0; j < spec.size(); ++j ) {
				CIS::Entry const entry = source.get_entry( i, j ) ;
				out << entry.which() << ":" << entry << " " ;
			}
			out << "\n" ;
		}
		return out.str() ;
	}

	std::string const& standard_text = testing_support::sample_file_with_comments ;
}

TEST( SampleFileReader, ReadsNamedTypedColumns ) {
	auto const source = read_text( standard_text ) ;
	CIS::ColumnSpec const spec = source->get_column_spec() ;
	ASSERT_EQ( spec.size(), 6u ) ;
	EXPECT_EQ( spec.get_names(), std::vector< std::string >( { "ID_1", "ID_2", "missing", "sex", "pheno", "score" } ) ) ;
	CIS::ColumnType const expected_types[] = {
		CIS::eIdentifyingColumn, CIS::eIdentifyingColumn, CIS::eMissingnessColumn,
		CIS::eDiscreteCovariate, CIS::eBinaryPhenotype, CIS::eContinuousCovariate
	} ;
	for( std::size_t j = 0; j < spec.size(); ++j ) {
		EXPECT_EQ( spec[j].type(), expected_types[j] ) << j ;
	}
	ASSERT_EQ( source->get_number_of_individuals(), 4u ) ;

	struct Case { std::size_t sample ; char const* column ; CIS::Entry expected ; } const cases[] = {
		{ 0, "ID_1", CIS::Entry( "S1" ) },
		{ 1, "ID_2", CIS::Entry( "F2" ) },
		{ 1, "missing", CIS::Entry( 0.25 ) },    // the missingness column holds doubles
		{ 0, "missing", CIS::Entry( 0.0 ) },
		{ 2, "missing", CIS::Entry() },
		{ 0, "sex", CIS::Entry( "M" ) },
		{ 2, "sex", CIS::Entry( "1" ) },         // discrete values stay text...
		{ 3, "sex", CIS::Entry( "01" ) },        // ...so 1 and 01 are different levels
		{ 0, "pheno", CIS::Entry( 1 ) },
		{ 1, "pheno", CIS::Entry( 0 ) },
		{ 2, "pheno", CIS::Entry( 0 ) },
		{ 3, "pheno", CIS::Entry( 1 ) },
		{ 0, "score", CIS::Entry( 1.5 ) },
		{ 1, "score", CIS::Entry( -0.2 ) },
		{ 2, "score", CIS::Entry() },
		{ 3, "score", CIS::Entry( 3.0 ) },
		// the reader's own look-ups ignore case
		{ 0, "SEX", CIS::Entry( "M" ) },
		{ 3, "Score", CIS::Entry( 3.0 ) },
		{ 2, "id_2", CIS::Entry( "F3" ) }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( source->get_entry( c.sample, c.column ), c.expected ) << c.sample << " " << c.column ;
	}
	EXPECT_TRUE( source->check_for_column( "PHENO" ) ) ;
	EXPECT_TRUE( source->check_for_column( "Missing" ) ) ;
	EXPECT_FALSE( source->check_for_column( "age" ) ) ;
	EXPECT_EQ( source->find_column_name( "SCORE" ), 5u ) ;
	EXPECT_EQ( source->get_source_spec(), "(unknown)" ) ;
	EXPECT_EQ( source->get_filename(), "(none)" ) ;
	// Searching goes through the reader's case-insensitive look-up.
	EXPECT_EQ( source->find_samples_by_value( "PHENO", CIS::Entry( 1 ) ), std::vector< std::size_t >( { 0, 3 } ) ) ;
}

TEST( SampleFileReader, IdentifierColumnWhateverItsName ) {
	auto const source = read_text( "FID pheno\n0 P\nA 1\nB 2\n" ) ;
	EXPECT_EQ( source->get_entry( 1, "ID_1" ), CIS::Entry( "B" ) ) ;
	EXPECT_EQ( source->get_entry( 1, "id_1" ), CIS::Entry( "B" ) ) ;
	EXPECT_EQ( source->get_entry( 0, "fid" ), CIS::Entry( "A" ) ) ;
	EXPECT_FALSE( source->check_for_column( "ID_1" ) ) ;
	EXPECT_EQ( source->get_column_spec().find_column( "ID_1" ), 0u ) ;
	try {
		source->get_entry( 0, "age" ) ;
		FAIL() << "expected an error" ;
	} catch( BadArgumentError const& e ) {
		EXPECT_EQ(
			e.format_message(),
			"In argument(s) column_name=\"age\" to function FromFileCohortIndividualSource::find_column_name(): Column \"age\" not found"
		) ;
	}
}

TEST( SampleFileReader, LineEndingsAndLayoutVariants ) {
	std::string const lf = "ID_1 ID_2 missing pheno\n0 0 0 P\nS1 a 0 1.5\nS2 b 0 NA\n" ;
	std::string crlf ;
	for( char c: lf ) {
		if( c == '\n' ) {
			crlf += '\r' ;
		}
		crlf += c ;
	}
	std::string const expected = dump( *read_text( lf ) ) ;
	EXPECT_EQ( dump( *read_text( crlf ) ), expected ) ;
	// The last line may lack its newline.
	EXPECT_EQ( dump( *read_text( lf.substr( 0, lf.size() - 1 ) ) ), expected ) ;
	EXPECT_EQ( dump( *read_text( crlf.substr( 0, crlf.size() - 1 ) ) ), expected ) ;
	// Anything after a carriage return on a data line is ignored.
	EXPECT_EQ( dump( *read_text( "ID_1 ID_2 missing pheno\n0 0 0 P\nS1 a 0 1.5\r junk\nS2 b 0 NA\n" ) ), expected ) ;
	// Blank lines at the end, as a hand-edited file often has, end the samples.
	for( std::string const end: { "\n", "\n\n", "  \n\t\n", "\r\n\r\n", " " } ) {
		SCOPED_TRACE( end ) ;
		EXPECT_EQ( dump( *read_text( lf + end ) ), expected ) ;
		EXPECT_EQ( dump( *read_text( crlf + end ) ), expected ) ;
	}

	// Names and types only: a valid source without samples.
	for( char const* text: { "ID_1 pheno\n0 P\n", "ID_1 pheno\n0 P", "ID_1 pheno\r\n0 P\r\n" } ) {
		auto const source = read_text( text ) ;
		EXPECT_EQ( source->get_number_of_individuals(), 0u ) ;
		EXPECT_EQ( source->get_column_spec().size(), 2u ) ;
	}
}

// Cells are converted where they lie in the file's text: each value must
// end at its field's end, wherever the field is (last on the line, last in
// the file without a newline, before a carriage return), and a text is kept
// whole however long it is.
TEST( SampleFileReader, CellsConvertedWhereTheyLie ) {
	std::string const long_id( 40, 'x' ) ;
	std::string const header = "ID_1 ID_2 missing sex pheno score\n0 0 0 D B C\n" ;
	struct Case { char const* what ; std::string line ; std::size_t column ; CIS::Entry expected ; } const cases[] = {
		{ "last field, end of file", "S1 a 0 m 1 2.5", 5, CIS::Entry( 2.5 ) },
		{ "last field, carriage return", "S1 a 0 m 1 -3e2\r", 5, CIS::Entry( -300.0 ) },
		{ "tab-separated digits", "S1\t2\t7\t12\t0\t3", 2, CIS::Entry( 7.0 ) },
		{ "binary before a number", "S1 a 0 m 1 9", 4, CIS::Entry( 1 ) },
		{ "binary with a sign and zeros", "S1 a 0 m +0001 9", 4, CIS::Entry( 1 ) },
		{ "blank at the end of the file", "S1 a 0 m 0 9 ", 5, CIS::Entry( 9.0 ) },
		{ "case before a number", "S1 a 0 m case 9", 4, CIS::Entry( 1 ) },
		{ "discrete digits stay text", "S1 a 0 007 0 9", 3, CIS::Entry( "007" ) },
		{ "long identifiers", long_id + " " + long_id + "2 0 m 0 9", 1, CIS::Entry( long_id + "2" ) },
		{ "long discrete level", "S1 a 0 " + long_id + " 0 9", 3, CIS::Entry( long_id ) },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::unique_ptr< CategoricalCohortIndividualSource > source ;
		try {
			source = read_text( header + c.line ) ;
		} catch( MalformedInputError const& e ) {
			FAIL() << e.format_message() ;
		}
		ASSERT_EQ( source->get_number_of_individuals(), 1u ) ;
		CIS::Entry const entry = source->get_entry( 0, c.column ) ;
		EXPECT_EQ( entry.which(), c.expected.which() ) ;
		EXPECT_EQ( entry, c.expected ) ;
		// Through the interface, in place: the text of a text cell only.
		CIS const& any_source = *source ;
		std::string_view text ;
		EXPECT_EQ( any_source.get_text( 0, c.column, &text ), entry.is_string() ) ;
		if( entry.is_string() ) {
			EXPECT_EQ( std::string( text ), entry.as< std::string >() ) ;
		}
	}
	// A text of 16 MB or more is kept apart from the file's text, and read
	// back, and checked for duplicates, the same way.
	{
		std::string const huge( std::size_t( 1 ) << 24, 'h' ) ;
		auto const source = read_text( header + huge + " a 0 " + huge + " 0 9\nS2 a 0 m 1 9\n" ) ;
		EXPECT_EQ( source->get_entry( 0, std::size_t( 0 ) ), CIS::Entry( huge ) ) ;
		EXPECT_EQ( source->get_entry( 0, std::size_t( 3 ) ), CIS::Entry( huge ) ) ;
		EXPECT_EQ( source->get_entry( 1, std::size_t( 0 ) ), CIS::Entry( "S2" ) ) ;
		std::string_view text ;
		EXPECT_TRUE( static_cast< CIS const& >( *source ).get_text( 0, 3, &text ) ) ;
		EXPECT_EQ( text, huge ) ;
		EXPECT_THROW( read_text( header + huge + " a 0 m 0 9\n" + huge + " b 0 m 0 9\n" ), DuplicateIndividualError ) ;
	}
	// Long first identifiers that differ in their last character only are
	// different samples.
	auto const source = read_text( header + long_id + " a 0 m 0 1\n" + long_id + "y a 0 m 0 1\n" ) ;
	EXPECT_EQ( source->get_entry( 1, std::size_t( 0 ) ), CIS::Entry( long_id + "y" ) ) ;
}

TEST( SampleFileReader, MissingValueCodes ) {
	std::string const header = "ID_1 pheno sex\n0 P D\n" ;
	{
		auto const source = read_text( header + "S1 NA NA\nS2 -9 -9\nS3 1 x\n", "-9, NA" ) ;
		EXPECT_TRUE( source->get_entry( 0, "pheno" ).is_missing() ) ;
		EXPECT_TRUE( source->get_entry( 1, "pheno" ).is_missing() ) ;
		EXPECT_TRUE( source->get_entry( 0, "sex" ).is_missing() ) ;
		EXPECT_TRUE( source->get_entry( 1, "sex" ).is_missing() ) ;
		EXPECT_EQ( source->get_entry( 2, "pheno" ), CIS::Entry( 1.0 ) ) ;
		// A missing value lends no text.
		std::string_view text ;
		EXPECT_FALSE( static_cast< CIS const& >( *source ).get_text( 0, 2, &text ) ) ;
		EXPECT_TRUE( static_cast< CIS const& >( *source ).get_text( 2, 2, &text ) ) ;
		EXPECT_EQ( text, "x" ) ;
	}
	{
		// No codes at all: NA is an ordinary value.
		auto const source = read_text( header + "S1 1 NA\n", "" ) ;
		EXPECT_EQ( source->get_entry( 0, "sex" ), CIS::Entry( "NA" ) ) ;
		EXPECT_THROW( read_text( header + "S1 NA x\n", "" ), MalformedInputError ) ;
		EXPECT_THROW( read_text( header + "S1 NA x\n", " , ," ), MalformedInputError ) ;
	}
}

TEST( SampleFileReader, BinaryPhenotypeValues ) {
	struct Case { char const* value ; int expected ; } const accepted[] = {
		{ "case", 1 }, { "control", 0 }, { "0", 0 }, { "1", 1 }, { "01", 1 }, { "+1", 1 }, { "-0", 0 }
	} ;
	for( auto const& c: accepted ) {
		auto const source = read_text( std::string( "ID_1 b\n0 B\nS1 " ) + c.value + "\n" ) ;
		CIS::Entry const entry = source->get_entry( 0, "b" ) ;
		EXPECT_TRUE( entry.is_int() ) << c.value ;
		EXPECT_EQ( entry, CIS::Entry( c.expected ) ) << c.value ;
	}
	// (plink's 2 and -9 are refused with more advice, below.)
	for( char const* value: { "Case", "CONTROL", "3", "-1", "1.0", "1e0", "yes" } ) {
		try {
			read_text( std::string( "ID_1 b\n0 B\nS1 " ) + value + "\n" ) ;
			ADD_FAILURE() << value << " was accepted" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_STREQ( e.what(), "ruzerev::MalformedInputError" ) ;
			EXPECT_EQ(
				e.format_message(),
				"Source \"(none)\" is malformed on line 3, column 2: column \"b\": found \"" + std::string( value )
				+ "\" where 0, 1, \"control\" or \"case\" was expected."
			) << value ;
		}
	}
}

// plink's coding of a binary phenotype, 1 control, 2 case, 0 or -9 missing:
// its 2 and its -9 are refused with the command that recodes the column,
// keeping missing values missing, and the missing-value codes that the
// recoded file needs beside those given.
TEST( SampleFileReader, PlinkCodingIsRefusedWithTheRecodingCommandAndTheMissingCodes ) {
	auto const recode = []( std::string const& field ) {
		return "recode it to 0 and 1, keeping missing values missing (plink's 0 becomes NA): run awk '{ sub( /\\r$/, \"\" ) } /^#/ || ++n <= 2 { print ; next }"
			" { if( " + field + " == 2 ) " + field + " = 1 ; else if( " + field + " == 1 ) " + field + " = 0 ; else if( " + field + " == 0 ) "
			+ field + " = \"NA\" } { print }' IN.sample > OUT.sample and give \"OUT.sample\" as the sample file" ;
	} ;
	std::string const plink_codes = "; plink codes a control 1 and a case 2 (and a missing value 0 or -9): where the column is so coded, " ;
	std::string const minus_9 = "; -9 is plink's code for a missing value: give " ;
	std::string const replaced = " (the codes given replace the default NA)" ;
	struct Case {
		char const* what ;
		std::string text ;
		std::string missing ;
		std::string message ; // after "... column N: "
	} const cases[] = {
		{ "2, default codes", "ID_1 b\n0 B\nS1 2\n", "NA",
			"column \"b\": found \"2\" where 0, 1, \"control\" or \"case\" was expected" + plink_codes + recode( "$2" )
			+ ", with -missing_code NA,-9" + replaced + " where the column holds -9 or 0." },
		{ "2, -9 a code already", "ID_1 ID_2 missing x b\n0 0 0 C B\nS1 S1 0 1 2\n", "-9, NA",
			"column \"b\": found \"2\" where 0, 1, \"control\" or \"case\" was expected" + plink_codes + recode( "$5" ) + "." },
		{ "-9, default codes", "ID_1 b\n0 B\nS1 1\nS2 -9\n", "NA",
			"column \"b\": found \"-9\" where 0, 1, \"control\" or \"case\" was expected" + minus_9 + "-missing_code NA,-9" + replaced
			+ ". Where the column codes a control 1 and a case 2, as plink does, " + recode( "$2" ) + "." },
		{ "-9, other codes", "ID_1 b\n0 B\nS1 -9\n", ".",
			"column \"b\": found \"-9\" where 0, 1, \"control\" or \"case\" was expected" + minus_9 + "-missing_code .,NA,-9" + replaced
			+ ". Where the column codes a control 1 and a case 2, as plink does, " + recode( "$2" ) + "." },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		try {
			read_text( c.text, c.missing ) ;
			ADD_FAILURE() << "accepted" ;
		} catch( MalformedInputError const& e ) {
			std::string const message = e.format_message() ;
			std::size_t const at = message.find( "column \"b\"" ) ;
			ASSERT_NE( at, std::string::npos ) << message ;
			EXPECT_EQ( message.substr( at ), c.message ) ;
		}
	}
	// In other columns 2 and -9 are values.
	EXPECT_EQ( read_text( "ID_1 c p d\n0 C P D\nS1 -9 2 -9\n" )->get_entry( 0, "p" ), CIS::Entry( 2.0 ) ) ;

	// The command, run as printed, on a plink-coded column with every value
	// plink may hold (a compressed file is read through gzip), makes a file
	// read with the codes advised: 2 a case, 1 a control, the rest missing.
	TempDir dir ;
	std::string const filename = dir.write( "plink coded.sample.gz",
		"# made by hand\nID_1 ID_2 missing status\n0 0 0 B\nS1 S1 0 1\nS2 S2 0 2\nS3 S3 0 NA\nS4 S4 0 -9\nS5 S5 0 0\nS6 S6 0 case\n", true ) ;
	std::string message ;
	try {
		CategoricalCohortIndividualSource source( filename, "NA" ) ;
		ADD_FAILURE() << "accepted" ;
	} catch( MalformedInputError const& e ) {
		message = e.format_message() ;
	}
	std::size_t const begin = message.find( "run gzip -dc " ) ;
	std::size_t const end = message.find( " and give ", begin ) ;
	ASSERT_TRUE( begin != std::string::npos && end != std::string::npos ) << message ;
	std::string const command = message.substr( begin + 4, end - begin - 4 ) ;
	ASSERT_EQ( std::system( command.c_str() ), 0 ) << command ;
	EXPECT_NE( message.find( "give \"" + dir.path( "plink coded_recoded.sample" ) + "\" as the sample file, with -missing_code NA,-9" ), std::string::npos )
		<< message ;
	CategoricalCohortIndividualSource const recoded( dir.path( "plink coded_recoded.sample" ), "NA,-9" ) ;
	ASSERT_EQ( recoded.get_number_of_individuals(), 6u ) ;
	std::vector< CIS::Entry > const expected = { CIS::Entry( 0 ), CIS::Entry( 1 ), CIS::Entry(), CIS::Entry(), CIS::Entry(), CIS::Entry( 1 ) } ;
	for( std::size_t i = 0; i < expected.size(); ++i ) {
		EXPECT_EQ( recoded.get_entry( i, "status" ), expected[i] ) << i ;
	}
}

TEST( SampleFileReader, IdentifiersAreCaseSensitiveAndOnlyTheFirstMustBeUnique ) {
	auto const source = read_text( "ID_1 ID_2\n0 0\nS1 F\ns1 F\n" ) ;
	EXPECT_EQ( source->get_number_of_individuals(), 2u ) ;
}

TEST( SampleFileReader, FilesPlainCompressedAndMissing ) {
	TempDir dir ;
	std::string const text = std::string( standard_text ) ;
	std::string const expected = dump( *read_text( text ) ) ;
	std::string const plain = dir.write( "cohort.sample", text ) ;
	std::string const gzipped = dir.write( "cohort.sample.gz", text, true ) ;
	for( std::string const& filename: { plain, gzipped } ) {
		CategoricalCohortIndividualSource const source( filename, "NA" ) ;
		EXPECT_EQ( dump( source ), expected ) << filename ;
		EXPECT_EQ( source.get_source_spec(), "file://" + filename ) ;
		EXPECT_EQ( source.get_filename(), filename ) ;
	}
	EXPECT_THROW( CategoricalCohortIndividualSource( dir.path( "absent.sample" ), "NA" ), ResourceNotOpenedError ) ;
}

// A plain file is read into room taken once for its size, a compressed one
// block by block: texts shorter and longer than a block (1 MiB), and of about
// a block, read the same either way and as a stream.
TEST( SampleFileReader, FilesOfAboutABlockAndMore ) {
	TempDir dir ;
	std::string const header = "ID_1 ID_2 missing x\n0 0 0 C\n" ;
	for( std::size_t target: { std::size_t( 100 ), std::size_t( 1 ) << 20, ( std::size_t( 1 ) << 20 ) + 40, std::size_t( 3 ) << 20 } ) {
		std::string text = header ;
		for( std::size_t i = 1; text.size() < target; ++i ) {
			std::string const id = "s" + std::to_string( i ) ;
			text += id + " " + id + " 0 " + std::to_string( i % 97 ) + ".5\n" ;
		}
		SCOPED_TRACE( text.size() ) ;
		std::string const expected = dump( *read_text( text ) ) ;
		for( std::string const& name: { std::string( "cohort.sample" ), std::string( "cohort.sample.gz" ) } ) {
			CategoricalCohortIndividualSource const source( dir.write( name, text, name.size() > 13 ), "NA" ) ;
			EXPECT_EQ( dump( source ), expected ) << name ;
		}
	}
}

TEST( SampleFileReader, DamagedCompressedFilesAreErrors ) {
	TempDir dir ;
	// Enough distinct lines that the compressed data is far longer than the header.
	std::string long_text = "ID_1 score\n0 C\n" ;
	for( int i = 0; i < 20000; ++i ) {
		long_text += "S" + std::to_string( i ) + " " + std::to_string( i * 7919 % 10007 ) + "\n" ;
	}
	auto compressed_bytes = [&]( std::string const& text ) {
		std::ifstream in( dir.write( "whole.sample.gz", text, true ), std::ios::binary ) ;
		std::ostringstream all ;
		all << in.rdbuf() ;
		return all.str() ;
	} ;
	std::string const long_compressed = compressed_bytes( long_text ) ;
	std::string const short_compressed = compressed_bytes( standard_text ) ;
	ASSERT_GT( long_compressed.size(), 1000u ) ;

	struct Case { char const* what ; std::string bytes ; } const cases[] = {
		{ "cut in the data lines", long_compressed.substr( 0, long_compressed.size() / 2 ) },
		{ "cut in the header", short_compressed.substr( 0, short_compressed.size() / 2 ) },
		{ "missing its last byte", long_compressed.substr( 0, long_compressed.size() - 1 ) },
		{ "not compressed at all", standard_text }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::string const filename = dir.path( "damaged.sample.gz" ) ;
		{
			std::ofstream out( filename, std::ios::binary | std::ios::trunc ) ;
			out << c.bytes ;
		}
		// Part of a file must never pass for a shorter complete one.
		try {
			CategoricalCohortIndividualSource source( filename, "NA" ) ;
			ADD_FAILURE() << "a damaged file was read" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_EQ( e.get_source(), filename ) ;
			EXPECT_NE( e.format_message().find( "could not be read to the end" ), std::string::npos ) << e.format_message() ;
		}
	}
}

namespace {
	struct ErrorCase {
		char const* what ;
		std::string text ;
		std::string missing ;
		char const* label ;
		std::string message ; // "F" stands for the file name
	} ;
}

TEST( SampleFileReader, FormatErrorsNameClassLineAndColumn ) {
	// What the refusal of a repeated ID_1 adds where the file has an ID_2:
	// the command that joins the two, naming the file ("@STEM@.sample").
	std::string const joining_advice =
		" Where column 1 holds a family identifier that several samples share (the FID, as plink2 and plink 1.9 write it),"
		" or column 2 repeats too, make column 1 unique by joining column 2 to it with \"_\" (FID_IID, the name plink2 and"
		" plink 1.9 give each sample in the VCF and BGEN files they write), which keeps every line in its place: run"
		" awk '{ sub( /\\r$/, \"\" ) } /^#/ || ++n <= 2 { print ; next } { $1 = $1 \"_\" $2 ; print }' '@STEM@.sample' > '@STEM@_joined.sample'"
		" and give \"@STEM@_joined.sample\" as the sample file." ;
	std::string const ok_header = "ID_1 ID_2 missing pheno\n0 0 0 P\n" ;
	char const* const malformed = "ruzerev::MalformedInputError" ;
	auto const bad_value = []( std::string const& text ) {
		return "column \"pheno\": found \"" + text + "\" where a number was expected." ;
	} ;
	auto const not_finite = []( std::string const& text ) {
		return "column \"pheno\": found \"" + text + "\" where a finite number was expected" ;
	} ;
	std::string const nan_advice = " (a missing value must be written as one of the missing-value codes, see -missing_code)." ;
	std::string const infinity_advice = " (infinities, and numbers of magnitude 1.8e308 or more, cannot be analysed)." ;
	// The code found, its column and the codes accepted.
	auto const unknown_code = []( std::string const& code, std::string const& column ) {
		return ": the type code \"" + code + "\" of column \"" + column + "\" is not one of the codes accepted:"
			" 0 (identifiers), D (discrete covariate), C (continuous covariate), B (binary phenotype)"
			" and P (continuous phenotype), in upper case." ;
	} ;
	ErrorCase const cases[] = {
		{ "empty file", "", "NA", malformed, "Source \"F\" is malformed on line 1." },
		{ "blank names line after two comments", "#a\n#b\n\n0\n", "NA", malformed, "Source \"F\" is malformed on line 3." },
		{ "comment without newline", "#only", "NA", malformed, "Source \"F\" is malformed on line 2." },
		{
			"names equal ignoring case", "ID_1 id_1\n0 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: Column \"id_1\" appears more than once."
		},
		{
			"duplicate reported in lower case", "ID_1 Sex SEX\n0 D D\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: Column \"sex\" appears more than once."
		},
		{ "too few type codes", "ID_1 pheno\n0\n", "NA", malformed, "Source \"F\" is malformed on line 2." },
		{ "too many type codes", "ID_1 pheno\n0 P P\n", "NA", malformed, "Source \"F\" is malformed on line 2." },
		{ "no type line", "ID_1 pheno\n", "NA", malformed, "Source \"F\" is malformed on line 2." },
		{ "unknown code", "ID_1 a b c\n0 D C d\n", "NA", malformed, "Source \"F\" is malformed on line 2, column 4" + unknown_code( "d", "c" ) },
		{ "unknown code 1", "ID_1 a\n0 1\n", "NA", malformed, "Source \"F\" is malformed on line 2, column 2" + unknown_code( "1", "a" ) },
		{ "unknown code DD", "ID_1 a\n0 DD\n", "NA", malformed, "Source \"F\" is malformed on line 2, column 2" + unknown_code( "DD", "a" ) },
		{ "unknown code after a comment", "# c\nID_1 a\n0 x\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 2" + unknown_code( "x", "a" ) },
		{
			"ID_1 out of place", "FID ID_1\n0 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: The name 'ID_1', if used, must be the first column in the sample file.."
		},
		{
			"ID_2 out of place", "ID_1 pheno ID_2\n0 P 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: The name 'ID_2', if used, must be the second column in the sample file.."
		},
		{
			"missing out of place", "ID_1 missing\n0 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: The name 'missing', if used, must be the third column in the sample file.."
		},
		{
			"identifier column not 0", "ID_1 ID_2\n0 D\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: column 2(\"ID_2\") should have type \"0\"."
		},
		{
			"first column not 0", "FID pheno\nD P\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: column 1(\"FID\") should have type \"0\"."
		},
		{
			"other column 0", "ID_1 IID\n0 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 1: Only the first (ID_1), second (ID_2), and third (missing) columns can have type \"0\"."
		},
		{
			// column rules name the names line, after any comments
			"column rule after comments", "# one\n# two\nID_1 IID\n0 0\n", "NA", malformed,
			"Source \"F\" is malformed on line 3: Only the first (ID_1), second (ID_2), and third (missing) columns can have type \"0\"."
		},
		{ "short data line", ok_header + "S1 a 0 1\nS2 b 0\n", "NA", malformed, "Source \"F\" is malformed on line 4: Expected 4 fields but found 3." },
		{ "long data line", ok_header + "S1 a 0 1 2\n", "NA", malformed, "Source \"F\" is malformed on line 3: Expected 4 fields but found 5." },
		// A blank line with samples after it is refused, naming the blank line.
		{ "empty line inside", ok_header + "\nS1 a 0 1\n", "NA", malformed, "Source \"F\" is malformed on line 3: Expected 4 fields but found 0." },
		{ "blank lines inside", ok_header + "S1 a 0 1\n \n\t\r\nS2 b 0 1\n\n", "NA", malformed, "Source \"F\" is malformed on line 4: Expected 4 fields but found 0." },
		{ "carriage return line inside", ok_header + "S1 a 0 1\r\n\r\nS2 b 0 1\r\n", "NA", malformed, "Source \"F\" is malformed on line 4: Expected 4 fields but found 0." },
		{ "short line after a blank one", ok_header + "S1 a 0 1\n\nS2 b\n", "NA", malformed, "Source \"F\" is malformed on line 4: Expected 4 fields but found 0." },
		// A value that does not convert: the column's name and the text found.
		{ "bad number", ok_header + "S1 a 0 1\nS2 b 0 1,5\n", "NA", malformed, "Source \"F\" is malformed on line 4, column 4: " + bad_value( "1,5" ) },
		{ "bad missingness value", ok_header + "S1 a x 1\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 3: column \"missing\": found \"x\" where a number was expected." },
		{ "codes are case-sensitive", ok_header + "S1 a 0 na\n", "-9, NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + bad_value( "na" ) },
		{ "bad number after comments", "#c\n" + ok_header + "S1 a 0 x\n", "NA", malformed, "Source \"F\" is malformed on line 4, column 4: " + bad_value( "x" ) },
		// Each field converted as a view of the file's text: the value ends
		// where the field does, at the end of the file too.
		{ "bad number at the end of the file", ok_header + "S1 a 0 1.5x", "NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + bad_value( "1.5x" ) },
		{ "bad number before a carriage return", ok_header + "S1 a 0 1e\r\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + bad_value( "1e" ) },
		{
			"binary phenotype beyond the integers", "ID_1 b\n0 B\nS1 99999999999999999999", "NA", malformed,
			"Source \"F\" is malformed on line 3, column 2: column \"b\": found \"99999999999999999999\" where 0, 1, \"control\" or \"case\" was expected."
		},
		{
			"binary phenotype with a point", "ID_1 b\n0 B\nS1 1.\r\n", "NA", malformed,
			"Source \"F\" is malformed on line 3, column 2: column \"b\": found \"1.\" where 0, 1, \"control\" or \"case\" was expected."
		},
		// Numbers that are not finite: no analysis can use them, so they are
		// refused where they are written, in any column of numbers.
		{ "not a number", ok_header + "S1 a 0 1\nS2 b 0 nan\n", "NA", malformed, "Source \"F\" is malformed on line 4, column 4: " + not_finite( "nan" ) + nan_advice },
		{ "not a number in capitals", ok_header + "S1 a 0 NaN\n", "-9", malformed, "Source \"F\" is malformed on line 3, column 4: " + not_finite( "NaN" ) + nan_advice },
		{ "infinity", ok_header + "S1 a 0 inf\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + not_finite( "inf" ) + infinity_advice },
		{ "negative infinity", ok_header + "S1 a 0 -INF\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + not_finite( "-INF" ) + infinity_advice },
		{ "overflowing number", ok_header + "S1 a 0 1e309\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 4: " + not_finite( "1e309" ) + infinity_advice },
		{ "infinite missingness value", ok_header + "S1 a +inf 1\n", "NA", malformed, "Source \"F\" is malformed on line 3, column 3: column \"missing\": found \"+inf\" where a finite number was expected" + infinity_advice },
		{
			"infinite covariate", "ID_1 age pheno\n0 C B\nS1 1e308 0\nS2 -inf 1\n", "NA", malformed,
			"Source \"F\" is malformed on line 4, column 2: column \"age\": found \"-inf\" where a finite number was expected" + infinity_advice
		},
		{
			"missing first identifier", ok_header + "NA a 0 1\n", "NA", "ruzerev::UnexpectedMissingValueError",
			"Source \"F\" is malformed on line 3, column 1."
		},
		{
			"missing second identifier", ok_header + "S1 a 0 1\nS2 -9 0 1\n", "NA,-9", "ruzerev::UnexpectedMissingValueError",
			"Source \"F\" is malformed on line 4, column 2."
		},
		{
			"duplicate sample", ok_header + "S1 a 0 1\nS2 b 0 1\nS1 c 0 2\n", "NA", "ruzerev::DuplicateIndividualError",
			"Source \"F\" has a duplicate entry for individual \"S1\": Samples must have unique IDs."
			" The identifier \"S1\" in column 1 (\"ID_1\") is on line 3 and again on line 5."
			" Only column 1 must be unique (repeated values of column 2, \"ID_2\", are allowed)."
			" Where column 1 holds 0 for every sample, as plink2 writes it for samples without a family"
			" identifier, the usual fix is to copy column 2 into column 1." + joining_advice
		},
		{
			// Without a second identifier column there is no mend to suggest.
			"duplicate sample without ID_2", "# c\nFID pheno\n0 P\nS1 1\nS2 1\nS2 1\n", "NA", "ruzerev::DuplicateIndividualError",
			"Source \"F\" has a duplicate entry for individual \"S2\": Samples must have unique IDs."
			" The identifier \"S2\" in column 1 (\"FID\") is on line 5 and again on line 6."
		},
		{
			// Both identifiers repeat together, as in a sample file made of a
			// pedigree's .fam with the IID in both columns: joining them
			// would be refused again, so no command is offered.
			"both identifiers repeated", ok_header + "1 1 0 1\n2 2 0 1\n3 3 0 2\n2 2 0 1\n", "NA", "ruzerev::DuplicateIndividualError",
			"Source \"F\" has a duplicate entry for individual \"2\": Samples must have unique IDs."
			" The identifier \"2\" in column 1 (\"ID_1\") is on line 4 and again on line 6."
			" Only column 1 must be unique (repeated values of column 2, \"ID_2\", are allowed)."
			" Where column 1 holds 0 for every sample, as plink2 writes it for samples without a family"
			" identifier, the usual fix is to copy column 2 into column 1."
			" Joining column 2 to column 1 would not make column 1 unique either: lines 4 and 6 would both read \"2_2\"."
			" Each sample needs an identifier of its own: where the file was made of a PLINK .fam whose individual identifiers (IIDs)"
			" repeat across families (1, 2, 3 in every family, as pedigrees have them), make it again with the family and individual"
			" identifiers joined by \"_\" (FID_IID) as column 1, as the README shows under \"A sample file from a PLINK .fam\"."
		},
		{
			// Every first identifier 0, as plink2 writes them: refused, ID_2 unique or not.
			"first identifiers all 0", "ID_1 ID_2 missing pheno\n0 0 0 P\n0 a 0 1\n0 b 0 1\n", "NA", "ruzerev::DuplicateIndividualError",
			"Source \"F\" has a duplicate entry for individual \"0\": Samples must have unique IDs."
			" The identifier \"0\" in column 1 (\"ID_1\") is on line 3 and again on line 4."
			" Only column 1 must be unique (repeated values of column 2, \"ID_2\", are allowed)."
			" Where column 1 holds 0 for every sample, as plink2 writes it for samples without a family"
			" identifier, the usual fix is to copy column 2 into column 1." + joining_advice
		}
	} ;

	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		std::string const filename = dir.write( "bad.sample", c.text ) ;
		std::string expected = c.message ;
		expected.replace( expected.find( "\"F\"" ), 3, "\"" + filename + "\"" ) ;
		// The command names the file and its copy by their paths.
		std::string const stem = filename.substr( 0, filename.size() - 7 ) ;
		for( std::size_t at = expected.find( "@STEM@" ); at != std::string::npos; at = expected.find( "@STEM@", at ) ) {
			expected.replace( at, 6, stem ) ;
		}
		try {
			CategoricalCohortIndividualSource source( filename, c.missing ) ;
			ADD_FAILURE() << "no error" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_STREQ( e.what(), c.label ) ;
			EXPECT_EQ( e.get_source(), filename ) ;
			EXPECT_EQ( e.format_message(), expected ) ;
		}
		// The same text from a stream gives the same error, naming "(none)".
		try {
			read_text( c.text, c.missing ) ;
			ADD_FAILURE() << "no error from stream" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_STREQ( e.what(), c.label ) ;
			EXPECT_EQ( e.get_source(), "(none)" ) ;
		}
	}
}

// Many samples, around the sizes where the identifier table grows: every
// unique set is accepted, and of several repeated identifiers the one
// refused is the first repeat in file order, named with its first line.
TEST( SampleFileReader, DuplicatesFoundAmongManySamples ) {
	auto file = []( std::size_t n, std::vector< std::pair< std::size_t, std::size_t > > const& repeats ) {
		std::vector< std::string > ids ;
		for( std::size_t i = 0; i < n; ++i ) {
			ids.push_back( "S" + std::to_string( i ) ) ;
		}
		for( auto const& repeat: repeats ) {
			ids[ repeat.second ] = ids[ repeat.first ] ;
		}
		std::string text = "ID_1 pheno\n0 P\n" ;
		for( std::string const& id: ids ) {
			text += id + " 1\n" ;
		}
		return text ;
	} ;
	for( std::size_t const n: { 0, 1, 7, 8, 9, 16, 17, 1000, 4097 } ) {
		EXPECT_EQ( read_text( file( n, {} ) )->get_number_of_individuals(), n ) << n ;
	}
	struct Case {
		std::size_t n ;
		std::vector< std::pair< std::size_t, std::size_t > > repeats ;
		std::string id ;
		int line ; // of the repeat, counted from 0
		std::string lines ; // as the message gives them, counted from 1
	} ;
	std::vector< Case > const cases = {
		{ 2, { { 0, 1 } }, "S0", 3, "line 3 and again on line 4" },
		{ 4097, { { 0, 4096 } }, "S0", 4098, "line 3 and again on line 4099" },
		{ 2000, { { 40, 1500 }, { 900, 1200 } }, "S900", 1202, "line 903 and again on line 1203" },
		{ 2000, { { 5, 1999 }, { 1998, 1999 }, { 7, 8 } }, "S7", 10, "line 10 and again on line 11" },
	} ;
	for( Case const& c: cases ) {
		try {
			read_text( file( c.n, c.repeats ) ) ;
			ADD_FAILURE() << "no error for " << c.id ;
		} catch( DuplicateIndividualError const& e ) {
			EXPECT_EQ( e.get_individual(), c.id ) ;
			EXPECT_EQ( e.get_line(), c.line ) << c.id ;
			EXPECT_NE( e.format_message().find( "\"" + c.id + "\" in column 1 (\"ID_1\") is on " + c.lines ), std::string::npos ) << e.format_message() ;
		}
	}
}

TEST( SampleFileReader, DuplicateErrorKeepsTheSampleLine ) {
	try {
		read_text( "# c\nID_1 pheno\n0 P\nS1 1\nS2 1\nS1 1\n" ) ;
		FAIL() << "expected an error" ;
	} catch( DuplicateIndividualError const& e ) {
		EXPECT_EQ( e.get_individual(), "S1" ) ;
		// the third data line, after one comment line (counted from 0)
		EXPECT_EQ( e.get_line(), 5 ) ;
		EXPECT_EQ( e.get_column(), -1 ) ;
	}
}

// The command offered for a repeated ID_1 names the file as a POSIX shell
// word (a quote in the name cannot end it), reads a compressed file through
// gzip, and for text given inline names IN.sample and OUT.sample.
TEST( SampleFileReader, DuplicateErrorGivesTheJoiningCommandForTheFile ) {
	std::string const text = "ID_1 ID_2 missing status\n0 0 0 B\nfam1 a 0 1\nfam1 b 0 0\n" ;
	std::string const awk = "awk '{ sub( /\\r$/, \"\" ) } /^#/ || ++n <= 2 { print ; next } { $1 = $1 \"_\" $2 ; print }'" ;
	TempDir dir ;
	std::string const compressed = dir.write( "it's.sample.gz", text, true ) ;
	std::string const stem = dir.path( "it'\\''s" ) ;
	try {
		CategoricalCohortIndividualSource source( compressed, "NA" ) ;
		ADD_FAILURE() << "no error" ;
	} catch( DuplicateIndividualError const& e ) {
		EXPECT_NE( e.format_message().find( ": run gzip -dc '" + stem + ".sample.gz' | " + awk + " > '" + stem + "_joined.sample' and give \""
			+ dir.path( "it's_joined.sample" ) + "\" as the sample file." ), std::string::npos ) << e.format_message() ;
	}
	try {
		read_text( text ) ;
		ADD_FAILURE() << "no error" ;
	} catch( DuplicateIndividualError const& e ) {
		EXPECT_NE( e.format_message().find( ": run " + awk + " IN.sample > OUT.sample and give \"OUT.sample\" as the sample file." ), std::string::npos )
			<< e.format_message() ;
	}
}
