#ifndef CORE_CLASSIC_GENOTYPE_CALL_HPP
#define CORE_CLASSIC_GENOTYPE_CALL_HPP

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
}

#endif
