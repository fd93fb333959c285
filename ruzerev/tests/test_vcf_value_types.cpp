/*
 * Checks how the value types built by SimpleType::create() turn one text element into a value, and
 * what they raise when they can't. A type never returns its value: parse() hands it to an
 * EntrySetter, so the tests pass in setters that record what arrives or refuse it, then compare
 * the record or the error with a table row. Each table row builds its own type by name, except in
 * the last test, where one type per column parses every row. Expected and recorded values share
 * the Value variant, so integer, double, string and missing results can sit in one table.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/vcf/SimpleType.hpp"

using namespace ruzerev ;
using vcf::SimpleType ;

namespace {
	// The order matters: show() switches on these positions, and a Value written as {} in the
	// tables holds the first alternative, MissingValue.
	typedef std::variant< MissingValue, std::string, int64_t, double > Value ;

	struct Delivery {
		std::size_t i ;
		Value value ;
	} ;

	// Records every value it is given.
	struct RecordingEntrySetter: public vcf::EntrySetter {
		std::vector< Delivery > deliveries ;
		void set_value( std::size_t i, MissingValue const v ) override { deliveries.push_back( { i, v } ) ; }
		// The Delivery holds its own copy of the string, so the record doesn't depend on how long
		// the caller's string lives.
		void set_value( std::size_t i, std::string& v ) override { deliveries.push_back( { i, v } ) ; }
		void set_value( std::size_t i, Integer const v ) override { deliveries.push_back( { i, v } ) ; }
		void set_value( std::size_t i, double const v ) override { deliveries.push_back( { i, v } ) ; }
	} ;

	// Refuses every number as a failed conversion would.
	struct ConvertingEntrySetter: public vcf::EntrySetter {
		void set_value( std::size_t, MissingValue const ) override {}
		// Throws the conversion error from inside the setter, after the element's text has already
		// been accepted, so a test can tell whether parse() also covers errors raised there.
		void set_value( std::size_t, Integer const ) override { throw string_utils::StringConversionError() ; }
		void set_value( std::size_t, double const ) override { throw string_utils::StringConversionError() ; }
	} ;

	// Takes missing values only; numbers meet the protocol's default refusal.
	struct MissingOnlyEntrySetter: public vcf::EntrySetter {
		using vcf::EntrySetter::set_value ;
		// Declaring this overload alone would hide the base class's other set_value() overloads in
		// this struct; the using declaration keeps them visible.
		void set_value( std::size_t, MissingValue const ) override {}
	} ;

	// Stricter than == in two ways and looser in one: integer 42 differs from double 42.0, and 0.0
	// differs from -0.0, but two NaNs count as the same, which == would deny.
	bool same( Value const& a, Value const& b ) {
		// Must come first: the std::get calls below read b as the alternative that a holds, and
		// would throw if the two differed.
		if( a.index() != b.index() ) {
			return false ;
		}
		if( std::holds_alternative< double >( a ) ) {
			double const x = std::get< double >( a ), y = std::get< double >( b ) ;
			return ( std::isnan( x ) && std::isnan( y ) ) || ( x == y && std::signbit( x ) == std::signbit( y ) ) ;
		}
		return a == b ;
	}

	// Gives the alternative as well as the content, so a failure that differs only in type stays
	// readable: "integer 42" against "double 42.000000".
	std::string show( Value const& v ) {
		switch( v.index() ) {
			case 0: return "NA" ;
			case 1: return "string \"" + std::get< std::string >( v ) + "\"" ;
			case 2: return "integer " + std::to_string( std::get< int64_t >( v ) ) ;
			default: return "double " + std::to_string( std::get< double >( v ) ) ;
		}
	}

	double const inf = std::numeric_limits< double >::infinity() ;
	double const not_a_number = std::numeric_limits< double >::quiet_NaN() ;
}

TEST( VcfValueTypeTest, FactoryNamesKindsAndDisplayNames ) {
	struct Case {
		std::string name ;
		std::string display ;
		ValueType kind ;
	} ;
	// AlleleIndex is the one name whose display name differs: it shows as Integer, and only its
	// represented type tells the two apart.
	std::vector< Case > const cases = {
		{ "String", "String", eUnspecifiedValue },
		{ "Integer", "Integer", eUnspecifiedValue },
		{ "AlleleIndex", "Integer", eAlleleIndex },
		{ "Float", "Float", eUnspecifiedValue },
		{ "Probability", "Probability", eProbability },
		{ "Character", "Character", eUnspecifiedValue },
		{ "Flag", "Flag", eFlagValue }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		SimpleType::UniquePtr const type = SimpleType::create( c.name, "identity" ) ;
		// Stops the test on a null pointer, which the next two lines would otherwise dereference.
		ASSERT_TRUE( type.get() ) ;
		EXPECT_EQ( type->to_string(), c.display ) ;
		EXPECT_EQ( type->represented_type(), c.kind ) ;
	}
	// Probability is built on FloatType, which is why its errors carry FloatType's name in the
	// tables below. The temporary pointer lives to the end of the full expression, so the cast
	// result is tested while the object still exists.
	EXPECT_TRUE( dynamic_cast< vcf::FloatType const* >( SimpleType::create( "Probability", "identity" ).get() ) ) ;
}

TEST( VcfValueTypeTest, FactoryRefusesNamesOutsideTheList ) {
	// Matching is exact: a change of letter case, a space on either side, a trailing dot and an
	// empty name are each refused.
	for( std::string const name: { "integer", "Genotype", "FLOAT", " String", "String ", "", "AlleleIndex." } ) {
		SCOPED_TRACE( name ) ;
		try {
			SimpleType::create( name, "identity" ) ;
			ADD_FAILURE() << "no error" ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), "ruzerev::vcf::types::SimpleType::create()" ) ;
			EXPECT_EQ( e.get_arguments(), "spec = \"" + name + "\"" ) ;
			EXPECT_EQ( e.get_message(), "Type must be Integer, Float, Character, String or Flag" ) ;
		}
	}
	// The second argument is checked too, even when the type name is a valid one.
	EXPECT_THROW( SimpleType::create( "Float", "phred" ), BadArgumentError ) ;
}

// Each element gives exactly one value, or the named error and no value.
TEST( VcfValueTypeTest, ElementsGiveExactValuesOrTheTypesError ) {
	struct Case {
		std::string type ;
		std::string element ;
		Value expected ; // unused when the case fails
		std::string error_function ; // empty when the element is accepted
	} ;
	std::string const integer_error = "ruzerev::vcf::IntegerType::parse()" ;
	std::string const float_error = "ruzerev::vcf::FloatType::parse()" ;
	std::string const character_error = "ruzerev::vcf::CharacterType::parse()" ;
	// The accepted integer range is lopsided: 2147483647 is the last positive value taken, while
	// negatives run down to the int64_t minimum. Float takes 2147483648, and accepts INF but not
	// "infinity". Probability applies no 0 to 1 limit, so 1.5 and -0.1 pass. A lone "." is
	// ordinary text to Character and String and an error to the number types; none of them treats
	// it as missing.
	std::vector< Case > const cases = {
		{ "Integer", "42", int64_t( 42 ), "" },
		{ "Integer", "+42", int64_t( 42 ), "" },
		{ "Integer", "-7", int64_t( -7 ), "" },
		{ "Integer", "0", int64_t( 0 ), "" },
		{ "Integer", "007", int64_t( 7 ), "" },
		{ "Integer", "2147483647", int64_t( 2147483647 ), "" },
		{ "Integer", "-9223372036854775808", std::numeric_limits< int64_t >::min(), "" },
		{ "Integer", "2147483648", {}, integer_error },
		{ "Integer", "-9223372036854775809", {}, integer_error },
		{ "Integer", "4.0", {}, integer_error },
		{ "Integer", "0x10", {}, integer_error },
		{ "Integer", "1e3", {}, integer_error },
		{ "Integer", "NaN", {}, integer_error },
		{ "Integer", "", {}, integer_error },
		{ "Integer", " 1", {}, integer_error },
		{ "Integer", "1 ", {}, integer_error },
		{ "Integer", "+", {}, integer_error },
		{ "Integer", ".", {}, integer_error },
		{ "Integer", "AB", {}, integer_error },
		{ "AlleleIndex", "3", int64_t( 3 ), "" },
		{ "AlleleIndex", "-1", int64_t( -1 ), "" },
		{ "AlleleIndex", "2147483648", {}, integer_error },
		{ "Float", "42", 42.0, "" },
		{ "Float", "+42", 42.0, "" },
		{ "Float", "-7", -7.0, "" },
		{ "Float", "1e-3", 0.001, "" },
		{ "Float", "-.5", -0.5, "" },
		{ "Float", "2147483648", 2147483648.0, "" },
		{ "Float", "nan", not_a_number, "" },
		{ "Float", "NaN", not_a_number, "" },
		{ "Float", "INF", inf, "" },
		{ "Float", "-inf", -inf, "" },
		{ "Float", "0x10", {}, float_error },
		{ "Float", "abc", {}, float_error },
		{ "Float", "AB", {}, float_error },
		{ "Float", "", {}, float_error },
		{ "Float", ".", {}, float_error },
		{ "Float", "1.5 ", {}, float_error },
		{ "Float", "infinity", {}, float_error },
		{ "Probability", "1.5", 1.5, "" },
		{ "Probability", "-0.1", -0.1, "" },
		{ "Probability", "INF", inf, "" },
		{ "Probability", "0x10", {}, float_error },
		{ "Character", "A", std::string( "A" ), "" },
		{ "Character", ".", std::string( "." ), "" },
		{ "Character", "AB", {}, character_error },
		{ "Character", "", {}, character_error },
		{ "String", "AB", std::string( "AB" ), "" },
		{ "String", "", std::string( "" ), "" },
		{ "String", "a b", std::string( "a b" ), "" },
		{ "String", ".", std::string( "." ), "" },
		{ "String", "42", std::string( "42" ), "" },
		{ "Flag", "", {}, "ruzerev::vcf::FlagType::parse()" },
		{ "Flag", "1", {}, "ruzerev::vcf::FlagType::parse()" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.type + " \"" + c.element + "\"" ) ;
		SimpleType::UniquePtr const type = SimpleType::create( c.type, "identity" ) ;
		// The element is viewed inside a longer text: nothing may read past its end.
		std::string const text = "[" + c.element + "]9" ;
		// The bounds are start and one past the end: "42" gives the text "[42]9" and the slice 1
		// to 3. A read beyond the end would meet "]" and then a digit. An empty element gives the
		// empty slice 1 to 1.
		string_utils::slice const element( text, 1, 1 + c.element.size() ) ;
		RecordingEntrySetter setter ;
		if( c.error_function.empty() ) {
			// A nonzero index shows that parse() passes on the index it was given, not a fixed 0.
			type->parse( 7, element, setter ) ;
			// Guards the deliveries[0] reads below; on failure it leaves the whole test, so later
			// rows don't run.
			ASSERT_EQ( setter.deliveries.size(), 1u ) ;
			EXPECT_EQ( setter.deliveries[0].i, 7u ) ;
			EXPECT_TRUE( same( setter.deliveries[0].value, c.expected ) )
				<< show( setter.deliveries[0].value ) << " instead of " << show( c.expected ) ;
		} else {
			try {
				type->parse( 7, element, setter ) ;
				ADD_FAILURE() << "no error" ;
			} catch( BadArgumentError const& e ) {
				EXPECT_EQ( e.get_function(), c.error_function ) ;
				EXPECT_EQ( e.get_arguments(), "value = \"" + c.element + "\"" ) ;
				// Flag refuses whatever the element is, even an empty one, so its message is not
				// held to the found-and-expected wording.
				if( c.type != "Flag" ) {
					// The message says what was found and what was expected.
					std::string const expected = ( c.error_function == integer_error )
						? "a whole number"
						: ( c.error_function == float_error ) ? "a number" : "a single character" ;
					// For Integer and "4.0" this is: found "4.0" where a whole number was
					// expected.
					EXPECT_EQ( e.get_message(), "found \"" + c.element + "\" where " + expected + " was expected" ) ;
				}
			}
			// A setter that received a value before the throw would be left with a half-finished
			// result, so the record must still be empty.
			EXPECT_TRUE( setter.deliveries.empty() ) ;
		}
	}
}

TEST( VcfValueTypeTest, OnlyConversionErrorsOfTheSetterBecomeTheTypesError ) {
	struct Case {
		std::string type ;
		std::string element ;
		std::string function ;
	} ;
	// The elements are valid for their types, so an error here can come only from the setter.
	for( Case const& c: std::vector< Case >{
		{ "Integer", "5", "ruzerev::vcf::IntegerType::parse()" },
		{ "Float", "0.5", "ruzerev::vcf::FloatType::parse()" },
		{ "Probability", "0.5", "ruzerev::vcf::FloatType::parse()" }
	} ) {
		SCOPED_TRACE( c.type ) ;
		SimpleType::UniquePtr const type = SimpleType::create( c.type, "identity" ) ;
		ConvertingEntrySetter converting ;
		try {
			type->parse( 0, c.element, converting ) ;
			ADD_FAILURE() << "no error" ;
		} catch( BadArgumentError const& e ) {
			EXPECT_EQ( e.get_function(), c.function ) ;
			// The error quotes the original element text, although the failure arose after that
			// text had been parsed.
			EXPECT_EQ( e.get_arguments(), "value = \"" + c.element + "\"" ) ;
		}
		// Any other error of the setter passes through as it is.
		MissingOnlyEntrySetter missing_only ;
		EXPECT_THROW( type->parse( 0, c.element, missing_only ), OperationUnsupportedError ) ;
	}
	MissingOnlyEntrySetter missing_only ;
	// String and Character deliver text, which this setter also leaves to the base class, so the
	// same refusal must come through unchanged.
	EXPECT_THROW( SimpleType::create( "String", "identity" )->parse( 0, "x", missing_only ), OperationUnsupportedError ) ;
	EXPECT_THROW( SimpleType::create( "Character", "identity" )->parse( 0, "x", missing_only ), OperationUnsupportedError ) ;
}

// The same elements through every type with a text form: what each delivers
// ("E" for the type's error).
TEST( VcfValueTypeTest, CommonElementsThroughEveryType ) {
	struct Row {
		std::string element ;
		Value integer, floating, character, string ;
	} ;
	// Missing can double as the error mark because no row expects a missing value to be delivered,
	// not even for ".".
	Value const E = MissingValue() ; // stands for the error
	std::vector< Row > const rows = {
		{ "42", int64_t( 42 ), 42.0, E, std::string( "42" ) },
		{ "+42", int64_t( 42 ), 42.0, E, std::string( "+42" ) },
		{ "-7", int64_t( -7 ), -7.0, E, std::string( "-7" ) },
		{ "2147483648", E, 2147483648.0, E, std::string( "2147483648" ) },
		{ "0x10", E, E, E, std::string( "0x10" ) },
		{ "NaN", E, not_a_number, E, std::string( "NaN" ) },
		{ "INF", E, inf, E, std::string( "INF" ) },
		{ "AB", E, E, E, std::string( "AB" ) },
		{ "", E, E, E, std::string( "" ) },
		{ ".", E, E, std::string( "." ), std::string( "." ) },
		{ "7", int64_t( 7 ), 7.0, std::string( "7" ), std::string( "7" ) }
	} ;
	struct Column {
		std::string type ;
		std::string function ;
		// A pointer to member lets each column pick its own expected field from a row, so one loop
		// serves all four types.
		Value Row::* expected ;
	} ;
	// String has no error function because its column holds no E: it accepts every element in the
	// table.
	std::vector< Column > const columns = {
		{ "Integer", "ruzerev::vcf::IntegerType::parse()", &Row::integer },
		{ "Float", "ruzerev::vcf::FloatType::parse()", &Row::floating },
		{ "Character", "ruzerev::vcf::CharacterType::parse()", &Row::character },
		{ "String", "", &Row::string }
	} ;
	for( Column const& column: columns ) {
		SimpleType::UniquePtr const type = SimpleType::create( column.type, "identity" ) ;
		for( Row const& row: rows ) {
			SCOPED_TRACE( column.type + " \"" + row.element + "\"" ) ;
			// Member access binds tighter than .*, so this reads as row.*(column.expected); for
			// the Float column and "42" it yields 42.0.
			Value const& expected = row.*column.expected ;
			RecordingEntrySetter setter ;
			// The expected value alone chooses the branch: E demands the type's error and an empty
			// record, anything else exactly one delivery.
			if( std::holds_alternative< MissingValue >( expected ) ) {
				try {
					type->parse( 0, row.element, setter ) ;
					ADD_FAILURE() << "no error" ;
				} catch( BadArgumentError const& e ) {
					EXPECT_EQ( e.get_function(), column.function ) ;
					EXPECT_EQ( e.get_arguments(), "value = \"" + row.element + "\"" ) ;
				}
				EXPECT_TRUE( setter.deliveries.empty() ) ;
			} else {
				type->parse( 0, row.element, setter ) ;
				ASSERT_EQ( setter.deliveries.size(), 1u ) ;
				EXPECT_TRUE( same( setter.deliveries[0].value, expected ) ) << show( setter.deliveries[0].value ) ;
			}
		}
	}
}
