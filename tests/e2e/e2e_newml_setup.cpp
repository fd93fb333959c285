// What a run sets up before its fits, and where the likelihood-based fits
// stop, on the data of tests/e2e/data/newml_setup (made with the script
// beside it, with statsmodels' fits as reference values): a missing GEN
// genotype ("nan nan nan") is missing under every method, as a VCF "./." is;
// a level of a discrete covariate that no analysed sample carries, and
// covariates or conditioning variants that are linear functions of others,
// are left out and named once, under -method newml as under the classic
// methods; a newml fit whose start is within the tolerance of the maximum
// still moves to it; and -interaction naming a covariate left out says why.

#include <cmath>
#include <fstream>
#include <map>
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

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/newml_setup/" ;

	std::vector< std::string > with( std::vector< std::string > first, std::vector< std::string > const& more ) {
		first.insert( first.end(), more.begin(), more.end() ) ;
		return first ;
	}

	std::size_t occurrences( std::string const& text, std::string const& piece ) {
		std::size_t count = 0 ;
		for( std::size_t at = text.find( piece ); at != std::string::npos; at = text.find( piece, at + 1 ) ) {
			++count ;
		}
		return count ;
	}

	typedef testing_support::CsvRun Outcome ;

	// Every row of a run, every column but the fit times and (with
	// `identity` false) the variant's identifiers, as text.
	std::string results( testing_support::CsvRun const& run, bool identity = true ) {
		CsvTable const& table = run.table ;
		std::string text ;
		for( CsvTable::Row const& row: table.rows ) {
			for( std::string const& column: table.columns ) {
				bool const identifying = column == "SNPID" || column == "rsid" || column == "chromosome" || column == "position"
					|| column == "alleleA" || column == "alleleB" || column == "index" || column == "alternate_ids" ;
				if( column.find( "_fit_time" ) == std::string::npos && ( identity || !identifying ) ) {
					text += column + "=" + row.at( column ) + " " ;
				}
			}
			text += "\n" ;
		}
		return text ;
	}

	// The genotypes given (the GEN file unless named) and the samples, the
	// phenotype cc, the additive test and the arguments, with "-o out.csv"
	// and "-log run.log".
	Outcome run( std::vector< std::string > const& arguments, std::string const& genotypes = "genotypes.gen" ) {
		return testing_support::run_taliven_to_csv( with(
			{ "-data", data + genotypes, data + "samples.sample", "-pheno", "cc", "-frequentist", "1" },
			arguments
		) ) ;
	}

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	// statsmodels' fits, by design and variant.
	struct Reference {
		double beta, se, wald_pvalue, lrt_pvalue ;
	} ;
	Reference reference( std::string const& design, std::string const& rsid ) {
		static CsvTable const table = read_csv_table( read_file( data + "expected.csv" ) ) ;
		CsvTable::Row const* row = table.find( "design", design, "rsid", rsid ) ;
		if( !row ) {
			throw std::runtime_error( "no reference " + design + " " + rsid ) ;
		}
		return Reference{ number( row->at( "beta" ) ), number( row->at( "se" ) ), number( row->at( "wald_pvalue" ) ), number( row->at( "lrt_pvalue" ) ) } ;
	}

	// The row's estimate, standard error and p-value against the reference:
	// to the six digits a results file holds, and the few units of the last
	// that the fits leave at their tolerance (expected's and threshold's do
	// not depend on -tolerance).
	void expect_reference( CsvTable::Row const& row, std::string const& method, Reference const& expected, double relative = 5e-5 ) {
		bool const newml = ( method == "newml" ) ;
		double const beta = number( row.at( newml ? "frequentist_add_beta_1:add/cc=1" : "frequentist_add_beta_1" ) ) ;
		double const se = number( row.at( "frequentist_add_se_1" ) ) ;
		double const p = number( row.at( newml ? "frequentist_add_lrt_pvalue" : "frequentist_add_pvalue" ) ) ;
		EXPECT_NEAR( beta, expected.beta, relative * std::abs( expected.beta ) + 1e-9 ) ;
		EXPECT_NEAR( se, expected.se, relative * expected.se ) ;
		// The likelihood-ratio test's (on hard calls every method's
		// likelihood is the same logistic regression).
		EXPECT_NEAR( p, expected.lrt_pvalue, relative * expected.lrt_pvalue ) ;
		if( newml ) {
			EXPECT_NEAR( number( row.at( "frequentist_add_wald_pvalue_1" ) ), expected.wald_pvalue, relative * expected.wald_pvalue ) ;
		}
	}

	std::string const analysed = " over the 260 samples analysed (those with the phenotype and every covariate present)" ;
}

// "nan nan nan" in a GEN file is a missing genotype: under every method the
// variant's results are those of the VCF whose genotypes there are "./.",
// and newml's fit is statsmodels' without those samples.
TEST( NewMLSetUp, AMissingGenGenotypeIsMissingUnderEveryMethod ) {
	for( char const* method: { "newml", "expected", "threshold", "score", "ml", "em" } ) {
		SCOPED_TRACE( method ) ;
		std::vector< std::string > const options = { "-method", method, "-snpid", "rs_nan", "-tolerance", "1e-8" } ;
		Outcome const gen = run( options ) ;
		Outcome const vcf = run( options, "nan.vcf" ) ;
		ASSERT_EQ( gen.result.status, 0 ) << gen.result.out << gen.result.err ;
		ASSERT_EQ( vcf.result.status, 0 ) << vcf.result.out << vcf.result.err ;
		ASSERT_EQ( gen.table.rows.size(), 1u ) ;
		EXPECT_EQ( results( gen, false ), results( vcf, false ) ) ;
		CsvTable::Row const& row = gen.row( "rs_nan" ) ;
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
		if( std::string( method ) != "score" ) {
			expect_reference( row, method, reference( "plain", "rs_nan" ) ) ;
		}
		// The four missing genotypes: three of analysed samples, and one of
		// a sample without the phenotype, which the counts leave out.
		EXPECT_EQ( row.at( "all_NULL" ), "3" ) ;
	}
}

// site's level "a0" is carried only by samples without the phenotype: it is
// left out, named once, and the results are those of the run without those
// samples, under newml as under the classic methods; newml's are
// statsmodels' fits without the level.
TEST( NewMLSetUp, ALevelThatNoAnalysedSampleCarriesIsLeftOut ) {
	std::string const message = "The level \"a0\" of the covariate \"site\" is carried by none of the 260 samples analysed"
		" (those with the phenotype and every covariate present): it is left out of the analysis." ;
	for( char const* method: { "newml", "expected", "ml", "em" } ) {
		SCOPED_TRACE( method ) ;
		std::vector< std::string > options = { "-method", method, "-cov_names", "site", "-tolerance", "1e-8" } ;
		if( std::string( method ) == "newml" ) {
			options.push_back( "-full_parameter_estimates" ) ;
		}
		Outcome const all = run( options ) ;
		Outcome const without = run( with( options, { "-exclude_samples_where", "site=a0" } ) ) ;
		ASSERT_EQ( all.result.status, 0 ) << all.result.out << all.result.err ;
		ASSERT_EQ( without.result.status, 0 ) << without.result.out << without.result.err ;
		EXPECT_EQ( results( all ), results( without ) ) ;
		EXPECT_EQ( occurrences( all.result.out, message ), 1u ) << all.result.out ;
		EXPECT_EQ( occurrences( all.log, message ), 1u ) ;
		EXPECT_EQ( occurrences( results( all ), "near_singular" ), 0u ) ;
		for( char const* rsid: { "rs1", "rs2", "rs3", "rs4" } ) {
			SCOPED_TRACE( rsid ) ;
			expect_reference( all.row( rsid ), method, reference( "site", rsid ) ) ;
		}
	}
}

// Covariates and conditioning variants that are linear functions of those
// before them are left out and named once; the results are those of the run
// without them (where the design is the same) and statsmodels' fits.
TEST( NewMLSetUp, CollinearCovariatesAndConditioningVariantsAreLeftOut ) {
	struct Case {
		std::vector< std::string > options ;
		// The same design without what is left out; none where the
		// parameters differ (the genetic effect is the same).
		std::vector< std::string > without ;
		std::string design ;
		std::string message ;
	} ;
	std::vector< Case > const cases = {
		{ { "-condition_on", "rs_c1", "rs_dupc1" }, { "-condition_on", "rs_c1" }, "condition",
			"The covariate \"rsid~rs_dupc1:add\" is a linear function of \"rsid~rs_c1:add\"" + analysed
			+ ", so their effects cannot be told apart: it is left out of the analysis." },
		{ { "-cov_names", "age", "age_lin" }, { "-cov_names", "age" }, "age",
			"The covariate \"age_lin\" is a linear function of \"age\"" + analysed + ", so their effects cannot be told apart: it is left out of the analysis." },
		{ { "-cov_names", "is_g3", "grp" }, {}, "grp",
			"The indicator of the level \"g3\" of the covariate \"grp\" is a linear function of \"is_g3\"" + analysed
			+ ", so their effects cannot be told apart: the level is left out of the analysis (its samples count with the baseline level \"g1\")." },
	} ;
	for( Case const& c: cases ) {
		for( char const* method: { "newml", "expected", "em" } ) {
			SCOPED_TRACE( c.design + " " + method ) ;
			std::vector< std::string > const options = with( { "-method", method, "-tolerance", "1e-8" }, c.options ) ;
			Outcome const a = run( options ) ;
			ASSERT_EQ( a.result.status, 0 ) << a.result.out << a.result.err ;
			EXPECT_EQ( occurrences( a.result.out, c.message ), 1u ) << a.result.out ;
			EXPECT_EQ( occurrences( a.log, c.message ), 1u ) ;
			if( !c.without.empty() ) {
				Outcome const b = run( with( { "-method", method, "-tolerance", "1e-8" }, c.without ) ) ;
				ASSERT_EQ( b.result.status, 0 ) << b.result.out << b.result.err ;
				std::string a_results = results( a ), b_results = results( b ) ;
				if( c.design == "condition" ) {
					// rs_dupc1, asked for as a conditioning variant, is fitted
					// by no method; without the request it is not fitted
					// either, for another reason. Every other row is the same.
					EXPECT_EQ( a.row( "rs_dupc1" ).at( "comment" ).find( "tested_variant_is_a_conditioning_variant" ) == std::string::npos, false ) ;
					for( std::string* text: { &a_results, &b_results } ) {
						std::size_t const begin = text->find( "alternate_ids=SNP3 rsid=rs_dupc1 " ) ;
						ASSERT_NE( begin, std::string::npos ) ;
						text->erase( begin, text->find( '\n', begin ) + 1 - begin ) ;
					}
				}
				EXPECT_EQ( a_results, b_results ) ;
			}
			for( char const* rsid: { "rs1", "rs2", "rs3", "rs4" } ) {
				SCOPED_TRACE( rsid ) ;
				EXPECT_EQ( a.row( rsid ).at( "comment" ), "NA" ) ;
				expect_reference( a.row( rsid ), method, reference( c.design, rsid ) ) ;
			}
		}
	}
}

// rs_flat's likelihood-ratio statistic at no effect is about 1.3e-4, below
// the default tolerance: the fit still takes its step, to statsmodels'
// estimate (within the square of the step) rather than reporting its start
// (an effect of exactly 0 and p-values of 1); at -tolerance 1e-8 it is the
// same to six digits.
TEST( NewMLSetUp, AFitWhoseStartMeetsTheToleranceStillMoves ) {
	Reference const expected = reference( "plain", "rs_flat" ) ;
	for( char const* tolerance: { "0.001", "1e-8" } ) {
		SCOPED_TRACE( tolerance ) ;
		Outcome const r = run( { "-method", "newml", "-snpid", "rs_flat", "-tolerance", tolerance } ) ;
		ASSERT_EQ( r.result.status, 0 ) << r.result.out << r.result.err ;
		CsvTable::Row const& row = r.row( "rs_flat" ) ;
		EXPECT_GE( number( row.at( "frequentist_add_iterations" ) ), 1 ) ;
		double const beta = number( row.at( "frequentist_add_beta_1:add/cc=1" ) ) ;
		EXPECT_NEAR( beta, expected.beta, 1e-3 * expected.beta ) ;
		EXPECT_NEAR( number( row.at( "frequentist_add_wald_pvalue_1" ) ), expected.wald_pvalue, 1e-5 ) ;
		EXPECT_LT( number( row.at( "frequentist_add_lrt_pvalue" ) ), 0.9999 ) ;
		EXPECT_EQ( row.at( "comment" ), "NA" ) ;
	}
	Outcome const exact = run( { "-method", "newml", "-snpid", "rs_flat", "-tolerance", "1e-8" } ) ;
	expect_reference( exact.row( "rs_flat" ), "newml", expected ) ;
}

// -interaction naming a covariate that is not tested: the message keeps its
// first sentence, then says why the covariate is not tested and what to do,
// without the program's internals; the run ends without results.
TEST( NewMLSetUp, AnInteractionWithACovariateLeftOutSaysWhy ) {
	struct Case {
		std::vector< std::string > options ;
		std::string message ;
	} ;
	std::vector< Case > const cases = {
		{ { "-cov_names", "age", "k", "-interaction", "k" },
			"!! Error: -interaction: \"k\" is not among the covariates being tested. It was left out of the analysis for its one value" + analysed
			+ "; leave it out of -interaction: the genetic effect times a constant is the genetic effect itself.\n!! Quitting.\n" },
		{ { "-cov_names", "age", "age_lin", "-interaction", "age_lin" },
			"!! Error: -interaction: \"age_lin\" is not among the covariates being tested. It was left out of the analysis as a linear function of \"age\""
			+ analysed + "; leave it out of -interaction, or name there the covariates it is a function of.\n!! Quitting.\n" },
		{ { "-cov_names", "age", "-interaction", "grp" },
			"!! Error: -interaction: \"grp\" is not among the covariates being tested. -interaction takes covariates the run is adjusted for,"
			" and it is adjusted for \"age\": add \"grp\" to -cov_names, or leave it out of -interaction.\n!! Quitting.\n" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.options.back() ) ;
		Outcome const r = run( with( { "-method", "newml" }, c.options ) ) ;
		EXPECT_NE( r.result.status, 0 ) ;
		EXPECT_EQ( occurrences( r.result.out, c.message ), 1u ) << r.result.out ;
		EXPECT_EQ( occurrences( r.log, c.message ), 1u ) ;
		EXPECT_EQ( r.result.out.find( "Error in function" ), std::string::npos ) ;
		EXPECT_EQ( r.result.out.find( "::" ), std::string::npos ) << r.result.out ;
		EXPECT_TRUE( !r.wrote_results || r.table.rows.empty() ) ;
	}
}
