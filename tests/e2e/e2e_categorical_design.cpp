// The samples newml's tests of a categorical phenotype use where the
// covariates, or a conditioning variant, alone decide some samples' category
// (tests/e2e/data/categorical_design, made with
// tests/reference/make_categorical_design_reference.py): the five samples of
// the site level `rare` are all of category b, the eight carriers of the
// variant `cv` all of c. Along the direction that raises those samples'
// own category over every other, their outcome tends to probability 1
// whatever the genetic effect, and every other sample keeps its odds: each
// row is that of the run on the files without them (cut by hand), at any
// -tolerance. The three samples of category b of lot l3 (whose six samples
// have no c) are not decided: they inform the odds of a against b and are
// kept, only l3's effect on c runs to its limit, in both runs alike.

#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvRun ;
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/categorical_design/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	struct ResultsRun: CsvRun {
		std::string output ;
	} ;

	ResultsRun run( std::string const& files, std::vector< std::string > const& options ) {
		TempDir directory ;
		std::vector< std::string > arguments = {
			"-data", data + files + ".gen", data + files + ".sample", "-pheno", "cat", "-method", "newml", "-o", "out.csv", "-log", "run.log"
		} ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		ResultsRun result ;
		result.result = testing_support::run_taliven( directory, arguments ) ;
		result.output = read_file( directory.path( "out.csv" ) ) ;
		result.table = read_csv_table( result.output ) ;
		result.log = read_file( directory.path( "run.log" ) ) ;
		return result ;
	}

	// The columns of the genetic test, each by what it holds: the
	// parameters' numbers in their names follow the covariate columns, of
	// which the run with all samples has one more (site=rare), so a
	// parameter's column is named by its kind and its place among the
	// columns of that kind. Iterations and fit times are left out.
	std::map< std::string, std::string > test_columns( CsvTable const& table, CsvTable::Row const& row ) {
		std::map< std::string, std::string > result ;
		std::map< std::string, int > seen ;
		for( std::string const& column: table.columns ) {
			if( column == "comment" || column == "null_ll" || column == "minor_predictor_count" ) {
				result[ column ] = row.at( column ) ;
				continue ;
			}
			if( column.compare( 0, 12, "frequentist_" ) != 0 || column.find( "_iterations" ) != std::string::npos || column.find( "_fit_time" ) != std::string::npos ) {
				continue ;
			}
			std::string kind ;
			for( char c: column ) {
				if( c == ':' ) {
					break ;
				}
				if( !std::isdigit( static_cast< unsigned char >( c ) ) ) {
					kind += c ;
				}
			}
			result[ kind + "#" + std::to_string( seen[ kind ]++ ) ] = row.at( column ) ;
		}
		return result ;
	}

	// Every row: the same text, or numbers within the rounding of the
	// printed digits. Returns the number of p-values given.
	int expect_same_tests( CsvRun const& with, CsvRun const& without ) {
		int answered = 0 ;
		EXPECT_EQ( with.table.rows.size(), without.table.rows.size() ) ;
		for( CsvTable::Row const& row: without.table.rows ) {
			std::string const rsid = row.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			std::map< std::string, std::string > const a = test_columns( with.table, with.row( rsid ) ) ;
			std::map< std::string, std::string > const b = test_columns( without.table, row ) ;
			EXPECT_EQ( a.size(), b.size() ) ;
			for( auto const& entry: b ) {
				std::string const& column = entry.first ;
				std::string const& expected = entry.second ;
				auto const found = a.find( column ) ;
				if( found == a.end() ) {
					ADD_FAILURE() << column << " missing" ;
					continue ;
				}
				std::string const& got = found->second ;
				if( column.find( "pvalue" ) != std::string::npos && expected != "NA" ) {
					++answered ;
				}
				if( got == expected ) {
					continue ;
				}
				if( got == "NA" || expected == "NA" || column == "comment" ) {
					ADD_FAILURE() << column << ": " << got << " against " << expected ;
					continue ;
				}
				EXPECT_NEAR( number( got ), number( expected ), 2e-5 * std::abs( number( expected ) ) + 1e-10 ) << column ;
			}
		}
		return answered ;
	}

	struct Design {
		char const* name ;
		char const* cut ;
		std::vector< std::string > options ;
		int separated ;
		char const* said ;
		// The comment every row but cv's has (lot l3's effect on c at its
		// limit), or none. (cv's own carriers, all of c, separate its test.)
		char const* comment ;
	} ;
}

TEST( CategoricalDesign, EachRowIsThatOfTheRunWithoutTheSamplesTheCovariatesDecide ) {
	std::vector< Design > const designs = {
		{ "a covariate level of one category", "cd_r", { "-cov_names", "age", "site", "-frequentist", "1" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", nullptr },
		// The categories' parameters against b: the same samples left out.
		{ "another baseline category", "cd_r", { "-cov_names", "age", "site", "-baseline_phenotype", "b", "-frequentist", "1" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", nullptr },
		{ "the general model", "cd_r", { "-cov_names", "age", "site", "-frequentist", "4" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", nullptr },
		// Its dosage is 0 on every sample left: that run leaves it out.
		{ "a conditioning variant of 8 samples of one category", "cd_c", { "-condition_on", "cv", "-cov_names", "age", "site", "-frequentist", "1" },
			13, "the covariate level site=rare (its 5 samples, all of category b); the conditioning variant rsid~cv:add (its 8 carriers, all of category c)", nullptr },
		{ "a level without one category beside it", "cd_r", { "-cov_names", "age", "site", "lot", "-frequentist", "1" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", "frequentist_add:covariate_effect_at_a_limit" },
		// The genetic effect at age's mean over the samples left: age is
		// standardised over them, as that run has it.
		{ "-interaction on a continuous covariate", "cd_r", { "-cov_names", "age", "site", "-interaction", "age", "-frequentist", "1" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", nullptr },
		{ "strata", "cd_r", { "-stratify_on", "batch", "-cov_names", "age", "site", "-frequentist", "1" },
			5, "the covariate level site=rare (its 5 samples, all of category b)", nullptr },
	} ;
	for( Design const& design: designs ) {
		for( char const* tolerance: { "0.001", "1e-10" } ) {
			SCOPED_TRACE( std::string( design.name ) + " at -tolerance " + tolerance ) ;
			std::vector< std::string > options = design.options ;
			options.insert( options.end(), { "-tolerance", tolerance, "-max_iterations", "200" } ) ;
			ResultsRun const all = run( "cd", options ) ;
			ResultsRun const cut = run( design.cut, options ) ;
			ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
			ASSERT_EQ( cut.result.status, 0 ) << cut.result.err ;
			EXPECT_GE( expect_same_tests( all, cut ), 25 ) ;
			if( design.comment != nullptr ) {
				for( CsvTable::Row const& row: all.table.rows ) {
					if( row.at( "rsid" ) == "cv" ) {
						EXPECT_EQ( row.at( "comment" ), "frequentist_add:model_not_fit:perfect_separation" ) ;
						continue ;
					}
					EXPECT_NE( row.at( "comment" ).find( design.comment ), std::string::npos ) << row.at( "rsid" ) ;
				}
			}
			std::string const line = "\nThe covariates alone separate the outcomes of " + std::to_string( design.separated ) + " samples: " ;
			std::size_t const at = all.log.find( line ) ;
			ASSERT_NE( at, std::string::npos ) << all.log ;
			EXPECT_EQ( all.log.substr( at + line.size(), std::string( design.said ).size() + 1 ), std::string( design.said ) + "." ) ;
			EXPECT_NE(
				all.output.find( "\n# Samples left out of the frequentist tests, whose outcomes the covariates alone separate: " + std::to_string( design.separated ) + "\n" ),
				std::string::npos
			) ;
			// rs5's samples of trio of categories a and c have no genotype:
			// the two left, both b, are decided there too, in both runs.
			EXPECT_NE(
				all.output.find( "\n# Variants whose missing genotypes leave more samples that the covariates alone separate, left out of their frequentist tests too: 1\n" ),
				std::string::npos
			) ;
		}
	}
}

// Against statsmodels (expected.csv): the additive test of the hard calls
// and its effects on b and c, the multinomial fit over the samples the
// separation leaves (for rs5 without trio's two samples of b as well). The
// default -tolerance stops the fits a little short of the maximum: its
// p-values are within 1e-3, its estimates are not compared.
TEST( CategoricalDesign, TheTestsAgreeWithTheReferences ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 20u ) ;
	for( char const* tolerance: { "0.001", "1e-10" } ) {
		SCOPED_TRACE( std::string( "-tolerance " ) + tolerance ) ;
		bool const fine = std::string( tolerance ) == "1e-10" ;
		CsvRun const plain = run( "cd", { "-cov_names", "age", "site", "-frequentist", "1", "-tolerance", tolerance } ) ;
		ASSERT_EQ( plain.result.status, 0 ) << plain.result.err ;
		for( CsvTable::Row const& e: expected.rows ) {
			std::string const rsid = e.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			CsvTable::Row const& row = plain.row( rsid ) ;
			EXPECT_EQ( row.at( "comment" ), "NA" ) ;
			double const pvalue = number( e.at( "lrt_pvalue" ) ) ;
			EXPECT_NEAR( number( row.at( "frequentist_add_lrt_pvalue" ) ), pvalue, ( fine ? 1e-5 : 1e-3 ) * pvalue ) ;
			EXPECT_EQ( row.at( "frequentist_add_degrees_of_freedom" ), "2" ) ;
			if( !fine ) {
				continue ;
			}
			for( std::pair< char const*, char const* > const beta: { std::make_pair( "beta_add_b", "frequentist_add_beta_1:add/cat=b" ), std::make_pair( "beta_add_c", "frequentist_add_beta_7:add/cat=c" ) } ) {
				double const reference = number( e.at( beta.first ) ) ;
				EXPECT_NEAR( number( row.at( beta.second ) ), reference, 1e-5 * std::abs( reference ) + 1e-6 ) << beta.first ;
			}
		}
	}
}
