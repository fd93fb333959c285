#ifndef RUZEREV_VCF_PER_SAMPLE_ENTRIES_SETTER_HPP
#define RUZEREV_VCF_PER_SAMPLE_ENTRIES_SETTER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include "ruzerev/MissingValue.hpp"

// The receiving side of the per-sample value protocol. A reader pushes a
// variant's values into a receiver in this order and no other:
//   initialise( N, K )
//   for i = 0 .. N-1: set_sample( i ), then (when the reader does not honour a
//     false result, or the result is true) set_number_of_entries( ploidy, n,
//     order, value ) followed by exactly n calls set_value( j, value ), j = 0 .. n-1
//   finalise()
// Values travel one virtual call per entry; no per-variant table is built.

namespace ruzerev {
	// How the entries of one sample are arranged.
	enum OrderType {
		eUnspecifiedOrder = 1,
		eUnorderedList = 2,
		ePerUnorderedGenotype = 3,     // one value per unordered genotype (AA, AB, BB for two alleles, ploidy 2)
		ePerOrderedHaplotype = 4,      // one allele per haplotype, phased
		ePerUnorderedHaplotype = 5,    // one allele per haplotype, unphased
		ePerPhasedHaplotypePerAllele = 6, // for each haplotype in turn, one value per allele
		ePerAllele = 7,
		ePerSample = 8                 // one value for the whole sample
	} ;

	// What the entries of one sample mean.
	enum ValueType {
		eUnspecifiedValue = 0,
		eProbability = 1,  // probabilities (doubles, or integers on a scale)
		eAlleleIndex = 2,  // 0 for the first allele, 1 for the second
		eDosage = 3,       // count of the second allele carried
		eFlagValue = 4
	} ;

	namespace vcf {
		// Receives the values of one sample, by position within the sample's entries.
		// Forms a receiver does not take raise OperationUnsupportedError.
		struct EntrySetter {
			typedef ruzerev::MissingValue MissingValue ;
			typedef int64_t Integer ;

			virtual ~EntrySetter() ;
			virtual void set_value( std::size_t entry_i, MissingValue const value ) = 0 ;
			virtual void set_value( std::size_t entry_i, std::string& value ) ;
			virtual void set_value( std::size_t entry_i, Integer const value ) ;
			virtual void set_value( std::size_t entry_i, double const value ) ;
		} ;

		struct EntriesSetter: public EntrySetter {
			typedef ruzerev::OrderType OrderType ;
			typedef ruzerev::ValueType ValueType ;

			// Announces the shape and kind of the values that follow for the current sample.
			virtual void set_number_of_entries(
				uint32_t ploidy,
				std::size_t n,
				OrderType const order_type,
				ValueType const value_type
			) = 0 ;
		} ;

		struct PerSampleEntriesSetter: public EntriesSetter {
			PerSampleEntriesSetter() {}
			PerSampleEntriesSetter( PerSampleEntriesSetter const& ) = delete ;
			PerSampleEntriesSetter& operator=( PerSampleEntriesSetter const& ) = delete ;

			// Called once per variant, before any sample.
			virtual void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) = 0 ;
			// Selects the sample whose entries follow. Returning false tells the
			// reader this sample is not wanted; since readers may ignore that, a
			// receiver returning false must still accept and drop its values.
			virtual bool set_sample( std::size_t i ) = 0 ;
			// Called once per variant, after the last sample.
			virtual void finalise() = 0 ;

			// What the receiver can take, for a reader that would rather refuse
			// a request up front, saying why in terms of its file, than have the
			// receiver refuse the first value: a variant of this many alleles,
			// and values of this order and kind. Both say yes by default; a
			// receiver that says no raises an error when sent such values.
			virtual bool takes_number_of_alleles( std::size_t ) const { return true ; }
			virtual bool takes_values( OrderType, ValueType ) const { return true ; }
		} ;
	}
}

#endif
