// Haplotype files run end to end. The files under
// ruzerev/tests/data/haplotypes were made by bcftools and plink2 from one
// phased VCF file without missing calls, and beside them lies a GEN file of
// the same genotypes. A -summary_stats_only run on each haplotype file,
// named by -filetype, must write what the run on the GEN file writes, row for
// row, except for the identifiers that each tool chooses; the chromosome,
// which these files do not hold, comes from the "#" in the file name or from
// -assume_chromosome. Once the results carry per-variant statistics, the
// comparison covers them too.

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"
#include "ParamNames.hpp"

using namespace testing_support ;

namespace {
	std::string const fixtures = std::string( TALIVEN_SOURCE_DIR ) + "/ruzerev/tests/data/haplotypes/" ;

	void copy_fixtures( TempDir const& dir, std::vector< std::string > const& names ) {
		for( std::string const& name: names ) {
			std::filesystem::copy_file( fixtures + name, dir.path( name ) ) ;
		}
	}

	// The results file of a completed run.
	ResultsTable read_results( std::string const& path ) {
		ResultsTable table = read_results_table( path ) ;
		if( !table.complete ) {
			throw std::runtime_error( path + " is not complete:\n" + read_file( path ) ) ;
		}
		return table ;
	}

	// How a tool names the variants, from the GEN file's alternate_ids
	// (chromosome:position_ref_alt) and rsid (the VCF identifier): the first
	// two columns of a row.
	typedef std::function< void( std::vector< std::string >& row ) > Naming ;

	void same( std::vector< std::string >& ) {}
	// plink2's haps file puts the chromosome where the SNPID would be.
	void chromosome_as_snpid( std::vector< std::string >& row ) { row[0] = "20" ; }
	// A legend holds one identifier: bcftools the first, plink2 the second.
	void snpid_only( std::vector< std::string >& row ) { row[1] = row[0] ; row[0] = "NA" ; }
	void rsid_only( std::vector< std::string >& row ) { row[0] = "NA" ; }

	struct PhasedRun {
		std::string name ;
		std::vector< std::string > files ;
		std::vector< std::string > options ;
		Naming naming ;
		// The GEN file of the same genotypes, its sample file and chromosome.
		std::string gen ;
		std::string samples ;
		std::string chromosome ;
	} ;

	std::vector< PhasedRun > const runs = {
		{ "ShapeitFromBcftoolsWithWildcard", { "shapeit_bcftools_20.hap.gz" },
			{ "-data", "shapeit_bcftools_#.hap.gz", "phased_20.samples", "-filetype", "shapeit_haplotypes" },
			same, "phased_20.gen", "phased_20.samples", "20" },
		{ "ShapeitFromBcftoolsWithAssumedChromosome", { "shapeit_bcftools_20.hap.gz" },
			{ "-data", "shapeit_bcftools_20.hap.gz", "phased_20.samples", "-filetype", "shapeit_haplotypes", "-assume_chromosome", "20" },
			same, "phased_20.gen", "phased_20.samples", "20" },
		{ "ShapeitFromPlink2", { "shapeit_plink2_20.haps" },
			{ "-data", "shapeit_plink2_#.haps", "phased_20.samples", "-filetype", "shapeit_haplotypes" },
			chromosome_as_snpid, "phased_20.gen", "phased_20.samples", "20" },
		{ "ImputeFromBcftools", { "impute_bcftools_20.hap.gz", "impute_bcftools_20.legend.gz" },
			{ "-data", "impute_bcftools_#.hap.gz", "phased_20.samples", "-filetype", "impute_haplotypes" },
			snpid_only, "phased_20.gen", "phased_20.samples", "20" },
		{ "ImputeFromPlink2WithAssumedChromosome", { "impute_plink2_20.haps", "impute_plink2_20.legend" },
			{ "-data", "impute_plink2_20.haps", "phased_20.samples", "-filetype", "impute_haplotypes", "-assume_chromosome", "20" },
			rsid_only, "phased_20.gen", "phased_20.samples", "20" },
		// Haploid calls, "1 -" in the file, as the GEN file's homozygous triples.
		{ "ImputeHaploidFromBcftools", { "impute_bcftools_X.hap.gz", "impute_bcftools_X.legend.gz" },
			{ "-data", "impute_bcftools_#.hap.gz", "phased_X.samples", "-filetype", "impute_haplotypes" },
			snpid_only, "phased_X.gen", "phased_X.samples", "X" },
	} ;

	void PrintTo( PhasedRun const& run, std::ostream* out ) {
		*out << run.name ;
	}

	class HaplotypeFileRun: public ::testing::TestWithParam< PhasedRun > {} ;
}

TEST_P( HaplotypeFileRun, WritesWhatTheGenFileOfTheSameGenotypesGives ) {
	PhasedRun const& run = GetParam() ;
	TempDir dir ;
	copy_fixtures( dir, run.files ) ;
	copy_fixtures( dir, { run.gen, run.samples } ) ;

	std::vector< std::string > arguments = run.options ;
	arguments.insert( arguments.end(), { "-summary_stats_only", "-o", "haplotypes.csv" } ) ;
	Result const result = run_taliven( dir, arguments ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_EQ( result.out.find( "WARNING" ), std::string::npos ) << result.out ;

	std::string gen_pattern = run.gen ;
	gen_pattern.replace( gen_pattern.find( "_" + run.chromosome + "." ) + 1, run.chromosome.size(), "#" ) ;
	Result const reference = run_taliven( dir, { "-data", gen_pattern, run.samples, "-summary_stats_only", "-o", "gen.csv" } ) ;
	ASSERT_EQ( reference.status, 0 ) << reference.out << reference.err ;

	ResultsTable const expected = read_results( dir.path( "gen.csv" ) ) ;
	ResultsTable const read = read_results( dir.path( "haplotypes.csv" ) ) ;
	ASSERT_GE( expected.rows.size(), 3u ) ;
	std::string const identification = "alternate_ids,rsid,chromosome,position,alleleA,alleleB" ;
	EXPECT_EQ( expected.header.compare( 0, identification.size(), identification ), 0 ) << expected.header ;
	EXPECT_EQ( read.header, expected.header ) ;
	ASSERT_EQ( read.rows.size(), expected.rows.size() ) ;
	for( std::size_t i = 0; i < expected.rows.size(); ++i ) {
		std::vector< std::string > row = expected.rows[i] ;
		ASSERT_GE( row.size(), 6u ) ;
		EXPECT_EQ( row[2], run.chromosome ) ;
		run.naming( row ) ;
		EXPECT_EQ( join( read.rows[i] ), join( row ) ) ;
	}
}

INSTANTIATE_TEST_SUITE_P( MadeByTools, HaplotypeFileRun, ::testing::ValuesIn( runs ), testing_support::NameOfCase() ) ;

// bcftools writes a missing allele as "?" in both haplotype formats ("? ?",
// and "? -" for a male on X). The files under
// tests/e2e/data/bcftools_haplotypes were made by bcftools from VCF files
// with missing and half-missing calls and haploid males on X
// (make_files.py). Read under -method newml, which counts the males' calls
// apart, every variant's counts are plink2's of the same VCF files.
TEST( HaplotypeFileRun, MissingAllelesWrittenByBcftoolsCountAsPlink2CountsThem ) {
	std::string const data = std::string( TALIVEN_SOURCE_DIR ) + "/tests/e2e/data/bcftools_haplotypes/" ;
	CsvTable const expected = read_csv_table( read_file( data + "expected_counts.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 24u ) ;
	for( std::string const format: { "shapeit", "impute" } ) {
		SCOPED_TRACE( format ) ;
		CsvRun const run = run_taliven_to_csv( {
			"-data", data + format + "_#.hap.gz", data + "calls.sample", "-filetype", format + "_haplotypes",
			"-pheno", "pheno", "-method", "newml", "-frequentist", "1"
		} ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out << run.result.err ;
		ASSERT_EQ( run.table.rows.size(), expected.rows.size() ) ;
		for( CsvTable::Row const& e: expected.rows ) {
			SCOPED_TRACE( e.at( "rsid" ) ) ;
			CsvTable::Row const* row = run.table.find( "chromosome", e.at( "chromosome" ), "position", e.at( "position" ) ) ;
			ASSERT_TRUE( row ) ;
			for( char const* count: { "A", "B", "AA", "AB", "BB", "total" } ) {
				EXPECT_EQ( row->at( std::string( "all_" ) + count ), e.at( count ) ) << count ;
			}
			EXPECT_EQ( row->at( "all_NULL" ), e.at( "missing" ) ) ;
			double const maf = std::stod( e.at( "maf" ) ) ;
			EXPECT_NEAR( std::stod( row->at( "all_maf" ) ), maf, 5e-6 * maf ) ;
			EXPECT_EQ( row->at( "all_missing_ploidy" ), "NA" ) ;
		}
	}
}

// A bad value ends the run with an error naming the file, line and column,
// and the results file gets no completion line.
TEST( HaplotypeFileErrors, ABadValueEndsTheRunWithItsPlace ) {
	struct Case {
		std::string name ;
		std::string file ;
		std::string content ;
		std::string filetype ;
		std::string line ;
	} const cases[] = {
		{ "SHAPEIT value", "bad_20.haps", "S1 rs1 1 A G 0 1 1 1\n\nS2 rs2 2 A G 0 1 x 1\n", "shapeit_haplotypes",
			"!! Error: (ruzerev::MalformedInputError): Source \"bad_20.haps\" is malformed on line 3, column 8: Unable to interpret non-missing haplotype entry \"x\" as an integer.\n" },
		{ "SHAPEIT identifying fields", "bad_20.haps", "S1 rs1 1 A G 0 1 1 1\nS2 rs2 -2 A G 0 1 0 1\n", "shapeit_haplotypes",
			"!! Error: (ruzerev::MalformedInputError): Source \"bad_20.haps\" is malformed on line 2, column 3: Position \"-2\" is not a non-negative whole number.\n" },
		{ "IMPUTE value", "bad_20.hap", "0 1 1 1\n0 1 10 1\n", "impute_haplotypes",
			"!! Error: (ruzerev::MalformedInputError): Source \"bad_20.hap\" is malformed on line 2, column 3: Haplotype value: found \"10\" where a single character was expected.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( c.file, c.content ) ;
		dir.write( "bad_20.legend", "id position a0 a1\nrs1 1 A G\nrs2 2 A G\n" ) ;
		dir.write( "s.sample", "ID_1 ID_2 missing\n0 0 0\na a 0\nb b 0\n" ) ;
		Result const result = run_taliven( dir, { "-data", c.file, "s.sample", "-filetype", c.filetype, "-summary_stats_only", "-o", "out.csv" } ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
	}
}
