/*
 * Supplies default bodies for the string, integer and double callbacks of EntrySetter, which
 * refuse the value by throwing OperationUnsupportedError. A derived setter has to override the
 * overload for each of these kinds it is to receive; one left out ends in an exception.
 */
#include <string>
#include "ruzerev/Error.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace ruzerev {
	namespace vcf {
		EntrySetter::~EntrySetter() {}

		void EntrySetter::set_value( std::size_t, std::string& ) {
			throw OperationUnsupportedError(
				"virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, std::string&)",
				"call",
				"ruzerev::vcf::EntrySetter"
			) ;
		}

		void EntrySetter::set_value( std::size_t, Integer const ) {
			throw OperationUnsupportedError(
				"virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, ruzerev::vcf::EntrySetter::Integer)",
				"call",
				"ruzerev::vcf::EntrySetter"
			) ;
		}

		void EntrySetter::set_value( std::size_t, double const ) {
			throw OperationUnsupportedError(
				"virtual void ruzerev::vcf::EntrySetter::set_value(std::size_t, double)",
				"call",
				"ruzerev::vcf::EntrySetter"
			) ;
		}
	}
}
