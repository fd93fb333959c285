#ifndef TALIVEN_TESTS_SUPPORT_PROBABILITY_ROWS_READER_HPP
#define TALIVEN_TESTS_SUPPORT_PROBABILITY_ROWS_READER_HPP

// The reader of one variant of an in-memory genotype source: whatever field
// it is asked for, it sends each sample's genotype probabilities (AA, AB, BB)
// as the readers of probability files do; for a sample whose row is empty it
// sends nothing.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>
#include "ruzerev/VariantDataReader.hpp"

namespace testing_support {
	class ProbabilityRowsReader: public ruzerev::VariantDataReader {
	public:
		ProbabilityRowsReader( std::vector< std::vector< double > > rows, std::size_t samples ):
			m_rows( std::move( rows ) ),
			m_samples( samples )
		{}

		VariantDataReader& get( std::string const&, PerSampleSetter& setter ) override {
			setter.initialise( m_samples, 2 ) ;
			for( std::size_t i = 0; i < m_rows.size(); ++i ) {
				std::vector< double > const& p = m_rows[i] ;
				if( p.empty() ) {
					continue ;
				}
				setter.set_sample( i ) ;
				setter.set_number_of_entries( 2, 3, ruzerev::ePerUnorderedGenotype, ruzerev::eProbability ) ;
				for( std::size_t j = 0; j < 3; ++j ) {
					setter.set_value( j, p[j] ) ;
				}
			}
			setter.finalise() ;
			return *this ;
		}
		bool supports( std::string const& ) const override { return true ; }
		void get_supported_specs( SpecSetter ) const override {}
		std::size_t get_number_of_samples() const override { return m_samples ; }

	private:
		std::vector< std::vector< double > > const m_rows ;
		std::size_t const m_samples ;
	} ;
}

#endif
