// How the analysis opens each cohort's data: the sample file and the genotype
// files (one file, or one per chromosome through the "#" wildcard), and the
// checks that the sources of all cohorts fit together.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	// A GEN file without a chromosome column: `count` variants named
	// <prefix>1, <prefix>2, ... at positions 1000, 1001, ... of `samples`
	// samples.
	std::string gen_text( std::size_t count, std::size_t samples, std::string const& prefix = "rs" ) {
		// With count 0 the result is an empty text, and with samples 0 the lines end after the
		// alleles. The chromosome is absent from the text, so whatever chromosome a test sees must
		// come from an option or from the file's name.
		std::string result ;
		for( std::size_t v = 0; v < count; ++v ) {
			// For count 2 and prefix "two_", the second line starts "SNP2 two_2 1001 A G". The
			// distinct prefixes let a test tell from a variant's name which file it was read from.
			result += "SNP" + std::to_string( v + 1 ) + " " + prefix + std::to_string( v + 1 ) + " " + std::to_string( 1000 + v ) + " A G" ;
			for( std::size_t i = 0; i < samples; ++i ) {
				// Three probabilities per sample: even samples are certain to have two copies of
				// the first allele, odd samples one of each.
				result += ( i % 2 ) ? " 0 1 0" : " 1 0 0" ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// A sample file of n samples with the given extra columns and their type
	// codes (one value "1" per sample in every extra column).
	std::string sample_text( std::size_t n, std::string const& names = "", std::string const& types = "" ) {
		// The extra names and types are appended directly, so both must begin with a space, as in
		// " age sex" with " C D". They need the same number of entries, because nothing here
		// compares them.
		std::string result = "ID_1 ID_2 missing" + names + "\n0 0 0" + types + "\n" ;
		// Counts columns by their leading spaces: " age sex" has two spaces and therefore two
		// columns. A name without its leading space would be glued to "missing" and not counted.
		std::size_t const extra = names.empty() ? 0 : std::count( names.begin(), names.end(), ' ' ) ;
		for( std::size_t i = 0; i < n; ++i ) {
			result += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0" ;
			for( std::size_t j = 0; j < extra; ++j ) {
				result += " 1" ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// Settings over files in a temporary directory, with a context built on
	// them by the test.
	struct SourceRun: public Settings {
		// A separate directory for each run object. Tests with several cases write the input files
		// into the fixture's directory, which outlives the loop, and use a local run for settings
		// and output.
		TempDir dir ;

		// Every cohort's variants as "rsid@chromosome", in reading order.
		std::vector< std::vector< std::string > > variants_of( core::context& context ) {
			std::vector< std::vector< std::string > > result ;
			for( auto const& cohort: ContextTestAccess::get_all_cohort_snps( context ) ) {
				// Adds the cohort's entry before its variants are read, so a cohort without
				// variants still appears as an empty list and the later ones keep their places.
				result.emplace_back() ;
				for( auto const& variant: cohort ) {
					result.back().push_back( std::string( variant.get_primary_id() ) + "@" + std::string( variant.get_position().chromosome() ) ) ;
				}
			}
			return result ;
		}
	} ;

	struct ContextSources: public ::testing::Test, public SourceRun {} ;

	// The first thing printed when the sources are opened. On success the tests expect nothing
	// after it, and on failure the error text follows directly.
	std::string const inspecting = "\nInspecting data (this may take some time)...\n" ;
}

TEST_F( ContextSources, OneFileTakesTheAssumedChromosome ) {
	std::string const gen = dir.write( "a.gen", gen_text( 2, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	// Both cases read the same files. Without the option the variants carry the chromosome "NA";
	// with it they take the given name.
	struct Case { std::vector< std::string > arguments ; std::string chromosome ; } const cases[] = {
		{ {}, "NA" },
		{ { "-assume_chromosome", "X" }, "X" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.chromosome ) ;
		SourceRun fixture ;
		fixture.set_up_summary_run( { gen, sample }, c.arguments ) ;
		core::context context( fixture.params() ) ;
		ContextTestAccess::construct_data_sources( context ) ;
		// Equality and not a search, so a stray warning on a successful opening would be noticed.
		EXPECT_EQ( fixture.screen(), inspecting ) ;
		// Ends the test if the source is absent, since the lines below index place 0.
		ASSERT_EQ( ContextTestAccess::sample_sources( context ).size(), 1u ) ;
		EXPECT_EQ( ContextTestAccess::sample_sources( context )[0]->get_number_of_individuals(), 2u ) ;
		EXPECT_EQ( ContextTestAccess::genotype_sources( context )[0]->number_of_samples(), 2u ) ;
		EXPECT_EQ(
			fixture.variants_of( context ),
			( std::vector< std::vector< std::string > >{ { "rs1@" + c.chromosome, "rs2@" + c.chromosome } } )
		) ;
	}
}

TEST_F( ContextSources, TheWildcardChainsOneFilePerChromosomeInChromosomeOrder ) {
	// Written out of order; names that sort as text (1, 10, 2) must be read
	// as chromosomes (1, 2, 10). Files that do not fit the pattern are left.
	dir.write( "c10.gen", gen_text( 1, 2, "ten_" ) ) ;
	dir.write( "c2.gen", gen_text( 2, 2, "two_" ) ) ;
	dir.write( "c1.gen", gen_text( 1, 2, "one_" ) ) ;
	// This file has something after the pattern and d3.gen begins with another letter. Both hold
	// five variants, so taking either by mistake would change the result plainly.
	dir.write( "c1.gen.bak", gen_text( 5, 2, "bak_" ) ) ;
	dir.write( "d3.gen", gen_text( 5, 2, "d_" ) ) ;
	std::string const sample = dir.write( "c.sample", sample_text( 2 ) ) ;
	// The option only names the chromosome of a single named file.
	set_up_summary_run( { dir.path( "c#.gen" ), sample }, { "-assume_chromosome", "X" } ) ;
	core::context context( params() ) ;
	ContextTestAccess::construct_data_sources( context ) ;
	// The chromosome is the part of the name that the wildcard stands for, so c10.gen gives "10".
	// All four variants belong to one cohort: the chained files act as a single source.
	EXPECT_EQ(
		variants_of( context ),
		( std::vector< std::vector< std::string > >{ { "one_1@1", "two_1@2", "two_2@2", "ten_1@10" } } )
	) ;
}

TEST_F( ContextSources, AnExistingFileIsTakenAsItIsEvenWithAHashInItsName ) {
	// Read as a pattern, this name would also fit a1.gen below. The two files differ in prefix and
	// in number of variants, so the result shows which one was opened. The chromosome stays "NA"
	// because the "#" here is a plain character.
	std::string const gen = dir.write( "a#.gen", gen_text( 3, 2, "hash_" ) ) ;
	dir.write( "a1.gen", gen_text( 1, 2, "one_" ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	set_up_summary_run( { gen, sample } ) ;
	core::context context( params() ) ;
	ContextTestAccess::construct_data_sources( context ) ;
	EXPECT_EQ(
		variants_of( context ),
		( std::vector< std::vector< std::string > >{ { "hash_1@NA", "hash_2@NA", "hash_3@NA" } } )
	) ;
}

TEST_F( ContextSources, TheFileTypeComesFromTheOptionOrElseFromTheName ) {
	// GEN data in a file whose name says VCF.
	std::string const gen = dir.write( "a.vcf", gen_text( 2, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	{
		SourceRun fixture ;
		// The option has to win over the .vcf ending, as the content can be read only as GEN.
		fixture.set_up_summary_run( { gen, sample }, { "-filetype", "gen" } ) ;
		core::context context( fixture.params() ) ;
		ContextTestAccess::construct_data_sources( context ) ;
		EXPECT_EQ( fixture.variants_of( context ), ( std::vector< std::vector< std::string > >{ { "rs1@NA", "rs2@NA" } } ) ) ;
	}
	{
		SourceRun fixture ;
		// The same two files without the option: now the ending decides, and reading must fail.
		fixture.set_up_summary_run( { gen, sample } ) ;
		core::context context( fixture.params() ) ;
		try {
			ContextTestAccess::construct_data_sources( context ) ;
			// Reached only if no exception came. Without it, a reading that wrongly succeeded
			// would pass unnoticed.
			FAIL() << "the name's type was not used" ;
		}
		catch( ruzerev::MalformedInputError const& e ) {
			// Read as VCF, GEN data lacks the version line.
			EXPECT_EQ( e.get_source(), gen ) ;
			// Lines count from 0 here, so this is the file's first line.
			EXPECT_EQ( e.get_line(), 0 ) ;
		}
	}
}

TEST_F( ContextSources, CohortsAreBuiltInOrderAndMissingFilesPassThrough ) {
	std::string const gen = dir.write( "a.gen", gen_text( 2, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	// Neither a file nor a pattern that matches: the lookup's own error, for
	// the entry point to report.
	set_up_summary_run( { gen, sample, dir.path( "b#.gen" ), sample } ) ;
	core::context context( params() ) ;
	// The exception leaves construct_data_sources() unchanged; its type is what the caller has to
	// go by.
	EXPECT_THROW( ContextTestAccess::construct_data_sources( context ), ruzerev::FileNotFoundError ) ;
	// The first cohort was complete and stays with the context; the second
	// cohort's sample source was released with the failure.
	ASSERT_EQ( ContextTestAccess::sample_sources( context ).size(), 2u ) ;
	EXPECT_TRUE( ContextTestAccess::sample_sources( context )[0] ) ;
	EXPECT_TRUE( ContextTestAccess::genotype_sources( context )[0] ) ;
	// The second cohort keeps its place with both pointers null. Code that looks at the context
	// after such a failure must test a source before using it, as the list's size does not show
	// that it is complete.
	EXPECT_FALSE( ContextTestAccess::sample_sources( context )[1] ) ;
	EXPECT_FALSE( ContextTestAccess::genotype_sources( context )[1] ) ;
}

TEST_F( ContextSources, DifferentSampleCountsEndTheRunWithoutAResultsFile ) {
	std::string const gen = dir.write( "a.gen", gen_text( 2, 2 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 3 ) ) ;
	std::string const output = dir.path( "out.txt" ) ;
	set_up_summary_run( { gen, sample }, { "-o", output } ) ;
	// run() goes through the complete program and turns the error into a return code, whereas the
	// tests that call construct_data_sources() see the exception itself. The closing "!!
	// Quitting." appears on this path.
	EXPECT_EQ( run(), -1 ) ;
	EXPECT_EQ(
		screen(),
		inspecting
		+ "!! Error: the number of individuals (3) in the sample file \"" + sample + "\"\n"
		"   differs from the number (2) in the genotypes file \"" + gen + "\".\n"
		"!! Quitting.\n"
	) ;
	EXPECT_EQ( log(), screen() ) ;
	// The output name was given with -o, yet a run that ends at this check leaves no file behind.
	EXPECT_FALSE( std::filesystem::exists( output ) ) ;
}

TEST_F( ContextSources, SampleCountsAreCheckedForEveryCohortBeforeTheColumns ) {
	// One genotype file per cohort: a file two cohorts read is refused first.
	std::string const gen = dir.write( "a.gen", gen_text( 2, 2 ) ) ;
	std::string const second_gen = dir.write( "a2.gen", gen_text( 2, 2 ) ) ;
	std::string const third_gen = dir.write( "a3.gen", gen_text( 2, 2 ) ) ;
	std::string const two = dir.write( "two.sample", sample_text( 2 ) ) ;
	std::string const other_columns = dir.write( "other.sample", sample_text( 2, " age", " C" ) ) ;
	std::string const three = dir.write( "three.sample", sample_text( 3 ) ) ;
	// The second cohort differs in its columns and the third in its number of samples. Checking
	// cohort by cohort would report the second; the expected error names the third, so the counts
	// of all cohorts are compared before any columns.
	set_up_summary_run( { gen, two, second_gen, other_columns, third_gen, three } ) ;
	core::context context( params() ) ;
	try {
		ContextTestAccess::construct_data_sources( context ) ;
		FAIL() << "no mismatch found" ;
	}
	catch( ruzerev::MismatchError const& e ) {
		EXPECT_EQ( e.get_function(), "context::check_plain_data_sources()" ) ;
		EXPECT_EQ( e.get_compared(), "sample / genotype sources" ) ;
		// The sample file is the first of the two compared and the genotype file the second, in
		// the same order as in the printed message.
		EXPECT_EQ( e.get_first(), three ) ;
		EXPECT_EQ( e.get_second(), third_gen ) ;
	}
	// There is no "!! Quitting." line, because the test calls construct_data_sources() directly
	// and not run().
	EXPECT_EQ(
		screen(),
		inspecting
		+ "!! Error: the number of individuals (3) in the sample file \"" + three + "\"\n"
		"   differs from the number (2) in the genotypes file \"" + third_gen + "\".\n"
	) ;
}

TEST_F( ContextSources, EverySampleFileMustHaveTheFirstOnesColumns ) {
	// One genotype file per cohort: a file two cohorts read is refused first.
	std::vector< std::string > gens ;
	for( char const* name: { "a.gen", "a2.gen", "a3.gen", "a4.gen" } ) {
		gens.push_back( dir.write( name, gen_text( 2, 2 ) ) ) ;
	}
	std::string const first = dir.write( "first.sample", sample_text( 2, " age sex", " C D" ) ) ;
	// The same columns in another file, so that a matching second cohort has to be passed over
	// before the differing third is found.
	std::string const same = dir.write( "same.sample", sample_text( 2, " age sex", " C D" ) ) ;
	// This file and the two after it each change one thing: the order of the columns, the type of
	// age, or the case of a letter in its name.
	std::string const reordered = dir.write( "reordered.sample", sample_text( 2, " sex age", " D C" ) ) ;
	std::string const retyped = dir.write( "retyped.sample", sample_text( 2, " age sex", " D D" ) ) ;
	std::string const renamed = dir.write( "renamed.sample", sample_text( 2, " Age sex", " C D" ) ) ;
	// The line that names the first column that differs.
	std::map< std::string, std::string > const column_line = {
		{ reordered, "   Column 4 is \"age\" (type C) in \"" + first + "\" but \"sex\" (type D) in \"" + reordered + "\".\n" },
		{ retyped, "   Column 4 is \"age\" (type C) in \"" + first + "\" but \"age\" (type D) in \"" + retyped + "\".\n" },
		{ renamed, "   Column 4 is \"age\" (type C) in \"" + first + "\" but \"Age\" (type C) in \"" + renamed + "\".\n" },
	} ;
	for( std::string const& differing: { reordered, retyped, renamed } ) {
		SCOPED_TRACE( differing ) ;
		SourceRun fixture ;
		// The first cohort that differs is the one named.
		fixture.set_up_summary_run( { gens[0], first, gens[1], same, gens[2], differing, gens[3], reordered } ) ;
		core::context context( fixture.params() ) ;
		try {
			ContextTestAccess::construct_data_sources( context ) ;
			FAIL() << "no mismatch found" ;
		}
		catch( ruzerev::MismatchError const& e ) {
			EXPECT_EQ( e.get_function(), "context::check_plain_data_sources()" ) ;
			// The sources remain with the context after the exception, so the names in the error
			// can be compared with theirs: place 0 is the reference and place 2 the first that
			// differs.
			EXPECT_EQ( e.get_first(), ContextTestAccess::sample_sources( context )[0]->get_source_spec() ) ;
			EXPECT_EQ( e.get_second(), ContextTestAccess::sample_sources( context )[2]->get_source_spec() ) ;
		}
		EXPECT_EQ(
			fixture.screen(),
			inspecting
			+ "!! Error: mismatch in column names or types between the sample files\n"
			"     \"" + first + "\",\n"
			"     \"" + differing + "\".\n"
			"!! All sample files must have identical column names and types.\n"
			+ column_line.at( differing )
		) ;
		EXPECT_EQ( fixture.log(), fixture.screen() ) ;
	}
	// Identical columns pass.
	SourceRun fixture ;
	// The counterpart to the loop: two separate files with equal columns must open without error
	// and without a message.
	fixture.set_up_summary_run( { gens[0], first, gens[1], same } ) ;
	core::context context( fixture.params() ) ;
	EXPECT_NO_THROW( ContextTestAccess::construct_data_sources( context ) ) ;
	EXPECT_EQ( fixture.screen(), inspecting ) ;
}

TEST_F( ContextSources, APairThatLooksTheWrongWayRoundIsPointedOutWithItsError ) {
	std::string const gen = dir.write( "a.gen", gen_text( 2, 2 ) ) ;
	// Three samples against two in a.gen, though the count does not matter here: parsing it as a
	// sample file fails on its first line.
	std::string const other_gen = dir.write( "b.gen", gen_text( 2, 3 ) ) ;
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	// A sample file of three samples under a genotype file's name.
	std::string const misnamed = dir.write( "c.gen", sample_text( 3 ) ) ;
	// The type X on the second line is not a known code. The pair is in the right order, which
	// makes this the case where no hint may appear.
	std::string const broken = dir.write( "broken.sample", "ID_1 ID_2 missing\n0 0 X\n" ) ;
	std::string const note = "!! Note: -data takes each cohort's genotype file first, then its sample file; " ;
	// Expected output in two parts, joined in this order. For malformed input the hint comes
	// before the error. In the case of the differing counts the hint follows the error, so the
	// note field holds both and the error field just the closing line.
	struct Case { std::vector< std::string > data ; std::string note ; std::string error ; } const cases[] = {
		{ { sample, gen }, note + "cohort 1's pair, \"" + sample + "\" \"" + gen + "\", looks to be the other way round.\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"" + gen + "\" is malformed on line 1" },
		{ { gen, sample, sample, gen }, note + "cohort 2's pair, \"" + sample + "\" \"" + gen + "\", looks to be the other way round.\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"" + gen + "\" is malformed on line 1" },
		{ { gen, other_gen }, note + "the second file of cohort 1's pair, \"" + other_gen + "\", looks like a genotype file.\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"" + other_gen + "\" is malformed on line 1" },
		{ { sample, sample }, note + "the first file of cohort 1's pair, \"" + sample + "\", looks like a sample file.\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"" + sample + "\" is malformed on line 1" },
		// Read without error, but with the sample counts of the wrong files.
		{ { gen, misnamed },
			"!! Error: the number of individuals (3) in the sample file \"" + misnamed + "\"\n"
			"   differs from the number (2) in the genotypes file \"" + gen + "\".\n"
			+ note + "the second file of cohort 1's pair, \"" + misnamed + "\", looks like a genotype file.\n",
			"!! Quitting.\n" },
		// The right order: the error alone.
		{ { gen, broken }, "", "\n!! Error: (ruzerev::MalformedInputError): Source \"" + broken + "\" is malformed on line 2" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.note ) ;
		SourceRun fixture ;
		fixture.set_up_summary_run( c.data, { "-o", fixture.dir.path( "out.csv" ) } ) ;
		EXPECT_EQ( fixture.run(), -1 ) ;
		std::string const expected = inspecting + c.note + c.error ;
		// Compares the beginning alone, because the malformed input messages go on after the line
		// number.
		EXPECT_EQ( fixture.screen().substr( 0, expected.size() ), expected ) << fixture.screen() ;
		EXPECT_EQ( fixture.log(), fixture.screen() ) ;
	}
}

TEST_F( ContextSources, StandardInputIsReadOnlyAsBgen ) {
	std::string const sample = dir.write( "a.sample", sample_text( 2 ) ) ;
	// The last two name a type outright and "guess" leaves it open; standard input has no file
	// name to take a type from. All three must be refused alike.
	for( char const* filetype: { "guess", "gen", "vcf" } ) {
		SCOPED_TRACE( filetype ) ;
		SourceRun fixture ;
		fixture.set_up_summary_run( { "-", sample }, { "-filetype", filetype, "-o", fixture.dir.path( "out.csv" ) } ) ;
		EXPECT_EQ( fixture.run(), -1 ) ;
		// The complete screen is compared, so the refusal is the last thing printed.
		EXPECT_EQ(
			fixture.screen(),
			inspecting + "!! Error: cohort 1's genotype data are to be read from standard input (-data -),"
			" which is possible only for BGEN data: add -filetype bgen.\n"
		) ;
	}
}

TEST_F( ContextSources, ACompletedRunOfTwoCohortsShowsTheirSampleTable ) {
	// Both genotype files hold the same three variants, but for 2 and 4 samples, so the table's
	// two columns cannot be mistaken for each other.
	std::string const first = dir.write( "a.gen", gen_text( 3, 2 ) ) ;
	std::string const second = dir.write( "b.gen", gen_text( 3, 4 ) ) ;
	std::string const two = dir.write( "a.sample", sample_text( 2 ) ) ;
	std::string const four = dir.write( "b.sample", sample_text( 4 ) ) ;
	std::string const output = dir.path( "out.txt" ) ;
	set_up_summary_run( { first, two, second, four }, { "-o", output } ) ;
	// A completed run returns 0, in contrast to the -1 of the refused ones.
	EXPECT_EQ( run(), 0 ) ;
	std::string const expected_start =
		inspecting
		+ "Sample and exclusions summary :\n"
		" - Number of individuals in : (cohort 1)   (cohort 2) \n"
		"                              2            4          \n"
		"\n" ;
	// The table must come straight after the opening line. What follows depends on the analysis,
	// so the end of the run is recognised by a search.
	EXPECT_EQ( screen().substr( 0, expected_start.size() ), expected_start ) ;
	EXPECT_NE( screen().find( "finito\n" ), std::string::npos ) ;
}

TEST( ContextSourceListing, EveryCohortsVariantsInFileOrder ) {
	Settings fixture ;
	core::context context( fixture.params() ) ;
	// The context takes over the source through the unique pointer. Sources in memory need no
	// files, which is why this test does without the fixture. The first has three variants and the
	// one added next has none, both for two samples.
	ContextTestAccess::add_cohort( context, samples( 2 ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 3, 2 ) ) ) ;
	ContextTestAccess::add_cohort( context, samples( 2 ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 0, 2 ) ) ) ;
	// A reference to the context's own list, so advancing a source here moves the very object that
	// the listing will read.
	auto& sources = ContextTestAccess::genotype_sources( context ) ;
	// A source part-way through is listed from its start.
	ruzerev::VariantIdentifyingData variant( "(unknown variant)" ) ;
	// Reading the identifying data and then skipping the probabilities is one full step, after
	// which the source stands before its second variant.
	sources[0]->get_snp_identifying_data( &variant ) ;
	sources[0]->ignore_snp_probability_data() ;

	auto const listed = ContextTestAccess::get_all_cohort_snps( context ) ;
	ASSERT_EQ( listed.size(), 2u ) ;
	// Three and not two: the variant already passed is listed again, so the listing goes back to
	// the start first.
	ASSERT_EQ( listed[0].size(), 3u ) ;
	EXPECT_EQ( std::string( listed[0][0].get_primary_id() ), "rs1" ) ;
	EXPECT_EQ( std::string( listed[0][2].get_primary_id() ), "rs3" ) ;
	// The cohort without variants keeps an empty entry and does not shorten the list.
	EXPECT_TRUE( listed[1].empty() ) ;
	// Each source is left at its end.
	EXPECT_FALSE( sources[0]->get_snp_identifying_data( &variant ) ) ;
}
