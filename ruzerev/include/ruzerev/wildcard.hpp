#ifndef RUZEREV_WILDCARD_HPP
#define RUZEREV_WILDCARD_HPP

#include <string>
#include <vector>

// Expansion of a genotype path that names one file per chromosome, such as
// data_chr#.gen, where a wildcard character stands for the chromosome part of
// the file names.

namespace ruzerev {
	namespace wildcard {
		// A file name and the text that the wildcard stood for in it. For a path
		// that was not expanded, the match is the default given by the caller.
		struct FilenameMatch {
		public:
			FilenameMatch() {}
			FilenameMatch( std::string const& filename, std::string const& match ):
				m_filename( filename ),
				m_match( match )
			{}

			std::string const& filename() const { return m_filename ; }
			std::string const& match() const { return m_match ; }

			bool operator==( FilenameMatch const& other ) const {
				return m_filename == other.m_filename && m_match == other.m_match ;
			}
			bool operator!=( FilenameMatch const& other ) const { return !( *this == other ) ; }

		private:
			std::string m_filename ;
			std::string m_match ;
		} ;

		// Which chromosomes an expansion keeps, judging each match text as a
		// chromosome name.
		enum WildcardMatchChoice {
			eAllChromosomes = 0,
			eAutosomes = 1,            // the match is an autosome
			eAutosomesMTOrUnnamed = 2, // the match is empty, an autosome, or exactly "MT"
			eSexChromosomes = 3        // the match is a sex-determining chromosome
		} ;

		// Raises InputError( path, ... ) naming both files when two of the
		// matches (in the order find_files_by_chromosome gives them) name one
		// chromosome by Chromosome::same_chromosome_as, such as d_7.gen and
		// d_chr7.gen for d_#.gen: read as a set, that chromosome's variants
		// would be read twice.
		void check_one_file_per_chromosome( std::string const& path, std::vector< FilenameMatch > const& matches ) ;

		// Turns a genotype path into the files it names, ordered by chromosome.
		// A path that exists (a directory included), or "-", is taken unchanged
		// with the default match. Otherwise the last component of the path is
		// split at the first wildcard character into a prefix and a suffix, and
		// every entry of the directory that begins with the prefix and ends with
		// the suffix matches; the text between them is its match. Matches are
		// ordered by their match texts in chromosome order (Chromosome's order:
		// the spellings of one chromosome, such as 7 and chr7, next to each
		// other; callers that read the files as one set refuse those with
		// check_one_file_per_chromosome).
		// Raises FileNotFoundError when nothing matches; errors of the file
		// system (a directory that cannot be listed, a status query refused for
		// another reason than absence) reach the caller as
		// std::filesystem::filesystem_error.
		std::vector< FilenameMatch > find_files_by_chromosome(
			std::string const& path,
			WildcardMatchChoice choice,
			char wildcard,
			std::string const& default_match
		) ;

		namespace impl {
			// The directory to search for a path's files: everything before its
			// last component, or "." when that is empty.
			std::string get_dir_part( std::string const& path ) ;
			// True when name begins with prefix and ends with suffix, the two not
			// overlapping (they may meet).
			bool string_has_prefix_and_suffix( std::string const& name, std::string const& prefix, std::string const& suffix ) ;
			// Entries of the directory whose names have the prefix and suffix, in
			// listing order, each with the text between prefix and suffix.
			std::vector< FilenameMatch > find_files_with_prefix_and_suffix(
				std::string const& directory,
				std::string const& prefix,
				std::string const& suffix
			) ;
			// The files that the path names, in chromosome order of their match
			// texts. Empty when the last component holds no wildcard.
			std::vector< FilenameMatch > find_files_matching_path_with_chromosomal_wildcard(
				std::string const& path,
				char wildcard
			) ;
			// The matches that the choice keeps, in their order.
			std::vector< FilenameMatch > choose_chromosomes(
				std::vector< FilenameMatch > const& matches,
				WildcardMatchChoice choice
			) ;
		}
	}
}

#endif
