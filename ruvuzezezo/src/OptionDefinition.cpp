/*
 * Holds what one option accepts and judges the values collected for it. The declaring code chains
 * the setters, each returning the same object, and OptionProcessor later reads the settings while
 * parsing and calls check_option_values() for each supplied option. Setters overwrite shared
 * fields, so their order matters: set_takes_single_value() resets the multiplicities, and a list
 * must be chosen before set_refused_without_values().
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include "ruvuzezezo/OptionDefinition.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "programming_error.hpp"

namespace ruvuzezezo {
	// Until a setter says otherwise, the option is an optional flag that takes no values.
	OptionDefinition::OptionDefinition( std::string const& name, std::string const& group ):
		m_name( name ),
		m_group( group ),
		m_number_of_values_per_use( 0 ),
		m_minimum_multiplicity( 0 ),
		m_maximum_multiplicity( 1 ),
		m_hidden( false ),
		m_refused_without_values( false )
	{}

	std::string const& OptionDefinition::default_value() const {
		if( m_default_values.size() != 1 ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionDefinition::default_value()", m_name, "does not have exactly one default value" ) ;
		}
		return m_default_values.front() ;
	}

	std::vector< std::string > const& OptionDefinition::default_values() const {
		if( m_default_values.empty() ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionDefinition::default_values()", m_name, "has no default value" ) ;
		}
		return m_default_values ;
	}

	OptionDefinition& OptionDefinition::set_description( std::string const& description ) {
		m_description = description ;
		return *this ;
	}

	// Puts the minimum back to 0, so set_is_required() has to come after this call to have effect.
	OptionDefinition& OptionDefinition::set_takes_single_value() {
		m_number_of_values_per_use = 1 ;
		m_minimum_multiplicity = 0 ;
		m_maximum_multiplicity = 1 ;
		return *this ;
	}

	OptionDefinition& OptionDefinition::set_takes_values( int number_of_values_per_use ) {
		if( number_of_values_per_use < 0 ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionDefinition::set_takes_values()", m_name, "was given a negative number of values per use" ) ;
		}
		m_number_of_values_per_use = number_of_values_per_use ;
		return *this ;
	}

	OptionDefinition& OptionDefinition::set_takes_values_until_next_option() {
		m_number_of_values_per_use = until_next_option ;
		return *this ;
	}

	// Raises the limits without lowering them, so a larger maximum set earlier survives. A default
	// value also satisfies the requirement when the processor checks it.
	OptionDefinition& OptionDefinition::set_is_required() {
		m_minimum_multiplicity = std::max( m_minimum_multiplicity, 1u ) ;
		m_maximum_multiplicity = std::max( m_maximum_multiplicity, 1u ) ;
		return *this ;
	}

	// Replaces the limit outright; after set_is_required(), pass at least 1.
	OptionDefinition& OptionDefinition::set_maximum_multiplicity( unsigned int maximum ) {
		m_maximum_multiplicity = maximum ;
		return *this ;
	}

	OptionDefinition& OptionDefinition::set_hidden() {
		m_hidden = true ;
		return *this ;
	}

	OptionDefinition& OptionDefinition::set_refused_without_values() {
		if( !takes_values_until_next_option() ) {
			RUVUZEZEZO_OPTION_MISUSE( "OptionDefinition::set_refused_without_values()", m_name, "does not take a list of values" ) ;
		}
		m_refused_without_values = true ;
		return *this ;
	}

	void OptionDefinition::check_option_values( std::string const& option_name, std::vector< std::string > const& values ) const {
		// Must return before the arithmetic below, because until_next_option is a marker and not a
		// count to multiply.
		if( takes_values_until_next_option() ) {
			// Any number of values and uses.
			return ;
		}
		// In 64 bits so that a large count or multiplicity cannot wrap around.
		std::uint64_t const per_use = static_cast< std::uint64_t >( m_number_of_values_per_use ) ;
		// With 2 values per use, a minimum of 1 and a maximum of 3, least is 2 and most is 6.
		std::uint64_t const least = per_use * m_minimum_multiplicity ;
		std::uint64_t const most = per_use * m_maximum_multiplicity ;
		// Counts the values of all uses together, as the processor appends each use to one list.
		std::uint64_t const count = values.size() ;
		if( count < least ) {
			throw OptionValueInvalidException(
				option_name, values,
				"Option \"" + option_name + "\" requires at least " + std::to_string( least ) + " value" + ( least > 1 ? "s" : "" )
			) ;
		}
		// A single-value option used twice has count 2 against most 1 and is refused; a repeated
		// flag has 0 against 0 and passes.
		if( count > most ) {
			throw OptionValueInvalidException(
				option_name, values,
				"Option \"" + option_name + "\" takes at most " + std::to_string( most ) + " value" + ( most > 1 ? "s" : "" )
			) ;
		}
	}
}
