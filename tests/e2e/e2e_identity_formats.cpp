// Whole runs of the built taliven on the formats that are named with
// -filetype only: HLA genotype probabilities, per-haplotype allele
// probabilities and HapMap haplotypes. The last two give each sample's two
// haplotypes, from which the genotypes follow: a run on each must write what
// a run on a GEN file of those genotypes, worked out by hand, writes. Each
// run works in a fresh directory and names its files relative to it.

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	struct FiletypeRun: public ::testing::Test {
		TempDir dir ;
		FiletypeRun() { dir.write( "s.sample", e2e::four_samples ) ; }
		Result run( std::string const& data, std::string const& filetype ) {
			return run_taliven( dir, { "-data", data, "s.sample", "-filetype", filetype, "-summary_stats_only", "-o", "out.csv" } ) ;
		}
		// A failed run leaves no results file that looks complete.
		bool results_complete() const {
			return read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ) != std::string::npos ;
		}
	} ;

	// The rows of a completed run's results file.
	std::vector< std::string > completed_rows( std::string const& path ) {
		std::string const text = read_file( path ) ;
		EXPECT_NE( text.find( "# Completed successfully" ), std::string::npos ) << text ;
		return result_rows( text ) ;
	}
}

TEST_F( FiletypeRun, HlaAllelesAreAnalysedAsVariantsOnChromosome06 ) {
	for( bool gzip: { false, true } ) {
		SCOPED_TRACE( gzip ) ;
		std::string const name = gzip ? "h.txt.gz" : "h.txt" ;
		dir.write( name, "IndividualID A_A A_B B_B\ns1 0.5 0.25 0.25\ns2 NA 0.5 0.5\ns3 0 1 0\ns4 1 0 0\n", gzip ) ;
		Result const result = run( name, "hlaimp" ) ;
		ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_EQ( result.err, "" ) ;
		EXPECT_NE( result.out.find( " -number of SNPs = 2\n" ), std::string::npos ) << result.out ;
		// The genotype counts are the column sums: for allele A, AA holds the
		// samples without A (B_B), AB those with one copy (A_B), BB those with
		// two (A_A); s2's "NA" is a missing genotype.
		EXPECT_EQ( result_rows( read_file( dir.path( "out.csv" ) ) ), ( std::vector< std::string >{
			"alternate_ids,rsid,chromosome,position,alleleA,alleleB,index,average_maximum_posterior_call,info,cohort_1_AA,cohort_1_AB,cohort_1_BB,cohort_1_NULL,all_AA,all_AB,all_BB,all_NULL,all_total,all_maf,missing_data_proportion,comment",
			"NA,A,06,0,non-A_alleles,A,1,0.833333,0.445378,0.25,1.25,1.5,1,0.25,1.25,1.5,1,4,0.291667,0.25,NA",
			"NA,B,06,0,non-B_alleles,B,2,0.833333,0.445378,1.5,1.25,0.25,1,1.5,1.25,0.25,1,4,0.291667,0.25,NA"
		} ) ) ;
		EXPECT_TRUE( results_complete() ) ;
	}
}

TEST_F( FiletypeRun, HlaColumnCountWarningGoesToStandardErrorAndTheRunGoesOn ) {
	dir.write( "h.txt", "IndividualID A_A A_B\ns1 0.5 0.25\ns2 NA 0.5\ns3 0 1\ns4 1 0\n" ) ;
	Result const result = run( "h.txt", "hlaimp" ) ;
	EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_EQ( result.err, "!! Unexpected number of columns (3, expected 1*(1+1)/2+1 = 2)\n" ) ;
	EXPECT_EQ( result.out.find( "Unexpected number of columns" ), std::string::npos ) ;
	EXPECT_TRUE( results_complete() ) ;
}

// Each line gives, for each sample, the probabilities h1 and h2 that its
// haplotypes carry the second allele; the haplotypes are independent, so
// P(AA) = (1 - h1)(1 - h2), P(AB) = (1 - h1) h2 + h1 (1 - h2), P(BB) = h1 h2.
TEST_F( FiletypeRun, HaplotypeProbabilitiesAreAnalysedAsTheirGenotypes ) {
	// Chromosome from the wildcard, no chromosome column.
	dir.write( "p_01.txt",
		"SNP1 rs1 1000 A G 0.1 0.9 1 0 0 0 0.5 0.5\n"
		"SNP2 rs2 2000 C T 0 0 1 1 0.2 0.4 1 0\n" ) ;
	// By hand: 0.1, 0.9 give 0.9 * 0.1 = 0.09, 0.9 * 0.9 + 0.1 * 0.1 = 0.82
	// and 0.09; 1, 0 give 0, 1, 0; 0, 0 give 1, 0, 0; 0.5, 0.5 give 0.25,
	// 0.5, 0.25. On the second line 0.2, 0.4 give 0.8 * 0.6 = 0.48,
	// 0.8 * 0.4 + 0.2 * 0.6 = 0.44 and 0.2 * 0.4 = 0.08.
	dir.write( "g_01.gen",
		"SNP1 rs1 1000 A G 0.09 0.82 0.09 0 1 0 1 0 0 0.25 0.5 0.25\n"
		"SNP2 rs2 2000 C T 1 0 0 0 0 1 0.48 0.44 0.08 0 1 0\n" ) ;
	Result const result = run( "p_#.txt", "impute_allele_probs" ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	std::vector< std::string > const rows = completed_rows( dir.path( "out.csv" ) ) ;
	// The genotype counts are the sums of the samples' probabilities: 1.34,
	// 2.32, 0.34 and 1.48, 1.44, 1.08; the minor allele frequencies
	// (2.32 + 2 * 0.34) / 8 = 0.375 and (1.44 + 2 * 1.08) / 8 = 0.45.
	ASSERT_EQ( rows.size(), 3u ) ;
	EXPECT_NE( rows[1].find( ",1.34,2.32,0.34,0,4,0.375," ), std::string::npos ) << rows[1] ;
	EXPECT_NE( rows[2].find( ",1.48,1.44,1.08,0,4,0.45," ), std::string::npos ) << rows[2] ;
	Result const reference = run( "g_#.gen", "gen" ) ;
	ASSERT_EQ( reference.status, 0 ) << reference.out << reference.err ;
	EXPECT_EQ( completed_rows( dir.path( "out.csv" ) ), rows ) ;
}

// Each sample's two haplotype letters are phased calls of the line's two alleles.
TEST_F( FiletypeRun, HapmapHaplotypesAreAnalysedAsTheirGenotypes ) {
	dir.write( "m_01.txt", "rsID position_b36 a b c d e f g h\nrs1 1000 A A A G G G A A\nrs2 2000 C C C C T T C C\n" ) ;
	// By hand: AA, AG, GG, AA and CC, CC, TT, CC.
	dir.write( "g_01.gen",
		"? rs1 1000 A G 1 0 0 0 1 0 0 0 1 1 0 0\n"
		"? rs2 2000 C T 1 0 0 1 0 0 0 0 1 1 0 0\n" ) ;
	Result const result = run( "m_#.txt", "hapmap_haplotypes" ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( " -number of SNPs = 2\n" ), std::string::npos ) << result.out ;
	std::vector< std::string > const rows = completed_rows( dir.path( "out.csv" ) ) ;
	ASSERT_EQ( rows.size(), 3u ) ;
	EXPECT_NE( rows[1].find( ",2,1,1,0,4,0.375," ), std::string::npos ) << rows[1] ;
	EXPECT_NE( rows[2].find( ",3,0,1,0,4,0.25," ), std::string::npos ) << rows[2] ;
	Result const reference = run( "g_#.gen", "gen" ) ;
	ASSERT_EQ( reference.status, 0 ) << reference.out << reference.err ;
	EXPECT_EQ( completed_rows( dir.path( "out.csv" ) ), rows ) ;
}

TEST_F( FiletypeRun, MalformedHapmapFilesEndWithTheirErrors ) {
	std::string const header = "rsID position_b36 a b c d e f g h\n" ;
	struct Case { std::string content ; std::string error ; } const cases[] = {
		{ header + "rs1 1000 A A A G G G A\nrs2 2000 C C C C T T C C\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"m.txt\" is malformed on line 2: Expected 10 fields (rsid, position"
			" and two haplotypes for each of the 4 samples of the header, separated by single spaces) but found 9.\n!! Quitting.\n" },
		{ header + "rs1 1000 A A A G G G A A\nrs2 2000 C C C C T T C G\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"m.txt\" is malformed on line 3, column 10: haplotype 2 of sample 4"
			" is \"G\", a third allele besides \"C\" and \"T\": only variants of two alleles can be analysed.\n!! Quitting.\n" },
		{ header + "rs1 1000 A A A G G G A A\n\n",
			"\n!! Error: (ruzerev::FileHasTwoTrailingNewlinesError): Source \"m.txt\" is malformed on line 3.\n"
			"The file has two consecutive newlines.  Note that popular editors add an extra newline to the end of the file (which you can't see).\n"
			"!! Quitting.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.content ) ;
		dir.write( "m.txt", c.content ) ;
		Result const result = run( "m.txt", "hapmap_haplotypes" ) ;
		EXPECT_EQ( result.status, 255 ) << result.out << result.err ;
		ASSERT_GE( result.out.size(), c.error.size() ) ;
		EXPECT_EQ( result.out.substr( result.out.size() - c.error.size() ), c.error ) << result.out ;
		EXPECT_FALSE( results_complete() ) ;
	}
}
