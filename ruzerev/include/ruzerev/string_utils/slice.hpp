#ifndef RUZEREV_STRING_UTILS_SLICE_HPP
#define RUZEREV_STRING_UTILS_SLICE_HPP

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace ruzerev {
	namespace string_utils {
		// A non-owning view of the characters [start, end) of a character array.
		// Readers use slices to cut a line into fields without copying; the viewed
		// text must outlive every slice of it.
		// All positions taken and returned by members are relative to the view's start.
		struct slice {
		public:
			typedef std::size_t size_type ;
			static constexpr size_type npos = static_cast< size_type >( -1 ) ;

		public:
			// The whole of a zero-terminated string.
			slice( char const* s ) ;
			// The whole of a string.
			slice( std::string const& s ) ;
			// The whole of a view.
			slice( std::string_view s ) ;
			// Characters [start, end) of a string; requires start <= end <= s.size().
			slice( std::string const& s, size_type start, size_type end ) ;
			// Characters [start, end) of data, which runs up to end_of_data.
			slice( char const* data, char const* end_of_data, size_type start, size_type end ) ;
			slice( slice const& other ) = default ;
			slice& operator=( slice const& other ) = default ;

			size_type size() const { return m_end - m_start ; }
			bool empty() const { return m_end == m_start ; }
			char operator[]( size_type i ) const { return m_data[ m_start + i ] ; }
			char const* begin() const { return m_data + m_start ; }
			char const* end() const { return m_data + m_end ; }
			size_type get_start() const { return m_start ; }
			size_type get_end() const { return m_end ; }

			// A copy of the viewed characters.
			operator std::string() const { return std::string( begin(), end() ) ; }

			// First position >= pos holding c, or npos.
			size_type find( char c, size_type pos = 0 ) const ;
			// The view of positions [start, end) of this view.  The new end must
			// lie within the underlying data, not necessarily within this view.
			slice substr( size_type start, size_type end ) const ;
			// This view without leading and trailing characters that occur in chars.
			// If all characters are stripped the result is empty, at this view's start.
			slice strip( std::string const& chars ) const ;

			// Cut the view at every character that occurs in chars.  Empty pieces are
			// kept: k separators give k+1 pieces and an empty view gives one empty piece.
			std::vector< slice > split( std::string const& chars ) const ;
			// As above, appending the pieces to a caller's vector (existing elements stay).
			void split( std::string const& chars, std::vector< slice >* result ) const ;
			void split( std::string const& chars, std::vector< slice >& result ) const ;
			// As above, handing the pieces one by one, in order, to a callback.
			void split( std::string const& chars, std::function< void( slice ) > callback ) const ;

			bool operator==( std::string const& other ) const ;
			bool operator!=( std::string const& other ) const { return !operator==( other ) ; }
			bool operator==( char const* other ) const ;
			bool operator!=( char const* other ) const { return !operator==( other ) ; }

		private:
			char const* m_data ;
			char const* m_end_of_data ;
			size_type m_start ;
			size_type m_end ;

			template< typename Callback >
			void split_impl( std::string const& chars, Callback& callback ) const ;
		} ;

		// Same length and same bytes.
		bool operator==( slice const& left, slice const& right ) ;
		bool operator!=( slice const& left, slice const& right ) ;
		// Lexicographic on unsigned byte values; on a tie the shorter view is smaller.
		bool operator<( slice const& left, slice const& right ) ;
		bool operator>( slice const& left, slice const& right ) ;

		std::ostream& operator<<( std::ostream& out, slice const& s ) ;
		std::string operator+( std::string const& left, slice const& right ) ;

		// The pieces in order with the separator between neighbours.
		std::string join( std::vector< slice > const& pieces, std::string const& separator ) ;
	}
}

#endif
