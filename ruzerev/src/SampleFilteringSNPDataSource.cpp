#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/SampleFilteringSNPDataSource.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			// A reader or setter whose variant has fewer samples than the removed
			// indices reach cannot be renumbered; it would wrap the target's count.
			void check_removed_indices_fit( std::vector< uint64_t > const& removed, std::size_t number_of_samples ) {
				if( !removed.empty() && removed.back() >= number_of_samples ) {
					throw SampleFilteringSNPDataSource::SampleIndexOutOfRangeError( removed.back(), number_of_samples ) ;
				}
			}
		}

		// Passes a variant's values on to a target receiver, dropping the values
		// of removed samples and renumbering the others. Relies on the reader
		// visiting samples in increasing order: one comparison per sample decides.
		class SampleFilteringPerSampleSetter: public vcf::PerSampleEntriesSetter {
		public:
			SampleFilteringPerSampleSetter( vcf::PerSampleEntriesSetter& target, std::vector< uint64_t > const& removed ):
				m_target( target ),
				m_removed( removed ),
				m_removed_so_far( 0 ),
				m_next_removed( 0 ),
				m_skipping( false )
			{}

			void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override {
				check_removed_indices_fit( m_removed, number_of_samples ) ;
				m_target.initialise( number_of_samples - m_removed.size(), number_of_alleles ) ;
				m_removed_so_far = 0 ;
				m_next_removed = m_removed.empty() ? NO_FURTHER_SAMPLE : m_removed.front() ;
				m_skipping = false ;
			}

			bool set_sample( std::size_t i ) override {
				if( i == m_next_removed ) {
					m_skipping = true ;
					++m_removed_so_far ;
					m_next_removed = ( m_removed_so_far < m_removed.size() ) ? m_removed[ m_removed_so_far ] : NO_FURTHER_SAMPLE ;
					return false ;
				}
				m_skipping = false ;
				// The target's answer is not passed on: a target that declines a
				// sample drops its values itself.
				m_target.set_sample( i - m_removed_so_far ) ;
				return true ;
			}

			bool takes_number_of_alleles( std::size_t number_of_alleles ) const override {
				return m_target.takes_number_of_alleles( number_of_alleles ) ;
			}

			bool takes_values( OrderType const order_type, ValueType const value_type ) const override {
				return m_target.takes_values( order_type, value_type ) ;
			}

			void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType const order_type, ValueType const value_type ) override {
				if( !m_skipping ) {
					m_target.set_number_of_entries( ploidy, n, order_type, value_type ) ;
				}
			}

			void set_value( std::size_t entry_i, MissingValue const value ) override {
				if( !m_skipping ) {
					m_target.set_value( entry_i, value ) ;
				}
			}

			void set_value( std::size_t entry_i, std::string& value ) override {
				if( !m_skipping ) {
					m_target.set_value( entry_i, value ) ;
				}
			}

			void set_value( std::size_t entry_i, Integer const value ) override {
				if( !m_skipping ) {
					m_target.set_value( entry_i, value ) ;
				}
			}

			void set_value( std::size_t entry_i, double const value ) override {
				if( !m_skipping ) {
					m_target.set_value( entry_i, value ) ;
				}
			}

			void finalise() override {
				m_target.finalise() ;
			}

		private:
			static constexpr uint64_t NO_FURTHER_SAMPLE = ~uint64_t( 0 ) ;
			vcf::PerSampleEntriesSetter& m_target ;
			std::vector< uint64_t > const& m_removed ;
			std::size_t m_removed_so_far ;
			uint64_t m_next_removed ;
			bool m_skipping ;
		} ;

		// The wrapped source's reader of the current variant, seen through the
		// sample filter. Refers to the wrapper's index list; the wrapper lends
		// it for every variant.
		class SampleFilteringVariantDataReader: public VariantDataReader {
		public:
			explicit SampleFilteringVariantDataReader( std::vector< uint64_t > const& removed ):
				m_removed( removed )
			{}

			// Takes the wrapped source's reader of the current variant, or lets
			// the one held go (before the wrapped source moves on).
			void hold( VariantDataReader::UniquePtr reader ) { m_reader = std::move( reader ) ; }

			SampleFilteringVariantDataReader& get( std::string const& spec, PerSampleSetter& setter ) override {
				SampleFilteringPerSampleSetter filter( setter, m_removed ) ;
				m_reader->get( spec, filter ) ;
				return *this ;
			}
			using VariantDataReader::get ;

			bool supports( std::string const& spec ) const override { return m_reader->supports( spec ) ; }
			void get_supported_specs( SpecSetter setter ) const override { m_reader->get_supported_specs( setter ) ; }

			std::size_t get_number_of_samples() const override {
				std::size_t const number_of_samples = m_reader->get_number_of_samples() ;
				check_removed_indices_fit( m_removed, number_of_samples ) ;
				return number_of_samples - m_removed.size() ;
			}

		private:
			VariantDataReader::UniquePtr m_reader ;
			std::vector< uint64_t > const& m_removed ;
		} ;
	}

	SampleFilteringSNPDataSource::UniquePtr SampleFilteringSNPDataSource::create(
		SNPDataSource::UniquePtr source,
		std::set< uint64_t > const& indices_of_samples_to_remove
	) {
		UniquePtr result( new SampleFilteringSNPDataSource( std::move( source ), indices_of_samples_to_remove ) ) ;
		std::vector< uint64_t > const& removed = result->m_indices_of_samples_to_remove ;
		uint64_t const number_of_samples = result->m_source->number_of_samples() ;
		if( !removed.empty() && removed.back() >= number_of_samples ) {
			throw SampleIndexOutOfRangeError( removed.back(), number_of_samples ) ;
		}
		return result ;
	}

	SampleFilteringSNPDataSource::SampleFilteringSNPDataSource(
		SNPDataSource::UniquePtr source,
		std::set< uint64_t > const& indices_of_samples_to_remove
	):
		WrappingSNPDataSource( std::move( source ), "sample-filtered:" ),
		m_indices_of_samples_to_remove( indices_of_samples_to_remove.begin(), indices_of_samples_to_remove.end() ),
		m_reader( new impl::SampleFilteringVariantDataReader( m_indices_of_samples_to_remove ) )
	{}

	SampleFilteringSNPDataSource::~SampleFilteringSNPDataSource() {}

	unsigned int SampleFilteringSNPDataSource::number_of_samples() const {
		// create() made sure every removed index is below the wrapped count.
		return m_source->number_of_samples() - static_cast< unsigned int >( m_indices_of_samples_to_remove.size() ) ;
	}

	std::string SampleFilteringSNPDataSource::get_summary( std::string const& prefix, std::size_t column_width ) const {
		std::ostringstream out ;
		out << m_source->get_summary( prefix, column_width )
			<< prefix << std::setw( column_width ) << "Number of samples (post-filter):" << " " << number_of_samples() << "\n" ;
		return out.str() ;
	}

	void SampleFilteringSNPDataSource::get_snp_identifying_data_impl( VariantIdentifyingData* out ) {
		m_reader->hold( VariantDataReader::UniquePtr() ) ;
		m_source->get_snp_identifying_data( out ) ;
	}

	VariantDataReader::UniquePtr SampleFilteringSNPDataSource::read_variant_data_impl() {
		VariantDataReader::UniquePtr reader = m_source->read_variant_data() ;
		if( !reader ) {
			return reader ;
		}
		m_reader->hold( std::move( reader ) ) ;
		return VariantDataReader::lend( *m_reader ) ;
	}

	void SampleFilteringSNPDataSource::reset_to_start_impl() {
		m_reader->hold( VariantDataReader::UniquePtr() ) ;
		m_source->reset_to_start() ;
	}
}
