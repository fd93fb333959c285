// Measures what variant selection costs: writes a BGEN file (layout 2, zlib,
// 8 bits per value) of 10,000 samples by 10,000 variants on chromosome 01 at
// positions 1000 to 10999, and runs
//   taliven -data FILE SAMPLES -summary_stats_only -o out.csv
// as it is (every variant decoded), with -range 01:5000-5099 (1% of the
// variants), and, both with -chunk 1, with a -range that holds no variant and
// with -onechunk (the set-up and one variant). Beside the program it times, in this process,
// reading the identities of all variants without their genotypes, which is
// what a selection may cost at most.
//
// Selection skips a rejected variant's genotype block without decoding it, so
//   (run keeping nothing) - (set-up and one variant)
// should be about the time to read the identities.
//
//   build/bench/selection_bench [directory [path to taliven [repeats]]]
//
// (an empty path stands for the taliven built beside the benchmark; 3
// repeats by default; best of the repeats, each run's user and system CPU
// time as well as its wall-clock time). It exits with status 1 when a run
// writes the wrong number of variants, or when selecting nothing costs more
// than twice the identities plus 0.1 s.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#include "ruzerev/SNPDataSource.hpp"
#include "run_quietly.hpp"
#include "TextFiles.hpp"
#include "bgen_writer.hpp"

namespace {
	std::size_t const number_of_samples = 10000 ;
	std::size_t const number_of_variants = 10000 ;

	using bench::Time ;
	using bench::keep_best ;

	double cpu_seconds() {
		return bench::cpu_seconds( CLOCK_PROCESS_CPUTIME_ID ) ;
	}

	// Reads the identities of every variant, skipping their genotype blocks.
	Time read_identities( std::string const& filename, std::size_t* count ) {
		auto const start = std::chrono::steady_clock::now() ;
		double const cpu_start = cpu_seconds() ;
		ruzerev::SNPDataSource::UniquePtr source = ruzerev::SNPDataSource::create( filename, ruzerev::Chromosome() ) ;
		*count = ruzerev::get_list_of_snps_in_source( *source ).size() ;
		Time result ;
		result.cpu = cpu_seconds() - cpu_start ;
		result.wall = std::chrono::duration< double >( std::chrono::steady_clock::now() - start ).count() ;
		return result ;
	}

	// The data rows of a results file: lines that are neither comments nor
	// the header.
	std::size_t count_rows( std::string const& path ) {
		return testing_support::read_results_table( path ).rows.size() ;
	}

}

int main( int argc, char** argv ) {
	std::filesystem::path const base = std::filesystem::path( argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string() ) / "selection_bench" ;
	std::string const program = std::filesystem::absolute( argc > 2 && *argv[2] ? argv[2] : TALIVEN_EXECUTABLE ).string() ;
	int const repeats = argc > 3 ? std::max( 1, std::stoi( argv[3] ) ) : 3 ;

	std::filesystem::create_directories( base ) ;
	std::string const directory = base.string() ;
	bench::write_file( directory + "/data.bgen", number_of_samples, number_of_variants ) ;
	bench::write_samples( directory + "/data.sample", number_of_samples ) ;
	double const megabytes = double( std::filesystem::file_size( directory + "/data.bgen" ) ) / 1e6 ;

	std::vector< std::string > const common = { "-data", "data.bgen", "data.sample", "-summary_stats_only" } ;
	struct Run {
		char const* name ;
		std::vector< std::string > options ;
		std::size_t rows ;
		Time best ;
	} ;
	std::vector< Run > runs = {
		{ "every variant", { "-o", "all.csv" }, number_of_variants, { 1e300, 1e300 } },
		{ "-range 01:5000-5099 (1%)", { "-o", "range.csv", "-range", "01:5000-5099" }, number_of_variants / 100, { 1e300, 1e300 } },
		// These two with a chunk of one variant, so that both build the same
		// chunk buffer.
		{ "-range keeping nothing, -chunk 1", { "-o", "none.csv", "-range", "01:20000-20100", "-chunk", "1" }, 0, { 1e300, 1e300 } },
		{ "set-up and one variant", { "-o", "one.csv", "-onechunk", "-chunk", "1" }, 1, { 1e300, 1e300 } },
	} ;
	Time identities = { 1e300, 1e300 } ;
	std::size_t identities_count = 0 ;
	bool rows_ok = true ;
	// Alternating, so that no run gains from a warmer cache.
	for( int r = 0; r < repeats; ++r ) {
		for( Run& run_: runs ) {
			std::vector< std::string > arguments = common ;
			arguments.insert( arguments.end(), run_.options.begin(), run_.options.end() ) ;
			keep_best( &run_.best, bench::timed_run( program, directory, arguments ) ) ;
			std::size_t const rows = count_rows( directory + "/" + run_.options[1] ) ;
			if( rows != run_.rows ) {
				std::printf( "%s: %zu rows written, expected %zu\n", run_.name, rows, run_.rows ) ;
				rows_ok = false ;
			}
		}
		keep_best( &identities, read_identities( directory + "/data.bgen", &identities_count ) ) ;
	}
	std::filesystem::remove_all( base ) ;
	rows_ok = rows_ok && identities_count == number_of_variants ;

	std::printf( "file: %.1f MB, %zu samples x %zu variants, layout 2, 8 bits, zlib; best of %d\n",
		megabytes, number_of_samples, number_of_variants, repeats ) ;
	std::printf( "| run | wall clock | CPU |\n|---|---|---|\n" ) ;
	for( Run const& run_: runs ) {
		std::printf( "| %s | %.3f s | %.3f s |\n", run_.name, run_.best.wall, run_.best.cpu ) ;
	}
	std::printf( "| identities of every variant (in process) | %.3f s | %.3f s |\n", identities.wall, identities.cpu ) ;

	Run const& all = runs[0] ;
	Run const& range = runs[1] ;
	Run const& none = runs[2] ;
	Run const& one = runs[3] ;
	double const selection_cost = none.best.cpu - one.best.cpu ;
	std::printf( "\n1%% run / full run (CPU): %.3f\n", range.best.cpu / all.best.cpu ) ;
	std::printf( "selection of nothing beyond set-up (CPU): %.3f s; identities alone: %.3f s\n", selection_cost, identities.cpu ) ;
	bool const cheap = selection_cost <= 2 * identities.cpu + 0.1 ;
	return ( rows_ok && cheap ) ? 0 : 1 ;
}
