/*
 * Wraps a variant source and passes on only the variants that a test accepts. Each request reads
 * ahead through the wrapped source until the test holds or the source ends; variant data is then
 * read straight from that source, which stands at the accepted variant.
 */
#include <string>
#include <utility>
#include "ruzerev/VariantIdentifyingDataFilteringSNPDataSource.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	VariantIdentifyingDataFilteringSNPDataSource::UniquePtr VariantIdentifyingDataFilteringSNPDataSource::create(
		SNPDataSource::UniquePtr source,
		VariantIdentifyingDataTest::UniquePtr test
	) {
		RUZ_CHECK( test ) ;
		UniquePtr result( new VariantIdentifyingDataFilteringSNPDataSource( std::move( source ), std::move( test ) ) ) ;
		// The wrapped source may have been listed or read already; the filter's
		// own count starts from its first variant.
		result->reset_to_start() ;
		return result ;
	}

	VariantIdentifyingDataFilteringSNPDataSource::VariantIdentifyingDataFilteringSNPDataSource(
		SNPDataSource::UniquePtr source,
		VariantIdentifyingDataTest::UniquePtr test
	):
		WrappingSNPDataSource( std::move( source ), "snp-id-data-filtered:" ),
		m_test( std::move( test ) ),
		m_candidate( "(unknown variant)" )
	{}

	void VariantIdentifyingDataFilteringSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		while( m_source->get_snp_identifying_data( &m_candidate ) && !( *m_test )( m_candidate ) ) {
			// A rejected variant's data has to be passed over before the next variant can be read.
			m_source->ignore_snp_probability_data() ;
		}
		// At the end of the source *out keeps its old value.
		if( *m_source ) {
			std::swap( *out, m_candidate ) ;
		}
	}

	VariantDataReader::UniquePtr VariantIdentifyingDataFilteringSNPDataSource::read_variant_data_impl() {
		return m_source->read_variant_data() ;
	}

	void VariantIdentifyingDataFilteringSNPDataSource::reset_to_start_impl() {
		m_source->reset_to_start() ;
	}
}
