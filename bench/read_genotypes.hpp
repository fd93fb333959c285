#ifndef TALIVEN_BENCH_READ_GENOTYPES_HPP
#define TALIVEN_BENCH_READ_GENOTYPES_HPP

#include <cstddef>
#include <string>
#include <Eigen/Core>
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/vcf/GenotypeSetter.hpp"

namespace bench {
	// Reads the field `spec` of every variant of the file into a samples x 3
	// matrix through the genotype setter, as an analysis does. Returns the
	// number of variants; adds the first and last rows' entries to `checksum`
	// so that nothing can be optimised away.
	inline std::size_t read_genotypes( std::string const& filename, std::string const& spec, double* checksum ) {
		auto source = ruzerev::SNPDataSource::create( filename, ruzerev::Chromosome() ) ;
		Eigen::MatrixXd genotypes ;
		ruzerev::vcf::GenotypeSetter< Eigen::MatrixBase< Eigen::MatrixXd > > setter( genotypes, "identity" ) ;
		ruzerev::VariantIdentifyingData variant ;
		std::size_t count = 0 ;
		while( source->get_snp_identifying_data( &variant ) ) {
			source->read_variant_data()->get( spec, setter ) ;
			*checksum += genotypes( 0, 0 ) + genotypes( genotypes.rows() - 1, 1 ) ;
			++count ;
		}
		return count ;
	}
}

#endif
