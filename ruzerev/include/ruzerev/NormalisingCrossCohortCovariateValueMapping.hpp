#ifndef RUZEREV_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <string>
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Standardises a continuous column to mean 0 and standard deviation 1 over
	// all added cohorts together. With a single non-missing value (variance
	// NaN) values are only centred. Mapped values are double entries.
	struct NormalisingCrossCohortCovariateValueMapping: public ContinuousVariableCrossCohortCovariateValueMapping {
	public:
		explicit NormalisingCrossCohortCovariateValueMapping( std::string const& column_name ) ;

		// Counts the source's values, then recomputes mean, variance and
		// standard deviation over all sources added so far.
		void add_source( CohortIndividualSource const& source ) override ;
		Entry get_mapped_value( Entry const& value ) const override ;
		Entry get_unmapped_value( Entry const& value ) const override ;
		std::string get_mapping_name() const override ;

	private:
		double m_mean ;
		double m_variance ;
		double m_standard_deviation ;
	} ;
}

#endif
