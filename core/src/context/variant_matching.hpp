#ifndef CORE_CONTEXT_VARIANT_MATCHING_HPP
#define CORE_CONTEXT_VARIANT_MATCHING_HPP

#include <string>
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

		// Whether a walk through cohorts in step by position meets a before
		// b: chromosomes the join takes as one compare by position, others in
		// the order of chromosomes, which keeps every spelling of one
		// chromosome where its canonical name sorts.
		bool walks_before( ruzerev::GenomePosition const& a, ruzerev::GenomePosition const& b ) ;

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

		// "rs1 [SNP1] at 01:1000, alleles A/G": a variant as the messages name it.
		std::string describe_variant( ruzerev::VariantIdentifyingData const& variant ) ;
	}
}

#endif
