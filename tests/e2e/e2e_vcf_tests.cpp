// Whole runs of the built taliven on VCF and long-format files. The fixtures
// made by bcftools from GEN files (ruzerev/tests/data/vcf/from_gen, see
// make_fixtures.sh there) must give the same results as those GEN files,
// identifier columns aside; a "#" wildcard over per-chromosome files the same
// as their concatenation; a bgzip file the same as its plain text; the
// long-format copy of the calls the same as their VCF; and damaged files
// their error. Each run works in a fresh directory.

#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Compression.hpp"
#include "ParamNames.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::string const fixtures = TALIVEN_SOURCE_DIR "/ruzerev/tests/data/vcf/from_gen/" ;

	// Standard error goes where standard output goes.
	Result run_merged( TempDir const& directory, std::vector< std::string > const& arguments ) {
		return run_taliven( directory, arguments, "", true ) ;
	}

	// The rows of a results file (its header line first), each cut at commas.
	// The file must end with its completion mark.
	std::vector< std::vector< std::string > > results_rows( std::string const& path ) {
		ResultsTable const table = read_results_table( path ) ;
		EXPECT_TRUE( table.complete ) << path << ":\n" << read_file( path ) ;
		std::vector< std::vector< std::string > > rows = { split( table.header, ',' ) } ;
		rows.insert( rows.end(), table.rows.begin(), table.rows.end() ) ;
		return rows ;
	}

	// The rows without the identifier columns, which differ between formats.
	std::vector< std::vector< std::string > > without_identifiers( std::vector< std::vector< std::string > > rows ) {
		if( rows.empty() ) {
			return rows ;
		}
		std::vector< std::string > const names = rows[0] ;
		for( auto& row: rows ) {
			std::vector< std::string > kept ;
			for( std::size_t i = 0; i < row.size() && i < names.size(); ++i ) {
				if( names[i] != "alternate_ids" && names[i] != "rsid" ) {
					kept.push_back( row[i] ) ;
				}
			}
			row = kept ;
		}
		return rows ;
	}

	// Runs a -summary_stats_only analysis of one genotype file and returns the
	// rows of its results.
	std::vector< std::vector< std::string > > analyse(
		std::string const& genotypes,
		std::string const& samples,
		std::vector< std::string > const& options = std::vector< std::string >()
	) {
		TempDir dir ;
		std::vector< std::string > arguments = { "-data", genotypes, samples, "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const result = run_merged( dir, arguments ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		return results_rows( dir.path( "out.csv" ) ) ;
	}
}

TEST( VCFRun, GenotypeProbabilitiesGiveTheResultsOfTheGenFile ) {
	auto const vcf = analyse( fixtures + "gp.vcf", fixtures + "samples.sample", { "-genotype_field", "GP" } ) ;
	auto const gen = analyse( fixtures + "gp.gen", fixtures + "samples.sample" ) ;
	ASSERT_EQ( vcf.size(), 19u ) ;
	EXPECT_EQ( without_identifiers( vcf ), without_identifiers( gen ) ) ;
	EXPECT_EQ( std::vector< std::string >( vcf[1].begin(), vcf[1].begin() + 6 ), ( std::vector< std::string >{ "NA", ".", "01", "1023", "G", "A" } ) ) ;
}

TEST( VCFRun, CallsGiveTheResultsOfAGenFileOfZerosAndOnes ) {
	auto const vcf = analyse( fixtures + "gt.vcf", fixtures + "samples.sample" ) ;
	auto const gen = analyse( fixtures + "gt.gen", fixtures + "samples.sample" ) ;
	ASSERT_EQ( vcf.size(), 19u ) ;
	EXPECT_EQ( without_identifiers( vcf ), without_identifiers( gen ) ) ;
	// GT, which ":genotypes:" reads by default, from the file that has GP too.
	EXPECT_EQ( analyse( fixtures + "gp.vcf", fixtures + "samples.sample" ), vcf ) ;
}

TEST( VCFRun, PerChromosomeFilesGiveTheResultsOfTheirConcatenation ) {
	auto const whole = analyse( fixtures + "gp.vcf", fixtures + "samples.sample", { "-genotype_field", "GP" } ) ;
	auto const parts = analyse( fixtures + "gp_#.vcf", fixtures + "samples.sample", { "-genotype_field", "GP" } ) ;
	ASSERT_EQ( whole.size(), 19u ) ;
	EXPECT_EQ( parts, whole ) ;
}

TEST( VCFRun, BgzipFileGivesTheResultsOfItsPlainText ) {
	TempDir dir ;
	dir.write( "blocks.vcf", gunzip_file( fixtures + "blocks.vcf.gz" ) ) ;
	std::string samples = "ID_1 ID_2 missing\n0 0 0\n" ;
	for( int i = 1; i <= 16; ++i ) {
		samples += "b" + std::to_string( i ) + " b" + std::to_string( i ) + " 0\n" ;
	}
	dir.write( "blocks.sample", samples ) ;
	auto const compressed = analyse( fixtures + "blocks.vcf.gz", dir.path( "blocks.sample" ), { "-genotype_field", "GP" } ) ;
	auto const plain = analyse( dir.path( "blocks.vcf" ), dir.path( "blocks.sample" ), { "-genotype_field", "GP" } ) ;
	ASSERT_EQ( compressed.size(), 641u ) ;
	EXPECT_EQ( compressed, plain ) ;
	// Named by the file-type option, any file name will do.
	dir.write( "blocks.txt", read_file( dir.path( "blocks.vcf" ) ) ) ;
	EXPECT_EQ( analyse( dir.path( "blocks.txt" ), dir.path( "blocks.sample" ), { "-genotype_field", "GP", "-filetype", "vcf" } ), plain ) ;
}

TEST( VCFRun, AVariantWithoutAlternateAlleleHasOneAllele ) {
	TempDir dir ;
	dir.write( "v.vcf",
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n"
		"1\t100\trs1,x1\tC\t.\t.\t.\t.\tGT\t0/0\t0/0\n"
		"1\t200\t.\tA\tG\t.\t.\t.\tGT\t0/1\t./.\n" ) ;
	dir.write( "s.sample", "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\n" ) ;
	auto const rows = analyse( dir.path( "v.vcf" ), dir.path( "s.sample" ) ) ;
	// The missing second allele is written "."; the one-allele variant is
	// summarised as homozygous for its only allele.
	EXPECT_EQ( rows, ( std::vector< std::vector< std::string > >{
		{ "alternate_ids", "rsid", "chromosome", "position", "alleleA", "alleleB", "index", "average_maximum_posterior_call", "info", "cohort_1_AA", "cohort_1_AB", "cohort_1_BB", "cohort_1_NULL", "all_AA", "all_AB", "all_BB", "all_NULL", "all_total", "all_maf", "missing_data_proportion", "comment" },
		{ "x1", "rs1", "1", "100", "C", ".", "1", "1", "1", "2", "0", "0", "0", "2", "0", "0", "0", "2", "0", "0", "NA" },
		{ "NA", ".", "1", "200", "A", "G", "2", "1", "1", "0", "1", "0", "1", "0", "1", "0", "1", "2", "0.5", "0.5", "NA" }
	} ) ) ;
}

TEST( LongFormatRun, RowsFromTheVCFGiveTheResultsOfTheVCF ) {
	auto const rows = analyse( fixtures + "gt.long", fixtures + "samples.sample", { "-filetype", "long" } ) ;
	auto const vcf = analyse( fixtures + "gt.vcf", fixtures + "samples.sample" ) ;
	ASSERT_EQ( rows.size(), 19u ) ;
	EXPECT_EQ( without_identifiers( rows ), without_identifiers( vcf ) ) ;
	// The SNPID column holds chromosome:position.
	EXPECT_EQ( std::vector< std::string >( rows[1].begin(), rows[1].begin() + 6 ), ( std::vector< std::string >{ "01:1023", ".", "01", "1023", "G", "A" } ) ) ;
}

TEST( LongFormatRun, AHeaderErrorEndsTheRun ) {
	TempDir dir ;
	dir.write( "l.txt", "# made by hand\nSNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy GT\n" ) ;
	dir.write( "s.sample", "ID_1 ID_2 missing\n0 0 0\n" ) ;
	Result const result = run_merged( dir, { "-data", "l.txt", "s.sample", "-filetype", "long", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_EQ( result.status, 255 ) << result.out ;
	EXPECT_NE(
		result.out.find( "!! Error: (ruzerev::MalformedInputError): Source \"l.txt\" is malformed on line 2, column 10: Expected column name \"genotype\" but found \"GT\".\n" ),
		std::string::npos
	) << result.out ;
}

namespace {
	struct Damage {
		std::string name ;
		std::string content ;
		std::string expected_line ;
		std::vector< std::string > options = {} ;
	} ;

	std::string const vcf_header =
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n" ;
	std::string const good_line = "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\n" ;

	std::string const malformed = "!! Error: (ruzerev::MalformedInputError): Source \"v.vcf\" is malformed on " ;
	std::string const windows_line_ends = "the file has Windows line ends (CR LF); convert them to Unix line ends first,"
		" e.g. with dos2unix or tr -d '\\r'" ;
	// With the genotype fields GT and GP and the others an imputation or
	// calling tool writes.
	std::string const many_fields_header =
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
		"##FORMAT=<ID=GL,Number=G,Type=Float,Description=\"Genotype likelihoods\">\n"
		"##FORMAT=<ID=GLD,Number=.,Type=Float,Description=\"Genotype likelihoods\">\n"
		"##FORMAT=<ID=PL,Number=G,Type=Integer,Description=\"Phred-scaled genotype likelihoods\">\n"
		"##FORMAT=<ID=PP,Number=G,Type=Integer,Description=\"Phred-scaled genotype posteriors\">\n"
		"##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">\n"
		"##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Read depth\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n"
		"1\t100\trs1\tA\tG\t.\t.\t.\tGT:GP:GL:PL:DS\t0/0:1,0,0:0,-1,-2:0,10,20:0\t0/1:0,1,0:-1,0,-1:10,0,10:1\n" ;
	std::string const field_error = "!! Error detected in source \"v.vcf\": field " ;

	std::vector< Damage > const damages = {
		{ "sites only", "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t100\trs1\tA\tG\t.\t.\t.\n",
			malformed + "line 2: The header line ends with INFO: the file has no FORMAT and sample columns, so it holds no genotypes.\n" },
		{ "a line of five fields", vcf_header + good_line + "1\t200\trs2\tA\tG\n" + good_line,
			malformed + "line 5, column 5: The line ends after 5 fields, but a data line has the 8 fixed fields CHROM, POS, ID, REF,"
			" ALT, QUAL, FILTER and INFO, then FORMAT and one field per sample, separated by tabs.\n" },
		{ "a bad call", vcf_header + good_line + good_line + "1\t300\trs3\tA\tG\t.\t.\t.\tGT\t0/0\t0/x\n",
			malformed + "line 6, column 11: sample \"s2\", GT \"0/x\": found \"x\" where a whole number was expected.\n" },
		{ "a call of an allele the record lacks", vcf_header + good_line + "1\t300\trs3\tA\tG\t.\t.\t.\tGT\t0/2\t0/1\n",
			malformed + "line 5, column 10: sample \"s1\", GT \"0/2\": allele 2 is out of range: the record has 2 alleles"
			" (REF and ALT), numbered from 0 to 1.\n" },
		{ "a last line cut short", vcf_header + good_line + "1\t200\trs2\tA\tG\t.\t.\t.\tGT\t0/0\t0/",
			malformed + "line 5, column 9: The last line has no line end; the file may be truncated.\n" },
		// Split, the record can be analysed; the error names it and says how.
		{ "a multi-allelic record", vcf_header + good_line + "1\t200\trs2\tA\tG,T\t.\t.\t.\tGT\t0/0\t1/2\n",
			malformed + "line 5, column 5: The record 1:200 (ID \"rs2\") has 3 alleles (REF \"A\", ALT \"G,T\"), but only variants"
			" of two alleles can be analysed: split multi-allelic records first: run bcftools norm -m- 'v.vcf' -Oz -o 'split_v.vcf.gz'"
			" and give -data 'split_v.vcf.gz' in place of 'v.vcf'.\n" },
		// What plink2 writes by default.
		{ "version 4.3", "##fileformat=VCFv4.3\n" + vcf_header.substr( vcf_header.find( '\n' ) + 1 ) + good_line,
			"!! Error detected in source \"v.vcf\": VCF 4.3 is not supported: write it as VCF 4.2, keeping its fields: run bcftools view"
			" -Ov 'v.vcf' | sed '1s/^##fileformat=VCFv4\\.3$/##fileformat=VCFv4.2/' | bcftools view -Oz -o 'v42_v.vcf.gz' and give -data"
			" 'v42_v.vcf.gz' in place of 'v.vcf'.\n" },
		{ "GT not the first key of FORMAT", "##fileformat=VCFv4.2\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n"
			"1\t100\trs1\tA\tG\t.\t.\t.\tDP:GT\t3:0/0\t4:0/1\n",
			malformed + "line 5, column 9: FORMAT has GT as its key 2, but the VCF format requires GT to be the first key.\n" },
		// CR LF reads as LF: a carriage return before it is left at the end of the line.
		{ "a carriage return before Windows line ends", "##fileformat=VCFv4.2\r\r\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\r\r\n",
			malformed + "line 1: The line ends in a carriage return: " + windows_line_ends + ".\n" },
		{ "a carriage return before a Windows line end on a data line", vcf_header + good_line + "1\t200\trs2\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\r\r\n",
			malformed + "line 5: The line ends in a carriage return: " + windows_line_ends + ".\n" },
		{ "a sample column too many", vcf_header + good_line + "1\t200\trs2\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n",
			malformed + "line 5: The line has 3 sample columns, but the header line names 2 samples.\n" },
		{ "a sample column too few", vcf_header + good_line + "1\t200\trs2\tA\tG\t.\t.\t.\tGT\t0/0\n",
			malformed + "line 5: The line has 1 sample columns, but the header line names 2 samples.\n" },
		// A field that holds no genotype probabilities, valid as the file is.
		{ "-genotype_field GL", many_fields_header,
			field_error + "GL holds genotype likelihoods, not probabilities: use -genotype_field GP or GT.\n", { "-genotype_field", "GL" } },
		{ "-genotype_field GL of any number", many_fields_header,
			field_error + "GLD holds neither genotype calls nor genotype probabilities (declared with Number=., Type=Float:"
			" \"Genotype likelihoods\"): use -genotype_field GP or GT.\n", { "-genotype_field", "GLD" } },
		{ "-genotype_field PL", many_fields_header,
			field_error + "PL holds phred-scaled genotype likelihoods, not probabilities: use -genotype_field GP or GT.\n", { "-genotype_field", "PL" } },
		{ "-genotype_field PP", many_fields_header,
			field_error + "PP holds phred-scaled genotype posterior probabilities, which are not read as genotypes: use -genotype_field GP or GT.\n",
			{ "-genotype_field", "PP" } },
		{ "-genotype_field DS", many_fields_header,
			field_error + "DS holds dosages (expected allele counts), from which the genotype probabilities cannot be recovered:"
			" use -genotype_field GP or GT.\n", { "-genotype_field", "DS" } },
		{ "-genotype_field DP", many_fields_header,
			field_error + "DP holds neither genotype calls nor genotype probabilities (declared with Number=1, Type=Integer:"
			" \"Read depth\"): use -genotype_field GP or GT.\n", { "-genotype_field", "DP" } },
	} ;

	class DamagedVCF: public ::testing::TestWithParam< Damage > {} ;

	void PrintTo( Damage const& damage, std::ostream* out ) {
		*out << damage.name ;
	}
}

// Every damaged file ends the run with its error and status 255, and the
// results file never gets its completion mark.
TEST_P( DamagedVCF, EndsWithItsErrorAndNoCompletionMark ) {
	Damage const& damage = GetParam() ;
	TempDir dir ;
	dir.write( "v.vcf", damage.content ) ;
	dir.write( "s.sample", "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\n" ) ;
	std::vector< std::string > arguments = { "-data", "v.vcf", "s.sample", "-summary_stats_only", "-o", "out.csv" } ;
	arguments.insert( arguments.end(), damage.options.begin(), damage.options.end() ) ;
	Result const result = run_merged( dir, arguments ) ;
	EXPECT_TRUE( e2e::declined_with( result, damage.expected_line, dir.path( "out.csv" ) ) ) ;
	// What is wrong is said in words, once; no function's text stands in for it.
	EXPECT_EQ( result.out.find( "!! Error in function" ), std::string::npos ) << result.out ;
}

INSTANTIATE_TEST_SUITE_P( TruncatedAndCorrupt, DamagedVCF, ::testing::ValuesIn( damages ), NameOfCase() ) ;
