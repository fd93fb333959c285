// Runs under -method newml on the data of tests/e2e/data/newml_haploid (made
// with the script beside it): males' calls on X that the file itself writes
// haploid (VCF "0"/"1", BGEN ploidy 1), counted as plink2 counts them given
// the samples' sexes, whatever -haploid_genotype_coding says; the sample
// limit, which counts the samples with a genotype; and command lines or
// sample files that cannot run, refused with what to give instead.

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_haploid/" ;
	std::string const example = TALIVEN_SOURCE_DIR "/example/" ;

	std::vector< std::string > with( std::vector< std::string > first, std::vector< std::string > const& more ) {
		first.insert( first.end(), more.begin(), more.end() ) ;
		return first ;
	}

	typedef testing_support::CsvRun Outcome ;

	// Runs the program with the arguments and "-o out.csv".
	Outcome run( std::vector< std::string > const& arguments ) {
		return testing_support::run_taliven_to_csv( arguments ) ;
	}

	double number( std::string const& text ) {
		return text == "NA" ? std::nan( "" ) : std::stod( text ) ;
	}
}

// Every male's call on X is written haploid in the file: read as haploid under
// each coding (the coding is for diploid-written calls), none counted
// "incorrectly coded", and the counts per sample set are plink2's.
TEST( NewMLFixes, CallsTheFileWritesHaploidAreCountedAsPlink2CountsThem ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected_counts.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 9u ) ;
	for( char const* file: { "haploid.vcf", "haploid.bgen" } ) {
		for( char const* coding: { "hom", "het", "guess" } ) {
			SCOPED_TRACE( std::string( file ) + " " + coding ) ;
			Outcome const r = run( { "-data", data + file, data + "haploid.sample", "-pheno", "pheno", "-method", "newml", "-frequentist", "1",
				"-haploid_genotype_coding", coding } ) ;
			ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
			EXPECT_EQ( r.result.out.find( "incorrectly coded" ), std::string::npos ) << r.result.out ;
			EXPECT_EQ( r.result.err.find( "!! (" ), std::string::npos ) << r.result.err ;
			for( CsvTable::Row const& e: expected.rows ) {
				std::string const set = e.at( "set" ) ;
				CsvTable::Row const& row = r.row( e.at( "rsid" ) ) ;
				SCOPED_TRACE( set + " " + e.at( "rsid" ) ) ;
				EXPECT_EQ( row.at( "incorrectly_coded" ), "NA" ) ;
				for( char const* column: { "A", "B", "AA", "AB", "BB" } ) {
					EXPECT_EQ( number( row.at( set + "_" + column ) ), number( e.at( column ) ) ) << column ;
				}
				EXPECT_EQ( number( row.at( set + "_NULL" ) ), number( e.at( "missing" ) ) ) ;
				EXPECT_EQ( number( row.at( set + "_total" ) ), number( e.at( "total" ) ) ) ;
				EXPECT_NEAR( number( row.at( set + "_maf" ) ), number( e.at( "maf" ) ), 1e-6 ) ;
				// Tested.
				EXPECT_FALSE( std::isnan( number( row.at( "frequentist_add_lrt_pvalue" ) ) ) ) ;
			}
		}
	}
}

// The variant "sparse" is genotyped in 20 of the 120 samples: the limit
// (-lower_sample_limit, by default 100 informative samples) counts those 20,
// under newml as under the classic methods; below it the variant has no test.
TEST( NewMLFixes, TheSampleLimitCountsTheSamplesWithAGenotype ) {
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::string comment ; // "NA": tested
		char const* pvalue_column ;
	} ;
	std::vector< std::string > const newml = { "-method", "newml" } ;
	std::vector< std::string > const expected_method = { "-method", "expected" } ;
	Case const cases[] = {
		{ "newml, default limit", newml, "model_not_fit:number_of_samples_below_limit", "frequentist_add_lrt_pvalue" },
		{ "newml, limit 21", with( newml, { "-lower_sample_limit", "21" } ), "model_not_fit:number_of_samples_below_limit", "frequentist_add_lrt_pvalue" },
		{ "newml, limit 20", with( newml, { "-lower_sample_limit", "20" } ), "NA", "frequentist_add_lrt_pvalue" },
		{ "expected, default limit", expected_method, "frequentist_add:model_not_fit:number_of_samples_below_limit", "frequentist_add_pvalue" },
		{ "expected, limit 20", with( expected_method, { "-lower_sample_limit", "20" } ), "NA", "frequentist_add_pvalue" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Outcome const r = run( with( { "-data", data + "haploid.vcf", data + "haploid.sample", "-pheno", "pheno", "-frequentist", "1",
			"-snpid", "sparse" }, c.options ) ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		ASSERT_EQ( r.table.rows.size(), 1u ) ;
		CsvTable::Row const& row = r.row( "sparse" ) ;
		EXPECT_EQ( row.at( "comment" ), c.comment ) ;
		EXPECT_EQ( std::isnan( number( row.at( c.pvalue_column ) ) ), c.comment != "NA" ) << row.at( c.pvalue_column ) ;
		// The counts are given either way.
		EXPECT_EQ( row.at( "all_AA" ), "8" ) ;
		EXPECT_EQ( row.at( "all_NULL" ), "100" ) ;
	}
}

// Each run ends with status 255 and a message naming what to give instead,
// without the names of functions; those refused by their options are
// refused before any input is opened.
TEST( NewMLFixes, RunsThatCannotGoOnSayWhatToGive ) {
	TempDir directory ;
	// The sample file with its column "sex" named "gender".
	std::string samples = read_file( data + "haploid.sample" ) ;
	samples.replace( samples.find( " sex " ), 5, " gender " ) ;
	std::string const renamed = directory.write( "renamed.sample", samples ) ;
	std::vector< std::string > const example_data = { "-data", example + "example_#.gen", example + "example.sample" } ;
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
		bool inputs_opened ;
		std::vector< std::string > fragments ;
	} ;
	Case const cases[] = {
		{ "summaries under newml", with( example_data, { "-summary_stats_only", "-method", "newml" } ), false,
			{ "-method newml cannot run with -summary_stats_only", "For the summary statistics alone leave out -method newml",
				"give -pheno with -frequentist or -bayesian" } },
		{ "het+hom, frequentist", with( example_data, { "-pheno", "status", "-method", "expected", "-frequentist", "6" } ), false,
			{ "the value \"6\" of option -frequentist asks for the model het+hom (6), which needs -method newml" } },
		{ "het+hom, bayesian", with( example_data, { "-pheno", "status", "-method", "ml", "-bayesian", "1", "het+hom" } ), false,
			{ "the value \"het+hom\" of option -bayesian asks for the model het+hom (6), which needs -method newml",
				"-method ml fits the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het)" } },
		{ "no sex column", { "-data", data + "haploid.vcf", renamed, "-pheno", "pheno", "-method", "newml", "-frequentist", "1" }, true,
			{ "Source \"file://" + renamed + "\" is malformed on line 1: it has no column named \"sex\" for the samples' sexes;"
				" name the column that gives them with -sex_column.", "those of the file are: gender." } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Outcome const r = run( c.arguments ) ;
		EXPECT_EQ( r.result.status, 255 ) ;
		std::string const said = r.result.out + r.result.err ;
		for( std::string const& fragment: c.fragments ) {
			EXPECT_NE( said.find( fragment ), std::string::npos ) << fragment << "\n" << said ;
		}
		std::size_t const at = said.find( "!! Error" ) ;
		ASSERT_NE( at, std::string::npos ) << said ;
		std::string const error = said.substr( at ) ;
		EXPECT_EQ( error.find( "function" ), std::string::npos ) << error ;
		EXPECT_EQ( said.find( "Data with missing genotype data" ) != std::string::npos, c.inputs_opened ) << said ;
		// No variant has a result.
		EXPECT_TRUE( r.table.rows.empty() ) ;
	}
}
