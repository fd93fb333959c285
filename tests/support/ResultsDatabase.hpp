#ifndef TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP
#define TALIVEN_TESTS_SUPPORT_RESULTS_DATABASE_HPP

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
}

#endif
