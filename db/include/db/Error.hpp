#ifndef DB_ERROR_HPP
#define DB_ERROR_HPP

#include <exception>
#include <string>

// The error family of the database layer. Each error carries the operation
// that failed, the spec of the connection it failed on, SQLite's result code
// and, where there is one, SQLite's own account of the failure (the
// connection's error message, which names the table or column concerned);
// `what()` is the class name only and `format_message()` builds the
// explanation from the fields, followed, on lines of their own, by the
// advice a caller that knows the cause added.

namespace db {
	struct Error: public std::exception {
		Error( std::string const& operation, std::string const& spec, int error, std::string const& detail = "" ) ;
		~Error() throw() override {}
		char const* what() const throw() override { return "db::Error" ; }
		// What failed, then the advice (if any) on a line of its own.
		std::string format_message() const ;

		std::string const& get_operation() const { return m_operation ; }
		std::string const& get_spec() const { return m_spec ; }
		// SQLite's result code (never 0).
		int get_error() const { return m_error ; }
		// SQLite's English text for the result code.
		std::string get_error_text() const ;
		// What went wrong in words: SQLite's message for this failure, or the
		// reason this layer refused; empty when there is nothing beyond the
		// result code's text.
		std::string const& get_detail() const { return m_detail ; }
		// The cause in the user's terms and what to do, as whole sentences;
		// each call adds a line.
		void add_advice( std::string const& advice ) ;
		std::string const& get_advice() const { return m_advice ; }
	protected:
		// The failure itself, without the advice.
		virtual std::string describe_failure() const ;
	private:
		std::string m_operation ;
		std::string m_spec ;
		int m_error ;
		std::string m_detail ;
		std::string m_advice ;
	} ;

	struct ConnectionError: public Error {
		ConnectionError( std::string const& operation, std::string const& spec, int error, std::string const& detail = "" ):
			Error( operation, spec, error, detail )
		{}
		~ConnectionError() throw() override {}
		char const* what() const throw() override { return "db::ConnectionError" ; }
	} ;

	struct StatementPreparationError: public Error {
		StatementPreparationError( std::string const& operation, std::string const& spec, int error, std::string const& sql, std::string const& detail = "" ):
			Error( operation, spec, error, detail ),
			m_sql( sql )
		{}
		~StatementPreparationError() throw() override {}
		char const* what() const throw() override { return "db::StatementPreparationError" ; }
	protected:
		std::string describe_failure() const override ;
	public:
		std::string const& get_sql() const { return m_sql ; }
	private:
		std::string m_sql ;
	} ;

	struct StatementStepError: public Error {
		// `sql` is the statement that failed; empty when not known.
		StatementStepError( std::string const& operation, std::string const& spec, int error, std::string const& sql = "", std::string const& detail = "" ):
			Error( operation, spec, error, detail ),
			m_sql( sql )
		{}
		~StatementStepError() throw() override {}
		char const* what() const throw() override { return "db::StatementStepError" ; }
	protected:
		std::string describe_failure() const override ;
	public:
		std::string const& get_sql() const { return m_sql ; }
	private:
		std::string m_sql ;
	} ;

	struct ValueBindError: public Error {
		ValueBindError( std::string const& operation, std::string const& spec, int error, std::string const& index, std::string const& detail = "" ):
			Error( operation, spec, error, detail ),
			m_index( index )
		{}
		~ValueBindError() throw() override {}
		char const* what() const throw() override { return "db::ValueBindError" ; }
	protected:
		std::string describe_failure() const override ;
	public:
		// The 1-based parameter index, as decimal text.
		std::string const& get_index() const { return m_index ; }
	private:
		std::string m_index ;
	} ;
}

#endif
