// Whole runs of the built taliven on the formats that are named with
// -filetype only: HLA genotype probabilities (analysed), per-haplotype allele
// probabilities and HapMap haplotypes (identities only, so an analysis stops
// at the first variant's genotypes). Each run works in a fresh directory and
// names its files relative to it.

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

	std::string const genotype_calls_error =
		"\n!! Error reading genotype calls for SNP 1 ()  in cohort 1.\n"
		"!! Note: if you are using VCF files, use the -genotype_field option to specify the field to read genotypes on (e.g -genotype_field GT).\n" ;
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

TEST_F( FiletypeRun, HaplotypeProbabilitiesEndWithTheGenotypeSettersRefusal ) {
	// Chromosome from the wildcard, no chromosome column.
	dir.write( "p_01.txt", "SNP1 rs1 1000 A G 0.1 0.9 1 0 0 0 1 1\nSNP2 rs2 2000 C T 0 0 0 0 0 0 0 0\n" ) ;
	Result const result = run( "p_#.txt", "impute_allele_probs" ) ;
	EXPECT_EQ( result.status, 255 ) << result.out << result.err ;
	EXPECT_NE( result.out.find(
		"!! Error in function: virtual void ruzerev::vcf::GenotypeSetterBase::set_number_of_entries(uint32_t, std::size_t, "
		"ruzerev::vcf::EntriesSetter::OrderType, ruzerev::vcf::EntriesSetter::ValueType), argument(s): order_type=6, value_type=1: "
	), std::string::npos ) << result.out ;
	EXPECT_EQ( result.out.substr( result.out.size() - 13 ), "!! Quitting.\n" ) << result.out ;
	EXPECT_FALSE( results_complete() ) ;
}

TEST_F( FiletypeRun, HapmapHaplotypesGiveIdentitiesOnly ) {
	dir.write( "m_01.txt", "rsID position_b36 a b c d e f g h\nrs1 1000 A A A G G G A A\nrs2 2000 C C C C T T C C\n" ) ;
	Result const result = run( "m_#.txt", "hapmap_haplotypes" ) ;
	EXPECT_EQ( result.status, 255 ) << result.out << result.err ;
	EXPECT_NE( result.out.find( " -number of SNPs = 2\n" ), std::string::npos ) << result.out ;
	ASSERT_GE( result.out.size(), genotype_calls_error.size() ) ;
	EXPECT_EQ( result.out.substr( result.out.size() - genotype_calls_error.size() ), genotype_calls_error ) << result.out ;
	EXPECT_FALSE( results_complete() ) ;
}

TEST_F( FiletypeRun, MalformedHapmapFilesEndWithTheirErrors ) {
	std::string const header = "rsID position_b36 a b c d e f g h\n" ;
	struct Case { std::string content ; std::string error ; } const cases[] = {
		{ header + "rs1 1000 A A A G G G A\nrs2 2000 C C C C T T C C\n",
			"\n!! Error: (ruzerev::MalformedInputError): Source \"m.txt\" is malformed on line 1.\n!! Quitting.\n" },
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
