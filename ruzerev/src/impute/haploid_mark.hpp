#ifndef RUZEREV_IMPUTE_HAPLOID_MARK_HPP
#define RUZEREV_IMPUTE_HAPLOID_MARK_HPP

#include <cstddef>
#include "ruzerev/string_utils/slice.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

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

		// Hands sample i's two haplotype values to the setter: one entry
		// for a haploid call, two otherwise. send( entry, value, haplotype )
		// sends one value, haplotype numbering the sample's values from
		// 2 i (the readers' columns) as the readers' own messages count them.
		template< typename Send >
		void set_haplotype_pair(
			vcf::PerSampleEntriesSetter& setter,
			std::size_t i,
			string_utils::slice const& first,
			string_utils::slice const& second,
			Send&& send
		) {
			// The answer is not consulted: the entries are always sent.
			setter.set_sample( i ) ;
			if( is_haploid_call( first, second ) ) {
				// A haploid sample: its first value is its only haplotype.
				setter.set_number_of_entries( 1, 1, ePerOrderedHaplotype, eAlleleIndex ) ;
				send( 0, first, 2 * i ) ;
			} else {
				setter.set_number_of_entries( 2, 2, ePerOrderedHaplotype, eAlleleIndex ) ;
				send( 0, first, 2 * i ) ;
				send( 1, second, 2 * i + 1 ) ;
			}
		}
	}
}

#endif
