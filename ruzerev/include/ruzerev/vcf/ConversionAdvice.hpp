#ifndef RUZEREV_VCF_CONVERSION_ADVICE_HPP
#define RUZEREV_VCF_CONVERSION_ADVICE_HPP

#include <string>

namespace ruzerev {
	namespace vcf {
		// The commands that write a VCF the reader refuses as one it reads.
		// Each gives the words, without a full stop, "run COMMAND and give
		// -data NEW in place of DATA": COMMAND converts `filename`, the file
		// refused, and `data` is the -data path it came from. Where that is a
		// "#" set (a path other than the file), the command is said to be run
		// for each file of the set, each writing a file named after its own,
		// and NEW reads them all. Paths are quoted for the shell.

		// A file whose dosages (DS) alone give its genotypes: plink2 writes
		// them as genotype probabilities in a BGEN file (REF first, as in the
		// VCF), named as the VCF without ".vcf", ".vcf.gz" or ".vcf.bgz",
		// and ".bgen". Preceded by what that conversion does to the dosages.
		std::string describe_dosage_conversion( std::string const& filename, std::string const& data ) ;

		// A file with records of more than two alleles: bcftools norm -m-
		// splits each into records of two, in a compressed VCF named as the
		// file with "split_" before its name.
		std::string describe_allele_split( std::string const& filename, std::string const& data ) ;

		// A file of VCF 4.3, preceded by the refusal: the same records and
		// fields (GT, DS, HDS, GP and all others) under a header that says
		// VCF 4.2, in a compressed VCF named as the file with "v42_" before
		// its name.
		std::string describe_version_conversion( std::string const& filename, std::string const& data ) ;
	}
}

#endif
