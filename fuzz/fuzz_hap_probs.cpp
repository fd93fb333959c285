// Fuzz target for the reader of per-haplotype allele probabilities: the input
// is one file, plain or (when it starts with the gzip signature)
// gzip-compressed. The genotype setter turns the values into genotype
// probabilities.
#include <cstddef>
#include <cstdint>
#include <string>
#include "FuzzSupport.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

extern "C" int LLVMFuzzerTestOneInput( uint8_t const* data, std::size_t size ) {
	std::string const content( reinterpret_cast< char const* >( data ), size ) ;
	fuzz::read_source_file( content, ".txt", "impute_allele_probs", ruzerev::Chromosome( "7" ) ) ;
	return 0 ;
}
