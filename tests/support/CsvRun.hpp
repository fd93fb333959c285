#ifndef TALIVEN_TESTS_SUPPORT_CSV_RUN_HPP
#define TALIVEN_TESTS_SUPPORT_CSV_RUN_HPP

// A run of the built program that writes its results to "out.csv" and its
// log to "run.log" in a temporary folder, with what it left there read back.

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace testing_support {
	struct CsvRun {
		Result result ;
		CsvTable table ;
		std::string log ;
		bool wrote_results = false ;

		CsvTable::Row const& row( std::string const& rsid ) const {
			CsvTable::Row const* row = table.find( "rsid", rsid ) ;
			if( !row ) {
				throw std::runtime_error( "no row " + rsid ) ;
			}
			return *row ;
		}
	} ;

	// Runs the program with `arguments` and "-o out.csv -log run.log".
	inline CsvRun run_taliven_to_csv( std::vector< std::string > arguments ) {
		TempDir directory ;
		for( char const* added: { "-o", "out.csv", "-log", "run.log" } ) {
			arguments.push_back( added ) ;
		}
		CsvRun run ;
		run.result = run_taliven( directory, arguments ) ;
		std::ifstream results( directory.path( "out.csv" ) ) ;
		run.wrote_results = bool( results ) ;
		if( run.wrote_results ) {
			run.table = read_csv_table( read_file( directory.path( "out.csv" ) ) ) ;
		}
		std::ifstream log( directory.path( "run.log" ) ) ;
		if( log ) {
			run.log = read_file( directory.path( "run.log" ) ) ;
		}
		return run ;
	}

	// A number as the results write it, "NA" as NaN.
	inline double number_or_nan( std::string const& text ) {
		return ( text == "NA" ) ? std::nan( "" ) : std::stod( text ) ;
	}
}

#endif
