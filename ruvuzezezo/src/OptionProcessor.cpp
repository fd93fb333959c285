#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "ruvuzezezo/OptionProcessor.hpp"
#include "programming_error.hpp"

namespace ruvuzezezo {
	namespace {
		enum Conversion { converted, malformed, out_of_range } ;

		// Reads the whole text as one T: leading white space is skipped, then the
		// number must run to the very end of the text. A number written whole
		// but too large for T is out of range rather than malformed, so that the
		// user is told why it was refused.
		template< typename T >
		Conversion convert_whole( std::string const& text, T* result ) {
			std::istringstream stream( text ) ;
			stream >> *result ;
			if( stream.fail() ) {
				// The stream stores the largest value of the sign on overflow, and
				// 0 for text that is not a number at all.
				bool const overflow = ( *result == std::numeric_limits< T >::max() || *result == std::numeric_limits< T >::lowest() ) ;
				stream.clear() ;
				stream.get() ;
				return ( overflow && stream.eof() ) ? out_of_range : malformed ;
			}
			stream.get() ;
			return stream.eof() ? converted : malformed ;
		}

		template< typename T > std::string describe_expected() ;

		template<> std::string describe_expected< int >() {
			return "a whole number" ;
		}

		template<> std::string describe_expected< double >() {
			return "a number" ;
		}

		template< typename T >
		std::string describe_range() {
			std::ostringstream stream ;
			stream << "from " << std::numeric_limits< T >::lowest() << " to " << std::numeric_limits< T >::max() ;
			return stream.str() ;
		}

		// Converts one value of the option, or raises the error that names the
		// option, the value and what was expected.
		template< typename T >
		T convert_value( std::string const& option_name, std::string const& text, std::vector< std::string > const& values ) {
			T result = T() ;
			switch( convert_whole( text, &result ) ) {
				case converted:
					return result ;
				case out_of_range:
					throw OptionValueInvalidException(
						option_name, values,
						describe_option_value( option_name, text ) + " is out of range: "
						+ describe_expected< T >() + " " + describe_range< T >() + " is expected"
					) ;
				case malformed:
				default:
					throw OptionValueInvalidException(
						option_name, values,
						describe_option_value( option_name, text ) + " is not " + describe_expected< T >()
					) ;
			}
		}
	}

	namespace {
		// A word written as an option is: a hyphen then a letter. "-", "-1",
		// "-0.5", "-inf" (numbers) and "--x" are not.
		bool is_written_as_option( std::string const& word ) {
			if( word.size() < 2 || word[0] != '-' || !std::isalpha( static_cast< unsigned char >( word[1] ) ) ) {
				return false ;
			}
			char* end = nullptr ;
			std::strtod( word.c_str(), &end ) ;
			return end != word.c_str() + word.size() ;
		}

		// The word without its leading hyphens, in lower case: the part of
		// an option's name that a misspelling is compared on.
		std::string comparable_part( std::string const& word ) {
			std::string result = word.substr( std::min( word.find_first_not_of( '-' ), word.size() ) ) ;
			for( char& c: result ) {
				c = static_cast< char >( std::tolower( static_cast< unsigned char >( c ) ) ) ;
			}
			return result ;
		}

		// Edits (a character inserted, removed or replaced, or two neighbours
		// swapped) that turn one text into the other.
		std::size_t edit_distance( std::string const& a, std::string const& b ) {
			std::vector< std::vector< std::size_t > > d( a.size() + 1, std::vector< std::size_t >( b.size() + 1, 0 ) ) ;
			for( std::size_t i = 0; i <= a.size(); ++i ) {
				d[i][0] = i ;
			}
			for( std::size_t j = 0; j <= b.size(); ++j ) {
				d[0][j] = j ;
			}
			for( std::size_t i = 1; i <= a.size(); ++i ) {
				for( std::size_t j = 1; j <= b.size(); ++j ) {
					std::size_t const replace = d[i-1][j-1] + ( a[i-1] == b[j-1] ? 0 : 1 ) ;
					d[i][j] = std::min( { d[i-1][j] + 1, d[i][j-1] + 1, replace } ) ;
					if( i > 1 && j > 1 && a[i-1] == b[j-2] && a[i-2] == b[j-1] ) {
						d[i][j] = std::min( d[i][j], d[i-2][j-2] + 1 ) ;
					}
				}
			}
			return d[ a.size() ][ b.size() ] ;
		}

		// How many edits still make a known name "close" to a word of this
		// length: none for one or two letters (any other short name would be
		// as close), then one more for every six letters.
		std::size_t edits_allowed( std::size_t length ) {
			return ( length < 3 ) ? 0 : ( 1 + length / 6 ) ;
		}

		// "a", "a and b", "a, b and c".
		std::string list_of( std::vector< std::string > const& words ) {
			std::string result ;
			for( std::size_t i = 0; i < words.size(); ++i ) {
				if( i > 0 ) {
					result += ( i + 1 == words.size() ) ? " and " : ", " ;
				}
				result += words[i] ;
			}
			return result ;
		}
	}

	OptionProcessor::OptionProcessor() {}

	OptionProcessor::~OptionProcessor() {}

	OptionDefinition& OptionProcessor::operator[]( std::string const& option_name ) {
		if( is_declared( option_name ) ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::operator[]()", option_name, "is declared twice" ) ;
		}
		OptionDefinition& result = m_option_definitions.emplace(
			option_name, OptionDefinition( option_name, m_current_group )
		).first->second ;
		m_option_groups[ m_current_group ].insert( option_name ) ;
		bool group_is_listed = false ;
		for( std::string const& group_name: m_option_group_names ) {
			group_is_listed = group_is_listed || ( group_name == m_current_group ) ;
		}
		if( !group_is_listed ) {
			m_option_group_names.push_back( m_current_group ) ;
		}
		return result ;
	}

	void OptionProcessor::declare_group( std::string const& group_name ) {
		m_option_groups[ group_name ] ;
		m_current_group = group_name ;
	}

	void OptionProcessor::option_excludes_option( std::string const& excluding_option, std::string const& excluded_option ) {
		get_definition( excluding_option, "OptionProcessor::option_excludes_option()" ) ;
		get_definition( excluded_option, "OptionProcessor::option_excludes_option()" ) ;
		m_option_exclusions[ excluding_option ].insert( excluded_option ) ;
	}

	void OptionProcessor::option_excludes_group( std::string const& excluding_option, std::string const& group_name ) {
		get_definition( excluding_option, "OptionProcessor::option_excludes_group()" ) ;
		auto const where = m_option_groups.find( group_name ) ;
		if( where == m_option_groups.end() ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::option_excludes_group()", excluding_option, "is set to exclude a group that does not exist" ) ;
		}
		// Only the members the group has now; later members are not excluded.
		for( std::string const& member: where->second ) {
			option_excludes_option( excluding_option, member ) ;
		}
	}

	void OptionProcessor::option_implies_option( std::string const& option, std::string const& implied_option ) {
		get_definition( option, "OptionProcessor::option_implies_option()" ) ;
		get_definition( implied_option, "OptionProcessor::option_implies_option()" ) ;
		m_option_implications[ option ].insert( implied_option ) ;
	}

	void OptionProcessor::set_help_option_name( std::string const& option_name ) {
		m_help_option_name = option_name ;
	}

	void OptionProcessor::add_help_option_alias( std::string const& alias ) {
		m_help_option_aliases.insert( alias ) ;
	}

	void OptionProcessor::set_spec_option_name( std::string const& option_name ) {
		m_spec_option_name = option_name ;
	}

	void OptionProcessor::process( int argc, char const* const* argv ) {
		parse_options( argc, argv ) ;
		check_required_options_are_supplied() ;
		check_mutually_exclusive_options_are_not_supplied() ;
		check_implied_options_are_supplied() ;
		check_option_values() ;
	}

	void OptionProcessor::parse_options( int argc, char const* const* argv ) {
		for( int i = 1; i < argc; ++i ) {
			std::string const argument = argv[i] ;
			// Help is tested first, and both requests end parsing at once, so they
			// win over unrecognised arguments anywhere on the command line.
			if( argument == m_help_option_name || m_help_option_aliases.count( argument ) != 0 ) {
				throw OptionProcessorHelpRequestedException() ;
			} else if( argument == m_spec_option_name ) {
				throw OptionProcessorSpecRequestedException() ;
			}
			if( !try_to_parse_named_option_and_values( argc, argv, i ) ) {
				m_unrecognised_arguments[i] = argument ;
			}
		}
		process_unknown_options() ;
		process_options_without_values() ;
	}

	void OptionProcessor::process_options_without_values() const {
		std::string const what_to_do = ". An option given no value (an empty shell variable, as in "
			"-range $r) is refused, not taken as absent (for a selection, a run on everything): "
			"give it its values, or leave it out" ;
		if( !m_options_given_without_values.empty() ) {
			auto const& entry = m_options_given_without_values.front() ;
			std::string const& option_name = entry.first ;
			throw OptionParseException(
				option_name, std::vector< std::string >(),
				"Option \"" + option_name + "\" takes one or more values; got none "
				+ ( entry.second.empty() ? std::string( "at the end of the command line" ) : "before " + entry.second )
				+ what_to_do
			) ;
		}
		// Only blank values ("-range \"$r\"") select nothing either.
		for( auto const& entry: m_option_values ) {
			if( !get_definition( entry.first, "OptionProcessor::process_options_without_values()" ).is_refused_without_values() ) {
				continue ;
			}
			bool all_blank = true ;
			for( std::string const& value: entry.second ) {
				all_blank = all_blank && value.find_first_not_of( " \t\n\r" ) == std::string::npos ;
			}
			if( all_blank ) {
				throw OptionParseException(
					entry.first, entry.second,
					"Option \"" + entry.first + "\" takes one or more values; got only empty ones" + what_to_do
				) ;
			}
		}
	}

	bool OptionProcessor::try_to_parse_named_option_and_values( int argc, char const* const* argv, int& i ) {
		std::string const option_name = argv[i] ;
		auto const where = m_option_definitions.find( option_name ) ;
		if( where == m_option_definitions.end() ) {
			return false ;
		}
		OptionDefinition const& definition = where->second ;
		int const per_use = definition.number_of_values_per_use() ;
		if( per_use == 0 ) {
			m_option_values[ option_name ].clear() ;
		} else if( definition.takes_values_until_next_option() ) {
			// A misspelt option ends the list too: taken as a value, it would
			// be reported (if at all) as a fault of this option's values.
			// So does an option's name written with two hyphens: as a value it
			// would be lost to its option without a word (a "--hwe" among
			// -snpid's identifiers, a run without the statistics).
			int end = i + 1 ;
			while( end < argc && !is_declared( argv[end] ) && !is_misspelt_option( argv[end] ) && written_with_two_dashes( argv[end] ).empty() ) {
				++end ;
			}
			// With no values the option is not recorded, so it does not count as
			// supplied; one whose empty list cannot be meant is refused once
			// the unrecognised words have been reported (a misspelt option
			// after it is the more likely fault).
			if( end == i + 1 && definition.is_refused_without_values() ) {
				m_options_given_without_values.emplace_back( option_name, end < argc ? std::string( argv[end] ) : std::string() ) ;
			}
			if( end > i + 1 ) {
				std::vector< std::string >& values = m_option_values[ option_name ] ;
				for( ++i; i < end; ++i ) {
					values.push_back( argv[i] ) ;
				}
				--i ;
			}
		} else {
			std::vector< std::string >& values = m_option_values[ option_name ] ;
			std::string const count_text = "Option \"" + option_name + "\" takes " + std::to_string( per_use ) + " values per use.\n" ;
			// A declared option's name is never a value: taken as one, it
			// would be lost to its own option and the fault reported as a
			// stray word further on (or, for a file name, not at all).
			// Other words are values whatever they look like.
			for( int count = 0; count < per_use && i + 1 + count < argc; ++count ) {
				std::string const word = argv[ i + 1 + count ] ;
				std::string const one_dash = written_with_two_dashes( word ) ;
				if( is_declared( word ) || !one_dash.empty() ) {
					throw OptionParseException(
						option_name, values,
						count_text + option_name + " takes " + std::to_string( per_use ) + ( per_use == 1 ? " value" : " values" )
						+ "; got " + std::to_string( count ) + " before " + word
						+ ( one_dash.empty() ? std::string() : ", which is the option " + one_dash + " written with two dashes (options take one)" )
					) ;
				}
			}
			// 64-bit sum: a huge count must not wrap around past argc.
			if( static_cast< std::int64_t >( i ) + per_use >= argc ) {
				int const count = argc - 1 - i ;
				throw OptionParseException(
					option_name, values,
					count_text + option_name + " takes " + std::to_string( per_use ) + ( per_use == 1 ? " value" : " values" )
					+ "; got " + std::to_string( count ) + " at the end of the command line"
				) ;
			}
			for( int count = 0; count < per_use; ++count ) {
				values.push_back( argv[ ++i ] ) ;
			}
		}
		return true ;
	}

	void OptionProcessor::process_unknown_options() const {
		if( m_unrecognised_arguments.empty() ) {
			return ;
		}
		// The words that follow an unrecognised option are its values: only
		// the option is named. A stray word after a recognised option is named
		// itself.
		// Each option named gets a sentence on what was probably meant. The
		// entry point ends the message with its full stop.
		std::string message = "The following options were not recognised: " ;
		std::string hints ;
		bool first = true ;
		bool in_values_of_unknown_option = false ;
		int previous = -2 ;
		for( auto const& entry: m_unrecognised_arguments ) {
			std::string const& word = entry.second ;
			std::string const one_dash = written_with_two_dashes( word ) ;
			// Here, where nothing is a value any more, "--x" is read as an
			// option too.
			bool const option = is_written_as_option( word ) || !one_dash.empty()
				|| ( word.size() > 2 && word.compare( 0, 2, "--" ) == 0 && std::isalpha( static_cast< unsigned char >( word[2] ) ) ) ;
			if( !option && in_values_of_unknown_option && entry.first == previous + 1 ) {
				previous = entry.first ;
				continue ;
			}
			if( !first ) {
				message += ", " ;
			}
			message += word ;
			first = false ;
			in_values_of_unknown_option = option ;
			previous = entry.first ;
			if( !one_dash.empty() ) {
				hints += ". " + word + " is written with two dashes: options take one, as in " + one_dash ;
			} else if( option ) {
				std::vector< std::string > const closest = closest_known_options( word ) ;
				if( !closest.empty() ) {
					hints += ". The closest known option" + std::string( closest.size() == 1 ? " to " + word + " is " : "s to " + word + " are " )
						+ list_of( closest ) ;
				}
			}
		}
		throw OptionParseException( "", std::vector< std::string >(), message + hints ) ;
	}

	std::string OptionProcessor::written_with_two_dashes( std::string const& word ) const {
		if( word.size() < 3 || word.compare( 0, 2, "--" ) != 0 ) {
			return "" ;
		}
		std::string const one_dash = word.substr( 1 ) ;
		return is_declared( one_dash ) ? one_dash : std::string() ;
	}

	std::vector< std::string > OptionProcessor::closest_known_options( std::string const& word ) const {
		std::string const part = comparable_part( word ) ;
		std::vector< std::string > known ;
		for( auto const& entry: m_option_definitions ) {
			known.push_back( entry.first ) ;
		}
		for( std::string const& request: { m_help_option_name, m_spec_option_name } ) {
			if( !request.empty() ) {
				known.push_back( request ) ;
			}
		}
		std::size_t best = edits_allowed( part.size() ) ;
		std::vector< std::string > result ;
		for( std::string const& name: known ) {
			std::size_t const distance = edit_distance( part, comparable_part( name ) ) ;
			if( distance > best ) {
				continue ;
			}
			if( distance < best ) {
				best = distance ;
				result.clear() ;
			}
			if( distance == best ) {
				result.push_back( name ) ;
			}
		}
		// Several names equally close are all named, a few at most.
		if( result.size() > 3 ) {
			result.clear() ;
		}
		std::sort( result.begin(), result.end() ) ;
		return result ;
	}

	void OptionProcessor::check_required_options_are_supplied() const {
		for( auto const& entry: m_option_definitions ) {
			OptionDefinition const& definition = entry.second ;
			if(
				definition.minimum_multiplicity() != 0
				&& !check_if_option_was_supplied( entry.first )
				&& !definition.has_default_value()
			) {
				throw OptionProcessingException(
					entry.first, std::vector< std::string >(),
					"Option \"" + entry.first + "\" must be supplied."
				) ;
			}
		}
	}

	void OptionProcessor::check_mutually_exclusive_options_are_not_supplied() const {
		for( auto const& entry: m_option_exclusions ) {
			if( check_if_option_was_supplied( entry.first ) ) {
				for( std::string const& excluded: entry.second ) {
					if( check_if_option_was_supplied( excluded ) ) {
						throw OptionProcessorMutuallyExclusiveOptionsSuppliedException( entry.first, excluded ) ;
					}
				}
			}
		}
	}

	void OptionProcessor::check_implied_options_are_supplied() const {
		for( auto const& entry: m_option_implications ) {
			if( check_if_option_was_supplied( entry.first ) ) {
				for( std::string const& implied: entry.second ) {
					if( !check_if_option_was_supplied( implied ) ) {
						throw OptionProcessorImpliedOptionNotSuppliedException( entry.first, implied ) ;
					}
				}
			}
		}
	}

	void OptionProcessor::check_option_values() {
		for( auto const& entry: m_option_values ) {
			get_definition( entry.first, "OptionProcessor::check_option_values()" ).check_option_values( entry.first, entry.second ) ;
		}
	}

	bool OptionProcessor::check_if_option_was_supplied( std::string const& option_name ) const {
		return m_option_values.find( option_name ) != m_option_values.end() ;
	}

	std::string OptionProcessor::get_value( std::string const& option_name ) const {
		get_definition( option_name, "OptionProcessor::get_value()" ) ;
		auto const where = m_option_values.find( option_name ) ;
		if( where == m_option_values.end() ) {
			return get_default_value( option_name ) ;
		}
		if( where->second.size() != 1 ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::get_value()", option_name, "does not hold exactly one value" ) ;
		}
		return where->second.front() ;
	}

	template< typename T >
	T OptionProcessor::get_value( std::string const& option_name ) const {
		return convert_value< T >( option_name, get_value( option_name ), get_values( option_name ) ) ;
	}

	template<>
	std::string OptionProcessor::get_value< std::string >( std::string const& option_name ) const {
		return get_value( option_name ) ;
	}

	std::vector< std::string > OptionProcessor::get_values( std::string const& option_name ) const {
		OptionDefinition const& definition = get_definition( option_name, "OptionProcessor::get_values()" ) ;
		auto const where = m_option_values.find( option_name ) ;
		if( where == m_option_values.end() ) {
			if( !definition.has_default_value() ) {
				RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::get_values()", option_name, "was not supplied and has no default value" ) ;
			}
			return definition.default_values() ;
		}
		return where->second ;
	}

	// Each value must convert whole, exactly as get_value<T> requires: a value
	// such as "2.5y" is a type error, not 2.5.
	template< typename T >
	std::vector< T > OptionProcessor::get_values( std::string const& option_name ) const {
		std::vector< std::string > const values = get_values( option_name ) ;
		std::vector< T > result ;
		result.reserve( values.size() ) ;
		for( std::string const& value: values ) {
			result.push_back( convert_value< T >( option_name, value, values ) ) ;
		}
		return result ;
	}

	template<>
	std::vector< std::string > OptionProcessor::get_values< std::string >( std::string const& option_name ) const {
		return get_values( option_name ) ;
	}

	template int OptionProcessor::get_value< int >( std::string const& ) const ;
	template double OptionProcessor::get_value< double >( std::string const& ) const ;
	template std::vector< int > OptionProcessor::get_values< int >( std::string const& ) const ;
	template std::vector< double > OptionProcessor::get_values< double >( std::string const& ) const ;

	std::string const& OptionProcessor::get_default_value( std::string const& option_name ) const {
		OptionDefinition const& definition = get_definition( option_name, "OptionProcessor::get_default_value()" ) ;
		if( !definition.has_default_value() ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::get_default_value()", option_name, "was not supplied and has no default value" ) ;
		}
		if( definition.default_values().size() != 1 ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionProcessor::get_default_value()", option_name, "has more than one default value" ) ;
		}
		return definition.default_value() ;
	}

	OptionProcessor::OptionValueMap OptionProcessor::get_values_as_map( int flags ) const {
		OptionValueMap result ;
		for( auto const& entry: m_option_definitions ) {
			bool const supplied = check_if_option_was_supplied( entry.first ) ;
			if( supplied && ( flags & 1 ) ) {
				result[ entry.first ] = std::make_pair( get_values( entry.first ), std::string( "user-supplied" ) ) ;
			} else if( ( flags & 2 ) && ( supplied || entry.second.has_default_value() ) ) {
				result[ entry.first ] = std::make_pair( get_values( entry.first ), std::string( "default" ) ) ;
			}
		}
		return result ;
	}

	OptionDefinition const& OptionProcessor::get_definition( std::string const& option_name, char const* operation ) const {
		auto const where = m_option_definitions.find( option_name ) ;
		if( where == m_option_definitions.end() ) {
			RUVUZEZEZO_OPTION_MISUSE( operation, option_name, "is not declared" ) ;
		}
		return where->second ;
	}

	bool OptionProcessor::is_misspelt_option( std::string const& word ) const {
		return !is_declared( word ) && is_written_as_option( word )
			&& word != m_help_option_name && m_help_option_aliases.count( word ) == 0 && word != m_spec_option_name ;
	}

	bool OptionProcessor::is_declared( std::string const& option_name ) const {
		return m_option_definitions.find( option_name ) != m_option_definitions.end() ;
	}
}
