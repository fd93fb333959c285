#ifndef RUZEREV_LINE_FIELDS_HPP
#define RUZEREV_LINE_FIELDS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>

// Line handling shared by the text readers whose variants are one line each,
// with identifying fields separated by runs of blanks.

namespace ruzerev {
	namespace impl {
		inline bool is_blank( char c ) {
			return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ;
		}

		enum class NextLine { eLine, eEnd, eReadFailure } ;

		// Reads lines into `line` until one holds more than blanks, adding 1 to
		// *line_number for every line read (blank ones included), so that it
		// holds the physical number of the line returned, counted from 1. Blank
		// lines up to the end of the stream are a clean end (eEnd); a stream that
		// fails on the way is eReadFailure, and *line_number is then the number
		// of the line that could not be read.
		inline NextLine read_next_non_blank_line( std::istream& stream, std::string& line, uint64_t* line_number ) {
			for( ;; ) {
				++*line_number ;
				if( !std::getline( stream, line ) ) {
					return stream.bad() ? NextLine::eReadFailure : NextLine::eEnd ;
				}
				if( std::find_if( line.begin(), line.end(), []( char c ) { return !is_blank( c ) ; } ) != line.end() ) {
					return NextLine::eLine ;
				}
			}
		}

		// The line of a MalformedInputError (counted from 0) for a physical line
		// counted from 1; beyond the range of the error's field it stays at the
		// field's largest value.
		inline int error_line( uint64_t physical_line ) {
			uint64_t const largest = uint64_t( std::numeric_limits< int >::max() ) ;
			return physical_line == 0 ? 0 : int( std::min( physical_line - 1, largest ) ) ;
		}

		// Copies up to `max_fields` fields of `line`, cut at runs of blanks and
		// starting at *pos, into fields[0...]. Returns how many were found;
		// *pos is left just after the last one.
		inline std::size_t cut_fields( std::string const& line, std::size_t* pos, std::string* fields, std::size_t max_fields ) {
			std::size_t const size = line.size() ;
			std::size_t count = 0 ;
			for( ; count < max_fields; ++count ) {
				while( *pos < size && is_blank( line[*pos] ) ) {
					++*pos ;
				}
				if( *pos == size ) {
					break ;
				}
				std::size_t const start = *pos ;
				while( *pos < size && !is_blank( line[*pos] ) ) {
					++*pos ;
				}
				fields[count].assign( line, start, *pos - start ) ;
			}
			return count ;
		}
	}
}

#endif
