/*
 * Rethrows a captured exception to learn its type, reports a matrix library failure as one line on
 * the program's output and returns -1, and lets an exception of another type pass on to the
 * caller.
 */
#include <cctype>
#include <exception>
#include <string>
#include <newmat/newmat.h>
#include "core/report_matrix_library_failure.hpp"

namespace core {
	namespace {
		// The library's message spreads over several lines; one line of words.
		std::string one_line( char const* text ) {
			std::string result ;
			for( char const* c = text; c && *c; ++c ) {
				// The cast keeps bytes above 127 from reaching std::isspace as negative values,
				// for which it is undefined.
				if( std::isspace( static_cast< unsigned char >( *c ) ) ) {
					if( !result.empty() && result.back() != ' ' ) {
						result += ' ' ;
					}
				} else {
					result += *c ;
				}
			}
			// Runs of whitespace were collapsed above, so at most one space trails: "\n a\n\n b
			// \n" becomes "a b".
			if( !result.empty() && result.back() == ' ' ) {
				result.pop_back() ;
			}
			return result ;
		}
	}

	int report_matrix_library_failure( parameters& params, std::exception_ptr const& failure ) {
		try {
			// `failure` must not be null: rethrowing a null pointer is undefined.
			std::rethrow_exception( failure ) ;
		}
		catch( NEWMAT::BaseException const& ) {
			// The text comes from a static member, not from the caught object.
			std::string const message = one_line( NEWMAT::BaseException::what() ) ;
			params.ostream_tee << "!! Error (matrix library): "
				<< ( message.empty() ? std::string( "the matrix library reported an error" ) : message )
				<< "\n" << std::flush ;
			return -1 ;
		}
	}
}
