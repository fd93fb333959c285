/*
 * Reads text files and cuts or edits their contents for comparisons. Most functions work on text
 * already in memory; the results table reader goes through read_file and split, and the CSV table
 * reader cuts its lines with split_quoted. parse_delimited is a separate, stricter parser that
 * walks the text by character, because its quoted fields may span lines.
 */
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "TextFiles.hpp"

namespace testing_support {
	std::string read_file( std::string const& path ) {
		std::ifstream stream( path, std::ios::binary ) ;
		return std::string( std::istreambuf_iterator< char >( stream ), std::istreambuf_iterator< char >() ) ;
	}

	std::string mask_times( std::string const& text, std::string const& mask ) {
		static std::regex const time( "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}" ) ;
		return std::regex_replace( text, time, mask ) ;
	}

	std::string without_input_identification( std::string const& text ) {
		// The first alternative takes the block up to and including the program line, with or
		// without input files; the second takes input files that no program line follows. Only the
		// first match is removed.
		static std::regex const identification(
			"# \n(# Input files:\n(#   [^\n]*\n)*)?# Program: [^\n]*\n|# \n# Input files:\n(#   [^\n]*\n)*"
		) ;
		return std::regex_replace( text, identification, "", std::regex_constants::format_first_only ) ;
	}

	bool remove_once( std::string* text, std::string const& part ) {
		return replace_once( text, part, "" ) ;
	}

	bool replace_once( std::string* text, std::string const& part, std::string const& by ) {
		std::size_t const where = text->find( part ) ;
		if( where == std::string::npos ) {
			return false ;
		}
		text->replace( where, part.size(), by ) ;
		return true ;
	}

	std::vector< std::string > split( std::string const& text, char separator ) {
		std::vector< std::string > result ;
		// getline reports no piece after a final separator: "a,,b," gives "a", "" and "b", and an
		// empty text gives nothing.
		std::istringstream stream( text ) ;
		for( std::string piece; std::getline( stream, piece, separator ); ) {
			result.push_back( piece ) ;
		}
		return result ;
	}

	std::string between( std::string const& out, std::string const& begin, std::string const& end ) {
		std::size_t const first = out.find( begin ) ;
		// The search for the end starts behind the first marker, so both markers may be the same
		// text. A missing first marker carries npos through to the return.
		std::size_t const last = ( first == std::string::npos ) ? first : out.find( end, first + begin.size() ) ;
		return ( last == std::string::npos ) ? std::string() : out.substr( first + begin.size(), last - first - begin.size() ) ;
	}

	std::string join( std::vector< std::string > const& fields, std::string const& separator ) {
		std::string result ;
		for( std::size_t i = 0; i < fields.size(); ++i ) {
			result += ( i ? separator : "" ) + fields[i] ;
		}
		return result ;
	}

	std::vector< std::string > result_rows( std::string const& text ) {
		std::vector< std::string > rows ;
		for( std::string const& line: split( text, '\n' ) ) {
			// An empty line does not compare equal to "#", so blank lines are kept here, unlike in
			// read_results_table.
			if( line.compare( 0, 1, "#" ) != 0 ) {
				rows.push_back( line ) ;
			}
		}
		return rows ;
	}

	ResultsTable read_results_table( std::string const& path ) {
		ResultsTable table ;
		std::string last ;
		for( std::string const& line: split( read_file( path ), '\n' ) ) {
			// Noted before comments are skipped, since the completion mark is itself a comment. A
			// final line break adds no empty piece, so this ends as the last written line.
			last = line ;
			if( line.empty() || line[0] == '#' ) {
				continue ;
			}
			if( table.header.empty() ) {
				table.header = line ;
			} else {
				table.rows.push_back( split( line, ',' ) ) ;
			}
		}
		// 27 is the length of the mark without the time that follows it.
		table.complete = last.compare( 0, 27, "# Completed successfully at" ) == 0 ;
		return table ;
	}

	// Each double quote switches the quoted state and is dropped, so a,"x_1,2",b gives a, x_1,2
	// and b. An empty line gives one empty field.
	std::vector< std::string > split_quoted( std::string const& line, char separator ) {
		std::vector< std::string > result( 1 ) ;
		bool quoted = false ;
		for( char c: line ) {
			if( c == '"' ) {
				quoted = !quoted ;
			} else if( c == separator && !quoted ) {
				result.push_back( "" ) ;
			} else {
				result.back().push_back( c ) ;
			}
		}
		return result ;
	}

	// Each pass of the outer loop skips one comment or blank line, or reads one record. The first
	// problem stops both loops; the records so far are still returned, including the one being
	// read. A last record needs no line break.
	std::vector< std::vector< std::string > > parse_delimited( std::string const& text, char separator, std::string* error ) {
		std::vector< std::vector< std::string > > records ;
		std::string problem ;
		std::size_t i = 0 ;
		std::size_t const n = text.size() ;
		while( i < n && problem.empty() ) {
			// At the start of a line: comments and blank lines are no records.
			if( text[i] == '#' || text[i] == '\n' || text[i] == '\r' ) {
				std::size_t const end = text.find( '\n', i ) ;
				i = ( end == std::string::npos ) ? n : end + 1 ;
				continue ;
			}
			std::vector< std::string > record( 1 ) ;
			bool at_field_start = true ;
			bool ended = false ;
			while( i < n && !ended && problem.empty() ) {
				char const c = text[i] ;
				if( at_field_start && c == '"' ) {
					// A quoted field runs to the quote that no quote follows.
					++i ;
					while( true ) {
						if( i >= n ) {
							problem = "a quoted field is not closed before the end of the text" ;
							break ;
						}
						if( text[i] == '"' ) {
							// A doubled quote stands for one and the field goes on: "a""b" reads
							// as a"b.
							if( i + 1 < n && text[ i + 1 ] == '"' ) {
								record.back().push_back( '"' ) ;
								i += 2 ;
								continue ;
							}
							++i ;
							break ;
						}
						record.back().push_back( text[i++] ) ;
					}
					// A separator or line break is left unread here, for the next pass of the
					// inner loop to handle.
					if( problem.empty() && i < n && text[i] != separator && text[i] != '\n' && text[i] != '\r' ) {
						problem = "a quoted field is followed by \"" + std::string( 1, text[i] ) + "\" in record " + std::to_string( records.size() + 1 ) ;
					}
					at_field_start = false ;
				} else if( c == separator ) {
					record.push_back( "" ) ;
					at_field_start = true ;
					++i ;
				} else if( c == '\n' || c == '\r' ) {
					// A carriage return and line feed together count as one line end.
					i += ( c == '\r' && i + 1 < n && text[ i + 1 ] == '\n' ) ? 2 : 1 ;
					ended = true ;
				} else {
					if( c == '"' ) {
						problem = "a double quote inside an unquoted field of record " + std::to_string( records.size() + 1 ) ;
					}
					record.back().push_back( c ) ;
					at_field_start = false ;
					++i ;
				}
			}
			records.push_back( record ) ;
		}
		if( error ) {
			*error = problem ;
		}
		return records ;
	}

	std::vector< std::string > data_lines( std::string const& path ) {
		std::vector< std::string > lines ;
		std::ifstream file( path ) ;
		for( std::string line; std::getline( file, line ); ) {
			if( !line.empty() && line[0] != '#' ) {
				lines.push_back( line ) ;
			}
		}
		return lines ;
	}

	// An unknown column name makes at() throw std::out_of_range. The pointer refers into rows and
	// holds only while rows is not changed.
	CsvTable::Row const* CsvTable::find( std::string const& key, std::string const& value, std::string const& key2, std::string const& value2 ) const {
		for( Row const& row: rows ) {
			if( row.at( key ) == value && ( key2.empty() || row.at( key2 ) == value2 ) ) {
				return &row ;
			}
		}
		return nullptr ;
	}

	std::vector< std::string > CsvTable::column( std::string const& name ) const {
		std::vector< std::string > result ;
		for( Row const& row: rows ) {
			result.push_back( row.at( name ) ) ;
		}
		return result ;
	}

	CsvTable read_csv_table( std::string const& text, char separator ) {
		CsvTable table ;
		std::istringstream stream( text ) ;
		for( std::string line; std::getline( stream, line ); ) {
			// getline leaves the carriage return of a Windows line end. It goes before the blank
			// test, so a line holding nothing else counts as blank.
			if( !line.empty() && line.back() == '\r' ) {
				line.pop_back() ;
			}
			if( line.empty() || line[0] == '#' ) {
				continue ;
			}
			std::vector< std::string > const fields = split_quoted( line, separator ) ;
			if( table.columns.empty() ) {
				table.columns = fields ;
				continue ;
			}
			std::map< std::string, std::string > row ;
			// Going by the header gives every row all columns, which the lookups by at() rely on.
			// Fields beyond the header are dropped, and of two columns with the same name the
			// later one's value stays.
			for( std::size_t i = 0; i < table.columns.size(); ++i ) {
				row[ table.columns[i] ] = i < fields.size() ? fields[i] : "" ;
			}
			table.rows.push_back( row ) ;
		}
		return table ;
	}
}
