#include <cstddef>
#include <sstream>
#include <string>
#include "ruzerev/string_utils/string_utils.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace impl {
		namespace {
			bool same_allele( ruzerev::string_utils::slice const& x, ruzerev::string_utils::slice const& y ) {
				if( x.size() != y.size() ) {
					return false ;
				}
				for( std::size_t j = 0; j < x.size(); ++j ) {
					if( ruzerev::string_utils::ascii_upper( x[j] ) != ruzerev::string_utils::ascii_upper( y[j] ) ) {
						return false ;
					}
				}
				return true ;
			}
		}

		bool same_chromosome( ruzerev::Chromosome const& a, ruzerev::Chromosome const& b ) {
			return a.is_missing() || b.is_missing() || a.same_chromosome_as( b ) ;
		}

		bool same_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			std::size_t const n = a.number_of_alleles() ;
			if( n != b.number_of_alleles() ) {
				return false ;
			}
			for( std::size_t i = 0; i < n; ++i ) {
				if( !same_allele( a.get_allele( i ), b.get_allele( i ) ) ) {
					return false ;
				}
			}
			return true ;
		}

		bool swapped_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			return a.number_of_alleles() == 2 && b.number_of_alleles() == 2
				&& same_allele( a.get_allele( 0 ), b.get_allele( 1 ) )
				&& same_allele( a.get_allele( 1 ), b.get_allele( 0 ) ) ;
		}

		bool walks_before( ruzerev::GenomePosition const& a, ruzerev::GenomePosition const& b ) {
			if( same_chromosome( a.chromosome(), b.chromosome() ) ) {
				return a.position() < b.position() ;
			}
			return a.chromosome() < b.chromosome() ;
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
