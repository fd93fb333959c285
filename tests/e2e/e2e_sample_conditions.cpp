// Sample conditions (-include_samples_where, -exclude_samples_where) that
// match nothing, or leave a cohort without samples, run end to end on two
// small cohorts whose sex column is coded 1 and 2: a condition written in
// other terms (sex=F) must not pass without a word, and a run left without
// samples must name the condition and what its column holds.

#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	// Cohort 1 is of batch a, cohort 2 of batch b; both code sex as 1 and 2.
	std::string const first_samples = sample_file( "age sex status batch", "C D B D", {
		{ "s1", "31 1 0 a" }, { "s2", "45 2 1 a" }, { "s3", "NA 1 1 a" },
		{ "s4", "52 2 0 a" }, { "s5", "60 1 1 a" }, { "s6", "28 2 0 a" },
	} ) ;
	std::string const second_samples = sample_file( "age sex status batch", "C D B D", {
		{ "t1", "33 2 1 b" }, { "t2", "47 2 0 b" }, { "t3", "39 1 1 b" }, { "t4", "41 1 0 b" },
	} ) ;

	std::string genotypes( std::size_t samples ) {
		std::string text ;
		std::vector< VariantId > const variants = { { "SNP1", "rs1", "01", 1000 }, { "SNP2", "rs2", "01", 2000 } } ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< int > calls ;
			for( std::size_t i = 0; i < samples; ++i ) {
				calls.push_back( int( ( i + v ) % 3 ) ) ;
			}
			text += gen_line( variants[v], call_probabilities( calls ) ) ;
		}
		return text ;
	}

	struct Cohorts {
		TempDir directory ;
		Cohorts() {
			directory.write( "one.gen", genotypes( 6 ) ) ;
			directory.write( "one.sample", first_samples ) ;
			directory.write( "two.gen", genotypes( 4 ) ) ;
			directory.write( "two.sample", second_samples ) ;
		}
		Result run( std::vector< std::string > const& conditions ) const {
			std::vector< std::string > arguments = {
				"-data", "one.gen", "one.sample", "two.gen", "two.sample", "-summary_stats_only", "-o", "r.csv", "-log", "r.log"
			} ;
			arguments.insert( arguments.end(), conditions.begin(), conditions.end() ) ;
			return run_taliven( directory, arguments ) ;
		}
	} ;

	std::string const values_of_sex = "which holds \"1\" and \"2\" in cohort 1, \"1\" and \"2\" in cohort 2)" ;
}

// A condition that matches no sample of any cohort is noted on the screen
// and in the log, with the column it compares and the values that column
// holds; a condition that matches some samples is not. The run itself goes
// on as before: an exclusion that matches nothing excludes nothing.
TEST( SampleConditions, AConditionThatMatchesNoSampleIsNoted ) {
	struct Case {
		char const* name ;
		std::vector< std::string > conditions ;
		std::string note ;
	} const cases[] = {
		{ "exclusion in other terms than the column's", { "-exclude_samples_where", "sex=F" },
			"!! Note: -exclude_samples_where sex=F matched none of the 10 samples (it compares the column \"sex\" of the sample files, " + values_of_sex + ".\n" },
		{ "inclusion that keeps others besides", { "-include_samples_where", "sex=F", "-include_samples_where", "sex=1" },
			"!! Note: -include_samples_where sex=F matched none of the 10 samples (it compares the column \"sex\" of the sample files, " + values_of_sex + ".\n" },
		{ "exclusion that matches", { "-exclude_samples_where", "sex=2" }, "" },
		{ "exclusion of a missing value", { "-exclude_samples_where", "age=NA" }, "" },
		{ "inclusions that each match one cohort", { "-include_samples_where", "batch=a", "-include_samples_where", "batch=b" }, "" },
	} ;
	Cohorts const plain ;
	Result const whole = plain.run( {} ) ;
	ASSERT_EQ( whole.status, 0 ) << whole.out ;
	std::vector< std::string > const all_rows = result_rows( read_file( plain.directory.path( "r.csv" ) ) ) ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Cohorts const cohorts ;
		Result const result = cohorts.run( c.conditions ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		std::string const log = read_file( cohorts.directory.path( "r.log" ) ) ;
		if( c.note.empty() ) {
			EXPECT_EQ( result.out.find( "matched none" ), std::string::npos ) << result.out ;
			EXPECT_EQ( log.find( "matched none" ), std::string::npos ) << log ;
			continue ;
		}
		EXPECT_NE( result.out.find( c.note ), std::string::npos ) << result.out ;
		EXPECT_NE( log.find( c.note ), std::string::npos ) << log ;
	}
	// What the note warns of: the exclusion left every sample in.
	Cohorts const excluded ;
	ASSERT_EQ( excluded.run( { "-exclude_samples_where", "sex=F" } ).status, 0 ) ;
	EXPECT_EQ( result_rows( read_file( excluded.directory.path( "r.csv" ) ) ), all_rows ) ;
}

// A run whose conditions leave a cohort without samples ends before any
// result is complete, and after the error names each condition, what it
// matched of that cohort's samples and the values its column holds there.
TEST( SampleConditions, ACohortLeftWithoutSamplesNamesTheConditions ) {
	std::string const error = "!! Error: after filtering, there are no samples left in the cohort 1.\n!! Please check your sample exclusions.\n" ;
	struct Case {
		char const* name ;
		std::vector< std::string > conditions ;
		std::string lines ;
	} const cases[] = {
		{ "inclusion in other terms than the column's", { "-include_samples_where", "sex=F" },
			"!! -include_samples_where sex=F matched 0 of the 6 samples of cohort 1; the column \"sex\" holds \"1\" and \"2\" there.\n" },
		{ "inclusion that matches the other cohort only", { "-include_samples_where", "batch=b" },
			"!! -include_samples_where batch=b matched 0 of the 6 samples of cohort 1; the column \"batch\" holds \"a\" there.\n" },
		{ "exclusion of a value every sample has", { "-exclude_samples_where", "sex!=F" },
			"!! -exclude_samples_where sex!=F matched 6 of the 6 samples of cohort 1; the column \"sex\" holds \"1\" and \"2\" there.\n" },
		{ "conditions that leave nothing together", { "-include_samples_where", "sex=1", "-exclude_samples_where", "status=1", "-exclude_samples_where", "age=31" },
			"!! -include_samples_where sex=1 matched 3 of the 6 samples of cohort 1; the column \"sex\" holds \"1\" and \"2\" there.\n"
			"!! -exclude_samples_where status=1 matched 3 of the 6 samples of cohort 1; the column \"status\" holds \"0\" and \"1\" there.\n"
			"!! -exclude_samples_where age=31 matched 1 of the 6 samples of cohort 1; the column \"age\" holds \"NA\", \"28\", \"31\", \"45\", \"52\" and \"60\" there.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Cohorts const cohorts ;
		Result const result = cohorts.run( c.conditions ) ;
		EXPECT_TRUE( e2e::declined_with( result, error + c.lines, cohorts.directory.path( "r.csv" ) ) ) ;
		EXPECT_NE( read_file( cohorts.directory.path( "r.log" ) ).find( error + c.lines ), std::string::npos ) ;
	}
}
