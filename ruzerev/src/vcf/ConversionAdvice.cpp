#include <cstring>
#include <string>
#include "ruzerev/string_utils/string_utils.hpp"
#include "ruzerev/vcf/ConversionAdvice.hpp"

namespace ruzerev {
	namespace vcf {
		namespace {
			using string_utils::shell_word ;

			// A path without the ending of a VCF (".vcf", and ".gz" or ".bgz"
			// after it, in any letter case): the stem a file's conversion is
			// named after, whatever else its name holds (a chromosome).
			std::string without_vcf_ending( std::string const& path ) {
				std::string stem = path ;
				for( char const* ending: { ".gz", ".bgz", ".vcf" } ) {
					std::size_t const n = std::strlen( ending ) ;
					if( stem.size() > n && string_utils::to_lower( stem.substr( stem.size() - n ) ) == ending
						&& stem[ stem.size() - n - 1 ] != '/' ) {
						stem.resize( stem.size() - n ) ;
					}
				}
				return stem ;
			}

			// The compressed VCF written from `path`: its name with `mark`
			// before it, in its directory. A mark before the name keeps the
			// new files apart from a "#" set of the old ones, and the old
			// files apart from the new set.
			std::string marked_vcf( std::string const& path, char const* mark ) {
				std::size_t const name = path.rfind( '/' ) + 1 ;
				std::string const stem = without_vcf_ending( path ) ;
				return stem.substr( 0, name ) + mark + stem.substr( name ) + ".vcf.gz" ;
			}

			// "run COMMAND and give -data NEW in place of DATA", the command
			// and new file made by `command` and `output` of a path.
			std::string describe_conversion(
				std::string const& filename,
				std::string const& data,
				std::string ( *command )( std::string const& ),
				std::string ( *output )( std::string const& )
			) {
				return "run " + command( filename )
					+ ( data == filename ? std::string() : " (and the same for each file of " + shell_word( data ) + ")" )
					+ " and give -data " + shell_word( output( data ) ) + " in place of " + shell_word( data ) ;
			}

			std::string bgen_of( std::string const& path ) {
				return without_vcf_ending( path ) + ".bgen" ;
			}

			std::string split_of( std::string const& path ) {
				return marked_vcf( path, "split_" ) ;
			}

			std::string version_of( std::string const& path ) {
				return marked_vcf( path, "v42_" ) ;
			}
		}

		std::string describe_dosage_conversion( std::string const& filename, std::string const& data ) {
			return "plink2 writes its dosages in a BGEN file, which can be analysed, as genotype probabilities (each dosage as the"
				" probabilities of the two genotypes nearest it, the sample taken to be diploid; plink2 refuses a dosage on X, Y or MT,"
				" whose ploidy it does not tell: such records need their GT or GP): "
				+ describe_conversion( filename, data,
					[]( std::string const& file ) {
						return "plink2 --vcf " + shell_word( file ) + " dosage=DS --allow-extra-chr --export bgen-1.2 ref-first --out "
							+ shell_word( without_vcf_ending( file ) ) ;
					},
					bgen_of
				) ;
		}

		std::string describe_allele_split( std::string const& filename, std::string const& data ) {
			return describe_conversion( filename, data,
				[]( std::string const& file ) {
					return "bcftools norm -m- " + shell_word( file ) + " -Oz -o " + shell_word( split_of( file ) ) ;
				},
				split_of
			) ;
		}

		std::string describe_version_conversion( std::string const& filename, std::string const& data ) {
			// bcftools keeps a file's version line: the line is rewritten
			// between two of its runs, the second compressing.
			return "VCF 4.3 is not supported: write it as VCF 4.2, keeping its fields: " + describe_conversion( filename, data,
				[]( std::string const& file ) {
					return "bcftools view -Ov " + shell_word( file ) + " | sed '1s/^##fileformat=VCFv4\\.3$/##fileformat=VCFv4.2/'"
						" | bcftools view -Oz -o " + shell_word( version_of( file ) ) ;
				},
				version_of
			) ;
		}
	}
}
