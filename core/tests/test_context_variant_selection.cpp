// Variant selection in the analysis: the -exclude_snps lists, the -range
// values, the test built from them and -snpid, and the wrapping of every
// cohort's genotype source in a filter of that test, restricted with
// -overlap to the positions all cohorts share.

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace context_testing ;

// Runs the analysis on small made-up cohorts whose genotype values encode their own origin, so the
// numbers read back show which variant, cohort and sample a row belongs to. gen_file writes that
// code, origin decodes it and read_line spells the text expected. VariantRun joins them: set_up
// writes the files and settings and must come first; a test then builds a context and calls
// variants_read, or calls run() and compares what was printed. Other tests reach single steps
// through Access. Where cases need different command lines, a fresh VariantRun is made for each,
// so files, parameters and output do not mix.
typedef core::ContextTestAccess Access ;

namespace {
	// A variant of a cohort's GEN file.
	struct Variant {
		// Kept as text, since the spelling matters: the tests set 01, 1 and chr1 style names
		// against each other and expect messages to repeat a name as its file has it.
		std::string chromosome ;
		unsigned int position ;
		std::string rsid ;
		// Comes last here but before the rsid in the GEN line, so the braces { "01", 1000, "rs1",
		// "SNP1" } are written out as "01 SNP1 rs1 1000".
		std::string snpid ;
	} ;

	// Must stay at 10 or below: origin takes the sample from the last decimal digit of 10c + k, so
	// an eleventh sample would be read as sample 0 of the next cohort.
	std::size_t const samples_per_cohort = 3 ;

	// A GEN file with a chromosome column. Sample k of cohort c has, at the
	// variant at position p, the probabilities (p / 100000, (10c + k) / 1000,
	// the rest), so a genotype row tells which variant, cohort and sample it
	// came from.
	std::string gen_file( std::size_t cohort, std::vector< Variant > const& variants ) {
		std::ostringstream out ;
		for( Variant const& v: variants ) {
			out << v.chromosome << " " << v.snpid << " " << v.rsid << " " << v.position << " A G" ;
			for( std::size_t k = 0; k < samples_per_cohort; ++k ) {
				// Position 3000 in cohort 1 for sample 2 gives 0.03 and 0.012, leaving 0.958 for
				// the third probability. The positions used here are small enough for the first
				// two to sum to less than 1 and to survive the stream's default six significant
				// digits.
				double const aa = v.position / 100000.0, ab = double( 10 * cohort + k ) / 1000.0 ;
				out << " " << aa << " " << ab << " " << 1.0 - aa - ab ;
			}
			out << "\n" ;
		}
		return out.str() ;
	}

	std::string sample_file( std::size_t cohort ) {
		// The two header lines of the sample format: column names, then column types. The sample
		// rows follow in the order of the genotype triples in gen_file.
		std::string result = "ID_1 ID_2 missing\n0 0 0\n" ;
		for( std::size_t k = 0; k < samples_per_cohort; ++k ) {
			// The cohort is counted from 1 and the sample from 0, so "c1s1" is the middle sample
			// of the first cohort. In the genotype code both are counted from 0.
			std::string const id = "c" + std::to_string( cohort + 1 ) + "s" + std::to_string( k ) ;
			result += id + " " + id + " 0\n" ;
		}
		return result ;
	}

	// What a genotype row says of its origin: "position/cohort/sample".
	std::string origin( core::PerSnpData::GenotypeMatrix const& genotypes, Eigen::Index row ) {
		// Rounding rather than truncating matters: 0.03 * 100000 may come out just under 3000 in
		// floating point, and a cast would then name position 2999. A row holding 0.03 and 0.012
		// gives "3000/1/2".
		long const position = std::lround( genotypes( row, 0 ) * 100000 ) ;
		long const code = std::lround( genotypes( row, 1 ) * 1000 ) ;
		return std::to_string( position ) + "/" + std::to_string( code / 10 ) + "/" + std::to_string( code % 10 ) ;
	}

	// Not itself a gtest fixture, so that a test can create one inside a loop, with its own
	// directory and settings for that case.
	struct VariantRun: public Settings {
		TempDir dir ;

		// Writes the cohorts' files and processes the command line as the
		// entry point does.
		void set_up( std::vector< std::vector< Variant > > const& cohorts, std::vector< std::string > const& arguments ) {
			// One pair of GEN text and sample text per cohort, in command-line order. The index c
			// is also what gen_file encodes, so the cohort number in a genotype row equals the
			// cohort's place in params().data.
			std::vector< std::pair< std::string, std::string > > files ;
			for( std::size_t c = 0; c < cohorts.size(); ++c ) {
				files.emplace_back( gen_file( c, cohorts[c] ), sample_file( c ) ) ;
			}
			set_up_summary_run( write_cohort_files( dir, files ), arguments ) ;
		}

		// Writes into this object's directory and returns the path to use as an argument. Writing
		// to a name that set_up already used replaces that cohort's file.
		std::string file( std::string const& name, std::string const& content ) {
			return dir.write( name, content ) ;
		}

		// Sets the analysis up and reads every chunk. For each variant read,
		// one line: the first cohort's rsid, then for each cohort the origins
		// of its genotype rows.
		std::vector< std::string > variants_read( core::context& context ) {
			// EXPECT and not ASSERT, because gtest's fatal assertions can only be used in
			// functions returning void.
			EXPECT_TRUE( Access::set_up_analysis( context ) ) ;
			context.set_storage() ;
			std::vector< std::string > result ;
			// The loop ends at the first count that is not positive. Records are indexed from 0
			// again for each chunk, so their content is turned into text before the next
			// read_chunk.
			for( int count; ( count = context.read_chunk() ) > 0; ) {
				for( int k = 0; k < count; ++k ) {
					core::PerSnpData const& record = Access::records( context )[ std::size_t( k ) ] ;
					// Only one identifier goes into the line even when the cohorts disagree: at
					// 01:3000 it is rs3, and the second cohort's rs3b shows only through its
					// genotype origins.
					std::string line( record.snp.get_primary_id() ) ;
					for( auto const& genotypes: record.genotype_probabilities ) {
						line += " " ;
						for( Eigen::Index row = 0; row < genotypes.rows(); ++row ) {
							line += ( row ? "," : "" ) + origin( genotypes, row ) ;
						}
					}
					result.push_back( line ) ;
				}
			}
			return result ;
		}
	} ;

	// Gives the tests VariantRun's helpers as their own members. Tests that make a local
	// VariantRun use this outer one just for files that must outlast the loop, or not at all.
	struct VariantSelection: public ::testing::Test, public VariantRun {} ;

	// The line variants_read gives for a variant read from the cohorts at
	// these positions.
	std::string read_line( std::string const& rsid, std::vector< unsigned int > const& positions ) {
		std::string result = rsid ;
		for( std::size_t c = 0; c < positions.size(); ++c ) {
			result += " " ;
			for( std::size_t k = 0; k < samples_per_cohort; ++k ) {
				result += ( k ? "," : "" ) + std::to_string( positions[c] ) + "/" + std::to_string( c ) + "/" + std::to_string( k ) ;
			}
		}
		return result ;
	}

	// Two cohorts with some positions in common. At 01:3000 they hold
	// different variants; on chromosome 02 both hold rs5.
	std::vector< Variant > const first_cohort = {
		{ "01", 1000, "rs1", "SNP1" },
		{ "01", 2000, "rs2", "SNP2" },
		{ "01", 3000, "rs3", "SNP3" },
		{ "01", 4000, "rs4", "SNP4" },
		{ "02", 1000, "rs5", "SNP5" },
	} ;
	// Shares 01:2000, 01:3000 and 02:1000 with first_cohort. That leaves two variants on either
	// side without a partner: rs1 and rs4 there, rs25 and rs6 here. The counts in the overlap
	// tests follow from this.
	std::vector< Variant > const second_cohort = {
		{ "01", 2000, "rs2", "SNP2" },
		{ "01", 2500, "rs25", "SNP25" },
		{ "01", 3000, "rs3b", "SNP3b" },
		{ "02", 1000, "rs5", "SNP5" },
		{ "02", 2000, "rs6", "SNP6" },
	} ;

	// Counts the genotype blocks its source is asked to decode.
	class DecodeCountingSource: public ruzerev::SNPDataSource {
	public:
		// Takes ownership of the wrapped source but only borrows the counter, which must outlive
		// this object.
		DecodeCountingSource( ruzerev::SNPDataSource::UniquePtr source, std::size_t* decoded ):
			m_source( std::move( source ) ), m_decoded( decoded )
		{}
		Metadata get_metadata() const override { return m_source->get_metadata() ; }
		operator bool() const override { return bool( *m_source ) ; }
		unsigned int number_of_samples() const override { return m_source->number_of_samples() ; }
		OptionalSnpCount total_number_of_snps() const override { return m_source->total_number_of_snps() ; }
		std::string get_source_spec() const override { return "counting" ; }
	private:
		void get_snp_identifying_data_impl( ruzerev::VariantIdentifyingData* out ) override { m_source->get_snp_identifying_data( out ) ; }
		ruzerev::VariantDataReader::UniquePtr read_variant_data_impl() override {
			// Counts requests for a reader, whether or not the caller then takes values from it. A
			// filter that asked for the data of a variant it skips would therefore show up in the
			// count.
			++*m_decoded ;
			return m_source->read_variant_data() ;
		}
		// Passed on without counting: this is the path by which a filter is expected to step over
		// a variant it rejects.
		void ignore_snp_probability_data_impl() override { m_source->ignore_snp_probability_data() ; }
		void reset_to_start_impl() override { m_source->reset_to_start() ; }

		ruzerev::SNPDataSource::UniquePtr m_source ;
		std::size_t* m_decoded ;
	} ;
}

TEST_F( VariantSelection, ExclusionListsAreReadAsWordsCountingRepeats ) {
	// Three words but two distinct identifiers. The count printed is that of words, so 3 is
	// expected below although the set gains only rs1 and rs2.
	std::string const first = file( "first.txt", "rs1 rs2\nrs2\n" ) ;
	// Covers leading tabs and spaces, a carriage return before the newline, an empty line and a
	// last word with no newline after it. Had the carriage return stayed on SNP7, the comparison
	// of the set would fail.
	std::string const second = file( "second.txt", "\t SNP7\r\n\n  rs1" ) ;
	set_up( { first_cohort }, {} ) ;
	core::context context( params() ) ;
	// One set is passed to all three calls, so the lists add up: rs1 is in both files and appears
	// once in the result.
	std::set< std::string > excluded ;
	// The name NULL stands for no list. It adds nothing to the set and prints nothing, which is
	// why the expected output holds just two blocks.
	for( std::string const& name: { first, std::string( "NULL" ), second } ) {
		Access::read_snp_exclusion_list( context, name, &excluded ) ;
	}
	EXPECT_EQ( excluded, ( std::set< std::string >{ "SNP7", "rs1", "rs2" } ) ) ;
	std::string const expected =
		"\nreading snps exclusion list \n -" + first + "[3 snp ID's read in]\n"
		"\nreading snps exclusion list \n -" + second + "[2 snp ID's read in]\n" ;
	// Compared in full and not searched, so that an extra line for the NULL entry would be
	// noticed.
	EXPECT_EQ( screen(), expected ) ;
	EXPECT_EQ( log(), expected ) ;
}

TEST_F( VariantSelection, TheAnalysisExcludesTheUnionOfItsLists ) {
	std::string const first = file( "first.txt", "rs1 SNP2" ) ;
	std::string const second = file( "second.txt", "rs4\n" ) ;
	set_up( { first_cohort }, { "-exclude_snps", first } ) ;
	// Replaces the single list given on the command line with several, including the NULL entry,
	// before the context is built from the parameters.
	params().exclude_snps = { first, "NULL", second } ;
	core::context context( params() ) ;
	// rs1 and rs4 go by rsid and rs2 by its SNPID, SNP2, which leaves rs3 and rs5 of the five.
	EXPECT_EQ(
		variants_read( context ),
		( std::vector< std::string >{ read_line( "rs3", { 3000 } ), read_line( "rs5", { 1000 } ) } )
	) ;
	EXPECT_EQ( Access::excluded_snp_ids( context ), ( std::set< std::string >{ "SNP2", "rs1", "rs4" } ) ) ;
	EXPECT_NE( screen().find( "- NOT( SNPID or RSID in { SNP2, rs1, rs4 } )\n\n" ), std::string::npos ) << screen() ;
}

TEST_F( VariantSelection, AListThatCannotBeReadEndsTheRun ) {
	// Only the path is made, no file. The directory below is the other kind of failure: it can be
	// opened, but reading from it fails.
	std::string const absent = dir.path( "absent.txt" ) ;
	std::string const directory = dir.path( "directory" ) ;
	std::filesystem::create_directory( directory ) ;
	// A list that cannot be opened is refused before its progress line is
	// begun, so that the refusal starts a line of its own.
	struct Case { std::string list ; std::string after_heading ; } const cases[] = {
		{ absent, "!! Error detected in source \"" + absent + "\": there is no such file.\n!! Quitting.\n" },
		{ directory, " -" + directory + "[\n!! Error: (ruzerev::MalformedInputError): Source \"" + directory
			+ "\" is malformed on line 1: The SNP list could not be read to the end of the file.\n!! Quitting.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.list ) ;
		VariantRun fixture ;
		fixture.set_up( { first_cohort }, { "-o", dir.path( "out.csv" ), "-exclude_snps", c.list } ) ;
		// A run that ends with an error returns -1. The next check compares the whole screen, so
		// it also shows that the run stopped before it began to inspect the data.
		EXPECT_EQ( fixture.run(), -1 ) ;
		EXPECT_EQ( fixture.screen(), "\nreading snps exclusion list \n" + c.after_heading ) ;
	}
}

TEST_F( VariantSelection, TheTestCombinesExclusionsIdentifiersAndRanges ) {
	// The allele of rs8 happens to be the text rs1.
	std::vector< ruzerev::VariantIdentifyingData > variants = {
		ruzerev::VariantIdentifyingData( "SNP5", "rs5", ruzerev::GenomePosition( "1:150" ), "A", "G" ),
		ruzerev::VariantIdentifyingData( "SNP6", "rs6", ruzerev::GenomePosition( "1:250" ), "A", "G" ),
		ruzerev::VariantIdentifyingData( "SNP7", "rs7", ruzerev::GenomePosition( "2:150" ), "A", "G" ),
		ruzerev::VariantIdentifyingData( "SNP8", "rs8", ruzerev::GenomePosition( "1:120" ), "rs1", "G" ),
	} ;
	// Eleven identifiers, rs10 to rs20, none of which belongs to a variant above. The display then
	// gives the size of the set instead of its members, and all four variants still pass.
	std::set< std::string > eleven ;
	for( int i = 10; i <= 20; ++i ) {
		eleven.insert( "rs" + std::to_string( i ) ) ;
	}
	// The kinds of condition are joined by AND, while several ranges are alternatives joined by
	// OR. An identifier both selected and excluded stays excluded, as with rs8 in the longest
	// case. Sets and ranges display in sorted order, so "2:100-200 1:100-200" is expected with
	// chromosome 1 first. With no condition at all the test displays as "true" and passes
	// everything.
	struct Case {
		std::set< std::string > snp_ids, excluded ;
		std::string ranges, display, passing ;
	} const cases[] = {
		{ {}, {}, "", "true", "rs5 rs6 rs7 rs8" },
		// The SNPID counts as an identifier; an allele does not.
		{ {}, { "SNP6", "rs1" }, "", "NOT( SNPID or RSID in { SNP6, rs1 } )", "rs5 rs7 rs8" },
		{ { "rs5" }, {}, "1:100-200", "SNPID or RSID in { rs5 } AND position in 1:100-200", "rs5" },
		{ { "rs6" }, {}, "1:100-200", "SNPID or RSID in { rs6 } AND position in 1:100-200", "" },
		{ {}, {}, "2:100-200 1:100-200", "position in 1:100-200 OR position in 2:100-200", "rs5 rs7 rs8" },
		// Without a chromosome a range covers every chromosome.
		{ {}, {}, "100-200", "position in 100-200", "rs5 rs7 rs8" },
		{ { "rs5", "SNP7", "rs8" }, { "rs8" }, "100-200",
			"NOT( SNPID or RSID in { rs8 } ) AND SNPID or RSID in { SNP7, rs5, rs8 } AND position in 100-200", "rs5 rs7" },
		{ {}, eleven, "", "NOT( SNPID or RSID in { set of 11 } )", "rs5 rs6 rs7 rs8" },
	} ;
	// The variants tested are those built by hand above; this cohort only serves to give the
	// context a complete set of parameters.
	set_up( { first_cohort }, {} ) ;
	core::context context( params() ) ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.display ) ;
		auto const test = Access::get_SNP_filter( context, c.snp_ids, c.excluded, core::parameters::parse_position_ranges( c.ranges, params().ostream_tee ) ) ;
		EXPECT_EQ( test->display(), c.display ) ;
		// The rsids that pass, joined by spaces in the order of variants. An empty string is the
		// expected result where nothing passes, as for rs6 at position 250 with the range 100-200.
		std::string passing ;
		for( auto const& variant: variants ) {
			if( ( *test )( variant ) ) {
				passing += ( passing.empty() ? "" : " " ) + std::string( variant.get_primary_id() ) ;
			}
		}
		EXPECT_EQ( passing, c.passing ) ;
	}
}

TEST_F( VariantSelection, EveryCohortReadsTheSelectedVariantsInStep ) {
	// Written to the outer object's directory, so the path stays valid while the loop's own
	// VariantRun objects come and go.
	std::string const list = file( "list.txt", "rs2\n" ) ;
	// The two numbers on the "(in overlap set)" line count what passes a cohort's own test, before
	// the overlap is taken. With -range 01:2500- they are 2 and 2: rs3 and rs4 against rs25 and
	// rs3b. Only 01:3000 is common, so one variant is kept and two are left out. The small -chunk
	// values make the reading span several chunks, which must not change what is read.
	struct Case {
		std::vector< std::string > arguments ;
		// What is printed about the filter.
		std::string filter_lines ;
		// Per variant read: the first cohort's rsid, and each cohort's position.
		std::vector< std::string > read ;
	} const cases[] = {
		{ { "-overlap" },
			"Filtering SNPs based on filter:\n- true\n\n\n        (in overlap set):  5           5         \n"
			"-overlap leaves out 4 variants at a chromosome and position that not every cohort has:"
			" 2 of cohort 1 (rs1 [SNP1] at 01:1000, alleles A/G; rs4 [SNP4] at 01:4000, alleles A/G),"
			" 2 of cohort 2 (rs25 [SNP25] at 01:2500, alleles A/G; rs6 [SNP6] at 02:2000, alleles A/G).\n"
			"-overlap keeps 3 variants, at a chromosome and position that every cohort has, with the same alleles.\n",
			{ read_line( "rs2", { 2000, 2000 } ), read_line( "rs3", { 3000, 3000 } ), read_line( "rs5", { 1000, 1000 } ) } },
		// Each cohort's own test applies before the overlap is found.
		{ { "-overlap", "-range", "01:2500-" },
			"Filtering SNPs based on filter:\n- position in 01:2500-\n\n\n        (in overlap set):  2           2         \n"
			"-overlap leaves out 2 variants at a chromosome and position that not every cohort has:"
			" 1 of cohort 1 (rs4 [SNP4] at 01:4000, alleles A/G), 1 of cohort 2 (rs25 [SNP25] at 01:2500, alleles A/G).\n"
			"-overlap keeps 1 variant, at a chromosome and position that every cohort has, with the same alleles.\n",
			{ read_line( "rs3", { 3000, 3000 } ) } },
		{ { "-overlap", "-exclude_snps", list },
			"Filtering SNPs based on filter:\n- NOT( SNPID or RSID in { rs2 } )\n\n\n        (in overlap set):  4           4         \n"
			"-overlap leaves out 4 variants at a chromosome and position that not every cohort has:"
			" 2 of cohort 1 (rs1 [SNP1] at 01:1000, alleles A/G; rs4 [SNP4] at 01:4000, alleles A/G),"
			" 2 of cohort 2 (rs25 [SNP25] at 01:2500, alleles A/G; rs6 [SNP6] at 02:2000, alleles A/G).\n"
			"-overlap keeps 2 variants, at a chromosome and position that every cohort has, with the same alleles.\n",
			{ read_line( "rs3", { 3000, 3000 } ), read_line( "rs5", { 1000, 1000 } ) } },
		{ { "-overlap", "-snpid", "rs2", "rs25", "rs4", "SNP5", "-chunk", "1" },
			"Filtering SNPs based on filter:\n- SNPID or RSID in { SNP5, rs2, rs25, rs4 }\n\n\n        (in overlap set):  3           3         \n"
			"-overlap leaves out 2 variants at a chromosome and position that not every cohort has:"
			" 1 of cohort 1 (rs4 [SNP4] at 01:4000, alleles A/G), 1 of cohort 2 (rs25 [SNP25] at 01:2500, alleles A/G).\n"
			"-overlap keeps 2 variants, at a chromosome and position that every cohort has, with the same alleles.\n",
			{ read_line( "rs2", { 2000, 2000 } ), read_line( "rs5", { 1000, 1000 } ) } },
		// Without -overlap each cohort simply reads what passes its test.
		{ { "-range", "02:-", "01:2000-2000", "-chunk", "2" },
			"Filtering SNPs based on filter:\n- position in 01:2000-2000 OR position in 02:-\n\n",
			{ read_line( "rs2", { 2000, 2000 } ), read_line( "rs5", { 1000, 1000 } ) } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		VariantRun fixture ;
		std::vector< std::string > arguments = c.arguments ;
		// Without -overlap nothing trims the cohorts to common positions, so they must match by
		// themselves. The whole second cohort would also keep rs6, which 02:- covers, giving three
		// variants against two.
		if( arguments[0] == "-range" ) {
			// Both cohorts keep two variants: the first cohort's two at the end.
			fixture.set_up( { first_cohort, { second_cohort[0], second_cohort[3] } }, arguments ) ;
		} else {
			fixture.set_up( { first_cohort, second_cohort }, arguments ) ;
		}
		core::context context( fixture.params() ) ;
		EXPECT_EQ( fixture.variants_read( context ), c.read ) ;
		std::string const screen = fixture.screen() ;
		// Searched together with the heading before and the summary after it, so that filter_lines
		// has to be everything printed in between.
		EXPECT_NE( screen.find( "\nInspecting data (this may take some time)...\n" + c.filter_lines + "Sample and exclusions summary :\n" ), std::string::npos )
			<< screen ;
		for( auto const& source: Access::genotype_sources( context ) ) {
			// A result of 0 means the text is a prefix: the filter is the outermost layer of the
			// source, in every cohort.
			EXPECT_EQ( source->get_source_spec().find( "snp-id-data-filtered:" ), 0u ) ;
		}
	}
}

TEST_F( VariantSelection, OverlapComparesPositionsAcrossThreeCohortsAndKeepsAllOfOne ) {
	// Chosen so that sharing with one other cohort is not enough: 01:1000 is in cohorts 1 and 3,
	// 01:2000 in 1 and 2. Only 01:3000 and 02:1000 are in all three.
	std::vector< Variant > const third_cohort = {
		{ "01", 1000, "rs1", "SNP1" },
		{ "01", 3000, "rs3c", "SNP3c" },
		{ "02", 1000, "rs5", "SNP5" },
	} ;
	{
		VariantRun fixture ;
		fixture.set_up( { first_cohort, second_cohort, third_cohort }, { "-overlap" } ) ;
		core::context context( fixture.params() ) ;
		EXPECT_EQ(
			fixture.variants_read( context ),
			( std::vector< std::string >{ read_line( "rs3", { 3000, 3000, 3000 } ), read_line( "rs5", { 1000, 1000, 1000 } ) } )
		) ;
		EXPECT_NE( fixture.screen().find( "\n        (in overlap set):  5           5           3         \n" ), std::string::npos ) ;
	}
	{
		// With a single cohort every position is trivially shared, so -overlap must keep all five
		// variants.
		VariantRun fixture ;
		fixture.set_up( { second_cohort }, { "-overlap" } ) ;
		core::context context( fixture.params() ) ;
		EXPECT_EQ( fixture.variants_read( context ).size(), second_cohort.size() ) ;
	}
}

TEST_F( VariantSelection, OverlapTakesTheOrderOfContigsFromCohort1 ) {
	// Cohort 1 lists its contigs in no fixed rule's order (X first, 10
	// before 2, hs37d5 before NC_007605 as plink2 --sort-vars has them).
	// Cohort 2 spells them its own way, lacks one, and lists first and in
	// the middle contigs cohort 1 lacks; cohort 3 lists those two the other
	// way round, which does not matter: no variant of theirs can be in every
	// cohort.
	std::vector< Variant > const first = {
		{ "X", 100, "rsX", "SX" }, { "10", 50, "rs10", "S10" }, { "10", 60, "rs10b", "S10b" }, { "2", 70, "rs2", "S2" },
		{ "GL000192.1", 5, "rsGL", "SGL" }, { "hs37d5", 1, "rsHs", "SHs" }, { "NC_007605", 1, "rsNC", "SNC" },
	} ;
	// The spellings chrX, chr10 and 02 must match X, 10 and 2 in cohort 1, while the unplaced
	// contigs match by their full names.
	std::vector< Variant > const second = {
		{ "KI270706.1", 3, "rsKI", "SKI" }, { "chrX", 100, "rsX", "SX" }, { "chr10", 60, "rs10b", "S10b" }, { "JH584295.1", 1, "rsJH", "SJH" },
		{ "02", 70, "rs2", "S2" }, { "hs37d5", 1, "rsHs", "SHs" }, { "NC_007605", 1, "rsNC", "SNC" },
	} ;
	std::vector< Variant > const third = {
		{ "JH584295.1", 1, "rsJH", "SJH" }, { "23", 100, "rsX", "SX" }, { "10", 60, "rs10b", "S10b" }, { "2", 70, "rs2", "S2" },
		{ "KI270706.1", 3, "rsKI", "SKI" }, { "hs37d5", 1, "rsHs", "SHs" }, { "NC_007605", 1, "rsNC", "SNC" },
	} ;
	VariantRun fixture ;
	fixture.set_up( { first, second, third }, { "-overlap" } ) ;
	core::context context( fixture.params() ) ;
	// The result follows cohort 1's order, X, 10, 2, hs37d5, NC_007605, which is neither numeric
	// nor alphabetical. A comparison by sorted name would lose step between the files.
	EXPECT_EQ(
		fixture.variants_read( context ),
		( std::vector< std::string >{
			read_line( "rsX", { 100, 100, 100 } ), read_line( "rs10b", { 60, 60, 60 } ), read_line( "rs2", { 70, 70, 70 } ),
			read_line( "rsHs", { 1, 1, 1 } ), read_line( "rsNC", { 1, 1, 1 } )
		} )
	) << fixture.screen() ;
	// The variants left out are listed in each cohort's own file order, so KI270706.1 comes first
	// for cohort 2 and last for cohort 3. Both contigs are in two cohorts but not in cohort 1, and
	// count once for each file that has them.
	EXPECT_NE( fixture.screen().find(
		"-overlap leaves out 6 variants at a chromosome and position that not every cohort has:"
		" 2 of cohort 1 (rs10 [S10] at 10:50, alleles A/G; rsGL [SGL] at GL000192.1:5, alleles A/G),"
		" 2 of cohort 2 (rsKI [SKI] at KI270706.1:3, alleles A/G; rsJH [SJH] at JH584295.1:1, alleles A/G),"
		" 2 of cohort 3 (rsJH [SJH] at JH584295.1:1, alleles A/G; rsKI [SKI] at KI270706.1:3, alleles A/G).\n"
	), std::string::npos ) << fixture.screen() ;
}

TEST_F( VariantSelection, OverlapNeedsStrictlyIncreasingPositions ) {
	// A second variant at 01:3000, then a step back to 01:2500.
	std::vector< Variant > const repeated = {
		{ "01", 2000, "rs2", "SNP2" },
		{ "01", 3000, "rs3", "SNP3" },
		{ "01", 3000, "rs3x", "SNP3x" },
		{ "02", 1000, "rs5", "SNP5" },
	} ;
	// Each pair of neighbours looks harmless by position alone, 1000 then 2500; the fault is the
	// return to 01 after 02.
	std::vector< Variant > const backwards = {
		{ "01", 2000, "rs2", "SNP2" },
		{ "02", 1000, "rs5", "SNP5" },
		{ "01", 2500, "rs25", "SNP25" },
	} ;
	// 03 and 03b are absent from cohort 1 and so have no place in its order. The conflict is
	// therefore reported between rs5 on 02 and rs2 on 1, although rs3b0 stands between them in the
	// file.
	std::vector< Variant > const swapped = {
		{ "03", 10, "rs30", "SNP30" },
		{ "02", 1000, "rs5", "SNP5" },
		{ "03b", 10, "rs3b0", "SNP3b0" },
		{ "1", 2000, "rs2", "SNP2" },
	} ;
	// Two variants at one place are named, with what to do.
	std::string const at_one_position =
		"   Cohort 2 has 2 variants at 01:3000: rs3 [SNP3] at 01:3000, alleles A/G; rs3x [SNP3x] at 01:3000, alleles A/G.\n"
		"   -overlap needs one variant per position: keep one of them (for example exclude the others with -exclude_snps),"
		" or join the records of a multi-allelic site into one before the run.\n" ;
	// The short form, which ends the final error line; at_one_position is the longer explanation
	// printed before it.
	std::string const one_per_position = "; it has 2 variants at 01:3000, and -overlap needs one variant per position" ;
	// An empty problem marks a case that must succeed. Otherwise problem is the pair of variants
	// named, more is the explanation after the advice to exclude SNPs, and detail is what the last
	// error line adds. FILE1 and FILE2 in more stand for paths that are not known until the files
	// are written.
	struct Case {
		std::vector< Variant > second ;
		std::vector< std::string > arguments ;
		std::string problem ;
		std::string more ;
		std::string detail ;
	} const cases[] = {
		{ repeated, { "-overlap" }, "   - rs3 [SNP3] 01 3000 A G...\n   - rs3x [SNP3x] 01 3000 A G...\n", at_one_position, one_per_position },
		// The chromosomes are out of order, not the positions: said so. A
		// cohort that returns to a chromosome it left is out of its own order.
		{ backwards, { "-overlap" }, "   - rs5 [SNP5] 02 1000 A G...\n   - rs25 [SNP25] 01 2500 A G...\n",
			"   These are on chromosomes \"02\" then \"01\": it is the order of the two chromosomes that is wrong, not that of the positions."
			" -overlap takes the chromosomes in the order in which cohort 1 lists them, so each file must list the variants of one"
			" chromosome together, but cohort 2 (\"FILE2\") lists \"01\", then \"02\", then \"01\" again (its chromosomes in order: 01, 02, 01).\n"
			"   Please list the variants of each chromosome together (for example sort the file with bcftools sort),"
			" or leave the variants of one of them out.\n",
			"; the chromosomes \"02\" and \"01\" are out of order (it lists \"01\" before \"02\" and returns to \"01\"), not the positions" },
		// A cohort in its own order that lists two chromosomes the other way
		// round from cohort 1: the cohorts disagree. A chromosome cohort 1
		// lacks (03) may stand anywhere.
		{ swapped, { "-overlap" }, "   - rs5 [SNP5] 02 1000 A G...\n   - rs2 [SNP2] 1 2000 A G...\n",
			"   These are on chromosomes \"02\" then \"1\": it is the order of the two chromosomes that is wrong, not that of the positions."
			" -overlap takes the chromosomes in the order in which cohort 1 lists them, and the cohorts disagree: cohort 1 (\"FILE1\")"
			" lists \"01\" before \"02\" (its chromosomes in order: 01, 02), cohort 2 (\"FILE2\") lists \"02\" before \"1\""
			" (its chromosomes in order: 03, 02, 03b, 1).\n"
			"   Please list the chromosomes in one order in every cohort (that of cohort 1), or leave the variants of one of them out.\n",
			"; the chromosomes \"02\" and \"1\" are out of order (cohort 1 lists \"01\" first), not the positions" },
		{ swapped, { "-overlap", "-range", "01:-" }, "", "", "" },
		// Only the variants that pass the test need to be in order.
		{ repeated, { "-overlap", "-exclude_snps", "list.txt" }, "", "", "" },
		{ backwards, { "-overlap", "-range", "01:-" }, "", "", "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.problem ) ;
		VariantRun fixture ;
		std::vector< std::string > arguments = { "-o", fixture.dir.path( "out.csv" ) } ;
		for( std::string const& argument: c.arguments ) {
			// Here "list.txt" is a marker: the file is made in this case's own directory and its
			// path takes the marker's place. Leaving out rs3x removes the second variant at
			// 01:3000, so the order is strict again.
			arguments.push_back( argument == "list.txt" ? fixture.file( "list.txt", "rs3x" ) : argument ) ;
		}
		fixture.set_up( { first_cohort, c.second }, arguments ) ;
		// In these cases the test removes what was out of order. For the swapped cohort, -range
		// 01:- leaves just rs2 on chromosome 1, which is also in cohort 1, so the run has a
		// variant to analyse.
		if( c.problem.empty() ) {
			EXPECT_EQ( fixture.run(), 0 ) << fixture.screen() ;
			continue ;
		}
		EXPECT_EQ( fixture.run(), -1 ) ;
		// A copy, since the cases are constant. One replacement per placeholder is enough, because
		// none occurs twice in a case's text.
		std::string more = c.more ;
		for( std::size_t cohort = 0; cohort < 2; ++cohort ) {
			std::string const placeholder = "FILE" + std::to_string( cohort + 1 ) ;
			std::size_t const at = more.find( placeholder ) ;
			if( at != std::string::npos ) {
				more.replace( at, placeholder.size(), fixture.params().data[ cohort ] ) ;
			}
		}
		std::string const ending =
			"!! Error - you are using the overlap feature, but the SNPs in cohort 2 are not in strictly increasing order of position.\n"
			"   The first problem occurs at SNPs\n"
			+ c.problem +
			"   Please remove or exclude SNPs as appropriate.\n"
			+ more +
			"!! Error detected in source \"" + fixture.params().data[1] + "\": its variants are not in strictly increasing order of position, which -overlap needs"
			+ c.detail + ".\n"
			"!! Quitting.\n" ;
		std::string const screen = fixture.screen() ;
		// Guards the subtraction below: the sizes are unsigned, so a screen shorter than the
		// expected ending would wrap round to a huge offset and substr would throw instead of
		// reporting a failure.
		ASSERT_GE( screen.size(), ending.size() ) ;
		EXPECT_EQ( screen.substr( screen.size() - ending.size() ), ending ) ;
	}
}

TEST_F( VariantSelection, ASelectionThatLeavesNothingEndsTheRunNamingTheStepThatDid ) {
	// The second cohort's variants on other chromosomes, and at positions
	// the first cohort does not have.
	std::vector< Variant > renamed, shifted, partly_renamed ;
	// Taken by value, because the copy is changed further down. Adding 1 to each position gives
	// 2001, 2501 and 3001 on 01 and 1001 and 2001 on 02, none of which the first cohort has.
	for( Variant v: second_cohort ) {
		shifted.push_back( { v.chromosome, v.position + 1, v.rsid, v.snpid } ) ;
		partly_renamed.push_back( { v.chromosome == "02" ? "2" : v.chromosome, v.position + 1, v.rsid, v.snpid } ) ;
		// Must come after the two lines above, which need the original name. The renamed cohort
		// keeps its positions, so it differs from the first cohort by chromosome alone.
		v.chromosome = v.chromosome == "01" ? "3" : "4" ;
		renamed.push_back( v ) ;
	}
	// And the first cohort's without their chromosome column, for which the
	// reader gives the variants no chromosome.
	std::string const first_without_chromosomes = [] {
		std::string result ;
		std::istringstream lines( gen_file( 0, first_cohort ) ) ;
		for( std::string line; std::getline( lines, line ); ) {
			// Drops everything up to the first space, turning "01 SNP1 rs1 1000 A G ..." into
			// "SNP1 rs1 1000 A G ...".
			result += line.substr( line.find( ' ' ) + 1 ) + "\n" ;
		}
		return result ;
	}() ;
	// Holds for all cases, since the report is about cohort 1, which has five variants in each of
	// them, including the one whose file is replaced.
	std::string const of_five = "!! Of its 5 variants, " ;
	std::string const check_range = "!! Please check the chromosomes and positions given to -range.\n" ;
	std::string const spellings = "!! (1, 01 and chr1 are taken as one chromosome, as are X, 23 and chrX.)\n" ;
	// The explanation names the steps in the order excluded, selected, ranged, with what remained
	// after each. In "three steps", dropping rs2 leaves 4, the identifiers rs1 and rs3 keep 2, and
	// both are on 01, so 02:- contains none. Chromosome names are blamed only when none of those
	// given to -range is in the data; if one is, as with 02:5000-, the positions are. An empty
	// first cohort marks the case without chromosomes, and <1> and <2> stand for the cohorts'
	// paths.
	struct Case {
		std::string what ;
		std::vector< std::vector< Variant > > cohorts ;
		std::vector< std::string > arguments ;
		std::string explanation ;
	} const cases[] = {
		{ "an identifier that no variant has", { first_cohort }, { "-snpid", "rs9", "SNP10" },
			of_five + "-snpid names none.\n!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n" },
		{ "chromosomes the data do not have", { first_cohort }, { "-range", "3:-", "chr4:1-2000" },
			of_five + "-range contains none.\n"
			"!! The -range values name chromosomes 3 and chr4, but the data name their chromosomes 01 and 02.\n" + spellings },
		{ "one of the chromosomes, elsewhere", { first_cohort }, { "-range", "3:-", "02:5000-" }, of_five + "-range contains none.\n" + check_range },
		{ "positions on every chromosome", { first_cohort }, { "-range", "1-999" }, of_five + "-range contains none.\n" + check_range },
		{ "every variant excluded", { first_cohort }, { "-exclude_snps", "list.txt" },
			of_five + "-exclude_snps excludes all.\n!! Please check the identifiers listed in the -exclude_snps files.\n" },
		{ "steps that each keep some", { first_cohort }, { "-snpid", "rs1", "rs5", "-range", "01:1500-" },
			of_five + "-snpid keeps 2, and of those -range contains none.\n" + check_range },
		{ "three steps", { first_cohort }, { "-exclude_snps", "few.txt", "-snpid", "rs1", "rs3", "-range", "02:-" },
			of_five + "-exclude_snps leaves 4, -snpid keeps 2, and of those -range contains none.\n" + check_range },
		{ "variants without chromosomes", { {} }, { "-range", "01:-" },
			"!! Of its 5 variants, -range contains none.\n"
			"!! The -range values name chromosome 01, but the variants of the data have no chromosome"
			" (-assume_chromosome gives one to the variants of a file that does not name theirs).\n" },
		{ "cohorts that name chromosomes differently", { first_cohort, renamed }, { "-overlap" },
			of_five + "-overlap finds none at a chromosome and position that every cohort has.\n"
			"!! Cohort 1 (\"<1>\") names its chromosomes 01 and 02.\n"
			"!! Cohort 2 (\"<2>\") names its chromosomes 3 and 4.\n"
			"!! The cohorts share no chromosome (1, 01 and chr1 are taken as one, as are X, 23 and chrX).\n" },
		{ "cohorts at different positions", { first_cohort, shifted }, { "-overlap" },
			of_five + "-overlap finds none at a chromosome and position that every cohort has.\n"
			"!! Please check that the cohorts' genotype files hold variants at the same positions.\n" },
		// A chromosome name in common: the positions are what differ.
		{ "cohorts that share a chromosome name", { first_cohort, partly_renamed }, { "-overlap" },
			of_five + "-overlap finds none at a chromosome and position that every cohort has.\n"
			"!! Please check that the cohorts' genotype files hold variants at the same positions.\n" },
		{ "a cohort that has none of the identifiers", { first_cohort, second_cohort }, { "-overlap", "-snpid", "rs25" },
			of_five + "-snpid names none.\n!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.what ) ;
		VariantRun fixture ;
		std::vector< std::string > arguments = { "-o", fixture.dir.path( "out.csv" ) } ;
		for( std::string const& argument: c.arguments ) {
			if( argument == "list.txt" ) {
				// All five rsids of the first cohort, and rs9, which no variant has: an unused
				// entry does not alter the outcome.
				arguments.push_back( fixture.file( argument, "rs1 rs2 rs3 rs4 rs5 rs9" ) ) ;
			} else if( argument == "few.txt" ) {
				arguments.push_back( fixture.file( argument, "rs2" ) ) ;
			} else {
				arguments.push_back( argument ) ;
			}
		}
		fixture.set_up( c.cohorts, arguments ) ;
		// Has to follow set_up, which writes an empty GEN file and settles its path, and come
		// before run(), which reads it. file() expects a name within the directory, hence
		// filename().
		if( c.cohorts[0].empty() ) {
			fixture.file( std::filesystem::path( fixture.params().data[0] ).filename().string(), first_without_chromosomes ) ;
		}
		EXPECT_EQ( fixture.run(), -1 ) ;
		std::string explanation = c.explanation ;
		for( std::size_t i = 0; i < c.cohorts.size(); ++i ) {
			std::string const marker = "<" + std::to_string( i + 1 ) + ">" ;
			if( explanation.find( marker ) != std::string::npos ) {
				explanation.replace( explanation.find( marker ), marker.size(), fixture.params().data[i] ) ;
			}
		}
		// Starts with the end of the progress line, so the error must come directly after the
		// scan, and nothing may follow the explanation.
		std::string const ending =
			" scanning...\n!! Error: the variant selection leaves no variant to analyse in cohort 1 (\""
			+ fixture.params().data[0] + "\").\n" + explanation ;
		std::string const screen = fixture.screen() ;
		ASSERT_GE( screen.size(), ending.size() ) << screen ;
		EXPECT_EQ( screen.substr( screen.size() - ending.size() ), ending ) ;
		EXPECT_EQ( fixture.log(), screen ) ;
		// Stays empty if the run made no results file. Either outcome is accepted, as long as no
		// file claims that the analysis completed.
		std::string results ;
		if( std::filesystem::exists( fixture.dir.path( "out.csv" ) ) ) {
			results = testing_support::read_file( fixture.dir.path( "out.csv" ) ) ;
		}
		EXPECT_EQ( results.find( "Completed" ), std::string::npos ) << results ;
	}
}

TEST_F( VariantSelection, WithoutSelectionNothingIsWrapped ) {
	// Names the middle sample of the first cohort. It lies in the outer directory, so two of the
	// cases can share it.
	std::string const samples = file( "samples.txt", "c1s1" ) ;
	// spec is the expected chain of wrappers, outermost first, in front of the cohort's plain
	// source. When both kinds of selection are used, the variant filter goes around the sample
	// filter. A list named NULL counts as no selection.
	struct Case { std::vector< std::string > arguments ; std::string spec ; } const cases[] = {
		{ {}, "" },
		{ { "-exclude_samples", samples }, "sample-filtered:" },
		{ { "-exclude_snps", "NULL" }, "" },
		{ { "-exclude_samples", samples, "-snpid", "rs1" }, "snp-id-data-filtered:sample-filtered:" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		VariantRun fixture ;
		fixture.set_up( { first_cohort }, c.arguments ) ;
		core::context context( fixture.params() ) ;
		ASSERT_TRUE( Access::set_up_analysis( context ) ) ;
		std::string const spec = Access::genotype_sources( context )[0]->get_source_spec() ;
		EXPECT_EQ( spec.substr( 0, c.spec.size() ), c.spec ) ;
		// The six characters of "chain:" must follow the expected prefix at once, which rules out
		// a further wrapper in between.
		EXPECT_EQ( spec.substr( c.spec.size(), 6 ), "chain:" ) ;
		// Both sides are conditions: the filter heading is printed exactly when a variant filter
		// is expected, which is so in the last case alone.
		EXPECT_EQ( fixture.screen().find( "Filtering SNPs" ) != std::string::npos, c.spec.find( "snp-id" ) == 0 ) << fixture.screen() ;
	}
}

TEST_F( VariantSelection, SkippedVariantsAreNotDecoded ) {
	set_up( { first_cohort, second_cohort }, {} ) ;
	// Set directly because this test calls the filtering step itself, rather than going through
	// the whole set-up.
	params().overlap = true ;
	core::context context( params() ) ;
	// Declared before the sources that hold pointers to them, so the counters are destroyed after
	// those sources.
	std::size_t decoded[2] = { 0, 0 } ;
	core::context::SampleSources sample_sources ;
	core::context::GenotypeSources genotype_sources ;
	for( std::size_t c = 0; c < 2; ++c ) {
		sample_sources.push_back( samples( samples_per_cohort ) ) ;
		genotype_sources.emplace_back( new DecodeCountingSource( ruzerev::SNPDataSource::create( params().data[c], ruzerev::Chromosome() ), &decoded[c] ) ) ;
	}
	// Replaces the entries of genotype_sources with filters around the counting sources. Of the
	// identifiers, cohort 1 has rs2 and rs5 and cohort 2 has all three; the overlap then drops
	// rs6, leaving two in each.
	Access::construct_snp_filtering_data_sources( context, &sample_sources, &genotype_sources, { "rs2", "rs5", "rs6" } ) ;
	// Listing every cohort's variants for the overlap decodes nothing either.
	EXPECT_EQ( decoded[0] + decoded[1], 0u ) ;
	for( std::size_t c = 0; c < 2; ++c ) {
		ruzerev::SNPDataSource& source = *genotype_sources[c] ;
		ruzerev::VariantIdentifyingData variant ;
		Eigen::MatrixXd genotypes ;
		std::size_t count = 0 ;
		while( source.get_snp_identifying_data( &variant ) ) {
			ruzerev::vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
			// Asking for the data is what raises the counter. It is done once per variant the
			// filter offers, so decoded must end equal to count.
			source.read_variant_data()->get( ":genotypes:", setter ) ;
			++count ;
		}
		EXPECT_EQ( count, 2u ) ;
		EXPECT_EQ( decoded[c], 2u ) ;
		// The parent of the filter is the counting source. Five means one full pass over the file:
		// three variants were stepped over without decoding, and the earlier listing for the
		// overlap is not included. In cohort 2 rs6 comes after the last variant kept, so it is
		// passed by the final call that ends the loop.
		EXPECT_EQ( source.get_parent_source().number_of_snps_read(), 5u ) ;
	}
}
