// Whole runs of the built taliven on valid files laid out as users and other
// tools write them: GEN lines with `nan` (on the first line too), tabs, runs
// of blanks and trailing blanks; sample files that end in blank lines;
// results names whose endings are in capitals. Each gives the rows of the
// plainly written run. A VCF record whose FORMAT lacks the -genotype_field
// is counted in the messages, the first few named.

#include <algorithm>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Compression.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	// Three variants of the four samples of e2e::four_samples; the first
	// line has a missing sample (nan), as a converter writes a missing GP.
	std::string const plain_gen =
		"SNP1 rs1 1000 A G nan nan nan 0 1 0 0 0 1 0.2 0.5 0.3\n"
		"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 nan nan nan 0.334 0.333 0.333\n"
		"SNP3 rs3 3000 A C 0 0 1 0 1 0 1 0 0 0.5 0.5 0\n" ;

	Result summaries( TempDir const& dir, std::string const& gen, std::string const& sample, std::string const& output ) {
		return run_taliven( dir, { "-data", gen, sample, "-summary_stats_only", "-o", output } ) ;
	}
}

// Every layout of the same GEN and sample values gives the plain run's rows.
TEST( AcceptedLayouts, GenAndSampleFilesAsUsersWriteThem ) {
	TempDir plain_dir ;
	plain_dir.write( "g.gen", plain_gen ) ;
	plain_dir.write( "s.sample", e2e::four_samples ) ;
	Result const plain = summaries( plain_dir, "g.gen", "s.sample", "out.csv" ) ;
	ASSERT_EQ( plain.status, 0 ) << plain.out << plain.err ;
	std::vector< std::string > const expected = result_rows( read_file( plain_dir.path( "out.csv" ) ) ) ;
	ASSERT_EQ( expected.size(), 4u ) ;

	struct Case { char const* name ; std::string gen ; std::string sample ; } const cases[] = {
		{ "blanks after the last probability",
			"SNP1 rs1 1000 A G nan nan nan 0 1 0 0 0 1 0.2 0.5 0.3 \n"
			"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 nan nan nan 0.334 0.333 0.333\t\n"
			"SNP3 rs3 3000 A C 0 0 1 0 1 0 1 0 0 0.5 0.5 0  \t \n", e2e::four_samples },
		{ "tabs and runs of blanks between fields",
			"SNP1\trs1\t1000\tA\tG\tnan\tnan\tnan\t0\t1\t0\t0\t0\t1\t0.2\t0.5\t0.3\n"
			"SNP2  rs2 2000 C T  0.9 0.1 0   0.1 0.8 0.1 nan\tnan nan 0.334 0.333 0.333\n"
			"SNP3 rs3 3000 A C 0 0 1 \t 0 1 0 1 0 0 0.5 0.5 0\n", e2e::four_samples },
		{ "NaN in capitals on the first line",
			"SNP1 rs1 1000 A G NaN NAN nan 0 1 0 0 0 1 0.2 0.5 0.3\n"
			"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 nan nan nan 0.334 0.333 0.333\n"
			"SNP3 rs3 3000 A C 0 0 1 0 1 0 1 0 0 0.5 0.5 0\n", e2e::four_samples },
		{ "sample file ending in a blank line", plain_gen, e2e::four_samples + "\n" },
		{ "sample file ending in blank lines with blanks", plain_gen, e2e::four_samples + "\n  \n\t\n\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.gen", c.gen ) ;
		dir.write( "s.sample", c.sample ) ;
		Result const run = summaries( dir, "g.gen", "s.sample", "out.csv" ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( result_rows( read_file( dir.path( "out.csv" ) ) ), expected ) ;
	}
}

// What stays refused: a GEN line whose probabilities still do not make
// three per sample, and a blank line with samples after it.
TEST( AcceptedLayouts, WhatStillDoesNotFitIsRefusedNamingTheLine ) {
	struct Case { char const* name ; std::string gen ; std::string sample ; std::string line ; } const cases[] = {
		{ "GEN line a probability short, blanks or not",
			"SNP1 rs1 1000 A G nan nan nan 0 1 0 0 0 1 0.2 0.5 0.3\n"
			"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 nan nan nan 0.334 0.333  \t\n", e2e::four_samples,
			"!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 2: Wrong number of elements (11, not a multiple of 3)." },
		{ "GEN line a sample short",
			"SNP1 rs1 1000 A G nan nan nan 0 1 0 0 0 1 0.2 0.5 0.3\n"
			"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 nan nan nan\n", e2e::four_samples,
			"!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 2: Expected 4 samples but found 3." },
		{ "blank line before the last sample", plain_gen,
			"ID_1 ID_2 missing age sex status\n0 0 0 C D B\ns1 s1 0 30.5 F 0\ns2 s2 0 41 M 1\ns3 s3 0 NA F case\n\ns4 s4 0 52.25 M control\n\n",
			"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 6: Expected 6 fields but found 0." },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.gen", c.gen ) ;
		dir.write( "s.sample", c.sample ) ;
		Result const run = summaries( dir, "g.gen", "s.sample", "out.csv" ) ;
		EXPECT_TRUE( e2e::declined_with( run, c.line, dir.path( "out.csv" ) ) ) ;
	}
}

// The endings of a results name are matched in any case: the delimiter and
// the compression are those of the lower-case name.
TEST( AcceptedLayouts, ResultsNameEndingsInAnyCase ) {
	TempDir dir ;
	dir.write( "g.gen", plain_gen ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	struct Case { char const* name ; char const* same_as ; bool compressed ; } const cases[] = {
		{ "r1.CSV", "l1.csv", false },
		{ "r2.csv.GZ", "l2.csv.gz", true },
		{ "r3.Txt.Gz", "l3.txt.gz", true },
		{ "r4.TSV", "l4.tsv", false },
		{ "r5.SSV", "l5.ssv", false },
		{ "r6.GZ", "l6.gz", true },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Result const upper = summaries( dir, "g.gen", "s.sample", c.name ) ;
		ASSERT_EQ( upper.status, 0 ) << upper.out << upper.err ;
		Result const lower = summaries( dir, "g.gen", "s.sample", c.same_as ) ;
		ASSERT_EQ( lower.status, 0 ) << lower.out << lower.err ;
		std::string const raw = read_file( dir.path( c.name ) ) ;
		bool const gzip = raw.size() > 2 && static_cast< unsigned char >( raw[0] ) == 0x1f && static_cast< unsigned char >( raw[1] ) == 0x8b ;
		EXPECT_EQ( gzip, c.compressed ) ;
		std::string const text = c.compressed ? gunzip_file( dir.path( c.name ) ) : raw ;
		std::string const lower_text = c.compressed ? gunzip_file( dir.path( c.same_as ) ) : read_file( dir.path( c.same_as ) ) ;
		std::vector< std::string > const rows = result_rows( text ) ;
		ASSERT_EQ( rows.size(), 4u ) ;
		EXPECT_EQ( rows, result_rows( lower_text ) ) ;
	}
}

namespace {
	std::string const vcf_header =
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\n" ;

	std::string vcf_record( int position, bool with_gp ) {
		std::string const id = "rs" + std::to_string( position ) ;
		return "1\t" + std::to_string( position ) + "\t" + id + "\tA\tG\t.\t.\t.\t"
			+ ( with_gp ? "GT:GP\t0/0:1,0,0\t0/1:0,1,0\t1/1:0,0,1\t0/1:0.2,0.5,0.3\n" : "GT\t0/0\t0/1\t1/1\t0/1\n" ) ;
	}
}

// With -genotype_field GP, records whose FORMAT lacks GP leave every sample
// missing, as before, and the run says how many there were, naming the
// first five, on screen and in the log; a file where every record has GP
// says nothing of it.
TEST( AcceptedLayouts, VcfRecordsWithoutTheFieldAreCountedAndNamed ) {
	struct Case { char const* name ; std::vector< int > without_gp ; std::string note ; } const cases[] = {
		{ "none", {}, "" },
		{ "one", { 3000 },
			"!! Note: 1 record of cohort 1 (\"v.vcf\") has no GP in its FORMAT, so every sample of it was taken as missing: \"rs3000\" at 1:3000.\n" },
		{ "seven", { 2000, 3000, 4000, 5000, 6000, 7000, 8000 },
			"!! Note: 7 records of cohort 1 (\"v.vcf\") have no GP in their FORMAT, so every sample of them was taken as missing:"
			" \"rs2000\" at 1:2000, \"rs3000\" at 1:3000, \"rs4000\" at 1:4000, \"rs5000\" at 1:5000, \"rs6000\" at 1:6000 and 2 more.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::string vcf = vcf_header ;
		for( int position = 1000; position <= 9000; position += 1000 ) {
			bool const without = std::find( c.without_gp.begin(), c.without_gp.end(), position ) != c.without_gp.end() ;
			vcf += vcf_record( position, !without ) ;
		}
		dir.write( "v.vcf", vcf ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		Result const run = run_taliven( dir, { "-data", "v.vcf", "s.sample", "-summary_stats_only", "-genotype_field", "GP", "-o", "out.csv", "-log", "run.log" } ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		std::string const log = read_file( dir.path( "run.log" ) ) ;
		if( c.note.empty() ) {
			EXPECT_EQ( run.out.find( "!! Note" ), std::string::npos ) << run.out ;
		} else {
			EXPECT_NE( run.out.find( c.note ), std::string::npos ) << run.out ;
			EXPECT_NE( log.find( c.note ), std::string::npos ) << log ;
		}
		// The records are still in the results, each of them with every sample missing.
		std::vector< std::string > const rows = result_rows( read_file( dir.path( "out.csv" ) ) ) ;
		EXPECT_EQ( rows.size(), 10u ) ;
	}
}
