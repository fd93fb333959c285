/*
 * Turns prior specifications of the form name~family(a,b) into a list of entries, in input order.
 * Faults in a spec's overall shape, and a repeated parameter name, throw at once and end the whole
 * parse. Faults in the family or its values are instead caught and stored in that entry, so the
 * remaining specs are still read. A consumer therefore has to look at an entry's refusal before
 * using its family and numbers.
 */
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "core/parameters.hpp"

namespace core {
	namespace {
		std::string const parse_function = "parameters::parse_prior_specifications()" ;

		// The buffer always suffices for a pattern with one %s, since the value replaces those two
		// characters and one more byte is kept for the terminator.
		std::string format( char const* pattern, std::string const& value ) {
			std::vector< char > buffer( std::string( pattern ).size() + value.size() + 1 ) ;
			std::snprintf( buffer.data(), buffer.size(), pattern, value.c_str() ) ;
			return buffer.data() ;
		}

		// The family and the two values of a well-formed spec; raises what
		// refuses them.
		void read_family_and_values(
			std::string const& argument,
			std::string const& family,
			std::vector< std::string > const& values,
			parameters::PriorSpecification* result
		) {
			// Lowercasing makes the family case-insensitive, so "logF" and "LOGF" both match
			// "logf" below.
			std::string const lower_family = ruzerev::string_utils::to_lower( family ) ;
			if( lower_family == "gaussian" ) {
				if( values.size() != 2 ) {
					throw ruzerev::BadArgumentError(
						parse_function, argument,
						"Wrong number of parameters found for gaussian distribution (\"" + std::to_string( values.size() ) + "\", expected 2) - please specify mean and variance."
					) ;
				}
				result->family = parameters::PriorSpecification::gaussian ;
			} else if( lower_family == "logf" ) {
				if( values.size() != 2 ) {
					throw ruzerev::BadArgumentError(
						parse_function, argument,
						"Wrong number of parameters found for log F distribution (\"" + std::to_string( values.size() ) + "\", expected 2) - please specify nu1 and nu2"
					) ;
				}
				result->family = parameters::PriorSpecification::logF ;
			} else {
				throw ruzerev::BadArgumentError(
					parse_function, argument,
					format( "Unrecognised distribution specified (\"%s\"), should be \"gaussian\" or \"logF\"", family )
				) ;
			}
			// Both branches above have checked for exactly two values, so these indices are valid.
			// The result is filled as it goes: gaussian(0,-1) is refused below with 0 and -1
			// already stored.
			result->first = ruzerev::string_utils::to_repr< double >( values[0] ) ;
			result->second = ruzerev::string_utils::to_repr< double >( values[1] ) ;
			// A variance or a log-F parameter of 0 or less (or NaN) would
			// turn every fit's value into NaN or infinity.
			if( result->family == parameters::PriorSpecification::gaussian && !( result->second > 0.0 ) ) {
				throw ruzerev::BadArgumentError( parse_function, argument, "The variance of a gaussian prior must be greater than 0." ) ;
			}
			if( result->family == parameters::PriorSpecification::logF && !( result->first > 0.0 && result->second > 0.0 ) ) {
				throw ruzerev::BadArgumentError( parse_function, argument, "Both parameters (nu1, nu2) of a log F prior must be greater than 0." ) ;
			}
		}
	}

	parameters::PriorSpecifications parameters::parse_prior_specifications( std::vector< std::string > const& specs ) {
		PriorSpecifications result ;
		std::map< std::string, int > specs_per_name ;
		for( std::string const& spec: specs ) {
			std::string const argument = "spec=\"" + spec + "\"" ;
			std::vector< std::string > const pieces = ruzerev::string_utils::split( spec, "~" ) ;
			if( pieces.size() != 2 ) {
				throw ruzerev::BadArgumentError(
					parse_function, argument,
					format( "Malformatted value (\"%s\") specified, should be of the form <parameter name>~<family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"", spec )
				) ;
			}
			// For gaussian(0,1) the pieces are "gaussian", "0,1" and an empty one after the
			// closing bracket; text after the bracket makes the last piece non-empty and is
			// refused.
			std::vector< std::string > const distribution = ruzerev::string_utils::split( pieces[1], "()" ) ;
			if( distribution.size() != 3 || distribution[1].size() < 2 || !distribution[2].empty() ) {
				throw ruzerev::BadArgumentError(
					parse_function, argument,
					format( "Malformatted distribution (\"%s\") specified, should be of the form <family>(<parameters>)\n where family is one of \"gaussian\" or \"logF\"", pieces[1] )
				) ;
			}
			std::string const& name = pieces[0] ;
			// A new name starts at 0, so its first use gives 1 and a second gives 2, which throws.
			// Counting before the values are read means that a refused spec still claims its name.
			if( ++specs_per_name[ name ] > 1 ) {
				throw ruzerev::BadArgumentError( parse_function, argument, format( "More than one prior specified for parameter \"%s\"", name ) ) ;
			}
			PriorSpecification entry ;
			entry.text = spec ;
			entry.parameter = name ;
			try {
				read_family_and_values( argument, distribution[0], ruzerev::string_utils::split( distribution[1], "," ), &entry ) ;
			}
			catch( std::exception const& ) {
				// The exception pointer keeps the error's original type for a later rethrow,
				// though it is caught here by its base class.
				entry.refusal = std::current_exception() ;
			}
			result.push_back( entry ) ;
		}
		return result ;
	}
}
