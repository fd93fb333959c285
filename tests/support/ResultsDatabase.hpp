#ifndef TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP
#define TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3 ;

namespace testing_support {
	// Reads a results database, opened read-only.
	class ResultsDatabase {
	public:
		explicit ResultsDatabase( std::string const& path ) ;
		~ResultsDatabase() ;
		ResultsDatabase( ResultsDatabase const& ) = delete ;
		ResultsDatabase& operator=( ResultsDatabase const& ) = delete ;

		// Each row's columns, NULL as "NULL".
		std::vector< std::vector< std::string > > table( std::string const& sql ) const ;
		// Each row's columns joined by ",", NULL as "NULL".
		std::vector< std::string > rows( std::string const& sql ) const ;

	private:
		sqlite3* m_db = nullptr ;
	} ;

	// All rows of a query, through a connection of its own; NULL reads as "NULL".
	inline std::vector< std::vector< std::string > > query( std::string const& filename, std::string const& sql ) {
		return ResultsDatabase( filename ).table( sql ) ;
	}

	// The number of rows of a table or view (or of a FROM clause).
	inline std::int64_t count_rows( std::string const& filename, std::string const& from ) {
		return std::stoll( query( filename, "SELECT COUNT(*) FROM " + from ).at( 0 ).at( 0 ) ) ;
	}
}

#endif
