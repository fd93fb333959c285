#ifndef CORE_CONTEXT_VARIANT_MATCHING_HPP
#define CORE_CONTEXT_VARIANT_MATCHING_HPP

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace core {
	namespace impl {
		// Whether two files name the same chromosome. A chromosome a file does
		// not give matches any; otherwise the names match when they spell the
		// same chromosome (ruzerev::Chromosome::same_chromosome_as: they
		// differ only in a "chr" prefix, leading zeros, the letter case of
		// 1-22, X, Y, XY and MT, or the PLINK numbers of the sex chromosomes
		// and the mitochondrion, 23 X, 24 Y, 25 XY, 26 MT, M is MT): files
		// written by different tools spell the same chromosome in all these
		// ways. Other contigs keep their letter case, as their order does.
		bool same_chromosome( ruzerev::Chromosome const& a, ruzerev::Chromosome const& b ) ;

		// The order of contigs a walk through cohorts in step follows: the
		// order in which cohort 1 lists them, not a fixed one, since tools
		// order contigs their own ways (plink2 --sort-vars folds letter case,
		// a reference lists its decoys by bytes, a text sort puts 10 before
		// 2). A contig is a chromosome as same_chromosome_as takes it, so
		// every spelling of one has its place. The missing chromosome has no
		// place: it matches every contig.
		class ContigOrder {
		public:
			// The value of place() for a contig not in the order.
			static std::size_t const unlisted ;

			// Appends the chromosome's contig unless it is there already;
			// returns its place. Requires !chromosome.is_missing().
			std::size_t add( ruzerev::Chromosome const& chromosome ) ;
			// The place of the chromosome's contig, or `unlisted`; requires
			// !chromosome.is_missing().
			std::size_t place( ruzerev::Chromosome const& chromosome ) const ;
			std::size_t size() const { return m_places.size() ; }

		private:
			std::unordered_map< std::string, std::size_t > m_places ;
		} ;

		// Whether a walk through cohorts in step by position meets a (whose
		// contig has place a_place in the walk's ContigOrder) before b (place
		// b_place, not `unlisted`): positions on chromosomes the join takes as
		// one, otherwise the places of their contigs; a contig the order does
		// not list comes before every other, since the walk passes over it.
		bool walks_before(
			ruzerev::GenomePosition const& a, std::size_t a_place,
			ruzerev::GenomePosition const& b, std::size_t b_place
		) ;

		// The same alleles in the same order (letter case aside).
		bool same_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) ;

		// Two alleles each, b's those of a the other way round (letter case
		// aside): the same variant, with b's genotypes counting a's first
		// allele where a's count its second.
		bool swapped_alleles( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) ;

		// Whether the two records are the same variant, so that the genotypes
		// of one cohort's record may be joined to the other's: the same
		// chromosome (as same_chromosome), position and alleles, in order.
		// Identifiers are not compared: rs names and chr:pos names are both
		// common, and cohorts need not agree on them. Compares fields only, so
		// that it can run for every variant.
		inline bool same_variant( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			return a.get_position().position() == b.get_position().position()
				&& same_alleles( a, b )
				&& same_chromosome( a.get_position().chromosome(), b.get_position().chromosome() ) ;
		}

		// Whether two cohorts' records of one variant disagree on whether it
		// has a chromosome: one gives it one, the other none. same_variant
		// takes them as one variant (a missing chromosome matches any), but
		// the variant is analysed on the chromosome of cohort 1's record (on
		// X and Y, males carry one copy), so neither record may stand for
		// the other, in either order. Compares fields only, so that it can
		// run for every variant.
		inline bool chromosome_known_in_one( ruzerev::VariantIdentifyingData const& a, ruzerev::VariantIdentifyingData const& b ) {
			return a.get_position().chromosome().is_missing() != b.get_position().chromosome().is_missing() ;
		}

		// The type a cohort's genotype path is read as: the -filetype value,
		// or for "guess" the one the name gives ("binary_ped" for a .bed,
		// "vcf" for a .vcf or .vcf.gz), as the source factory chooses it.
		std::string file_type_of( std::string const& path, std::string const& filetype ) ;

		// For two cohorts' genotype files (the -data paths and their types
		// as file_type_of gives them) whose records of one variant have
		// their alleles the other way round, when one is a PLINK fileset and
		// the other a VCF: message lines, each starting with "!! ", that say
		// why and give the plink2 command that rewrites the fileset with its
		// alleles in the VCF's order (its REF set to the VCF's ALT: a .bed's
		// alleleA and alleleB are its .bim's fifth and sixth columns, plink2's
		// ALT and REF, while a VCF's are REF and ALT), ready to run as
		// written. Empty for any other pair, and for "#" paths (no one
		// command rewrites a set of files).
		std::string plink_alignment_advice(
			std::string const& first_file, std::string const& first_type,
			std::size_t second_cohort, std::string const& second_file, std::string const& second_type
		) ;

		// Of three cohorts or more, given each one's record of one variant
		// (null where it is not known): the cohort whose record has the
		// alleles of every other's the other way round, every other cohort's
		// records agreeing with one another; none when there is no such
		// cohort, or a record is not known.
		std::optional< std::size_t > odd_cohort( std::vector< ruzerev::VariantIdentifyingData const* > const& records ) ;

		// For every cohort's genotype file (the -data paths and their types
		// as file_type_of gives them) and its record of one variant (null
		// where it is not known), the lines that say how to rewrite the one
		// file whose alleles are the other way round: for two cohorts, the
		// pair's command above; for more, only for the odd cohort
		// (odd_cohort) and only where a command can align it to the others:
		// a PLINK fileset beside a VCF among the others (the command above),
		// or a VCF beside a PLINK fileset among the others when the VCF is
		// read on its calls (`reads_calls`: plink2 rewrites the calls alone),
		// by a plink2 command that sets the VCF's REF to the .bim's fifth
		// column and writes VCF 4.2. Empty otherwise.
		std::string plink_alignment_advice(
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			std::vector< ruzerev::VariantIdentifyingData const* > const& records,
			bool reads_calls
		) ;

		// For every cohort's genotype file (the -data paths and their types as
		// file_type_of gives them) and its record of one variant (null where
		// it is not known), some records with a chromosome and some without
		// (chromosome_known_in_one): the lines, each starting with "!! ",
		// that refuse to join them, `where` naming the variant's place in
		// the join ("variant 3 of the analysis"). They name the cohorts
		// whose records have no chromosome, a cohort that gives one, both
		// records, and how each of the first can give its variants theirs.
		std::string describe_unknown_chromosome(
			std::vector< std::string > const& files,
			std::vector< std::string > const& types,
			std::vector< ruzerev::VariantIdentifyingData const* > const& records,
			std::string const& where
		) ;

		// The lines, each starting with "!! ", that say how cohort `cohort`
		// (numbered from 0; its -data path and type as file_type_of gives
		// it) can give its variants a chromosome its file does not give them,
		// `chromosome` being the one to give (as another cohort spells it),
		// or missing when it is not known: a VCF only in its CHROM column; a
		// file of another format by a "#" in its name (the commands that
		// rename it, a .hap's legend with it, and the -data to give, quoted
		// for the shell), which gives it to this cohort alone, or by
		// -assume_chromosome, which gives it to the variants without one of
		// every cohort whose -data names one file, and refuses a file that
		// names another chromosome; a GEN file also in a column of its own.
		std::string how_to_give_chromosome(
			std::size_t cohort, std::string const& file, std::string const& type, ruzerev::Chromosome const& chromosome
		) ;

		// The path with `mark` before the first "." of its file name (at its
		// end without one): "d/a.gen.gz" and "_X" give "d/a_X.gen.gz".
		std::string with_mark( std::string const& path, std::string const& mark ) ;

		// "rs1 [SNP1] at 01:1000, alleles A/G": a variant as the messages name it.
		std::string describe_variant( ruzerev::VariantIdentifyingData const& variant ) ;
	}
}

#endif
