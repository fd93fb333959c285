#ifndef RUZEREV_CATEGORICAL_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_CATEGORICAL_COHORT_INDIVIDUAL_SOURCE_HPP

#include <iosfwd>
#include <string>
#include "ruzerev/FromFileCohortIndividualSource.hpp"

// The sample file as the analysis reads it: identifiers and discrete
// covariates stay text (so 1 and 01 are different levels), binary phenotypes
// are the integers 0 and 1, everything else is a double; the identifiers in
// the first column must be unique.

namespace ruzerev {
	struct CategoricalCohortIndividualSource: public FromFileCohortIndividualSource {
	public:
		// missing_values: the missing-value codes, separated by commas.
		CategoricalCohortIndividualSource( std::string const& filename, std::string const& missing_values ) ;
		CategoricalCohortIndividualSource( std::istream& stream, std::string const& missing_values ) ;

		static Entry get_entry_from_string( std::string const& value, ColumnType column_type ) ;

		void check_sample_ids() const ;
	} ;
}

#endif
