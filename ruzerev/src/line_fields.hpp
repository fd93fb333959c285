#ifndef RUZEREV_LINE_FIELDS_HPP
#define RUZEREV_LINE_FIELDS_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"

// Line handling shared by the text readers whose variants are one line each,
// with identifying fields separated by runs of blanks.

namespace ruzerev {
	namespace impl {
		constexpr bool is_blank( char c ) {
			return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' ;
		}

		// is_blank as a table, one lookup per character of the values, which
		// are most of a file.
		struct BlankTable {
			bool blank[256] ;
			constexpr BlankTable(): blank() {
				for( int c = 0; c < 256; ++c ) {
					blank[c] = is_blank( char( c ) ) ;
				}
			}
			bool operator()( char c ) const { return blank[ static_cast< unsigned char >( c ) ] ; }
		} ;
		inline constexpr BlankTable blank_table {} ;

		// The next field of [p, end), fields cut at runs of blanks, as every
		// text reader whose fields are separated by blanks or tabs cuts them:
		// blanks before the first field, between two and after the last
		// separate and make no field. Sets *field_begin to the field's first
		// character and returns its end; when only blanks are left, both are
		// `end`.
		inline char const* next_field( char const* p, char const* end, char const** field_begin ) {
			while( p != end && blank_table( *p ) ) {
				++p ;
			}
			*field_begin = p ;
			while( p != end && !blank_table( *p ) ) {
				++p ;
			}
			return p ;
		}

		// The number of fields of [p, end), cut as next_field cuts them.
		inline std::size_t count_fields( char const* p, char const* end ) {
			std::size_t count = 0 ;
			for( char const* begin = p; ; ++count ) {
				p = next_field( p, end, &begin ) ;
				if( begin == end ) {
					return count ;
				}
			}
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

		// For a reader that has just read a blank line where a line of data
		// should stand: reads on, and tells whether only blank lines follow up
		// to the end of the stream (they end the data, as blank lines at the
		// end of every reader's file do: eEnd), a line that holds more follows
		// (the blank line stands among the data: eLine), or the stream failed
		// on the way (eReadFailure). The lines read are consumed.
		inline NextLine read_past_blank_lines( std::istream& stream ) {
			std::string line ;
			uint64_t line_number = 0 ;
			return read_next_non_blank_line( stream, line, &line_number ) ;
		}

		// What to add to a report that a file could not be read: what happened
		// (a compressed file cut short or damaged, and the last line read
		// whole), when the stream knows; nothing otherwise.
		inline std::string read_failure_advice( std::istream const& stream ) {
			std::string const description = describe_read_failure( stream ) ;
			return description.empty() ? description : ": " + description ;
		}

		// What follows the refusal of a position written in digits alone: the
		// number is too large, and the note says how large a position can be.
		inline std::string position_range_note( std::string const& text ) {
			if( !text.empty() && text.find_first_not_of( "0123456789" ) == std::string::npos ) {
				return ": it is larger than 4294967295, the largest position the formats hold" ;
			}
			return "" ;
		}

		// The line of a MalformedInputError (counted from 0) for a physical line
		// counted from 1; beyond the range of the error's field it stays at the
		// field's largest value.
		inline int error_line( uint64_t physical_line ) {
			uint64_t const largest = uint64_t( std::numeric_limits< int >::max() ) ;
			return physical_line == 0 ? 0 : int( std::min( physical_line - 1, largest ) ) ;
		}

		// For the readers whose first line is their first variant and gives
		// the number of samples (GEN, SHAPEIT and IMPUTE haplotypes, haplotype
		// allele probabilities), given the first line as read from `stream`:
		// when that line holds only blanks (or there was none), reads on, and
		// refuses the file as empty when no line that follows holds more. A
		// file without a variant line has no samples, and must not pass for
		// one whose samples are all missing. Returns otherwise; the stream may
		// then have been read further.
		inline void refuse_if_empty( std::string const& first_line, std::istream& stream, std::string const& filename ) {
			if( std::find_if( first_line.begin(), first_line.end(), []( char c ) { return !is_blank( c ) ; } ) != first_line.end() ) {
				return ;
			}
			std::string line ;
			uint64_t line_number = 1 ;
			switch( read_next_non_blank_line( stream, line, &line_number ) ) {
				case NextLine::eLine:
					return ;
				case NextLine::eReadFailure:
					throw MalformedInputError( filename, "Could not read from the file" + read_failure_advice( stream ), error_line( line_number ), -1 ) ;
				case NextLine::eEnd:
					break ;
			}
			throw MalformedInputError( filename, "The file is empty: it holds no variant line", 0, -1 ) ;
		}

		// How a text reader names a line's variant in an error: by its rsid,
		// then its other identifier and its position (a number already read).
		inline std::string variant_for_message( std::string const& rsid, std::string const& snpid, std::string const& position ) {
			return "variant " + string_utils::quote_for_message( rsid ) + " (SNPID " + string_utils::quote_for_message( snpid )
				+ ", position " + position + ")" ;
		}

		// The next line of data of a reader whose variants are one line each,
		// passing over blank lines: true when there is one, false at the clean
		// end of the data (only white space up to the end of the stream). A read
		// that fails runs `before_failure` (when given) and raises
		// MalformedInputError( filename, failure_message ) on the line that
		// could not be read.
		inline bool next_data_line(
			std::istream& stream, std::string& line, uint64_t* line_number,
			std::string const& filename, char const* failure_message,
			std::function< void() > const& before_failure = std::function< void() >()
		) {
			switch( read_next_non_blank_line( stream, line, line_number ) ) {
				case NextLine::eReadFailure:
					if( before_failure ) {
						before_failure() ;
					}
					throw MalformedInputError( filename, failure_message + read_failure_advice( stream ), error_line( *line_number ), -1 ) ;
				case NextLine::eEnd:
					return false ;
				case NextLine::eLine:
					break ;
			}
			return true ;
		}

		// Replaces *fields by the fields of `line`, cut at runs of blanks as
		// next_field cuts them; the slices point into `line`.
		inline void split_fields( std::string const& line, std::vector< string_utils::slice >* fields ) {
			fields->clear() ;
			char const* const data = line.data() ;
			char const* const end = data + line.size() ;
			for( char const* p = data; ; ) {
				char const* begin = nullptr ;
				p = next_field( p, end, &begin ) ;
				if( begin == end ) {
					return ;
				}
				fields->push_back( string_utils::slice( data, end, std::size_t( begin - data ), std::size_t( p - data ) ) ) ;
			}
		}

		// Copies up to `max_fields` fields of `line`, cut at runs of blanks and
		// starting at *pos, into fields[0...]. Returns how many were found;
		// *pos is left just after the last one.
		inline std::size_t cut_fields( std::string const& line, std::size_t* pos, std::string* fields, std::size_t max_fields ) {
			char const* const data = line.data() ;
			char const* const end = data + line.size() ;
			std::size_t count = 0 ;
			for( ; count < max_fields; ++count ) {
				char const* begin = nullptr ;
				char const* const field_end = next_field( data + *pos, end, &begin ) ;
				if( begin == end ) {
					*pos = line.size() ;
					break ;
				}
				fields[count].assign( begin, field_end ) ;
				*pos = std::size_t( field_end - data ) ;
			}
			return count ;
		}
	}
}

#endif
