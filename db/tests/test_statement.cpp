/*
 * Runs prepared statements against a real SQLite database file and checks what goes in through
 * bind and what comes back through the column getters. Parameters are numbered from 1 and columns
 * from 0, and a row can be read only after step() has returned true. A statement that has been
 * stepped has to be reset before it is bound again, while its bound values outlast the reset. The
 * error tests check the exception type together with the fields it carries, so changes to error
 * texts or codes show up here.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include "TempDir.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "db/Connection.hpp"
#include "db/Error.hpp"

namespace {
	// GoogleTest builds a new fixture for each test, so several tests can create a table t without
	// clashing. The members depend on their declaration order: filename needs dir, and connection
	// needs filename. Destruction runs in reverse, so the connection goes before dir does.
	struct DbStatement: public ::testing::Test {
		TempDir dir ;
		std::string const filename = dir.path( "results.sqlite" ) ;
		db::Connection::UniquePtr connection = db::Connection::create( filename ) ;
	} ;

	// Reads back what one parameter was stored as.
	struct Stored {
		// The storage class as typeof() spells it, for example "integer", "real" or "null".
		std::string type ;
		// The value cast to text. A NULL stays NULL through the cast and reads back as "", so only
		// the type tells it from empty text.
		std::string text ;
	} ;

	// Both result columns use ?1, so a single bind supplies the type and the text. The statement
	// is prepared anew on each call, so no binding carries over from an earlier case.
	Stored bind_and_read( db::Connection& connection, std::function< void( db::SQLStatement& ) > bind ) {
		db::SQLStatement::UniquePtr select = connection.get_statement( "SELECT typeof( ?1 ), CAST( ?1 AS TEXT )" ) ;
		bind( *select ) ;
		// EXPECT rather than ASSERT, because a fatal assertion returns without a value and would
		// not compile in a function that returns Stored.
		EXPECT_TRUE( select->step() ) ;
		return Stored{ select->get_column_string( 0 ), select->get_column_string( 1 ) } ;
	}
}

TEST_F( DbStatement, ValuesAreStoredWithTheirTypeAndValue ) {
	// The slice case captures this string by reference, so it has to outlive the loop below. The
	// range 2 to 5 excludes its end: characters 2, 3 and 4 are "abc".
	std::string const line = "xxabcxx" ;
	struct Case {
		char const* name ;
		// A callable rather than a value, since each case has to pick a different bind overload at
		// compile time.
		std::function< void( db::SQLStatement& ) > bind ;
		Stored expected ;
	} const cases[] = {
		{ "int32", []( db::SQLStatement& s ) { s.bind( 1, std::int32_t( -5 ) ) ; }, { "integer", "-5" } },
		// Above 2^31 - 1: must not come back negative (genome positions can be this large).
		{ "uint32 large", []( db::SQLStatement& s ) { s.bind( 1, std::uint32_t( 4000000000u ) ) ; }, { "integer", "4000000000" } },
		{ "uint32 max", []( db::SQLStatement& s ) { s.bind( 1, std::numeric_limits< std::uint32_t >::max() ) ; }, { "integer", "4294967295" } },
		{ "int64 min", []( db::SQLStatement& s ) { s.bind( 1, std::numeric_limits< std::int64_t >::min() ) ; }, { "integer", "-9223372036854775808" } },
		{ "uint64 max storable", []( db::SQLStatement& s ) { s.bind( 1, std::uint64_t( 9223372036854775807ull ) ) ; }, { "integer", "9223372036854775807" } },
		{ "double", []( db::SQLStatement& s ) { s.bind( 1, 0.25 ) ; }, { "real", "0.25" } },
		{ "string", []( db::SQLStatement& s ) { s.bind( 1, std::string( "rs1" ) ) ; }, { "text", "rs1" } },
		{ "C string", []( db::SQLStatement& s ) { s.bind( 1, "chr1" ) ; }, { "text", "chr1" } },
		{ "slice", [&]( db::SQLStatement& s ) { s.bind( 1, ruzerev::string_utils::slice( line, 2, 5 ) ) ; }, { "text", "abc" } },
		{ "NULL", []( db::SQLStatement& s ) { s.bind_NULL( 1 ) ; }, { "null", "" } },
		{ "entry missing", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry() ) ; }, { "null", "" } },
		{ "entry string", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( std::string( "A/G" ) ) ) ; }, { "text", "A/G" } },
		{ "entry integer", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( std::int64_t( 5000000000 ) ) ) ; }, { "integer", "5000000000" } },
		{ "entry double", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( -1.5 ) ) ; }, { "real", "-1.5" } },
		{ "entry chromosome", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( ruzerev::Chromosome( "X" ) ) ) ; }, { "text", "X" } },
		{ "entry missing chromosome", []( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( ruzerev::Chromosome() ) ) ; }, { "text", "NA" } },
		{
			"entry position",
			[]( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( ruzerev::GenomePosition( ruzerev::Chromosome( "2" ), 4000000000u ) ) ) ; },
			{ "text", "2:4000000000" }
		},
		{
			"entry position without chromosome",
			[]( db::SQLStatement& s ) { s.bind( 1, ruzerev::VariantEntry( ruzerev::GenomePosition( ruzerev::Chromosome(), 12 ) ) ) ; },
			{ "text", "12" }
		}
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Stored const stored = bind_and_read( *connection, c.bind ) ;
		EXPECT_EQ( stored.type, c.expected.type ) ;
		EXPECT_EQ( stored.text, c.expected.text ) ;
	}
}

TEST_F( DbStatement, TextKeepsEmbeddedNulAndNullTextReadsEmpty ) {
	// The length is given because construction from the literal alone would stop at the NUL and
	// hold just "a".
	std::string const text_with_nul( "a\0b", 3 ) ;
	// SQLite's length() of a text stops at the first NUL and would give 1; on a blob it counts
	// bytes, here 3.
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT ?1, ?2, length( CAST( ?1 AS BLOB ) )" ) ;
	select->bind( 1, text_with_nul ).bind_NULL( 2 ) ;
	ASSERT_TRUE( select->step() ) ;
	EXPECT_EQ( select->get_column_string( 0 ), text_with_nul ) ;
	EXPECT_EQ( select->get_column< std::int64_t >( 2 ), 3 ) ;
	EXPECT_FALSE( select->is_null( 0 ) ) ;
	EXPECT_TRUE( select->is_null( 1 ) ) ;
	EXPECT_EQ( select->get_column_string( 1 ), "" ) ;
	EXPECT_EQ( select->get_column< std::string >( 1 ), "" ) ;
}

TEST_F( DbStatement, ColumnReadsByType ) {
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT 42, 6000000000, 0.5, 'A', 'text'" ) ;
	ASSERT_TRUE( select->step() ) ;
	EXPECT_EQ( select->get_number_of_columns(), 5u ) ;
	EXPECT_EQ( select->get_column_int( 0 ), 42 ) ;
	EXPECT_EQ( select->get_column< int >( 0 ), 42 ) ;
	// 6000000000 is above 2^31 - 1, so this column is read through the 64-bit getters only.
	EXPECT_EQ( select->get_column_int64( 1 ), 6000000000 ) ;
	EXPECT_EQ( select->get_column< std::int64_t >( 1 ), 6000000000 ) ;
	EXPECT_DOUBLE_EQ( select->get_column_double( 2 ), 0.5 ) ;
	EXPECT_DOUBLE_EQ( select->get_column< double >( 2 ), 0.5 ) ;
	EXPECT_EQ( select->get_column_char( 3 ), 'A' ) ;
	EXPECT_EQ( select->get_column_string( 4 ), "text" ) ;
}

TEST_F( DbStatement, BlobIsCopiedSoItSurvivesResetAndRerun ) {
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT typeof( ?1 ), hex( ?1 )" ) ;
	{
		std::vector< std::uint8_t > bytes = { 0x00, 0x01, 0xFF } ;
		select->bind( 1, bytes.data(), bytes.data() + bytes.size() ) ;
		// Overwrites the caller's buffer after the bind, and the vector itself is gone at the
		// closing brace. A binding that still pointed at this memory could give AAAAAA instead of
		// 0001FF.
		bytes.assign( 3, 0xAA ) ;
	}
	for( int run = 0; run < 2; ++run ) {
		ASSERT_TRUE( select->step() ) ;
		EXPECT_EQ( select->get_column_string( 0 ), "blob" ) ;
		EXPECT_EQ( select->get_column_string( 1 ), "0001FF" ) ;
		// Lets the second run start over with the same blob, and after that run leaves the
		// statement ready for the new bind below.
		select->reset() ;
	}
	// An empty range is an empty blob, not NULL.
	select->bind( 1, static_cast< std::uint8_t const* >( nullptr ), static_cast< std::uint8_t const* >( nullptr ) ) ;
	ASSERT_TRUE( select->step() ) ;
	EXPECT_EQ( select->get_column_string( 0 ), "blob" ) ;
}

TEST_F( DbStatement, EmptyFollowsTheLastStep ) {
	connection->run_statement( "CREATE TABLE t ( x INTEGER )" ) ;
	connection->run_statement( "INSERT INTO t VALUES( 1 )" ) ;
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT x FROM t" ) ;
	// True before the first step as well, not only after the rows run out.
	EXPECT_TRUE( select->empty() ) ;
	EXPECT_TRUE( select->step() ) ;
	EXPECT_FALSE( select->empty() ) ;
	select->reset() ;
	EXPECT_FALSE( select->empty() ) ;      // only a step changes it
	EXPECT_TRUE( select->step() ) ;
	// The table has one row, which the step above fetched again after the reset, so this one
	// reaches the end.
	EXPECT_FALSE( select->step() ) ;
	EXPECT_TRUE( select->empty() ) ;
}

TEST_F( DbStatement, ResetKeepsBindings ) {
	connection->run_statement( "CREATE TABLE t ( analysis_id INTEGER, name TEXT )" ) ;
	db::SQLStatement::UniquePtr insert = connection->get_statement( "INSERT INTO t VALUES( ?1, ?2 )" ) ;
	insert->bind( 1, std::int64_t( 3 ) ).bind( 2, "first" ) ;
	insert->step() ;
	// The reset comes first because SQLite refuses to bind to a statement that has been stepped
	// and not reset.
	insert->reset().bind( 2, "second" ) ;   // ?1 is not bound again
	insert->step() ;
	insert->reset() ;
	insert->step() ;                         // both kept
	// Nothing is deleted from t, so rowid order is the order of insertion.
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT analysis_id, name FROM t ORDER BY rowid" ) ;
	std::vector< std::pair< std::int64_t, std::string > > rows ;
	while( select->step() ) {
		rows.emplace_back( select->get_column_int64( 0 ), select->get_column_string( 1 ) ) ;
	}
	std::vector< std::pair< std::int64_t, std::string > > const expected = { { 3, "first" }, { 3, "second" }, { 3, "second" } } ;
	EXPECT_EQ( rows, expected ) ;
}

TEST_F( DbStatement, BindErrorsNameTheIndex ) {
	// Two parameters, so 1 and 2 are the valid indexes.
	db::SQLStatement::UniquePtr select = connection->get_statement( "SELECT ?1, ?2" ) ;
	struct Case {
		char const* name ;
		std::function< void() > bind ;
		// The index as the error reports it. The case of 2^33 expects all of "8589934592";
		// narrowed to a 32-bit int it would read 0.
		std::string index ;
		// SQLITE_RANGE goes with an index outside 1 to 2. In the SQLITE_MISMATCH case index 2 is
		// valid, and the value 2^63 is one more than a signed 64-bit integer holds.
		int error ;
	} const cases[] = {
		{ "int beyond", [&]() { select->bind( 3, 1 ) ; }, "3", SQLITE_RANGE },
		{ "zero", [&]() { select->bind( 0, 1.5 ) ; }, "0", SQLITE_RANGE },
		{ "text", [&]() { select->bind( 7, std::string( "x" ) ) ; }, "7", SQLITE_RANGE },
		{ "NULL", [&]() { select->bind_NULL( 3 ) ; }, "3", SQLITE_RANGE },
		{ "entry", [&]() { select->bind( 4, ruzerev::VariantEntry( 1 ) ) ; }, "4", SQLITE_RANGE },
		{ "index above int", [&]() { select->bind( std::size_t( 1 ) << 33, 1 ) ; }, "8589934592", SQLITE_RANGE },
		// Not representable as an SQLite integer: refused instead of wrapped negative.
		{ "uint64 too large", [&]() { select->bind( 2, std::uint64_t( 9223372036854775808ull ) ) ; }, "2", SQLITE_MISMATCH }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		try {
			c.bind() ;
			// FAIL() returns from the test instead of throwing, so the handler does not catch it
			// and the remaining cases are skipped.
			FAIL() << "no error raised" ;
		} catch( db::ValueBindError const& e ) {
			EXPECT_STREQ( e.what(), "db::ValueBindError" ) ;
			EXPECT_EQ( e.get_operation(), "SQLite3Statement::bind()" ) ;
			EXPECT_EQ( e.get_spec(), filename ) ;
			EXPECT_EQ( e.get_index(), c.index ) ;
			EXPECT_EQ( e.get_error(), c.error ) ;
		}
	}
}

TEST_F( DbStatement, ConstraintViolationGivesStepErrorAndStatementStaysUsable ) {
	connection->run_statement( "CREATE TABLE t ( x INTEGER UNIQUE )" ) ;
	db::SQLStatement::UniquePtr insert = connection->get_statement( "INSERT INTO t VALUES( ?1 )" ) ;
	insert->bind( 1, 1 ).step() ;
	insert->reset() ;
	try {
		// ?1 is still 1 after the reset, so this inserts the same value again and breaks the
		// UNIQUE rule.
		insert->step() ;
		FAIL() << "no error raised" ;
	} catch( db::StatementStepError const& e ) {
		EXPECT_STREQ( e.what(), "db::StatementStepError" ) ;
		EXPECT_EQ( e.get_operation(), "SQLite3Connection::step_statement()" ) ;
		EXPECT_EQ( e.get_spec(), filename ) ;
		EXPECT_EQ( e.get_error(), SQLITE_CONSTRAINT ) ;
		// SQLite's own account names the column; the statement is named too.
		EXPECT_EQ( e.get_detail(), "UNIQUE constraint failed: t.x" ) ;
		// The SQL text keeps its placeholder; the bound value does not appear in it.
		EXPECT_EQ( e.get_sql(), "INSERT INTO t VALUES( ?1 )" ) ;
		EXPECT_EQ(
			e.format_message(),
			"SQLite3Connection::step_statement(): database \"" + filename
			+ "\": SQLite error 19 (UNIQUE constraint failed: t.x) running SQL \"INSERT INTO t VALUES( ?1 )\""
		) ;
	}
	EXPECT_TRUE( insert->empty() ) ;
	// The failure is not raised a second time by the next reset.
	EXPECT_NO_THROW( insert->reset() ) ;
	insert->bind( 1, 2 ).step() ;
	db::SQLStatement::UniquePtr count = connection->get_statement( "SELECT COUNT(*) FROM t" ) ;
	ASSERT_TRUE( count->step() ) ;
	// The rows are 1 and 2; the refused insert added none.
	EXPECT_EQ( count->get_column_int( 0 ), 2 ) ;
}

TEST_F( DbStatement, ColumnNamesAndSQLText ) {
	connection->run_statement( "CREATE TABLE Variant ( id INTEGER PRIMARY KEY, rsid TEXT )" ) ;
	std::string const sql = "SELECT rsid AS name, id, id + 1 FROM Variant" ;
	// The statement is never stepped and the table is empty: column count and names are known from
	// preparation alone.
	db::SQLStatement::UniquePtr select = connection->get_statement( sql ) ;
	ASSERT_EQ( select->get_number_of_columns(), 3u ) ;
	EXPECT_EQ( select->get_name_of_column( 0 ), "rsid" ) ;    // the table column, not the alias
	EXPECT_EQ( select->get_name_of_column( 1 ), "id" ) ;
	EXPECT_EQ( select->get_name_of_column( 2 ), "" ) ;        // an expression has no table column
	EXPECT_EQ( select->get_sql(), sql ) ;
	// Only the first statement of the string is kept, with its semicolon.
	EXPECT_EQ( connection->get_statement( "SELECT 1; SELECT 2" )->get_sql(), "SELECT 1;" ) ;
}
