#ifndef CORE_CONTEXT_HASH_PATH_MATCHES_HPP
#define CORE_CONTEXT_HASH_PATH_MATCHES_HPP

#include <functional>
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
		// Whether a genotype path was taken as it stands (it names one file
		// and no "#" was expanded): such a file names no chromosome, and a
		// set's checks do not apply to it.
		inline bool taken_as_it_stands( std::string const& path, std::vector< ruzerev::wildcard::FilenameMatch > const& files ) {
			return files.size() == 1 && files.front().filename() == path ;
		}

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

		// The files of a -data genotype path, found and judged as the run
		// finds and judges them, for the run and for -list_input_files
		// alike: the matches of find_files_by_chromosome (every
		// chromosome), refused (InputError on the path) where
		// describe_matches_beyond_the_chromosome says why, and then, once
		// `found` (when given) has been told of them, where two name one
		// chromosome (check_one_file_per_chromosome). A path that names no
		// file raises FileNotFoundError, saying so where it is the stem of
		// a PLINK fileset, as plink takes one, and naming its .bed, or
		// where its folder cannot be listed (it does not exist, say).
		std::vector< ruzerev::wildcard::FilenameMatch > find_genotype_files(
			std::string const& path,
			std::string const& sample_file,
			std::function< void( std::vector< ruzerev::wildcard::FilenameMatch > const& ) > const& found
				= std::function< void( std::vector< ruzerev::wildcard::FilenameMatch > const& ) >()
		) ;

		// The refusal's text for a file of a "#" path (`file`, in which the
		// "#" stood for `match`) whose variant `variant` lies on
		// `chromosome`, another than the match names (a file that merges
		// the set's chromosomes, beside their files, matched by the path
		// too): what the file's name gives and why a file of the set must
		// hold that chromosome alone, how to read the set without it and
		// the -data (quoted for the shell, with the sample file) that
		// reads it alone.
		std::string describe_variant_off_the_files_chromosome(
			std::string const& path,
			std::string const& sample_file,
			std::string const& file,
			std::string const& match,
			std::string const& variant,
			std::string const& chromosome
		) ;

		// Empty unless `files`, the matches of a "#" path (that
		// describe_matches_beyond_the_chromosome accepts), leave out files
		// of their set that end otherwise: where, among `candidates` (the
		// matches of the path's part before the "#" alone, the "#" at its
		// end), a file whose ending differs from the path's by a
		// compression ending (".gen.gz" for "chr#.gen", ".vcf" for
		// "chr#.vcf.gz") is of a chromosome no file of `files` is. Then
		// the text of a warning, naming those files, and the commands
		// (quoted for the shell) that give them the path's ending, after
		// which the same path reads them all.
		std::string describe_files_left_out_of_the_set(
			std::string const& path,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files,
			std::vector< ruzerev::wildcard::FilenameMatch > const& candidates
		) ;
	}
}

#endif
