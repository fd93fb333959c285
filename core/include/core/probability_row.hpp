#ifndef CORE_PROBABILITY_ROW_HPP
#define CORE_PROBABILITY_ROW_HPP

#include <limits>

namespace core {
	// How every per-variant summary (the expected genotype counts, their
	// missing mass and the information measures, classic and likelihood-based
	// alike) takes one sample's row of genotype probabilities, given the row's
	// sum `total` = (AA + AB) + BB.
	//
	// Probabilities rounded up as they were stored can sum to a little more
	// than 1, which the readers and -total_prob_limit accept. The summaries
	// are defined for rows that sum to at most 1 (above, a row's variance and
	// missing mass go negative, the information past 1, and the excess of
	// one sample cancels the missing genotype of another), so such a row is
	// taken divided by its sum, as -renorm would give it. A row that sums to
	// at most 1 is taken as it stands, to the last bit: it is multiplied by
	// exactly 1.
	//
	// The vector loops that form these sums take the same values: scale() is
	// 1 / MAXPD( total, 1 ) and mass() is MINPD( 1, total ) (each returns its
	// second operand unless the first is greater, or less).
	namespace probability_row {
		// The least sum of a row's probabilities, as read, that makes it a
		// genotype, given -total_prob_limit (`limit`): the limit, and in any
		// case some probability. A row without any (a VCF "./.", a BGEN
		// sample of ploidy 0, a dosage NA: all zeros) is a missing genotype
		// whatever the limit, under every method: taken as one, its
		// expected allele count of 0 would make it genotype AA. Every
		// method compares a row's sum with this value.
		inline double least_mass( double limit ) {
			double const some = std::numeric_limits< double >::min() ;
			return ( limit > some ) ? limit : some ;
		}

		// The factor each probability of the row is multiplied by.
		inline double scale( double total ) {
			return 1.0 / ( ( total > 1.0 ) ? total : 1.0 ) ;
		}

		// The row's sum as taken: at most 1.
		inline double mass( double total ) {
			return ( total > 1.0 ) ? 1.0 : total ;
		}

		// The probability mass the row misses: 1 less mass( total ), so never
		// below 0 (and exactly 0 for a row summing to 1 or more); 1 for a
		// sample without a genotype, whose row is all 0.
		inline double missing( double total ) {
			return 1.0 - mass( total ) ;
		}
	}
}

#endif
