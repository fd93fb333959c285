#ifndef RUZEREV_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP
#define RUZEREV_NORMALISING_CROSS_COHORT_COVARIATE_VALUE_MAPPING_HPP

#include <string>
#include "ruzerev/ContinuousVariableCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	// Standardises a continuous column to mean 0 and standard deviation 1 over
	// all added cohorts together. With a single distinct value (variance NaN,
	// or 0 for a constant column) values are only centred, so that the value
	// itself maps to 0. Every finite value maps to a finite one: values whose
	// moments would overflow or underflow are normalised on a scale set by a
	// power of two (calculate_scaled_moments). Mapped values are double
	// entries.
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
		// Set when the plain moments cannot standardise the values: they are
		// then mapped as ( x / 2^m_exponent - m_scaled_mean ) / m_scaled_standard_deviation.
		bool m_scaled ;
		int m_exponent ;
		double m_scaled_mean ;
		double m_scaled_standard_deviation ;
	} ;
}

#endif
