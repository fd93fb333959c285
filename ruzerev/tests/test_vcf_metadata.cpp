/*
 * Checks how StrictMetadataParser reads the "##" lines at the head of a VCF stream: what it
 * stores, how many lines it counts, where it leaves the stream and which inputs make it throw. All
 * parsing happens in the constructor, so a test builds a stream, constructs a parser over it, then
 * queries the parser and reads on from the same stream. Broken line structure and unsupported
 * versions end the read with an exception, while a bad declaration is stored under the key
 * "parse_error" and the read goes on. The tests share helpers and a constant column line but no
 * mutable state, so their order does not matter.
 */
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "TempDir.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/vcf/MetadataParser.hpp"
#include "TextFiles.hpp"

using namespace ruzerev ;
using vcf::MetadataParser ;
using vcf::StrictMetadataParser ;

namespace {
	using testing_support::read_file ;

	// The name and value pairs of one metadata line. A line stored whole has a single pair with an
	// empty name, e.g. "source=a=b" gives { "", "a=b" }, and a version line has the single name
	// "version".
	typedef MetadataParser::Fields Fields ;
	// A vector rather than the parser's own container, so that an expected list can be written out
	// and compared with its order included.
	typedef std::vector< std::pair< std::string, Fields > > Entries ;

	std::string data_file( std::string const& name ) {
		return std::string( TALIVEN_TEST_DATA_DIR ) + "/vcf/" + name ;
	}

	// The entries in the parser's order: by key, equal keys in file order.
	Entries entries_of( MetadataParser const& parser ) {
		// Begin and end come from two separate calls, so get_metadata() must give access to one
		// and the same container each time; two copies would make this range invalid.
		return Entries( parser.get_metadata().begin(), parser.get_metadata().end() ) ;
	}

	// The entries under one key, in file order.
	std::vector< Fields > under( MetadataParser const& parser, std::string const& key ) {
		std::vector< Fields > result ;
		// The iterators are used after this statement, so they too need the container to live in
		// the parser. A key that is absent gives an empty range and so an empty result, which the
		// checks for no "parse_error" entries rely on.
		auto const range = parser.get_metadata().equal_range( key ) ;
		for( auto i = range.first; i != range.second; ++i ) {
			result.push_back( i->second ) ;
		}
		return result ;
	}

	// Takes raw characters from the stream's buffer, so blanks and newlines are kept and
	// comparisons are exact. It uses up the stream: a second call on the same stream would give an
	// empty string.
	std::string rest_of_stream( std::istream& stream ) {
		return std::string( std::istreambuf_iterator< char >( stream ), std::istreambuf_iterator< char >() ) ;
	}

	// Begins with a single '#', which ends the metadata, and carries its own newline, so it serves
	// both as the end of a test header and as the expected remainder of the stream.
	std::string const column_line = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\n" ;
}

// ---- headers written by real tools ----

TEST( VcfMetadataTest, HeaderWrittenByBcftoolsView ) {
	// Binary mode keeps the bytes as they are in the file; a text mode that translates line ends
	// could hide a carriage return from the parser.
	std::ifstream in( data_file( "bcftools_view.vcf" ), std::ios::binary ) ;
	StrictMetadataParser const parser( "bcftools_view.vcf", in ) ;
	EXPECT_EQ( parser.get_number_of_lines(), 11u ) ;
	// Keys sort by character code, so the upper-case ones come before "bcftools_viewCommand".
	// Within FORMAT the order GT, GP, DP is that of the file, not of the alphabet. The comma
	// inside "Total depth, summed over samples" must not split the quoted description, and the '='
	// in the command's "Date=" must not be taken as the end of the key.
	Entries const expected = {
		{ "FILTER", { { "ID", "PASS" }, { "Description", "All filters passed" } } },
		{ "FORMAT", { { "ID", "GT" }, { "Number", "1" }, { "Type", "String" }, { "Description", "Genotype" } } },
		{ "FORMAT", { { "ID", "GP" }, { "Number", "G" }, { "Type", "Float" }, { "Description", "Genotype probabilities" } } },
		{ "FORMAT", { { "ID", "DP" }, { "Number", "1" }, { "Type", "Integer" }, { "Description", "Read depth" } } },
		{ "INFO", { { "ID", "DP" }, { "Number", "1" }, { "Type", "Integer" }, { "Description", "Total depth, summed over samples" } } },
		{ "INFO", { { "ID", "AF" }, { "Number", "A" }, { "Type", "Float" }, { "Description", "Allele frequency" } } },
		{ "bcftools_viewCommand", { { "", "view small.vcf; Date=Mon Dec 14 11:50:32 2026" } } },
		{ "bcftools_viewVersion", { { "", "1.16+htslib-1.16" } } },
		{ "contig", { { "", "<ID=1,length=1000>" } } },
		{ "contig", { { "", "<ID=X,length=2000>" } } },
		{ "fileformat", { { "version", "4.2" } } }
	} ;
	EXPECT_EQ( entries_of( parser ), expected ) ;
	// The stream stands at the column line.
	std::string line ;
	std::getline( in, line ) ;
	EXPECT_EQ( line.substr( 0, 7 ), "#CHROM\t" ) ;
}

TEST( VcfMetadataTest, HeadersWrittenByPlinkExportsInVersion42 ) {
	// The description holds a comma inside its quotes, so this entry also shows that fields are
	// not split there.
	Fields const pr_flag = {
		{ "ID", "PR" }, { "Number", "0" }, { "Type", "Flag" },
		{ "Description", "Provisional reference allele, may not be based on real reference genome" }
	} ;
	Fields const gt = { { "ID", "GT" }, { "Number", "1" }, { "Type", "String" }, { "Description", "Genotype" } } ;
	struct Case {
		std::string file ;
		std::string source ;
		// Expected contig lines in file order. They are stored whole under an empty name, brackets
		// included, not split into ID and length.
		std::vector< Fields > contigs ;
	} ;
	// plink1_style.vcf is hand-made in the shape of PLINK 1.9's --recode vcf output.
	std::vector< Case > const cases = {
		{ "plink2_vcf42.vcf", "PLINKv2.00", { { { "", "<ID=1>" } }, { { "", "<ID=X>" } } } },
		{ "plink1_style.vcf", "PLINKv1.90", { { { "", "<ID=1,length=101>" } }, { { "", "<ID=23,length=201>" } } } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.file ) ;
		std::ifstream in( data_file( c.file ), std::ios::binary ) ;
		StrictMetadataParser const parser( c.file, in ) ;
		EXPECT_EQ( parser.get_number_of_lines(), 7u ) ;
		// The checks below account for all seven entries: one each of fileformat, source,
		// fileDate, INFO and FORMAT, and two contigs.
		EXPECT_EQ( parser.get_metadata().size(), 7u ) ;
		EXPECT_EQ( under( parser, "fileformat" ), ( std::vector< Fields >{ { { "version", "4.2" } } } ) ) ;
		EXPECT_EQ( under( parser, "source" ), ( std::vector< Fields >{ { { "", c.source } } } ) ) ;
		EXPECT_EQ( under( parser, "fileDate" ).size(), 1u ) ;
		EXPECT_EQ( under( parser, "contig" ), c.contigs ) ;
		EXPECT_EQ( under( parser, "INFO" ), std::vector< Fields >{ pr_flag } ) ;
		EXPECT_EQ( under( parser, "FORMAT" ), std::vector< Fields >{ gt } ) ;
		EXPECT_TRUE( under( parser, "parse_error" ).empty() ) ;
		std::string line ;
		std::getline( in, line ) ;
		EXPECT_EQ( line.substr( 0, 7 ), "#CHROM\t" ) ;
	}
}

// The compressed file holds the same text as the plain fixture, so the same 11 lines are expected.
// Comparing the whole remainder, not just the column line, shows that looking ahead for the end of
// the metadata loses no characters from a decompressing stream.
TEST( VcfMetadataTest, GzipCompressedHeaderLeavesTheStreamAtTheColumnLine ) {
	TempDir dir ;
	std::string const text = read_file( data_file( "bcftools_view.vcf" ) ) ;
	std::string const filename = dir.write( "a.vcf.gz", text, true ) ;
	std::unique_ptr< std::istream > in = open_text_file_for_input( filename ) ;
	StrictMetadataParser const parser( filename, *in ) ;
	EXPECT_EQ( parser.get_number_of_lines(), 11u ) ;
	EXPECT_EQ( rest_of_stream( *in ), text.substr( text.find( "#CHROM" ) ) ) ;
}

// Version 4.3, which plink2 writes by default, is refused with what to do
// instead; other versions with the ones that are read.
TEST( VcfMetadataTest, UnsupportedVersionsSayWhatIsRead ) {
	// One input and the parts of the expected error. The format is the version text as it stands
	// in the file, and the advice has no final full stop because format_message() adds it.
	struct Case {
		std::string name ;
		std::string text ;
		std::string format ;
		std::string advice ;
	} ;
	// A command that keeps every field, writing a file of its own name.
	auto const vcf42 = []( std::string const& name ) {
		// The name must end in ".vcf", as its last four characters are cut off to build the output
		// name: "later.vcf" becomes "v42_later.vcf.gz". A name shorter than four characters would
		// make the unsigned subtraction wrap round.
		return "VCF 4.3 is not supported: write it as VCF 4.2, keeping its fields: run bcftools view -Ov '" + name + "' | sed"
			" '1s/^##fileformat=VCFv4\\.3$/##fileformat=VCFv4.2/' | bcftools view -Oz -o 'v42_" + name.substr( 0, name.size() - 4 )
			+ ".vcf.gz' and give -data 'v42_" + name.substr( 0, name.size() - 4 ) + ".vcf.gz' in place of '" + name + "'" ;
	} ;
	std::string const versions = "only VCF 4.0, 4.1 and 4.2 are supported" ;
	// The second case starts with a valid 4.2 line and is still refused, because a later
	// fileformat line is checked as well. In the third the quotes belong to the value, so it
	// matches no known version and the reported format keeps them. Only 4.3 gets the conversion
	// command; 3.3 and 4.4 get the list of versions.
	std::vector< Case > const cases = {
		{ "plink2_vcf43.vcf", read_file( data_file( "plink2_vcf43.vcf" ) ), "VCFv4.3", vcf42( "plink2_vcf43.vcf" ) },
		{ "later.vcf", "##fileformat=VCFv4.2\n##x=1\n##fileformat=VCFv4.3\n" + column_line, "VCFv4.3", vcf42( "later.vcf" ) },
		{ "quoted.vcf", "##fileformat=\"VCFv4.2\"\n" + column_line, "\"VCFv4.2\"", versions },
		{ "older.vcf", "##fileformat=VCFv3.3\n" + column_line, "VCFv3.3", versions },
		{ "newer.vcf", "##fileformat=VCFv4.4\n" + column_line, "VCFv4.4", versions }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::istringstream in( c.text ) ;
		try {
			StrictMetadataParser parser( c.name, in ) ;
			// Reached only if the constructor returns. An exception of another type is not caught
			// here and fails the test through the framework.
			ADD_FAILURE() << "no error" ;
		} catch( FormatUnsupportedError const& e ) {
			EXPECT_EQ( e.get_source(), c.name ) ;
			EXPECT_EQ( e.get_format(), c.format ) ;
			EXPECT_EQ( e.get_message(), c.advice ) ;
			EXPECT_EQ( e.format_message(), "Source \"" + c.name + "\" is in format \"" + c.format + "\", which is unsupported: " + c.advice + "." ) ;
		}
	}
}

// ---- errors that stop the read ----

TEST( VcfMetadataTest, BrokenLineStructureStopsTheReadOnTheRightLine ) {
	// One broken input with the line and message it must give. The message is written without the
	// final full stop, which is added when the full text is compared.
	struct Case {
		std::string name ;
		std::string text ;
		int line ; // 0-based
		std::string message ;
	} ;
	std::string const v = "##fileformat=VCFv4.2\n" ;
	std::string const first = "A VCF file begins with the line ##fileformat=VCFv4.2 (or VCFv4.0 or VCFv4.1)" ;
	std::string const cut = "The file ends inside this metadata line: it may be truncated" ;
	std::string const cut_line = "The file ends inside this line: it may be truncated" ;
	std::string const tab = "A metadata line (beginning ##) holds a tab" ;
	std::string const leading_tab = "A tab stands among the first two characters of the line" ;
	std::string const crlf = "The line ends in a carriage return: the file has Windows line ends (CR LF);"
		" convert them to Unix line ends first, e.g. with dos2unix or tr -d '\\r'" ;
	std::string windows ;
	for( char c: read_file( data_file( "plink2_vcf42.vcf" ) ) ) {
		if( c == '\n' ) {
			windows += '\r' ;
		}
		windows += c ;
	}
	// The cases also fix which error wins: a tab or a missing newline in the version line is
	// reported as such, not as a wrong first line. A tab among the first two characters is an
	// error even on a line that is not metadata, such as "1\t100". A file that stops after a
	// single character of a new line counts as cut off, even if that character is a newline; with
	// more text after it, an empty line just ends the metadata.
	std::vector< Case > const cases = {
		{ "empty file", "", 0, first + "; this file is empty" },
		{ "no metadata", column_line, 0, first },
		{ "single hash", "#fileformat=VCFv4.2\n", 0, first },
		{ "other key first", "##source=me\n" + v, 0, first },
		{ "no equals first", "##fileformat\n", 0, first },
		{ "description first", "##Description=\"x\"\n", 0, first },
		{ "version line without newline", "##fileformat=VCFv4.2", 0, cut },
		{ "tab in version line", "##fileformat=VCFv4.2\t\n", 0, tab },
		{ "tab starts the file", "\t##fileformat=VCFv4.2\n", 0, leading_tab },
		{ "tab in a later line", v + "##source=a\tb\n" + column_line, 1, tab },
		{ "tab in an INFO line", v + "##x=1\n##INFO=<ID=A,Number=1,Type=Integer,Description=\"a\tb\">\n" + column_line, 2, tab },
		{ "tab first on the column line", v + "\t#CHROM\n", 1, leading_tab },
		{ "tab second on the column line", v + "#\tCHROM\n", 1, leading_tab },
		{ "tab second on a data line", v + "##a=b\n1\t100\n", 2, leading_tab },
		{ "last metadata line without newline", v + "##source=me", 1, cut },
		{ "file ends after one character", v + "#", 1, cut_line },
		{ "file ends after one newline", v + "\n", 1, cut_line },
		// Windows line ends: the version line's value ends in a carriage return.
		{ "Windows line ends", windows, 0, crlf },
		{ "a later line with a Windows line end", v + "##source=me\r\n" + column_line, 1, crlf }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::istringstream in( c.text ) ;
		try {
			StrictMetadataParser parser( "x.vcf", in ) ;
			ADD_FAILURE() << "no error" ;
		} catch( FormatUnsupportedError const& ) {
			// Version 4.2 heads these inputs wherever a version is given, so a complaint about the
			// version would hide the fault in the line. It is caught here to be reported under the
			// name of the case.
			ADD_FAILURE() << "FormatUnsupportedError" ;
		} catch( MalformedInputError const& e ) {
			EXPECT_EQ( e.get_source(), "x.vcf" ) ;
			EXPECT_EQ( e.get_line(), c.line ) ;
			EXPECT_EQ( e.get_column(), -1 ) ;
			EXPECT_EQ( e.format_message(), "Source \"x.vcf\" is malformed on line " + std::to_string( c.line + 1 ) + ": " + c.message + "." ) ;
		}
	}
}

// ---- lines recorded and passed over, and lines accepted ----

TEST( VcfMetadataTest, EachMetadataLineBecomesOneEntry ) {
	// A header of two lines is built from each case: a version line, then the line under test. For
	// "parse_error" the fields stay empty and are not compared; the stored text is checked against
	// the line itself.
	struct Case {
		std::string version ;
		std::string line ; // without "##" and the newline
		std::string key ;  // expected; "parse_error" for a line recorded as an error
		Fields fields ;    // expected, for an accepted line
	} ;
	// Builds the four fields shared by INFO and FORMAT declarations, so it serves the FORMAT cases
	// as well.
	auto const info = []( std::string const& id, std::string const& number, std::string const& type, std::string const& description ) {
		return Fields{ { "ID", id }, { "Number", number }, { "Type", type }, { "Description", description } } ;
	} ;
	// Some outcomes are easy to break. The largest count is 2147483647, the top of a signed 32-bit
	// integer, and one more is an error. When a field is repeated the first value stays:
	// "ID=X,ID=Y" gives X. Quotes are required around Description and removed from it, but are
	// kept as part of an ID. Keys are case-sensitive, so "info" is stored whole although its extra
	// field would be refused under "INFO". An empty value is accepted for an ordinary key, an
	// empty key is not.
	std::vector< Case > const cases = {
		// Number by version
		{ "4.0", "INFO=<ID=X,Number=A,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.1", "INFO=<ID=X,Number=A,Type=Integer,Description=\"d\">", "INFO", info( "X", "A", "Integer", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=A,Type=Integer,Description=\"d\">", "INFO", info( "X", "A", "Integer", "d" ) },
		// G is read in 4.0 files as 4.1 defines it: tools of the 4.0 era
		// declared genotype probabilities with it.
		{ "4.0", "FORMAT=<ID=X,Number=G,Type=Integer,Description=\"d\">", "FORMAT", info( "X", "G", "Integer", "d" ) },
		{ "4.1", "FORMAT=<ID=X,Number=G,Type=Integer,Description=\"d\">", "FORMAT", info( "X", "G", "Integer", "d" ) },
		{ "4.1", "INFO=<ID=X,Number=R,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=R,Type=Integer,Description=\"d\">", "INFO", info( "X", "R", "Integer", "d" ) },
		{ "4.0", "INFO=<ID=X,Number=.,Type=Integer,Description=\"d\">", "INFO", info( "X", ".", "Integer", "d" ) },
		// Number as a count
		{ "4.2", "INFO=<ID=X,Number=0,Type=Flag,Description=\"d\">", "INFO", info( "X", "0", "Flag", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=2147483647,Type=Integer,Description=\"d\">", "INFO", info( "X", "2147483647", "Integer", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=2147483648,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=-1,Type=Integer,Description=\"d\">", "parse_error", {} },
		// A count is decimal digits alone: "-0" and "+1" have the value of
		// one, but the field types would not read them.
		{ "4.2", "FORMAT=<ID=FTCH,Number=-0,Type=Character,Description=\"A character\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=+1,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=007,Type=Integer,Description=\"d\">", "INFO", info( "X", "007", "Integer", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=1.0,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number= 1,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=g,Type=Integer,Description=\"d\">", "parse_error", {} },
		// Type
		{ "4.2", "FORMAT=<ID=X,Number=0,Type=Flag,Description=\"d\">", "parse_error", {} },
		{ "4.2", "FORMAT=<ID=X,Number=1,Type=Genotype,Description=\"d\">", "FORMAT", info( "X", "1", "Genotype", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Genotype,Description=\"d\">", "INFO", info( "X", "1", "Genotype", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Character,Description=\"d\">", "INFO", info( "X", "1", "Character", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=1,Type=integer,Description=\"d\">", "parse_error", {} },
		// Field sets
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"d\",Source=\"me\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=1,Description=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<Number=1,Type=Integer,Description=\"d\",Other=1>", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Other=\"d\">", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,ID=Y,Number=1,Type=Integer,Description=\"d\">", "INFO", info( "X", "1", "Integer", "d" ) },
		{ "4.2", "INFO=<ID=X,,Number=1,Type=Integer,Description=\"d\">", "parse_error", {} },
		{ "4.2", "FILTER=<ID=q10,ID=q20,Description=\"Quality below 10\">", "FILTER", { { "ID", "q10" }, { "Description", "Quality below 10" } } },
		{ "4.2", "FILTER=<ID=q10,Number=1,Description=\"d\">", "parse_error", {} },
		{ "4.2", "FILTER=<ID=q10>", "parse_error", {} },
		// Quotes and brackets
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"a, b=c, d\">", "INFO", info( "X", "1", "Integer", "a, b=c, d" ) },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"\">", "INFO", info( "X", "1", "Integer", "" ) },
		{ "4.2", "INFO=<ID=\"X\",Number=1,Type=Integer,Description=\"d\">", "INFO", info( "\"X\"", "1", "Integer", "d" ) },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=d>", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"d>", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"\"d\"\">", "parse_error", {} },
		{ "4.2", "INFO=ID=X,Number=1,Type=Integer,Description=\"d\"", "parse_error", {} },
		{ "4.2", "INFO=<ID=X,Number=1,Type=Integer,Description=\"d\"", "parse_error", {} },
		{ "4.2", "INFO=<", "parse_error", {} },
		{ "4.2", "INFO=", "parse_error", {} },
		// Other keys, stored whole
		{ "4.2", "contig=<ID=1,length=249250621>", "contig", { { "", "<ID=1,length=249250621>" } } },
		{ "4.2", "info=<ID=X,Number=1,Type=Integer,Description=\"d\",More=1>", "info", { { "", "<ID=X,Number=1,Type=Integer,Description=\"d\",More=1>" } } },
		{ "4.2", "source=a=b", "source", { { "", "a=b" } } },
		{ "4.2", "empty=", "empty", { { "", "" } } },
		{ "4.2", "Description=\"text\"", "Description", { { "", "text" } } },
		{ "4.2", "Description=text", "parse_error", {} },
		{ "4.2", "no equals sign", "parse_error", {} },
		{ "4.2", "=value", "parse_error", {} },
		{ "4.2", "", "parse_error", {} },
		{ "4.2", "fileformat=VCFv4.0", "fileformat", { { "version", "4.0" } } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( "##" + c.line + " in a " + c.version + " file" ) ;
		std::istringstream in( "##fileformat=VCFv" + c.version + "\n##" + c.line + "\n" + column_line ) ;
		StrictMetadataParser const parser( "x.vcf", in ) ;
		ASSERT_EQ( parser.get_number_of_lines(), 2u ) ;
		Entries entries = entries_of( parser ) ;
		// The size must hold before the two entries are indexed. The entry under test may come
		// first or second: "INFO" sorts before "fileformat", "source" after it. In the last case
		// both keys are "fileformat"; file order then puts the 4.2 line first, so the second entry
		// is the one tested.
		ASSERT_EQ( entries.size(), 2u ) ;
		// The entry that is not the version line's.
		std::pair< std::string, Fields > const& entry = ( entries[0].first == "fileformat" && entries[0].second == Fields{ { "version", c.version } } ) ? entries[1] : entries[0] ;
		EXPECT_EQ( entry.first, c.key ) ;
		if( c.key == "parse_error" ) {
			// A refused line is kept word for word without its "##", so nothing of it is lost to a
			// later report.
			EXPECT_EQ( entry.second, ( Fields{ { "what", c.line } } ) ) ;
		} else {
			EXPECT_EQ( entry.second, c.fields ) ;
		}
		// Holds for refused lines too: they are consumed in full, newline included, and the column
		// line is left untouched.
		EXPECT_EQ( rest_of_stream( in ), column_line ) ;
	}
}

// Mixes good lines, refused lines and a second version line in one header, to show that a refused
// line neither ends the read nor disturbs the entries around it.
TEST( VcfMetadataTest, ErrorLinesDoNotStopTheReadAndEqualKeysKeepFileOrder ) {
	std::istringstream in(
		"##fileformat=VCFv4.1\n"
		"##contig=<ID=2>\n"
		"##INFO=<ID=X,Number=R,Type=Integer,Description=\"d\">\n"
		"##contig=<ID=10>\n"
		"##FORMAT=<ID=DS,Number=1,Type=Float,Description=d>\n"
		"##fileformat=VCFv4.2\n"
		"##contig=<ID=1>\n"
		"##INFO=<ID=X,Number=1,Type=Integer,Description=\"d\">\n"
		+ column_line
		+ "1\t1\t.\tA\tG\t.\t.\t.\tGT\n"
	) ;
	StrictMetadataParser const parser( "x.vcf", in ) ;
	// Refused lines count as well: two fileformat, three contig, two INFO and one FORMAT line make
	// 8.
	EXPECT_EQ( parser.get_number_of_lines(), 8u ) ;
	// The IDs 2, 10, 1 are in neither numeric nor alphabetical order, so sorting equal keys by
	// value would show up here.
	EXPECT_EQ( under( parser, "contig" ), ( std::vector< Fields >{ { { "", "<ID=2>" } }, { { "", "<ID=10>" } }, { { "", "<ID=1>" } } } ) ) ;
	// The version of line 0 decides which Numbers are valid, also after a later version line.
	EXPECT_EQ( under( parser, "parse_error" ), ( std::vector< Fields >{
		{ { "what", "INFO=<ID=X,Number=R,Type=Integer,Description=\"d\">" } },
		{ { "what", "FORMAT=<ID=DS,Number=1,Type=Float,Description=d>" } }
	} ) ) ;
	// The second version line adds an entry and does not replace the first.
	EXPECT_EQ( under( parser, "fileformat" ), ( std::vector< Fields >{ { { "version", "4.1" } }, { { "version", "4.2" } } } ) ) ;
	// Two INFO lines were given, but the refused one stands under "parse_error" alone.
	EXPECT_EQ( under( parser, "INFO" ).size(), 1u ) ;
	EXPECT_EQ( rest_of_stream( in ), column_line + "1\t1\t.\tA\tG\t.\t.\t.\tGT\n" ) ;
}

TEST( VcfMetadataTest, MetadataEndsAtTheFirstLineWithoutTwoHashes ) {
	struct Case {
		std::string name ;
		std::string text ;
		// Expected both as the line count and as the number of entries, since each metadata line
		// gives one entry.
		std::size_t lines ;
		std::string rest ;
	} ;
	// The line that ends the metadata is not consumed: an empty line is still there as the "\n" at
	// the front of the remainder. Text that stops right after a complete metadata line is a normal
	// end, unlike a last line without its newline, which is an error.
	std::vector< Case > const cases = {
		{ "version line only", "##fileformat=VCFv4.2\n" + column_line, 1, column_line },
		{ "empty line after the metadata", "##fileformat=VCFv4.2\n##a=b\n\n" + column_line, 2, "\n" + column_line },
		{ "other line right after the metadata", "##fileformat=VCFv4.0\nchr1 2\n", 1, "chr1 2\n" },
		{ "metadata to the end of the file", "##fileformat=VCFv4.2\n##a=b\n", 2, "" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::istringstream in( c.text ) ;
		StrictMetadataParser const parser( "x.vcf", in ) ;
		EXPECT_EQ( parser.get_number_of_lines(), c.lines ) ;
		EXPECT_EQ( parser.get_metadata().size(), c.lines ) ;
		// Only the characters left over matter here, not the state flags that reaching the end of
		// the text can set.
		in.clear() ;
		EXPECT_EQ( rest_of_stream( in ), c.rest ) ;
	}
}

TEST( VcfMetadataTest, TheCallersExceptionMaskIsPutBack ) {
	{
		// A good header, where the constructor returns normally. The mask is set to badbit because
		// a new stream has an empty one; merely resetting the mask to the default would fail the
		// check.
		std::istringstream in( "##fileformat=VCFv4.2\n" + column_line ) ;
		in.exceptions( std::ios::badbit ) ;
		StrictMetadataParser const parser( "x.vcf", in ) ;
		EXPECT_EQ( in.exceptions(), std::ios::badbit ) ;
		EXPECT_TRUE( in.good() ) ;
	}
	{
		// The tab in the second line makes the constructor throw, so the mask has to be restored
		// on the way out through the exception as well.
		std::istringstream in( "##fileformat=VCFv4.2\n##a\tb\n" ) ;
		in.exceptions( std::ios::badbit ) ;
		EXPECT_THROW( StrictMetadataParser( "x.vcf", in ), MalformedInputError ) ;
		EXPECT_EQ( in.exceptions(), std::ios::badbit ) ;
	}
}

TEST( VcfMetadataTest, TruncatedGzipStreamIsAnErrorOnTheLineBeingRead ) {
	TempDir dir ;
	std::string text = "##fileformat=VCFv4.2\n" ;
	// Long enough that half of it, compressed, is more than the reader
	// inflates at a time.
	for( int i = 0; i < 40000; ++i ) {
		text += "##contig=<ID=c" + std::to_string( i ) + ",length=" + std::to_string( 1000 * i ) + ">\n" ;
	}
	text += column_line ;
	// Reads back the compressed bytes, so that the cut below falls inside the gzip data and not in
	// the text.
	std::string const whole = read_file( dir.write( "a.vcf.gz", text, true ) ) ;
	// Creates an empty file to get its path; its content is written next, byte for byte, as the
	// data is already compressed.
	std::string const cut = dir.write( "cut.vcf.gz", "" ) ;
	{
		// The block closes the file before it is opened for reading; otherwise the last bytes
		// could still sit in the output buffer.
		std::ofstream out( cut, std::ios::binary ) ;
		out << whole.substr( 0, whole.size() / 2 ) ;
	}
	std::unique_ptr< std::istream > in = open_text_file_for_input( cut ) ;
	try {
		StrictMetadataParser parser( cut, *in ) ;
		ADD_FAILURE() << "no error" ;
	} catch( MalformedInputError const& e ) {
		EXPECT_EQ( e.get_source(), cut ) ;
		// The exact line depends on how well the text compresses, so only the range is checked:
		// after the version line and no later than the last contig.
		EXPECT_GT( e.get_line(), 0 ) ;
		EXPECT_LT( e.get_line(), 40001 ) ;
	}
}
