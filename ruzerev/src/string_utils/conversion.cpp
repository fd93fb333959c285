#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "string_utils/read_whole.hpp"

namespace ruzerev {
	namespace string_utils {
		namespace {
			bool is_digit( char c ) {
				return c >= '0' && c <= '9' ;
			}

			bool is_space( char c ) {
				return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ;
			}

			// A base-10 integer with an optional sign that uses up the whole text, with
			// no white space anywhere.  This accepts exactly what the C library's strtol
			// accepts in the classic locale when it must consume the whole text and the
			// text may not start with white space, but it does not depend on the
			// locale, and a value outside the 64-bit range fails instead of saturating.
			std::int64_t parse_integer( char const* p, char const* const end ) {
				bool negative = false ;
				if( p != end && ( *p == '+' || *p == '-' ) ) {
					negative = ( *p == '-' ) ;
					++p ;
				}
				if( p == end ) {
					throw StringConversionError() ;
				}
				// Accumulate the magnitude; the most negative value has one more unit of
				// magnitude than the most positive.
				std::uint64_t const limit = negative
					? std::uint64_t( std::numeric_limits< std::int64_t >::max() ) + 1u
					: std::uint64_t( std::numeric_limits< std::int64_t >::max() ) ;
				std::uint64_t magnitude = 0 ;
				for( ; p != end; ++p ) {
					if( !is_digit( *p ) ) {
						throw StringConversionError() ;
					}
					unsigned int const digit = unsigned( *p - '0' ) ;
					if( magnitude > ( limit - digit ) / 10u ) {
						throw StringConversionError() ;
					}
					magnitude = magnitude * 10u + digit ;
				}
				if( negative ) {
					// Negate in unsigned arithmetic so the 64-bit minimum does not overflow.
					return ( magnitude == 0 ) ? 0 : -std::int64_t( magnitude - 1u ) - 1 ;
				}
				return std::int64_t( magnitude ) ;
			}

			template< typename Unsigned >
			Unsigned parse_unsigned( std::string const& s ) {
				// Formatted stream input would accept a minus sign and wrap the value
				// round to a huge number; a negative count or position is an error.
				std::size_t i = 0 ;
				while( i < s.size() && is_space( s[i] ) ) {
					++i ;
				}
				if( i < s.size() && s[i] == '-' ) {
					throw StringConversionError() ;
				}
				return impl::read_whole< Unsigned >( s ) ;
			}

			// 10 to the power 2^k, for k = 0 .. 8.
			double const powersOf10[] = { 10.0, 100.0, 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256 } ;
			int const maxExponent = 511 ;
			// Exponent digits beyond this magnitude no longer change the result (it is
			// far beyond maxExponent plus any realistic number of mantissa digits), so
			// accumulation stops growing here instead of overflowing.
			std::int64_t const exponentCap = std::int64_t( 1 ) << 50 ;
			std::size_t const maxMantissaDigits = 18 ;
		}

		template<> int to_repr< int >( std::string const& s ) {
			return to_int( slice( s ) ) ;
		}

		int to_int( slice const& s ) {
			std::int64_t const value = parse_integer( s.begin(), s.end() ) ;
			if( value > 2147483647 || value < -2147483648LL ) {
				throw StringConversionError() ;
			}
			return int( value ) ;
		}

		template<> long to_repr< long >( std::string const& s ) {
			static_assert( sizeof( long ) == sizeof( std::int64_t ), "long must be 64 bits" ) ;
			std::int64_t const value = parse_integer( s.data(), s.data() + s.size() ) ;
			if( value > 2147483647 ) {
				throw StringConversionError() ;
			}
			return long( value ) ;
		}

		template<> double to_repr< double >( std::string const& s ) {
			return strtod( slice( s ) ) ;
		}

		template<> unsigned int to_repr< unsigned int >( std::string const& s ) {
			return parse_unsigned< unsigned int >( s ) ;
		}

		template<> unsigned long to_repr< unsigned long >( std::string const& s ) {
			return parse_unsigned< unsigned long >( s ) ;
		}

		// The arithmetic below (integer accumulation of at most 18 digits, then at
		// most nine multiplications by powers of ten) fixes the result bit for bit;
		// it must not be replaced by a library conversion.
		double strtod( slice const& s ) {
			char const* p = s.begin() ;
			char const* const end = s.end() ;
			if( p == end ) {
				throw StringConversionError() ;
			}

			bool negative = false ;
			if( *p == '-' ) {
				negative = true ;
				++p ;
			} else if( *p == '+' ) {
				++p ;
			}
			if( p == end ) {
				throw StringConversionError() ;
			}

			if( end - p == 3 ) {
				char const a = char( p[0] | 0x20 ), b = char( p[1] | 0x20 ), c = char( p[2] | 0x20 ) ;
				if( a == 'n' && b == 'a' && c == 'n' ) {
					return std::numeric_limits< double >::quiet_NaN() ;
				} else if( a == 'i' && b == 'n' && c == 'f' ) {
					return negative ? -std::numeric_limits< double >::infinity() : std::numeric_limits< double >::infinity() ;
				}
			}

			// Mantissa: digits with at most one decimal point.
			std::size_t const noPoint = std::numeric_limits< std::size_t >::max() ;
			std::size_t decPt = noPoint ;
			std::size_t n = 0 ;
			// Leading zeros are not significant: they must not use up the digits
			// that are kept, or 0.0000000000000000001 would read as zero.
			char const* firstSignificant = 0 ;
			std::size_t leadingZeros = 0 ;
			for( ; p != end; ++p, ++n ) {
				if( is_digit( *p ) ) {
					if( firstSignificant == 0 ) {
						if( *p == '0' ) {
							++leadingZeros ;
						} else {
							firstSignificant = p ;
						}
					}
					continue ;
				}
				if( *p == '.' && decPt == noPoint ) {
					decPt = n ;
					continue ;
				}
				break ;
			}
			std::size_t digits = n ;
			if( decPt == noPoint ) {
				decPt = n ;
			} else {
				--digits ;
			}
			if( digits == 0 ) {
				throw StringConversionError() ;
			}

			// Without leading zeros, or with at most 18 digits in all, this is
			// decPt - min( digits, 18 ).
			std::size_t const significant = digits - leadingZeros ;
			std::size_t used = significant ;
			std::int64_t fracExp = std::int64_t( decPt ) - std::int64_t( digits ) ;
			if( significant > maxMantissaDigits ) {
				used = maxMantissaDigits ;
				fracExp += std::int64_t( significant - maxMantissaDigits ) ;
			}

			// Two nine-digit integers hold the used digits exactly.
			char const* q = firstSignificant ;
			std::int32_t frac1 = 0 ;
			for( ; used > 9; --used ) {
				char digit = *q++ ;
				if( digit == '.' ) {
					digit = *q++ ;
				}
				frac1 = 10 * frac1 + ( digit - '0' ) ;
			}
			std::int32_t frac2 = 0 ;
			for( ; used > 0; --used ) {
				char digit = *q++ ;
				if( digit == '.' ) {
					digit = *q++ ;
				}
				frac2 = 10 * frac2 + ( digit - '0' ) ;
			}
			double fraction = ( 1.0e9 * frac1 ) + frac2 ;

			// Exponent.
			if( p != end && ( *p == 'e' || *p == 'E' ) ) {
				++p ;
				if( p == end ) {
					throw StringConversionError() ;
				}
				bool expNegative = false ;
				if( *p == '-' || *p == '+' ) {
					expNegative = ( *p == '-' ) ;
					++p ;
					if( p == end ) {
						throw StringConversionError() ;
					}
				}
				std::int64_t exponent = 0 ;
				for( ; p != end && is_digit( *p ); ++p ) {
					if( exponent < exponentCap ) {
						exponent = 10 * exponent + ( *p - '0' ) ;
					}
				}
				fracExp = expNegative ? ( fracExp - exponent ) : ( fracExp + exponent ) ;
			}

			if( p != end ) {
				throw StringConversionError() ;
			}

			// Scale.  A zero mantissa stays zero: scaling it by an exponent so large that
			// the power of ten overflows would otherwise turn 0 * inf into NaN.
			if( fracExp != 0 && fraction != 0.0 ) {
				std::int64_t m = ( fracExp < 0 ) ? -fracExp : fracExp ;
				if( m > maxExponent ) {
					m = maxExponent ;
				}
				double dblExp = 1.0 ;
				for( double const* d = powersOf10; m != 0; m >>= 1, ++d ) {
					if( m & 1 ) {
						dblExp *= *d ;
					}
				}
				if( fracExp < 0 ) {
					fraction /= dblExp ;
				} else {
					fraction *= dblExp ;
				}
			}

			return negative ? -fraction : fraction ;
		}

		std::string to_round_trip_string( double value ) {
			char buffer[64] ;
			std::to_chars_result const result = std::to_chars( buffer, buffer + sizeof( buffer ), value ) ;
			return std::string( buffer, result.ptr ) ;
		}

		std::string quote_for_message( slice const& text, std::size_t shown ) {
			static char const hex[] = "0123456789abcdef" ;
			std::size_t const size = std::min< std::size_t >( text.size(), shown ) ;
			std::string result = "\"" ;
			for( std::size_t i = 0; i < size; ++i ) {
				unsigned char const c = static_cast< unsigned char >( text[i] ) ;
				switch( c ) {
					case '\r': result += "\\r" ; break ;
					case '\n': result += "\\n" ; break ;
					case '\t': result += "\\t" ; break ;
					case '\0': result += "\\0" ; break ;
					case '\\': result += "\\\\" ; break ;
					default:
						if( c < 0x20 || c == 0x7F ) {
							result += "\\x" ;
							result += hex[ c >> 4 ] ;
							result += hex[ c & 0xF ] ;
						} else {
							result += char( c ) ;
						}
				}
			}
			if( text.size() > shown ) {
				result += "..." ;
			}
			return result + "\"" ;
		}

		std::string const& windows_line_ends_advice() {
			static std::string const advice =
				"the file has Windows line ends (CR LF); convert them to Unix line ends first, e.g. with dos2unix"
				" or tr -d '\\r'" ;
			return advice ;
		}

		std::string const& carriage_return_message() {
			static std::string const message = "The line ends in a carriage return: " + windows_line_ends_advice() ;
			return message ;
		}

		std::string line_end_advice( slice const& text ) {
			if( !text.empty() && text[ text.size() - 1 ] == '\r' ) {
				return "; " + windows_line_ends_advice() ;
			}
			return "" ;
		}

		std::string describe_failed_conversion( slice const& text, std::string const& expected ) {
			return "found " + quote_for_message( text ) + " where " + expected + " was expected" + line_end_advice( text ) ;
		}

		StringConversionError value_conversion_error(
			std::string const& source,
			uint64_t line,
			std::string const& field,
			slice const& text,
			std::string const& expected
		) {
			return StringConversionError(
				"In source \"" + source + "\" on line " + std::to_string( line ) + ", " + field + ": "
				+ describe_failed_conversion( text, expected ) + "."
			) ;
		}
	}
}
