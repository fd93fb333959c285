/*
 * Wording and data carriers for option failures. The constructors only store what they are given,
 * so the thrower words the message beforehand.
 */
#include <string>
#include <vector>
#include "ruvuzezezo/OptionProcessorExceptions.hpp"

namespace ruvuzezezo {
	// For option -o and value x this gives: the value "x" of option -o. Callers append the reason,
	// such as " is not a number".
	std::string describe_option_value( std::string const& option, std::string const& value ) {
		return "the value \"" + value + "\" of option " + option ;
	}

	OptionProcessingException::OptionProcessingException(
		std::string const& option,
		std::vector< std::string > const& values,
		std::string const& message
	):
		m_option( option ),
		m_values( values ),
		m_message( message )
	{}

	// The excluding option comes first; swapped arguments would still compile.
	OptionProcessorMutuallyExclusiveOptionsSuppliedException::OptionProcessorMutuallyExclusiveOptionsSuppliedException(
		std::string const& excluding_option,
		std::string const& excluded_option
	):
		m_excluding_option( excluding_option ),
		m_excluded_option( excluded_option )
	{}

	OptionProcessorImpliedOptionNotSuppliedException::OptionProcessorImpliedOptionNotSuppliedException(
		std::string const& implying_option,
		std::string const& implied_option
	):
		m_implying_option( implying_option ),
		m_implied_option( implied_option )
	{}
}
