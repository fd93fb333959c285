// Conditioning on a variant, run end to end: -condition_on rs2 dom must give
// exactly what the same analysis gives when rs2's dominant dosage is written
// into each cohort's sample file as a continuous covariate of the same name
// and chosen with -cov_names. The association test uses covariates, so
// every fitted value of every variant depends on the dosage column.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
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
	std::vector< VariantId > const variants = {
		{ "SNP1", "rs1", "01", 1000 },
		{ "SNP2", "rs2", "01", 2000 },
		{ "SNP3", "rs3", "01", 3000 },
		{ "SNP4", "rs4", "02", 1500 },
	} ;

	// Exact binary fractions, so that the dosage written as text is the
	// dosage the program computes; sample 5 of every cohort has no
	// genotype at rs2.
	std::vector< Probabilities > const rs2_choices = {
		{ 1, 0, 0 }, { 0.25, 0.5, 0.25 }, { 0, 1, 0 }, { 0.5, 0.5, 0 }, { 0, 0, 1 }, { 0, 0.5, 0.5 }, { 0.75, 0, 0.25 }
	} ;

	Probabilities probabilities( std::size_t cohort, std::size_t sample, std::size_t variant ) {
		if( variant == 1 ) {
			return sample == 5 ? Probabilities{ { 0, 0, 0 } } : rs2_choices[ ( 3 * sample + cohort ) % rs2_choices.size() ] ;
		}
		int const call = int( ( sample * ( variant + 2 ) + cohort + variant ) % 3 ) ;
		Probabilities p = call_probabilities( call ) ;
		if( ( sample + variant ) % 4 == 0 ) {
			// Some uncertainty, as imputed data have.
			p = { { p[0] * 0.75 + 0.125, p[1] * 0.75 + 0.125, p[2] * 0.75 } } ;
		}
		return p ;
	}

	std::size_t const samples_per_cohort = 40 ;

	std::string gen_file( std::size_t cohort ) {
		std::string result ;
		for( std::size_t v = 0; v < variants.size(); ++v ) {
			std::vector< Probabilities > samples ;
			for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
				samples.push_back( probabilities( cohort, i, v ) ) ;
			}
			result += gen_line( variants[v], samples ) ;
		}
		return result ;
	}

	// The sample file: age (C) and status (B), and, for the run by hand, the
	// dominant dosage at rs2 as the last column ("NA" where missing).
	std::string sample_file( std::size_t cohort, bool with_dosage ) {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples_per_cohort; ++i ) {
			std::ostringstream values ;
			values << ( 30 + ( 7 * i + 3 * cohort ) % 23 ) << "." << ( i % 10 ) << " " << ( ( 37 * i + 101 * cohort + 11 ) % 17 < 8 ? 1 : 0 ) ;
			if( with_dosage ) {
				Probabilities const p = probabilities( cohort, i, 1 ) ;
				double const sum = p[0] + p[1] + p[2] ;
				values << " " ;
				if( sum == 0 ) {
					values << "NA" ;
				} else {
					values << p[1] + p[2] ;
				}
			}
			rows.push_back( { "c" + std::to_string( cohort + 1 ) + "_" + std::to_string( i ), values.str() } ) ;
		}
		return with_dosage
			? testing_support::sample_file( "age status rsid~rs2:dom", "C B C", rows )
			: testing_support::sample_file( "age status", "C B", rows ) ;
	}

	std::vector< std::string > write_data( TempDir const& dir, std::size_t cohorts, bool with_dosage ) {
		std::vector< std::string > data ;
		for( std::size_t c = 0; c < cohorts; ++c ) {
			std::string const number = std::to_string( c + 1 ) ;
			dir.write( "g" + number + ".gen", gen_file( c ) ) ;
			dir.write( "s" + number + ".sample", sample_file( c, with_dosage ) ) ;
			data.push_back( "g" + number + ".gen" ) ;
			data.push_back( "s" + number + ".sample" ) ;
		}
		return data ;
	}

	std::string model_line( std::string const& screen ) {
		std::string const heading = "You have specified the following model:\n" ;
		std::size_t const start = screen.find( heading ) ;
		if( start == std::string::npos ) {
			return "(no model line)" ;
		}
		std::size_t const begin = start + heading.size() ;
		return screen.substr( begin, screen.find( '\n', begin ) - begin ) ;
	}

	// The results with the values of the named column (a fit's duration)
	// replaced by "<time>". The column is found by its place from the end
	// of the header: names with a comma in them are quoted there.
	std::string mask_column( std::string const& results, std::string const& name ) {
		std::istringstream in( results ) ;
		std::string out ;
		std::size_t from_end = 0 ;
		for( std::string line; std::getline( in, line ); ) {
			if( line.compare( 0, 1, "#" ) != 0 ) {
				std::vector< std::string > fields ;
				std::istringstream cells( line ) ;
				for( std::string cell; std::getline( cells, cell, ',' ); ) {
					fields.push_back( cell ) ;
				}
				if( from_end == 0 ) {
					from_end = std::size_t( fields.end() - std::find( fields.begin(), fields.end(), name ) ) ;
				} else if( from_end <= fields.size() ) {
					fields[ fields.size() - from_end ] = "<time>" ;
				}
				line.clear() ;
				for( std::size_t i = 0; i < fields.size(); ++i ) {
					line += ( i > 0 ? "," : "" ) + fields[i] ;
				}
			}
			out += line + "\n" ;
		}
		return out ;
	}

	class ConditionedRuns: public ::testing::TestWithParam< std::size_t > {} ;
}

TEST_P( ConditionedRuns, EqualRunsWithTheDosageInTheSampleFile ) {
	std::size_t const cohorts = GetParam() ;
	TempDir by_hand_dir, conditioned_dir ;
	std::vector< std::string > const data = write_data( conditioned_dir, cohorts, false ) ;
	ASSERT_EQ( write_data( by_hand_dir, cohorts, true ), data ) ;

	std::vector< std::string > arguments = { "-data" } ;
	arguments.insert( arguments.end(), data.begin(), data.end() ) ;
	for( char const* option: { "-method", "newml", "-frequentist", "1", "-pheno", "status", "-o", "out.csv", "-lower_sample_limit", "10", "-full_parameter_estimates", "-cov_names", "age" } ) {
		arguments.push_back( option ) ;
	}
	std::vector< std::string > by_hand_arguments = arguments ;
	by_hand_arguments.push_back( "rsid~rs2:dom" ) ;
	Result const by_hand = run_taliven( by_hand_dir, by_hand_arguments ) ;
	arguments.insert( arguments.end(), { "-condition_on", "rs2", "dom" } ) ;
	Result const conditioned = run_taliven( conditioned_dir, arguments ) ;
	ASSERT_EQ( by_hand.status, 0 ) << by_hand.out << by_hand.err ;
	ASSERT_EQ( conditioned.status, 0 ) << conditioned.out << conditioned.err ;

	EXPECT_EQ( model_line( conditioned.out ), "  status ~ (baseline) + (genotype) + age + rsid~rs2:dom" ) ;
	EXPECT_EQ( model_line( by_hand.out ), model_line( conditioned.out ) ) ;

	// The same results file but for the options in its description.
	std::string by_hand_results = mask_column( mask_times( without_input_identification( read_file( by_hand_dir.path( "out.csv" ) ) ) ), "frequentist_add_fit_time" ) ;
	std::string conditioned_results = mask_column( mask_times( without_input_identification( read_file( conditioned_dir.path( "out.csv" ) ) ) ), "frequentist_add_fit_time" ) ;
	EXPECT_TRUE( remove_once( &by_hand_results, "#   -cov_names age rsid~rs2:dom (user-supplied)\n" ) ) << by_hand_results ;
	EXPECT_TRUE( remove_once( &conditioned_results, "#   -condition_on rs2 dom (user-supplied)\n#   -cov_names age (user-supplied)\n" ) ) << conditioned_results ;
	// rs2 itself, the conditioning variant, is fitted by no method (its
	// effect is not identified); the run with the dosage in the sample file
	// cannot know the column is rs2's. Every other line is the same.
	std::string const rs2_line = "\nSNP2,rs2," ;
	std::string by_hand_others = by_hand_results, conditioned_others = conditioned_results ;
	for( std::string* results: { &by_hand_others, &conditioned_others } ) {
		std::size_t const begin = results->find( rs2_line ) ;
		ASSERT_NE( begin, std::string::npos ) << *results ;
		std::size_t const end = results->find( '\n', begin + 1 ) ;
		std::string const line = results->substr( begin + 1, end - begin - 1 ) ;
		if( results == &conditioned_others ) {
			EXPECT_EQ( line.substr( line.rfind( ',' ) + 1 ), "model_not_fit:tested_variant_is_a_conditioning_variant" ) << line ;
		}
		results->erase( begin + 1, end - begin ) ;
	}
	EXPECT_EQ( conditioned_others, by_hand_others ) ;

	// What the comparison rests on: without the dosage the fits differ.
	arguments.resize( arguments.size() - 3 ) ;
	arguments[ std::size_t( std::find( arguments.begin(), arguments.end(), "out.csv" ) - arguments.begin() ) ] = "unconditioned.csv" ;
	Result const unconditioned = run_taliven( conditioned_dir, arguments ) ;
	ASSERT_EQ( unconditioned.status, 0 ) << unconditioned.out << unconditioned.err ;
	std::string const unconditioned_results = mask_column( mask_times( read_file( conditioned_dir.path( "unconditioned.csv" ) ) ), "frequentist_add_fit_time" ) ;
	std::string const header = "alternate_ids," ;
	ASSERT_NE( unconditioned_results.find( header ), std::string::npos ) ;
	EXPECT_EQ( by_hand_results.find( unconditioned_results.substr( unconditioned_results.find( header ) ) ), std::string::npos ) ;

	// What the comparison rests on: every variant reported, rs2 too, with
	// the estimates of every parameter, the dosage's among them.
	for( VariantId const& v: variants ) {
		EXPECT_NE( by_hand_results.find( "," + v.rsid + "," ), std::string::npos ) << v.rsid << "\n" << by_hand_results ;
	}
	EXPECT_NE( by_hand_results.find( ",frequentist_add_beta_3:rsid~rs2:dom/status=1," ), std::string::npos ) << by_hand_results ;
	EXPECT_NE( by_hand_results.find( "# Completed successfully at <time>\n" ), std::string::npos ) << by_hand_results ;
	EXPECT_NE( by_hand_results.find( ",<time>," ), std::string::npos ) << by_hand_results ;
}

INSTANTIATE_TEST_SUITE_P( Conditioning, ConditionedRuns, ::testing::Values( 1u, 2u ),
	[]( ::testing::TestParamInfo< std::size_t > const& info ) { return std::to_string( info.param ) + "_cohorts" ; } ) ;

TEST( ConditioningErrors, EndTheRunWithStatus255 ) {
	struct Case {
		std::vector< std::string > condition_on ;
		std::string line ;
	} const cases[] = {
		{ { "rs9" }, "!! Error (ruzerev::KeyNotFoundError): could not condition on SNP \"rsid~rs9\" because it was not found in the source \"chain:g1.gen\".\n" },
		{ { "snpid=SNP4", "pos=1500" },
			"!! Error (ruzerev::KeyNotFoundError): could not condition on SNP \"position=1500\" because it was not found in the source \"chain:g1.gen\".\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.line ) ;
		TempDir dir ;
		std::vector< std::string > arguments = { "-data" } ;
		std::vector< std::string > const data = write_data( dir, 1, false ) ;
		arguments.insert( arguments.end(), data.begin(), data.end() ) ;
		arguments.insert( arguments.end(), { "-method", "newml", "-frequentist", "1", "-pheno", "status", "-o", "out.csv", "-condition_on" } ) ;
		arguments.insert( arguments.end(), c.condition_on.begin(), c.condition_on.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_TRUE( e2e::declined_with( result, c.line, dir.path( "out.csv" ) ) ) ;
	}
}

// A conditioning variant is found in each cohort by the join's rules: a
// record without chromosome (VCF CHROM ".") is not one with, in either
// order, so a run whose cohorts disagree on whether the conditioning variant
// has a chromosome is refused, naming it, even where -range keeps the join
// from meeting the variant (cohort 2's "." record holds another variant's
// genotypes: taken for cohort 1's, it gave a wrong dosage). A position given
// with a chromosome over a file without chromosomes says how to reach the
// record. The VCFs are written by bcftools (tests/e2e/data/conditioning_chromosome).
TEST( Conditioning, AConditioningVariantWithoutChromosomeIsNotOneWithAChromosome ) {
	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/conditioning_chromosome/" ;
	struct Case {
		std::string name ;
		std::vector< std::string > arguments ;
		int status ;
		std::vector< std::string > printed ;
		std::vector< std::string > not_printed ;
	} ;
	std::vector< std::string > const test = { "-pheno", "pheno", "-method", "expected", "-frequentist", "1", "-o", "out.csv" } ;
	std::vector< Case > const cases = {
		{ "cohort 2 gives none, -range over chromosome 2",
			{ "-data", data + "c1.vcf", data + "a.sample", "-data", data + "c2.vcf", data + "b.sample", "-range", "2:1-1000", "-condition_on", "rs1_5" },
			255, { "gives no chromosome to the conditioning variant \"rsid~rs1_5\" (-condition_on), which cohort 1",
			       "rs1_5 at 1:500, alleles A/G", "rs1_5 at 500, alleles A/G" }, {} },
		{ "cohort 1 gives none, -range over chromosome 2",
			{ "-data", data + "c2.vcf", data + "b.sample", "-data", data + "c1.vcf", data + "a.sample", "-range", "2:1-1000", "-condition_on", "rs1_5" },
			255, { "gives no chromosome to the conditioning variant \"rsid~rs1_5\" (-condition_on), which cohort 2" }, {} },
		{ "both give it, by position",
			{ "-data", data + "c1.vcf", data + "a.sample", "-data", data + "c3.vcf", data + "b.sample", "-range", "2:1-1000", "-condition_on", "pos=1:500" },
			0, {}, {} },
		{ "a position with a chromosome over a file without",
			{ "-data", data + "nochr.vcf", data + "a.sample", "-condition_on", "pos=1:500" },
			255, { "not found", "Give the position alone (-condition_on pos=500)" }, {} },
		{ "the position alone over a file without",
			{ "-data", data + "nochr.vcf", data + "a.sample", "-condition_on", "pos=500" },
			0, {}, {} },
		// The position alone would be refused by cohort 2, which gives the
		// variant a chromosome: cohort 1 must have it too.
		{ "a position with a chromosome over a file without, cohort 2 with",
			{ "-data", data + "nochr.vcf", data + "a.sample", "-data", data + "c3.vcf", data + "b.sample", "-condition_on", "pos=1:500" },
			255, { "not found", "gives no chromosome to the conditioning variant \"position=1:500\" (-condition_on), which cohort 2",
			       "write the chromosome there" },
			{ "pos=500" } },
		// Once cohort 1's record has its chromosome, the position alone no
		// longer reaches it.
		{ "the position alone over a file without, cohort 2 with",
			{ "-data", data + "nochr.vcf", data + "a.sample", "-data", data + "c3.vcf", data + "b.sample", "-condition_on", "pos=500" },
			255, { "gives no chromosome to the conditioning variant \"position=500\" (-condition_on), which cohort 2",
			       "!! Once cohort 1's record has its chromosome, a position without one no longer matches it (one without matches only records"
			       " without): give -condition_on 'pos=1:500' in place of 'pos=500'.\n" },
			{} },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		std::vector< std::string > arguments = c.arguments ;
		arguments.insert( arguments.end(), test.begin(), test.end() ) ;
		Result const run = run_taliven( dir, arguments ) ;
		std::string const printed = run.out + run.err ;
		EXPECT_EQ( run.status, c.status ) << printed ;
		for( std::string const& fragment: c.printed ) {
			EXPECT_NE( printed.find( fragment ), std::string::npos ) << "expected\n" << fragment << "\nin\n" << printed ;
		}
		for( std::string const& fragment: c.not_printed ) {
			EXPECT_EQ( printed.find( fragment ), std::string::npos ) << "not expected\n" << fragment << "\nin\n" << printed ;
		}
		if( c.status != 0 ) {
			EXPECT_FALSE( std::filesystem::exists( dir.path( "out.csv" ) ) && read_results_table( dir.path( "out.csv" ) ).complete ) ;
		}
	}
}

namespace {
	std::string const split_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/conditioning_split/" ;

	// Copies the fixture's files into the run's directory, so that printed
	// commands that rename or write files run there.
	void copy_split_data( TempDir const& dir ) {
		for( auto const& entry: std::filesystem::directory_iterator( split_data ) ) {
			std::filesystem::copy_file( entry.path(), dir.path( entry.path().filename().string() ) ) ;
		}
	}

	std::vector< std::string > with_test( std::vector< std::string > arguments ) {
		for( char const* option: { "-pheno", "pheno", "-method", "newml", "-frequentist", "1", "-tolerance", "1e-10", "-o", "out.csv" } ) {
			arguments.push_back( option ) ;
		}
		return arguments ;
	}

	// The run succeeded and its tested variants other than the conditioning
	// one have the statsmodels estimates and likelihood-ratio p-values of
	// tests/reference/make_conditioning_split_reference.py.
	void expect_reference_results( TempDir const& dir, Result const& run ) {
		ASSERT_EQ( run.status, 0 ) << run.out << run.err ;
		CsvTable const results = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
		CsvTable const references = read_csv_table( read_file( split_data + "expected.csv" ) ) ;
		ASSERT_EQ( references.rows.size(), 3u ) ;
		for( CsvTable::Row const& reference: references.rows ) {
			SCOPED_TRACE( reference.at( "rsid" ) ) ;
			CsvTable::Row const* const row = results.find( "rsid", reference.at( "rsid" ) ) ;
			ASSERT_NE( row, nullptr ) << read_file( dir.path( "out.csv" ) ) ;
			double const p = std::stod( reference.at( "lrt_pvalue" ) ) ;
			double const beta = std::stod( reference.at( "beta" ) ) ;
			EXPECT_NEAR( std::stod( row->at( "frequentist_add_lrt_pvalue" ) ), p, 1e-5 * p ) ;
			EXPECT_NEAR( std::stod( row->at( "frequentist_add_beta_1:add/pheno=1" ) ), beta, 1e-4 * std::abs( beta ) ) ;
		}
		// Tested, the conditioning variant has no estimate.
		if( CsvTable::Row const* const conditioning = results.find( "rsid", "rs1_4", "alleleB", "T" ) ) {
			EXPECT_EQ( conditioning->at( "frequentist_add_lrt_pvalue" ), "NA" ) ;
		}
	}
}

// The conditioning variant is taken in each cohort by the join's identity
// (chromosome, position, alleles), whatever the request named it by in
// cohort 1: a cohort that holds a multi-allelic site split into two-allele
// records (bcftools norm -m-) gives the dosage of its record with cohort 1's
// alleles, in either order of the split records, and a file without
// chromosome, given one, does the same. Every run equals the fits of
// statsmodels on both cohorts' samples with cohort 1's G/T variant. (-overlap
// joins one variant per position, so the runs with the split site leave its
// records out of the tests, by -exclude_snps, as -overlap advises.)
TEST( Conditioning, SplitRecordsInAnotherCohortAreNoObstacle ) {
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
	} const cases[] = {
		{ "the G/T record alone", { "-data", "c1.vcf", "a.sample", "c2_t.vcf", "b.sample", "-condition_on", "pos=1:104000" } },
		{ "G/A first", { "-data", "c1.vcf", "a.sample", "c2_at.vcf", "b.sample", "-overlap", "-exclude_snps", "rs1_4.txt", "-condition_on", "pos=1:104000" } },
		{ "G/T first", { "-data", "c1.vcf", "a.sample", "c2_ta.vcf", "b.sample", "-overlap", "-exclude_snps", "rs1_4.txt", "-condition_on", "pos=1:104000" } },
		{ "by its identifier, which both records of cohort 2 have",
			{ "-data", "c1.vcf", "a.sample", "c2_at.vcf", "b.sample", "-overlap", "-exclude_snps", "rs1_4.txt", "-condition_on", "rs1_4" } },
		{ "a GEN without chromosome, given one", { "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-assume_chromosome", "1", "-condition_on", "pos=1:104000" } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		copy_split_data( dir ) ;
		dir.write( "rs1_4.txt", "rs1_4\n" ) ;
		expect_reference_results( dir, run_taliven( dir, with_test( c.arguments ) ) ) ;
	}
}

// Where the cohorts cannot give the conditioning variant, the refusal says
// why and advises only what runs: each printed advice is run as printed.
TEST( Conditioning, RefusalsAdviseWhatRuns ) {
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
		std::vector< std::string > printed ;
		std::vector< std::string > not_printed ;
		// The runs the refusal advises.
		std::vector< std::vector< std::string > > advised ;
	} const cases[] = {
		{ "cohort 2 without chromosome",
			{ "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-condition_on", "pos=1:104000" },
			{ "gives no chromosome to the conditioning variant \"position=1:104000\" (-condition_on), which cohort 1",
			  "cohort 2: rs1_4 [1:104000_G_T] at 104000, alleles G/T", "-assume_chromosome '1':" },
			{ "pos=104000" },
			{ { "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-assume_chromosome", "1", "-condition_on", "pos=1:104000" } } },
		{ "the position without chromosome, cohort 2 without chromosome",
			{ "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-condition_on", "pos=104000" },
			{ "could not condition on SNP \"position=104000\" because it was not found in the source \"chain:c1.vcf\"",
			  "cohort 1's record at position 104000 is on a chromosome:\n!!   rs1_4 at 1:104000, alleles G/T\n",
			  "cohort 2 (\"c2.gen\") gives no chromosome", "!! And give -condition_on 'pos=1:104000' in place of 'pos=104000'.\n" },
			{},
			{ { "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-assume_chromosome", "1", "-condition_on", "pos=1:104000" } } },
		{ "cohort 2 lacks the G/T variant",
			{ "-data", "c1.vcf", "a.sample", "c2_a.vcf", "b.sample", "-condition_on", "pos=1:104000" },
			{ "could not condition on SNP \"position=1:104000\" because cohort 2 (\"c2_a.vcf\") has no record of cohort 1's rs1_4 at 1:104000, alleles G/T.\n",
			  "!! Its record at that position:\n!!   rs1_4 at 1:104000, alleles G/A\n" },
			{ "-condition_on pos" },
			{} },
		{ "cohort 1's two records share their identifier",
			{ "-data", "c1_split.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "pos=1:104000" },
			{ "because it names more than one record of cohort 1 (\"c1_split.vcf\"):\n!!   rs1_4 at 1:104000, alleles G/A\n!!   rs1_4 at 1:104000, alleles G/T\n",
			  "!!   bcftools annotate --set-id '%CHROM:%POS:%REF:%FIRST_ALT' -Ov -o 'c1_split_ids.vcf' 'c1_split.vcf'\n"
			  "!! and give -data 'c1_split_ids.vcf' in place of 'c1_split.vcf', with one of these in place of position=1:104000:\n"
			  "!!   -condition_on 'rsid=1:104000:G:A'   (alleles G/A)\n!!   -condition_on 'rsid=1:104000:G:T'   (alleles G/T)\n" },
			{},
			// The file the printed command makes is in the fixture.
			{ { "-data", "c1_split_ids.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "rsid=1:104000:G:A" },
			  { "-data", "c1_split_ids.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "rsid=1:104000:G:T" } } },
		{ "cohort 1's two records have identifiers of their own",
			{ "-data", "c1_split_ids.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "pos=1:104000" },
			{ "because it names more than one record of cohort 1 (\"c1_split_ids.vcf\"):\n",
			  "!! Name the one to condition on by an identifier that no other record of the file has, in place of position=1:104000:\n"
			  "!!   -condition_on 'rsid=1:104000:G:A'   (alleles G/A)\n!!   -condition_on 'rsid=1:104000:G:T'   (alleles G/T)\n" },
			{ "bcftools" },
			{ { "-data", "c1_split_ids.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "rsid=1:104000:G:A" },
			  { "-data", "c1_split_ids.vcf", "a.sample", "c2_at.vcf", "b.sample", "-condition_on", "rsid=1:104000:G:T" } } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		copy_split_data( dir ) ;
		Result const refused = run_taliven( dir, with_test( c.arguments ) ) ;
		EXPECT_TRUE( e2e::declined_with( refused, "!! Error", dir.path( "out.csv" ) ) ) ;
		for( std::string const& fragment: c.printed ) {
			EXPECT_NE( refused.out.find( fragment ), std::string::npos ) << "expected\n" << fragment << "\nin\n" << refused.out ;
		}
		for( std::string const& fragment: c.not_printed ) {
			EXPECT_EQ( refused.out.find( fragment ), std::string::npos ) << "not expected\n" << fragment << "\nin\n" << refused.out ;
		}
		for( std::vector< std::string > const& arguments: c.advised ) {
			SCOPED_TRACE( ::testing::PrintToString( arguments ) ) ;
			std::filesystem::remove( dir.path( "out.csv" ) ) ;
			Result const advised = run_taliven( dir, with_test( arguments ) ) ;
			EXPECT_EQ( advised.status, 0 ) << advised.out << advised.err ;
			EXPECT_TRUE( read_results_table( dir.path( "out.csv" ) ).complete ) ;
		}
	}
}

// The rename the refusal of a cohort without chromosome prints runs as
// printed, and gives that cohort's variant cohort 1's chromosome.
TEST( Conditioning, TheAdvisedRenameRuns ) {
	TempDir dir ;
	copy_split_data( dir ) ;
	std::vector< std::string > const arguments = { "-data", "c1.vcf", "a.sample", "c2.gen", "b.sample", "-condition_on", "pos=1:104000" } ;
	Result const refused = run_taliven( dir, with_test( arguments ) ) ;
	ASSERT_EQ( refused.status, 255 ) ;
	std::string const rename = between( refused.out, "rename the file (", ") and give -data " ) ;
	std::string const data = between( refused.out, ") and give -data ", " in place of 'c2.gen'" ) ;
	ASSERT_EQ( rename, "mv 'c2.gen' 'c2_1.gen'" ) << refused.out ;
	ASSERT_EQ( data, "'c2_#.gen'" ) << refused.out ;
	ASSERT_EQ( std::system( ( "cd '" + dir.path( "" ) + "' && " + rename ).c_str() ), 0 ) ;
	expect_reference_results( dir, run_taliven( dir, with_test( { "-data", "c1.vcf", "a.sample", "c2_#.gen", "b.sample", "-condition_on", "pos=1:104000" } ) ) ) ;
}

namespace {
	std::string const field_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/conditioning_field/" ;

	// The rows of a results table by rsid, each with its columns of the
	// test, without the timing ones.
	std::vector< std::pair< std::string, CsvTable::Row > > test_columns( std::string const& path ) {
		std::vector< std::pair< std::string, CsvTable::Row > > result ;
		for( CsvTable::Row const& row: read_csv_table( read_file( path ) ).rows ) {
			CsvTable::Row kept ;
			for( auto const& entry: row ) {
				if( entry.first.compare( 0, 12, "frequentist_" ) == 0 && entry.first.find( "_time" ) == std::string::npos ) {
					kept.insert( entry ) ;
				}
			}
			result.emplace_back( row.at( "rsid" ), kept ) ;
		}
		return result ;
	}
}

// The conditioning dosage comes from the field the analysis reads, on its
// scale, in every format: an imputation server's GT:DS:HDS:GP file read on
// GT conditions on the allele count, read on GP on the GP dosage; the same
// GP alone (bcftools annotate -x), on the phred scale, or as GEN (bcftools
// convert) give that dosage too. Each equals statsmodels on those dosages
// (tests/reference/make_conditioning_field_reference.py), and under newml
// the runs of one GP give the same rows whatever the format.
TEST( Conditioning, TheDosageComesFromTheFieldTheAnalysisReads ) {
	struct Case {
		char const* name ;
		std::vector< std::string > data ; // -data and the options of the field
		char const* field ; // the reference's field
	} const cases[] = {
		{ "GT of the server's file", { "server.vcf" }, "GT" },
		{ "GP of the server's file", { "server.vcf", "-genotype_field", "GP" }, "GP" },
		{ "GP alone", { "gp.vcf", "-genotype_field", "GP" }, "GP" },
		{ "GP on the phred scale", { "phred.vcf", "-genotype_field", "GP", "-genotype_probability_scale", "phred" }, "phred" },
		{ "GEN of the same probabilities", { "server.gen", "-assume_chromosome", "1" }, "GP" },
	} ;
	CsvTable const references = read_csv_table( read_file( field_data + "expected.csv" ) ) ;
	std::vector< std::pair< std::string, CsvTable::Row > > newml_gp ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		auto const run = [&]( char const* method ) {
			std::vector< std::string > arguments = { "-data", c.data[0], field_data + "samples.sample" } ;
			arguments.insert( arguments.end(), c.data.begin() + 1, c.data.end() ) ;
			for( char const* option: { "-pheno", "pheno", "-frequentist", "1", "-tolerance", "1e-10", "-condition_on", "pos=1:15171", "-o", "out.csv", "-method" } ) {
				arguments.push_back( option ) ;
			}
			arguments.push_back( method ) ;
			std::filesystem::copy_file( field_data + c.data[0], dir.path( c.data[0] ), std::filesystem::copy_options::overwrite_existing ) ;
			std::filesystem::remove( dir.path( "out.csv" ) ) ;
			return run_taliven( dir, arguments ) ;
		} ;
		Result const expected = run( "expected" ) ;
		ASSERT_EQ( expected.status, 0 ) << expected.out << expected.err ;
		CsvTable const results = read_csv_table( read_file( dir.path( "out.csv" ) ) ) ;
		std::size_t compared = 0 ;
		for( CsvTable::Row const& reference: references.rows ) {
			if( reference.at( "field" ) != c.field ) {
				continue ;
			}
			SCOPED_TRACE( reference.at( "rsid" ) ) ;
			CsvTable::Row const* const row = results.find( "rsid", reference.at( "rsid" ) ) ;
			ASSERT_NE( row, nullptr ) << read_file( dir.path( "out.csv" ) ) ;
			double const p = std::stod( reference.at( "lrt_pvalue" ) ) ;
			double const beta = std::stod( reference.at( "beta" ) ) ;
			EXPECT_NEAR( std::stod( row->at( "frequentist_add_pvalue" ) ), p, 1e-5 * p ) ;
			EXPECT_NEAR( std::stod( row->at( "frequentist_add_beta_1" ) ), beta, 1e-4 * std::abs( beta ) ) ;
			++compared ;
		}
		EXPECT_EQ( compared, 3u ) ;
		if( std::string( c.field ) == "GP" ) {
			Result const newml = run( "newml" ) ;
			ASSERT_EQ( newml.status, 0 ) << newml.out << newml.err ;
			if( newml_gp.empty() ) {
				newml_gp = test_columns( dir.path( "out.csv" ) ) ;
				ASSERT_EQ( newml_gp.size(), 4u ) ;
			} else {
				EXPECT_EQ( test_columns( dir.path( "out.csv" ) ), newml_gp ) ;
			}
		}
	}
}
