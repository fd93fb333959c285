#ifndef CORE_INFO_MEASURE_COMPUTATION_HPP
#define CORE_INFO_MEASURE_COMPUTATION_HPP

#include <string>
#include <Eigen/Core>
#include "core/PerSampleSetComputation.hpp"

namespace core {
	// Two measures of how much information the genotype probabilities of one
	// named set of samples carry, compared with genotypes drawn from the
	// allele frequency alone (1: certain genotypes, 0: no information):
	// "_info" takes each sample's ploidy into account and fills a sample's
	// missing probability mass from the frequency; "_impute_info" treats
	// every sample as diploid and leaves missing mass out.
	class InfoMeasureComputation: public PerSampleSetComputation {
	public:
		InfoMeasureComputation( std::string const& name, SampleRanges const& samples ) ;

		void list_variables( VariableCallback callback ) const override ;

	protected:
		void compute( Genotypes const& genotypes, Ploidy const& ploidy, SampleRanges const& in, int in_count, ResultCallback callback ) override ;

	private:
		// The column names, formed once rather than for every variant.
		std::string const m_info_column ;
		std::string const m_impute_info_column ;
	} ;

	namespace impl {
		// The variance of the level under the (not normalised) weights p:
		// squared_levels · p - (levels · p)^2.
		double compute_variance( Eigen::Vector3d const& levels, Eigen::Vector3d const& squared_levels, Eigen::Vector3d const& p ) ;
		// Over the rows whose weight is exactly 1: the sum of the variances of
		// the rows, each with its missing mass (1 - its sum) spread as the
		// fallback.
		double compute_sum_of_variances(
			Eigen::Vector3d const& levels,
			Eigen::Ref< Eigen::MatrixXd const > const& rows,
			Eigen::Vector3d const& fallback,
			Eigen::Ref< Eigen::VectorXd const > const& weights
		) ;
	}
}

#endif
