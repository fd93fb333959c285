// The frequentist tests of the single-phenotype test on the missing-data
// likelihood, in which a sample's likelihood is the sum over its three
// possible genotypes weighted by its genotype probabilities: the logistic fit
// of a case/control phenotype by maximum likelihood or EM, and the EM fit of
// the normal linear model of a continuous phenotype, each ending in a
// likelihood-ratio test against the model without genetic effect.
//
// The normal model fits the covariates jointly with the genetic columns: a
// phenotype's residuals on the covariates regressed on unadjusted genetic
// columns would shrink the genetic effect by as much as the genotype and the
// covariates are correlated. Without covariates the intercept is held at the
// phenotype's mean and the model fitted to the residuals, the genetic columns
// being centred already.
//
// A design row of sample i and genotype j is the sample's covariate entries
// followed by the genetic entries h_j of genotype j, which are the same for
// every sample. The sums over the three genotypes of a sample are therefore
// made once per sample as scalars and g-vectors, and only then spread over
// the covariate entries: O(k^2) per sample rather than three outer products
// of whole rows.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/fit_support.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/regression_kernels.hpp"
#include "classic/tail_probabilities.hpp"

namespace core {
	using namespace fit_support ;

	namespace {
		// The value of pi in the normal density of these fits.
		double const pi = 3.141592654 ;

		char const* const no_maximum_trace = " no maximum found from a point whose information is not positive\n" ;

		void print_values( ruvuzezezo::OstreamTee& out, double const* a, int p ) {
			fit_support::print_row( out, a, p ) ;
			out << "\n" ;
		}

		// The logistic probability of eta and its complement, each without
		// cancellation or overflow.
		void logistic( double eta, double* mu, double* complement ) {
			if( eta >= 0 ) {
				double const e = std::exp( -eta ) ;
				*mu = 1.0 / ( 1.0 + e ) ;
				*complement = e / ( 1.0 + e ) ;
			} else {
				double const e = std::exp( eta ) ;
				*mu = e / ( 1.0 + e ) ;
				*complement = 1.0 / ( 1.0 + e ) ;
			}
		}
	}

	void SinglePhenotypeTest::set_genotype_rows( int model, int g, double mean1, double mean2 ) {
		if( m_genotype_row.Nrows() != 1 || m_genotype_row.Ncols() != 2 ) {
			m_genotype_row.ReSize( 1, 2 ) ;
		}
		for( int j = 0; j < 3; ++j ) {
			m_genotype_row = 0.0 ;
			setgen3( &m_genotype_row, double( j ), model, mean1, mean2 ) ;
			// The genetic entries are the last g of the row.
			for( int b = 0; b < g; ++b ) {
				m_missing_data.genotype_rows[ 2 * j + b ] = m_genotype_row( 1, 2 - g + 1 + b ) ;
			}
		}
	}

	int SinglePhenotypeTest::start_missing_data_fit( int model, char const* title, char const* limit_caller ) {
		// The passes read the design by row.
		fill_design_rows() ;
		info_measure = missing_value ;
		double mean1 = 0, mean2 = 0 ;
		int const g = open_fit( model, title, "unknown", limit_caller, &mean1, &mean2 ) ;
		// The normal fits' variance is a parameter beside the others.
		m_missing_data.reserve( probs.Nrows(), max_parameters + 1 ) ;
		set_genotype_rows( model, g, mean1, mean2 ) ;
		// The likelihood-ratio fits refuse what the covariates leave of the
		// genetic columns below the limit as -method expected does: a
		// hard-called variant gets the same verdict under every method,
		// whichever of two equal columns a factorisation of the information
		// would keep. (Without covariates the check of the genetic and
		// intercept columns is that already.)
		int const k = number_of_design_columns ;
		if( k > 1 && params.method != score_method ) {
			check_mixture_design( k, g, mean1, limit_caller ) ;
		}
		return g ;
	}

	bool SinglePhenotypeTest::genotype_spread( int g, double* spread ) const {
		int const n = number_of_samples ;
		int const stride = probs.Ncols() ;
		double const* const h = m_missing_data.genotype_rows ;
		std::fill( spread, spread + g * g, 0.0 ) ;
		for( int i = 0; i < n; ++i ) {
			double const* const pr = probs.Store() + std::size_t( i ) * stride ;
			// The probabilities as the likelihood reads them, divided by
			// their sum.
			double const total = pr[0] + pr[1] + pr[2] ;
			if( !( total > 0 ) ) {
				continue ;
			}
			double const q[3] = { pr[0] / total, pr[1] / total, pr[2] / total } ;
			double mean[2] = { 0, 0 } ;
			for( int j = 0; j < 3; ++j ) {
				for( int a = 0; a < g; ++a ) {
					mean[a] += q[j] * h[ 2 * j + a ] ;
				}
			}
			for( int j = 0; j < 3; ++j ) {
				if( q[j] > 0 ) {
					for( int a = 0; a < g; ++a ) {
						for( int b = 0; b < g; ++b ) {
							spread[ a * g + b ] += q[j] * ( h[ 2 * j + a ] - mean[a] ) * ( h[ 2 * j + b ] - mean[b] ) ;
						}
					}
				}
			}
		}
		bool any = false ;
		for( int a = 0; a < g; ++a ) {
			any = any || spread[ a * g + a ] > 0 ;
		}
		return any ;
	}

	void SinglePhenotypeTest::reset_posterior_weights() {
		RUZ_CHECK( posterior_probs.Nrows() == probs.Nrows() && posterior_probs.Ncols() == probs.Ncols() ) ;
		int const n = number_of_samples ;
		int const stride = probs.Ncols() ;
		std::copy( probs.Store(), probs.Store() + std::size_t( n ) * stride, posterior_probs.Store() ) ;
		// At the null every genotype of a sample is as likely to give its
		// phenotype, so that its genotypes' posterior weights are its
		// probabilities divided by their sum: the weights of the score, and
		// of the fits' first step, whatever their scale (-renorm or not).
		double* const w = posterior_probs.Store() ;
		for( int i = 0; i < n; ++i ) {
			double* const row = w + std::size_t( i ) * stride ;
			double const total = row[0] + row[1] + row[2] ;
			if( total > 0 && total != 1.0 ) {
				for( int j = 0; j < 3; ++j ) {
					row[j] /= total ;
				}
			}
		}
	}

	double* SinglePhenotypeTest::start_logistic_missing_data_fit( int model, NullFitTexts const& texts, int* g ) {
		*g = start_missing_data_fit( model, texts.title, texts.limit_caller ) ;
		int const k = number_of_design_columns ;
		int const p = k + *g ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << texts.fitting << std::flush ;
		}
		double const null_deviance = logistic_regression_freq( 1, number_of_samples, k, model ) ;
		if( debug ) {
			out << texts.done ;
		}
		if( null_deviance == 0.0 ) {
			if( debug ) {
				out << texts.zero_deviance_trace ;
			}
			throw ridar::ModelFitError( texts.caller, texts.zero_deviance_reason ) ;
		}
		double* const theta = m_missing_data.theta.data() ;
		fit_support::start_from_row( beta_row, k, p, theta ) ;
		if( debug ) {
			out << texts.parameters_label ;
			print_values( out, theta, p ) ;
		}
		return theta ;
	}

	template< typename Pass >
	double SinglePhenotypeTest::null_pass( Pass const& pass, char const* label, char const* fitting_alternative ) {
		double const result = pass( true ) ;
		if( params.debugxq ) {
			output_tee() << label << result << "\n" << fitting_alternative << "\n" ;
		}
		reset_posterior_weights() ;
		pass( false ) ;
		return result ;
	}

	double SinglePhenotypeTest::start_normal_fit( int model, char const* title, bool trace_columns, char const* caller, char const* fitting, int* g, int* kx ) {
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << title << "\n" ;
			out << " model_size = " << n << "\n" ;
			out << " xmat_size = " << k << "\n" ;
			if( trace_columns ) {
				out << " nn1=" << 1 << " nn2=" << genetic_columns_of( model ) << "\n" ;
			}
		}
		*g = start_missing_data_fit( model, nullptr, caller ) ;
		if( debug ) {
			out << fitting ;
		}
		double const sigma2 = covariate_residuals( k ) / double( n ) ;
		MissingDataWork& work = m_missing_data ;
		double* const theta = work.theta.data() ;
		// With covariates the fits start from the null estimates of the
		// design columns and read the phenotype itself.
		*kx = ( k > 1 ) ? k : 0 ;
		if( *kx > 0 ) {
			int const y_stride = Ymat.Ncols() ;
			double const* const Y = Ymat.Store() ;
			for( int i = 0; i < n; ++i ) {
				work.residuals[i] = Y[ std::size_t( i ) * y_stride ] ;
			}
		}
		std::fill( theta + *kx, theta + *kx + *g, 0.0 ) ;
		return sigma2 ;
	}

	void SinglePhenotypeTest::check_genetic_columns( double const* information, int p, int g ) {
		if( missing_data::genetic_columns_collinear( information, p, g, m_missing_data.work.data() ) ) {
			throw_singular( information, p ) ;
		}
	}

	void SinglePhenotypeTest::observed_information( int p ) {
		MissingDataWork& work = m_missing_data ;
		for( int a = 0; a < p * p; ++a ) {
			work.O[a] = work.I[a] - work.V[a] ;
		}
	}

	bool SinglePhenotypeTest::observed_information_positive( int p ) {
		MissingDataWork& work = m_missing_data ;
		return missing_data::positive_definite( work.O.data(), p, work.work.data() ) ;
	}

	template< typename Pass, typename Step, typename Positive >
	SinglePhenotypeTest::Climb SinglePhenotypeTest::climb_from_saddle(
		double* state, int size, double const* direction, double start_value,
		Pass const& pass, Step const& step, Positive const& positive, double* log_likelihood
	) {
		RUZ_CHECK( size >= 1 && size <= max_parameters + 1 ) ;
		double const tolerance = params.tolerance ;
		double start[ max_parameters + 1 ] ;
		double best[ max_parameters + 1 ] ;
		double way[ max_parameters + 1 ] ;
		std::copy( state, state + size, start ) ;
		bool found = false ;
		bool unconverged = false ;
		bool short_of_a_maximum = false ;
		double best_value = 0 ;
		for( double const side: { 1.0, -1.0 } ) {
			for( int a = 0; a < size; ++a ) {
				way[a] = side * direction[a] ;
			}
			double const first = ray_search( start, way, size, start_value, true, state, pass ) ;
			if( !( first > start_value ) ) {
				continue ;
			}
			Settled const climb = iterate( first, -1e200, tolerance, params.max_iterations, [&]( int, double current ) {
				return step( state, current ) ;
			} ) ;
			// A side that ends anywhere but at a maximum may rise above the
			// other's: neither can be reported.
			if( !converged( climb, tolerance ) ) {
				unconverged = true ;
			} else if( !positive( state ) ) {
				short_of_a_maximum = true ;
			} else if( !found || climb.value > best_value ) {
				found = true ;
				best_value = climb.value ;
				std::copy( state, state + size, best ) ;
			}
		}
		Climb const result = unconverged ? Climb::unconverged : ( ( found && !short_of_a_maximum ) ? Climb::maximum : Climb::none ) ;
		double const* const kept = ( result == Climb::maximum ) ? best : start ;
		std::copy( kept, kept + size, state ) ;
		double const value = pass( state ) ;
		positive( state ) ;
		if( result == Climb::maximum ) {
			*log_likelihood = value ;
		}
		return result ;
	}

	void SinglePhenotypeTest::mark_information_not_positive( int model, char const* trace ) {
		mark_without_estimate( model, "information_not_positive", trace ) ;
	}

	SinglePhenotypeTest::InformationCheck SinglePhenotypeTest::check_information( int p, int g ) {
		MissingDataWork& work = m_missing_data ;
		double* const O = work.O.data() ;
		// Genetic columns that the others make up leave the estimates
		// arbitrary, whatever the iterations reached.
		check_genetic_columns( work.I.data(), p, g ) ;
		if( !missing_data::genetic_block( work.I.data(), p, g, work.complete_block, work.work.data() ) ) {
			throw_singular( work.I.data(), p ) ;
		}
		if( !missing_data::genetic_block( O, p, g, work.observed_block, work.work.data() ) ) {
			throw_singular( O, p ) ;
		}
		InformationCheck result ;
		result.check = missing_data::small_determinant( work.observed_block, g ) ;
		result.info_measure = result.check / missing_data::small_determinant( work.complete_block, g ) ;
		return result ;
	}

	void SinglePhenotypeTest::observed_estimates( double const* theta, int p, int g, double pvalue, char const* estimates_label, char const* indent ) {
		MissingDataWork& work = m_missing_data ;
		double* const inverse = work.inverse.data() ;
		if( !missing_data::invert( work.O.data(), p, inverse, work.work.data() ) ) {
			throw_singular( work.O.data(), p ) ;
		}
		int const first = p - g ;
		for( int j = 0; j < g; ++j ) {
			betas[j] = theta[ first + j ] ;
			ses[j] = std::sqrt( inverse[ ( first + j ) * p + first + j ] ) ;
		}
		if( params.debugxq ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << estimates_label ;
			print_values( out, betas.data(), g ) ;
			out << "standard errors : " ;
			print_values( out, ses.data(), g ) ;
			out << indent << "p-value = " << pvalue << "\n" ;
			out << indent << "info_measure = " << info_measure << "\n" ;
		}
	}

	double SinglePhenotypeTest::logistic_pass( double const* theta, int k, int g, bool e_step ) {
		MissingDataWork& work = m_missing_data ;
		int const n = number_of_samples ;
		int const p = k + g ;
		double* const U = work.U.data() ;
		double* const I = work.I.data() ;
		double* const V = work.V.data() ;
		std::fill( U, U + p, 0.0 ) ;
		std::fill( I, I + p * p, 0.0 ) ;
		std::fill( V, V + p * p, 0.0 ) ;
		double const* const h = work.genotype_rows ;
		int const x_stride = Xmat.Ncols() ;
		int const y_stride = Ymat.Ncols() ;
		double const* const X = Xmat.Store() ;
		double const* const Y = Ymat.Store() ;
		double const* const prior = probs.Store() ;
		double* const W = posterior_probs.Store() ;
		int const w_stride = posterior_probs.Ncols() ;
		int const p_stride = probs.Ncols() ;
		// The genetic part of the linear predictor of each genotype.
		double genetic_eta[3] ;
		for( int j = 0; j < 3; ++j ) {
			genetic_eta[j] = 0 ;
			for( int b = 0; b < g; ++b ) {
				genetic_eta[j] += h[ 2 * j + b ] * theta[ k + b ] ;
			}
		}
		double log_likelihood = 0 ;
		for( int i = 0; i < n; ++i ) {
			double const* const x = X + std::size_t( i ) * x_stride ;
			double const y = Y[ std::size_t( i ) * y_stride ] ;
			double* const w = W + std::size_t( i ) * w_stride ;
			double eta = 0 ;
			for( int a = 0; a < k; ++a ) {
				eta += x[a] * theta[a] ;
			}
			double mu[3], complement[3] ;
			for( int j = 0; j < 3; ++j ) {
				logistic( eta + genetic_eta[j], mu + j, complement + j ) ;
			}
			if( e_step ) {
				double const* const pr = prior + std::size_t( i ) * p_stride ;
				double q[3] ;
				double L = 0 ;
				for( int j = 0; j < 3; ++j ) {
					q[j] = pr[j] * ( ( y == 1.0 ) ? mu[j] : complement[j] ) ;
					L += q[j] ;
				}
				log_likelihood += std::log( L ) ;
				for( int j = 0; j < 3; ++j ) {
					w[j] = q[j] / L ;
				}
			}
			// Per genotype: a = ( y - mu ) w (the score's weight), a r (the
			// weight of its square) and mu ( 1 - mu ) w (the information's).
			double A = 0, B = 0, C = 0 ;
			double Ah[2] = { 0, 0 }, Bh[2] = { 0, 0 }, Ch[2] = { 0, 0 } ;
			double Bhh[4] = { 0, 0, 0, 0 }, Chh[4] = { 0, 0, 0, 0 } ;
			for( int j = 0; j < 3; ++j ) {
				double const r = y - mu[j] ;
				double const a = r * w[j] ;
				double const ar = a * r ;
				double const c = mu[j] * w[j] * complement[j] ;
				A += a ;
				B += ar ;
				C += c ;
				double const* const hj = h + 2 * j ;
				for( int b = 0; b < g; ++b ) {
					Ah[b] += a * hj[b] ;
					Bh[b] += ar * hj[b] ;
					Ch[b] += c * hj[b] ;
					for( int d = b; d < g; ++d ) {
						Bhh[ b * 2 + d ] += ar * hj[b] * hj[d] ;
						Chh[ b * 2 + d ] += c * hj[b] * hj[d] ;
					}
				}
			}
			// V gets the sample's sum of squared scores less the square of
			// its expected score.
			double const vcc = B - A * A ;
			for( int a = 0; a < k; ++a ) {
				double const xa = x[a] ;
				U[a] += A * xa ;
				double const vxa = vcc * xa ;
				double const cxa = C * xa ;
				double* const Ia = I + a * p ;
				double* const Va = V + a * p ;
				for( int b = a; b < k; ++b ) {
					Va[b] += vxa * x[b] ;
					Ia[b] += cxa * x[b] ;
				}
				for( int b = 0; b < g; ++b ) {
					Va[ k + b ] += xa * ( Bh[b] - A * Ah[b] ) ;
					Ia[ k + b ] += xa * Ch[b] ;
				}
			}
			for( int b = 0; b < g; ++b ) {
				U[ k + b ] += Ah[b] ;
				for( int d = b; d < g; ++d ) {
					V[ ( k + b ) * p + k + d ] += Bhh[ b * 2 + d ] - Ah[b] * Ah[d] ;
					I[ ( k + b ) * p + k + d ] += Chh[ b * 2 + d ] ;
				}
			}
		}
		regression::mirror( I, p ) ;
		regression::mirror( V, p ) ;
		return log_likelihood ;
	}

	double SinglePhenotypeTest::normal_pass( double const* theta, double sigma2, int kx, int g, bool e_step ) {
		MissingDataWork& work = m_missing_data ;
		int const n = number_of_samples ;
		double* const U = work.U.data() ;
		double* const I = work.I.data() ;
		double* const V = work.V.data() ;
		std::fill( U, U + g, 0.0 ) ;
		std::fill( I, I + g * g, 0.0 ) ;
		std::fill( V, V + g * g, 0.0 ) ;
		std::fill( work.m_step_A, work.m_step_A + 4, 0.0 ) ;
		std::fill( work.m_step_b, work.m_step_b + 2, 0.0 ) ;
		std::fill( work.m_step_xh.begin(), work.m_step_xh.begin() + kx * g, 0.0 ) ;
		work.m_step_squares = 0 ;
		work.m_step_weight = 0 ;
		double const* const h = work.genotype_rows ;
		double const* const residuals = work.residuals.data() ;
		double const* const prior = probs.Store() ;
		double* const W = posterior_probs.Store() ;
		int const w_stride = posterior_probs.Ncols() ;
		int const p_stride = probs.Ncols() ;
		int const x_stride = Xmat.Ncols() ;
		double const* const X = Xmat.Store() ;
		double* const xh = work.m_step_xh.data() ;
		double mean[3] ;
		for( int j = 0; j < 3; ++j ) {
			mean[j] = 0 ;
			for( int b = 0; b < g; ++b ) {
				mean[j] += h[ 2 * j + b ] * theta[ kx + b ] ;
			}
		}
		double const log_scale = -0.5 * std::log( 2.0 * sigma2 * pi ) ;
		double log_likelihood = 0 ;
		for( int i = 0; i < n; ++i ) {
			double const* const x = X + std::size_t( i ) * x_stride ;
			double offset = 0 ;
			for( int a = 0; a < kx; ++a ) {
				offset += x[a] * theta[a] ;
			}
			double const y = residuals[i] ;
			double const r = y - offset ;
			double* const w = W + std::size_t( i ) * w_stride ;
			if( e_step ) {
				double const* const pr = prior + std::size_t( i ) * p_stride ;
				double q[3] ;
				double L = 0 ;
				for( int j = 0; j < 3; ++j ) {
					double const d = r - mean[j] ;
					q[j] = pr[j] * std::exp( log_scale - d * d / ( 2.0 * sigma2 ) ) ;
					L += q[j] ;
				}
				log_likelihood += std::log( L ) ;
				for( int j = 0; j < 3; ++j ) {
					w[j] = q[j] / L ;
				}
			}
			double u[2] = { 0, 0 } ;
			double mean_h[2] = { 0, 0 } ;
			for( int j = 0; j < 3; ++j ) {
				double const* const hj = h + 2 * j ;
				double const d = r - mean[j] ;
				double const wj = w[j] ;
				work.m_step_squares += wj * d * d ;
				work.m_step_weight += wj ;
				for( int b = 0; b < g; ++b ) {
					double const s_b = d * hj[b] / sigma2 ;
					u[b] += wj * s_b ;
					mean_h[b] += wj * hj[b] ;
					work.m_step_b[b] += wj * y * hj[b] ;
					for( int c = 0; c < g; ++c ) {
						double const s_c = d * hj[c] / sigma2 ;
						V[ b * g + c ] += wj * s_b * s_c ;
						I[ b * g + c ] += wj * hj[b] * hj[c] / sigma2 ;
						work.m_step_A[ b * g + c ] += wj * hj[b] * hj[c] ;
					}
				}
			}
			for( int b = 0; b < g; ++b ) {
				U[b] += u[b] ;
				for( int c = 0; c < g; ++c ) {
					V[ b * g + c ] -= u[b] * u[c] ;
				}
			}
			for( int a = 0; a < kx; ++a ) {
				for( int b = 0; b < g; ++b ) {
					xh[ a * g + b ] += x[a] * mean_h[b] ;
				}
			}
		}
		return log_likelihood ;
	}

	void SinglePhenotypeTest::normal_information( double const* theta, double sigma2, int kx, int g, bool with_variance ) {
		MissingDataWork& work = m_missing_data ;
		int const n = number_of_samples ;
		int const q = kx + g + ( with_variance ? 1 : 0 ) ;
		double* const U = work.U.data() ;
		double* const I = work.I.data() ;
		double* const V = work.V.data() ;
		std::fill( U, U + q, 0.0 ) ;
		std::fill( I, I + q * q, 0.0 ) ;
		std::fill( V, V + q * q, 0.0 ) ;
		double const* const h = work.genotype_rows ;
		double const* const response = work.residuals.data() ;
		double const* const W = posterior_probs.Store() ;
		int const w_stride = posterior_probs.Ncols() ;
		int const x_stride = Xmat.Ncols() ;
		double const* const X = Xmat.Store() ;
		// A sample's score and information per genotype are those of a few
		// quantities, spread over the parameters: place 0 stands for every
		// design column (times its entry x_a), places 1 .. g for the genetic
		// parameters and place g + 1 for the variance.
		int const m = g + 2 ;
		int place[ max_parameters + 1 ] ;
		for( int u = 0; u < q; ++u ) {
			place[u] = ( u < kx ) ? 0 : ( u < kx + g ? 1 + u - kx : g + 1 ) ;
		}
		double mean[3] ;
		for( int j = 0; j < 3; ++j ) {
			mean[j] = 0 ;
			for( int b = 0; b < g; ++b ) {
				mean[j] += h[ 2 * j + b ] * theta[ kx + b ] ;
			}
		}
		double const s2 = sigma2 * sigma2 ;
		double factor[ max_parameters + 1 ] ;
		std::fill( factor, factor + q, 1.0 ) ;
		for( int i = 0; i < n; ++i ) {
			double const* const x = X + std::size_t( i ) * x_stride ;
			double offset = 0 ;
			for( int a = 0; a < kx; ++a ) {
				offset += x[a] * theta[a] ;
				factor[a] = x[a] ;
			}
			double const r = response[i] - offset ;
			double const* const w = W + std::size_t( i ) * w_stride ;
			// The weighted means of the complete-data score, of its square
			// and of the complete-data information (minus the Hessian).
			double score[4] = { 0, 0, 0, 0 } ;
			double squares[16] = {} ;
			double information[16] = {} ;
			for( int j = 0; j < 3; ++j ) {
				double const* const hj = h + 2 * j ;
				double const d = r - mean[j] ;
				double const wj = w[j] ;
				double s[4] ;
				double e[4] ;
				s[0] = d / sigma2 ;
				e[0] = 1.0 ;
				for( int b = 0; b < g; ++b ) {
					s[ 1 + b ] = hj[b] * d / sigma2 ;
					e[ 1 + b ] = hj[b] ;
				}
				s[ g + 1 ] = ( d * d - sigma2 ) / ( 2.0 * s2 ) ;
				for( int a = 0; a < m; ++a ) {
					score[a] += wj * s[a] ;
					for( int b = a; b < m; ++b ) {
						squares[ a * m + b ] += wj * s[a] * s[b] ;
					}
					// The mean parameters' block is e e' / sigma2, their
					// rows against the variance e d / sigma2^2.
					for( int b = a; b < g + 1; ++b ) {
						information[ a * m + b ] += wj * e[a] * e[b] / sigma2 ;
					}
					if( a < g + 1 ) {
						information[ a * m + g + 1 ] += wj * e[a] * d / s2 ;
					}
				}
				information[ ( g + 1 ) * m + g + 1 ] += wj * ( d * d / ( s2 * sigma2 ) - 0.5 / s2 ) ;
			}
			for( int u = 0; u < q; ++u ) {
				int const a = place[u] ;
				double const fu = factor[u] ;
				U[u] += fu * score[a] ;
				for( int v = u; v < q; ++v ) {
					int const b = place[v] ;
					int const lower = std::min( a, b ), upper = std::max( a, b ) ;
					double const f = fu * factor[v] ;
					I[ u * q + v ] += f * information[ lower * m + upper ] ;
					V[ u * q + v ] += f * ( squares[ lower * m + upper ] - score[ lower ] * score[ upper ] ) ;
				}
			}
		}
		regression::mirror( I, q ) ;
		regression::mirror( V, q ) ;
	}

	void SinglePhenotypeTest::normal_em_step( double* theta, double* sigma2, int kx, int g ) {
		MissingDataWork& work = m_missing_data ;
		// The new variance from the weights and parameters of the last pass.
		*sigma2 = work.m_step_squares / work.m_step_weight ;
		if( kx == 0 ) {
			double A_inverse[4] ;
			double scratch[4] ;
			if( !missing_data::invert( work.m_step_A, g, A_inverse, scratch ) ) {
				throw_singular( work.m_step_A, g ) ;
			}
			double next_theta[2] = { 0, 0 } ;
			for( int b = 0; b < g; ++b ) {
				for( int c = 0; c < g; ++c ) {
					next_theta[b] += A_inverse[ b * g + c ] * work.m_step_b[c] ;
				}
			}
			std::copy( next_theta, next_theta + g, theta ) ;
			return ;
		}
		// The weighted least squares of the phenotype on the design columns
		// and every genotype's genetic entries.
		int const p = kx + g ;
		double* const M = normal_m_step_matrix( kx, g ) ;
		double* const rhs = work.step.data() ;
		std::copy( work.xty.begin(), work.xty.begin() + kx, rhs ) ;
		std::copy( work.m_step_b, work.m_step_b + g, rhs + kx ) ;
		double* const inverse = work.inverse.data() ;
		if( !missing_data::invert( M, p, inverse, work.work.data() ) ) {
			throw_singular( M, p ) ;
		}
		missing_data::multiply( inverse, p, rhs, theta ) ;
	}

	double* SinglePhenotypeTest::normal_m_step_matrix( int kx, int g ) {
		MissingDataWork& work = m_missing_data ;
		int const p = kx + g ;
		double* const M = work.O.data() ;
		for( int a = 0; a < kx; ++a ) {
			std::copy( work.xtx.begin() + a * kx, work.xtx.begin() + ( a + 1 ) * kx, M + a * p ) ;
			for( int b = 0; b < g; ++b ) {
				M[ a * p + kx + b ] = M[ ( kx + b ) * p + a ] = work.m_step_xh[ a * g + b ] ;
			}
		}
		for( int b = 0; b < g; ++b ) {
			for( int c = 0; c < g; ++c ) {
				M[ ( kx + b ) * p + kx + c ] = work.m_step_A[ b * g + c ] ;
			}
		}
		return M ;
	}

	double SinglePhenotypeTest::covariate_residuals( int k ) {
		MissingDataWork& work = m_missing_data ;
		int const n = number_of_samples ;
		int const x_stride = Xmat.Ncols() ;
		int const y_stride = Ymat.Ncols() ;
		double const* const X = Xmat.Store() ;
		double const* const Y = Ymat.Store() ;
		double* const xtx = work.xtx.data() ;
		double* const inverse = work.inverse.data() ;
		double* const xty = work.xty.data() ;
		double* const gamma = work.theta.data() ;
		regression::row_cross_products( X, x_stride, n, k, Y, y_stride, 1, xtx, xty ) ;
		if( !missing_data::invert( xtx, k, inverse, work.work.data() ) ) {
			throw_singular( xtx, k ) ;
		}
		missing_data::multiply( inverse, k, xty, gamma ) ;
		if( params.debugxq ) {
			output_tee() << "beta : " << "\n" ;
			for( int a = 0; a < k; ++a ) {
				output_tee() << gamma[a] << "\n" ;
			}
		}
		double squares = 0 ;
		regression::row_residuals( X, x_stride, n, k, Y, y_stride, 1, gamma, work.residuals.data(), 1, &squares ) ;
		return squares ;
	}

	double SinglePhenotypeTest::binary_3( int model, Method method ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		char const* const caller = "SinglePhenotypeTest::binary_3()" ;
		NullFitTexts const texts = {
			"binary_3 : frequentist logistic regression using missing data likelihood. ml and em fit.",
			caller,
			"  fitting null model...",
			"  done\n",
			"  Baseline model fit returned dev == 0\n",
			caller,
			"Unknown reason",
			"  null model parameter estiamtes : "
		} ;
		int g = 0 ;
		double* const theta = start_logistic_missing_data_fit( model, texts, &g ) ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		MissingDataWork& work = m_missing_data ;
		// The first step starts from the genotype probabilities themselves.
		double const null_log_likelihood = null_pass(
			[&]( bool e_step ) { return logistic_pass( theta, k, g, e_step ) ; }, "  null log-lik = ", "  fitting alt model"
		) ;
		check_genetic_columns( work.I.data(), p, g ) ;
		std::fill( work.last_move.begin(), work.last_move.begin() + p, 0.0 ) ;

		double const tolerance = params.tolerance ;
		double* const M = work.O.data() ;
		double* const inverse = work.inverse.data() ;
		// Iterated rather than settled: a fit on separated rows runs out of
		// iterations as its effect grows without bound, and is named for the
		// separation below before it could fail as unconverged.
		Settled const fit = fit_support::iterate( null_log_likelihood, -1e200, tolerance, params.max_iterations, [&]( int count, double current ) {
			if( params.max_iterations < 1 ) {
				throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
			}
			// Newton's step on the observed information (ml), or the
			// complete-data information's step (em).
			for( int a = 0; a < p * p; ++a ) {
				M[a] = ( method == eML ) ? work.I[a] - work.V[a] : work.I[a] ;
			}
			if( debug ) {
				out << "  iteration " << count << "\n" ;
				out << "params : " ;
				print_values( out, theta, p ) ;
				out << "score : " ;
				print_values( out, work.U.data(), p ) ;
				out << "2nd derivative : " << "\n" ;
				print_matrix( out, M, p, p ) ;
			}
			double const next = logistic_step( theta, k, g, current, method == eML ) ;
			if( debug ) {
				out << "  new parameters: " ;
				print_values( out, theta, p ) ;
				out << "  new log-lik : " << next << ", old log-lik : " << current
					<< ", difference = " << std::fabs( next - current ) << ", tolerance = " << tolerance << "\n" ;
			}
			return next ;
		} ) ;
		bool const rested = !fit.at_limit || std::fabs( fit.value - fit.previous ) <= tolerance ;
		double separated_pvalue = missing_value ;
		if( report_missing_data_separation( k, g, model, rested, 2.0 * ( fit.value - null_log_likelihood ), &separated_pvalue ) ) {
			return separated_pvalue ;
		}
		if( !rested ) {
			throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
		}
		double log_likelihood = fit.value ;

		// The information at the fit, with its last posterior weights.
		observed_information( p ) ;
		if( !observed_information_positive( p ) ) {
			// No maximum: the fit goes on from it, on either side.
			double direction[ max_parameters ] ;
			double least = 0 ;
			auto const pass = [&]( double const* at ) { return logistic_pass( at, k, g, true ) ; } ;
			auto const positive = [&]( double const* ) {
				observed_information( p ) ;
				return observed_information_positive( p ) ;
			} ;
			auto const step = [&]( double* at, double current ) {
				// Newton's step where the observed information is positive;
				// elsewhere the complete-data step, extended while it gains.
				bool const newton = positive( at ) ;
				if( !newton ) {
					std::copy( work.I.begin(), work.I.begin() + p * p, M ) ;
				}
				if( !missing_data::invert( M, p, inverse, work.work.data() ) ) {
					return current ;
				}
				missing_data::multiply( inverse, p, work.U.data(), work.step.data() ) ;
				double from[ max_parameters ] ;
				std::copy( at, at + p, from ) ;
				return ray_search( from, work.step.data(), p, current, !newton, at, pass ) ;
			} ;
			if( debug ) {
				out << "  the observed information at the fit is not positive definite: no maximum; climbing from it\n" ;
			}
			Climb const climb = missing_data::least_informed_direction( work.O.data(), work.I.data(), p, direction, &least )
				? climb_from_saddle( theta, p, direction, log_likelihood, pass, step, positive, &log_likelihood ) : Climb::none ;
			if( climb == Climb::unconverged ) {
				throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
			}
			if( climb == Climb::none ) {
				mark_information_not_positive( model, no_maximum_trace ) ;
				return missing_value ;
			}
			if( debug ) {
				out << "  climbed to : " ;
				print_values( out, theta, p ) ;
				out << "  log-lik : " << log_likelihood << "\n" ;
			}
			// The climb may have run away as a fit can.
			double limit_pvalue = missing_value ;
			if( report_missing_data_separation( k, g, model, true, 2.0 * ( log_likelihood - null_log_likelihood ), &limit_pvalue ) ) {
				return limit_pvalue ;
			}
			observed_information( p ) ;
		}
		if( debug ) {
			out << "Final params : " ;
			print_values( out, theta, p ) ;
			out << "Final score : " ;
			print_values( out, work.U.data(), p ) ;
			out << "Final 2nd derivative : " << "\n" ;
			print_matrix( out, work.O.data(), p, p ) ;
		}
		info_measure = check_information( p, g ).info_measure ;

		double const statistic = -2.0 * null_log_likelihood + 2.0 * log_likelihood ;
		if( debug ) {
			out << "  -2log(LR) : " << statistic << "\n" ;
		}
		if( statistic < -tolerance ) {
			throw ridar::ModelFitError( caller, "Null is more likely than alternative." ) ;
		}
		double const pvalue = checked_chdtrc( g, std::max( 0.0, statistic ) ) ;
		observed_estimates( theta, p, g, pvalue, "  final parameter estimates : ", "  " ) ;
		return pvalue ;
	}

	double SinglePhenotypeTest::logistic_step( double* theta, int k, int g, double current, bool newton ) {
		MissingDataWork& work = m_missing_data ;
		int const p = k + g ;
		RUZ_CHECK( p <= max_parameters ) ;
		double* const M = work.O.data() ;
		double* const inverse = work.inverse.data() ;
		double* const direction = work.step.data() ;
		double from[ max_parameters ] ;
		std::copy( theta, theta + p, from ) ;
		// Far from the maximum the likelihood need not be near its quadratic
		// approximation there, and a whole step may overshoot to where it is
		// lower, or to where it vanishes: the step is halved until the
		// likelihood does not fall. Where none of the lengths tried keeps
		// it, the pass is made again at `from`, so that the sums are its.
		// Near the maximum a step changes the log-likelihood by less than
		// the rounding of its sum over the samples, and may seem to lower
		// it: such a step is taken, so that the fit converges as Newton's
		// method does. With `extend`, a whole step that rises is doubled
		// while the likelihood keeps rising.
		double const rounding = 1e-12 * ( 1.0 + std::fabs( current ) ) ;
		auto const at = [&]( double length ) {
			for( int a = 0; a < p; ++a ) {
				theta[a] = from[a] + length * direction[a] ;
			}
			return logistic_pass( theta, k, g, true ) ;
		} ;
		auto const rise = [&]( double* value, bool extend ) {
			double length = 1.0 ;
			for( int halving = 0; halving <= 10; ++halving, length *= 0.5 ) {
				*value = at( length ) ;
				if( *value >= current - rounding ) {
					// Only a step that gains much is worth the passes of
					// trying a longer one; near the maximum the gains are
					// small.
					if( extend && halving == 0 && *value - current > params.tolerance ) {
						for( int doubling = 1; doubling <= 10; ++doubling ) {
							double const further = at( 2.0 * length ) ;
							if( !( further > *value ) ) {
								break ;
							}
							length *= 2.0 ;
							*value = further ;
						}
						*value = at( length ) ;
					}
					return true ;
				}
			}
			std::copy( from, from + p, theta ) ;
			*value = logistic_pass( theta, k, g, true ) ;
			return false ;
		} ;
		double next = current ;
		// Newton's step where the observed information is that of a
		// maximum; elsewhere its direction leads to a saddle or a minimum
		// as readily as up.
		double observed[ max_parameters * max_parameters ] ;
		for( int a = 0; a < p * p; ++a ) {
			observed[a] = work.I[a] - work.V[a] ;
		}
		bool const concave = missing_data::positive_definite( observed, p, work.work.data() ) ;
		bool const inverted = newton && concave && missing_data::invert( observed, p, inverse, work.work.data() ) ;
		if( inverted ) {
			missing_data::multiply( inverse, p, work.U.data(), direction ) ;
			if( rise( &next, false ) ) {
				for( int a = 0; a < p; ++a ) {
					work.last_move[a] = theta[a] - from[a] ;
				}
				return next ;
			}
		}
		// The complete-data information's step (EM's, or where Newton's
		// step cannot be taken or does not rise): its information always
		// is positive, so that its direction rises unless the score
		// vanishes. Where the observed information is not positive the
		// likelihood is flat or curves up along the way, and the step, made
		// for the curvature complete data would have, falls far short: it
		// is doubled there while the likelihood keeps rising (elsewhere a
		// longer step may cross a narrow ridge and back).
		std::copy( work.I.begin(), work.I.begin() + p * p, M ) ;
		if( !missing_data::invert( M, p, inverse, work.work.data() ) ) {
			if( !inverted ) {
				throw_singular( M, p ) ;
			}
			return next ;
		}
		missing_data::multiply( inverse, p, work.U.data(), direction ) ;
		double along = 0, direction_squares = 0, move_squares = 0 ;
		for( int a = 0; a < p; ++a ) {
			along += direction[a] * work.last_move[a] ;
			direction_squares += direction[a] * direction[a] ;
			move_squares += work.last_move[a] * work.last_move[a] ;
		}
		bool const straight = along > 0.9 * std::sqrt( direction_squares * move_squares ) ;
		rise( &next, newton ? !concave : concave && straight ) ;
		for( int a = 0; a < p; ++a ) {
			work.last_move[a] = theta[a] - from[a] ;
		}
		return next ;
	}

	double SinglePhenotypeTest::normal_3( int model ) {
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		char const* const caller = "SinglePhenotypeTest::normal_3()" ;
		int g = 0 ;
		int kx = 0 ;
		double sigma2 = start_normal_fit( model, " normal_3 ", false, caller, " fitting null model\n", &g, &kx ) ;
		int const p = kx + g ;
		MissingDataWork& work = m_missing_data ;
		double* const theta = work.theta.data() ;
		if( debug ) {
			out << "  sigma^2 = " << sigma2 << "\n" ;
		}
		double const null_log_likelihood = null_pass(
			[&]( bool e_step ) { return normal_pass( theta, sigma2, kx, g, e_step ) ; }, "  null_lik = ", " fitting alt model"
		) ;
		if( kx > 0 ) {
			// The least squares of the first M-step, weighted by the
			// genotype probabilities.
			check_genetic_columns( normal_m_step_matrix( kx, g ), p, g ) ;
		}

		double const tolerance = params.tolerance ;
		if( params.max_iterations < 1 ) {
			throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
		}
		Settled fit = iterate( null_log_likelihood, -1e200, tolerance, params.max_iterations, [&]( int, double ) {
			if( debug ) {
				out << "  params : " ;
				print_values( out, theta, p ) ;
				out << "  sigma^2 = " << sigma2 << "\n" ;
				out << "  score : " ;
				print_values( out, work.U.data(), g ) ;
			}
			if( params.debugxq2 ) {
				out << "exp info full : " << "\n" ;
				print_matrix( out, work.I.data(), g, g ) ;
				out << "var score full : " << "\n" ;
				print_matrix( out, work.V.data(), g, g ) ;
			}
			// The M-step from the weights of the last E-step.
			normal_em_step( theta, &sigma2, kx, g ) ;
			double const next = normal_pass( theta, sigma2, kx, g, true ) ;
			if( debug ) {
				out << "  new lik = " << next << "\n" ;
			}
			return next ;
		} ) ;

		// Where much of the information is missing EM creeps: Newton's steps
		// on the likelihood of the data observed, with the variance among
		// the parameters, take the fit from where EM stopped to the
		// maximum. A step that would not raise the likelihood is halved, and
		// after ten halvings replaced by an EM step.
		// A Newton step from the parameters `at` (p) and variance `variance`,
		// the pass at them made, halved while it loses, or else an EM step.
		int const q = p + 1 ;
		auto const newton_step = [&]( double* at, double* variance, double current ) {
			double* const O = work.O.data() ;
			double* const inverse = work.inverse.data() ;
			double* const step = work.step.data() ;
			double start[ max_parameters + 1 ] ;
			normal_information( at, *variance, kx, g, true ) ;
			for( int a = 0; a < q * q; ++a ) {
				O[a] = work.I[a] - work.V[a] ;
			}
			std::copy( at, at + p, start ) ;
			start[p] = *variance ;
			if( missing_data::invert( O, q, inverse, work.work.data() ) ) {
				missing_data::multiply( inverse, q, work.U.data(), step ) ;
				double length = 1.0 ;
				for( int halving = 0; halving <= 10; ++halving, length *= 0.5 ) {
					double const next_sigma2 = start[p] + length * step[p] ;
					if( !( next_sigma2 > 0 ) ) {
						continue ;
					}
					for( int a = 0; a < p; ++a ) {
						at[a] = start[a] + length * step[a] ;
					}
					*variance = next_sigma2 ;
					double const next = normal_pass( at, *variance, kx, g, true ) ;
					if( next >= current ) {
						if( debug ) {
							out << "  Newton step, new lik = " << next << "\n" ;
						}
						return next ;
					}
				}
				// Back to the point the step started from, its weights
				// and sums.
				std::copy( start, start + p, at ) ;
				*variance = start[p] ;
				normal_pass( at, *variance, kx, g, true ) ;
			}
			normal_em_step( at, variance, kx, g ) ;
			double const next = normal_pass( at, *variance, kx, g, true ) ;
			if( debug ) {
				out << "  EM step, new lik = " << next << "\n" ;
			}
			return next ;
		} ;
		bool const newton = !converged( fit, tolerance ) ;
		if( newton ) {
			fit = settle( fit.value, fit.previous, tolerance, params.max_iterations, [&]( int, double current ) {
				return newton_step( theta, &sigma2, current ) ;
			}, caller ) ;
		}
		double log_likelihood = fit.value ;

		// The information at the fit, sigma2 taken as known: the last pass
		// made the genetic block; with covariates, or after Newton's steps,
		// it is made whole.
		int information_size = g ;
		if( kx > 0 || newton ) {
			normal_information( theta, sigma2, kx, g, false ) ;
			information_size = p ;
		}
		observed_information( information_size ) ;
		if( !observed_information_positive( information_size ) ) {
			// No maximum: the fit goes on from it, on either side, the
			// variance among the parameters climbed (the last of the state,
			// held along the direction).
			RUZ_CHECK( information_size == p ) ;
			double state[ max_parameters + 1 ] ;
			double direction[ max_parameters + 1 ] ;
			double least = 0 ;
			std::copy( theta, theta + p, state ) ;
			state[p] = sigma2 ;
			direction[p] = 0 ;
			auto const pass = [&]( double const* at ) { return normal_pass( at, at[p], kx, g, true ) ; } ;
			auto const positive = [&]( double const* at ) {
				normal_information( at, at[p], kx, g, false ) ;
				observed_information( p ) ;
				return observed_information_positive( p ) ;
			} ;
			auto const step = [&]( double* at, double current ) { return newton_step( at, at + p, current ) ; } ;
			if( debug ) {
				out << "  the observed information at the fit is not positive definite: no maximum; climbing from it\n" ;
			}
			// The last pass was at the fit: its sums are those the direction
			// is taken from.
			Climb const climb = missing_data::least_informed_direction( work.O.data(), work.I.data(), p, direction, &least )
				? climb_from_saddle( state, q, direction, log_likelihood, pass, step, positive, &log_likelihood ) : Climb::none ;
			if( climb == Climb::unconverged ) {
				throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
			}
			if( climb == Climb::none ) {
				mark_information_not_positive( model, no_maximum_trace ) ;
				return missing_value ;
			}
			std::copy( state, state + p, theta ) ;
			sigma2 = state[p] ;
			if( debug ) {
				out << "  climbed to : " ;
				print_values( out, theta, p ) ;
				out << "  sigma^2 = " << sigma2 << "\n" ;
				out << "  new lik = " << log_likelihood << "\n" ;
			}
		}
		info_measure = check_information( information_size, g ).info_measure ;

		double statistic = -2.0 * null_log_likelihood + 2.0 * log_likelihood ;
		if( statistic < 0 && statistic > -0.01 ) {
			statistic = 0 ;
		}
		if( debug ) {
			out << " stat : " << statistic << "\n" ;
		}
		if( statistic < -tolerance ) {
			throw ridar::ModelFitError( caller, "Null is more likely than alternative." ) ;
		}
		double const pvalue = checked_chdtrc( g, std::max( statistic, 0.0 ) ) ;
		observed_estimates( theta, information_size, g, pvalue, "log-odds estimates : ", " " ) ;
		return pvalue ;
	}
}
