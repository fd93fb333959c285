// Whole runs on sample data that no test can use as it stands: values that
// are not finite numbers, values whose sums leave the range of a double, a
// phenotype without anything to explain, conditioning that leaves no sample,
// and Bayesian tests without their priors. Each is refused before the
// analysis with a message that says what is wrong, or, where it concerns one
// variant only, reported on that variant; ordinary data around them give
// ordinary results.

#include <cmath>
#include <cstddef>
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
	std::size_t const samples = 40 ;

	// rs1 to rs4 are called for every sample; rs5 is missing for the second
	// half of the samples, rs6 for every sample, rs7 for the first half.
	std::size_t const variants = 7 ;

	Probabilities genotype( std::size_t sample, std::size_t variant ) {
		if( ( variant == 5 && sample >= samples / 2 ) || variant == 6 || ( variant == 7 && sample < samples / 2 ) ) {
			return Probabilities{ { 0, 0, 0 } } ;
		}
		return call_probabilities( int( ( sample * ( variant + 2 ) + variant + sample / 3 ) % 3 ) ) ;
	}

	std::string gen_file( std::size_t first_variant = 1 ) {
		std::string result ;
		for( std::size_t v = first_variant; v <= variants; ++v ) {
			std::vector< Probabilities > row ;
			for( std::size_t i = 0; i < samples; ++i ) {
				row.push_back( genotype( i, v ) ) ;
			}
			result += gen_line( VariantId{ "SNP" + std::to_string( v ), "rs" + std::to_string( v ), "01", uint32_t( 1000 * v ) }, row ) ;
		}
		return result ;
	}

	// age and its value in another unit (age_big, 1e306 times as large:
	// the squares overflow); a binary phenotype cc and a continuous one qt,
	// with qt in another unit (qt_big, 1e300 times); flat, the same for
	// every sample; partly, the same wherever age is present (it is missing
	// for every eighth sample); half, the same for the first half of the
	// samples, which rs5 alone has genotypes for.
	std::string sample_file( std::string const& age_of_sample_3 = "" ) {
		std::vector< std::pair< std::string, std::string > > rows ;
		for( std::size_t i = 0; i < samples; ++i ) {
			bool const missing_age = ( i % 8 == 7 ) ;
			std::ostringstream values ;
			double const age = 30 + double( ( 7 * i ) % 23 ) + 0.5 * double( i % 2 ) ;
			double const qt = 1.0 + 0.25 * double( ( 11 * i ) % 13 ) - 0.1 * double( i % 3 ) ;
			if( i == 3 && !age_of_sample_3.empty() ) {
				values << age_of_sample_3 << " NA" ;
			} else if( missing_age ) {
				values << "NA NA" ;
			} else {
				values << age << " " << age << "e306" ;
			}
			values << " " << ( ( 5 * i + 1 ) % 7 < 3 ? 1 : 0 ) << " " << qt << " " << qt << "e300" << " 2.5"
				<< " " << ( missing_age ? qt : 2.5 )
				<< " " << ( i < samples / 2 ? 2.5 : qt ) ;
			rows.push_back( { "s" + std::to_string( i ), values.str() } ) ;
		}
		return testing_support::sample_file( "age age_big cc qt qt_big flat partly half", "C C B P P P P P", rows ) ;
	}

	struct Analysis {
		TempDir dir ;
		Result result ;
		CsvTable table ;

		Analysis( std::vector< std::string > const& options, std::string const& samples_text = sample_file() ) {
			dir.write( "g.gen", gen_file() ) ;
			dir.write( "s.sample", samples_text ) ;
			std::vector< std::string > arguments = { "-data", "g.gen", "s.sample", "-o", "out.csv", "-lower_sample_limit", "10" } ;
			arguments.insert( arguments.end(), options.begin(), options.end() ) ;
			result = run_taliven( dir, arguments ) ;
			table = read_csv_table( result_rows_text() ) ;
		}

		std::string result_rows_text() const {
			std::string text ;
			for( std::string const& row: result_rows( read_file( dir.path( "out.csv" ) ) ) ) {
				text += row + "\n" ;
			}
			return text ;
		}

		::testing::AssertionResult declined_with( std::string const& line ) const {
			return e2e::declined_with( result, line, dir.path( "out.csv" ) ) ;
		}
	} ;

	std::string const what_to_check = "; check the sample selection (-include_samples_where, -exclude_samples_where,"
		" -include_samples, -exclude_samples), the conditioning variants (-condition_on) and the missing values"
		" of the phenotype and the covariates." ;

	std::vector< std::string > with( std::vector< std::string > a, std::vector< std::string > const& b ) {
		a.insert( a.end(), b.begin(), b.end() ) ;
		return a ;
	}

	std::vector< std::string > const qt_priors = {
		"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.04", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "0.04", "-prior_qt_a", "3", "-prior_qt_b", "2"
	} ;

	double number( std::string const& text ) {
		return std::stod( text ) ;
	}
}

TEST( DegenerateData, NumbersThatAreNotFiniteAreRefusedWhereTheyAreWritten ) {
	struct Case {
		std::string value ;
		std::string advice ;
	} const cases[] = {
		{ "inf", "(infinities, and numbers of magnitude 1.8e308 or more, cannot be analysed)" },
		{ "-Inf", "(infinities, and numbers of magnitude 1.8e308 or more, cannot be analysed)" },
		{ "2e308", "(infinities, and numbers of magnitude 1.8e308 or more, cannot be analysed)" },
		{ "nan", "(a missing value must be written as one of the missing-value codes, see -missing_code)" },
	} ;
	for( Case const& c: cases ) {
		for( char const* method: { "newml", "expected" } ) {
			SCOPED_TRACE( c.value + " " + method ) ;
			Analysis const run( { "-pheno", "cc", "-frequentist", "1", "-method", method, "-cov_names", "age" }, sample_file( c.value ) ) ;
			// Sample 3 is on line 6 (two header lines), age in column 4.
			EXPECT_TRUE( run.declined_with(
				"!! Error: (ruzerev::MalformedInputError): Source \"s.sample\" is malformed on line 6, column 4: column \"age\": found \""
				+ c.value + "\" where a finite number was expected " + c.advice + ".\n"
			) ) ;
		}
	}
}

TEST( DegenerateData, ACovariateInAnyUnitGivesTheSameTests ) {
	// Normalised, age and age_big are the same covariate. Its squares
	// overflow: it used to normalise to 0 for every sample, and so drop out
	// of every fit while the model line still named it.
	for( char const* method: { "newml", "expected" } ) {
		SCOPED_TRACE( method ) ;
		std::vector< std::string > const options = { "-pheno", "cc", "-frequentist", "1", "-method", method, "-tolerance", "1e-10" } ;
		Analysis const small( with( options, { "-cov_names", "age" } ) ) ;
		Analysis const big( with( options, { "-cov_names", "age_big" } ) ) ;
		ASSERT_EQ( small.result.status, 0 ) << small.result.out ;
		ASSERT_EQ( big.result.status, 0 ) << big.result.out ;
		EXPECT_NE( big.result.out.find( "\n  cc ~ (baseline) + (genotype) + age_big\n" ), std::string::npos ) << big.result.out ;
		EXPECT_EQ( big.result.out.find( "nan" ), std::string::npos ) << big.result.out ;
		std::string const pvalue = std::string( method ) == "newml" ? "frequentist_add_lrt_pvalue" : "frequentist_add_pvalue" ;
		std::string const beta = std::string( method ) == "newml" ? "frequentist_add_beta_1:add/cc=1" : "frequentist_add_beta_1" ;
		ASSERT_EQ( big.table.rows.size(), small.table.rows.size() ) ;
		int compared = 0 ;
		for( std::size_t i = 0; i < small.table.rows.size(); ++i ) {
			auto const& expected = small.table.rows[i] ;
			auto const& actual = big.table.rows[i] ;
			SCOPED_TRACE( expected.at( "rsid" ) ) ;
			EXPECT_EQ( actual.at( "comment" ), expected.at( "comment" ) ) ;
			if( expected.at( pvalue ) == "NA" ) {
				EXPECT_EQ( actual.at( pvalue ), "NA" ) ;
				continue ;
			}
			EXPECT_NEAR( number( actual.at( pvalue ) ), number( expected.at( pvalue ) ), 1e-6 * number( expected.at( pvalue ) ) ) ;
			EXPECT_NEAR( number( actual.at( beta ) ), number( expected.at( beta ) ), 1e-6 ) ;
			++compared ;
		}
		EXPECT_GE( compared, 4 ) ;
	}
	// Raw, its sums of squares leave the range of a double: every fit would
	// fail.
	Analysis const raw( { "-pheno", "cc", "-frequentist", "1", "-method", "newml", "-cov_names", "age_big", "-use_raw_covariates" } ) ;
	EXPECT_TRUE( raw.declined_with(
		"!! Error detected in source \"file://s.sample\": the values of the covariate \"age_big\" are too large to analyse:"
		" the sums of squares the fits make of them would leave the range of double-precision numbers (about 1.8e308);"
		" rescale the covariate (for instance, change its unit) or let it be normalised (leave out -use_raw_covariates).\n"
	) ) ;
}

TEST( DegenerateData, APhenotypeInAnyUnitGivesTheSameTests ) {
	std::vector< std::string > const options = { "-frequentist", "1", "4", "-method", "expected", "-cov_names", "age" } ;
	Analysis const small( with( options, { "-pheno", "qt" } ) ) ;
	Analysis const big( with( options, { "-pheno", "qt_big" } ) ) ;
	ASSERT_EQ( small.result.status, 0 ) << small.result.out ;
	ASSERT_EQ( big.result.status, 0 ) << big.result.out ;
	int compared = 0 ;
	for( std::size_t i = 0; i < small.table.rows.size(); ++i ) {
		for( char const* column: { "frequentist_add_pvalue", "frequentist_gen_pvalue" } ) {
			std::string const& expected = small.table.rows[i].at( column ) ;
			std::string const& actual = big.table.rows.at( i ).at( column ) ;
			if( expected == "NA" ) {
				EXPECT_EQ( actual, "NA" ) ;
				continue ;
			}
			EXPECT_NEAR( number( actual ), number( expected ), 1e-6 * number( expected ) ) << column ;
			++compared ;
		}
	}
	EXPECT_GE( compared, 8 ) ;

	// Raw, its sums of squares leave the range of a double: every fit would
	// give NaN.
	Analysis const raw( with( options, { "-pheno", "qt_big", "-use_raw_phenotypes" } ) ) ;
	EXPECT_TRUE( raw.declined_with(
		"!! Error detected in source \"file://s.sample\": the values of the phenotype \"qt_big\" are too large to analyse:"
		" the sums of squares the fits make of them would leave the range of double-precision numbers (about 1.8e308);"
		" rescale the phenotype (for instance, change its unit) or let it be normalised (leave out -use_raw_phenotypes).\n"
	) ) ;
	Analysis const raw_covariate( { "-pheno", "qt", "-frequentist", "1", "-method", "expected", "-cov_names", "age_big", "-use_raw_covariates" } ) ;
	EXPECT_TRUE( raw_covariate.declined_with(
		"!! Error detected in source \"file://s.sample\": the values of the covariate \"age_big\" are too large to analyse:"
		" the sums of squares the fits make of them would leave the range of double-precision numbers (about 1.8e308);"
		" rescale the covariate (for instance, change its unit) or let it be normalised (leave out -use_raw_covariates).\n"
	) ) ;
}

TEST( DegenerateData, APhenotypeWithNothingToExplainIsRefusedBeforeTheAnalysis ) {
	// Its fits used to report rounding remainders as effects (p-values such
	// as 1e-11), or to fail on every variant without saying why.
	struct Case {
		std::string name ;
		std::vector< std::string > options ;
		std::string message ;
	} const cases[] = {
		{ "raw", { "-pheno", "flat", "-frequentist", "1", "-method", "expected", "-use_raw_phenotypes" },
			"the phenotype \"flat\" has the same value (2.5) for all 40 samples analysed" },
		{ "normalised", { "-pheno", "flat", "-frequentist", "1", "-method", "threshold" },
			"the phenotype \"flat\" has the same value (2.5) for all 40 samples analysed" },
		{ "quantile normalised", { "-pheno", "flat", "-frequentist", "1", "-method", "em", "-quantile_normalise_phenotypes" },
			"the phenotype \"flat\" has the same value (2.5) for all 40 samples analysed" },
		{ "Bayesian", with( { "-pheno", "flat", "-bayesian", "1", "4", "-method", "expected", "-use_raw_phenotypes" }, qt_priors ),
			"the phenotype \"flat\" has the same value (2.5) for all 40 samples analysed" },
		// Constant among the samples whose covariate is present.
		{ "with a covariate", { "-pheno", "partly", "-frequentist", "1", "-method", "score", "-cov_names", "age", "-use_raw_phenotypes" },
			"the phenotype \"partly\" has the same value (2.5) for all 35 samples analysed" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Analysis const run( c.options ) ;
		EXPECT_TRUE( run.declined_with(
			"!! Error detected in source \"file://s.sample\": " + c.message
			+ " (those with the phenotype and every covariate present), so there is nothing for a test to explain" + what_to_check + "\n"
		) ) ;
	}
	// Without the covariate partly varies.
	Analysis const all( { "-pheno", "partly", "-frequentist", "1", "-method", "score", "-use_raw_phenotypes" } ) ;
	EXPECT_EQ( all.result.status, 0 ) << all.result.out ;
}

TEST( DegenerateData, ACaseControlPhenotypeOfOneLevelIsRefusedBeforeTheAnalysis ) {
	// The likelihood-based test used to stop on an internal error about the
	// names of its parameters; the classic tests reported fits of nothing.
	struct Case {
		std::vector< std::string > options ;
		std::string samples ;
	} const cases[] = {
		{ { "-method", "newml" }, "22" },
		{ { "-method", "newml", "-cov_names", "age" }, "20" },
		{ { "-method", "expected" }, "22" },
		{ { "-method", "ml", "-bayesian", "1" }, "22" },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( ::testing::PrintToString( c.options ) ) ;
		Analysis const run( with( { "-pheno", "cc", "-frequentist", "1", "-include_samples_where", "cc=0" }, c.options ) ) ;
		EXPECT_TRUE( run.declined_with(
			"!! Error detected in source \"file://s.sample\": the phenotype \"cc\" has the single level 0 among the " + c.samples
			+ " samples analysed (those with the phenotype and every covariate present), so there is no other outcome to compare it with"
			+ what_to_check + "\n"
		) ) ;
	}
}

// A level of a discrete phenotype between others that no analysed sample
// has was fitted with a coefficient nothing estimates (drifting without end)
// and counted as a degree of freedom of the likelihood-ratio test.
TEST( DegenerateData, ADiscretePhenotypeLevelWithNoSampleIsRefusedBeforeTheAnalysis ) {
	std::vector< std::pair< std::string, std::string > > rows ;
	std::size_t analysed = 0 ;
	for( std::size_t i = 0; i < samples; ++i ) {
		bool const missing_age = ( i % 8 == 7 ) ;
		analysed += missing_age ? 0 : 1 ;
		rows.push_back( { "s" + std::to_string( i ), ( missing_age ? "NA b" : std::to_string( 30 + i ) + ( i % 2 ? " a" : " c" ) ) } ) ;
	}
	std::string const text = testing_support::sample_file( "age tier", "C D", rows ) ;
	Analysis const refused( { "-pheno", "tier", "-frequentist", "1", "-method", "newml", "-cov_names", "age" }, text ) ;
	EXPECT_TRUE( refused.declined_with(
		"!! Error detected in source \"file://s.sample\": no sample has the level b of the phenotype \"tier\" among the "
		+ std::to_string( analysed ) + " samples analysed (those with the phenotype and every covariate present),"
		" so its effects cannot be estimated (give the phenotype without that level)" + what_to_check + "\n"
	) ) ;
	// Without the covariate every level has samples.
	Analysis const fitted( { "-pheno", "tier", "-frequentist", "1", "-method", "newml" }, text ) ;
	EXPECT_EQ( fitted.result.status, 0 ) << fitted.result.out << fitted.result.err ;
	EXPECT_EQ( fitted.table.rows.size(), variants ) ;
}

TEST( DegenerateData, AContinuousPhenotypeConstantOverAVariantsSamplesGetsAComment ) {
	// half is 2.5 for the first half of the samples, the only ones with a
	// genotype at rs5; the other variants have every sample.
	for( char const* method: { "expected", "threshold", "em", "score" } ) {
		SCOPED_TRACE( method ) ;
		Analysis const run( { "-pheno", "half", "-frequentist", "1", "4", "-method", method, "-use_raw_phenotypes" } ) ;
		ASSERT_EQ( run.result.status, 0 ) << run.result.out ;
		auto const* constant = run.table.find( "rsid", "rs5" ) ;
		ASSERT_NE( constant, nullptr ) ;
		EXPECT_EQ( constant->at( "frequentist_add_pvalue" ), "NA" ) ;
		EXPECT_EQ( constant->at( "frequentist_gen_pvalue" ), "NA" ) ;
		EXPECT_EQ( constant->at( "frequentist_add_beta_1" ), "NA" ) ;
		EXPECT_EQ( constant->at( "comment" ),
			"frequentist_add:model_not_fit:phenotype_is_constant_among_samples_analysed;"
			"frequentist_gen:model_not_fit:phenotype_is_constant_among_samples_analysed" ) ;
		for( std::string const rsid: { "rs1", "rs2", "rs3", "rs4" } ) {
			auto const* row = run.table.find( "rsid", rsid ) ;
			ASSERT_NE( row, nullptr ) << rsid ;
			EXPECT_NE( row->at( "frequentist_add_pvalue" ), "NA" ) << rsid ;
			EXPECT_EQ( row->at( "comment" ).find( "phenotype_is_constant" ), std::string::npos ) << rsid ;
		}
	}
	Analysis const bayesian( with( { "-pheno", "half", "-bayesian", "1", "-method", "expected", "-use_raw_phenotypes" }, qt_priors ) ) ;
	ASSERT_EQ( bayesian.result.status, 0 ) << bayesian.result.out ;
	auto const* constant = bayesian.table.find( "rsid", "rs5" ) ;
	ASSERT_NE( constant, nullptr ) ;
	EXPECT_EQ( constant->at( "bayesian_add_log10_bf" ), "NA" ) ;
	EXPECT_EQ( constant->at( "comment" ), "bayesian_add:model_not_fit:phenotype_is_constant_among_samples_analysed" ) ;
	EXPECT_NE( bayesian.table.find( "rsid", "rs1" )->at( "bayesian_add_log10_bf" ), "NA" ) ;
}

TEST( DegenerateData, ConditioningThatLeavesNoSampleIsRefusedBeforeTheAnalysis ) {
	// rs6 has no genotype for any sample: conditioning on it used to leave
	// every test without samples and still end "successfully".
	for( char const* method: { "newml", "expected" } ) {
		SCOPED_TRACE( method ) ;
		Analysis const run( { "-pheno", "cc", "-frequentist", "1", "-method", method, "-condition_on", "rs6", "add" } ) ;
		EXPECT_TRUE( run.declined_with(
			"!! Error: could not condition on SNP \"rsid~rs6\" because no sample in the source \"chain:g.gen\" has a genotype for it\n"
			"!! (all its genotype probabilities are 0), so no sample would be left to analyse.\n"
		) ) ;
	}
	{
		// A cohort without the genotype would drop out of the analysis.
		TempDir dir ;
		dir.write( "g1.gen", gen_file() ) ;
		std::string second = gen_file() ;
		dir.write( "s.sample", sample_file() ) ;
		// In the second cohort rs1 has no genotypes.
		std::vector< Probabilities > const none( samples, Probabilities{ { 0, 0, 0 } } ) ;
		second = gen_line( VariantId{ "SNP1", "rs1", "01", 1000 }, none ) + second.substr( second.find( '\n' ) + 1 ) ;
		dir.write( "g2.gen", second ) ;
		dir.write( "s2.sample", sample_file() ) ;
		Result const result = run_taliven( dir, {
			"-data", "g1.gen", "s.sample", "g2.gen", "s2.sample", "-pheno", "cc", "-frequentist", "1", "-method", "newml",
			"-condition_on", "rs1", "dom", "-o", "out.csv"
		} ) ;
		EXPECT_TRUE( e2e::declined_with( result,
			"!! Error: could not condition on SNP \"rsid~rs1\" because no sample of the cohort in the source \"chain:g2.gen\" has a genotype for it\n"
			"!! (all its genotype probabilities are 0), so no sample of that cohort would be left to analyse.\n",
			dir.path( "out.csv" )
		) ) ;
	}
	// rs5 and rs7 have genotypes for disjoint halves: no sample has both.
	for( char const* method: { "newml", "expected" } ) {
		SCOPED_TRACE( method ) ;
		Analysis const run( { "-pheno", "cc", "-frequentist", "1", "-method", method, "-condition_on", "rs5", "add", "-condition_on", "rs7", "add" } ) ;
		EXPECT_TRUE( run.declined_with(
			"!! Error detected in source \"file://s.sample\": no sample has a value of the phenotype \"cc\" together with every covariate,"
			" so there is nothing to analyse" + what_to_check + "\n"
		) ) ;
	}
	// Either alone leaves half of the samples.
	Analysis const half( { "-pheno", "cc", "-frequentist", "1", "-method", "expected", "-condition_on", "rs5", "add" } ) ;
	EXPECT_EQ( half.result.status, 0 ) << half.result.out ;
}

TEST( DegenerateData, BayesianTestsOfAContinuousPhenotypeNameThePriorsTheyNeed ) {
	Analysis const run( { "-pheno", "qt", "-bayesian", "1", "-method", "expected", "-prior_qt_V_b", "0.1" } ) ;
	EXPECT_TRUE( run.declined_with(
		"ERROR : if you want to fit any of the -bayesian 1, 2, 3 or 5 models for a quantitative phenotype then you must set the prior parameters"
		" -prior_qt_mean_b, -prior_qt_V_b, -prior_qt_a and -prior_qt_b (not set: -prior_qt_mean_b, -prior_qt_a, -prior_qt_b).\n"
		"        For example: -prior_qt_mean_b 0 -prior_qt_V_b 0.1 -prior_qt_a 3 -prior_qt_b 2\n"
	) ) ;
	EXPECT_EQ( run.result.out.find( "-999" ), std::string::npos ) << run.result.out ;
	// The example, as written, is accepted.
	Analysis const example( { "-pheno", "qt", "-bayesian", "1", "-method", "expected", "-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.1", "-prior_qt_a", "3", "-prior_qt_b", "2" } ) ;
	EXPECT_EQ( example.result.status, 0 ) << example.result.out ;
	EXPECT_NE( example.table.find( "rsid", "rs1" )->at( "bayesian_add_log10_bf" ), "NA" ) ;
}
