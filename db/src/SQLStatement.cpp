/*
 * Reduces the convenience forms of bind to the virtual ones that a concrete statement implements.
 * C strings and slices are copied into a std::string first, and a variant entry is dispatched on
 * the type it holds at run time.
 */
#include <cstddef>
#include <string>
#include <variant>
#include "ruzerev/check.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/slice.hpp"
#include "db/SQLStatement.hpp"

namespace db {
	SQLStatement& SQLStatement::bind( std::size_t i, char const* value ) {
		// Building a std::string from a null pointer is undefined; an SQL NULL goes through
		// bind_NULL().
		RUZ_CHECK( value != nullptr ) ;
		return bind( i, std::string( value ) ) ;
	}

	SQLStatement& SQLStatement::bind( std::size_t i, ruzerev::string_utils::slice const& value ) {
		return bind( i, std::string( value.begin(), value.end() ) ) ;
	}

	namespace {
		// std::visit needs the same return type from all overloads; returning the statement also
		// keeps bind calls chainable.
		struct EntryBinder {
			SQLStatement& statement ;
			std::size_t i ;

			SQLStatement& operator()( ruzerev::MissingValue const& ) const { return statement.bind_NULL( i ) ; }
			SQLStatement& operator()( std::string const& value ) const { return statement.bind( i, value ) ; }
			SQLStatement& operator()( std::int64_t value ) const { return statement.bind( i, value ) ; }
			SQLStatement& operator()( double value ) const { return statement.bind( i, value ) ; }
			// The name; a missing chromosome as it prints ("NA").
			SQLStatement& operator()( ruzerev::Chromosome const& value ) const {
				return statement.bind( i, static_cast< std::string >( value ) ) ;
			}
			// A position is stored as text, in its printed form.
			SQLStatement& operator()( ruzerev::GenomePosition const& value ) const {
				return statement.bind( i, ruzerev::string_utils::to_string( value ) ) ;
			}
		} ;
	}

	SQLStatement& SQLStatement::bind( std::size_t i, ruzerev::VariantEntry const& value ) {
		return std::visit( EntryBinder{ *this, i }, value.get_value() ) ;
	}
}
