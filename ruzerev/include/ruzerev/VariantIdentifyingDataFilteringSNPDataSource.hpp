#ifndef RUZEREV_VARIANT_IDENTIFYING_DATA_FILTERING_SNPDATASOURCE_HPP
#define RUZEREV_VARIANT_IDENTIFYING_DATA_FILTERING_SNPDATASOURCE_HPP

#include <memory>
#include <string>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantIdentifyingDataTest.hpp"

namespace ruzerev {
	// Wraps a source and lets through only the variants whose identifying data
	// pass a test. Rejected variants are skipped inside the filter, so their
	// genotype data are never decoded. Everything else is the wrapped source's.
	// The filter owns the wrapped source and the test.
	class VariantIdentifyingDataFilteringSNPDataSource: public SNPDataSource {
	public:
		typedef std::unique_ptr< VariantIdentifyingDataFilteringSNPDataSource > UniquePtr ;

		// Takes both pointers, which must not be empty, and rewinds the source so
		// that the filter starts at its first variant.
		static UniquePtr create( SNPDataSource::UniquePtr source, VariantIdentifyingDataTest::UniquePtr test ) ;

		Metadata get_metadata() const override { return m_source->get_metadata() ; }
		operator bool() const override { return bool( *m_source ) ; }
		unsigned int number_of_samples() const override { return m_source->number_of_samples() ; }
		void get_sample_ids( SampleIdGetter getter ) const override { m_source->get_sample_ids( getter ) ; }
		// Always unknown: the passing variants are counted only by reading them.
		OptionalSnpCount total_number_of_snps() const override { return OptionalSnpCount() ; }
		// "snp-id-data-filtered:" and the wrapped source's spec.
		std::string get_source_spec() const override ;
		SNPDataSource const& get_parent_source() const override { return *m_source ; }
		SNPDataSource const& get_base_source() const override { return m_source->get_base_source() ; }

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void ignore_snp_probability_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		SNPDataSource::UniquePtr m_source ;
		VariantIdentifyingDataTest::UniquePtr m_test ;

		VariantIdentifyingDataFilteringSNPDataSource( SNPDataSource::UniquePtr source, VariantIdentifyingDataTest::UniquePtr test ) ;
	} ;
}

#endif
