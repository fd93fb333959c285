#ifndef CORE_GENOTYPE_COUNT_COMPUTATION_HPP
#define CORE_GENOTYPE_COUNT_COMPUTATION_HPP

#include <string>
#include "core/PerSampleSetComputation.hpp"

namespace core {
	// Expected genotype counts of one named set of samples: the sums of the
	// genotype probabilities of its haploid samples (columns "_A", "_B") and
	// of its diploid ones ("_AA", "_AB", "_BB"), haploid mass in the third
	// column ("_incorrectly_coded"), mass of samples of unknown ploidy
	// ("_missing_ploidy"), the probability mass missing ("_NULL": the sum of
	// each sample's own missing mass, 1 for a sample without a genotype,
	// never below 0), the size of the set ("_total") and the minor allele
	// frequency over the called alleles ("_maf", NaN without any). A row
	// summing to more than 1 is taken divided by its sum (probability_row),
	// so that the columns of a set of diploid samples add up to its size.
	// Every column name begins with the set's name.
	//
	// "_incorrectly_coded" and "_missing_ploidy" are reported only when above
	// 0, but declared like the others: a results sink takes no new column once
	// it has written its first block of rows.
	class GenotypeCountComputation: public PerSampleSetComputation {
	public:
		GenotypeCountComputation( std::string const& name, SampleRanges const& samples ) ;

		void list_variables( VariableCallback callback ) const override ;

	protected:
		void compute( Genotypes const& genotypes, Ploidy const& ploidy, SampleRanges const& in, int in_count, ResultCallback callback ) override ;
		void compute_diploid( DiploidSums const& sums, int in_count, ResultCallback callback ) override ;

	private:
		// The column names, formed once rather than for every variant.
		enum Column { eA, eB, eAA, eAB, eBB, eIncorrectlyCoded, eMissingPloidy, eNull, eTotal, eMaf, eNumberOfColumns } ;
		std::string m_columns[ eNumberOfColumns ] ;
		// The number of samples in the set, counted once: a set such as the
		// cases is made of many ranges.
		int const m_set_size ;

		// Reports the columns from the sums by ploidy (1, 2, -1) and the
		// missing mass of the included samples.
		void report( double const ( &haploid )[3], double const ( &diploid )[3], double const ( &unknown )[3], double null, int n_in,
			ResultCallback callback ) const ;
	} ;
}

#endif
