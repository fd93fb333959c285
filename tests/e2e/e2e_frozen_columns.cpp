// Genetic columns that no row can move, beside covariates separated on their
// own (tests/e2e/data/frozen_columns, made with
// tests/reference/make_frozen_columns_reference.py and statsmodels): a
// variant monomorphic in a stratum, a stratum left out of one variant's test,
// dom with every sample of a stratum a carrier, gen with no sample BB, each
// beside a level of one case (grp) or of two cases (batch) that their
// indicator alone separates. Such a column is no degree of freedom and no
// separation moves it: every row has the p-value of the suprema on the
// degrees of freedom the data hold, and a genotype no sample has is named in
// the comment. The same columns' products under -interaction follow.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "CsvRun.hpp"
#include "RunTaliven.hpp"
#include "TextFiles.hpp"

namespace {
	using testing_support::CsvTable ;
	using testing_support::read_csv_table ;
	using testing_support::read_file ;

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/frozen_columns/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }
}

TEST( FrozenColumns, AreNoDegreeOfFreedomAndNoSeparationMovesThem ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 45u ) ;
	std::map< std::string, testing_support::CsvRun > runs ;
	for( CsvTable::Row const& e: expected.rows ) {
		std::string const model = e.at( "model" ) ;
		std::string const covariates = e.at( "covariates" ) ;
		SCOPED_TRACE( e.at( "rsid" ) + ", " + e.at( "design" ) + ", " + covariates + ", " + model ) ;
		std::vector< std::string > arguments = {
			"-data", data + "frozen.gen", data + "frozen.sample", "-pheno", "cc", "-method", "newml",
			"-frequentist", model == "add" ? "1" : ( model == "dom" ? "2" : "4" ), "-lower_sample_limit", "5", "-cov_names"
		} ;
		for( std::size_t at = 0; at <= covariates.size(); ) {
			std::size_t const end = std::min( covariates.find( '+', at ), covariates.size() ) ;
			arguments.push_back( covariates.substr( at, end - at ) ) ;
			at = end + 1 ;
		}
		// A level of one case is the covariate-only separation whose fit
		// stops short of its limit (by 1e-3 in the p-value at the default
		// tolerance, and without an invertible information near it); the
		// level of two cases is at its limit at -tolerance 1e-8.
		bool const one_case = covariates.find( "grp" ) != std::string::npos ;
		if( !one_case ) {
			arguments.insert( arguments.end(), { "-tolerance", "1e-8" } ) ;
		}
		if( e.at( "design" ) == "stratified" ) {
			arguments.insert( arguments.end(), { "-stratify_on", "site" } ) ;
		}
		// One run per design, covariates and model.
		std::string key ;
		for( std::string const& a: arguments ) {
			key += a + " " ;
		}
		auto run = runs.find( key ) ;
		if( run == runs.end() ) {
			run = runs.emplace( key, testing_support::run_taliven_to_csv( arguments ) ).first ;
		}
		testing_support::CsvRun const& r = run->second ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& row = r.row( e.at( "rsid" ) ) ;
		std::string const comment = row.at( "comment" ) ;
		EXPECT_EQ( comment.find( "perfect_separation" ), std::string::npos ) << comment ;
		EXPECT_EQ( row.at( "frequentist_" + model + "_degrees_of_freedom" ), e.at( "degrees_of_freedom" ) ) ;
		double const reference = number( e.at( "lrt_pvalue" ) ) ;
		EXPECT_NEAR( number( row.at( "frequentist_" + model + "_lrt_pvalue" ) ), reference, ( one_case ? 3e-3 : 1e-5 ) * reference ) ;
		if( e.at( "rsid" ) == "nobb" && model == "gen" && e.at( "design" ) == "plain" ) {
			EXPECT_EQ( comment, "no_sample_has_genotype_BB" ) ;
		}
	}
}

// Under -interaction a held genetic column's products with the interaction
// covariates are held with it (tests/e2e/data/held_products, made with
// tests/reference/make_held_products_reference.py and statsmodels, hard
// calls): without BB the heterozygote column times age is the additive one
// times age, and where every sample of a site is a carrier the dominance
// column there is the site's baseline, its product with age the site's own
// age slope. The test is on the directions left (add and add x age per
// outcome), each held estimate NA, and the p-value that of the logistic
// (multinomial) regression of the calls on those directions.
TEST( FrozenColumns, HeldColumnsProductsWithInteractionCovariatesAreHeld ) {
	std::string const held_data = TALIVEN_SOURCE_DIR "/tests/e2e/data/held_products/" ;
	CsvTable const expected = read_csv_table( read_file( held_data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 9u ) ;
	for( CsvTable::Row const& e: expected.rows ) {
		std::string const model = e.at( "model" ) ;
		SCOPED_TRACE( e.at( "rsid" ) + ", " + model + ", " + e.at( "pheno" ) + ", " + e.at( "design" ) + ", -interaction " + e.at( "interaction" ) ) ;
		std::vector< std::string > arguments = {
			"-data", held_data + "held.gen", held_data + "held.sample", "-pheno", e.at( "pheno" ), "-method", "newml",
			"-frequentist", model == "dom" ? "2" : "4", "-cov_names", "age", "grp", "-interaction"
		} ;
		std::string const interaction = e.at( "interaction" ) ;
		for( std::size_t at = 0; at <= interaction.size(); ) {
			std::size_t const end = std::min( interaction.find( '+', at ), interaction.size() ) ;
			arguments.push_back( interaction.substr( at, end - at ) ) ;
			at = end + 1 ;
		}
		if( e.at( "design" ) == "stratified" ) {
			arguments.insert( arguments.end(), { "-stratify_on", "site", "-lower_sample_limit", "5" } ) ;
		}
		testing_support::CsvRun const r = testing_support::run_taliven_to_csv( arguments ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& row = r.row( e.at( "rsid" ) ) ;
		EXPECT_EQ( row.at( "comment" ), e.at( "comment" ) ) ;
		EXPECT_EQ( row.at( "frequentist_" + model + "_degrees_of_freedom" ), e.at( "degrees_of_freedom" ) ) ;
		double const reference = number( e.at( "lrt_pvalue" ) ) ;
		EXPECT_NEAR( number( row.at( "frequentist_" + model + "_lrt_pvalue" ) ), reference, 1e-5 * reference ) ;
		// Each genetic estimate: NA where its term is held, a number
		// elsewhere.
		std::string const prefix = "frequentist_" + model + "_beta_" ;
		std::string const held = e.at( "held" ) ;
		int betas = 0 ;
		for( auto const& column: row ) {
			if( column.first.compare( 0, prefix.size(), prefix ) != 0 ) {
				continue ;
			}
			std::string const term = column.first.substr( column.first.find( ':' ) + 1 ) ;
			bool const is_held = !held.empty() && term.compare( 0, held.size(), held ) == 0 ;
			EXPECT_EQ( column.second == "NA", is_held ) << column.first << " = " << column.second ;
			++betas ;
		}
		EXPECT_GT( betas, 0 ) ;
	}
}
