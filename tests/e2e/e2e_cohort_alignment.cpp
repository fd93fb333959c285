// Inputs that are each valid but disagree with one another, run end to end:
// cohorts joined variant by variant must hold the same variant at every
// place, -overlap joins only variants with the same alleles, a BGEN file's
// sample identifiers must be its sample file's in the same order, and
// -total_prob_limit decides which genotypes are missing before any
// renormalisation. Every one of these once gave wrong results with status 0.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
	std::size_t const samples_per_cohort = 120 ;

	// Five variants on chromosome 01, A/G.
	std::vector< VariantId > five_variants() {
		std::vector< VariantId > result ;
		for( uint32_t i = 1; i <= 5; ++i ) {
			result.push_back( { "SNP" + std::to_string( i ), "rs" + std::to_string( i ), "01", 1000 * i } ) ;
		}
		return result ;
	}

	// Probabilities of sample i of a cohort at variant u: different for
	// every sample, variant and cohort, none of them symmetric, so that a
	// row read with the wrong variant or reversed shows in the results.
	Probabilities probabilities( std::size_t cohort, std::size_t i, std::size_t u ) {
		double const aa = double( ( 7 * i + 13 * u + 29 * cohort ) % 60 ) / 100.0 ;
		double const ab = double( ( 11 * i + 5 * u + 3 * cohort ) % 40 ) / 100.0 ;
		return { aa, ab, 1.0 - aa - ab } ;
	}

	// One cohort's variants and each sample's probabilities, by variant.
	struct Cohort {
		std::vector< VariantId > variants ;
		std::vector< std::vector< Probabilities > > rows ;
		bool with_chromosome = true ;

		std::string gen_file() const {
			std::string text ;
			for( std::size_t u = 0; u < variants.size(); ++u ) {
				text += gen_line( variants[u], rows[u], with_chromosome ) ;
			}
			return text ;
		}

		// Variant u with its alleles, and so its probabilities, the other way round.
		void reverse( std::size_t u ) {
			std::swap( variants[u].alleles[0], variants[u].alleles[1] ) ;
			for( Probabilities& p: rows[u] ) {
				std::swap( p[0], p[2] ) ;
			}
		}
	} ;

	Cohort make_cohort( std::size_t cohort, std::vector< VariantId > const& variants ) {
		Cohort result ;
		result.variants = variants ;
		for( std::size_t u = 0; u < variants.size(); ++u ) {
			result.rows.emplace_back() ;
			for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
				result.rows.back().push_back( probabilities( cohort, i, u ) ) ;
			}
		}
		return result ;
	}

	// Every third sample is a case.
	std::string status_sample_file( std::size_t cohort ) {
		std::vector< std::pair< std::string, std::string > > samples ;
		for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
			samples.push_back( { "c" + std::to_string( cohort + 1 ) + "_" + std::to_string( i ), std::to_string( i % 3 == 0 ? 1 : 0 ) } ) ;
		}
		return sample_file( "status", "B", samples ) ;
	}

	// Writes two cohorts as first.gen and second.gen with their sample files.
	std::vector< std::string > write_two_cohorts( TempDir const& dir, Cohort const& first, Cohort const& second ) {
		dir.write( "first.gen", first.gen_file() ) ;
		dir.write( "second.gen", second.gen_file() ) ;
		dir.write( "first.sample", status_sample_file( 0 ) ) ;
		dir.write( "second.sample", status_sample_file( 1 ) ) ;
		return { "first.gen", "first.sample", "second.gen", "second.sample" } ;
	}

	std::vector< std::string > const test_options = { "-pheno", "status", "-frequentist", "1", "-method", "expected", "-o", "out.csv" } ;

	std::string results_of( TempDir const& dir ) {
		return mask_times( without_input_identification( read_file( dir.path( "out.csv" ) ) ) ) ;
	}
}

// Cohort 2 edited in one way each; cohort 1 is the same throughout. An edit
// that keeps every variant the same variant (identifiers, the spelling of a
// chromosome, the case of the alleles) gives exactly the results of the
// unedited files; any other (a chromosome left out too) ends the run at the
// first variant that differs, naming both records, with status 255 and no
// completion mark.
TEST( CohortAlignment, EveryJoinedRecordIsTheSameVariant ) {
	struct Case {
		std::string name ;
		std::function< void( Cohort* ) > edit ;
		// Empty when the run goes on.
		std::string message ;
		std::vector< std::string > options ;
	} ;
	std::string const advice =
		"!! Cohorts are joined variant by variant, so each must have the same chromosome, position and alleles"
		" (in the same order) at every place; identifiers may differ.\n"
		"!! Use -overlap to analyse only the variants that every cohort has, or align the files"
		" (for example with plink2 --ref-allele, or bcftools norm --check-ref).\n"
		"!! Quitting.\n" ;
	auto const at = []( int variant ) {
		return "!! Error: cohort 2 (\"second.gen\") does not have the variant that cohort 1 (\"first.gen\") has at variant "
			+ std::to_string( variant ) + " of the analysis:\n" ;
	} ;
	std::vector< Case > const cases = {
		{ "first two rows swapped",
			[]( Cohort* c ) { std::swap( c->variants[0], c->variants[1] ) ; std::swap( c->rows[0], c->rows[1] ) ; },
			at( 1 ) + "!!   cohort 1: rs1 [SNP1] at 01:1000, alleles A/G\n!!   cohort 2: rs2 [SNP2] at 01:2000, alleles A/G\n" + advice, {} },
		{ "alleles the other way round",
			[]( Cohort* c ) { c->reverse( 1 ) ; },
			at( 2 ) + "!!   cohort 1: rs2 [SNP2] at 01:2000, alleles A/G\n!!   cohort 2: rs2 [SNP2] at 01:2000, alleles G/A\n" + advice, {} },
		{ "another allele",
			[]( Cohort* c ) { c->variants[2].alleles[1] = "T" ; },
			at( 3 ) + "!!   cohort 1: rs3 [SNP3] at 01:3000, alleles A/G\n!!   cohort 2: rs3 [SNP3] at 01:3000, alleles A/T\n" + advice, {} },
		{ "the same identifiers at another position",
			[]( Cohort* c ) { c->variants[2].position = 3001 ; },
			at( 3 ) + "!!   cohort 1: rs3 [SNP3] at 01:3000, alleles A/G\n!!   cohort 2: rs3 [SNP3] at 01:3001, alleles A/G\n" + advice, {} },
		{ "another chromosome",
			[]( Cohort* c ) { c->variants[3].chromosome = "02" ; },
			at( 4 ) + "!!   cohort 1: rs4 [SNP4] at 01:4000, alleles A/G\n!!   cohort 2: rs4 [SNP4] at 02:4000, alleles A/G\n" + advice, {} },
		{ "a later chunk",
			[]( Cohort* c ) { c->reverse( 4 ) ; },
			at( 5 ) + "!!   cohort 1: rs5 [SNP5] at 01:5000, alleles A/G\n!!   cohort 2: rs5 [SNP5] at 01:5000, alleles G/A\n" + advice,
			{ "-chunk", "2" } },
		{ "other identifiers",
			[]( Cohort* c ) { for( VariantId& v: c->variants ) { v.rsid = "1:" + std::to_string( v.position ) ; v.snpid = "." ; } },
			"", {} },
		{ "chromosome spelled chr1",
			[]( Cohort* c ) { for( VariantId& v: c->variants ) { v.chromosome = "chr1" ; } },
			"", {} },
		// The join would take the variant as on no chromosome in the other
		// order of the cohorts.
		{ "no chromosome column",
			[]( Cohort* c ) { c->with_chromosome = false ; },
			"!! Error: cohort 2 (\"second.gen\") gives no chromosome to variant 1 of the analysis, which cohort 1 (\"first.gen\") places on"
			" chromosome 01:\n!!   cohort 1: rs1 [SNP1] at 01:1000, alleles A/G\n!!   cohort 2: rs1 [SNP1] at 1000, alleles A/G\n", {} },
		{ "alleles in lower case",
			[]( Cohort* c ) { for( VariantId& v: c->variants ) { v.alleles = { "a", "g" } ; } },
			"", { "-chunk", "2" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir unedited_dir, edited_dir ;
		Cohort const first = make_cohort( 0, five_variants() ) ;
		Cohort second = make_cohort( 1, five_variants() ) ;
		std::vector< std::string > const data = write_two_cohorts( unedited_dir, first, second ) ;
		c.edit( &second ) ;
		ASSERT_EQ( write_two_cohorts( edited_dir, first, second ), data ) ;
		std::vector< std::string > options = test_options ;
		options.insert( options.end(), c.options.begin(), c.options.end() ) ;
		e2e::SelectionRuns const runs = e2e::run_by_hand_and_selected( unedited_dir, edited_dir, data, options, {} ) ;
		ASSERT_EQ( runs.by_hand.status, 0 ) << runs.by_hand.out ;
		std::string const unedited = results_of( unedited_dir ) ;
		ASSERT_NE( unedited.find( "# Completed successfully" ), std::string::npos ) ;
		if( c.message.empty() ) {
			EXPECT_EQ( runs.selected.status, 0 ) << runs.selected.out ;
			EXPECT_EQ( results_of( edited_dir ), unedited ) ;
		} else {
			EXPECT_TRUE( e2e::declined_with( runs.selected, c.message, edited_dir.path( "out.csv" ) ) ) ;
		}
	}
}

// The example files with cohort 2's first two lines swapped, as a user
// would write them by mistake.
TEST( CohortAlignment, SwappedLinesOfTheExampleAreRefused ) {
	TempDir dir ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;
	std::vector< std::string > lines = split( read_file( example + "second_01.gen" ), '\n' ) ;
	ASSERT_GT( lines.size(), 2u ) ;
	std::swap( lines[0], lines[1] ) ;
	dir.write( "swap.gen", join( lines, "\n" ) + "\n" ) ;
	Result const result = run_taliven( dir, {
		"-data", example + "example_01.gen", example + "example.sample", "swap.gen", example + "second.sample",
		"-pheno", "status", "-frequentist", "1", "-method", "expected", "-o", "s.csv"
	} ) ;
	EXPECT_TRUE( e2e::declined_with( result,
		"!!   cohort 1: rs1001 [SNP01_1] at 01:100000, alleles C/T\n!!   cohort 2: rs1002 [SNP01_2] at 01:102500, alleles C/G\n",
		dir.path( "s.csv" ) ) ) ;
}

// -overlap joins a position only where every cohort has the same alleles
// in the same order: cohort 2's variant at 2000 has them swapped and the
// one at 3000 another allele, so only 1000, 4000 and 5000 are analysed,
// exactly as in files cut down to those by hand; the log names the two left
// out. When no shared position has the same alleles the run says so.
TEST( CohortAlignment, OverlapJoinsOnlyTheSameAlleles ) {
	std::vector< VariantId > second_variants = five_variants() ;
	second_variants.push_back( { "SNP6", "rs6", "01", 6000 } ) ;
	Cohort first = make_cohort( 0, five_variants() ) ;
	Cohort second = make_cohort( 1, second_variants ) ;
	second.reverse( 1 ) ;
	second.variants[2].alleles[1] = "C" ;

	auto const cut = []( Cohort const& c, std::vector< std::size_t > const& kept ) {
		Cohort result ;
		for( std::size_t u: kept ) {
			result.variants.push_back( c.variants[u] ) ;
			result.rows.push_back( c.rows[u] ) ;
		}
		return result ;
	} ;
	TempDir by_hand_dir, selected_dir ;
	std::vector< std::string > const data = write_two_cohorts( selected_dir, first, second ) ;
	ASSERT_EQ( write_two_cohorts( by_hand_dir, cut( first, { 0, 3, 4 } ), cut( second, { 0, 3, 4 } ) ), data ) ;
	e2e::SelectionRuns const runs = e2e::run_by_hand_and_selected( by_hand_dir, selected_dir, data, test_options, { "-overlap" } ) ;
	ASSERT_TRUE( e2e::both_succeeded( runs ) ) ;
	EXPECT_NE( runs.selected.out.find(
		"-overlap leaves out 2 positions that every cohort has but with different alleles"
		" (alleles must match in order; swapped alleles are not flipped):"
		" 01:2000 (cohort 1 A/G, cohort 2 G/A); 01:3000 (cohort 1 A/G, cohort 2 A/C).\n"
	), std::string::npos ) << runs.selected.out ;
	std::string selected = results_of( selected_dir ) ;
	EXPECT_TRUE( remove_once( &selected, "#   -overlap  (user-supplied)\n" ) ) ;
	EXPECT_EQ( selected, results_of( by_hand_dir ) ) ;
	EXPECT_EQ( read_csv_table( selected ).rows.size(), 3u ) ;

	// Every shared position with its alleles the other way round.
	TempDir none_dir ;
	Cohort reversed = make_cohort( 1, five_variants() ) ;
	for( std::size_t u = 0; u < 5; ++u ) {
		reversed.reverse( u ) ;
	}
	std::vector< std::string > arguments = { "-data" } ;
	for( std::string const& file: write_two_cohorts( none_dir, first, reversed ) ) {
		arguments.push_back( file ) ;
	}
	arguments.insert( arguments.end(), test_options.begin(), test_options.end() ) ;
	arguments.push_back( "-overlap" ) ;
	Result const none = run_taliven( none_dir, arguments ) ;
	EXPECT_TRUE( e2e::declined_with( none,
		"-overlap leaves out 5 positions that every cohort has but with different alleles"
		" (alleles must match in order; swapped alleles are not flipped):"
		" 01:1000 (cohort 1 A/G, cohort 2 G/A); 01:2000 (cohort 1 A/G, cohort 2 G/A); 01:3000 (cohort 1 A/G, cohort 2 G/A);"
		" 01:4000 (cohort 1 A/G, cohort 2 G/A); 01:5000 (cohort 1 A/G, cohort 2 G/A).\n",
		none_dir.path( "out.csv" ) ) ) ;
	EXPECT_TRUE( e2e::declined_with( none,
		"!! Of its 5 variants, -overlap keeps 5, and of those -overlap finds none with the same alleles, in the same order, in every cohort.\n"
		"!! The cohorts' alleles differ at every position they share (see the -overlap line above);"
		" align the files (for example with plink2 --ref-allele, or bcftools norm --check-ref).\n",
		none_dir.path( "out.csv" ) ) ) ;
}

namespace {
	// A BGEN file of 120 samples and four variants that stores the given
	// sample identifiers, or none when there are none.
	std::string bgen_of_samples( std::vector< std::string > const& ids ) {
		BgenFile file ;
		file.number_of_samples = uint32_t( samples_per_cohort ) ;
		file.sample_ids = ids ;
		for( std::size_t u = 0; u < 4; ++u ) {
			std::vector< std::array< uint32_t, 2 > > values ;
			for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
				values.push_back( { uint32_t( ( 7 * i + 13 * u ) % 150 ), uint32_t( ( 11 * i + 5 * u ) % 100 ) } ) ;
			}
			file.add_variant( five_variants()[u], bgen_v12_diploid_payload( values ) ) ;
		}
		return file.contents() ;
	}

	// A sample file with the given ID_1 and ID_2 columns and a phenotype.
	std::string id_sample_file( std::vector< std::string > const& id_1, std::vector< std::string > const& id_2 ) {
		std::string text = "ID_1 ID_2 missing status\n0 0 0 B\n" ;
		for( std::size_t i = 0; i < id_1.size(); ++i ) {
			text += id_1[i] + " " + id_2[i] + " 0 " + std::to_string( i % 3 == 0 ? 1 : 0 ) + "\n" ;
		}
		return text ;
	}

	std::vector< std::string > names( std::string const& prefix ) {
		std::vector< std::string > result ;
		for( std::size_t i = 1; i <= samples_per_cohort; ++i ) {
			result.push_back( prefix + std::to_string( i ) ) ;
		}
		return result ;
	}
}

// The samples a BGEN file names against its sample file, which they are
// compared with before any sample selection.
TEST( CohortAlignment, BgenSampleIdentifiersMatchTheSampleFile ) {
	std::vector< std::string > const s = names( "s" ) ;
	std::vector< std::string > reversed( s.rbegin(), s.rend() ) ;
	std::vector< std::string > const families = names( "f" ) ;
	std::vector< std::string > joined ;
	for( std::size_t i = 0; i < s.size(); ++i ) {
		joined.push_back( families[i] + "_" + s[i] ) ;
	}
	std::string const noted = "Cohort 1: the sample identifiers stored in \"c.bgen\" share none with the ID_1 or ID_2 column of"
		" \"c.sample\"; its samples are taken in the order of the sample file.\n" ;
	std::string const refused = "!! Error: the samples of the genotype file \"c.bgen\" (cohort 1) are not those of its sample file"
		" \"c.sample\" in the same order:\n"
		"!!   sample 1 is \"s1\" in the genotype file but \"s120\" (ID_1) in the sample file.\n"
		"!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n"
		"!! Quitting.\n" ;
	// The last sample differs: every other one is the same, in place.
	std::vector< std::string > last_differs = s ;
	last_differs.back() = "s999" ;
	std::string const refused_last = "!! Error: the samples of the genotype file \"c.bgen\" (cohort 1) are not those of its sample file"
		" \"c.sample\" in the same order:\n"
		"!!   sample 120 is \"s999\" in the genotype file but \"s120\" (ID_1) in the sample file.\n"
		"!! Samples are joined by position: the sample file must list the genotype file's samples in the same order.\n"
		"!! Quitting.\n" ;
	struct Case {
		std::string name ;
		std::vector< std::string > bgen_ids ;
		std::string sample_file ;
		std::vector< std::string > options ;
		// The line the run prints; the run goes on unless it is `refused`.
		std::string line ;
	} const cases[] = {
		{ "the ID_1 column", s, id_sample_file( s, families ), {}, "" },
		{ "the ID_2 column", s, id_sample_file( families, s ), {}, "" },
		{ "ID_1 and ID_2 joined by _", joined, id_sample_file( families, s ), {}, "" },
		{ "no identifiers stored", {}, id_sample_file( reversed, reversed ), {}, "" },
		{ "identifiers that share none", names( "sample_" ), id_sample_file( s, s ), {}, noted },
		{ "the same samples reversed", s, id_sample_file( reversed, reversed ), {}, refused },
		{ "the ID_1 column but the last sample", last_differs, id_sample_file( s, families ), {}, refused_last },
		{ "reversed, the differing sample excluded", s, id_sample_file( reversed, reversed ), { "-exclude_samples", "out.txt" }, refused },
		{ "the same order, a sample excluded", s, id_sample_file( s, s ), { "-exclude_samples", "out.txt" }, "" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "c.bgen", bgen_of_samples( c.bgen_ids ) ) ;
		dir.write( "c.sample", c.sample_file ) ;
		dir.write( "out.txt", "s120\ns1\n" ) ;
		std::vector< std::string > arguments = { "-data", "c.bgen", "c.sample", "-summary_stats_only", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		if( c.line == refused || c.line == refused_last ) {
			EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
			continue ;
		}
		EXPECT_EQ( result.status, 0 ) << result.out ;
		EXPECT_EQ( read_results_table( dir.path( "out.csv" ) ).rows.size(), 4u ) ;
		EXPECT_EQ( result.out.find( "share none" ) != std::string::npos, !c.line.empty() ) << result.out ;
		if( !c.line.empty() ) {
			EXPECT_NE( result.out.find( c.line ), std::string::npos ) << result.out ;
		}
	}
}

// BGEN files with their sample files as plink2 writes them (see
// data/plink2_bgen/make.sh) run; with the sample lines sorted by identifier,
// which puts "per10" third, they are refused.
TEST( CohortAlignment, Plink2BgenPairs ) {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/plink2_bgen/" ;
	struct Case {
		std::string bgen ;
		std::string first_difference ;
	} const cases[] = {
		{ "plink2", "!!   sample 3 is \"per2_per2\" in the genotype file but \"per10_per10\" (ID_1 and ID_2 joined by \"_\") in the sample file.\n" },
		{ "plink2_iid", "!!   sample 3 is \"per2\" in the genotype file but \"per10\" (ID_1) in the sample file.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.bgen ) ;
		TempDir dir ;
		std::vector< std::string > const options = { "-pheno", "PHENO1", "-frequentist", "1", "-method", "expected", "-o", "out.csv" } ;
		std::vector< std::string > arguments = { "-data", data + c.bgen + ".bgen", data + c.bgen + ".sample" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const as_written = run_taliven( dir, arguments ) ;
		EXPECT_EQ( as_written.status, 0 ) << as_written.out ;
		ResultsTable const table = read_results_table( dir.path( "out.csv" ) ) ;
		EXPECT_TRUE( table.complete ) ;
		EXPECT_EQ( table.rows.size(), 20u ) ;
		EXPECT_EQ( as_written.out.find( "share none" ), std::string::npos ) << as_written.out ;

		// The header lines first, then the samples in the order of their
		// identifiers, as `sort` gives them.
		std::vector< std::string > lines = split( read_file( data + c.bgen + ".sample" ), '\n' ) ;
		ASSERT_EQ( lines.size(), 52u ) ;
		std::sort( lines.begin() + 2, lines.end() ) ;
		TempDir sorted_dir ;
		sorted_dir.write( "sorted.sample", join( lines, "\n" ) + "\n" ) ;
		arguments = { "-data", data + c.bgen + ".bgen", "sorted.sample" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const sorted = run_taliven( sorted_dir, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( sorted, c.first_difference, sorted_dir.path( "out.csv" ) ) ) ;
	}
}

namespace {
	// One cohort of 120 samples: rs1 with every sample's probabilities
	// summing to 0.09, below the default -total_prob_limit of 0.1; rs2
	// with every third sample's summing to 0.07 and the others certain or
	// uncertain; rs3 with no genotype at all (0 0 0).
	std::string low_probability_gen() {
		std::vector< Probabilities > rs1, rs2, rs3 ;
		for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
			rs1.push_back( { 0.05, 0.03, 0.01 } ) ;
			Probabilities const others[] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0.2, 0.7, 0.1 }, { 0, 0, 1 } } ;
			rs2.push_back( i % 3 == 0 ? Probabilities{ 0.04, 0.02, 0.01 } : others[ i % 4 ] ) ;
			rs3.push_back( { 0, 0, 0 } ) ;
		}
		return gen_line( { "SNP1", "rs1", "01", 1000 }, rs1, true )
			+ gen_line( { "SNP2", "rs2", "01", 2000 }, rs2, true )
			+ gen_line( { "SNP3", "rs3", "01", 3000 }, rs3, true ) ;
	}
}

// -total_prob_limit decides on the probabilities as read, before any
// renormalisation, so that every method counts the same genotypes as
// missing as -summary_stats_only does; and a variant without a called
// genotype has no information measure (NA) under every method.
TEST( CohortAlignment, TotalProbabilityLimitBeforeRenormalisation ) {
	TempDir dir ;
	dir.write( "low.gen", low_probability_gen() ) ;
	dir.write( "low.sample", status_sample_file( 0 ) ) ;
	std::vector< std::string > const count_columns = { "all_AA", "all_AB", "all_BB", "all_NULL" } ;
	auto const run = [&]( std::vector< std::string > const& options ) {
		std::vector< std::string > arguments = { "-data", "low.gen", "low.sample", "-o", "out.csv" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		return read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
	} ;
	CsvTable const summary = run( { "-summary_stats_only" } ) ;
	ASSERT_EQ( summary.rows.size(), 3u ) ;
	// rs1 all missing; rs2 missing for every third sample.
	EXPECT_EQ( summary.rows[0].at( "all_NULL" ), "120" ) ;
	EXPECT_EQ( summary.rows[1].at( "all_NULL" ), "40" ) ;
	EXPECT_EQ( summary.rows[2].at( "all_NULL" ), "120" ) ;

	struct Case {
		std::string name ;
		std::vector< std::string > options ;
		// The columns of the information measure.
		std::vector< std::string > info ;
	} const cases[] = {
		{ "summary statistics", { "-summary_stats_only" }, { "info" } },
		{ "expected", { "-pheno", "status", "-frequentist", "1", "-method", "expected" }, { "info" } },
		{ "expected, renormalised", { "-pheno", "status", "-frequentist", "1", "-method", "expected", "-renorm" }, { "info" } },
		{ "ml", { "-pheno", "status", "-frequentist", "1", "-method", "ml", "-renorm" }, { "info" } },
		{ "bayesian expected", { "-pheno", "status", "-bayesian", "1", "-method", "expected" }, { "info" } },
		{ "newml", { "-pheno", "status", "-frequentist", "1", "-method", "newml" }, { "all_info", "all_impute_info", "controls_info", "controls_impute_info" } },
		{ "newml, renormalised", { "-pheno", "status", "-frequentist", "1", "-method", "newml", "-renorm" }, { "all_info", "all_impute_info" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CsvTable const table = run( c.options ) ;
		ASSERT_EQ( table.rows.size(), 3u ) ;
		for( std::size_t v = 0; v < 3; ++v ) {
			for( std::string const& column: count_columns ) {
				EXPECT_EQ( table.rows[v].at( column ), summary.rows[v].at( column ) ) << table.rows[v].at( "rsid" ) << " " << column ;
			}
		}
		for( std::string const& column: c.info ) {
			EXPECT_EQ( table.rows[0].at( column ), "NA" ) << "rs1 " << column ;
			EXPECT_EQ( table.rows[2].at( column ), "NA" ) << "rs3 " << column ;
			EXPECT_NE( table.rows[1].at( column ), "NA" ) << "rs2 " << column ;
		}
		// The cases are the samples whose rs2 genotypes are below the limit.
		if( table.rows[1].count( "cases_info" ) ) {
			EXPECT_EQ( table.rows[1].at( "cases_NULL" ), "40" ) ;
			EXPECT_EQ( table.rows[1].at( "cases_info" ), "NA" ) ;
			EXPECT_EQ( table.rows[1].at( "cases_impute_info" ), "NA" ) ;
		}
	}

	// A lower limit takes rs1's samples (0.09), renormalised, but not rs2's
	// (0.07): 120 x 5/9, 3/9 and 1/9.
	CsvTable const lower = run( { "-pheno", "status", "-frequentist", "1", "-method", "expected", "-total_prob_limit", "0.08" } ) ;
	ASSERT_EQ( lower.rows.size(), 3u ) ;
	EXPECT_EQ( lower.rows[0].at( "all_AA" ), "66.6667" ) ;
	EXPECT_EQ( lower.rows[0].at( "all_AB" ), "40" ) ;
	EXPECT_EQ( lower.rows[0].at( "all_BB" ), "13.3333" ) ;
	EXPECT_EQ( lower.rows[0].at( "all_NULL" ), "0" ) ;
	EXPECT_EQ( lower.rows[1].at( "all_NULL" ), "40" ) ;
}

// Cohorts of different lengths end the run where one runs out, or has a
// variant where cohort 1 has none, naming the cohort, the row and the
// variant there, with -overlap as the way out; whatever the chunk size, a
// chunk boundary at the end of cohort 1 included. Status 255 and no
// completion mark, as for any other variant the join cannot pair.
TEST( CohortAlignment, CohortsOfDifferentLengths ) {
	std::string const advice =
		"!! Cohorts are joined variant by variant, so each must hold the same variants, in the same order.\n"
		"!! Use -overlap to analyse only the variants that every cohort has.\n"
		"!! Quitting.\n" ;
	std::string const more =
		"!! Error: cohort 2 (\"second.gen\") has a variant at variant 6 of the analysis, where cohort 1 (\"first.gen\") has no more:\n"
		"!!   cohort 2: rs6 [SNP6] at 01:6000, alleles A/G\n"
		"!! cohort 2 (\"second.gen\") has more variants than cohort 1.\n" + advice ;
	std::string const fewer =
		"!! Error: cohort 2 (\"second.gen\") has no more variants at variant 5 of the analysis, where cohort 1 (\"first.gen\") has one:\n"
		"!!   cohort 1: rs5 [SNP5] at 01:5000, alleles A/G\n"
		"!! cohort 2 (\"second.gen\") has fewer variants than cohort 1.\n" + advice ;
	struct Case {
		std::string name ;
		std::size_t second_variants ;
		std::vector< std::string > options ;
		std::string message ;
	} const cases[] = {
		{ "one variant more", 6, {}, more },
		{ "one variant more, chunks of 2", 6, { "-chunk", "2" }, more },
		{ "one variant more, cohort 1 ending with a chunk", 6, { "-chunk", "5" }, more },
		{ "one variant fewer", 4, {}, fewer },
		{ "one variant fewer, chunks of 2", 4, { "-chunk", "2" }, fewer },
		{ "one variant fewer, cohort 2 ending with a chunk", 4, { "-chunk", "4" }, fewer },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		std::vector< VariantId > second_variants = five_variants() ;
		second_variants.push_back( { "SNP6", "rs6", "01", 6000 } ) ;
		second_variants.resize( c.second_variants ) ;
		TempDir dir ;
		std::vector< std::string > arguments = { "-data" } ;
		for( std::string const& file: write_two_cohorts( dir, make_cohort( 0, five_variants() ), make_cohort( 1, second_variants ) ) ) {
			arguments.push_back( file ) ;
		}
		arguments.insert( arguments.end(), test_options.begin(), test_options.end() ) ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.message, dir.path( "out.csv" ) ) ) ;
		EXPECT_EQ( result.out.find( "is malformed" ), std::string::npos ) << result.out ;
	}
}

// -overlap pairs chromosomes as the join does: cohorts that spell one
// chromosome 01 and 1, or X and chrX, share its variants, and the run gives
// exactly the results of files cut down by hand to the shared variants.
// The log gives the number kept and names, per cohort, the variants left
// out because some cohort lacks them.
TEST( CohortAlignment, OverlapPairsChromosomesAsTheJoinDoes ) {
	struct Case {
		std::string first_chromosome ;
		std::string second_chromosome ;
	} const cases[] = { { "01", "1" }, { "1", "chr01" }, { "X", "chrX" }, { "23", "X" } } ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.first_chromosome + " and " + c.second_chromosome ) ;
		// Cohort 1: 1000 .. 5000; cohort 2: 1000, 2000, 2500, 4000, 5000, 6000.
		std::vector< VariantId > first_variants = five_variants() ;
		std::vector< VariantId > second_variants = five_variants() ;
		second_variants.erase( second_variants.begin() + 2 ) ;
		second_variants.insert( second_variants.begin() + 2, VariantId{ "SNP25", "rs25", "01", 2500 } ) ;
		second_variants.push_back( { "SNP6", "rs6", "01", 6000 } ) ;
		for( VariantId& v: first_variants ) {
			v.chromosome = c.first_chromosome ;
		}
		for( VariantId& v: second_variants ) {
			v.chromosome = c.second_chromosome ;
		}
		Cohort const first = make_cohort( 0, first_variants ) ;
		Cohort const second = make_cohort( 1, second_variants ) ;
		auto const cut = []( Cohort const& cohort, std::vector< std::size_t > const& kept ) {
			Cohort result ;
			for( std::size_t u: kept ) {
				result.variants.push_back( cohort.variants[u] ) ;
				result.rows.push_back( cohort.rows[u] ) ;
			}
			return result ;
		} ;
		TempDir by_hand_dir, selected_dir ;
		std::vector< std::string > const data = write_two_cohorts( selected_dir, first, second ) ;
		ASSERT_EQ( write_two_cohorts( by_hand_dir, cut( first, { 0, 1, 3, 4 } ), cut( second, { 0, 1, 3, 4 } ) ), data ) ;
		e2e::SelectionRuns const runs = e2e::run_by_hand_and_selected( by_hand_dir, selected_dir, data, test_options, { "-overlap" } ) ;
		ASSERT_TRUE( e2e::both_succeeded( runs ) ) ;
		std::string const a = c.first_chromosome, b = c.second_chromosome ;
		EXPECT_NE( runs.selected.out.find(
			"-overlap leaves out 3 variants at a chromosome and position that not every cohort has:"
			" 1 of cohort 1 (rs3 [SNP3] at " + a + ":3000, alleles A/G),"
			" 2 of cohort 2 (rs25 [SNP25] at " + b + ":2500, alleles A/G; rs6 [SNP6] at " + b + ":6000, alleles A/G).\n"
			"-overlap keeps 4 variants, at a chromosome and position that every cohort has, with the same alleles.\n"
		), std::string::npos ) << runs.selected.out ;
		std::string selected = results_of( selected_dir ) ;
		EXPECT_TRUE( remove_once( &selected, "#   -overlap  (user-supplied)\n" ) ) ;
		EXPECT_EQ( selected, results_of( by_hand_dir ) ) ;
		EXPECT_EQ( read_csv_table( selected ).rows.size(), 4u ) ;
	}
}
