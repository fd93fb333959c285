#ifndef RUZEREV_STRING_UTILS_READ_WHOLE_HPP
#define RUZEREV_STRING_UTILS_READ_WHOLE_HPP

#include <locale>
#include <sstream>
#include <string>
#include "ruzerev/string_utils/conversion.hpp"

namespace ruzerev {
	namespace string_utils {
		namespace impl {
			// The value that formatted stream input (in the classic locale) reads
			// from the whole text; raises StringConversionError when it reads
			// nothing, or leaves anything after the value (a trailing space too).
			template< typename T >
			T read_whole( std::string const& s ) {
				std::istringstream stream( s ) ;
				stream.imbue( std::locale::classic() ) ;
				T result = T() ;
				stream >> result ;
				if( !stream ) {
					throw StringConversionError() ;
				}
				if( stream.peek() != std::char_traits< char >::eof() ) {
					throw StringConversionError() ;
				}
				return result ;
			}
		}
	}
}

#endif
