// Variant selection, run end to end: an analysis that selects variants with
// -overlap, -range, -snpid or -exclude_snps must give exactly what the same
// analysis gives on files cut down by hand to the variants it should keep.
// The two cohorts hold different sets of variants, one as a GEN file and one
// as BGEN, so -overlap has to find the shared ones. Each pair of runs works
// in two fresh directories holding files of the same names, so that the
// results files (time stamps masked) and the screens can be compared whole.
//
// Every variant has genotypes of its own in every cohort and for every
// sample, so that once the results hold per-variant statistics the
// comparison also catches a cohort read out of step with the other.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "GenotypeTable.hpp"
#include "ParamNames.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"
#include "TextFormats.hpp"
#include "e2e_data.hpp"

using namespace testing_support ;

namespace {
	// ---------------------------------------------------------------------
	// The data: every variant of either cohort, numbered once, and which of
	// them each cohort's file holds (in this order, which is position order).

	std::vector< VariantId > const variants = {
		{ "SNP1", "rs1", "1", 1000 },
		{ "SNP15", "rs15", "1", 1500 },
		{ "SNP2", "rs2", "1", 2000 },
		{ "SNP25", "rs25", "1", 2500 },
		{ "SNP26", "rs26", "1", 2600 },
		{ "SNP3", "rs3", "1", 3000 },
		{ "SNP5", "rs5", "2", 1000 },
		{ "SNP55", "rs55", "2", 1500 },
		{ "SNP6", "rs6", "2", 2000 },
	} ;
	// The GEN cohort and the BGEN cohort share rs1, rs2, rs3, rs5 and rs6.
	std::vector< std::string > const gen_cohort = { "rs1", "rs15", "rs2", "rs26", "rs3", "rs5", "rs6" } ;
	std::vector< std::string > const bgen_cohort = { "rs1", "rs2", "rs25", "rs3", "rs5", "rs55", "rs6" } ;
	std::size_t const samples_per_cohort = 4 ;

	// The probabilities of AA and AB, in 255ths, of sample i (from 1) of a
	// cohort at variant u (its place in `variants`); different for every
	// sample, variant and cohort.
	uint32_t aa( std::size_t cohort, std::size_t sample, std::size_t u ) { return uint32_t( 50 * cohort + 11 * sample + 3 * u ) ; }
	uint32_t ab( std::size_t cohort, std::size_t sample, std::size_t u ) { return uint32_t( 10 + 7 * sample + 5 * u + 2 * cohort ) ; }

	// The places in `variants` of the listed rsids that the filter keeps.
	std::vector< std::size_t > places( std::vector< std::string > const& cohort, std::set< std::string > const* kept ) {
		std::vector< std::size_t > result ;
		for( std::string const& rsid: cohort ) {
			if( kept && !kept->count( rsid ) ) {
				continue ;
			}
			for( std::size_t u = 0; u < variants.size(); ++u ) {
				if( variants[u].rsid == rsid ) {
					result.push_back( u ) ;
				}
			}
		}
		return result ;
	}

	std::string sample_id( std::size_t cohort, std::size_t i ) {
		return "c" + std::to_string( cohort + 1 ) + "_" + std::to_string( i ) ;
	}

	std::string sample_file( std::size_t cohort ) {
		std::vector< std::pair< std::string, std::string > > samples ;
		for( std::size_t i = 1; i <= samples_per_cohort; ++i ) {
			samples.push_back( { sample_id( cohort, i ), std::to_string( 30 + 3 * i + cohort ) } ) ;
		}
		return testing_support::sample_file( "age", "C", samples ) ;
	}

	// The cohort's genotypes of the variants at the places `held`.
	GenotypeTable genotypes( std::size_t cohort, std::vector< std::size_t > const& held ) {
		GenotypeTable table ;
		for( std::size_t i = 1; i <= samples_per_cohort; ++i ) {
			table.sample_ids.push_back( sample_id( cohort, i ) ) ;
		}
		for( std::size_t u: held ) {
			table.variants.push_back( variants[u] ) ;
			table.values.emplace_back() ;
			for( std::size_t i = 1; i <= samples_per_cohort; ++i ) {
				table.values.back().push_back( { aa( cohort, i, u ), ab( cohort, i, u ) } ) ;
			}
		}
		return table ;
	}

	// A GEN file with a chromosome column.
	std::string gen_file( std::size_t cohort, std::vector< std::size_t > const& held ) {
		return genotypes( cohort, held ).gen_file( true ) ;
	}

	std::string bgen_file( std::size_t cohort, std::vector< std::size_t > const& held ) {
		return genotypes( cohort, held ).bgen_file() ;
	}

	// ---------------------------------------------------------------------
	// The pairs of runs.

	struct Case {
		std::string name ;
		// Which cohorts the run has, in order: "gen", "bgen".
		std::vector< std::string > cohorts ;
		std::vector< std::string > selection ;
		// The rsids the selection must keep (of every cohort).
		std::set< std::string > kept ;
		// What the selected run prints about its selection, before the
		// cohort table and after opening the files.
		std::string filter_lines ;
	} ;

	std::string const list_lines = "\nreading snps exclusion list \n -excluded.txt[4 snp ID's read in]\n" ;

	std::vector< Case > const cases = {
		{ "overlap", { "gen", "bgen" }, { "-overlap" }, { "rs1", "rs2", "rs3", "rs5", "rs6" },
			"Filtering SNPs based on filter:\n- true\n\n\n        (in overlap set):  7           7         \n"
			"-overlap leaves out 4 variants at a chromosome and position that not every cohort has:"
			" 2 of cohort 1 (rs15 [SNP15] at 1:1500, alleles A/G; rs26 [SNP26] at 1:2600, alleles A/G),"
			" 2 of cohort 2 (rs25 [SNP25] at 1:2500, alleles A/G; rs55 [SNP55] at 2:1500, alleles A/G).\n"
			"-overlap keeps 5 variants, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "overlap BGEN first", { "bgen", "gen" }, { "-overlap" }, { "rs1", "rs2", "rs3", "rs5", "rs6" },
			"Filtering SNPs based on filter:\n- true\n\n\n        (in overlap set):  7           7         \n"
			"-overlap leaves out 4 variants at a chromosome and position that not every cohort has:"
			" 2 of cohort 1 (rs25 [SNP25] at 1:2500, alleles A/G; rs55 [SNP55] at 2:1500, alleles A/G),"
			" 2 of cohort 2 (rs15 [SNP15] at 1:1500, alleles A/G; rs26 [SNP26] at 1:2600, alleles A/G).\n"
			"-overlap keeps 5 variants, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "overlap and range", { "gen", "bgen" }, { "-overlap", "-range", "1:1500-2500" }, { "rs2" },
			"Filtering SNPs based on filter:\n- position in 1:1500-2500\n\n\n        (in overlap set):  2           2         \n"
			"-overlap leaves out 2 variants at a chromosome and position that not every cohort has:"
			" 1 of cohort 1 (rs15 [SNP15] at 1:1500, alleles A/G), 1 of cohort 2 (rs25 [SNP25] at 1:2500, alleles A/G).\n"
			"-overlap keeps 1 variant, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "overlap and snpid", { "gen", "bgen" }, { "-overlap", "-snpid", "rs2", "SNP6", "rs25", "rs26" }, { "rs2", "rs6" },
			"Filtering SNPs based on filter:\n- SNPID or RSID in { SNP6, rs2, rs25, rs26 }\n\n\n        (in overlap set):  3           3         \n"
			"-overlap leaves out 2 variants at a chromosome and position that not every cohort has:"
			" 1 of cohort 1 (rs26 [SNP26] at 1:2600, alleles A/G), 1 of cohort 2 (rs25 [SNP25] at 1:2500, alleles A/G).\n"
			"-overlap keeps 2 variants, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "overlap and exclusion list", { "bgen", "gen" }, { "-overlap", "-exclude_snps", "excluded.txt" }, { "rs2", "rs5", "rs6" },
			"Filtering SNPs based on filter:\n- NOT( SNPID or RSID in { SNP3, rs1, rs99 } )\n\n\n        (in overlap set):  5           5         \n"
			"-overlap leaves out 4 variants at a chromosome and position that not every cohort has:"
			" 2 of cohort 1 (rs25 [SNP25] at 1:2500, alleles A/G; rs55 [SNP55] at 2:1500, alleles A/G),"
			" 2 of cohort 2 (rs15 [SNP15] at 1:1500, alleles A/G; rs26 [SNP26] at 1:2600, alleles A/G).\n"
			"-overlap keeps 3 variants, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "overlap and all three", { "gen", "bgen" },
			{ "-overlap", "-range", "2:-", "1:900-1000", "-snpid", "rs1", "rs5", "rs6", "rs55", "-exclude_snps", "excluded.txt" }, { "rs5", "rs6" },
			"Filtering SNPs based on filter:\n- NOT( SNPID or RSID in { SNP3, rs1, rs99 } ) AND SNPID or RSID in { rs1, rs5, rs55, rs6 }"
			" AND position in 1:900-1000 OR position in 2:-\n\n\n        (in overlap set):  2           3         \n"
			"-overlap leaves out 1 variant at a chromosome and position that not every cohort has:"
			" 1 of cohort 2 (rs55 [SNP55] at 2:1500, alleles A/G).\n"
			"-overlap keeps 2 variants, at a chromosome and position that every cohort has, with the same alleles.\n" },
		{ "GEN range", { "gen" }, { "-range", "1:1500-2500" }, { "rs15", "rs2" },
			"Filtering SNPs based on filter:\n- position in 1:1500-2500\n\n" },
		{ "BGEN snpid and exclusion list", { "bgen" }, { "-snpid", "rs25", "rs5", "SNP3", "-exclude_snps", "excluded.txt" }, { "rs25", "rs5" },
			"Filtering SNPs based on filter:\n- NOT( SNPID or RSID in { SNP3, rs1, rs99 } ) AND SNPID or RSID in { SNP3, rs25, rs5 }\n\n" },
	} ;

	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}


	// Writes the cohorts' files into the directory under the same names
	// whether they hold every variant or only those kept by hand; returns the
	// -data values.
	std::vector< std::string > write_data( TempDir const& dir, Case const& c, bool by_hand ) {
		std::vector< std::string > data ;
		for( std::size_t i = 0; i < c.cohorts.size(); ++i ) {
			std::string const number = std::to_string( i + 1 ) ;
			bool const bgen = c.cohorts[i] == "bgen" ;
			std::vector< std::size_t > const held = places( bgen ? bgen_cohort : gen_cohort, by_hand ? &c.kept : nullptr ) ;
			std::string const genotypes = "g" + number + ( bgen ? ".bgen" : ".gen" ) ;
			dir.write( genotypes, bgen ? bgen_file( i, held ) : gen_file( i, held ) ) ;
			dir.write( "s" + number + ".sample", sample_file( i ) ) ;
			data.push_back( genotypes ) ;
			data.push_back( "s" + number + ".sample" ) ;
		}
		return data ;
	}

	class SelectedVariants: public ::testing::TestWithParam< Case > {} ;
}

TEST_P( SelectedVariants, GiveWhatFilesCutDownByHandGive ) {
	Case const& c = GetParam() ;
	TempDir selected_dir, by_hand_dir ;
	std::vector< std::string > const data = write_data( selected_dir, c, false ) ;
	ASSERT_EQ( write_data( by_hand_dir, c, true ), data ) ;
	selected_dir.write( "excluded.txt", "rs1 SNP3\n\trs99 rs1\n" ) ;

	e2e::SelectionRuns const runs = e2e::run_by_hand_and_selected( by_hand_dir, selected_dir, data, { "-summary_stats_only", "-printids", "-chunk", "2", "-o", "out.csv" }, c.selection ) ;
	ASSERT_TRUE( e2e::both_succeeded( runs ) ) ;
	Result const& by_hand = runs.by_hand ;
	Result const& selected = runs.selected ;

	// The results: the same rows, and the same description but for the
	// lines of the selection options themselves.
	std::string selected_results = mask_times( without_input_identification( read_file( selected_dir.path( "out.csv" ) ) ) ) ;
	for( std::size_t i = 0; i < c.selection.size(); ++i ) {
		if( c.selection[i][0] == '-' ) {
			std::string line = "#   " + c.selection[i] + " " ;
			for( std::size_t j = i + 1; j < c.selection.size() && c.selection[j][0] != '-'; ++j ) {
				line += ( j > i + 1 ? " " : "" ) + c.selection[j] ;
			}
			line += " (user-supplied)\n" ;
			EXPECT_TRUE( remove_once( &selected_results, line ) ) << line << selected_results ;
		}
	}
	std::string const by_hand_results = mask_times( without_input_identification( read_file( by_hand_dir.path( "out.csv" ) ) ) ) ;
	EXPECT_EQ( selected_results, by_hand_results ) ;
	// What the comparison rests on: one row per kept variant, and a
	// completed file.
	for( VariantId const& v: variants ) {
		bool const present = by_hand_results.find( "\n" + v.snpid + "," + v.rsid + "," ) != std::string::npos ;
		EXPECT_EQ( present, c.kept.count( v.rsid ) > 0 ) << v.rsid << "\n" << by_hand_results ;
	}
	EXPECT_NE( by_hand_results.find( "# Completed successfully at <time>\n" ), std::string::npos ) << by_hand_results ;

	// The screen: the selected run reads its list, describes its filter and
	// the overlap counts, and cannot know its number of variants; all else,
	// the ids of the variants analysed (-printids) included, is the same.
	std::string selected_screen = mask_times( selected.out ) ;
	std::string by_hand_screen = mask_times( by_hand.out ) ;
	bool const with_list = std::find( c.selection.begin(), c.selection.end(), "-exclude_snps" ) != c.selection.end() ;
	EXPECT_TRUE( remove_once( &selected_screen, ( with_list ? list_lines : "" ) + "\nInspecting data (this may take some time)...\n" + c.filter_lines ) )
		<< selected_screen ;
	EXPECT_TRUE( remove_once( &by_hand_screen, "\nInspecting data (this may take some time)...\n" ) ) << by_hand_screen ;
	// Only a BGEN file states its number of variants, and only the first
	// cohort's is shown.
	bool const count_known = c.cohorts[0] == "bgen" ;
	EXPECT_EQ(
		replace_once( &by_hand_screen, " -number of SNPs = " + std::to_string( c.kept.size() ) + "\n", " -number of SNPs = (unknown)\n" ),
		count_known
	) << by_hand_screen ;
	std::size_t const chunks = ( c.kept.size() + 1 ) / 2 ;
	for( std::size_t chunk = 1; chunk <= chunks; ++chunk ) {
		std::string const progress = " read chunk [" + std::to_string( chunk ) + " of " ;
		EXPECT_EQ( replace_once( &by_hand_screen, progress + std::to_string( chunks ) + "]", progress + "(unknown)]" ), count_known )
			<< by_hand_screen ;
	}
	EXPECT_EQ( selected_screen, by_hand_screen ) ;
	EXPECT_NE( by_hand_screen.find( "SNP: " + *c.kept.rbegin() + " [" ), std::string::npos ) << by_hand_screen ;
}

INSTANTIATE_TEST_SUITE_P( VariantSelection, SelectedVariants, ::testing::ValuesIn( cases ), NameOfCase() ) ;

// A selection that keeps nothing, a malformed range and out-of-order
// positions under -overlap all end the run with status 255 and no
// completion mark; the message names what left nothing.
TEST( VariantSelectionEnds, EmptyAndFailedSelections ) {
	std::string const no_variant = "!! Error: the variant selection leaves no variant to analyse in cohort 1 (\"g1.gen\").\n" ;
	struct End {
		std::string name ;
		std::vector< std::string > selection ;
		std::string message ;
	} const ends[] = {
		{ "range outside the data", { "-range", "3:1-100" },
			"Filtering SNPs based on filter:\n- position in 3:1-100\n\n" },
		{ "range outside the data", { "-range", "3:1-100" },
			" scanning...\n" + no_variant + "!! Of its 7 variants, -range contains none.\n"
			"!! The -range values name chromosome 3, but the data name their chromosomes 1 and 2.\n"
			"!! (1, 01 and chr1 are taken as one chromosome, as are X, 23 and chrX.)\n" },
		{ "range on another spelling of a chromosome the data lack", { "-range", "chr03:-" },
			"!! The -range values name chromosome chr03, but the data name their chromosomes 1 and 2.\n" },
		{ "range between the variants", { "-range", "1:1001-1499" },
			"!! Of its 7 variants, -range contains none.\n!! Please check the chromosomes and positions given to -range.\n" },
		{ "identifier absent", { "-snpid", "nosuch" },
			no_variant + "!! Of its 7 variants, -snpid names none.\n!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n" },
		// Values that are no identifiers say what -snpid takes.
		{ "identifiers joined by commas", { "-snpid", "rs1,rs2,", "nosuch" },
			"!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n"
			"!! The -snpid value \"rs1,rs2,\" matched no variant: -snpid takes identifiers separated by blanks, and a comma is taken"
			" as part of an identifier. Give them as -snpid 'rs1' 'rs2' in its place.\n" },
		{ "a file of identifiers", { "-snpid", "all.txt" },
			"!! Each -snpid value must equal a variant's SNPID or rsid exactly.\n"
			"!! The -snpid value \"all.txt\" matched no variant and names a file: -snpid takes the identifiers themselves, separated by"
			" blanks (a file is taken only by -exclude_snps, of identifiers to leave out). To select the identifiers listed in the file,"
			" give -snpid $(tr -d '\\r' < 'all.txt') (tr takes away the carriage returns of a file with Windows line ends).\n" },
		{ "every variant excluded", { "-exclude_snps", "all.txt" }, "!! Of its 7 variants, -exclude_snps excludes all.\n" },
		{ "cohorts that share no position", { "-overlap" },
			no_variant + "!! Of its 7 variants, -overlap finds none at a chromosome and position that every cohort has.\n" },
		{ "malformed range", { "-range", "1:100" }, "!! ERROR: The range specification \"1:100\" is malformed.\n" },
		{ "unordered cohort", { "-overlap" },
			"!! Error - you are using the overlap feature, but the SNPs in cohort 2 are not in strictly increasing order of position.\n"
			"   The first problem occurs at SNPs\n"
			"   - rs6 [SNP6] 2 2000 A G...\n"
			"   - rs1 [SNP1] 1 1000 A G...\n"
			"   Please remove or exclude SNPs as appropriate.\n"
			"   These are on chromosomes \"2\" then \"1\": it is the order of the two chromosomes that is wrong, not that of the positions."
			" -overlap takes the chromosomes in the order in which cohort 1 lists them, so each file must list the variants of one"
			" chromosome together, but cohort 2 (\"g2.bgen\") lists \"1\", then \"2\", then \"1\" again (its chromosomes in order: 1, 2, 1).\n"
			"   Please list the variants of each chromosome together (for example sort the file with bcftools sort),"
			" or leave the variants of one of them out.\n"
			"!! Error detected in source \"g2.bgen\": its variants are not in strictly increasing order of position, which -overlap needs;"
			" the chromosomes \"2\" and \"1\" are out of order (it lists \"1\" before \"2\" and returns to \"1\"), not the positions.\n"
			"!! Quitting.\n" },
	} ;
	for( End const& e: ends ) {
		SCOPED_TRACE( e.name ) ;
		TempDir dir ;
		dir.write( "g1.gen", gen_file( 0, places( gen_cohort, nullptr ) ) ) ;
		std::vector< std::size_t > second = places( bgen_cohort, nullptr ) ;
		if( e.name == "unordered cohort" ) {
			// The second cohort's first variant comes again at the end.
			second.push_back( second[0] ) ;
		} else if( e.name == "cohorts that share no position" ) {
			// Only the variants the first cohort does not have.
			std::set< std::string > const not_in_the_first = { "rs25", "rs55" } ;
			second = places( bgen_cohort, &not_in_the_first ) ;
		}
		dir.write( "g2.bgen", bgen_file( 1, second ) ) ;
		dir.write( "s1.sample", sample_file( 0 ) ) ;
		dir.write( "s2.sample", sample_file( 1 ) ) ;
		dir.write( "all.txt", "rs1 rs15 rs2 rs26 rs3 rs5\nSNP6\n" ) ;
		std::vector< std::string > arguments = { "-data", "g1.gen", "s1.sample" } ;
		if( e.selection[0] == "-overlap" ) {
			arguments.insert( arguments.end(), { "g2.bgen", "s2.sample" } ) ;
		}
		arguments.insert( arguments.end(), { "-summary_stats_only", "-o", "out.csv" } ) ;
		arguments.insert( arguments.end(), e.selection.begin(), e.selection.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, e.message, dir.path( "out.csv" ) ) ) ;
		EXPECT_EQ( result.out.find( "finito" ), std::string::npos ) << result.out ;
	}
}

// A run whose -snpid values include some that are no identifiers (several
// joined by commas, or the name of a file of them) analyses the others and
// says so on the screen as well as in the log, with what to give instead;
// the command it gives for a file, run as printed, selects the file's
// identifiers.
TEST( VariantSelectionEnds, SnpidValuesThatAreNoIdentifiersAreNamedOnTheScreen ) {
	struct Case {
		std::string name ;
		std::vector< std::string > snpids ;
		std::string line ;
	} const cases[] = {
		{ "identifiers joined by commas", { "rs1,rs2", "rs3" },
			"!! The -snpid value \"rs1,rs2\" matched no variant: -snpid takes identifiers separated by blanks, and a comma is taken"
			" as part of an identifier. Give them as -snpid 'rs1' 'rs2' in its place.\n" },
		{ "a file of identifiers", { "listed.txt", "rs3" },
			"!! The -snpid value \"listed.txt\" matched no variant and names a file: -snpid takes the identifiers themselves, separated by"
			" blanks (a file is taken only by -exclude_snps, of identifiers to leave out). To select the identifiers listed in the file,"
			" give -snpid $(tr -d '\\r' < 'listed.txt') (tr takes away the carriage returns of a file with Windows line ends).\n" },
		// The words of $(cat FILE) where FILE has Windows line ends.
		{ "identifiers ending in a carriage return", { "rs1\r", "rs2\r", "rs3" },
			"!! The -snpid values \"rs1\\r\" and \"rs2\\r\" matched no variant: they end in a carriage return (\\r), as the last word"
			" of each line of a file with Windows line ends (CR LF) does when the file is read with $(cat FILE). Give the identifiers"
			" without it, e.g. -snpid $(tr -d '\\r' < FILE) where FILE is the file of identifiers.\n" },
		// An identifier no variant has, and nothing else, goes to the log alone.
		{ "an identifier no variant has", { "rs99", "rs3" }, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g1.gen", gen_file( 0, places( gen_cohort, nullptr ) ) ) ;
		dir.write( "s1.sample", sample_file( 0 ) ) ;
		dir.write( "listed.txt", "rs1\nrs2 SNP6\n" ) ;
		std::vector< std::string > arguments = { "-data", "g1.gen", "s1.sample", "-summary_stats_only", "-o", "out.csv", "-log", "run.log", "-snpid" } ;
		arguments.insert( arguments.end(), c.snpids.begin(), c.snpids.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		ASSERT_EQ( result.status, 0 ) << result.out ;
		// The header, then the rows.
		std::vector< std::string > const rows = result_rows( read_file( dir.path( "out.csv" ) ) ) ;
		ASSERT_EQ( rows.size(), 2u ) ;
		EXPECT_NE( rows[1].find( ",rs3," ), std::string::npos ) << rows[1] ;
		// Every value but rs3 matched nothing.
		std::string const note = "!! Note: " + std::to_string( c.snpids.size() - 1 ) + " of " + std::to_string( c.snpids.size() )
			+ " -snpid identifiers matched no variant" ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( note ), std::string::npos ) ;
		if( c.line.empty() ) {
			EXPECT_EQ( result.out.find( "!! The -snpid value" ), std::string::npos ) << result.out ;
			continue ;
		}
		EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		EXPECT_NE( read_file( dir.path( "run.log" ) ).find( c.line ), std::string::npos ) ;
	}

	// The command given for a file, run as printed, selects the file's
	// identifiers, whatever its line ends and its name.
	struct File {
		char const* name ;
		std::string content ;
	} const files[] = {
		{ "listed.txt", "rs1\nrs2 SNP6\n" },
		{ "list'ed x.txt", "rs1\r\nrs2 SNP6\r\n" },
	} ;
	for( File const& file: files ) {
		SCOPED_TRACE( file.name ) ;
		TempDir dir ;
		dir.write( "g1.gen", gen_file( 0, places( gen_cohort, nullptr ) ) ) ;
		dir.write( "s1.sample", sample_file( 0 ) ) ;
		dir.write( file.name, file.content ) ;
		Result const advised = run_taliven( dir, { "-data", "g1.gen", "s1.sample", "-summary_stats_only", "-o", "out.csv", "-snpid", file.name, "rs3" } ) ;
		ASSERT_EQ( advised.status, 0 ) << advised.out ;
		std::size_t const begin = advised.out.find( "give -snpid " ) ;
		std::size_t const end = advised.out.find( " (tr takes away", begin ) ;
		ASSERT_NE( end, std::string::npos ) << advised.out ;
		std::string const selection = advised.out.substr( begin + 5, end - begin - 5 ) ;
		std::string const command = "cd '" + dir.path( "" ) + "' && '" TALIVEN_EXECUTABLE "' -data g1.gen s1.sample -summary_stats_only -o out.csv "
			+ selection + " > run.out 2>&1" ;
		ASSERT_EQ( std::system( command.c_str() ), 0 ) << read_file( dir.path( "run.out" ) ) ;
		std::vector< std::string > const rows = result_rows( read_file( dir.path( "out.csv" ) ) ) ;
		std::vector< std::string > const selected = { ",rs1,", ",rs2,", ",rs6," } ;
		ASSERT_EQ( rows.size(), 1 + selected.size() ) << command ;
		for( std::size_t i = 0; i < selected.size(); ++i ) {
			EXPECT_NE( rows[ i + 1 ].find( selected[i] ), std::string::npos ) << rows[ i + 1 ] ;
		}
	}
}
