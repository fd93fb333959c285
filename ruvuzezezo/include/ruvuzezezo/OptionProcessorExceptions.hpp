/*
 * Carries the reason a command line was refused, or a request that ends parsing, from
 * OptionProcessor up to its caller. Faults of an option or its values share a base holding the
 * option, the values and a message, while the two rule violations hold a pair of option names.
 * Those two and the help and spec requests derive straight from std::exception, so a handler for
 * the base does not catch them.
 */
#ifndef RUVUZEZEZO_OPTION_PROCESSOR_EXCEPTIONS_HPP
#define RUVUZEZEZO_OPTION_PROCESSOR_EXCEPTIONS_HPP

#include <exception>
#include <string>
#include <vector>

// The exceptions raised while processing the command line. Each `what()` is a
// fixed label; the data needed for the user's message are fields.

namespace ruvuzezezo {
	// The start of a message about one value of an option, naming both:
	// the value "abc" of option -chunk
	std::string describe_option_value( std::string const& option, std::string const& value ) ;

	// Also thrown as itself, when a required option is missing. Handlers for the derived types
	// must come before one for this base, and what() gives them all the same label.
	struct OptionProcessingException: public std::exception {
		OptionProcessingException(
			std::string const& option,
			std::vector< std::string > const& values,
			std::string const& message
		) ;
		~OptionProcessingException() throw() override {}
		char const* what() const throw() override { return "OptionProcessingException" ; }
		std::string const& get_option() const { return m_option ; }
		std::vector< std::string > const& get_values() const { return m_values ; }
		std::string const& get_message() const { return m_message ; }
	private:
		// Empty when the fault is unrecognised words, which belong to no declared option.
		std::string m_option ;
		std::vector< std::string > m_values ;
		std::string m_message ;
	} ;

	struct OptionParseException: public OptionProcessingException {
		using OptionProcessingException::OptionProcessingException ;
	} ;

	struct OptionValueInvalidException: public OptionProcessingException {
		using OptionProcessingException::OptionProcessingException ;
	} ;

	struct OptionProcessorHelpRequestedException: public std::exception {
		char const* what() const throw() override { return "OptionProcessorHelpRequestedException" ; }
	} ;

	struct OptionProcessorSpecRequestedException: public std::exception {
		char const* what() const throw() override { return "OptionProcessorSpecRequestedException" ; }
	} ;

	// The roles follow the declared rule, not the order typed: if -a excludes -b, "-b -a" still
	// reports -a as the excluding option.
	struct OptionProcessorMutuallyExclusiveOptionsSuppliedException: public std::exception {
		OptionProcessorMutuallyExclusiveOptionsSuppliedException(
			std::string const& excluding_option,
			std::string const& excluded_option
		) ;
		~OptionProcessorMutuallyExclusiveOptionsSuppliedException() throw() override {}
		char const* what() const throw() override { return "OptionProcessorMutuallyExclusiveOptionsSuppliedException" ; }
		std::string const& get_excluding_option() const { return m_excluding_option ; }
		std::string const& get_excluded_option() const { return m_excluded_option ; }
	private:
		std::string m_excluding_option ;
		std::string m_excluded_option ;
	} ;

	struct OptionProcessorImpliedOptionNotSuppliedException: public std::exception {
		OptionProcessorImpliedOptionNotSuppliedException(
			std::string const& implying_option,
			std::string const& implied_option
		) ;
		~OptionProcessorImpliedOptionNotSuppliedException() throw() override {}
		char const* what() const throw() override { return "OptionProcessorImpliedOptionNotSuppliedException" ; }
		std::string const& get_implying_option() const { return m_implying_option ; }
		std::string const& get_implied_option() const { return m_implied_option ; }
	private:
		std::string m_implying_option ;
		// The option found missing; having a default value does not count as being supplied.
		std::string m_implied_option ;
	} ;
}

#endif
