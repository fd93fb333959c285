#ifndef RUZEREV_SAMPLE_FILTER_HPP
#define RUZEREV_SAMPLE_FILTER_HPP

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/VariantEntry.hpp"

namespace ruzerev {
	// A predicate over the samples of a sample source: given a source and a
	// sample index it says whether that sample passes, by looking at the
	// sample's value in a named column. Leaves test one column against a set
	// of values; compound filters combine clauses by AND, OR and NOT. A
	// filter is built once (levels and clauses added) and then only read.
	//
	// A test may also record why a sample passed or failed in a detail row:
	// one row of a matrix of doubles with one cell per clause of the filter
	// whose matrix it is (1.0 passed, 0.0 failed, NaN not asked).
	class SampleFilter {
	public:
		typedef std::unique_ptr< SampleFilter > UniquePtr ;
		typedef Eigen::MatrixXd DetailMatrix ;
		typedef DetailMatrix::RowXpr DetailRow ;
		typedef std::function< void( std::size_t ) > SampleCallback ;

		// A column that a filter's test reads, and the values it compares the
		// column's with (as the filter holds them: missing, text or number).
		struct ColumnTest {
			std::string column ;
			std::vector< VariantEntry > values ;
		} ;

		// A filter from a condition written on the command line:
		//   column=value    keeps the samples whose column holds the value
		//   column!=value   keeps the others (missing values included)
		// Blanks around the column name and the value are ignored; a value
		// enclosed in one pair of double or single quotes loses them. A value
		// equal to one of the missing-value codes stands for a missing value;
		// any other value is a text level, which also matches the number it
		// reads as (see VariableInSetSampleFilter). A condition without
		// exactly one "=" raises BadArgumentError naming the condition.
		static UniquePtr create( std::string const& condition, std::vector< std::string > const& missing_values ) ;

	public:
		SampleFilter() {}
		SampleFilter( SampleFilter const& ) = delete ;
		SampleFilter& operator=( SampleFilter const& ) = delete ;
		virtual ~SampleFilter() {}

		// Writes the filter as one line of text.
		virtual void summarise( std::ostream& out ) const = 0 ;
		virtual std::size_t number_of_clauses() const { return 1 ; }
		// The columns this filter tests, one for each test of one column it
		// makes, in the order of its clauses (a negation tests what its
		// clause tests).
		virtual std::vector< ColumnTest > column_tests() const = 0 ;
		// Whether sample `sample_i` of the source passes. A detail row, when
		// given, receives this filter's per-clause results.
		virtual bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const = 0 ;

		// Tests every sample of the source in ascending order and calls the
		// callback (which must be set) with each one that passes. A detail
		// matrix, when given, is resized to one row per sample and one column
		// per clause, set to NaN, and filled row by row.
		void test( CohortIndividualSource const& source, SampleCallback callback, DetailMatrix* detail = nullptr ) const ;
	} ;

	std::ostream& operator<<( std::ostream& out, SampleFilter const& filter ) ;
}

#endif
