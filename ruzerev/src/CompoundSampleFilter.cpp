/*
 * Combines sample filters into one that passes a sample when all its clauses pass, or when at
 * least one does. The compound owns its clauses and keeps them in the order they were added; that
 * order fixes the summary, the list of column tests and the index under which each result is
 * recorded. Clauses may themselves be compounds, since they are used only through the common
 * filter interface.
 */
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/CompoundSampleFilter.hpp"
#include "ruzerev/check.hpp"
#include "sample_filter_impl.hpp"

namespace ruzerev {
	// Takes ownership. A null clause is refused here because the other methods dereference the
	// clauses without testing them.
	void CompoundSampleFilter::add_clause( SampleFilter::UniquePtr clause ) {
		RUZ_CHECK( clause ) ;
		m_clauses.push_back( std::move( clause ) ) ;
	}

	SampleFilter const& CompoundSampleFilter::clause( std::size_t i ) const {
		RUZ_CHECK( i < m_clauses.size() ) ;
		return *m_clauses[i] ;
	}

	// Flattens the clauses' tests into one list in clause order: clauses with 2 and 3 tests give 5
	// entries.
	std::vector< SampleFilter::ColumnTest > CompoundSampleFilter::column_tests() const {
		std::vector< ColumnTest > result ;
		for( SampleFilter::UniquePtr const& clause: m_clauses ) {
			std::vector< ColumnTest > tests = clause->column_tests() ;
			for( ColumnTest& test: tests ) {
				result.push_back( std::move( test ) ) ;
			}
		}
		return result ;
	}

	void CompoundSampleFilter::summarise_clauses(
		std::ostream& out,
		std::string const& open,
		std::string const& separator,
		std::string const& close
	) const {
		// A single clause is written without brackets, and with no clauses nothing is written. Two
		// clauses a and b of a disjunction give "( a OR b )".
		if( m_clauses.size() == 1 ) {
			m_clauses[0]->summarise( out ) ;
		} else if( m_clauses.size() > 1 ) {
			out << open ;
			for( std::size_t i = 0; i < m_clauses.size(); ++i ) {
				if( i > 0 ) {
					out << separator ;
				}
				m_clauses[i]->summarise( out ) ;
			}
			out << close ;
		}
	}

	void SampleFilterConjunction::summarise( std::ostream& out ) const {
		summarise_clauses( out, " (", " AND ", " )" ) ;
	}

	// Stops at the first clause that fails, so results are recorded only up to that clause. With
	// no clauses each sample passes.
	bool SampleFilterConjunction::test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const {
		for( std::size_t i = 0; i < m_clauses.size(); ++i ) {
			// The clause gets no detail row of its own, so that entry i holds the result of clause
			// i as a whole.
			bool const passed = m_clauses[i]->test( source, sample_i, nullptr ) ;
			impl::record_result( detail, i, passed ) ;
			if( !passed ) {
				return false ;
			}
		}
		return true ;
	}

	void SampleFilterDisjunction::summarise( std::ostream& out ) const {
		summarise_clauses( out, "( ", " OR ", " )" ) ;
	}

	// Goes on after a clause has passed, so that the result of each clause is recorded. With no
	// clauses no sample passes.
	bool SampleFilterDisjunction::test( CohortIndividualSource const& source, std::size_t sample_i, DetailRow* detail ) const {
		bool result = false ;
		for( std::size_t i = 0; i < m_clauses.size(); ++i ) {
			bool const passed = m_clauses[i]->test( source, sample_i, nullptr ) ;
			impl::record_result( detail, i, passed ) ;
			result = result || passed ;
		}
		return result ;
	}
}
