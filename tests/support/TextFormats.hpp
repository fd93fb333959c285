#ifndef TALIVEN_TESTS_SUPPORT_TEXT_FORMATS_HPP
#define TALIVEN_TESTS_SUPPORT_TEXT_FORMATS_HPP

// Writes the contents of the text genotype formats, the sample file and
// the PLINK binary fileset from variants and their genotypes.

#include <array>
#include <string>
#include <utility>
#include <vector>
#include "VariantId.hpp"

namespace testing_support {
	typedef std::array< double, 3 > Probabilities ;

	// The probabilities of a hard call (0 AA, 1 AB, 2 BB); any other call is
	// missing: 0 0 0.
	Probabilities call_probabilities( int call ) ;
	std::vector< Probabilities > call_probabilities( std::vector< int > const& calls ) ;

	// A GEN line: (chromosome,) SNPID, rsid, position, the two alleles, then
	// each sample's three probabilities (printed as %.6g).
	std::string gen_line( VariantId const& variant, std::vector< Probabilities > const& samples, bool with_chromosome = false ) ;

	// A sample file: "ID_1 ID_2 missing" and the columns, "0 0 0" and their
	// types, then one line per sample, "id id 0" and its values (each line
	// "id id 0 values"); columns, types and values are separated by blanks.
	std::string sample_file( std::string const& columns, std::string const& types, std::vector< std::pair< std::string, std::string > > const& samples ) ;

	// A dosage file: its header with the sample names, then per variant its
	// identity and each sample's count of the second allele (a negative call
	// is "NA").
	std::string dosage_file( std::vector< std::string > const& sample_names, std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) ;

	// A VCF 4.2 of GT calls: per variant its identity (the rsid as ID, the
	// first allele as REF, the second as ALT) and each sample's count of the
	// second allele as an unphased call (a negative call is "./.").
	std::string vcf_of_calls( std::vector< std::string > const& sample_names, std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) ;

	// A PLINK binary fileset of SNP-major hard calls (0, 1 or 2 copies of the
	// second allele; a negative call is missing), samples "f<i> s<i>".
	struct PlinkFileset {
		std::string bed, bim, fam ;
	} ;
	PlinkFileset plink_fileset( std::vector< VariantId > const& variants, std::vector< std::vector< int > > const& calls ) ;
}

#endif
