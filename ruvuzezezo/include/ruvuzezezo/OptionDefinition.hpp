#ifndef RUVUZEZEZO_OPTION_DEFINITION_HPP
#define RUVUZEZEZO_OPTION_DEFINITION_HPP

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace ruvuzezezo {
	// One declared command-line option. A fresh definition is a flag: no values,
	// at most one use, no default, shown in the help text. The setters return the
	// definition so that a declaration reads as one chain.
	struct OptionDefinition {
	public:
		// Values-per-use marker: the option takes every following argument up to
		// the next declared option, or up to a word written as an option (a
		// hyphen and a letter, not a number) that is not declared, which is
		// then reported as unrecognised.
		static int const until_next_option = 2147483647 ;

	public:
		OptionDefinition( std::string const& name, std::string const& group ) ;

		std::string const& name() const { return m_name ; }
		std::string const& group() const { return m_group ; }
		std::string const& description() const { return m_description ; }
		int number_of_values_per_use() const { return m_number_of_values_per_use ; }
		bool takes_values_until_next_option() const { return m_number_of_values_per_use == until_next_option ; }
		unsigned int minimum_multiplicity() const { return m_minimum_multiplicity ; }
		unsigned int maximum_multiplicity() const { return m_maximum_multiplicity ; }
		bool is_required() const { return m_minimum_multiplicity > 0 ; }
		bool is_hidden() const { return m_hidden ; }
		// Whether a use with no value (or only blank ones) is refused rather
		// than taken as the option's absence.
		bool is_refused_without_values() const { return m_refused_without_values ; }

		bool has_default_value() const { return !m_default_values.empty() ; }
		// The single default value; the option must have exactly one.
		std::string const& default_value() const ;
		// All default values; the option must have at least one.
		std::vector< std::string > const& default_values() const ;

		OptionDefinition& set_description( std::string const& description ) ;
		OptionDefinition& set_takes_single_value() ;
		OptionDefinition& set_takes_values( int number_of_values_per_use ) ;
		OptionDefinition& set_takes_values_until_next_option() ;
		OptionDefinition& set_is_required() ;
		OptionDefinition& set_maximum_multiplicity( unsigned int maximum ) ;
		OptionDefinition& set_hidden() ;
		// For a list (until_next_option) whose empty list cannot be meant: a
		// selection, or a list of tests. Given no value at all (an empty
		// shell variable, as in "-range $r") such an option would count as
		// absent and the run would quietly cover everything; given only blank
		// values ("-range \"$r\"") it would select as though absent too. Both
		// are refused, naming the option.
		OptionDefinition& set_refused_without_values() ;

		// Appends (never replaces) a default value, formatted as a default-configured
		// output stream writes it: 3.0 gives "3", 1000000.0 gives "1e+06".
		template< typename T >
		OptionDefinition& set_default_value( T const& value ) {
			std::ostringstream stream ;
			stream << value ;
			m_default_values.push_back( stream.str() ) ;
			return *this ;
		}

		// Checks the number of values collected for this option over all its uses;
		// raises OptionValueInvalidException when there are too few or too many.
		void check_option_values( std::string const& option_name, std::vector< std::string > const& values ) const ;

		// The entry of this option in the parameter specification, indented by the
		// given number of blanks.
		std::string format_spec( std::size_t indentation ) const ;

	private:
		std::string m_name ;
		std::string m_group ;
		std::string m_description ;
		int m_number_of_values_per_use ;
		unsigned int m_minimum_multiplicity ;
		unsigned int m_maximum_multiplicity ;
		std::vector< std::string > m_default_values ;
		bool m_hidden ;
		bool m_refused_without_values ;
	} ;
}

#endif
