#include <string>
#include <sqlite3.h>
#include "ruzerev/check.hpp"
#include "db/Error.hpp"

namespace db {
	Error::Error( std::string const& operation, std::string const& spec, int error, std::string const& detail ):
		m_operation( operation ),
		m_spec( spec ),
		m_error( error ),
		m_detail( detail )
	{
		// An error object is only ever made for a failed SQLite call.
		RUZ_CHECK( error != 0 ) ;
	}

	std::string Error::get_error_text() const {
		char const* text = sqlite3_errstr( m_error ) ;
		return text ? std::string( text ) : std::string() ;
	}

	std::string Error::format_message() const {
		// SQLite's own message ("table T has no column named x") says more
		// than the text of the bare result code ("SQL logic error").
		return m_operation + ": database \"" + m_spec + "\": SQLite error "
			+ std::to_string( m_error ) + " (" + ( m_detail.empty() ? get_error_text() : m_detail ) + ")" ;
	}

	std::string StatementPreparationError::format_message() const {
		return Error::format_message() + " preparing SQL \"" + m_sql + "\"" ;
	}

	std::string StatementStepError::format_message() const {
		return m_sql.empty() ? Error::format_message() : ( Error::format_message() + " running SQL \"" + m_sql + "\"" ) ;
	}

	std::string ValueBindError::format_message() const {
		return Error::format_message() + " binding parameter " + m_index ;
	}
}
