// The chi-square and F upper tail probabilities against reference values
// computed once with scipy and, with 50 digits, with mpmath
// (data/tail_probabilities/make_reference.py); their edges; and the checked
// forms that refuse bad arguments.

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "classic/tail_probabilities.hpp"
#include "TextFiles.hpp"

namespace {
	// The run's messages: its log, and a screen that must not receive the
	// domain messages (they go to the standard error).
	std::ostringstream& message_log() {
		static std::ostringstream log ;
		return log ;
	}

	ruvuzezezo::OstreamTee& messages() {
		static ruvuzezezo::OstreamTee tee ;
		static std::ostringstream screen ;
		static bool const ready = ( tee.add_stream( "log", message_log() ), tee.add_stream( "screen", screen ), true ) ;
		(void) ready ;
		return tee ;
	}

	struct ReferenceValue {
		std::string function ;
		double df1 ;
		double df2 ;
		double x ;
		// scipy's value, and the 50-digit value.
		double probability ;
		double precise ;
	} ;

	std::vector< ReferenceValue > read_reference_values() {
		std::string const path = std::string( TALIVEN_TEST_DATA_DIR ) + "/tail_probabilities/reference.tsv" ;
		std::vector< std::string > const lines = testing_support::data_lines( path ) ;
		EXPECT_FALSE( lines.empty() ) << path ;
		std::vector< ReferenceValue > result ;
		for( std::string const& line: lines ) {
			std::istringstream fields( line ) ;
			ReferenceValue value ;
			std::string df1, df2, x, probability, precise ;
			std::getline( fields, value.function, '\t' ) ;
			std::getline( fields, df1, '\t' ) ;
			std::getline( fields, df2, '\t' ) ;
			std::getline( fields, x, '\t' ) ;
			std::getline( fields, probability, '\t' ) ;
			std::getline( fields, precise, '\t' ) ;
			// strtod, unlike stod, takes denormal numbers.
			value.df1 = std::strtod( df1.c_str(), nullptr ) ;
			value.df2 = std::strtod( df2.c_str(), nullptr ) ;
			value.x = std::strtod( x.c_str(), nullptr ) ;
			value.probability = std::strtod( probability.c_str(), nullptr ) ;
			value.precise = std::strtod( precise.c_str(), nullptr ) ;
			result.push_back( value ) ;
		}
		return result ;
	}

	double tail( ReferenceValue const& value ) {
		if( value.function == "chdtrc" ) {
			return core::chdtrc( value.df1, value.x, messages() ) ;
		}
		return core::fdtrc( int( value.df1 ), int( value.df2 ), value.x, messages() ) ;
	}

	std::string describe( ReferenceValue const& value ) {
		std::ostringstream out ;
		out.precision( 17 ) ;
		out << value.function << "(" << value.df1 ;
		if( value.function == "fdtrc" ) {
			out << ", " << value.df2 ;
		}
		out << ", " << value.x << ") expected " << value.probability ;
		return out.str() ;
	}

	// Captures what a call writes to the standard output.
	template< typename Call >
	std::string standard_output_of( Call call ) {
		testing::internal::CaptureStdout() ;
		call() ;
		return testing::internal::GetCapturedStdout() ;
	}

	template< typename Call >
	std::string standard_error_of( Call call ) {
		testing::internal::CaptureStderr() ;
		call() ;
		return testing::internal::GetCapturedStderr() ;
	}

	std::string argument_refused( std::function< void() > const& call ) {
		try {
			call() ;
		} catch( ruzerev::BadArgumentError const& e ) {
			EXPECT_EQ( e.get_message(), "" ) ;
			return e.get_function() + " " + e.get_arguments() ;
		}
		return "(accepted)" ;
	}
}

TEST( TailProbabilities, AgreeWithReferenceValues ) {
	std::vector< ReferenceValue > const values = read_reference_values() ;
	ASSERT_GT( values.size(), 1000u ) ;
	double largest_error_from_scipy = 0.0 ;
	double largest_error_from_precise = 0.0 ;
	std::size_t zeros = 0 ;
	std::size_t denormals = 0 ;
	std::size_t scipy_less_accurate = 0 ;
	for( ReferenceValue const& value: values ) {
		double const actual = tail( value ) ;
		if( value.probability == 0.0 ) {
			// Where the reference underflows to zero, so must we.
			EXPECT_EQ( actual, 0.0 ) << describe( value ) ;
			++zeros ;
			continue ;
		}
		if( value.probability < DBL_MIN ) {
			// Denormal results carry fewer significant bits.
			EXPECT_NEAR( actual / value.probability, 1.0, 1e-6 ) << describe( value ) ;
			++denormals ;
			continue ;
		}
		double const from_scipy = std::fabs( actual - value.probability ) / value.probability ;
		double const from_precise = std::fabs( actual - value.precise ) / value.precise ;
		double const scipy_error = std::fabs( value.probability - value.precise ) / value.precise ;
		largest_error_from_precise = std::max( largest_error_from_precise, from_precise ) ;
		if( scipy_error <= 1e-12 ) {
			EXPECT_LE( from_scipy, 1e-12 ) << describe( value ) << ", got " << actual ;
			largest_error_from_scipy = std::max( largest_error_from_scipy, from_scipy ) ;
		} else {
			// scipy's own value is further than that from the exact one (the
			// F tail with 100000 denominator degrees of freedom): hold us to
			// the exact value instead.
			EXPECT_LE( from_precise, 1e-12 ) << describe( value ) << ", got " << actual << ", exact " << value.precise ;
			++scipy_less_accurate ;
		}
	}
	EXPECT_GT( zeros, 0u ) ;
	EXPECT_GT( denormals, 0u ) ;
	EXPECT_LT( scipy_less_accurate, 100u ) ;
	std::cout << values.size() << " reference values: " << zeros << " zero, " << denormals << " denormal; "
		<< "largest relative difference from scipy " << largest_error_from_scipy
		<< " (where scipy is within 1e-12 of the 50-digit value; " << scipy_less_accurate << " values are not), "
		<< "from the 50-digit values " << largest_error_from_precise << "\n" ;
}

TEST( TailProbabilities, EdgesOfTheDomain ) {
	EXPECT_EQ( core::chdtrc( 1, 0, messages() ), 1.0 ) ;
	EXPECT_EQ( core::chdtrc( 7.5, 0, messages() ), 1.0 ) ;
	EXPECT_EQ( core::fdtrc( 1, 1, 0, messages() ), 1.0 ) ;
	EXPECT_EQ( core::fdtrc( 3, 40, 0, messages() ), 1.0 ) ;
	// The chi-square tail underflows to an exact 0 rather than a denormal.
	EXPECT_EQ( core::chdtrc( 1, 1425, messages() ), 0.0 ) ;
	EXPECT_GT( core::chdtrc( 1, 1424, messages() ), 0.0 ) ;
	EXPECT_EQ( core::chdtrc( 2, std::numeric_limits< double >::infinity(), messages() ), 0.0 ) ;
	EXPECT_EQ( core::fdtrc( 2, 5, std::numeric_limits< double >::infinity(), messages() ), 0.0 ) ;
	// Nothing throws for NaN: it passes through.
	EXPECT_TRUE( std::isnan( core::chdtrc( 1, std::nan( "" ), messages() ) ) ) ;
	EXPECT_TRUE( std::isnan( core::fdtrc( 1, 2, std::nan( "" ), messages() ) ) ) ;
	// Two degrees of freedom have the closed form exp(-x/2).
	for( double x: { 0.001, 1.0, 13.8, 600.0 } ) {
		EXPECT_NEAR( core::chdtrc( 2, x, messages() ) / std::exp( -x / 2 ), 1.0, 1e-14 ) << x ;
	}
}

TEST( TailProbabilities, OutsideTheDomainZeroWithAMessageOnTheStandardError ) {
	// Not on the standard output, which with -o - carries the results.
	struct Case { char const* name ; std::function< double() > call ; char const* message ; } const cases[] = {
		{ "chi-square, negative x", [] { return core::chdtrc( 1, -0.5, messages() ) ; }, "\nchdtrc domain error\n" },
		{ "chi-square, df below 1", [] { return core::chdtrc( 0.5, 1, messages() ) ; }, "\nchdtrc domain error\n" },
		{ "chi-square, df 0", [] { return core::chdtrc( 0, 0, messages() ) ; }, "\nchdtrc domain error\n" },
		{ "F, first df 0", [] { return core::fdtrc( 0, 3, 1, messages() ) ; }, "\nfdtrc domain error\n" },
		{ "F, second df negative", [] { return core::fdtrc( 3, -1, 1, messages() ) ; }, "\nfdtrc domain error\n" },
		{ "F, negative x", [] { return core::fdtrc( 3, 4, -1e-9, messages() ) ; }, "\nfdtrc domain error\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		double result = -1 ;
		std::string output ;
		message_log().str( "" ) ;
		std::string const written = standard_error_of( [&] { output = standard_output_of( [&] { result = c.call() ; } ) ; } ) ;
		EXPECT_EQ( result, 0.0 ) ;
		EXPECT_EQ( written, c.message ) ;
		EXPECT_EQ( output, "" ) ;
		// The log holds what the screen shows.
		EXPECT_EQ( message_log().str(), c.message ) ;
	}
	// Inside the domain nothing is written.
	EXPECT_EQ( standard_error_of( [] { core::chdtrc( 1, 3, messages() ) ; core::fdtrc( 1, 1, 3, messages() ) ; } ), "" ) ;
}

TEST( TailProbabilities, CheckedFormsRefuseBadArgumentsInOrder ) {
	EXPECT_EQ( core::checked_chdtrc( 1, 0 ), 1.0 ) ;
	EXPECT_EQ( core::checked_chdtrc( 3, 7.5 ), core::chdtrc( 3, 7.5, messages() ) ) ;
	EXPECT_EQ( core::checked_fdtrc( 1, 1, 0 ), 1.0 ) ;
	EXPECT_EQ( core::checked_fdtrc( 2, 9, 3.5 ), core::fdtrc( 2, 9, 3.5, messages() ) ) ;

	struct Case { char const* name ; std::function< void() > call ; char const* refusal ; } const cases[] = {
		{ "negative statistic", [] { core::checked_chdtrc( 1, -0.5 ) ; }, "checked_chdtrc() x" },
		{ "df below 1", [] { core::checked_chdtrc( 0.5, 1 ) ; }, "checked_chdtrc() df" },
		{ "both: x first", [] { core::checked_chdtrc( 0.5, -1 ) ; }, "checked_chdtrc() x" },
		{ "first df 0", [] { core::checked_fdtrc( 0, 1, 1 ) ; }, "checked_fdtrc() ia" },
		{ "second df 0", [] { core::checked_fdtrc( 1, 0, 1 ) ; }, "checked_fdtrc() ib" },
		{ "negative F", [] { core::checked_fdtrc( 1, 1, -1 ) ; }, "checked_fdtrc() x" },
		{ "all three: ia first", [] { core::checked_fdtrc( 0, 0, -1 ) ; }, "checked_fdtrc() ia" },
		{ "ib before x", [] { core::checked_fdtrc( 2, -3, -1 ) ; }, "checked_fdtrc() ib" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::string refusal ;
		// The checked forms refuse before anything is written.
		EXPECT_EQ( standard_output_of( [&] { refusal = argument_refused( c.call ) ; } ), "" ) ;
		EXPECT_EQ( refusal, c.refusal ) ;
	}
}
