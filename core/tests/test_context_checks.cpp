// The context's small set-up steps and the names it gives the tests: the
// cohort table, the low-sample warning, the check of the method against the
// phenotype, the ordinals, and the column-name, phenotype, covariate and
// value-mapping accessors.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <memory>
#include <string>
#include <vector>
#include <sqlite3.h>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/CategoricalCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/Error.hpp"
#include "core/context.hpp"
#include "context/context_error_reporting.hpp"
#include "test_context_support.hpp"
#include "TempDir.hpp"

using namespace context_testing ;
using core::ContextTestAccess ;

namespace {
	// Runs f as the analysis would, its data errors reported; returns the
	// code of the HaltProgramWithReturnCode that ended it, or 1 when it
	// returned normally.
	int status_of( core::parameters& params, std::function< void() > const& f ) {
		// Two kinds of ending arrive here as a code: a data error, which the reporting call first
		// prints and turns into a halt, and a halt raised by f itself, which passes through
		// unchanged.
		try {
			core::impl::run_reporting_data_errors( params.ostream_tee, f ) ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			return e.return_code() ;
		}
		return 1 ;
	}

	// A sample source with a continuous phenotype bmi, a binary phenotype
	// case and a continuous covariate age.
	ruzerev::CohortIndividualSource::UniquePtr phenotyped_samples( std::size_t n ) {
		std::string text = "data://ID_1 ID_2 missing bmi case age\n0 0 0 P B C\n" ;
		for( std::size_t i = 0; i < n; ++i ) {
			// Row i has bmi 20 + i, case alternating between 0 and 1, and age 40 throughout. For n
			// = 2 the rows are "s0 s0 0 20 0 40" and "s1 s1 0 21 1 40".
			text += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + std::to_string( 20 + i ) + " " + std::to_string( i % 2 ) + " 40\n" ;
		}
		return ruzerev::CohortIndividualSource::create( text, "NA", "categorical" ) ;
	}

	// Adds a cohort of one variant. Without a base, the genotype source itself holds
	// samples_in_base samples. With one, the source holds samples_after and the count before
	// exclusions comes from the base, so samples_in_base has no effect and the caller must give
	// the base the right size.
	void add_cohort( core::context& context, std::size_t samples_in_base, std::size_t samples_after, MemorySource const* base = nullptr ) {
		MemorySource::Options options ;
		options.base = base ;
		ContextTestAccess::add_cohort(
			context,
			samples( samples_after ),
			ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, base ? samples_after : samples_in_base, options ) )
		) ;
	}
}

TEST( ContextCohortSummary, OneCellPerCohortAndTheBaseCountsWithoutSampleExclusions ) {
	Settings fixture ;
	core::context context( fixture.params() ) ;
	add_cohort( context, 12, 12 ) ;
	add_cohort( context, 7, 7 ) ;
	// A cohort without samples still gets its own cell, showing 0, so the columns stay in step
	// with the headings.
	add_cohort( context, 0, 0 ) ;
	ContextTestAccess::print_cohort_summary( context ) ;
	// Counts are left-aligned in cells as wide as "(cohort 1)", ten characters, with three blanks
	// between cells and one after the last. So 12 is followed by eleven blanks, and the final 0 by
	// ten.
	std::string const expected =
		"Sample and exclusions summary :\n"
		" - Number of individuals in : (cohort 1)   (cohort 2)   (cohort 3) \n"
		"                              12           7            0          \n"
		"\n" ;
	EXPECT_EQ( fixture.screen(), expected ) ;
	EXPECT_EQ( fixture.log(), expected ) ;
}

TEST( ContextCohortSummary, BeforeAndAfterRowsWithSampleExclusions ) {
	Settings fixture ;
	// A list that is not empty is what brings the two rows, before and after. The test creates no
	// such file; only the setting counts here.
	fixture.params().exclude_samples = { "excluded.txt" } ;
	core::context context( fixture.params() ) ;
	// The counts before exclusions, 10 and 200, come from these bases, and those after, 8 and 200,
	// from the cohorts added below. The second cohort loses nobody and must still appear in both
	// rows.
	MemorySource first_base( 1, 10 ) ;
	MemorySource second_base( 1, 200 ) ;
	add_cohort( context, 10, 8, &first_base ) ;
	add_cohort( context, 200, 200, &second_base ) ;
	ContextTestAccess::print_cohort_summary( context ) ;
	EXPECT_EQ(
		fixture.screen(),
		"Sample and exclusions summary :\n"
		" - Number of individuals in : (cohort 1)   (cohort 2) \n"
		"       ...before exclusions : 10           200        \n"
		"        ...after exclusions : 8            200        \n"
		"\n"
	) ;
	// No alignment is left behind on the streams for what follows.
	fixture.params().ostream_tee << std::setw( 4 ) << 7 ;
	// A field width applies to one output only, but left alignment stays on a stream until it is
	// changed. If the table left it on, this would read "7" and three blanks.
	EXPECT_EQ( fixture.screen().substr( fixture.screen().size() - 4 ), "   7" ) ;
}

TEST( ContextSanityCheck, WarnsWhenTheCohortsHoldTooFewSamples ) {
	// The samples of all cohorts are added up and the sum must be below the limit to warn: 30 + 50
	// = 80 warns at 100, while 60 + 40 = 100 does not. With a limit of 0 even an empty cohort
	// passes, as 0 is not less than 0. With summary statistics only there is no warning, since no
	// association test is run.
	struct Case { std::vector< std::size_t > cohorts ; int limit ; bool summary_stats_only ; bool warns ; } const cases[] = {
		{ { 30, 50 }, 100, false, true },
		{ { 99 }, 100, false, true },
		{ { 40 }, 50, false, true },
		{ { 60, 40 }, 100, false, false },
		{ { 30, 50 }, 100, true, false },
		{ { 0 }, 0, false, false },
	} ;
	for( auto const& c: cases ) {
		Settings fixture ;
		fixture.params().lower_sample_limit = c.limit ;
		fixture.params().summary_stats_only = c.summary_stats_only ;
		core::context context( fixture.params() ) ;
		for( std::size_t n: c.cohorts ) {
			add_cohort( context, n, n ) ;
		}
		// Called without status_of(), because too few samples give a warning and do not end the
		// run. An exception here would fail the test.
		ContextTestAccess::sanity_check_data( context ) ;
		std::string const expected = c.warns
			? "\n!! WARNING: The number of samples (after exclusions) is less than the built-in limit of " + std::to_string( c.limit ) + ".\n"
				"!! TALIVEN will run, but association test results will be missing (NA).\n\n"
			: "" ;
		EXPECT_EQ( fixture.screen(), expected ) << c.cohorts.size() << " cohorts, limit " << c.limit ;
		EXPECT_EQ( fixture.log(), expected ) ;
	}
}

namespace {
	// These texts are compared with the whole screen, final newline included. When two checks
	// fail, the expected output is the two texts joined in the order of the checks.
	std::string const ml_message = "ERROR : -method ml is not implemented for Quantitative Phenotype. Use -method em.\n" ;
	// -method em runs no Bayesian test of a continuous phenotype.
	std::string const ml_with_bayesian_message = "ERROR : -method ml is not implemented for Quantitative Phenotype. Use -method expected"
		" or -method threshold (with the -prior_qt_ options).\n" ;
	std::string const quantitative_bayesian_message =
		"ERROR : The only Bayesian tests for Quantitative Traits implemented so far are for -method threshold and -method expected\n" ;
	std::string const binary_em_message = "ERROR : -method em for Bayesian tests for Binary Traits isn't an option. Use -method ml.\n" ;

	core::method_code const threshold = core::threshold_method, score = core::score_method, expected = core::expected_method,
		ml = core::ml_method, em = core::em_method ;
}

TEST( ContextOptionCheck, TheMethodMustFitThePhenotype ) {
	// For the continuous bmi, ml is declined for a frequentist test, and Bayesian tests pass only
	// with threshold or expected. For the binary case it is the other way round: a Bayesian test
	// is declined with em, and ml is accepted. A pheno of "NULL" means that none was given; the
	// method is then checked by the quantitative rule even though both test lists are empty.
	struct Case {
		bool summary_stats_only ; std::string pheno ; std::vector< int > frequentist ; std::vector< int > bayesian ; core::method_code method ;
		std::string messages ;
	} const cases[] = {
		{ false, "bmi", { 1 }, {}, ml, ml_message },
		// Both checks of a single phenotype are made.
		{ false, "bmi", { 1 }, { 1 }, ml, ml_with_bayesian_message + quantitative_bayesian_message },
		{ false, "bmi", {}, { 1, 2 }, score, quantitative_bayesian_message },
		{ false, "bmi", {}, { 1, 2 }, threshold, "" },
		{ false, "bmi", { 1 }, { 1 }, expected, "" },
		{ false, "bmi", { 1 }, {}, em, "" },
		{ false, "case", {}, { 1 }, em, binary_em_message },
		{ false, "case", { 1 }, {}, em, "" },
		{ false, "case", { 1 }, { 1 }, ml, "" },
		// Without -pheno the phenotypes are quantitative (-mpheno).
		{ false, "NULL", {}, {}, em, quantitative_bayesian_message },
		{ false, "NULL", {}, {}, ml, quantitative_bayesian_message },
		{ false, "NULL", {}, {}, threshold, "" },
		{ false, "NULL", {}, {}, expected, "" },
		// Nothing is tested: no check.
		{ true, "bmi", { 1 }, { 1 }, ml, "" },
		{ true, "NULL", {}, {}, core::no_method, "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.pheno + " method " + std::to_string( c.method ) ) ;
		Settings fixture ;
		core::parameters& params = fixture.params() ;
		params.summary_stats_only = c.summary_stats_only ;
		params.pheno = c.pheno ;
		params.frequentist = c.frequentist ;
		params.bayesian = c.bayesian ;
		params.method = c.method ;
		core::context context( params ) ;
		// The kind of phenotype is found from the column types of the sample source, so this test
		// needs samples that really have the columns bmi and case. Both sources hold four samples.
		ContextTestAccess::add_cohort( context, phenotyped_samples( 4 ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, 4 ) ) ) ;
		// Stays 0 when check_options() halts before returning, so the accepted cases must show
		// both a normal return and a result of 1.
		int result = 0 ;
		int const status = status_of( params, [&]() { result = ContextTestAccess::check_options( context ) ; } ) ;
		EXPECT_EQ( fixture.screen(), c.messages ) ;
		EXPECT_EQ( fixture.log(), c.messages ) ;
		if( c.messages.empty() ) {
			EXPECT_EQ( status, 1 ) ;
			EXPECT_EQ( result, 1 ) ;
		} else {
			// A declined run ends as a failure.
			EXPECT_EQ( status, -1 ) ;
		}
	}
}

TEST( ContextOptionCheck, DebugOutputFramesTheMessages ) {
	for( bool fails: { false, true } ) {
		Settings fixture ;
		core::parameters& params = fixture.params() ;
		params.debugxq = true ;
		params.pheno = "bmi" ;
		params.frequentist = { 1 } ;
		// Only the method differs between the two runs: em is accepted for a frequentist test of
		// bmi, and ml is declined.
		params.method = fails ? ml : em ;
		core::context context( params ) ;
		ContextTestAccess::add_cohort( context, phenotyped_samples( 2 ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, 2 ) ) ) ;
		int const status = status_of( params, [&]() { ContextTestAccess::check_options( context ) ; } ) ;
		EXPECT_EQ( status, fails ? -1 : 1 ) ;
		// The closing text is there in the failing case too, so check_options() prints it before
		// it ends the run, with the message in between.
		EXPECT_EQ( fixture.screen(), "check_options()" + ( fails ? ml_message : std::string() ) + "...done\n" ) ;
	}
}

namespace {
	// Unlike the tests above, which call single steps, this fixture goes through the complete run
	// with real files, to see what a declined run leaves on disk.
	struct ContextDeclinedRun: public ::testing::Test, public Settings {
		TempDir dir ;

		// A run of one cohort of four samples whose phenotype bmi is
		// continuous, asking for a frequentist test by -method ml.
		int run( std::vector< std::string > const& output ) {
			std::string gen ;
			for( std::size_t v = 0; v < 3; ++v ) {
				// Each line is one variant, with three genotype probabilities for each of the four
				// samples: 1 0 0, 0 1 0, 0 0 1 and 1 0 0. The number of triples must match the
				// rows a to d of the sample file.
				gen += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G 1 0 0 0 1 0 0 0 1 1 0 0\n" ;
			}
			std::string const gen_file = dir.write( "a.gen", gen ) ;
			std::string const sample_file = dir.write( "a.sample", "ID_1 ID_2 missing bmi\n0 0 0 P\na a 0 1.5\nb b 0 2.5\nc c 0 3.5\nd d 0 4.5\n" ) ;
			std::vector< std::string > arguments = { "-data", gen_file, sample_file, "-pheno", "bmi", "-frequentist", "1", "-method", "ml" } ;
			arguments.insert( arguments.end(), output.begin(), output.end() ) ;
			process( arguments ) ;
			// The same choices are given twice, as parsed arguments and as parameter fields, and
			// must be kept in step when one is changed. The output option is passed in the
			// arguments alone.
			params().data = { gen_file } ;
			params().sample_data = { sample_file } ;
			params().pheno = "bmi" ;
			params().frequentist = { 1 } ;
			params().method = ml ;
			// Keeps the four samples above the limit, so the low-sample warning does not mix with
			// the message under test.
			params().lower_sample_limit = 1 ;
			// The qualification is needed because run() of this fixture hides the one it inherits.
			return Settings::run() ;
		}

		// Only the end is compared, as a complete run prints other text first. The size is tested
		// before the subtraction, which is unsigned and would wrap around on a shorter screen.
		bool screen_ends_with( std::string const& text ) const {
			std::string const s = screen() ;
			return s.size() >= text.size() && s.compare( s.size() - text.size(), text.size(), text ) == 0 ;
		}
	} ;
}

TEST_F( ContextDeclinedRun, EndsAsAFailureAndLeavesNoCompletedResults ) {
	std::string const output = dir.path( "out.txt" ) ;
	EXPECT_EQ( run( { "-o", output } ), -1 ) ;
	EXPECT_TRUE( screen_ends_with( ml_message ) ) << screen() ;
	// Nothing was written, so the results file was never begun.
	EXPECT_FALSE( std::filesystem::exists( output ) ) ;
}

TEST_F( ContextDeclinedRun, LeavesTheDatabaseAnalysisIncomplete ) {
	std::string const output = dir.path( "out.sqlite" ) ;
	EXPECT_EQ( run( { "-odb", output } ), -1 ) ;
	EXPECT_TRUE( screen_ends_with( ml_message ) ) << screen() ;
	sqlite3* db = nullptr ;
	// Opening read-only makes a missing database an error here. The default mode would create an
	// empty one and hide that the run had written nothing.
	ASSERT_EQ( sqlite3_open_v2( output.c_str(), &db, SQLITE_OPEN_READONLY, nullptr ), SQLITE_OK ) ;
	std::vector< std::string > statuses ;
	sqlite3_exec(
		db, "SELECT status FROM AnalysisStatus",
		[]( void* out, int, char** values, char** ) -> int {
			// Called once for each row. SQL NULL arrives as a null pointer, from which a string
			// cannot be built, so it is replaced by the text "NULL". Returning 0 asks SQLite to go
			// on with the next row.
			static_cast< std::vector< std::string >* >( out )->push_back( values[0] ? values[0] : "NULL" ) ;
			return 0 ;
		},
		&statuses, nullptr
	) ;
	sqlite3_close( db ) ;
	// Exactly one row is expected. If the query failed, the list would be empty, so this
	// comparison catches that as well.
	EXPECT_EQ( statuses, std::vector< std::string >{ "incomplete" } ) ;
}

TEST( ContextOrdinals, FormatCountPadsTheTeens ) {
	Settings fixture ;
	core::context context( fixture.params() ) ;
	// The blank after the suffix is part of the result: 4, 5, 11 to 13 and 20 have it, 0 and 24 do
	// not. The two forms cannot be swapped, as 11 gives "11th " here and "11st" from
	// pretty_print().
	struct Case { unsigned int n ; char const* text ; } const cases[] = {
		{ 0, "0th" }, { 1, "1st" }, { 2, "2nd" }, { 3, "3rd" }, { 4, "4th " }, { 5, "5th " }, { 11, "11th " },
		{ 12, "12th " }, { 13, "13th " }, { 20, "20th " }, { 21, "21st" }, { 22, "22nd" }, { 24, "24th" },
		{ 111, "111st" }, { 112, "112nd" },
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( context.format_count( c.n ), c.text ) << c.n ;
	}
	// The other form has no blank.
	EXPECT_EQ( core::context::pretty_print( 5 ), "5th" ) ;
}

namespace {
	struct NamedContext: public Settings {
		// As a member of the derived struct it is destroyed before the Settings base, and so
		// before the parameters it was built on.
		std::unique_ptr< core::context > context ;

		// A context as the sample-file step leaves it: phenotypes bmi and
		// height, covariates sex and age (in column order).
		void make( std::vector< std::string > const& arguments = {} ) {
			// The fixture does not create these files. The phenotype and covariate names that a
			// sample file would supply are set by hand below.
			std::vector< std::string > command = { "-data", "a.gen", "a.sample" } ;
			command.insert( command.end(), arguments.begin(), arguments.end() ) ;
			process( command ) ;
			// Must come after process(), which parses the option that is read here.
			params().use_long_column_naming_scheme = params().options.check_if_option_was_supplied( "-use_long_column_naming_scheme" ) ;
			context.reset( new core::context( params() ) ) ;
			ContextTestAccess::phenotype_names( *context ) = { "bmi", "height" } ;
			ContextTestAccess::covariate_names( *context ) = { "sex", "age" } ;
		}
	} ;

	struct ContextNames: public ::testing::Test, public NamedContext {} ;
}

TEST_F( ContextNames, ColumnPrefixesOfTheTests ) {
	// A long name is the phenotype, the chosen covariates, the given text and the method, joined
	// by underscores; the short form is the given text alone. Covariates are numbered from 1 and
	// phenotypes from 0: { 2, 1 } over sex and age gives "age_sex", and { 1, 0 } over bmi and
	// height gives "heightbmi".
	struct Case { bool long_names ; std::vector< int > covariates ; std::vector< int > phenotypes ; core::method_code method ; std::string prefix ; } const cases[] = {
		{ false, { 2, 1 }, {}, score, "frequentist_add" },
		// Covariates in the order they were chosen.
		{ true, { 2, 1 }, {}, score, "bmi_age_sex_frequentist_add_score" },
		{ true, {}, {}, threshold, "bmi_frequentist_add_thresh" },
		{ true, { 1 }, {}, expected, "bmi_sex_frequentist_add_expected" },
		{ true, {}, {}, ml, "bmi_frequentist_add_ml" },
		{ true, {}, {}, core::newml_method, "bmi_frequentist_add_newml" },
		{ true, {}, {}, em, "bmi_frequentist_add_em" },
		// Several phenotypes are joined without a separator.
		{ true, { 2 }, { 1, 0 }, em, "heightbmi_age_frequentist_add_em" },
	} ;
	for( auto const& c: cases ) {
		NamedContext fixture ;
		fixture.make( c.long_names ? std::vector< std::string >{ "-use_long_column_naming_scheme" } : std::vector< std::string >{} ) ;
		ContextTestAccess::chosen_covariates( *fixture.context ) = c.covariates ;
		fixture.params().method = c.method ;
		// Selects bmi for the cases without a phenotype list. Where a list is given it wins: the
		// last case yields "heightbmi" although this index still points at bmi.
		ContextTestAccess::phenotype_index( *fixture.context ) = 0 ;
		ContextTestAccess::phenotype_indices( *fixture.context ) = c.phenotypes ;
		EXPECT_EQ( fixture.context->get_association_test_column_name_prefix( "frequentist_add" ), c.prefix ) ;
	}
}

TEST_F( ContextNames, APrefixWithoutAPhenotypeIsAnOrderlyError ) {
	// make() sets the names but chooses no phenotype, and a long prefix has to start with one.
	make( { "-use_long_column_naming_scheme" } ) ;
	params().method = threshold ;
	int const status = status_of( params(), [&]() { context->get_association_test_column_name_prefix( "frequentist_add" ) ; } ) ;
	EXPECT_EQ( status, -1 ) ;
	// The text compared is 22 characters long; the number must change with it.
	EXPECT_EQ( screen().compare( 0, 22, "!! Error in function: " ), 0 ) << screen() ;
}

TEST_F( ContextNames, PhenotypeAndCovariateNames ) {
	make() ;
	// get_covariate_name() takes a position in this list, from 0, and the entry found there is a
	// column number from 1. Position 0 holds 2, the second covariate, which is age.
	ContextTestAccess::chosen_covariates( *context ) = { 2, 1 } ;
	EXPECT_EQ( context->get_covariate_name( 0 ), "age" ) ;
	EXPECT_EQ( context->get_covariate_name( 1 ), "sex" ) ;

	params().pheno = "bmi" ;
	EXPECT_EQ( context->get_phenotype_name( 0 ), "bmi" ) ;
	// -mpheno, in command-line order, comes before -pheno.
	params().mpheno = { "height", "bmi" } ;
	EXPECT_EQ( context->get_phenotype_name( 0 ), "height" ) ;
	EXPECT_EQ( context->get_phenotype_name( 1 ), "bmi" ) ;

	// Neither: an error that the analysis reports.
	params().mpheno.clear() ;
	// "NULL" is the value that stands for no -pheno. Both settings have to be cleared, as either
	// one would still supply a name.
	params().pheno = "NULL" ;
	int const status = status_of( params(), [&]() { context->get_phenotype_name( 0 ) ; } ) ;
	EXPECT_EQ( status, -1 ) ;
	EXPECT_EQ(
		screen(),
		"!! Error in function: core::context::get_phenotype_name(), argument(s): i=0: "
		"In argument(s) i=0 to function core::context::get_phenotype_name(): no phenotype was given (-pheno or -mpheno).\n"
		"!! Quitting.\n"
	) ;
}

TEST_F( ContextNames, ValueMappingsByColumnName ) {
	make() ;
	ContextTestAccess::add_cohort( *context, phenotyped_samples( 2 ), ruzerev::SNPDataSource::UniquePtr( new MemorySource( 1, 2 ) ) ) ;
	// The same names in the same order as the header line of phenotyped_samples(), with one
	// mapping for each column.
	std::vector< std::string > const columns = { "ID_1", "ID_2", "missing", "bmi", "case", "age" } ;
	std::vector< ruzerev::CrossCohortCovariateValueMapping const* > mappings ;
	for( auto const& column: columns ) {
		ruzerev::CrossCohortCovariateValueMapping::UniquePtr mapping( new ruzerev::CategoricalCrossCohortCovariateValueMapping( column ) ) ;
		// The address is taken before the move, which leaves the local pointer empty. Comparing
		// addresses later shows that the very mapping of that column is returned, and not just one
		// like it.
		mappings.push_back( mapping.get() ) ;
		ContextTestAccess::value_mappings( *context ).push_back( std::move( mapping ) ) ;
	}
	for( std::size_t i = 0; i < columns.size(); ++i ) {
		EXPECT_EQ( &context->value_mapping( columns[i] ), mappings[i] ) << columns[i] ;
	}
	// Any spelling of the identifier column names it; other names are exact.
	EXPECT_EQ( &context->value_mapping( "id_1" ), mappings[0] ) ;
	EXPECT_THROW( context->value_mapping( "BMI" ), ruzerev::BadArgumentError ) ;
}
