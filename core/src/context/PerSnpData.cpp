#include <limits>
#include "core/PerSnpData.hpp"

namespace core {
	PerSnpData::PerSnpData():
		snp( "(unknown variant)" ),
		index( -1 )
	{}

	void PerSnpData::clear() {
		clear_identity() ;
		for( auto& matrix: genotype_probabilities ) {
			matrix.setConstant( std::numeric_limits< double >::quiet_NaN() ) ;
		}
		for( auto& samples: haploid_samples ) {
			samples.clear() ;
		}
	}

	void PerSnpData::clear_identity() {
		// Copying keeps the storage of the record's strings for the next variant.
		static ruzerev::VariantIdentifyingData const unknown_variant( "(unknown variant)" ) ;
		snp = unknown_variant ;
		index = -1 ;
	}
}
