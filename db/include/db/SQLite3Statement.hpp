/*
 * A statement goes through a fixed cycle: prepared in the constructor, given values with bind, run
 * by step() once for each row, and optionally run again after reset(). Preparing and stepping are
 * delegated to the connection, which turns SQLite's failures into exceptions, while binding and
 * reading use the statement handle directly. The getters read the current row, so they need a
 * preceding step() that returned true.
 */
#ifndef DB_SQLITE3STATEMENT_HPP
#define DB_SQLITE3STATEMENT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include "db/SQLStatement.hpp"

struct sqlite3_stmt ;

namespace db {
	struct SQLite3Connection ;

	// A statement prepared on an SQLite connection; finalised when destroyed,
	// which must happen before the connection is destroyed.
	struct SQLite3Statement: public SQLStatement {
	public:
		// Prepares the SQL; raises db::StatementPreparationError when it does not compile.
		SQLite3Statement( SQLite3Connection* connection, std::string const& SQL ) ;
		~SQLite3Statement() override ;

		bool step() override ;
		// True until a step() finds a row, and again once one finds no more or fails.
		bool empty() const override { return !m_have_results ; }
		bool is_null( int column_id ) const override ;
		std::size_t get_number_of_columns() const override ;
		std::string get_name_of_column( std::size_t i ) const override ;

		using SQLStatement::bind ;
		// Parameters count from 1, as in SQLite, while columns count from 0.
		SQLStatement& bind( std::size_t i, std::int32_t value ) override ;
		SQLStatement& bind( std::size_t i, std::uint32_t value ) override ;
		SQLStatement& bind( std::size_t i, std::int64_t value ) override ;
		SQLStatement& bind( std::size_t i, std::uint64_t value ) override ;
		SQLStatement& bind( std::size_t i, double value ) override ;
		SQLStatement& bind( std::size_t i, std::string const& value ) override ;
		SQLStatement& bind( std::size_t i, std::uint8_t const* begin, std::uint8_t const* end ) override ;
		SQLStatement& bind_NULL( std::size_t i ) override ;
		SQLStatement& reset() override ;

		std::string get_sql() const override ;

		int get_column_int( int column_id ) const override ;
		std::int64_t get_column_int64( int column_id ) const override ;
		double get_column_double( int column_id ) const override ;
		std::string get_column_string( int column_id ) const override ;
		char get_column_char( int column_id ) const override ;

	private:
		// Not owned; it prepares and steps the handle and names the database in errors.
		SQLite3Connection* m_connection ;
		// Owned, and finalised by the destructor.
		sqlite3_stmt* m_statement ;
		bool m_have_results ;

		int parameter_index( std::size_t i ) const ;
		void check_bind_result( int result, std::size_t i ) const ;
		void check_column( int column_id ) const ;

		SQLite3Statement( SQLite3Statement const& ) = delete ;
		SQLite3Statement& operator=( SQLite3Statement const& ) = delete ;
	} ;
}

#endif
