// The analysis context as a whole: how a run is driven from set-up to the
// last chunk, what it writes, and how it reports the errors that end it.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ridar/Error.hpp"
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "core/context.hpp"
#include "context/context_error_reporting.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	// Runs f and returns the return code of the HaltProgramWithReturnCode it
	// raised, or 1 when it returned normally.
	int status_of( std::function< void() > const& f ) {
		// A normal return gives 1 and not 0, so a test that expects 1 is checking that f raised
		// nothing. A halt raised with code 1 would look the same. An exception of another type is
		// not caught here and goes on to the caller.
		try {
			f() ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			return e.return_code() ;
		}
		return 1 ;
	}

	// The rule of 74 dashes expected above and below the test's summary line in the full screen
	// text.
	std::string const dashes( 74, '-' ) ;

	// The constructor is not explicit and has defaults, so a test can write { 250, {} } for a
	// cohort of 250 variants with default options and 3 samples. Adding explicit would break those
	// braced lists.
	struct Cohort {
		Cohort( std::size_t variants_, MemorySource::Options options_ = MemorySource::Options(), std::size_t samples_ = 3 ):
			variants( variants_ ), options( options_ ), samples( samples_ )
		{}
		std::size_t variants ;
		MemorySource::Options options ;
		std::size_t samples ;
	} ;

	// Each object has its own parameters, screen text and sink log, so the table-driven tests make
	// one per case and no case sees the output of the one before. The log is filled while the
	// context runs, so this object must outlive the context; the tests declare the context after
	// it.
	struct AnalysisRun: public Settings {
		std::vector< std::string > sink_log ;

		AnalysisRun() {
			// With summary statistics only, the single-phenotype test is built even when no method
			// and no phenotype are set, so runs made here need neither. Tests that want another
			// component turn this off themselves.
			params().summary_stats_only = true ;
		}

		// A context over the in-memory cohorts, ready for its analysis.
		std::unique_ptr< core::context > make( std::vector< Cohort > const& cohorts ) {
			std::vector< std::unique_ptr< MemorySource > > sources ;
			for( auto const& cohort: cohorts ) {
				sources.emplace_back( new MemorySource( cohort.variants, cohort.samples, cohort.options ) ) ;
			}
			// The prefix "c" leads to the file names c1.gen, c2.gen and so on, numbered in the
			// order of the cohorts, which the expected screen texts quote. The sources are moved,
			// so the context side owns them from here.
			std::unique_ptr< core::context > result = context_over( params(), std::move( sources ), "c", sink_log ) ;
			ContextTestAccess::set_samples_without_columns( *result ) ;
			return result ;
		}

		// Runs the analysis of the sources as process() would after set-up.
		int analyse( core::context& context ) {
			// Two layers work together: the inner call writes a data error to the tee and raises a
			// halt, and status_of() turns that halt into a number. A finished analysis thus gives
			// 1 and a reported data error gives -1.
			return status_of( [&]() {
				core::impl::run_reporting_data_errors( params().ostream_tee, [&]() { ContextTestAccess::run_analysis( context ) ; } ) ;
			} ) ;
		}

		// Counts the log entries that begin with "variant ". An entry such as "value rs250
		// comment=NA" differs within the first eight characters and adds 0, so a variant with
		// several values still counts once.
		std::size_t variants_in_sink() const {
			std::size_t result = 0 ;
			for( auto const& entry: sink_log ) {
				result += entry.compare( 0, 8, "variant " ) == 0 ;
			}
			return result ;
		}
	} ;

	// Builds the expected progress text with one element for each chunk read, the element being
	// the total as printed. Every chunk is followed by another scan, so "scanning..." appears once
	// more than there are chunks: { "2", "2" } gives chunk 1 of 2, chunk 2 of 2, and a third scan
	// that finds no more data.
	std::string progress( std::vector< std::string > const& chunk_counts ) {
		std::string result = " scanning..." ;
		for( std::size_t n = 0; n < chunk_counts.size(); ++n ) {
			result += " read chunk [" + std::to_string( n + 1 ) + " of " + chunk_counts[n] + "]... done.\n scanning..." ;
		}
		return result + " no more data.\n\nfinito\n" ;
	}
}


namespace {
	// Tests with a single run use the inherited run directly. Those that loop over cases make a
	// local AnalysisRun or Settings and leave the inherited one alone.
	struct ContextRun: public ::testing::Test, public AnalysisRun {} ;
}

TEST_F( ContextRun, ReadsEveryChunkAndSaysSo ) {
	// 250 variants in chunks of 100 are read as 100, 100 and 50, which is why the progress text
	// has three chunks, each "of 3".
	params().chunk = 100 ;
	auto context = make( { { 250, {} } } ) ;
	EXPECT_EQ( analyse( *context ), 1 ) ;
	EXPECT_EQ(
		screen(),
		"\nData Summaries : \n"
		" -number of SNPs = 250\n"
		"\n"
		"Data with missing genotype data threshold and exclusion list applied :\n"
		" c1.gen : 3\n"
		"\n"
		+ dashes + "\n\n" + "SinglePhenotypeTest\n" + dashes + "\n\n"
		"Analyzing Data :\n"
		+ progress( { "3", "3", "3" } )
	) ;
	EXPECT_EQ( log(), screen() ) ;
	EXPECT_EQ( variants_in_sink(), 250u ) ;
	// Finishing the sink is the entry point's business.
	auto const last_variant = std::find_if( sink_log.rbegin(), sink_log.rend(), []( std::string const& entry ) {
		return entry.compare( 0, 8, "variant " ) == 0 ;
	} ) ;
	// Stops the test before rend() is dereferenced, in case no variant reached the sink.
	ASSERT_NE( last_variant, sink_log.rend() ) ;
	EXPECT_EQ( *last_variant, "variant rs250" ) ;
	// The log ends with a value of the last variant. Had the analysis finalised the sink, an entry
	// for that would come after it.
	EXPECT_EQ( sink_log.back(), "value rs250 comment=NA" ) ;
}

TEST_F( ContextRun, ChunkCountText ) {
	// The total is the variant count divided by the chunk size, rounded up: 200 by 100 gives 2,
	// with no empty third chunk, and 5 by 1 gives 5. With onechunk it is 1, whatever the count. A
	// source that does not know its total shows "(unknown)", yet its 250 variants are still read
	// in three chunks.
	struct Case { std::size_t variants ; bool knows_total ; bool onechunk ; int chunk ; std::string summary ; std::vector< std::string > progress ; } const cases[] = {
		{ 250, false, false, 100, " -number of SNPs = (unknown)\n", { "(unknown)", "(unknown)", "(unknown)" } },
		{ 250, true, true, 10, " -number of SNPs = 250\n", { "1" } },
		{ 200, true, false, 100, " -number of SNPs = 200\n", { "2", "2" } },
		{ 5, true, false, 1, " -number of SNPs = 5\n", { "5", "5", "5", "5", "5" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.summary ) ;
		AnalysisRun fixture ;
		fixture.params().chunk = c.chunk ;
		fixture.params().onechunk = c.onechunk ;
		MemorySource::Options options ;
		options.knows_total = c.knows_total ;
		auto context = fixture.make( { { c.variants, options } } ) ;
		EXPECT_EQ( fixture.analyse( *context ), 1 ) ;
		EXPECT_NE( fixture.screen().find( c.summary ), std::string::npos ) ;
		std::string const screen = fixture.screen() ;
		// Compares everything from the first scan to the end of the screen. If no scan was
		// printed, find() gives npos and substr() throws, which fails the test too.
		EXPECT_EQ( screen.substr( screen.find( " scanning..." ) ), progress( c.progress ) ) ;
		// With onechunk the analysis stops after the first chunk, so 10 of the 250 variants reach
		// the sink. Otherwise every variant must arrive.
		EXPECT_EQ( fixture.variants_in_sink(), c.onechunk ? std::size_t( c.chunk ) : c.variants ) ;
	}
}

TEST_F( ContextRun, CohortsWhoseCountsDifferEndTheRunBeforeAnyResult ) {
	auto context = make( { { 1000, {} }, { 999, {} } } ) ;
	EXPECT_EQ( analyse( *context ), -1 ) ;
	// The whole screen is compared, so this also pins the order of steps: the counts are checked
	// before the data summary is printed.
	EXPECT_EQ(
		screen(),
		"!! Error: the number of SNPs (999) in the 2nd cohort file \"c2.gen\"\n"
		"!! does not match the number (1000) in the 1st cohort file \"c1.gen\".\n"
		"!! Please check your input files or use the -overlap option.\n"
	) ;
	EXPECT_EQ( variants_in_sink(), 0u ) ;
}

TEST_F( ContextRun, CountsAreComparedOnlyWhereBothAreKnown ) {
	MemorySource::Options unknown ;
	unknown.knows_total = false ;
	// The middle cohort has no count to compare, so only the 10 of the first and the 10 of the
	// third are matched. The middle one really holds 10 as well, which lets the joined run reach
	// its end.
	auto context = make( { { 10, {} }, { 10, unknown }, { 10, {} } } ) ;
	EXPECT_EQ( analyse( *context ), 1 ) ;
	EXPECT_EQ( variants_in_sink(), 10u ) ;
}

TEST_F( ContextRun, CohortsOfDifferentLengthsAreReportedAfterTheChunksThatAgree ) {
	params().chunk = 100 ;
	MemorySource::Options first, second ;
	// Both totals are hidden so that the early count check cannot end the run; the difference in
	// length then shows only while the chunks are read.
	first.knows_total = second.knows_total = false ;
	// Gives the second source the file name that the expected messages quote.
	second.spec = "c2.gen" ;
	auto context = make( { { 150, first }, { 120, second } } ) ;
	EXPECT_EQ( analyse( *context ), -1 ) ;
	std::string const screen = this->screen() ;
	// The join's own message: the cohort that ran out, at which row, and
	// the variant cohort 1 has there; not a malformed line of a valid file.
	std::string const head =
		" read chunk [1 of (unknown)]... done.\n scanning..."
		"!! Expected 50 SNPs in chunk for source \"c2.gen\" but found 20.\n"
		"!! Are the two files the same size?\n"
		"\n!! Error: cohort 2 (\"c2.gen\") has no more variants at variant 121 of the analysis, where cohort 1 (" ;
	// The text between head and tail, which describes the variant of cohort 1, is not pinned. That
	// is why the message is checked in two parts, the head anywhere and the tail at the very end.
	// Row 121 is the 100 of the first chunk, plus the 20 that cohort 2 still had, plus one.
	std::string const tail =
		"!! cohort 2 (\"c2.gen\") has fewer variants than cohort 1.\n"
		"!! Cohorts are joined variant by variant, so each must hold the same variants, in the same order.\n"
		"!! Use -overlap to analyse only the variants that every cohort has.\n"
		"!! Quitting.\n" ;
	EXPECT_NE( screen.find( head ), std::string::npos ) << screen ;
	// Sizes are unsigned, so without this guard a short screen would make the subtraction below
	// wrap around.
	ASSERT_GE( screen.size(), tail.size() ) ;
	EXPECT_EQ( screen.substr( screen.size() - tail.size() ), tail ) ;
	EXPECT_EQ( screen.find( "malformed" ), std::string::npos ) << screen ;
	// Only the first chunk is written. The 20 rows of the second chunk that both cohorts have are
	// not, because the chunk fails as a whole.
	EXPECT_EQ( variants_in_sink(), 100u ) ;
	// A run that ends in an error must not finalise the sink as a finished one.
	EXPECT_EQ( std::count( sink_log.begin(), sink_log.end(), "finalise 1" ), 0 ) ;
}

TEST_F( ContextRun, EmptyCohortsEndTheRun ) {
	// Bases for the second cohort's filtered source: one without variants,
	// one with, and one that cannot tell.
	MemorySource empty_base( 0, 3 ) ;
	// The sources refer to these bases through plain pointers in their options, so the bases are
	// declared outside the loop and outlive each case's context.
	MemorySource full_base( 5, 3 ) ;
	MemorySource::Options unknown ;
	unknown.knows_total = false ;
	MemorySource unknown_base( 5, 3, unknown ) ;

	std::string const filtered_away =
		"!! Error: after filtering, there are no SNPs left in cohort 2.\n"
		"!! Please check your use of -snpid, -range, and -exclude_snps arguments.\n" ;
	// What decides the message when cohort 2 has no variants is its base: a base that has
	// variants, or cannot tell, means the filters removed them, while an empty base or none means
	// there were none to begin with. A cohort without samples has its own message, even with 5
	// variants.
	struct Case { std::size_t samples ; std::size_t variants ; MemorySource const* base ; std::string message ; } const cases[] = {
		{ 0, 5, nullptr, "!! Error: after filtering, there are no samples left in the cohort 2.\n!! Please check your sample exclusions.\n" },
		{ 3, 0, &full_base, filtered_away },
		{ 3, 0, &unknown_base, filtered_away },
		{ 3, 0, &empty_base, "!! Error: there are no SNPs in cohort 2.\n" },
		{ 3, 0, nullptr, "!! Error: there are no SNPs in cohort 2.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		AnalysisRun fixture ;
		MemorySource::Options second ;
		second.base = c.base ;
		// The first cohort does not know its count, so no comparison of
		// counts ends the run before the check of each cohort.
		auto context = fixture.make( { Cohort( 5, unknown ), Cohort( c.variants, second, c.samples ) } ) ;
		EXPECT_EQ( fixture.analyse( *context ), -1 ) ;
		std::string const screen = fixture.screen() ;
		ASSERT_GE( screen.size(), c.message.size() ) ;
		EXPECT_EQ( screen.substr( screen.size() - c.message.size() ), c.message ) ;
		EXPECT_EQ( fixture.variants_in_sink(), 0u ) ;
	}
}

TEST_F( ContextRun, CohortsThatCannotTellTheirCountAndHoldNoVariantEndTheRunOnceRead ) {
	// The count check cannot see it; the first chunk, empty, does. With
	// -onechunk too, the first chunk being all there is.
	for( bool one_chunk: { false, true } ) {
		SCOPED_TRACE( one_chunk ) ;
		AnalysisRun fixture ;
		fixture.params().onechunk = one_chunk ;
		MemorySource::Options unknown ;
		unknown.knows_total = false ;
		auto context = fixture.make( { Cohort( 0, unknown ), Cohort( 0, unknown ) } ) ;
		EXPECT_EQ( fixture.analyse( *context ), -1 ) ;
		// The error must follow straight after the first scan. An empty first chunk is not the
		// ordinary end of data, which would print "no more data." and "finito".
		std::string const ending = " scanning...\n!! Error: there are no SNPs in cohort 1.\n" ;
		std::string const screen = fixture.screen() ;
		ASSERT_GE( screen.size(), ending.size() ) ;
		EXPECT_EQ( screen.substr( screen.size() - ending.size() ), ending ) ;
		EXPECT_EQ( screen.find( "finito" ), std::string::npos ) ;
		EXPECT_EQ( fixture.variants_in_sink(), 0u ) ;
		EXPECT_EQ( std::count( fixture.sink_log.begin(), fixture.sink_log.end(), "finalise 1" ), 0 ) ;
	}
}

TEST_F( ContextRun, EachCaughtErrorHasItsTextAndEndsTheRun ) {
	struct Case { std::exception_ptr error ; std::string text ; } const cases[] = {
		{
			std::make_exception_ptr( ruzerev::DuplicateIndividualError( "s.sample", "id7", "Samples must have unique IDs.", 8 ) ),
			"\n!! Error: (ruzerev::DuplicateIndividualError) A duplicate sample occurs on line 9 of the file \"s.sample\".\n"
			"   Samples must have unique IDs.\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::ColumnAlreadyExistsError( "s.sample", "age" ) ),
			"\n!! Error: (ruzerev::ColumnAlreadyExistsError): Key \"age\" is duplicated in source \"s.sample\".\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::DuplicateKeyError( "list.txt", "rs1" ) ),
			"\n!! Error: (ruzerev::DuplicateKeyError): Key \"rs1\" is duplicated in source \"list.txt\".\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::MalformedInputError( "a.gen", 4, 2 ) ),
			"\n!! Error: (ruzerev::MalformedInputError): Source \"a.gen\" is malformed on line 5, column 3.\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::MismatchError( "f()", "sample / genotype sources", "a", "b" ) ),
			"!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::BadArgumentError( "f()", "x=1", "too big" ) ),
			"!! Error in function: f(), argument(s): x=1: In argument(s) x=1 to function f(): too big.\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::ResourceNotOpenedError( "missing.sample" ) ),
			"!! Error detected in source \"missing.sample\".\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::ResourceNotOpenedError( "locked.sample", "it cannot be read (permission denied)." ) ),
			"!! Error detected in source \"locked.sample\": it cannot be read (permission denied).\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ruzerev::KeyNotFoundError( "s.sample", "bmi" ) ),
			"!! Error detected in source \"s.sample\": it has no entry \"bmi\".\n!! Quitting.\n"
		},
		{
			std::make_exception_ptr( ridar::LimitExceededError( "core::X::f()", "Too many columns.", "Too many covariate levels?" ) ),
			"!! Error: Too many columns.\n   (Too many covariate levels?)\n"
		},
	} ;
	for( auto const& c: cases ) {
		Settings fixture ;
		int const status = status_of( [&]() {
			// The report needs only a stream and something to call, so each error can be tried
			// without building a context.
			core::impl::run_reporting_data_errors( fixture.params().ostream_tee, [&]() { std::rethrow_exception( c.error ) ; } ) ;
		} ) ;
		EXPECT_EQ( status, -1 ) << c.text ;
		EXPECT_EQ( fixture.screen(), c.text ) ;
		EXPECT_EQ( fixture.log(), c.text ) ;
	}
}

TEST_F( ContextRun, OtherErrorsPassUnreported ) {
	// These types must leave the reporting function as they came. The halt with code 7 shows why
	// it matters: a run that chose its own return code must not have it turned into -1.
	std::exception_ptr const errors[] = {
		std::make_exception_ptr( ruzerev::FileNotFoundError( "a#.gen" ) ),
		std::make_exception_ptr( ruzerev::OperationUnsupportedError( "f()", "get", "GP" ) ),
		std::make_exception_ptr( ruvuzezezo::OptionValueInvalidException( "-x", {}, "Type error." ) ),
		std::make_exception_ptr( ruvuzezezo::HaltProgramWithReturnCode( 7 ) ),
		std::make_exception_ptr( std::bad_alloc() ),
	} ;
	for( auto const& error: errors ) {
		Settings fixture ;
		std::exception_ptr passed ;
		try {
			core::impl::run_reporting_data_errors( fixture.params().ostream_tee, [&]() { std::rethrow_exception( error ) ; } ) ;
		}
		catch( ... ) {
			passed = std::current_exception() ;
		}
		// Two exception_ptr values are equal only when they refer to the same exception object, so
		// a report that threw a new exception in place of the old would fail here. If nothing was
		// thrown, passed stays null and fails as well.
		EXPECT_EQ( passed, error ) ;
		EXPECT_EQ( fixture.screen(), "" ) ;
	}
}

TEST_F( ContextRun, TestComponentChoice ) {
	// The single-phenotype test for the classic methods and for summary
	// statistics, the multiple-phenotype test for several phenotypes. (The
	// refusal of models whose fits are missing is tested with the test
	// itself.)
	struct Case { bool summary_stats_only ; core::method_code method ; std::vector< int > mpheno ; std::string message ; std::string summary ; } const cases[] = {
		{ false, core::expected_method, {}, "", "SinglePhenotypeTest\n" },
		{ false, core::threshold_method, { 0 }, "", "SinglePhenotypeTest\n" },
		{ true, core::no_method, {}, "", "SinglePhenotypeTest\n" },
		// Several phenotypes come first, whatever the method.
		{ false, core::newml_method, { 0, 1 }, "", "MultiplePhenotypeTest" },
		{ false, core::expected_method, { 0, 1 }, "", "MultiplePhenotypeTest" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.summary ) ;
		AnalysisRun fixture ;
		// Set for every case, as the AnalysisRun constructor has already turned it on.
		fixture.params().summary_stats_only = c.summary_stats_only ;
		fixture.params().method = c.method ;
		core::context context( fixture.params() ) ;
		// The number of indices makes the choice: none or one gives the single-phenotype test, {
		// 0, 1 } the multiple one. No cohort is needed to build either.
		ContextTestAccess::phenotype_indices( context ) = c.mpheno ;
		core::PerVariantTestComponent::UniquePtr component ;
		// The component is assigned inside the lambda, so it stays null if the construction ends
		// in a halt.
		int const status = status_of( [&]() { component = ContextTestAccess::construct_test( context ) ; } ) ;
		EXPECT_EQ( fixture.screen(), c.message ) ;
		if( c.message.empty() ) {
			EXPECT_EQ( status, 1 ) ;
			ASSERT_TRUE( component ) ;
			EXPECT_EQ( component->get_summary( "" ), c.summary ) ;
		} else {
			EXPECT_EQ( status, -1 ) ;
		}
	}
}

TEST_F( ContextRun, TheLikelihoodTestNeedsAPhenotype ) {
	// -method newml builds the likelihood-based pipeline, which reads the
	// phenotype first: without one (as with -summary_stats_only) the run ends
	// through the data-error report.
	for( bool summary_stats_only: { false, true } ) {
		AnalysisRun fixture ;
		// Both values are tried because asking for summary statistics only does not take
		// precedence over newml: the likelihood pipeline is built, and fails, either way.
		fixture.params().summary_stats_only = summary_stats_only ;
		fixture.params().method = core::newml_method ;
		core::context context( fixture.params() ) ;
		int const status = status_of( [&]() {
			core::impl::run_reporting_data_errors( fixture.params().ostream_tee, [&]() { ContextTestAccess::construct_test( context ) ; } ) ;
		} ) ;
		EXPECT_EQ( status, -1 ) ;
		EXPECT_EQ(
			fixture.screen(),
			"!! Error in function: core::context::get_phenotype_name(), argument(s): i=0: "
			"In argument(s) i=0 to function core::context::get_phenotype_name(): no phenotype was given (-pheno or -mpheno).\n!! Quitting.\n"
		) ;
	}
}

TEST_F( ContextRun, RiskModelNames ) {
	core::context context( params() ) ;
	// Model numbers start at 1 and the array at 0, hence model - 1 below: model 3 is "rec".
	char const* const names[] = { "add", "dom", "rec", "gen", "het" } ;
	for( int model = 1; model <= 5; ++model ) {
		EXPECT_EQ( context.get_risk_model_name( model ), names[ model - 1 ] ) ;
	}
	// het+hom (6) is accepted on the command line: asking for it is an
	// orderly error of the run, not a crash.
	for( int model: { 6, 0, -1, 7 } ) {
		// Fresh settings for each number, so that the screen begins with the error of this model
		// and nothing else.
		Settings fixture ;
		core::context other( fixture.params() ) ;
		int const status = status_of( [&]() {
			core::impl::run_reporting_data_errors( fixture.params().ostream_tee, [&]() { other.get_risk_model_name( model ) ; } ) ;
		} ) ;
		EXPECT_EQ( status, -1 ) << model ;
		std::string const expected = "!! Error in function: core::context::get_risk_model_name(), argument(s): model=" + std::to_string( model ) + ": " ;
		// Only the beginning is compared, up to the argument with its number, such as "model=-1:
		// ". The explanation after it may change freely.
		EXPECT_EQ( fixture.screen().substr( 0, expected.size() ), expected ) ;
	}
}

TEST( ContextOrdinals, SuffixFollowsTheLastDigit ) {
	// pretty_print() is called on the class itself, so this test needs neither settings nor a
	// context.
	struct Case { unsigned int n ; char const* text ; } const cases[] = {
		{ 0, "0th" }, { 1, "1st" }, { 2, "2nd" }, { 3, "3rd" }, { 4, "4th" }, { 5, "5th" },
		{ 10, "10th" }, { 11, "11st" }, { 12, "12nd" }, { 13, "13rd" }, { 21, "21st" }, { 102, "102nd" },
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( core::context::pretty_print( c.n ), c.text ) ;
	}
}

TEST_F( ContextRun, TheContextOwnsOneSinkAtATime ) {
	// Declared outside the block because a sink still writes "destroyed" to its log while the
	// context is being destroyed.
	std::vector< std::string > first_log, second_log ;
	{
		core::context context( params() ) ;
		context.send_results_to( tabulo::Storage::UniquePtr( new RecordingStorage( first_log ) ) ) ;
		// The plain pointer is kept so that the same sink can be sent a second time and its
		// address compared afterwards.
		tabulo::Storage* const second = new RecordingStorage( second_log ) ;
		context.send_results_to( tabulo::Storage::UniquePtr( second ) ) ;
		// Sending a new sink deletes the old one at once, not when the context ends.
		EXPECT_EQ( first_log, std::vector< std::string >{ "destroyed" } ) ;
		// The sink it already holds, sent again, stays alive and is deleted once.
		context.send_results_to( tabulo::Storage::UniquePtr( second ) ) ;
		EXPECT_EQ( &context.storage(), second ) ;
		// During the repeated call two owning pointers held the same object, so the context had to
		// give one up without deleting. An empty log shows that it did.
		EXPECT_TRUE( second_log.empty() ) ;
	}
	// Destroyed with the context, without being finalised.
	EXPECT_EQ( second_log, std::vector< std::string >{ "destroyed" } ) ;
}
