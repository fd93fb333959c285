#ifndef TALIVEN_FUZZ_FUZZ_SUPPORT_HPP
#define TALIVEN_FUZZ_FUZZ_SUPPORT_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/SNPDataSource.hpp"

// What every fuzz target shares: a scratch directory for the files the
// fuzzer's bytes are written to, the policy on errors, and the walk over a
// genotype source that the program itself makes.
//
// Error policy: the data library's own error classes (ruzerev errors,
// bgen::BGenError, string_utils::StringConversionError) are how a reader
// refuses bad input, so they end a run normally. Anything else (another
// exception, a failed internal check, a sanitizer report, a time-out, a huge
// allocation) is a finding. So is a reader's error that does not name the
// file it is about (an input error's source; the message of a BGEN,
// conversion or file-structure error), and a broken invariant checked below
// with FUZZ_CHECK.

#define FUZZ_CHECK( condition ) \
	( ( condition ) ? static_cast< void >( 0 ) : ::fuzz::check_failed( #condition, __FILE__, __LINE__ ) )

namespace fuzz {
	[[noreturn]] void check_failed( char const* condition, char const* file, int line ) ;

	// Writes `content` to `name` in this process's scratch directory, replacing
	// any earlier file of that name; returns the full path.
	std::string write_file( std::string const& name, std::string const& content ) ;

	// True when the bytes begin with the gzip signature: such an input is
	// written under a ".gz" name, so the reader decompresses it.
	bool is_gzip( std::string const& content ) ;

	// Runs `body`. Returns true when it finished, false when it raised one of
	// the data library's errors; every other exception passes through. An
	// input error must name one of `files` (its source contains the name);
	// BadArgumentError is exempt, as it names the function whose argument
	// was refused, except a GenotypeValueError: the reader must turn that
	// into its own error naming the file and variant.
	bool reads_cleanly( std::vector< std::string > const& files, std::function< void() > const& body ) ;

	// Checks the sample identifiers (none, or one per sample). Lists the
	// source's variants, rewinds, and reads every variant, checking that it
	// is handed out again when asked twice: its values pushed through a
	// protocol checker and then (for up to 2^20 samples) through a genotype
	// setter into an Eigen matrix; then rewinds and reads them all once more
	// through read_snp_probability_data. Checks that listing and reading
	// agree. Returns the number of variants.
	std::size_t read_every_variant( ruzerev::SNPDataSource& source ) ;

	// A cut inside the last line that holds something other than blanks,
	// keeping at least one of its characters and losing at least its line
	// end; chosen from the content. std::string::npos when there is no such
	// line or nothing follows it. A text reader must refuse the file cut
	// there: its last line then lacks its end.
	std::size_t cut_inside_last_line( std::string const& content ) ;

	// Writes the input to "x" + `ending` (".gz" added when it starts with the
	// gzip signature) and reads it with read_every_variant through the source
	// that SNPDataSource::create makes of it, with `before` run on the source
	// first when given. Returns the number of variants, or -1 when the file
	// was refused.
	long read_source_file(
		std::string const& content,
		std::string const& ending,
		std::string const& filetype = "guess",
		ruzerev::Chromosome const& chromosome = ruzerev::Chromosome(),
		std::function< void( ruzerev::SNPDataSource& ) > const& before = std::function< void( ruzerev::SNPDataSource& ) >()
	) ;

	// For a plain input that `read` reads with at least one variant: the same
	// input cut inside its last line must be refused (a text reader then
	// finds its last line without its end).
	void check_cut_short_is_refused( std::string const& content, std::function< long( std::string const& ) > const& read ) ;
}

#endif
