/*
 * Fails a check when per-variant delivery is asked of a reader that does not provide it.
 */
#include <string>
#include "ruzerev/check.hpp"
#include "ruzerev/VariantDataReader.hpp"

namespace ruzerev {
	VariantDataReader::~VariantDataReader() {}

	VariantDataReader& VariantDataReader::get( std::string const&, PerVariantSetter& ) {
		bool const per_variant_delivery_is_supported = false ;
		RUZ_CHECK( per_variant_delivery_is_supported ) ;
		return *this ;
	}
}
