#ifndef TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP
#define TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP

#include <cstdint>
#include <fstream>
#include <map>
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
		// The numbers of the query's columns after its first, by the first
		// column's text and the given names; NULL reads as NaN. Unlike the
		// texts above these keep every bit of a value.
		std::map< std::string, std::map< std::string, double > > numbers( std::string const& sql, std::vector< std::string > const& names ) const ;

	private:
		sqlite3* m_db = nullptr ;
	} ;

	// All rows of a query, through a connection of its own; NULL reads as "NULL".
	inline std::vector< std::vector< std::string > > query( std::string const& filename, std::string const& sql ) {
		return ResultsDatabase( filename ).table( sql ) ;
	}

	// The given columns of the first analysis's results, by variant (rsid);
	// NULL reads as NaN.
	std::map< std::string, std::map< std::string, double > > analysis_numbers( std::string const& filename, std::vector< std::string > const& columns ) ;

	// The number of rows of a table or view (or of a FROM clause).
	inline std::int64_t count_rows( std::string const& filename, std::string const& from ) {
		return std::stoll( query( filename, "SELECT COUNT(*) FROM " + from ).at( 0 ).at( 0 ) ) ;
	}

	// Whether the database has a table, view or index of the name.
	inline bool has_object( std::string const& filename, std::string const& name ) {
		return count_rows( filename, "sqlite_master WHERE name = '" + name + "'" ) == 1 ;
	}

	// SQLite's file change counter (header bytes 24 to 27, big-endian): it
	// goes up by one with every committed write transaction.
	inline std::uint32_t change_counter( std::string const& filename ) {
		std::ifstream in( filename, std::ios::binary ) ;
		unsigned char bytes[28] = {} ;
		in.read( reinterpret_cast< char* >( bytes ), 28 ) ;
		return ( std::uint32_t( bytes[24] ) << 24 ) | ( std::uint32_t( bytes[25] ) << 16 )
			| ( std::uint32_t( bytes[26] ) << 8 ) | std::uint32_t( bytes[27] ) ;
	}
}

#endif
