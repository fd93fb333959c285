#ifndef DB_SQLITE3CONNECTION_HPP
#define DB_SQLITE3CONNECTION_HPP

#include <chrono>
#include <functional>
#include <string>
#include "db/Connection.hpp"
#include "db/SQLStatement.hpp"
#include "db/Transaction.hpp"

struct sqlite3 ;
struct sqlite3_stmt ;

namespace db {
	// A connection to an SQLite database file. While another connection holds
	// the database lock, each statement waits through a busy callback that
	// sleeps 1, 2, ..., 101 milliseconds (5151 in all) before the step fails
	// with SQLite's busy code.
	struct SQLite3Connection: public Connection {
	public:
		// Sleeps for the given time; replaceable so that the lock waits can be
		// observed without waiting.
		typedef std::function< void( std::chrono::milliseconds ) > SleepFunction ;

		struct Transaction: public db::Transaction {
		public:
			// Runs "BEGIN IMMEDIATE TRANSACTION"; raises db::StatementStepError
			// when the write lock is not obtained. Its commit waits for the
			// readers of the database as long as open_transaction( limit )
			// waits for the lock.
			Transaction( SQLite3Connection& connection, double limit ) ;
			~Transaction() override ;
			void commit() override ;
		private:
			enum State { e_Open, e_Committed, e_CommitFailed } ;
			SQLite3Connection& m_connection ;
			double const m_limit ;
			State m_state ;

			Transaction( Transaction const& ) = delete ;
			Transaction& operator=( Transaction const& ) = delete ;
		} ;

	public:
		// Opens the file read-write, creating it when missing if
		// `create_if_missing` is set; raises db::ConnectionError on failure.
		// The name is always that of a file on disk: never read as a URI, and
		// the empty name and ":memory:" (which SQLite would take for a
		// temporary or in-memory database) are refused with
		// db::ConnectionError.
		// An empty `sleep` means std::this_thread::sleep_for.
		SQLite3Connection( std::string const& filename, bool create_if_missing, SleepFunction sleep = SleepFunction() ) ;
		~SQLite3Connection() override ;

		// Whether SQLite compiles the statement against an empty database of
		// its own (held in memory and discarded): a check of syntax and names
		// that needs no database file. Raises db::ConnectionError when the
		// scratch database cannot be made.
		static bool compiles_on_empty_database( std::string const& SQL ) ;

		SQLStatement::UniquePtr get_statement( std::string const& SQL ) override ;
		std::string get_spec() const override { return m_filename ; }
		RowId get_last_insert_row_id() const override ;
		db::Transaction::UniquePtr open_transaction( double limit ) override ;
		int get_column_limit() const override ;

	private:
		friend struct SQLite3Statement ;

		std::string const m_filename ;
		sqlite3* m_db_connection ;
		bool m_managed ;
		SleepFunction m_sleep ;

		// Raises db::StatementPreparationError when the SQL does not compile.
		sqlite3_stmt* prepare_sql( std::string const& SQL ) const ;
		// True for a row, false when done; raises db::StatementStepError otherwise.
		bool step_statement( sqlite3_stmt* statement ) ;
		void open_db_connection( std::string const& filename, bool create_if_missing ) ;
		void close_db_connection_if_necessary() ;
		void sleep( std::chrono::milliseconds duration ) const ;
		bool in_transaction() const ;
		// Runs "COMMIT", retrying while readers keep the database locked, up
		// to limit x 100 attempts as open_transaction() does.
		void commit_waiting( double limit ) ;
		static int busy_handler( void* context, int number_of_calls ) ;

		SQLite3Connection( SQLite3Connection const& ) = delete ;
		SQLite3Connection& operator=( SQLite3Connection const& ) = delete ;
	} ;
}

#endif
