#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <sqlite3.h>
#include "ruzerev/check.hpp"
#include "db/Error.hpp"
#include "db/SQLite3Connection.hpp"
#include "db/SQLite3Statement.hpp"

namespace db {
	namespace {
		// The busy callback gives up once it has been called this many times
		// plus one for the same lock wait.
		int const max_busy_calls = 100 ;
		std::chrono::milliseconds const transaction_retry_pause( 10 ) ;

		bool is_busy( int error ) {
			return ( error & 0xFF ) == SQLITE_BUSY ;
		}

		// SQLite's message for the connection's last failure.
		std::string last_message( sqlite3* db ) {
			char const* message = db ? sqlite3_errmsg( db ) : nullptr ;
			return message ? std::string( message ) : std::string() ;
		}

		// Why a name is not one of a database file, or empty when it is. The
		// results must reach a file: SQLite takes the empty name for a
		// temporary database deleted on closing and ":memory:" for one held in
		// memory only, and either would end a run with nothing written.
		std::string why_not_a_file_name( std::string const& filename ) {
			if( filename.empty() ) {
				return "the name is empty; SQLite would write to a temporary database that is deleted at the end of the run" ;
			}
			if( filename == ":memory:" ) {
				return "\":memory:\" is not a file; SQLite would keep the database in memory and lose it at the end of the run" ;
			}
			return "" ;
		}

		// The name to hand to SQLite so that it means the file of that name.
		// Built with URI file names on, SQLite reads a name beginning "file:"
		// as a URI whose parameters can redirect it (to memory, to another
		// file, read-only); "./" before it makes the same relative path
		// without that prefix.
		std::string literal_file_name( std::string const& filename ) {
			return ( filename.compare( 0, 5, "file:" ) == 0 ) ? ( "./" + filename ) : filename ;
		}

		std::string folder_of( std::string const& filename ) {
			std::string::size_type const slash = filename.rfind( '/' ) ;
			if( slash == std::string::npos ) {
				return "." ;
			}
			return ( slash == 0 ) ? "/" : filename.substr( 0, slash ) ;
		}

		// The cause, in a user's terms, of the failures whose SQLite message
		// hides it, with what to do; empty for any other failure.
		std::string advice_for( sqlite3* db, std::string const& filename ) {
			int const extended = db ? sqlite3_extended_errcode( db ) : SQLITE_OK ;
			if( extended == SQLITE_READONLY_DIRECTORY ) {
				return "The folder \"" + folder_of( filename ) + "\" must be writable: while SQLite writes to \"" + filename
					+ "\" it keeps a journal, \"" + filename + "-journal\", in the same folder, and it cannot create one there. "
					"Make the folder writable, or use a database in a folder that is." ;
			}
			if( ( extended & 0xFF ) == SQLITE_NOTADB ) {
				return "\"" + filename + "\" is not an SQLite database (nor one that SQLite can read), so nothing can be stored in it; it is left as it is. "
					"Name a database written by this program, or a file that does not exist yet." ;
			}
			return "" ;
		}

		// Says once, when a wait for the lock begins, what the run waits for.
		void announce_wait( std::string const& filename, char const* for_what ) {
			std::cerr << "Waiting " << for_what << " the database \"" << filename << "\": another connection holds its lock "
				"(a run writing to it, or a reader such as a query in sqlite3). The run goes on as soon as it is released.\n" ;
		}
	}

	SQLite3Connection::SQLite3Connection( std::string const& filename, bool create_if_missing, SleepFunction sleep ):
		m_filename( filename ),
		m_db_connection( nullptr ),
		m_managed( true ),
		m_sleep( sleep )
	{
		open_db_connection( filename, create_if_missing ) ;
	}

	SQLite3Connection::~SQLite3Connection() {
		close_db_connection_if_necessary() ;
	}

	void SQLite3Connection::open_db_connection( std::string const& filename, bool create_if_missing ) {
		std::string const refusal = why_not_a_file_name( filename ) ;
		if( !refusal.empty() ) {
			throw ConnectionError( "SQLite3Connection::open_db_connection()", m_filename, SQLITE_CANTOPEN, refusal ) ;
		}
		// Without SQLITE_OPEN_URI; literal_file_name() covers a build that
		// reads URIs whatever the flags say.
		int const flags = create_if_missing
			? ( SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE )
			: SQLITE_OPEN_READWRITE ;
		int const code = sqlite3_open_v2( literal_file_name( filename ).c_str(), &m_db_connection, flags, nullptr ) ;
		if( code != SQLITE_OK ) {
			std::string detail = last_message( m_db_connection ) ;
			// The operating system's reason, which SQLite's message leaves out.
			int const system_error = m_db_connection ? sqlite3_system_errno( m_db_connection ) : 0 ;
			if( system_error != 0 ) {
				detail += std::string( detail.empty() ? "" : ": " ) + std::strerror( system_error ) ;
			}
			// SQLite hands out a handle even when opening fails; it must still be closed.
			sqlite3_close( m_db_connection ) ;
			m_db_connection = nullptr ;
			throw ConnectionError( "SQLite3Connection::open_db_connection()", m_filename, code, detail ) ;
		}
		// The callback needs the connection to reach its sleep function.
		sqlite3_busy_handler( m_db_connection, &SQLite3Connection::busy_handler, this ) ;
	}

	void SQLite3Connection::close_db_connection_if_necessary() {
		if( m_managed && m_db_connection ) {
			// Statements still open would keep the handle from closing.
			sqlite3_stmt* statement ;
			while( ( statement = sqlite3_next_stmt( m_db_connection, nullptr ) ) != nullptr ) {
				sqlite3_finalize( statement ) ;
			}
			sqlite3_close( m_db_connection ) ;
			m_db_connection = nullptr ;
		}
	}

	int SQLite3Connection::busy_handler( void* context, int number_of_calls ) {
		if( number_of_calls > max_busy_calls ) {
			return 0 ;
		}
		// Nothing may propagate through SQLite's C frames.
		try {
			static_cast< SQLite3Connection const* >( context )->sleep( std::chrono::milliseconds( number_of_calls + 1 ) ) ;
		} catch( ... ) {
			return 0 ;
		}
		return 1 ;
	}

	void SQLite3Connection::sleep( std::chrono::milliseconds duration ) const {
		if( m_sleep ) {
			m_sleep( duration ) ;
		} else {
			std::this_thread::sleep_for( duration ) ;
		}
	}

	bool SQLite3Connection::in_transaction() const {
		return sqlite3_get_autocommit( m_db_connection ) == 0 ;
	}

	bool SQLite3Connection::compiles_on_empty_database( std::string const& SQL ) {
		sqlite3* scratch = nullptr ;
		int const code = sqlite3_open_v2( ":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr ) ;
		if( code != SQLITE_OK ) {
			std::string const detail = last_message( scratch ) ;
			sqlite3_close( scratch ) ;
			throw ConnectionError( "SQLite3Connection::compiles_on_empty_database()", ":memory:", code, detail ) ;
		}
		sqlite3_stmt* statement = nullptr ;
		bool const compiles = sqlite3_prepare_v2( scratch, SQL.c_str(), -1, &statement, nullptr ) == SQLITE_OK && statement != nullptr ;
		sqlite3_finalize( statement ) ;
		sqlite3_close( scratch ) ;
		return compiles ;
	}

	SQLStatement::UniquePtr SQLite3Connection::get_statement( std::string const& SQL ) {
		return SQLStatement::UniquePtr( new SQLite3Statement( this, SQL ) ) ;
	}

	Connection::RowId SQLite3Connection::get_last_insert_row_id() const {
		return sqlite3_last_insert_rowid( m_db_connection ) ;
	}

	sqlite3_stmt* SQLite3Connection::prepare_sql( std::string const& SQL ) const {
		RUZ_CHECK( !SQL.empty() ) ;
		RUZ_CHECK( m_db_connection != nullptr ) ;
		// The length includes the terminating NUL, which saves SQLite a copy.
		int const length = ( SQL.size() < static_cast< std::size_t >( INT_MAX ) ) ? static_cast< int >( SQL.size() + 1 ) : -1 ;
		sqlite3_stmt* statement = nullptr ;
		int const code = sqlite3_prepare_v2( m_db_connection, SQL.c_str(), length, &statement, nullptr ) ;
		if( code != SQLITE_OK ) {
			StatementPreparationError error( "SQLite3Connection::prepare_sql()", m_filename, code, SQL, last_message( m_db_connection ) ) ;
			std::string const advice = advice_for( m_db_connection, m_filename ) ;
			if( !advice.empty() ) {
				error.add_advice( advice ) ;
			}
			throw error ;
		}
		if( statement == nullptr ) {
			// Text holding only white space or comments compiles to nothing.
			throw StatementPreparationError( "SQLite3Connection::prepare_sql()", m_filename, SQLITE_MISUSE, SQL ) ;
		}
		return statement ;
	}

	bool SQLite3Connection::step_statement( sqlite3_stmt* statement ) {
		int const code = sqlite3_step( statement ) ;
		if( code == SQLITE_ROW ) {
			return true ;
		} else if( code == SQLITE_DONE ) {
			return false ;
		}
		// Taken before the reset below, which may replace it.
		std::string const detail = last_message( m_db_connection ) ;
		std::string const advice = advice_for( m_db_connection, m_filename ) ;
		char const* const sql = sqlite3_sql( statement ) ;
		// Leave the statement ready to run again: otherwise its next `reset`
		// would report this same failure a second time.
		sqlite3_reset( statement ) ;
		StatementStepError error( "SQLite3Connection::step_statement()", m_filename, code, sql ? std::string( sql ) : std::string(), detail ) ;
		if( !advice.empty() ) {
			error.add_advice( advice ) ;
		}
		throw error ;
	}

	int SQLite3Connection::get_column_limit() const {
		return sqlite3_limit( m_db_connection, SQLITE_LIMIT_COLUMN, -1 ) ;
	}

	db::Transaction::UniquePtr SQLite3Connection::open_transaction( double limit ) {
		for( std::int64_t attempt = 0; limit * 100.0 > static_cast< double >( attempt ); ++attempt ) {
			try {
				return db::Transaction::UniquePtr( new Transaction( *this, limit ) ) ;
			}
			catch( StatementStepError const& e ) {
				// Only a lock held elsewhere is worth waiting for; any other
				// failure (a transaction already open here, a read-only file)
				// would fail the same way on every attempt.
				if( !is_busy( e.get_error() ) ) {
					throw ;
				}
				if( attempt == 0 && limit * 100.0 > 1.0 ) {
					announce_wait( m_filename, "to write to" ) ;
				}
				sleep( transaction_retry_pause ) ;
			}
		}
		return db::Transaction::UniquePtr() ;
	}

	void SQLite3Connection::commit_waiting( double limit ) {
		// A commit needs every reader gone, not only other writers: while a
		// reader (another run's lookup, a long query in sqlite3) keeps its
		// lock the commit fails busy, and the transaction stays open with all
		// it did, ready to be committed again. So it is retried for as long
		// as a transaction is waited for.
		for( std::int64_t attempt = 0; ; ++attempt ) {
			try {
				run_statement( "COMMIT" ) ;
				return ;
			}
			catch( StatementStepError const& e ) {
				bool const retry = is_busy( e.get_error() ) && in_transaction()
					&& limit * 100.0 > static_cast< double >( attempt + 1 ) ;
				if( !retry ) {
					throw ;
				}
				if( attempt == 0 ) {
					announce_wait( m_filename, "to save this run's rows in" ) ;
				}
				sleep( transaction_retry_pause ) ;
			}
		}
	}

	SQLite3Connection::Transaction::Transaction( SQLite3Connection& connection, double limit ):
		m_connection( connection ),
		m_limit( limit ),
		m_state( e_Open )
	{
		m_connection.run_statement( "BEGIN IMMEDIATE TRANSACTION" ) ;
	}

	void SQLite3Connection::Transaction::commit() {
		RUZ_CHECK( m_state != e_Committed ) ;
		try {
			m_connection.commit_waiting( m_limit ) ;
		}
		catch( ... ) {
			m_state = e_CommitFailed ;
			throw ;
		}
		m_state = e_Committed ;
	}

	SQLite3Connection::Transaction::~Transaction() {
		// Runs while an error unwinds the caller, so it must not throw. What
		// was done before the error is kept where the commit succeeds; a
		// transaction that cannot be committed is rolled back so that the
		// connection does not stay inside it holding the lock.
		try {
			if( m_state == e_Committed ) {
				return ;
			}
			if( !m_connection.in_transaction() ) {
				if( m_state == e_Open ) {
					std::cerr << "!! Error: a transaction on database \"" << m_connection.get_spec()
						<< "\" was ended by an earlier error; its changes were not saved.\n" ;
				}
				return ;
			}
			if( m_state == e_Open ) {
				try {
					m_connection.commit_waiting( m_limit ) ;
					return ;
				}
				catch( Error const& e ) {
					std::cerr << "!! Error: could not commit a transaction: " << e.format_message()
						<< ". Its changes are rolled back.\n" ;
				}
			}
			// After a failed explicit commit the caller has been told; roll back quietly.
			if( m_connection.in_transaction() ) {
				try {
					m_connection.run_statement( "ROLLBACK" ) ;
				}
				catch( Error const& e ) {
					std::cerr << "!! Error: could not roll back a transaction: " << e.format_message() << ".\n" ;
				}
			}
		}
		catch( ... ) {
		}
	}
}
