#ifndef RUZEREV_VCF_SIMPLE_TYPE_HPP
#define RUZEREV_VCF_SIMPLE_TYPE_HPP

#include <cstddef>
#include <memory>
#include <string>
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace ruzerev {
	namespace vcf {
		// Turns one element of a VCF field (a piece of text holding no comma) into
		// one typed value. Missing values, lists and counts are the business of the
		// entry types built on top (VCFEntryType.hpp): "." never reaches a value type.
		//
		// A value that does not convert raises BadArgumentError naming the member's
		// parse() and `value = "<element>"`; the setter then has received nothing.
		struct SimpleType {
			typedef std::unique_ptr< SimpleType > UniquePtr ;

			// The value type for a metadata type name: "String", "Integer", "Float",
			// "Character", "Flag", or this system's "AlleleIndex" (an Integer whose
			// values are allele indices) and "Probability" (a Float of probabilities).
			// Names are matched exactly. The only scale is "identity".
			static UniquePtr create( std::string const& type, std::string const& scale ) ;

			SimpleType() {}
			SimpleType( SimpleType const& ) = delete ;
			SimpleType& operator=( SimpleType const& ) = delete ;
			virtual ~SimpleType() ;

			// Delivers the element's value to the setter as entry i.
			virtual void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const = 0 ;
			// The type's display name.
			virtual std::string to_string() const = 0 ;
			// The kind of value delivered, which entry types announce to the setter.
			virtual ValueType represented_type() const = 0 ;
		} ;

		// Any text, the empty text included, delivered as a string.
		struct StringType: public SimpleType {
			void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const override ;
			std::string to_string() const override { return "String" ; }
			ValueType represented_type() const override { return eUnspecifiedValue ; }
		} ;

		// A base-10 integer with an optional sign, at most 2147483647, delivered as
		// an Integer.
		struct IntegerType: public SimpleType {
			explicit IntegerType( ValueType value_type ): m_value_type( value_type ) {}
			void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const override ;
			std::string to_string() const override { return "Integer" ; }
			ValueType represented_type() const override { return m_value_type ; }
		private:
			ValueType const m_value_type ;
		} ;

		// A decimal number ("nan" and "inf" in any case included), delivered as a
		// double without any range test.
		struct FloatType: public SimpleType {
			void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const override ;
			std::string to_string() const override { return "Float" ; }
			ValueType represented_type() const override { return eUnspecifiedValue ; }
		} ;

		struct ProbabilityType: public FloatType {
			std::string to_string() const override { return "Probability" ; }
			ValueType represented_type() const override { return eProbability ; }
		} ;

		// Exactly one character, delivered as a one-character string.
		struct CharacterType: public SimpleType {
			void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const override ;
			std::string to_string() const override { return "Character" ; }
			ValueType represented_type() const override { return eUnspecifiedValue ; }
		} ;

		// A flag is present or absent and has no value text: every element is refused.
		struct FlagType: public SimpleType {
			void parse( std::size_t i, string_utils::slice const& value, EntrySetter& setter ) const override ;
			std::string to_string() const override { return "Flag" ; }
			ValueType represented_type() const override { return eFlagValue ; }
		} ;
	}
}

#endif
