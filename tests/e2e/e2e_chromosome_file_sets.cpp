// Chromosome names in file sets and files, as users meet them:
// - a "#" path whose matches hold more than the chromosome's name (bcftools
//   convert --gensample's chr1.imputed.gen read through chr# or chr#.gen,
//   an imputation server's chr1.dose.vcf.gz beside chr1.empiricalDose.vcf.gz
//   read through chr#.vcf.gz, a set split across .gen and .gen.gz) is
//   refused, printing each -data to give; run as printed (through a shell,
//   names with a blank and a quote), each reads one file per chromosome, its
//   chromosomes named alone and in chromosome order; -list_input_files
//   refuses each such path as the run does;
// - a file of a "#" path whose variants lie on chromosomes its name does
//   not give (a merged file, bcftools concat of the set, beside it) is
//   refused, naming it, and the -data printed, run, reads it alone;
// - a path that reads part of a set split across endings says, on the
//   screen and in the log, which files it leaves out, and the commands it
//   prints, run, let the same path read them all;
// - a file's chromosome "NA" is no chromosome, as -assume_chromosome reads
//   it and the output prints it;
// - -assume_chromosome over a VCF, which it does not apply to, is said;
// - a legend written by bcftools convert --haplegendsample with a blank
//   line at its end reads as without it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "Compression.hpp"
#include "RunProgram.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "VariantId.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	// Written by bcftools (make_files.py beside them).
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/chromosome_file_sets/" ;

	std::string shell_quoted( std::string const& text ) {
		std::string result = "'" ;
		for( char const c: text ) {
			result += ( c == '\'' ) ? std::string( "'\\''" ) : std::string( 1, c ) ;
		}
		return result + "'" ;
	}

	// Copies the files of the data folder's `folder` into `dir`'s `to`.
	void copy_folder( TempDir const& dir, std::string const& folder, std::string const& to ) {
		std::filesystem::create_directories( dir.path( to ) ) ;
		for( auto const& entry: std::filesystem::directory_iterator( data + folder ) ) {
			std::filesystem::copy_file( entry.path(), std::filesystem::path( dir.path( to ) ) / entry.path().filename() ) ;
		}
	}

	// Every "-data A B" printed in the text, as printed: each ends at the
	// quote that closes its second word.
	std::vector< std::string > printed_data( std::string const& text ) {
		std::vector< std::string > result ;
		for( std::size_t at = text.find( "-data '" ); at != std::string::npos; at = text.find( "-data '", at + 1 ) ) {
			std::size_t end = at + 6 ;
			for( int word = 0; word < 2; ++word ) {
				// A word is quoted pieces joined by \' .
				for( ;; ) {
					end = text.find( '\'', end + 1 ) ;
					if( text.compare( end + 1, 3, "\\''" ) != 0 ) {
						break ;
					}
					end += 3 ;
				}
				if( word == 0 ) {
					end += 2 ;
				}
			}
			result.push_back( text.substr( at, end + 1 - at ) ) ;
		}
		return result ;
	}

	std::vector< std::string > column( std::string const& path, std::string const& name ) {
		return read_csv_table( read_file( path ) ).column( name ) ;
	}

	// A results file's rows, without the columns whose values differ from run
	// to run.
	std::vector< std::string > rows_of( std::string const& path ) {
		CsvTable const table = read_csv_table( read_file( path ) ) ;
		std::vector< std::string > result ;
		for( CsvTable::Row const& row: table.rows ) {
			std::string text ;
			for( std::string const& name: table.columns ) {
				if( name.find( "fit_time" ) == std::string::npos ) {
					text += name + "=" + row.at( name ) + " " ;
				}
			}
			result.push_back( text ) ;
		}
		return result ;
	}

	// Runs the command through a shell in `dir`.
	ProgramRun run_in_shell( TempDir const& dir, std::string const& command ) {
		RunOptions shell ;
		shell.working_directory = dir.path( "" ) ;
		shell.search_path = true ;
		return run_program( "sh", { "-c", command }, shell ) ;
	}

	std::vector< std::string > const newml = { "-pheno", "pheno", "-method", "newml", "-frequentist", "1" } ;
}

// Each path is refused with the -data of the files to read, and each -data
// printed, run as printed, reads one file per chromosome, the chromosome
// its name alone (X analysed as X: the results equal those of the same files
// named chr1.gen, chr2.gen, chrX.gen), in chromosome order.
TEST( ChromosomeFileSets, AMatchWithMoreThanTheChromosomeIsRefusedWithTheDataToGive ) {
	std::string const sample = "s 1'.sample" ;
	std::vector< std::string > const imputed = { "1", "1", "1", "2", "2", "2", "X", "X", "X" } ;
	std::vector< std::string > const server = {
		"1", "1", "1", "2", "2", "2", "3", "3", "3", "9", "9", "9", "10", "10", "10", "11", "11", "11", "12", "12", "12"
	} ;
	std::vector< std::string > typed ;
	for( std::size_t i = 0; i < server.size(); i += 3 ) {
		typed.insert( typed.end(), { server[i], server[i] } ) ;
	}
	struct Case {
		std::string name ;
		std::string path ;
		// What the refusal says beyond the first sentence.
		std::string says ;
		// The chromosome of each row that each printed -data reads, in its
		// order.
		std::vector< std::vector< std::string > > reads ;
	} const cases[] = {
		{ "bcftools --gensample files through the folder and chr#", "imp ut'ed/chr#",
		  "the chromosome \"1\" followed by \".imputed.gen\" (as it does in 5 more of the 6 files the path matches), which would be taken as the"
		  " chromosome. Write the ending after the \"#\": give -data 'imp ut'\\''ed/chr#.imputed.gen' 's 1'\\''.sample'.\n",
		  { imputed } },
		{ "bcftools --gensample files through chr#.gen", "imp ut'ed/chr#.gen",
		  "the chromosome \"1\" followed by \".imputed\" (as it does in 2 more of the 3 files the path matches)",
		  { imputed } },
		{ "server files through chr#.vcf.gz", "ser ver/chr#.vcf.gz",
		  "The files of chromosome 1 differ beyond it (\"ser ver/chr1.dose.vcf.gz\", \"ser ver/chr1.empiricalDose.vcf.gz\"), and a run reads"
		  " one file per chromosome: give the -data of the files to analyse.\n",
		  { server, typed } },
		{ "server files through chr#", "ser ver/chr#",
		  "-data 'ser ver/chr#.dose.vcf.gz' 's 1'\\''.sample' reads 7 files, of chromosomes 1, 2, 3, 9, 10, 11, 12;"
		  " -data 'ser ver/chr#.empiricalDose.vcf.gz' 's 1'\\''.sample' reads 7 files, of chromosomes 1, 2, 3, 9, 10, 11, 12.",
		  { server, typed } },
		{ "a set split across endings", "spl it/chr#",
		  "The set is split across endings: no one of these reads every chromosome. To read it in one run, give its files one ending first"
		  " (compressing, decompressing or renaming some).\n",
		  { { "1", "1", "1", "X", "X", "X" }, { "2", "2", "2" } } },
	} ;
	TempDir dir ;
	std::filesystem::copy_file( data + "samples.sample", dir.path( sample ) ) ;
	copy_folder( dir, "imputed", "imp ut'ed" ) ;
	copy_folder( dir, "server", "ser ver" ) ;
	// The same GEN files as chr1.gen.gz, chr2.gen and chrX.gen.gz, and as
	// chr1.gen, chr2.gen and chrX.gen.
	std::filesystem::create_directories( dir.path( "spl it" ) ) ;
	std::filesystem::create_directories( dir.path( "named" ) ) ;
	for( std::string const chromosome: { "1", "2", "X" } ) {
		std::string const gen = read_file( data + "imputed/chr" + chromosome + ".imputed.gen" ) ;
		dir.write( "spl it/chr" + chromosome + ( chromosome == "2" ? ".gen" : ".gen.gz" ), gen, chromosome != "2" ) ;
		dir.write( "named/chr" + chromosome + ".gen", gen ) ;
	}
	Result const named = run_taliven( dir, { "-data", "named/chr#.gen", sample, "-o", "named.csv", "-pheno", "pheno", "-method", "newml", "-frequentist", "1" } ) ;
	ASSERT_EQ( named.status, 0 ) << named.out << named.err ;
	ASSERT_EQ( column( dir.path( "named.csv" ), "chromosome" ), imputed ) ;

	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > arguments = { "-data", c.path, sample, "-o", "out.csv" } ;
		arguments.insert( arguments.end(), newml.begin(), newml.end() ) ;
		Result const refused = run_taliven( dir, arguments ) ;
		ASSERT_TRUE( e2e::declined_with( refused, c.says, dir.path( "out.csv" ) ) ) ;
		std::vector< std::string > const printed = printed_data( refused.out ) ;
		ASSERT_EQ( printed.size(), c.reads.size() ) << refused.out ;
		for( std::size_t i = 0; i < printed.size(); ++i ) {
			SCOPED_TRACE( printed[i] ) ;
			std::string command = shell_quoted( TALIVEN_EXECUTABLE ) + " " + printed[i] + " -o out.csv" ;
			for( std::string const& option: newml ) {
				command += " " + option ;
			}
			ProgramRun const run = run_in_shell( dir, command ) ;
			ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
			EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), c.reads[i] ) ;
			// Each variant once.
			std::vector< std::string > rsids = column( dir.path( "out.csv" ), "rsid" ) ;
			std::sort( rsids.begin(), rsids.end() ) ;
			EXPECT_EQ( std::adjacent_find( rsids.begin(), rsids.end() ), rsids.end() ) ;
			if( c.reads[i] == imputed ) {
				EXPECT_EQ( rows_of( dir.path( "out.csv" ) ), rows_of( dir.path( "named.csv" ) ) ) ;
			}
		}
	}
}

// -list_input_files refuses what the run refuses, in the run's words (so
// that a study does not start jobs that can only fail), and lists a set the
// run reads.
TEST( ChromosomeFileSets, ListingTheInputFilesRefusesWhatTheRunRefuses ) {
	TempDir dir ;
	std::filesystem::copy_file( data + "samples.sample", dir.path( "s.sample" ) ) ;
	copy_folder( dir, "imputed", "imputed" ) ;
	copy_folder( dir, "server", "ser ver" ) ;
	std::filesystem::create_directories( dir.path( "twice" ) ) ;
	std::filesystem::copy_file( data + "imputed/chr1.imputed.gen", dir.path( "twice/d_7.gen" ) ) ;
	std::filesystem::copy_file( data + "imputed/chr1.imputed.gen", dir.path( "twice/d_chr7.gen" ) ) ;
	struct Case {
		std::string path ;
		std::string refusal ;
	} const cases[] = {
		{ "ser ver/chr#.vcf.gz", "!! Error detected in source \"ser ver/chr#.vcf.gz\": the \"#\" stands for the chromosome alone, but in" },
		{ "imputed/chr#", "!! Error detected in source \"imputed/chr#\": the \"#\" stands for the chromosome alone, but in" },
		{ "twice/d_#.gen", "!! Error detected in source \"twice/d_#.gen\": the files \"twice/d_7.gen\" and \"twice/d_chr7.gen\" name one chromosome" },
		{ "missing/chr#.gen", "No file matches the path \"missing/chr#.gen\"; its folder \"missing\" cannot be listed (No such file or directory)" },
		{ "imputed/chr#.vcf", "No file matches the path \"imputed/chr#.vcf\"" },
		{ "imputed/chr#.imputed.gen", "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.path ) ;
		std::vector< std::string > const command = { "-data", c.path, "s.sample", "-summary_stats_only", "-o", "out.csv" } ;
		Result const run = run_taliven( dir, command ) ;
		std::vector< std::string > listing = command ;
		listing.push_back( "-list_input_files" ) ;
		Result const listed = run_taliven( dir, listing ) ;
		if( c.refusal.empty() ) {
			ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
			ASSERT_EQ( listed.status, 0 ) << listed.out << listed.err ;
			EXPECT_EQ( listed.out.find( "Input files:\n  cohort 1 genotypes: " ), 0u ) << listed.out ;
			EXPECT_NE( listed.out.find( "chrX.imputed.gen (" ), std::string::npos ) << listed.out ;
			continue ;
		}
		EXPECT_EQ( run.status, 255 ) ;
		EXPECT_EQ( listed.status, 255 ) ;
		// The refusal's line, whole, as the run says it.
		std::size_t const at = run.out.find( c.refusal ) ;
		ASSERT_NE( at, std::string::npos ) << run.out << run.err ;
		std::string const line = run.out.substr( at, run.out.find( '\n', at ) + 1 - at ) ;
		EXPECT_NE( listed.out.find( line ), std::string::npos ) << listed.out << listed.err ;
		EXPECT_EQ( listed.out.find( "Input files:" ), std::string::npos ) << listed.out ;
		EXPECT_FALSE( std::filesystem::exists( dir.path( "out.csv" ) ) ) ;
	}
}

// A file of a "#" path whose variants lie on a chromosome its name does not
// give is refused, naming it, before any result is written: a merged file
// (bcftools concat of chr1 and chr2, as VCF and as GEN with a chromosome
// column) beside the files it merges, and a file of chromosome 1 that holds
// chromosome 2 too. The -data printed reads the file alone, and the path,
// the file moved away, reads each variant once.
TEST( ChromosomeFileSets, AFileWhoseVariantsLieOnAnotherChromosomeThanItsNameGivesIsRefused ) {
	std::vector< std::string > const both = { "1", "1", "1", "2", "2", "2" } ;
	struct Case {
		std::string name ;
		// The files, from the data folder's "merged", and their names.
		std::vector< std::pair< std::string, std::string > > files ;
		std::string path ;
		std::string refused ;
		std::string says ;
		// The chromosomes of the rows that the file alone gives, and those
		// the path gives without it.
		std::vector< std::string > alone ;
		std::vector< std::string > without ;
	} const cases[] = {
		{ "bcftools concat beside the VCFs it merges",
		  { { "chr1.dose.vcf.gz", "chr1.dose.vcf.gz" }, { "chr2.dose.vcf.gz", "chr2.dose.vcf.gz" }, { "chrALL.dose.vcf.gz", "chrALL.dose.vcf.gz" } },
		  "me rged/chr#.dose.vcf.gz", "me rged/chrALL.dose.vcf.gz",
		  "the \"#\" of -data \"me rged/chr#.dose.vcf.gz\" stands for \"ALL\" in this file's name, which gives its variants the chromosome \"ALL\""
		  " (no name of 1 to 22, X, Y, XY or MT in any spelling), but its variant 1_1 at position 1000 lies on chromosome 1:",
		  both, both },
		{ "bcftools --3N6 GEN files beside their merge",
		  { { "chr1.gen", "chr1.gen" }, { "chr2.gen", "chr2.gen" }, { "chrALL.gen", "chrALL.gen" } },
		  "me rged/chr#.gen", "me rged/chrALL.gen", "stands for \"ALL\" in this file's name", both, both },
		{ "a file of chromosome 1 holding chromosome 2 too",
		  { { "chrALL.gen", "chr1.gen" }, { "chr2.gen", "chr2.gen" } },
		  "me rged/chr#.gen", "me rged/chr1.gen",
		  "stands for \"1\" in this file's name, which gives its variants chromosome 1, but its variant 2:1000_A_G at position 1000 lies on chromosome 2:",
		  both, { "2", "2", "2" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::filesystem::copy_file( data + "samples.sample", dir.path( "s.sample" ) ) ;
		std::filesystem::create_directories( dir.path( "me rged" ) ) ;
		std::filesystem::create_directories( dir.path( "elsewhere" ) ) ;
		for( auto const& file: c.files ) {
			std::filesystem::copy_file( data + "merged/" + file.first, dir.path( "me rged/" + file.second ) ) ;
		}
		std::vector< std::string > const options = { "-summary_stats_only", "-o", "out.csv", "-log", "run.log" } ;
		std::vector< std::string > arguments = { "-data", c.path, "s.sample" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const refused = run_taliven( dir, arguments ) ;
		ASSERT_TRUE( e2e::declined_with( refused, "!! Error detected in source \"" + c.refused + "\": ", dir.path( "out.csv" ) ) ) ;
		EXPECT_NE( refused.out.find( c.says ), std::string::npos ) << refused.out ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( c.says ), std::string::npos ) ;
		std::vector< std::string > const printed = printed_data( refused.out ) ;
		ASSERT_EQ( printed, std::vector< std::string >{ "-data " + shell_quoted( c.refused ) + " 's.sample'" } ) << refused.out ;

		std::string command = shell_quoted( TALIVEN_EXECUTABLE ) + " " + printed.front() ;
		for( std::string const& option: options ) {
			command += " " + option ;
		}
		ProgramRun const alone = run_in_shell( dir, command ) ;
		ASSERT_EQ( alone.status, 0 ) << alone.out << alone.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), c.alone ) ;

		std::filesystem::rename( dir.path( c.refused ), dir.path( "elsewhere/moved" ) ) ;
		Result const without = run_taliven( dir, arguments ) ;
		ASSERT_EQ( without.status, 0 ) << without.out << without.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), c.without ) ;
	}
}

// A path that matches part of a set split across compression endings reads
// that part and says, on the screen and in the log, which files it leaves
// out; the commands it prints, run, give those files its ending, after which
// the same path reads the whole set, each chromosome once, without a word.
TEST( ChromosomeFileSets, APathThatReadsPartOfASplitSetSaysWhatItLeavesOut ) {
	struct Case {
		std::string path ;
		std::vector< std::string > reads ;
		std::string says ;
	} const cases[] = {
		{ "spl it/chr#.gen", { "2", "2", "2", "10", "10", "10" },
		  "!! Warning: cohort 1's -data \"spl it/chr#.gen\" reads 2 files, of chromosomes 2, 10, and leaves out 2 files of its set that end"
		  " otherwise, of chromosomes 1, X: \"spl it/chr1.gen.gz\", \"spl it/chrX.gen.gz\". To read the whole set, give those files the path's"
		  " ending first, after which the same -data reads them all:\n   gzip -dc 'spl it/chr1.gen.gz' > 'spl it/chr1.gen'"
		  " && gzip -dc 'spl it/chrX.gen.gz' > 'spl it/chrX.gen'\n" },
		{ "spl it/chr#.gen.gz", { "1", "1", "1", "X", "X", "X" },
		  "!! Warning: cohort 1's -data \"spl it/chr#.gen.gz\" reads 2 files, of chromosomes 1, X, and leaves out 2 files of its set that end"
		  " otherwise, of chromosomes 2, 10: \"spl it/chr2.gen\", \"spl it/chr10.gen\". To read the whole set, give those files the path's"
		  " ending first, after which the same -data reads them all:\n   gzip -c 'spl it/chr2.gen' > 'spl it/chr2.gen.gz'"
		  " && gzip -c 'spl it/chr10.gen' > 'spl it/chr10.gen.gz'\n" },
	} ;
	std::vector< std::string > const whole = { "1", "1", "1", "2", "2", "2", "10", "10", "10", "X", "X", "X" } ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.path ) ;
		TempDir dir ;
		std::filesystem::copy_file( data + "samples.sample", dir.path( "s.sample" ) ) ;
		std::filesystem::create_directories( dir.path( "spl it" ) ) ;
		for( std::string const chromosome: { "1", "2", "10", "X" } ) {
			bool const compressed = chromosome == "1" || chromosome == "X" ;
			dir.write( "spl it/chr" + chromosome + ( compressed ? ".gen.gz" : ".gen" ), read_file( data + "split/chr" + chromosome + ".gen" ), compressed ) ;
		}
		std::vector< std::string > const arguments = { "-data", c.path, "s.sample", "-summary_stats_only", "-o", "out.csv", "-log", "run.log" } ;
		Result const part = run_taliven( dir, arguments ) ;
		ASSERT_EQ( part.status, 0 ) << part.out << part.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), c.reads ) ;
		ASSERT_NE( part.out.find( c.says ), std::string::npos ) << part.out ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( c.says ), std::string::npos ) ;

		std::size_t const start = c.says.find( "\n   " ) + 4 ;
		ProgramRun const given = run_in_shell( dir, c.says.substr( start, c.says.size() - 1 - start ) ) ;
		ASSERT_EQ( given.status, 0 ) << given.out << given.err ;
		Result const all = run_taliven( dir, arguments ) ;
		ASSERT_EQ( all.status, 0 ) << all.out << all.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), whole ) ;
		EXPECT_EQ( all.out.find( "!! Warning" ), std::string::npos ) << all.out ;
	}
}

// A BGEN whose chromosome field is "NA" gives its variants no chromosome,
// as an empty field does and as -assume_chromosome reads "NA": beside a GEN
// file that gives none it is joined, -assume_chromosome gives it one, and
// beside a file that names chromosome 1 the refusal's advice, run, gives
// the BGEN's variants that chromosome. The same holds for the chromosome
// column of a GEN file.
TEST( ChromosomeFileSets, AChromosomeOfNAIsNone ) {
	std::size_t const n = 12 ;
	std::vector< std::string > ids ;
	for( std::size_t i = 0; i < n; ++i ) {
		ids.push_back( "s" + std::to_string( i + 1 ) ) ;
	}
	std::vector< VariantId > variants ;
	for( std::size_t v = 0; v < 3; ++v ) {
		variants.push_back( VariantId{ "SNP" + std::to_string( v + 1 ), "rs" + std::to_string( v + 1 ), "NA", uint32_t( 1000 * ( v + 1 ) ), { "A", "G" } } ) ;
	}
	// Hard calls that vary with the sample and the variant.
	auto call = []( std::size_t i, std::size_t v ) { return int( ( i * ( v + 2 ) + v ) % 3 ) ; } ;
	auto bgen = [&]( std::string const& chromosome ) {
		BgenFile file ;
		file.number_of_samples = uint32_t( n ) ;
		file.sample_ids = ids ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			VariantId id = variants[v] ;
			id.chromosome = chromosome ;
			std::vector< std::array< uint32_t, 2 > > values ;
			for( std::size_t i = 0; i < n; ++i ) {
				values.push_back( { call( i, v ) == 0 ? 255u : 0u, call( i, v ) == 1 ? 255u : 0u } ) ;
			}
			file.add_variant( id, bgen_v12_diploid_payload( values ) ) ;
		}
		return file.contents() ;
	} ;
	// A GEN file, with a chromosome column (six identifying fields) unless
	// `chromosome` is empty.
	auto gen = [&]( std::string const& chromosome ) {
		std::string result ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			result += ( chromosome.empty() ? "" : chromosome + " " ) + variants[v].snpid + " " + variants[v].rsid + " " + std::to_string( variants[v].position ) + " A G" ;
			for( std::size_t i = 0; i < n; ++i ) {
				result += std::string( " " ) + ( call( i, v ) == 0 ? "1 0 0" : call( i, v ) == 1 ? "0 1 0" : "0 0 1" ) ;
			}
			result += "\n" ;
		}
		return result ;
	} ;
	std::string samples = "ID_1 ID_2 missing\n0 0 0\n" ;
	for( std::string const& id: ids ) {
		samples += id + " " + id + " 0\n" ;
	}
	TempDir dir ;
	dir.write( "s.sample", samples ) ;
	dir.write( "na.bgen", bgen( "NA" ) ) ;
	dir.write( "empty.bgen", bgen( "" ) ) ;
	dir.write( "none.gen", gen( "" ) ) ;
	dir.write( "na.gen", gen( "NA" ) ) ;
	dir.write( "one.gen", gen( "1" ) ) ;
	struct Case {
		std::string name ;
		std::vector< std::string > files ;
		std::vector< std::string > options ;
		std::string chromosome ;
	} const cases[] = {
		{ "a BGEN's NA beside a GEN without chromosome", { "na.bgen", "none.gen" }, {}, "NA" },
		{ "a BGEN's empty field beside a GEN without chromosome", { "empty.bgen", "none.gen" }, {}, "NA" },
		{ "a GEN's NA beside a BGEN's", { "na.gen", "na.bgen" }, {}, "NA" },
		{ "a BGEN's NA given chromosome 1", { "na.bgen", "none.gen" }, { "-assume_chromosome", "1" }, "1" },
		{ "a GEN's NA given chromosome 1 beside one that names it", { "na.gen", "one.gen" }, { "-assume_chromosome", "1" }, "1" },
		{ "a BGEN's NA with -assume_chromosome na", { "na.bgen", "none.gen" }, { "-assume_chromosome", "na" }, "NA" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< std::string > arguments = { "-summary_stats_only", "-o", "out.csv" } ;
		for( std::string const& file: c.files ) {
			arguments.insert( arguments.end(), { "-data", file, "s.sample" } ) ;
		}
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const run = run_taliven( dir, arguments ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( variants.size(), c.chromosome ) ) ;
	}

	// Beside a file that names chromosome 1, the advice is that chromosome,
	// and runs.
	Result const refused = run_taliven( dir, { "-data", "one.gen", "s.sample", "-data", "na.bgen", "s.sample", "-summary_stats_only", "-o", "out.csv" } ) ;
	ASSERT_TRUE( e2e::declined_with( refused, "!! Error: cohort 2 (\"na.bgen\") gives no chromosome to variant 1 of the analysis, which cohort 1 (\"one.gen\") places on chromosome 1:\n", dir.path( "out.csv" ) ) ) ;
	EXPECT_EQ( refused.out.find( "-assume_chromosome 'NA'" ), std::string::npos ) << refused.out ;
	std::size_t const advice = refused.out.find( "give -assume_chromosome '1':" ) ;
	ASSERT_NE( advice, std::string::npos ) << refused.out ;
	ProgramRun const advised = run_in_shell( dir, shell_quoted( TALIVEN_EXECUTABLE ) + " -data one.gen s.sample -data na.bgen s.sample -summary_stats_only -o out.csv"
		+ " " + refused.out.substr( advice + 5, refused.out.find( ':', advice ) - advice - 5 ) ) ;
	ASSERT_EQ( advised.status, 0 ) << advised.out << advised.err ;
	EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( variants.size(), "1" ) ) ;
}

// -assume_chromosome does not apply to a VCF, whose records take their
// chromosome from CHROM alone: a run that gives it says so on the screen and
// in the log, and the records keep theirs ("." none); a GEN file takes it
// without that note.
TEST( ChromosomeFileSets, AssumeChromosomeOverAVcfIsSaid ) {
	std::vector< std::string > const names = { "a", "b", "c", "d" } ;
	std::vector< VariantId > const on_1 = { { "", "r1", "1", 100 }, { "", "r2", "1", 200 } } ;
	std::vector< VariantId > const without = { { "", "r1", ".", 100 }, { "", "r2", ".", 200 } } ;
	std::vector< std::vector< int > > const calls = { { 0, 1, 2, 1 }, { 2, 1, 0, 0 } } ;
	TempDir dir ;
	dir.write( "s.sample", "ID_1 ID_2 missing\n0 0 0\na a 0\nb b 0\nc c 0\nd d 0\n" ) ;
	dir.write( "on 1.vcf", vcf_of_calls( names, on_1, calls ) ) ;
	dir.write( "none.vcf", vcf_of_calls( names, without, calls ) ) ;
	dir.write( "none.gen", "--- r1 100 A G 1 0 0 0 1 0 0 0 1 0 1 0\n--- r2 200 A G 0 0 1 0 1 0 1 0 0 1 0 0\n" ) ;
	struct Case {
		std::string file ;
		std::string chromosome ;
		std::string value ;
		std::string note ;
	} const cases[] = {
		{ "on 1.vcf", "1", "X", "!! Note: -assume_chromosome 'X' does not apply to cohort 1's VCF \"on 1.vcf\": a VCF's records take their chromosome"
		  " from its CHROM column alone, so each keeps the one written there (a record whose CHROM is \".\" has none: write the chromosome there).\n" },
		{ "none.vcf", "NA", "1", "!! Note: -assume_chromosome '1' does not apply to cohort 1's VCF \"none.vcf\":" },
		{ "none.gen", "7", "7", "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.file ) ;
		Result const run = run_taliven( dir, { "-data", c.file, "s.sample", "-summary_stats_only", "-o", "out.csv", "-log", "run.log", "-assume_chromosome", c.value } ) ;
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		EXPECT_EQ( column( dir.path( "out.csv" ), "chromosome" ), std::vector< std::string >( 2, c.chromosome ) ) ;
		std::string const log = read_file( dir.path( "run.log" ) ) ;
		if( c.note.empty() ) {
			EXPECT_EQ( run.out.find( "-assume_chromosome" ), std::string::npos ) << run.out ;
		} else {
			EXPECT_NE( run.out.find( c.note ), std::string::npos ) << run.out ;
			EXPECT_NE( log.find( c.note ), std::string::npos ) << log ;
		}
	}
}

// A legend that bcftools convert --haplegendsample wrote, with a blank line
// added at its end (as an editor leaves one), reads as it did: blank lines
// at the end of a legend are no variants, as at the end of the .hap file.
TEST( ChromosomeFileSets, ABlankLineAtTheEndOfABcftoolsLegendIsNoVariant ) {
	std::string const haplotypes = TALIVEN_SOURCE_DIR "/tests/e2e/data/bcftools_haplotypes/" ;
	TempDir dir ;
	std::filesystem::create_directories( dir.path( "as written" ) ) ;
	std::filesystem::create_directories( dir.path( "blank" ) ) ;
	for( std::string const folder: { "as written", "blank" } ) {
		std::filesystem::copy_file( haplotypes + "impute_20.hap.gz", dir.path( folder + "/impute_20.hap.gz" ) ) ;
	}
	std::filesystem::copy_file( haplotypes + "impute_20.legend.gz", dir.path( "as written/impute_20.legend.gz" ) ) ;
	std::string const legend = gunzip_file( haplotypes + "impute_20.legend.gz" ) ;
	ASSERT_EQ( legend.back(), '\n' ) ;
	for( std::string const end: { "\n", "\n\n", " \n" } ) {
		SCOPED_TRACE( "\"" + end + "\"" ) ;
		dir.write( "blank/impute_20.legend.gz", legend + end, true ) ;
		for( std::string const folder: { "as written", "blank" } ) {
			Result const run = run_taliven( dir, {
				"-data", folder + "/impute_#.hap.gz", haplotypes + "calls.sample", "-filetype", "impute_haplotypes",
				"-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-o", folder + ".csv"
			} ) ;
			ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		}
		EXPECT_EQ( rows_of( dir.path( "blank.csv" ) ), rows_of( dir.path( "as written.csv" ) ) ) ;
		EXPECT_EQ( read_csv_table( read_file( dir.path( "blank.csv" ) ) ).rows.size(), 12u ) ;
	}
}
