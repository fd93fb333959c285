// Fuzz target for the reader of per-haplotype allele probabilities: the input
// is one file, plain or (when it starts with the gzip signature)
// gzip-compressed. The genotype setter refuses these values, so they go
// through the protocol checker only.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	std::string const file = fuzz::write_file( fuzz::is_gzip( content ) ? "x.txt.gz" : "x.txt", content ) ;
	fuzz::reads_cleanly( { file }, [&]() {
		ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create(
			file, ruzerev::Chromosome( "7" ), std::nullopt, "impute_allele_probs"
		) ;
		fuzz::read_every_variant( *source, fuzz::Data::eValuesOnly ) ;
	} ) ;
	return 0 ;
}
