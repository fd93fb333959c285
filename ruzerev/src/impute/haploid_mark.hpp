#ifndef RUZEREV_IMPUTE_HAPLOID_MARK_HPP
#define RUZEREV_IMPUTE_HAPLOID_MARK_HPP

#include "ruzerev/string_utils/slice.hpp"

namespace ruzerev {
	namespace impl {
		// Whether a sample's two haplotype values are one haploid call: a
		// value followed by the mark "-", as bcftools writes the males on X
		// ("0 -", "1 -") in both haplotype formats. "- -" is not one: its
		// first value is no call, so the pair stays two values (missing ones
		// where the format reads "-" as missing).
		inline bool is_haploid_call( string_utils::slice const& first, string_utils::slice const& second ) {
			return second == "-" && first != "-" ;
		}
	}
}

#endif
