/*
 * Writes one table of genotype probabilities as GEN text or as BGEN contents, pairing variants[v]
 * with values[v], so `values` needs an entry for each variant.
 */
#include <string>
#include <vector>
#include "BgenWriter.hpp"
#include "GenotypeTable.hpp"
#include "TextFormats.hpp"

namespace testing_support {
	std::string GenotypeTable::gen_file( bool with_chromosome ) const {
		std::string text ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< Probabilities > probabilities ;
			for( auto const& p: values[v] ) {
				// Stored values 51 and 102 become 0.2 and 0.4, and the remaining 102 of 255 gives
				// 0.4.
				probabilities.push_back( { p[0] / 255.0, p[1] / 255.0, ( 255.0 - p[0] - p[1] ) / 255.0 } ) ;
			}
			text += gen_line( variants[v], probabilities, with_chromosome ) ;
		}
		return text ;
	}

	std::string GenotypeTable::bgen_file() const {
		BgenFile file ;
		file.number_of_samples = uint32_t( sample_ids.size() ) ;
		file.sample_ids = sample_ids ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			file.add_variant( variants[v], bgen_v12_diploid_payload( values[v] ) ) ;
		}
		return file.contents() ;
	}
}
