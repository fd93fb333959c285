// The per-variant driver of the single-phenotype test: summaries, then every
// requested model through the dispatch table, each failed fit turned into a
// comment on the variant.

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/fit_support.hpp"
#include "classic/single_phenotype_fits.hpp"

namespace core {
	namespace {
		// Comparing from position 0 is valid even for an empty text, and compare() cuts the count
		// to the text's length. A text shorter than the prefix therefore comes out unequal instead
		// of throwing: "Null" does not start with "Null is".
		bool starts_with( std::string const& text, char const* prefix ) {
			return text.compare( 0, std::char_traits< char >::length( prefix ), prefix ) == 0 ;
		}
	}

	// Threshold and expected methods share one fit per phenotype type. For a binary phenotype
	// ml_method and em_method both give eBinary3, and fit() tells them apart again from
	// params.method. For a continuous one they part here: em_method has eNormal3, ml_method is
	// refused.
	SinglePhenotypeFit choose_frequentist_fit( bool continuous, method_code method ) {
		switch( method ) {
			case threshold_method:
			case expected_method:
				return continuous ? SinglePhenotypeFit::eNormal1 : SinglePhenotypeFit::eBinary1 ;
			case score_method:
				return continuous ? SinglePhenotypeFit::eNormal2 : SinglePhenotypeFit::eBinary2 ;
			case ml_method:
				return continuous ? SinglePhenotypeFit::eRefused : SinglePhenotypeFit::eBinary3 ;
			case em_method:
				return continuous ? SinglePhenotypeFit::eNormal3 : SinglePhenotypeFit::eBinary3 ;
			default:
				return SinglePhenotypeFit::eRefused ;
		}
	}

	// Narrower than the frequentist table: a continuous phenotype has a fit only under the
	// threshold and expected methods, and em_method falls to the default, so it is refused for
	// both phenotype types.
	SinglePhenotypeFit choose_bayesian_fit( bool continuous, method_code method ) {
		switch( method ) {
			case threshold_method:
			case expected_method:
				return continuous ? SinglePhenotypeFit::eNormalBayes1 : SinglePhenotypeFit::eBinaryBayes1 ;
			case score_method:
				return continuous ? SinglePhenotypeFit::eRefused : SinglePhenotypeFit::eBinaryBayes2 ;
			case ml_method:
				return continuous ? SinglePhenotypeFit::eRefused : SinglePhenotypeFit::eBinaryBayes3 ;
			default:
				return SinglePhenotypeFit::eRefused ;
		}
	}

	// fit() throws this text and record_failure() compares the whole reason with it, so both must
	// go on using this one constant for the variant to get its own comment suffix.
	char const* const tested_is_conditioning_reason = "Tested variant is a conditioning variant" ;

	// Keep these labels in step with the cases of SinglePhenotypeTest::fit(), which uses this
	// function to check a value it has no case for.
	bool fit_is_built( SinglePhenotypeFit fit ) {
		// Every fit is built. The combinations of phenotype type and method
		// that have none (eRefused) are turned down by the option checks; one
		// that got past them would be refused here before the first variant.
		switch( fit ) {
			case SinglePhenotypeFit::eBinary1:
			case SinglePhenotypeFit::eNormal1:
			case SinglePhenotypeFit::eBinary2:
			case SinglePhenotypeFit::eNormal2:
			case SinglePhenotypeFit::eBinary3:
			case SinglePhenotypeFit::eNormal3:
			case SinglePhenotypeFit::eBinaryBayes1:
			case SinglePhenotypeFit::eBinaryBayes2:
			case SinglePhenotypeFit::eBinaryBayes3:
			case SinglePhenotypeFit::eNormalBayes1:
				return true ;
			default:
				return false ;
		}
	}

	PerVariantTestComponent::UniquePtr create_single_phenotype_test( RunData const& run ) {
		std::unique_ptr< SinglePhenotypeTest > test( new SinglePhenotypeTest( run ) ) ;
		// A run whose every fit could only fail is refused before its first
		// variant.
		test->check_tested_samples() ;
		// Ownership passes to the caller as the base type. Until here the local pointer holds the
		// test, so an exception from the check above deletes it.
		return PerVariantTestComponent::UniquePtr( std::move( test ) ) ;
	}

	// Returns the statistic itself, a p-value or a log10 Bayes factor depending on the fit chosen.
	// The estimates travel through the members betas, ses and, for frequentist tests,
	// info_measure, so the caller must copy them before the next call.
	double SinglePhenotypeTest::fit( SinglePhenotypeFit which, int model ) {
		if( m_tested_is_conditioning ) {
			// Its dosage is among the covariates, so its effect is not
			// identified: no method has an estimate to report (see
			// RunData::conditions_on).
			betas.assign( fit_support::genetic_columns_of( model ), missing_value ) ;
			// Sized from betas, so it has to follow the assignment above. Both vectors are filled
			// before the throw because record_failure() passes them on when it clears the model's
			// results.
			ses.assign( betas.size(), missing_value ) ;
			throw ridar::ModelFitError( "core::SinglePhenotypeTest::fit()", tested_is_conditioning_reason ) ;
		}
		switch( which ) {
			case SinglePhenotypeFit::eBinary1:
				return binary_1( model ) ;
			case SinglePhenotypeFit::eNormal1:
				return normal_1( model ) ;
			case SinglePhenotypeFit::eBinary2:
				return binary_2( model ) ;
			case SinglePhenotypeFit::eNormal2:
				return normal_2( model ) ;
			case SinglePhenotypeFit::eBinary3:
				// eBinary3 stands for two methods, so the choice that choose_frequentist_fit()
				// merged is made again here.
				return binary_3( model, params.method == ml_method ? eML : eEM ) ;
			case SinglePhenotypeFit::eNormal3:
				return normal_3( model ) ;
			case SinglePhenotypeFit::eBinaryBayes1:
				return binary_bayes_1( model ) ;
			case SinglePhenotypeFit::eBinaryBayes2:
				return binary_bayes_2( model ) ;
			case SinglePhenotypeFit::eBinaryBayes3:
				return binary_bayes_3( model ) ;
			case SinglePhenotypeFit::eNormalBayes1:
				return normal_bayes_1( model ) ;
			default:
				// A fit that is not built never gets here: its run was
				// refused before the first variant.
				RUZ_CHECK( fit_is_built( which ) ) ;
				// Reached when the check passes, that is, when fit_is_built() lists a value that
				// has no case above; the model would then get a missing statistic and no failure
				// comment.
				return missing_value ;
		}
	}

	// Works in a fixed order: build the matrices, take the variant's summaries from them, run the
	// frequentist models, then the Bayesian ones, which may need the matrices built again.
	void SinglePhenotypeTest::test_impl( PerSnpData& snp ) {
		RUZ_CHECK( mpheno_nums.size() <= 1 ) ;
		// The cast keeps the comparison signed. A negative pheno_num, meaning no phenotype, passes
		// here and leaves at the early return below; compared with the unsigned size() it would
		// turn into a huge number and fail.
		RUZ_CHECK( pheno_num < static_cast< int >( phenotype_types.size() ) ) ;

		// Set afresh for each variant, since fit() consults it for every model. With no
		// conditioning variants the lookup is skipped.
		m_tested_is_conditioning = !run.conditioning_variants.empty() && run.conditions_on( snp.snp ) ;
		create_matrices( snp, pheno_num ) ;
		// calc_certainty and calc_info of the n rows of probs, from the sums
		// create_matrices made as it wrote them.
		RUZ_CHECK( m_design_sums.n == number_of_samples + m_tests_left_out ) ;
		// These summaries cover the samples left out of the tests as well: with 990 samples kept
		// and 10 left out, the sums must hold 1000 rows.
		variant_results.average_maximum_posterior_call = certainty_of( m_design_sums ) ;
		variant_results.info = information_of( m_design_sums ) ;
		if( params.hwe ) {
			hwe_test( variant_results ) ;
		}
		// Without a phenotype the variant still has its summaries and, if asked for, the HWE test.
		// The return must come before phenotype_types is indexed, as pheno_num may be negative.
		if( params.pheno == "NULL" || pheno_num < 0 ) {
			return ;
		}
		std::string const& type = phenotype_types[ pheno_num ] ;
		if( type == "B" ) {
			odds_ratios( variant_results, 0 ) ;
		}
		// Any type other than "P" takes the binary fits, while the odds ratios above are for "B"
		// alone.
		bool const continuous = type == "P" ;

		SinglePhenotypeFit const frequentist_fit = choose_frequentist_fit( continuous, params.method ) ;
		// Results are stored by position, so slot i belongs to params.frequentist[i] and the
		// vector must already have its full size.
		RUZ_CHECK( variant_results.frequentist_pvalues.size() == params.frequentist.size() ) ;
		for( std::size_t i = 0; i < params.frequentist.size(); ++i ) {
			int const model = params.frequentist[i] ;
			std::string const prefix = "frequentist_" + get_risk_model_name( model ) ;
			// Each model has its own try block, so a failed one is recorded and the loop goes on
			// to the next. A throw from fit() skips all four stores.
			try {
				variant_results.frequentist_pvalues.at( i ) = fit( frequentist_fit, model ) ;
				variant_results.frequentist_betas.at( i ) = betas ;
				variant_results.frequentist_ses.at( i ) = ses ;
				variant_results.frequentist_info.at( i ) = info_measure ;
			}
			catch( NEWMAT::Runtime_error const& ) {
				// newmat keeps its message in static storage, hence the call without an object.
				// The pointer is tested before use because a std::string cannot be built from
				// null.
				char const* const text = NEWMAT::BaseException::what() ;
				record_failure( snp, eFrequentist, i, prefix, eMatrixError, "", text ? text : "" ) ;
			}
			catch( ridar::ModelFitError const& error ) {
				record_failure( snp, eFrequentist, i, prefix, eFitError, error.get_caller(), error.get_reason() ) ;
			}
			catch( std::exception const& ) {
				// Handlers are tried in order, so this general one stays last; it passes on
				// neither caller nor reason.
				record_failure( snp, eFrequentist, i, prefix, eOtherError, "", "" ) ;
			}
		}

		SinglePhenotypeFit const bayesian_fit = choose_bayesian_fit( continuous, params.method ) ;
		RUZ_CHECK( variant_results.bayesian_log10_bfs.size() == params.bayesian.size() ) ;
		// This has to follow the frequentist loop, whose fits need the matrices without the
		// separated samples. If none were left out, or no Bayesian model is requested, the first
		// build is kept.
		if( m_tests_left_out > 0 && !params.bayesian.empty() ) {
			// The Bayesian tests keep the samples the covariates alone
			// separate: their prior gives the separating coefficient a mode.
			m_leave_out_separated = false ;
			// The flag is down for this rebuild only and goes up again straight after, so that the
			// next variant's first build leaves the separated samples out again.
			create_matrices( snp, pheno_num ) ;
			m_leave_out_separated = true ;
		}
		for( std::size_t i = 0; i < params.bayesian.size(); ++i ) {
			int const model = params.bayesian[i] ;
			std::string const prefix = "bayesian_" + get_risk_model_name( model ) ;
			try {
				// The value stored is a log10 Bayes factor; unlike the frequentist loop, this one
				// does not keep info_measure.
				variant_results.bayesian_log10_bfs.at( i ) = fit( bayesian_fit, model ) ;
				variant_results.bayesian_betas.at( i ) = betas ;
				variant_results.bayesian_ses.at( i ) = ses ;
			}
			catch( NEWMAT::Runtime_error const& ) {
				char const* const text = NEWMAT::BaseException::what() ;
				record_failure( snp, eBayesian, i, prefix, eMatrixError, "", text ? text : "" ) ;
			}
			catch( ridar::ModelFitError const& error ) {
				record_failure( snp, eBayesian, i, prefix, eFitError, error.get_caller(), error.get_reason() ) ;
			}
			catch( std::exception const& ) {
				record_failure( snp, eBayesian, i, prefix, eOtherError, "", "" ) ;
			}
		}
	}

	// Turns one failed fit into a comment on the variant, a message on the output where one is
	// due, and a cleared result slot. The position indexes both the requested models of that kind
	// and their results, so it must come from the matching loop.
	void SinglePhenotypeTest::record_failure(
		PerSnpData const& snp,
		ModelKind kind,
		std::size_t position,
		std::string const& model_prefix,
		FailureKind failure,
		std::string const& caller,
		std::string const& reason
	) {
		bool const frequentist = ( kind == eFrequentist ) ;
		// The first matching row wins; the fits' reasons begin with these words.
		char const* suffix = ":model_not_fit:unknown_reason" ;
		// The initial suffix stays for eOtherError and for a fit error whose reason matches none
		// of the rows below.
		if( failure == eMatrixError ) {
			suffix = ":model_not_fit:matrix_error" ;
		} else if( failure == eFitError ) {
			if( reason == tested_is_conditioning_reason ) {
				suffix = ":model_not_fit:tested_variant_is_a_conditioning_variant" ;
			} else if( starts_with( reason, "Smallest singular value" ) ) {
				suffix = ":model_not_fit:design_matrix_singular_value_below_limit" ;
			} else if( starts_with( reason, "Determinant of design matrix" ) ) {
				suffix = ":model_not_fit:design_matrix_determinant_below_limit" ;
			} else if( starts_with( reason, "Null is more likely than alternative" ) ) {
				// The null fit higher than the alternative, which holds it:
				// rounding, or a fit short of its maximum.
				suffix = ":model_not_fit:numerical_error" ;
			} else if( starts_with( reason, "Model at SNP has fewer than the limit" ) ) {
				suffix = ":model_not_fit:number_of_samples_below_limit" ;
			} else if( starts_with( reason, "Phenotype is constant" ) ) {
				suffix = ":model_not_fit:phenotype_is_constant_among_samples_analysed" ;
			} else if( frequentist ? starts_with( reason, "Algorithm failed to converge" ) : reason == "Algorithm failed to converge" ) {
				// A frequentist reason may carry more text after these words, whereas a Bayesian
				// one must equal them exactly or it keeps the unknown_reason suffix.
				suffix = ":model_not_fit:failed_to_converge" ;
			}
		}
		// Added for every kind of failure and whatever the debug setting, unlike the messages
		// below.
		variant_results.comments.push_back( model_prefix + suffix ) ;

		int const model = frequentist ? params.frequentist[ position ] : params.bayesian[ position ] ;
		char const* const kind_name = frequentist ? "frequentist " : "bayesian " ;
		// The statistic the model would have given.
		char const* const statistic = frequentist ? " pvalue at SNP " : " Bayes factor at SNP " ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		switch( failure ) {
			case eMatrixError:
				out << "!! Could not calculate " << kind_name << model << statistic << snp.snp.get_primary_id() << " because a matrix error occurred." ;
				if( frequentist ) {
					out << "  This might indicate an especially rare SNP.\n" ;
				} else {
					out << "\n" << "--> This might indicate an especially rare SNP.\n" ;
				}
				if( debug ) {
					out << "The newmat exception raised was:\n" << reason << ".\n" ;
				}
				break ;
			case eFitError:
				// A model that could not be fit is reported on the output only when debugging;
				// otherwise the variant's comment is what records it.
				if( debug ) {
					out << "!! (" << caller << "): could not calculate " << kind_name << model << " pvalue at SNP " << snp.snp.get_primary_id()
						<< " because the model could not be fit.  The reason was: " << reason << ".\n" ;
				}
				break ;
			case eOtherError:
				out << "!! Could not calculate " << kind_name << model << statistic << snp.snp.get_primary_id() << " for an unknown reason.\n" ;
				break ;
		}

		// The loop did not complete its stores for this position, so the slot is reset here, with
		// betas and ses handed over as the failed fit left them.
		if( frequentist ) {
			clear_frequentist_result_fields( variant_results, position, betas, ses ) ;
		} else {
			clear_bayesian_result_fields( variant_results, position, betas, ses ) ;
		}
	}
}
