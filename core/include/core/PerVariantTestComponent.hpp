#ifndef CORE_PER_VARIANT_TEST_COMPONENT_HPP
#define CORE_PER_VARIANT_TEST_COMPONENT_HPP

#include <functional>
#include <memory>
#include <string>
#include "ruzerev/VariantEntry.hpp"

namespace core {
	struct PerSnpData ;

	// Whatever tests the variants of a run. The analysis context builds one
	// per run and calls it once per variant record, in file order, with a
	// callback that files each result value under its column name for that
	// variant.
	class PerVariantTestComponent {
	public:
		typedef std::unique_ptr< PerVariantTestComponent > UniquePtr ;
		// (column name, value); values of one variant may arrive in any order.
		typedef std::function< void( std::string const&, ruzerev::VariantEntry const& ) > ResultCallback ;

	public:
		PerVariantTestComponent() {}
		PerVariantTestComponent( PerVariantTestComponent const& ) = delete ;
		PerVariantTestComponent& operator=( PerVariantTestComponent const& ) = delete ;
		virtual ~PerVariantTestComponent() {}

		// Tests one record (never null) and reports every output value through
		// the callback before returning. The component may write the record's
		// result fields.
		virtual void operator()( PerSnpData* snp, ResultCallback callback ) = 0 ;
		// A description of the component for the run's log, every line led
		// by the prefix and ended by a line end.
		virtual std::string get_summary( std::string const& prefix ) const = 0 ;
	} ;
}

#endif
