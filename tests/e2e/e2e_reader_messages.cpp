// The text readers run end to end on files that are valid but were refused,
// or read wrongly, for how they were stored, and on files that are broken in
// ways a message must explain. A file stored differently (compressed under
// any name, with Windows line ends, a VCF 4.0 header declaring Number=G) must
// give the results of its plain Unix counterpart; a broken one must end the
// run with status 255 and a message holding the given fragments, naming the
// file and what happened.

#include <cstddef>
#include <regex>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "Compression.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

using namespace testing_support ;

namespace {
	// The sample file shared by the runs: a line of column names, a line of column types, then one
	// line for each of s1, s2 and s3. The builders below write genotypes for exactly three
	// samples, and the VCF and dosage headers name them s1, s2 and s3 in this order, so a change
	// here must be made there too.
	std::string const samples = "ID_1 ID_2 missing\n0 0 0\ns1 s1 0\ns2 s2 0\ns3 s3 0\n" ;

	// The three samples' genotypes of variant v (0, 1 or 2 copies of the
	// second allele), varied so that no two variants look alike.
	int copies( std::size_t v, std::size_t i ) { return int( ( v + 2 * i + v / 3 ) % 3 ) ; }

	// Positions rise by 10 from 1000, so variant 1 is at 1010. The test of broken files searches
	// for this text to find the variant it spoils, so each builder that writes positions must take
	// them from here.
	std::string position( std::size_t v ) { return std::to_string( 1000 + 10 * v ) ; }

	// A GEN file has no header, so variant v is on line v + 1. Each sample has three
	// probabilities, one of them 1: variant 0, with 0, 2 and 1 copies, becomes "SNP0 rs0 1000 A G
	// 1 0 0 0 0 1 0 1 0".
	std::string gen_file( std::size_t variants ) {
		std::string result ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + position( v ) + " A G" ;
			for( std::size_t i = 0; i < 3; ++i ) {
				int const g = copies( v, i ) ;
				result += g == 0 ? " 1 0 0" : g == 1 ? " 0 1 0" : " 0 0 1" ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// Four header lines come first, so variant v is on line v + 5. Only the first line depends on
	// the version: with "4.0" the header still declares GP with Number=G. GT and GP state the same
	// genotype, GP giving it probability 1, as in "0/1:0,1,0" for one copy.
	std::string vcf_file( std::size_t variants, std::string const& version = "4.2" ) {
		std::string result = "##fileformat=VCFv" + version + "\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
			"#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\n" ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "01\t" + position( v ) + "\trs" + std::to_string( v ) + "\tA\tG\t.\t.\t.\tGT:GP" ;
			for( std::size_t i = 0; i < 3; ++i ) {
				int const g = copies( v, i ) ;
				result += g == 0 ? "\t0/0:1,0,0" : g == 1 ? "\t0/1:0,1,0" : "\t1/1:0,0,1" ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// One header line holds the sample names, so variant v is on line v + 2. Each sample has a
	// single number, its copies of the second allele, where the GEN file has three probabilities.
	std::string dosage_file( std::size_t variants ) {
		std::string result = "chromosome SNPID rsid position alleleA alleleB s1 s2 s3\n" ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "01 SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + position( v ) + " A G" ;
			for( std::size_t i = 0; i < 3; ++i ) {
				result += " " + std::to_string( copies( v, i ) ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// The haplotypes of variant v: the second allele on the first haplotype
	// of samples with one copy.
	std::string haplotypes( std::size_t v ) {
		// Two alleles for each sample, with no space at either end, so that the callers can put
		// the text at the start of a line or after other columns. Variant 0, with 0, 2 and 1
		// copies, gives "0 0 1 1 1 0".
		std::string result ;
		for( std::size_t i = 0; i < 3; ++i ) {
			int const g = copies( v, i ) ;
			result += std::string( i == 0 ? "" : " " ) + ( g == 0 ? "0 0" : g == 1 ? "1 0" : "1 1" ) ;
		}
		return result ;
	}

	// Identifiers, position, alleles and haplotypes share one line and there is no header, so
	// variant v is on line v + 1.
	std::string shapeit_file( std::size_t variants ) {
		std::string result ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + position( v ) + " A G " + haplotypes( v ) + "\n" ;
		}
		return result ;
	}

	// Haplotypes alone, without identifiers or positions: line v + 1 belongs to the variant on
	// line v + 2 of the legend. The two files must therefore be built with the same count, unless
	// a case is about their disagreeing.
	std::string hap_file( std::size_t variants ) {
		std::string result ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += haplotypes( v ) + "\n" ;
		}
		return result ;
	}

	// The header puts variant v on line v + 2, with its position as the second field. The refusal
	// of a position that is too large names both numbers.
	std::string legend_file( std::size_t variants ) {
		std::string result = "id position a0 a1\n" ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "rs" + std::to_string( v ) + " " + position( v ) + " A G\n" ;
		}
		return result ;
	}

	// Puts a carriage return before each newline and leaves other characters alone, so "a\nb\n"
	// becomes "a\r\nb\r\n". The text must have Unix line ends to begin with, or its carriage
	// returns would be doubled.
	std::string windows_line_ends( std::string const& text ) {
		std::string result ;
		for( char c: text ) {
			result += ( c == '\n' ) ? std::string( "\r\n" ) : std::string( 1, c ) ;
		}
		return result ;
	}

	// As bgzip writes a file: gzip members of at most 64 KiB, one after another.
	std::string bgzip( std::string const& text ) {
		std::string result ;
		// Each step takes at most 65280 bytes of text, a little under 64 KiB, and substr stops at
		// the end of the text: 70000 bytes make members of 65280 and 4720. An empty text makes no
		// member at all, so a compressed file of nothing has to come from gzip_compress( "" ).
		for( std::size_t start = 0; start < text.size(); start += 65280 ) {
			result += gzip_compress( text.substr( start, 65280 ) ) ;
		}
		return result ;
	}

	// The compressed text without its last bytes: a download that stopped early.
	std::string cut_short( std::string const& text ) {
		std::string const compressed = gzip_compress( text ) ;
		// A gzip member ends with 8 bytes of checksum and length. Taking away 12 removes these and
		// the last 4 bytes of the compressed data, so the data itself stops early and not just its
		// checksum. The header and trailer alone take 18 bytes, so the subtraction cannot wrap.
		return compressed.substr( 0, compressed.size() - 12 ) ;
	}

	// Pairs of file name and contents. The order counts: the first test looks at the second entry
	// to see whether a case brings its own sample file.
	typedef std::vector< std::pair< std::string, std::string > > Files ;

	// Writes the files into the directory before starting the program there. The output name is
	// relative to that directory, and the callers read the results back through dir.path.
	testing_support::Result run( TempDir const& dir, Files const& files, std::vector< std::string > const& arguments, std::string const& output ) {
		for( auto const& file: files ) {
			dir.write( file.first, file.second ) ;
		}
		std::vector< std::string > all = arguments ;
		all.insert( all.end(), { "-summary_stats_only", "-o", output } ) ;
		return run_taliven( dir, all ) ;
	}

	// One case of the first test. The files leave out "s.sample", which the test adds, unless the
	// second of them is a sample file of the case's own.
	struct StoredDifferently {
		char const* name ;
		Files files ;
		std::vector< std::string > arguments ;
		// The plain Unix counterpart, whose results the run must give.
		Files plain_files ;
		std::vector< std::string > plain_arguments ;
	} ;

	// One case of the second test. Each fragment must appear somewhere in what the program says.
	// For a file cut short, the fragment that says so must come last, since the test looks at the
	// last one to tell whether line numbers are required in the message.
	struct Broken {
		char const* name ;
		Files files ;
		std::vector< std::string > arguments ;
		std::vector< std::string > fragments ;
	} ;
}

TEST( ReaderMessages, FilesStoredDifferentlyGiveTheResultsOfTheirPlainCounterpart ) {
	std::size_t const n = 40 ;
	std::vector< std::string > const gp = { "-genotype_field", "GP" } ;
	// Takes its first list by value, so the arguments in the table below can be written in place
	// and extended without changing gp, which several cases share.
	auto with = []( std::vector< std::string > a, std::vector< std::string > const& b ) {
		a.insert( a.end(), b.begin(), b.end() ) ;
		return a ;
	} ;
	// A case differs from its counterpart in how the files are stored and, where the name is the
	// point, in what they are called. The genotypes come from the same builder with the same n, so
	// any difference in the results comes from the reading.
	StoredDifferently const cases[] = {
		{ "VCF 4.0 declaring GP with Number=G", { { "v.vcf", vcf_file( n, "4.0" ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ),
			{ { "v.vcf", vcf_file( n ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ) },
		{ "bgzip VCF named .bgz", { { "v.vcf.bgz", bgzip( vcf_file( n ) ) } }, with( { "-data", "v.vcf.bgz", "s.sample" }, gp ),
			{ { "v.vcf", vcf_file( n ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ) },
		{ "gzip VCF named .GZ", { { "v.vcf.GZ", gzip_compress( vcf_file( n ) ) } }, with( { "-data", "v.vcf.GZ", "s.sample" }, gp ),
			{ { "v.vcf", vcf_file( n ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ) },
		{ "gzip VCF without a compression suffix", { { "v.vcf", bgzip( vcf_file( n ) ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ),
			{ { "v.vcf", vcf_file( n ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ) },
		{ "gzip GEN named .bgz", { { "g.gen.bgz", bgzip( gen_file( n ) ) } }, { "-data", "g.gen.bgz", "s.sample" },
			{ { "g.gen", gen_file( n ) } }, { "-data", "g.gen", "s.sample" } },
		{ "gzip sample file and GEN of other names", { { "g.txt", gzip_compress( gen_file( n ) ) }, { "s.txt", gzip_compress( samples ) } },
			{ "-data", "g.txt", "s.txt" }, { { "g.gen", gen_file( n ) } }, { "-data", "g.gen", "s.sample" } },
		{ "GEN with Windows line ends", { { "g.gen", windows_line_ends( gen_file( n ) ) } }, { "-data", "g.gen", "s.sample" },
			{ { "g.gen", gen_file( n ) } }, { "-data", "g.gen", "s.sample" } },
		{ "compressed VCF with Windows line ends", { { "v.vcf.gz", gzip_compress( windows_line_ends( vcf_file( n ) ) ) } },
			with( { "-data", "v.vcf.gz", "s.sample" }, gp ), { { "v.vcf", vcf_file( n ) } }, with( { "-data", "v.vcf", "s.sample" }, gp ) },
		{ "dosage with Windows line ends", { { "d.dosage", windows_line_ends( dosage_file( n ) ) } }, { "-data", "d.dosage", "s.sample" },
			{ { "d.dosage", dosage_file( n ) } }, { "-data", "d.dosage", "s.sample" } },
		{ "SHAPEIT haplotypes with Windows line ends", { { "h_20.haps", windows_line_ends( shapeit_file( n ) ) } },
			{ "-data", "h_#.haps", "s.sample", "-filetype", "shapeit_haplotypes" },
			{ { "h_20.haps", shapeit_file( n ) } }, { "-data", "h_#.haps", "s.sample", "-filetype", "shapeit_haplotypes" } },
		// A second cohort with Unix line ends: the alleles of the two must be the same.
		{ "IMPUTE legend and haplotypes with Windows line ends beside a Unix cohort",
			{ { "a_20.hap", windows_line_ends( hap_file( n ) ) }, { "a_20.legend", windows_line_ends( legend_file( n ) ) },
				{ "b_20.hap", hap_file( n ) }, { "b_20.legend", legend_file( n ) } },
			{ "-data", "a_#.hap", "s.sample", "-data", "b_#.hap", "s.sample", "-filetype", "impute_haplotypes" },
			{ { "a_20.hap", hap_file( n ) }, { "a_20.legend", legend_file( n ) }, { "b_20.hap", hap_file( n ) }, { "b_20.legend", legend_file( n ) } },
			{ "-data", "a_#.hap", "s.sample", "-data", "b_#.hap", "s.sample", "-filetype", "impute_haplotypes" } },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// Two directories for each case, because both runs write "out.csv" and some cases give the
		// compressed and the plain file the same name, such as "v.vcf".
		TempDir stored, plain ;
		Files files = c.files, plain_files = c.plain_files ;
		// Adds the usual sample file unless the second entry's name begins with "s.", as "s.txt"
		// does; "a_20.legend" does not, so the IMPUTE case gets it. The size is tested first,
		// since most cases have one file and no second entry to look at.
		if( files.size() < 2 || files[1].first.find( "s." ) != 0 ) {
			files.push_back( { "s.sample", samples } ) ;
		}
		plain_files.push_back( { "s.sample", samples } ) ;
		Result const read = run( stored, files, c.arguments, "out.csv" ) ;
		Result const expected = run( plain, plain_files, c.plain_arguments, "out.csv" ) ;
		// The plain run is checked first, so that a failure there is not taken for a fault in
		// reading the stored form. Without its results there is nothing to compare with, hence the
		// assertion that ends the test.
		ASSERT_EQ( expected.status, 0 ) << expected.out << expected.err ;
		ASSERT_EQ( read.status, 0 ) << read.out << read.err ;
		ResultsTable const read_table = read_results_table( stored.path( "out.csv" ) ) ;
		ResultsTable const expected_table = read_results_table( plain.path( "out.csv" ) ) ;
		EXPECT_TRUE( read_table.complete ) ;
		EXPECT_EQ( read_table.header, expected_table.header ) ;
		EXPECT_EQ( read_table.rows, expected_table.rows ) ;
		// Equal tables could both be empty or both stop early, so the count is checked against the
		// variants written. The two IMPUTE cohorts hold the same variants and still give n rows,
		// not 2n.
		EXPECT_EQ( read_table.rows.size(), n ) ;
	}
}

TEST( ReaderMessages, BrokenFilesAreRefusedSayingWhatHappened ) {
	// The size of the files that are cut short. They must be long enough to give more than three
	// whole lines before the cut, which the check on line numbers below requires.
	std::size_t const n = 400 ;
	// This is 2 to the power 32, one more than an unsigned 32-bit number can hold. A reader that
	// let the value wrap would take it for position 0 and carry on.
	std::string const too_far = "4294967296" ;
	std::string gen_far = gen_file( 3 ), vcf_far = vcf_file( 3 ), dosage_far = dosage_file( 3 ), shapeit_far = shapeit_file( 3 ), legend_far = legend_file( 3 ) ;
	// The list holds pointers so that the texts themselves are changed; a list of strings would
	// hold copies.
	for( std::string* text: { &gen_far, &vcf_far, &dosage_far, &shapeit_far, &legend_far } ) {
		text->replace( text->find( position( 1 ) ), position( 1 ).size(), too_far ) ;
	}
	// These shared texts are searched for letter for letter, so a change of wording in the
	// program's messages must be made here as well.
	std::string const largest = "4294967295, the largest position the formats hold" ;
	std::string const cut = "the gzip-compressed file is cut short or corrupt (gzip -t names the fault); compress it again from the original,"
		" or download or copy it again: it is cut short, ending before the end of its compressed data" ;
	std::string const could_not_read = "Could not read from the file: " ;
	Broken const cases[] = {
		{ "GEN position too large", { { "g.gen", gen_far } }, { "-data", "g.gen", "s.sample" },
			{ "\"g.gen\" is malformed on line 2", "Position \"4294967296\" is not a non-negative whole number: it is larger than " + largest } },
		{ "VCF position too large", { { "v.vcf", vcf_far } }, { "-data", "v.vcf", "s.sample" },
			{ "\"v.vcf\" is malformed on line 6", "Position \"4294967296\" is not a non-negative whole number: it is larger than " + largest } },
		{ "dosage position too large", { { "d.dosage", dosage_far } }, { "-data", "d.dosage", "s.sample" },
			{ "\"d.dosage\" is malformed on line 3", "Malformed line: position \"4294967296\" is not a non-negative whole number: it is larger than " + largest } },
		{ "SHAPEIT position too large", { { "h_20.haps", shapeit_far } }, { "-data", "h_#.haps", "s.sample", "-filetype", "shapeit_haplotypes" },
			{ "h_20.haps\" is malformed on line 2", "Position \"4294967296\" is not a non-negative whole number: it is larger than " + largest } },
		{ "legend position too large", { { "a_20.hap", hap_file( 3 ) }, { "a_20.legend", legend_far } },
			{ "-data", "a_#.hap", "s.sample", "-filetype", "impute_haplotypes" },
			{ "a_20.legend\" on line 3, field 2 (position): found \"4294967296\" where a non-negative whole number no larger than 4294967295" } },
		{ "compressed GEN cut short", { { "g.gen.gz", cut_short( gen_file( n ) ) } }, { "-data", "g.gen.gz", "s.sample" }, { "\"g.gen.gz\"", could_not_read + cut } },
		{ "bgzip VCF cut short", { { "v.vcf.bgz", cut_short( vcf_file( n ) ) } }, { "-data", "v.vcf.bgz", "s.sample", "-genotype_field", "GP" },
			{ "\"v.vcf.bgz\"", could_not_read + cut } },
		{ "compressed dosage cut short", { { "d.dosage", cut_short( dosage_file( n ) ) } }, { "-data", "d.dosage", "s.sample" }, { "\"d.dosage\"", "Unable to read chromosome, but not at EOF: " + cut } },
		{ "compressed SHAPEIT haplotypes cut short", { { "h_20.haps.gz", cut_short( shapeit_file( n ) ) } },
			{ "-data", "h_#.haps.gz", "s.sample", "-filetype", "shapeit_haplotypes" }, { "h_20.haps.gz\"", could_not_read + cut } },
		{ "compressed IMPUTE haplotypes cut short", { { "a_20.hap.gz", cut_short( hap_file( n ) ) }, { "a_20.legend", legend_file( n ) } },
			{ "-data", "a_#.hap.gz", "s.sample", "-filetype", "impute_haplotypes" }, { "a_20.hap.gz\"", could_not_read + cut } },
		{ "IMPUTE haplotypes shorter than the legend", { { "a_20.hap", hap_file( 3 ) }, { "a_20.legend", legend_file( 4 ) } },
			{ "-data", "a_#.hap", "s.sample", "-filetype", "impute_haplotypes" },
			{ "a_20.hap\" is malformed on line 4: The file holds 3 lines of haplotypes, but its legend \"", "a_20.legend\" lists 4 variants" } },
		{ "IMPUTE haplotypes longer than the legend", { { "a_20.hap", hap_file( 5 ) }, { "a_20.legend", legend_file( 3 ) } },
			{ "-data", "a_#.hap", "s.sample", "-filetype", "impute_haplotypes" },
			{ "a_20.hap\" is malformed on line 4: The file holds 5 lines of haplotypes, but its legend \"", "a_20.legend\" lists 3 variants" } },
		// A file without a variant line would give no samples, to be found
		// out (if at all) when they are matched to the sample file's.
		{ "empty GEN", { { "g.gen", "" } }, { "-data", "g.gen", "s.sample" },
			{ "\"g.gen\" is malformed on line 1: The file is empty: it holds no variant line." } },
		{ "compressed empty GEN", { { "g.gen.gz", gzip_compress( "" ) } }, { "-data", "g.gen.gz", "s.sample" },
			{ "\"g.gen.gz\" is malformed on line 1: The file is empty: it holds no variant line." } },
		{ "GEN of blank lines", { { "g.gen", "\n \n\t\n" } }, { "-data", "g.gen", "s.sample" },
			{ "\"g.gen\" is malformed on line 1: The file is empty: it holds no variant line." } },
		{ "empty SHAPEIT haplotypes", { { "h_20.haps", "" } }, { "-data", "h_#.haps", "s.sample", "-filetype", "shapeit_haplotypes" },
			{ "h_20.haps\" is malformed on line 1: The file is empty: it holds no variant line." } },
		{ "empty IMPUTE haplotypes", { { "a_20.hap.gz", gzip_compress( "" ) }, { "a_20.legend", legend_file( 3 ) } },
			{ "-data", "a_#.hap.gz", "s.sample", "-filetype", "impute_haplotypes" },
			{ "a_20.hap.gz\" is malformed on line 1: The file is empty: it holds no variant line." } },
		{ "empty dosage", { { "d.dosage", "" } }, { "-data", "d.dosage", "s.sample" },
			{ "\"d.dosage\" is malformed on line 1: Malformed header line: the file is empty: " } },
		{ "empty VCF", { { "v.vcf.gz", gzip_compress( "" ) } }, { "-data", "v.vcf.gz", "s.sample" },
			{ "\"v.vcf.gz\" is malformed on line 1: A VCF file begins with the line ##fileformat=VCFv4.2 (or VCFv4.0 or VCFv4.1); this file is empty." } },
	} ;
	// "malformed on line M: ... (the last line read whole is line M - 1)"
	std::regex const cut_lines( "malformed on line ([0-9]+): .*\\(the last line read whole is line ([0-9]+)\\)" ) ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		Files files = c.files ;
		files.push_back( { "s.sample", samples } ) ;
		Result const result = run( dir, files, c.arguments, "out.csv" ) ;
		EXPECT_EQ( result.status, 255 ) << result.out << result.err ;
		// Both streams are searched as one text, so the test does not depend on which of them
		// carries the message.
		std::string const said = result.out + result.err ;
		for( std::string const& fragment: c.fragments ) {
			EXPECT_NE( said.find( fragment ), std::string::npos ) << "missing: " << fragment << "\nin:\n" << said ;
		}
		// A refused run may have begun its output, but must not leave it with the closing line
		// that marks complete results.
		EXPECT_EQ( read_file( dir.path( "out.csv" ) ).find( "# Completed successfully" ), std::string::npos ) ;
		std::smatch lines ;
		if( std::regex_search( said, lines, cut_lines ) ) {
			EXPECT_EQ( std::stoul( lines[2] ) + 1, std::stoul( lines[1] ) ) << said ;
			EXPECT_GT( std::stoul( lines[2] ), 3u ) << said ;
		} else {
			// A message without the two line numbers is accepted only for cases that are not about
			// a cut file. Without this, a cut file's message could lose its line numbers and the
			// checks above would simply be passed over.
			EXPECT_EQ( c.fragments.back().find( "cut short" ), std::string::npos ) << said ;
		}
	}
}
