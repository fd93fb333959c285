// Fuzz target for the VCF reader: the input is one VCF file, plain or (when
// it starts with the gzip signature) gzip-compressed. Besides the walk every
// target makes, every field each line offers is read once, so that the value
// types behind FORMAT fields other than GT are reached too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantDataReader.hpp"
#include "ruzerev/vcf/PerSampleEntriesSetter.hpp"

namespace {
	std::size_t const max_entries = 4096 ;

	// Takes values of every kind, checking only the order of the calls.
	struct AnyValues: public ruzerev::vcf::PerSampleEntriesSetter {
		void initialise( std::size_t number_of_samples, std::size_t ) override {
			m_samples = number_of_samples ;
			m_next = 0 ;
			m_expected = m_received = 0 ;
		}
		bool set_sample( std::size_t i ) override {
			FUZZ_CHECK( i == m_next++ && i < m_samples && m_received == m_expected ) ;
			m_expected = m_received = 0 ;
			return true ;
		}
		void set_number_of_entries( uint32_t, std::size_t n, OrderType, ValueType ) override {
			// A field missing from a sample is sent as its declared number of
			// missing values, which the metadata may make huge; a real receiver
			// (the genotype setter takes at most 3) refuses such a count up front.
			if( n > max_entries ) {
				throw ruzerev::BadArgumentError( "AnyValues::set_number_of_entries()", "n = " + std::to_string( n ), "too many entries" ) ;
			}
			m_expected = n ;
		}
		void receive( std::size_t j ) { FUZZ_CHECK( j == m_received++ && j < m_expected ) ; }
		void set_value( std::size_t j, MissingValue const ) override { receive( j ) ; }
		void set_value( std::size_t j, std::string& ) override { receive( j ) ; }
		void set_value( std::size_t j, Integer const ) override { receive( j ) ; }
		void set_value( std::size_t j, double const ) override { receive( j ) ; }
		void finalise() override { FUZZ_CHECK( m_next == m_samples && m_received == m_expected ) ; }

	private:
		std::size_t m_samples = 0, m_next = 0, m_expected = 0, m_received = 0 ;
	} ;

	void read_every_field( ruzerev::SNPDataSource& source ) {
		source.reset_to_start() ;
		ruzerev::VariantIdentifyingData variant ;
		AnyValues values ;
		while( source.get_snp_identifying_data( &variant ) ) {
			ruzerev::VariantDataReader::UniquePtr reader = source.read_variant_data() ;
			std::vector< std::string > specs ;
			reader->get_supported_specs( [&]( std::string const& spec, std::string const& ) { specs.push_back( spec ) ; } ) ;
			for( std::string const& spec: specs ) {
				FUZZ_CHECK( reader->supports( spec ) ) ;
				reader->get( spec, values ) ;
			}
		}
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	// With at least one variant the last line is a data line, which must be
	// refused once it is cut short. Every field is read first: the genotype
	// setter of the common walk refuses a multi-allelic line and so ends the
	// read there.
	fuzz::check_cut_short_is_refused(
		std::string( reinterpret_cast< char const* >( data ), size ),
		[]( std::string const& content ) { return fuzz::read_source_file( content, ".vcf", "guess", ruzerev::Chromosome(), read_every_field ) ; }
	) ;
	return 0 ;
}
