/*
 * Implements a view of characters it does not own: a pointer to the whole text, the end of that
 * text, and the offsets where the view starts and ends. The cutting operations (substr, strip,
 * split) make new views of the same text by moving the offsets and copy no characters, so the text
 * must outlive the views cut from it. Offsets given to find and substr count from the start of the
 * view, not of the text. Stripping and splitting look characters up in a table built once per
 * call.
 */
#include <algorithm>
#include <cstring>
#include <ostream>
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace string_utils {
		namespace {
			// One table lookup per byte tells whether it is a separator.
			struct CharacterSet {
				explicit CharacterSet( std::string const& chars ) {
					std::fill( m_member, m_member + 256, false ) ;
					for( char c: chars ) {
						// A plain char may be signed, so without the cast a byte from 0x80 up
						// could give a negative index.
						m_member[ static_cast< unsigned char >( c ) ] = true ;
					}
				}
				bool contains( char c ) const { return m_member[ static_cast< unsigned char >( c ) ] ; }
			private:
				bool m_member[ 256 ] ;
			} ;
		}

		slice::slice( char const* s ):
			m_data( s ),
			m_end_of_data( 0 ),
			m_start( 0 ),
			m_end( 0 )
		{
			// The length is set here and not in the initialiser list because strlen must not run
			// before the null check.
			RUZ_CHECK( s != 0 ) ;
			m_end = std::strlen( s ) ;
			m_end_of_data = m_data + m_end ;
		}

		slice::slice( std::string const& s ):
			m_data( s.data() ),
			m_end_of_data( s.data() + s.size() ),
			m_start( 0 ),
			m_end( s.size() )
		{}

		slice::slice( std::string_view s ):
			// An empty view may have no characters to point at.
			m_data( s.data() == nullptr ? "" : s.data() ),
			m_end_of_data( m_data + s.size() ),
			m_start( 0 ),
			m_end( s.size() )
		{}

		slice::slice( std::string const& s, size_type start, size_type end ):
			m_data( s.data() ),
			m_end_of_data( s.data() + s.size() ),
			m_start( start ),
			m_end( end )
		{
			RUZ_CHECK( start <= end ) ;
			RUZ_CHECK( end <= s.size() ) ;
		}

		slice::slice( char const* data, char const* end_of_data, size_type start, size_type end ):
			m_data( data ),
			m_end_of_data( end_of_data ),
			m_start( start ),
			m_end( end )
		{
			RUZ_CHECK( data != 0 && end_of_data != 0 ) ;
			// A reversed pair would make the difference below negative, which as a size_type is
			// huge and would let through nearly any end.
			RUZ_CHECK( data <= end_of_data ) ;
			RUZ_CHECK( start <= end ) ;
			RUZ_CHECK( end <= size_type( end_of_data - data ) ) ;
		}

		slice::size_type slice::find( char c, size_type pos ) const {
			// Also covers an empty slice, so memchr is only given a range with characters in it.
			if( pos >= size() ) {
				return npos ;
			}
			char const* found = static_cast< char const* >( std::memchr( begin() + pos, c, size() - pos ) ) ;
			return ( found == 0 ) ? npos : size_type( found - begin() ) ;
		}

		slice slice::substr( size_type start, size_type end ) const {
			RUZ_CHECK( start <= end ) ;
			// The limit is the end of the underlying text, not of this slice, so the result may
			// reach past m_end: with the slice [1, 3) of "abcdef", substr( 0, 5 ) is accepted and
			// gives "bcdef".
			RUZ_CHECK( end <= size_type( m_end_of_data - m_data ) - m_start ) ;
			return slice( m_data, m_end_of_data, m_start + start, m_start + end ) ;
		}

		slice slice::strip( std::string const& chars ) const {
			if( chars.empty() ) {
				return *this ;
			}
			CharacterSet const set( chars ) ;
			size_type first = m_start ;
			while( first < m_end && set.contains( m_data[ first ] ) ) {
				++first ;
			}
			// Nothing but strip characters: the result is an empty slice at the original start,
			// still pointing into the same text.
			if( first == m_end ) {
				return slice( m_data, m_end_of_data, m_start, m_start ) ;
			}
			size_type last = m_end ;
			// Needs no lower bound: the character at first is not in the set, so the loop stops
			// there at the latest.
			while( set.contains( m_data[ last - 1 ] ) ) {
				--last ;
			}
			return slice( m_data, m_end_of_data, first, last ) ;
		}

		// Calls back once per piece, in order, so k separators give k + 1 pieces and an empty
		// slice gives one empty piece. Neighbouring separators are not merged: "a,,b" cut at ","
		// gives "a", "" and "b".
		template< typename Callback >
		void slice::split_impl( std::string const& chars, Callback& callback ) const {
			CharacterSet const set( chars ) ;
			size_type piece_start = m_start ;
			while( true ) {
				size_type piece_end = piece_start ;
				while( piece_end < m_end && !set.contains( m_data[ piece_end ] ) ) {
					++piece_end ;
				}
				callback( slice( m_data, m_end_of_data, piece_start, piece_end ) ) ;
				// A separator in last place does not end the loop: piece_start then becomes m_end,
				// and one more, empty piece follows.
				if( piece_end == m_end ) {
					break ;
				}
				piece_start = piece_end + 1 ;
			}
		}

		std::vector< slice > slice::split( std::string const& chars ) const {
			std::vector< slice > result ;
			result.reserve( 1000 ) ;
			split( chars, result ) ;
			return result ;
		}

		void slice::split( std::string const& chars, std::vector< slice >* result ) const {
			RUZ_CHECK( result != 0 ) ;
			split( chars, *result ) ;
		}

		// Appends without clearing, so whatever result already holds stays in front of the new
		// pieces.
		void slice::split( std::string const& chars, std::vector< slice >& result ) const {
			auto append = [&result]( slice const& piece ) { result.push_back( piece ) ; } ;
			split_impl( chars, append ) ;
		}

		void slice::split( std::string const& chars, std::function< void( slice ) > callback ) const {
			split_impl( chars, callback ) ;
		}

		bool slice::operator==( std::string const& other ) const {
			return other.size() == size() && std::equal( begin(), end(), other.data() ) ;
		}

		bool slice::operator==( char const* other ) const {
			RUZ_CHECK( other != 0 ) ;
			// Compare without measuring other first: stop at its terminator or our end.
			size_type i = 0 ;
			for( ; i < size(); ++i ) {
				// Testing for the terminator first makes a '\0' inside the slice a mismatch, and
				// keeps the loop from reading beyond the end of other.
				if( other[i] == '\0' || other[i] != ( *this )[i] ) {
					return false ;
				}
			}
			return other[i] == '\0' ;
		}

		bool operator==( slice const& left, slice const& right ) {
			return left.size() == right.size() && std::equal( left.begin(), left.end(), right.begin() ) ;
		}

		bool operator!=( slice const& left, slice const& right ) {
			return !( left == right ) ;
		}

		// Orders by unsigned byte value, and by length when one is a prefix of the other: "ab"
		// comes before "abc".
		bool operator<( slice const& left, slice const& right ) {
			std::size_t const common = std::min( left.size(), right.size() ) ;
			int const c = ( common == 0 ) ? 0 : std::memcmp( left.begin(), right.begin(), common ) ;
			if( c != 0 ) {
				return c < 0 ;
			}
			return left.size() < right.size() ;
		}

		bool operator>( slice const& left, slice const& right ) {
			return right < left ;
		}

		std::ostream& operator<<( std::ostream& out, slice const& s ) {
			return out.write( s.begin(), std::streamsize( s.size() ) ) ;
		}

		std::string operator+( std::string const& left, slice const& right ) {
			std::string result ;
			result.reserve( left.size() + right.size() ) ;
			result.append( left ) ;
			result.append( right.begin(), right.end() ) ;
			return result ;
		}

		std::string join( std::vector< slice > const& pieces, std::string const& separator ) {
			if( pieces.empty() ) {
				return std::string() ;
			}
			// The empty case has returned already; with no pieces, size() - 1 would wrap round.
			std::size_t size = separator.size() * ( pieces.size() - 1 ) ;
			for( slice const& piece: pieces ) {
				size += piece.size() ;
			}
			std::string result ;
			result.reserve( size ) ;
			for( std::size_t i = 0; i < pieces.size(); ++i ) {
				if( i > 0 ) {
					result.append( separator ) ;
				}
				result.append( pieces[i].begin(), pieces[i].end() ) ;
			}
			return result ;
		}
	}
}
