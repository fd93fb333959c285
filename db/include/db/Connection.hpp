#ifndef DB_CONNECTION_HPP
#define DB_CONNECTION_HPP

#include <cstdint>
#include <memory>
#include <string>
#include "db/SQLStatement.hpp"
#include "db/Transaction.hpp"

namespace db {
	// A connection to one database. Statements and transactions made on it
	// must be destroyed before it.
	struct Connection {
	public:
		typedef std::unique_ptr< Connection > UniquePtr ;
		typedef std::int64_t RowId ;

		// An SQLite connection on the file, which is created when missing.
		// The name is a file name, never a URI; "" and ":memory:" are refused.
		static UniquePtr create( std::string const& filename ) ;

		virtual ~Connection() {}

		// A newly prepared statement; only the first statement of the text is compiled.
		virtual SQLStatement::UniquePtr get_statement( std::string const& SQL ) = 0 ;
		// Prepares the SQL, steps it once and destroys it.
		virtual void run_statement( std::string const& SQL ) ;
		virtual std::string get_spec() const = 0 ;
		virtual RowId get_last_insert_row_id() const = 0 ;
		// Begins a transaction, retrying while the database is locked by
		// another connection; gives up after limit x 100 attempts and then
		// returns an empty pointer (at once when the limit is 0).
		// A transaction's commit waits in the same way for the readers of
		// the database, whose locks keep a commit from finishing; a wait that
		// goes on is announced on the standard error stream.
		virtual Transaction::UniquePtr open_transaction( double limit ) = 0 ;
		// The most columns a table (or a view, or a query's result) may have.
		virtual int get_column_limit() const = 0 ;
	} ;
}

#endif
