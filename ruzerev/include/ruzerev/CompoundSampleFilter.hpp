#ifndef RUZEREV_COMPOUND_SAMPLE_FILTER_HPP
#define RUZEREV_COMPOUND_SAMPLE_FILTER_HPP

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include "ruzerev/SampleFilter.hpp"

namespace ruzerev {
	// A filter made of an ordered list of clauses, which it owns.
	class CompoundSampleFilter: public SampleFilter {
	public:
		typedef std::unique_ptr< CompoundSampleFilter > UniquePtr ;

		// Appends a clause (which must not be empty) and takes it over.
		void add_clause( SampleFilter::UniquePtr clause ) ;
		// Clause i, i below number_of_clauses().
		SampleFilter const& clause( std::size_t i ) const ;
		std::size_t number_of_clauses() const override { return m_clauses.size() ; }
		// The clauses' column tests, clause after clause.
		std::vector< ColumnTest > column_tests() const override ;

	protected:
		CompoundSampleFilter() {}
		// Nothing for no clause, the clause's own text for one, otherwise
		// `open`, the clauses' texts with `separator` between them, `close`.
		void summarise_clauses(
			std::ostream& out,
			std::string const& open,
			std::string const& separator,
			std::string const& close
		) const ;

	protected:
		std::vector< SampleFilter::UniquePtr > m_clauses ;
	} ;

	// AND: passes when every clause passes (so an empty one passes every
	// sample). Stops at the first failing clause; later clauses are not asked.
	class SampleFilterConjunction: public CompoundSampleFilter {
	public:
		typedef std::unique_ptr< SampleFilterConjunction > UniquePtr ;

		SampleFilterConjunction() {}
		// " (<clause> AND <clause> )".
		void summarise( std::ostream& out ) const override ;
		using SampleFilter::test ;
		bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;
	} ;

	// OR: passes when any clause passes (so an empty one passes none). Every
	// clause is asked.
	class SampleFilterDisjunction: public CompoundSampleFilter {
	public:
		typedef std::unique_ptr< SampleFilterDisjunction > UniquePtr ;

		SampleFilterDisjunction() {}
		// "( <clause> OR <clause> )".
		void summarise( std::ostream& out ) const override ;
		using SampleFilter::test ;
		bool test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const override ;
	} ;
}

#endif
