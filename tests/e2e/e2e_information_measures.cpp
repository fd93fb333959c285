// The information measures of whole runs on genotype rows that sum to a
// little more than 1 (stored probabilities rounded up, which the limits
// accept) or to less than 1, and the set-up refusals of phenotypes and
// covariates a test cannot take.

#include <cmath>
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ResultsDatabase.hpp"
#include "RunTaliven.hpp"
#include "TempDir.hpp"

namespace {
	using testing_support::Result ;

	Result run_taliven( TempDir const& directory, std::vector< std::string > const& arguments ) {
		return testing_support::run_taliven( directory, arguments, "", true ) ;
	}

	int const samples = 40 ;

	// Column cc alternates 0 and 1; y is continuous; id holds a level per
	// sample; grp two levels.
	std::string sample_file() {
		std::string text = "ID_1 ID_2 missing cc y id grp\n0 0 0 B P D D\n" ;
		for( int i = 0; i < samples; ++i ) {
			std::string const name = "s" + std::to_string( i ) ;
			text += name + " " + name + " 0 " + std::to_string( i % 2 ) + " " + std::to_string( 0.37 * i - 0.011 * i * i )
				+ " L" + std::to_string( i ) + " " + ( i % 3 == 0 ? "a" : "b" ) + "\n" ;
		}
		return text ;
	}

	std::string gen_line( std::string const& id, int position, std::vector< std::string > const& rows ) {
		std::string line = "1 " + id + " " + id + " " + std::to_string( position ) + " A G" ;
		for( std::string const& row: rows ) {
			line += " " + row ;
		}
		return line + "\n" ;
	}

	// rows_over: the first five samples' rows sum to more than 1, near a
	// certain BB; the others are certain AA, which makes the variant rare
	// and the measure sensitive to the excess. mono: every sample certain
	// BB but one whose row sums to 0.5. common: a common variant whose first
	// five rows sum to 1.01.
	std::string gen_file() {
		std::vector< std::string > over( samples, "1 0 0" ), slightly( samples, "1 0 0" ), mono( samples, "0 0 1" ), common ;
		for( int i = 0; i < 5; ++i ) {
			over[i] = "0 0.0001 1" ;
			slightly[i] = "0 0.01 1" ;
		}
		mono[7] = "0 0 0.5" ;
		for( int i = 0; i < samples; ++i ) {
			common.push_back( i < 5 ? "0.01 0.5 0.5" : ( i % 3 == 0 ? "0.2 0.5 0.3" : "0.6 0.3 0.1" ) ) ;
		}
		return gen_line( "over", 100, over ) + gen_line( "slightly", 200, slightly ) + gen_line( "mono", 300, mono )
			+ gen_line( "common", 400, common ) ;
	}

	typedef std::map< std::string, std::map< std::string, double > > Numbers ;

	Numbers run_for_numbers( std::vector< std::string > arguments, std::vector< std::string > const& columns ) {
		TempDir dir ;
		dir.write( "g.gen", gen_file() ) ;
		dir.write( "s.sample", sample_file() ) ;
		std::vector< std::string > all = { "-data", "g.gen", "s.sample", "-odb", "r.db" } ;
		all.insert( all.end(), arguments.begin(), arguments.end() ) ;
		Result const result = run_taliven( dir, all ) ;
		EXPECT_EQ( result.status, 0 ) << result.out ;
		return testing_support::analysis_numbers( dir.path( "r.db" ), columns ) ;
	}
}

// The classic info is measured on each row divided by its sum where that is
// above 1, so it equals the measure of the renormalised rows (-renorm) and
// never exceeds 1; before, five calls of 0, 0.0001, 1 gave 4.
TEST( InformationMeasures, RowsSummingAboveOneAreMeasuredAsRenormalised ) {
	for( std::vector< std::string > const& test: std::vector< std::vector< std::string > >{
		{ "-summary_stats_only" }, { "-pheno", "cc", "-frequentist", "1", "-method", "ml" }
	} ) {
		SCOPED_TRACE( test[0] ) ;
		Numbers const plain = run_for_numbers( test, { "info" } ) ;
		std::vector< std::string > renormalised = test ;
		renormalised.push_back( "-renorm" ) ;
		Numbers const renorm = run_for_numbers( renormalised, { "info" } ) ;
		for( std::string const id: { "over", "slightly", "common" } ) {
			SCOPED_TRACE( id ) ;
			double const info = plain.at( id ).at( "info" ) ;
			EXPECT_LE( info, 1.0 ) ;
			EXPECT_NEAR( info, renorm.at( id ).at( "info" ), 1e-12 ) ;
		}
		EXPECT_LT( plain.at( "slightly" ).at( "info" ), 0.999 ) ;
	}
}

// The likelihood-based test's measures agree with the classic info on such
// rows (all samples diploid, so _info and _impute_info are one), and a
// measure with no information to measure is missing, never infinite.
TEST( InformationMeasures, PerSetMeasuresAreAtMostOneAndNeverInfinite ) {
	Numbers const classic = run_for_numbers( { "-summary_stats_only" }, { "info" } ) ;
	Numbers const newml = run_for_numbers(
		{ "-pheno", "cc", "-frequentist", "1", "-method", "newml" },
		{ "all_info", "all_impute_info", "cases_info", "cases_impute_info", "controls_info", "controls_impute_info" }
	) ;
	for( std::string const id: { "over", "slightly", "common" } ) {
		SCOPED_TRACE( id ) ;
		EXPECT_NEAR( newml.at( id ).at( "all_info" ), classic.at( id ).at( "info" ), 1e-9 ) ;
		EXPECT_NEAR( newml.at( id ).at( "all_impute_info" ), classic.at( id ).at( "info" ), 1e-9 ) ;
		for( auto const& measure: newml.at( id ) ) {
			EXPECT_LE( measure.second, 1.0 ) << measure.first ;
		}
	}
	for( auto const& measure: newml.at( "mono" ) ) {
		EXPECT_TRUE( std::isnan( measure.second ) ) << measure.first << " = " << measure.second ;
	}
}

// Set-up refusals: each before any variant is tested, with the run's error
// status and a message that says what to do.
TEST( SetUpRefusals, PhenotypesAndCovariatesATestCannotTake ) {
	struct Case {
		char const* name ;
		std::vector< std::string > arguments ;
		std::vector< std::string > said ;
	} const cases[] = {
		{ "newml on a continuous phenotype", { "-pheno", "y", "-frequentist", "1", "-method", "newml" },
			{ "ERROR : -method newml tests binary (type B) and categorical (type D) phenotypes, and the phenotype \"y\" is continuous (type P).",
			  "Use -method expected or -method em to test a continuous phenotype." } },
		{ "a level per sample, newml", { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "id" },
			{ "The covariate \"id\" (type D) has 40 levels among the 40 samples", "name the covariates to use with -cov_names" } },
		{ "a level per sample, picked up by -cov_all", { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_all" },
			{ "The covariate \"id\" (type D) has 40 levels among the 40 samples" } },
		{ "baseline of a binary phenotype", { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-baseline_phenotype", "1" },
			{ "-baseline_phenotype chooses the baseline level of a categorical phenotype (type D), and the phenotype \"cc\" is of type B.",
			  "A binary phenotype's baseline is always its controls (0); leave out -baseline_phenotype." } },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		TempDir dir ;
		dir.write( "g.gen", gen_file() ) ;
		dir.write( "s.sample", sample_file() ) ;
		std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-o", "r.txt" } ;
		arguments.insert( arguments.end(), c.arguments.begin(), c.arguments.end() ) ;
		Result const result = run_taliven( dir, arguments ) ;
		EXPECT_NE( result.status, 0 ) ;
		for( std::string const& text: c.said ) {
			EXPECT_NE( result.out.find( text ), std::string::npos ) << text << "\n" << result.out ;
		}
		EXPECT_EQ( result.out.find( "::" ), std::string::npos ) << result.out ;
	}
	// A discrete covariate of a few levels is taken as before.
	TempDir dir ;
	dir.write( "g.gen", gen_file() ) ;
	dir.write( "s.sample", sample_file() ) ;
	Result const fine = run_taliven( dir, { "-data", "g.gen", "s.sample", "-o", "r.txt", "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "grp" } ) ;
	EXPECT_EQ( fine.status, 0 ) << fine.out ;
}
