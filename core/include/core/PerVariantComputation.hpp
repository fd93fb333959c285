#ifndef CORE_PER_VARIANT_COMPUTATION_HPP
#define CORE_PER_VARIANT_COMPUTATION_HPP

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ridar/SampleRange.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace core {
	class PerSampleSetComputation ;

	// A computation run on every variant of a likelihood-based run: it
	// declares its output columns once, then for each variant computes from
	// the genotypes of all samples and reports its values through a callback.
	class PerVariantComputation {
	public:
		typedef std::unique_ptr< PerVariantComputation > UniquePtr ;
		// N x 3: row i holds sample i's probabilities of AA, AB and BB (a
		// haploid sample: A, B and 0); a row of zeros is a missing genotype.
		typedef Eigen::MatrixXd Genotypes ;
		// Per sample: 2, 1, 0, or -1 for unknown.
		typedef Eigen::VectorXd Ploidy ;
		typedef std::vector< ridar::SampleRange > SampleRanges ;
		// (column name, value) for the current variant.
		typedef std::function< void( std::string const&, ruzerev::VariantEntry const& ) > ResultCallback ;
		// Declares one column.
		typedef std::function< void( std::string const& ) > VariableCallback ;

	public:
		PerVariantComputation() {}
		PerVariantComputation( PerVariantComputation const& ) = delete ;
		PerVariantComputation& operator=( PerVariantComputation const& ) = delete ;
		virtual ~PerVariantComputation() {}

		// included_samples: the samples that carry data for this variant and
		// may be used, ascending and disjoint.
		virtual void operator()(
			ruzerev::VariantIdentifyingData const& variant,
			Genotypes const& genotypes,
			Ploidy const& ploidy,
			SampleRanges const& included_samples,
			ResultCallback callback
		) = 0 ;
		virtual std::string get_summary( std::string const& prefix ) const = 0 ;
		// Declares, in output order, the columns that operator() reports.
		virtual void list_variables( VariableCallback callback ) const = 0 ;
		// This computation as one over a fixed set of samples, when it is
		// one: the manager then forms the sums of its set once for every
		// computation over the same samples. None by default.
		virtual PerSampleSetComputation* as_sample_set_computation() { return nullptr ; }
	} ;
}

#endif
