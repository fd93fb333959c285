/*
 * Builds the texts of the input errors. Constructors only store the parts, such as source, message
 * and position, and format_message() joins them when a text is wanted, so a handler can also use
 * the parts separately. Derived errors pass the common parts down to their base and either replace
 * its wording or extend it. Lines, columns and samples are held counting from 0 and printed
 * counting from 1.
 */
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	InputError::InputError( std::string const& source, std::string const& message ):
		m_source( source ),
		m_message( message )
	{}

	// An empty message leaves out the colon as well, so the sentence still ends properly with its
	// full stop.
	std::string InputError::format_message() const {
		std::string result = "An input error occured in source \"" + m_source + "\"" ;
		if( !m_message.empty() ) {
			result += ": " + m_message ;
		}
		return result + "." ;
	}

	// The base needs a source, so one is made up from the function name. A handler that asks for
	// the source of an error raised in f() gets "arguments to f()".
	BadArgumentError::BadArgumentError( std::string const& function, std::string const& arguments, std::string const& message ):
		InputError( "arguments to " + function, message ),
		m_function( function ),
		m_arguments( arguments )
	{}

	// Uses the function and arguments directly instead of the made-up source, and adds no full
	// stop at the end.
	std::string BadArgumentError::format_message() const {
		std::string result = "In argument(s) " + m_arguments + " to function " + m_function ;
		if( !get_message().empty() ) {
			result += ": " + get_message() ;
		}
		return result ;
	}

	// Carries two wordings: the message goes to the base for format_message(), while the cause is
	// kept for describe(), which leaves out the function and its arguments.
	GenotypeValueError::GenotypeValueError(
		std::string const& function, std::string const& arguments, std::string const& message,
		std::size_t sample, std::string const& cause
	):
		BadArgumentError( function, arguments, message ),
		m_sample( sample ),
		m_cause( cause )
	{}

	// The caller supplies the variant and the sample's name, which the error does not hold. With
	// sample index 4 the text reads "sample 5" after the variant, followed by the quoted name in
	// brackets if there is one.
	std::string GenotypeValueError::describe( std::string const& variant, std::string const& sample_name ) const {
		std::string result = variant ;
		// The value no_sample marks an error not tied to one sample; the name is then ignored too.
		if( m_sample != no_sample ) {
			result += ", sample " + std::to_string( m_sample + 1 ) ;
			if( !sample_name.empty() ) {
				result += " (" + string_utils::quote_for_message( sample_name ) + ")" ;
			}
		}
		return result + ": " + m_cause ;
	}

	KeyNotFoundError::KeyNotFoundError( std::string const& source, std::string const& key ):
		InputError( source ),
		m_key( key )
	{}

	// Line and column count from 0, and a negative column means that the column is not known.
	MalformedInputError::MalformedInputError( std::string const& source, int line, int column ):
		InputError( source ),
		m_line( line ),
		m_column( column )
	{}

	MalformedInputError::MalformedInputError( std::string const& source, std::string const& message, int line, int column ):
		InputError( source, message ),
		m_line( line ),
		m_column( column )
	{}

	// The full message is the record, a colon and the advice. The record is also kept alone, so
	// that a handler can name it without the advice.
	MultiallelicRecordError::MultiallelicRecordError(
		std::string const& source, std::string const& record, std::string const& advice, int line, int column
	):
		MalformedInputError( source, record + ": " + advice, line, column ),
		m_record( record )
	{}

	std::string MalformedInputError::format_message() const {
		std::string result = "Source \"" + get_source() + "\" is malformed on line " + std::to_string( static_cast< long >( m_line ) + 1 ) ;
		// Column 0 is a real column and prints as column 1; only a negative one is left out, such
		// as the -1 that count_lines_left_in_stream() passes.
		if( m_column >= 0 ) {
			result += ", column " + std::to_string( static_cast< long >( m_column ) + 1 ) ;
		}
		if( !get_message().empty() ) {
			result += ": " + get_message() ;
		}
		return result + "." ;
	}

	DuplicateIndividualError::DuplicateIndividualError(
		std::string const& source, std::string const& individual, std::string const& message,
		int line, int column
	):
		MalformedInputError( source, message, line, column ),
		m_individual( individual )
	{}

	// Names the individual in place of the position: the line and column stay in the base and do
	// not appear in this text.
	std::string DuplicateIndividualError::format_message() const {
		std::string result = "Source \"" + get_source() + "\" has a duplicate entry for individual \"" + m_individual + "\"" ;
		if( !get_message().empty() ) {
			result += ": " + get_message() ;
		}
		return result + "." ;
	}

	UnexpectedMissingValueError::UnexpectedMissingValueError( std::string const& source, int line, int column ):
		MalformedInputError( source, line, column )
	{}

	FileHasTwoTrailingNewlinesError::FileHasTwoTrailingNewlinesError( std::string const& source, int line, int column ):
		MalformedInputError( source, line, column )
	{}

	// Calls the base version by name to keep its text with the position, then adds the explanation
	// on a new line after the full stop.
	std::string FileHasTwoTrailingNewlinesError::format_message() const {
		return MalformedInputError::format_message()
			+ "\nThe file has two consecutive newlines.  Note that popular editors add an extra newline to the end of the file (which you can't see)." ;
	}

	FormatUnsupportedError::FormatUnsupportedError( std::string const& source, std::string const& format, std::string const& message ):
		InputError( source, message ),
		m_format( format )
	{}

	// The format is held apart from the message, so the text names it even when the message is
	// empty.
	std::string FormatUnsupportedError::format_message() const {
		std::string result = "Source \"" + get_source() + "\" is in format \"" + m_format + "\", which is unsupported" ;
		if( !get_message().empty() ) {
			result += ": " + get_message() ;
		}
		return result + "." ;
	}

	ResourceNotOpenedError::ResourceNotOpenedError( std::string const& source, std::string const& message ):
		InputError( source, message )
	{}

	// Has no optional message part, so the text consists of the key and the source alone.
	std::string DuplicateKeyError::format_message() const {
		return "Key \"" + m_key + "\" is duplicated in source \"" + m_source + "\"." ;
	}
}
