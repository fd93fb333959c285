// The "#" of a genotype path stands for the chromosome alone: a path whose
// matches hold more of the file name ("1.imputed", "X.gen") is refused with
// the -data to give, and where no one path reads the set, the refusal names
// each choice and says why.

#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "context/hash_path_matches.hpp"

using ruzerev::wildcard::FilenameMatch ;

namespace {
	// The matches of `path` among the file names, in the order listed (that
	// of their match texts as chromosomes), each with the text the "#"
	// stands for in it.
	std::vector< FilenameMatch > matches( std::string const& path, std::vector< std::string > const& names ) {
		std::size_t const slash = path.rfind( '/' ) + 1 ;
		std::string const directory = path.substr( 0, slash ) ;
		std::string const prefix = path.substr( slash, path.find( '#', slash ) - slash ) ;
		std::string const suffix = path.substr( path.find( '#', slash ) + 1 ) ;
		std::vector< FilenameMatch > result ;
		for( std::string const& name: names ) {
			EXPECT_EQ( name.compare( 0, prefix.size(), prefix ), 0 ) << name ;
			EXPECT_EQ( name.compare( name.size() - suffix.size(), suffix.size(), suffix ), 0 ) << name ;
			result.push_back( FilenameMatch( directory + name, name.substr( prefix.size(), name.size() - prefix.size() - suffix.size() ) ) ) ;
		}
		return result ;
	}
}

TEST( HashPathMatches, TextBeyondTheChromosome ) {
	std::pair< char const*, char const* > const cases[] = {
		// A chromosome followed by a dot and more of the name.
		{ "X.imputed.gen", ".imputed.gen" }, { "1.dose", ".dose" }, { "chr1.empiricalDose", ".empiricalDose" },
		{ "23.x", ".x" }, { "MT.gen.gz", ".gen.gz" },
		// A file ending the program knows, whatever precedes it.
		{ "X.gen", ".gen" }, { "GL000192.1.gen", ".gen" }, { "7.GEN.GZ", ".GEN.GZ" }, { "hs37d5.bim", ".bim" },
		// A chromosome's or a contig's name alone.
		{ "1", "" }, { "chrX", "" }, { "GL000192.1", "" }, { "hs37d5", "" }, { "NA", "" }, { "", "" },
		// A dot with nothing after it, or a name that is no chromosome before it.
		{ "1.", "" }, { "chr.x", "" }, { "0.dose", "" }, { ".dose", "" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( core::impl::text_beyond_the_chromosome( c.first ), c.second ) << c.first ;
	}
}

TEST( HashPathMatches, RefusalsNameTheDataToGive ) {
	struct Case {
		std::string name ;
		std::string path ;
		std::vector< std::string > files ;
		std::string message ;
	} const cases[] = {
		{ "an ending left out of the path", "d/d_#", { "d_X.gen" },
		  "the \"#\" stands for the chromosome alone, but in \"d/d_X.gen\" it stands for \"X.gen\", which ends in the file ending \".gen\","
		  " which would be taken as the chromosome. Write the ending after the \"#\": give -data 'd/d_#.gen' 's.sample'" },
		{ "a PLINK fileset: its .bed alone", "chr#", { "chr1.bed", "chr1.bim", "chr1.fam", "chr1.log" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.bed\" it stands for \"1.bed\", which ends in the file ending \".bed\""
		  " (as it does in 3 more of the 4 files the path matches), which would be taken as the chromosome."
		  " Write the ending after the \"#\": give -data 'chr#.bed' 's.sample'" },
		{ "a set of no genotype format the program knows by its ending", "chr#", { "chr1.pgen", "chr1.psam", "chr1.pvar" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.pgen\" it stands for \"1.pgen\", which ends in the file ending \".pgen\""
		  " (as it does in 2 more of the 3 files the path matches), which would be taken as the chromosome."
		  " Write the ending after the \"#\", that of the genotype files" },
		// bcftools convert --gensample writes chr1.imputed.gen beside chr1.imputed.sample.
		{ "the whole ending the files share", "imputed/chr#",
		  { "chr1.imputed.gen", "chr1.imputed.sample", "chr2.imputed.gen", "chr2.imputed.sample", "chrX.imputed.gen", "chrX.imputed.sample" },
		  "the \"#\" stands for the chromosome alone, but in \"imputed/chr1.imputed.gen\" it stands for \"1.imputed.gen\", the chromosome \"1\""
		  " followed by \".imputed.gen\" (as it does in 5 more of the 6 files the path matches), which would be taken as the chromosome."
		  " Write the ending after the \"#\": give -data 'imputed/chr#.imputed.gen' 's.sample'" },
		{ "a word between the chromosome and the path's ending", "imputed/chr#.gen", { "chr1.imputed.gen", "chr2.imputed.gen", "chrX.imputed.gen" },
		  "the \"#\" stands for the chromosome alone, but in \"imputed/chr1.imputed.gen\" it stands for \"1.imputed\", the chromosome \"1\""
		  " followed by \".imputed\" (as it does in 2 more of the 3 files the path matches), which would be taken as the chromosome."
		  " Write the ending after the \"#\": give -data 'imputed/chr#.imputed.gen' 's.sample'" },
		// An imputation server's two files per chromosome.
		{ "two files per chromosome", "chr#.vcf.gz",
		  { "chr1.dose.vcf.gz", "chr1.empiricalDose.vcf.gz", "chr10.dose.vcf.gz", "chr10.empiricalDose.vcf.gz", "chr2.dose.vcf.gz", "chr2.empiricalDose.vcf.gz" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.dose.vcf.gz\" it stands for \"1.dose\", the chromosome \"1\" followed by \".dose\""
		  " (as it does in 5 more of the 6 files the path matches), which would be taken as the chromosome."
		  " Write after the \"#\" the whole ending of the files to read: -data 'chr#.dose.vcf.gz' 's.sample' reads 3 files, of chromosomes 1, 2, 10;"
		  " -data 'chr#.empiricalDose.vcf.gz' 's.sample' reads 3 files, of chromosomes 1, 2, 10."
		  " The files of chromosome 1 differ beyond it (\"chr1.dose.vcf.gz\", \"chr1.empiricalDose.vcf.gz\"), and a run reads one file per"
		  " chromosome: give the -data of the files to analyse" },
		{ "a set split across endings", "chr#", { "chr1.gen.gz", "chr2.gen", "chrX.gen.gz" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.gen.gz\" it stands for \"1.gen.gz\", which ends in the file ending \".gen.gz\""
		  " (as it does in 2 more of the 3 files the path matches), which would be taken as the chromosome."
		  " Write after the \"#\" the whole ending of the files to read: -data 'chr#.gen.gz' 's.sample' reads 2 files, of chromosomes 1, X;"
		  " -data 'chr#.gen' 's.sample' reads 1 file, of chromosome 2."
		  " The set is split across endings: no one of these reads every chromosome. To read it in one run, give its files one ending first"
		  " (compressing, decompressing or renaming some)" },
		// The files with a word after the chromosome are read by a path of
		// their own; the others only without them beside them.
		{ "files with and without a word after the chromosome", "chr#.vcf.gz",
		  { "chr1.vcf.gz", "chr2.vcf.gz", "chr1.dose.vcf.gz", "chr2.dose.vcf.gz" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.dose.vcf.gz\" it stands for \"1.dose\", the chromosome \"1\" followed by \".dose\""
		  " (as it does in 1 more of the 4 files the path matches), which would be taken as the chromosome."
		  " Write after the \"#\" the whole ending of the files to read: -data 'chr#.dose.vcf.gz' 's.sample' reads 2 files, of chromosomes 1, 2."
		  " None of these reads \"chr1.vcf.gz\" (nor 1 more of the files the path matches), which a \"#\" path reads only without the files of"
		  " the other endings beside it: move those to another folder to read it" },
		// 'chr#.gen' would read chr1.gen and chr1.imputed.gen, so it is not printed.
		{ "a shorter ending that would read a word after the chromosome", "chr#", { "chr1.gen", "chr1.imputed.gen" },
		  "the \"#\" stands for the chromosome alone, but in \"chr1.gen\" it stands for \"1.gen\", which ends in the file ending \".gen\""
		  " (as it does in 1 more of the 2 files the path matches), which would be taken as the chromosome."
		  " Write after the \"#\" the whole ending of the files to read: -data 'chr#.imputed.gen' 's.sample' reads 1 file, of chromosome 1."
		  " None of these reads \"chr1.gen\", which a \"#\" path reads only without the files of the other endings beside it:"
		  " move those to another folder to read it" },
		// Taken as they stand.
		{ "chromosomes alone", "chr#.gen", { "chr1.gen", "chr10.gen", "chrX.gen" }, "" },
		{ "contigs with a dot", "c_#.gen", { "c_GL000192.1.gen", "c_hs37d5.gen" }, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		EXPECT_EQ( core::impl::describe_matches_beyond_the_chromosome( c.path, "s.sample", matches( c.path, c.files ) ), c.message ) ;
	}
	// A path that names a file, "#" and all, is taken as it stands.
	EXPECT_EQ( core::impl::describe_matches_beyond_the_chromosome( "d_#.gen", "s.sample", { FilenameMatch( "d_#.gen", "" ) } ), "" ) ;
}

// A path that reads part of a set split across compression endings says
// which files it leaves out and gives the commands that give them its
// ending; files of another kind (a word after the chromosome, another
// format), or of a chromosome the path reads, are no part of it.
TEST( HashPathMatches, FilesLeftOutOfTheSetAreNamedWithTheCommandsThatReadThem ) {
	struct Case {
		std::string name ;
		std::string path ;
		std::vector< std::string > files ;
		// The matches of the path's part before the "#" alone.
		std::vector< std::string > candidates ;
		std::string message ;
	} const cases[] = {
		{ "compressed files left out", "d/chr#.gen", { "chr2.gen", "chr10.gen" },
		  { "chr1.gen.gz", "chr10.gen", "chr2.gen", "chrX.gen.gz" },
		  "\"d/chr#.gen\" reads 2 files, of chromosomes 2, 10, and leaves out 2 files of its set that end otherwise, of chromosomes 1, X:"
		  " \"d/chr1.gen.gz\", \"d/chrX.gen.gz\". To read the whole set, give those files the path's ending first, after which the same -data"
		  " reads them all:\n   gzip -dc 'd/chr1.gen.gz' > 'd/chr1.gen' && gzip -dc 'd/chrX.gen.gz' > 'd/chrX.gen'" },
		{ "uncompressed files left out, in chromosome order", "chr#.dose.vcf.gz", { "chr2.dose.vcf.gz" },
		  { "chr10.dose.vcf", "chr2.dose.vcf.gz", "chr2.empiricalDose.vcf", "chr3.dose.VCF.BGZ", "chr9.dose.vcf" },
		  "\"chr#.dose.vcf.gz\" reads 1 file, of chromosome 2, and leaves out 2 files of its set that end otherwise, of chromosomes 9, 10:"
		  " \"chr9.dose.vcf\", \"chr10.dose.vcf\". To read the whole set, give those files the path's ending first, after which the same -data"
		  " reads them all:\n   gzip -c 'chr9.dose.vcf' > 'chr9.dose.vcf.gz' && gzip -c 'chr10.dose.vcf' > 'chr10.dose.vcf.gz'" },
		{ "two files of one chromosome left out: one is given the ending", "c #.gen", { "c 1.gen" },
		  { "c 1.gen", "c 2.gen.bgz", "c 2.gen.gz" },
		  "\"c #.gen\" reads 1 file, of chromosome 1, and leaves out 2 files of its set that end otherwise, of chromosome 2:"
		  " \"c 2.gen.bgz\", \"c 2.gen.gz\". To read the whole set, give those files the path's ending first, after which the same -data"
		  " reads them all:\n   gzip -dc 'c 2.gen.bgz' > 'c 2.gen'" },
		{ "a contig", "d/c_#.gen.gz", { "c_1.gen.gz" }, { "c_1.gen.gz", "c_GL000192.1.gen" },
		  "\"d/c_#.gen.gz\" reads 1 file, of chromosome 1, and leaves out 1 file of its set that ends otherwise, of chromosome GL000192.1:"
		  " \"d/c_GL000192.1.gen\". To read the whole set, give that file the path's ending first, after which the same -data"
		  " reads them all:\n   gzip -c 'd/c_GL000192.1.gen' > 'd/c_GL000192.1.gen.gz'" },
		// Nothing left out.
		{ "every chromosome read", "chr#.gen", { "chr1.gen", "chr2.gen" }, { "chr1.gen", "chr1.gen.gz", "chr2.gen" }, "" },
		{ "another word after the chromosome", "chr#.gen", { "chr1.gen" }, { "chr1.gen", "chr2.imputed.gen.gz", "chr2.bgen", "chr2.sample" }, "" },
		{ "a path ending in a compression ending alone", "chr#.gz", { "chr1.gz" }, { "chr1.gz", "chr2" }, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::size_t const hash = c.path.find( '#' ) ;
		EXPECT_EQ(
			core::impl::describe_files_left_out_of_the_set( c.path, matches( c.path, c.files ), matches( c.path.substr( 0, hash + 1 ), c.candidates ) ),
			c.message
		) ;
	}
	// A path that names a file is taken as it stands.
	EXPECT_EQ( core::impl::describe_files_left_out_of_the_set( "d_#.gen", { FilenameMatch( "d_#.gen", "" ) }, matches( "d_#", { "d_2.gen.gz" } ) ), "" ) ;
}

// A file of a "#" path whose variants lie on another chromosome is refused
// naming what its name gives, how to read the set without it and the -data
// that reads it alone; a name that is no chromosome's is said to be none.
TEST( HashPathMatches, AVariantOffTheFilesChromosomeIsRefusedWithTheDataThatReadsTheFileAlone ) {
	EXPECT_EQ(
		core::impl::describe_variant_off_the_files_chromosome( "m d/chr#.dose.vcf.gz", "s'.sample", "m d/chrALL.dose.vcf.gz", "ALL", "rs1", "1" ),
		"the \"#\" of -data \"m d/chr#.dose.vcf.gz\" stands for \"ALL\" in this file's name, which gives its variants the chromosome \"ALL\""
		" (no name of 1 to 22, X, Y, XY or MT in any spelling), but its variant rs1 lies on chromosome 1: a file of a \"#\" path holds the"
		" variants of the chromosome its name gives, alone (a file of the set's chromosomes merged, beside their own files, would have each"
		" variant read twice). To read the set without it, move it to another folder; to read it alone, give -data 'm d/chrALL.dose.vcf.gz'"
		" 's'\\''.sample'"
	) ;
	EXPECT_NE(
		core::impl::describe_variant_off_the_files_chromosome( "chr#.gen", "s.sample", "./chr1.gen", "1", "rs9", "2" ).find(
			"stands for \"1\" in this file's name, which gives its variants chromosome 1, but its variant rs9 lies on chromosome 2:"
		),
		std::string::npos
	) ;
}
