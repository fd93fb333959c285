#ifndef RUZEREV_STRING_UTILS_STRING_UTILS_HPP
#define RUZEREV_STRING_UTILS_STRING_UTILS_HPP

#include <cstddef>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/string_utils/conversion.hpp"

// Byte-oriented, locale-free text handling of the data library.

namespace ruzerev {
	namespace string_utils {
		// Pieces of s between characters of split_chars; empty pieces are kept,
		// but an empty s gives no pieces at all.
		std::vector< std::string > split( std::string const& s, std::string const& split_chars ) ;
		// As split(), each piece stripped of leading and trailing strip_chars.
		std::vector< std::string > split_and_strip(
			std::string const& s, std::string const& split_chars, std::string const& strip_chars
		) ;
		// As split_and_strip(), dropping pieces that are empty after stripping.
		std::vector< std::string > split_and_strip_discarding_empty_entries(
			std::string const& s, std::string const& split_chars, std::string const& strip_chars
		) ;

		// The pieces in order with the separator between neighbours.
		std::string join( std::vector< std::string > const& pieces, std::string const& separator ) ;

		// The pieces as a list in a sentence: "a", "a and b", "a, b and c".
		std::string join_as_list( std::vector< std::string > const& pieces ) ;

		// The text as one word of a POSIX shell command, for commands that
		// messages print to be run as they stand: between single quotes, each
		// single quote written as '\''.
		std::string shell_word( std::string const& text ) ;

		// ASCII case folding; every other byte is left unchanged.
		inline char ascii_upper( char c ) {
			return ( c >= 'a' && c <= 'z' ) ? char( c - 'a' + 'A' ) : c ;
		}
		std::string to_lower( std::string const& s ) ;
		std::string to_upper( std::string const& s ) ;
		bool case_insensitive_equality( std::string const& left, std::string const& right ) ;

		// Word-wraps text for help output: the first line is taken to start at
		// starting_column, lines break at wrap_column (with a hyphen inside a word of
		// letters) and continuation lines are indented by indent_amount spaces.
		// Text shorter than the room left on the first line is returned unchanged.
		// Requires wrap_column > starting_column and wrap_column > indent_amount.
		std::string wrap(
			std::string const& text,
			std::size_t wrap_column,
			std::size_t starting_column,
			std::size_t indent_amount
		) ;

		// Splits line at characters of split_chars that lie outside regions enclosed
		// by the two delimiter characters; delimiters stay in the pieces.  An empty
		// line gives one empty piece.  An unclosed region raises BadArgumentError.
		std::vector< std::string > split_respecting_delimited_regions(
			std::string const& line,
			std::string const& split_chars,
			std::string const& delimiters
		) ;
	}
}

#endif
