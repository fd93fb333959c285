// The score tests of the single-phenotype test on the missing-data
// likelihood: only the null model is fitted; at its estimates the score of the
// genetic parameters is weighed against their observed information (the
// complete-data information less the information lost to genotype
// uncertainty). When that information is too small, or too much of it is
// lost, the EM fit of the same model gives the result instead; so it does
// where that information is not positive at all, a point that is no maximum,
// from which the EM fit goes on to the maximum or says why it has none; and,
// for a case/control phenotype, where the score p-value is below 1e-4.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/fit_support.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/tail_probabilities.hpp"

namespace core {
	using namespace fit_support ;

	namespace {
		// The score test stands only when the determinant of the observed
		// genetic information is above this.
		double const information_determinant_limit = 0.01 ;

		// A score p-value below this is confirmed by the EM fit's
		// likelihood-ratio test, which gives the result. The one-step
		// statistic is far from chi-square where a genetic column's expected
		// minor count among the cases is one or two, or the prevalence is low
		// and the genotypes uncertain: its information is then only just
		// above the limit above, and on null data such variants gave
		// p-values as small as 1e-15 at many times the nominal rate. A
		// small p-value is where that matters, and the EM fit is costly
		// only on the few variants that have one.
		double const confirmation_limit = 1e-4 ;

		// Whether the observed information of the genetic parameters given
		// the others, at the null estimates, is positive definite. Where it is
		// not, the likelihood does not curve downward along them there: the
		// null estimates are no maximum of it in those directions (with the
		// tested variant's own dosage among the covariates, a saddle), and the
		// score weighed against that information means nothing; the EM fit
		// goes on from there instead. A determinant or share of information
		// alone can miss it: two negative directions give a positive
		// determinant.
		bool genetic_information_positive( MissingDataWork& work, int g ) {
			return missing_data::positive_definite( work.observed_block, g, work.work.data() ) ;
		}

		// The score statistic U_g S^-1 U_g' of the genetic entries of the
		// score against the observed genetic information S.
		double score_statistic( MissingDataWork const& work, int p, int g ) {
			double const* const U = work.U.data() + ( p - g ) ;
			double const* const S = work.observed_block ;
			if( g == 1 ) {
				return U[0] * U[0] / S[0] ;
			}
			double const determinant = S[0] * S[3] - S[1] * S[2] ;
			// S^-1 = ( S[3], -S[1]; -S[2], S[0] ) / determinant.
			return ( U[0] * ( S[3] * U[0] - S[1] * U[1] ) + U[1] * ( -S[2] * U[0] + S[0] * U[1] ) ) / determinant ;
		}

		// One Newton step from the null estimates theta on the whole
		// observed information work.O: the genetic entries of the new theta
		// and the square roots of the diagonal of the inverse information
		// (NaN where it is negative).
		void one_step_estimates( MissingDataWork& work, int p, int g, double* theta, std::vector< double >* betas, std::vector< double >* ses ) {
			double* const inverse = work.inverse.data() ;
			if( !missing_data::invert( work.O.data(), p, inverse, work.work.data() ) ) {
				throw_singular( work.O.data(), p ) ;
			}
			for( int a = 0; a < p; ++a ) {
				double sum = 0 ;
				for( int b = 0; b < p; ++b ) {
					sum += work.U[b] * inverse[ b * p + a ] ;
				}
				work.step[a] = sum ;
			}
			for( int a = 0; a < p; ++a ) {
				theta[a] += work.step[a] ;
			}
			int const c = p - g ;
			for( int j = 0; j < g; ++j ) {
				( *betas )[j] = theta[ c + j ] ;
				double const variance = inverse[ ( c + j ) * p + c + j ] ;
				( *ses )[j] = ( variance < 0 ) ? std::numeric_limits< double >::quiet_NaN() : std::sqrt( variance ) ;
			}
		}
	}

	double SinglePhenotypeTest::binary_2( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		NullFitTexts const texts = {
			"binary_2 : frequentist logistic regression using missing data likelihood. score test.",
			"binary_2()",
			"  fitting null model...\n",
			"done\n",
			"  null model design matrix is singular\n",
			"SinglePhenotypeTest::binary_2()",
			"Smallest singular value of null model design matrix is < 0.001",
			"  params : "
		} ;
		// The null estimates; the genetic parameters are 0, so the fitted
		// probability of a sample is the same for each of its genotypes.
		int g = 0 ;
		double* const theta = start_logistic_missing_data_fit( model, texts, &g ) ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		MissingDataWork& work = m_missing_data ;
		if( debug ) {
			// The null log-likelihood, for the trace only.
			out << "  null_lik = " << logistic_pass( theta, k, g, true ) << "\n" ;
		}
		// The genotypes weighted by their probabilities.
		reset_posterior_weights() ;
		logistic_pass( theta, k, g, false ) ;
		if( params.debugxq2 ) {
			out << "exp info full: " << "\n" ;
			print_matrix( out, work.I.data(), p, p ) ;
		}
		observed_information( p ) ;
		InformationCheck const information = check_information( p, g ) ;
		info_measure = information.info_measure ;
		if( debug ) {
			out << "  check = " << information.check << "\n" ;
			out << "  info = " << info_measure << "\n" ;
		}
		if( !genetic_information_positive( work, g ) || !( information.check > information_determinant_limit && info_measure > params.info_limit ) ) {
			if( debug ) {
				out << "  WARNING : score test looks like it might not converge so using EM algorithm at this SNP" << "\n" ;
			}
			variant_results.comments.push_back( "frequentist_" + get_risk_model_name( model ) + ":fell_back_to_em_algorithm" ) ;
			return binary_3( model, eEM ) ;
		}
		double const statistic = score_statistic( work, p, g ) ;
		double const pvalue = checked_chdtrc( g, statistic ) ;
		if( pvalue < confirmation_limit ) {
			if( debug ) {
				out << "  score statistic = " << statistic << ", p-value = " << pvalue << ": confirmed by the EM algorithm at this SNP" << "\n" ;
			}
			variant_results.comments.push_back( "frequentist_" + get_risk_model_name( model ) + ":fell_back_to_em_algorithm" ) ;
			return binary_3( model, eEM ) ;
		}
		one_step_estimates( work, p, g, theta, &betas, &ses ) ;
		if( debug ) {
			out << "  score statistic = " << statistic << "\n" ;
			out << "  log-odds estimates : " ;
			for( int j = 0; j < g; ++j ) {
				out << betas[j] << " " ;
			}
			out << "\n" << "  standard errors : " ;
			for( int j = 0; j < g; ++j ) {
				out << ses[j] << " " ;
			}
			out << "\n" << "  p-value = " << pvalue << "\n" ;
			out << "  info_measure = " << info_measure << "\n" ;
		}
		return pvalue ;
	}

	double SinglePhenotypeTest::normal_2( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		int g = 0 ;
		int kx = 0 ;
		// The null fit: least squares on the design columns. Without
		// covariates the score model has the genetic columns alone, on the
		// phenotype's residuals; with them, the information of the genetic
		// columns is taken given the design columns, as for a case/control
		// phenotype.
		double const sigma2 = start_normal_fit(
			model, " normal_2 : qt missing data likelihood score test", true, "SinglePhenotypeTest::normal_2()", " fitting null model...\n", &g, &kx
		) ;
		int const p = kx + g ;
		MissingDataWork& work = m_missing_data ;
		double* const theta = work.theta.data() ;
		if( debug ) {
			out << "sig2 = " << sigma2 << "\n" ;
			out << "done" << "\n" ;
			out << "null_lik = " << normal_pass( theta, sigma2, kx, g, true ) << "\n" ;
			out << "fitting null done" << "\n" ;
		}
		reset_posterior_weights() ;
		normal_pass( theta, sigma2, kx, g, false ) ;
		if( kx > 0 ) {
			normal_information( theta, sigma2, kx, g, false ) ;
		}
		if( params.debugxq2 ) {
			out << "exp info full: " << "\n" ;
			print_matrix( out, work.I.data(), p, p ) ;
		}
		observed_information( p ) ;
		InformationCheck const information = check_information( p, g ) ;
		info_measure = information.info_measure ;
		if( params.debugxq2 ) {
			out << "exp info full: " << "\n" ;
			print_matrix( out, work.O.data(), p, p ) ;
		}
		if( debug ) {
			out << "score : " << "\n" ;
			for( int j = 0; j < g; ++j ) {
				out << work.U[ kx + j ] << "\n" ;
			}
			out << "check = " << information.check << "\n" ;
			out << "info = " << info_measure << "\n" ;
		}
		if( !genetic_information_positive( work, g ) || !( information.check > information_determinant_limit && info_measure > params.info_limit ) ) {
			if( debug ) {
				out << "failed thresholds on information so running EM algorithm using normal_3() function" << "\n" ;
			}
			variant_results.comments.push_back( "frequentist_" + get_risk_model_name( model ) + ":fell_back_to_em_algorithm" ) ;
			return normal_3( model ) ;
		}
		double const statistic = score_statistic( work, p, g ) ;
		double const pvalue = checked_chdtrc( g, statistic ) ;
		one_step_estimates( work, p, g, theta, &betas, &ses ) ;
		if( debug ) {
			out << "Statistic = " << statistic << "\n" ;
			fit_support::print_row( out, theta + kx, g ) ;
			out << "\n" << "standard errors : " ;
			for( int j = 0; j < g; ++j ) {
				out << ses[j] << " " ;
			}
			out << "\n" << "p-value = " << pvalue << "\n" ;
			out << "info_measure = " << info_measure << "\n" ;
		}
		return pvalue ;
	}
}
