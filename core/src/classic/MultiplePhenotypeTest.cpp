/*
 * Scores a variant against several phenotypes jointly by a Bayes factor per model. A construction
 * step refuses phenotypes that do not vary. For each variant, the driver first packs the usable
 * samples of all cohorts into shared matrices of covariates, responses and genotype probabilities,
 * and then takes the models one by one. The first model to get that far regresses the covariates
 * out of the responses, and later models of the variant reuse those residuals. The genetic columns
 * are rebuilt for each model, and only small cross-product matrices reach the closed-form Bayes
 * factor. A model that fails costs its own value and leaves a comment, while the others go on.
 */
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Core>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/check.hpp"
#include "classic/MultiplePhenotypeTest.hpp"
#include "classic/create_multiple_phenotype_test.hpp"
#include "classic/design_sample_checks.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/regression_kernels.hpp"
#include "sample_file_names.hpp"

namespace core {
	namespace {
		// Dividing a natural logarithm by this gives the base 10 logarithm, the scale in which
		// Bayes factors are reported.
		double const ln_10 = 2.302585092994046 ;

		// A text shorter than the prefix compares unequal and gives false; position 0 is valid
		// even in an empty string, so nothing is thrown.
		bool starts_with( std::string const& text, char const* prefix ) {
			return text.compare( 0, std::char_traits< char >::length( prefix ), prefix ) == 0 ;
		}

		// ln det of a square matrix: -inf for a singular one, NaN for a
		// negative determinant (no log exists).
		double log_determinant( NEWMAT::Matrix const& matrix ) {
			// The log of the absolute determinant and its sign are held apart, so a determinant
			// too large or too small for a double still has a usable logarithm.
			NEWMAT::LogAndSign const value = matrix.LogDeterminant() ;
			if( value.Sign() > 0 ) {
				return value.LogValue() ;
			}
			if( value.Sign() == 0 ) {
				return -std::numeric_limits< double >::infinity() ;
			}
			return std::numeric_limits< double >::quiet_NaN() ;
		}

		// The comment suffix of a model that could not be fitted, from the
		// first words of the reason.
		char const* failure_suffix( std::string const& reason ) {
			// These prefixes must match the wording of the errors raised. The "Model at SNP has
			// fewer than the limit of ..." error of multivar_bayes_linear_regression maps to
			// number_of_samples_below_limit; reworded there alone, it would fall through to
			// unknown_reason.
			if( starts_with( reason, "Smallest singular value" ) ) {
				return ":model_not_fit:design_matrix_singular_value_below_limit" ;
			}
			if( starts_with( reason, "Determinant of design matrix" ) ) {
				return ":model_not_fit:design_matrix_determinant_below_limit" ;
			}
			if( starts_with( reason, "Model at SNP has fewer than the limit" ) ) {
				return ":model_not_fit:number_of_samples_below_limit" ;
			}
			if( starts_with( reason, "Algorithm failed to converge" ) ) {
				return ":model_not_fit:failed_to_converge" ;
			}
			return ":model_not_fit:unknown_reason" ;
		}
	}

	double MultivariateBayesFactorTerms::log10_bf() const {
		return ( a + b + c + d ) / ln_10 ;
	}

	// Works from cross products alone, so its cost does not depend on the number of samples.
	// Genetic columns that are all zero give V* = V0, M* = M0 and Q* = Q + R'R: the terms then
	// cancel to a log10 Bayes factor of 0, whatever the prior mean.
	MultivariateBayesFactorTerms multivariate_bayes_factor_terms(
		double n,
		NEWMAT::Matrix const& RtR,
		NEWMAT::Matrix const& GtR,
		NEWMAT::Matrix const& GtG,
		NEWMAT::Matrix const& M0,
		NEWMAT::Matrix const& V0,
		double Q0,
		double c0
	) {
		int const m = RtR.Nrows() ;
		int const g = GtG.Nrows() ;
		RUZ_CHECK( m >= 1 && RtR.Ncols() == m ) ;
		RUZ_CHECK( g >= 1 && GtG.Ncols() == g ) ;
		// G'R has a row per genetic column and a column per response. With g equal to m a
		// transposed matrix would pass this check, so callers must keep the order.
		RUZ_CHECK( GtR.Nrows() == g && GtR.Ncols() == m ) ;
		RUZ_CHECK( M0.Nrows() == g && M0.Ncols() == m ) ;
		RUZ_CHECK( V0.Nrows() == g && V0.Ncols() == g ) ;

		NEWMAT::Matrix Q( m, m ) ;
		Q = 0.0 ;
		for( int i = 1; i <= m; ++i ) {
			Q( i, i ) = Q0 ;
		}
		// A prior variance of 0 makes V0 singular, and the inversion raises the matrix library's
		// error here, before any term is computed.
		NEWMAT::Matrix const V0_inverse = V0.i() ;
		// The posterior precision of the genetic effects, V*^-1.
		NEWMAT::Matrix const precision = V0_inverse + GtG ;

		MultivariateBayesFactorTerms result ;
		result.Vstar = precision.i() ;
		result.Mstar = result.Vstar * ( V0_inverse * M0 + GtR ) ;
		// Completing the square leaves what the genetic columns do not explain. For m = g = 1 with
		// V0 = 1, M0 = 0, G'G = 3, G'R = 2, R'R = 5 and Q0 = 1: the precision is 4, V* = 0.25, M*
		// = 0.5 and Q* = 1 + 0 + 5 - 0.5 * 4 * 0.5 = 5, against 6 without them.
		NEWMAT::Matrix const Qstar = Q + M0.t() * V0_inverse * M0 + RtR - result.Mstar.t() * precision * result.Mstar ;
		NEWMAT::Matrix const Q_null = Q + RtR ;

		double const nu = n + c0 + m - 1 ;
		double const half_m = 0.5 * m ;
		// Continuing that example with n = 10 and c0 = 2, nu is 12: a = 0.5 ln 0.25 = -0.693, b =
		// 0, c = -6 ln 5 = -9.657 and d = 6 ln 6 = 10.751. They sum to 0.401, a log10 Bayes factor
		// of about 0.174.
		result.a = half_m * log_determinant( result.Vstar ) ;
		result.b = -half_m * log_determinant( V0 ) ;
		result.c = -0.5 * nu * log_determinant( Qstar ) ;
		result.d = 0.5 * nu * log_determinant( Q_null ) ;
		return result ;
	}

	PerVariantTestComponent::UniquePtr create_multiple_phenotype_test( RunData const& run ) {
		// Held by its own type so that check_phenotypes_vary can be called before the conversion
		// to the component interface; if the check throws, the pointer frees the test.
		std::unique_ptr< MultiplePhenotypeTest > test( new MultiplePhenotypeTest( run ) ) ;
		test->check_phenotypes_vary() ;
		return PerVariantTestComponent::UniquePtr( std::move( test ) ) ;
	}

	MultiplePhenotypeTest::MultiplePhenotypeTest( RunData const& run ):
		Taliven2Base( run ),
		m_residuals_ready( false )
	{
		// The residuals share the responses' shape; like every per-sample
		// matrix they are sized once for the run.
		m_residuals.ReSize( Ymat.Nrows(), Ymat.Ncols() ) ;
		// Sized for all of Ymat's columns at first; compute_residuals shrinks it when fewer
		// phenotypes are tested.
		m_RtR.ReSize( Ymat.Ncols(), Ymat.Ncols() ) ;
	}

	// Makes one pass over all cohorts together, so a phenotype constant within each cohort passes
	// if it differs between them. Genotypes play no part: a phenotype may still be constant among
	// the samples usable at one variant. Only the first constant phenotype in -mpheno order is
	// reported.
	void MultiplePhenotypeTest::check_phenotypes_vary() const {
		std::size_t const m = mpheno_nums.size() ;
		std::vector< int > const& covariates = run.chosen_covariates ;
		std::size_t samples = 0 ;
		// Per phenotype, the first value and whether every later one equals it.
		std::vector< double > first( m, 0.0 ) ;
		// Starts true and can only turn false: values 2, 2, 3 leave it true, true, then false. The
		// first complete sample is compared with itself.
		std::vector< bool > constant( m, true ) ;
		for( std::size_t cohort = 0; cohort < phenotype_values.size(); ++cohort ) {
			for( std::size_t sample = 0; sample < phenotype_values[ cohort ].size(); ++sample ) {
				std::vector< double > const& values = phenotype_values[ cohort ][ sample ] ;
				bool missing = any_covariate_missing( covariate_values[ cohort ][ sample ], covariates ) ;
				for( std::size_t i = 0; i < m && !missing; ++i ) {
					missing = parameters::is_missing( values[ std::size_t( mpheno_nums[i] ) ] ) ;
				}
				if( missing ) {
					continue ;
				}
				for( std::size_t i = 0; i < m; ++i ) {
					double const y = values[ std::size_t( mpheno_nums[i] ) ] ;
					if( samples == 0 ) {
						first[i] = y ;
					}
					constant[i] = constant[i] && y == first[i] ;
				}
				++samples ;
			}
		}

		std::string const what_to_check = "; check the sample selection (-include_samples_where, -exclude_samples_where,"
			" -include_samples, -exclude_samples), the conditioning variants (-condition_on) and the missing values"
			" of the phenotypes and the covariates" ;
		std::string message ;
		// With no sample analysed there is no value to speak of (every
		// variant then gets the result of too few samples).
		for( std::size_t i = 0; samples > 0 && message.empty() && i < m; ++i ) {
			if( !constant[i] ) {
				continue ;
			}
			std::string const& phenotype = run.phenotype_names[ std::size_t( mpheno_nums[i] ) ] ;
			// The value as written in the sample files, where the mapping
			// can tell it.
			std::string value ;
			// The written value only helps the reader of the message. If the lookup throws, the
			// text stays empty and the refusal is still raised without it.
			try {
				value = " (" + ruzerev::string_utils::to_string( run.value_mapping( phenotype ).get_unmapped_value( ruzerev::VariantEntry( first[i] ) ) ) + ")" ;
			}
			catch( std::exception const& ) {
			}
			message = "the phenotype \"" + phenotype + "\" has the same value" + value + " for all " + std::to_string( samples )
				+ " samples analysed (those with every -mpheno phenotype and every covariate present)"
				", so there is nothing for a test to explain" + what_to_check ;
		}
		if( message.empty() ) {
			return ;
		}
		std::string const files = sample_file_names( run ) ;
		throw ruzerev::InputError( files, message ) ;
	}

	std::string MultiplePhenotypeTest::get_summary( std::string const& prefix ) const {
		return prefix + "MultiplePhenotypeTest" ;
	}

	// The design has to come first, since the certainty and information are computed from the
	// probs rows it fills for this variant.
	void MultiplePhenotypeTest::test_impl( PerSnpData& snp ) {
		RUZ_CHECK( mpheno_nums.size() > 1 ) ;
		for( int index: mpheno_nums ) {
			RUZ_CHECK( index >= 0 ) ;
			RUZ_CHECK( std::size_t( index ) < phenotype_types.size() ) ;
		}

		create_matrices_mpheno( snp ) ;
		variant_results.average_maximum_posterior_call = calc_certainty( number_of_samples, probs ) ;
		variant_results.info = calc_info( number_of_samples, probs ) ;
		if( params.hwe ) {
			hwe_test( variant_results ) ;
		}

		// One place per model must exist already, because the loop below writes by index and does
		// not grow the list.
		RUZ_CHECK( variant_results.bayesian_log10_bfs.size() == params.bayesian.size() ) ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		// A conditioning variant's dosage is among the covariates: its effect
		// is not identified (see RunData::conditions_on).
		bool const conditioning = !run.conditioning_variants.empty() && run.conditions_on( snp.snp ) ;
		for( std::size_t j = 0; j < params.bayesian.size(); ++j ) {
			int const model = params.bayesian[j] ;
			// A comment names the model it is about, as the column of its
			// Bayes factor does.
			std::string const prefix = "bayesian_" + get_risk_model_name( model ) ;
			if( conditioning ) {
				variant_results.bayesian_log10_bfs[j] = missing_value ;
				variant_results.comments.push_back( prefix + ":model_not_fit:tested_variant_is_a_conditioning_variant" ) ;
				continue ;
			}
			// Caught inside the loop, so that a failure of one model does not stop the next.
			// Errors of other kinds, such as a failed RUZ_CHECK, are not meant for these two
			// handlers.
			try {
				variant_results.bayesian_log10_bfs[j] = multivar_bayes_linear_regression( model ) ;
			}
			catch( NEWMAT::Runtime_error const& ) {
				// A matrix to be inverted was singular: the variant's data do
				// not determine the model.
				char const* const text = NEWMAT::BaseException::what() ;
				variant_results.bayesian_log10_bfs[j] = missing_value ;
				variant_results.comments.push_back( prefix + ":model_not_fit:matrix_error" ) ;
				out << "!! Could not calculate bayesian " << model << " Bayes factor at SNP " << snp.snp.get_primary_id()
					<< " because a matrix error occurred.\n"
					<< "--> This might indicate an especially rare SNP.\n" ;
				if( params.debugxq ) {
					// Streaming a null character pointer is undefined behaviour, hence the empty
					// text in its place.
					out << "The newmat exception raised was:\n" << ( text ? text : "" ) << ".\n" ;
				}
			}
			catch( ridar::ModelFitError const& error ) {
				variant_results.bayesian_log10_bfs[j] = missing_value ;
				variant_results.comments.push_back( prefix + failure_suffix( error.get_reason() ) ) ;
				if( params.debugxq ) {
					out << "!! (" << error.get_caller() << "): could not calculate bayesian " << model << " pvalue at SNP "
						<< snp.snp.get_primary_id() << " because the model could not be fit.  The reason was: "
						<< error.get_reason() << ".\n" ;
				}
			}
		}
	}

	// Packs the design samples of all cohorts into consecutive rows, with n counting the rows
	// filled so far across cohorts. A row is claimed only at the end of the loop body, after its
	// covariates, probabilities and responses are written, so skipped samples leave no gap.
	void MultiplePhenotypeTest::create_matrices_mpheno( PerSnpData const& snp ) {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		std::size_t const m = mpheno_nums.size() ;
		check_cohort_fields( snp ) ;
		RUZ_CHECK( m >= 1 && m <= std::size_t( Ymat.Ncols() ) ) ;

		bool const threshold = params.method == threshold_method ;
		double const call_threshold = params.call_thresh ;
		double const total_probability_limit = probability_row::least_mass( params.total_prob_limit ) ;
		std::vector< int > const& covariates = run.chosen_covariates ;
		bool const debug = params.debugxq ;
		if( debug ) {
			trace_design_covariates() ;
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << "\n" ;
			for( std::string const& type: column_types ) {
				out << type << " " ;
			}
			out << "\n" ;
		}

		// Rows of Ymat lie this far apart in storage, which may be more than the m phenotypes
		// filled in each.
		int const ymat_stride = Ymat.Ncols() ;
		int n = 0 ;
		// The intercept alone; stays 1 when there are no covariates or no sample enters the
		// design.
		int k = 1 ;
		for( std::size_t cohort = 0; cohort < cohorts; ++cohort ) {
			CohortInputs const inputs = cohort_inputs( snp, cohort, n ) ;
			PerSnpData::GenotypeMatrix const& genotypes = inputs.genotypes ;
			std::vector< std::vector< double > > const& phenotypes = inputs.phenotypes ;
			std::vector< std::vector< double > > const& cohort_covariates = inputs.covariates ;
			Eigen::Index const samples = inputs.samples ;

			double AA_count = 0, AB_count = 0, BB_count = 0, missing = 0 ;
			int design = 0 ;
			int complete = 0 ;
			for( Eigen::Index sample = 0; sample < samples; ++sample ) {
				std::vector< double > const& sample_phenotypes = phenotypes[ sample ] ;
				bool phenotype_missing = false ;
				for( int index: mpheno_nums ) {
					RUZ_CHECK( std::size_t( index ) < sample_phenotypes.size() ) ;
					phenotype_missing = phenotype_missing || parameters::is_missing( sample_phenotypes[ index ] ) ;
				}
				// Such a sample enters no tally at all, neither the complete samples nor the
				// missing mass.
				if( phenotype_missing ) {
					continue ;
				}

				double const p0 = genotypes( sample, 0 ) ;
				double const p1 = genotypes( sample, 1 ) ;
				double const p2 = genotypes( sample, 2 ) ;
				// The leading 0.0 turns a sum of negative zeros into +0.
				double const sum = 0.0 + p0 + p1 + p2 ;
				int call = 0 ;
				bool usable ;
				if( threshold ) {
					// Only a largest probability above the threshold makes a
					// call.
					double largest ;
					call = most_probable_genotype( p0, p1, p2, &largest ) ;
					// The probability mass counts as under every method.
					usable = largest > call_threshold && sum >= total_probability_limit ;
				} else {
					usable = sum >= total_probability_limit ;
				}
				// Probabilities that are not all finite numbers are no usable
				// genotype, whatever the method.
				usable = usable && std::isfinite( sum ) ;

				std::vector< double > const& sample_covariates = cohort_covariates[ sample ] ;
				if( any_covariate_missing( sample_covariates, covariates ) ) {
					continue ;
				}
				// Counted before the genotype is judged, so that genotype counts and missing mass
				// add up to the complete samples. Three samples with sums 1, 0.95 and an unusable
				// row give, without calls, counts of 1.95 and missing mass of 0 + 0.05 + 1 = 1.05,
				// together 3.
				++complete ;
				if( !usable ) {
					missing += 1.0 ;
					continue ;
				}

				int const row = n + 1 ;
				int column = 2 ;
				// Covariate numbers index a sample's values directly, but the types and mappings
				// from one less. The call returns how many columns it filled: a continuous
				// covariate takes column 2, a discrete one of three levels then takes 3 and 4, so
				// column ends at 5 and k is 4.
				for( int covariate: covariates ) {
					column += static_cast< int >( populate_xmat_covariate_columns(
						std::size_t( row ),
						column,
						sample_covariates[ covariate ],
						column_types[ covariate - 1 ],
						*value_mappings[ value_mapping_indices[ covariate - 1 ] ]
					) ) ;
				}
				k = column - 1 ;
				// Column 1 of Xmat holds the intercept for the whole run.
				probs( row, 1 ) = p0 ;
				probs( row, 2 ) = p1 ;
				probs( row, 3 ) = p2 ;
				if( threshold ) {
					AA_count += ( call == 0 ) ;
					AB_count += ( call == 1 ) ;
					BB_count += ( call == 2 ) ;
				} else {
					// The row as probability_row takes it.
					double const scale = probability_row::scale( sum ) ;
					AA_count += p0 * scale ;
					AB_count += p1 * scale ;
					BB_count += p2 * scale ;
					missing += probability_row::missing( sum ) ;
				}
				// n is still the count before this sample, which makes it the zero-based index of
				// the row that the one-based accessors call row.
				double* const responses = Ymat.Store() + std::size_t( n ) * ymat_stride ;
				for( std::size_t i = 0; i < m; ++i ) {
					responses[i] = sample_phenotypes[ mpheno_nums[i] ] ;
				}
				++design ;
				n = row ;
			}
			// Every design sample counts as a control.
			variant_results.case_genotype_counts[ cohort ].assign( { 0.0, 0.0, 0.0 } ) ;
			variant_results.control_genotype_counts[ cohort ].assign( { AA_count, AB_count, BB_count } ) ;
			variant_results.case_missing_mass[ cohort ] = 0.0 ;
			variant_results.control_missing_mass[ cohort ] = missing ;
			variant_results.cohort_design_counts[ cohort ] = design ;
			variant_results.cohort_case_counts[ cohort ] = 0 ;
			variant_results.cohort_control_counts[ cohort ] = 0 ;
			variant_results.cohort_total_counts[ cohort ] = complete ;
		}

		// The rows of Ymat and Xmat have just changed, so residuals of the previous variant must
		// not be reused.
		m_residuals_ready = false ;
		finish_design( n, k ) ;
	}

	// Ordinary least squares through the normal equations. It reads number_of_design_columns, not
	// the k of the sample loop, because collinear columns may have been dropped since. Needs at
	// least one design sample.
	void MultiplePhenotypeTest::compute_residuals() {
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		int const m = static_cast< int >( mpheno_nums.size() ) ;
		RUZ_CHECK( n >= 1 && k >= 1 ) ;
		int const x_stride = Xmat.Ncols() ;
		int const y_stride = Ymat.Ncols() ;
		int const r_stride = m_residuals.Ncols() ;

		// X'X and X'Y over the design rows; then the coefficients of the
		// phenotypes on the covariates, B = ( X'X )^-1 X'Y.
		NEWMAT::Matrix XtX( k, k ) ;
		NEWMAT::Matrix XtY( k, m ) ;
		regression::row_cross_products( Xmat.Store(), x_stride, n, k, Ymat.Store(), y_stride, m, XtX.Store(), XtY.Store() ) ;
		// A singular X'X throws here, before the ready flag is set, so the next model tries again
		// and fails in the same way instead of using half-made residuals.
		NEWMAT::Matrix const B = XtX.i() * XtY ;

		// R = Y - X B, row by row, and R'R.
		if( m_RtR.Nrows() != m ) {
			m_RtR.ReSize( m, m ) ;
		}
		regression::row_residuals( Xmat.Store(), x_stride, n, k, Ymat.Store(), y_stride, m, B.Store(), m_residuals.Store(), r_stride, m_RtR.Store() ) ;
		m_residuals_ready = true ;
	}

	// Works in place on Gmat, so it may run only once after each filling of the genetic columns.
	// It compares the determinant of G'G before and after the regression to see whether
	// independent genetic variation remains.
	void MultiplePhenotypeTest::adjust_genetic_columns( int g ) {
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		int const x_stride = Xmat.Ncols() ;
		int const g_stride = Gmat.Ncols() ;
		NEWMAT::Matrix XtX( k, k ) ;
		NEWMAT::Matrix XtG( k, g ) ;
		regression::row_cross_products( Xmat.Store(), x_stride, n, k, Gmat.Store(), g_stride, g, XtX.Store(), XtG.Store() ) ;
		NEWMAT::Matrix const D = XtX.i() * XtG ;
		// Holds a g x g matrix row by row, which fits because g is at most 2.
		double before[4] = { 0, 0, 0, 0 } ;
		double const* genetic = Gmat.Store() ;
		for( int i = 0; i < n; ++i, genetic += g_stride ) {
			for( int a = 0; a < g; ++a ) {
				for( int b = 0; b < g; ++b ) {
					before[ a * g + b ] += genetic[a] * genetic[b] ;
				}
			}
		}
		double after[4] ;
		// Source and target are both Gmat: each row is replaced by its residuals, and their cross
		// products are summed into after.
		regression::row_residuals( Xmat.Store(), x_stride, n, k, Gmat.Store(), g_stride, g, D.Store(), Gmat.Store(), g_stride, after ) ;
		// Genetic columns that the covariates make up leave nothing to test.
		if( !( missing_data::small_determinant( after, g ) > missing_data::collinearity_limit * missing_data::small_determinant( before, g ) ) ) {
			NEWMAT::Matrix singular( g, g ) ;
			std::copy( after, after + g * g, singular.Store() ) ;
			// This is one of the matrix library's runtime errors, so test_impl reports it as
			// matrix_error like a failed inversion.
			throw NEWMAT::SingularException( singular ) ;
		}
	}

	// Gathers the residual cross products and the priors for one model and hands them to
	// multivariate_bayes_factor_terms. The sample limit is tested before any matrix is touched, so
	// a variant with too few samples gets its own reason rather than a matrix error.
	double MultiplePhenotypeTest::multivar_bayes_linear_regression( int model ) {
		bool const debug = params.debugxq ;
		if( debug ) {
			output_tee() << " multivar_bayes_linear_regression " << std::endl ;
		}
		int const n = number_of_samples ;
		int const m = static_cast< int >( mpheno_nums.size() ) ;
		// The same limit as every other test's.
		if( n < params.lower_sample_limit ) {
			throw ridar::ModelFitError(
				"MultiplePhenotypeTest::multivar_bayes_linear_regression()",
				"Model at SNP has fewer than the limit of " + std::to_string( params.lower_sample_limit ) + " individuals"
			) ;
		}

		double mean1 = 0.0 ;
		double mean2 = 0.0 ;
		// Refills Gmat from probs for this model, which also undoes the in-place adjustment made
		// for the model before.
		set_genetic_effect_matrix( &probs, &Gmat, model, &mean1, &mean2, false ) ;
		int const g = ( model == eGeneral ) ? 2 : 1 ;
		number_of_genetic_columns = g ;
		int const k = number_of_design_columns ;

		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << "multivar_bayes_linear_regression" << "\n"
				<< " n = " << n << "\n"
				<< " number of covariates = " << k << "\n"
				<< " number of parameters in model = " << g << "\n"
				<< " number of responses = " << m << "\n"
				<< " setting priors" << "\n" ;
		}

		// The prior mean is the same in every response's column; the
		// heterozygote model takes the heterozygote effect's mean, with the
		// variance of -prior_qt_V_b.
		NEWMAT::Matrix M0( g, m ) ;
		NEWMAT::Matrix V0( g, g ) ;
		// The off-diagonal entries stay 0: in the general model the two genetic effects are
		// independent a priori, given the residual covariance.
		V0 = 0.0 ;
		V0( 1, 1 ) = params.prior_qt_V_b ;
		double const first_mean = ( model == eHeterozygote ) ? params.prior_qt_mean_q : params.prior_qt_mean_b ;
		for( int j = 1; j <= m; ++j ) {
			M0( 1, j ) = first_mean ;
			if( g == 2 ) {
				M0( 2, j ) = params.prior_qt_mean_q ;
			}
		}
		if( g == 2 ) {
			V0( 2, 2 ) = params.prior_qt_V_q ;
		}

		if( debug ) {
			out << " substracting off covariates" << "\n" ;
		}
		// The residuals depend on the variant's samples and covariates, not on the model, so one
		// computation serves them all.
		if( !m_residuals_ready ) {
			compute_residuals() ;
		}
		// k includes the intercept, so more than 1 means that covariate columns remain in the
		// design.
		if( k > 1 ) {
			adjust_genetic_columns( g ) ;
		}

		// G'G and G'R over the design rows.
		NEWMAT::Matrix GtG( g, g ) ;
		NEWMAT::Matrix GtR( g, m ) ;
		GtG = 0.0 ;
		GtR = 0.0 ;
		int const g_stride = Gmat.Ncols() ;
		int const r_stride = m_residuals.Ncols() ;
		double const* genetic = Gmat.Store() ;
		double const* r = m_residuals.Store() ;
		// Both pointers advance by whole storage rows, since the matrices may be wider than the g
		// and m columns used.
		for( int i = 0; i < n; ++i, genetic += g_stride, r += r_stride ) {
			for( int a = 0; a < g; ++a ) {
				for( int b = 0; b < g; ++b ) {
					// element() counts from 0, unlike the parenthesis operator used for the
					// priors, which counts from 1.
					GtG.element( a, b ) += genetic[a] * genetic[b] ;
				}
				for( int j = 0; j < m; ++j ) {
					GtR.element( a, j ) += genetic[a] * r[j] ;
				}
			}
		}

		if( debug ) {
			out << " calculating Vstar" << "\n" ;
		}
		MultivariateBayesFactorTerms const terms = multivariate_bayes_factor_terms(
			n, m_RtR, GtR, GtG, M0, V0, params.prior_mqt_Q, params.prior_mqt_c
		) ;
		double const result = terms.log10_bf() ;
		if( debug ) {
			out << " Vstar = " ;
			for( int a = 1; a <= g; ++a ) {
				for( int b = 1; b <= g; ++b ) {
					out << terms.Vstar( a, b ) << " " ;
				}
			}
			out << "\n"
				<< " Gmat1.t() * Gmat1 = " << GtG( 1, 1 ) << "\n"
				<< " calculating Mstar" << "\n"
				<< " Mstar = " ;
			// Only the first genetic column's posterior effects are traced, also for the general
			// model.
			for( int j = 1; j <= m; ++j ) {
				out << terms.Mstar( 1, j ) << " " ;
			}
			out << "\n"
				<< " calculating cstar" << "\n"
				<< " cstar = " << ( n + params.prior_mqt_c ) << "\n"
				<< " calculating Qstar" << "\n"
				<< " a = " << terms.a << "\n"
				<< " b = " << terms.b << "\n"
				<< " c = " << terms.c << "\n"
				<< " d = " << terms.d << "\n"
				<< " log10 BF = " << result << "\n" ;
		}
		return result ;
	}
}
