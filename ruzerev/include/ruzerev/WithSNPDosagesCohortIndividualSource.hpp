#ifndef RUZEREV_WITH_SNP_DOSAGES_COHORT_INDIVIDUAL_SOURCE_HPP
#define RUZEREV_WITH_SNP_DOSAGES_COHORT_INDIVIDUAL_SOURCE_HPP

#include <string>
#include "ruzerev/VariantIdentifyingDataTest.hpp"

namespace ruzerev {
	// A sample source that adds dosage columns of conditioning variants to
	// the samples of a cohort.
	struct WithSNPDosagesCohortIndividualSource {
	public:
		// Turns a variant spec into a new test that recognises the variant.
		// The spec is split at every character of `separators` and each piece
		// stripped of blanks; with the separator "=" the accepted forms are
		//   rs123, rsid=rs123        the primary identifier ("%" is a wildcard)
		//   snpid=SNP_A              one of the further identifiers
		//   pos=1:1000, position=1000   the position (chromosome optional).
		// Raises BadArgumentError for an empty spec, for more than two pieces
		// and for any other key (keys are compared exactly); a position that
		// does not parse raises what GenomePosition's parser raises.
		static VariantIdentifyingDataTest::UniquePtr create_snp_matcher(
			std::string const& spec,
			std::string const& separators
		) ;
	} ;
}

#endif
