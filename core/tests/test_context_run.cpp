// Whole runs over files, driven the way the entry point drives them: the
// settings build the results sink, the context runs, and the sink is
// finalised only after a run that completed.

#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <gtest/gtest.h>
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "ScreenTexts.hpp"

using namespace context_testing ;

namespace {
	using testing_support::read_file ;

	// A GEN file of `count` variants of `samples` samples.
	std::string gen_text( std::size_t count, std::size_t samples ) {
		// A sample's genotype depends only on its position: even ones get "1 0 0", odd ones "0 1
		// 0". With two samples the first line is "SNP1 rs1 1000 A G 1 0 0 0 1 0".
		std::string result ;
		for( std::size_t v = 0; v < count; ++v ) {
			result += "SNP" + std::to_string( v + 1 ) + " rs" + std::to_string( v + 1 ) + " " + std::to_string( 1000 + v ) + " A G" ;
			for( std::size_t i = 0; i < samples; ++i ) {
				result += ( i % 2 ) ? " 0 1 0" : " 1 0 0" ;
			}
			result += "\n" ;
		}
		return result ;
	}

	std::string sample_text( std::size_t samples ) {
		std::string result = "ID_1 ID_2 missing\n0 0 0\n" ;
		for( std::size_t i = 0; i < samples; ++i ) {
			result += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0\n" ;
		}
		return result ;
	}

	std::vector< std::string > lines_of( std::string const& text ) {
		std::vector< std::string > result ;
		std::istringstream stream( text ) ;
		// getline drops the line break and yields no extra empty element after a final one, so the
		// size of the result can be compared with an exact number of lines.
		for( std::string line; std::getline( stream, line ); ) {
			result.push_back( line ) ;
		}
		return result ;
	}

	// The whole decompressed text; raises when the compressed stream is cut short.
	std::string read_gzip_file( std::string const& path ) {
		boost::iostreams::filtering_istream in ;
		// The filter has to be pushed before the file: adding the source completes the chain, and
		// nothing can be added after it.
		in.push( boost::iostreams::gzip_decompressor() ) ;
		in.push( boost::iostreams::file_source( path, std::ios::binary ) ) ;
		std::ostringstream out ;
		boost::iostreams::copy( in, out ) ;
		return out.str() ;
	}

	// Kept apart from the gtest base, whose TestBody is pure virtual, so that a test can also
	// create one as a plain local object for each of its cases.
	struct FileRun: public Settings {
		TempDir dir ;
	} ;
}


namespace {
	struct ContextFileRun: public ::testing::Test, public FileRun {} ;
}

TEST_F( ContextFileRun, FromFilesToACompletedResultsFile ) {
	std::string const gen = dir.write( "a.gen", gen_text( 250, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	std::string const output = dir.path( "out.txt" ) ;
	set_up_summary_run( { gen, sample }, { "-o", output } ) ;
	// Has to be set before the run. 250 variants in chunks of 100 are read as 100, 100 and 50,
	// hence three chunk messages below and a fourth scan that finds no more data.
	params().chunk = 100 ;
	EXPECT_EQ( run(), 0 ) ;

	std::string const dashes( 74, '-' ) ;
	EXPECT_EQ(
		screen(),
		"\nInspecting data (this may take some time)...\n"
		"Sample and exclusions summary :\n"
		" - Number of individuals in : (cohort 1) \n"
		"                              2          \n"
		"\n\n"
		"Reading sample files :\n"
		"Summary of covariates and phenotypes\n"
		" # discrete variables : 0\n"
		" # continuous variables : 0\n"
		" # phenotypes : 0\n"
		+ testing_support::baseline_model_summary +
		"\nData Summaries : \n"
		" -number of SNPs = (unknown)\n"
		"\n"
		"Data with missing genotype data threshold and exclusion list applied :\n"
		" " + gen + " : 2\n"
		"\n"
		+ dashes + "\n\n" + "SinglePhenotypeTest\n" + dashes + "\n\n"
		"Analyzing Data :\n"
		" scanning... read chunk [1 of (unknown)]... done.\n"
		" scanning... read chunk [2 of (unknown)]... done.\n"
		" scanning... read chunk [3 of (unknown)]... done.\n"
		" scanning... no more data.\n"
		"\n"
		"finito\n"
	) ;

	std::vector< std::string > const lines = lines_of( read_file( output ) ) ;
	ASSERT_GE( lines.size(), 3u ) ;
	// Ends as the index of the first line that does not start with "#", which holds the column
	// names; the row of variant n is then at header + n.
	std::size_t header = 0 ;
	while( header < lines.size() && lines[ header ].compare( 0, 1, "#" ) == 0 ) {
		++header ;
	}
	ASSERT_LT( header, lines.size() ) ;
	EXPECT_EQ(
		lines[ header ],
		"alternate_ids rsid chromosome position alleleA alleleB index average_maximum_posterior_call info"
		" cohort_1_AA cohort_1_AB cohort_1_BB cohort_1_NULL all_AA all_AB all_BB all_NULL all_total all_maf"
		" missing_data_proportion comment"
	) ;
	// One sample AA, the other AB.
	EXPECT_EQ( lines[ header + 1 ], "SNP1 rs1 NA 1000 A G 1 1 1 1 1 0 0 1 1 0 0 2 0.25 0 NA" ) ;
	// The index column runs on across chunks instead of restarting at each one. The position is
	// 1000 + 249, and all_maf is one G among the four alleles of an AA and an AB sample, 0.25.
	EXPECT_EQ( lines[ header + 250 ], "SNP250 rs250 NA 1249 A G 250 1 1 1 1 0 0 1 1 0 0 2 0.25 0 NA" ) ;
	// One line of column names, 250 variants and one closing line follow the leading comments: 1 +
	// 250 + 1 = 252.
	ASSERT_EQ( lines.size(), header + 252 ) ;
	// Compares just the 26 characters of the fixed beginning, leaving the rest of the line free to
	// vary.
	EXPECT_EQ( lines.back().compare( 0, 26, "# Completed successfully a" ), 0 ) << lines.back() ;
}

TEST_F( ContextFileRun, AnErrorLeavesACompressedFileIntactButIncomplete ) {
	// Cohorts of 1500 and 1200 variants: the first 1200 are analysed, which
	// writes one block of 1000 rows, before the lengths are found to differ.
	std::string const first = dir.write( "a.gen", gen_text( 1500, 2 ) ) ;
	// 1200 is a whole number of chunks of 100, so twelve chunks match and the thirteenth finds
	// nothing in this cohort. That gives "found 0" and variant 1201 in the expected message.
	std::string const second = dir.write( "b.gen", gen_text( 1200, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	std::string const output = dir.path( "out.txt.gz" ) ;
	set_up_summary_run( { first, sample, second, sample }, { "-o", output } ) ;
	EXPECT_EQ( run(), -1 ) ;

	// The local variable hides the method of the same name, even within its own initialiser, so
	// the call needs this->.
	std::string const screen = this->screen() ;
	// The join's message, not a malformed line of a valid file.
	std::string const head =
		" scanning...!! Expected 100 SNPs in chunk for source \"chain:" + second + "\" but found 0.\n"
		"!! Are the two files the same size?\n"
		"\n!! Error: cohort 2 (\"" + second + "\") has no more variants at variant 1201 of the analysis, where cohort 1 (\"" + first + "\") has one:\n" ;
	std::string const tail =
		"!! Use -overlap to analyse only the variants that every cohort has.\n"
		"!! Quitting.\n" ;
	EXPECT_NE( screen.find( head ), std::string::npos ) << screen ;
	// Guards the subtraction below, which is unsigned and would wrap round if the screen text were
	// shorter than the tail.
	ASSERT_GE( screen.size(), tail.size() ) ;
	EXPECT_EQ( screen.substr( screen.size() - tail.size() ), tail ) ;
	EXPECT_EQ( log(), screen ) ;

	std::string text ;
	// The gzip stream has to be properly ended even though the run failed; a truncated one would
	// throw here and stop the test.
	ASSERT_NO_THROW( text = read_gzip_file( output ) ) ;
	std::vector< std::string > const lines = lines_of( text ) ;
	std::size_t rows = 0 ;
	for( auto const& line: lines ) {
		// The comparison adds 1 for a variant row and 0 for comments and column names.
		rows += line.compare( 0, 3, "SNP" ) == 0 ;
		EXPECT_EQ( line.find( "Completed" ), std::string::npos ) ;
	}
	// The other 200 analysed variants did not fill a second block and must not appear.
	EXPECT_EQ( rows, 1000u ) ;
}

TEST_F( ContextFileRun, DataErrorsOfTheSetUpAreReported ) {
	std::string const gen = dir.write( "a.gen", gen_text( 3, 2 ) ) ;
	std::string const malformed = dir.write( "m.gen", "SNP1 rs1 1000 A G 1 0 0 0 1 0\nSNP2 rs2 1001 A G 1 0 0\n" ) ;
	std::string const duplicated = dir.write( "d.sample", "ID_1 ID_2 missing\n0 0 0\ns0 s0 0\ns0 s1 0\n" ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	std::string const missing = dir.path( "missing.sample" ) ;
	struct Case { std::string gen ; std::string sample ; std::string text ; } const cases[] = {
		{ gen, duplicated, "\n!! Error: (ruzerev::DuplicateIndividualError) A duplicate sample occurs on line 4 of the file \"" + duplicated + "\".\n"
			"   Samples must have unique IDs. The identifier \"s0\" in column 1 (\"ID_1\") is on line 3 and again on line 4."
			" Only column 1 must be unique (repeated values of column 2, \"ID_2\", are allowed). Where column 1 holds 0 for every sample,"
			" as plink2 writes it for samples without a family identifier, the usual fix is to copy column 2 into column 1."
			" Where column 1 holds a family identifier that several samples share (the FID, as plink2 and plink 1.9 write it),"
			" or column 2 repeats too, make column 1 unique by joining column 2 to it with \"_\" (FID_IID, the name plink2 and"
			" plink 1.9 give each sample in the VCF and BGEN files they write), which keeps every line in its place: run"
			" awk '{ sub( /\\r$/, \"\" ) } /^#/ || ++n <= 2 { print ; next } { $1 = $1 \"_\" $2 ; print }' '" + duplicated + "' > '" + dir.path( "d_joined.sample" )
			+ "' and give \"" + dir.path( "d_joined.sample" ) + "\" as the sample file.\n!! Quitting.\n" },
		{ gen, missing, "!! Error detected in source \"" + missing + "\": there is no such file.\n!! Quitting.\n" },
		{ malformed, sample, "\n!! Error: (ruzerev::MalformedInputError): Source \"" + malformed + "\" is malformed on line 2" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.text ) ;
		// A new fixture for each case keeps the messages of earlier cases out of the screen text
		// being searched. The input files stay in the outer test's directory, whose paths the
		// expected texts contain.
		FileRun fixture ;
		fixture.set_up_summary_run( { c.gen, c.sample }, { "-o", dir.path( "out.txt" ) } ) ;
		EXPECT_EQ( fixture.run(), -1 ) ;
		EXPECT_NE( fixture.screen().find( c.text ), std::string::npos ) << fixture.screen() ;
		EXPECT_EQ( fixture.screen().find( "finito" ), std::string::npos ) ;
	}
}

TEST_F( ContextFileRun, NoDataIsDeclinedAndTheEmptyResultsCompleted ) {
	std::string const output = dir.path( "out.txt" ) ;
	process( { "-data", "x", "y", "-o", output } ) ;
	// Having nothing to analyse counts as a completed run: it returns 0 despite the message, and
	// so the results file still gets its closing line.
	EXPECT_EQ( run(), 0 ) ;
	EXPECT_EQ( screen(), "\nERROR : You must specify some data files\n" ) ;
	EXPECT_NE( read_file( output ).find( "# Completed successfully at" ), std::string::npos ) ;
}
