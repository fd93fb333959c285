// What makes two cohorts' records the same variant: the spellings of one
// chromosome that files written by different tools use, and alleles in
// the same order.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "context/variant_matching.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace {
	ruzerev::Chromosome named( std::string const& name ) {
		return name.empty() ? ruzerev::Chromosome() : ruzerev::Chromosome( name ) ;
	}
}

TEST( VariantMatching, SpellingsOfOneChromosome ) {
	struct Case {
		char const* a ;
		char const* b ;
		bool same ;
	} const cases[] = {
		{ "1", "1", true }, { "1", "01", true }, { "01", "chr1", true }, { "CHR1", "chr01", true },
		{ "X", "chrX", true }, { "X", "23", true }, { "0X", "x", true }, { "Y", "24", true }, { "XY", "25", true },
		{ "MT", "26", true }, { "M", "chrMT", true },
		// A file that does not say matches any.
		{ "", "7", true }, { "", "", true },
		{ "1", "2", false }, { "1", "10", false }, { "01", "chr11", false }, { "X", "Y", false }, { "X", "24", false },
		{ "0", "00", true }, { "0", "1", false }, { "chr", "1", false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.a ) + " / " + c.b ) ;
		EXPECT_EQ( core::impl::same_chromosome( named( c.a ), named( c.b ) ), c.same ) ;
		EXPECT_EQ( core::impl::same_chromosome( named( c.b ), named( c.a ) ), c.same ) ;
	}
}

TEST( VariantMatching, SameChromosomePositionAndAllelesInOrder ) {
	ruzerev::VariantIdentifyingData const first( "SNP1", "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "01" ), 1000 ), "A", "G" ) ;
	struct Case {
		char const* name ;
		ruzerev::VariantIdentifyingData other ;
		bool same ;
	} const cases[] = {
		{ "other identifiers", { "1:1000", ruzerev::GenomePosition( ruzerev::Chromosome( "chr1" ), 1000 ), "A", "G" }, true },
		{ "alleles in lower case", { "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "1" ), 1000 ), "a", "g" }, true },
		{ "alleles swapped", { "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "01" ), 1000 ), "G", "A" }, false },
		{ "another allele", { "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "01" ), 1000 ), "A", "GT" }, false },
		{ "another position", { "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "01" ), 1001 ), "A", "G" }, false },
		{ "another chromosome", { "rs1", ruzerev::GenomePosition( ruzerev::Chromosome( "02" ), 1000 ), "A", "G" }, false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		EXPECT_EQ( core::impl::same_variant( first, c.other ), c.same ) ;
		EXPECT_EQ( core::impl::same_variant( c.other, first ), c.same ) ;
	}
	// A third allele makes another variant.
	ruzerev::VariantIdentifyingData three = first ;
	three.add_allele( "T" ) ;
	EXPECT_FALSE( core::impl::same_variant( first, three ) ) ;
	EXPECT_EQ( core::impl::describe_variant( three ), "rs1 [SNP1] at 01:1000, alleles A/G/T" ) ;
	EXPECT_EQ( core::impl::describe_variant( ruzerev::VariantIdentifyingData( "rs9" ) ), "rs9 at 0, no alleles" ) ;
}

TEST( VariantMatching, AllelesTheOtherWayRound ) {
	ruzerev::GenomePosition const at( ruzerev::Chromosome( "1" ), 1000 ) ;
	ruzerev::VariantIdentifyingData const first( "rs1", at, "A", "G" ) ;
	struct Case {
		char const* first_allele ;
		char const* second_allele ;
		bool swapped ;
	} const cases[] = {
		{ "G", "A", true }, { "g", "a", true }, { "A", "G", false }, { "G", "G", false }, { "G", "T", false },
		{ "GA", "A", false }, { "G", "AT", false }
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( std::string( c.first_allele ) + "/" + c.second_allele ) ;
		ruzerev::VariantIdentifyingData const other( "rs1", at, c.first_allele, c.second_allele ) ;
		EXPECT_EQ( core::impl::swapped_alleles( first, other ), c.swapped ) ;
		EXPECT_EQ( core::impl::swapped_alleles( other, first ), c.swapped ) ;
	}
	// Only two alleles can be swapped.
	ruzerev::VariantIdentifyingData three( "rs1", at, "G", "A" ) ;
	three.add_allele( "T" ) ;
	EXPECT_FALSE( core::impl::swapped_alleles( first, three ) ) ;
}

TEST( VariantMatching, TheWalkMeetsEverySpellingOfAChromosomeInItsPlace ) {
	// Each list in the order a walk through cohorts by position meets it,
	// whichever cohort spells each chromosome which way, the contigs in the
	// order in which the list (as cohort 1) first names them.
	std::vector< std::vector< std::pair< char const*, unsigned > > > const walks = {
		{ { "Chr1", 100 }, { "1", 200 }, { "chr01", 300 }, { "Chr2", 50 }, { "2", 60 }, { "Chr3", 10 }, { "3", 20 } },
		{ { "22", 5 }, { "23", 100 }, { "X", 150 }, { "24", 10 }, { "Y", 20 }, { "25", 1 }, { "26", 100 }, { "MT", 200 }, { "chrM", 300 } },
		{ { "X", 100 }, { "x", 200 }, { "Y", 5 }, { "M", 100 }, { "Scaffold_1", 1 }, { "chrScaffold_1", 2 }, { "scaffold_1", 1 } },
		// Contigs the rule does not know, in the order of their bytes (GRCh37
		// with decoy), and as plink2 --sort-vars orders them (letter case
		// folded).
		{ { "MT", 16000 }, { "GL000192.1", 500 }, { "chrGL000192.1", 600 }, { "NC_007605", 1 }, { "hs37d5", 1 }, { "hs37d5", 2 } },
		{ { "MT", 16000 }, { "GL000192.1", 500 }, { "hs37d5", 1 }, { "chrhs37d5", 2 }, { "NC_007605", 1 }, { "NC_007605", 9 } },
		// The order of a text sort, and one that is no sort at all.
		{ { "1", 5 }, { "10", 1 }, { "chr10", 2 }, { "2", 1 }, { "X", 3 }, { "20", 1 } },
	} ;
	for( auto const& walk: walks ) {
		core::impl::ContigOrder order ;
		for( auto const& step: walk ) {
			order.add( ruzerev::Chromosome( step.first ) ) ;
		}
		auto at = [&]( std::size_t i ) { return ruzerev::GenomePosition( ruzerev::Chromosome( walk[i].first ), walk[i].second ) ; } ;
		auto place = [&]( std::size_t i ) { return order.place( ruzerev::Chromosome( walk[i].first ) ) ; } ;
		for( std::size_t i = 0; i < walk.size(); ++i ) {
			for( std::size_t j = 0; j < walk.size(); ++j ) {
				EXPECT_EQ( core::impl::walks_before( at( i ), place( i ), at( j ), place( j ) ), i < j )
					<< walk[i].first << ":" << walk[i].second << " " << walk[j].first << ":" << walk[j].second ;
			}
		}
		// A contig the order does not list is passed over before any; the
		// missing chromosome is compared by position on every contig.
		ruzerev::GenomePosition const unlisted( ruzerev::Chromosome( "hs38d1" ), 1u << 30 ) ;
		ruzerev::GenomePosition const missing( ruzerev::Chromosome(), 3 ) ;
		for( std::size_t j = 0; j < walk.size(); ++j ) {
			EXPECT_EQ( order.place( unlisted.chromosome() ), core::impl::ContigOrder::unlisted ) ;
			EXPECT_TRUE( core::impl::walks_before( unlisted, core::impl::ContigOrder::unlisted, at( j ), place( j ) ) ) ;
			EXPECT_EQ( core::impl::walks_before( missing, core::impl::ContigOrder::unlisted, at( j ), place( j ) ), 3 < walk[j].second ) ;
		}
	}
}

TEST( VariantMatching, PlinkAlignmentAdviceOnlyForAFilesetAndAVcf ) {
	// The type of each path as the source factory would choose it.
	struct TypeCase { char const* path ; char const* filetype ; char const* type ; } const types[] = {
		{ "d.bed", "guess", "binary_ped" }, { "d.bed", "bed", "binary_ped" }, { "d.vcf", "guess", "vcf" },
		{ "d.vcf.gz", "guess", "vcf" }, { "d.gen", "guess", "gen" }, { "d.haps", "shapeit_haplotypes", "shapeit_haplotypes" }
	} ;
	for( TypeCase const& c: types ) {
		EXPECT_EQ( core::impl::file_type_of( c.path, c.filetype ), c.type ) << c.path << " " << c.filetype ;
	}

	std::string const advice =
		"!! The alleles are the other way round: cohort 2's PLINK fileset lists them as its .bim's fifth then sixth column"
		" (plink2's ALT then REF), cohort 1's VCF as REF then ALT. To list the fileset's as the VCF does, set its REF allele"
		" to the VCF's ALT (the two files' variant IDs must match):\n"
		"!!   plink2 --bfile dir/g --ref-allele force v.vcf.gz 5 3 '#' --make-bed --out dir/g_aligned\n"
		"!! and give dir/g_aligned.bed in place of dir/g.bed in -data.\n" ;
	EXPECT_EQ( core::impl::plink_alignment_advice( "v.vcf.gz", "vcf", 1, "dir/g.bed", "binary_ped" ), advice ) ;
	// Either cohort may hold the fileset; names a shell would split or
	// expand are quoted.
	std::string const quoted = core::impl::plink_alignment_advice( "it's here.bed", "binary_ped", 3, "$HOME/v.vcf", "vcf" ) ;
	EXPECT_NE( quoted.find( "cohort 1's PLINK fileset" ), std::string::npos ) << quoted ;
	EXPECT_NE( quoted.find( "cohort 4's VCF" ), std::string::npos ) << quoted ;
	EXPECT_NE( quoted.find( "plink2 --bfile 'it'\\''s here' --ref-allele force '$HOME/v.vcf' 5 3 '#' --make-bed --out 'it'\\''s here_aligned'\n" ), std::string::npos ) << quoted ;
	// No command for other pairs, nor for sets of files.
	EXPECT_EQ( core::impl::plink_alignment_advice( "a.gen", "gen", 1, "b.vcf", "vcf" ), "" ) ;
	EXPECT_EQ( core::impl::plink_alignment_advice( "a.bed", "binary_ped", 1, "b.bed", "binary_ped" ), "" ) ;
	EXPECT_EQ( core::impl::plink_alignment_advice( "a_#.bed", "binary_ped", 1, "b.vcf", "vcf" ), "" ) ;
	EXPECT_EQ( core::impl::plink_alignment_advice( "a.bed", "binary_ped", 1, "b_#.vcf", "vcf" ), "" ) ;
}

namespace {
	ruzerev::VariantIdentifyingData variant_with( char const* first, char const* second ) {
		ruzerev::VariantIdentifyingData result( "rs1" ) ;
		result.set_position( ruzerev::GenomePosition( ruzerev::Chromosome( "1" ), 1000 ) ) ;
		result.add_allele( first ) ;
		result.add_allele( second ) ;
		return result ;
	}
}

// Of three cohorts or more, the command is for the one cohort whose alleles
// are the other way round from every other's, and only where a plink2
// command aligns it to them.
TEST( VariantMatching, PlinkAlignmentAdviceForTheOddCohortOfSeveral ) {
	ruzerev::VariantIdentifyingData const ag = variant_with( "A", "G" ), ga = variant_with( "G", "A" ), at = variant_with( "A", "T" ) ;
	std::vector< std::string > const files = { "d.bed", "v.vcf.gz", "b.bgen", "g.gen" } ;
	std::vector< std::string > const types = { "binary_ped", "vcf", "bgen", "gen" } ;
	using Records = std::vector< ruzerev::VariantIdentifyingData const* > ;
	EXPECT_EQ( core::impl::odd_cohort( { &ag, &ga, &ag, &ag } ), std::optional< std::size_t >( 1 ) ) ;
	EXPECT_EQ( core::impl::odd_cohort( { &ga, &ag, &ag } ), std::optional< std::size_t >( 0 ) ) ;
	// Two against two, two cohorts, a third allele, or a record not known: none.
	EXPECT_EQ( core::impl::odd_cohort( { &ag, &ga, &ga, &ag } ), std::nullopt ) ;
	EXPECT_EQ( core::impl::odd_cohort( { &ag, &ga } ), std::nullopt ) ;
	EXPECT_EQ( core::impl::odd_cohort( { &ag, &ga, &at, &ag } ), std::nullopt ) ;
	EXPECT_EQ( core::impl::odd_cohort( { &ag, &ga, nullptr, &ag } ), std::nullopt ) ;

	// The VCF is the odd one: it is rewritten, its REF set from the .bim.
	std::string const vcf_advice =
		"!! The alleles are the other way round: cohort 2's VCF lists them as REF then ALT, and every other cohort lists them as"
		" cohort 1's PLINK fileset does, as its .bim's fifth then sixth column (plink2's ALT then REF). To list the VCF's as the"
		" fileset does, set its REF allele to the .bim's fifth column (the two files' variant IDs must match):\n"
		"!!   plink2 --vcf v.vcf.gz --ref-allele force d.bim 5 2 --export vcf-4.2 --out v_aligned\n"
		"!! and give v_aligned.vcf in place of v.vcf.gz in -data.\n" ;
	EXPECT_EQ( core::impl::plink_alignment_advice( files, types, Records{ &ag, &ga, &ag, &ag }, true ), vcf_advice ) ;
	// Not when the VCF is read on its probabilities, which the rewrite loses.
	EXPECT_EQ( core::impl::plink_alignment_advice( files, types, Records{ &ag, &ga, &ag, &ag }, false ), "" ) ;
	// The .bed is the odd one: the command of two cohorts, for it.
	EXPECT_EQ(
		core::impl::plink_alignment_advice( files, types, Records{ &ga, &ag, &ag, &ag }, true ),
		core::impl::plink_alignment_advice( "d.bed", "binary_ped", 1, "v.vcf.gz", "vcf" )
	) ;
	// A BGEN or GEN file is the odd one, or no file is: no command.
	EXPECT_EQ( core::impl::plink_alignment_advice( files, types, Records{ &ag, &ag, &ga, &ag }, true ), "" ) ;
	EXPECT_EQ( core::impl::plink_alignment_advice( files, types, Records{ &ag, &ga, &ga, &ag }, true ), "" ) ;
	// Two cohorts: the fileset is aligned to the VCF, as before.
	EXPECT_EQ(
		core::impl::plink_alignment_advice( { "v.vcf.gz", "dir/g.bed" }, { "vcf", "binary_ped" }, Records{ &ag, &ga }, true ),
		core::impl::plink_alignment_advice( "v.vcf.gz", "vcf", 1, "dir/g.bed", "binary_ped" )
	) ;
	// A fileset named in upper case is given to plink2 file by file.
	std::string const upper = core::impl::plink_alignment_advice( "L.BED", "binary_ped", 1, "v.vcf", "vcf" ) ;
	EXPECT_NE( upper.find( "!!   plink2 --bed L.BED --bim L.BIM --fam L.FAM --ref-allele force v.vcf 5 3 '#' --make-bed --out L_aligned\n" ), std::string::npos ) << upper ;
}

// How a cohort whose file gives its variants no chromosome can give them
// one, by the file's format and name: a VCF only in its CHROM column; other
// formats by a "#" name made from the file's own (not for standard input)
// or -assume_chromosome; a GEN file also by a chromosome column.
TEST( VariantMatching, HowACohortCanGiveItsVariantsTheirChromosome ) {
	std::string const hash = "by a \"#\" in its file name" ;
	std::string const assume = "-assume_chromosome " ;
	std::string const column = "plink2 --export oxford-v2" ;
	struct Case {
		std::string file ;
		std::string type ;
		std::string chromosome ;
		std::vector< std::string > said ;
		std::vector< std::string > not_said ;
	} const cases[] = {
		{ "d.v2/a.gen.gz", "gen", "X", { "rename the file (mv 'd.v2/a.gen.gz' 'd.v2/a_X.gen.gz') and give -data 'd.v2/a_#.gen.gz' in place of 'd.v2/a.gen.gz'.", assume + "'X':", column }, {} },
		{ "./impute2", "", "23", { "(mv './impute2' './impute2_23') and give -data './impute2_#'", assume + "'23':", column }, {} },
		{ "b.bgen", "bgen", "chrX", { "(mv 'b.bgen' 'b_chrX.bgen')", assume + "'chrX':" }, { column } },
		{ "-", "bgen", "X", { "!! Where every file that names its variants' chromosome names X alone, give -assume_chromosome 'X':" }, { hash, column } },
		{ "c.gen", "gen", "", { "(mv 'c.gen' 'c_<chromosome>.gen')", assume + "'<chromosome>':" }, {} },
		{ "v.vcf", "vcf", "X", { "cohort 2's VCF \"v.vcf\" gives the variant no chromosome (\".\" in its CHROM column)" }, { hash, assume + "X", column } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.file ) ;
		std::string const advice = core::impl::how_to_give_chromosome( 1, c.file, c.type, named( c.chromosome ) ) ;
		for( std::string const& text: c.said ) {
			EXPECT_NE( advice.find( text ), std::string::npos ) << text << "\nin\n" << advice ;
		}
		for( std::string const& text: c.not_said ) {
			EXPECT_EQ( advice.find( text ), std::string::npos ) << text << "\nin\n" << advice ;
		}
	}
}
