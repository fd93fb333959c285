#ifndef RUZEREV_SAMPLE_FILE_COMMANDS_HPP
#define RUZEREV_SAMPLE_FILE_COMMANDS_HPP

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The shell commands that the sample-file reader's refusals print to mend a
// file. Each must, run as printed in a POSIX shell, write a file the reader
// accepts (where the mend applies at all): the tests run them so.

namespace ruzerev {
	namespace impl {
		// The command that runs the awk program on the sample file and writes
		// a copy named after it, the stem followed by `suffix` and ".sample",
		// and the name of the copy. A compressed file is read through gzip.
		// A sample file read from text given inline has no name: the command
		// then names its files IN.sample and OUT.sample.
		std::pair< std::string, std::string > rewriting_command(
			std::string const& filename,
			std::string const& awk_program,
			std::string const& suffix
		) ;

		// The awk program that copies a sample file with column 1 replaced by
		// columns 1 and 2 joined by "_", comment lines and the two header
		// lines as they are.
		std::string const& joining_program() ;

		// The awk program that recodes plink's coding of a binary phenotype
		// in the column (counted from 0) to the sample file's: 2 (case) to 1,
		// 1 (control) to 0 and plink's other missing value 0 to NA; every
		// other value, -9 among them, is kept as it is.
		std::string recoding_program( std::size_t column ) ;

		// The awk program that copies a sample file with the type of each of
		// the columns (counted from 0) made D, a discrete covariate.
		std::string retyping_program( std::vector< std::size_t > const& columns ) ;

		// The awk program that makes a sample file of one of four columns
		// "sample population group sex" and no type line, as the sample files
		// of haplotype and legend files are written: the sample as ID_1 and
		// ID_2, the sex (1 male, 2 female) a discrete covariate.
		std::string const& sample_file_of_legend_samples_program() ;

		// The command that makes a sample file, new.sample, of a PLINK .fam:
		// the IID as ID_1 and ID_2, or FID_IID as ID_1 where IIDs repeat (as
		// in a pedigree, 1, 2, 3 in every family); the sex as a discrete
		// covariate and the phenotype as a binary one (2 case, 1 control,
		// anything else missing).
		std::string sample_file_of_fam_command( std::string const& fam_filename ) ;
	}
}

#endif
