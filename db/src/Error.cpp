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

	void Error::add_advice( std::string const& advice ) {
		m_advice += ( m_advice.empty() ? "" : "\n" ) + advice ;
	}

	std::string Error::format_message() const {
		return describe_failure() + ( m_advice.empty() ? "" : "\n" + m_advice ) ;
	}

	std::string Error::describe_failure() const {
		// SQLite's own message ("table T has no column named x") says more
		// than the text of the bare result code ("SQL logic error").
		return m_operation + ": database \"" + m_spec + "\": SQLite error "
			+ std::to_string( m_error ) + " (" + ( m_detail.empty() ? get_error_text() : m_detail ) + ")" ;
	}

	std::string StatementPreparationError::describe_failure() const {
		return Error::describe_failure() + " preparing SQL \"" + m_sql + "\"" ;
	}

	std::string StatementStepError::describe_failure() const {
		return m_sql.empty() ? Error::describe_failure() : ( Error::describe_failure() + " running SQL \"" + m_sql + "\"" ) ;
	}

	std::string ValueBindError::describe_failure() const {
		return Error::describe_failure() + " binding parameter " + m_index ;
	}
}
