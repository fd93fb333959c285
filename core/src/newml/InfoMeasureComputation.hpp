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
		void compute_diploid( DiploidSums const& sums, int in_count, ResultCallback callback ) override ;

	private:
		// The column names, formed once rather than for every variant.
		std::string const m_info_column ;
		std::string const m_impute_info_column ;

		// The sums the measures are formed from. A, B: the B alleles and all
		// alleles of the haploid and diploid samples; C, E: the same counting
		// every sample as diploid; n_h, n_d, n: the haploid, diploid and all
		// samples. Per ploidy (h, d): the sums of the variance v, the missing
		// mass m, m mu and m^2; all_v: v over every sample.
		struct Sums {
			double A = 0, B = 0, C = 0, E = 0, n_h = 0, n_d = 0 ;
			double hv = 0, hm = 0, hmu = 0, hmm = 0 ;
			double dv = 0, dm = 0, dmu = 0, dmm = 0 ;
			double all_v = 0 ;
			int n = 0 ;
		} ;
		// any_sample: the set has an included sample, that is one with a
		// called genotype; without one both measures are missing (NaN).
		void report( Sums const& sums, bool any_sample, ResultCallback callback ) const ;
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
