#ifndef RUZEREV_QUANTILE_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_QUANTILE_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <map>
#include <string>
#include <boost/math/distributions/normal.hpp>
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Rank-based inverse-normal transformation over all added cohorts: of N
	// non-missing values, the one of rank r maps to the standard normal
	// quantile of r / (N + 1); tied values share the mean of their quantiles.
	// Look-ups accept only values in the tables: anything else raises
	// BadArgumentError.
	struct QuantileNormalisingCrossCohortCovariateValueMapping: public ContinuousVariableCrossCohortCovariateValueMapping {
	public:
		explicit QuantileNormalisingCrossCohortCovariateValueMapping( std::string const& column_name ) ;

		// Counts the source's values, then re-ranks every value over all
		// sources added so far.
		void add_source( CohortIndividualSource const& source ) override ;
		Entry get_mapped_value( Entry const& value ) const override ;
		Entry get_unmapped_value( Entry const& value ) const override ;
		std::string get_mapping_name() const override ;

	private:
		void analyse_values( Histogram const& histogram ) ;

	private:
		std::map< double, double > m_forward_map ;
		std::map< double, double > m_reverse_map ;
		boost::math::normal_distribution< double > m_reference_distribution ;
	} ;
}

#endif
