#ifndef RUZEREV_SAMPLE_FILTERING_SNPDATASOURCE_HPP
#define RUZEREV_SAMPLE_FILTERING_SNPDATASOURCE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/Error.hpp"

namespace ruzerev {
	namespace impl {
		class SampleFilteringVariantDataReader ;
	}

	// Wraps a source and removes a set of samples, given by their indices in the
	// wrapped source. The remaining samples keep their order and are renumbered
	// from 0 without gaps. The removal happens while values stream from the
	// wrapped source's reader to the caller's receiver; no copy of a variant is
	// made. The wrapper owns the wrapped source; a reader it hands out must be
	// destroyed before the wrapper. Its spec is "sample-filtered:" and the
	// wrapped source's.
	class SampleFilteringSNPDataSource: public WrappingSNPDataSource {
	public:
		typedef std::unique_ptr< SampleFilteringSNPDataSource > UniquePtr ;

		// A sample index to remove is not below the number of samples.
		struct SampleIndexOutOfRangeError: public SNPDataError {
			SampleIndexOutOfRangeError( uint64_t index, uint64_t number_of_samples ):
				m_index( index ),
				m_number_of_samples( number_of_samples )
			{}
			~SampleIndexOutOfRangeError() throw() override {}
			char const* what() const throw() override { return "SampleIndexOutOfRangeError" ; }
			uint64_t get_index() const { return m_index ; }
			uint64_t get_number_of_samples() const { return m_number_of_samples ; }
		private:
			uint64_t m_index ;
			uint64_t m_number_of_samples ;
		} ;

		// Takes the source (which must not be empty) and copies the indices.
		// Raises SampleIndexOutOfRangeError (largest index, the source's sample
		// count) when an index is not below the source's number of samples; the
		// source is then destroyed.
		static UniquePtr create( SNPDataSource::UniquePtr source, std::set< uint64_t > const& indices_of_samples_to_remove ) ;
		~SampleFilteringSNPDataSource() override ;

		// The wrapped source's count less the removed samples. The sample
		// identifiers stay the wrapped source's, unchanged: removed samples
		// included, numbered as in the wrapped source.
		unsigned int number_of_samples() const override ;
		// The wrapped source's summary and a line with the post-filter sample count.
		std::string get_summary( std::string const& prefix = "", std::size_t column_width = 20 ) const override ;

	protected:
		void get_snp_identifying_data_impl( VariantIdentifyingData* out ) override ;
		VariantDataReader::UniquePtr read_variant_data_impl() override ;
		void reset_to_start_impl() override ;

	private:
		// Ascending, without repeats, in the wrapped source's numbering.
		std::vector< uint64_t > const m_indices_of_samples_to_remove ;
		// Lent for every variant; holds the wrapped source's reader of the
		// current variant until the wrapped source is asked for the next one.
		std::unique_ptr< impl::SampleFilteringVariantDataReader > m_reader ;

		SampleFilteringSNPDataSource( SNPDataSource::UniquePtr source, std::set< uint64_t > const& indices_of_samples_to_remove ) ;
	} ;
}

#endif
