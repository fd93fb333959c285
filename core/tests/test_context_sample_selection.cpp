// Sample selection in the analysis: the filter built from -exclude_samples,
// -include_samples, -exclude_samples_where and -include_samples_where, the
// identifier lists it reads, and the narrowing of every cohort's sample and
// genotype sources to the same samples.

#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/VariableInSetSampleFilter.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	// A sample of a cohort's files: its identifier and its values in the
	// columns grp (D), age (C) and pheno (P), "NA" for missing.
	struct Sample {
		std::string id, grp, age, pheno ;
	} ;

	std::string sample_file( std::vector< Sample > const& samples ) {
		std::string result = "ID_1 ID_2 missing grp age pheno\n0 0 0 D C P\n" ;
		for( Sample const& s: samples ) {
			result += s.id + " " + s.id + " 0 " + s.grp + " " + s.age + " " + s.pheno + "\n" ;
		}
		return result ;
	}

	// A GEN file of three variants in which sample k (counted from 0 in the
	// file) has the probabilities (k / 100, 0, 1 - k / 100) at every variant,
	// so that a genotype row tells which sample of the file it came from.
	std::string gen_file( std::size_t samples ) {
		std::string result ;
		for( std::size_t v = 0; v < 3; ++v ) {
			result += "SNP" + std::to_string( v + 1 ) + " rs" + std::to_string( v + 1 ) + " " + std::to_string( 1000 + v ) + " A G" ;
			for( std::size_t k = 0; k < samples; ++k ) {
				std::ostringstream probabilities ;
				probabilities << " " << double( k ) / 100 << " 0 " << 1.0 - double( k ) / 100 ;
				result += probabilities.str() ;
			}
			result += "\n" ;
		}
		return result ;
	}

	std::vector< Sample > const first_cohort = {
		{ "a1", "x", "40", "1.5" },
		{ "a2", "y", "41", "NA" },
		{ "a3", "1", "40.0", "2" },
		{ "A4", "01", "NA", "-9" },
		{ "a5", "x", "39", "3" },
	} ;
	std::vector< Sample > const second_cohort = {
		{ "b1", "y", "40", "1" },
		{ "a1", "x", "50", "2" },
		{ "b3", "x", "NA", "NA" },
		{ "b4", "NA", "38", "4" },
	} ;

	struct SelectionRun: public Settings {
		TempDir dir ;

		// Writes the cohorts' files and processes the command line as the
		// entry point does.
		void set_up( std::vector< std::vector< Sample > > const& cohorts, std::vector< std::string > const& arguments ) {
			std::vector< std::pair< std::string, std::string > > files ;
			for( auto const& cohort: cohorts ) {
				files.emplace_back( gen_file( cohort.size() ), sample_file( cohort ) ) ;
			}
			set_up_summary_run( write_cohort_files( dir, files ), arguments ) ;
		}

		// A list file of identifiers in the temporary directory.
		std::string list( std::string const& name, std::string const& content ) {
			return dir.write( name, content ) ;
		}
	} ;

	struct SampleSelection: public ::testing::Test, public SelectionRun {} ;

	std::string summary( ruzerev::SampleFilter const& filter ) {
		std::ostringstream out ;
		out << filter ;
		return out.str() ;
	}

	// The identifiers of a sample source, in its order.
	std::vector< std::string > identifiers( ruzerev::CohortIndividualSource const& source ) {
		std::vector< std::string > result ;
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			result.push_back( source.get_entry( i, "ID_1" ).as< std::string >() ) ;
		}
		return result ;
	}

	// Which sample of its file each genotype row came from (see gen_file).
	std::vector< std::string > genotype_origins( core::PerSnpData::GenotypeMatrix const& genotypes, std::vector< Sample > const& file ) {
		std::vector< std::string > result ;
		for( Eigen::Index row = 0; row < genotypes.rows(); ++row ) {
			long const k = std::lround( genotypes( row, 0 ) * 100 ) ;
			result.push_back( k >= 0 && std::size_t( k ) < file.size() ? file[ std::size_t( k ) ].id : "?" ) ;
		}
		return result ;
	}
}

TEST_F( SampleSelection, TheFilterFollowsTheFourOptions ) {
	std::string const excluded = list( "excluded.txt", "a2 a1\n" ) ;
	std::string const included = list( "included.txt", "a3" ) ;
	struct Case { std::vector< std::string > arguments ; std::size_t clauses ; std::string summary ; } const cases[] = {
		{ {}, 0, "" },
		{ { "-exclude_samples", excluded }, 1, "ID_1 NOT IN (a1, a2)" },
		{ { "-include_samples", included }, 1, "ID_1 IN (a3)" },
		{ { "-exclude_samples_where", "grp=x" }, 1, "NOT grp IN (x)" },
		{ { "-exclude_samples_where", "grp=x", "-exclude_samples_where", "age!=40" }, 1,
			"NOT ( grp IN (x) OR age NOT IN (40, 40) )" },
		{ { "-include_samples_where", "pheno=NA", "-include_samples", included }, 1,
			"( ID_1 IN (a3) OR pheno IN (NA) )" },
		{ { "-exclude_samples", excluded, "-include_samples_where", "grp=1", "-exclude_samples_where", "age=40" }, 2,
			" (grp IN (1, 1) AND  (ID_1 NOT IN (a1, a2) AND NOT age IN (40, 40) ) )" },
		// The missing-value codes of the conditions come from -missing_code.
		{ { "-missing_code", "-9, NA", "-include_samples_where", "pheno=-9", "-include_samples_where", "grp=NA" }, 1,
			"( pheno IN (NA) OR grp IN (NA) )" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.summary ) ;
		SelectionRun fixture ;
		fixture.set_up( { first_cohort }, c.arguments ) ;
		core::context context( fixture.params() ) ;
		ruzerev::CompoundSampleFilter::UniquePtr const filter = ContextTestAccess::get_sample_filter( context ) ;
		EXPECT_EQ( filter->number_of_clauses(), c.clauses ) ;
		EXPECT_EQ( summary( *filter ), c.summary ) ;
	}
}

TEST_F( SampleSelection, ConditionValuesAreMissingWhenTheyAreMissingCodes ) {
	struct Case { std::string missing_code ; std::string condition ; bool missing ; } const cases[] = {
		{ "NA", "grp=NA", true },
		{ "NA", "grp=-9", false },
		{ "-9", "grp=NA", false },
		{ " NA ,-9", "grp=-9", true },
		{ "NA,", "grp=", true },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.missing_code + " " + c.condition ) ;
		SelectionRun fixture ;
		fixture.set_up( { first_cohort }, { "-missing_code", c.missing_code, "-include_samples_where", c.condition } ) ;
		core::context context( fixture.params() ) ;
		ruzerev::CompoundSampleFilter::UniquePtr const filter = ContextTestAccess::get_sample_filter( context ) ;
		auto const& inclusions = dynamic_cast< ruzerev::CompoundSampleFilter const& >( filter->clause( 0 ) ) ;
		auto const& condition = dynamic_cast< ruzerev::VariableInSetSampleFilter const& >( inclusions.clause( 0 ) ) ;
		EXPECT_EQ( condition.levels().count( ruzerev::VariantEntry() ), c.missing ? 1u : 0u ) ;
	}
}

TEST_F( SampleSelection, ListsAreReadAsWordsAndCountedPerFile ) {
	std::string const first = list( "first.txt", "a1 a2\ta1\r\n\n  a3\r\n" ) ;
	std::string const second = list( "second.txt", "a3 b1" ) ;
	set_up( { first_cohort }, {} ) ;
	core::context context( params() ) ;
	EXPECT_EQ(
		ContextTestAccess::read_sample_lists( context, { first, "NULL", second } ),
		( std::set< std::string >{ "a1", "a2", "a3", "b1" } )
	) ;
	std::string const expected =
		"\nreading sample exclusion lists\n"
		" -" + first + " [3 sample IDs read in]\n"
		" -NULL [0 sample IDs read in]\n"
		" -" + second + " [2 sample IDs read in]\n" ;
	EXPECT_EQ( screen(), expected ) ;
	EXPECT_EQ( log(), expected ) ;
}

// A name that is no file is most often an identifier given in place of a
// list: the refusal says what the option takes.
TEST( SampleSelectionLists, AListThatDoesNotOpenEndsTheRun ) {
	auto const takes = []( std::string const& option ) {
		return "; " + option + " takes the names of files that list sample identifiers (ID_1 values, separated by blanks or line breaks),"
			" not the identifiers themselves: write the identifiers to a file and give its name" ;
	} ;
	struct Case {
		std::string option ;
		std::string name ; // in the run's folder
		std::string reason ;
	} const cases[] = {
		{ "-include_samples", "absent.txt", "there is no such file" + takes( "-include_samples" ) },
		{ "-exclude_samples", "a2", "there is no such file" + takes( "-exclude_samples" ) },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.option + " " + c.name ) ;
		SelectionRun run ;
		std::string const good = run.list( "good.txt", "a1" ) ;
		std::string const name = run.dir.path( c.name ) ;
		run.set_up( { first_cohort }, { "-o", run.dir.path( "out.csv" ), c.option, good, name } ) ;
		EXPECT_EQ( run.run(), -1 ) ;
		EXPECT_EQ(
			run.screen(),
			"\nreading sample exclusion lists\n"
			" -" + good + " [1 sample IDs read in]\n"
			"ERROR : Error opening file " + name + "\n"
			"!! Error detected in source \"" + name + "\": " + c.reason + ".\n"
			"!! Quitting.\n"
		) ;
	}
}

TEST_F( SampleSelection, SamplesAndGenotypesAreNarrowedInStep ) {
	std::string const excluded = list( "excluded.txt", "a1 b3 a5" ) ;
	std::string const included = list( "included.txt", "a1 b4 a5" ) ;
	set_up( { first_cohort, second_cohort }, {
		"-exclude_samples", excluded, "-include_samples", included,
		"-include_samples_where", "grp=x", "-include_samples_where", "age=40",
		"-exclude_samples_where", "pheno=NA"
	} ) ;
	// Included: a1, a3 (age 40.0), a5 (grp x), b1 (age 40), a1, b3 (grp x),
	// b4; then a1, b3, a5 are excluded by name and a2, b3 by pheno.
	std::vector< std::vector< std::string > > const kept = { { "a3" }, { "b1", "b4" } } ;
	std::vector< std::vector< Sample > > const files = { first_cohort, second_cohort } ;

	core::context context( params() ) ;
	ASSERT_TRUE( ContextTestAccess::set_up_analysis( context ) ) ;
	auto const& sample_sources = ContextTestAccess::sample_sources( context ) ;
	auto const& genotype_sources = ContextTestAccess::genotype_sources( context ) ;
	for( std::size_t c = 0; c < 2; ++c ) {
		SCOPED_TRACE( c ) ;
		EXPECT_EQ( identifiers( *sample_sources[c] ), kept[c] ) ;
		EXPECT_EQ( genotype_sources[c]->number_of_samples(), kept[c].size() ) ;
		EXPECT_EQ( sample_sources[c]->get_source_spec(), "sample-filtered:file://" + params().sample_data[c] ) ;
		EXPECT_EQ( genotype_sources[c]->get_source_spec().substr( 0, 16 ), "sample-filtered:" ) ;
		EXPECT_EQ( ContextTestAccess::nums( context )[c], int( files[c].size() ) ) ;
		EXPECT_EQ( ContextTestAccess::cohort_sample_counts( context )[c], int( kept[c].size() ) ) ;
	}

	// Every variant's genotype rows belong to the samples of the same rows.
	context.set_storage() ;
	ASSERT_EQ( context.read_chunk(), 3 ) ;
	for( std::size_t v = 0; v < 3; ++v ) {
		for( std::size_t c = 0; c < 2; ++c ) {
			SCOPED_TRACE( "variant " + std::to_string( v ) + ", cohort " + std::to_string( c ) ) ;
			core::PerSnpData const& record = ContextTestAccess::records( context )[v] ;
			EXPECT_EQ( genotype_origins( record.genotype_probabilities[c], files[c] ), kept[c] ) ;
		}
	}

	std::string const table =
		"Sample and exclusions summary :\n"
		" - Number of individuals in : (cohort 1)   (cohort 2) \n"
		"       ...before exclusions : 5            4          \n"
		"        ...after exclusions : 1            2          \n"
		"\n" ;
	EXPECT_NE( screen().find( "\nInspecting data (this may take some time)...\n" + table ), std::string::npos ) << screen() ;
}

TEST_F( SampleSelection, EachRuleKeepsTheSamplesItShould ) {
	std::string const a1_and_a3 = list( "a1_a3.txt", "a1\na3\n" ) ;
	std::string const with_absent = list( "with_absent.txt", "a2 zz a5" ) ;
	std::string const lower_case = list( "lower_case.txt", "a4" ) ;
	struct Case { std::vector< std::string > arguments ; std::vector< std::string > kept ; } const cases[] = {
		{ { "-exclude_samples", a1_and_a3 }, { "a2", "A4", "a5" } },
		// An identifier that is not in the sample file is passed over.
		{ { "-include_samples", with_absent }, { "a2", "a5" } },
		// Listed for inclusion and for exclusion: excluded.
		{ { "-include_samples", with_absent, "-exclude_samples", a1_and_a3, with_absent }, {} },
		// Either kind of inclusion rule keeps a sample.
		{ { "-include_samples", a1_and_a3, "-include_samples_where", "grp=y" }, { "a1", "a2", "a3" } },
		// Any exclusion condition removes a sample.
		{ { "-exclude_samples_where", "grp=x", "-exclude_samples_where", "pheno=NA" }, { "a3", "A4" } },
		// Identifiers compare exactly.
		{ { "-exclude_samples", lower_case }, { "a1", "a2", "a3", "A4", "a5" } },
		// A text level also matches the number it reads as, not other texts.
		{ { "-include_samples_where", "grp=1" }, { "a3" } },
		{ { "-include_samples_where", "grp=01" }, { "A4" } },
		{ { "-include_samples_where", "age=40" }, { "a1", "a3" } },
		{ { "-include_samples_where", "age!=40" }, { "a2", "A4", "a5" } },
		{ { "-include_samples_where", "age = \"40\"" }, { "a1", "a3" } },
		{ { "-include_samples_where", "pheno=NA" }, { "a2" } },
		{ { "-include_samples_where", "pheno!=NA" }, { "a1", "a3", "A4", "a5" } },
		{ { "-missing_code", "NA,-9", "-exclude_samples_where", "pheno=-9" }, { "a1", "a3", "a5" } },
		{ { "-exclude_samples", "NULL" }, { "a1", "a2", "a3", "A4", "a5" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.arguments ) ) ;
		SelectionRun fixture ;
		fixture.set_up( { first_cohort }, c.arguments ) ;
		core::context context( fixture.params() ) ;
		ContextTestAccess::construct_data_sources( context ) ;
		auto const& sources = ContextTestAccess::sample_sources( context ) ;
		EXPECT_EQ( identifiers( *sources[0] ), c.kept ) ;
		EXPECT_EQ( ContextTestAccess::genotype_sources( context )[0]->number_of_samples(), c.kept.size() ) ;
	}
}

TEST_F( SampleSelection, WithoutSelectionNothingIsWrapped ) {
	set_up( { first_cohort }, {} ) ;
	core::context context( params() ) ;
	ContextTestAccess::construct_data_sources( context ) ;
	EXPECT_EQ( ContextTestAccess::sample_sources( context )[0]->get_source_spec(), "file://" + params().sample_data[0] ) ;
	EXPECT_EQ( ContextTestAccess::genotype_sources( context )[0]->get_source_spec().find( "sample-filtered:" ), std::string::npos ) ;
	EXPECT_EQ( screen(), "\nInspecting data (this may take some time)...\n" ) ;
}

// The settings refuse a condition not of the form; one set by hand is
// refused in the same words when the filter is built.
TEST_F( SampleSelection, AConditionNotOfTheFormSetByHandIsRefused ) {
	set_up( { first_cohort }, {} ) ;
	params().include_samples_where = { "a=b=c" } ;
	core::context context( params() ) ;
	try {
		ContextTestAccess::get_sample_filter( context ) ;
		ADD_FAILURE() << "no error" ;
	}
	catch( ruzerev::BadArgumentError const& e ) {
		EXPECT_EQ( e.get_function(), "ruzerev::SampleFilter::create()" ) ;
		EXPECT_EQ( e.get_message(),
			"the condition \"a=b=c\" given to -include_samples_where is not of the form <column>=<value> or <column>!=<value> (for example sex=F)" ) ;
	}
}

TEST_F( SampleSelection, BadSelectionsEndTheRunWithTheirErrors ) {
	std::string const everyone = list( "everyone.txt", "b1 a1 b3 b4" ) ;
	struct Case { std::vector< std::string > arguments ; std::string ending ; } const cases[] = {
		// The error's own text, then what is wrong with the condition: the
		// column missing ("%s" stands for the first cohort's sample file)
		// and the columns there are. (A condition not of the form is refused
		// by the settings, before any file is opened.)
		{ { "-exclude_samples_where", "weight=1" },
			"!! Error in function: FromFileCohortIndividualSource::find_column_name(), argument(s): column_name=\"weight\": "
			"In argument(s) column_name=\"weight\" to function FromFileCohortIndividualSource::find_column_name(): "
			"Column \"weight\" not found; -exclude_samples_where weight=1 names the column \"weight\", which the sample file \"%s\""
			" does not have; its columns are ID_1, ID_2, missing, grp, age, pheno.\n!! Quitting.\n" },
		{ { "-exclude_samples_where", "grp != 1" },
			"!! Error in function: FromFileCohortIndividualSource::find_column_name(), argument(s): column_name=\"grp \": "
			"In argument(s) column_name=\"grp \" to function FromFileCohortIndividualSource::find_column_name(): "
			"Column \"grp \" not found; -exclude_samples_where grp != 1 names the column \"grp \", which the sample file \"%s\""
			" does not have; its columns are ID_1, ID_2, missing, grp, age, pheno.\n!! Quitting.\n" },
		{ { "-exclude_samples", everyone },
			"!! Error: after filtering, there are no samples left in the cohort 2.\n!! Please check your sample exclusions.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.ending ) ;
		SelectionRun fixture ;
		std::vector< std::string > arguments = { "-o", fixture.dir.path( "out.csv" ) } ;
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		fixture.set_up( { first_cohort, second_cohort }, arguments ) ;
		EXPECT_EQ( fixture.run(), -1 ) ;
		std::string ending = c.ending ;
		std::size_t const at = ending.find( "%s" ) ;
		if( at != std::string::npos ) {
			ending.replace( at, 2, fixture.params().sample_data[0] ) ;
		}
		std::string const screen = fixture.screen() ;
		ASSERT_GE( screen.size(), ending.size() ) << screen ;
		EXPECT_EQ( screen.substr( screen.size() - ending.size() ), ending ) << screen ;
		EXPECT_EQ( fixture.log(), screen ) ;
	}
}
