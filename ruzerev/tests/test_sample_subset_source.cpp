// The sample source that shows another with some samples removed.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/SampleFilteringCohortIndividualSource.hpp"
#include "TempDir.hpp"

using namespace ruzerev ;
// Wraps a four-sample source, once or twice, and checks that the wrapper renumbers the remaining
// samples from 0 without gaps while columns and look-ups stay those of the wrapped source. rows()
// reads a source through each of its access paths and returns one "identifier:age" string per
// sample, so a wrong index translation in one path shows up as a disagreement. Creating a wrapper
// takes ownership of the source, so the tests keep raw pointers from before the move to compare
// addresses.
typedef CohortIndividualSource CIS ;

namespace {
	std::string const four_samples =
		"ID_1 ID_2 missing sex age\n"
		"0 0 0 D C\n"
		"s0 t0 0 F 30\n"
		"s1 t1 0 M 31\n"
		"s2 t2 0 NA 32\n"
		"s3 t3 0 M 33\n" ;

	// Every sample's identifier and age, by column name and by column index,
	// and what get_column_values reports; all three must agree.
	std::vector< std::string > rows( CIS const& source ) {
		std::vector< std::string > result ;
		for( std::size_t i = 0; i < source.get_number_of_individuals(); ++i ) {
			std::string const by_name = source.get_entry( i, "ID_1" ).as< std::string >() + ":" + std::to_string( int( source.get_entry( i, "age" ).as< double >() ) ) ;
			std::string const by_index = source.get_entry( i, std::size_t( 0 ) ).as< std::string >() + ":" + std::to_string( int( source.get_entry( i, std::size_t( 4 ) ).as< double >() ) ) ;
			EXPECT_EQ( by_name, by_index ) ;
			// The text lent in place is the sample's own (none for NA).
			CIS::Entry const sex = source.get_entry( i, "sex" ) ;
			std::string_view text ;
			// Column 3 is sex. A missing value must return false, which s2 exercises; the text is
			// looked at only when there is one.
			EXPECT_EQ( source.get_text( i, 3, &text ), sex.is_string() ) << by_name ;
			if( sex.is_string() ) {
				EXPECT_EQ( std::string( text ), sex.as< std::string >() ) << by_name ;
			}
			result.push_back( by_name ) ;
		}
		std::vector< std::string > reported ;
		source.get_column_values( "ID_1", [&]( std::size_t i, CIS::Entry value ) {
			// The number already reported is the index expected next, so this demands indices 0,
			// 1, 2 and so on, in the numbering of the wrapper and not of the wrapped source.
			EXPECT_EQ( i, reported.size() ) ;
			reported.push_back( value.as< std::string >() ) ;
		} ) ;
		EXPECT_EQ( reported.size(), result.size() ) ;
		// Bounded by both sizes because the EXPECT above does not stop the function when they
		// differ.
		for( std::size_t i = 0; i < reported.size() && i < result.size(); ++i ) {
			// Compares the identifier with the start of the row: "s1" against the first two
			// characters of "s1:31".
			EXPECT_EQ( reported[i], result[i].substr( 0, reported[i].size() ) ) ;
		}
		return result ;
	}
}

TEST( SampleSubsetSource, KeptSamplesAreRenumberedInOrder ) {
	struct Case { std::set< std::size_t > removed ; std::vector< std::string > rows ; } const cases[] = {
		{ {}, { "s0:30", "s1:31", "s2:32", "s3:33" } },
		{ { 0, 2 }, { "s1:31", "s3:33" } },
		{ { 3 }, { "s0:30", "s1:31", "s2:32" } },
		{ { 1, 2 }, { "s0:30", "s3:33" } },
		{ { 0, 1, 2, 3 }, {} },
		// Indices past the last sample have no effect.
		{ { 1, 4, 100 }, { "s0:30", "s2:32", "s3:33" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.rows.size() ) ;
		CIS::ConstUniquePtr source = CIS::create( "data://" + four_samples, "NA", "categorical" ) ;
		// Taken before the move, which leaves "source" null. The object itself stays alive inside
		// the wrapper.
		CIS const* const wrapped = source.get() ;
		SampleFilteringCohortIndividualSource::UniquePtr const subset
			= SampleFilteringCohortIndividualSource::create( std::move( source ), c.removed ) ;
		EXPECT_EQ( subset->get_number_of_individuals(), c.rows.size() ) ;
		EXPECT_EQ( rows( *subset ), c.rows ) ;
		EXPECT_FALSE( subset->get_column_spec() != wrapped->get_column_spec() ) ;
		EXPECT_EQ( subset->get_source_spec(), "sample-filtered:(unknown)" ) ;
		EXPECT_EQ( &subset->get_parent_source(), wrapped ) ;
		// With a single layer, parent and base are the same source; they differ only when wrappers
		// are nested.
		EXPECT_EQ( &subset->get_base_source(), wrapped ) ;
	}
}

// The result maps new numbers to old ones: with 0 and 2 removed, new sample 0 is old sample 1 and
// new sample 1 is old sample 3.
TEST( SampleSubsetSource, KeptIndicesSkipTheRemovedOnes ) {
	CIS::UniquePtr const source = CIS::create( "data://" + four_samples, "NA", "categorical" ) ;
	EXPECT_EQ(
		SampleFilteringCohortIndividualSource::get_indices_of_samples_to_include( *source, { 0, 2, 9 } ),
		( std::vector< std::size_t >{ 1, 3 } )
	) ;
	EXPECT_EQ(
		SampleFilteringCohortIndividualSource::get_indices_of_samples_to_include( *source, {} ),
		( std::vector< std::size_t >{ 0, 1, 2, 3 } )
	) ;
}

TEST( SampleSubsetSource, WrappersOfWrappersReachTheFile ) {
	TempDir dir ;
	std::string const file = dir.write( "four.sample", four_samples ) ;
	CIS::ConstUniquePtr source = CIS::create( file, "NA", "categorical" ) ;
	CIS const* const innermost = source.get() ;
	CIS::ConstUniquePtr inner = SampleFilteringCohortIndividualSource::create( std::move( source ), { 0 } ) ;
	CIS const* const middle = inner.get() ;
	// Numbered in the inner wrapper's terms: its sample 1 is the file's s2.
	CIS::ConstUniquePtr const outer = SampleFilteringCohortIndividualSource::create( std::move( inner ), { 1 } ) ;

	// The inner wrapper drops s0 and shows s1, s2, s3; the outer one drops number 1 of those, s2,
	// leaving s1 and s3.
	EXPECT_EQ( rows( *outer ), ( std::vector< std::string >{ "s1:31", "s3:33" } ) ) ;
	EXPECT_EQ( outer->get_source_spec(), "sample-filtered:sample-filtered:file://" + file ) ;
	EXPECT_EQ( &outer->get_base_source(), innermost ) ;
	EXPECT_EQ( &outer->get_parent_source(), middle ) ;
	// Column look-ups follow the file's own rules (any letter case).
	EXPECT_TRUE( outer->check_for_column( "SEX" ) ) ;
	EXPECT_FALSE( outer->check_for_column( "weight" ) ) ;
	EXPECT_EQ( outer->get_entry( 0, "Sex" ), CIS::Entry( "M" ) ) ;
	// Results are in the numbering of the outer wrapper: s1 and s3 are 1 and 3 in the file but 0
	// and 1 here.
	EXPECT_EQ( outer->find_samples_by_value( "sex", CIS::Entry( "M" ) ), ( std::vector< std::size_t >{ 0, 1 } ) ) ;
}
