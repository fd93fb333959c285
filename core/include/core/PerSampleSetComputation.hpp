#ifndef CORE_PER_SAMPLE_SET_COMPUTATION_HPP
#define CORE_PER_SAMPLE_SET_COMPUTATION_HPP

#include <string>
#include <vector>
#include "core/PerVariantComputation.hpp"
#include "core/probability_row.hpp"

namespace core {
	// The sums over a set's samples, each read as diploid, from which the
	// genotype counts and the information measures are formed. Per sample
	// with probabilities (aa, ab, bb), taken as probability_row takes them
	// (a row summing to more than 1 divided by its sum): the probabilities,
	// the row's mass r (at most 1), the missing mass m = 1 - r (never below
	// 0), the mean mu = ab + 2 bb and the variance (ab + 4 bb) - mu^2. Each
	// is added sample by sample in ascending order, from 0, so that the sums
	// come out the same however they are formed.
	struct DiploidSums {
		double aa = 0, ab = 0, bb = 0 ;
		double total = 0 ;
		double missing = 0 ;
		double mean = 0 ;
		double variance = 0 ;
		double missing_mean = 0 ;
		double missing_squared = 0 ;
	} ;

	namespace impl {
		// Adds one sample to the sums: the order of the operations is the one
		// every faster way of forming the sums keeps.
		inline void add_diploid_sample( DiploidSums* sums, double aa, double ab, double bb ) {
			double const total = ( aa + ab ) + bb ;
			// Multiplying by 1 leaves a row that sums to at most 1 as it is.
			double const scale = probability_row::scale( total ) ;
			aa *= scale ;
			ab *= scale ;
			bb *= scale ;
			double const r = probability_row::mass( total ) ;
			double const mu = ab + 2 * bb ;
			double const m = 1.0 - r ;
			sums->aa += aa ;
			sums->ab += ab ;
			sums->bb += bb ;
			sums->total += r ;
			sums->missing += m ;
			sums->mean += mu ;
			sums->variance += ( ab + 4 * bb ) - mu * mu ;
			sums->missing_mean += m * mu ;
			sums->missing_squared += m * m ;
		}

		// The sums over each list of sample indices (rows of the three
		// columns), into result[0 .. lists.size()). Two lists are summed at a
		// time, one in each half of an SSE2 register, so that every sum is
		// formed exactly as add_diploid_sample() forms it, while the work of
		// two samples is done by one instruction. rows_over_one says whether
		// some listed row may sum to more than 1: only then are the rows
		// taken as probability_row takes them, at the cost of a division per
		// sample. With rows_over_one false the caller promises that no row
		// sums to more than 1, which that rule leaves as it is. The lists
		// may hold samples whose genotypes were not called and whose rows the
		// caller has blanked (all three values +0): with skip_zero_rows, a
		// row whose total is 0 is left out of every sum (its addends are all
		// +0, so the sums come out bit for bit as if it were not listed). counts[l],
		// unless counts is null, receives the number of samples of list l
		// that were not left out.
		void sum_diploid_samples(
			double const* aa,
			double const* ab,
			double const* bb,
			std::vector< std::vector< int > const* > const& lists,
			bool skip_zero_rows,
			bool rows_over_one,
			DiploidSums* result,
			int* counts
		) ;
	}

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
		// As operator(), for a variant on which every sample is diploid (ploidy
		// 2), given the number of the set's included samples and the diploid
		// sums over them formed by the caller: several sets' sums are formed
		// faster together.
		void operator()( int in_count, DiploidSums const& sums, ResultCallback callback ) ;
		std::string get_summary( std::string const& prefix ) const override ;
		PerSampleSetComputation* as_sample_set_computation() override { return this ; }

		// The set as constructed.
		SampleRanges const& samples() const { return m_samples ; }
		// The set's samples among the included ones, one by one in ascending
		// order (kept until the included samples change).
		std::vector< int > const& select_samples( SampleRanges const& included_samples ) ;
		// The set's samples among the given ones, one by one in ascending
		// order (not kept).
		std::vector< int > samples_among( SampleRanges const& samples ) const ;

	protected:
		std::string const& name() const { return m_name ; }
		// in: the set's samples among the included ones; in_count: their number.
		virtual void compute( Genotypes const& genotypes, Ploidy const& ploidy, SampleRanges const& in, int in_count, ResultCallback callback ) = 0 ;
		// The same when every sample in the set is diploid, from the sums
		// over the in_count samples.
		virtual void compute_diploid( DiploidSums const& sums, int in_count, ResultCallback callback ) = 0 ;
		// Sums the set's samples as if every one were diploid, as nearly
		// always outside the sex chromosomes, and if they all are, reports
		// through compute_diploid() and returns true; otherwise returns false
		// and the caller forms its sums by ploidy.
		bool compute_if_all_diploid( Genotypes const& genotypes, Ploidy const& ploidy, int in_count, ResultCallback callback ) ;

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
