#ifndef CORE_OUTPUT_PATHS_HPP
#define CORE_OUTPUT_PATHS_HPP

#include <string>
#include <sys/types.h>
#include <vector>
#include "ruvuzezezo/OptionProcessor.hpp"
#include "tabulo/FlatFileOutputter.hpp"

// Checks of the output paths made before the run opens or creates any file,
// so that a run whose results or log cannot be written, or would be written
// over one of its own inputs, stops at once rather than after the analysis.

namespace core {
	namespace impl {
		// The file a path names, once every symbolic link is followed (also a
		// link whose target does not exist yet): the device and inode of a
		// file that exists, else its absolute path with "." and ".." resolved.
		struct FileIdentity {
			bool exists = false ;
			dev_t device = 0 ;
			ino_t inode = 0 ;
			std::string path ;
		} ;
		FileIdentity identify_file( std::string const& path ) ;
		// True when both paths name one file (hard links to one file included).
		bool name_the_same_file( std::string const& first, std::string const& second ) ;

		// Why a file cannot be created or overwritten at the path, as a phrase
		// ("the folder \"d\" does not exist"); empty when nothing is known to
		// stand in the way. Covers an empty name, a part of the name longer
		// than the file system allows, a name longer than the system allows,
		// a folder, a missing or unwritable folder, an unwritable file.
		std::string why_file_cannot_be_written( std::string const& path ) ;

		// A file the run reads, with the words that name it in a message
		// ("the sample file \"s.sample\"") and what the run reads it as, as
		// a results file's header records it ("cohort 2 samples",
		// "cohort 1 genotypes", "-exclude_samples").
		struct InputFile {
			std::string path ;
			std::string description ;
			std::string role ;
		} ;
		// The files that the options make the run read: each cohort's sample
		// file and genotype files (a "#" expanded as the analysis expands it),
		// the files a genotype file brings (the .bim and .fam of a .bed, the
		// legend of IMPUTE haplotypes), and the lists of -exclude_samples,
		// -include_samples and -exclude_snps. Standard input, inline sample
		// data and names the expansion finds nothing for are left out (the
		// analysis reports those).
		std::vector< InputFile > list_input_files( ruvuzezezo::OptionProcessor const& options ) ;

		// What a results file records of the run's inputs: those of
		// list_input_files() that exist, and the running program's own file.
		tabulo::FlatFileOutputter::Inputs inputs_of_the_run( ruvuzezezo::OptionProcessor const& options ) ;

		// The whole check of -o, -odb and -log (and of -table_name with -odb),
		// made before any of them is opened: each must be a name that can be
		// written, none may be another or one of the run's inputs, none may
		// match a genotype file pattern, and the table name must be usable.
		// Returns the first problem as the "ERROR : " line to print (ending
		// in a newline), or an empty text when all is well.
		std::string check_output_paths( ruvuzezezo::OptionProcessor const& options ) ;

		// Whether two cohorts read one genotype file: the same file once
		// links are followed (identify_file), however -data spells it (a
		// path, "./" before it, a link to it, a "#" pattern that matches it),
		// or standard input. Its samples would otherwise be counted twice.
		// Returns the first such pair as the "ERROR : " line to print (ending
		// in a newline), naming the file as each cohort gives it and both
		// cohorts, or an empty text. Files that do not exist are left to the
		// analysis, which reports them; a file read twice by one cohort
		// (two names of a "#" pattern) is not this check's. Sample files may
		// be shared.
		std::string check_genotype_files_read_once( ruvuzezezo::OptionProcessor const& options ) ;

		// Empties the regular file at the path (through links), if there is
		// one: the results of an earlier run must not stay there, complete,
		// when this run stops before its own are written. Anything else at
		// the path (a device, a FIFO, nothing) is left as it is. Raises
		// ruzerev::ResourceNotOpenedError naming the file, with the system's
		// reason, when the file cannot be emptied.
		void empty_earlier_results( std::string const& path ) ;
	}
}

#endif
