#ifndef CORE_PER_SNP_DATA_HPP
#define CORE_PER_SNP_DATA_HPP

#include <vector>
#include <Eigen/Core>
#include "ruzerev/VariantIdentifyingData.hpp"

namespace core {
	// One variant on its way through the analysis: what the chunk reader
	// fills in and every test reads (identity, index, genotype probabilities
	// of every cohort). The tests keep their results themselves. The
	// context's chunk buffer holds these by value: it makes each record, a
	// genotype matrix per cohort, as the first chunk reaches it, sizes its
	// matrices as its first variant is read, and clears the records in place
	// before each chunk, so no record allocates after the first chunk.
	//
	// Per-cohort lists follow the order of the run's cohorts.
	struct PerSnpData {
	public:
		typedef Eigen::MatrixXd GenotypeMatrix ;

	public:
		// An empty record: the identity "(unknown variant)", index -1, no
		// genotype matrices.
		PerSnpData() ;

		// Makes the record ready for reuse, keeping every size: the identity
		// becomes "(unknown variant)", the index -1, every genotype
		// probability NaN and no sample haploid.
		void clear() ;
		// The same, except that the genotype matrices keep their contents:
		// for a record whose genotypes are about to be read anew.
		void clear_identity() ;

	public:
		// Taken from the first cohort.
		ruzerev::VariantIdentifyingData snp ;
		// 1-based position of the variant in the first cohort's (filtered)
		// genotype source.
		int index ;
		// Per cohort: one row per sample, in sample-source order; columns are
		// the probabilities of AA, AB and BB. A row of zeros is a missing
		// genotype.
		std::vector< GenotypeMatrix > genotype_probabilities ;
		// Per cohort (or none at all): the samples whose genotype the file
		// writes with one copy (a VCF call such as "1", a BGEN sample of
		// ploidy 1), whatever its chromosome. Their rows hold the allele
		// probabilities as (A, 0, B). A list empties as its cohort's next
		// variant is read, keeping its storage.
		std::vector< std::vector< int > > haploid_samples ;
	} ;
}

#endif
