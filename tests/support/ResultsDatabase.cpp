/*
 * Opens a SQLite file read-only and returns query results as text cells, comma-joined lines or
 * numbers keyed by the first column. Each query is prepared, stepped to its end and finalized
 * within one call, so only the connection lasts as long as the object. SQL that cannot be prepared
 * or run raises std::runtime_error.
 */
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <sqlite3.h>
#include "ResultsDatabase.hpp"

namespace testing_support {
	ResultsDatabase::ResultsDatabase( std::string const& path ) {
		if( sqlite3_open_v2( path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK ) {
			// SQLite usually hands back a handle even when opening fails, and the destructor does
			// not run after a constructor throws, so it is closed here.
			sqlite3_close( m_db ) ;
			throw std::runtime_error( "cannot open " + path ) ;
		}
	}

	ResultsDatabase::~ResultsDatabase() {
		sqlite3_close( m_db ) ;
	}

	std::vector< std::vector< std::string > > ResultsDatabase::table( std::string const& sql ) const {
		sqlite3_stmt* statement = nullptr ;
		if( sqlite3_prepare_v2( m_db, sql.c_str(), -1, &statement, nullptr ) != SQLITE_OK ) {
			throw std::runtime_error( "cannot prepare \"" + sql + "\": " + sqlite3_errmsg( m_db ) ) ;
		}
		std::vector< std::vector< std::string > > result ;
		int code = 0 ;
		while( ( code = sqlite3_step( statement ) ) == SQLITE_ROW ) {
			std::vector< std::string > row ;
			for( int i = 0; i < sqlite3_column_count( statement ); ++i ) {
				unsigned char const* text = sqlite3_column_text( statement, i ) ;
				// SQL NULL arrives as a null pointer and becomes the text "NULL", the same as a
				// cell holding that word.
				row.push_back( text ? std::string( reinterpret_cast< char const* >( text ) ) : std::string( "NULL" ) ) ;
			}
			result.push_back( row ) ;
		}
		// Finalized before the error test, because a statement left open would keep sqlite3_close
		// from closing the connection.
		sqlite3_finalize( statement ) ;
		if( code != SQLITE_DONE ) {
			throw std::runtime_error( "cannot run \"" + sql + "\"" ) ;
		}
		return result ;
	}

	std::vector< std::string > ResultsDatabase::rows( std::string const& sql ) const {
		std::vector< std::string > result ;
		for( std::vector< std::string > const& row: table( sql ) ) {
			std::string joined ;
			for( std::size_t i = 0; i < row.size(); ++i ) {
				// Cells 1, NULL and x give "1,NULL,x"; commas inside a cell are not escaped.
				joined += ( i ? "," : "" ) + row[i] ;
			}
			result.push_back( joined ) ;
		}
		return result ;
	}

	std::map< std::string, std::map< std::string, double > > ResultsDatabase::numbers( std::string const& sql, std::vector< std::string > const& names ) const {
		sqlite3_stmt* statement = nullptr ;
		if( sqlite3_prepare_v2( m_db, sql.c_str(), -1, &statement, nullptr ) != SQLITE_OK ) {
			throw std::runtime_error( "cannot prepare \"" + sql + "\": " + sqlite3_errmsg( m_db ) ) ;
		}
		std::map< std::string, std::map< std::string, double > > result ;
		int code = 0 ;
		while( ( code = sqlite3_step( statement ) ) == SQLITE_ROW ) {
			unsigned char const* key = sqlite3_column_text( statement, 0 ) ;
			// Rows with the same key share one inner map, so a later row overwrites the values of
			// an earlier one.
			std::map< std::string, double >& values = result[ key ? reinterpret_cast< char const* >( key ) : "NULL" ] ;
			for( std::size_t i = 0; i < names.size(); ++i ) {
				// Column 0 is the key, so names[0] labels column 1; `names` must follow the order
				// of the selected columns.
				int const column = int( i ) + 1 ;
				// Reading NULL as a double would give 0, so it is turned into NaN to stay distinct
				// from a real zero.
				values[ names[i] ] = ( sqlite3_column_type( statement, column ) == SQLITE_NULL )
					? std::nan( "" )
					: sqlite3_column_double( statement, column ) ;
			}
		}
		sqlite3_finalize( statement ) ;
		if( code != SQLITE_DONE ) {
			throw std::runtime_error( "cannot run \"" + sql + "\"" ) ;
		}
		return result ;
	}

	// Selects the rsid first and then `columns` in the given order, which is the layout numbers()
	// expects. The inner join leaves out result rows whose variant_id has no match in Variant.
	std::map< std::string, std::map< std::string, double > > analysis_numbers( std::string const& filename, std::vector< std::string > const& columns ) {
		std::string sql = "SELECT V.rsid" ;
		for( std::string const& column: columns ) {
			sql += ", T.\"" + column + "\"" ;
		}
		sql += " FROM Analysis1 T INNER JOIN Variant V ON V.id = T.variant_id" ;
		return ResultsDatabase( filename ).numbers( sql, columns ) ;
	}
}
