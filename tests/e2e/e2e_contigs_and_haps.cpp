// Contigs, haplotype files and file sets as users meet them:
// - -overlap takes the contigs in cohort 1's order, whatever it is (a
//   reference's, GRCh37 with decoy: ... MT, GL000192.1, NC_007605, hs37d5;
//   plink2 --sort-vars's, which folds letter case), and cohorts that list
//   two contigs in different orders are told that it is their order, not
//   the positions, with each file's order;
// - a SHAPEIT file with the males of X written "0 -" (as bcftools writes
//   them) gives the counts and results of a VCF of the same calls, and a
//   SHAPEIT file whose variants get no chromosome is noted in the log;
// - a GEN or SHAPEIT file as plink2 writes it (the chromosome in the first
//   of five columns) gives the VCF's results on X, while a first column of
//   ids that look like chromosomes on some lines stays the SNPID;
// - a "#" file set that holds one chromosome twice is refused, and the log
//   lists the files a set matched; a "#" written before the files' ending
//   is refused, printing the path to give, which runs as printed;
// - a PLINK fileset and a VCF of the same variants, refused as having their
//   alleles the other way round, join after the plink2 command the refusal
//   gives, run as printed.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 60 ;

	// The call of sample i at variant v: a diploid call 0, 1 or 2, or for a
	// male on X (when haploid) 0 or 2 (one copy of allele A or of B).
	int call_of( std::size_t i, std::size_t v, bool haploid ) {
		int const call = int( ( i * 7 + v * 3 + ( i * v ) % 5 ) % 3 ) ;
		return haploid ? ( call == 1 ? 2 : call ) : call ;
	}

	bool is_male( std::size_t i ) {
		return i % 2 == 1 ;
	}

	std::string sample_name( std::size_t i ) {
		return "s" + std::to_string( i + 1 ) ;
	}

	// The samples with their sex and a binary phenotype.
	std::string samples_with_sex() {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			rows.push_back( { sample_name( i ), std::string( is_male( i ) ? "m" : "f" ) + " " + std::to_string( ( i * 5 + i / 7 ) % 3 == 0 ? 1 : 0 ) } ) ;
		}
		return sample_file( "sex pheno", "D B", rows ) ;
	}

	std::vector< VariantId > x_variants() {
		std::vector< VariantId > result ;
		for( std::size_t v = 0; v < 6; ++v ) {
			result.push_back( VariantId{ "rs" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "X", uint32_t( 1000 * ( v + 1 ) ), { "A", "G" } } ) ;
		}
		return result ;
	}

	// The calls on X as a phased VCF: males haploid ("0", "1").
	std::string x_vcf() {
		std::string result = "##fileformat=VCFv4.2\n##contig=<ID=X>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			result += "\t" + sample_name( i ) ;
		}
		result += "\n" ;
		std::vector< VariantId > const variants = x_variants() ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			result += "X\t" + std::to_string( variants[v].position ) + "\t" + variants[v].rsid + "\tA\tG\t.\tPASS\t.\tGT" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const call = call_of( i, v, is_male( i ) ) ;
				result += "\t" + ( is_male( i ) ? std::string( call == 2 ? "1" : "0" ) : std::string( call == 0 ? "0|0" : call == 1 ? "1|0" : "1|1" ) ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// The same calls as a SHAPEIT file without a chromosome column, males
	// written "0 -" or "1 -".
	std::string x_haps() {
		std::string result ;
		std::vector< VariantId > const variants = x_variants() ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			result += variants[v].snpid + " " + variants[v].rsid + " " + std::to_string( variants[v].position ) + " A G" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const call = call_of( i, v, is_male( i ) ) ;
				result += is_male( i ) ? std::string( call == 2 ? " 1 -" : " 0 -" ) : std::string( call == 0 ? " 0 0" : call == 1 ? " 1 0" : " 1 1" ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// The rows of a completed results file without the identifier columns
	// (alternate_ids and rsid), which each format fills its own way.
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

	// Where the program is found on PATH; empty when it is not.
	std::string find_on_path( std::string const& program ) {
		char const* path = std::getenv( "PATH" ) ;
		for( std::string const& folder: split( path ? path : "", ':' ) ) {
			std::filesystem::path const candidate = std::filesystem::path( folder.empty() ? "." : folder ) / program ;
			std::error_code error ;
			if( std::filesystem::is_regular_file( candidate, error ) ) {
				return candidate.string() ;
			}
		}
		return "" ;
	}

	std::string gen_of( std::vector< VariantId > const& variants, std::size_t samples ) {
		std::string result ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< int > calls ;
			for( std::size_t i = 0; i < samples; ++i ) {
				calls.push_back( call_of( i, v, false ) ) ;
			}
			result += gen_line( variants[v], call_probabilities( calls ), true ) ;
		}
		return result ;
	}

	VariantId on( std::string const& chromosome, uint32_t position ) {
		std::string const name = chromosome + "_" + std::to_string( position ) ;
		return VariantId{ "S" + name, "rs" + name, chromosome, position, { "A", "G" } } ;
	}
}

TEST( ContigOrder, AReferenceOrderOfExtraContigsRunsUnderOverlap ) {
	// GRCh37 with decoy, as its reference lists it: the contigs the
	// chromosome rule does not know by their bytes. Cohort 2 lacks one
	// variant and spells the numbered chromosomes its own way.
	std::vector< VariantId > const first = {
		on( "22", 500 ), on( "X", 100 ), on( "MT", 16000 ), on( "GL000192.1", 300 ), on( "NC_007605", 10 ), on( "NC_007605", 20 ), on( "hs37d5", 40 )
	} ;
	std::vector< VariantId > second = first ;
	second[0].chromosome = "chr22" ;
	second[1].chromosome = "23" ;
	second.erase( second.begin() + 5 ) ;
	TempDir dir ;
	dir.write( "g1.gen", gen_of( first, number_of_samples ) ) ;
	dir.write( "g2.gen", gen_of( second, number_of_samples ) ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	Result const run = run_taliven( dir, { "-data", "g1.gen", "s.sample", "-data", "g2.gen", "s.sample", "-overlap", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	EXPECT_NE( run.out.find( "-overlap keeps 6 variants, at a chromosome and position that every cohort has, with the same alleles.\n" ), std::string::npos ) << run.out ;
	ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
	ASSERT_EQ( table.rows.size(), 6u ) ;
	EXPECT_EQ( table.rows.back()[1], "rshs37d5_40" ) ;

	// Both cohorts in the order plink2 --sort-vars gives (letter case
	// folded: hs37d5 before NC_007605) run as well: the order is cohort 1's.
	std::vector< VariantId > folded = first ;
	std::rotate( folded.begin() + 4, folded.begin() + 6, folded.end() ) ;
	dir.write( "f1.gen", gen_of( folded, number_of_samples ) ) ;
	dir.write( "f2.gen", gen_of( folded, number_of_samples ) ) ;
	Result const both_folded = run_taliven( dir, { "-data", "f1.gen", "s.sample", "-data", "f2.gen", "s.sample", "-overlap", "-summary_stats_only", "-o", "folded.csv" } ) ;
	ASSERT_EQ( both_folded.status, 0 ) << both_folded.out << both_folded.err ;
	EXPECT_NE( both_folded.out.find( "-overlap keeps 7 variants, at a chromosome and position that every cohort has, with the same alleles.\n" ), std::string::npos ) << both_folded.out ;

	// Cohorts that list two contigs in different orders are refused: the
	// refusal says that the chromosomes are out of order, not the positions,
	// and gives each file's order.
	Result const refused = run_taliven( dir, { "-data", "g1.gen", "s.sample", "-data", "f2.gen", "s.sample", "-overlap", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( refused,
		"!! Error - you are using the overlap feature, but the SNPs in cohort 2 are not in strictly increasing order of position.\n"
		"   The first problem occurs at SNPs\n"
		"   - rshs37d5_40 [Shs37d5_40] hs37d5 40 A G...\n"
		"   - rsNC_007605_10 [SNC_007605_10] NC_007605 10 A G...\n"
		"   Please remove or exclude SNPs as appropriate.\n"
		"   These are on chromosomes \"hs37d5\" then \"NC_007605\": it is the order of the two chromosomes that is wrong, not that of the positions."
		" -overlap takes the chromosomes in the order in which cohort 1 lists them, and the cohorts disagree: cohort 1 (\"g1.gen\") lists"
		" \"NC_007605\" before \"hs37d5\" (its chromosomes in order: 22, X, MT, GL000192.1, NC_007605, hs37d5), cohort 2 (\"f2.gen\") lists"
		" \"hs37d5\" before \"NC_007605\" (its chromosomes in order: 22, X, MT, GL000192.1, hs37d5, NC_007605).\n"
		"   Please list the chromosomes in one order in every cohort (that of cohort 1), or leave the variants of one of them out.\n"
		"!! Error detected in source \"f2.gen\": its variants are not in strictly increasing order of position, which -overlap needs;"
		" the chromosomes \"hs37d5\" and \"NC_007605\" are out of order (cohort 1 lists \"NC_007605\" first), not the positions.\n",
		dir.path( "out.csv" ) ) ) ;
}

TEST( ContigOrder, AFileSetIsReadInTheOrderOfItsChromosomes ) {
	// Cohort 1 lists 2 before 1; the "#" set of cohort 2 is read 1, then 2:
	// the cohorts disagree, and the refusal says how a set is read. With
	// the set first, its order is the one the other cohort must follow.
	TempDir dir ;
	dir.write( "one.gen", gen_of( { on( "2", 100 ), on( "1", 100 ) }, number_of_samples ) ) ;
	dir.write( "d_1.gen", gen_of( { on( "1", 100 ) }, number_of_samples ) ) ;
	dir.write( "d_2.gen", gen_of( { on( "2", 100 ) }, number_of_samples ) ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	Result const refused = run_taliven( dir, { "-data", "one.gen", "s.sample", "-data", "d_#.gen", "s.sample", "-overlap", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( refused,
		"   These are on chromosomes \"1\" then \"2\": it is the order of the two chromosomes that is wrong, not that of the positions."
		" -overlap takes the chromosomes in the order in which cohort 1 lists them, and the cohorts disagree: cohort 1 (\"one.gen\") lists"
		" \"2\" before \"1\" (its chromosomes in order: 2, 1), cohort 2 (\"d_#.gen\") lists \"1\" before \"2\" (its chromosomes in order: 1, 2).\n"
		"   The files of a \"#\" path are read in the order of their chromosomes (1-22, X, Y, XY, MT, then other names by their bytes,"
		" upper case before lower case).\n",
		dir.path( "out.csv" ) ) ) ;
	dir.write( "one.gen", gen_of( { on( "1", 100 ), on( "2", 100 ) }, number_of_samples ) ) ;
	Result const run = run_taliven( dir, { "-data", "d_#.gen", "s.sample", "-data", "one.gen", "s.sample", "-overlap", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	EXPECT_NE( run.out.find( "-overlap keeps 2 variants" ), std::string::npos ) << run.out ;
}

TEST( ContigOrder, Plink2SortedFilesRunUnderOverlapInTheirOwnOrder ) {
	// plink2 --sort-vars puts the contigs it does not know in an order that
	// folds letter case (GL000192.1, hs37d5, NC_007605), which no fixed rule
	// of bytes takes; a VCF and a BGEN file written from the sorted data list
	// them in that order, and the overlap follows it.
	std::string const plink2 = find_on_path( "plink2" ) ;
	if( plink2.empty() ) {
		GTEST_SKIP() << "plink2 is not on PATH (Debian package plink2): the files it sorts cannot be written" ;
	}
	std::vector< std::string > const contigs = { "NC_007605", "hs37d5", "2", "GL000192.1", "X", "MT", "1" } ;
	std::string vcf = "##fileformat=VCFv4.2\n" ;
	for( std::string const& contig: contigs ) {
		vcf += "##contig=<ID=" + contig + ">\n" ;
	}
	vcf += "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
	for( std::size_t i = 0; i < number_of_samples; ++i ) {
		vcf += "\t" + sample_name( i ) ;
	}
	vcf += "\n" ;
	for( std::size_t c = 0; c < contigs.size(); ++c ) {
		for( std::size_t v = 0; v < 2; ++v ) {
			vcf += contigs[c] + "\t" + std::to_string( 100 * ( v + 1 ) ) + "\tv" + contigs[c] + "_" + std::to_string( v ) + "\tA\tG\t.\tPASS\t.\tGT" ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				int const call = call_of( i, 2 * c + v, false ) ;
				vcf += std::string( "\t" ) + ( call == 0 ? "0/0" : call == 1 ? "0/1" : "1/1" ) ;
			}
			vcf += "\n" ;
		}
	}
	TempDir dir ;
	dir.write( "unsorted.vcf", vcf ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	RunOptions options ;
	options.working_directory = dir.path( "" ) ;
	std::vector< std::vector< std::string > > const commands = {
		{ "--vcf", "unsorted.vcf", "--allow-extra-chr", "--sort-vars", "--make-pgen", "--out", "sorted" },
		{ "--pfile", "sorted", "--allow-extra-chr", "--export", "vcf-4.2", "--out", "sorted" },
		{ "--pfile", "sorted", "--allow-extra-chr", "--export", "bgen-1.2", "ref-first", "--out", "sorted" },
	} ;
	for( std::vector< std::string > const& command: commands ) {
		ProgramRun const made = run_program( plink2, command, options ) ;
		ASSERT_EQ( made.status, 0 ) << made.out << made.err ;
	}
	Result const run = run_taliven( dir, { "-data", "sorted.vcf", "s.sample", "-data", "sorted.bgen", "s.sample", "-overlap", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	EXPECT_NE( run.out.find( "-overlap keeps 14 variants, at a chromosome and position that every cohort has, with the same alleles.\n" ), std::string::npos ) << run.out ;
	std::vector< std::string > order ;
	for( std::vector< std::string > const& row: read_results_table( dir.path( "out.csv" ) ).rows ) {
		if( order.empty() || order.back() != row[2] ) {
			order.push_back( row[2] ) ;
		}
	}
	EXPECT_EQ( order, ( std::vector< std::string >{ "1", "2", "X", "MT", "GL000192.1", "hs37d5", "NC_007605" } ) ) ;
}

TEST( ShapeitHaploidCalls, MalesOnXCountAsInAVcfOfTheSameCalls ) {
	TempDir dir ;
	dir.write( "x.vcf", x_vcf() ) ;
	dir.write( "x_X.haps", x_haps() ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	struct Analysis { char const* name ; std::vector< std::string > options ; } const analyses[] = {
		{ "counts", { "-summary_stats_only" } },
		{ "newml", { "-pheno", "pheno", "-method", "newml", "-frequentist", "1" } },
		{ "expected", { "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } },
	} ;
	for( Analysis const& analysis: analyses ) {
		SCOPED_TRACE( analysis.name ) ;
		std::vector< std::string > vcf_arguments = { "-data", "x.vcf", "s.sample", "-o", "vcf.csv" } ;
		std::vector< std::string > haps_arguments = { "-data", "x_#.haps", "s.sample", "-filetype", "shapeit_haplotypes", "-o", "haps.csv" } ;
		vcf_arguments.insert( vcf_arguments.end(), analysis.options.begin(), analysis.options.end() ) ;
		haps_arguments.insert( haps_arguments.end(), analysis.options.begin(), analysis.options.end() ) ;
		Result const vcf = run_taliven( dir, vcf_arguments ) ;
		ASSERT_EQ( vcf.status, 0 ) << vcf.out << vcf.err ;
		Result const haps = run_taliven( dir, haps_arguments ) ;
		ASSERT_EQ( haps.status, 0 ) << haps.out << haps.err ;
		std::vector< std::string > const expected = rows_without_identifiers( dir.path( "vcf.csv" ) ) ;
		ASSERT_EQ( expected.size(), 7u ) ;
		EXPECT_EQ( rows_without_identifiers( dir.path( "haps.csv" ) ), expected ) ;
	}
	// The males are called, none missing: 30 haploid calls per variant.
	CsvTable const counts = read_csv_table( read_file( dir.path( "haps.csv" ) ) ) ;
	ASSERT_EQ( counts.rows.size(), 6u ) ;
	for( CsvTable::Row const& row: counts.rows ) {
		EXPECT_EQ( row.at( "all_NULL" ), "0" ) << row.at( "rsid" ) ;
	}
}

namespace {
	std::string const chromosome_first = TALIVEN_SOURCE_DIR "/tests/e2e/data/plink2_chromosome_first/" ;

	// The rows of a completed results file, every column but the fit times.
	std::vector< std::string > rows_without_times( std::string const& path ) {
		ResultsTable const table = read_results_table( path ) ;
		EXPECT_TRUE( table.complete ) << path ;
		std::vector< std::string > const header = split( table.header, ',' ) ;
		std::vector< std::string > result ;
		for( std::vector< std::string > const& row: table.rows ) {
			std::vector< std::string > kept ;
			for( std::size_t j = 0; j < row.size() && j < header.size(); ++j ) {
				if( header[j].find( "fit_time" ) == std::string::npos ) {
					kept.push_back( row[j] ) ;
				}
			}
			result.push_back( join( kept ) ) ;
		}
		return result ;
	}

	// A GEN file (x.gen) and a SHAPEIT file (x.haps) as plink2 writes them
	// (chromosome first, in 5 identifying columns) of the calls of x.vcf, on
	// 7 and X, in `folder`: each gives the VCF's rows under newml, the
	// males on X haploid, and the log says once how the column was read.
	void expect_the_vcf_results( std::string const& folder ) {
		TempDir dir ;
		struct Route { char const* name ; std::vector< std::string > arguments ; char const* note ; } const routes[] = {
			{ "vcf", { "-data", folder + "x.vcf", folder + "x.sample" }, nullptr },
			{ "gen", { "-data", folder + "x.gen", folder + "x.sample" }, "--export oxford" },
			{ "haps", { "-data", folder + "x.haps", folder + "x.sample", "-filetype", "shapeit_haplotypes" }, "--export haps" },
		} ;
		for( std::vector< std::string > const& options: { std::vector< std::string >{ "-method", "newml", "-pheno", "pheno", "-frequentist", "1" }, std::vector< std::string >{ "-summary_stats_only" } } ) {
			std::vector< std::string > expected ;
			for( Route const& route: routes ) {
				SCOPED_TRACE( std::string( route.name ) + " " + options[0] ) ;
				std::vector< std::string > arguments = route.arguments ;
				arguments.insert( arguments.end(), options.begin(), options.end() ) ;
				arguments.insert( arguments.end(), { "-o", dir.path( "out.csv" ) } ) ;
				Result const run = run_taliven( dir, arguments ) ;
				ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
				std::vector< std::string > const rows = rows_without_times( dir.path( "out.csv" ) ) ;
				if( !route.note ) {
					expected = rows ;
					ASSERT_EQ( expected.size(), 8u ) ;
					EXPECT_EQ( expected.back().substr( 0, 11 ), "NA,rsX_4,X," ) ;
					continue ;
				}
				EXPECT_EQ( rows, expected ) ;
				std::string const note = "Note: the first column of \"" + route.arguments[1] + "\" names a chromosome on every line, as plink2 "
					+ route.note + " writes it (chromosome, ID, position, alleles): it is read as the chromosome, and the second column as the rsid.\n" ;
				std::size_t const at = run.out.find( note ) ;
				EXPECT_NE( at, std::string::npos ) << run.out ;
				EXPECT_EQ( run.out.find( note, at + 1 ), std::string::npos ) << run.out ;
			}
		}
	}
}

TEST( ChromosomeFirstColumn, Plink2FilesKeptInTheRepositoryGiveTheVcfResultsOnX ) {
	expect_the_vcf_results( chromosome_first ) ;
}

TEST( ChromosomeFirstColumn, FilesPlink2WritesNowGiveTheVcfResultsOnX ) {
	std::string const plink2 = find_on_path( "plink2" ) ;
	if( plink2.empty() ) {
		GTEST_SKIP() << "plink2 is not on PATH (Debian package plink2): the files it writes cannot be made" ;
	}
	TempDir dir ;
	dir.write( "x.vcf", read_file( chromosome_first + "x.vcf" ) ) ;
	std::string sexes = "#IID\tSEX\n" ;
	std::string const samples = read_file( chromosome_first + "x.sample" ) ;
	for( std::string const& line: split( samples, '\n' ) ) {
		std::vector< std::string > const fields = split( line, ' ' ) ;
		if( fields.size() == 5 && ( fields[3] == "m" || fields[3] == "f" ) ) {
			sexes += fields[0] + ( fields[3] == "m" ? "\t1\n" : "\t2\n" ) ;
		}
	}
	dir.write( "sex.txt", sexes ) ;
	RunOptions options ;
	options.working_directory = dir.path( "" ) ;
	for( char const* format: { "oxford", "haps" } ) {
		ProgramRun const made = run_program( plink2, { "--vcf", "x.vcf", "--update-sex", "sex.txt", "--export", format, "ref-first", "--out", "x" }, options ) ;
		ASSERT_EQ( made.status, 0 ) << made.out << made.err ;
	}
	// plink2's sample file has no phenotype.
	dir.write( "x.sample", samples ) ;
	expect_the_vcf_results( dir.path( "" ) + "/" ) ;
}

TEST( ChromosomeFirstColumn, TakenOnlyWhenEveryLineNamesAChromosome ) {
	// Two samples, one male. The first column of every line named by the
	// rule is the chromosome; ids that look like chromosomes on some lines
	// stay the SNPID, and a file that says the chromosome otherwise is read
	// as before.
	struct Layout { char const* type ; char const* name ; std::string values ; std::vector< std::string > options ; } const layouts[] = {
		{ "gen", "h.gen", " 1 0 0 0 0 1", {} },
		{ "haps", "h.haps", " 0 1 1 -", { "-filetype", "shapeit_haplotypes" } },
	} ;
	struct Case {
		char const* name ;
		std::vector< std::string > first_columns ;
		std::vector< std::string > options ;
		bool hashed ;
		// The chromosome and alternate_ids of the rows.
		char const* chromosome ;
		bool taken ;
		// The note that the variants have no chromosome, from the GEN reader.
		std::string gen_note ;
	} const cases[] = {
		{ "plink2's layout", { "X", "chrX", "23", "0X" }, {}, false, "X,chrX,23,0X", true, "" },
		{ "ids that look like chromosomes on some lines", { "1", "2", "rs3", "X" }, {}, false, "NA,NA,NA,NA", false,
			" The first column names a chromosome on the lines before line 3 but not on that one (\"rs3\"), so it is read as the SNPID, not as the chromosome." },
		{ "an id first", { "rs1", "1", "2", "3" }, {}, false, "NA,NA,NA,NA", false, "" },
		{ "contigs the rule does not know", { "X", "GL000192.1", "X", "X" }, {}, false, "NA,NA,NA,NA", false,
			" The first column names a chromosome on the lines before line 2 but not on that one (\"GL000192.1\"), so it is read as the SNPID, not as the chromosome." },
		// The option gives a chromosome only to a file that names none: a
		// first column that names the same one is read as it (one that names
		// another is refused, below).
		{ "-assume_chromosome", { "X", "X", "X", "X" }, { "-assume_chromosome", "X" }, false, "X,X,X,X", true, "" },
		{ "-assume_chromosome, SNP ids first", { "rs1", "1", "2", "3" }, { "-assume_chromosome", "X" }, false, "X,X,X,X", false, "" },
		{ "a # in the name", { "1", "1", "1", "1" }, {}, true, "X,X,X,X", false, "" },
	} ;
	for( Layout const& layout: layouts ) {
		for( Case const& c: cases ) {
			SCOPED_TRACE( std::string( layout.type ) + ", " + c.name ) ;
			std::string content ;
			for( std::size_t v = 0; v < c.first_columns.size(); ++v ) {
				content += c.first_columns[v] + " rs" + std::to_string( v + 1 ) + " " + std::to_string( 1000 * ( v + 1 ) ) + " A G" + layout.values + "\n" ;
			}
			TempDir dir ;
			std::string const file = c.hashed ? std::string( "h_X." ) + layout.type : layout.name ;
			dir.write( file, content ) ;
			dir.write( "s.sample", "ID_1 ID_2 missing sex\n0 0 0 D\na a 0 f\nb b 0 m\n" ) ;
			std::vector< std::string > arguments = { "-data", c.hashed ? std::string( "h_#." ) + layout.type : file, "s.sample", "-summary_stats_only", "-o", "out.csv" } ;
			arguments.insert( arguments.end(), layout.options.begin(), layout.options.end() ) ;
			arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
			Result const run = run_taliven( dir, arguments ) ;
			ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
			std::vector< std::string > chromosomes, alternate_ids ;
			for( std::vector< std::string > const& row: read_results_table( dir.path( "out.csv" ) ).rows ) {
				alternate_ids.push_back( row[0] ) ;
				chromosomes.push_back( row[2] ) ;
			}
			EXPECT_EQ( join( chromosomes ), c.chromosome ) ;
			// Taken, the file's one identifier is the rsid; otherwise the
			// first column is the SNPID, as before.
			EXPECT_EQ( join( alternate_ids ), c.taken ? "NA,NA,NA,NA" : join( c.first_columns ) ) ;
			EXPECT_EQ( run.out.find( "names a chromosome on every line" ) != std::string::npos, c.taken ) << run.out ;
			if( layout.type == std::string( "gen" ) ) {
				EXPECT_EQ( run.out.find( "have no chromosome" ) != std::string::npos, !c.gen_note.empty() ) << run.out ;
			}
			if( !c.gen_note.empty() ) {
				// Both readers say why the column was not taken.
				EXPECT_NE( run.out.find( c.gen_note ), std::string::npos ) << run.out ;
			}
		}
		// -assume_chromosome does not override the chromosome a file names:
		// its X over a first column of 1 (or " X " over one of X and 1, the
		// value read as a chromosome name is) is refused, naming both.
		struct Refused { std::vector< std::string > first_columns ; std::string option ; std::string error ; } const refused_cases[] = {
			{ { "1", "1" }, "X", "its variant rs1 lies on chromosome 1, but -assume_chromosome says X" },
			{ { "X", "1" }, " X ", "its variant rs2 lies on chromosome 1, but -assume_chromosome says X" },
			{ { "X", "X" }, "na", "names no chromosome" },
		} ;
		for( Refused const& c: refused_cases ) {
			SCOPED_TRACE( std::string( layout.type ) + ", -assume_chromosome \"" + c.option + "\"" ) ;
			std::string content ;
			for( std::size_t v = 0; v < c.first_columns.size(); ++v ) {
				content += c.first_columns[v] + " rs" + std::to_string( v + 1 ) + " " + std::to_string( 1000 * ( v + 1 ) ) + " A G" + layout.values + "\n" ;
			}
			TempDir dir ;
			dir.write( layout.name, content ) ;
			dir.write( "s.sample", "ID_1 ID_2 missing sex\n0 0 0 D\na a 0 f\nb b 0 m\n" ) ;
			std::vector< std::string > arguments = { "-data", layout.name, "s.sample", "-summary_stats_only", "-o", "out.csv", "-assume_chromosome", c.option } ;
			arguments.insert( arguments.end(), layout.options.begin(), layout.options.end() ) ;
			Result const run = run_taliven( dir, arguments ) ;
			if( c.option == "na" ) {
				// "NA" gives no chromosome, as without the option: the
				// first column is the chromosome.
				ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
				EXPECT_NE( run.out.find( "names a chromosome on every line" ), std::string::npos ) << run.out ;
				continue ;
			}
			EXPECT_TRUE( e2e::declined_with( run, c.error, dir.path( "out.csv" ) ) ) ;
		}
	}
}

TEST( ShapeitChromosome, VariantsWithoutAChromosomeAreNotedInTheLog ) {
	std::string const note = "!! Note: the variants of \"h.haps\" have no chromosome. Its first line has 5 identifying columns,"
		" read as SNPID, rsid, position, allele 1, allele 2 (6 columns put the chromosome first); a file whose first column is"
		" the chromosome, as plink2 and bcftools write it, has the chromosome read as the SNPID. Give the chromosome with"
		" -assume_chromosome, or by a \"#\" in the file name (file_#.haps for file_X.haps): without one, X is analysed as an autosome.\n" ;
	// plink2's layout (chromosome, identifier, position, alleles) takes the
	// chromosome from the first column; a first column that is not the
	// chromosome on every line is the SNPID, and the variants then have none.
	std::string const five_columns = "X rs1 1000 A G 0 1 1 -\nX rs2 2000 A G 1 1 0 -\n" ;
	std::string const snpid_first = "SNP1 rs1 1000 A G 0 1 1 -\nSNP2 rs2 2000 A G 1 1 0 -\n" ;
	std::string const six_columns = "X X:1000 rs1 1000 A G 0 1 1 -\nX X:2000 rs2 2000 A G 1 1 0 -\n" ;
	struct Case { char const* name ; std::string file ; std::string content ; std::vector< std::string > options ; bool noted ; } const cases[] = {
		{ "five columns, the chromosome first", "h.haps", five_columns, {}, false },
		{ "five columns", "h.haps", snpid_first, {}, true },
		{ "five columns and -assume_chromosome", "h.haps", snpid_first, { "-assume_chromosome", "X" }, false },
		{ "five columns and a # in the name", "h_X.haps", snpid_first, {}, false },
		{ "six columns", "h.haps", six_columns, {}, false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( c.file, c.content ) ;
		dir.write( "s.sample", "ID_1 ID_2 missing sex\n0 0 0 D\na a 0 f\nb b 0 m\n" ) ;
		std::vector< std::string > arguments = {
			"-data", c.file == "h.haps" ? "h.haps" : "h_#.haps", "s.sample", "-filetype", "shapeit_haplotypes", "-summary_stats_only", "-o", "out.csv"
		} ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const run = run_taliven( dir, arguments ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( run.out.find( note ) != std::string::npos, c.noted ) << run.out ;
		EXPECT_EQ( run.out.find( "have no chromosome" ) != std::string::npos, c.noted ) << run.out ;
	}
}

TEST( ChromosomeFileSet, OneChromosomeTwiceIsRefusedAndTheMatchedFilesAreListed ) {
	std::vector< VariantId > const on_7 = { on( "7", 100 ), on( "7", 200 ) } ;
	TempDir dir ;
	dir.write( "d_7.gen", gen_of( on_7, number_of_samples ) ) ;
	dir.write( "d_chr7.gen", gen_of( on_7, number_of_samples ) ) ;
	dir.write( "d_8.gen", gen_of( { on( "8", 100 ) }, number_of_samples ) ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	Result const refused = run_taliven( dir, { "-data", "d_#.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	EXPECT_TRUE( e2e::declined_with( refused,
		"Cohort 1's genotype path \"d_#.gen\" matches 3 files:\n"
		"  \"./d_7.gen\" (chromosome 7)\n"
		"  \"./d_chr7.gen\" (chromosome chr7)\n"
		"  \"./d_8.gen\" (chromosome 8)\n",
		dir.path( "out.csv" ) ) ) ;
	EXPECT_TRUE( e2e::declined_with( refused,
		"!! Error detected in source \"d_#.gen\": the files \"./d_7.gen\" and \"./d_chr7.gen\" name one chromosome"
		" (\"7\" and \"chr7\" spell the same one), so its variants would be read twice;"
		" the path must match one file per chromosome: move or rename one of them.\n",
		dir.path( "out.csv" ) ) ) ;

	// One file per chromosome: listed, and read.
	std::filesystem::remove( dir.path( "d_chr7.gen" ) ) ;
	Result const run = run_taliven( dir, { "-data", "d_#.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
	EXPECT_NE( run.out.find( "Cohort 1's genotype path \"d_#.gen\" matches 2 files:\n  \"./d_7.gen\" (chromosome 7)\n  \"./d_8.gen\" (chromosome 8)\n" ), std::string::npos ) << run.out ;
	EXPECT_EQ( read_results_table( dir.path( "out.csv" ) ).rows.size(), 3u ) ;

	// A file named as it is is not listed.
	Result const single = run_taliven( dir, { "-data", "d_8.gen", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_EQ( single.status, 0 ) << single.out << single.err ;
	EXPECT_EQ( single.out.find( "genotype path" ), std::string::npos ) << single.out ;
}

TEST( PlinkAndVcf, TheRefusalGivesAPlink2CommandThatMakesThemJoin ) {
	std::string const plink2 = find_on_path( "plink2" ) ;
	if( plink2.empty() ) {
		GTEST_SKIP() << "plink2 is not on PATH (Debian package plink2): the command the refusal gives cannot be run" ;
	}
	TempDir dir ;
	std::vector< VariantId > variants = x_variants() ;
	std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=1>\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
		"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
	for( std::size_t i = 0; i < number_of_samples; ++i ) {
		vcf += "\t" + sample_name( i ) ;
	}
	vcf += "\n" ;
	for( std::size_t v = 0; v < variants.size(); ++v ) {
		vcf += "1\t" + std::to_string( variants[v].position ) + "\t" + variants[v].rsid + "\tA\tG\t.\tPASS\t.\tGT" ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			int const call = call_of( i, v, false ) ;
			vcf += std::string( "\t" ) + ( call == 0 ? "0/0" : call == 1 ? "0/1" : "1/1" ) ;
		}
		vcf += "\n" ;
	}
	// A file name a shell would split, to check the command's quoting.
	dir.write( "my data.vcf", vcf ) ;
	dir.write( "s.sample", samples_with_sex() ) ;
	RunOptions options ;
	options.working_directory = dir.path( "" ) ;
	ProgramRun const made = run_program( plink2, { "--vcf", "my data.vcf", "--make-bed", "--out", "my data" }, options ) ;
	ASSERT_EQ( made.status, 0 ) << made.out << made.err ;

	std::vector< std::string > const options_of_test = { "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } ;
	std::vector< std::string > arguments = { "-data", "my data.bed", "s.sample", "-data", "my data.vcf", "s.sample", "-o", "out.csv" } ;
	arguments.insert( arguments.end(), options_of_test.begin(), options_of_test.end() ) ;
	Result const refused = run_taliven( dir, arguments ) ;
	std::string const command = "plink2 --bfile 'my data' --ref-allele force 'my data.vcf' 5 3 '#' --make-bed --out 'my data_aligned'" ;
	ASSERT_TRUE( e2e::declined_with( refused,
		"!!   cohort 1: rs1 at 1:1000, alleles G/A\n"
		"!!   cohort 2: rs1 at 1:1000, alleles A/G\n",
		dir.path( "out.csv" ) ) ) ;
	ASSERT_TRUE( e2e::declined_with( refused,
		"!! The alleles are the other way round: cohort 1's PLINK fileset lists them as its .bim's fifth then sixth column"
		" (plink2's ALT then REF), cohort 2's VCF as REF then ALT. To list the fileset's as the VCF does, set its REF allele to"
		" the VCF's ALT (the two files' variant IDs must match):\n"
		"!!   " + command + "\n"
		"!! and give 'my data_aligned.bed' in place of 'my data.bed' in -data.\n",
		dir.path( "out.csv" ) ) ) ;

	// Under -overlap every shared position is left out for its alleles, and
	// the log gives the same command.
	std::vector< std::string > with_overlap = arguments ;
	with_overlap.push_back( "-overlap" ) ;
	Result const overlap = run_taliven( dir, with_overlap ) ;
	EXPECT_TRUE( e2e::declined_with( overlap, "!!   " + command + "\n", dir.path( "out.csv" ) ) ) ;

	// The command as printed, through a shell.
	RunOptions shell = options ;
	shell.search_path = true ;
	ProgramRun const aligned = run_program( "sh", { "-c", command }, shell ) ;
	ASSERT_EQ( aligned.status, 0 ) << aligned.out << aligned.err ;

	arguments[1] = "my data_aligned.bed" ;
	Result const joined = run_taliven( dir, arguments ) ;
	ASSERT_EQ( joined.status, 0 ) << joined.out << joined.err ;
	EXPECT_EQ( read_results_table( dir.path( "out.csv" ) ).rows.size(), variants.size() ) ;

	// The rewritten fileset alone gives the VCF's results: the same alleles,
	// counted the same way.
	Result const bed_alone = run_taliven( dir, { "-data", "my data_aligned.bed", "s.sample", "-o", "bed.csv", "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } ) ;
	ASSERT_EQ( bed_alone.status, 0 ) << bed_alone.out << bed_alone.err ;
	Result const vcf_alone = run_taliven( dir, { "-data", "my data.vcf", "s.sample", "-o", "vcf.csv", "-pheno", "pheno", "-method", "expected", "-frequentist", "1" } ) ;
	ASSERT_EQ( vcf_alone.status, 0 ) << vcf_alone.out << vcf_alone.err ;
	EXPECT_EQ( rows_without_identifiers( dir.path( "bed.csv" ) ), rows_without_identifiers( dir.path( "vcf.csv" ) ) ) ;
}

// A "#" path written without the files' ending ("d_#" for d_X.gen) would
// take the ending into the chromosome ("X.gen", analysed as an autosome, or
// a PLINK set's .bim and .fam read as chromosomes of their own). It is
// refused, printing the path with the ending after the "#"; run as printed
// (through a shell: names with a blank and a quote), the corrected command
// reads the files on their chromosome.
TEST( ChromosomeFileSet, AHashThatTakesInTheFilesEndingIsRefusedWithThePathToGive ) {
	std::string const plink2 = find_on_path( "plink2" ) ;
	struct Case { std::string name ; std::string pattern ; std::string ending ; std::vector< std::string > options ; } const cases[] = {
		{ "GEN", "my d'_#", ".gen", {} },
		{ "GEN, gzip", "my d'_#", ".gen.gz", {} },
		{ "PLINK fileset", "my d'chr#", ".bed", {} },
		{ "SHAPEIT", "my d'_#", ".haps", { "-filetype", "shapeit_haplotypes" } },
		{ "the ending after a suffix", "my d'_#.gz", ".gen", {} },
	} ;
	std::string const sample = "s 1'.sample" ;
	auto const shell_quoted = []( std::string const& text ) {
		std::string result = "'" ;
		for( char const c: text ) {
			result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
		}
		return result + "'" ;
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( sample, samples_with_sex() ) ;
		std::string const corrected = c.pattern.substr( 0, c.pattern.find( '#' ) + 1 ) + c.ending + c.pattern.substr( c.pattern.find( '#' ) + 1 ) ;
		std::string file = corrected ;
		file.replace( file.find( '#' ), 1, "X" ) ;
		if( c.ending == ".bed" ) {
			if( plink2.empty() ) {
				continue ;
			}
			dir.write( "x.vcf", x_vcf() ) ;
			RunOptions options ;
			options.working_directory = dir.path( "" ) ;
			ProgramRun const made = run_program( plink2, { "--vcf", "x.vcf", "--make-bed", "--out", file.substr( 0, file.size() - 4 ) }, options ) ;
			ASSERT_EQ( made.status, 0 ) << made.out << made.err ;
		} else if( c.ending == ".haps" ) {
			dir.write( file, x_haps() ) ;
		} else {
			std::string content ;
			for( std::size_t v = 0; v < x_variants().size(); ++v ) {
				std::vector< int > calls ;
				for( std::size_t i = 0; i < number_of_samples; ++i ) {
					calls.push_back( call_of( i, v, is_male( i ) ) ) ;
				}
				content += gen_line( x_variants()[v], call_probabilities( calls ), false ) ;
			}
			dir.write( file, content, c.ending == ".gen.gz" || c.pattern.find( ".gz" ) != std::string::npos ) ;
		}
		std::vector< std::string > arguments = { "-data", c.pattern, sample, "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const refused = run_taliven( dir, arguments ) ;
		std::string const printed = "-data " + shell_quoted( corrected ) + " " + shell_quoted( sample ) ;
		EXPECT_TRUE( e2e::declined_with( refused, "Write the ending after the \"#\": give " + printed + ".\n", dir.path( "out.csv" ) ) ) ;

		RunOptions shell ;
		shell.working_directory = dir.path( "" ) ;
		shell.search_path = true ;
		std::string command = shell_quoted( TALIVEN_EXECUTABLE ) + " " + printed + " -summary_stats_only -o out.csv" ;
		for( std::string const& option: c.options ) {
			command += " " + option ;
		}
		ProgramRun const run = run_program( "sh", { "-c", command }, shell ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
		ASSERT_EQ( table.rows.size(), x_variants().size() ) ;
		for( std::vector< std::string > const& row: table.rows ) {
			EXPECT_EQ( row.at( 2 ), "X" ) ;
		}
	}
}
