#ifndef TALIVEN_TESTS_SUPPORT_VARIANT_ID_HPP
#define TALIVEN_TESTS_SUPPORT_VARIANT_ID_HPP

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {
	// A variant's identity as the fixture writers put it in a file.
	struct VariantId {
		std::string snpid ;
		std::string rsid ;
		std::string chromosome ;
		uint32_t position = 0 ;
		std::vector< std::string > alleles = { "A", "G" } ;
	} ;
}

#endif
