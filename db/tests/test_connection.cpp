/*
 * Runs connections against real SQLite files in a temporary directory and checks what reaches the
 * disk and what the errors say. The tests open a file, run SQL through run_statement() or
 * get_statement(), and often read the result back through a second connection. The failure tests
 * compare the fields of the caught error as well as its formatted message, so a change of wording
 * in the error classes or in the connection's advice shows up here.
 */
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include "TempDir.hpp"
#include "WorkingDirectory.hpp"
#include "db/Connection.hpp"
#include "db/Error.hpp"
#include "db/SQLite3Connection.hpp"

namespace {
	struct DbConnection: public ::testing::Test {
		// Must be declared before filename, whose initialiser uses it.
		TempDir dir ;
		std::string const filename = dir.path( "results.sqlite" ) ;

		std::int64_t count_rows( db::Connection& connection, std::string const& table ) {
			db::SQLStatement::UniquePtr count = connection.get_statement( "SELECT COUNT(*) FROM " + table ) ;
			// EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
			// compile in a function that returns one.
			EXPECT_TRUE( count->step() ) ;
			return count->get_column_int64( 0 ) ;
		}
	} ;
}

TEST_F( DbConnection, CreatesMissingFileAndKeepsItsSpec ) {
	ASSERT_FALSE( std::filesystem::exists( filename ) ) ;
	db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
	connection->run_statement( "CREATE TABLE t ( x INTEGER )" ) ;
	EXPECT_TRUE( std::filesystem::exists( filename ) ) ;
	EXPECT_EQ( connection->get_spec(), filename ) ;

	// The data is really in the file: a second connection sees it.
	connection->run_statement( "INSERT INTO t VALUES( 7 )" ) ;
	// The insert ran outside an explicit transaction, so it was committed by the time its step
	// finished.
	db::Connection::UniquePtr other = db::Connection::create( filename ) ;
	EXPECT_EQ( count_rows( *other, "t" ), 1 ) ;
}

TEST_F( DbConnection, UnopenableFilesGiveConnectionError ) {
	// The first path fails even with creation allowed, since SQLite does not make directories; the
	// second has its directory but may not create the file.
	struct Case { std::string filename ; bool create ; } const cases[] = {
		{ dir.path( "no/such/directory/results.sqlite" ), true },
		{ dir.path( "missing.sqlite" ), false }       // not created without the flag
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.filename ) ;
		try {
			db::SQLite3Connection connection( c.filename, c.create ) ;
			// FAIL() leaves the test function at once, so the remaining cases are not tried.
			FAIL() << "no error raised" ;
		} catch( db::ConnectionError const& e ) {
			EXPECT_STREQ( e.what(), "db::ConnectionError" ) ;
			EXPECT_EQ( e.get_operation(), "SQLite3Connection::open_db_connection()" ) ;
			EXPECT_EQ( e.get_spec(), c.filename ) ;
			EXPECT_EQ( e.get_error(), SQLITE_CANTOPEN ) ;
		}
		// A failed open must leave no file behind.
		EXPECT_FALSE( std::filesystem::exists( c.filename ) ) ;
	}
}

// A connection always means a file on disk: the names SQLite would take for
// a temporary or in-memory database are refused, and a name is never read
// as a URI (whose parameters could send the data elsewhere).
TEST_F( DbConnection, TheNameIsAlwaysThatOfAFile ) {
	struct Case { std::string name ; std::string detail ; } const refused[] = {
		{ "", "the name is empty; SQLite would write to a temporary database that is deleted at the end of the run" },
		{ ":memory:", "\":memory:\" is not a file; SQLite would keep the database in memory and lose it at the end of the run" },
	} ;
	for( auto const& c: refused ) {
		SCOPED_TRACE( c.name ) ;
		try {
			db::Connection::create( c.name ) ;
			FAIL() << "no error raised" ;
		} catch( db::ConnectionError const& e ) {
			EXPECT_EQ( e.get_spec(), c.name ) ;
			// SQLite is not called for these names; open_db_connection() supplies the code itself.
			EXPECT_EQ( e.get_error(), SQLITE_CANTOPEN ) ;
			EXPECT_EQ( e.get_detail(), c.detail ) ;
		}
	}

	// The names below must be relative, because the "file:" prefix counts only at the very start
	// of a name.
	testing_support::WorkingDirectory const here( dir.path( "" ) ) ;
	// Read as URIs, the first would live in memory and the second would write to x.sqlite.
	// literal_file_name() opens "./file:x.sqlite" instead for the second, and does the same for
	// the first with its question mark kept in the name.
	for( std::string const name: { "file:x.sqlite?mode=memory", "file:x.sqlite" } ) {
		SCOPED_TRACE( name ) ;
		{
			// The inner block closes this connection before the file is examined.
			db::Connection::UniquePtr connection = db::Connection::create( name ) ;
			connection->run_statement( "CREATE TABLE t ( x INTEGER )" ) ;
			connection->run_statement( "INSERT INTO t VALUES( 7 )" ) ;
			// The "./" is added only for SQLite; the reported name stays as given.
			EXPECT_EQ( connection->get_spec(), name ) ;
		}
		// The data is in the file of exactly that name, relative to the
		// working directory, and nowhere else.
		EXPECT_TRUE( std::filesystem::is_regular_file( dir.path( name ) ) ) ;
		// The full path does not begin with "file:", so it reaches the same file without the added
		// prefix.
		db::Connection::UniquePtr again = db::Connection::create( dir.path( name ) ) ;
		EXPECT_EQ( count_rows( *again, "t" ), 1 ) ;
	}
	// This file would appear if the second name had been taken as a URI.
	EXPECT_FALSE( std::filesystem::exists( dir.path( "x.sqlite" ) ) ) ;
}

// A file that cannot be opened says why, in the operating system's words.
TEST_F( DbConnection, AnUnopenableFileSaysWhy ) {
	std::string const name = dir.path( "absent/results.sqlite" ) ;
	try {
		db::Connection::create( name ) ;
		FAIL() << "no error raised" ;
	} catch( db::ConnectionError const& e ) {
		// open_db_connection() joins SQLite's message and the system's text for the error number
		// with a colon.
		EXPECT_EQ( e.get_detail(), "unable to open database file: No such file or directory" ) ;
		EXPECT_EQ(
			e.format_message(),
			"SQLite3Connection::open_db_connection(): database \"" + name
			+ "\": SQLite error 14 (unable to open database file: No such file or directory)"
		) ;
	}
}

TEST_F( DbConnection, BadSQLGivesPreparationErrorCarryingTheSQL ) {
	db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
	// The last text is no error to SQLite, which compiles it to no statement at all; prepare_sql()
	// then raises SQLITE_MISUSE itself. The codes therefore differ between cases, and the common
	// check below asks only for a nonzero one.
	char const* const cases[] = {
		"SELEC 1",
		"SELECT * FROM NoSuchTable",
		"INSERT INTO t VALUES( 1",
		"  -- nothing but a comment"
	} ;
	for( char const* sql: cases ) {
		SCOPED_TRACE( sql ) ;
		try {
			// Preparation happens in the statement's constructor, so the error comes without any
			// step.
			connection->get_statement( sql ) ;
			FAIL() << "no error raised" ;
		} catch( db::StatementPreparationError const& e ) {
			EXPECT_STREQ( e.what(), "db::StatementPreparationError" ) ;
			EXPECT_EQ( e.get_operation(), "SQLite3Connection::prepare_sql()" ) ;
			EXPECT_EQ( e.get_spec(), filename ) ;
			EXPECT_EQ( e.get_sql(), sql ) ;
			EXPECT_NE( e.get_error(), 0 ) ;
			// SQLite's own message, not only the text of the result code.
			if( std::string( sql ) == "SELECT * FROM NoSuchTable" ) {
				EXPECT_EQ( e.get_detail(), "no such table: NoSuchTable" ) ;
				EXPECT_EQ(
					e.format_message(),
					"SQLite3Connection::prepare_sql(): database \"" + filename
					+ "\": SQLite error 1 (no such table: NoSuchTable) preparing SQL \"SELECT * FROM NoSuchTable\""
				) ;
			}
		}
		EXPECT_THROW( connection->run_statement( sql ), db::StatementPreparationError ) ;
	}
}

TEST_F( DbConnection, OnlyTheFirstOfSeveralStatementsRuns ) {
	db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
	connection->run_statement( "CREATE TABLE t ( x INTEGER )" ) ;
	// SQLite compiles one statement per call and prepare_sql() does not ask where it ended, so the
	// rest is dropped without an error: the table survives, holding only the row 1.
	connection->run_statement( "INSERT INTO t VALUES( 1 ); INSERT INTO t VALUES( 2 ); DROP TABLE t" ) ;
	db::SQLStatement::UniquePtr statement = connection->get_statement( "SELECT x FROM t" ) ;
	ASSERT_TRUE( statement->step() ) ;
	EXPECT_EQ( statement->get_column_int( 0 ), 1 ) ;
	EXPECT_FALSE( statement->step() ) ;
}

TEST_F( DbConnection, LastInsertRowIdFollowsInserts ) {
	db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
	connection->run_statement( "CREATE TABLE t ( id INTEGER PRIMARY KEY, x TEXT )" ) ;
	connection->run_statement( "INSERT INTO t ( x ) VALUES ( 'a' )" ) ;
	EXPECT_EQ( connection->get_last_insert_row_id(), 1 ) ;
	connection->run_statement( "INSERT INTO t ( id, x ) VALUES ( 40, 'b' )" ) ;
	// An automatic id is one above the largest in the table, so after 40 this row gets 41.
	connection->run_statement( "INSERT INTO t ( x ) VALUES ( 'c' )" ) ;
	EXPECT_EQ( connection->get_last_insert_row_id(), 41 ) ;
}

TEST_F( DbConnection, ErrorsExplainThemselvesFromTheirFields ) {
	// A reference, because copying into a db::Error would slice off the derived describe_failure()
	// and lose the SQL or parameter part of the message.
	struct Case { db::Error const& error ; std::string expected ; } ;
	// None of these three is given a detail, so the text in brackets falls back to SQLite's
	// general one for the code.
	db::Error reset( "SQLite3Statement::reset()", "a.db", SQLITE_BUSY ) ;
	db::StatementPreparationError prepare( "SQLite3Connection::prepare_sql()", "a.db", SQLITE_ERROR, "SELEC 1" ) ;
	db::ValueBindError bind( "SQLite3Statement::bind()", "a.db", SQLITE_RANGE, "3" ) ;
	Case const cases[] = {
		{ reset, "SQLite3Statement::reset(): database \"a.db\": SQLite error 5 (database is locked)" },
		{ prepare, "SQLite3Connection::prepare_sql(): database \"a.db\": SQLite error 1 (SQL logic error) preparing SQL \"SELEC 1\"" },
		{ bind, "SQLite3Statement::bind(): database \"a.db\": SQLite error 25 (column index out of range) binding parameter 3" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( c.error.format_message(), c.expected ) ;
	}
	EXPECT_STREQ( reset.what(), "db::Error" ) ;
	EXPECT_STREQ( db::StatementStepError( "s", "a.db", SQLITE_CONSTRAINT ).what(), "db::StatementStepError" ) ;
}

// Advice follows what failed, each piece on a line of its own.
TEST_F( DbConnection, AdviceFollowsTheFailureOnLinesOfItsOwn ) {
	// Here a detail is given, so "boom" takes the place of the code's general text.
	db::StatementStepError error( "SQLite3Connection::step_statement()", "a.db", SQLITE_ERROR, "COMMIT", "boom" ) ;
	error.add_advice( "First." ) ;
	error.add_advice( "Second." ) ;
	// add_advice() puts a line break between pieces and format_message() puts one before the
	// first, so the text does not end in an empty line.
	EXPECT_EQ(
		error.format_message(),
		"SQLite3Connection::step_statement(): database \"a.db\": SQLite error 1 (boom) running SQL \"COMMIT\"\nFirst.\nSecond."
	) ;
}

// A file that is not a database is named as such, with what to do, whether
// preparing or running the statement finds it out.
TEST_F( DbConnection, AFileThatIsNotADatabaseIsNamedAsSuch ) {
	std::string const name = dir.write( "notes.txt", std::string( 300, 'x' ) ) ;
	// This succeeds because SQLite does not verify the file's contents on opening; the first
	// statement that needs them finds out.
	db::Connection::UniquePtr connection = db::Connection::create( name ) ;
	std::string const advice = "\"" + name + "\" is not an SQLite database (nor one that SQLite can read), so nothing can be stored in it; "
		"it is left as it is. Name a database written by this program, or a file that does not exist yet." ;
	// The SELECT fails while being prepared, since it needs the table definitions; the BEGIN
	// compiles and fails when stepped. They raise different error types, hence the catch of the
	// common base.
	for( char const* sql: { "SELECT name FROM sqlite_master", "BEGIN IMMEDIATE TRANSACTION" } ) {
		SCOPED_TRACE( sql ) ;
		try {
			connection->run_statement( sql ) ;
			FAIL() << "no error raised" ;
		} catch( db::Error const& e ) {
			EXPECT_EQ( e.get_error(), SQLITE_NOTADB ) ;
			EXPECT_EQ( e.get_advice(), advice ) ;
			EXPECT_NE( e.format_message().find( "(file is not a database)" ), std::string::npos ) ;
		}
	}
	// The refused file keeps its size, in line with the advice that it is left as it is.
	EXPECT_EQ( std::filesystem::file_size( name ), 300u ) ;
	// Other failures get no advice.
	db::Connection::UniquePtr good = db::Connection::create( filename ) ;
	try {
		good->run_statement( "SELECT * FROM NoSuchTable" ) ;
		FAIL() << "no error raised" ;
	} catch( db::Error const& e ) {
		// advice_for() returns an empty string for an ordinary SQL error, and prepare_sql() then
		// adds nothing.
		EXPECT_EQ( e.get_advice(), "" ) ;
	}
}
