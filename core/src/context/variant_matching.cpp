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

			// The name a chromosome is compared by: upper case, without "CHR"
			// or leading zeros, and the PLINK numbers as their names.
			std::string canonical_name( std::string const& name ) {
				std::string result ;
				result.reserve( name.size() ) ;
				for( char const c: name ) {
					result.push_back( upper( c ) ) ;
				}
				if( result.compare( 0, 3, "CHR" ) == 0 ) {
					result.erase( 0, 3 ) ;
				}
				std::size_t zeros = 0 ;
				while( zeros + 1 < result.size() && result[ zeros ] == '0' ) {
					++zeros ;
				}
				result.erase( 0, zeros ) ;
				if( result == "23" ) {
					return "X" ;
				}
				if( result == "24" ) {
					return "Y" ;
				}
				if( result == "25" ) {
					return "XY" ;
				}
				if( result == "26" || result == "M" ) {
					return "MT" ;
				}
				return result ;
			}
		}

		bool same_chromosome( ruzerev::Chromosome const& a, ruzerev::Chromosome const& b ) {
			if( a == b || a.is_missing() || b.is_missing() ) {
				return true ;
			}
			return canonical_name( a.name() ) == canonical_name( b.name() ) ;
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
