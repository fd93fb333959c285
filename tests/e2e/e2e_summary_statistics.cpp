// The per-variant summary columns of whole runs, checked against values made
// independently, once, by the scripts kept beside them:
//   data/plink_reference/    a PLINK fileset of hard calls and what plink2
//                            computes on it (--freq counts, --geno-counts,
//                            --hardy);
//   data/example_summaries/  the shipped example data set's summaries from
//                            their definitions (numpy, exact fractions for the
//                            Hardy-Weinberg p-values).
// The runs write to a results database, which keeps every digit of a value.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::Result ;
	using testing_support::read_file ;

	// Runs the program in `directory`, standard error with standard output.
	Result run_taliven( TempDir const& directory, std::vector< std::string > const& arguments ) {
		return testing_support::run_taliven( directory, arguments, "", true ) ;
	}

	// The numbers of the results table, by variant (rsid) and column.
	typedef std::map< std::string, std::map< std::string, double > > Results ;

	// The rows of a tab-separated table after its comment lines, each field
	// under its header's name.
	std::vector< std::map< std::string, std::string > > read_table( std::string const& path ) {
		return testing_support::read_csv_table( testing_support::read_file( path ), '\t' ).rows ;
	}

	std::string six_digits( double value ) {
		char buffer[32] ;
		std::snprintf( buffer, sizeof buffer, "%.6g", value ) ;
		return buffer ;
	}

	std::string const data_directory = TALIVEN_SOURCE_DIR "/tests/e2e/data/" ;
}

// On hard calls the counts, the minor allele frequency and the exact
// Hardy-Weinberg p-value are those plink2 computes. Its alleles are oriented
// the other way: .bim column 5 (our first allele) is its ALT allele.
TEST( PeerReference, CountsFrequenciesAndHardyWeinbergAgreeWithPlink2 ) {
	TempDir dir ;
	std::string const fileset = data_directory + "plink_reference/ref" ;
	Result const result = run_taliven( dir, { "-data", fileset + ".bed", fileset + ".sample", "-summary_stats_only", "-hwe", "-odb", "r.db" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;

	Results const results = testing_support::analysis_numbers(
		dir.path( "r.db" ), { "cohort_1_AA", "cohort_1_AB", "cohort_1_BB", "cohort_1_NULL", "all_maf", "cohort_1_hwe", "info" }
	) ;
	std::vector< std::map< std::string, std::string > > const expected = read_table( data_directory + "plink_reference/expected.tsv" ) ;
	ASSERT_EQ( expected.size(), 56u ) ;
	ASSERT_EQ( results.size(), expected.size() ) ;
	for( auto const& row: expected ) {
		std::string const& id = row.at( "id" ) ;
		SCOPED_TRACE( id ) ;
		ASSERT_EQ( results.count( id ), 1u ) ;
		std::map< std::string, double > const& ours = results.at( id ) ;
		EXPECT_EQ( ours.at( "cohort_1_AA" ), std::stod( row.at( "AA" ) ) ) ;
		EXPECT_EQ( ours.at( "cohort_1_AB" ), std::stod( row.at( "AB" ) ) ) ;
		EXPECT_EQ( ours.at( "cohort_1_BB" ), std::stod( row.at( "BB" ) ) ) ;
		EXPECT_EQ( ours.at( "cohort_1_NULL" ), std::stod( row.at( "missing" ) ) ) ;
		double const maf = std::stod( row.at( "maf" ) ) ;
		EXPECT_NEAR( ours.at( "all_maf" ), maf, 1e-12 * maf ) ;
		// plink2 writes six significant digits: every one of them agrees.
		EXPECT_EQ( six_digits( ours.at( "cohort_1_hwe" ) ), row.at( "hwe" ) ) ;
		EXPECT_NEAR( ours.at( "cohort_1_hwe" ), std::stod( row.at( "hwe" ) ), 5e-6 * std::stod( row.at( "hwe" ) ) ) ;
		// Hard calls carry full information.
		EXPECT_EQ( ours.at( "info" ), 1.0 ) ;
	}
}

// The shipped example (probabilities, two chromosomes through the "#"
// wildcard): every summary column of every variant.
TEST( ExampleDataSet, SummariesAgreeWithTheirDefinitions ) {
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	Result const result = run_taliven(
		dir, { "-data", example + "example_#.gen", example + "example.sample", "-summary_stats_only", "-hwe", "-odb", "r.db" }
	) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;

	struct Column { char const* ours ; char const* reference ; } const columns[] = {
		{ "average_maximum_posterior_call", "certainty" }, { "info", "info" },
		{ "cohort_1_AA", "AA" }, { "cohort_1_AB", "AB" }, { "cohort_1_BB", "BB" }, { "cohort_1_NULL", "NULL" },
		{ "all_AA", "AA" }, { "all_maf", "maf" }, { "cohort_1_hwe", "hwe" }, { "missing_data_proportion", "missing" },
	} ;
	std::vector< std::string > names ;
	for( Column const& column: columns ) {
		names.push_back( column.ours ) ;
	}
	Results const results = testing_support::analysis_numbers( dir.path( "r.db" ), names ) ;
	std::vector< std::map< std::string, std::string > > const expected = read_table( data_directory + "example_summaries/expected.tsv" ) ;
	ASSERT_EQ( expected.size(), 50u ) ;
	ASSERT_EQ( results.size(), expected.size() ) ;
	for( auto const& row: expected ) {
		std::string const& rsid = row.at( "rsid" ) ;
		ASSERT_EQ( results.count( rsid ), 1u ) << rsid ;
		for( Column const& column: columns ) {
			double const value = results.at( rsid ).at( column.ours ) ;
			double const reference = std::stod( row.at( column.reference ) ) ;
			// Sums of 300 probabilities differ in their last bits with the
			// order of summation; the missing proportion is such a
			// difference, near 0.
			double const tolerance = std::string( column.ours ) == "missing_data_proportion" ? 1e-12 : 1e-9 * std::fabs( reference ) ;
			EXPECT_NEAR( value, reference, tolerance ) << rsid << " " << column.ours ;
		}
	}
}

// A Bayesian likelihood-based test without its prior cannot be set up; the
// command line says so, so the settings refuse it before any input is read:
// the run says why and leaves no results that look complete.
TEST( ModelFits, ARunWhoseTestCannotBeSetUpStopsBeforeItsFirstVariant ) {
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	Result const result = run_taliven(
		dir, { "-data", example + "example_#.gen", example + "example.sample", "-pheno", "status",
			"-bayesian", "dom", "add", "-method", "newml", "-o", "out.csv" }
	) ;
	EXPECT_EQ( result.status, 255 ) ;
	std::string const message =
		":process_options(): You must specify -prior_sd when using -method newml and bayesian tests. (They test a binary (B) or categorical (D) phenotype; the Bayesian tests of a continuous one (P, C) are those of -method expected and threshold, with the -prior_qt_ options.)\n"
		"Run \"$ taliven -help\" for usage information.\n" ;
	ASSERT_GE( result.out.size(), message.size() ) ;
	EXPECT_EQ( result.out.substr( result.out.size() - message.size() ), message ) << result.out ;
	std::string const written = read_file( dir.path( "out.csv" ) ) ;
	EXPECT_EQ( written.find( "# Completed" ), std::string::npos ) ;
	EXPECT_EQ( written.find( "rs1001" ), std::string::npos ) ;
}

// A set-up that fails on what only the data and the model tell (here fewer
// prior standard deviations than the model has parameters) still stops the
// run before its first variant, says why and leaves no results that look
// complete.
TEST( ModelFits, ARunWhoseTestSetUpFailsOnTheDataStopsBeforeItsFirstVariant ) {
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	Result const result = run_taliven(
		dir, { "-data", example + "example_#.gen", example + "example.sample", "-pheno", "status",
			"-bayesian", "dom", "-prior_sd", "1", "-method", "newml", "-o", "out.csv" }
	) ;
	EXPECT_EQ( result.status, 255 ) ;
	std::string const message =
		":check_prior_counts(): Wrong number (1) of prior sds specified; -prior_sd gives 1 value and needs exactly 2"
		" for a binary phenotype under the dominant model: baseline and dom.\n"
		"!! Quitting.\n" ;
	ASSERT_GE( result.out.size(), message.size() ) ;
	EXPECT_EQ( result.out.substr( result.out.size() - message.size() ), message ) << result.out ;
	std::string const written = read_file( dir.path( "out.csv" ) ) ;
	EXPECT_EQ( written.find( "# Completed" ), std::string::npos ) ;
	EXPECT_EQ( written.find( "rs1001" ), std::string::npos ) ;
}
