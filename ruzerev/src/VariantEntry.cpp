#include <cstdint>
#include <iostream>
#include <limits>
#include <string>
#include <variant>
#include <boost/variant/get.hpp>
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	template<> double VariantEntry::as< double >() const {
		if( auto const* value = std::get_if< int64_t >( &m_value ) ) {
			return static_cast< double >( *value ) ;
		}
		if( auto const* value = std::get_if< double >( &m_value ) ) {
			return *value ;
		}
		throw boost::bad_get() ;
	}

	template<> int VariantEntry::as< int >() const {
		if( auto const* value = std::get_if< int64_t >( &m_value ) ) {
			// Integers asked for as int come from 32-bit conversions.
			RUZ_CHECK(
				*value >= std::numeric_limits< int >::min()
				&& *value <= std::numeric_limits< int >::max()
			) ;
			return static_cast< int >( *value ) ;
		}
		throw boost::bad_get() ;
	}

	template<> std::string VariantEntry::as< std::string >() const {
		if( auto const* value = std::get_if< std::string >( &m_value ) ) {
			return *value ;
		}
		throw boost::bad_get() ;
	}

	// std::variant compares the alternative index first and then the values
	// with the alternatives' own == and <, which is exactly the order wanted:
	// strings by unsigned bytes, numbers numerically (NaN equal to nothing),
	// chromosomes and positions by their genome order.
	bool VariantEntry::operator==( VariantEntry const& other ) const {
		return m_value == other.m_value ;
	}

	bool VariantEntry::operator<( VariantEntry const& other ) const {
		return m_value < other.m_value ;
	}

	std::ostream& operator<<( std::ostream& stream, VariantEntry const& entry ) {
		std::visit( [&stream]( auto const& value ) { stream << value ; }, entry.get_value() ) ;
		return stream ;
	}
}
