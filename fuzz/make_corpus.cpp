// Writes the seed corpora of the fuzz targets: small, valid files of every
// format and variety the readers' tests use, plus a few cut-short ones.
//   make_fuzz_corpus <corpus directory>
// writes <corpus directory>/<target>/<name> for the targets gen, bgen, plink,
// dosage, sample_file, vcf, long, shapeit_haplotypes, impute_haplotypes,
// hap_probs, hlaimp, hapmap and text_stream. The seeds are committed; run this again only
// when they should change. The inputs of earlier findings sit beside them as
// regression-*, added by hand; this program leaves them alone.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>
#include "BgenWriter.hpp"
#include "Compression.hpp"
#include "ReaderTexts.hpp"

using namespace testing_support ;

namespace {
	// Root of the output tree. main() must set it before the first seed is written, because
	// write_seed() builds its paths from it and would otherwise write below the working directory.
	std::filesystem::path corpus ;

	// Replaces a seed of the same name and leaves other files in the target's directory untouched,
	// so renaming a seed here leaves the old file behind.
	void write_seed( std::string const& target, std::string const& name, std::string const& content ) {
		std::filesystem::path const directory = corpus / target ;
		std::filesystem::create_directories( directory ) ;
		// Binary mode matters: the contents mix LF, CR LF, zero bytes and compressed data, and a
		// translation of line ends would change them.
		std::ofstream out( directory / name, std::ios::binary | std::ios::trunc ) ;
		out.write( content.data(), std::streamsize( content.size() ) ) ;
		// A file that could not be opened is noticed here too, since writing to such a stream
		// leaves it in a failed state.
		if( !out ) {
			throw std::runtime_error( "could not write " + ( directory / name ).string() ) ;
		}
	}

	std::string gzip( std::string const& content ) {
		return testing_support::gzip_compress( content ) ;
	}

	void gen_seeds() {
		// Six leading columns, then three probabilities per sample: 12 fields make two samples.
		// The blank line between the variants, the tab, the double blank, "1e-2" and ".99" vary
		// the spelling without changing that count.
		std::string const two_lines =
			"01 SNP1 rs1 1000 A G 0.1 0.2 0.7 0 1 0\n"
			"\n"
			"chrX\tSNP2  rs2 2000 C T 0.5 0.5 0 1e-2 0 .99\n" ;
		write_seed( "gen", "one_sample", "SNP1 rs1 1000 A G 1 0 0\n" ) ;
		write_seed( "gen", "chromosome_column", two_lines ) ;
		write_seed( "gen", "chromosome_column.gz", gzip( two_lines ) ) ;
		write_seed( "gen", "three_variants", "S1 rs1 1 A G 1 0 0\nS2 rs2 2 A G 0 1 0\nS3 rs3 3 A G 0 0 1\n" ) ;
		// Six fields and no probabilities, so the chromosome column is present but the sample
		// count is zero.
		write_seed( "gen", "no_samples", "1 S rs 1 A G\n" ) ;
		// 4294967295 is the largest position that fits in 32 unsigned bits; one more would
		// overflow.
		write_seed( "gen", "nan_and_exponents", "S rs 4294967295 A G nan 0 1E-3 0.5 0.25 0.25\n" ) ;
		// Ends inside a number: the first variant has three probabilities, the second only "0" and
		// the unfinished "0.", with no line end.
		write_seed( "gen", "last_line_cut", "S1 rs1 1 A G 1 0 0\nS2 rs2 2 A G 0 0." ) ;
	}

	void dosage_seeds() {
		std::string const& header = dosage_header ;
		std::string const& commented = dosage_with_comments_and_blanks ;
		write_seed( "dosage", "two_variants", header + "1 snp1 rs1 1000 A G 0 2\n1 snp2 rs2 1001 A G 1 1\n" ) ;
		write_seed( "dosage", "comments_and_blanks", commented ) ;
		write_seed( "dosage", "comments_and_blanks.gz", gzip( commented ) ) ;
		write_seed( "dosage", "no_samples", "chromosome SNPID rsid position alleleA alleleB\n1 snp1 rs1 1000 A G\n" ) ;
		// The second variant stops after one dosage where the first has two.
		write_seed( "dosage", "last_line_cut", header + "1 snp1 rs1 1000 A G 0 2\n1 snp2 rs2 1001 A G 1" ) ;
	}

	void vcf_seeds() {
		// The Number values cover the ways VCF declares a count: fixed (0, 1, 2), per alternate
		// allele (A), per allele (R), per genotype (G) and open (.). A seed's fields must fit
		// these, except where it is meant to be refused.
		std::string const meta =
			"##fileformat=VCFv4.2\n"
			"##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
			"##INFO=<ID=AF,Number=A,Type=Float,Description=\"Frequency\">\n"
			"##INFO=<ID=DB,Number=0,Type=Flag,Description=\"In a database\">\n"
			"##FILTER=<ID=q10,Description=\"Quality below 10\">\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype probabilities\">\n"
			"##FORMAT=<ID=DS,Number=1,Type=Float,Description=\"Dosage\">\n"
			"##FORMAT=<ID=AD,Number=R,Type=Integer,Description=\"Allelic depths\">\n"
			"##FORMAT=<ID=FT,Number=.,Type=String,Description=\"Filters\">\n"
			"##FORMAT=<ID=CH,Number=1,Type=Character,Description=\"A character\">\n"
			"##FORMAT=<ID=XY,Number=2,Type=Float,Description=\"Intensities\">\n"
			"##contig=<ID=1,length=1000000>\n" ;
		// Has no line end, so that a seed can append its sample names or, for a file without
		// samples, end the line at FORMAT.
		std::string const columns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT" ;
		// The lines vary what may be absent: an identifier list containing ".", no alternate
		// allele, no chromosome. In the last line s2 is haploid, so GP has two values rather than
		// the three of a diploid, and a single "." stands for the two values of XY.
		std::string const three_samples = meta + columns + "\ts1\ts2\ts3\n"
			"1\t100\trs1,.,snp1\tA\tG\t50\tPASS\tDP=3;AF=0.5;DB\tGT:GP:DS\t0/0:1,0,0:0\t0/1:0.1,0.8,0.1:1.0\t1|1:0,0.25,0.75:2\n"
			"1\t200\t.\tC\t.\t.\t.\t.\tGT\t0/0\t./.\t0/0\n"
			".\t300\trs3\tT\tC\t.\tq10\t.\tGT:GP:XY\t1/0:0.5,0.5,0:0.1,0.2\t0:0.2,0.8:.\t.:.:.\n" ;
		write_seed( "vcf", "three_samples", three_samples ) ;
		write_seed( "vcf", "three_samples.gz", gzip( three_samples ) ) ;
		// The second line covers odd shapes: a triploid call 0/0/1, an empty FT value, a last
		// field (XY) left off for s1, and the half-missing call ./1.
		write_seed( "vcf", "every_field_type", meta + columns + "\ts1\ts2\n"
			"1\t100\trs1\tA\tG\t.\t.\tAF=0.1\tGT:GP:AD:FT:CH:DS\t1/0:0,1,0:1,2:PASS:x:1\t0|0:.:.,.:a;b:.\n"
			"1\t150\trs2\tAT\tA\t.\t.\t.\tGT:AD:FT:XY\t0/0/1:4,5:\t./1:6,7:.:0.5,1e-3\n" ) ;
		// Three alleles change the counts: AF has two values, AD three and GP six. GP runs 0/0,
		// 0/1, 1/1, 0/2, 1/2, 2/2, so the 1 in fifth place agrees with the call 1/2.
		write_seed( "vcf", "multi_allelic", meta + columns + "\ts1\ts2\n"
			"1\t100\trs1\tA\tG,T\t.\t.\tAF=0.1,0.2\tGT:GP:AD\t1/2:0,0,0,0,1,0:1,2,3\t0|0:.:.,.,.\n" ) ;
		// The header ends at FORMAT, and the data lines do as well, once with GT there and once
		// with ".".
		write_seed( "vcf", "no_samples", meta + columns + "\n1\t100\trs1\tA\tG\t.\t.\t.\tGT\n1\t200\trs2\tA\tC\t.\t.\t.\t.\n" ) ;
		// Made the way bcftools converts a GEN file.
		write_seed( "vcf", "converted", "##fileformat=VCFv4.2\n"
			"##FILTER=<ID=PASS,Description=\"All filters passed\">\n"
			"##INFO=<ID=END,Number=1,Type=Integer,Description=\"End position of the variant described in this record\">\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Genotype Probabilities\">\n"
			"##contig=<ID=01,length=2147483647>\n"
			+ columns + "\ts1\ts2\n"
			"01\t1023\t.\tG\tA\t.\t.\t.\tGT:GP\t1/1:0.004,0.094,0.902\t0/1:0.258,0.701,0.041\n"
			"01\t1777\t.\tAT\tA\t.\t.\t.\tGT:GP\t0/0:1,0,0\t1/1:0,0,1\n" ) ;
		// Each metadata line tests one rule: Number=R under version 4.1, an unexpected key, a
		// second definition of GT, a comma inside quotes, and a line without "=". The data line
		// itself is a plain haploid call.
		write_seed( "vcf", "metadata_errors", "##fileformat=VCFv4.1\n"
			"##INFO=<ID=X,Number=R,Type=Integer,Description=\"R is for 4.2\">\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\",Extra=1>\n"
			"##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
			"##other=<ID=x,Description=\"a, b\">\n"
			"##novalue\n"
			+ columns + "\ts1\n1\t1\t.\tA\tG\t.\t.\t.\tGT\t1\n" ) ;
		// The last genotype stops after its separator, "0/", so the line has its full number of
		// columns but an incomplete call.
		write_seed( "vcf", "last_line_cut", meta + columns + "\ts1\n1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\n1\t200\trs2\tA\tG\t.\t.\t.\tGT\t0/" ) ;
	}

	void long_seeds() {
		std::string const& header = long_format_header ;
		std::string const& grouped = long_format_grouped ;
		write_seed( "long", "grouped", grouped ) ;
		write_seed( "long", "grouped.gz", gzip( grouped ) ) ;
		// As bcftools query writes it from a VCF.
		write_seed( "long", "from_vcf", header +
			"01:1023 . 01 1023 2 G A s1 2 1/1\n"
			"01:1023 . 01 1023 2 G A s2 2 0/1\n"
			"01:1432 . 01 1432 2 A G s1 2 0/0\n"
			"01:1432 . 01 1432 2 A G s2 2 ./.\n" ) ;
		write_seed( "long", "header_only", header ) ;
		// Two calls that do not fit their lines: 0/3 names allele 3 although only A and G are
		// listed, and 0 gives one allele where the other seeds' calls give two.
		write_seed( "long", "bad_call", header + "snp1 rs1 1 100 2 A G s1 2 0/3\nsnp1 rs1 1 100 2 A G s2 2 0\n" ) ;
		// The row is complete and only its line end is absent, unlike the last_line_cut seeds of
		// other formats.
		write_seed( "long", "no_final_line_end", header + "snp1 rs1 1 100 2 A G s1 2 0/1" ) ;
	}

	void sample_file_seeds() {
		std::string const& standard = sample_file_with_comments ;
		write_seed( "sample_file", "standard", standard ) ;
		write_seed( "sample_file", "standard.gz", gzip( standard ) ) ;
		// The second line gives the column types. The rows mix -9 and NA, an exponent, and a
		// single CR LF among LF line ends.
		write_seed( "sample_file", "phenotypes", "id_1 id_2 missing bmi height status\n0 0 0 C P B\na a 0 21.5 1.8 1\nb b -9 -9 1.7e0 0\r\nc c 0.1 NA NA NA\n" ) ;
		write_seed( "sample_file", "one_column", "ID\n0\nx\ny" ) ;
		// S1 occurs twice in the first column with different values in the second, so only ID_1 is
		// repeated.
		write_seed( "sample_file", "duplicate", "ID_1 ID_2\n0 0\nS1 F\nS1 G\n" ) ;
	}

	void plink_seeds() {
		// The .bed signature: two fixed bytes, then 1 for variant-major order. It contains no zero
		// byte, so the plain string constructor keeps its full length.
		std::string const magic( "\x6C\x1B\x01" ) ;
		// The three files, separated as the target splits them.
		auto fileset = []( std::string const& fam, std::string const& bim, std::string const& bed ) {
			// The byte FF does not occur in the two text parts, so the first two separators found
			// are the real ones.
			std::string const separator( "\xFF\xFF" ) ;
			return fam + separator + bim + separator + bed ;
		} ;
		// Five samples at two bits each need 10 bits, which makes every variant take two bytes,
		// the second mostly padding.
		std::string five ;
		for( int i = 0; i < 5; ++i ) {
			five += "F" + std::to_string( i ) + " I" + std::to_string( i ) + " 0 0 1 -9\n" ;
		}
		// 0xE4 is 11 10 01 00 in binary. The lowest bits belong to the first sample, so the four
		// samples get the codes 00, 01, 10 and 11, one of each.
		write_seed( "plink", "four_calls", fileset( "a\nb\nc\nd\n", "1 v1 0 1 A G\n", magic + "\xE4" ) ) ;
		// Three variants of two bytes make six. The length must be given, because a string built
		// from the literal alone would stop at its first zero byte.
		write_seed( "plink", "two_byte_blocks", fileset( five, "1 v1 0 1 A G\n2 v2 0.5 2 C T extra\nX\tv3\t-1.5e-2  3\tC T\r\n", magic + std::string( "\x00\x00\xFF\x03\x1B\x02", 6 ) ) ) ;
		// Two variants of five samples need four bytes of calls; only three are present, so the
		// data ends inside the second variant.
		write_seed( "plink", "short_bed", fileset( five, "1 v1 0 1 A G\n1 v2 0 2 A G\n", magic + std::string( "\x00\x00\xFF", 3 ) ) ) ;
		// The third signature byte is 0, which means individual-major order. Being a zero byte, it
		// again requires the explicit length.
		write_seed( "plink", "individual_major", fileset( "s\n", "1 v1 0 1 A G\n", std::string( "\x6C\x1B\x00\x03", 4 ) ) ) ;
		// With an empty .fam part a variant takes no bytes, so the .bed part is the signature
		// alone.
		write_seed( "plink", "no_samples", fileset( "", "1 v1 0 1 A G\n", magic ) ) ;
	}

	// An empty BGEN file of the given layout and compression.
	BgenFile bgen( uint32_t layout, uint32_t compression, uint32_t number_of_samples, std::vector< std::string > const& sample_ids = {} ) {
		BgenFile file ;
		file.layout = layout ;
		file.compression = compression ;
		file.number_of_samples = number_of_samples ;
		file.sample_ids = sample_ids ;
		file.zlib_level = 9 ;
		return file ;
	}

	// Adds the variant "snp_<id>" / <id> on chromosome 01.
	void add( BgenFile& file, std::string const& id, uint32_t position, std::vector< std::string > const& alleles, std::string const& payload ) {
		file.add_variant( { "snp_" + id, id, "01", position, alleles }, payload ) ;
	}

	void bgen_seeds() {
		std::vector< std::string > const AG = { "A", "G" } ;
		for( uint32_t layout: { 0u, 1u } ) {
			for( uint32_t compression: { 0u, 1u } ) {
				// Only the uncompressed files carry sample identifiers, so each layout is seen
				// both with and without them.
				BgenFile b = bgen( layout, compression, 2, compression == 0 ? std::vector< std::string >{ "S1", "sample_2" } : std::vector< std::string >() ) ;
				// The integer that stands for probability 1, which differs between these layouts.
				// Half of it, 5000 or 16384, gives the second sample of rs1 probabilities 0, 0.5
				// and 0.5.
				double const one = ( layout == 0 ) ? 10000 : 32768 ;
				add( b, "rs1", 1000, AG, bgen_v11_payload( { uint32_t( one ), 0, 0, 0, uint32_t( one / 2 ), uint32_t( one / 2 ) } ) ) ;
				add( b, "rs2", 2000, AG, bgen_v11_payload( { 0, 0, 0, 0, 0, uint32_t( one ) } ) ) ;
				b.free_data = layout == 0 ? "free" : "" ;
				write_seed( "bgen", "layout" + std::to_string( layout ) + "_compression" + std::to_string( compression ), b.contents() ) ;
			}
		}
		// Compression 2, zstd in the BGEN format, is defined for layout 2 only, which is why the
		// loop above stops at 1.
		for( uint32_t compression: { 0u, 1u, 2u } ) {
			std::string const suffix = "_compression" + std::to_string( compression ) ;
			// Diploid two-allele samples, one of them missing.
			BgenFile b = bgen( 2, compression, 3, { "a", "b", "c" } ) ;
			// The first list has a byte per sample: the ploidy, plus 0x80 if missing, so 0x82 is a
			// missing diploid. Each sample stores two of its three probabilities, the last being
			// what remains: 255, 0 is certainty of the first genotype at 8 bits.
			add( b, "rs1", 10, AG, bgen_v12_payload( { 2, 2, 0x82 }, 2, false, 8, { 255, 0, 0, 255, 0, 0 } ) ) ;
			// At 16 bits the stored values may sum to 65535. The second sample's 32768 + 32767
			// reaches that exactly, leaving 0 for the third genotype; the third sample's 0, 0
			// leaves it everything.
			add( b, "rs2", 20, AG, bgen_v12_payload( { 2, 2, 2 }, 2, false, 16, { 65535, 0, 32768, 32767, 0, 0 } ) ) ;
			write_seed( "bgen", "layout2" + suffix, b.contents() ) ;
			// Each in a file of its own: the genotype setter refuses the first
			// two, which ends the reading of a file.
			BgenFile phased = bgen( 2, compression, 2 ) ;
			// Phased data stores one value per haplotype for two alleles, so ploidies 1 and 2 need
			// 1 + 2 = 3 values, here of one bit each.
			add( phased, "rs3", 30, AG, bgen_v12_payload( { 1, 2 }, 2, true, 1, { 1, 0, 1 } ) ) ;
			write_seed( "bgen", "layout2_phased_mixed_ploidy" + suffix, phased.contents() ) ;
			BgenFile three = bgen( 2, compression, 2 ) ;
			add( three, "rs4", 40, { "A", "C", "T" }, bgen_v12_payload( { 2, 1 }, 3, false, 3, { 7, 0, 0, 0, 0, 7, 0, 0 } ) ) ;
			write_seed( "bgen", "layout2_three_alleles" + suffix, three.contents() ) ;
			BgenFile wide = bgen( 2, compression, 2 ) ;
			// 0xFFFFFFFF is probability 1 at 32 bits, the largest value the width can hold.
			add( wide, "rs5", 50, AG, bgen_v12_payload( { 2, 2 }, 2, false, 32, { 0xFFFFFFFFu, 0, 0, 0 } ) ) ;
			// The haploid sample stores one value, 15 of 15. The diploid one stores 0 and 5, which
			// leaves 10, so its probabilities are 0, 1/3 and 2/3.
			add( wide, "rs6", 60, AG, bgen_v12_payload( { 1, 2 }, 2, false, 4, { 15, 0, 5 } ) ) ;
			write_seed( "bgen", "layout2_32_bits_haploid" + suffix, wide.contents() ) ;
		}
		// A file cut inside its second variant.
		BgenFile cut = bgen( 2, 0, 1 ) ;
		add( cut, "rs1", 1, AG, bgen_v12_payload( { 2 }, 2, false, 8, { 255, 0 } ) ) ;
		add( cut, "rs2", 2, AG, bgen_v12_payload( { 2 }, 2, false, 8, { 0, 255 } ) ) ;
		std::string const whole = cut.contents() ;
		// The cut is made on the finished bytes, so the counts and lengths written in them still
		// describe two whole variants.
		write_seed( "bgen", "cut_short", whole.substr( 0, whole.size() - 3 ) ) ;
	}

	void haplotype_seeds() {
		// Five columns, then two alleles per sample, so six alleles are three samples. A missing
		// allele is spelt ".", "NA" and "-" in turn.
		std::string const two_variants = "SNP1 rs1 1000 A G 0 1 1 0 . 1\nSNP2 rs2 2000 CT C NA - 1 1 0 0\n" ;
		write_seed( "shapeit_haplotypes", "two_variants", two_variants ) ;
		write_seed( "shapeit_haplotypes", "two_variants.gz", gzip( two_variants ) ) ;
		write_seed( "shapeit_haplotypes", "chromosome_column", "20 SNP1 rs1 1000 A G 0 1\n\nX SNP2 rs2 2000 A G 1 1" ) ;
		write_seed( "shapeit_haplotypes", "no_samples", "SNP1 rs1 1 A G\nSNP2 rs2 2 A G\n" ) ;
		write_seed( "shapeit_haplotypes", "trailing_blanks", "SNP1 rs1 1 A G 0 1 \r\nSNP2 rs2 2 A G 1 0\n" ) ;
		// The bad position stands in the second line, so a valid variant is read before the
		// failure.
		write_seed( "shapeit_haplotypes", "bad_position", "SNP1 rs1 1 A G 0 1\nSNP2 rs2 -2 A G 1 0\n" ) ;
		// Fields cut at runs of blanks or tabs; "?", bcftools's missing allele.
		write_seed( "shapeit_haplotypes", "missing_alleles_and_tabs", "SNP1\trs1\t1\tA\tG\t0\t1\t?\t-\t\nSNP2  rs2 2 A G ? ?  1 -  \n" ) ;

		// Legend, FF FF, .hap file.
		std::string const separator( "\xFF\xFF" ) ;
		std::string const legend = "id position a0 a1\nrs1 100 A G\nrs2 200 CT C\n" ;
		std::string const haplotypes = "0 1 1 - . 1\n1 1 0 - . -\n" ;
		write_seed( "impute_haplotypes", "haploid", legend + separator + haplotypes ) ;
		// The parts are compressed one by one and the separator stays uncompressed between them,
		// so each part is a gzip stream of its own once split.
		write_seed( "impute_haplotypes", "haploid.gz", gzip( legend ) + separator + gzip( haplotypes ) ) ;
		write_seed( "impute_haplotypes", "extra_columns", "id position a0 a1 type\nrs1 5 A G SNP\nrs2 6 C T SNP\n" + separator + "0 1 \n1 1 \n" ) ;
		// One row of haplotypes for a legend of two variants; header_only below is the reverse, a
		// row for which the legend has no variant.
		write_seed( "impute_haplotypes", "short_hap", legend + separator + "0 1\n" ) ;
		write_seed( "impute_haplotypes", "digit_two", legend + separator + "0 1\n2 0\n" ) ;
		write_seed( "impute_haplotypes", "no_samples", legend + separator ) ;
		write_seed( "impute_haplotypes", "header_only", "id position a0 a1\n" + separator + "0 0\n" ) ;
		write_seed( "impute_haplotypes", "missing_alleles", legend + separator + "? ? 1 -\n? - 0 ?\n" ) ;
	}

	void hap_probs_seeds() {
		// Two values per sample, so four are two samples. 1.5 and nan parse as numbers but are not
		// probabilities.
		std::string const chromosome_column = "chr1 SNP1 rs1 1000 A G 0.1 0.9 1 0\nchr1 SNP2 rs2 2000 C T 1.5 nan 0 0.25\n" ;
		write_seed( "hap_probs", "chromosome_column", chromosome_column ) ;
		write_seed( "hap_probs", "chromosome_column.gz", gzip( chromosome_column ) ) ;
		write_seed( "hap_probs", "no_chromosome_column", "SNP1 rs1 1 A G 0 1\nSNP2 rs2 2 A G 1e-3 0.5\nSNP3 rs3 3 A G 0 1" ) ;
		write_seed( "hap_probs", "no_samples", "S1 rs1 10 A G\nS2 rs2 20 C T\n" ) ;
		// Both lines hold two values. What sets the second apart is the blank before its line end,
		// which splitting at single blanks turns into an extra empty field.
		write_seed( "hap_probs", "wrong_count", "S1 rs1 1 A G 0 1\nS2 rs2 2 A G 0 1 \n" ) ;
	}

	void hlaimp_seeds() {
		std::string const two_alleles = "IndividualID A_A A_B B_B\ns1 0.5 0.25 0.25\ns2 NA 0.5 0.5\r\ns3 0 1 0\n" ;
		write_seed( "hlaimp", "two_alleles", two_alleles ) ;
		write_seed( "hlaimp", "two_alleles.gz", gzip( two_alleles ) ) ;
		// Column names join two allele names with "_", and these make the split unclear: A_B_A can
		// be A with B_A or A_B with A, "__" has only separators, and B has none. Each row has
		// eight values for the eight columns.
		write_seed( "hlaimp", "allele_names",
			"IndividualID\tDRB1*01:01_DRB1*01:01 DRB1*01:01_DRB1*04:01 DRB1*04:01_DRB1*04:01 A_ _A __ A_B_A B\n"
			"x 0.25 0.5 0.25 0 0 0 0 1\ny NA 1 0 0 0 0 0 0\n" ) ;
		write_seed( "hlaimp", "no_columns", "IndividualID\na\nb\n" ) ;
		write_seed( "hlaimp", "repeated_sample", "IndividualID A_A\ns1 1\ns1 0\n" ) ;
	}

	void hapmap_seeds() {
		// Two columns per sample. The variants show one allele (rs1), three alleles (rs2, A, C and
		// T, with a trailing blank) and two with C seen first (rs3).
		std::string const two_samples = "rsID position_b36 NA1_A NA1_B NA2_A NA2_B\nrs1 1000 A A A A\nrs2 2000 A A C T \nrs3 3000 C A A A\n" ;
		write_seed( "hapmap", "two_samples", two_samples ) ;
		write_seed( "hapmap", "two_samples.gz", gzip( two_samples ) ) ;
		write_seed( "hapmap", "no_samples", "rsID position_b36\nrs1 5\nrs2 6" ) ;
		write_seed( "hapmap", "two_trailing_newlines", "rsID position_b36 a b\nrs1 5 A G\n\n" ) ;
	}

	// A fuzz_text_stream input: the script and the content, then the settings
	// that FuzzedDataProvider takes from the end (the last byte first).
	std::string text_stream_input(
		uint8_t mode, uint8_t block_size, uint16_t member_size, uint8_t level, uint8_t padding,
		std::string const& script, std::string const& content
	) {
		// Settings are appended in reverse of the order they are taken: mode first, then block
		// size, member size, level, padding and script length. Changing the order here or in the
		// target alone would give every existing seed another meaning.
		std::string result = script + content ;
		// Stored in one byte, so a script may have at most 255 operations.
		result.push_back( char( script.size() ) ) ;
		// Padding and member size are stored less one, so both must be at least 1; a padding of 0
		// would wrap to 255.
		result.push_back( char( padding - 1 ) ) ;
		result.push_back( char( level ) ) ;
		// Low byte first, because the provider reads backwards and takes the high byte first. A
		// member size of 20 is stored as 19, the bytes 0x13 and 0x00.
		result.push_back( char( ( member_size - 1 ) & 0xff ) ) ;
		result.push_back( char( ( member_size - 1 ) >> 8 ) ) ;
		result.push_back( char( block_size ) ) ;
		result.push_back( char( mode ) ) ;
		return result ;
	}

	void text_stream_seeds() {
		std::string const vcf = std::string( "##fileformat=VCFv4.2\n##x=y\n" ) + "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\n"
			+ "1\t100\trs1\tA\tG\t.\t.\t.\tGT\t0/1\n" ;
		// Operations: 0 get, 1 peek, 2 unget, 3 putback, 4 read, 5 getline, 6 ignore, 7 rewind;
		// the upper five bits are the argument.
		std::string const script = { 5, 5, 0, 2, 1, 3, 0x20, 4, 1, 2 | 0x18, 7, 6, 5, 2, 0 } ;
		// Mode: storage (0 plain, 1 gzip, 2 gzip members, 3 as given) + 4 Windows
		// line ends read as Unix ones + 8 zero padding + 16 pipe + 32 named as
		// gzip + 64 every line feed stored as CR LF.
		write_seed( "text_stream", "plain_blocks_of_1", text_stream_input( 0, 1, 1, 6, 1, script, vcf ) ) ;
		write_seed( "text_stream", "gzip_blocks_of_3", text_stream_input( 1, 3, 1, 6, 1, script, vcf ) ) ;
		write_seed( "text_stream", "members_of_7_blocks_of_2", text_stream_input( 2, 2, 7, 9, 1, script, vcf ) ) ;
		write_seed( "text_stream", "crlf_gzip_blocks_of_5", text_stream_input( 1 | 4 | 64, 5, 1, 6, 1, script, vcf ) ) ;
		// Without the 4 in the mode, the CR of each stored CR LF stays visible to the reader,
		// unlike in the seed above.
		write_seed( "text_stream", "crlf_as_stored", text_stream_input( 64, 4, 1, 6, 1, script, vcf ) ) ;
		write_seed( "text_stream", "padded_members_pipe", text_stream_input( 2 | 8 | 16, 7, 20, 1, 12, script, vcf ) ) ;
		write_seed( "text_stream", "pipe_plain_default_blocks", text_stream_input( 16, 0, 1, 6, 1, script, vcf ) ) ;
		// Storage 3 passes the bytes on unchanged, which lets the seed hold a gzip stream broken
		// off after 30 bytes and followed by text.
		write_seed( "text_stream", "damaged_gzip", text_stream_input( 3, 2, 1, 6, 1, script, gzip( vcf ).substr( 0, 30 ) + "xyz" ) ) ;
		// A whole gzip stream followed by five zero bytes. The zeros are part of the content here
		// and do not come from the padding setting.
		write_seed( "text_stream", "gzip_as_given_padded", text_stream_input( 3, 3, 1, 6, 1, script, gzip( vcf ) + std::string( 5, '\0' ) ) ) ;
		write_seed( "text_stream", "plain_named_gzip", text_stream_input( 32, 1, 1, 6, 1, script, vcf ) ) ;
	}
}

int main( int argc, char** argv ) {
	if( argc != 2 ) {
		std::cerr << "usage: " << argv[0] << " <corpus directory>\n" ;
		return 2 ;
	}
	// Must come before the seed functions, which take the directory from this variable.
	corpus = argv[1] ;
	// The first failure ends the run with status 1, as against 2 for wrong usage. Seeds written
	// before it stay on disk, so the corpus may then be a mix of old and new files.
	try {
		gen_seeds() ;
		dosage_seeds() ;
		sample_file_seeds() ;
		vcf_seeds() ;
		long_seeds() ;
		plink_seeds() ;
		bgen_seeds() ;
		haplotype_seeds() ;
		hap_probs_seeds() ;
		hlaimp_seeds() ;
		hapmap_seeds() ;
		text_stream_seeds() ;
	} catch( std::exception const& e ) {
		std::cerr << "make_fuzz_corpus: " << e.what() << "\n" ;
		return 1 ;
	}
	return 0 ;
}
