#ifndef CORE_CONTEXT_HASH_PATH_MATCHES_HPP
#define CORE_CONTEXT_HASH_PATH_MATCHES_HPP

#include <string>
#include <vector>
#include "ruzerev/wildcard.hpp"

// The "#" of a genotype path stands for the chromosome alone. A path written
// without the whole ending its files share ("chr#" or "chr#.gen" for
// chr1.imputed.gen) matches them with more of the name in the text the "#"
// stands for, which would become the chromosome ("X.imputed", analysed as an
// autosome), and a folder that holds two files of one chromosome
// (chr1.dose.vcf.gz beside chr1.empiricalDose.vcf.gz) would have both read.

namespace core {
	namespace impl {
		// What a "#" match holds beyond the chromosome: from the first dot of a
		// match that is the name of a chromosome the program knows followed by
		// a dot and more ("X.imputed.gen" gives ".imputed.gen", "1.dose"
		// gives ".dose"), else the longest file ending the program knows that
		// the match ends in ("GL000192.1.gen" gives ".gen"); empty for a match
		// that is a chromosome's name alone, or a contig's ("GL000192.1").
		// File endings are compared in any letter case.
		std::string text_beyond_the_chromosome( std::string const& match ) ;

		// Empty when the text each match stands for is a chromosome's name
		// alone, or when the path names a file as it stands. Otherwise the
		// refusal's text: the first file whose match holds more, and the
		// -data to give (quoted for the shell, with the sample file), the
		// whole ending those files share written after the "#". Where the
		// files of one chromosome differ beyond it, or where no one ending
		// reads every chromosome of the set, each choice is named with the
		// chromosomes it reads, and the text says so. No -data printed, run,
		// reads a match that holds more than a chromosome's name, or two
		// files of one chromosome. `files` are the matches of `path` in the
		// order ruzerev::wildcard::find_files_by_chromosome gives them.
		std::string describe_matches_beyond_the_chromosome(
			std::string const& path,
			std::string const& sample_file,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files
		) ;
	}
}

#endif
