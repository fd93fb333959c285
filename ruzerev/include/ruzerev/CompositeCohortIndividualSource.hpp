#ifndef RUZEREV_COMPOSITE_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_COMPOSITE_COHORT_INDIVIDUAL_SOURCE_HPP

#include <string>
#include <utility>
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	// The base of the sample sources that wrap, and own, another sample
	// source: they add or remove samples or columns and name themselves by a
	// prefix before the wrapped source's text.
	struct CompositeCohortIndividualSource: public CohortIndividualSource {
	public:
		CohortIndividualSource const& get_base_source() const override { return m_source->get_base_source() ; }
		CohortIndividualSource const& get_parent_source() const override { return *m_source ; }
		// The prefix and the wrapped source's text.
		std::string get_source_spec() const override { return m_spec_prefix + m_source->get_source_spec() ; }

	protected:
		// Takes over the source, which must not be empty.
		CompositeCohortIndividualSource( ConstUniquePtr source, char const* spec_prefix ):
			m_source( std::move( source ) ),
			m_spec_prefix( spec_prefix )
		{
			RUZ_CHECK( m_source ) ;
		}

		ConstUniquePtr const m_source ;

	private:
		char const* const m_spec_prefix ;
	} ;
}

#endif
