// Fuzz target for the haplotype reader with a legend (-filetype
// impute_haplotypes). The input holds the legend and then the .hap file,
// separated by the two bytes FF FF; a missing part is an empty file. Each
// part is gzip-compressed when it starts with the gzip signature. When both
// are plain, the pair is read a second time with both gzip-compressed, and
// the two reads must end alike: that also takes the rewind that opens a
// compressed file anew.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include "Compression.hpp"
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	std::string const separator( "\xFF\xFF" ) ;

	// Returns the number of variants read, or -1 when the pair was refused.
	long read_pair( std::string const& legend, std::string const& haplotypes ) {
		// The legend is found by the .hap file's name, a plain one first: a
		// compressed legend gets a stem of its own, where no plain one is ever
		// written.
		bool const legend_is_gzip = fuzz::is_gzip( legend ) ;
		std::string const stem = legend_is_gzip ? "g" : "p" ;
		std::string const legend_file = fuzz::write_file( stem + ( legend_is_gzip ? ".legend.gz" : ".legend" ), legend ) ;
		std::string const file = fuzz::write_file( stem + ( fuzz::is_gzip( haplotypes ) ? ".hap.gz" : ".hap" ), haplotypes ) ;
		std::size_t variants = 0 ;
		bool const clean = fuzz::reads_cleanly( { file, legend_file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create(
				file, ruzerev::Chromosome( "7" ), std::nullopt, "impute_haplotypes"
			) ;
			variants = fuzz::read_every_variant( *source ) ;
		} ) ;
		return clean ? long( variants ) : -1 ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const input( reinterpret_cast< char const* >( data ), size ) ;
	std::size_t const end = input.find( separator ) ;
	std::string const legend = input.substr( 0, end ) ;
	std::string const haplotypes = ( end == std::string::npos ) ? std::string() : input.substr( end + separator.size() ) ;
	long const outcome = read_pair( legend, haplotypes ) ;
	if( !fuzz::is_gzip( legend ) && !fuzz::is_gzip( haplotypes ) ) {
		FUZZ_CHECK( read_pair( testing_support::gzip_compress( legend, 1 ), testing_support::gzip_compress( haplotypes, 1 ) ) == outcome ) ;
	}
	return 0 ;
}
