// Sample selection, run end to end: an analysis that leaves samples out by
// -exclude_samples (or by the other three sample options) must give exactly
// what the same analysis gives on files from which those samples were
// removed by hand. Each pair of runs works in two fresh directories holding
// files of the same names, so that everything the runs print and write can
// be compared whole: the results file (time stamps masked), and the screen,
// where the per-sample rows (-debugxq -print_samples) show which samples the
// sample files gave, and the cohort table and sample counts show how many.
//
// Every sample has genotypes of its own at every variant, so that once the
// results hold per-variant statistics the comparison also catches genotypes
// that are paired with the wrong samples.

#include <cstdint>
#include <ostream>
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
	// The data: two cohorts, each sample with its sample-file values and its
	// own genotypes.

	struct Sample {
		std::string id ;
		// The rest of its sample-file line: age (C), sex (D), status (B), batch (D).
		std::string values ;
		bool left_out ;
	} ;

	std::vector< Sample > const first_cohort = {
		{ "s1", "31 F 0 kept", false },
		{ "s2", "45 M 1 dropped", true },
		{ "s3", "NA F case kept", false },
		{ "s4", "52.25 M control kept", false },
		{ "s5", "60 F 1 dropped", true },
		{ "s6", "28.5 M 0 kept", false },
	} ;
	std::vector< Sample > const second_cohort = {
		{ "t1", "33 M 1 kept", false },
		{ "t2", "47 F 0 dropped", true },
		{ "t3", "39 F 1 kept", false },
		{ "t4", "NA M 0 kept", false },
		{ "t5", "58 M 1 kept", false },
	} ;

	std::vector< VariantId > const variants = {
		{ "SNP1", "rs1", "01", 1000 },
		{ "SNP2", "rs2", "01", 2000 },
		{ "SNP3", "rs3", "02", 3000 },
	} ;

	// The probabilities of AA and AB, in 255ths, of the sample with the
	// given place in its cohort (counted from 1) at variant v; different for
	// every sample, variant and cohort.
	uint32_t aa( std::size_t cohort, std::size_t sample, std::size_t v ) { return uint32_t( 60 * cohort + 9 * sample + v ) ; }
	uint32_t ab( std::size_t cohort, std::size_t sample, std::size_t v ) { return uint32_t( 20 + 7 * sample + 3 * v + cohort ) ; }

	// The samples a file holds: all of them, or those kept by hand.
	std::vector< std::size_t > places( std::vector< Sample > const& samples, bool by_hand ) {
		std::vector< std::size_t > result ;
		for( std::size_t i = 0; i < samples.size(); ++i ) {
			if( !( by_hand && samples[i].left_out ) ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}

	std::string sample_file( std::vector< Sample > const& samples, bool by_hand ) {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i: places( samples, by_hand ) ) {
			rows.push_back( { samples[i].id, samples[i].values } ) ;
		}
		return testing_support::sample_file( "age sex status batch", "C D B D", rows ) ;
	}

	// The genotypes of a cohort's samples: all of them, or those kept by hand.
	GenotypeTable genotypes( std::size_t cohort, std::vector< Sample > const& samples, bool by_hand ) {
		GenotypeTable table ;
		table.variants = variants ;
		std::vector< std::size_t > const kept = places( samples, by_hand ) ;
		for( std::size_t i: kept ) {
			table.sample_ids.push_back( samples[i].id ) ;
		}
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			table.values.emplace_back() ;
			for( std::size_t i: kept ) {
				table.values.back().push_back( { aa( cohort, i + 1, v ), ab( cohort, i + 1, v ) } ) ;
			}
		}
		return table ;
	}

	std::string gen_file( std::size_t cohort, std::vector< Sample > const& samples, bool by_hand ) {
		return genotypes( cohort, samples, by_hand ).gen_file( false ) ;
	}

	std::string bgen_file( std::size_t cohort, std::vector< Sample > const& samples, bool by_hand ) {
		return genotypes( cohort, samples, by_hand ).bgen_file() ;
	}

	// ---------------------------------------------------------------------
	// The pairs of runs.

	struct Case {
		std::string name ;
		bool bgen ;
		std::size_t cohorts ;
		// The selection options, naming the list files below.
		std::vector< std::string > selection ;
		// What the selected run prints before the sources are opened.
		std::string list_lines ;
	} ;

	std::string const exclusion_lines =
		"\nreading sample exclusion lists\n"
		" -excluded.txt [3 sample IDs read in]\n" ;

	std::vector< Case > const cases = {
		{ "GEN, one cohort, exclusion list", false, 1, { "-exclude_samples", "excluded.txt" }, exclusion_lines },
		{ "GEN, two cohorts, exclusion list", false, 2, { "-exclude_samples", "excluded.txt" }, exclusion_lines },
		{ "BGEN, one cohort, exclusion list", true, 1, { "-exclude_samples", "excluded.txt" }, exclusion_lines },
		{ "BGEN, two cohorts, exclusion list", true, 2, { "-exclude_samples", "excluded.txt" }, exclusion_lines },
		{ "GEN, two cohorts, inclusion list", false, 2, { "-include_samples", "included.txt" },
			"\nreading sample exclusion lists\n -included.txt [9 sample IDs read in]\n" },
		{ "BGEN, two cohorts, exclusion condition", true, 2, { "-exclude_samples_where", "batch=dropped" }, "" },
		{ "GEN, two cohorts, inclusion condition", false, 2, { "-include_samples_where", "batch!=dropped" }, "" },
	} ;

	void PrintTo( Case const& c, std::ostream* out ) {
		*out << c.name ;
	}


	// Writes a cohort's files into the directory under the same names whether
	// they hold every sample or only those kept by hand; returns the -data values.
	std::vector< std::string > write_data( TempDir const& dir, Case const& c, bool by_hand ) {
		std::vector< std::string > data ;
		std::vector< Sample > const* cohorts[] = { &first_cohort, &second_cohort } ;
		for( std::size_t i = 0; i < c.cohorts; ++i ) {
			std::string const number = std::to_string( i + 1 ) ;
			std::string const genotypes = c.bgen ? "g" + number + ".bgen" : "g" + number + ".gen" ;
			dir.write( genotypes, c.bgen ? bgen_file( i, *cohorts[i], by_hand ) : gen_file( i, *cohorts[i], by_hand ) ) ;
			dir.write( "s" + number + ".sample", sample_file( *cohorts[i], by_hand ) ) ;
			data.push_back( genotypes ) ;
			data.push_back( "s" + number + ".sample" ) ;
		}
		return data ;
	}

	// The cohort table: its header, then the given rows of counts.
	std::string cohort_table( std::size_t cohorts, std::vector< std::string > const& rows ) {
		std::string table = "Sample and exclusions summary :\n - Number of individuals in : (cohort 1) " ;
		if( cohorts == 2 ) {
			table += "  (cohort 2) " ;
		}
		table += "\n" ;
		for( std::string const& row: rows ) {
			table += row + "\n" ;
		}
		return table + "\n" ;
	}

	class SelectedSamples: public ::testing::TestWithParam< Case > {} ;
}

TEST_P( SelectedSamples, GiveWhatFilesWithoutTheOthersGive ) {
	Case const& c = GetParam() ;
	TempDir selected_dir, by_hand_dir ;
	std::vector< std::string > const data = write_data( selected_dir, c, false ) ;
	ASSERT_EQ( write_data( by_hand_dir, c, true ), data ) ;
	selected_dir.write( "excluded.txt", "s2 s5\nt2\ns2\n" ) ;
	selected_dir.write( "included.txt", "s1 s3 s4\ns6 t1 t3 t4 t5 zz\n" ) ;

	e2e::SelectionRuns const runs = e2e::run_by_hand_and_selected( by_hand_dir, selected_dir, data, { "-summary_stats_only", "-debugxq", "-print_samples", "-o", "out.csv" }, c.selection ) ;
	ASSERT_TRUE( e2e::both_succeeded( runs ) ) ;
	Result const& by_hand = runs.by_hand ;
	Result const& selected = runs.selected ;

	// The results: the same rows, and the same description but for the
	// selection options themselves.
	std::string selected_results = mask_times( without_input_identification( read_file( selected_dir.path( "out.csv" ) ) ) ) ;
	std::string const selection_property = "#   " + c.selection[0] + " " + c.selection[1] + " (user-supplied)\n" ;
	EXPECT_TRUE( remove_once( &selected_results, selection_property ) ) << selected_results ;
	std::string const by_hand_results = mask_times( without_input_identification( read_file( by_hand_dir.path( "out.csv" ) ) ) ) ;
	EXPECT_EQ( selected_results, by_hand_results ) ;
	EXPECT_NE( by_hand_results.find( "\nSNP3," ), std::string::npos ) << by_hand_results ;
	EXPECT_NE( by_hand_results.find( "# Completed successfully at <time>\n" ), std::string::npos ) << by_hand_results ;

	// The screen: the selected run reads its lists, and its cohort table
	// counts the samples before and after an exclusion list, or the samples
	// of the files for the other options; the kept samples and everything
	// after them are the same.
	std::string selected_screen = mask_times( selected.out ) ;
	std::string by_hand_screen = mask_times( by_hand.out ) ;
	EXPECT_TRUE( remove_once( &selected_screen, c.list_lines + "\nInspecting data" ) ) << selected_screen ;
	EXPECT_TRUE( remove_once( &by_hand_screen, "\nInspecting data" ) ) << by_hand_screen ;
	std::string const one = c.cohorts == 1 ? "" : "  " ;
	std::string const kept = c.cohorts == 1 ? "4          " : "4            4          " ;
	std::string const all = c.cohorts == 1 ? "6          " : "6            5          " ;
	std::string const selected_table = c.selection[0] == "-exclude_samples"
		? cohort_table( c.cohorts, { "       ...before exclusions : " + all, "        ...after exclusions : " + kept } )
		: cohort_table( c.cohorts, { std::string( 30, ' ' ) + all } ) ;
	EXPECT_TRUE( remove_once( &selected_screen, selected_table ) ) << selected_screen ;
	EXPECT_TRUE( remove_once( &by_hand_screen, cohort_table( c.cohorts, { std::string( 30, ' ' ) + kept } ) ) ) << by_hand_screen ;
	EXPECT_EQ( selected_screen, by_hand_screen ) ;

	// What the comparison rests on: the kept samples' rows, and their counts.
	EXPECT_NE( by_hand_screen.find( "\n0 s1 s1 " ), std::string::npos ) << by_hand_screen ;
	EXPECT_NE( by_hand_screen.find( "\n3 s6 s6 " ), std::string::npos ) << by_hand_screen ;
	EXPECT_EQ( by_hand_screen.find( " s2 s2 " ), std::string::npos ) << by_hand_screen ;
	EXPECT_NE( by_hand_screen.find( "Data with missing genotype data threshold and exclusion list applied :\n " + data[0] + " : 4\n" ), std::string::npos )
		<< by_hand_screen ;
	if( c.cohorts == 2 ) {
		EXPECT_NE( by_hand_screen.find( "\n3 t5 t5 " ), std::string::npos ) << by_hand_screen ;
		EXPECT_NE( by_hand_screen.find( " " + data[2] + " : 4\n" ), std::string::npos ) << by_hand_screen ;
	}
}

INSTANTIATE_TEST_SUITE_P( SampleSelection, SelectedSamples, ::testing::ValuesIn( cases ), NameOfCase() ) ;
