// The single-phenotype test's per-variant driver: summaries, the choice of
// fit for each model, results stored by list position, and failed fits turned
// into comments, messages and missing results. The fits themselves are
// stand-ins here, scripted to return values or to fail in each way a fit can.

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "classic/single_phenotype_fits.hpp"
#include "classic_test_support.hpp"

using namespace classic_testing ;
using core::SinglePhenotypeFit ;

namespace {
	// The single-phenotype test with its fits replaced by a script.
	struct ScriptedFits final: public core::SinglePhenotypeTest {
		using core::SinglePhenotypeTest::SinglePhenotypeTest ;

		// One recorded request for a fit. The tests compare whole vectors of these, so a wrong
		// fit, a wrong model code and a wrong order each fail the same check.
		struct Call {
			SinglePhenotypeFit fit ;
			int model ;
			bool operator==( Call const& other ) const { return fit == other.fit && model == other.model ; }
		} ;
		// Grows by one for each request, including those whose script throws, so its size also
		// shows whether the driver went on after a failure.
		std::vector< Call > calls ;
		// Given the call's number (from 0) and the model code: sets betas,
		// ses and info_measure as a fit would and returns its value, or
		// throws.
		std::function< double( std::size_t, int ) > script ;

		using core::Taliven2Base::betas ;
		using core::Taliven2Base::ses ;
		using core::Taliven2Base::info_measure ;
		using core::Taliven2Base::number_of_samples ;
		using core::Taliven2Base::probs ;
		using core::Taliven2Base::variant_results ;

	protected:
		// Takes the place of the numerical fit. The driver sees what it would see from a fit: a
		// returned value, estimates left in betas, ses and info_measure, or an exception.
		double fit( SinglePhenotypeFit which, int model ) override {
			// Recorded before the script runs. If this came after, a throwing script would leave
			// no trace and the next call would be given the same number.
			calls.push_back( { which, model } ) ;
			// The call is already in the list, so the first one has size 1 and number 0.
			return script( calls.size() - 1, model ) ;
		}
	} ;

	// A fit that succeeds with a value and estimates derived from its number.
	double succeed( ScriptedFits& test, std::size_t call, int model ) {
		// Model code 4, which is "gen" on the command line, has two estimates; the other models
		// have one.
		std::size_t const parameters = ( model == 4 ) ? 2 : 1 ;
		// Replaces both the length and the values, so nothing is left over from a previous model
		// with a different number of estimates. Call 0 gives 0.1 and call 3 gives 0.4.
		test.betas.assign( parameters, 0.1 * double( call + 1 ) ) ;
		test.ses.assign( parameters, 0.01 * double( call + 1 ) ) ;
		// Counts from the call number itself, unlike the other values: call 0 gives 0.5 and call 2
		// gives 0.52.
		test.info_measure = 0.5 + 0.01 * double( call ) ;
		return 0.001 * double( call + 1 ) ;
	}

	// One case/control phenotype (type B) and one continuous phenotype (type P), so a test picks
	// the kind of fit with -pheno cc or -pheno qt.
	std::string const names = "cc qt" ;
	std::string const types = "B P" ;
	// Samples 1 and 3 are cases and samples 2 and 4 are controls. The expected odds ratios below
	// depend on this pairing with the genotypes.
	std::string const samples = sample_file( names, types, {
		"1 0.5", "0 1.5", "1 2.5", "0 3.5"
	} ) ;
	// Nested as cohort, sample, then the probabilities of AA, AB and BB. Each call has probability
	// 1, which is why certainty and information are expected to be exactly 1.
	std::vector< std::vector< std::vector< double > > > const genotypes = { {
		{ 1, 0, 0 }, { 0, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }
	} } ;

	// Kept apart from the GoogleTest fixture so that tests that loop over cases can create a new
	// run for each of them.
	struct DriverRun: public TestRun< ScriptedFits > {
		void set_up_test( std::vector< std::string > const& arguments ) {
			start( { samples }, arguments, genotypes ) ;
			// The failure messages quote this identifier, so the expected texts below contain "SNP
			// rs42".
			snp.snp = ruzerev::VariantIdentifyingData( "rs42" ) ;
			snp.index = 1 ;
		}
	} ;

	struct Driver: public ::testing::Test, public DriverRun {} ;

	// A size mismatch ends only this helper, which prevents reading past the shorter vector; the
	// calling test goes on. The tolerance is needed because 0.1 * 3 in binary floating point is
	// not the same double as 0.3.
	void expect_near( std::vector< double > const& actual, std::vector< double > const& expected ) {
		ASSERT_EQ( actual.size(), expected.size() ) ;
		for( std::size_t i = 0; i < expected.size(); ++i ) {
			EXPECT_NEAR( actual[i], expected[i], 1e-15 ) << "position " << i ;
		}
	}
}

// Checks the choice of fit on its own, with no samples or genotypes. eRefused marks a combination
// without a fit; the construction tests near the end show what a run does with some of these.
TEST( SinglePhenotypeDispatch, FitOfEachPhenotypeTypeAndMethod ) {
	struct Case { bool continuous ; core::method_code method ; SinglePhenotypeFit frequentist ; SinglePhenotypeFit bayesian ; } const cases[] = {
		{ true, core::threshold_method, SinglePhenotypeFit::eNormal1, SinglePhenotypeFit::eNormalBayes1 },
		{ true, core::score_method, SinglePhenotypeFit::eNormal2, SinglePhenotypeFit::eRefused },
		{ true, core::expected_method, SinglePhenotypeFit::eNormal1, SinglePhenotypeFit::eNormalBayes1 },
		{ true, core::ml_method, SinglePhenotypeFit::eRefused, SinglePhenotypeFit::eRefused },
		{ true, core::em_method, SinglePhenotypeFit::eNormal3, SinglePhenotypeFit::eRefused },
		{ false, core::threshold_method, SinglePhenotypeFit::eBinary1, SinglePhenotypeFit::eBinaryBayes1 },
		{ false, core::score_method, SinglePhenotypeFit::eBinary2, SinglePhenotypeFit::eBinaryBayes2 },
		{ false, core::expected_method, SinglePhenotypeFit::eBinary1, SinglePhenotypeFit::eBinaryBayes1 },
		{ false, core::ml_method, SinglePhenotypeFit::eBinary3, SinglePhenotypeFit::eBinaryBayes3 },
		{ false, core::em_method, SinglePhenotypeFit::eBinary3, SinglePhenotypeFit::eRefused },
		// No method (summary statistics) and the likelihood-based one have no
		// fit of this test.
		{ false, core::no_method, SinglePhenotypeFit::eRefused, SinglePhenotypeFit::eRefused },
		{ false, core::newml_method, SinglePhenotypeFit::eRefused, SinglePhenotypeFit::eRefused },
	} ;
	for( auto const& c: cases ) {
		// Names the table row in a failure, since all rows share the same two checks. The method
		// appears as its number.
		SCOPED_TRACE( std::string( c.continuous ? "continuous" : "case/control" ) + ", method " + std::to_string( c.method ) ) ;
		EXPECT_EQ( core::choose_frequentist_fit( c.continuous, c.method ), c.frequentist ) ;
		EXPECT_EQ( core::choose_bayesian_fit( c.continuous, c.method ), c.bayesian ) ;
	}
}

// Lists "dom" twice so that storing by model code instead of list position would show: calls 0 and
// 2 have the same code, 2, but must keep different values.
TEST_F( Driver, ModelsAreFittedInListOrderAndStoredByPosition ) {
	set_up_test( { "-pheno", "cc", "-method", "ml", "-frequentist", "dom", "add", "dom", "-bayesian", "gen" } ) ;
	// The check sits inside the script because that is the only place to see the results between
	// the summaries and the first fit.
	test->script = [this]( std::size_t call, int model ) {
		// The odds ratios are there before the first fit.
		EXPECT_FALSE( std::isnan( test->results().allelic_odds_ratio[0] ) ) ;
		return succeed( *test, call, model ) ;
	} ;
	Delivered const delivered = run() ;
	// The frequentist list is finished before the Bayesian one starts, and the call number runs on
	// through both, so "gen" is call 3.
	EXPECT_EQ(
		test->calls,
		std::vector< ScriptedFits::Call >( {
			{ SinglePhenotypeFit::eBinary3, 2 }, { SinglePhenotypeFit::eBinary3, 1 }, { SinglePhenotypeFit::eBinary3, 2 },
			{ SinglePhenotypeFit::eBinaryBayes3, 4 }
		} )
	) ;
	expect_near( test->results().frequentist_pvalues, { 0.001, 0.002, 0.003 } ) ;
	expect_near( test->results().frequentist_betas[0], { 0.1 } ) ;
	// Position 2 holds the second "dom" fit, 0.1 * 3, and has not overwritten the first one's 0.1
	// at position 0.
	expect_near( test->results().frequentist_betas[2], { 0.3 } ) ;
	expect_near( test->results().frequentist_ses[1], { 0.02 } ) ;
	expect_near( test->results().frequentist_info, { 0.5, 0.51, 0.52 } ) ;
	// Bayesian results have lists of their own that start again at position 0, here holding the
	// value of call 3, 0.001 * 4.
	expect_near( test->results().bayesian_log10_bfs, { 0.004 } ) ;
	expect_near( test->results().bayesian_betas[0], { 0.4, 0.4 } ) ;
	expect_near( test->results().bayesian_ses[0], { 0.04, 0.04 } ) ;
	EXPECT_TRUE( test->results().comments.empty() ) ;
	// The comment column is delivered even when no fit failed, but with a missing value and not an
	// empty text.
	EXPECT_TRUE( delivered[ "comment" ].is_missing() ) ;
	// Column names count estimates from 1 and the stored vectors from 0, so "se_2" is element 1.
	EXPECT_EQ( delivered[ "bayesian_gen_se_2" ], ruzerev::VariantEntry( test->results().bayesian_ses[0][1] ) ) ;
	// The summaries of the four samples: AA, AB, AB, BB.
	EXPECT_EQ( delivered[ "average_maximum_posterior_call" ], ruzerev::VariantEntry( 1.0 ) ) ;
	EXPECT_EQ( delivered[ "info" ], ruzerev::VariantEntry( 1.0 ) ) ;
	EXPECT_EQ( delivered[ "all_AB" ], ruzerev::VariantEntry( 2.0 ) ) ;
	// Cases AA and AB, controls AB and BB: no AA control, so only the
	// allelic ratio, (1 / 3) / (3 / 1).
	EXPECT_TRUE( std::isnan( delivered[ "het_OR" ].as< double >() ) ) ;
	EXPECT_TRUE( std::isnan( delivered[ "hom_OR" ].as< double >() ) ) ;
	// Cases AA and AB carry three A and one B; controls AB and BB carry one A and three B. That
	// gives (1/3) / (3/1) = 1/9.
	EXPECT_NEAR( delivered[ "all_OR" ].as< double >(), 1.0 / 9.0, 1e-15 ) ;
}

// Runs two frequentist and two Bayesian models for each kind of failure, with the first of each
// list failing. This shows the comment text, the missing results, and that one failure does not
// stop the models after it.
TEST_F( Driver, EachFailureBecomesItsComment ) {
	struct Case {
		std::string name ;
		std::function< void() > fail ;
		std::string frequentist ;
		std::string bayesian ;
	} ;
	// Returns a function that throws later, when the script calls it. The reason is captured by
	// copy because the argument is gone by then.
	auto fit_error = []( std::string const& reason ) {
		return [reason]() { throw ridar::ModelFitError( "SinglePhenotypeTest::binary_1()", reason ) ; } ;
	} ;
	// The expected comments follow from the exception's type and, for a ModelFitError, from the
	// wording of its reason. Changing a reason's text in a fit can therefore change the comment
	// that users see.
	std::vector< Case > const cases = {
		{ "matrix error", []() { throw NEWMAT::Runtime_error( "singular matrix" ) ; },
			"matrix_error", "matrix_error" },
		{ "singular design", fit_error( "Smallest singular value of design matrix is 0 which is below the internal limit of 1." ),
			"design_matrix_singular_value_below_limit", "design_matrix_singular_value_below_limit" },
		// Both kinds name the singular design.
		{ "determinant", fit_error( "Determinant of design matrix is less than 0.001" ),
			"design_matrix_determinant_below_limit", "design_matrix_determinant_below_limit" },
		{ "null more likely", fit_error( "Null is more likely than alternative." ),
			"numerical_error", "numerical_error" },
		{ "too few samples", fit_error( "Model at SNP has fewer than the limit of 100 individuals" ),
			"number_of_samples_below_limit", "number_of_samples_below_limit" },
		{ "no convergence", fit_error( "Algorithm failed to converge" ),
			"failed_to_converge", "failed_to_converge" },
		// Only the frequentist fits match the leading words alone.
		{ "no convergence, with detail", fit_error( "Algorithm failed to converge after 10 iterations" ),
			"failed_to_converge", "unknown_reason" },
		{ "other reason", fit_error( "Unknown reason" ), "unknown_reason", "unknown_reason" },
		{ "another error", []() { throw ruzerev::BadArgumentError( "checked_chdtrc()", "x", "" ) ; },
			"unknown_reason", "unknown_reason" },
		{ "out of memory", []() { throw std::bad_alloc() ; }, "unknown_reason", "unknown_reason" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		// A new run for each failure, so calls, comments and results from one case cannot satisfy
		// the checks of the next.
		DriverRun fixture ;
		// Numbers the calls 0 for add, 1 for gen, 2 for het and 3 for rec; the script below fails
		// calls 0 and 2.
		fixture.set_up_test( { "-pheno", "cc", "-method", "score", "-frequentist", "add", "gen", "-bayesian", "het", "rec" } ) ;
		ScriptedFits& test = *fixture.test ;
		// The first model of each list fails after sizing its estimates; the
		// second is still fitted.
		test.script = [&]( std::size_t call, int model ) {
			// Without these values the later NaN checks could pass merely because the entries had
			// never been written. Writing to position 0 relies on the driver having sized the
			// result lists before the first fit.
			if( call == 0 ) {
				// Stale results the failure must replace.
				test.variant_results.frequentist_pvalues[0] = 0.5 ;
				test.variant_results.frequentist_info[0] = 0.5 ;
			}
			if( call == 0 || call == 2 ) {
				// The driver must store vectors of the model's length even for a failed fit, so
				// they are sized here before the exception is thrown.
				test.betas.assign( model == 4 ? 2 : 1, NaN ) ;
				test.ses.assign( model == 4 ? 2 : 1, NaN ) ;
				// Throws in each case of the table, so the return below is reached only by calls 1
				// and 3.
				c.fail() ;
			}
			return succeed( test, call, model ) ;
		} ;
		Delivered const delivered = fixture.run() ;
		EXPECT_EQ( test.calls.size(), 4u ) ;
		EXPECT_EQ(
			fixture.test->results().comments,
			std::vector< std::string >( {
				"frequentist_add:model_not_fit:" + c.frequentist, "bayesian_het:model_not_fit:" + c.bayesian
			} )
		) ;
		// The same comments as in the results, joined by a semicolon in the order of the fits into
		// a single column value.
		EXPECT_EQ(
			delivered[ "comment" ],
			ruzerev::VariantEntry( "frequentist_add:model_not_fit:" + c.frequentist + ";bayesian_het:model_not_fit:" + c.bayesian )
		) ;
		EXPECT_TRUE( std::isnan( fixture.test->results().frequentist_pvalues[0] ) ) ;
		EXPECT_TRUE( std::isnan( fixture.test->results().frequentist_info[0] ) ) ;
		// Must stop the test on a mismatch, because the next line reads element 0 of the vector.
		ASSERT_EQ( fixture.test->results().frequentist_betas[0].size(), 1u ) ;
		EXPECT_TRUE( std::isnan( fixture.test->results().frequentist_betas[0][0] ) && std::isnan( fixture.test->results().frequentist_ses[0][0] ) ) ;
		EXPECT_TRUE( std::isnan( fixture.test->results().bayesian_log10_bfs[0] ) ) ;
		EXPECT_EQ( fixture.test->results().bayesian_betas[0].size(), 1u ) ;
		// The models after the failed ones.
		EXPECT_EQ( fixture.test->results().frequentist_pvalues[1], 0.002 ) ;
		EXPECT_EQ( fixture.test->results().frequentist_betas[1].size(), 2u ) ;
		// Multiplying a double by 2 or 4 changes only its exponent, so 0.001 * 4 equals the
		// literal 0.004 and an exact comparison works here, as it does for 0.002 above.
		EXPECT_EQ( fixture.test->results().bayesian_log10_bfs[1], 0.004 ) ;
		// A failed fit's value is delivered as a NaN double, not as a missing entry, so the column
		// keeps its type.
		EXPECT_TRUE( delivered[ "frequentist_add_pvalue" ].is_double() ) ;
		EXPECT_TRUE( std::isnan( delivered[ "frequentist_add_beta_1" ].as< double >() ) ) ;
		// "add" has one estimate, so the second column must not exist at all, even though "gen" in
		// the same run has two.
		EXPECT_FALSE( delivered.has( "frequentist_add_beta_2" ) ) ;
	}
}

// Checks what a failed fit writes to screen and log. The number after "frequentist" or "bayesian"
// in the texts is the model code: 1 for add and 3 for rec.
TEST_F( Driver, MessagesOfFailedFits ) {
	struct Case {
		std::string name ;
		std::function< void() > fail ;
		bool debug ;
		std::string frequentist ;
		std::string bayesian ;
	} ;
	// Unlike the helper of the same name in the previous test, this one throws as soon as it is
	// called and so goes into the table without arguments.
	auto fit_error = []() { throw ridar::ModelFitError( "SinglePhenotypeTest::binary_1()", "Model at SNP has fewer than the limit of 100 individuals" ) ; } ;
	std::vector< Case > const cases = {
		{ "matrix error", []() { throw NEWMAT::Runtime_error( "singular matrix" ) ; }, false,
			"!! Could not calculate frequentist 1 pvalue at SNP rs42 because a matrix error occurred.  This might indicate an especially rare SNP.\n",
			"!! Could not calculate bayesian 3 Bayes factor at SNP rs42 because a matrix error occurred.\n--> This might indicate an especially rare SNP.\n" },
		{ "fit error", fit_error, false, "", "" },
		{ "fit error, traced", fit_error, true,
			"!! (SinglePhenotypeTest::binary_1()): could not calculate frequentist 1 pvalue at SNP rs42 because the model could not be fit.  "
			"The reason was: Model at SNP has fewer than the limit of 100 individuals.\n",
			"!! (SinglePhenotypeTest::binary_1()): could not calculate bayesian 3 pvalue at SNP rs42 because the model could not be fit.  "
			"The reason was: Model at SNP has fewer than the limit of 100 individuals.\n" },
		{ "another error", []() { throw std::runtime_error( "x" ) ; }, false,
			"!! Could not calculate frequentist 1 pvalue at SNP rs42 for an unknown reason.\n",
			"!! Could not calculate bayesian 3 Bayes factor at SNP rs42 for an unknown reason.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		DriverRun fixture ;
		std::vector< std::string > arguments = { "-pheno", "cc", "-method", "expected", "-frequentist", "add", "-bayesian", "rec" } ;
		// The switch decides whether a ModelFitError is written at all; matrix errors and other
		// exceptions are reported without it.
		if( c.debug ) {
			arguments.push_back( "-debugxq" ) ;
		}
		fixture.set_up_test( arguments ) ;
		// The return is never reached, since each case throws; it only satisfies the declared
		// return type.
		fixture.test->script = [&]( std::size_t, int ) -> double { c.fail() ; return 0 ; } ;
		// Setting up the run may write to the screen too, so only the text added after this point
		// is compared.
		std::string const before = fixture.screen() ;
		fixture.run() ;
		std::string const written = fixture.screen().substr( before.size() ) ;
		// Searching for an empty text succeeds at position 0, so these two searches prove nothing
		// for the silent case. That is why it has its own check below.
		std::size_t const frequentist = written.find( c.frequentist ) ;
		std::size_t const bayesian = written.find( c.bayesian ) ;
		EXPECT_NE( frequentist, std::string::npos ) << written ;
		EXPECT_NE( bayesian, std::string::npos ) << written ;
		if( c.frequentist.empty() ) {
			// Nothing at all without the switch.
			EXPECT_EQ( written, "" ) ;
		} else {
			// Messages must appear in the order of the fits, frequentist first.
			EXPECT_LT( frequentist, bayesian ) << written ;
			// The log has it too.
			EXPECT_NE( fixture.log().find( c.frequentist ), std::string::npos ) ;
		}
	}
}

// With the switch on, a matrix error's message also carries newmat's own text, which the test
// takes from the library instead of writing it out.
TEST_F( Driver, AMatrixErrorIsTracedWithTheLibrarysText ) {
	set_up_test( { "-pheno", "cc", "-method", "expected", "-frequentist", "add", "-debugxq" } ) ;
	std::string library_text ;
	test->script = [&]( std::size_t, int ) -> double {
		try {
			throw NEWMAT::Runtime_error( "matrix not positive definite" ) ;
		}
		catch( NEWMAT::Runtime_error const& ) {
			// newmat builds this text when the exception is constructed and offers it through a
			// static function, so it is read inside the handler, while this exception is the
			// latest one.
			library_text = NEWMAT::BaseException::what() ;
			// Passes the same exception on to the driver, so the text saved above is the one the
			// driver should report.
			throw ;
		}
	} ;
	run() ;
	// Makes sure the text was really captured; an empty one would weaken the search below.
	EXPECT_NE( library_text.find( "matrix not positive definite" ), std::string::npos ) ;
	EXPECT_NE(
		screen().find(
			"because a matrix error occurred.  This might indicate an especially rare SNP.\n"
			"The newmat exception raised was:\n" + library_text + ".\n"
		),
		std::string::npos
	) << screen() ;
}

TEST_F( Driver, SummaryStatisticsOnlyFitNothing ) {
	// The four samples hold four A and four B alleles. Given that, 0, 2 or 4 heterozygotes have
	// probabilities 6/70, 48/70 and 16/70, so the observed two are the likeliest outcome and the
	// exact p-value is 1.
	set_up_test( { "-summary_stats_only", "-hwe" } ) ;
	// Reports a failure instead of throwing, because the driver would turn an exception from a fit
	// into a comment.
	test->script = []( std::size_t, int ) -> double { ADD_FAILURE() << "no fit expected" ; return 0 ; } ;
	Delivered const delivered = run() ;
	EXPECT_TRUE( test->calls.empty() ) ;
	EXPECT_EQ( test->results().average_maximum_posterior_call, 1.0 ) ;
	EXPECT_EQ( test->results().info, 1.0 ) ;
	// One AA, two AB, one BB: the most likely configuration.
	EXPECT_EQ( test->results().cohort_hwe_pvalues[0], 1.0 ) ;
	// No phenotype: no odds ratios, and no case or control columns.
	EXPECT_TRUE( std::isnan( test->results().het_odds_ratio[0] ) ) ;
	// Columns that do not apply are left out altogether, which differs from being present with a
	// missing value.
	EXPECT_FALSE( delivered.has( "cases_AA" ) ) ;
	EXPECT_FALSE( delivered.has( "het_OR" ) ) ;
	EXPECT_TRUE( delivered.has( "cohort_1_hwe" ) ) ;
	EXPECT_TRUE( test->results().comments.empty() ) ;
}

// Model code 1 must reach the continuous fit. The odds ratios stay NaN in the results and get no
// columns, since they need cases and controls.
TEST_F( Driver, AContinuousPhenotypeHasNoOddsRatios ) {
	set_up_test( { "-pheno", "qt", "-method", "expected", "-frequentist", "add" } ) ;
	test->script = [this]( std::size_t call, int model ) { return succeed( *test, call, model ) ; } ;
	Delivered const delivered = run() ;
	EXPECT_EQ( test->calls, std::vector< ScriptedFits::Call >( { { SinglePhenotypeFit::eNormal1, 1 } } ) ) ;
	EXPECT_TRUE( std::isnan( test->results().het_odds_ratio[0] ) ) ;
	EXPECT_FALSE( delivered.has( "het_OR" ) ) ;
	EXPECT_FALSE( delivered.has( "cases_AA" ) ) ;
	EXPECT_EQ( delivered[ "frequentist_add_pvalue" ], ruzerev::VariantEntry( 0.001 ) ) ;
	// The information column of the expected method is empty.
	EXPECT_TRUE( delivered[ "frequentist_add_info" ].is_missing() ) ;
}

TEST_F( Driver, AnErrorBeforeTheFitsLeavesTheVariantUnreported ) {
	set_up_test( { "-pheno", "cc", "-method", "expected", "-frequentist", "add" } ) ;
	test->script = []( std::size_t, int ) -> double { ADD_FAILURE() << "no fit expected" ; return 0 ; } ;
	// A model code without a name (refused when the test is built, so set
	// here afterwards) fails the name lookup, which lies outside the failure
	// guard: the error leaves the driver and nothing of the variant is
	// reported.
	params().frequentist = { 6 } ;
	Delivered delivered ;
	// Calls the test directly with its own callback, so that whatever was delivered before the
	// exception can still be inspected afterwards.
	EXPECT_THROW( ( *test )( &snp, delivered.callback() ), ruzerev::BadArgumentError ) ;
	EXPECT_TRUE( delivered.values.empty() ) ;
	EXPECT_TRUE( test->calls.empty() ) ;
}

TEST_F( Driver, ARunIsRefusedBeforeItsFirstVariantWhenAFitIsMissing ) {
	// Every fit is built: only the combinations of phenotype type and method
	// that have no fit, which the option checks turn down first, remain.
	struct Case { std::vector< std::string > arguments ; std::string message ; } const cases[] = {
		{ { "-pheno", "cc", "-method", "em", "-frequentist", "add", "-bayesian", "add" },
			"!! Error: the Bayesian test of a case/control phenotype (-bayesian add with -method em) is not available yet.\n!! Quitting.\n" },
		{ { "-pheno", "qt", "-method", "score", "-bayesian", "gen", "dom", "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "1", "-prior_qt_a", "1", "-prior_qt_b", "1" },
			"!! Error: the Bayesian test of a continuous phenotype (-bayesian gen dom with -method score) is not available yet.\n!! Quitting.\n" },
		{ { "-pheno", "qt", "-method", "ml", "-frequentist", "rec" },
			"!! Error: the frequentist test of a continuous phenotype (-frequentist rec with -method ml) is not available yet.\n!! Quitting.\n" },
		{ { "-pheno", "qt", "-method", "ml", "-bayesian", "rec", "-prior_qt_mean_b", "0", "-prior_qt_V_b", "1", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "1", "-prior_qt_a", "1", "-prior_qt_b", "1" },
			"!! Error: the Bayesian test of a continuous phenotype (-bayesian rec with -method ml) is not available yet.\n!! Quitting.\n" },
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( c.message ) ;
		// Builds the real test through the context, not the scripted one, because the refusal
		// happens during construction, before any variant is read.
		ClassicRun fixture ;
		fixture.set_up( { samples }, c.arguments ) ;
		std::string const before = fixture.screen() ;
		core::PerVariantTestComponent::UniquePtr component ;
		// Starts at a value other than the expected -1, so a construction that does not halt fails
		// the check.
		int status = 1 ;
		try {
			component = core::ContextTestAccess::construct_test( *fixture.context ) ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			status = e.return_code() ;
		}
		EXPECT_EQ( status, -1 ) ;
		// The exception leaves before the assignment, so the pointer is still empty.
		EXPECT_FALSE( component ) ;
		// An exact match: the refusal must be the only text written. The models appear in it in
		// command line order, as in "gen dom".
		EXPECT_EQ( fixture.screen().substr( before.size() ), c.message ) ;
	}
}

// The counterpart of the refusals: each pair here has a frequentist fit in the dispatch table, so
// construction must succeed with all five models and write nothing.
TEST_F( Driver, TheMissingDataFitsAndScoreTestsAreAccepted ) {
	struct Case { char const* phenotype ; char const* method ; } const cases[] = {
		{ "cc", "score" }, { "cc", "ml" }, { "cc", "em" }, { "qt", "score" }, { "qt", "em" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + ", " + c.method ) ;
		ClassicRun fixture ;
		fixture.set_up( { samples }, { "-pheno", c.phenotype, "-method", c.method, "-frequentist", "add", "gen", "dom", "rec", "het" } ) ;
		std::string const before = fixture.screen() ;
		EXPECT_TRUE( core::ContextTestAccess::construct_test( *fixture.context ) ) ;
		EXPECT_EQ( fixture.screen().substr( before.size() ), "" ) ;
	}
}

// Expected and threshold lead to the same fit for a given phenotype type, eBinary1 or eNormal1, so
// all four combinations must be accepted.
TEST_F( Driver, TheFixedGenotypeFitsAreAccepted ) {
	for( char const* phenotype: { "cc", "qt" } ) {
		for( char const* method: { "expected", "threshold" } ) {
			SCOPED_TRACE( std::string( phenotype ) + ", " + method ) ;
			ClassicRun fixture ;
			fixture.set_up( { samples }, { "-pheno", phenotype, "-method", method, "-frequentist", "add", "gen", "dom", "rec", "het" } ) ;
			std::string const before = fixture.screen() ;
			EXPECT_TRUE( core::ContextTestAccess::construct_test( *fixture.context ) ) ;
			EXPECT_EQ( fixture.screen().substr( before.size() ), "" ) ;
		}
	}
}

// Lists the pairs whose Bayesian entry in the dispatch table is not eRefused. Case/control with em
// is absent, as is the continuous phenotype with score, ml or em.
TEST_F( Driver, TheBayesianFitsAreAccepted ) {
	struct Case { char const* phenotype ; char const* method ; } const cases[] = {
		{ "cc", "expected" }, { "cc", "threshold" }, { "cc", "score" }, { "cc", "ml" }, { "qt", "expected" }, { "qt", "threshold" }
	} ;
	for( auto const& c: cases ) {
		SCOPED_TRACE( std::string( c.phenotype ) + ", " + c.method ) ;
		ClassicRun fixture ;
		// One argument list serves both phenotypes, so the -prior_qt options must also be accepted
		// silently when the phenotype is cc. The five -mean_bf values match the five models.
		fixture.set_up( { samples }, {
			"-pheno", c.phenotype, "-method", c.method, "-bayesian", "add", "gen", "dom", "rec", "het", "-mean_bf", "1", "2", "1", "1", "1",
			"-prior_qt_mean_b", "0", "-prior_qt_V_b", "0.2", "-prior_qt_mean_q", "0", "-prior_qt_V_q", "0.2", "-prior_qt_a", "2", "-prior_qt_b", "1"
		} ) ;
		std::string const before = fixture.screen() ;
		EXPECT_TRUE( core::ContextTestAccess::construct_test( *fixture.context ) ) ;
		EXPECT_EQ( fixture.screen().substr( before.size() ), "" ) ;
	}
}

TEST( DriverSummaries, CertaintyAndInformationAreThoseOfTheDesignRows ) {
	// Two cohorts of 40 samples with uneven probabilities; some samples have
	// no phenotype, others too little probability mass, so the design rows
	// are a selection. The driver's values must be exactly those of
	// calc_certainty and calc_info over the rows create_matrices wrote.
	std::vector< std::string > rows ;
	// Samples 3, 10, 17, 24, 31 and 38 of each cohort get no phenotype; the others alternate
	// between control and case.
	for( int i = 0; i < 40; ++i ) {
		rows.push_back( ( i % 7 == 3 ) ? "NA 1" : std::to_string( i % 2 ) + " 1" ) ;
	}
	std::vector< std::vector< std::vector< double > > > values( 2 ) ;
	for( std::size_t cohort = 0; cohort < 2; ++cohort ) {
		for( int i = 0; i < 40; ++i ) {
			double const a = std::fmod( 0.137 * ( i + 1 ) * ( cohort + 3 ), 1.0 ) ;
			// Taking b modulo 1 - a keeps the three probabilities non-negative with a sum of 1.
			// For i = 0 in the first cohort, a is 0.411, b is 0.582 and 0.007 remains.
			double const b = std::fmod( 0.291 * ( i + 2 ), 1.0 - a ) ;
			// Samples 4, 13, 22 and 31 keep their proportions but have a total probability of only
			// 0.05. Sample 31 also lacks a phenotype.
			double const scale = ( i % 9 == 4 ) ? 0.05 : 1.0 ;
			values[ cohort ].push_back( { scale * a, scale * b, scale * ( 1.0 - a - b ) } ) ;
		}
	}
	for( char const* method: { "expected", "threshold", "score" } ) {
		SCOPED_TRACE( method ) ;
		DriverRun fixture ;
		fixture.set_up( { sample_file( names, types, rows ), sample_file( names, types, rows, "t" ) }, { "-pheno", "cc", "-method", method, "-frequentist", "add" } ) ;
		// Built by hand from the run data of the fixture, which is declared first and therefore
		// outlives it.
		ScriptedFits test( fixture.context->run_data() ) ;
		test.script = [&test]( std::size_t call, int model ) { return succeed( test, call, model ) ; } ;
		core::PerSnpData snp = fixture.record( values ) ;
		// The delivered columns are ignored; the checks read the results and the design rows that
		// stay in the test object after the call.
		test( &snp, []( std::string const&, ruzerev::VariantEntry const& ) {} ) ;
		// A selection, whose make-up differs by method (the threshold
		// method keeps confident calls only).
		EXPECT_GT( test.number_of_samples, 5 ) ;
		EXPECT_LT( test.number_of_samples, 70 ) ;
		// Compared exactly, so the driver must add up the same rows in the same order as
		// calc_certainty; even a different rounding would fail. This works after the run because
		// the scripted fit leaves probs and number_of_samples untouched.
		EXPECT_EQ( test.results().average_maximum_posterior_call, test.calc_certainty( test.number_of_samples, test.probs ) ) ;
		EXPECT_EQ( test.results().info, test.calc_info( test.number_of_samples, test.probs ) ) ;
	}
}
