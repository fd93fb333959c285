/*
 * Splits, joins, quotes, wraps and changes the case of std::string text, returning new strings and
 * leaving the input alone. The plain and stripping splits share split_impl, which cuts at any one
 * of the split characters and passes each range through strip; splitting around delimited regions
 * has its own scan, as it must track whether it is inside one. Joining strings is handed to the
 * slice version of join. Letter tests look at ASCII only and so do not depend on the locale.
 */
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace string_utils {
		namespace {
			bool is_ascii_letter( char c ) {
				return ( c >= 'A' && c <= 'Z' ) || ( c >= 'a' && c <= 'z' ) ;
			}

			char ascii_lower( char c ) {
				return ( c >= 'A' && c <= 'Z' ) ? char( c - 'A' + 'a' ) : c ;
			}

			// Characters [start, end) of s without leading and trailing strip_chars.
			std::string strip( std::string const& s, std::size_t start, std::size_t end, std::string const& strip_chars ) {
				RUZ_CHECK( start <= end ) ;
				if( strip_chars.empty() || start == end ) {
					return s.substr( start, end - start ) ;
				}
				std::size_t const first = s.find_first_not_of( strip_chars, start ) ;
				// The search runs to the end of s, not of the range, so a hit at or after end also
				// means that the range holds only strip characters.
				if( first == std::string::npos || first >= end ) {
					return std::string() ;
				}
				// Cannot fail or land before first, since the character at first is itself not a
				// strip character. The early return for start == end keeps end - 1 inside the
				// range.
				std::size_t const last = s.find_last_not_of( strip_chars, end - 1 ) ;
				return s.substr( first, last + 1 - first ) ;
			}

			std::vector< std::string > split_impl(
				std::string const& s,
				std::string const& split_chars,
				std::string const& strip_chars,
				bool keep_empty
			) {
				std::vector< std::string > result ;
				// An empty text gives no pieces, even with keep_empty; slice::split gives one
				// empty piece for it.
				if( s.empty() ) {
					return result ;
				}
				std::size_t pos = 0 ;
				while( true ) {
					std::size_t end = s.find_first_of( split_chars, pos ) ;
					if( end == std::string::npos ) {
						end = s.size() ;
					}
					std::string piece = strip( s, pos, end, strip_chars ) ;
					if( keep_empty || !piece.empty() ) {
						result.push_back( std::move( piece ) ) ;
					}
					// Only the range that runs to the end of the text stops the loop, so "a,"
					// still yields an empty piece after the separator.
					if( end == s.size() ) {
						break ;
					}
					pos = end + 1 ;
				}
				return result ;
			}
		}

		std::vector< std::string > split( std::string const& s, std::string const& split_chars ) {
			return split_impl( s, split_chars, "", true ) ;
		}

		std::vector< std::string > split_and_strip(
			std::string const& s, std::string const& split_chars, std::string const& strip_chars
		) {
			return split_impl( s, split_chars, strip_chars, true ) ;
		}

		std::vector< std::string > split_and_strip_discarding_empty_entries(
			std::string const& s, std::string const& split_chars, std::string const& strip_chars
		) {
			return split_impl( s, split_chars, strip_chars, false ) ;
		}

		std::string join( std::vector< std::string > const& pieces, std::string const& separator ) {
			// The slices point into pieces, which outlives the call, so the characters are copied
			// only once, into the result.
			return join( std::vector< slice >( pieces.begin(), pieces.end() ), separator ) ;
		}

		// Puts " and " before the last piece and ", " before the others in between: "a", "a and
		// b", "a, b and c".
		std::string join_as_list( std::vector< std::string > const& pieces ) {
			std::string result ;
			for( std::size_t i = 0; i < pieces.size(); ++i ) {
				result += ( i == 0 ? "" : ( i + 1 == pieces.size() ? " and " : ", " ) ) + pieces[i] ;
			}
			return result ;
		}

		// A single-quoted shell word cannot contain a single quote, so each one closes the quotes,
		// adds an escaped quote and opens them again: it's becomes 'it'\''s'. An empty text gives
		// '', still one word.
		std::string shell_word( std::string const& text ) {
			std::string result = "'" ;
			for( char const c: text ) {
				result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
			}
			return result + "'" ;
		}

		std::string to_lower( std::string const& s ) {
			std::string result( s ) ;
			for( char& c: result ) {
				c = ascii_lower( c ) ;
			}
			return result ;
		}

		std::string to_upper( std::string const& s ) {
			std::string result( s ) ;
			for( char& c: result ) {
				c = ascii_upper( c ) ;
			}
			return result ;
		}

		bool case_insensitive_equality( std::string const& left, std::string const& right ) {
			if( left.size() != right.size() ) {
				return false ;
			}
			for( std::size_t i = 0; i < left.size(); ++i ) {
				if( ascii_lower( left[i] ) != ascii_lower( right[i] ) ) {
					return false ;
				}
			}
			return true ;
		}

		// Breaks text into lines, counting the first from starting_column, the width already in
		// use. With wrap_column 5, starting_column 0 and indent_amount 2, "hello" becomes "  hel-"
		// and "  lo".
		std::string wrap(
			std::string const& text,
			std::size_t wrap_column,
			std::size_t starting_column,
			std::size_t indent_amount
		) {
			RUZ_CHECK( wrap_column > starting_column ) ;
			RUZ_CHECK( wrap_column > indent_amount ) ;
			// Text that fits is returned as it is, so newlines within it get no indent after them.
			if( text.size() < wrap_column - starting_column ) {
				return text ;
			}
			std::string const indent( indent_amount, ' ' ) ;
			std::string result ;
			std::size_t column = starting_column ;
			std::size_t const n = text.size() ;
			for( std::size_t i = 0; i < n; ++i ) {
				// True after each line break, and at the start of the text if starting_column is
				// 0. Spaces and newlines here are dropped, so blank lines in the text disappear.
				if( column == 0 ) {
					result.append( indent ) ;
					column = indent_amount ;
					while( i < n && ( text[i] == ' ' || text[i] == '\n' ) ) {
						++i ;
					}
					if( i == n ) {
						break ;
					}
				}
				char const c = text[i] ;
				result.push_back( c ) ;
				if( c == '\n' ) {
					column = 0 ;
					continue ;
				}
				++column ;
				// Nothing is broken after the last character. The hyphen added below comes on top
				// of wrap_column, so such a line is one character longer.
				if( column >= wrap_column && i + 1 < n ) {
					char const next = text[i+1] ;
					if( is_ascii_letter( c ) && is_ascii_letter( next ) ) {
						result.append( "-\n" ) ;
						column = 0 ;
					} else if( c == ' ' || next == ' ' || next == '\n' ) {
						result.push_back( '\n' ) ;
						column = 0 ;
					}
					// Otherwise there is no good place to break here; try at the next character.
				}
			}
			return result ;
		}

		// Cuts line at split characters outside delimited regions and keeps the delimiters in the
		// pieces: "a,[b,c],d" with "," and "[]" gives "a", "[b,c]" and "d".
		std::vector< std::string > split_respecting_delimited_regions(
			std::string const& line,
			std::string const& split_chars,
			std::string const& delimiters
		) {
			RUZ_CHECK( delimiters.size() == 2 ) ;
			// Outside a region the split test below comes first, so an opening delimiter that was
			// also a split character would never open one.
			RUZ_CHECK( split_chars.find( delimiters[0] ) == std::string::npos ) ;
			std::vector< std::string > result ;
			bool inside = false ;
			std::size_t piece_start = 0 ;
			for( std::size_t i = 0; i < line.size(); ++i ) {
				char const c = line[i] ;
				if( !inside && split_chars.find( c ) != std::string::npos ) {
					result.push_back( line.substr( piece_start, i - piece_start ) ) ;
					piece_start = i + 1 ;
				} else if( c == delimiters[0] || c == delimiters[1] ) {
					// Either delimiter flips the state, so regions do not nest, and both
					// delimiters may be the same character, such as a double quote.
					inside = !inside ;
				}
			}
			if( inside ) {
				throw BadArgumentError(
					"ruzerev::string_utils::split_respecting_delimited_regions()",
					"line=\"" + line + "\"",
					""
				) ;
			}
			// Added even when empty, so an empty line gives one empty piece.
			result.push_back( line.substr( piece_start ) ) ;
			return result ;
		}
	}
}
