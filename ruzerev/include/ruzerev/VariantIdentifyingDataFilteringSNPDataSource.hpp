#ifndef RUZEREV_VARIANT_IDENTIFYING_DATA_FILTERING_SNPDATASOURCE_HPP
#define RUZEREV_VARIANT_IDENTIFYING_DATA_FILTERING_SNPDATASOURCE_HPP

#include <memory>
#include <string>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"

namespace ruzerev {
	// Wraps a source and lets through only the variants whose identifying data
	// pass a test. Rejected variants are skipped inside the filter, so their
	// genotype data are never decoded. Everything else is the wrapped source's;
	// the spec is "snp-id-data-filtered:" and the wrapped source's. The filter
	// owns the wrapped source and the test.
	class VariantIdentifyingDataFilteringSNPDataSource: public WrappingSNPDataSource {
	public:
		typedef std::unique_ptr< VariantIdentifyingDataFilteringSNPDataSource > UniquePtr ;

		// Takes both pointers, which must not be empty, and rewinds the source so
		// that the filter starts at its first variant.
		static UniquePtr create( SNPDataSource::UniquePtr source, VariantIdentifyingDataTest::UniquePtr test ) ;

		// Always unknown: the passing variants are counted only by reading them.
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		VariantIdentifyingDataTest::UniquePtr m_test ;
		// The variant being tested; reused, so that nothing is allocated per
		// variant.
		VariantIdentifyingData m_candidate ;

		VariantIdentifyingDataFilteringSNPDataSource( SNPDataSource::UniquePtr source, VariantIdentifyingDataTest::UniquePtr test ) ;
	} ;
}

#endif
