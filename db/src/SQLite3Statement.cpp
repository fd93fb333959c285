/*
 * Wraps one SQLite statement handle and turns result codes into exceptions. Bind calls pass their
 * index through parameter_index() and their result through check_bind_result(), so a failure names
 * the parameter concerned. step() hands the handle to the connection and records whether a row is
 * available; the column getters test that record in check_column() before they touch SQLite.
 * Values that SQLite would silently alter or take for NULL are refused or replaced before binding.
 */
#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <sqlite3.h>
#include "ruzerev/check.hpp"
#include "db/Error.hpp"
#include "db/SQLite3Connection.hpp"
#include "db/SQLite3Statement.hpp"

namespace db {
	SQLite3Statement::SQLite3Statement( SQLite3Connection* connection, std::string const& SQL ):
		m_connection( connection ),
		m_statement( nullptr ),
		m_have_results( false )
	{
		RUZ_CHECK( m_connection != nullptr ) ;
		// If this throws, the destructor does not run, but then no handle was handed over either.
		m_statement = m_connection->prepare_sql( SQL ) ;
		RUZ_CHECK( m_statement != nullptr ) ;
	}

	SQLite3Statement::~SQLite3Statement() {
		// The result is ignored because it only repeats the failure of the last step, which
		// step_statement() has already raised. A null handle is accepted.
		sqlite3_finalize( m_statement ) ;
	}

	bool SQLite3Statement::step() {
		// A failed step leaves no row to read.
		m_have_results = false ;
		// On failure this call throws and the assignment never happens, so the false set above
		// stands.
		m_have_results = m_connection->step_statement( m_statement ) ;
		return m_have_results ;
	}

	void SQLite3Statement::check_column( int column_id ) const {
		// Reading outside the current row is undefined in SQLite.
		RUZ_CHECK( m_have_results ) ;
		RUZ_CHECK( column_id >= 0 && column_id < sqlite3_column_count( m_statement ) ) ;
	}

	// Ask this before reading the value with a getter: once SQLite has converted a column to
	// another type, its reported type is undefined.
	bool SQLite3Statement::is_null( int column_id ) const {
		check_column( column_id ) ;
		return sqlite3_column_type( m_statement, column_id ) == SQLITE_NULL ;
	}

	std::size_t SQLite3Statement::get_number_of_columns() const {
		return static_cast< std::size_t >( sqlite3_column_count( m_statement ) ) ;
	}

	// Gives the table column behind the result, not its alias: "SELECT x AS y" yields "x", and an
	// expression such as COUNT(*) yields an empty string. No current row is needed. SQLite offers
	// this function only when built with SQLITE_ENABLE_COLUMN_METADATA.
	std::string SQLite3Statement::get_name_of_column( std::size_t i ) const {
		RUZ_CHECK( i < get_number_of_columns() ) ;
		char const* name = sqlite3_column_origin_name( m_statement, static_cast< int >( i ) ) ;
		return name ? std::string( name ) : std::string() ;
	}

	int SQLite3Statement::parameter_index( std::size_t i ) const {
		// A plain cast could wrap onto a valid parameter: 4294967297 would become 1 where int has
		// 32 bits. Index 0 and indexes past the last parameter are left for SQLite to refuse.
		if( i > static_cast< std::size_t >( INT_MAX ) ) {
			throw ValueBindError( "SQLite3Statement::bind()", m_connection->get_spec(), SQLITE_RANGE, std::to_string( i ) ) ;
		}
		return static_cast< int >( i ) ;
	}

	// Besides a bad index, this reports a bind on a statement that was stepped and not yet reset,
	// which SQLite refuses as misuse. The message belongs to the connection's latest call, so it
	// is read before anything else runs.
	void SQLite3Statement::check_bind_result( int result, std::size_t i ) const {
		if( result != SQLITE_OK ) {
			char const* message = sqlite3_errmsg( sqlite3_db_handle( m_statement ) ) ;
			throw ValueBindError(
				"SQLite3Statement::bind()", m_connection->get_spec(), result, std::to_string( i ),
				message ? std::string( message ) : std::string()
			) ;
		}
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::int32_t value ) {
		check_bind_result( sqlite3_bind_int( m_statement, parameter_index( i ), value ), i ) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::uint32_t value ) {
		// Through the 64-bit call: the 32-bit one would turn values above
		// 2^31 - 1 (late genome positions) negative.
		check_bind_result( sqlite3_bind_int64( m_statement, parameter_index( i ), static_cast< sqlite3_int64 >( value ) ), i ) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::int64_t value ) {
		check_bind_result( sqlite3_bind_int64( m_statement, parameter_index( i ), value ), i ) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::uint64_t value ) {
		int const index = parameter_index( i ) ;
		// 9223372036854775807 still fits; one more would be stored as -9223372036854775808.
		if( value > static_cast< std::uint64_t >( std::numeric_limits< sqlite3_int64 >::max() ) ) {
			// SQLite has no unsigned integers; storing this would change its value.
			throw ValueBindError( "SQLite3Statement::bind()", m_connection->get_spec(), SQLITE_MISMATCH, std::to_string( i ) ) ;
		}
		check_bind_result( sqlite3_bind_int64( m_statement, index, static_cast< sqlite3_int64 >( value ) ), i ) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, double value ) {
		check_bind_result( sqlite3_bind_double( m_statement, parameter_index( i ), value ), i ) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::string const& value ) {
		// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be a temporary,
		// as it is in the C string and slice overloads. Passing the size keeps embedded NUL
		// characters.
		check_bind_result(
			sqlite3_bind_text64( m_statement, parameter_index( i ), value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8 ),
			i
		) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind( std::size_t i, std::uint8_t const* begin, std::uint8_t const* end ) {
		RUZ_CHECK( begin <= end ) ;
		// A null pointer would bind NULL instead of an empty blob.
		static std::uint8_t const nothing = 0 ;
		void const* data = begin ? static_cast< void const* >( begin ) : static_cast< void const* >( &nothing ) ;
		check_bind_result(
			sqlite3_bind_blob64( m_statement, parameter_index( i ), data, static_cast< sqlite3_uint64 >( end - begin ), SQLITE_TRANSIENT ),
			i
		) ;
		return *this ;
	}

	SQLStatement& SQLite3Statement::bind_NULL( std::size_t i ) {
		check_bind_result( sqlite3_bind_null( m_statement, parameter_index( i ) ), i ) ;
		return *this ;
	}

	// Makes the statement ready to step from the start. Bound values are kept, so a loop needs to
	// bind again only the parameters that change.
	SQLStatement& SQLite3Statement::reset() {
		int const code = sqlite3_reset( m_statement ) ;
		if( code != SQLITE_OK ) {
			char const* message = sqlite3_errmsg( sqlite3_db_handle( m_statement ) ) ;
			throw Error( "SQLite3Statement::reset()", m_connection->get_spec(), code, message ? std::string( message ) : std::string() ) ;
		}
		return *this ;
	}

	std::string SQLite3Statement::get_sql() const {
		// This is the text with its placeholders, not with the bound values filled in.
		char const* sql = sqlite3_sql( m_statement ) ;
		return sql ? std::string( sql ) : std::string() ;
	}

	// NULL reads as 0, so only is_null() tells them apart. Larger integers lose their upper bits:
	// 4294967297 reads as 1. Use get_column_int64() where such values can occur.
	int SQLite3Statement::get_column_int( int column_id ) const {
		check_column( column_id ) ;
		return sqlite3_column_int( m_statement, column_id ) ;
	}

	std::int64_t SQLite3Statement::get_column_int64( int column_id ) const {
		check_column( column_id ) ;
		return sqlite3_column_int64( m_statement, column_id ) ;
	}

	double SQLite3Statement::get_column_double( int column_id ) const {
		check_column( column_id ) ;
		return sqlite3_column_double( m_statement, column_id ) ;
	}

	std::string SQLite3Statement::get_column_string( int column_id ) const {
		check_column( column_id ) ;
		// The text first, then its length (this order is what SQLite asks for).
		unsigned char const* text = sqlite3_column_text( m_statement, column_id ) ;
		// SQL NULL comes back as a null pointer and ends up the same as empty text.
		if( text == nullptr ) {
			return std::string() ;
		}
		int const bytes = sqlite3_column_bytes( m_statement, column_id ) ;
		return std::string( reinterpret_cast< char const* >( text ), static_cast< std::size_t >( bytes ) ) ;
	}

	char SQLite3Statement::get_column_char( int column_id ) const {
		check_column( column_id ) ;
		unsigned char const* text = sqlite3_column_text( m_statement, column_id ) ;
		int const bytes = sqlite3_column_bytes( m_statement, column_id ) ;
		// The value must be exactly one byte: NULL, empty text and a character that takes two
		// bytes in UTF-8 all fail the check.
		RUZ_CHECK( text != nullptr && bytes == 1 ) ;
		return static_cast< char >( text[0] ) ;
	}
}
