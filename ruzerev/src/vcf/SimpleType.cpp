/*
 * Turns the text of one value into a typed call on an EntrySetter. create() picks the type object
 * by name, and that object's parse() converts the text and passes the result on under the index it
 * was given. A StringConversionError from a number is turned into a BadArgumentError that quotes
 * the text.
 */
#include <cstddef>
#include <memory>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/vcf/SimpleType.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			// `expected` says what the value should have been.
			[[noreturn, gnu::cold, gnu::noinline]] void refuse_value( char const* function, string_utils::slice const& value, char const* expected ) {
				throw BadArgumentError(
					function,
					"value = \"" + std::string( value ) + "\"",
					string_utils::describe_failed_conversion( value, expected )
				) ;
			}
		}

		SimpleType::UniquePtr SimpleType::create( std::string const& type, std::string const& scale ) {
			if( scale != "identity" ) {
				throw BadArgumentError( "ruzerev::vcf::types::SimpleType::create()", "scale = \"" + scale + "\"", "" ) ;
			}
			if( type == "String" ) {
				return UniquePtr( new StringType() ) ;
			} else if( type == "Integer" ) {
				return UniquePtr( new IntegerType( eUnspecifiedValue ) ) ;
			} else if( type == "AlleleIndex" ) {
				return UniquePtr( new IntegerType( eAlleleIndex ) ) ;
			} else if( type == "Float" ) {
				return UniquePtr( new FloatType() ) ;
			} else if( type == "Probability" ) {
				return UniquePtr( new ProbabilityType() ) ;
			} else if( type == "Character" ) {
				return UniquePtr( new CharacterType() ) ;
			} else if( type == "Flag" ) {
				return UniquePtr( new FlagType() ) ;
			}
			// AlleleIndex and Probability are accepted above though the message leaves them out:
			// the entry types ask for them internally. "Genotype" is not known here, so a caller
			// has to deal with it beforehand.
			throw BadArgumentError(
				"ruzerev::vcf::types::SimpleType::create()", "spec = \"" + type + "\"",
				"Type must be Integer, Float, Character, String or Flag"
			) ;
		}

		SimpleType::~SimpleType() {}

		void StringType::parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const {
			// set_value takes a non-const reference, so the text has to be a named string; a
			// temporary would not bind.
			std::string text( value.begin(), value.end() ) ;
			setter.set_value( i, text ) ;
		}

		void IntegerType::parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const {
			try {
				// Integer fields are short: the copy stays in the string's own buffer.
				EntrySetter::Integer const number = string_utils::to_repr< long >( std::string( value.begin(), value.end() ) ) ;
				// This call stands inside the try, so a StringConversionError raised by the setter
				// is also reported as a failed conversion of this value.
				setter.set_value( i, number ) ;
			} catch( string_utils::StringConversionError const& ) {
				refuse_value( "ruzerev::vcf::IntegerType::parse()", value, "a whole number" ) ;
			}
		}

		void FloatType::parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const {
			try {
				setter.set_value( i, string_utils::strtod( value ) ) ;
			} catch( string_utils::StringConversionError const& ) {
				refuse_value( "ruzerev::vcf::FloatType::parse()", value, "a number" ) ;
			}
		}

		void CharacterType::parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const {
			// The size counts chars, so a letter encoded in several bytes is refused, as an empty
			// value is.
			if( value.size() != 1 ) {
				refuse_value( "ruzerev::vcf::CharacterType::parse()", value, "a single character" ) ;
			}
			std::string text( 1, value[0] ) ;
			setter.set_value( i, text ) ;
		}

		void FlagType::parse( std::size_t, string_utils::slice const& value, EntrySetter& ) const {
			throw BadArgumentError(
				"ruzerev::vcf::FlagType::parse()",
				"value = \"" + std::string( value ) + "\"",
				"a flag carries no value"
			) ;
		}
	}
}
