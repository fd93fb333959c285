#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::string_utils::StringConversionError ;
using ruzerev::string_utils::slice ;
namespace su = ruzerev::string_utils ;

namespace {
	std::uint64_t bits( double value ) {
		std::uint64_t result ;
		std::memcpy( &result, &value, sizeof( result ) ) ;
		return result ;
	}

	// A number format that groups thousands with ',' and uses ',' as decimal point,
	// to show that conversions ignore the global locale.
	struct CommaNumpunct: public std::numpunct< char > {
	protected:
		char do_decimal_point() const override { return ',' ; }
		char do_thousands_sep() const override { return '.' ; }
		std::string do_grouping() const override { return "\3" ; }
	} ;

	struct GlobalCommaLocale {
		GlobalCommaLocale(): m_previous( std::locale::global( std::locale( std::locale::classic(), new CommaNumpunct ) ) ) {}
		~GlobalCommaLocale() { std::locale::global( m_previous ) ; }
	private:
		std::locale m_previous ;
	} ;

}

// ---- integers ----

TEST( ToReprIntTest, AcceptsWholeDecimalIntegersInRange ) {
	struct Case { std::string text ; int expected ; } ;
	std::vector< Case > const cases = {
		{ "0", 0 }, { "-0", 0 }, { "+7", 7 }, { "007", 7 }, { "-12", -12 },
		{ "2147483647", 2147483647 }, { "-2147483648", std::numeric_limits< int >::min() }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( su::to_repr< int >( c.text ), c.expected ) << c.text ;
	}
}

TEST( ToReprIntTest, RejectsEverythingElse ) {
	std::vector< std::string > const texts = {
		"", "-", "+", "2147483648", "-2147483649", "9223372036854775808", "99999999999999999999",
		"12 ", " 12", "\t12", "12\n", "1 2", "1.5", "1e3", "0x10", "12a", "--1", "+-1", "- 1",
		std::string( "1\0" "2", 3 ), std::string( "1\0", 2 )
	} ;
	for( std::string const& text: texts ) {
		EXPECT_THROW( su::to_repr< int >( text ), StringConversionError ) << "\"" << text << "\"" ;
	}
}

TEST( ToReprLongTest, UpperLimitIsThatOfIntButLowerLimitIsThe64BitMinimum ) {
	EXPECT_EQ( su::to_repr< long >( "2147483647" ), 2147483647L ) ;
	EXPECT_EQ( su::to_repr< long >( "-5000000000" ), -5000000000L ) ;
	EXPECT_EQ( su::to_repr< long >( "-9223372036854775808" ), std::numeric_limits< long >::min() ) ;
	EXPECT_EQ( su::to_repr< long >( "+0" ), 0L ) ;
	std::vector< std::string > const texts = {
		"2147483648", "9223372036854775807", "",  "-", "7 ", " 7", "7x",
		// Below the 64-bit range: rejected rather than saturated to the minimum.
		"-9223372036854775809", "-99999999999999999999999"
	} ;
	for( std::string const& text: texts ) {
		EXPECT_THROW( su::to_repr< long >( text ), StringConversionError ) << "\"" << text << "\"" ;
	}
}

TEST( ToReprUnsignedTest, SkipsLeadingWhiteSpaceButNothingMayFollow ) {
	EXPECT_EQ( su::to_repr< unsigned int >( "42" ), 42u ) ;
	EXPECT_EQ( su::to_repr< unsigned int >( " 42" ), 42u ) ;
	EXPECT_EQ( su::to_repr< unsigned int >( "\t\n42" ), 42u ) ;
	EXPECT_EQ( su::to_repr< unsigned int >( "4294967295" ), 4294967295u ) ;
	EXPECT_EQ( su::to_repr< unsigned long >( "18446744073709551615" ), std::numeric_limits< unsigned long >::max() ) ;
	EXPECT_EQ( su::to_repr< unsigned long >( "0" ), 0ul ) ;
	std::vector< std::string > const texts = { "", " ", "42 ", "42\n", "4x", "x4", "1.5", "4 2" } ;
	for( std::string const& text: texts ) {
		EXPECT_THROW( su::to_repr< unsigned int >( text ), StringConversionError ) << "\"" << text << "\"" ;
		EXPECT_THROW( su::to_repr< unsigned long >( text ), StringConversionError ) << "\"" << text << "\"" ;
	}
	EXPECT_THROW( su::to_repr< unsigned int >( "4294967296" ), StringConversionError ) ;
	EXPECT_THROW( su::to_repr< unsigned long >( "18446744073709551616" ), StringConversionError ) ;
}

TEST( ToReprUnsignedTest, RejectsNegativeValuesInsteadOfWrappingThem ) {
	for( std::string const text: { "-1", " -1", "-0", "-4294967295", "-18446744073709551615" } ) {
		EXPECT_THROW( su::to_repr< unsigned int >( text ), StringConversionError ) << text ;
		EXPECT_THROW( su::to_repr< unsigned long >( text ), StringConversionError ) << text ;
	}
}

TEST( ToReprUnsignedTest, IgnoresTheGlobalLocale ) {
	GlobalCommaLocale const comma ;
	EXPECT_THROW( su::to_repr< unsigned int >( "1.000" ), StringConversionError ) ;
	EXPECT_EQ( su::to_repr< unsigned int >( "1000" ), 1000u ) ;
}

// ---- strtod ----

TEST( StrtodTest, ParsesToTheExactBitsOfItsAlgorithm ) {
	// Expected values with a '*' differ from the correctly rounded double; they,
	// and the others, come from a separate Python model of the parsing steps
	// (18 digits as 1e9 * frac1 + frac2 in double, then one multiplication or
	// division by the product of table powers of ten), with the correctly rounded
	// value from Python's float() shown for comparison.
	struct Case { std::string text ; double expected ; } ;
	std::vector< Case > const cases = {
		{ "0", 0.0 }, { "+0", 0.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "+1.25", 1.25 }, { "-1.25", -1.25 },
		{ "1E3", 1000.0 }, { "1e+3", 1000.0 }, { "2.5e-3", 0x1.47ae147ae147bp-9 }, { "-1.5e-7", -0x1.421f5f40d8376p-23 },
		{ "123.456", 0x1.edd2f1a9fbe77p+6 }, { "0.1", 0x1.999999999999ap-4 }, { "1e308", 0x1.1ccf385ebc8a0p+1023 },
		{ "3.141592653589793238", 0x1.921fb54442d18p+1 },
		// * the correctly rounded values end in ...285p-597 and ...b3fp+611.
		{ "3.4594915198092497e-180", 0x1.cb5de9962f284p-597 },
		{ "8.8097313701392196e183", 0x1.096263a4bbb40p+611 },
		// * only the first 18 digits count and the rest are truncated (correct: ...679p+64).
		{ "29058541205743699999", 0x1.9344ad4493678p+64 },
		{ "29058541205743699900", 0x1.9344ad4493678p+64 },
		// Digits beyond the eighteenth still move the decimal point.
		{ "1" + std::string( 400, '0' ) + "e-400", 1.0 },
		// Leading zeros do not count among the eighteen digits (as "1e-19" and
		// "123456789012345678e-36" in the model).
		{ "0.0000000000000000001", 0x1.d83c94fb6d2acp-64 },
		{ "000.000000000000000000123456789012345678901", 0x1.23810cc7adffcp-63 },
		{ "0." + std::string( 400, '0' ) + "1e401", 1.0 },
		// Overflow gives infinity; underflow (once the power of ten overflows) gives zero.
		{ "1e600", std::numeric_limits< double >::infinity() },
		{ "-1e600", -std::numeric_limits< double >::infinity() },
		{ "1e-600", 0.0 },
		{ "1e-309", 0.0 }, // *
		{ "1e99999999999999999999999999", std::numeric_limits< double >::infinity() },
		{ "1e-99999999999999999999999999", 0.0 },
		// A zero mantissa stays zero however large the exponent.
		{ "0e600", 0.0 }, { "0.0e99999999999999999999", 0.0 }, { std::string( 400, '0' ), 0.0 }
	} ;
	for( Case const& c: cases ) {
		double const value = su::strtod( slice( c.text ) ) ;
		EXPECT_EQ( bits( value ), bits( c.expected ) ) << c.text.substr( 0, 40 ) << " gave " << value ;
	}
}

TEST( StrtodTest, KeepsTheSignOfZero ) {
	for( std::string const text: { "-0", "-0.0", "-.0e5", "-0e600", "-1e-600" } ) {
		double const value = su::strtod( slice( text ) ) ;
		EXPECT_EQ( value, 0.0 ) << text ;
		EXPECT_TRUE( std::signbit( value ) ) << text ;
	}
	EXPECT_FALSE( std::signbit( su::strtod( slice( "0" ) ) ) ) ;
}

TEST( StrtodTest, AgreesWithTheCorrectlyRoundedValueWhereItsArithmeticIsExact ) {
	// With at most 15 digits and a power of ten of at most 22 (the exponent less
	// the digits after the point) both the digits and the power of ten are exact
	// doubles, so the one rounding step gives the correctly rounded value, which
	// the C library also returns.
	std::vector< std::string > const mantissas = {
		"1", "7", "3", "123456", "999999999999999", "314159265358979", "4503599627370497"
	} ;
	for( std::string const& digits: mantissas ) {
		for( int power = -22; power <= 22; ++power ) {
			std::string const plain = digits + "e" + std::to_string( power ) ;
			std::string const pointed = digits.substr( 0, 1 ) + "." + digits.substr( 1 )
				+ "e" + std::to_string( power + int( digits.size() ) - 1 ) ;
			for( std::string const& text: { plain, pointed } ) {
				double const expected = std::strtod( text.c_str(), 0 ) ;
				EXPECT_EQ( bits( su::strtod( slice( text ) ) ), bits( expected ) ) << text ;
			}
		}
	}
}

TEST( StrtodTest, SpecialValuesAreExactlyThreeLetters ) {
	for( std::string const text: { "nan", "NaN", "NAN", "nAn", "-nan", "+nan" } ) {
		double const value = su::strtod( slice( text ) ) ;
		EXPECT_TRUE( std::isnan( value ) ) << text ;
	}
	EXPECT_EQ( su::strtod( slice( "inf" ) ), std::numeric_limits< double >::infinity() ) ;
	EXPECT_EQ( su::strtod( slice( "+INF" ) ), std::numeric_limits< double >::infinity() ) ;
	EXPECT_EQ( su::strtod( slice( "-Inf" ) ), -std::numeric_limits< double >::infinity() ) ;
}

TEST( StrtodTest, RejectsAnythingThatIsNotOneWholeNumber ) {
	std::vector< std::string > const texts = {
		"", "-", "+", ".", "-.", "..", ".e5", "e5", "1e", "1e+", "1e-", "1E", "1e5x", "1ex", "1e 5", "1e5.0",
		" 1", "1 ", "\t1", "1\n", "1,5", "1.2.3", "1..", "--1", "+-1", "0x10", "1d5",
		"infinity", "-infinity", "nanx", "inf ", " nan", "in", "na", "nan1", "abc", "1f",
		std::string( "1\0", 2 )
	} ;
	for( std::string const& text: texts ) {
		EXPECT_THROW( su::strtod( slice( text ) ), StringConversionError ) << "\"" << text << "\"" ;
	}
}

TEST( StrtodTest, ReadsOnlyTheViewedCharacters ) {
	// Readers hand over fields of a line that are not zero-terminated.
	std::string const line = "0.25 1.5e3 nanx -inf7" ;
	std::vector< slice > const fields = slice( line ).split( " " ) ;
	ASSERT_EQ( fields.size(), 4u ) ;
	EXPECT_EQ( su::strtod( fields[0] ), 0.25 ) ;
	EXPECT_EQ( su::strtod( fields[1] ), 1500.0 ) ;
	EXPECT_EQ( su::strtod( fields[1].substr( 0, 3 ) ), 1.5 ) ;
	EXPECT_TRUE( std::isnan( su::strtod( fields[2].substr( 0, 3 ) ) ) ) ;
	EXPECT_EQ( su::strtod( fields[3].substr( 0, 4 ) ), -std::numeric_limits< double >::infinity() ) ;
	EXPECT_EQ( su::strtod( slice( line, 2, 3 ) ), 2.0 ) ;
	EXPECT_THROW( su::strtod( fields[2] ), StringConversionError ) ;
}

TEST( ToReprDoubleTest, ConvertsTheWholeText ) {
	EXPECT_EQ( su::to_repr< double >( "0.25" ), 0.25 ) ;
	EXPECT_EQ( su::to_repr< double >( "-1e3" ), -1000.0 ) ;
	EXPECT_TRUE( std::isnan( su::to_repr< double >( "NA" "N" ) ) ) ;
	EXPECT_THROW( su::to_repr< double >( "" ), StringConversionError ) ;
	EXPECT_THROW( su::to_repr< double >( "0.25 " ), StringConversionError ) ;
	EXPECT_THROW( su::to_repr< double >( "NA" ), StringConversionError ) ;
	EXPECT_THROW( su::to_repr< double >( std::string( "1\0" "5", 3 ) ), StringConversionError ) ;
	GlobalCommaLocale const comma ;
	EXPECT_EQ( su::to_repr< double >( "0.5" ), 0.5 ) ;
	EXPECT_THROW( su::to_repr< double >( "0,5" ), StringConversionError ) ;
}

// ---- to_string ----

TEST( ToStringTest, SixSignificantDigitsInTheShorterNotation ) {
	struct Case { double value ; std::string expected ; } ;
	std::vector< Case > const cases = {
		{ 0.1, "0.1" }, { 0.5, "0.5" }, { 1234567.0, "1.23457e+06" }, { 100000.0, "100000" },
		{ 1e-05, "1e-05" }, { 123456789.0, "1.23457e+08" }, { -2.5, "-2.5" }, { 0.0, "0" },
		{ 1.0 / 3.0, "0.333333" }, { std::numeric_limits< double >::quiet_NaN(), "nan" },
		{ std::numeric_limits< double >::infinity(), "inf" }, { -std::numeric_limits< double >::infinity(), "-inf" }
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( su::to_string( c.value ), c.expected ) ;
	}
}

TEST( ToStringTest, IntegersInPlainDecimal ) {
	EXPECT_EQ( su::to_string( -42 ), "-42" ) ;
	EXPECT_EQ( su::to_string( std::numeric_limits< long >::min() ), "-9223372036854775808" ) ;
	EXPECT_EQ( su::to_string( std::numeric_limits< unsigned long >::max() ), "18446744073709551615" ) ;
	EXPECT_EQ( su::to_string( std::string( "text" ) ), "text" ) ;
}

TEST( ToStringTest, IgnoresTheGlobalLocale ) {
	GlobalCommaLocale const comma ;
	EXPECT_EQ( su::to_string( 0.5 ), "0.5" ) ;
	EXPECT_EQ( su::to_string( 1234567L ), "1234567" ) ;
	EXPECT_EQ( su::to_string( 1234567.0 ), "1.23457e+06" ) ;
}

// How readers report a value that does not convert: the source, the line, the
// field and the text found, a long text cut short.
TEST( ConversionError, NamesSourceLineFieldAndText ) {
	using ruzerev::string_utils::value_conversion_error ;
	std::string const long_text( 50, '7' ) ;
	struct Case { std::string text ; std::string shown ; } const cases[] = {
		{ "x", "x" },
		{ "", "" },
		{ long_text, std::string( 40, '7' ) + "..." },
	} ;
	for( auto const& c: cases ) {
		ruzerev::string_utils::StringConversionError const error = value_conversion_error(
			"d.gen", 12, "field 7 (probability of AA for sample 1)", ruzerev::string_utils::slice( c.text ), "a number"
		) ;
		EXPECT_STREQ( error.what(), "StringConversionError" ) ;
		EXPECT_EQ(
			error.get_message(),
			"In source \"d.gen\" on line 12, field 7 (probability of AA for sample 1): found \"" + c.shown + "\" where a number was expected."
		) ;
	}
	EXPECT_EQ( ruzerev::string_utils::StringConversionError().get_message(), "" ) ;
}
