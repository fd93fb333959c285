#include <cstddef>
#include <sstream>
#include <string>
#include "ruzerev/string_utils/string_utils.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace impl {
		namespace {
			char upper( char c ) {
				return ( c >= 'a' && c <= 'z' ) ? char( c - 'a' + 'A' ) : c ;
			}
		}

		bool same_chromosome( ruzerev::Chromosome const& a, ruzerev::Chromosome const& b ) {
			if( a == b || a.is_missing() || b.is_missing() ) {
				return true ;
			}
			return a.canonical_name() == b.canonical_name() ;
		}

		bool same_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			std::size_t const n = a.number_of_alleles() ;
			if( n != b.number_of_alleles() ) {
				return false ;
			}
			for( std::size_t i = 0; i < n; ++i ) {
				ruzerev::string_utils::slice const x = a.get_allele( i ) ;
				ruzerev::string_utils::slice const y = b.get_allele( i ) ;
				if( x.size() != y.size() ) {
					return false ;
				}
				for( std::size_t j = 0; j < x.size(); ++j ) {
					if( upper( x[j] ) != upper( y[j] ) ) {
						return false ;
					}
				}
			}
			return true ;
		}

		std::string describe_variant( ruzerev::VariantIdentifyingData const& variant ) {
			std::ostringstream result ;
			result << variant.get_primary_id() ;
			if( variant.number_of_identifiers() > 1 ) {
				result << " [" << ruzerev::string_utils::join( variant.get_identifiers( 1 ), "," ) << "]" ;
			}
			result << " at " << variant.get_position() << ", " ;
			if( variant.number_of_alleles() == 0 ) {
				result << "no alleles" ;
			} else {
				result << "alleles " << variant.get_alleles_as_string( "/" ) ;
			}
			return result.str() ;
		}
	}
}
