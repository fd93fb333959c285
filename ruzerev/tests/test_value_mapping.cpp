/*
 * Feeds small in-memory cohorts to the cross-cohort value mappings and checks what they count, how
 * they map values forwards and back, what they print and which lookups they refuse. Data usually
 * travels from a vector of entries per cohort into a ColumnSource, through make_mapping(), which
 * passes the cohorts to add_source() in turn, and the test then queries the filled mapping.
 * Expected results mostly sit in tables of named cases, whose names SCOPED_TRACE adds to failure
 * messages. Baseline remapping wraps an already filled mapping and writes its table to std::cerr,
 * so those tests put a CaptureStandardError in place before calling create(). The last test
 * replaces ColumnSource by sample-file text.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <boost/variant/get.hpp>
#include <gtest/gtest.h>
#include "ruzerev/CategoricalCohortIndividualSource.hpp"
#include "ruzerev/CategoricalCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/CrossCohortBaselineRemapping.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/NormalisingCrossCohortCovariateValueMapping.hpp"
#include "ruzerev/QuantileNormalisingCrossCohortCovariateValueMapping.hpp"

using namespace ruzerev ;
typedef CrossCohortCovariateValueMapping Mapping ;
typedef Mapping::Entry Entry ;
// A sequence of (level, count) pairs in value order, so comparing two of them checks the order of
// the levels as well as the counts.
typedef Mapping::Histogram Histogram ;

namespace {
	double const NaN = std::numeric_limits< double >::quiet_NaN() ;
	// A default-constructed entry stands for a missing value: it is counted apart from the levels
	// and appears as "NA" in error messages.
	Entry const NA = Entry() ;

	// A cohort with one column "x" holding the given values; asking for any
	// other column raises BadArgumentError, as file sources do.
	struct ColumnSource: public CohortIndividualSource {
		// Keeps its own copy of the values. The tests pass sources as temporaries that die at the
		// end of the add_source() statement, so what a mapping reports later has to come from what
		// it took in during that call.
		explicit ColumnSource( std::vector< Entry > const& values ): m_values( values ) {}
		std::size_t get_number_of_individuals() const override { return m_values.size() ; }
		// The column is declared continuous even when a test fills it with strings, so the kind of
		// a level in these tests comes from the entries themselves and not from this declaration.
		ColumnSpec get_column_spec() const override { return ColumnSpec( { "x" }, { eContinuousCovariate } ) ; }
		Entry get_entry( std::size_t sample_i, std::string const& column_name ) const override {
			if( column_name != "x" ) {
				throw BadArgumentError( "ColumnSource::get_entry()", "column_name=\"" + column_name + "\"" ) ;
			}
			return m_values.at( sample_i ) ;
		}
		// The column index is ignored because there is just one column. A sample index past the
		// end throws std::out_of_range from at().
		Entry get_entry( std::size_t sample_i, std::size_t ) const override { return m_values.at( sample_i ) ; }
		std::string get_source_spec() const override { return "test-column" ; }
	private:
		std::vector< Entry > m_values ;
	} ;

	typedef std::vector< std::vector< Entry > > Cohorts ;

	// Builds a mapping of type M and adds the cohorts in the order given, which matters where the
	// first value seen is the one kept. An empty list gives a mapping that never had a source. If
	// add_source() throws, the exception reaches the test and the unique_ptr frees the half-filled
	// mapping.
	template< typename M >
	std::unique_ptr< M > make_mapping( Cohorts const& cohorts, std::string const& column = "x" ) {
		std::unique_ptr< M > result( new M( column ) ) ;
		for( std::vector< Entry > const& values: cohorts ) {
			result->add_source( ColumnSource( values ) ) ;
		}
		return result ;
	}

	// The range constructor turns each double into an entry of double kind, so 1.0 stays a double
	// level and does not become the integer level 1.
	std::vector< Entry > doubles( std::vector< double > const& values ) {
		return std::vector< Entry >( values.begin(), values.end() ) ;
	}

	// Routes std::cerr to a string for the lifetime of the object.
	struct CaptureStandardError {
		// Swaps the buffers in the initialiser: rdbuf() installs the string buffer and returns the
		// previous one, which the destructor puts back before m_text is destroyed. Nested captures
		// therefore have to end in reverse order of their creation, as block scope ensures.
		CaptureStandardError(): m_old( std::cerr.rdbuf( m_text.rdbuf() ) ) {}
		~CaptureStandardError() { std::cerr.rdbuf( m_old ) ; }
		std::string text() const { return m_text.str() ; }
	private:
		// Must stay declared before m_old: members are initialised in declaration order, and the
		// initialiser of m_old already uses this stream's buffer.
		std::ostringstream m_text ;
		// Not owned; kept just to be reinstalled.
		std::streambuf* m_old ;
	} ;

	// The details of an error are in format_message(); what() gives no more than the class name,
	// as BaselineMustBeALevel checks.
	std::string message_of( BadArgumentError const& error ) { return error.format_message() ; }
}

// ---------------------------------------------------------------------------
// Level counting (through the categorical mapping, which adds nothing to it).

TEST( LevelCounting, CountsEveryCohortsValuesAndMissingValues ) {
	// The expected histograms also fix the order between kinds: strings come first, then integers,
	// then doubles, so the integer 2 precedes the double 0.5. Within a kind the levels ascend.
	// Missing values add to the missing count and never form a level.
	struct Case {
		char const* name ;
		Cohorts cohorts ;
		Histogram histogram ;
		std::size_t missing ;
	} const cases[] = {
		{ "no cohort", {}, {}, 0 },
		{ "cohort without samples", { {} }, {}, 0 },
		{ "all missing", { { NA, NA, NA } }, {}, 3 },
		{ "two cohorts pooled", { { "a", "b", NA }, { "b", "c" } }, { { "a", 1 }, { "b", 2 }, { "c", 1 } }, 1 },
		{ "same cohort twice", { { "a", "a", NA }, { "a", "a", NA } }, { { "a", 4 } }, 2 },
		// The string "1", the integer 1 and the double 1.0 are three levels.
		{ "kinds stay apart", { { "1", 1, 1.0, 1 } }, { { "1", 1 }, { 1, 2 }, { 1.0, 1 } }, 0 },
		// A later cohort's values fall before, between, on and after the
		// earlier ones'.
		{ "unsorted cohorts interleaved", { { 3.0, 1.0, 2.0, 1.0, "b", 2, "a", NA }, { 2.5, 0.5, 3.0, 4.0, "a", 1, 1.0 } },
			{ { "a", 2 }, { "b", 1 }, { 1, 1 }, { 2, 1 }, { 0.5, 1 }, { 1.0, 3 }, { 2.0, 1 }, { 2.5, 1 }, { 3.0, 2 }, { 4.0, 1 } }, 1 }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( c.cohorts ) ;
		EXPECT_EQ( mapping->histogram(), c.histogram ) ;
		// The number of unmapped values is the sum of the level counts, without the missing ones.
		// For "two cohorts pooled" that is 1 + 2 + 1 = 4 values in 3 distinct levels, and the
		// fifth sample is the missing one.
		std::size_t total = 0 ;
		for( auto const& level: c.histogram ) {
			total += level.second ;
		}
		EXPECT_EQ( mapping->get_number_of_unmapped_values(), total ) ;
		EXPECT_EQ( mapping->get_number_of_distinct_unmapped_values(), c.histogram.size() ) ;
		EXPECT_EQ( mapping->get_number_of_missing_values(), c.missing ) ;
	}
}

// The first levels met are found by equality, the others in the tree: a
// column of more levels than that, met in any order and mixed with whole
// numbers, is counted the same.
TEST( LevelCounting, ColumnOfManyLevelsInAnyOrder ) {
	std::vector< Entry > values ;
	Histogram expected ;
	// Starting the labels at 10 gives each of them two digits, "l10" to "l21", so their string
	// order equals the numeric order in which the expected list is built. With "l2" beside "l10"
	// the two orders would differ.
	for( int level = 0; level < 12; ++level ) {
		expected.emplace_back( Entry( "l" + std::to_string( 10 + level ) ), 3 ) ;
	}
	for( int round = 0; round < 3; ++round ) {
		for( int k = 0; k < 12; ++k ) {
			// Forwards, backwards, then odd before even levels.
			int const level = ( round == 0 ) ? k : ( round == 1 ) ? 11 - k : ( k < 6 ? 2 * k + 1 : 2 * ( k - 6 ) ) ;
			values.push_back( Entry( "l" + std::to_string( 10 + level ) ) ) ;
			values.push_back( Entry( level % 2 ) ) ;
		}
	}
	// A round holds six even and six odd levels, so three rounds give 18 zeros and 18 ones. They
	// are appended after the labels because integers sort behind strings.
	expected.emplace_back( Entry( 0 ), 18 ) ;
	expected.emplace_back( Entry( 1 ), 18 ) ;
	auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( { values, { Entry( "l10" ), NA } } ) ;
	// The second cohort repeats "l10", the first label in order, which raises its count from 3 to
	// 4.
	expected.front().second += 1 ;
	EXPECT_EQ( mapping->histogram(), expected ) ;
	EXPECT_EQ( mapping->get_number_of_missing_values(), 1u ) ;
}

// 0 and -0 are one level, written as the value that came first.
TEST( LevelCounting, ZeroOfEitherSignIsOneLevelKeptAsFirstSeen ) {
	for( bool negative_first: { true, false } ) {
		SCOPED_TRACE( negative_first ) ;
		double const first = negative_first ? -0.0 : 0.0 ;
		// Both signs occur in both runs, four zeros in total. They are spread over two cohorts so
		// that merging a later cohort into an existing level is checked too.
		auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( { { 1.0, first, -first }, { -first, 0.0 } } ) ;
		ASSERT_EQ( mapping->histogram(), Histogram( { { 0.0, 4 }, { 1.0, 1 } } ) ) ;
		// -0.0 == 0.0 holds, so the histogram comparison above cannot see which zero was kept; the
		// sign bit can. Zero sorts before 1.0 and is therefore the first level.
		EXPECT_EQ( std::signbit( mapping->histogram().begin()->first.as< double >() ), negative_first ) ;
	}
}

// The mapping asks for a column that ColumnSource does not have, so get_entry() throws on the
// first sample. The error leaves add_source() unchanged in type, and no level has been recorded by
// then.
TEST( LevelCounting, SourceErrorsPassThrough ) {
	CategoricalCrossCohortCovariateValueMapping mapping( "not_there" ) ;
	EXPECT_THROW( mapping.add_source( ColumnSource( { "a" } ) ), BadArgumentError ) ;
	EXPECT_EQ( mapping.get_number_of_distinct_unmapped_values(), 0u ) ;
}

// A NaN has no place in the value order: as a key it would be counted under
// some other level. It is refused, naming the source, column and sample.
TEST( LevelCounting, RefusesNaNValues ) {
	CategoricalCrossCohortCovariateValueMapping mapping( "x" ) ;
	try {
		mapping.add_source( ColumnSource( { 1.0, 2.0, NaN } ) ) ;
		FAIL() << "NaN accepted" ;
	} catch( BadArgumentError const& error ) {
		EXPECT_NE( message_of( error ).find( "source=\"test-column\", column_name=\"x\"" ), std::string::npos ) << message_of( error ) ;
		// Sample numbers in the message start at one: the NaN is at index 2 and is reported as
		// sample 3.
		EXPECT_NE( message_of( error ).find( "sample 3 has the value NaN" ), std::string::npos ) << message_of( error ) ;
	}
	// Samples before it stay counted.
	EXPECT_EQ( mapping.histogram(), Histogram( { { 1.0, 1 }, { 2.0, 1 } } ) ) ;
}

// ---------------------------------------------------------------------------
// Continuous mappings.

TEST( ContinuousMapping, IdentityKeepsValueAndKind ) {
	auto const mapping = make_mapping< ContinuousVariableCrossCohortCovariateValueMapping >( { { 2, 1.5 }, { NA, 2 } } ) ;
	EXPECT_EQ( mapping->get_number_of_distinct_mapped_values(), 2u ) ;
	EXPECT_EQ( mapping->get_number_of_missing_values(), 1u ) ;
	// The value 7.25 is in neither cohort. The identity does not look values up in the counted
	// levels, so it passes such a value through, whereas the quantile mapping refuses unknown
	// values.
	Entry const probes[] = { Entry( 2 ), Entry( 1.5 ), Entry( 7.25 ) } ;
	for( Entry const& x: probes ) {
		Entry const y = mapping->get_mapped_value( x ) ;
		EXPECT_EQ( y.which(), x.which() ) ;
		EXPECT_EQ( y, x ) ;
		EXPECT_EQ( mapping->get_unmapped_value( y ), x ) ;
	}
}

// Expected values with numpy: x.mean() and np.var(x, ddof=1).
TEST( ContinuousMapping, MeanAndSampleVariance ) {
	// NaN as an expected value marks a result that is undefined: the mean of nothing, or the
	// sample variance of fewer than two values. Counts act as weights: "integers with counts" has
	// 8 values summing to 40, so the mean is 5, and squared deviations 9 + 3 + 0 + 4 + 16 = 32, so
	// the variance is 32 / 7.
	struct Case {
		char const* name ;
		Histogram histogram ;
		double mean ;
		double variance ;
	} const cases[] = {
		{ "empty", {}, NaN, NaN },
		{ "one value", { { 4.5, 1 } }, 4.5, NaN },
		{ "1, 2, 3", { { 1.0, 1 }, { 2.0, 1 }, { 3.0, 1 } }, 2.0, 1.0 },
		{ "integers with counts", { { 2, 1 }, { 4, 3 }, { 5, 2 }, { 7, 1 }, { 9, 1 } }, 5.0, 4.571428571428571 },
		{ "same value repeated", { { 3.0, 4 } }, 3.0, 0.0 },
		// 0.1 * 3 / 3 is not 0.1: a constant column must not show a spread.
		{ "same inexact value repeated", { { 0.1, 3 } }, 0.1, 0.0 },
		// Raw moments would cancel every digit here.
		{ "large beside spread", { { 1e9 + 1, 1 }, { 1e9 + 2, 1 }, { 1e9 + 3, 1 } }, 1e9 + 2, 1.0 },
		// The plain sum overflows; the mean does not. The variance,
		// (0.2e308)^2 / 3 by hand, is beyond the range of a double.
		{ "sum beyond the range", { { 1.5e308, 2 }, { 1.7e308, 1 } }, 1.5666666666666667e308, std::numeric_limits< double >::infinity() },
		// Squared deviations of 1e-170 underflow to 0; the variance is 1e-340
		// by hand, which is below the smallest double: 0, and the mean exact.
		{ "spread below the range", { { 1e-170, 1 }, { 2e-170, 1 }, { 3e-170, 1 } }, 2e-170, 0.0 }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// Both start at 0, so an expected NaN is met only if the function writes it, even for an
		// empty histogram.
		double mean = 0, variance = 0 ;
		ContinuousVariableCrossCohortCovariateValueMapping::calculate_mean_and_variance( c.histogram, &mean, &variance ) ;
		// NaN compares unequal to itself, so it needs its own test before the comparison by value.
		if( std::isnan( c.mean ) ) { EXPECT_TRUE( std::isnan( mean ) ) ; } else { EXPECT_DOUBLE_EQ( mean, c.mean ) ; }
		if( std::isnan( c.variance ) ) {
			EXPECT_TRUE( std::isnan( variance ) ) ;
		} else if( std::isinf( c.variance ) ) {
			// The difference of two equal infinities is NaN, so an infinite variance is compared
			// by equality and not by distance.
			EXPECT_EQ( variance, c.variance ) ;
		} else {
			EXPECT_NEAR( variance, c.variance, 1e-12 ) ;
		}
	}
	// The constant column's mean is its value, not a neighbour of it.
	double mean = 0, variance = 0 ;
	ContinuousVariableCrossCohortCovariateValueMapping::calculate_mean_and_variance( { { 0.1, 3 } }, &mean, &variance ) ;
	// Exact equality is needed here. In the loop, EXPECT_DOUBLE_EQ accepts a mean a few
	// representable values away from 0.1, and the tolerance of 1e-12 would accept a tiny non-zero
	// variance.
	EXPECT_EQ( mean, 0.1 ) ;
	EXPECT_EQ( variance, 0.0 ) ;
}

// Expected values with numpy: (x - x.mean()) / np.std(x, ddof=1).
TEST( ContinuousMapping, NormalisesOverAllCohorts ) {
	struct Case {
		char const* name ;
		Cohorts cohorts ;
		std::vector< std::pair< double, double > > raw_and_mapped ;
	} const cases[] = {
		{ "1, 2, 3 split over cohorts", { { 1.0, NA }, { 3.0, 2.0 } }, { { 1.0, -1.0 }, { 2.0, 0.0 }, { 3.0, 1.0 } } },
		{ "integers with ties", { { 2, 4, 4, 4 }, { 5, 5, 7, 9 } }, { { 2, -1.403121520040228 }, { 4, -0.46770717334674267 }, { 7, 0.9354143466934853 }, { 9, 1.8708286933869707 } } },
		// One value: no variance, values are only centred.
		{ "one value", { { 5.0 }, { NA } }, { { 5.0, 0.0 }, { 7.0, 2.0 }, { 4.0, -1.0 } } },
		{ "no value", { { NA, NA } }, { { 1.0, NaN } } },
		// Constant column: no spread to divide by, so only centred, like a
		// single value; its value maps to exactly 0 (not 0 / 0, not a
		// rounding remainder divided by another).
		{ "constant", { { 3.0, 3.0 }, { 3.0 } }, { { 3.0, 0.0 }, { 4.0, 1.0 } } },
		{ "constant with an inexact sum", { { 0.1, 0.1, 0.1 } }, { { 0.1, 0.0 } } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		auto const mapping = make_mapping< NormalisingCrossCohortCovariateValueMapping >( c.cohorts ) ;
		for( auto const& pair: c.raw_and_mapped ) {
			// The raw values are doubles even where the cohort holds integers, and 7.0 and 4.0 in
			// "one value" were never seen. Both work because this mapping calculates (x - mean) /
			// deviation and does not look up levels. For 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5 and
			// the deviation about 2.138, so 2 maps to about -1.403.
			Entry const mapped = mapping->get_mapped_value( pair.first ) ;
			ASSERT_TRUE( mapped.is_double() ) ;
			if( std::isnan( pair.second ) ) {
				EXPECT_TRUE( std::isnan( mapped.as< double >() ) ) ;
				// Without a mean the raw value cannot be recovered from NaN, so the way back is
				// skipped.
				continue ;
			}
			EXPECT_NEAR( mapped.as< double >(), pair.second, 1e-12 ) ;
			Entry const back = mapping->get_unmapped_value( mapped ) ;
			ASSERT_TRUE( back.is_double() ) ;
			EXPECT_NEAR( back.as< double >(), pair.first, 1e-12 ) ;
		}
	}
	auto const mapping = make_mapping< NormalisingCrossCohortCovariateValueMapping >( { { 1.0, 2.0, 3.0 } } ) ;
	EXPECT_EQ( mapping->get_unmapped_value( -1.0 ), Entry( 1.0 ) ) ;
	EXPECT_EQ( mapping->get_number_of_distinct_mapped_values(), 3u ) ;
	auto const constant = make_mapping< NormalisingCrossCohortCovariateValueMapping >( { { 0.1, 0.1, 0.1 } } ) ;
	// The loop above would accept a small remainder within its tolerance; the value of a constant
	// column has to map to exactly 0.
	EXPECT_EQ( constant->get_mapped_value( 0.1 ), Entry( 0.0 ) ) ;
}

// Standardising does not depend on the unit: the values 1, 2, 4, 4 (mean
// 2.75, standard deviation 1.5 by hand) map to (x - 2.75) / 1.5 at any scale,
// also where their sums or squares leave the range of a double.
TEST( ContinuousMapping, NormalisesFiniteValuesAtAnyScale ) {
	// The numbers by hand: the sum is 11, the mean 2.75, the squared deviations add up to 6.75,
	// and 6.75 / 3 = 2.25 has the root 1.5.
	std::vector< double > const pattern = { 1.0, 2.0, 4.0, 4.0 } ;
	// Each scale keeps the four values finite and pushes something derived from them out of range.
	// With 2^1021 the largest value is 2^1023, but the sum is 11 * 2^1021, above 2^1024. With
	// 2^-1070 the values are small whole multiples of the smallest subnormal, 2^-1074, so the
	// pattern is still exact.
	struct Case {
		char const* name ;
		double scale ;
	} const cases[] = {
		{ "ordinary", 1.0 },
		{ "squares overflow", 1e200 },
		{ "sum overflows", std::ldexp( 1.0, 1021 ) },
		{ "largest values", std::numeric_limits< double >::max() / 4 },
		{ "negative and large", -1e300 },
		{ "squares underflow", 1e-170 },
		{ "subnormal values", std::ldexp( 1.0, -1070 ) },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< double > values ;
		for( double x: pattern ) {
			values.push_back( x * c.scale ) ;
		}
		auto const mapping = make_mapping< NormalisingCrossCohortCovariateValueMapping >( { doubles( values ) } ) ;
		for( std::size_t i = 0; i < pattern.size(); ++i ) {
			// The deviation is positive whatever the scale, so a negative scale flips the sign of
			// the result. At -1e300 the value for 1.0 lies above the mean and maps to +1.75 / 1.5.
			double const expected = ( c.scale > 0 ? 1.0 : -1.0 ) * ( pattern[i] - 2.75 ) / 1.5 ;
			Entry const mapped = mapping->get_mapped_value( values[i] ) ;
			EXPECT_NEAR( mapped.as< double >(), expected, 1e-12 ) << values[i] ;
			double const back = mapping->get_unmapped_value( mapped ).as< double >() ;
			// The tolerance is relative to the value. For subnormal values that product rounds to
			// 0, so one smallest subnormal is added to leave room for a last-place rounding.
			EXPECT_NEAR( back, values[i], 1e-12 * std::abs( values[i] ) + std::numeric_limits< double >::denorm_min() ) ;
		}
		// The summary shows finite mapped values.
		std::string const summary = mapping->get_summary( "" ) ;
		// The opening bracket in the search text keeps it from matching "(unnormalised):". The
		// search has to skip that line, because the raw variance may rightly be infinite there: at
		// scale 1e200 it is 2.25e400. If the label is absent, substr() throws and the test fails.
		std::string const mapped_line = summary.substr( summary.find( "(normalised):" ) ) ;
		EXPECT_EQ( mapped_line.find( "nan" ), std::string::npos ) << summary ;
		EXPECT_EQ( mapped_line.find( "inf" ), std::string::npos ) << summary ;
	}
}

// Expected values with scipy: scipy.stats.norm.ppf(r / (N + 1)); ties take the
// mean of their ranks' quantiles.
TEST( ContinuousMapping, QuantileNormalisesRanks ) {
	// N counts the non-missing values over both cohorts. In "three values" N is 3, so 1.0 has rank
	// 1 and maps to ppf(1/4), about -0.674; the missing value takes no rank.
	struct Case {
		char const* name ;
		Cohorts cohorts ;
		std::vector< std::pair< double, double > > raw_and_mapped ;
	} const cases[] = {
		{ "three values", { { 3.0, 1.0, NA, 2.0 } }, { { 1.0, -0.6744897501960817 }, { 2.0, 0.0 }, { 3.0, 0.6744897501960817 } } },
		// N = 4: 2.0 holds ranks 2 and 3, the mean of ppf(0.4) and ppf(0.6).
		{ "tie in the middle", { { 1.0, 2.0 }, { 2.0, 3.0 } }, { { 1.0, -0.8416212335729142 }, { 2.0, 0.0 }, { 3.0, 0.8416212335729143 } } },
		// N = 5 over both cohorts: 2 holds ranks 2 and 3, (ppf(2/6) + ppf(3/6)) / 2.
		{ "integers over two cohorts", { { 1, 2 }, { 2, 3, 4 } }, {
			{ 1, -0.967421566101701 }, { 2, -0.21536364964772878 }, { 3, 0.43072729929545744 }, { 4, 0.967421566101701 }
		} },
		// Only the order counts, whatever the magnitudes.
		{ "extreme finite values", { doubles( { 1e-300, std::numeric_limits< double >::max(), -std::numeric_limits< double >::max() } ) }, {
			{ -std::numeric_limits< double >::max(), -0.6744897501960817 }, { 1e-300, 0.0 }, { std::numeric_limits< double >::max(), 0.6744897501960817 }
		} }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		auto const mapping = make_mapping< QuantileNormalisingCrossCohortCovariateValueMapping >( c.cohorts ) ;
		EXPECT_EQ( mapping->get_number_of_distinct_mapped_values(), c.raw_and_mapped.size() ) ;
		for( auto const& pair: c.raw_and_mapped ) {
			Entry const mapped = mapping->get_mapped_value( pair.first ) ;
			ASSERT_TRUE( mapped.is_double() ) ;
			EXPECT_NEAR( mapped.as< double >(), pair.second, 1e-12 ) ;
			// The way back is a lookup of the very double that was returned, so the result is
			// exact and needs no tolerance. It is a double even for integer cohorts: the integer
			// level 2 comes back as 2.0.
			EXPECT_EQ( mapping->get_unmapped_value( mapped ), Entry( pair.first ) ) ;
		}
	}
}

TEST( ContinuousMapping, QuantilesAreRecomputedForEachCohort ) {
	QuantileNormalisingCrossCohortCovariateValueMapping mapping( "x" ) ;
	mapping.add_source( ColumnSource( doubles( { 1.0, 2.0 } ) ) ) ;
	// scipy: norm.ppf(1/3)
	EXPECT_NEAR( mapping.get_mapped_value( 1.0 ).as< double >(), -0.4307272992954576, 1e-12 ) ;
	// The third value raises N from 2 to 3, so the quantile of 1.0 moves from ppf(1/3) to
	// ppf(1/4). Mapped values taken before an add_source() are stale after it.
	mapping.add_source( ColumnSource( doubles( { 3.0 } ) ) ) ;
	EXPECT_NEAR( mapping.get_mapped_value( 1.0 ).as< double >(), -0.6744897501960817, 1e-12 ) ;
	// The table is replaced and not extended: the old quantile of 1.0 no longer leads back to any
	// value.
	EXPECT_THROW( mapping.get_unmapped_value( -0.4307272992954576 ), BadArgumentError ) ;
}

TEST( ContinuousMapping, QuantileLookupsOutsideTheTableAreRefused ) {
	auto const mapping = make_mapping< QuantileNormalisingCrossCohortCovariateValueMapping >( { { 1.0, 2.0, 3.0 } } ) ;
	// There is no interpolation: 2.5 lies between two known values and is refused just like 0.0,
	// which lies below them.
	Entry const raw_probes[] = { Entry( 2.5 ), Entry( 0.0 ), Entry( NaN ) } ;
	for( Entry const& x: raw_probes ) {
		EXPECT_THROW( mapping->get_mapped_value( x ), BadArgumentError ) << x ;
	}
	Entry const mapped_probes[] = { Entry( 0.5 ), Entry( NaN ) } ;
	for( Entry const& y: mapped_probes ) {
		EXPECT_THROW( mapping->get_unmapped_value( y ), BadArgumentError ) << y ;
	}
	// A value of the wrong kind fails on extraction, with boost::bad_get, before any lookup could
	// report an unknown value.
	EXPECT_THROW( mapping->get_mapped_value( Entry( "1" ) ), boost::bad_get ) ;
}

TEST( ContinuousMapping, StringValuesAreRefusedWhereNumbersAreNeeded ) {
	// The two normalising mappings need numbers as soon as a cohort is added, so building them
	// already throws. The identity accepts the string and fails later, when the summary needs a
	// minimum, mean and variance.
	Cohorts const cohorts = { { 1.0, "2" } } ;
	EXPECT_THROW( make_mapping< NormalisingCrossCohortCovariateValueMapping >( cohorts ), boost::bad_get ) ;
	EXPECT_THROW( make_mapping< QuantileNormalisingCrossCohortCovariateValueMapping >( cohorts ), boost::bad_get ) ;
	auto const identity = make_mapping< ContinuousVariableCrossCohortCovariateValueMapping >( cohorts ) ;
	EXPECT_THROW( identity->get_summary( "" ), boost::bad_get ) ;
}

// ---------------------------------------------------------------------------
// Summary of continuous mappings.

TEST( ContinuousSummary, TablesBeforeAndAfterMapping ) {
	// The 15 spaces are the width of the label "(unnormalised):". The header line does not get the
	// caller's prefix, while the lines below it do, so the columns line up only for an empty
	// prefix.
	std::string const header15 = std::string( 15, ' ' ) + " missing  min      max      mean     variance\n" ;
	struct Case {
		char const* name ;
		std::unique_ptr< Mapping > mapping ;
		std::string prefix ;
		std::string expected ;
	} ;
	// Filled by push_back() because a case owns its mapping through a unique_ptr: temporaries can
	// be moved in, whereas an initialiser list would have to copy them.
	std::vector< Case > cases ;
	cases.push_back( {
		"normalised 1, 2, 3",
		make_mapping< NormalisingCrossCohortCovariateValueMapping >( { doubles( { 1.0, 2.0, 3.0 } ) } ),
		"      ",
		header15
		+ "      (unnormalised): 0        1.0000   3.0000   2.0000   1.0000  \n"
		+ "        (normalised): 0        -1.0000  1.0000   0.0000   1.0000  "
	} ) ;
	// Without values there is nothing to summarise: the line ends after the missing count, padded
	// to its column width, and no mapped line follows.
	cases.push_back( {
		"only missing values",
		make_mapping< NormalisingCrossCohortCovariateValueMapping >( { { NA, NA } } ),
		"  ",
		header15 + "  (unnormalised): 2       "
	} ) ;
	// Integers print without decimals; the identity never writes a mapped line.
	cases.push_back( {
		"identity over integers",
		make_mapping< ContinuousVariableCrossCohortCovariateValueMapping >( { { 1, 3, NA, 2 } } ),
		"",
		header15 + "(unnormalised): 1        1        3        2.0000   1.0000  "
	} ) ;
	// One value: variance NaN; the mapped line shows x - mean.
	cases.push_back( {
		"one value",
		make_mapping< NormalisingCrossCohortCovariateValueMapping >( { { 5 } } ),
		"",
		header15
		+ "(unnormalised): 0        5        5        5.0000   nan     \n"
		+ "  (normalised): 0        0.0000   0.0000   0.0000   nan     "
	} ) ;
	// scipy: norm.ppf([0.25, 0.5, 0.75]) and np.var of them (ddof=1). The label
	// "(quantile normalised):" fills its 22 characters.
	cases.push_back( {
		"quantile normalised",
		make_mapping< QuantileNormalisingCrossCohortCovariateValueMapping >( { doubles( { 1.0, 2.0, 3.0 } ) } ),
		">",
		std::string( 22, ' ' ) + " missing  min      max      mean     variance\n"
		+ ">       (unnormalised): 0        1.0000   3.0000   2.0000   1.0000  \n"
		+ ">(quantile normalised): 0        -0.6745  0.6745   0.0000   0.4549  "
	} ) ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// The text is compared exactly, so the padding after the last column and the absence of a
		// final newline are part of the expected format.
		EXPECT_EQ( c.mapping->get_summary( c.prefix ), c.expected ) ;
	}
}

// The expected drawing was made independently in Python from the layout
// rules: 31 bins from -0.15 to 9.15, each value alone in its bin, so the
// largest count is 1, unit 1/9, and the row labels round 8.5/9, 4.5/9 and
// 0.5/9 to "1", "0" and "0".
TEST( ContinuousSummary, HistogramOfTenOrMoreValues ) {
	std::vector< Entry > values ;
	for( int i = 0; i < 10; ++i ) {
		values.push_back( Entry( double( i ) ) ) ;
	}
	auto const mapping = make_mapping< ContinuousVariableCrossCohortCovariateValueMapping >( { values } ) ;
	// The margin is 9 / 62, about 0.145, and a bin is about 0.2997 wide. The value 1 falls at (1 +
	// 0.145) / 0.2997 = 3.82, hence column 3; 2 falls at 7.16, hence column 7. The gaps of two and
	// three blanks come from this rounding down.
	std::string const rows = "*  *   *  *  *   *  *  *   *  *\n" ;
	std::string const bar_prefix = "P" + std::string( 16, ' ' ) ;
	std::string const expected = std::string( 15, ' ' ) + " missing  min      max      mean     variance\n"
		+ "P(unnormalised): 0        0.0000   9.0000   4.5000   9.1667  \n"
		+ "P   (histogram): \n"
		+ bar_prefix + "     1-|" + rows
		+ bar_prefix + "       |" + rows + bar_prefix + "       |" + rows + bar_prefix + "       |" + rows
		+ bar_prefix + "     0-|" + rows
		+ bar_prefix + "       |" + rows + bar_prefix + "       |" + rows + bar_prefix + "       |" + rows
		+ bar_prefix + "     0-|" + rows
		+ bar_prefix + "       +" + std::string( 31, '-' ) + "\n"
		+ bar_prefix + "        -0.15                      9.15" ;
	EXPECT_EQ( mapping->get_summary( "P" ), expected ) ;

	// Nine distinct values draw nothing.
	values.pop_back() ;
	auto const nine = make_mapping< ContinuousVariableCrossCohortCovariateValueMapping >( { values } ) ;
	EXPECT_EQ( nine->get_summary( "P" ).find( "(histogram)" ), std::string::npos ) ;
}

TEST( ContinuousSummary, BinsCountDistinctValuesNumerically ) {
	typedef ContinuousVariableCrossCohortCovariateValueMapping C ;
	Histogram nine, ten_integers ;
	for( int i = 0; i < 9; ++i ) {
		// Nine levels with five observations each are 45 observations and still give no bins, so
		// the threshold of ten applies to distinct values.
		nine.emplace_back( Entry( double( i ) ), 5 ) ;
	}
	EXPECT_TRUE( C::get_numerical_histogram( nine, 31 ).empty() ) ;
	for( int i = 1; i <= 10; ++i ) {
		ten_integers.emplace_back( Entry( i * 10 ), 3 ) ;
	}
	C::BinnedHistogram const bins = C::get_numerical_histogram( ten_integers, 31 ) ;
	ASSERT_EQ( bins.size(), 31u ) ;
	// Margins: (100 - 10) / 62 below; the counts are of distinct values.
	EXPECT_DOUBLE_EQ( bins.begin()->first.first, 10.0 - 90.0 / 62.0 ) ;
	double total = 0 ;
	for( auto const& bin: bins ) {
		total += bin.second ;
	}
	// The ten levels stand for 30 observations. A total of 10 shows that the counts are ignored
	// and that the lowest and highest values fall inside the outer bins.
	EXPECT_EQ( total, 10.0 ) ;
}

// ---------------------------------------------------------------------------
// Categorical mapping.

TEST( CategoricalMapping, NumbersLevelsInValueOrder ) {
	struct Case {
		char const* name ;
		Cohorts cohorts ;
		std::vector< Entry > levels ; // in their expected order
	} const cases[] = {
		{ "strings seen b, a, c", { { "b", "a" }, { NA, "c", "b" } }, { "a", "b", "c" } },
		{ "binary phenotype 0 and 1", { { 1, 0, 1 } }, { 0, 1 } },
		{ "integers numerically", { { 10, 9, 100 } }, { 9, 10, 100 } },
		{ "strings by bytes", { { "a", "B", "10", "9" } }, { "10", "9", "B", "a" } }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( c.cohorts ) ;
		ASSERT_EQ( mapping->get_number_of_distinct_mapped_values(), c.levels.size() ) ;
		for( std::size_t k = 0; k < c.levels.size(); ++k ) {
			// A level's number is its position in value order, starting at 1, and not its order of
			// appearance: "b" is seen first and still gets 2. A later cohort with a level in
			// between therefore renumbers the levels behind it.
			Entry const mapped = mapping->get_mapped_value( c.levels[k] ) ;
			EXPECT_TRUE( mapped.is_int() ) ;
			EXPECT_EQ( mapped, Entry( int( k + 1 ) ) ) ;
			EXPECT_EQ( mapping->get_unmapped_value( Entry( int( k + 1 ) ) ), c.levels[k] ) ;
		}
	}
}

TEST( CategoricalMapping, LookupsOutsideTheLevelsAreRefused ) {
	auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( { { "a", "c" } } ) ;
	// These probe a gap between levels, a place past the last one, another kind, NaN and a missing
	// value. Any kind can be a level here, so a wrong kind counts as an unknown level and not as a
	// type error.
	Entry const not_levels[] = { Entry( "b" ), Entry( "d" ), Entry( 1 ), Entry( NaN ), NA } ;
	for( Entry const& level: not_levels ) {
		EXPECT_THROW( mapping->get_mapped_value( level ), BadArgumentError ) << level ;
	}
	// Two levels give the ranks 1 and 2, so 0 and 3 are the nearest values outside on either side.
	for( int rank: { 0, -1, 3 } ) {
		EXPECT_THROW( mapping->get_unmapped_value( Entry( rank ) ), BadArgumentError ) << rank ;
	}
	EXPECT_THROW( mapping->get_unmapped_value( Entry( "1" ) ), boost::bad_get ) ;
	// A rank must be of integer kind; the double 1.0 is not converted, although it equals a valid
	// rank.
	EXPECT_THROW( mapping->get_unmapped_value( Entry( 1.0 ) ), boost::bad_get ) ;
	// Looks just at the wording of the message. That rank 3 throws at all is already required by
	// the loop above.
	try {
		mapping->get_unmapped_value( Entry( 3 ) ) ;
	} catch( BadArgumentError const& error ) {
		EXPECT_EQ(
			message_of( error ),
			"In argument(s) rank=3 to function ruzerev::CategoricalCrossCohortCovariateValueMapping::get_unmapped_value():"
			" Column \"x\" has levels 1 to 2."
		) ;
	}
}

TEST( CategoricalMapping, Summary ) {
	std::vector< Entry > eleven ;
	for( char c = 'a'; c <= 'k'; ++c ) {
		eleven.push_back( Entry( std::string( 1, c ) ) ) ;
	}
	std::vector< Entry > ten( eleven.begin(), eleven.end() - 1 ) ;
	// The prefix goes before the second line and not before the header. The missing count fills
	// eight characters and a space precedes each level, so a column without levels ends with the
	// padding. Ten levels are written out, and from the eleventh on a number of further levels is
	// shown.
	struct Case {
		char const* name ;
		Cohorts cohorts ;
		std::string prefix ;
		std::string expected ;
	} const cases[] = {
		{ "two levels", { { "b", "a", NA, "b", "a" }, { "b", "b", "a", NA, "b" } }, "", "missing  levels\n2        a(3) b(5)" },
		{ "prefix", { { 1, 0 } }, "    ", "missing  levels\n    0        0(1) 1(1)" },
		{ "ten levels", { ten }, "", "missing  levels\n0        a(1) b(1) c(1) d(1) e(1) f(1) g(1) h(1) i(1) j(1)" },
		{ "eleven levels", { eleven }, "", "missing  levels\n0        a(1) b(1) c(1) d(1) e(1) f(1) g(1) h(1) i(1) j(1)... (+ 1 other levels)" },
		{ "no level", { { NA, NA, NA } }, "  ", "missing  levels\n  3       " },
		// Double levels show 5 decimals.
		{ "double levels", { { 0.5, 1.0 } }, "", "missing  levels\n0        0.50000(1) 1.00000(1)" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		auto const mapping = make_mapping< CategoricalCrossCohortCovariateValueMapping >( c.cohorts ) ;
		EXPECT_EQ( mapping->get_summary( c.prefix ), c.expected ) ;
	}
}

// ---------------------------------------------------------------------------
// Baseline remapping.

TEST( BaselineRemapping, BaselineBecomesOneAndEarlierLevelsMoveUp ) {
	struct Case {
		char const* name ;
		std::vector< Entry > values ;
		Entry baseline ;
		std::vector< std::pair< Entry, int > > expected ;
		std::string lines ;
	} const cases[] = {
		{ "middle level", { "C", "A", "B" }, "B", { { "A", 2 }, { "B", 1 }, { "C", 3 } }, "2:A...\n1:B...\n3:C...\n" },
		{ "first level", { "C", "A", "B" }, "A", { { "A", 1 }, { "B", 2 }, { "C", 3 } }, "1:A...\n2:B...\n3:C...\n" },
		{ "last level", { "C", "A", "B" }, "C", { { "A", 2 }, { "B", 3 }, { "C", 1 } }, "2:A...\n3:B...\n1:C...\n" },
		{ "binary phenotype", { 0, 1, 1 }, 1, { { 0, 2 }, { 1, 1 } }, "2:0...\n1:1...\n" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Mapping::UniquePtr mapping ;
		// Has to exist before create() runs, since the table is written while the remapping is
		// built. A new one per case keeps the texts of the cases apart.
		CaptureStandardError capture ;
		mapping = CrossCohortBaselineRemapping::create(
			make_mapping< CategoricalCrossCohortCovariateValueMapping >( { c.values } ), c.baseline
		) ;
		EXPECT_EQ( capture.text(), c.lines ) ;
		ASSERT_EQ( mapping->get_number_of_distinct_mapped_values(), c.expected.size() ) ;
		// With the levels A, B, C numbered 1, 2, 3 and the baseline B, B takes 1, A moves from 1
		// to 2, and C, which lies behind the baseline, keeps 3. Checking both directions shows
		// that no two levels share a number.
		for( auto const& pair: c.expected ) {
			EXPECT_EQ( mapping->get_mapped_value( pair.first ), Entry( pair.second ) ) ;
			EXPECT_EQ( mapping->get_unmapped_value( Entry( pair.second ) ), pair.first ) ;
		}
	}
}

TEST( BaselineRemapping, ForwardsCountsAndSummaryAndRemapsOnAddSource ) {
	CaptureStandardError capture ;
	Mapping::UniquePtr const mapping = CrossCohortBaselineRemapping::create(
		make_mapping< CategoricalCrossCohortCovariateValueMapping >( { { "A", "C", NA } } ), Entry( "C" )
	) ;
	// The wrapper passes the cohort on to the mapping it owns and then builds its table again with
	// the same baseline. The new level B slips in before C, so C would be number 3 without the
	// remapping and still maps to 1.
	mapping->add_source( ColumnSource( { "B", "C" } ) ) ;
	// The capture spans both calls, so the text holds two tables: two lines from create() and
	// three from add_source(). Lines follow level order, with the new number in front.
	EXPECT_EQ( capture.text(), "2:A...\n1:C...\n2:A...\n3:B...\n1:C...\n" ) ;
	// Counts, order and summary are those of the wrapped mapping and still follow value order; the
	// remapping changes the numbers and adds the baseline to the summary.
	EXPECT_EQ( mapping->histogram(), Histogram( { { "A", 1 }, { "B", 1 }, { "C", 2 } } ) ) ;
	EXPECT_EQ( mapping->get_number_of_unmapped_values(), 4u ) ;
	EXPECT_EQ( mapping->get_number_of_distinct_unmapped_values(), 3u ) ;
	EXPECT_EQ( mapping->get_number_of_missing_values(), 1u ) ;
	EXPECT_EQ( mapping->get_mapped_value( "B" ), Entry( 3 ) ) ;
	EXPECT_EQ( mapping->get_mapped_value( "C" ), Entry( 1 ) ) ;
	EXPECT_EQ( mapping->get_summary( "  " ), "missing  levels\n  1        A(1) B(1) C(2); baseline=C" ) ;
}

TEST( BaselineRemapping, BaselineMustBeALevel ) {
	struct Case {
		char const* name ;
		std::vector< Entry > values ;
		Entry baseline ;
		std::string arguments ;
	} const cases[] = {
		{ "absent string", { "A", "B" }, "D", "m_baseline=\"D\"" },
		// Compared as an entry: the string "1" is not the integer level 1.
		{ "string for an integer level", { 0, 1 }, "1", "m_baseline=\"1\"" },
		{ "missing", { "A" }, NA, "m_baseline=\"NA\"" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CaptureStandardError capture ;
		try {
			CrossCohortBaselineRemapping::create( make_mapping< CategoricalCrossCohortCovariateValueMapping >( { c.values } ), c.baseline ) ;
			// ADD_FAILURE() does not leave the function, so the check of the captured text and the
			// remaining cases still run.
			ADD_FAILURE() << "no error" ;
		} catch( BadArgumentError const& error ) {
			EXPECT_EQ( std::string( error.what() ), "ruzerev::BadArgumentError" ) ;
			EXPECT_EQ(
				message_of( error ),
				"In argument(s) " + c.arguments + " to function ruzerev::CrossCohortBaselineRemapping::recompute_map():"
				" Baseline level is not found in the source."
			) ;
		}
		// The baseline is checked before the first line of the table is written, so a refused one
		// leaves no partial output.
		EXPECT_EQ( capture.text(), "" ) ;
	}
}

TEST( BaselineRemapping, LookupsOutsideTheTableAreRefused ) {
	CaptureStandardError capture ;
	Mapping::UniquePtr const mapping = CrossCohortBaselineRemapping::create(
		make_mapping< CategoricalCrossCohortCovariateValueMapping >( { { "A", "B" } } ), Entry( "B" )
	) ;
	Entry const not_levels[] = { Entry( "C" ), Entry( 1 ), Entry( NaN ) } ;
	for( Entry const& level: not_levels ) {
		EXPECT_THROW( mapping->get_mapped_value( level ), BadArgumentError ) << level ;
	}
	// The way back compares whole entries with a table, so a double or a string is just an unknown
	// value and raises BadArgumentError. The categorical mapping alone raises boost::bad_get for
	// these two kinds.
	Entry const not_numbers[] = { Entry( 0 ), Entry( 3 ), Entry( 1.0 ), Entry( "1" ) } ;
	for( Entry const& value: not_numbers ) {
		EXPECT_THROW( mapping->get_unmapped_value( value ), BadArgumentError ) << value ;
	}
}

// ---------------------------------------------------------------------------
// Over sample files, as the analysis uses the mappings: one mapping per
// column, every cohort added in turn.

TEST( ValueMappingOverSampleFiles, PoolsTheCohorts ) {
	// The first line names the columns and the second gives their types: D for discrete, B for
	// binary, C for continuous. Samples start on the third line, so sample 0 is S1.
	std::istringstream first_text(
		"ID_1 ID_2 missing sex pheno score\n"
		"0 0 0 D B C\n"
		"S1 S1 0 M case 1\n"
		"S2 S2 0 F control NA\n"
		"S3 S3 0 M 1 2\n"
	) ;
	std::istringstream second_text(
		"ID_1 ID_2 missing sex pheno score\n"
		"0 0 0 D B C\n"
		"T1 T1 0 U 0 3\n"
		"T2 T2 0 NA NA 3\n"
	) ;
	CategoricalCohortIndividualSource const first( first_text, "NA" ) ;
	CategoricalCohortIndividualSource const second( second_text, "NA" ) ;

	CategoricalCrossCohortCovariateValueMapping sex( "sex" ) ;
	NormalisingCrossCohortCovariateValueMapping score( "score" ) ;
	ContinuousVariableCrossCohortCovariateValueMapping raw_score( "score" ) ;
	// Going through base pointers lets one loop fill three kinds of mapping, with the cohorts in
	// the same order for each. One source can feed several mappings, as adding it leaves it
	// unchanged.
	Mapping* const mappings[] = { &sex, &score, &raw_score } ;
	for( Mapping* mapping: mappings ) {
		mapping->add_source( first ) ;
		mapping->add_source( second ) ;
	}
	EXPECT_EQ( sex.get_mapped_value( "F" ), Entry( 1 ) ) ;
	EXPECT_EQ( sex.get_mapped_value( "M" ), Entry( 2 ) ) ;
	EXPECT_EQ( sex.get_mapped_value( "U" ), Entry( 3 ) ) ;
	EXPECT_EQ( sex.get_number_of_missing_values(), 1u ) ;

	// Scores 1, 2, 3, 3: numpy mean 2.25, std (ddof=1) 0.9574271077563381.
	EXPECT_NEAR( score.get_mapped_value( 1.0 ).as< double >(), ( 1 - 2.25 ) / 0.9574271077563381, 1e-12 ) ;
	// The text "3" in a continuous column is read as a double, so the identity returns 3.0 and not
	// the integer 3.
	EXPECT_EQ( raw_score.get_mapped_value( second.get_entry( 0, "score" ) ), Entry( 3.0 ) ) ;
	EXPECT_EQ( score.get_number_of_missing_values(), 1u ) ;

	// A binary phenotype read as 0 and 1, with the baseline 1.
	CaptureStandardError capture ;
	Mapping::UniquePtr pheno( new CategoricalCrossCohortCovariateValueMapping( "pheno" ) ) ;
	pheno->add_source( first ) ;
	pheno->add_source( second ) ;
	// create() takes over the filled mapping, and the result is stored in the same pointer, so
	// from here on pheno is the remapping that owns the categorical one.
	pheno = CrossCohortBaselineRemapping::create( std::move( pheno ), Entry( 1 ) ) ;
	// Sample 0 of the first cohort has "case", which is read as the integer 1 and so matches the
	// baseline. The level 0, otherwise number 1, moves up to 2.
	EXPECT_EQ( pheno->get_mapped_value( first.get_entry( 0, "pheno" ) ), Entry( 1 ) ) ;
	EXPECT_EQ( pheno->get_mapped_value( second.get_entry( 0, "pheno" ) ), Entry( 2 ) ) ;
}
