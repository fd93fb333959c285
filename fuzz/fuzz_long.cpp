// Fuzz target for the long-format reader: the input is one long-format file,
// plain or (when it starts with the gzip signature) gzip-compressed. Besides
// the walk every target makes, each variant's "typed" values are read.
//
// Unlike the other text formats, a long-format file cut inside its last row
// may still read: that row is read without its line end, and rows carry
// nothing that tells a cut one from a whole one (a call "0/1" cut to "0" is a
// haploid call). So there is no check on cut files here.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace {
	// Checks that "typed" gives each sample, in order, one value of 0 or 1.
	struct TypedValues: public ruzerev::vcf::PerSampleEntriesSetter {
		void initialise( std::size_t number_of_samples, std::size_t number_of_alleles ) override {
			FUZZ_CHECK( number_of_alleles == 2 ) ;
			m_samples = number_of_samples ;
			m_next = 0 ;
		}
		bool set_sample( std::size_t i ) override {
			FUZZ_CHECK( i == m_next++ && i < m_samples ) ;
			return true ;
		}
		void set_number_of_entries( uint32_t ploidy, std::size_t n, OrderType, ValueType ) override {
			FUZZ_CHECK( ploidy == 2 && n == 1 ) ;
		}
		void set_value( std::size_t, MissingValue const ) override { FUZZ_CHECK( false ) ; }
		void set_value( std::size_t j, Integer const value ) override { FUZZ_CHECK( j == 0 && ( value == 0 || value == 1 ) ) ; }
		void finalise() override { FUZZ_CHECK( m_next == m_samples ) ; }

	private:
		std::size_t m_samples = 0, m_next = 0 ;
	} ;
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	fuzz::read_source_file( content, ".txt", "long", ruzerev::Chromosome(), []( ruzerev::SNPDataSource& source ) {
		source.reset_to_start() ;
		ruzerev::VariantIdentifyingData variant ;
		TypedValues typed ;
		while( source.get_snp_identifying_data( &variant ) ) {
			source.read_variant_data()->get( "typed", typed ) ;
		}
	} ) ;
	return 0 ;
}
