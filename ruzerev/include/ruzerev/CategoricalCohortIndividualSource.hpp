#ifndef RUZEREV_CATEGORICAL_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_CATEGORICAL_COHORT_INDIVIDUAL_SOURCE_HPP

#include <iosfwd>
#include <cstddef>
#include <string>
#include <string_view>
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

		// The value of a cell's text (see the top of this file).
		static CellValue convert_cell( std::string_view value, ColumnType column_type ) ;

		void check_sample_ids() const ;
		// The message of the error for an identifier found on the data lines
		// of samples `first` and `second` (counted from 0): the specified
		// sentence, then the identifier, its column, both lines, and the
		// usual mend where the file has a second identifier column.
		std::string describe_duplicate( std::string_view const& id, std::size_t first, std::size_t second ) const ;
		// Whether two samples hold the same identifiers in columns 1 and 2
		// joined by "_" (the first two such samples, counted from 0): the
		// file's column 1 cannot then be made unique by joining them.
		bool find_repeated_joined_identifiers( std::size_t* first, std::size_t* second ) const ;
	} ;
}

#endif
