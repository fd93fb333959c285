#include <cctype>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include "ruzerev/SNPDataSource.hpp"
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

		std::size_t const ContigOrder::unlisted = std::size_t( -1 ) ;

		std::size_t ContigOrder::add( ruzerev::Chromosome const& chromosome ) {
			return m_places.emplace( chromosome.canonical_name(), m_places.size() ).first->second ;
		}

		std::size_t ContigOrder::place( ruzerev::Chromosome const& chromosome ) const {
			auto const where = m_places.find( chromosome.canonical_name() ) ;
			return where == m_places.end() ? unlisted : where->second ;
		}

		bool walks_before(
			ruzerev::GenomePosition const& a, std::size_t a_place,
			ruzerev::GenomePosition const& b, std::size_t b_place
		) {
			if( same_chromosome( a.chromosome(), b.chromosome() ) ) {
				return a.position() < b.position() ;
			}
			return a_place == ContigOrder::unlisted || a_place < b_place ;
		}

		std::string file_type_of( std::string const& path, std::string const& filetype ) {
			if( filetype == "bed" ) {
				return "binary_ped" ;
			}
			return ( filetype == "guess" ) ? ruzerev::uniformise( path ).first : filetype ;
		}

		namespace {
			// The text as one word of a POSIX shell command: as it stands when
			// it holds only characters no shell treats apart, else in single
			// quotes, so that the command runs as printed whatever the name.
			std::string shell_word( std::string const& text ) {
				bool plain = !text.empty() ;
				for( char const c: text ) {
					plain = plain && ( std::isalnum( static_cast< unsigned char >( c ) ) || std::strchr( "_-./+,:@%=", c ) ) ;
				}
				if( plain ) {
					return text ;
				}
				std::string result = "'" ;
				for( char const c: text ) {
					result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
				}
				return result + "'" ;
			}
		}

		std::string plink_alignment_advice(
			std::string const& first_file, std::string const& first_type,
			std::size_t second_cohort, std::string const& second_file, std::string const& second_type
		) {
			bool const first_is_bed = ( first_type == "binary_ped" && second_type == "vcf" ) ;
			if( !first_is_bed && !( first_type == "vcf" && second_type == "binary_ped" ) ) {
				return "" ;
			}
			std::string const& bed = first_is_bed ? first_file : second_file ;
			std::string const& vcf = first_is_bed ? second_file : first_file ;
			std::string const bed_ending = ".bed" ;
			if( bed.find( '#' ) != std::string::npos || vcf.find( '#' ) != std::string::npos
				|| bed.size() <= bed_ending.size() || bed.compare( bed.size() - bed_ending.size(), bed_ending.size(), bed_ending ) != 0 ) {
				return "" ;
			}
			std::string const stem = bed.substr( 0, bed.size() - bed_ending.size() ) ;
			std::string const aligned = stem + "_aligned" ;
			std::string const bed_cohort = "cohort " + std::to_string( first_is_bed ? 1 : second_cohort + 1 ) ;
			std::string const vcf_cohort = "cohort " + std::to_string( first_is_bed ? second_cohort + 1 : 1 ) ;
			return "!! The alleles are the other way round: " + bed_cohort + "'s PLINK fileset lists them as its .bim's fifth then"
				" sixth column (plink2's ALT then REF), " + vcf_cohort + "'s VCF as REF then ALT. To list the fileset's as the VCF"
				" does, set its REF allele to the VCF's ALT (the two files' variant IDs must match):\n"
				"!!   plink2 --bfile " + shell_word( stem ) + " --ref-allele force " + shell_word( vcf ) + " 5 3 '#' --make-bed --out "
				+ shell_word( aligned ) + "\n"
				"!! and give " + shell_word( aligned + ".bed" ) + " in place of " + shell_word( bed ) + " in -data.\n" ;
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
