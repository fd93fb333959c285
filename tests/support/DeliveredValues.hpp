#ifndef TALIVEN_TESTS_SUPPORT_DELIVERED_VALUES_HPP
#define TALIVEN_TESTS_SUPPORT_DELIVERED_VALUES_HPP

// The values a per-variant computation reports through its result callback,
// kept in call order.

#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/VariantEntry.hpp"

namespace testing_support {
	struct DeliveredValues {
		std::vector< std::pair< std::string, ruzerev::VariantEntry > > values ;

		std::function< void( std::string const&, ruzerev::VariantEntry const& ) > callback() {
			return [this]( std::string const& name, ruzerev::VariantEntry const& value ) {
				values.emplace_back( name, value ) ;
			} ;
		}
		std::vector< std::string > names() const {
			std::vector< std::string > result ;
			for( auto const& value: values ) {
				result.push_back( value.first ) ;
			}
			return result ;
		}
		// The first value of that name; null when none was reported.
		ruzerev::VariantEntry const* find( std::string const& name ) const {
			for( auto const& value: values ) {
				if( value.first == name ) {
					return &value.second ;
				}
			}
			return nullptr ;
		}
		bool has( std::string const& name ) const { return find( name ) != nullptr ; }
	} ;
}

#endif
