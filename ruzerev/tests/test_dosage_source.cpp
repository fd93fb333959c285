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
	// stands (comment lines counted) or, when there is none, where it should.
	struct Case { std::string head ; int samples ; int line ; } const cases[] = {
		{ header, 2, 0 },
		{ "#c1\n# c2\n" + header, 2, 0 },
		{ "chromosome SNPID rsid position alleleA alleleB\n", 0, 0 },
		{ "chromosome SNPID rsid position alleleA alleleB s1  s3\n", 3, 0 },  // an empty sample column
		{ "chromosome SNPID rsid position alleleA alleleB s1 s2", 2, 0 },      // no line end, no variants
		{ "chromosome SNPID rsid position alleleA alleleB\ts1\n", -1, 1 },
		{ "chromosome  SNPID rsid position alleleA alleleB s1\n", -1, 1 },
		{ "chromosome SNPID rsid position alleleA\n", -1, 1 },
		{ "Chromosome SNPID rsid position alleleA alleleB s1\n", -1, 1 },
		{ "chromosome SNPID rsid pos alleleA alleleB s1\n", -1, 1 },
		{ "# c1\n#c2\nchromosome SNPID rsid pos alleleA alleleB s1\n", -1, 3 },
		{ "\n" + header, -1, 1 },          // a blank line before the header is not skipped
		{ "# only a comment\n", -1, 2 },
		{ "", -1, 1 },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.head ) ;
		std::string const file = dir.write( "h.dosage", c.head ) ;
		if( c.samples < 0 ) {
			EXPECT_EQ(
				message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
				"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line " + std::to_string( c.line ) + ": Malformed header line."
			) ;
		} else {
			auto source = SNPDataSource::create( file, Chromosome() ) ;
			EXPECT_EQ( source->number_of_samples(), unsigned( c.samples ) ) ;
			EXPECT_TRUE( get_list_of_snps_in_source( *source ).empty() ) ;
		}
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
			+ std::to_string( found ) + " dosages after its 6 identifying fields (the dosages are separated by single spaces)." ;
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
		// The number of dosages, cut at single spaces.
		{ "1 snp2 rs2 2000 A G 0  1\n", true, count( 3 ) },
		{ "1 snp2 rs2 2000 A G 0 1 \n", true, count( 3 ) },
		{ "1 snp2 rs2 2000 A G 0\n", true, count( 1 ) },
		{ "1 snp2 rs2 2000 A G 0 1 2\n", true, count( 3 ) },
		// The values themselves are converted when sent; the error names the
		// file, line, field and text.
		// A number that is not whole says which formats hold such dosages.
		{ "1 snp2 rs2 2000 A G 0 1.5\n", true, conversion( "field 8 (dosage of sample 2)", "1.5" ) + between },
		{ "1 snp2 rs2 2000 A G 0.25 1\n", true, conversion( "field 7 (dosage of sample 1)", "0.25" ) + between },
		{ "1 snp2 rs2 2000 A G 1 1e-3\n", true, conversion( "field 8 (dosage of sample 2)", "1e-3" ) + between },
		{ "1 snp2 rs2 2000 A G - 1\n", true, conversion( "field 7 (dosage of sample 1)", "-" ) },
		{ "1 snp2 rs2 2000 A G nan 1\n", true, conversion( "field 7 (dosage of sample 1)", "nan" ) },
		// Control characters are shown escaped; a carriage return ending the
		// line (where CR LF is read as LF, so CR CR LF) says what it is and
		// what to do.
		{ "1 snp2 rs2 2000 A G\t0 1\n", true, conversion( "field 7 (dosage of sample 1)", "\\t0" ) },
		{ "1 snp2 rs2 2000 A G 0 1\r\r\n", true,
			"StringConversionError: In source \"F\" on line 3, field 8 (dosage of sample 2): found \"1\\r\" where a whole number or \"NA\""
			" was expected; the file has Windows line ends (CR LF); convert them to Unix line ends first, e.g. with dos2unix or tr -d '\\r'." },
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

TEST( DosageSource, NoSampleColumnsRefusesEveryVariant ) {
	// With no sample the empty dosage part still counts as one element.
	TempDir dir ;
	std::string const file = dir.write( "n.dosage", "chromosome SNPID rsid position alleleA alleleB\n1 snp1 rs1 1000 A G\n" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	EXPECT_EQ( source->number_of_samples(), 0u ) ;
	EXPECT_EQ(
		message_of( [&]() { reader.read_all( *source ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 2: Malformed line: the header line names 0 samples but this line holds 1 dosages after its 6 identifying fields (the dosages are separated by single spaces)."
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
