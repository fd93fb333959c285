// Whole runs of the built taliven on genotype files given as pipes: a FIFO
// that a thread fills, as "cat x | taliven -data /dev/stdin" or a process
// substitution do. A run that reads the variants once must write what the
// same run on a regular file of the same bytes writes, for every reader; a
// run that must read the file a second time must stop, saying that the file
// is a pipe and is to be saved to a file first.

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "BgenWriter.hpp"
#include "Compression.hpp"
#include "FifoWriter.hpp"
#include "ParamNames.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	std::size_t const number_of_samples = 4 ;

	// The genotype of sample s at variant v: 0, 1 or 2 copies of the second
	// allele, varied so that no two neighbouring variants are alike.
	int call( std::size_t v, std::size_t s ) {
		return int( ( v * 7 + s * 5 + v / 3 ) % 3 ) ;
	}

	char const* const triples[] = { "1 0 0", "0 1 0", "0 0 1" } ;

	// Longer than the blocks a pipe is read in, so that the first line read
	// to set the reader up and the rest come from different reads.
	std::string gen_file( std::size_t variants ) {
		std::string result ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "1 SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G" ;
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				// Some samples uncertain, as imputed ones are.
				result += " " + std::string( ( v + s ) % 5 == 0 ? "0.1 0.8 0.1" : triples[ call( v, s ) ] ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// A header longer than a read block too (many contig lines, as real
	// files have), then GT and GP of four samples.
	std::string vcf_file( std::size_t variants ) {
		std::string result = "##fileformat=VCFv4.2\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n" ;
		for( int i = 0; i < 3000; ++i ) {
			result += "##contig=<ID=chr" + std::to_string( i ) + ",length=" + std::to_string( 1000000 + i ) + ">\n" ;
		}
		result += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\n" ;
		char const* const calls[] = { "0/0", "0/1", "1/1" } ;
		char const* const probabilities[] = { "1,0,0", "0,1,0", "0,0,1" } ;
		for( std::size_t v = 0; v < variants; ++v ) {
			result += "1\t" + std::to_string( 1000 + v ) + "\trs" + std::to_string( v ) + "\tA\tG\t.\t.\t.\tGT:GP" ;
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				result += std::string( "\t" ) + calls[ call( v, s ) ] + ":" + ( ( v + s ) % 5 == 0 ? "0.1,0.8,0.1" : probabilities[ call( v, s ) ] ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// bgzip writes a series of gzip members, each of a block of the text.
	std::string bgzip( std::string const& text ) {
		std::string result ;
		std::size_t const block = 65280 ;
		for( std::size_t start = 0; start < text.size(); start += block ) {
			result += gzip_compress( text.substr( start, block ) ) ;
		}
		return result ;
	}

	std::string dosage_file() {
		std::string result = "# made by hand\nchromosome SNPID rsid position alleleA alleleB s1 s2 s3 s4\n" ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "1 SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G" ;
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				result += ( v + s ) % 7 == 0 ? std::string( " NA" ) : " " + std::to_string( call( v, s ) ) ;
			}
			result += "\n" ;
		}
		return result ;
	}

	// Two haplotype values per sample, phased: 0 0, 0 1, 1 1 for the calls.
	std::string haplotype_values( std::size_t v, std::string const& zero, std::string const& one ) {
		std::string result ;
		for( std::size_t s = 0; s < number_of_samples; ++s ) {
			int const c = call( v, s ) ;
			result += " " + ( c > 0 ? one : zero ) + " " + ( c > 1 ? one : zero ) ;
		}
		return result ;
	}

	std::string shapeit_file() {
		std::string result ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G" + haplotype_values( v, "0", "1" ) + "\n" ;
		}
		return result ;
	}

	std::string impute_legend() {
		std::string result = "id position a0 a1\n" ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G\n" ;
		}
		return result ;
	}

	std::string impute_haplotypes() {
		std::string result ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += haplotype_values( v, "0", "1" ).substr( 1 ) + "\n" ;
		}
		return result ;
	}

	std::string haplotype_probabilities_file() {
		std::string result ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + " A G"
				+ haplotype_values( v, "0.1", "0.75" ) + "\n" ;
		}
		return result ;
	}

	std::string hapmap_file() {
		std::string result = "rsID position_b36 s1_A s1_B s2_A s2_B s3_A s3_B s4_A s4_B\n" ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "rs" + std::to_string( v ) + " " + std::to_string( 1000 + v ) + haplotype_values( v, "C", "T" ) + "\n" ;
		}
		return result ;
	}

	std::string long_file() {
		std::string result = "SNPID rsid chromosome position numberOfAlleles allele1 other_alleles sample ploidy genotype\n" ;
		char const* const calls[] = { "0/0", "0/1", "1/1" } ;
		for( std::size_t v = 0; v < 50; ++v ) {
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				result += "SNP" + std::to_string( v ) + " rs" + std::to_string( v ) + " 1 " + std::to_string( 1000 + v ) + " 2 A G s"
					+ std::to_string( s + 1 ) + " 2 " + calls[ call( v, s ) ] + "\n" ;
			}
		}
		return result ;
	}

	std::string hla_file() {
		return "IndividualID A_A A_B B_B\ns1 0.5 0.25 0.25\ns2 NA 0.5 0.5\ns3 0 1 0\ns4 1 0 0\n" ;
	}

	std::string bgen_file() {
		BgenFile file ;
		file.layout = 2 ;
		file.compression = eBgenZlib ;
		file.number_of_samples = uint32_t( number_of_samples ) ;
		for( std::size_t s = 0; s < number_of_samples; ++s ) {
			file.sample_ids.push_back( "s" + std::to_string( s + 1 ) ) ;
		}
		for( std::size_t v = 0; v < 50; ++v ) {
			VariantId id ;
			id.snpid = "SNP" + std::to_string( v ) ;
			id.rsid = "rs" + std::to_string( v ) ;
			id.chromosome = "01" ;
			id.position = uint32_t( 1000 + v ) ;
			std::vector< std::array< uint32_t, 2 > > values ;
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				values.push_back( { call( v, s ) == 0 ? 255u : 0u, call( v, s ) == 1 ? 255u : 0u } ) ;
			}
			file.add_variant( id, bgen_v12_diploid_payload( values ) ) ;
		}
		return file.contents() ;
	}

	// SNP-major, two bits a sample: 00 two first alleles, 10 one of each, 11
	// two second alleles (the .bim's fifth and sixth columns).
	std::string bed_file() {
		std::string result = "\x6C\x1B\x01" ;
		unsigned char const codes[] = { 0, 2, 3 } ;
		for( std::size_t v = 0; v < 50; ++v ) {
			unsigned char byte = 0 ;
			for( std::size_t s = 0; s < number_of_samples; ++s ) {
				byte = static_cast< unsigned char >( byte | ( codes[ call( v, s ) ] << ( 2 * s ) ) ) ;
			}
			result += char( byte ) ;
		}
		return result ;
	}

	std::string bim_file() {
		std::string result ;
		for( std::size_t v = 0; v < 50; ++v ) {
			result += "1 rs" + std::to_string( v ) + " 0 " + std::to_string( 1000 + v ) + " A G\n" ;
		}
		return result ;
	}

	struct File {
		std::string name ;
		std::string content ;
	} ;

	struct PipedRun {
		std::string name ;
		// The file that is a FIFO in the piped run, a regular file otherwise.
		File piped ;
		// Regular files beside it in both runs.
		std::vector< File > beside ;
		std::vector< std::string > options ;
	} ;

	std::vector< PipedRun > const runs = {
		{ "GEN", { "p.gen", gen_file( 3000 ) }, {}, {} },
		{ "GzipGEN", { "p.gen.gz", gzip_compress( gen_file( 3000 ) ) }, {}, {} },
		{ "GENWithAVariantSelection", { "p.gen", gen_file( 3000 ) }, {}, { "-snpid", "rs10", "rs2000", "SNP2500" } },
		{ "VCF", { "p.vcf", vcf_file( 1500 ) }, {}, {} },
		{ "VCFProbabilities", { "p.vcf", vcf_file( 1500 ) }, {}, { "-genotype_field", "GP" } },
		{ "BgzipVCF", { "p.vcf.gz", bgzip( vcf_file( 1500 ) ) }, {}, { "-genotype_field", "GP" } },
		{ "Dosage", { "p.dosage", dosage_file() }, {}, {} },
		{ "ShapeitHaplotypes", { "p.haps", shapeit_file() }, {}, { "-filetype", "shapeit_haplotypes" } },
		{ "ImputeHaplotypes", { "p.hap", impute_haplotypes() }, { { "p.legend", impute_legend() } }, { "-filetype", "impute_haplotypes" } },
		{ "HaplotypeProbabilities", { "p.txt", haplotype_probabilities_file() }, {}, { "-filetype", "impute_allele_probs" } },
		{ "HapmapHaplotypes", { "p.txt", hapmap_file() }, {}, { "-filetype", "hapmap_haplotypes" } },
		{ "LongFormat", { "p.txt", long_file() }, {}, { "-filetype", "long" } },
		{ "HLA", { "p.txt", hla_file() }, {}, { "-filetype", "hlaimp" } },
		{ "BGEN", { "p.bgen", bgen_file() }, {}, {} },
		{ "PlinkBed", { "p.bed", bed_file() }, { { "p.bim", bim_file() }, { "p.fam", "s1 s1 0 0 1 -9\ns2 s2 0 0 2 -9\ns3 s3 0 0 1 -9\ns4 s4 0 0 2 -9\n" } }, {} },
	} ;

	void PrintTo( PipedRun const& run, std::ostream* out ) {
		*out << run.name ;
	}

	// Runs the analysis in `dir` on the file `data` (and the regular files
	// beside it, written there by the caller): summary statistics, or the
	// tests and options given.
	Result analyse( TempDir const& dir, std::string const& data, std::vector< std::string > const& options, bool summary = true ) {
		dir.write( "s.sample", e2e::four_samples ) ;
		std::vector< std::string > arguments = { "-data", data, "s.sample", "-o", "out.csv" } ;
		if( summary ) {
			arguments.push_back( "-summary_stats_only" ) ;
		}
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		return run_taliven( dir, arguments, "", true ) ;
	}

	class PipedFile: public ::testing::TestWithParam< PipedRun > {} ;
}

TEST_P( PipedFile, GivesWhatTheRegularFileGives ) {
	PipedRun const& run = GetParam() ;
	TempDir regular_dir ;
	TempDir piped_dir ;
	for( File const& file: run.beside ) {
		regular_dir.write( file.name, file.content ) ;
		piped_dir.write( file.name, file.content ) ;
	}
	regular_dir.write( run.piped.name, run.piped.content ) ;
	Result const regular = analyse( regular_dir, run.piped.name, run.options ) ;
	ASSERT_EQ( regular.status, 0 ) << regular.out ;
	ResultsTable const expected = read_results_table( regular_dir.path( "out.csv" ) ) ;
	ASSERT_TRUE( expected.complete ) ;
	ASSERT_GE( expected.rows.size(), 1u ) ;

	Result piped ;
	{
		FifoWriter const fifo( piped_dir.path( run.piped.name ), run.piped.content ) ;
		piped = analyse( piped_dir, run.piped.name, run.options ) ;
	}
	ASSERT_EQ( piped.status, 0 ) << piped.out ;
	ResultsTable const read = read_results_table( piped_dir.path( "out.csv" ) ) ;
	EXPECT_TRUE( read.complete ) ;
	EXPECT_EQ( read.header, expected.header ) ;
	EXPECT_EQ( read.rows, expected.rows ) ;
}

INSTANTIATE_TEST_SUITE_P( EveryReader, PipedFile, ::testing::ValuesIn( runs ), NameOfCase() ) ;

// Conditioning on a variant reads the file for its genotypes and then again
// for the analysis; taking the variants all cohorts share lists them first.
// A pipe cannot be read twice: the run stops at once, naming the file.
TEST( PipedFileReadTwice, StopsSayingToSaveItToAFile ) {
	struct Case { std::string name ; File piped ; std::vector< std::string > options ; bool summary ; } const cases[] = {
		{ "GEN, conditioning", { "p.gen", gen_file( 3000 ) }, { "-pheno", "status", "-frequentist", "1", "-method", "expected", "-condition_on", "rs7" }, false },
		{ "VCF, overlap", { "p.vcf", vcf_file( 1500 ) }, { "-overlap" }, true },
		{ "gzip GEN, overlap", { "p.gen.gz", gzip_compress( gen_file( 3000 ) ) }, { "-overlap" }, true },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		Result result ;
		{
			FifoWriter const fifo( dir.path( c.piped.name ), c.piped.content ) ;
			result = analyse( dir, c.piped.name, c.options, c.summary ) ;
		}
		EXPECT_TRUE( e2e::declined_with(
			result,
			"!! Error detected in source \"" + c.piped.name + "\": it is a pipe (or another stream) and can be read only once, but this"
			" analysis must read it again from its start: save it to a file first and give that file instead.\n",
			dir.path( "out.csv" )
		) ) ;
	}
}
