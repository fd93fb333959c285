// Fuzz target for the PLINK binary reader. The input holds the three files
// of a fileset, in the order .fam, .bim, .bed, separated by the two bytes
// FF FF; a missing part is an empty file. The .bed file comes last, so it
// may hold any bytes.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

namespace {
	std::string const separator( "\xFF\xFF" ) ;

	// A .bed file with a bad signature makes the reader print its first bytes
	// to the standard error stream, which would bury the fuzzer's own output.
	struct SilenceStandardError {
		SilenceStandardError() { std::cerr.rdbuf( nullptr ) ; }
	} const silence ;

	// The number of variants read and samples, or variants -1 when refused.
	struct Outcome {
		long variants ;
		std::size_t samples ;
	} ;

	Outcome read_fileset( std::string const& fam, std::string const& bim, std::string const& bed ) {
		std::string const fam_file = fuzz::write_file( "x.fam", fam ) ;
		std::string const bim_file = fuzz::write_file( "x.bim", bim ) ;
		std::string const bed_file = fuzz::write_file( "x.bed", bed ) ;
		Outcome outcome = { -1, 0 } ;
		std::size_t variants = 0 ;
		bool const clean = fuzz::reads_cleanly( { bed_file, bim_file, fam_file }, [&]() {
			ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( bed_file, ruzerev::Chromosome() ) ;
			outcome.samples = source->number_of_samples() ;
			variants = fuzz::read_every_variant( *source ) ;
		} ) ;
		if( clean ) {
			outcome.variants = long( variants ) ;
		}
		return outcome ;
	}
}

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const input( reinterpret_cast< char const* >( data ), size ) ;
	std::string parts[3] ;
	std::size_t start = 0 ;
	for( int i = 0; i < 3; ++i ) {
		std::size_t const end = ( i == 2 ) ? std::string::npos : input.find( separator, start ) ;
		parts[i] = input.substr( start, end == std::string::npos ? std::string::npos : end - start ) ;
		if( end == std::string::npos ) {
			break ;
		}
		start = end + separator.size() ;
	}
	std::string const& fam = parts[0] ;
	std::string const& bim = parts[1] ;
	std::string const& bed = parts[2] ;
	Outcome const outcome = read_fileset( fam, bim, bed ) ;
	std::size_t const block = ( outcome.samples + 3 ) / 4 ;
	if( outcome.variants > 0 && block > 0 && bed.size() == 3 + std::size_t( outcome.variants ) * block ) {
		// The last variant's block is needed whole.
		FUZZ_CHECK( read_fileset( fam, bim, bed.substr( 0, bed.size() - 1 ) ).variants < 0 ) ;
	}
	return 0 ;
}
