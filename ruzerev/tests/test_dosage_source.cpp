#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/DosageFileSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "ReaderTexts.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// What the reader sends for each sample: one dosage; every sample is declined,
	// which the reader does not consult.
	ReaderUnderTest const reader = { "dosage", declining( expecting( ePerSample, eDosage, 2, 1 ) ) } ;
	RecordingSetter::Options const& recorded = reader.recorded ;

	std::string const& header = dosage_header ;

}

TEST( DosageSource, ReadsPlainAndGzipAndRewinds ) {
	std::string const& content = dosage_with_comments_and_blanks ;
	std::vector< std::string > const expected = {
		"rs1 [snp1] 1 1000 A G = init 2 2 | s0: 0 | s1: NA | fin",
		"rs2 [snp2] X 2000 C T = init 2 2 | s0: 2 | s1: 1 | fin"
	} ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const file = dir.write( gzip ? "d.dosage.gz" : "d.dosage", content, gzip ) ;
		// The chromosome given to the factory is not used: each line names its own.
		auto source = SNPDataSource::create( file, Chromosome( "7" ) ) ;
		ASSERT_TRUE( dynamic_cast< DosageFileSNPDataSource* >( source.get() ) ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		EXPECT_EQ( source->get_source_spec(), file ) ;
		EXPECT_FALSE( source->total_number_of_snps() ) ;
		reader.expect_same_after_rewind( *source, expected ) ;
		// Rewinding halfway through.
		reader.expect_same_after_rewind_midway( *source, expected, 0, true ) ;
	}
}

TEST( DosageSource, ReaderAndMetadata ) {
	TempDir dir ;
	auto source = SNPDataSource::create( dir.write( "a.dosage", header + "1 snp1 rs1 1000 A G 0 2\n1 snp2 rs2 1001 A G 1 1\n" ), Chromosome() ) ;
	EXPECT_EQ( format_metadata_of( *source ), ( std::map< std::string, std::string >{
		{ "ID", "Dosage" }, { "Number", "1" }, { "Type", "Integer" }, { "Description", "Genotype dosage" }
	} ) ) ;

	VariantIdentifyingData v ;
	VariantDataReader::UniquePtr reader = next_reader( *source, &v ) ;
	ASSERT_TRUE( reader ) ;
	EXPECT_EQ( reader->get_number_of_samples(), 2u ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GT" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), std::vector< std::string >{ ":genotypes:/Genotype" } ) ;

	// The reader gives the same values each time it is asked, for any spec.
	// It works on the source's line (the reader contract), so it is done with
	// before the source reads the next one.
	for( char const* spec: { ":genotypes:", "GT", "anything", ":genotypes:" } ) {
		RecordingSetter setter( recorded ) ;
		reader->get( spec, setter ) ;
		EXPECT_EQ( setter.text, "init 2 2 | s0: 0 | s1: 2 | fin" ) << spec ;
	}
	reader.reset() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	RecordingSetter next( recorded ) ;
	source->read_variant_data()->get( ":genotypes:", next ) ;
	EXPECT_EQ( next.text, "init 2 2 | s0: 1 | s1: 1 | fin" ) ;

	// Through the genotype setter the dosages become one-hot triples.
	source->reset_to_start() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &v ) ) ;
	std::vector< double > triples ;
	source->read_snp_probability_data( [&]( uint64_t, double AA, double AB, double BB ) { triples.insert( triples.end(), { AA, AB, BB } ) ; } ) ;
	EXPECT_EQ( triples, ( std::vector< double >{ 1, 0, 0, 0, 0, 1 } ) ) ;
}

TEST( DosageSource, HeaderLines ) {
	// samples -1: the header is refused, the error naming the line where it
	// stands (comment lines counted) or, when there is none, where it should,
	// and the header's form; `separator` names the separator of its fields
	// where that is one the reader does not take.
	struct Case { std::string head ; int samples ; int line ; std::string separator ; std::string what = "" ; } const cases[] = {
		{ header, 2, 0, "" },
		{ "#c1\n# c2\n" + header, 2, 0, "" },
		{ "chromosome SNPID rsid position alleleA alleleB\n", 0, 0, "" },
		{ "chromosome SNPID rsid position alleleA alleleB s1 s2", 2, 0, "" },      // no line end, no variants
		// Fields are cut at runs of blanks or tabs, as in GEN files: blanks at
		// the end of the line are no sample.
		{ "chromosome SNPID rsid position alleleA alleleB s1  s3\n", 2, 0, "" },
		{ "chromosome SNPID rsid position alleleA alleleB s1 s2 \n", 2, 0, "" },
		{ "chromosome SNPID rsid position alleleA alleleB s1 s2\t \n", 2, 0, "" },
		{ "chromosome\tSNPID\trsid\tposition\talleleA\talleleB\ts1\ts2\n", 2, 0, "" },
		{ "chromosome SNPID rsid position alleleA alleleB\ts1\n", 1, 0, "" },
		{ "chromosome  SNPID rsid position alleleA alleleB s1\n", 1, 0, "" },
		{ "chromosome SNPID rsid position alleleA\n", -1, 1, "" },
		{ "Chromosome SNPID rsid position alleleA alleleB s1\n", -1, 1, "" },
		{ "chromosome SNPID rsid pos alleleA alleleB s1\n", -1, 1, "" },
		{ "# c1\n#c2\nchromosome SNPID rsid pos alleleA alleleB s1\n", -1, 3, "" },
		{ "\n" + header, -1, 1, "" },          // a blank line before the header is not skipped
		{ "# only a comment\n", -1, 2, "", ": the file holds only comment lines" },
		{ "", -1, 1, "", ": the file is empty" },
		// Separators the reader does not take.
		{ "chromosome,SNPID,rsid,position,alleleA,alleleB,s1\n", -1, 1, "\",\" (a comma)" },
		{ "chromosome;SNPID;rsid;position;alleleA;alleleB;s1\n", -1, 1, "\";\" (a semicolon)" },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.head ) ;
		std::string const file = dir.write( "h.dosage", c.head ) ;
		if( c.samples < 0 ) {
			EXPECT_EQ(
				message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
				"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line " + std::to_string( c.line ) + ": Malformed header line" + c.what + ":"
				" the first line after the comment lines (\"#\") must be the header, chromosome SNPID rsid position alleleA alleleB followed"
				" by one column per sample, its fields separated by blanks or tabs"
				+ ( c.separator.empty() ? std::string() : "; this line separates them by " + c.separator + ", which the reader does not take" ) + "."
			) ;
		} else {
			auto source = SNPDataSource::create( file, Chromosome() ) ;
			EXPECT_EQ( source->number_of_samples(), unsigned( c.samples ) ) ;
			EXPECT_TRUE( get_list_of_snps_in_source( *source ).empty() ) ;
		}
	}
}

// A file whose fields are separated by tabs, or whose lines end in blanks, as
// spreadsheets and scripts write them, gives what the file separated by
// single spaces gives; the sample names stay those of the header.
TEST( DosageSource, TabsAndTrailingBlanksReadAsSingleSpaces ) {
	std::string const plain = "chromosome SNPID rsid position alleleA alleleB s1 s2 s3\n"
		"1 snp1 rs1 1000 A G 0 NA 2\n"
		"1 snp2 rs2 2000 C T 2 1 0\n" ;
	auto const with = []( std::string text, char from, std::string const& to ) {
		std::string result ;
		for( char const c: text ) {
			result += ( c == from ) ? to : std::string( 1, c ) ;
		}
		return result ;
	} ;
	TempDir dir ;
	auto const read = [&]( std::string const& content, std::vector< std::string >* ids ) {
		auto source = SNPDataSource::create( dir.write( "t.dosage", content ), Chromosome() ) ;
		ids->clear() ;
		source->get_sample_ids( [&]( std::size_t, std::string const& id ) { ids->push_back( id ) ; } ) ;
		return reader.read_all( *source ) ;
	} ;
	std::vector< std::string > expected_ids ;
	std::vector< std::string > const expected = read( plain, &expected_ids ) ;
	ASSERT_EQ( expected, ( std::vector< std::string >{
		"rs1 [snp1] 1 1000 A G = init 3 2 | s0: 0 | s1: NA | s2: 2 | fin",
		"rs2 [snp2] 1 2000 C T = init 3 2 | s0: 2 | s1: 1 | s2: 0 | fin"
	} ) ) ;
	ASSERT_EQ( expected_ids, ( std::vector< std::string >{ "s1", "s2", "s3" } ) ) ;
	for( std::string const& content: {
		with( plain, ' ', "\t" ), with( plain, '\n', " \n" ), with( plain, '\n', "\t\n" ), with( plain, ' ', "  " ), with( plain, ' ', " \t" )
	} ) {
		SCOPED_TRACE( content ) ;
		std::vector< std::string > ids ;
		EXPECT_EQ( read( content, &ids ), expected ) ;
		EXPECT_EQ( ids, expected_ids ) ;
	}
}

TEST( DosageSource, MalformedVariantLines ) {
	std::string const good = "1 snp1 rs1 1000 A G 0 1\n" ;
	// Errors name the line as the file has it: the header is line 1, the good
	// variant line 2.
	std::string const malformed = "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: Malformed line." ;
	// A line with another number of dosages than the header's samples says
	// both counts.
	auto const count = []( int found ) {
		return "ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: Malformed line: the header line names 2 samples but this line holds "
			+ std::to_string( found ) + " dosages after its 6 identifying fields (the dosages are separated by blanks or tabs)." ;
	} ;
	auto const conversion = []( std::string const& field, std::string const& text ) {
		return "StringConversionError: In source \"F\" on line 3, " + field + ": found \"" + text + "\" where a whole number or \"NA\" was expected." ;
	} ;
	std::string const between = " A .dosage file holds whole-number dosages (0, 1, 2 or NA);"
		" for dosages between, give the genotypes as GEN or BGEN probabilities." ;
	// A position that is not one says so, and a number too large says how large one can be.
	auto const position = []( std::string const& text, std::string const& line = "3", std::string const& note = "" ) {
		return "ruzerev::MalformedInputError: Source \"F\" is malformed on line " + line + ": Malformed line: position \"" + text
			+ "\" is not a non-negative whole number" + note + "." ;
	} ;
	struct Case { std::string line ; bool listable ; std::string error ; } const cases[] = {
		// The identifying fields: a short line never borrows from the next line,
		// and positions must be non-negative whole numbers.
		{ "1 snp2 rs2 2000 A\n1 snp3 rs3 3000 A G 0 1\n", false, malformed },
		{ "1 snp2\n", false, malformed },
		{ "1 snp2 rs2 x A G 0 1\n", false, position( "x" ) },
		{ "1 snp2 rs2 -5 A G 0 1\n", false, position( "-5" ) },
		{ "1 snp2 rs2 4294967296 A G 0 1\n", false, position( "4294967296", "3", ": it is larger than 4294967295, the largest position the formats hold" ) },
		// The number of dosages, cut at runs of blanks or tabs.
		{ "1 snp2 rs2 2000 A G 0\n", true, count( 1 ) },
		{ "1 snp2 rs2 2000 A G 0 1 2\n", true, count( 3 ) },
		{ "1 snp2 rs2 2000 A G 0\t1\t2 \n", true, count( 3 ) },
		// The values themselves are converted when sent; the error names the
		// file, line, field and text.
		// A number that is not whole says which formats hold such dosages.
		{ "1 snp2 rs2 2000 A G 0 1.5\n", true, conversion( "field 8 (dosage of sample 2)", "1.5" ) + between },
		{ "1 snp2 rs2 2000 A G 0.25 1\n", true, conversion( "field 7 (dosage of sample 1)", "0.25" ) + between },
		{ "1 snp2 rs2 2000 A G 1 1e-3\n", true, conversion( "field 8 (dosage of sample 2)", "1e-3" ) + between },
		{ "1 snp2 rs2 2000 A G - 1\n", true, conversion( "field 7 (dosage of sample 1)", "-" ) },
		{ "1 snp2 rs2 2000 A G nan 1\n", true, conversion( "field 7 (dosage of sample 1)", "nan" ) },
		// Control characters other than blanks are shown escaped.
		{ "1 snp2 rs2 2000 A G 0 1\x01\n", true, conversion( "field 8 (dosage of sample 2)", "1\\x01" ) },
		// The last line cut off without its line end.
		{ "1 snp2 rs2 2000 A G 0 1", true,
			"ruzerev::MalformedInputError: Source \"F\" is malformed on line 3: The last line has no line end; the file may be truncated." },
		// Blank lines count as lines.
		{ "\n \n1 snp2 rs2 x A G 0 1\n", false, position( "x", "5" ) },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		std::string const file = dir.write( "F", header + good + c.line ) ;
		auto source = SNPDataSource::create( file, Chromosome(), std::nullopt, "dosage" ) ;
		std::string expected = c.error ;
		std::string::size_type const pos = expected.find( "\"F\"" ) ;
		if( pos != std::string::npos ) {
			expected.replace( pos, 3, "\"" + file + "\"" ) ;
		}
		EXPECT_EQ( message_of( [&]() { reader.read_all( *source ) ; } ), expected ) ;
		if( c.listable ) {
			// A line whose identity is sound can be skipped.
			EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 2u ) ;
		} else {
			EXPECT_EQ( message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ), expected ) ;
			EXPECT_FALSE( *source ) ;
		}
	}
}

TEST( DosageSource, NoSampleColumns ) {
	// With no sample a variant line holds no dosage: one that holds some is
	// refused, saying both counts.
	TempDir dir ;
	std::string const file = dir.write( "n.dosage", "chromosome SNPID rsid position alleleA alleleB\n1 snp1 rs1 1000 A G \n1 snp2 rs2 2000 A G 1\n" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	EXPECT_EQ( source->number_of_samples(), 0u ) ;
	EXPECT_EQ(
		message_of( [&]() { reader.read_all( *source ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 3: Malformed line: the header line names 0 samples but this line holds 1 dosages after its 6 identifying fields (the dosages are separated by blanks or tabs)."
	) ;
}

TEST( DosageSource, IgnoringMovesToTheNextLine ) {
	TempDir dir ;
	auto source = SNPDataSource::create(
		dir.write( "i.dosage", header + "1 snp1 rs1 1000 A G 0 1\n2 snp2 rs2 2000 C T 2 NA\n" ), Chromosome()
	) ;
	VariantIdentifyingData a, b ;
	ASSERT_TRUE( source->get_snp_identifying_data( &a ) ) ;
	ASSERT_TRUE( source->get_snp_identifying_data( &b ) ) ;
	EXPECT_EQ( string_utils::to_string( b ), "rs1 [snp1] 1 1000 A G" ) ;
	EXPECT_EQ( source->number_of_snps_read(), 0u ) ;
	source->ignore_snp_probability_data() ;
	EXPECT_EQ( reader.read_all( *source ), std::vector< std::string >{ "rs2 [snp2] 2 2000 C T = init 2 2 | s0: 2 | s1: NA | fin" } ) ;
}

TEST( DosageSource, FactoryChoosesTheDosageReader ) {
	TempDir dir ;
	std::string const content = header + "1 snp1 rs1 1000 A G 0 1\n" ;
	for( std::string const name: { "a.dosage", "a.dosage.gz" } ) {
		std::string const file = dir.write( name, content, name.size() > 3 && name.substr( name.size() - 3 ) == ".gz" ) ;
		auto source = SNPDataSource::create( file, Chromosome() ) ;
		EXPECT_TRUE( dynamic_cast< DosageFileSNPDataSource* >( source.get() ) ) << name ;
	}
	auto source = SNPDataSource::create( dir.write( "a.txt", content ), Chromosome(), std::nullopt, "dosage" ) ;
	EXPECT_TRUE( dynamic_cast< DosageFileSNPDataSource* >( source.get() ) ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( dir.path( "missing.dosage" ), Chromosome() ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "missing.dosage" ) + "\": there is no such file."
	) ;
}
