#ifndef TALIVEN_TESTS_SUPPORT_GENOTYPE_TABLE_HPP
#define TALIVEN_TESTS_SUPPORT_GENOTYPE_TABLE_HPP

#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "VariantId.hpp"

namespace testing_support {
	// One cohort's genotype probabilities, written as a GEN file or as a
	// BGEN file that stores exactly the same values: each sample's P(AA) and
	// P(AB) in 255ths (P(BB) is the rest), as layout 2 stores them in 8 bits.
	struct GenotypeTable {
		std::vector< std::string > sample_ids ;
		std::vector< VariantId > variants ;
		// Per variant, per sample: P(AA) and P(AB) in 255ths.
		std::vector< std::vector< std::array< uint32_t, 2 > > > values ;

		// A GEN file (probabilities as %.6g), with or without the chromosome column.
		std::string gen_file( bool with_chromosome ) const ;
		// A BGEN v1.2 file: layout 2, zlib, with the sample identifiers.
		std::string bgen_file() const ;
	} ;
}

#endif
