#ifndef TALIVEN_TESTS_SUPPORT_TEXT_FILES_HPP
#define TALIVEN_TESTS_SUPPORT_TEXT_FILES_HPP

// Reading what a run wrote: whole files, results files cut into rows, and
// small text edits for comparing two runs' outputs.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace testing_support {
	// The whole file, byte for byte ("" when it cannot be opened).
	std::string read_file( std::string const& path ) ;

	// Time stamps (YYYY-MM-DD hh:mm:ss) replaced by `mask`.
	std::string mask_times( std::string const& text, std::string const& mask = "<time>" ) ;

	// A results file's text without the lines that identify the run's input
	// files and program (the blank comment line before them, "# Input
	// files:" with its entries, "# Program: ..."), which name the test's
	// temporary folder, sizes and modification times: what remains is the
	// header as it was before those lines were written.
	std::string without_input_identification( std::string const& text ) ;

	// The text of `out` between `begin` and the next `end` after it (a
	// command a run printed); empty when either is missing.
	std::string between( std::string const& out, std::string const& begin, std::string const& end ) ;

	// Removes, or replaces, the first occurrence of `part` in `text`; false if there is none.
	bool remove_once( std::string* text, std::string const& part ) ;
	bool replace_once( std::string* text, std::string const& part, std::string const& by ) ;

	// The pieces of `text` between separators (a last empty piece is dropped).
	std::vector< std::string > split( std::string const& text, char separator ) ;
	std::string join( std::vector< std::string > const& fields, std::string const& separator = "," ) ;

	// The fields of a comma-separated line; a field in double quotes may hold
	// commas (covariance columns are named "..._cov_1,2").
	std::vector< std::string > split_quoted( std::string const& line, char separator = ',' ) ;

	// The lines of a file that are neither blank nor comments ("#..."): the
	// data of a reference table (none when the file cannot be read).
	std::vector< std::string > data_lines( std::string const& path ) ;

	// A comma-separated (or otherwise separated) text, its blank lines and
	// lines beginning "#" (a results file's comments) left out: the header's
	// names, then each row's fields by name ("" for fields a short row lacks).
	struct CsvTable {
		typedef std::map< std::string, std::string > Row ;
		std::vector< std::string > columns ;
		std::vector< Row > rows ;

		// The first row whose `key` column holds `value` (and whose `key2`
		// column holds `value2`, when given); null when there is none.
		Row const* find( std::string const& key, std::string const& value, std::string const& key2 = "", std::string const& value2 = "" ) const ;
		// Every row's value of the column, in order.
		std::vector< std::string > column( std::string const& name ) const ;
	} ;
	CsvTable read_csv_table( std::string const& text, char separator = ',' ) ;

	// The records of a delimited text as a reader of comma-separated files
	// takes them: a field in double quotes may hold the separator, line
	// breaks and doubled double quotes (each one quote); a line that begins
	// with "#" outside quotes is a comment and is left out, as are blank
	// lines. `error` (when given) receives what breaks these rules, first
	// found ("" when nothing).
	std::vector< std::vector< std::string > > parse_delimited( std::string const& text, char separator, std::string* error = nullptr ) ;

	// The lines of a results text that are not comments ("#..."), the header first.
	std::vector< std::string > result_rows( std::string const& text ) ;

	// A results file: its column names and data rows, each cut at its
	// commas, and whether it ends with its completion mark.
	struct ResultsTable {
		std::string header ;
		std::vector< std::vector< std::string > > rows ;
		bool complete = false ;
	} ;
	ResultsTable read_results_table( std::string const& path ) ;
}

#endif
