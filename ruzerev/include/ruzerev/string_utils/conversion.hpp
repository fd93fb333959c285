#ifndef RUZEREV_STRING_UTILS_CONVERSION_HPP
#define RUZEREV_STRING_UTILS_CONVERSION_HPP

#include <cstdint>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/slice.hpp"

// Conversions between text and numbers.  Every conversion uses the whole text
// or raises StringConversionError, which carries no message: the caller knows
// the file, line or option, and says where with the two functions at the end.

namespace ruzerev {
	namespace string_utils {
		namespace impl {
			template< typename T > struct dependent_false: std::false_type {} ;
		}

		// Text to value.  Only the explicit specialisations below (and those of
		// other types, declared beside those types) exist.
		template< typename T >
		T to_repr( std::string const& s ) {
			static_assert( impl::dependent_false< T >::value, "to_repr is not available for this type" ) ;
			return T() ;
		}

		// Optional sign and decimal digits, nothing else (no white space); the value
		// must be at most 2147483647 and, for int, at least -2147483648.
		template<> int to_repr< int >( std::string const& s ) ;
		// As for int, from the 64-bit minimum up to 2147483647.
		template<> long to_repr< long >( std::string const& s ) ;
		// strtod() over the whole text.
		template<> double to_repr< double >( std::string const& s ) ;
		// Leading white space is skipped; a minus sign, trailing characters of any
		// kind and values out of range fail.
		template<> unsigned int to_repr< unsigned int >( std::string const& s ) ;
		template<> unsigned long to_repr< unsigned long >( std::string const& s ) ;

		// As to_repr< int >, on a view of the text (nothing is copied).
		int to_int( slice const& s ) ;

		// Locale-free decimal parser over the whole view: optional sign, "nan" or
		// "inf" in any case, or digits with at most one point (18 significant digits
		// used) and an optional exponent.  Overflow gives infinity, underflow zero.
		// Does not copy or allocate.
		double strtod( slice const& s ) ;

		// Value to text with the type's stream output operator: classic locale,
		// six significant digits, shortest of fixed and exponent notation.
		template< typename T >
		std::string to_string( T const& value ) {
			std::ostringstream stream ;
			stream.imbue( std::locale::classic() ) ;
			stream << value ;
			return stream.str() ;
		}

		// A number as a message shows a value that is refused: the shortest
		// text that reads back as the same double, so that no digit that
		// explains the refusal rounds away (1.0000001 stays 1.0000001).
		std::string to_round_trip_string( double value ) ;

		// A text from an input file as a message shows it: between double
		// quotes, cut to its first `shown` characters followed by "..." when
		// longer, and with every control character written as an escape (\r,
		// \t, \n, \0 or \xHH; a backslash as \\), so that a carriage
		// return or other control character cannot garble the message.
		std::string quote_for_message( slice const& text, std::size_t shown = 40 ) ;

		// What to tell the user of a file whose lines end in a carriage return
		// and a line feed (Windows line ends), which the readers do not take:
		// that the file has them and how to convert them.
		std::string const& windows_line_ends_advice() ;

		// The readers' message for a line that ends in a carriage return:
		// "The line ends in a carriage return: " and that advice.
		std::string const& carriage_return_message() ;

		// "; " followed by that advice when `text` ends in a carriage return (as
		// the last field of a line of such a file does), else nothing: for
		// the end of a message that quotes a text from a file.
		std::string line_end_advice( slice const& text ) ;

		// What to say of a text that did not convert:
		//   found "<text>" where <expected> was expected
		// with the text as quote_for_message shows it. A text that ends in a
		// carriage return (a line of a file with Windows line ends) adds the
		// advice of windows_line_ends_advice.
		std::string describe_failed_conversion( slice const& text, std::string const& expected ) ;

		// The error for a value of an input file that did not convert, naming the
		// source, the line (1-based, as physically counted), the field and the
		// text found:
		//   In source "<source>" on line <line>, <field>: found "<text>" where <expected> was expected.
		StringConversionError value_conversion_error(
			std::string const& source,
			uint64_t line,
			std::string const& field,
			slice const& text,
			std::string const& expected
		) ;
	}
}

#endif
