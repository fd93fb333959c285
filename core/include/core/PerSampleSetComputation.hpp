#ifndef CORE_PER_SAMPLE_SET_COMPUTATION_HPP
#define CORE_PER_SAMPLE_SET_COMPUTATION_HPP

#include <string>
#include <vector>
#include "core/PerVariantComputation.hpp"

namespace core {
	// A computation over one named set of samples, whose column names begin
	// with the set's name. Per variant it works on the set's samples among
	// the included ones; these are formed once and kept while the included
	// samples stay the same (they seldom change from one variant to the
	// next, while a set such as the cases is made of many short ranges).
	class PerSampleSetComputation: public PerVariantComputation {
	public:
		// kind names the computation in its summary: "kind( name )".
		PerSampleSetComputation( std::string const& kind, std::string const& name, SampleRanges const& samples ) ;

		// Checks the genotypes (three columns) and the ploidy (one per
		// sample), then hands the set's included samples to compute.
		void operator()( ruzerev::VariantIdentifyingData const& variant, Genotypes const& genotypes, Ploidy const& ploidy,
			SampleRanges const& included_samples, ResultCallback callback ) override ;
		std::string get_summary( std::string const& prefix ) const override ;

	protected:
		std::string const& name() const { return m_name ; }
		SampleRanges const& samples() const { return m_samples ; }
		// The set's samples among the included ones, one by one in ascending
		// order: a loop over them runs without the turns between the many
		// short ranges of a set such as the cases.
		std::vector< int > const& in_samples() const { return m_in_samples ; }
		// in: the set's samples among the included ones; in_count: their number.
		virtual void compute( Genotypes const& genotypes, Ploidy const& ploidy, SampleRanges const& in, int in_count, ResultCallback callback ) = 0 ;

	private:
		std::string const m_kind ;
		std::string const m_name ;
		SampleRanges const m_samples ;
		SampleRanges m_included ;
		SampleRanges m_in ;
		std::vector< int > m_in_samples ;
		int m_in_count ;
		bool m_in_valid ;
	} ;
}

#endif
