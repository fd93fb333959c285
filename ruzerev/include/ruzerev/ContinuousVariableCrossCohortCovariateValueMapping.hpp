#ifndef RUZEREV_CONTINUOUS_VARIABLE_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_CONTINUOUS_VARIABLE_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include "ruzerev/LevelCountingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Mapping of a continuous column that passes raw values through unchanged.
	// Base of the normalising mappings, which override the look-ups and the
	// name; all of them share the summary: a table of missing count, minimum,
	// maximum, mean and variance before and after mapping, and a text
	// histogram of the mapped values when there are ten or more of them.
	struct ContinuousVariableCrossCohortCovariateValueMapping: public LevelCountingCrossCohortCovariateValueMapping {
	public:
		// (lower bound, upper bound) of a bin, and the bins with their counts.
		typedef std::pair< double, double > Bin ;
		typedef std::map< Bin, double > BinnedHistogram ;

	public:
		explicit ContinuousVariableCrossCohortCovariateValueMapping( std::string const& column_name ) ;

		std::size_t get_number_of_distinct_mapped_values() const override ;
		// The raw value itself (an integer stays an integer).
		Entry get_mapped_value( Entry const& value ) const override ;
		Entry get_unmapped_value( Entry const& value ) const override ;
		std::string get_summary( std::string const& prefix ) const override ;
		// The mapping's name as the summary shows it.
		virtual std::string get_mapping_name() const ;

		// Mean and sample variance (divisor n - 1) of the values weighted by
		// their counts; NaN for no value, the variance NaN for one value. A
		// column of one distinct value has that value as its mean and variance
		// 0 exactly. The mean of finite values is always finite; the variance
		// is infinite only where its true value exceeds the range of a double.
		// Values must be numbers (otherwise the entry's bad-get error). Both
		// outputs are required.
		static void calculate_mean_and_variance( Histogram const& histogram, double* mean, double* variance ) ;

		// The values divided by 2^exponent, the smallest power of two above
		// every value's magnitude, and the mean and sample variance of those
		// (NaN as above). Dividing by a power of two is exact, and the scaled
		// values lie in (-1, 1), so nothing overflows, and a spread far below
		// the smallest normal double keeps its precision: this is how values
		// whose plain sums overflow or underflow are normalised.
		struct ScaledMoments {
			int exponent ;
			double mean ;
			double variance ;
		} ;
		static ScaledMoments calculate_scaled_moments( Histogram const& histogram ) ;

		// number_of_bins equal bins over the range of the histogram's values,
		// widened at both ends; each counts the distinct values in it (the
		// histogram's counts do not enter). No bins for 9 distinct values or
		// fewer.
		static BinnedHistogram get_numerical_histogram( Histogram const& histogram, std::size_t number_of_bins ) ;

		// Draws the bins as vertical bars (height - 2 rows) with an axis and the
		// range below; the text begins with a line end and ends without one.
		// Each line begins with the prefix.
		std::string print_numerical_histogram(
			BinnedHistogram const& bins,
			std::string const& prefix,
			std::size_t height,
			std::size_t bar_width
		) const ;
	} ;
}

#endif
