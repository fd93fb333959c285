#ifndef RUVUZEZEZO_OPTION_PROCESSOR_HPP
#define RUVUZEZEZO_OPTION_PROCESSOR_HPP

#include <cstddef>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "ruvuzezezo/OptionDefinition.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"

namespace ruvuzezezo {
	// The generic command-line layer: options are declared (with groups, value
	// counts, uses, defaults and rules between them), then `process` parses and
	// checks the argument vector once, and afterwards the program reads its
	// settings through the accessors. All maps are in byte-wise key order.
	//
	// Misuse by the declaring code (an option declared twice, an undeclared
	// option or group named, a single value asked of an option that has several)
	// is a programming error and aborts the program with a diagnostic.
	class OptionProcessor {
	public:
		// option name -> ( values, "user-supplied" or "default" )
		typedef std::map< std::string, std::pair< std::vector< std::string >, std::string > > OptionValueMap ;

	public:
		OptionProcessor() ;
		virtual ~OptionProcessor() ;
		OptionProcessor( OptionProcessor const& ) = delete ;
		OptionProcessor& operator=( OptionProcessor const& ) = delete ;

		// Declaration.
		OptionDefinition& operator[]( std::string const& option_name ) ;
		void declare_group( std::string const& group_name ) ;
		void option_excludes_option( std::string const& excluding_option, std::string const& excluded_option ) ;
		void option_excludes_group( std::string const& excluding_option, std::string const& group_name ) ;
		void option_implies_option( std::string const& option, std::string const& implied_option ) ;
		void set_help_option_name( std::string const& option_name ) ;
		// Further words that request the help text, as the help option name
		// does (for instance "-h" and "--help"); usage hints name only the
		// help option name.
		void add_help_option_alias( std::string const& alias ) ;
		void set_spec_option_name( std::string const& option_name ) ;
		std::string const& get_help_option_name() const { return m_help_option_name ; }
		std::string const& get_spec_option_name() const { return m_spec_option_name ; }

		// Parses the arguments (argv[0] is skipped) and checks them: required
		// options, exclusions, implications, then the value counts.
		virtual void process( int argc, char const* const* argv ) ;

		// Access after processing.
		bool check_if_option_was_supplied( std::string const& option_name ) const ;
		// The option's single value, or its single default when not supplied.
		std::string get_value( std::string const& option_name ) const ;
		// The value converted whole to T (instantiated for int, double and
		// std::string); raises OptionValueInvalidException otherwise, with a
		// message naming the option, the value and the type expected.
		template< typename T > T get_value( std::string const& option_name ) const ;
		// All supplied values in command-line order over all uses, or the defaults.
		std::vector< std::string > get_values( std::string const& option_name ) const ;
		// Each value converted whole, as get_value<T> does (instantiated for int,
		// double and std::string).
		template< typename T > std::vector< T > get_values( std::string const& option_name ) const ;
		std::string const& get_default_value( std::string const& option_name ) const ;
		// Bit 0 of flags: list supplied options as "user-supplied"; bit 1: list the
		// others that have a default as "default".
		OptionValueMap get_values_as_map( int flags ) const ;

		// Help text and parameter specification.
		void format_option_group( std::ostream& stream, std::string const& group_name ) const ;
		void format_option_and_description( std::ostream& stream, std::string const& option_name, std::size_t column_width ) const ;
		std::string format_option_and_arguments( std::string const& option_name ) const ;
		std::size_t get_maximum_option_length() const ;
		std::string format_spec() const ;

		friend std::ostream& operator<<( std::ostream& stream, OptionProcessor const& options ) ;

	protected:
		// Checks the number of values of every supplied option. Derived processors
		// may replace these checks.
		virtual void check_option_values() ;

	private:
		void parse_options( int argc, char const* const* argv ) ;
		bool try_to_parse_named_option_and_values( int argc, char const* const* argv, int& i ) ;
		void process_unknown_options() const ;
		// Refuses an option that must have values (set_refused_without_values)
		// given none, or only blank ones.
		void process_options_without_values() const ;
		void check_required_options_are_supplied() const ;
		void check_mutually_exclusive_options_are_not_supplied() const ;
		void check_implied_options_are_supplied() const ;
		OptionDefinition const& get_definition( std::string const& option_name, char const* operation ) const ;
		bool is_declared( std::string const& option_name ) const ;
		// Written as an option (a hyphen and a letter, not a number) but not
		// declared, nor a request word.
		bool is_misspelt_option( std::string const& word ) const ;
		// The declared option that the word names with two hyphens ("-hwe"
		// for "--hwe"), or an empty text.
		std::string written_with_two_dashes( std::string const& word ) const ;
		// The declared options and request words nearest to a word that is
		// not one, when any is near enough to be what was meant (sorted).
		std::vector< std::string > closest_known_options( std::string const& word ) const ;

	private:
		std::map< std::string, OptionDefinition > m_option_definitions ;
		std::map< std::string, std::vector< std::string > > m_option_values ;
		std::map< int, std::string > m_unrecognised_arguments ;
		// Options that must have values, given with none: each with the word
		// that ended its list (empty at the end of the command line).
		std::vector< std::pair< std::string, std::string > > m_options_given_without_values ;
		std::string m_current_group ;
		std::map< std::string, std::set< std::string > > m_option_groups ;
		std::vector< std::string > m_option_group_names ;
		std::string m_help_option_name ;
		std::set< std::string > m_help_option_aliases ;
		std::string m_spec_option_name ;
		std::map< std::string, std::set< std::string > > m_option_exclusions ;
		std::map< std::string, std::set< std::string > > m_option_implications ;
	} ;

	// Explicit specialisations for text: no conversion, no type error.
	template<> std::string OptionProcessor::get_value< std::string >( std::string const& option_name ) const ;
	template<> std::vector< std::string > OptionProcessor::get_values< std::string >( std::string const& option_name ) const ;
}

#endif
