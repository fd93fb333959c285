/*
 * Tests how GEN text files are read, one variant a line with its identifying fields and then three
 * probabilities per sample, and how a reader is chosen from a file name or a type keyword. A
 * typical test writes a small file into a temporary directory, opens it through
 * SNPDataSource::create and compares the printed variants, the collected probabilities or the
 * error text with what is expected. The first line matters most: it fixes the number of samples
 * and whether there is a chromosome column, so its faults surface on creation and those of later
 * lines only while reading. A source is a cursor: identifying data is asked for first, then the
 * probabilities are read or ignored, and only that second step moves on to the next variant.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/RuzErevSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "Compression.hpp"
#include "SourceTesting.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
using namespace testing_support ;

namespace {
	// Collects (sample, AA, AB, BB) from a genotype source.
	struct Triples {
		// Indexed by sample, counted from 0, with each entry holding AA, AB, BB in that order.
		std::vector< std::vector< double > > values ;
		// The returned function holds a pointer to this object, so the object must stay alive and
		// in place while the function is in use.
		SNPDataSource::GenotypeProbabilitySetter setter() {
			return [this]( uint64_t i, double AA, double AB, double BB ) {
				// Grows only, so samples may arrive in any order. If sample 1 came first, the size
				// would become 2 and entry 0 would stay empty until its own call.
				if( values.size() <= i ) {
					values.resize( i + 1 ) ;
				}
				values[i] = { AA, AB, BB } ;
			} ;
		}
	} ;

	// The text puts the rs identifier first, then another identifier in brackets if there is one,
	// then chromosome, position and alleles: "rs1 [SNP1] NA 1000 A G", where NA is an unset
	// chromosome. Expected strings throughout the tests depend on this layout.
	std::string print( VariantIdentifyingData const& v ) {
		return string_utils::to_string( v ) ;
	}

	// Reads identifying data then genotypes of every variant.
	std::vector< std::string > read_all( SNPDataSource& source, std::vector< Triples >* genotypes = nullptr ) {
		std::vector< std::string > result ;
		VariantIdentifyingData v ;
		// Each pass must consume the probabilities as well. Asking again for identifying data
		// without doing so gives the same variant, and the loop would not end.
		while( source.get_snp_identifying_data( &v ) ) {
			result.push_back( print( v ) ) ;
			// A new object for each variant, so that no value of the previous one can remain when
			// a line delivers fewer samples.
			Triples triples ;
			// The probabilities are read even when the caller passes no vector to keep them,
			// because the tests of malformed lines rely on this call to raise the conversion
			// errors.
			source.read_snp_probability_data( triples.setter() ) ;
			if( genotypes ) {
				genotypes->push_back( triples ) ;
			}
		}
		return result ;
	}
}

// Eight fields are five identifying fields and three probabilities, hence one sample and no
// chromosome column.
TEST( GenSource, OneSampleWithoutChromosomeColumn ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", "SNP1 rs1 1000 A G 1 0 0\n" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	EXPECT_EQ( source->number_of_samples(), 1u ) ;
	EXPECT_EQ( source->get_source_spec(), file ) ;
	EXPECT_FALSE( source->total_number_of_snps() ) ;
	std::vector< Triples > genotypes ;
	EXPECT_EQ( read_all( *source, &genotypes ), std::vector< std::string >{ "rs1 [SNP1] NA 1000 A G" } ) ;
	ASSERT_EQ( genotypes.size(), 1u ) ;
	// The extra parentheses keep the commas inside the braces from being taken as separators of
	// macro arguments. The comparison above has no such comma and does without them.
	EXPECT_EQ( genotypes[0].values, ( std::vector< std::vector< double > >{ { 1, 0, 0 } } ) ) ;
	EXPECT_EQ( source->number_of_snps_read(), 1u ) ;
}

// Twelve fields on the first line can only be six identifying fields and two samples, since five
// would leave seven probabilities. The column then wins over the chromosome "7" given on creation,
// and its text is kept as written, "01" and "chrX" alike. The second variant also checks tabs,
// double blanks, a blank line before it and numbers written as 1e-2 and .99.
TEST( GenSource, ChromosomeColumnFromFirstLineAndGzipReadAlike ) {
	std::string const content =
		"01 SNP1 rs1 1000 A G 0.1 0.2 0.7 0 1 0\n"
		"\n"
		"chrX\tSNP2  rs2 2000 C T 0.5 0.5 0 1e-2 0 .99\n" ;
	TempDir dir ;
	for( bool gzip: { false, true } ) {
		std::string const file = dir.write( gzip ? "c.gen.gz" : "c.gen", content, gzip ) ;
		auto source = SNPDataSource::create( file, Chromosome( "7" ) ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		std::vector< Triples > genotypes ;
		std::vector< std::string > const expected = { "rs1 [SNP1] 01 1000 A G", "rs2 [SNP2] chrX 2000 C T" } ;
		EXPECT_EQ( read_all( *source, &genotypes ), expected ) ;
		ASSERT_EQ( genotypes.size(), 2u ) ;
		EXPECT_EQ( genotypes[1].values, ( std::vector< std::vector< double > >{ { 0.5, 0.5, 0 }, { 0.01, 0, 0.99 } } ) ) ;
		// Rewinding starts again at the first variant, also for gzip.
		source->reset_to_start() ;
		EXPECT_EQ( source->number_of_snps_read(), 0u ) ;
		EXPECT_EQ( read_all( *source ), expected ) ;
	}
}

// Blanks and tabs, in runs, between and after the fields separate them as in
// the other text readers, and `nan` is a missing probability on every line,
// the first included: each file reads as the plainly spaced one.
TEST( GenSource, SpacingAndNanOnTheFirstLineReadAsThePlainFile ) {
	std::string const plain = "S1 rs1 1 A G nan nan nan 0 1 0\nS2 rs2 2 A G 1 0 0 nan 0.5 0.5\n" ;
	// In turn: trailing blanks and tabs, runs of separators between fields, and other letter cases
	// of nan together with carriage returns before the line ends.
	std::string const variants[] = {
		"S1 rs1 1 A G nan nan nan 0 1 0 \nS2 rs2 2 A G 1 0 0 nan 0.5 0.5\t\n",
		"S1  rs1\t1 A G\tnan  nan\tnan 0 1 0\nS2 rs2 2 A G 1 \t 0 0 nan 0.5   0.5\n",
		"S1 rs1 1 A G NaN nan NAN 0 1 0\r\nS2 rs2 2 A G 1 0 0 nan 0.5 0.5 \r\n",
	} ;
	TempDir dir ;
	// Every call rewrites the same file. The source is local to the call, so it is closed before
	// the next text is written.
	auto read = [&]( std::string const& text, std::vector< Triples >* genotypes ) {
		auto source = SNPDataSource::create( dir.write( "s.gen", text ), Chromosome() ) ;
		EXPECT_EQ( source->number_of_samples(), 2u ) ;
		return read_all( *source, genotypes ) ;
	} ;
	std::vector< Triples > expected_genotypes ;
	std::vector< std::string > const expected = read( plain, &expected_genotypes ) ;
	ASSERT_EQ( expected.size(), 2u ) ;
	// Stops the test here if a variant is lacking, as the loops below index both variants without
	// checking.
	ASSERT_EQ( expected_genotypes.size(), 2u ) ;
	for( auto const& text: variants ) {
		SCOPED_TRACE( text ) ;
		std::vector< Triples > genotypes ;
		EXPECT_EQ( read( text, &genotypes ), expected ) ;
		ASSERT_EQ( genotypes.size(), 2u ) ;
		for( std::size_t v = 0; v < 2; ++v ) {
			ASSERT_EQ( genotypes[v].values.size(), expected_genotypes[v].values.size() ) ;
			for( std::size_t i = 0; i < genotypes[v].values.size(); ++i ) {
				for( std::size_t g = 0; g < 3; ++g ) {
					double const a = genotypes[v].values[i][g], b = expected_genotypes[v].values[i][g] ;
					// NaN is unequal to itself, so comparing the vectors directly would fail on
					// identical files. Two values agree when both are NaN or when they are exactly
					// equal.
					EXPECT_TRUE( ( std::isnan( a ) && std::isnan( b ) ) || a == b ) << v << " " << i << " " << g ;
				}
			}
		}
	}
}

// The first line has eight fields and so no chromosome column, which leaves the chromosome given
// on creation to be used for the variant.
TEST( GenSource, ConstructionChromosomeUsedWithoutChromosomeColumn ) {
	TempDir dir ;
	auto source = SNPDataSource::create( dir.write( "a.gen", "S rs 5 A G 0 0 1\n" ), Chromosome( "22" ) ) ;
	EXPECT_EQ( read_all( *source ), std::vector< std::string >{ "rs [S] 22 5 A G" } ) ;
}

TEST( GenSource, AFirstColumnOfChromosomesOnEveryLineIsTheChromosome ) {
	// plink2's layout: chromosome, ID, position, alleles. Taken only when the
	// file gives its variants no chromosome otherwise, and every line's
	// first field names one; the source reads the same gzip-compressed.
	std::string const plink2 = "X rs1 1000 A G 1 0 0\n\n  chrX\trs2 2000 A G 0 1 0\n7 rs3 5 A G 0 0 1" ;
	// The shared text ends without a line end, so each case adds its own. When the first column is
	// not taken as the chromosome it stays an identifier and is printed in brackets. In the last
	// case a single line starting with "rs4" is enough to turn the rule off for the whole file,
	// the earlier lines included.
	struct Case { char const* name ; std::string content ; Chromosome chromosome ; std::vector< std::string > read ; } const cases[] = {
		{ "taken", plink2 + "\n", Chromosome(), { "rs1 X 1000 A G", "rs2 chrX 2000 A G", "rs3 7 5 A G" } },
		{ "given", plink2 + "\n", Chromosome( "22" ), { "rs1 [X] 22 1000 A G", "rs2 [chrX] 22 2000 A G", "rs3 [7] 22 5 A G" } },
		{ "an id on the last line", plink2 + "\nrs4 rs4 6 A G 1 0 0\n", Chromosome(),
			{ "rs1 [X] NA 1000 A G", "rs2 [chrX] NA 2000 A G", "rs3 [7] NA 5 A G", "rs4 [rs4] NA 6 A G" } },
	} ;
	for( Case const& c: cases ) {
		for( bool const compressed: { false, true } ) {
			SCOPED_TRACE( std::string( c.name ) + ( compressed ? ", gzip" : "" ) ) ;
			TempDir dir ;
			std::string const file = compressed ? dir.write( "a.gen.gz", gzip_compress( c.content ) ) : dir.write( "a.gen", c.content ) ;
			auto source = SNPDataSource::create( file, c.chromosome ) ;
			// first_column() is reached through the GEN reader's own type, so the cast also checks
			// that the factory chose that reader.
			auto const* gen = dynamic_cast< RuzErevSNPDataSource const* >( source.get() ) ;
			ASSERT_TRUE( gen ) ;
			// Only the "taken" case expects this first string, so the comparison serves as its
			// flag and the struct needs no further field.
			EXPECT_EQ( gen->first_column().names_chromosomes, c.read[0] == "rs1 X 1000 A G" ) ;
			std::vector< std::string > read ;
			VariantIdentifyingData v ;
			// The count is tested first, so the loop ends after the expected number of variants
			// without asking the source for another.
			while( read.size() < c.read.size() && source->get_snp_identifying_data( &v ) ) {
				read.push_back( print( v ) ) ;
				source->ignore_snp_probability_data() ;
			}
			EXPECT_EQ( read, c.read ) ;
		}
	}
}

TEST( GenSource, TheScanOfTheFirstColumnAtBlockEdges ) {
	// The scan reads blocks of 1 MiB: a first field or a line cut by the
	// edge of a block reads as a whole, a long field names no chromosome,
	// and the line that breaks the rule is counted with the blank lines.
	std::size_t const block = std::size_t( 1 ) << 20 ;
	std::string const filler = std::string( 1000, '0' ) ;
	// Each line is 1005 bytes long. For a size of 1048576 the loop stops after 1043 lines, or
	// 1048215 bytes, which leaves 361 bytes for a case to fill with blanks up to the edge it wants
	// to test.
	auto lines_up_to = [&]( std::size_t size ) {
		std::string text ;
		while( text.size() + filler.size() + 10 < size ) {
			text += "X a " + filler + "\n" ;
		}
		return text ;
	} ;
	struct Case { char const* name ; std::string text ; bool names ; uint64_t line ; std::string field ; } const cases[] = {
		{ "a chromosome across the edge", lines_up_to( block ) + std::string( block - lines_up_to( block ).size() - 2, ' ' ) + "chr22 b\n", true, 0, "" },
		{ "an id across the edge", lines_up_to( block ) + std::string( block - lines_up_to( block ).size() - 2, ' ' ) + "rs22 b\n\nX\n", false, 1044, "rs22" },
		{ "a line end at the edge", lines_up_to( block ) + std::string( block - lines_up_to( block ).size() - 1, ' ' ) + "\nrs1 b", false, 1045, "rs1" },
		{ "no line end at the end", "\n\n1 a\n\t2", true, 0, "" },
		{ "a long field", "1 a\n" + std::string( 100, '1' ) + " a\n", false, 2, std::string( 64, '1' ) },
		{ "an id first", "rs1 a\n1 a\n", false, 0, "" },
		{ "only blank lines", "\n \n", false, 0, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::istringstream stream( c.text ) ;
		FirstColumnScan const scan = scan_first_column( stream ) ;
		EXPECT_EQ( scan.names_chromosomes, c.names ) ;
		EXPECT_EQ( scan.line, c.line ) ;
		EXPECT_EQ( scan.field, c.field ) ;
	}
}

// The number of fields decides the shape: 5 + 3n without a chromosome column, 6 + 3n with one.
// Seven or ten fields fit neither and are refused. Eight fields fit one sample, but the line is
// still refused when a probability is text such as "NA" or "0x".
TEST( GenSource, FirstLineShapes ) {
	struct Case { std::string first_line ; int samples ; bool malformed ; } const cases[] = {
		{ "S rs 1 A G", 0, false },
		{ "1 S rs 1 A G", 0, false },
		{ "1 S rs 1 A G 1", 0, true },          // 7 tokens
		{ "S rs 1 A G 1 0 0", 1, false },
		{ "1 S rs 1 A G 1 0 0", 1, false },
		{ "S rs 1 A", 0, true },
		{ "S rs 1 A G 0 NaN 0", 1, false },   // a missing probability, as on any later line
		{ "S rs 1 A G nan nan nan", 1, false },
		{ "S rs 1 A G  1\t0 0 \t", 1, false },  // runs of blanks and tabs separate
		{ "S rs 1 A G 1 0 0 0 1", 0, true },   // 5 probabilities
		{ "S rs 1 A G 1 0 NA", 0, true },
		{ "S rs 1 A G 1 0x 0", 0, true },
		{ "S rs 1 A G NaN 0 0", 1, false },    // the sixth token is still taken as a word
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.first_line ) ;
		std::string const file = dir.write( "f.gen", c.first_line + "\n" ) ;
		// The fault is raised by creation itself, before any variant is asked for. The sample
		// number of a malformed case is not looked at.
		if( c.malformed ) {
			EXPECT_EQ(
				message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
				"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: "
				"The first line must hold 5 or 6 identifying fields followed by three probabilities per sample."
			) ;
		} else {
			EXPECT_EQ( SNPDataSource::create( file, Chromosome() )->number_of_samples(), unsigned( c.samples ) ) ;
		}
	}
}

TEST( GenSource, AFileWithoutVariantLinesIsRefusedAsEmpty ) {
	// Its first line would give the number of samples: without one, the file
	// must not pass for a file of no samples.
	TempDir dir ;
	for( std::string const content: { "", "\n", " \t\n\n" } ) {
		std::string const file = dir.write( "e.gen", content ) ;
		EXPECT_EQ(
			message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: The file is empty: it holds no variant line."
		) ;
	}
	// A blank first line before variant lines is a first line without fields.
	std::string const file = dir.write( "b.gen", "\nS rs 1 A G 1 0 0\n" ) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( file, Chromosome() ) ; } ),
		"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: "
		"The first line must hold 5 or 6 identifying fields followed by three probabilities per sample."
	) ;
}

TEST( GenSource, MalformedVariantLines ) {
	// This valid first line fixes the count at two samples, so creation succeeds and the faults
	// come from the line after it.
	std::string const good = "S1 rs1 1 A G 1 0 0 0 1 0\n" ;
	// The cases show the order of the checks: first that probabilities are there, then that their
	// number is a multiple of 3, then the number of samples, and last the conversion of each
	// value. Field numbers include the five identifying fields, so field 8 is the third
	// probability of sample 1 and field 11 the third of sample 2.
	struct Case { std::string second_line ; std::string error ; } const cases[] = {
		{ "S2 rs2 2 A G\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected a space before probabilities.." },
		{ "S2 rs2 2 A G \t\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 2 samples but found 0." },
		{ "S2 rs2 2 A G 1 0 0 0 1 0 1\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Wrong number of elements (7, not a multiple of 3)." },
		{ "S2 rs2 2 A G 1 0  0 0\t1 0 \t 1\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Wrong number of elements (7, not a multiple of 3)." },
		// The count is the first fault named, before a value that does not convert.
		{ "S2 rs2 2 A G 1 x 0 0 1 0 1\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Wrong number of elements (7, not a multiple of 3)." },
		{ "S2 rs2 2 A G x 0 0\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 2 samples but found 1." },
		// A value that does not convert: the error names the file, the line,
		// the field (counted from 1 on the line) and the text.
		{ "S2 rs2 2 A G 1 0 x 0 1 0\n", "StringConversionError: In source \"F\" on line 2, field 8 (probability of BB for sample 1): found \"x\" where a number was expected." },
		{ "S2 rs2 2 A G 1 0\t0 0 1 NA\n", "StringConversionError: In source \"F\" on line 2, field 11 (probability of BB for sample 2): found \"NA\" where a number was expected." },
		{ "S2 rs2 2 A G 1 0 0 0 1 0.5.\n", "StringConversionError: In source \"F\" on line 2, field 11 (probability of BB for sample 2): found \"0.5.\" where a number was expected." },
		// A line with fewer samples than the first is refused rather than read short.
		{ "S2 rs2 2 A G 1 0 0\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: Expected 2 samples but found 1." },
		// The last line cut off without its newline.
		{ "S2 rs2 2 A G 1 0 0 0 1 0", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 2: The last line has no line end; the file may be truncated." },
		// Errors name the line as the file has it, blank lines counted.
		{ "\n  \nS2 rs2 2 A G 1 0 0\n", "ruzerev::MalformedInputError: Source \"F\" is malformed on line 4: Expected 2 samples but found 1." },
		{ "\nS2 rs2 2 A G 1 0 0 0 x 0\n", "StringConversionError: In source \"F\" on line 3, field 10 (probability of AB for sample 2): found \"x\" where a number was expected." },
	} ;
	TempDir dir ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.second_line ) ;
		std::string const file = dir.write( "F", good + c.second_line ) ;
		// The type is given outright because the name "F" has no ending to tell it.
		auto source = SNPDataSource::create( file, Chromosome(), std::nullopt, "gen" ) ;
		std::string error = message_of( [&]() { read_all( *source ) ; } ) ;
		std::string expected = c.error ;
		std::string::size_type pos = expected.find( "\"F\"" ) ;
		if( pos != std::string::npos ) {
			expected.replace( pos, 3, "\"" + file + "\"" ) ;
		}
		EXPECT_EQ( error, expected ) ;
		// Every such line can still be skipped: listing passes over it.
		EXPECT_EQ( get_list_of_snps_in_source( *source ).size(), 2u ) ;
	}
}

// If a damaged line passed for the end of the data, the variants after it would be lost without
// notice; the first case keeps a good third line behind the short one. Listing alone must find
// these faults, as they lie in the identifying fields.
TEST( GenSource, TruncatedIdentifyingLineIsAnErrorNotTheEnd ) {
	TempDir dir ;
	struct Case { std::string lines ; std::string error ; int line = 2 ; } const cases[] = {
		{ "S1 rs1 1 A G 1 0 0\nS2 rs2 2\nS3 rs3 3 A G 1 0 0\n", "Expected 5 identifying fields but found 3." },
		{ "S1 rs1 1 A G 1 0 0\nS2 rs2 -2 A G 1 0 0\n", "Position \"-2\" is not a non-negative whole number." },
		{ "S1 rs1 1 A G 1 0 0\nS2 rs2 x A G 1 0 0\n", "Position \"x\" is not a non-negative whole number." },
		// The line as the file has it, blank lines counted.
		{ "S1 rs1 1 A G 1 0 0\n\n\t\nS2 rs2 x A G 1 0 0\n", "Position \"x\" is not a non-negative whole number.", 4 },
	} ;
	for( auto const& c: cases ) {
		std::string const file = dir.write( "t.gen", c.lines ) ;
		auto source = SNPDataSource::create( file, Chromosome() ) ;
		EXPECT_EQ(
			message_of( [&]() { get_list_of_snps_in_source( *source ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line " + std::to_string( c.line ) + ": " + c.error
		) ;
	}
}

TEST( GenSource, ReaderSpecs ) {
	TempDir dir ;
	auto source = SNPDataSource::create( dir.write( "a.gen", "S rs 5 A G 0.2 0.3 0.5\n" ), Chromosome() ) ;
	VariantIdentifyingData v ;
	VariantDataReader::UniquePtr reader = next_reader( *source, &v ) ;
	ASSERT_TRUE( reader ) ;
	EXPECT_TRUE( reader->supports( "GP" ) ) ;
	EXPECT_TRUE( reader->supports( ":genotypes:" ) ) ;
	EXPECT_FALSE( reader->supports( "GT" ) ) ;
	EXPECT_EQ( supported_specs( *reader ), ( std::vector< std::string >{ "GP/Float", ":genotypes:/Float" } ) ) ;
	EXPECT_EQ( reader->get_number_of_samples(), 1u ) ;

	std::vector< double > got ;
	// The sample index is dropped and values are appended, so the vector records every delivery in
	// order.
	auto callback = [&]( std::size_t, double AA, double AB, double BB ) { got.insert( got.end(), { AA, AB, BB } ) ; } ;
	vcf::GenotypeSetter< decltype( callback ) > setter( callback, "identity" ) ;
	reader->get( "GP", setter ) ;
	// One reader can be asked more than once for the same variant. Both names deliver the same
	// three probabilities, which is why six values are expected.
	reader->get( ":genotypes:", setter ) ;
	EXPECT_EQ( got, ( std::vector< double >{ 0.2, 0.3, 0.5, 0.2, 0.3, 0.5 } ) ) ;
	EXPECT_EQ(
		message_of( [&]() { reader->get( "GT", setter ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) spec=\"GT\" to function ruzerev::RuzErevSNPDataReader::get(): "
		"Only \"GP\" and \":genotypes:\" are supported in a GEN file."
	) ;
	// Asking twice for identifying data, after the data was read, moves on.
	EXPECT_FALSE( source->get_snp_identifying_data( &v ) ) ;
}

TEST( GenSource, IdentifyingDataAskedTwiceGivesTheSameVariant ) {
	TempDir dir ;
	auto source = SNPDataSource::create( dir.write( "a.gen", "S1 rs1 1 A G 1 0 0\nS2 rs2 2 A G 1 0 0\n" ), Chromosome() ) ;
	VariantIdentifyingData a, b ;
	ASSERT_TRUE( source->get_snp_identifying_data( &a ) ) ;
	ASSERT_TRUE( source->get_snp_identifying_data( &b ) ) ;
	EXPECT_EQ( print( a ), print( b ) ) ;
	// The count covers variants whose probabilities were read or ignored, so asking for
	// identifying data leaves it at 0.
	EXPECT_EQ( source->number_of_snps_read(), 0u ) ;
	source->ignore_snp_probability_data() ;
	ASSERT_TRUE( source->get_snp_identifying_data( &b ) ) ;
	EXPECT_EQ( print( b ), "rs2 [S2] NA 2 A G" ) ;
}

TEST( GenSource, ListingProgressSummaryAndResetCallback ) {
	TempDir dir ;
	std::string const file = dir.write( "a.gen", "S1 rs1 1 A G 1 0 0\nS2 rs2 2 A G 1 0 0\nS3 rs3 3 A G 1 0 0\n" ) ;
	auto source = SNPDataSource::create( file, Chromosome() ) ;
	int resets = 0 ;
	source->set_reset_callback( [&resets]() { ++resets ; } ) ;
	VariantIdentifyingData v ;
	// One variant is consumed before listing, so a list of three shows that listing rewinds the
	// source, and the single reset counted below comes from that rewind.
	source->get_snp_identifying_data( &v ) ;
	source->ignore_snp_probability_data() ;
	std::vector< uint64_t > progress ;
	auto list = get_list_of_snps_in_source( *source, [&]( uint64_t done, SNPDataSource::OptionalSnpCount total ) {
		// A GEN file does not state its number of variants, so progress reports have no total,
		// just a running count from 1.
		EXPECT_FALSE( total ) ;
		progress.push_back( done ) ;
	} ) ;
	EXPECT_EQ( list.size(), 3u ) ;
	EXPECT_EQ( progress, ( std::vector< uint64_t >{ 1, 2, 3 } ) ) ;
	EXPECT_EQ( resets, 1 ) ;
	// Labels are right-aligned so that the values start at column 22 after the prefix: 16 blanks,
	// the 5 characters of "Spec:" and one blank. A width of 0, as below, adds no padding. The
	// number of SNPs stays "not computed" even after listing.
	EXPECT_EQ( source->get_summary( "> ", 22 ),
		"> " + std::string( 16, ' ' ) + "Spec: " + file + "\n"
		"> " + std::string( 3, ' ' ) + "Number of samples: 1\n"
		"> " + std::string( 6, ' ' ) + "Number of SNPs: not computed\n"
	) ;
	EXPECT_EQ( source->get_summary( "", 0 ), "Spec: " + file + "\nNumber of samples: 1\nNumber of SNPs: not computed\n" ) ;
}

TEST( SourceFactory, GuessesTypeFromTheEndOfTheName ) {
	// An empty type means that the name tells nothing. The dot is required, so "gen" alone is not
	// recognised while ".gen" is. Names of the binary formats are not recognised behind a
	// compression suffix.
	struct Case { char const* name ; char const* type ; } const cases[] = {
		{ "a.bed", "binary_ped" }, { "a.bgen", "bgen" }, { "a.dosage", "dosage" }, { "a.dosage.gz", "dosage" },
		{ "a.gen", "gen" }, { "x.gen.gz", "gen" }, { "a.vcf", "vcf" }, { "a.vcf.gz", "vcf" },
		{ "a.txt", "" }, { "-", "" }, { "gen", "" }, { ".gen", "gen" },
		// In any letter case.
		{ "data.BGEN", "bgen" }, { "A.VCF", "vcf" }, { "a.Vcf.Gz", "vcf" }, { "l.BED", "binary_ped" }, { "l.Bed", "binary_ped" },
		{ "n.DOSAGE", "dosage" }, { "n.Dosage.GZ", "dosage" }, { "g.GEN", "gen" }, { "x.Gen.gZ", "gen" },
		// Text formats compressed under another suffix: the readers find the
		// compression in the content, the name before the suffix tells the format.
		{ "a.vcf.bgz", "vcf" }, { "a.vcf.GZ", "vcf" }, { "a.gen.Bgz", "gen" }, { "a.dosage.BGZ", "dosage" },
		{ "a.bgen.bgz", "" }, { "a.bed.gz", "" }, { "a.txt.bgz", "" }, { "a.VCF.bgz", "vcf" }, { "A.VCF.BGZ", "vcf" }, { ".bgz", "" }
	} ;
	for( auto const& c: cases ) {
		// The second part of the result is the name exactly as given; ignoring letter case affects
		// the type only.
		EXPECT_EQ( uniformise( c.name ), std::make_pair( std::string( c.type ), std::string( c.name ) ) ) << c.name ;
	}
}

TEST( SourceFactory, ChoosesReadersAndRefusesWhatItCannotRead ) {
	TempDir dir ;
	std::string const content = "S rs 5 A G 0 0 1\n" ;
	// Unknown endings and unknown type keywords ("bed" among them) read as GEN.
	for( char const* name: { "data.bgen2", "plain.txt" } ) {
		EXPECT_EQ( SNPDataSource::create( dir.write( name, content ), Chromosome() )->number_of_samples(), 1u ) ;
	}
	// A type keyword that is given takes the place of the name's ending, so this file is not
	// opened as BGEN in spite of its name.
	EXPECT_EQ( SNPDataSource::create( dir.write( "x.bgen", content ), Chromosome(), std::nullopt, "bed" )->number_of_samples(), 1u ) ;

	// No such file was written, yet the error is about the extension: the name is checked before
	// the file is looked for.
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( "a.txt", Chromosome(), std::nullopt, "binary_ped" ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) filename=\"a.txt\" to function SNPDataSource::create(): "
		"For binary PED format, expected the .bed extension."
	) ;
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( "bed", Chromosome(), std::nullopt, "binary_ped" ) ; } ),
		"ruzerev::BadArgumentError: In argument(s) filename=\"bed\" to function SNPDataSource::create(): "
		"For binary PED format, expected the .bed extension."
	) ;
	// A type with a reader gets that reader, whatever the name: a GEN file
	// read as VCF lacks the version line, read as long format its header.
	{
		std::string const file = dir.write( "y.gen", content ) ;
		EXPECT_EQ(
			message_of( [&]() { SNPDataSource::create( file, Chromosome(), std::nullopt, "vcf" ) ; } ),
			"ruzerev::MalformedInputError: Source \"" + file + "\" is malformed on line 1: A VCF file begins with the line"
			" ##fileformat=VCFv4.2 (or VCFv4.0 or VCFv4.1)."
		) ;
		// The first 29 characters are exactly the error's type with its colon, which leaves the
		// wording of the long format reader's message free to change.
		EXPECT_EQ(
			message_of( [&]() { SNPDataSource::create( file, Chromosome(), std::nullopt, "long" ) ; } ).substr( 0, 29 ),
			"ruzerev::MalformedInputError:"
		) ;
	}
	EXPECT_EQ(
		message_of( [&]() { SNPDataSource::create( dir.path( "missing.gen" ), Chromosome() ) ; } ),
		"ruzerev::ResourceNotOpenedError: An input error occured in source \"" + dir.path( "missing.gen" ) + "\": there is no such file."
	) ;
}
