// The covariates a run leaves out as it reads its sample files, over the
// samples it analyses: the levels of a discrete covariate that no such sample
// carries, and covariates (or a discrete covariate's levels) that are linear
// functions of the intercept and the covariates chosen before them, each
// named once on the screen and in the log.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "core/RunData.hpp"
#include "core/context.hpp"
#include "test_context_support.hpp"

using namespace context_testing ;
typedef core::ContextTestAccess Access ;

namespace {
	// 40 samples, every tenth without the phenotype cc; site's level "a0"
	// only on those. grp has three levels, is_g3 the indicator of "g3". x2 is
	// x1; x3 is x1 + 2 y; x4 is x1 but for sample 21 (0.1 more). t1, t1c and
	// t2 are x1, x1 and y times 1e-160, read as they are under
	// -use_raw_covariates.
	std::string samples( int n ) {
		std::string text = "ID_1 ID_2 missing site grp x1 x2 x3 x4 y is_g3 t1 t1c t2 cc\n0 0 0 D D C C C C C C C C C B\n" ;
		for( int i = 0; i < n; ++i ) {
			bool const analysed = ( i % 10 != 0 ) ;
			char const* const grp = ( ( i * 7 ) % 3 == 0 ) ? "g1" : ( ( i * 7 ) % 3 == 1 ) ? "g2" : "g3" ;
			double const x1 = 0.5 * i + ( i % 3 ) ;
			double const y = double( ( i * 5 ) % 11 ) ;
			auto const number = []( double v ) {
				char buffer[64] ;
				std::snprintf( buffer, sizeof( buffer ), "%.17g", v ) ;
				return std::string( buffer ) ;
			} ;
			text += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 "
				+ ( analysed ? ( i % 2 ? "b1 " : "c2 " ) : "a0 " ) + grp + " "
				+ number( x1 ) + " " + number( x1 ) + " " + number( x1 + 2 * y ) + " " + number( i == 21 ? x1 + 0.1 : x1 ) + " "
				+ number( y ) + " " + ( std::string( grp ) == "g3" ? "1" : "0" ) + " "
				+ number( x1 * 1e-160 ) + " " + number( x1 * 1e-160 ) + " " + number( y * 1e-160 ) + " "
				+ ( analysed ? std::to_string( ( i * 3 ) % 5 < 2 ? 1 : 0 ) : std::string( "NA" ) ) + "\n" ;
		}
		return text ;
	}

	struct CovariateRun: public Settings {
		std::unique_ptr< core::context > context ;

		int read( std::string const& text, std::vector< std::string > const& arguments ) {
			context = context_for( 1, arguments ) ;
			Access::add_samples( *context, sample_source( text ) ) ;
			try {
				return Access::read_sample_files( *context ) ;
			}
			catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
				return e.return_code() ;
			}
		}

		std::vector< std::string > chosen() const {
			core::RunData const run = context->run_data() ;
			std::vector< std::string > result ;
			for( int place: run.chosen_covariates ) {
				result.push_back( run.covariate_names.at( std::size_t( place ) - 1 ) ) ;
			}
			return result ;
		}

		std::vector< int > left_out_levels( std::string const& name ) const {
			core::RunData const run = context->run_data() ;
			for( std::size_t i = 0; i < run.covariate_names.size(); ++i ) {
				if( run.covariate_names[i] == name ) {
					return run.left_out_levels.at( i ) ;
				}
			}
			return { -1 } ;
		}
	} ;

	std::size_t occurrences( std::string const& text, std::string const& piece ) {
		std::size_t count = 0 ;
		for( std::size_t at = text.find( piece ); at != std::string::npos; at = text.find( piece, at + 1 ) ) {
			++count ;
		}
		return count ;
	}

	std::string const analysed = " over the 36 samples analysed (those with the phenotype and every covariate present)" ;
}

TEST( ContextCovariates, LevelsWithoutSamplesAndCollinearCovariatesAreLeftOutAndNamed ) {
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::vector< std::string > chosen ;
		// The discrete covariate whose levels are looked at, and those left out.
		std::string discrete ;
		std::vector< int > levels ;
		// The message, or none.
		std::string message ;
	} ;
	std::vector< Case > const cases = {
		{ "a level on samples without phenotype", { "-cov_names", "site" }, { "site" }, "site", { 1 },
			"The level \"a0\" of the covariate \"site\" is carried by none of the 36 samples analysed (those with the phenotype and every"
			" covariate present): it is left out of the analysis." },
		{ "a copy", { "-cov_names", "x1", "x2" }, { "x1" }, "", {},
			"The covariate \"x2\" is a linear function of \"x1\"" + analysed + ", so their effects cannot be told apart: it is left out of the analysis." },
		{ "a sum", { "-cov_names", "x1", "y", "x3" }, { "x1", "y" }, "", {},
			"The covariate \"x3\" is a linear function of \"x1\" and \"y\"" + analysed + ", so their effects cannot be told apart: it is left out of the analysis." },
		{ "the first of a set stays", { "-cov_names", "x3", "x1", "y" }, { "x3", "x1" }, "", {},
			"The covariate \"y\" is a linear function of \"x3\" and \"x1\"" + analysed },
		{ "different in one sample", { "-cov_names", "x1", "x4" }, { "x1", "x4" }, "", {}, "" },
		{ "tiny raw values", { "-use_raw_covariates", "-cov_names", "t1", "t2" }, { "t1", "t2" }, "", {}, "" },
		{ "a tiny raw copy", { "-use_raw_covariates", "-cov_names", "t1", "t1c" }, { "t1" }, "", {},
			"The covariate \"t1c\" is a linear function of \"t1\"" + analysed },
		{ "a level made up by a covariate before", { "-cov_names", "is_g3", "grp" }, { "is_g3", "grp" }, "grp", { 3 },
			"The indicator of the level \"g3\" of the covariate \"grp\" is a linear function of \"is_g3\"" + analysed
			+ ", so their effects cannot be told apart: the level is left out of the analysis (its samples count with the baseline level \"g1\")." },
		{ "a covariate made up by a level before", { "-cov_names", "grp", "is_g3" }, { "grp" }, "grp", {},
			"The covariate \"is_g3\" is a linear function of \"grp=g3\"" + analysed },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CovariateRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-frequentist", "1", "-method", "expected" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		ASSERT_EQ( run.read( samples( 40 ), arguments ), 1 ) ;
		EXPECT_EQ( run.chosen(), c.chosen ) ;
		if( !c.discrete.empty() ) {
			EXPECT_EQ( run.left_out_levels( c.discrete ), c.levels ) ;
		}
		if( c.message.empty() ) {
			EXPECT_EQ( occurrences( run.screen(), "left out" ), 0u ) << run.screen() ;
		} else {
			EXPECT_EQ( occurrences( run.screen(), c.message ), 1u ) << run.screen() ;
			EXPECT_EQ( occurrences( run.log(), c.message ), 1u ) ;
		}
		// The model printed is the one the tests fit.
		std::string model = "~ (baseline) + (genotype)" ;
		for( std::string const& name: c.chosen ) {
			model += " + " + name ;
		}
		EXPECT_NE( run.screen().find( model + "\n" ), std::string::npos ) << run.screen() ;
		core::RunData const data = run.context->run_data() ;
		EXPECT_EQ( data.left_out_covariates.size(), c.options.size() - 1 - ( c.options[0] == "-use_raw_covariates" ? 1 : 0 ) - c.chosen.size() ) ;
	}
}

// The collinearity check needs more than ten samples analysed, as the
// classic tests' check of each variant's design does; the levels without
// samples are left out whatever the number.
TEST( ContextCovariates, CollinearityIsCheckedWithMoreThanTenSamplesAnalysed ) {
	struct Case { int samples ; std::vector< std::string > chosen ; } const cases[] = {
		{ 12, { "x1", "x2" } },  // 10 analysed (samples 0 and 10 have no phenotype)
		{ 13, { "x1" } },        // 11 analysed
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.samples ) ;
		CovariateRun run ;
		ASSERT_EQ( run.read( samples( c.samples ), { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "site", "x1", "x2" } ), 1 ) ;
		std::vector< std::string > chosen = { "site" } ;
		chosen.insert( chosen.end(), c.chosen.begin(), c.chosen.end() ) ;
		EXPECT_EQ( run.chosen(), chosen ) ;
		EXPECT_EQ( run.left_out_levels( "site" ), ( std::vector< int >{ 1 } ) ) ;
	}
}

// A discrete covariate left with one level over the samples analysed is
// constant, as a continuous one with one value is.
TEST( ContextCovariates, ADiscreteCovariateWithOneLevelCarriedIsLeftOut ) {
	std::string text = "ID_1 ID_2 missing batch age cc\n0 0 0 D C B\n" ;
	for( int i = 0; i < 20; ++i ) {
		text += "s" + std::to_string( i ) + " s" + std::to_string( i ) + " 0 " + ( i < 5 ? "early NA " : "late " + std::to_string( 20 + i ) + " " )
			+ std::to_string( i % 2 ) + "\n" ;
	}
	CovariateRun run ;
	ASSERT_EQ( run.read( text, { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "batch", "age" } ), 1 ) ;
	EXPECT_EQ( run.chosen(), ( std::vector< std::string >{ "age" } ) ) ;
	EXPECT_TRUE( run.left_out_levels( "batch" ).empty() ) ;
	EXPECT_EQ( occurrences( run.screen(), "The covariate \"batch\" has one value over the 15 samples analysed (those with the phenotype and every covariate"
		" present), so it cannot be told from the intercept: it is left out of the analysis." ), 1u ) << run.screen() ;
	core::RunData const data = run.context->run_data() ;
	ASSERT_EQ( data.left_out_covariates.size(), 1u ) ;
	EXPECT_EQ( data.left_out_covariates[0].name, "batch" ) ;
	EXPECT_TRUE( data.left_out_covariates[0].constant ) ;
	EXPECT_EQ( data.left_out_covariates[0].reason, "for its one value over the 15 samples analysed (those with the phenotype and every covariate present)" ) ;
}

// A stratified test of -method newml has a baseline per stratum: a discrete
// covariate given to -stratify_on is chosen as -cov_names would choose it
// after its own names (once), its levels then left out as any covariate's
// (the first level carried is the reference). Other methods do not stratify,
// and a column of another type is not a discrete covariate to add.
TEST( ContextCovariates, TheStratifyingCovariateIsChosenUnderTheLikelihoodBasedMethod ) {
	struct Case {
		char const* name ;
		std::vector< std::string > options ;
		std::vector< std::string > chosen ;
		std::vector< int > grp_levels_left_out ;
	} const cases[] = {
		{ "alone", { "-method", "newml", "-stratify_on", "grp" }, { "grp" }, {} },
		{ "after -cov_names", { "-method", "newml", "-stratify_on", "grp", "-cov_names", "x1" }, { "x1", "grp" }, {} },
		{ "named there already", { "-method", "newml", "-stratify_on", "grp", "-cov_names", "grp", "x1" }, { "grp", "x1" }, {} },
		{ "a level made up by a covariate", { "-method", "newml", "-stratify_on", "grp", "-cov_names", "is_g3" }, { "is_g3", "grp" }, { 3 } },
		{ "a level without samples analysed", { "-method", "newml", "-stratify_on", "site", "-cov_names", "x1" }, { "x1", "site" }, {} },
		{ "the binary phenotype column", { "-method", "newml", "-stratify_on", "cc", "-cov_names", "x1" }, { "x1" }, {} },
		{ "another method", { "-method", "expected", "-stratify_on", "grp", "-cov_names", "x1" }, { "x1" }, {} },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		CovariateRun run ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-frequentist", "1" } ;
		arguments.insert( arguments.end(), c.options.begin(), c.options.end() ) ;
		ASSERT_EQ( run.read( samples( 40 ), arguments ), 1 ) ;
		EXPECT_EQ( run.chosen(), c.chosen ) ;
		EXPECT_EQ( run.left_out_levels( "grp" ), c.grp_levels_left_out ) ;
		std::string model = "~ (baseline) + (genotype)" ;
		for( std::string const& name: c.chosen ) {
			model += " + " + name ;
		}
		EXPECT_NE( run.screen().find( model + "\n" ), std::string::npos ) << run.screen() ;
		// The settings keep the covariates the command line named.
		std::vector< std::string > named ;
		auto const names = std::find( c.options.begin(), c.options.end(), "-cov_names" ) ;
		if( names != c.options.end() ) {
			named.assign( names + 1, c.options.end() ) ;
		}
		EXPECT_EQ( run.params().cov_names, named ) ;
	}
	// The level carried by no sample analysed is left out, and named, as it
	// is for -cov_names site.
	CovariateRun run ;
	ASSERT_EQ( run.read( samples( 40 ), { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-stratify_on", "site" } ), 1 ) ;
	EXPECT_EQ( run.left_out_levels( "site" ), ( std::vector< int >{ 1 } ) ) ;
	EXPECT_EQ( occurrences( run.screen(), "The level \"a0\" of the covariate \"site\" is carried by none of the 36 samples analysed" ), 1u ) << run.screen() ;
}
