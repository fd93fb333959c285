#ifndef RUZEREV_VARIANT_ENTRY_HPP
#define RUZEREV_VARIANT_ENTRY_HPP

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include "ruzerev/MissingValue.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"

namespace ruzerev {
	// A tagged value: exactly one of missing, string, 64-bit integer, double,
	// chromosome or genome position (in this index order). Used for sample
	// cells, covariate levels, per-sample entries and result values, so it
	// compares, orders and prints the same way everywhere.
	//
	// A wrong as<>() raises boost::bad_get; check the alternative first with
	// the is_ tests where the value may be of several kinds.
	class VariantEntry {
	public:
		typedef std::variant< MissingValue, std::string, int64_t, double, Chromosome, GenomePosition > Value ;
		enum Index { eMissing = 0, eString = 1, eInteger = 2, eDouble = 3, eChromosome = 4, eGenomePosition = 5 } ;

		VariantEntry(): m_value( MissingValue() ) {}
		VariantEntry( MissingValue const& value ): m_value( value ) {}
		VariantEntry( std::string const& value ): m_value( value ) {}
		VariantEntry( std::string&& value ): m_value( std::move( value ) ) {}
		VariantEntry( char const* value ): m_value( std::string( value ) ) {}
		// A 32-bit int is stored as the 64-bit integer alternative.
		VariantEntry( int value ): m_value( int64_t( value ) ) {}
		VariantEntry( int64_t value ): m_value( value ) {}
		VariantEntry( double value ): m_value( value ) {}
		VariantEntry( Chromosome const& value ): m_value( value ) {}
		VariantEntry( GenomePosition const& value ): m_value( value ) {}

		bool is_missing() const { return m_value.index() == eMissing ; }
		bool is_string() const { return m_value.index() == eString ; }
		bool is_int() const { return m_value.index() == eInteger ; }
		bool is_double() const { return m_value.index() == eDouble ; }

		// Index of the alternative held (see Index).
		std::size_t which() const { return m_value.index() ; }

		// Instances: double (integer or double alternative), int (integer
		// alternative, which must fit in 32 bits), std::string (string
		// alternative). Any other alternative raises boost::bad_get.
		template< typename T > T as() const ;

		Value const& get_value() const { return m_value ; }

		// Same alternative and equal values; an integer never equals a double.
		bool operator==( VariantEntry const& other ) const ;
		bool operator!=( VariantEntry const& other ) const { return !( *this == other ) ; }
		// Smaller alternative index first, then the value order of the alternative.
		bool operator<( VariantEntry const& other ) const ;

	private:
		Value m_value ;
	} ;

	template<> double VariantEntry::as< double >() const ;
	template<> int VariantEntry::as< int >() const ;
	template<> std::string VariantEntry::as< std::string >() const ;

	// Missing prints "NA"; a double uses the stream's current format settings.
	std::ostream& operator<<( std::ostream& stream, VariantEntry const& entry ) ;
}

#endif
