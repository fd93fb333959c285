/*
 * Backs the general connection interface with SQLite, creating missing files, and runs one-off SQL
 * through a temporary statement.
 */
#include <string>
#include "db/Connection.hpp"
#include "db/SQLite3Connection.hpp"

namespace db {
	Connection::UniquePtr Connection::create( std::string const& filename ) {
		return Connection::UniquePtr( new SQLite3Connection( filename, true ) ) ;
	}

	void Connection::run_statement( std::string const& SQL ) {
		get_statement( SQL )->step() ;
	}
}
