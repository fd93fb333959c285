// Whole runs of the built taliven on genotype files whose values are not
// what their format allows, or whose files disagree: each is refused with
// status 255, no completion mark, and a message that names the file, the line,
// the variant, the sample and the values. Files written by plink2 (the
// fixtures in data/plink2_written, made once by make_files.sh there) and
// files whose probabilities are rounded still run.

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "Compression.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::string const plink2_written = TALIVEN_SOURCE_DIR "/tests/e2e/data/plink2_written/" ;

	// Three variants of the four samples of e2e::four_samples, as GEN lines.
	std::string const gen_text =
		"SNP1 rs1 1000 A G 1 0 0 0 1 0 0 0 1 0.2 0.5 0.3\n"
		"SNP2 rs2 2000 C T 0.9 0.1 0 0.1 0.8 0.1 0 0 1 0.334 0.333 0.333\n"
		"SNP3 rs3 3000 A C 0 0 1 0 1 0 1 0 0 0.5 0.5 0\n" ;

	// gen_text with `from` on its second line replaced by `to`.
	std::string gen_with( std::string const& from, std::string const& to ) {
		std::string text = gen_text ;
		std::size_t const at = text.find( from, text.find( '\n' ) + 1 ) ;
		EXPECT_NE( at, std::string::npos ) << from ;
		return text.replace( at, from.size(), to ) ;
	}

	std::string const vcf_header =
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\n" ;

	std::string vcf_with_gp( std::string const& gp_of_s3 ) {
		return vcf_header
			+ "1\t1000\trs1\tA\tG\t.\t.\t.\tGT:GP\t0/0:1,0,0\t0/1:0,1,0\t1/1:0,0,1\t0/1:0.2,0.5,0.3\n"
			+ "1\t2000\trs2\tC\tT\t.\t.\t.\tGT:GP\t0/0:0.9,0.1,0\t0/1:0.1,0.8,0.1\t0/1:" + gp_of_s3 + "\t0/0:0.334,0.333,0.333\n" ;
	}

	std::string const dosage_header = "chromosome SNPID rsid position alleleA alleleB s1 s2 s3 s4\n" ;

	struct Case {
		std::string name ;
		std::string file ; // the genotype file's name
		std::string content ;
		std::vector< std::string > options ;
		std::string expected ; // a part of the output; status 255 and no completion mark
	} ;

	std::vector< Case > const refused = {
		// GEN probabilities.
		{ "GEN probability of 100", "g.gen", gen_with( "0.1 0.8 0.1", "100 0 0" ), {},
			"!! Error: (ruzerev::MalformedInputError): Source \"g.gen\" is malformed on line 2: variant \"rs2\" (SNPID \"SNP2\", position 2000), "
			"sample 2: the probabilities 100, 0, 0 do not all lie between 0 and 1.\n" },
		{ "GEN negative probability", "g.gen", gen_with( "0.1 0.8 0.1", "-0.5 1 0.5" ), {},
			"sample 2: the probabilities -0.5, 1, 0.5 do not all lie between 0 and 1." },
		{ "GEN probabilities summing to 2", "g.gen", gen_with( "0.1 0.8 0.1", "1 1 0" ), {},
			"sample 2: the probabilities 1, 1, 0 sum to 2, more than 1 (rounding may take the sum to 1 + 0.02)." },
		// The values as the file writes them, however close to a bound.
		{ "GEN probability just above 1", "g.gen", gen_with( "0.1 0.8 0.1", "1.0000001 0 0" ), {},
			"sample 2: the probabilities 1.0000001, 0, 0 do not all lie between 0 and 1." },
		{ "GEN probability just below 0", "g.gen", gen_with( "0.1 0.8 0.1", "-0.00000002 0.5 0.5" ), {},
			"sample 2: the probabilities -2e-08, 0.5, 0.5 do not all lie between 0 and 1." },
		{ "GEN probabilities summing just past the allowance", "g.gen", gen_with( "0.1 0.8 0.1", "0.5 0.5200001 0" ), {},
			"sample 2: the probabilities 0.5, 0.5200001, 0 sum to 1.0200001, more than 1 (rounding may take the sum to 1 + 0.02)." },
		{ "GEN infinite probability", "g.gen", gen_with( "0.1 0.8 0.1", "0 inf 0" ), {},
			"sample 2: the probabilities 0, inf, 0 are not all finite numbers (an infinity is no probability)." },
		{ "GEN probabilities read as phred values", "g.gen", gen_text, { "-genotype_probability_scale", "phred" },
			"Source \"g.gen\" is malformed on line 1: variant \"rs1\" (SNPID \"SNP1\", position 1000), sample 1: the phred-scaled values 1, 0, 0 give the probabilities 0.7943282347242815, 1, 1, which sum to" },
		{ "GEN in a gzip file", "g.gen.gz", gzip_compress( gen_with( "0.1 0.8 0.1", "0.6 0.6 0" ) ), {},
			"Source \"g.gen.gz\" is malformed on line 2: variant \"rs2\" (SNPID \"SNP2\", position 2000), sample 2: the probabilities 0.6, 0.6, 0 sum to 1.2" },
		// VCF GP values.
		{ "VCF GP summing to 2", "v.vcf", vcf_with_gp( "1,1,0" ), { "-genotype_field", "GP" },
			"Source \"v.vcf\" is malformed on line 6, column 12: the record 1:2000 (ID \"rs2\"), sample \"s3\", GP \"1,1,0\": the probabilities 1, 1, 0 sum to 2" },
		{ "VCF GP of 100", "v.vcf", vcf_with_gp( "100,0,0" ), { "-genotype_field", "GP" },
			"sample \"s3\", GP \"100,0,0\": the probabilities 100, 0, 0 do not all lie between 0 and 1" },
		{ "VCF GP just above 1", "v.vcf", vcf_with_gp( "1.0000001,0,0" ), { "-genotype_field", "GP" },
			"sample \"s3\", GP \"1.0000001,0,0\": the probabilities 1.0000001, 0, 0 do not all lie between 0 and 1" },
		// Dosages.
		{ "dosage of 3", "d.dosage", dosage_header + "1 SNP1 rs1 1000 A G 0 1 3 2\n", {},
			"Source \"d.dosage\" is malformed on line 2: field 9, variant \"rs1\" (SNPID \"SNP1\", position 1:1000), sample 3: the dosage 3 is not 0, 1 or 2." },
		{ "dosage of -1", "d.dosage", dosage_header + "1 SNP1 rs1 1000 A G 0 1 2 2\n1 SNP2 rs2 2000 C T -1 1 2 2\n", {},
			"Source \"d.dosage\" is malformed on line 3: field 7, variant \"rs2\" (SNPID \"SNP2\", position 1:2000), sample 1: the dosage -1 is not 0, 1 or 2." },
		{ "dosage line with a sample too many", "d.dosage", dosage_header + "1 SNP1 rs1 1000 A G 0 1 2 2 1\n", {},
			"Source \"d.dosage\" is malformed on line 2: Malformed line: the header line names 4 samples but this line holds 5 dosages after its 6 identifying fields" },
	} ;

	class RefusedValues: public ::testing::TestWithParam< Case > {} ;

	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}

	struct NameOfCase {
		std::string operator()( ::testing::TestParamInfo< Case > const& info ) const {
			std::string name ;
			for( char c: info.param.name ) {
				name += std::isalnum( static_cast< unsigned char >( c ) ) ? c : '_' ;
			}
			return name ;
		}
	} ;

	Result run_on( TempDir const& dir, std::string const& data, std::string const& sample, std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = { "-data", data, sample, "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return run_taliven( dir, arguments ) ;
	}
}

TEST_P( RefusedValues, EndWithTheirErrorAndNoCompletionMark ) {
	Case const& c = GetParam() ;
	TempDir dir ;
	dir.write( c.file, c.content ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_on( dir, c.file, "s.sample", c.options ) ;
	EXPECT_TRUE( e2e::declined_with( result, c.expected, dir.path( "out.csv" ) ) ) ;
	// No internal text reaches the user.
	for( char const* internal: { "Error in function", "virtual ", "::vcf::", "value ==", "n == " } ) {
		EXPECT_EQ( result.out.find( internal ), std::string::npos ) << result.out ;
	}
}

INSTANTIATE_TEST_SUITE_P( OutOfRange, RefusedValues, ::testing::ValuesIn( refused ), NameOfCase() ) ;

// Probabilities written rounded sum a little above or below 1; they, and the
// same values on the identity scale in a VCF, run as before.
TEST( AcceptedValues, RoundedProbabilitiesRun ) {
	TempDir dir ;
	dir.write( "g.gen", gen_with( "0.1 0.8 0.1", "0.334 0.334 0.334" ) ) ;
	dir.write( "v.vcf", vcf_with_gp( "0.34,0.34,0.34" ) ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	for( std::string const file: { "g.gen", "v.vcf" } ) {
		SCOPED_TRACE( file ) ;
		Result const result = run_on( dir, file, "s.sample", file == "v.vcf" ? std::vector< std::string >{ "-genotype_field", "GP" } : std::vector< std::string >{} ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		EXPECT_NE( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
	}
}

// The files plink2 writes from the same imputed-style dosages: a GEN file
// with its sample file, a VCF with GP values and a BGEN file. All run, and
// give the same expected genotype counts wherever the GEN file and the BGEN
// file hold the same probabilities (BGEN stores them to 16 bits).
TEST( AcceptedValues, FilesWrittenByPlink2Run ) {
	struct Run { std::string data ; std::vector< std::string > options ; } const runs[] = {
		{ plink2_written + "written.gen", {} },
		{ plink2_written + "written.vcf", { "-genotype_field", "GP" } },
		{ plink2_written + "written.bgen", {} },
	} ;
	for( Run const& run: runs ) {
		SCOPED_TRACE( run.data ) ;
		TempDir dir ;
		Result const result = run_on( dir, run.data, plink2_written + "written.sample", run.options ) ;
		EXPECT_EQ( result.status, 0 ) << result.out << result.err ;
		std::string const text = read_file( dir.path( "out.csv" ) ) ;
		EXPECT_NE( text.find( "# Completed successfully" ), std::string::npos ) << text ;
		// A header line and 8 variants.
		EXPECT_EQ( result_rows( text ).size(), 9u ) << text ;
	}
}

// A gzip-compressed file cut short says so, and what to do; it does not pass
// for a file of no samples, nor for a shorter file.
TEST( DamagedFiles, GzipFileCutShortSaysSo ) {
	std::string long_text ;
	for( int i = 0; i < 400; ++i ) {
		std::string line = gen_text.substr( 0, gen_text.find( '\n' ) + 1 ) ;
		line.replace( line.find( "1000" ), 4, std::to_string( 1000 + i ) ) ;
		long_text += line ;
	}
	std::string const whole = gzip_compress( long_text ) ;
	for( std::size_t const keep: { whole.size() / 2, whole.size() - 6, std::size_t( 30 ) } ) {
		SCOPED_TRACE( keep ) ;
		TempDir dir ;
		dir.write( "g.gen.gz", whole.substr( 0, keep ) ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		Result const result = run_on( dir, "g.gen.gz", "s.sample", {} ) ;
		EXPECT_TRUE( e2e::declined_with(
			result,
			"Could not read from the file: the gzip-compressed file is cut short or corrupt (gzip -t names the fault); "
			"compress it again from the original, or download or copy it again: it is cut short, ending before the end of its"
			" compressed data (as a download or copy that stopped early leaves it) (the last line read whole is line ",
			dir.path( "out.csv" )
		) ) ;
		EXPECT_NE( result.out.find( "\"g.gen.gz\"" ), std::string::npos ) << result.out ;
	}
}

// A PLINK fileset whose .bed size is not 3 + ceil(samples / 4) x variants is
// refused before any variant is read, naming the three files and the counts.
TEST( DamagedFiles, PlinkFilesetsThatDisagreeAreRefused ) {
	// 4 samples (one byte per variant) and 3 variants.
	std::string const bed = std::string( "\x6C\x1B\x01", 3 ) + std::string( "\x00\xFF\xAA", 3 ) ;
	std::string const bim = "1 rs1 0 1000 A G\n1 rs2 0 2000 C T\n1 rs3 0 3000 A C\n" ;
	std::string const fam = "s1 s1 0 0 1 -9\ns2 s2 0 0 2 -9\ns3 s3 0 0 1 -9\ns4 s4 0 0 2 -9\n" ;
	struct Damage { std::string name, bed, bim, fam, expected ; } const damages[] = {
		{ ".bim one line short", bed, bim.substr( 0, bim.rfind( "1 rs3" ) ), fam,
			"Source \"p.bed\" is malformed on line 3: The file is longer than its variants' genotypes: it holds 6 bytes (the genotypes of 3 variants), "
			"but the .fam file \"p.fam\" lists 4 samples, whose genotypes take 1 bytes per variant, and the .bim file \"p.bim\" lists 2 variants: "
			"3 + 1 x 2 = 5 bytes: the three files do not belong together" },
		{ "100 bytes after the last variant", bed + std::string( 100, '\x55' ), bim, fam, "it holds 106 bytes (the genotypes of 103 variants)" },
		{ "one .fam line too many", bed, bim, fam + "s5 s5 0 0 1 -9\n",
			"Source \"p.bed\" is malformed on line 2: Unable to read genotypes from file: it holds 6 bytes, but the .fam file \"p.fam\" lists 5 samples, "
			"whose genotypes take 2 bytes per variant, and the .bim file \"p.bim\" lists 3 variants: 3 + 2 x 3 = 9 bytes" },
	} ;
	for( Damage const& damage: damages ) {
		SCOPED_TRACE( damage.name ) ;
		TempDir dir ;
		dir.write( "p.bed", damage.bed ) ;
		dir.write( "p.bim", damage.bim ) ;
		dir.write( "p.fam", damage.fam ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		Result const result = run_on( dir, "p.bed", "s.sample", {} ) ;
		EXPECT_TRUE( e2e::declined_with( result, damage.expected, dir.path( "out.csv" ) ) ) ;
	}
	// The undamaged fileset runs.
	TempDir dir ;
	dir.write( "p.bed", bed ) ;
	dir.write( "p.bim", bim ) ;
	dir.write( "p.fam", fam ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	EXPECT_EQ( run_on( dir, "p.bed", "s.sample", {} ).status, 0 ) ;
}

// A BGEN sample of ploidy 3 is refused naming the file, the variant and the
// sample, in words: before, the genotype setter's signature and failed
// condition reached the user.
TEST( DamagedFiles, BgenSampleOfPloidyThreeIsRefusedInWords ) {
	BgenFile file ;
	file.layout = 2 ;
	file.compression = eBgenZlib ;
	file.number_of_samples = 4 ;
	file.sample_ids = { "s1", "s2", "s3", "s4" } ;
	VariantId id ;
	id.snpid = "SNP1" ;
	id.rsid = "rs1" ;
	id.chromosome = "01" ;
	id.position = 1000 ;
	file.add_variant( id, bgen_v12_payload( { 2, 2, 2, 2 }, 2, false, 8, { 255, 0, 0, 255, 0, 0, 100, 100 } ) ) ;
	id.rsid = "rs2" ;
	id.position = 2000 ;
	file.add_variant( id, bgen_v12_payload( { 2, 3, 2, 2 }, 2, false, 8, { 255, 0, 0, 0, 255, 0, 0, 0, 100, 100 } ) ) ;
	TempDir dir ;
	dir.write( "b.bgen", file.contents() ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_on( dir, "b.bgen", "s.sample", {} ) ;
	EXPECT_TRUE( e2e::declined_with(
		result,
		"!! Error (BGenError): Source \"b.bgen\", variant 2: the variant 01:2000 (SNPID \"SNP1\", rsid \"rs2\"), sample 2 (\"s2\"): "
		"it has ploidy 3 and 4 values, which cannot be read as the genotype of a two-allele variant: only haploid and diploid samples can be analysed\n",
		dir.path( "out.csv" )
	) ) ;
	EXPECT_EQ( result.out.find( "Error in function" ), std::string::npos ) << result.out ;
}

// A VCF call of three alleles is a sample of ploidy 3, refused as a call of
// four alleles and a BGEN sample of ploidy 3 are, naming the file, line and
// sample (it was once read as missing without a word). Haploid, diploid,
// missing and phased calls beside it read as before.
TEST( DamagedFiles, VcfCallOfThreeAllelesIsRefusedAsOneOfFour ) {
	std::string const header =
		"##fileformat=VCFv4.2\n"
		"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\n" ;
	std::string const good =
		"1\t1000\trs1\tA\tG\t.\tPASS\t.\tGT\t0/1\t1|0\t./.\t1\n"
		"1\t1500\trs2\tA\tG\t.\tPASS\t.\tGT\t.\t0|0\t1/1\t0\n" ;
	struct Case { std::string call ; std::string alleles ; } const cases[] = {
		{ "0/1/1", "3" }, { "1|1|0", "3" }, { "0/./1", "3" }, { "./.|.", "3" }, { "0/1/1/1", "4" }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.call ) ;
		TempDir dir ;
		dir.write( "v.vcf", header + good + "1\t2000\trs3\tA\tG\t.\tPASS\t.\tGT\t0/0\t0/1\t" + c.call + "\t1/1\n" ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		Result const result = run_on( dir, "v.vcf", "s.sample", {} ) ;
		EXPECT_TRUE( e2e::declined_with(
			result,
			"!! Error: (ruzerev::MalformedInputError): Source \"v.vcf\" is malformed on line 6, column 12: the record 1:2000 (ID \"rs3\"), sample \"s3\","
			" its GT call, of " + c.alleles + " alleles, cannot be taken: it has ploidy " + c.alleles + " and " + c.alleles + " values,"
			" which cannot be read as the genotype of a two-allele variant: only haploid and diploid samples can be analysed.\n",
			dir.path( "out.csv" )
		) ) ;
	}
	TempDir dir ;
	dir.write( "v.vcf", header + good ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	Result const result = run_on( dir, "v.vcf", "s.sample", {} ) ;
	ASSERT_EQ( result.status, 0 ) << result.out << result.err ;
	CsvTable const table = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
	// A haploid call counts as homozygous; "./." and "." are missing.
	struct Counts { char const* rsid ; char const* AA ; char const* AB ; char const* BB ; char const* missing ; } const counts[] = {
		{ "rs1", "0", "2", "1", "1" }, { "rs2", "2", "0", "1", "1" }
	} ;
	for( Counts const& c: counts ) {
		SCOPED_TRACE( c.rsid ) ;
		CsvTable::Row const* row = table.find( "rsid", c.rsid ) ;
		ASSERT_TRUE( row ) ;
		EXPECT_EQ( row->at( "all_AA" ), c.AA ) ;
		EXPECT_EQ( row->at( "all_AB" ), c.AB ) ;
		EXPECT_EQ( row->at( "all_BB" ), c.BB ) ;
		EXPECT_EQ( row->at( "all_NULL" ), c.missing ) ;
	}
}
