// Reading phenotypes and covariates from the cohorts' sample sources: the
// columns found, the covariate choice, the value mappings and mapped values,
// the phenotype choice with its prior checks, and the summary printed.

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/CategoricalCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/QuantileNormalisingCrossCohortCovariateValueMapping.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"
#include "ScreenTexts.hpp"
#include "NearOrNaN.hpp"

using namespace context_testing ;
typedef core::ContextTestAccess Access ;

namespace {
	// Stands for a missing value in the expected rows. NaN compares unequal even to itself, so
	// rows holding it go through expect_values() and not through a plain EXPECT_EQ.
	double const NaN = std::nan( "" ) ;

	// Two cohorts with a discrete and a continuous covariate and a
	// continuous and a binary phenotype; sex comes before age.
	std::string const header = "ID_1 ID_2 missing sex age bmi cc\n0 0 0 D C P B\n" ;
	// The cc column mixes the word case with 0 and 1, so both spellings must end up at the same
	// level. The gaps are spread out: a2 lacks bmi and a3 lacks sex, which shows that a missing
	// value blanks its own entry and not the whole row.
	std::string const cohort_1 = header +
		"a1 a1 0 M 30 20.5 case\n"
		"a2 a2 0 F 40 NA 0\n"
		"a3 a3 0 NA 50 25.5 1\n" ;
	// Taken with cohort_1, sex, age, bmi and cc have one missing value each, and sex and cc have
	// two samples at each level. The means worked out by hand and the counts F(2) M(2) and 0(2)
	// 1(2) in the summary test rest on these rows, so changing a value here means recomputing
	// them.
	std::string const cohort_2 = header +
		"b1 b1 0 F 20 22 control\n"
		"b2 b2 0 M NA 23 NA\n" ;

	// Three continuous phenotypes and a binary one, for -mpheno.
	std::string const multiple =
		"ID_1 ID_2 missing p1 p2 b1\n0 0 0 P P B\n"
		"s1 s1 0 1 2 0\n"
		"s2 s2 0 2 4 1\n"
		"s3 s3 0 4 3 1\n" ;

	// Settings from a command line and a context over sample sources read
	// from the given texts, one cohort each.
	struct SampleRun: public Settings {
		// Empty until set_up() fills it, and read() dereferences it without a check, so set_up()
		// has to come first. As a member of the derived struct it is destroyed before the Settings
		// base.
		std::unique_ptr< core::context > context ;
		// Length of the screen text at the end of set_up(). written() cuts there, so with set_up()
		// not yet called it would return the whole screen.
		std::size_t screen_start = 0 ;

		// The order of the texts is the order of the cohorts, and the tests rely on it when they
		// index cohort 0 and cohort 1 or expect "2nd cohort" in a message. A second call replaces
		// the context.
		void set_up( std::vector< std::string > const& cohorts, std::vector< std::string > arguments ) {
			context = context_for( cohorts.size(), arguments ) ;
			for( auto const& text: cohorts ) {
				Access::add_samples( *context, sample_source( text ) ) ;
			}
			// Taken last, so that anything printed while the context is built or the texts are
			// parsed stays out of written().
			screen_start = screen().size() ;
		}

		// What read_sample_files() gave: 1, or the code of the run it declined.
		int read() {
			// Turns a declined run into a plain return value, which lets the tables treat accepted
			// and declined cases alike. An exception of another type passes through to the test
			// and fails it there.
			try {
				return Access::read_sample_files( *context ) ;
			}
			catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
				// The declined cases below expect -1 here, which cannot be confused with the 1 of
				// a completed reading.
				return e.return_code() ;
			}
		}

		// What the reading wrote.
		std::string written() const { return screen().substr( screen_start ) ; }
	} ;

	// The fixture is itself one SampleRun, so a test of a single configuration calls set_up() and
	// read() directly. Tests that loop over cases build a local SampleRun per case, so that
	// settings and captured output do not carry over from one case to the next.
	struct ContextSamples: public ::testing::Test, public SampleRun {} ;

	// Must return void because of the ASSERT inside. That ASSERT leaves this helper and not the
	// calling test: a wrong length is recorded as a failure, the loop that would index out of
	// range is skipped, and the caller goes on to its next row.
	void expect_values( std::vector< double > const& actual, std::vector< double > const& expected ) {
		ASSERT_EQ( actual.size(), expected.size() ) ;
		for( std::size_t i = 0; i < expected.size(); ++i ) {
			// A tolerance is needed because the expected values come from separate divisions and
			// square roots, which may round differently from the mapping's own arithmetic. The
			// label gives the entry's place in the row.
			testing_support::expect_near_or_nan( actual[i], expected[i], 1e-12, "entry " + std::to_string( i ) ) ;
		}
	}
}

TEST_F( ContextSamples, ColumnsValuesAndMappingsOfEveryCohort ) {
	// The covariates are named in the reverse of their column order on purpose. Only then can the
	// checks below tell results kept in column order from results kept in the order of choice.
	set_up( { cohort_1, cohort_2 }, { "-pheno", "bmi", "-frequentist", "1", "-method", "score", "-cov_names", "age", "sex" } ) ;
	ASSERT_EQ( read(), 1 ) ;

	// Column order, whatever order the option used. The types and column indices that follow are
	// parallel to this list.
	EXPECT_EQ( Access::covariate_names( *context ), ( std::vector< std::string >{ "sex", "age" } ) ) ;
	EXPECT_EQ( Access::covariate_types( *context ), ( std::vector< std::string >{ "D", "C" } ) ) ;
	// Counted from 0 over the whole sample file: ID_1, ID_2 and missing take 0 to 2, which puts
	// sex at 3 and age at 4.
	EXPECT_EQ( Access::covariate_column_indices( *context ), ( std::vector< std::size_t >{ 3, 4 } ) ) ;
	EXPECT_EQ( Access::phenotype_names( *context ), ( std::vector< std::string >{ "bmi", "cc" } ) ) ;
	EXPECT_EQ( Access::phenotype_types( *context ), ( std::vector< std::string >{ "P", "B" } ) ) ;
	// Larger than the two covariates in the file: 4 equals the covariate and phenotype columns
	// together, that is sex, age, bmi and cc. Code using this number must not take it for the
	// length of a covariate row, which is 3.
	EXPECT_EQ( Access::number_of_covariates( *context ), 4 ) ;
	// Order of choice, places in column order.
	EXPECT_EQ( context->chosen_covariates(), ( std::vector< int >{ 2, 1 } ) ) ;
	// The settings keep the choice as the command line made it.
	EXPECT_TRUE( params().cov_codes.empty() ) ;
	EXPECT_EQ( params().cov_names, ( std::vector< std::string >{ "age", "sex" } ) ) ;
	EXPECT_EQ( Access::cohort_sample_counts( *context ), ( std::vector< int >{ 3, 2 } ) ) ;
	// Counts from 0 within the phenotypes, so bmi is 0 and cc would be 1. The chosen covariates
	// above count from 1 instead.
	EXPECT_EQ( Access::phenotype_index( *context ), 0 ) ;
	// One mapping per sample file column, the two identifiers and the missingness column included:
	// 3 + 2 covariates + 2 phenotypes. BaselinePhenotypeRenumbersTheLevels relies on this when it
	// takes the sex mapping from place 3.
	EXPECT_EQ( Access::value_mappings( *context ).size(), 7u ) ;

	// Expected values by hand: sex levels F < M are 1 and 2; age 30, 40, 50,
	// 20 (both cohorts together) has mean 35 and sample variance 500/3; bmi
	// 20.5, 25.5, 22, 23 has mean 22.75 and sample variance 13.25/3. The
	// binary cc is its own 0/1 value ("case" 1, "control" 0).
	double const age_sd = std::sqrt( 500.0 / 3.0 ) ;
	// The deviations from the mean are -2.25, 2.75, -0.75 and 0.25, whose squares add up to 13.25;
	// those of age are -5, 5, 15 and -15, adding up to 500. Both sums are divided by 3, one less
	// than the four values present, so missing values do not count towards the size.
	double const bmi_sd = std::sqrt( 13.25 / 3.0 ) ;
	// Both tables are indexed by cohort, then individual, then entry of the row. The sizes are
	// asserted before any row is read, because indexing a vector past its end is undefined and
	// could take the whole test program down.
	auto const& covariates = Access::covariates( *context ) ;
	auto const& phenotypes = Access::phenotypes( *context ) ;
	ASSERT_EQ( covariates.size(), 2u ) ;
	ASSERT_EQ( phenotypes.size(), 2u ) ;
	ASSERT_EQ( covariates[0].size(), 3u ) ;
	ASSERT_EQ( covariates[1].size(), 2u ) ;
	ASSERT_EQ( phenotypes[0].size(), 3u ) ;
	ASSERT_EQ( phenotypes[1].size(), 2u ) ;
	// Entry 0 is a constant 1.0 and the covariates follow from entry 1, which is why
	// chosen_covariates() gives sex as 1 and age as 2. For a1, M maps to 2 and age 30 lies 5 below
	// the joint mean.
	expect_values( covariates[0][0], { 1.0, 2.0, -5.0 / age_sd } ) ;
	expect_values( covariates[0][1], { 1.0, 1.0, 5.0 / age_sd } ) ;
	// The missing sex of a3 gives NaN in its own entry, while age 50 in the same row is still
	// normalised, 15 above the mean.
	expect_values( covariates[0][2], { 1.0, NaN, 15.0 / age_sd } ) ;
	expect_values( covariates[1][0], { 1.0, 1.0, -15.0 / age_sd } ) ;
	expect_values( covariates[1][1], { 1.0, 2.0, NaN } ) ;
	// Phenotype rows have no leading constant: entry 0 is bmi and entry 1 is cc, matching
	// phenotype_index(). For a1, 20.5 - 22.75 = -2.25.
	expect_values( phenotypes[0][0], { -2.25 / bmi_sd, 1.0 } ) ;
	expect_values( phenotypes[0][1], { NaN, 0.0 } ) ;
	expect_values( phenotypes[0][2], { 2.75 / bmi_sd, 1.0 } ) ;
	// Shows that the mean is taken over both cohorts. For b1, 22 - 22.75 = -0.75; the second
	// cohort's own mean of 22.5 would have given -0.5.
	expect_values( phenotypes[1][0], { -0.75 / bmi_sd, 0.0 } ) ;
	expect_values( phenotypes[1][1], { 0.25 / bmi_sd, NaN } ) ;

	// The line breaks on both sides make this match a complete line and not part of a longer one.
	EXPECT_NE( written().find( "\nPhenotype being used : bmi\n" ), std::string::npos ) << written() ;
	EXPECT_EQ( log(), screen() ) ;
}

TEST_F( ContextSamples, CovariateOptionsBecomePlacesInTheCovariateList ) {
	// Places count from 1, since entry 0 of a covariate row is the constant. Naming the covariates
	// keeps the order given, so age then sex is 2, 1, while -cov_all follows the columns and gives
	// 1, 2.
	struct Case { std::vector< std::string > options ; std::vector< int > places ; int number_of_covariates ; } const cases[] = {
		{ {}, {}, 0 },
		{ { "-cov_names", "age", "sex" }, { 2, 1 }, 4 },
		{ { "-cov_names", "sex" }, { 1 }, 4 },
		{ { "-cov_all" }, { 1, 2 }, 4 },
		{ { "-cov_all_discrete" }, { 1 }, 4 },
		{ { "-cov_all_continuous" }, { 2 }, 4 },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.options.empty() ? "(none)" : c.options[0] ) ;
		SampleRun run ;
		// The phenotype and the test stay the same in each case, so a difference in the result
		// comes from the covariate option alone.
		std::vector< std::string > arguments = { "-pheno", "cc", "-frequentist", "1", "-method", "score" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		run.set_up( { cohort_1 }, arguments ) ;
		ASSERT_EQ( run.read(), 1 ) << run.written() ;
		EXPECT_EQ( run.context->chosen_covariates(), c.places ) ;
		// With no covariate option the count is 0, though every covariate
		// row still holds every covariate column.
		EXPECT_EQ( Access::number_of_covariates( *run.context ), c.number_of_covariates ) ;
		EXPECT_EQ( Access::covariates( *run.context )[0][0].size(), 3u ) ;
	}
}

TEST_F( ContextSamples, ChecksThatDeclineTheRun ) {
	// Differs from the shared header in a single type code, P in place of B for cc, and has no
	// sample rows. The names are equal, so this shows that types count as part of a column, and
	// that the two header lines are enough to decline the run.
	std::string const differing = "ID_1 ID_2 missing sex age bmi cc\n0 0 0 D C P P\n" ;
	struct Case {
		std::vector< std::string > cohorts ;
		std::vector< std::string > options ;
		// The exact end of the output, spacing included: the text for the 2nd cohort has one space
		// before the word cohort and the text for the 5th has two.
		std::string message ;
	} const cases[] = {
		{ { cohort_1, differing }, {},
			"COMPUTER SAYS NO!!!!! The sample file for the 2nd cohort has a different set of columns than the 1st.\n" },
		{ { cohort_1, cohort_1, cohort_1, cohort_1, differing }, {},
			"COMPUTER SAYS NO!!!!! The sample file for the 5th  cohort has a different set of columns than the 1st.\n" },
		// The covariates there are follow (names are exact: Age is not age).
		{ { cohort_1 }, { "-cov_names", "sex", "Age" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"Age\" you have specified is not found in the sample files\n"
			"        The covariates in the sample files are sex (D) and age (C); names must match exactly.\n" },
		{ { "ID_1 ID_2 missing cc\n0 0 0 B\na1 a1 0 1\n" }, { "-cov_names", "age" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"age\" you have specified is not found in the sample files\n"
			"        The sample files have no covariate: covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { cohort_1 }, { "-cov_names", "ID_2" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"ID_2\" you have specified is not listed as a covariate\n"
			"        The column ID_2 has type 0 on the sample file's line of types, which marks an identifier column;\n"
			"        covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { cohort_1 }, { "-cov_names", "missing" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"missing\" you have specified is not listed as a covariate\n"
			"        The column missing has type 0 on the sample file's line of types, which marks the missingness column;\n"
			"        covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { cohort_1 }, { "-cov_names", "bmi" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"bmi\" you have specified is not listed as a covariate\n"
			"        The column bmi has type P on the sample file's line of types, which marks a continuous phenotype;\n"
			"        covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { cohort_1 }, { "-cov_names", "cc" },
			"COMPUTER SAYS NO!!!!!! The covariate name \"cc\" you have specified is not listed as a covariate\n"
			"        The column cc has type B on the sample file's line of types, which marks a binary phenotype;\n"
			"        covariates are the columns of type D (discrete) or C (continuous).\n" },
		{ { cohort_1 }, { "-pheno", "sex", "-frequentist", "1", "-method", "ml" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno sex\n        this is not one of the phenotypes in the sample files.\n"
			"        The column sex has type D on the sample file's line of types, which marks a discrete covariate;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
		{ { cohort_1 }, { "-pheno", "age", "-frequentist", "1", "-method", "score" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno age\n        this is not one of the phenotypes in the sample files.\n"
			"        The column age has type C on the sample file's line of types, which marks a continuous covariate;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
		{ { cohort_1 }, { "-pheno", "ID_2", "-frequentist", "1", "-method", "score" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno ID_2\n        this is not one of the phenotypes in the sample files.\n"
			"        The column ID_2 has type 0 on the sample file's line of types, which marks an identifier column;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
		// Names are exact: Bmi is not bmi.
		{ { cohort_1 }, { "-pheno", "Bmi", "-frequentist", "1", "-method", "score" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno Bmi\n        this is not one of the phenotypes in the sample files.\n"
			"        The phenotypes in the sample files are bmi (P) and cc (B); names must match exactly.\n" },
		{ { "ID_1 ID_2 missing sex\n0 0 0 D\na1 a1 0 M\n" }, { "-pheno", "weight", "-frequentist", "1", "-method", "score" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno weight\n        this is not one of the phenotypes in the sample files.\n"
			"        The sample files have no phenotype: phenotypes are the columns of type B (binary) or P (continuous).\n" },
		{ { cohort_1 }, { "-pheno", "age", "-frequentist", "1", "-method", "newml" },
			"COMPUTER SAYS NO!!!!!! You specified -pheno age, of type C.\n        -method newml only supports types B or D.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		SampleRun run ;
		std::vector< std::string > arguments = c.options ;
		// Completes the arguments according to the kind of case. The cases with no options are
		// about differing columns and need no phenotype, so a summary run will do. The cases that
		// start with -pheno already carry their own test and method and are used as they stand.
		if( arguments.empty() ) {
			arguments = { "-summary_stats_only" } ;
		} else if( arguments[0] == "-cov_names" ) {
			// With a valid phenotype, test and method in place, the covariate name is left as the
			// one thing the run can be declined for.
			arguments.insert( arguments.end(), { "-pheno", "cc", "-frequentist", "1", "-method", "score" } ) ;
		}
		run.set_up( c.cohorts, arguments ) ;
		EXPECT_EQ( run.read(), -1 ) ;
		std::string const written = run.written() ;
		// Guards the subtraction on the next line. The sizes are unsigned, so output shorter than
		// the message would wrap round to a huge start position and substr() would throw instead
		// of showing a readable failure.
		ASSERT_GE( written.size(), c.message.size() ) ;
		// Comparing the tail skips what was printed before the check, and at the same time proves
		// that nothing is printed after the message.
		EXPECT_EQ( written.substr( written.size() - c.message.size() ), c.message ) << written ;
		EXPECT_EQ( run.log(), run.screen() ) ;
	}
}

// The raw option beats the quantile option when both are given. The phenotype options leave
// covariates alone and the reverse, and discrete and binary columns stay categorical even with a
// raw option, since their values are levels and not measurements.
TEST_F( ContextSamples, MappingChosenByColumnTypeAndOptions ) {
	typedef ruzerev::CohortIndividualSource ColumnTypes ;
	typedef ruzerev::ContinuousVariableCrossCohortCovariateValueMapping Raw ;
	typedef ruzerev::NormalisingCrossCohortCovariateValueMapping Normalising ;
	typedef ruzerev::QuantileNormalisingCrossCohortCovariateValueMapping Quantile ;
	typedef ruzerev::CategoricalCrossCohortCovariateValueMapping Categorical ;
	struct Case {
		ColumnTypes::ColumnType type ;
		std::vector< std::string > options ;
		// Held by reference because std::type_info cannot be copied. The objects typeid refers to
		// live until the program ends, so the references stay valid.
		std::type_info const& mapping ;
	} const cases[] = {
		{ ColumnTypes::eContinuousPhenotype, {}, typeid( Normalising ) },
		{ ColumnTypes::eContinuousPhenotype, { "-use_raw_phenotypes" }, typeid( Raw ) },
		{ ColumnTypes::eContinuousPhenotype, { "-quantile_normalise_phenotypes" }, typeid( Quantile ) },
		{ ColumnTypes::eContinuousPhenotype, { "-use_raw_phenotypes", "-quantile_normalise_phenotypes" }, typeid( Raw ) },
		{ ColumnTypes::eContinuousPhenotype, { "-use_raw_covariates" }, typeid( Normalising ) },
		{ ColumnTypes::eContinuousCovariate, {}, typeid( Normalising ) },
		{ ColumnTypes::eContinuousCovariate, { "-use_raw_covariates" }, typeid( Raw ) },
		{ ColumnTypes::eContinuousCovariate, { "-use_raw_phenotypes", "-quantile_normalise_phenotypes" }, typeid( Normalising ) },
		{ ColumnTypes::eDiscreteCovariate, { "-use_raw_covariates" }, typeid( Categorical ) },
		{ ColumnTypes::eBinaryPhenotype, { "-use_raw_phenotypes" }, typeid( Categorical ) },
	} ;
	for( auto const& c: cases ) {
		// The trace shows the numeric column type and the first option, so two cases with the same
		// type and first option share a label.
		SCOPED_TRACE( std::to_string( int( c.type ) ) + ( c.options.empty() ? "" : " " + c.options[0] ) ) ;
		SampleRun run ;
		std::vector< std::string > arguments = { "-summary_stats_only" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		run.set_up( { cohort_1 }, arguments ) ;
		// There is no read() before this: the choice needs the settings and the column's type, and
		// no values. The name "column" does not occur in the sample text, and no source is added
		// to the mapping.
		ruzerev::CrossCohortCovariateValueMapping::UniquePtr const mapping = Access::create_value_mapping(
			*run.context, ruzerev::CohortIndividualSource::SingleColumnSpec( "column", c.type )
		) ;
		// Has to stop the case, because applying typeid to a dereferenced null pointer throws
		// std::bad_typeid.
		ASSERT_TRUE( mapping ) ;
		// Dereferencing gives the type of the object itself and not of the base pointer. The match
		// is exact, so a class derived from the expected one would fail.
		EXPECT_EQ( typeid( *mapping ), c.mapping ) ;
	}
}

TEST_F( ContextSamples, IdentifierColumnsAreMappedAsCategoriesWhenAsked ) {
	// The mapping of an identifier or missingness column counts its values
	// only when asked, and then answers as the categorical mapping does.
	set_up( { cohort_1, cohort_2 }, { "-summary_stats_only" } ) ;
	typedef ruzerev::CohortIndividualSource ColumnTypes ;
	// Covers the two column types that hold neither covariates nor phenotypes. ID_2 has a
	// different value for each of the five samples, whereas missing is 0 throughout, so the
	// comparison sees both many levels and a single one.
	for( auto const& column: { std::make_pair( std::string( "ID_2" ), ColumnTypes::eIdentifyingColumn ), std::make_pair( std::string( "missing" ), ColumnTypes::eMissingnessColumn ) } ) {
		SCOPED_TRACE( column.first ) ;
		ruzerev::CrossCohortCovariateValueMapping::UniquePtr const mapping = Access::create_value_mapping(
			*context, ruzerev::CohortIndividualSource::SingleColumnSpec( column.first, column.second )
		) ;
		// The reference answer: a plain categorical mapping of the same column, fed with the same
		// sources in the same order as the mapping under test.
		ruzerev::CategoricalCrossCohortCovariateValueMapping expected( column.first ) ;
		for( auto const& source: Access::sample_sources( *context ) ) {
			// The sources are the ones set_up() put into the context; read() is not called in this
			// test. Both cohorts are added before the first question is asked, so the late
			// counting has to cover both of them.
			mapping->add_source( *source ) ;
			expected.add_source( *source ) ;
		}
		EXPECT_EQ( mapping->histogram(), expected.histogram() ) ;
		EXPECT_EQ( mapping->get_number_of_distinct_mapped_values(), expected.get_number_of_distinct_mapped_values() ) ;
		EXPECT_EQ( mapping->get_number_of_missing_values(), expected.get_number_of_missing_values() ) ;
		EXPECT_EQ( mapping->get_summary( "  " ), expected.get_summary( "  " ) ) ;
		// Goes through the levels of the reference, so that a level absent from the tested mapping
		// would show up as well.
		for( auto const& level: expected.histogram() ) {
			EXPECT_EQ( mapping->get_mapped_value( level.first ), expected.get_mapped_value( level.first ) ) ;
		}
		// The way back from code to value. Categorical codes start at 1, so 1 is a code that both
		// columns have.
		EXPECT_EQ( mapping->get_unmapped_value( ruzerev::VariantEntry( 1 ) ), expected.get_unmapped_value( ruzerev::VariantEntry( 1 ) ) ) ;
	}
}

TEST_F( ContextSamples, PhenotypeChoice ) {
	{
		// A discrete covariate is an outcome the likelihood-based test takes.
		SampleRun run ;
		// The same phenotype is declined with -method ml in ChecksThatDeclineTheRun, so acceptance
		// here depends on the method.
		run.set_up( { cohort_1 }, { "-pheno", "sex", "-frequentist", "1", "-method", "newml" } ) ;
		EXPECT_EQ( run.read(), 1 ) << run.written() ;
		// The index points into the phenotype columns bmi and cc. Since sex is a covariate column
		// it has no place there, and -1 says so; code that uses the index must test for it first.
		EXPECT_EQ( Access::phenotype_index( *run.context ), -1 ) ;
		EXPECT_EQ( run.written().find( "Phenotype being used" ), std::string::npos ) ;
	}
	{
		SampleRun run ;
		run.set_up(
			{ multiple },
			{ "-mpheno", "p1", "p2", "-bayesian", "1", "-method", "expected",
			  "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_mqt_c", "2", "-prior_mqt_Q", "3" }
		) ;
		EXPECT_EQ( run.read(), 1 ) << run.written() ;
		// Places from 0 among p1, p2 and b1. With -mpheno this list holds the choice, and the
		// single index checked next stays at -1.
		EXPECT_EQ( Access::phenotype_indices( *run.context ), ( std::vector< int >{ 0, 1 } ) ) ;
		EXPECT_EQ( Access::phenotype_index( *run.context ), -1 ) ;
		std::string const written = run.written() ;
		// The names are each followed by a space, the last one too, so the space before the line
		// break belongs to the expected text.
		std::string const line = "\nMultiple phenotypes being used : p1 p2 \n" ;
		ASSERT_GE( written.size(), line.size() ) ;
		EXPECT_EQ( written.substr( written.size() - line.size() ), line ) ;
		// The summary and the model show the first phenotype.
		EXPECT_NE( written.find( "\n  p1 ~ (baseline) + (genotype)\n" ), std::string::npos ) << written ;
		EXPECT_NE( written.find( "Phenotype summary :\n       p1 : " ), std::string::npos ) << written ;
	}
	// The names are checked while they are being printed. That is why the accepted p1 comes first
	// and the error carries on along the same line. The explanation depends on the name: zz is in
	// no column, so the phenotypes are listed, while b1 and ID_2 do exist, so their column's type
	// is given.
	struct Case { std::vector< std::string > phenotypes ; std::string message ; } const cases[] = {
		{ { "p1", "b1" }, "Multiple phenotypes being used : p1 ERROR : the phenotype b1 is not a quantitative phenotype.\n"
			"        The column b1 has type B on the sample file's line of types, which marks a binary phenotype;\n"
			"        -mpheno takes the columns of type P (continuous phenotypes).\n" },
		{ { "p1", "zz" }, "Multiple phenotypes being used : p1 ERROR : the phenotype zz is not a valid phenotype.\n"
			"        The phenotypes in the sample files are p1 (P), p2 (P) and b1 (B); names must match exactly.\n" },
		{ { "p1", "ID_2" }, "Multiple phenotypes being used : p1 ERROR : the phenotype ID_2 is not a valid phenotype.\n"
			"        The column ID_2 has type 0 on the sample file's line of types, which marks an identifier column;\n"
			"        phenotypes are the columns of type B (binary) or P (continuous).\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		SampleRun run ;
		std::vector< std::string > arguments = { "-mpheno" } ;
		arguments.insert( arguments.end(), c.phenotypes.begin(), c.phenotypes.end() ) ;
		// No prior options are given although p1 is quantitative and would need them. The expected
		// message is still the one about the name, so the names are checked before the priors.
		arguments.insert( arguments.end(), { "-bayesian", "1", "-method", "expected" } ) ;
		run.set_up( { multiple }, arguments ) ;
		EXPECT_EQ( run.read(), -1 ) ;
		std::string const written = run.written() ;
		ASSERT_GE( written.size(), c.message.size() ) ;
		EXPECT_EQ( written.substr( written.size() - c.message.size() ), c.message ) ;
	}
}

TEST_F( ContextSamples, QuantitativeTraitPriorsMustDefineAPrior ) {
	// The options the models need, those not given, and an example with the
	// values given kept; never the placeholder -999 of an unset option.
	std::string const models_1235 = "ERROR : if you want to fit any of the -bayesian 1, 2, 3 or 5 models for a quantitative phenotype then you must set the prior parameters" ;
	std::string const model_4 = "ERROR : if you want to fit -bayesian 4 for a quantitative phenotype then you must set the prior parameters" ;
	std::string const multiple_1235 = "ERROR : if you want to fit any of the -bayesian 1, 2, 3 or 5 models for multiple quantitative phenotypes then you must set the prior parameters" ;
	std::string const multiple_4 = "ERROR : if you want to fit -bayesian 4 for multiple quantitative phenotypes then you must set the prior parameters" ;
	std::string const single_needed = " -prior_qt_mean_b, -prior_qt_V_b, -prior_qt_a and -prior_qt_b" ;
	std::string const general_needed = " -prior_qt_mean_b, -prior_qt_mean_q, -prior_qt_V_b, -prior_qt_V_q, -prior_qt_a and -prior_qt_b" ;
	std::string const multiple_needed = " -prior_qt_mean_b, -prior_qt_V_b, -prior_mqt_c and -prior_mqt_Q" ;
	std::string const multiple_general_needed = " -prior_qt_mean_b, -prior_qt_mean_q, -prior_qt_V_b, -prior_qt_V_q, -prior_mqt_c and -prior_mqt_Q" ;
	std::string const example = "        For example: " ;
	// Options and values strictly alternate in this list and the next two, which with() depends on
	// when it steps in twos.
	std::vector< std::string > const single = { "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_qt_a", "2", "-prior_qt_b", "3" } ;
	// Just the two options that model 4 needs beyond the basic ones. It is added to both the
	// single and the multiple lists.
	std::vector< std::string > const general = { "-prior_qt_mean_q", "0", "-prior_qt_V_q", "1" } ;
	std::vector< std::string > const multi = { "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_mqt_c", "2", "-prior_mqt_Q", "3" } ;
	// The options of `a` with those of `b` added, or replacing their values.
	auto with = []( std::vector< std::string > a, std::vector< std::string > const& b ) {
		// Takes one option and its value per step. For example, with( single, { "-prior_qt_V_b",
		// "0" } ) finds the option at place 2 and changes place 3 from 1 to 0; an option not found
		// ends the search at a.size() and is appended.
		for( std::size_t i = 0; i + 1 < b.size(); i += 2 ) {
			std::size_t j = 0 ;
			// Looks at even places, which hold option names, so a value that happened to equal a
			// name could not match.
			while( j < a.size() && a[j] != b[i] ) {
				j += 2 ;
			}
			if( j < a.size() ) {
				// Replacing in place keeps the option from being given twice on the command line.
				a[j + 1] = b[i + 1] ;
			} else {
				a.insert( a.end(), { b[i], b[i + 1] } ) ;
			}
		}
		// The first list was taken by value, so the shared lists stay unchanged and can be used
		// again in later cases.
		return a ;
	} ;
	// The expected example keeps what was given and fills in the rest. In the second case V_b 1
	// and a 2.5 come from the arguments and b 2 is filled in. A mean of 0 is accepted, while
	// variances and the other parameters must be above 0, so both 0 and a negative value are
	// tried.
	struct Case {
		std::string phenotype ; // -pheno, or "p1 p2" for -mpheno
		std::string models ;
		std::vector< std::string > priors ;
		std::string message ; // empty: accepted
	} const cases[] = {
		{ "bmi", "1", {}, models_1235 + single_needed + " (not set: -prior_qt_mean_b, -prior_qt_V_b, -prior_qt_a, -prior_qt_b).\n"
			+ example + "-prior_qt_mean_b 0 -prior_qt_V_b 0.04 -prior_qt_a 3 -prior_qt_b 2\n" },
		{ "bmi", "3", { "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_qt_a", "2.5" }, models_1235 + single_needed + " (not set: -prior_qt_b).\n"
			+ example + "-prior_qt_mean_b 0 -prior_qt_V_b 1 -prior_qt_a 2.5 -prior_qt_b 2\n" },
		{ "bmi", "1", single, "" },
		{ "bmi", "4", single, model_4 + general_needed + " (not set: -prior_qt_mean_q, -prior_qt_V_q).\n"
			+ example + "-prior_qt_mean_b 0 -prior_qt_mean_q 0 -prior_qt_V_b 1 -prior_qt_V_q 0.04 -prior_qt_a 2 -prior_qt_b 3\n" },
		{ "bmi", "4", with( single, general ), "" },
		// Zero variances and scales define no prior.
		{ "bmi", "1", with( single, { "-prior_qt_V_b", "0" } ), "ERROR : -prior_qt_V_b must specify a positive value.\n" },
		{ "bmi", "1", with( single, { "-prior_qt_V_b", "-1" } ), "ERROR : -prior_qt_V_b must specify a positive value.\n" },
		{ "bmi", "1", with( single, { "-prior_qt_a", "0" } ), "ERROR : -prior_qt_a must specify a positive value.\n" },
		{ "bmi", "1", with( single, { "-prior_qt_b", "-0.5" } ), "ERROR : -prior_qt_b must specify a positive value.\n" },
		{ "bmi", "4", with( with( single, general ), { "-prior_qt_V_q", "0" } ), "ERROR : -prior_qt_V_q must specify a positive value.\n" },
		// A binary phenotype needs none of them.
		{ "cc", "1", {}, "" },
		{ "p1 p2", "1", {}, multiple_1235 + multiple_needed + " (not set: -prior_qt_mean_b, -prior_qt_V_b, -prior_mqt_c, -prior_mqt_Q).\n"
			+ example + "-prior_qt_mean_b 0 -prior_qt_V_b 0.04 -prior_mqt_c 3 -prior_mqt_Q 1\n" },
		{ "p1 p2", "1", multi, "" },
		{ "p1 p2", "4", multi, multiple_4 + multiple_general_needed + " (not set: -prior_qt_mean_q, -prior_qt_V_q).\n"
			+ example + "-prior_qt_mean_b 0 -prior_qt_mean_q 0 -prior_qt_V_b 1 -prior_qt_V_q 0.04 -prior_mqt_c 2 -prior_mqt_Q 3\n" },
		{ "p1 p2", "4", with( multi, general ), "" },
		{ "p1 p2", "1", with( multi, { "-prior_mqt_c", "0" } ), "ERROR : -prior_mqt_c must specify a positive value.\n" },
		{ "p1 p2", "1", with( multi, { "-prior_mqt_Q", "-2" } ), "ERROR : -prior_mqt_Q must specify a positive value.\n" },
		// The heterozygote model of several phenotypes uses the
		// heterozygote mean as well.
		{ "p1 p2", "5", multi, "ERROR : if you want to fit -bayesian 5 for multiple quantitative phenotypes then you must set -prior_qt_mean_q.\n" },
		{ "p1 p2", "5", with( multi, { "-prior_qt_mean_q", "0.5" } ), "" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.phenotype + " -bayesian " + c.models + " -> " + c.message ) ;
		SampleRun run ;
		std::vector< std::string > arguments ;
		// "p1 p2" is a marker compared as a whole. It selects -mpheno with two separate arguments
		// here, and further down the sample text that contains these columns.
		if( c.phenotype == "p1 p2" ) {
			arguments = { "-mpheno", "p1", "p2" } ;
		} else {
			arguments = { "-pheno", c.phenotype } ;
		}
		arguments.insert( arguments.end(), { "-bayesian", c.models, "-method", "expected" } ) ;
		arguments.insert( arguments.end(), c.priors.begin(), c.priors.end() ) ;
		run.set_up( { c.phenotype == "p1 p2" ? multiple : cohort_1 }, arguments ) ;
		int const result = run.read() ;
		std::string const written = run.written() ;
		// An empty message means the run must be accepted. The captured output is then shown on
		// failure but not compared.
		if( c.message.empty() ) {
			EXPECT_EQ( result, 1 ) << written ;
		} else {
			EXPECT_EQ( result, -1 ) ;
			ASSERT_GE( written.size(), c.message.size() ) << written ;
			EXPECT_EQ( written.substr( written.size() - c.message.size() ), c.message ) << written ;
			// Searches the entire output and not just the tail, so that the placeholder cannot
			// slip into an earlier line either.
			EXPECT_EQ( written.find( "-999" ), std::string::npos ) << written ;
		}
	}
}

TEST_F( ContextSamples, BaselinePhenotypeRenumbersTheLevels ) {
	{
		// Text levels F < M: the baseline M becomes 1 and F moves up to 2.
		SampleRun run ;
		run.set_up( { cohort_1, cohort_2 }, { "-pheno", "sex", "-frequentist", "1", "-method", "newml", "-baseline_phenotype", "M" } ) ;
		ASSERT_EQ( run.read(), 1 ) ;
		// Place 3 is sex, after ID_1, ID_2 and missing. Without the baseline option the same
		// mapping gives F as 1 and M as 2, as the first test expects.
		ruzerev::CrossCohortCovariateValueMapping const& mapping = *Access::value_mappings( *run.context )[3] ;
		EXPECT_EQ( mapping.get_mapped_value( ruzerev::VariantEntry( "M" ) ), ruzerev::VariantEntry( 1 ) ) ;
		EXPECT_EQ( mapping.get_mapped_value( ruzerev::VariantEntry( "F" ) ), ruzerev::VariantEntry( 2 ) ) ;
		// The covariate values are mapped through it too.
		EXPECT_EQ( Access::covariates( *run.context )[0][0][1], 1.0 ) ;
		// Row of a2, who is F: 2.0 here against 1.0 in the first test. Exact comparison is fine
		// because the codes are small whole numbers, which a double holds exactly.
		EXPECT_EQ( Access::covariates( *run.context )[0][1][1], 2.0 ) ;
	}
	{
		// A binary phenotype has no baseline to choose: its controls are
		// the baseline. The run is refused, saying so.
		SampleRun run ;
		// The baseline "1" is a level that cc does have, so the refusal is due to the phenotype's
		// type and not to an unknown level.
		run.set_up( { cohort_1 }, { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-baseline_phenotype", "1" } ) ;
		EXPECT_EQ( run.read(), -1 ) ;
		EXPECT_NE( run.written().find( "A binary phenotype's baseline is always its controls (0)" ), std::string::npos ) << run.written() ;
	}
}

TEST_F( ContextSamples, SummaryWithoutCovariatesOrPhenotypes ) {
	set_up( { cohort_1 }, { "-summary_stats_only" } ) ;
	ASSERT_EQ( read(), 1 ) ;
	// Compares the complete output. Extra lines would fail here, such as a covariate or phenotype
	// summary, which belongs to runs that have chosen one. The identifier and missingness columns
	// are not listed.
	EXPECT_EQ(
		written(),
		"\nReading sample files :\n"
		"Summary of covariates and phenotypes\n"
		" # discrete variables : 1\n"
		"  sex : type = D (Discrete covariate)\n"
		" # continuous variables : 1\n"
		"  age : type = C (Continuous covariate)\n"
		" # phenotypes : 2\n"
		"  bmi : type = P (Continuous phenotype)\n"
		"  cc : type = B (Binary phenotype)\n"
		+ testing_support::baseline_model_summary
	) ;
	EXPECT_EQ( log(), screen() ) ;
}

TEST_F( ContextSamples, SummaryOfTheCovariatesAndPhenotypeInUse ) {
	set_up( { cohort_1, cohort_2 }, { "-pheno", "cc", "-frequentist", "1", "-method", "score", "-cov_names", "sex" } ) ;
	ASSERT_EQ( read(), 1 ) ;
	// Names padded to the longest column name ("missing"); the mappings'
	// own summaries follow, their later lines indented by 12 spaces.
	std::string const written = this->written() ;
	// The counts cover both cohorts: sex has two F, two M and one missing among five samples, and
	// cc likewise. The columns age and bmi are left out because this run did not choose them.
	std::string const tail =
		"Covariate summary :\n"
		"      sex : missing  levels\n"
		"            1        F(2) M(2)\n"
		"Phenotype summary :\n"
		"       cc : missing  levels\n"
		"            1        0(2) 1(2)\n"
		"\n"
		"You have specified the following model:\n"
		"  cc ~ (baseline) + (genotype) + sex\n"
		"\n"
		"Phenotype being used : cc\n" ;
	ASSERT_GE( written.size(), tail.size() ) ;
	EXPECT_EQ( written.substr( written.size() - tail.size() ), tail ) << written ;

	SampleRun run ;
	// -cov_all brings in a continuous covariate and bmi is a continuous phenotype, so this run
	// shows the other form of summary, with min, max, mean and variance in place of levels.
	run.set_up( { cohort_1, cohort_2 }, { "-pheno", "bmi", "-frequentist", "1", "-method", "score", "-cov_all" } ) ;
	ASSERT_EQ( run.read(), 1 ) ;
	EXPECT_NE( run.written().find( "\n  bmi ~ (baseline) + (genotype) + sex + age\n" ), std::string::npos ) << run.written() ;
	EXPECT_NE( run.written().find( "Covariate summary :\n      sex : missing  levels\n" ), std::string::npos ) ;
	EXPECT_NE( run.written().find( "\n      age :                 missing  min      max      mean     variance\n" ), std::string::npos ) ;
	EXPECT_NE( run.written().find( "Phenotype summary :\n      bmi :                 missing  min" ), std::string::npos ) ;
}

TEST_F( ContextSamples, DebuggingOutputListsColumnsAndSampleValues ) {
	set_up( { cohort_1 }, { "-pheno", "bmi", "-frequentist", "1", "-method", "score", "-debugxq", "-print_samples" } ) ;
	ASSERT_EQ( read(), 1 ) ;
	// The qualifier is needed: inside its own initialiser the name written already means the new
	// local string, which hides the member function.
	std::string const written = this->written() ;
	// Values of cohort 1 alone: age 30, 40, 50 (mean 40, sd 10) and bmi
	// 20.5, 25.5 (mean 23, sd sqrt(12.5)); printed in the default format.
	std::string const expected =
		"\nReading sample files :\n"
		" # covariates = 4\n"
		" covariate/phenotype names : sex age bmi cc \n"
		" covariate types : D C P B \n"
		"0 a1 a1 2 -1 -0.707107 1 \n"
		"1 a2 a2 1 0 nan 0 \n"
		"2 a3 a3 nan 1 0.707107 1 \n"
		"Summary of covariates and phenotypes\n" ;
	// A printed row holds the sample's number from 0, its two IDs, then sex, age, bmi and cc as
	// mapped values. For a1, M gives 2, (30 - 40) / 10 gives -1, and (20.5 - 23) / sqrt(12.5)
	// gives -0.707107. Just the start is compared, since the summary follows.
	EXPECT_EQ( written.substr( 0, expected.size() ), expected ) << written ;
	EXPECT_NE( written.find( "ranges function completed\n" ), std::string::npos ) ;
}
