// How a genotype file's format is found: from the end of its name in any
// letter case (a PLINK fileset's .bim and .fam whatever their case), or from
// -filetype; what a refusal says of a file read as GEN that is not one; the
// separators of a dosage file; and the notes and refusals about what a run
// read (-snpid, -baseline_phenotype, a VCF's probabilities, the command that
// aligns the one cohort whose alleles are the other way round).

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::vector< std::string > const sample_names = { "s1", "s2", "s3", "s4" } ;

	std::vector< VariantId > const variants = {
		{ "snp1", "rs1", "1", 1000, { "A", "G" } },
		{ "snp2", "rs2", "1", 2000, { "C", "T" } },
		{ "snp3", "rs3", "1", 3000, { "A", "C" } },
	} ;

	// Per variant, each sample's count of the second allele (-1 missing).
	std::vector< std::vector< int > > const calls = { { 0, 1, 2, 1 }, { 2, -1, 1, 0 }, { 1, 1, 0, 2 } } ;

	std::string gen_content() {
		std::string result ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			result += gen_line( variants[v], call_probabilities( calls[v] ), true ) ;
		}
		return result ;
	}

	std::string genotype_text( int call ) {
		return call < 0 ? "./." : call == 0 ? "0/0" : call == 1 ? "0/1" : "1/1" ;
	}

	// A VCF of the variants; `fields` is its FORMAT ("GT" or "GT:DS:GP", the
	// further fields written from the calls).
	std::string vcf_content( std::vector< VariantId > const& ids = variants, std::vector< std::vector< int > > const& values = calls, std::string const& fields = "GT" ) {
		std::string result = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n" ;
		if( fields != "GT" ) {
			result += "##FORMAT=<ID=DS,Number=A,Type=Float,Description=\"Dosage\">\n"
				"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n" ;
		}
		result += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		for( std::string const& name: sample_names ) {
			result += "\t" + name ;
		}
		result += "\n" ;
		for( std::size_t v = 0; v < ids.size(); ++v ) {
			VariantId const& id = ids[v] ;
			result += id.chromosome + "\t" + std::to_string( id.position ) + "\t" + id.rsid + "\t" + id.alleles[0] + "\t" + id.alleles[1]
				+ "\t.\tPASS\t.\t" + fields ;
			for( int const call: values[v] ) {
				result += "\t" + genotype_text( call ) ;
				if( fields != "GT" ) {
					result += call < 0 ? ":.:." : ":" + std::to_string( call ) + ( call == 0 ? ":1,0,0" : call == 1 ? ":0,1,0" : ":0,0,1" ) ;
				}
			}
			result += "\n" ;
		}
		return result ;
	}

	std::string bgen_content() {
		BgenFile file ;
		file.number_of_samples = uint32_t( sample_names.size() ) ;
		file.sample_ids = sample_names ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< std::array< uint32_t, 2 > > values ;
			std::vector< bool > missing ;
			for( int const call: calls[v] ) {
				values.push_back( call == 0 ? std::array< uint32_t, 2 >{ 255, 0 } : call == 1 ? std::array< uint32_t, 2 >{ 0, 255 } : std::array< uint32_t, 2 >{ 0, 0 } ) ;
				missing.push_back( call < 0 ) ;
			}
			file.add_variant( variants[v], bgen_v12_diploid_payload( values, missing ) ) ;
		}
		return file.contents() ;
	}

	// The results rows without the two identifier columns, which the
	// formats fill differently.
	std::vector< std::string > rows_without_identifiers( std::string const& path ) {
		ResultsTable const table = read_results_table( path ) ;
		EXPECT_TRUE( table.complete ) << path ;
		std::vector< std::string > result = { table.header } ;
		for( std::vector< std::string > row: table.rows ) {
			row.erase( row.begin(), row.begin() + 2 ) ;
			result.push_back( join( row ) ) ;
		}
		return result ;
	}

	std::vector< std::string > const summary = { "-summary_stats_only", "-o", "out.csv" } ;

	Result run_on( TempDir const& dir, std::vector< std::string > data, std::vector< std::string > const& options ) {
		data.insert( data.begin(), "-data" ) ;
		data.insert( data.end(), options.begin(), options.end() ) ;
		return run_taliven( dir, data ) ;
	}

	bool have_plink2() {
		return std::system( "command -v plink2 > /dev/null 2>&1" ) == 0 ;
	}
}

// Every ending the formats are known by is recognised in any letter case,
// in a "#" path too, and a fileset's .bim and .fam are found whatever their
// case: each file gives the results of the same calls in a lower-case GEN
// file.
TEST( FileTypes, NameEndingsInAnyLetterCase ) {
	TempDir reference ;
	reference.write( "d.gen", gen_content() ) ;
	reference.write( "s.sample", e2e::four_samples ) ;
	ASSERT_EQ( run_on( reference, { "d.gen", "s.sample" }, summary ).status, 0 ) ;
	std::vector< std::string > const expected = rows_without_identifiers( reference.path( "out.csv" ) ) ;
	ASSERT_EQ( expected.size(), 4u ) ;

	PlinkFileset const fileset = plink_fileset( variants, calls ) ;
	struct File {
		std::string name ;
		std::string content ;
		bool gzip ;
	} ;
	struct Case {
		std::string data ;
		std::vector< File > files ;
		std::vector< std::string > options ;
	} const cases[] = {
		{ "A.VCF", { { "A.VCF", vcf_content(), false } }, {} },
		{ "A.Vcf.GZ", { { "A.Vcf.GZ", vcf_content(), true } }, {} },
		{ "a.vcf.BGZ", { { "a.vcf.BGZ", vcf_content(), true } }, {} },
		{ "x.BGEN", { { "x.BGEN", bgen_content(), false } }, {} },
		{ "n.DOSAGE", { { "n.DOSAGE", dosage_file( sample_names, variants, calls ), false } }, {} },
		{ "n.Dosage.gz", { { "n.Dosage.gz", dosage_file( sample_names, variants, calls ), true } }, {} },
		{ "g.GEN", { { "g.GEN", gen_content(), false } }, {} },
		{ "g.Gen.Gz", { { "g.Gen.Gz", gen_content(), true } }, {} },
		{ "l.BED", { { "l.BED", fileset.bed, false }, { "l.BIM", fileset.bim, false }, { "l.FAM", fileset.fam, false } }, {} },
		{ "l.BED", { { "l.BED", fileset.bed, false }, { "l.bim", fileset.bim, false }, { "l.fam", fileset.fam, false } }, {} },
		{ "l.Bed", { { "l.Bed", fileset.bed, false }, { "l.bim", fileset.bim, false }, { "l.Fam", fileset.fam, false } }, {} },
		{ "l.BED", { { "l.BED", fileset.bed, false }, { "l.BIM", fileset.bim, false }, { "l.fam", fileset.fam, false } }, { "-filetype", "bed" } },
		{ "p_#.VCF", { { "p_1.VCF", vcf_content(), false } }, {} },
		{ "q_#.BED", { { "q_1.BED", fileset.bed, false }, { "q_1.bim", fileset.bim, false }, { "q_1.FAM", fileset.fam, false } }, {} },
	} ;
	for( Case const& c: cases ) {
		std::string names ;
		for( File const& file: c.files ) {
			names += " " + file.name ;
		}
		SCOPED_TRACE( c.data + " of" + names ) ;
		TempDir dir ;
		for( File const& file: c.files ) {
			dir.write( file.name, file.content, file.gzip ) ;
		}
		dir.write( "s.sample", e2e::four_samples ) ;
		std::vector< std::string > options = summary ;
		options.insert( options.end(), c.options.begin(), c.options.end() ) ;
		Result const run = run_on( dir, { c.data, "s.sample" }, options ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( rows_without_identifiers( dir.path( "out.csv" ) ), expected ) ;
	}
}

// A file whose name tells no format is read as GEN; refused, the refusal
// says so and, where its first bytes are those of another format,
// names that format and what to give. Given as advised, the file runs.
TEST( FileTypes, AFileReadAsGenIsNamedByItsContent ) {
	std::string const read_as_gen = "; \"data.txt\" was read as GEN, the format of a file whose name ends in none of .bgen, .bed, .gen,"
		" .vcf and .dosage when -filetype is not given: give -filetype with the file's format (shapeit_haplotypes,"
		" impute_haplotypes, impute_allele_probs or hapmap_haplotypes for haplotypes; hlaimp or long)" ;
	PlinkFileset const fileset = plink_fileset( variants, calls ) ;
	struct Case {
		std::string content ;
		bool gzip ;
		std::string advice ;
		std::string filetype ;
	} const cases[] = {
		{ vcf_content(), false, "; its content is that of a VCF file: give -filetype vcf, or a name ending in .vcf (.vcf.gz when compressed)", "vcf" },
		{ vcf_content(), true, "; its content is that of a VCF file: give -filetype vcf, or a name ending in .vcf (.vcf.gz when compressed)", "vcf" },
		{ bgen_content(), false, "; its content is that of a BGEN file: give -filetype bgen, or a name ending in .bgen", "bgen" },
		{ dosage_file( sample_names, variants, calls ), false, "; its content is that of a dosage file: give -filetype dosage, or a name ending in .dosage", "dosage" },
		{ fileset.bed, false, "; its content is that of a PLINK .bed file: give it a name ending in .bed, beside the fileset's .bim and .fam"
			" (-filetype bed needs that ending too)", "" },
		// Nothing known: the words that it was read as GEN alone.
		{ "rs1 rs1 1000 A G 0 1 0 1 1 0 0 1\n", false, "", "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.advice ) ;
		TempDir dir ;
		dir.write( "data.txt", c.content, c.gzip ) ;
		dir.write( "data.bim", fileset.bim ) ;
		dir.write( "data.fam", fileset.fam ) ;
		dir.write( "s.sample", e2e::four_samples ) ;
		Result const refused = run_on( dir, { "data.txt", "s.sample" }, summary ) ;
		EXPECT_EQ( refused.status, 255 ) << refused.out ;
		// Refused by the GEN reader, or by the sample count (a file read as
		// GEN of no sample): either refusal ends so.
		std::string const ending = read_as_gen.substr( 2 ) + c.advice + ".\n" ;
		EXPECT_NE( refused.out.find( ending ), std::string::npos ) << refused.out ;
		if( !c.filetype.empty() ) {
			Result const given = run_on( dir, { "data.txt", "s.sample", "-filetype", c.filetype }, summary ) ;
			EXPECT_EQ( given.status, 0 ) << given.out << given.err ;
		}
	}
	// The whole line, for a VCF.
	TempDir dir ;
	dir.write( "data.txt", vcf_content() ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	EXPECT_TRUE( e2e::declined_with( run_on( dir, { "data.txt", "s.sample" }, summary ),
		"!! Error: (ruzerev::MalformedInputError): Source \"data.txt\" is malformed on line 1: The first line must hold 5 or 6 identifying"
		" fields followed by three probabilities per sample" + read_as_gen + "; its content is that of a VCF file: give -filetype vcf, or a"
		" name ending in .vcf (.vcf.gz when compressed).\n",
		dir.path( "out.csv" ) ) ) ;
}

// A dosage file's fields are separated by blanks or tabs, as a GEN file's:
// a file written with tabs, or with a blank at the end of every line, gives
// the results of the file written with single spaces. A header cut by
// commas is refused, naming them.
TEST( FileTypes, DosageFieldsSeparatedByBlanksOrTabs ) {
	std::string const plain = dosage_file( sample_names, variants, calls ) ;
	TempDir dir ;
	dir.write( "s.sample", e2e::four_samples ) ;
	dir.write( "plain.dosage", plain ) ;
	ASSERT_EQ( run_on( dir, { "plain.dosage", "s.sample" }, summary ).status, 0 ) ;
	std::vector< std::string > const expected = rows_without_identifiers( dir.path( "out.csv" ) ) ;
	auto const replaced = [&plain]( char from, std::string const& to ) {
		std::string result ;
		for( char const c: plain ) {
			result += ( c == from ) ? to : std::string( 1, c ) ;
		}
		return result ;
	} ;
	for( std::string const& content: { replaced( ' ', "\t" ), replaced( '\n', " \n" ), replaced( '\n', "\t\n" ) } ) {
		SCOPED_TRACE( content ) ;
		dir.write( "other.dosage", content ) ;
		Result const run = run_on( dir, { "other.dosage", "s.sample" }, summary ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( rows_without_identifiers( dir.path( "out.csv" ) ), expected ) ;
	}
	dir.write( "comma.dosage", replaced( ' ', "," ) ) ;
	EXPECT_TRUE( e2e::declined_with( run_on( dir, { "comma.dosage", "s.sample" }, summary ),
		"!! Error: (ruzerev::MalformedInputError): Source \"comma.dosage\" is malformed on line 1: Malformed header line: the first line"
		" after the comment lines (\"#\") must be the header, chromosome SNPID rsid position alleleA alleleB followed by one column per"
		" sample, its fields separated by blanks or tabs; this line separates them by \",\" (a comma), which the reader does not take.\n",
		dir.path( "out.csv" ) ) ) ;
}

// -baseline_phenotype that is no level of the phenotype is refused naming
// the option, the phenotype and its levels.
TEST( FileTypes, BaselineThatIsNoLevelNamesTheLevels ) {
	TempDir dir ;
	dir.write( "d.gen", gen_content() ) ;
	dir.write( "s.sample",
		"ID_1 ID_2 missing colour\n0 0 0 D\ns1 s1 0 red\ns2 s2 0 blue\ns3 s3 0 green\ns4 s4 0 red\n" ) ;
	Result const refused = run_on( dir, { "d.gen", "s.sample" },
		{ "-pheno", "colour", "-method", "newml", "-frequentist", "1", "-baseline_phenotype", "purple", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( refused,
		"!! Error: Baseline level is not found in the source: -baseline_phenotype \"purple\" is not a level of the phenotype \"colour\""
		" in the sample files, whose levels are \"blue\", \"green\" and \"red\" (matched exactly, letter case counting); give one of them.\n"
		"!! Quitting.\n",
		dir.path( "out.csv" ) ) ) ;
	EXPECT_EQ( refused.out.find( "::" ), std::string::npos ) << refused.out ;
}

// -snpid matches identifiers cohort by cohort: the identifiers no cohort
// holds are named, and a cohort that holds none of them (a VCF whose IDs
// are all ".") is named in the refusal, with or without -overlap.
TEST( FileTypes, SnpidIdentifiersACohortLacks ) {
	TempDir dir ;
	dir.write( "d.gen", gen_content() ) ;
	std::vector< VariantId > without_ids = variants ;
	for( VariantId& id: without_ids ) {
		id.rsid = "." ;
	}
	dir.write( "dot.vcf", vcf_content( without_ids ) ) ;
	dir.write( "s.sample", e2e::four_samples ) ;

	Result const one = run_on( dir, { "d.gen", "s.sample" }, { "-summary_stats_only", "-o", "out.csv", "-log", "run.log", "-snpid", "rs1", "nosuch" } ) ;
	ASSERT_EQ( one.status, 0 ) << one.out << one.err ;
	std::string const note = "!! Note: 1 of 2 -snpid identifiers matched no variant (-snpid compares them with each variant's SNPID and rsid): \"nosuch\".\n" ;
	// In the log, as the identifiers of lists are: the run analysed the others.
	EXPECT_NE( read_file( dir.path( "run.log" ) ).find( note ), std::string::npos ) ;
	EXPECT_EQ( one.out.find( note ), std::string::npos ) << one.out ;
	// An identifier that a variant holds is not named, though another
	// option leaves that variant out.
	dir.write( "exclude.txt", "rs1\n" ) ;
	Result const excluded = run_on( dir, { "d.gen", "s.sample" },
		{ "-summary_stats_only", "-o", "out.csv", "-log", "run.log", "-snpid", "rs1", "rs2", "-exclude_snps", "exclude.txt" } ) ;
	ASSERT_EQ( excluded.status, 0 ) << excluded.out << excluded.err ;
	EXPECT_EQ( read_file( dir.path( "run.log" ) ).find( "-snpid identifiers matched no variant" ), std::string::npos ) ;

	std::string const holdings = "!! -snpid selects variants by their identifiers in each cohort separately (a variant's SNPID or rsid"
		" must equal one of its values): cohort 1 (\"d.gen\") holds \"rs2\" and \"rs3\"; cohort 2 (\"dot.vcf\") holds none of them."
		" Give the cohorts' variants the same identifiers, or select the variants by position with -range.\n" ;
	Result const joined = run_on( dir, { "d.gen", "s.sample", "dot.vcf", "s.sample" }, { "-summary_stats_only", "-o", "out.csv", "-snpid", "rs2", "rs3" } ) ;
	EXPECT_TRUE( e2e::declined_with( joined,
		"!! Use -overlap to analyse only the variants that every cohort has.\n" + holdings + "!! Quitting.\n", dir.path( "out.csv" ) ) ) ;
	Result const overlap = run_on( dir, { "d.gen", "s.sample", "dot.vcf", "s.sample" }, { "-summary_stats_only", "-o", "out.csv", "-snpid", "rs2", "rs3", "-overlap" } ) ;
	EXPECT_TRUE( e2e::declined_with( overlap,
		"!! Please check that the cohorts' genotype files hold variants at the same positions.\n" + holdings, dir.path( "out.csv" ) ) ) ;

	// A cohort whose variant has another identifier: the rows the two
	// selections join are named with the identifiers that selected them.
	std::vector< VariantId > renamed = variants ;
	renamed[1].rsid = "x2" ;
	dir.write( "renamed.vcf", vcf_content( renamed ) ) ;
	Result const shifted = run_on( dir, { "d.gen", "s.sample", "renamed.vcf", "s.sample" }, { "-summary_stats_only", "-o", "out.csv", "-snpid", "rs2", "rs3" } ) ;
	EXPECT_TRUE( e2e::declined_with( shifted,
		"!! -snpid selects variants by their identifiers in each cohort separately (a variant's SNPID or rsid must equal one of its"
		" values): cohort 1's variant there is selected by \"rs2\", cohort 2's by \"rs3\".\n!! Quitting.\n", dir.path( "out.csv" ) ) ) ;
}

// A VCF read on its calls whose header declares genotype probabilities (as
// imputation servers write it) gets one note naming -genotype_field GP; its
// results are those of the calls alone.
TEST( FileTypes, VcfWithProbabilitiesReadOnItsCallsIsNoted ) {
	TempDir dir ;
	dir.write( "imputed.vcf", vcf_content( variants, calls, "GT:DS:GP" ) ) ;
	dir.write( "calls.vcf", vcf_content() ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	ASSERT_EQ( run_on( dir, { "calls.vcf", "s.sample" }, summary ).status, 0 ) ;
	std::vector< std::string > const expected = rows_without_identifiers( dir.path( "out.csv" ) ) ;

	Result const noted = run_on( dir, { "imputed.vcf", "s.sample" }, { "-summary_stats_only", "-o", "out.csv", "-log", "run.log" } ) ;
	ASSERT_EQ( noted.status, 0 ) << noted.out << noted.err ;
	std::string const note = "!! Note: the header of cohort 1's VCF \"imputed.vcf\" declares genotype probabilities (FORMAT GP), but its"
		" genotype calls (GT) are analysed, as they are when -genotype_field is not given: each call is taken as certain, and the"
		" uncertainty of imputation is not used. Give -genotype_field GP to analyse the probabilities.\n" ;
	EXPECT_NE( noted.out.find( note ), std::string::npos ) << noted.out ;
	EXPECT_EQ( noted.out.find( note ), noted.out.rfind( note ) ) ;
	EXPECT_NE( read_file( dir.path( "run.log" ) ).find( note ), std::string::npos ) ;
	EXPECT_EQ( rows_without_identifiers( dir.path( "out.csv" ) ), expected ) ;

	for( std::vector< std::string > const& given: { std::vector< std::string >{ "-genotype_field", "GP" }, std::vector< std::string >{ "-genotype_field", "GT" } } ) {
		std::vector< std::string > options = summary ;
		options.insert( options.end(), given.begin(), given.end() ) ;
		Result const run = run_on( dir, { "imputed.vcf", "s.sample" }, options ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( run.out.find( "declares genotype probabilities" ) == std::string::npos, given[1] == "GP" ) << run.out ;
	}
}

namespace {
	// The variants with the alleles of the second the other way round, and
	// its calls counting the other allele.
	std::vector< VariantId > second_swapped() {
		std::vector< VariantId > result = variants ;
		std::swap( result[1].alleles[0], result[1].alleles[1] ) ;
		return result ;
	}

	std::vector< std::vector< int > > second_counted_the_other_way() {
		std::vector< std::vector< int > > result = calls ;
		for( int& call: result[1] ) {
			call = call < 0 ? call : 2 - call ;
		}
		return result ;
	}
}

// Of three cohorts, the one whose alleles are the other way round from the
// others' gets the command, not the .bed: here the VCF. Run as printed, the
// command makes the three join, with the results of three agreeing files.
TEST( FileTypes, TheAlignmentCommandIsForTheOddCohort ) {
	TempDir dir ;
	PlinkFileset const fileset = plink_fileset( variants, calls ) ;
	dir.write( "d.bed", fileset.bed ) ;
	dir.write( "d.bim", fileset.bim ) ;
	dir.write( "d.fam", fileset.fam ) ;
	dir.write( "v.vcf", vcf_content( second_swapped(), second_counted_the_other_way() ) ) ;
	dir.write( "agreeing.vcf", vcf_content() ) ;
	dir.write( "g.gen", gen_content() ) ;
	dir.write( "s.sample", e2e::four_samples ) ;
	std::string const command = "plink2 --vcf v.vcf --ref-allele force d.bim 5 2 --export vcf-4.2 --out v_aligned" ;
	std::string const advice =
		"!! The alleles are the other way round: cohort 2's VCF lists them as REF then ALT, and every other cohort lists them as"
		" cohort 1's PLINK fileset does, as its .bim's fifth then sixth column (plink2's ALT then REF). To list the VCF's as the"
		" fileset does, set its REF allele to the .bim's fifth column (the two files' variant IDs must match):\n"
		"!!   " + command + "\n"
		"!! and give v_aligned.vcf in place of v.vcf in -data.\n" ;
	Result const refused = run_on( dir, { "d.bed", "s.sample", "v.vcf", "s.sample", "g.gen", "s.sample" }, summary ) ;
	EXPECT_TRUE( e2e::declined_with( refused, advice, dir.path( "out.csv" ) ) ) ;
	// The odd cohort found among those after it too, and under -overlap.
	Result const later = run_on( dir, { "g.gen", "s.sample", "d.bed", "s.sample", "v.vcf", "s.sample" }, summary ) ;
	EXPECT_NE( later.out.find( "!! The alleles are the other way round: cohort 3's VCF" ), std::string::npos ) << later.out ;
	EXPECT_NE( later.out.find( "!!   " + command + "\n" ), std::string::npos ) << later.out ;
	Result const first = run_on( dir, { "v.vcf", "s.sample", "g.gen", "s.sample", "d.bed", "s.sample" }, summary ) ;
	EXPECT_NE( first.out.find( "!! The alleles are the other way round: cohort 1's VCF" ), std::string::npos ) << first.out ;
	std::vector< std::string > with_overlap = summary ;
	with_overlap.push_back( "-overlap" ) ;
	Result const overlap = run_on( dir, { "d.bed", "s.sample", "v.vcf", "s.sample", "g.gen", "s.sample" }, with_overlap ) ;
	EXPECT_NE( overlap.out.find( advice ), std::string::npos ) << overlap.out ;
	// Two cohorts against two: no command.
	Result const even = run_on( dir, { "d.bed", "s.sample", "v.vcf", "s.sample", "g.gen", "s.sample", "v.vcf", "s.sample" }, summary ) ;
	EXPECT_EQ( even.status, 255 ) ;
	EXPECT_EQ( even.out.find( "!!   plink2" ), std::string::npos ) << even.out ;

	ASSERT_EQ( run_on( dir, { "d.bed", "s.sample", "agreeing.vcf", "s.sample", "g.gen", "s.sample" }, summary ).status, 0 ) ;
	std::vector< std::string > const expected = rows_without_identifiers( dir.path( "out.csv" ) ) ;
	if( !have_plink2() ) {
		GTEST_SKIP() << "plink2 is not on PATH (Debian package plink2): the command the refusal gives cannot be run" ;
	}
	RunOptions shell ;
	shell.working_directory = dir.path( "" ) ;
	shell.search_path = true ;
	ProgramRun const aligned = run_program( "sh", { "-c", command }, shell ) ;
	ASSERT_EQ( aligned.status, 0 ) << aligned.out << aligned.err ;
	Result const joined = run_on( dir, { "d.bed", "s.sample", "v_aligned.vcf", "s.sample", "g.gen", "s.sample" }, summary ) ;
	ASSERT_EQ( joined.status, 0 ) << joined.out << joined.err ;
	EXPECT_EQ( rows_without_identifiers( dir.path( "out.csv" ) ), expected ) ;
}
