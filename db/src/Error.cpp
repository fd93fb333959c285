#include <string>
#include <sqlite3.h>
#include "ruzerev/check.hpp"
#include "db/Error.hpp"

namespace db {
	Error::Error( std::string const& operation, std::string const& spec, int error ):
		m_operation( operation ),
		m_spec( spec ),
		m_error( error )
	{
		// An error object is only ever made for a failed SQLite call.
		RUZ_CHECK( error != 0 ) ;
	}

	std::string Error::get_error_text() const {
		char const* text = sqlite3_errstr( m_error ) ;
		return text ? std::string( text ) : std::string() ;
	}

	std::string Error::format_message() const {
		return m_operation + ": database \"" + m_spec + "\": SQLite error "
			+ std::to_string( m_error ) + " (" + get_error_text() + ")" ;
	}

	std::string StatementPreparationError::format_message() const {
		return Error::format_message() + " preparing SQL \"" + m_sql + "\"" ;
	}

	std::string ValueBindError::format_message() const {
		return Error::format_message() + " binding parameter " + m_index ;
	}
}
