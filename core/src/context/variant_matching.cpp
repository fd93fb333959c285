/*
 * Compares variant records between cohorts and writes the messages for records that cannot be
 * joined as they stand. The comparisons at the top decide on chromosome, position and alleles
 * alone; odd_cohort builds on them to find the one cohort whose alleles are reversed, and
 * plink_alignment_advice turns that into a plink2 command for one file. Missing chromosomes take a
 * separate path: describe_unknown_chromosome lists the records, then asks how_to_give_chromosome
 * for each cohort's remedy. Cohorts are numbered from 0 in the code and from 1 in the messages.
 * The one state kept between calls is the map in a ContigOrder.
 */
#include <cctype>
#include <cstddef>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/ImputeHaplotypesSNPDataSource.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "context/variant_matching.hpp"

namespace core {
	namespace impl {
		namespace {
			// Compares letter by letter with ASCII case folded, so "a" equals "A" while "A" and
			// "AT" differ on length alone. The length test must come first, since the loop indexes
			// y by x's size.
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

		// A missing chromosome matches anything, so this relation is not transitive: a missing one
		// matches both 1 and 2, which do not match each other. Do not group records by it.
		bool same_chromosome( ruzerev::Chromosome const& a, ruzerev::Chromosome const& b ) {
			return a.is_missing() || b.is_missing() || a.same_chromosome_as( b ) ;
		}

		bool same_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			// Two records with no alleles at all count as the same, since the loop then has
			// nothing to refuse.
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
			// The counts are tested first, as the calls below read alleles 0 and 1 of both
			// records. A/G against g/a is swapped; A/G against A/G is not.
			return a.number_of_alleles() == 2 && b.number_of_alleles() == 2
				&& same_allele( a.get_allele( 0 ), b.get_allele( 1 ) )
				&& same_allele( a.get_allele( 1 ), b.get_allele( 0 ) ) ;
		}

		// The largest std::size_t, which no real place can reach, as places run from 0 up to the
		// map's size less one.
		std::size_t const ContigOrder::unlisted = std::size_t( -1 ) ;

		std::size_t ContigOrder::add( ruzerev::Chromosome const& chromosome ) {
			// The map's size before the insertion is the next free place, and emplace leaves an
			// existing entry as it is. Adding 2, 10, 2 thus returns 0, 1, 0. Places stay dense and
			// never change, because entries are only ever added.
			return m_places.emplace( chromosome.canonical_name(), m_places.size() ).first->second ;
		}

		std::size_t ContigOrder::place( ruzerev::Chromosome const& chromosome ) const {
			// Looks up the same canonical name that add() stores; the two must use the same key,
			// or a contig spelled another way would seem unlisted.
			auto const where = m_places.find( chromosome.canonical_name() ) ;
			return where == m_places.end() ? unlisted : where->second ;
		}

		bool walks_before(
			ruzerev::GenomePosition const& a, std::size_t a_place,
			ruzerev::GenomePosition const& b, std::size_t b_place
		) {
			// Positions decide first, even when a chromosome is missing: a missing one is taken to
			// be on the other record's contig. Equal positions give false both ways round, so
			// neither record comes before the other.
			if( same_chromosome( a.chromosome(), b.chromosome() ) ) {
				return a.position() < b.position() ;
			}
			// The explicit test is needed because `unlisted` is the largest value: by a_place <
			// b_place alone, an unlisted contig would come last instead of first.
			return a_place == ContigOrder::unlisted || a_place < b_place ;
		}

		// "bed" maps to "binary_ped" as context::choose_file_type does for the readers, so the
		// advice sees the type the file is read as. Any keyword but "bed" and "guess" comes back
		// unchanged.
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
				// An empty text is not plain: it must become '' or the word would vanish from the
				// command.
				bool plain = !text.empty() ;
				for( char const c: text ) {
					// The cast matters for bytes above 127, since std::isalnum is undefined for a
					// negative char.
					plain = plain && ( std::isalnum( static_cast< unsigned char >( c ) ) || std::strchr( "_-./+,:@%=", c ) ) ;
				}
				if( plain ) {
					return text ;
				}
				std::string result = "'" ;
				for( char const c: text ) {
					// Nothing can be escaped inside single quotes, so each quote closes the
					// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
					result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
				}
				return result + "'" ;
			}
		}

		namespace {
			// The advice for a PLINK fileset (`bed`, of cohort `bed_cohort`,
			// numbered from 0) whose alleles are the other way round from a
			// VCF's: the command that sets the fileset's REF to the VCF's ALT.
			std::string align_fileset_to_vcf( std::size_t bed_cohort, std::string const& bed, std::size_t vcf_cohort, std::string const& vcf ) {
				// Cuts the four characters of ".bed"; is_fileset has checked both the ending and
				// that something precedes it. For "d/a.bed" the stem is "d/a", plink2 writes under
				// "d/a_aligned", and the file to give is "d/a_aligned.bed".
				std::string const stem = bed.substr( 0, bed.size() - 4 ) ;
				std::string const aligned = stem + "_aligned" ;
				std::string const fileset = ruzerev::plink2_fileset_arguments(
					bed, ruzerev::find_plink_companion_file( bed, ".bim" ), ruzerev::find_plink_companion_file( bed, ".fam" ), shell_word
				) ;
				// In the command, 5 and 3 are the VCF's ALT and ID columns, and '#' makes plink2
				// skip the header lines. The # is quoted because a shell would take a bare one as
				// the start of a comment and drop the rest of the command.
				return "!! The alleles are the other way round: cohort " + std::to_string( bed_cohort + 1 ) + "'s PLINK fileset lists them"
					" as its .bim's fifth then sixth column (plink2's ALT then REF), cohort " + std::to_string( vcf_cohort + 1 ) + "'s VCF"
					" as REF then ALT. To list the fileset's as the VCF does, set its REF allele to the VCF's ALT (the two files' variant"
					" IDs must match):\n"
					"!!   plink2 " + fileset + " --ref-allele force " + shell_word( vcf ) + " 5 3 '#' --make-bed --out "
					+ shell_word( aligned ) + "\n"
					"!! and give " + shell_word( aligned + ".bed" ) + " in place of " + shell_word( bed ) + " in -data.\n" ;
			}

			// The advice for a VCF (`vcf`, of cohort `vcf_cohort`) whose
			// alleles are the other way round from a PLINK fileset's, whose
			// order every other cohort shares: the command that rewrites the
			// VCF with its REF set to the fileset's .bim's fifth column (as
			// VCF 4.2, which the reader takes). Empty for a name whose ending
			// is not a VCF's.
			std::string align_vcf_to_fileset( std::size_t vcf_cohort, std::string const& vcf, std::size_t bed_cohort, std::string const& bed ) {
				std::string stem ;
				// At most one ending can match, since "a.vcf.gz" does not end in ".vcf", so the
				// order of the list does not matter.
				for( char const* ending: { ".vcf", ".vcf.gz", ".vcf.bgz" } ) {
					if( ruzerev::ends_with_in_any_case( vcf, ending ) ) {
						stem = vcf.substr( 0, vcf.size() - std::strlen( ending ) ) ;
					}
				}
				// The stem is also empty when the name is nothing but the ending; there too no
				// command is given.
				if( stem.empty() ) {
					return "" ;
				}
				std::string const aligned = stem + "_aligned" ;
				// Here 5 and 2 are the .bim's allele and variant ID columns. The export is
				// uncompressed, so the new name ends in ".vcf" even when the input was a
				// ".vcf.gz".
				return "!! The alleles are the other way round: cohort " + std::to_string( vcf_cohort + 1 ) + "'s VCF lists them as REF"
					" then ALT, and every other cohort lists them as cohort " + std::to_string( bed_cohort + 1 ) + "'s PLINK fileset does,"
					" as its .bim's fifth then sixth column (plink2's ALT then REF). To list the VCF's as the fileset does, set its REF"
					" allele to the .bim's fifth column (the two files' variant IDs must match):\n"
					"!!   plink2 --vcf " + shell_word( vcf ) + " --ref-allele force " + shell_word( ruzerev::find_plink_companion_file( bed, ".bim" ) )
					+ " 5 2 --export vcf-4.2 --out " + shell_word( aligned ) + "\n"
					"!! and give " + shell_word( aligned + ".vcf" ) + " in place of " + shell_word( vcf ) + " in -data.\n" ;
			}

			// A path the commands can rewrite: one file, not a "#" set.
			bool one_file( std::string const& path ) {
				return path.find( '#' ) == std::string::npos ;
			}

			// The ending is checked as well as the type, because align_fileset_to_vcf cuts it off
			// to name its output.
			bool is_fileset( std::string const& path, std::string const& type ) {
				return type == "binary_ped" && one_file( path ) && path.size() > 4 && ruzerev::ends_with_in_any_case( path, ".bed" ) ;
			}

			// The ending is not checked here, as a file can be read as a VCF under any name;
			// align_vcf_to_fileset checks it for itself.
			bool is_vcf( std::string const& path, std::string const& type ) {
				return type == "vcf" && one_file( path ) ;
			}
		}

		// Whichever of the two comes first, it is the fileset that is rewritten, never the VCF.
		// The caller must already know that the alleles are swapped, as no records are passed in;
		// the first file is taken to be cohort 0's.
		std::string plink_alignment_advice(
			std::string const& first_file, std::string const& first_type,
			std::size_t second_cohort, std::string const& second_file, std::string const& second_type
		) {
			if( is_fileset( first_file, first_type ) && is_vcf( second_file, second_type ) ) {
				return align_fileset_to_vcf( 0, first_file, second_cohort, second_file ) ;
			}
			if( is_vcf( first_file, first_type ) && is_fileset( second_file, second_type ) ) {
				return align_fileset_to_vcf( second_cohort, second_file, 0, first_file ) ;
			}
			return "" ;
		}

		std::optional< std::size_t > odd_cohort( std::vector< ruzerev::VariantIdentifyingData const* > const& records ) {
			std::size_t const n = records.size() ;
			// With two cohorts each is the reverse of the other, so neither can be called the odd
			// one.
			if( n < 3 ) {
				return std::nullopt ;
			}
			for( ruzerev::VariantIdentifyingData const* record: records ) {
				if( !record ) {
					return std::nullopt ;
				}
			}
			for( std::size_t odd = 0; odd < n; ++odd ) {
				// The first cohort besides the candidate stands for all the others. With A/G, G/A,
				// A/G, candidate 0 is the reverse of cohort 1, but cohort 2 disagrees with cohort
				// 1, so it fails; candidate 1 is the reverse of cohort 0, cohort 2 agrees with
				// cohort 0, and 1 is returned.
				std::size_t const other = ( odd == 0 ) ? 1 : 0 ;
				if( !swapped_alleles( *records[ other ], *records[ odd ] ) ) {
					continue ;
				}
				bool others_agree = true ;
				for( std::size_t c = 0; c < n && others_agree; ++c ) {
					others_agree = ( c == odd || same_alleles( *records[ other ], *records[c] ) ) ;
				}
				if( others_agree ) {
					return odd ;
				}
			}
			// Reached, for example, when four cohorts split two against two: rewriting one file
			// would not settle that.
			return std::nullopt ;
		}

		std::string plink_alignment_advice(
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			std::vector< ruzerev::VariantIdentifyingData const* > const& records,
			bool reads_calls
		) {
			std::size_t const n = files.size() ;
			if( n != types.size() || n != records.size() ) {
				return "" ;
			}
			// Two cohorts are handled apart, since odd_cohort finds none below three. The records
			// are tested for null before they are compared.
			if( n == 2 ) {
				return ( records[0] && records[1] && swapped_alleles( *records[0], *records[1] ) )
					? plink_alignment_advice( files[0], types[0], 1, files[1], types[1] )
					: std::string() ;
			}
			std::optional< std::size_t > const odd = odd_cohort( records ) ;
			if( !odd ) {
				return "" ;
			}
			// The first cohort of the others whose format the command needs.
			for( std::size_t c = 0; c < n; ++c ) {
				if( c == *odd ) {
					continue ;
				}
				// Rewriting the fileset needs no test of reads_calls. For a given odd file only
				// one of the two branches can apply, as its type cannot be both.
				if( is_fileset( files[ *odd ], types[ *odd ] ) && is_vcf( files[c], types[c] ) ) {
					return align_fileset_to_vcf( *odd, files[ *odd ], c, files[c] ) ;
				}
				// Rewriting the VCF keeps its calls alone: a VCF read on its
				// probabilities would lose them.
				if( reads_calls && is_vcf( files[ *odd ], types[ *odd ] ) && is_fileset( files[c], types[c] ) ) {
					return align_vcf_to_fileset( *odd, files[ *odd ], c, files[c] ) ;
				}
			}
			// Reached when the odd file is of another format, such as GEN, or none of the others
			// is of the format the command needs.
			return "" ;
		}

		std::string with_mark( std::string const& path, std::string const& mark ) {
			// Without a slash rfind gives npos, and adding 1 wraps it to 0, the start of the path.
			std::size_t const name = path.rfind( '/' ) + 1 ;
			// The search begins one past the name's first character, so the leading dot of a
			// hidden file is not taken for its extension: ".a.gen" with "_X" gives ".a_X.gen".
			// Dots in directory names are passed over too.
			std::size_t dot = path.find( '.', name + 1 ) ;
			if( dot == std::string::npos ) {
				dot = path.size() ;
			}
			return path.substr( 0, dot ) + mark + path.substr( dot ) ;
		}

		namespace {
			std::string cohort_and_file( std::size_t cohort, std::string const& file ) {
				return std::to_string( cohort + 1 ) + " (\"" + file + "\")" ;
			}
		}

		std::string how_to_give_chromosome(
			std::size_t cohort, std::string const& file, std::string const& type, ruzerev::Chromosome const& chromosome
		) {
			std::string const named = "cohort " + std::to_string( cohort + 1 ) ;
			// Must return before the rename and -assume_chromosome advice below, as neither works
			// for a VCF.
			if( type == "vcf" ) {
				return "!! " + named + "'s VCF \"" + file + "\" gives the variant no chromosome (\".\" in its CHROM column): write the"
					" chromosome there. A VCF's records take theirs from that column alone: neither a \"#\" in the file name nor"
					" -assume_chromosome gives them one.\n" ;
			}
			std::string const value = chromosome.is_missing() ? std::string( "<chromosome>" ) : std::string( chromosome ) ;
			std::string result ;
			// Standard input has no name to hold the chromosome.
			if( file != "-" ) {
				// For "d/a.gen" and chromosome 01 the file is renamed "d/a_01.gen" and -data is
				// given "d/a_#.gen", whose "#" then stands for 01. Both names must be built by
				// with_mark with the same underscore, or the pattern would not match the renamed
				// file.
				std::string const renamed = with_mark( file, "_" + value ) ;
				std::string rename = "mv " + ruzerev::string_utils::shell_word( file ) + " " + ruzerev::string_utils::shell_word( renamed ) ;
				// The legend of IMPUTE haplotypes is found by the .hap's name:
				// renamed alone, the .hap would have none.
				if( type == "impute_haplotypes" ) {
					try {
						std::string const legend = ruzerev::ImputeHaplotypesSNPDataSource::find_legend_file( file ) ;
						// The legend takes the same mark as the .hap, so that the two names still
						// correspond after the rename.
						rename += " && mv " + ruzerev::string_utils::shell_word( legend ) + " " + ruzerev::string_utils::shell_word( with_mark( legend, "_" + value ) ) ;
					} catch( ruzerev::InputError const& ) {
					}
				}
				result = "!! Give " + named + "'s variants their chromosome by a \"#\" in its file name, for " + named + " alone:"
					" rename the file" + std::string( type == "impute_haplotypes" ? " and its legend" : "" ) + " (" + rename + ") and give -data "
					+ ruzerev::string_utils::shell_word( with_mark( file, "_#" ) ) + " in place of " + ruzerev::string_utils::shell_word( file ) + ".\n"
					"!! Or, where every file that names its variants' chromosome names " + value + " alone, give" ;
			} else {
				result = "!! Where every file that names its variants' chromosome names " + value + " alone, give" ;
			}
			// Both branches above end in the middle of a sentence that this text completes, so a
			// change to one must keep the others in step.
			result += " -assume_chromosome " + ruzerev::string_utils::shell_word( value ) + ": the variants of every cohort whose -data names one file"
				" (not a \"#\" pattern) that does not name their chromosome take it, and a file that names another chromosome (in a column of its"
				" own, or in the first of five columns of a GEN or SHAPEIT file, as plink2 and bcftools write it) is refused, since the option does"
				" not override a chromosome a file names.\n"
				"!! Either way every variant of the file is taken to be on that one chromosome: a file of several chromosomes must be split"
				" into one file per chromosome" ;
			if( type == "gen" || type.empty() ) {
				result += ", or hold the chromosome in a column of its own (plink2 --export oxford-v2 writes it first of six identifying columns)" ;
			}
			return result + ".\n" ;
		}

		std::string describe_unknown_chromosome(
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			std::vector< ruzerev::VariantIdentifyingData const* > const& records,
			std::string const& where
		) {
			std::size_t const n = records.size() ;
			// The three lists are read by the same cohort index, so they must be of equal length.
			RUZ_CHECK( files.size() == n && types.size() == n ) ;
			std::vector< std::size_t > without ;
			// The first cohort that gives a chromosome; its spelling is used in the heading and in
			// the advice for every cohort without one.
			std::optional< std::size_t > with ;
			for( std::size_t c = 0; c < n; ++c ) {
				if( !records[c] ) {
					continue ;
				}
				if( records[c]->get_position().chromosome().is_missing() ) {
					without.push_back( c ) ;
				} else if( !with ) {
					with = c ;
				}
			}
			// The caller must have found both kinds of record; without a cohort that gives a
			// chromosome, the dereference below would be undefined.
			RUZ_CHECK( !without.empty() && with ) ;
			ruzerev::Chromosome const& chromosome = records[ *with ]->get_position().chromosome() ;
			std::string result = "!! Error: " ;
			if( without.size() == 1 ) {
				result += "cohort " + cohort_and_file( without[0], files[ without[0] ] ) + " gives" ;
			} else {
				std::vector< std::string > cohorts ;
				for( std::size_t const c: without ) {
					cohorts.push_back( cohort_and_file( c, files[c] ) ) ;
				}
				result += "cohorts " + ruzerev::string_utils::join_as_list( cohorts ) + " give" ;
			}
			result += " no chromosome to " + where + ", which cohort " + cohort_and_file( *with, files[ *with ] )
				+ " places on chromosome " + std::string( chromosome ) + ":\n" ;
			for( std::size_t c = 0; c < n; ++c ) {
				if( records[c] ) {
					result += "!!   cohort " + std::to_string( c + 1 ) + ": " + describe_variant( *records[c] ) + "\n" ;
				}
			}
			result += "!! A variant is analysed on its chromosome (on X and Y, males carry one copy), so cohorts joined into one"
				" analysis must agree on it: a cohort that gives a variant no chromosome cannot be joined to one that gives it one,"
				" whichever of them comes first.\n" ;
			// Each cohort without a chromosome gets its own advice, since the remedy depends on
			// its file's type.
			for( std::size_t const c: without ) {
				result += how_to_give_chromosome( c, files[c], types[c], chromosome ) ;
			}
			return result ;
		}

		std::string describe_variant( ruzerev::VariantIdentifyingData const& variant ) {
			std::ostringstream result ;
			result << variant.get_primary_id() ;
			// Identifier 0 is the primary one, already written, so the list in brackets starts
			// from 1 and is left out when there is no other.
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
