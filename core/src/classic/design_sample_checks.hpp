#ifndef CORE_CLASSIC_DESIGN_SAMPLE_CHECKS_HPP
#define CORE_CLASSIC_DESIGN_SAMPLE_CHECKS_HPP

// What the classic tests ask of each sample while they choose the samples of
// their design.

#include <cmath>
#include <cstddef>
#include <vector>
#include "ruzerev/check.hpp"
#include "core/parameters.hpp"

namespace core {
	// The most probable of the genotypes AA, AB and BB (0, 1, 2) from their
	// probabilities, the lowest winning a tie; its probability into
	// *largest.
	inline int most_probable_genotype( double p0, double p1, double p2, double* largest ) {
		int call = 0 ;
		*largest = p0 ;
		if( p1 > *largest ) {
			call = 1 ;
			*largest = p1 ;
		}
		if( p2 > *largest ) {
			call = 2 ;
			*largest = p2 ;
		}
		return call ;
	}

	// Whether any of the covariates in use (codes into the sample's values,
	// from 1) is missing for the sample.
	inline bool any_covariate_missing( std::vector< double > const& sample_covariates, std::vector< int > const& covariates ) {
		bool missing = false ;
		for( int covariate: covariates ) {
			RUZ_CHECK( covariate >= 1 && std::size_t( covariate ) < sample_covariates.size() ) ;
			// NaN is the settings' missing value (parameters::is_missing),
			// tested here in line: a call per covariate and sample would
			// make the design's sample loop keep its sums in memory.
			missing = missing || std::isnan( sample_covariates[ covariate ] ) ;
		}
		return missing ;
	}
}

#endif
