// The samples and columns a test uses where the covariates, or a
// conditioning variant, alone separate some samples
// (tests/e2e/data/one_design, made with tests/reference/make_one_design_reference.py):
// the six samples of the site level `rare` are all controls, the eight
// carriers of the variant `cv` all cases, and the covariate `z` is 0 but in
// `rare`. Every method, model, stratification and tolerance gives the run
// on the files without the separated samples (cut by hand): the counts
// that decide whether a variant is tested, the columns constant over the
// samples left (z, the conditioning dosage) or a linear function of those
// before them there (w2, equal to w1 but in `rare`) left out, and the continuous
// covariates standardised over the samples left, as that run has them.

#include <cmath>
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

	std::string const data = TALIVEN_SOURCE_DIR "/tests/e2e/data/one_design/" ;

	double number( std::string const& text ) { return testing_support::number_or_nan( text ) ; }

	struct ResultsRun: CsvRun {
		// The results file as written, "#" lines and all.
		std::string output ;
	} ;

	ResultsRun run( std::string const& files, std::vector< std::string > const& options ) {
		TempDir directory ;
		std::vector< std::string > arguments = { "-data", data + files + ".gen", data + files + ".sample", "-pheno", "cc", "-o", "out.csv", "-log", "run.log" } ;
		arguments.insert( arguments.end(), options.begin(), options.end() ) ;
		ResultsRun result ;
		result.result = testing_support::run_taliven( directory, arguments ) ;
		result.output = read_file( directory.path( "out.csv" ) ) ;
		result.table = read_csv_table( result.output ) ;
		result.log = read_file( directory.path( "run.log" ) ) ;
		return result ;
	}

	// The columns of the genetic test and the count that decides it (not
	// the iterations or fit times, which follow the start).
	bool of_the_test( std::string const& column ) {
		if( column == "comment" || column == "null_ll" || column == "minor_predictor_count" ) {
			return true ;
		}
		if( column.compare( 0, 12, "frequentist_" ) != 0 ) {
			return false ;
		}
		for( char const* skipped: { "_iterations", "_fit_time" } ) {
			std::string const ending( skipped ) ;
			if( column.size() >= ending.size() && column.compare( column.size() - ending.size(), ending.size(), ending ) == 0 ) {
				return false ;
			}
		}
		return true ;
	}

	// Every row: the same text, or numbers within the rounding of the
	// printed digits. Returns the number of rows with a p-value.
	int expect_same_tests( CsvRun const& with, CsvRun const& without ) {
		int answered = 0 ;
		for( CsvTable::Row const& row: without.table.rows ) {
			std::string const rsid = row.at( "rsid" ) ;
			SCOPED_TRACE( rsid ) ;
			for( std::string const& column: without.table.columns ) {
				if( !of_the_test( column ) ) {
					continue ;
				}
				std::string const a = with.row( rsid ).at( column ), b = row.at( column ) ;
				if( column.find( "pvalue" ) != std::string::npos && b != "NA" ) {
					++answered ;
				}
				if( a == b ) {
					continue ;
				}
				if( a == "NA" || b == "NA" || column == "comment" ) {
					ADD_FAILURE() << column << ": " << a << " against " << b ;
					continue ;
				}
				EXPECT_NEAR( number( a ), number( b ), 2e-5 * std::abs( number( b ) ) + 1e-10 ) << column ;
			}
		}
		return answered ;
	}

	struct Design {
		char const* name ;
		// The files without the separated samples.
		char const* cut ;
		std::vector< std::string > options ;
		std::vector< char const* > methods ;
		// The count the log and the results file give.
		int separated ;
		char const* said ;
	} ;
}

TEST( OneDesign, EveryMethodTestsTheSamplesAndColumnsOfTheRunWithoutTheSeparatedSamples ) {
	std::vector< Design > const designs = {
		// z is 0 over the samples left: that run leaves it out.
		{ "a covariate constant over the samples left", "od_r", { "-cov_names", "age", "site", "z", "-frequentist", "1" },
			{ "threshold", "expected", "ml", "em", "score", "newml" }, 6, "the covariate level site=rare (its 6 samples, all controls)" },
		// w1 and w2 are equal over the samples left: that run leaves w2
		// out, as a linear function of w1.
		{ "two covariates equal over the samples left", "od_r", { "-cov_names", "age", "site", "w1", "w2", "-frequentist", "1" },
			{ "threshold", "expected", "ml", "em", "score", "newml" }, 6, "the covariate level site=rare (its 6 samples, all controls)" },
		{ "two covariates equal over the samples left, strata", "od_r", {
				"-stratify_on", "batch", "-cov_names", "age", "site", "w1", "w2", "-frequentist", "1", "-lower_sample_limit", "10"
			}, { "newml" }, 6, "the covariate level site=rare (its 6 samples, all controls)" },
		// Its dosage is 0 on every sample left.
		{ "a conditioning variant of 8 cases", "od_c", { "-condition_on", "cv", "-cov_names", "age", "site", "-frequentist", "1" },
			{ "expected", "ml", "newml" }, 14, "the conditioning variant rsid~cv:add (its 8 carriers, all cases)" },
		// The only BB of a stratum is in `rare` (rs7, rs8): that genotype's
		// column is held there, as no sample left has it.
		{ "strata, the general model", "od_r", { "-stratify_on", "batch", "-cov_names", "age", "site", "-frequentist", "4", "-lower_sample_limit", "10" },
			{ "newml" }, 6, "the covariate level site=rare (its 6 samples, all controls)" },
		// The genetic effect is the one at age's mean, which is that of the
		// samples left: age is standardised over them.
		{ "-interaction on a continuous covariate", "od_r", { "-cov_names", "age", "site", "-interaction", "age", "-frequentist", "1" },
			{ "newml" }, 6, "the covariate level site=rare (its 6 samples, all controls)" },
	} ;
	for( Design const& design: designs ) {
		for( char const* method: design.methods ) {
			for( char const* tolerance: { "0.001", "1e-10" } ) {
				SCOPED_TRACE( std::string( design.name ) + " under " + method + " at -tolerance " + tolerance ) ;
				std::vector< std::string > options = design.options ;
				options.insert( options.end(), { "-method", method, "-tolerance", tolerance, "-max_iterations", "200" } ) ;
				ResultsRun const all = run( "od", options ) ;
				ResultsRun const cut = run( design.cut, options ) ;
				ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
				ASSERT_EQ( cut.result.status, 0 ) << cut.result.err ;
				// Most rows have an answer (rs5, with 2 of its 6 carriers
				// tested, is below the predictor count limit in both runs).
				EXPECT_GE( expect_same_tests( all, cut ), 30 ) ;
				if( std::string( method ) == "newml" ) {
					EXPECT_EQ( all.row( "rs5" ).at( "minor_predictor_count" ), "2" ) ;
				}
				// Said on a line of its own, naming what separates them, and
				// in the results file.
				std::string const line = "\nThe covariates alone separate the outcomes of " + std::to_string( design.separated ) + " samples: " ;
				std::size_t const at = all.log.find( line ) ;
				ASSERT_NE( at, std::string::npos ) << all.log ;
				EXPECT_NE( all.log.substr( at, all.log.find( '\n', at + 1 ) - at ).find( design.said ), std::string::npos ) << all.log.substr( at, 400 ) ;
				EXPECT_NE(
					all.output.find( "\n# Samples left out of the frequentist tests, whose outcomes the covariates alone separate: " + std::to_string( design.separated ) + "\n" ),
					std::string::npos
				) ;
			}
		}
	}
}

// -lower_sample_limit counts the samples tested: 300 samples less the six
// of `rare` are below 295 under every method, and each row says only what
// the run without them says (that run knows nothing of the six; the log
// and the results file count them).
TEST( OneDesign, TheSampleLimitCountsTheSamplesTested ) {
	for( char const* method: { "threshold", "expected", "newml" } ) {
		SCOPED_TRACE( method ) ;
		std::vector< std::string > const options = { "-cov_names", "age", "site", "z", "-frequentist", "1", "-method", method, "-lower_sample_limit", "295" } ;
		ResultsRun const all = run( "od", options ) ;
		ResultsRun const cut = run( "od_r", options ) ;
		ASSERT_EQ( all.result.status, 0 ) << all.result.err ;
		ASSERT_EQ( cut.result.status, 0 ) << cut.result.err ;
		EXPECT_EQ( expect_same_tests( all, cut ), 0 ) ;
		EXPECT_NE( all.row( "rs0" ).at( "comment" ).find( "model_not_fit:number_of_samples_below_limit" ), std::string::npos ) ;
	}
}

// Against statsmodels (expected.csv): the additive test of the hard calls
// with z left out over the samples left, and the stratified general model
// of rs7 and rs8 on 5 degrees of freedom (each stratum's het column, equal
// to its add column where no sample left is BB, held).
TEST( OneDesign, TheTestsAgreeWithTheReferences ) {
	CsvTable const expected = read_csv_table( read_file( data + "expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 29u ) ;
	CsvRun const plain = run( "od", { "-cov_names", "age", "site", "z", "-frequentist", "1", "-method", "newml", "-tolerance", "1e-10" } ) ;
	CsvRun const dosage = run( "od", { "-cov_names", "age", "site", "z", "-frequentist", "1", "-method", "expected" } ) ;
	CsvRun const strata = run( "od", {
		"-stratify_on", "batch", "-cov_names", "age", "site", "-frequentist", "4", "-method", "newml", "-lower_sample_limit", "10", "-tolerance", "1e-10"
	} ) ;
	ASSERT_EQ( plain.result.status, 0 ) << plain.result.err ;
	ASSERT_EQ( dosage.result.status, 0 ) << dosage.result.err ;
	ASSERT_EQ( strata.result.status, 0 ) << strata.result.err ;
	for( CsvTable::Row const& e: expected.rows ) {
		std::string const rsid = e.at( "rsid" ) ;
		SCOPED_TRACE( rsid + " " + e.at( "test" ) ) ;
		double const reference = number( e.at( "lrt_pvalue" ) ) ;
		if( e.at( "test" ) == "add_z" ) {
			EXPECT_NEAR( number( plain.row( rsid ).at( "frequentist_add_lrt_pvalue" ) ), reference, 1e-5 * reference ) ;
			EXPECT_NEAR( number( dosage.row( rsid ).at( "frequentist_add_pvalue" ) ), reference, 1e-5 * reference ) ;
		} else {
			EXPECT_NEAR( number( strata.row( rsid ).at( "frequentist_gen_lrt_pvalue" ) ), reference, 1e-5 * reference ) ;
			EXPECT_NE( strata.row( rsid ).at( "comment" ).find( "no_sample_has_genotype_BB_in_stratum_" ), std::string::npos ) ;
		}
	}
}

// Against statsmodels (interaction_expected.csv): with -interaction age the
// genetic effect, its interaction and age's effect are those of age
// standardised over the samples the separation leaves, every hard-called
// variant's.
TEST( OneDesign, TheInteractionTakesTheCovariateStandardisedOverTheSamplesTested ) {
	CsvTable const expected = read_csv_table( read_file( data + "interaction_expected.csv" ) ) ;
	ASSERT_EQ( expected.rows.size(), 27u ) ;
	CsvRun const interaction = run( "od", {
		"-cov_names", "age", "site", "-interaction", "age", "-frequentist", "1", "-method", "newml", "-tolerance", "1e-10", "-full_parameter_estimates"
	} ) ;
	ASSERT_EQ( interaction.result.status, 0 ) << interaction.result.err ;
	struct Column {
		char const* reference ;
		char const* program ;
	} ;
	Column const columns[] = {
		{ "beta_add", "frequentist_add_beta_1:add/cc=1" },
		{ "beta_interaction", "frequentist_add_beta_2:addxage/cc=1" },
		{ "beta_age", "frequentist_add_beta_3:age/cc=1" },
		{ "lrt_pvalue", "frequentist_add_lrt_pvalue" },
	} ;
	for( CsvTable::Row const& e: expected.rows ) {
		std::string const rsid = e.at( "rsid" ) ;
		for( Column const& column: columns ) {
			SCOPED_TRACE( rsid + " " + column.reference ) ;
			double const reference = number( e.at( column.reference ) ) ;
			EXPECT_NEAR( number( interaction.row( rsid ).at( column.program ) ), reference, 2e-5 * std::abs( reference ) + 1e-6 ) ;
		}
	}
}

// A variant whose missing genotype leaves more samples separated
// (tests/e2e/data/covariate_separation: x1, the case of `trio` missing)
// is counted in the results file once, not said per row.
TEST( OneDesign, TheVariantsThatLeaveOutMoreAreCountedInTheResultsFile ) {
	std::string const separation = TALIVEN_SOURCE_DIR "/tests/e2e/data/covariate_separation/" ;
	for( char const* method: { "expected", "newml" } ) {
		SCOPED_TRACE( method ) ;
		TempDir directory ;
		testing_support::Result const result = testing_support::run_taliven( directory, {
			"-data", separation + "cs.gen", separation + "cs.sample", "-pheno", "cc", "-cov_names", "site", "age",
			"-frequentist", "1", "-method", method, "-o", "out.csv"
		} ) ;
		ASSERT_EQ( result.status, 0 ) << result.err ;
		std::string const output = read_file( directory.path( "out.csv" ) ) ;
		EXPECT_NE( output.find(
			"\n# Samples left out of the frequentist tests, whose outcomes the covariates alone separate: 2\n"
			"# Variants whose missing genotypes leave more samples that the covariates alone separate, left out of their frequentist tests too: 1\n"
			"# Completed successfully at "
		), std::string::npos ) << output.substr( output.size() > 600 ? output.size() - 600 : 0 ) ;
	}
}
