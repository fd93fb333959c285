// Refusals of input that is readable, but not as it was given, say what
// happened and what to do, and the advice works as written: a haplotype file
// given without -filetype (read as GEN), a sample-major .bed, a
// -genotype_field that the VCF does not declare or whose records lack it,
// a PLINK .fam given as the sample file, and plink's coding of a binary
// phenotype.

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	std::string sample_file( std::size_t n ) {
		std::string result = "ID_1 ID_2 missing\n0 0 0\n" ;
		for( std::size_t i = 1; i <= n; ++i ) {
			result += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0\n" ;
		}
		return result ;
	}

	// The run ended with status 255 with `text` in its output, and each
	// line of the output that begins "!!" ends with one full stop at most.
	::testing::AssertionResult refused_with( Result const& result, std::string const& text ) {
		if( result.status != 255 || result.out.find( text ) == std::string::npos ) {
			return ::testing::AssertionFailure() << "status " << result.status << ", expected\n" << text << "\nin\n" << result.out << result.err ;
		}
		for( std::string const& line: split( result.out, '\n' ) ) {
			if( line.compare( 0, 2, "!!" ) == 0 && line.size() >= 2 && line.compare( line.size() - 2, 2, ".." ) == 0 ) {
				return ::testing::AssertionFailure() << "a line ends in two full stops:\n" << line ;
			}
		}
		return ::testing::AssertionSuccess() ;
	}

	bool have_plink2() {
		return std::system( "command -v plink2 > /dev/null 2>&1" ) == 0 ;
	}
}

// A file whose name tells no format is read as GEN; a haplotype file so read
// is refused by the GEN reader or by the sample count, and either refusal
// says it was read as GEN and which -filetype to give. With it, the same
// file runs.
TEST( ReaderAdvice, HaplotypeFileWithoutFiletypeSaysItWasReadAsGen ) {
	std::string const read_as_gen = "\"h.haps\" was read as GEN, the format of a file whose name ends in none of .bgen, .bed, .gen,"
		" .vcf and .dosage when -filetype is not given: give -filetype with the file's format (shapeit_haplotypes,"
		" impute_haplotypes, impute_allele_probs or hapmap_haplotypes for haplotypes; hlaimp or long)." ;
	struct Case {
		char const* name ;
		std::size_t samples ;
		std::string refusal ;
	} const cases[] = {
		// 8 haplotype columns: not 3 values per sample, with or without a
		// chromosome column.
		{ "refused by the GEN reader", 4,
			"Source \"h.haps\" is malformed on line 1: The first line must hold 5 or 6 identifying fields followed by three"
			" probabilities per sample; " + read_as_gen + "\n" },
		// 6 haplotype columns: read as 2 GEN samples.
		{ "refused by the sample count", 3,
			"!! Error: the number of individuals (3) in the sample file \"s.sample\"\n"
			"   differs from the number (2) in the genotypes file \"h.haps\".\n"
			"   " + read_as_gen + "\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::string haps ;
		for( std::size_t v = 1; v <= 2; ++v ) {
			haps += "rs" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 * v ) + " A G" ;
			for( std::size_t h = 0; h < 2 * c.samples; ++h ) {
				haps += ( ( h + v ) % 3 == 0 ) ? " 1" : " 0" ;
			}
			haps += "\n" ;
		}
		dir.write( "h.haps", haps ) ;
		dir.write( "s.sample", sample_file( c.samples ) ) ;
		std::vector< std::string > arguments = { "-data", "h.haps", "s.sample", "-summary_stats_only", "-o", "out.csv", "-assume_chromosome", "1" } ;
		EXPECT_TRUE( refused_with( run_taliven( dir, arguments ), c.refusal ) ) ;
		arguments.insert( arguments.end(), { "-filetype", "shapeit_haplotypes" } ) ;
		Result const given = run_taliven( dir, arguments ) ;
		EXPECT_EQ( given.status, 0 ) << given.out ;
		EXPECT_EQ( given.out.find( "was read as GEN" ), std::string::npos ) ;
	}
}

namespace {
	// Three samples and two variants in the sample-major layout: each
	// sample's calls over the variants, two bits each.
	void write_sample_major_fileset( TempDir const& dir ) {
		dir.write( "im.bed", std::string( "\x6c\x1b\x00\x0e\x0b\x00", 6 ) ) ;
		dir.write( "im.bim", "1\trs1\t0\t100\tA\tG\n1\trs2\t0\t200\tC\tT\n" ) ;
		dir.write( "im.fam", "f1 s1 0 0 1 1\nf2 s2 0 0 2 2\nf3 s3 0 0 1 1\n" ) ;
		dir.write( "s.sample", sample_file( 3 ) ) ;
	}
}

// A sample-major .bed is refused with one full stop, saying how to write it
// SNP-major.
TEST( ReaderAdvice, SampleMajorBedSaysHowToConvertIt ) {
	TempDir dir ;
	write_sample_major_fileset( dir ) ;
	Result const result = run_taliven( dir, { "-data", "im.bed", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( refused_with( result,
		"Source \"im.bed\" is malformed on line 1: File has mode 0 (sample-major); only SNP-major mode (mode = 1) is supported:"
		" write the fileset again in SNP-major mode, e.g. with plink2 --bfile 'im' --make-bed --out 'im_snp_major' and give"
		" \"im_snp_major.bed\" in -data in its place.\n"
	) ) ;
}

namespace {
	bool have( char const* program ) {
		return std::system( ( std::string( "command -v " ) + program + " > /dev/null 2>&1" ).c_str() ) == 0 ;
	}

	// A folder whose name holds a blank and a quote, as the shell must be
	// given it.
	char const* const awkward_folder = "a b'c" ;
}

// The command the refusal gives works as written, in a folder whose name
// holds a blank and a quote: plink2 writes the fileset SNP-major, and the run
// of the file the refusal names then reads the calls plink2 reads from the
// original.
TEST( ReaderAdvice, SampleMajorBedConvertedAsAdvisedRuns ) {
	if( !have_plink2() ) {
		GTEST_SKIP() << "plink2 is not installed: the advised conversion cannot be run" ;
	}
	TempDir dir ;
	write_sample_major_fileset( dir ) ;
	std::filesystem::create_directory( dir.path( awkward_folder ) ) ;
	for( char const* const ending: { ".bed", ".bim", ".fam" } ) {
		std::filesystem::rename( dir.path( std::string( "im" ) + ending ), dir.path( std::string( awkward_folder ) + "/im" + ending ) ) ;
	}
	std::string const bed = std::string( awkward_folder ) + "/im.bed" ;
	Result const refused = run_taliven( dir, { "-data", bed, "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	std::string const conversion = between( refused.out, "e.g. with ", " and give \"" ) ;
	std::string const converted = between( refused.out, " and give \"", "\" in -data in its place" ) ;
	ASSERT_EQ( conversion.compare( 0, 7, "plink2 " ), 0 ) << refused.out ;
	EXPECT_EQ( converted, std::string( awkward_folder ) + "/im_snp_major.bed" ) ;
	std::string const command = "cd '" + dir.path( "" ) + "' && " + conversion + " > /dev/null 2>&1" ;
	ASSERT_EQ( std::system( command.c_str() ), 0 ) << command ;
	Result const result = run_taliven( dir, { "-data", converted, "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;
	CsvTable const table = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
	ASSERT_EQ( table.rows.size(), 2u ) ;
	// The samples' bytes 0x0e, 0x0b and 0x00 hold, two bits a variant from
	// the low end, s1: het, hom; s2: hom, het; s3: hom, hom (the other
	// allele): each variant has one heterozygous sample and no missing one.
	for( CsvTable::Row const& row: table.rows ) {
		EXPECT_EQ( row.at( "all_AB" ), "1" ) ;
		EXPECT_EQ( row.at( "all_NULL" ), "0" ) ;
	}
}

// The other refusals that give a command naming the files given quote each
// path for the shell, and the command, cut from the message at the words
// that follow it, runs as printed where the path holds a blank and a quote:
// a PLINK fileset named by its stem, a VCF with a multi-allelic record
// (split by bcftools) and a VCF 4.3 (written as 4.2 by bcftools). The run
// the advice leads to then completes, on the -data it prints.
TEST( ReaderAdvice, PrintedCommandsRunAsPrintedOnPathsWithABlankAndAQuote ) {
	std::string const folder = awkward_folder ;
	std::string const vcf = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"##contig=<ID=1>\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n"
		"1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
		"1\t200\trs2\tA\tG,T\t.\t.\t.\tGT\t0/1\t1/2\t0/0\n" ;
	std::string const vcf43 = "##fileformat=VCFv4.3\n" + vcf.substr( vcf.find( '\n' ) + 1, vcf.rfind( "1\t200" ) - vcf.find( '\n' ) - 1 ) ;
	struct Case {
		char const* name ;
		char const* needs ; // the program the command runs, or nullptr for this one
		std::string data ; // given to -data
		std::string begin ; // the words before the command
		std::string end ; // the words after it
		std::size_t rows ; // the variants the run after the command reads
	} const cases[] = {
		{ "a PLINK fileset named by its stem", nullptr, folder + "/im", "beside it): give ", " in place of the -data given", 2 },
		{ "a multi-allelic VCF", "bcftools", folder + "/mu lti.vcf", "first: run ", " and give -data ", 3 },
		{ "a VCF 4.3", "bcftools", folder + "/v43.vcf", "keeping its fields: run ", " and give -data ", 1 },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		if( c.needs && !have( c.needs ) ) {
			continue ;
		}
		TempDir dir ;
		std::filesystem::create_directory( dir.path( folder ) ) ;
		dir.write( folder + "/im.bed", std::string( "\x6c\x1b\x01\x1b\x2c", 5 ) ) ;
		dir.write( folder + "/im.bim", "1\trs1\t0\t100\tA\tG\n1\trs2\t0\t200\tC\tT\n" ) ;
		dir.write( folder + "/im.fam", "f1 s1 0 0 1 1\nf2 s2 0 0 2 2\nf3 s3 0 0 1 1\n" ) ;
		dir.write( folder + "/mu lti.vcf", vcf ) ;
		dir.write( folder + "/v43.vcf", vcf43 ) ;
		dir.write( "s.sample", sample_file( 3 ) ) ;
		Result const refused = run_taliven( dir, { "-data", c.data, "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
		EXPECT_EQ( refused.status, 255 ) ;
		std::string const command = between( refused.out, c.begin, c.end ) ;
		ASSERT_FALSE( command.empty() ) << refused.out ;
		// The -data printed after the command, quoted for the shell.
		std::string const then = c.needs ? between( refused.out, command + c.end, " in place of" ) : std::string() ;
		ASSERT_EQ( then.empty(), c.needs == nullptr ) << refused.out ;
		std::string const run = then.empty()
			? "'" TALIVEN_EXECUTABLE "' " + command + " -summary_stats_only -o out.csv"
			: command + " && '" TALIVEN_EXECUTABLE "' -data " + then + " s.sample -summary_stats_only -o out.csv" ;
		int const status = std::system( ( "cd '" + dir.path( "" ) + "' && " + run + " > run.out 2>&1" ).c_str() ) ;
		ASSERT_EQ( status, 0 ) << run << "\n" << read_file( dir.path( "run.out" ) ) ;
		EXPECT_EQ( read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows.size(), c.rows ) ;
	}
}

// Of a "#" set, the advice converts every file, each to a name of its own,
// and gives the -data that reads them all: the command printed for the file
// refused, run as printed, then for the other file as the words say, and
// the printed -data reads both chromosomes. The new files' names put their
// mark before the chromosome's text, so the set's old path does not take
// them in, nor the new path the old files.
TEST( ReaderAdvice, ConversionsOfASetCoverEveryFile ) {
	if( !have( "bcftools" ) ) {
		GTEST_SKIP() << "bcftools is not installed: the advised conversions cannot be run" ;
	}
	auto const records = []( char const* chromosome, bool multiallelic ) {
		std::string const c = chromosome ;
		return c + "\t100\trs" + c + "_1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n"
			+ ( multiallelic ? c + "\t200\trs" + c + "_2\tA\tG,T\t.\t.\t.\tGT\t0/1\t1/2\t0/0\n" : std::string() ) ;
	} ;
	std::string const header = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n##contig=<ID=1>\n##contig=<ID=2>\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n" ;
	struct Case {
		char const* name ;
		std::string version ;
		bool multiallelic ;
		std::string refusal ; // the advice, from "run"
		std::size_t rows ;
	} const cases[] = {
		{ "multi-allelic records", "VCFv4.2", true,
			"run bcftools norm -m- './chr1.vcf' -Oz -o './split_chr1.vcf.gz' (and the same for each file of 'chr#.vcf') and give -data"
			" 'split_chr#.vcf.gz' in place of 'chr#.vcf'.\n", 6 },
		{ "VCF 4.3", "VCFv4.3", false,
			"run bcftools view -Ov './chr1.vcf' | sed '1s/^##fileformat=VCFv4\\.3$/##fileformat=VCFv4.2/' | bcftools view -Oz -o"
			" './v42_chr1.vcf.gz' (and the same for each file of 'chr#.vcf') and give -data 'v42_chr#.vcf.gz' in place of 'chr#.vcf'.\n", 2 },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		for( char const* chromosome: { "1", "2" } ) {
			dir.write( std::string( "chr" ) + chromosome + ".vcf", "##fileformat=" + c.version + "\n" + header + records( chromosome, c.multiallelic ) ) ;
		}
		dir.write( "s.sample", sample_file( 3 ) ) ;
		Result const refused = run_taliven( dir, { "-data", "chr#.vcf", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
		ASSERT_TRUE( refused_with( refused, c.refusal ) ) ;
		std::string const command = between( refused.out, "run ", " (and the same" ) ;
		std::string const data = between( refused.out, "and give -data ", " in place of" ) ;
		std::string other = command ;
		for( std::size_t at = other.find( "chr1" ); at != std::string::npos; at = other.find( "chr1", at ) ) {
			other.replace( at, 4, "chr2" ) ;
		}
		std::string const run = command + " && " + other + " && '" TALIVEN_EXECUTABLE "' -data " + data + " s.sample -summary_stats_only -o out.csv" ;
		int const status = std::system( ( "cd '" + dir.path( "" ) + "' && " + run + " > run.out 2>&1" ).c_str() ) ;
		ASSERT_EQ( status, 0 ) << run << "\n" << read_file( dir.path( "run.out" ) ) ;
		CsvTable const results = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
		ASSERT_EQ( results.rows.size(), c.rows ) ;
		EXPECT_EQ( results.rows.front().at( "chromosome" ), "1" ) ;
		EXPECT_EQ( results.rows.back().at( "chromosome" ), "2" ) ;
		// The old path still reads the old files alone.
		Result const again = run_taliven( dir, { "-data", "chr#.vcf", "s.sample", "-summary_stats_only", "-o", "again.csv" } ) ;
		EXPECT_TRUE( refused_with( again, c.refusal ) ) ;
	}
}

namespace {
	std::string const gt_line = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n" ;
	std::string const gp_line = "##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n" ;
	std::string const ds_line = "##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">\n" ;

	std::string vcf( std::string const& declared, std::string const& format, std::string const& first, std::string const& second ) {
		return "##fileformat=VCFv4.2\n" + declared + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\n"
			"1\t1000\trs1\tA\tG\t.\t.\t.\t" + format + "\t" + first + "\t" + second + "\n"
			"1\t2000\trs2\tA\tG\t.\t.\t.\t" + format + "\t" + first + "\t" + second + "\n" ;
	}
}

// A -genotype_field that the header does not declare: after the line the
// run has always printed, the field, what the header declares, the variant,
// and which field to give: only a field the file has (GP is read with or
// without GT), or for a file of dosages alone the command that converts it.
// A field the header declares but the record lacks is not advised.
TEST( ReaderAdvice, GenotypeFieldsTheFileDoesNotHave ) {
	std::string const first_line = "!! Error reading genotype calls for SNP 1 (rs1 at 1:1000, alleles A/G) in cohort 1.\n" ;
	std::string const dosages = "plink2 writes its dosages in a BGEN file, which can be analysed, as genotype probabilities (each dosage as"
		" the probabilities of the two genotypes nearest it, the sample taken to be diploid; plink2 refuses a dosage on X, Y or MT, whose"
		" ploidy it does not tell: such records need their GT or GP): run plink2 --vcf 'v.vcf' dosage=DS --allow-extra-chr --export"
		" bgen-1.2 ref-first --out 'v' and give -data 'v.bgen' in place of 'v.vcf'." ;
	struct Case {
		char const* name ;
		std::string file ;
		std::vector< std::string > options ;
		std::string refusal ;
	} const cases[] = {
		{ "GP asked of a file of calls", vcf( gt_line, "GT", "0/1", "1/1" ), { "-genotype_field", "GP" },
			first_line + "!! The field GP is not declared in the header of \"v.vcf\" (it has no ##FORMAT line with ID=GP); the header"
			" declares GT.\n!! Leave -genotype_field out to read its genotype calls (GT).\n" },
		{ "GT by default of a file of probabilities", vcf( gp_line + ds_line, "GP:DS", "0,1,0:1", "0,0,1:2" ), {},
			first_line + "!! The field GT (read when -genotype_field is not given) is not declared in the header of \"v.vcf\" (it has"
			" no ##FORMAT line with ID=GT); the header declares GP, DS.\n"
			"!! Give -genotype_field GP to read its genotype probabilities.\n" },
		{ "GL asked of a file of calls and probabilities", vcf( gt_line + gp_line, "GT:GP", "0/1:0,1,0", "1/1:0,0,1" ), { "-genotype_field", "GL" },
			first_line + "!! The field GL is not declared in the header of \"v.vcf\" (it has no ##FORMAT line with ID=GL); the header"
			" declares GT, GP.\n"
			"!! Give -genotype_field GP to read its genotype probabilities, or leave the option out to read its calls (GT).\n" },
		{ "GP asked of a file of dosages", vcf( ds_line, "DS", "1", "2" ), { "-genotype_field", "GP" },
			first_line + "!! The field GP is not declared in the header of \"v.vcf\" (it has no ##FORMAT line with ID=GP); the header"
			" declares DS.\n!! The header declares neither GT nor GP: " + dosages + "\n" },
		{ "GT by default of a file of dosages", vcf( ds_line, "DS", "1", "2" ), {},
			first_line + "!! The field GT (read when -genotype_field is not given) is not declared in the header of \"v.vcf\" (it has"
			" no ##FORMAT line with ID=GT); the header declares DS.\n!! The header declares neither GT nor GP: "
			+ dosages + "\n" },
		// Declared, but not in the records: advising GT would read every sample as missing.
		{ "DS asked, GT declared but not in the records", vcf( gt_line + ds_line, "DS", "1", "2" ), { "-genotype_field", "DS" },
			"!! Error detected in source \"v.vcf\": field DS holds dosages (expected allele counts), from which the genotype"
			" probabilities cannot be recovered: the record 1:1000 (ID \"rs1\") has neither GT nor GP: " + dosages + "\n" },
		{ "DS asked, GP without GT in the records", vcf( gt_line + gp_line + ds_line, "GP:DS", "0,1,0:1", "0,0,1:2" ), { "-genotype_field", "DS" },
			"!! Error detected in source \"v.vcf\": field DS holds dosages (expected allele counts), from which the genotype"
			" probabilities cannot be recovered: use -genotype_field GP.\n" },
		{ "DS asked, GT and GP in the records", vcf( gt_line + gp_line + ds_line, "GT:GP:DS", "0/1:0,1,0:1", "1/1:0,0,1:2" ), { "-genotype_field", "DS" },
			"!! Error detected in source \"v.vcf\": field DS holds dosages (expected allele counts), from which the genotype"
			" probabilities cannot be recovered: use -genotype_field GP or GT.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "v.vcf", c.file ) ;
		dir.write( "s.sample", sample_file( 2 ) ) ;
		std::vector< std::string > arguments = { "-data", "v.vcf", "s.sample", "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		EXPECT_TRUE( refused_with( run_taliven( dir, arguments ), c.refusal ) ) ;
	}
	// The field advised is one the records hold: it runs, with no sample
	// missing, with GT beside it or without.
	for( std::string const& format: { std::string( "GT:GP:DS" ), std::string( "GP:DS" ) } ) {
		SCOPED_TRACE( format ) ;
		TempDir dir ;
		std::string const values = ( format == "GP:DS" ) ? "" : "0/1:" ;
		dir.write( "v.vcf", vcf( gt_line + gp_line + ds_line, format, values + "0,1,0:1", ( format == "GP:DS" ? "" : "1/1:" ) + std::string( "0,0,1:2" ) ) ) ;
		dir.write( "s.sample", sample_file( 2 ) ) ;
		Result const advised = run_taliven( dir, { "-data", "v.vcf", "s.sample", "-summary_stats_only", "-o", "out.csv", "-genotype_field", "GP" } ) ;
		ASSERT_EQ( advised.status, 0 ) << advised.out ;
		for( CsvTable::Row const& row: read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows ) {
			EXPECT_EQ( row.at( "all_NULL" ), "0" ) ;
		}
	}
}

namespace {
	std::string const fields_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/vcf_fields/" ;

	// The rows of a results table but for the values of timing columns.
	std::vector< CsvTable::Row > rows_without_times( std::string const& path ) {
		std::vector< CsvTable::Row > rows = read_csv_table( read_file( path ) ).rows ;
		for( CsvTable::Row& row: rows ) {
			for( auto& entry: row ) {
				if( entry.first.find( "_time" ) != std::string::npos ) {
					entry.second = "<time>" ;
				}
			}
		}
		return rows ;
	}
}

// An imputation server's VCF stripped to one field by bcftools annotate -x
// (tests/e2e/data/vcf_fields): GP alone is read, each sample's ploidy from
// its number of values, exactly as GT beside it gives it (the males' X
// haploid); the default run advises that field, and no other. DS alone is
// refused with the plink2 command that writes it as a BGEN file, and the
// file that command made runs.
TEST( ReaderAdvice, ServerFilesStrippedToOneField ) {
	TempDir dir ;
	for( char const* file: { "server.vcf", "gp.vcf", "ds.vcf", "ds.bgen", "samples.sample" } ) {
		std::filesystem::copy_file( fields_data + file, dir.path( file ) ) ;
	}
	std::vector< std::string > const test = {
		"-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-lower_sample_limit", "5", "-sex_column", "sex", "-o", "out.csv"
	} ;
	auto const run = [&dir, &test]( std::string const& file, std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = { "-data", file, "samples.sample" } ;
		arguments.insert( arguments.end(), test.begin(), test.end() ) ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		std::filesystem::remove( dir.path( "out.csv" ) ) ;
		return run_taliven( dir, arguments ) ;
	} ;

	Result const gp_by_default = run( "gp.vcf", {} ) ;
	EXPECT_TRUE( refused_with( gp_by_default, "SNP 1 (rs1 at 1:1000, alleles A/G) in cohort 1.\n" ) ) ;
	EXPECT_TRUE( refused_with( gp_by_default, "the header declares GP.\n!! Give -genotype_field GP to read its genotype probabilities.\n" ) ) ;
	EXPECT_EQ( gp_by_default.out.find( "genotype_field GT" ), std::string::npos ) << gp_by_default.out ;
	EXPECT_EQ( gp_by_default.out.find( "its genotype calls (GT) are analysed" ), std::string::npos ) << gp_by_default.out ;

	Result const server = run( "server.vcf", { "-genotype_field", "GP" } ) ;
	ASSERT_EQ( server.status, 0 ) << server.out << server.err ;
	std::vector< CsvTable::Row > const expected = rows_without_times( dir.path( "out.csv" ) ) ;
	ASSERT_EQ( expected.size(), 6u ) ;
	Result const gp = run( "gp.vcf", { "-genotype_field", "GP" } ) ;
	ASSERT_EQ( gp.status, 0 ) << gp.out << gp.err ;
	EXPECT_EQ( rows_without_times( dir.path( "out.csv" ) ), expected ) ;
	// What the comparison rests on: the males' X genotypes are haploid.
	CsvTable::Row const& x = expected[4] ;
	EXPECT_EQ( x.at( "rsid" ), "rsX1" ) ;
	EXPECT_NE( x.at( "all_A" ), "0" ) ;

	Result const ds_by_default = run( "ds.vcf", {} ) ;
	std::string const command = "plink2 --vcf 'ds.vcf' dosage=DS --allow-extra-chr --export bgen-1.2 ref-first --out 'ds'" ;
	EXPECT_TRUE( refused_with( ds_by_default, "the header declares DS.\n!! The header declares neither GT nor GP:" ) ) ;
	EXPECT_NE( ds_by_default.out.find( ": run " + command + " and give -data 'ds.bgen' in place of 'ds.vcf'.\n" ), std::string::npos ) << ds_by_default.out ;
	EXPECT_EQ( ds_by_default.out.find( "genotype_field GT" ), std::string::npos ) << ds_by_default.out ;
	Result const ds_asked = run( "ds.vcf", { "-genotype_field", "DS" } ) ;
	EXPECT_TRUE( refused_with( ds_asked, ": run " + command + " and give -data 'ds.bgen' in place of 'ds.vcf'.\n" ) ) ;
	// ds.bgen is what the command made (tests/e2e/data/vcf_fields/make_files.sh).
	Result const converted = run( "ds.bgen", {} ) ;
	ASSERT_EQ( converted.status, 0 ) << converted.out << converted.err ;
	EXPECT_EQ( read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows.size(), 4u ) ;
	// Of a "#" set, the command for the file read and the set's -data.
	std::filesystem::rename( dir.path( "ds.vcf" ), dir.path( "ds_1.vcf" ) ) ;
	Result const set = run( "ds_#.vcf", {} ) ;
	EXPECT_TRUE( refused_with( set, ": run plink2 --vcf './ds_1.vcf' dosage=DS --allow-extra-chr --export bgen-1.2 ref-first --out './ds_1'"
		" (and the same for each file of 'ds_#.vcf') and give -data 'ds_#.bgen' in place of 'ds_#.vcf'.\n" ) ) ;
	std::filesystem::rename( dir.path( "ds.bgen" ), dir.path( "ds_1.bgen" ) ) ;
	Result const converted_set = run( "ds_#.bgen", {} ) ;
	ASSERT_EQ( converted_set.status, 0 ) << converted_set.out << converted_set.err ;
	EXPECT_EQ( read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows.size(), 4u ) ;
}

// A .fam given as the sample file, known by its name or by the shape of its
// first line, is refused as one (the reader's own refusal first), saying
// what a sample file is and how to make one; the command given makes a
// sample file that runs with the fileset.
TEST( ReaderAdvice, FamGivenAsTheSampleFile ) {
	std::string const fam = "fam1 s1 0 0 1 2\nfam2 s2 0 0 2 1\nfam3 s3 0 0 0 -9\nfam4 s4 0 0 1 2\n" ;
	struct Case {
		char const* name ;
		std::string sample_file ;
		std::string content ;
		std::string refusal ;
	} const cases[] = {
		{ "the .fam, by its first line", "g.fam", fam, "is malformed on line 1: Column \"0\" appears more than once; \"g.fam\" looks like" },
		{ "a copy of the .fam, by its first line", "fam.txt", fam, "is malformed on line 1: Column \"0\" appears more than once; \"fam.txt\" looks like" },
		// Parents named: no repeated column, refused for the type line.
		{ "with parents, by its first line", "parents.txt", "fam1 s1 p1 m1 1 2\nfam2 s2 0 0 2 1\n",
			"is malformed on line 2, column 1: the type code \"fam2\" of column \"fam1\" is not one of the codes accepted: 0 (identifiers),"
			" D (discrete covariate), C (continuous covariate), B (binary phenotype) and P (continuous phenotype), in upper case; \"parents.txt\" looks like" },
		// Six other columns: by the name alone.
		{ "named .fam, one line", "one.fam", "fam1 s1 p1 m1 M x\n", "is malformed on line 2: \"one.fam\" looks like" },
	} ;
	std::string const what = " a PLINK .fam file (family, individual, father, mother, sex and phenotype on each line), which is not a"
		" sample file: a sample file has a header line of column names (ID_1 ID_2 missing, then one per covariate or phenotype), a"
		" type line (0 0 0, then D, C, B or P for each further column) and one line per sample; make one from the .fam as the README"
		" shows under \"A sample file from a PLINK .fam\", e.g. run awk '" ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.vcf", vcf( gt_line, "GT", "0/1", "1/1" ) ) ;
		dir.write( c.sample_file, c.content ) ;
		Result const result = run_taliven( dir, { "-data", "g.vcf", c.sample_file, "-summary_stats_only", "-o", "out.csv" } ) ;
		EXPECT_TRUE( refused_with( result, "!! Error: (ruzerev::MalformedInputError): Source \"" + c.sample_file + "\" " + c.refusal + what ) ) ;
		EXPECT_NE( result.out.find( "' '" + c.sample_file + "' '" + c.sample_file + "' > new.sample and give \"new.sample\" as the sample file.\n" ), std::string::npos ) << result.out ;
	}

	// The command, run as the message gives it, makes a sample file the
	// fileset runs with: sex a discrete covariate, 2 a case and 1 a control;
	// the IID identifies a sample where it is unique, and FID_IID where IIDs
	// repeat across families, as in a pedigree; a .fam with Windows line
	// ends, whose name holds a blank and a quote, gives the same file.
	std::string const unique_sample = "ID_1 ID_2 missing sex phenotype\n0 0 0 D B\ns1 s1 0 1 1\ns2 s2 0 2 0\ns3 s3 0 NA NA\ns4 s4 0 1 1\n" ;
	std::string const pedigree = "fa 1 0 0 1 2\nfa 2 0 0 2 1\nfa 3 0 0 1 -9\nfb 1 0 0 2 1\n" ;
	std::string const pedigree_sample = "ID_1 ID_2 missing sex phenotype\n0 0 0 D B\nfa_1 1 0 1 1\nfa_2 2 0 2 0\nfa_3 3 0 1 NA\nfb_1 1 0 2 0\n" ;
	auto const with_windows_line_ends = []( std::string text ) {
		for( std::size_t at = text.find( '\n' ); at != std::string::npos; at = text.find( '\n', at + 2 ) ) {
			text.insert( at, "\r" ) ;
		}
		return text ;
	} ;
	struct Fileset {
		char const* name ;
		std::string fam_name ;
		std::string fam ;
		std::string sample ;
	} const filesets[] = {
		{ "IIDs unique", "g.fam", fam, unique_sample },
		{ "a pedigree", "g.fam", pedigree, pedigree_sample },
		{ "IIDs unique, CR LF", "it's a.fam", with_windows_line_ends( fam ), unique_sample },
		{ "a pedigree, CR LF", "it's a.fam", with_windows_line_ends( pedigree ), pedigree_sample },
	} ;
	for( Fileset const& fileset: filesets ) {
		SCOPED_TRACE( fileset.name ) ;
		TempDir dir ;
		dir.write( "g.fam", fileset.fam ) ;
		dir.write( fileset.fam_name, fileset.fam ) ;
		dir.write( "g.bim", "1\trs1\t0\t100\tA\tG\n1\trs2\t0\t200\tC\tT\n" ) ;
		// SNP-major: the four samples' calls of each variant in one byte.
		dir.write( "g.bed", std::string( "\x6c\x1b\x01\x1b\xe4", 5 ) ) ;
		Result const refused = run_taliven( dir, { "-data", "g.bed", fileset.fam_name, "-summary_stats_only", "-o", "out.csv" } ) ;
		std::size_t const begin = refused.out.find( "e.g. run awk '" ) ;
		std::size_t const end = refused.out.find( " and give \"new.sample\" as the sample file.\n" ) ;
		ASSERT_NE( begin, std::string::npos ) << refused.out ;
		ASSERT_NE( end, std::string::npos ) << refused.out ;
		std::string const command = "cd '" + dir.path( "" ) + "' && " + refused.out.substr( begin + 9, end - begin - 9 ) ;
		ASSERT_EQ( std::system( command.c_str() ), 0 ) << command ;
		EXPECT_EQ( read_file( dir.path( "new.sample" ) ), fileset.sample ) ;
		Result const result = run_taliven( dir, {
			"-data", "g.bed", "new.sample", "-pheno", "phenotype", "-cov_names", "sex", "-frequentist", "1", "-method", "expected", "-o", "out.csv"
		} ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
	}
}

namespace {
	// The README's command that recodes plink's binary phenotype, from the
	// paragraph on binary phenotypes: "awk '...'" for a sixth column.
	std::string readme_recoding_command() {
		std::string const readme = read_file( TALIVEN_SOURCE_DIR "/README.md" ) ;
		std::size_t const paragraph = readme.find( "A binary phenotype (a `B` column)" ) ;
		std::size_t const end = readme.find( "\n\n", paragraph ) ;
		if( paragraph == std::string::npos || end == std::string::npos ) {
			return "" ;
		}
		// The paragraph's lines joined, as a reader copies the command.
		std::string text ;
		std::istringstream lines( readme.substr( paragraph, end - paragraph ) ) ;
		for( std::string line; std::getline( lines, line ); ) {
			text += ( text.empty() ? "" : " " ) + line ;
		}
		std::size_t const begin = text.find( "`awk '" ) ;
		std::size_t const close = text.find( "'`", begin ) ;
		return ( begin == std::string::npos || close == std::string::npos ) ? "" : text.substr( begin + 1, close - begin ) ;
	}
}

// A binary phenotype coded as plink codes it (1 control, 2 case, 0 or -9
// missing) is refused for its 2 or its -9, naming the command that recodes
// the column and the -missing_code that the recoded file needs. The README's
// command is the one the refusal gives, and run as the README writes it, then
// with the codes the refusal gives, it keeps each missing value missing:
// cases, controls and missing values are counted as plink counts them.
TEST( ReaderAdvice, PlinkCodedBinaryPhenotypeIsRecodedAsTheReadmeAndTheRefusalSay ) {
	std::string const recipe = readme_recoding_command() ;
	ASSERT_NE( recipe.find( "$6" ), std::string::npos ) << recipe ;
	// Two variants, every sample's genotype called.
	std::string const statuses[] = { "1", "2", "NA", "-9", "2", "0", "1", "2" } ;
	std::string gen ;
	for( std::size_t v = 1; v <= 2; ++v ) {
		gen += "1 SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 * v ) + " A G" ;
		for( std::size_t i = 0; i < 8; ++i ) {
			gen += ( ( i + v ) % 3 == 0 ) ? " 1 0 0" : ( ( i + v ) % 3 == 1 ) ? " 0 1 0" : " 0 0 1" ;
		}
		gen += "\n" ;
	}
	std::string samples = "ID_1 ID_2 missing sex age status\n0 0 0 D C B\n" ;
	for( std::size_t i = 0; i < 8; ++i ) {
		samples += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i % 2 ? "M" : "F" ) + " " + std::to_string( 30 + i ) + " " + statuses[i] + "\n" ;
	}
	for( std::string const& first: { std::string( "2" ), std::string( "-9" ) } ) {
		SCOPED_TRACE( "first refused: " + first ) ;
		TempDir dir ;
		dir.write( "g.gen", gen ) ;
		// The first value refused is the first of 2 and -9 in the file.
		std::string text = samples ;
		if( first == "-9" ) {
			text.replace( text.find( " 0 F 30 1\n" ), 10, " 0 F 30 -9\n" ) ;
		}
		dir.write( "s.sample", text ) ;
		std::vector< std::string > const run = {
			"-data", "g.gen", "s.sample", "-pheno", "status", "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "1", "-o", "out.csv"
		} ;
		Result const refused = run_taliven( dir, run ) ;
		EXPECT_TRUE( refused_with( refused, "column \"status\": found \"" + first + "\" where 0, 1, \"control\" or \"case\" was expected; " ) ) ;
		EXPECT_NE( refused.out.find( "run " + recipe + " 's.sample' > 's_recoded.sample' and give \"s_recoded.sample\" as the sample file" ),
			std::string::npos ) << refused.out ;
		EXPECT_NE( refused.out.find( "-missing_code NA,-9 (the codes given replace the default NA)" ), std::string::npos ) << refused.out ;

		ASSERT_EQ( std::system( ( "cd '" + dir.path( "" ) + "' && " + recipe + " s.sample > recoded.sample" ).c_str() ), 0 ) << recipe ;
		std::vector< std::string > recoded_run = run ;
		recoded_run[2] = "recoded.sample" ;
		recoded_run.insert( recoded_run.end(), { "-missing_code", "NA,-9" } ) ;
		Result const result = run_taliven( dir, recoded_run ) ;
		ASSERT_EQ( result.status, 0 ) << result.out ;
		// 2 is a case and 1 a control; NA, -9 and 0 are missing.
		std::size_t const cases = 3 ;
		std::size_t const controls = ( first == "-9" ) ? 1 : 2 ;
		for( CsvTable::Row const& row: read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows ) {
			EXPECT_EQ( std::stod( row.at( "cases_total" ) ), double( cases ) ) ;
			EXPECT_EQ( std::stod( row.at( "controls_total" ) ), double( controls ) ) ;
			EXPECT_EQ( std::stod( row.at( "all_total" ) ), double( cases + controls ) ) ;
		}
	}
	// A sample file with Windows line ends, the phenotype its last column
	// and a blank and a quote in its name: the refusal's command, run as
	// printed, recodes it, and the file it names runs.
	TempDir dir ;
	dir.write( "g.gen", gen ) ;
	std::string windows = samples ;
	for( std::size_t at = windows.find( '\n' ); at != std::string::npos; at = windows.find( '\n', at + 2 ) ) {
		windows.insert( at, "\r" ) ;
	}
	dir.write( "it's s.sample", windows ) ;
	std::vector< std::string > run = {
		"-data", "g.gen", "it's s.sample", "-pheno", "status", "-frequentist", "1", "-method", "expected", "-lower_sample_limit", "1",
		"-missing_code", "NA,-9", "-o", "out.csv"
	} ;
	Result const refused = run_taliven( dir, run ) ;
	std::size_t const begin = refused.out.find( ": run " ) ;
	std::size_t const end = refused.out.find( " and give \"", begin ) ;
	ASSERT_NE( end, std::string::npos ) << refused.out ;
	std::string const command = refused.out.substr( begin + 6, end - begin - 6 ) ;
	EXPECT_NE( command.find( "> 'it'\\''s s_recoded.sample'" ), std::string::npos ) << command ;
	ASSERT_EQ( std::system( ( "cd '" + dir.path( "" ) + "' && " + command ).c_str() ), 0 ) << command ;
	run[2] = "it's s_recoded.sample" ;
	Result const result = run_taliven( dir, run ) ;
	ASSERT_EQ( result.status, 0 ) << result.out ;
	for( CsvTable::Row const& row: read_csv_table( read_file( dir.path( "out.csv" ) ) ).rows ) {
		EXPECT_EQ( std::stod( row.at( "cases_total" ) ), 3.0 ) ;
		EXPECT_EQ( std::stod( row.at( "controls_total" ) ), 2.0 ) ;
	}
}

// Sample files as bcftools writes them beside the genotypes it converts: with
// the sex (its --sex option) in a fourth column typed 0, and, beside
// haplotype and legend files, four columns "sample population group sex"
// and no type line. Each is refused with the command that makes a sample file
// of it; the command, run as printed, on the file with Windows line ends too
// and named with a blank and a quote, gives a file that runs, its sex column
// a discrete covariate.
TEST( ReaderAdvice, BcftoolsSampleFilesAreRefusedWithTheCommandThatMendsThem ) {
	struct Case {
		char const* name ;
		std::string content ;
		std::string refusal ;
	} const cases[] = {
		{ "sex typed 0", "ID_1 ID_2 missing sex\n0 0 0 0\ns1 s1 0 1\ns2 s2 0 2\ns3 s3 0 1\n",
			"Only the first (ID_1), second (ID_2), and third (missing) columns can have type \"0\"; column \"sex\" has type 0 (as bcftools"
			" types the sex column it writes). Where it holds a covariate such as the sex, type it D, a discrete covariate: run " },
		{ "no type line", "sample population group sex\ns1 s1 s1 1\ns2 s2 s2 2\ns3 s3 s3 1\n",
			"; the file has no type line: its columns \"sample population group sex\" are those of the sample file of haplotype and legend"
			" files, which is not a sample file of this program; make one of it, with the sample as ID_1 and ID_2 and the sex (1 male,"
			" 2 female) a discrete covariate: run " },
	} ;
	std::string gen ;
	for( std::size_t v = 1; v <= 2; ++v ) {
		gen += "1 SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 * v ) + " A G 1 0 0 0 1 0 0 0 1\n" ;
	}
	for( Case const& c: cases ) {
		for( bool const windows: { false, true } ) {
			SCOPED_TRACE( std::string( c.name ) + ( windows ? ", CR LF" : "" ) ) ;
			TempDir dir ;
			dir.write( "g.gen", gen ) ;
			std::string content = c.content ;
			for( std::size_t at = content.find( '\n' ); windows && at != std::string::npos; at = content.find( '\n', at + 2 ) ) {
				content.insert( at, "\r" ) ;
			}
			std::string const name = windows ? "it's a.samples" : "g.samples" ;
			dir.write( name, content ) ;
			Result const refused = run_taliven( dir, { "-data", "g.gen", name, "-summary_stats_only", "-o", "out.csv" } ) ;
			EXPECT_TRUE( refused_with( refused, c.refusal ) ) ;
			std::string const command = between( refused.out, c.refusal, " and give \"" ) ;
			std::string const mended = between( refused.out, command + " and give \"", "\" as the sample file" ) ;
			EXPECT_EQ( mended, windows ? "it's a_typed.sample" : "g_typed.sample" ) ;
			ASSERT_EQ( std::system( ( "cd '" + dir.path( "" ) + "' && " + command ).c_str() ), 0 ) << command ;
			EXPECT_EQ( read_file( dir.path( mended ) ), "ID_1 ID_2 missing sex\n0 0 0 D\ns1 s1 0 1\ns2 s2 0 2\ns3 s3 0 1\n" ) ;
			Result const result = run_taliven( dir, { "-data", "g.gen", mended, "-summary_stats_only", "-o", "out.csv" } ) ;
			EXPECT_EQ( result.status, 0 ) << result.out ;
		}
	}
}

// -filetype applies to every cohort: a haplotype file, which only -filetype
// names, beside a VCF cannot be given in one run, and the refusal says so
// and how to proceed, whether -filetype was left out (the haplotype file read
// as GEN) or given (the VCF read as haplotypes). With one cohort, or two of
// one type, nothing is said of it.
TEST( ReaderAdvice, OneFiletypeForEveryCohortIsNamedWhereTheCohortsNeedTwo ) {
	std::string const note = "!! Note: -filetype applies to every cohort, so cohorts whose files need two file types (one named by"
		" -filetype alone, such as a haplotype file, and cohort 2's \"v.vcf\", whose name tells its format) cannot be given in one run:"
		" write one cohort's files in the other's format, or analyse the cohorts in separate runs.\n" ;
	struct Case {
		char const* name ;
		std::vector< std::string > data ;
		std::vector< std::string > options ;
		bool noted ;
	} const cases[] = {
		{ "without -filetype", { "h.haps", "s.sample", "v.vcf", "s.sample" }, {}, true },
		{ "with -filetype", { "h.haps", "s.sample", "v.vcf", "s.sample" }, { "-filetype", "shapeit_haplotypes" }, true },
		{ "one cohort", { "h.haps", "s.sample" }, {}, false },
		{ "two haplotype cohorts", { "h.haps", "s.sample", "h.haps", "s.sample" }, {}, false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "h.haps", "rs1 rs1 1000 A G 0 1 1 0 0 0\nrs2 rs2 2000 A G 1 1 0 0 1 0\n" ) ;
		dir.write( "s.sample", sample_file( 3 ) ) ;
		dir.write( "v.vcf", "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n1\t1000\trs1\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\t0/0\n" ) ;
		std::vector< std::string > arguments = { "-data" } ;
		arguments.insert( arguments.end(), c.data.begin(), c.data.end() ) ;
		arguments.insert( arguments.end(), { "-summary_stats_only", "-o", "out.csv", "-assume_chromosome", "1" } ) ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, 255 ) << result.out ;
		EXPECT_EQ( result.out.find( note ) != std::string::npos, c.noted ) << result.out ;
		EXPECT_EQ( result.out.find( "-filetype applies to every cohort" ) != std::string::npos, c.noted ) << result.out ;
	}
}
