// The Bayesian tests of the single-phenotype test: log10 Bayes factors of the
// model with the genetic columns against the one without them.
//
// Case/control phenotype: each model's marginal likelihood is approximated by
// Laplace's method at its posterior mode, found by Newton steps, with
// independent priors on the coefficients. The log posterior is the
// log-likelihood plus the log prior, the information the negative Hessian of
// both, so that
//   log marginal = log posterior at the mode + p/2 log 2 pi - 1/2 log det I.
// With known genotypes (binary_bayes_1) the likelihood is the logistic one
// of the coded genotypes; otherwise each sample's likelihood is the mixture
// over its three genotypes weighted by their probabilities, whose observed
// information is the complete-data information less the conditional
// variance of the score (binary_bayes_2, binary_bayes_3).
//
// Continuous phenotype: the conjugate normal-inverse-gamma model of the
// residuals of the phenotype on the covariates, in closed form, the genetic
// columns taken given the covariates (their residuals on them) as a joint
// fit takes them.
//
// The work is done on plain arrays sized once per run (a packed copy of the
// design, small p x p matrices), not on copies of the wide design matrix.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>
#include <newmat/newmat.h>
#include "ridar/Error.hpp"
#include "ruzerev/check.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/fit_support.hpp"
#include "classic/posterior_climb.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/regression_kernels.hpp"

namespace core {
	using fit_support::Blanks ;
	using fit_support::LogisticStartTexts ;
	using fit_support::genetic_columns_of ;
	using fit_support::max_parameters ;
	using fit_support::start_logistic_fit ;
	using fit_support::throw_singular ;

	namespace {
		// log( 6.283185308 ): the log of 2 pi as the priors' densities round it.
		double const log_two_pi = 1.8378770665399184 ;
		double const log_of_10 = 2.302585092994046 ;
		double const log_posterior_change_limit = 0.001 ;
		// The variance of the wide prior of the genetic effects (sd 100).
		double const wide_genetic_variance = 1e4 ;
		// The prior variance that holds a genetic effect at its mean in such
		// a climb.
		double const pinned_genetic_variance = 1e-12 ;
		int const iteration_limit = 100 ;

		// The traces of these fits put a blank after each value.
		void print_values( ruvuzezezo::OstreamTee& out, double const* a, int p ) {
			fit_support::print_row( out, a, p, fit_support::Blanks::after ) ;
		}

		void print_matrix( ruvuzezezo::OstreamTee& out, double const* a, int p, int q ) {
			fit_support::print_matrix( out, a, p, q, fit_support::Blanks::after ) ;
		}

		// The inverse of a square matrix (p x p, by row) by Gauss-Jordan
		// elimination with partial pivoting. The information of a posterior
		// need not be positive definite away from the mode (a t prior curves
		// the wrong way in its tails, and the missing-data information is a
		// difference), so no symmetric factorisation is assumed. False, when
		// a pivot column is all zeros: the matrix is singular. `work` holds
		// p x p values.
		bool invert( double const* a, int p, double* inverse, double* work ) {
			return missing_data::invert( a, p, inverse, work, missing_data::NotFinite::spreads ) ;
		}

		// The step of a climb from the score and information of a log
		// posterior (p x p, by row): Newton's, where the information is
		// positive definite (its predicted rise, score . step, in `rise`;
		// *newton_step true); otherwise Newton's on the information with its
		// diagonal raised until it is and the step rises. False where no
		// raise gives one (a score that is not a number); then `singular`
		// says whether the information itself had no inverse.
		bool rising_step(
			double const* score, double const* information, int p, double* inverse, double* scratch, double* raised, double* step, double* rise,
			bool* singular, bool* newton_step = nullptr
		) {
			*singular = false ;
			if( newton_step ) {
				*newton_step = false ;
			}
			// A step from a curvature that is a maximum's (positive
			// definite); elsewhere Newton's step may lead to a saddle as
			// readily as up.
			auto newton = [&]( double const* matrix ) {
				if( !missing_data::positive_definite( matrix, p, scratch ) || !invert( matrix, p, inverse, scratch ) ) {
					return false ;
				}
				double sum = 0 ;
				for( int a = 0; a < p; ++a ) {
					double s = 0 ;
					for( int b = 0; b < p; ++b ) {
						s += inverse[ a * p + b ] * score[b] ;
					}
					step[a] = s ;
					sum += score[a] * s ;
				}
				*rise = sum ;
				return std::isfinite( sum ) && sum >= 0 ;
			} ;
			if( newton( information ) ) {
				if( newton_step ) {
					*newton_step = true ;
				}
				return true ;
			}
			if( !invert( information, p, inverse, scratch ) ) {
				*singular = true ;
				return false ;
			}
			double largest = 0 ;
			for( int a = 0; a < p; ++a ) {
				largest = std::max( largest, std::fabs( information[ a * p + a ] ) ) ;
			}
			double shift = std::max( largest, 1.0 ) * 1e-3 ;
			for( int attempt = 0; attempt < 60; ++attempt, shift *= 4 ) {
				std::copy( information, information + p * p, raised ) ;
				for( int a = 0; a < p; ++a ) {
					raised[ a * p + a ] += shift ;
				}
				if( newton( raised ) ) {
					return true ;
				}
			}
			return false ;
		}

		// The score test's one step stands for the posterior mode where the
		// next Newton step from it would gain at most this in log posterior
		// (natural log). It bounds that gain alone: the factor itself is
		// taken with the genotype weights of the null, and can be further
		// off (the README gives what was measured).
		double const mode_gain_limit = 0.01 ;

		// The terms the Laplace approximation adds to a log posterior at its
		// mode: p/2 log( 2 pi ) - 1/2 log det( information ).
		double laplace_correction( double const* information, int p, double* scratch ) {
			return p * 0.5 * log_two_pi - 0.5 * std::log( regression::determinant( information, p, scratch ) ) ;
		}

		// The traces name an unknown model by nothing.
		char const* model_description( int model ) {
			return fit_support::model_description( model, "" ) ;
		}

		// G'G of g columns (each `stride` apart) over n rows, g x g by row.
		void genetic_cross_products( double const* G, std::size_t stride, int n, int g, double* result ) {
			for( int j = 0; j < g; ++j ) {
				for( int l = j; l < g; ++l ) {
					double sum = 0 ;
					for( int i = 0; i < n; ++i ) {
						sum += G[ std::size_t( j ) * stride + i ] * G[ std::size_t( l ) * stride + i ] ;
					}
					result[ j * g + l ] = result[ l * g + j ] = sum ;
				}
			}
		}

		// The fitted probability of a linear predictor, computed so that
		// neither tail overflows or loses its small values.
		double fitted_probability( double eta ) {
			if( eta > 0 ) {
				return 1.0 / ( 1.0 + std::exp( -eta ) ) ;
			}
			double const e = std::exp( eta ) ;
			return e / ( e + 1.0 ) ;
		}
	}

	// The prior of each coefficient of a row: the intercept and the
	// covariates normal, the genetic effects normal or Student t.
	struct SinglePhenotypeTest::PriorSet {
		bool known = false ;
		int g = 0 ;
		double intercept_mean = 0, intercept_variance = 1 ;
		double genetic_mean[2] = { 0, 0 } ;
		double genetic_variance[2] = { 1, 1 } ;
		double covariate_mean = 0, covariate_variance = 1 ;
		bool t = false ;
		double df = 3 ;
	} ;

	struct SinglePhenotypeTest::BayesWork: public fit_support::PackedDesign {
		explicit BayesWork( int samples ):
			PackedDesign( samples ),
			residuals( stride, 0.0 ),
			information( max_parameters * max_parameters, 0.0 ),
			adjusted( max_parameters * max_parameters, 0.0 ),
			inverse( max_parameters * max_parameters, 0.0 ),
			scratch( max_parameters * max_parameters, 0.0 ),
			complete_information( max_parameters * max_parameters, 0.0 ),
			score_variance( max_parameters * max_parameters, 0.0 ),
			score( max_parameters, 0.0 ),
			parameters( max_parameters, 0.0 ),
			null_parameters( max_parameters, 0.0 ),
			vector( max_parameters, 0.0 ),
			sample_score( max_parameters, 0.0 ),
			row( max_parameters, 0.0 ),
			step( max_parameters, 0.0 ),
			trial( max_parameters, 0.0 ),
			best( max_parameters, 0.0 ),
			raised( max_parameters * max_parameters, 0.0 ),
			one_genetic_column( 1, 1 ),
			two_genetic_columns( 1, 2 )
		{}

		// The residuals of the response on the covariate design.
		std::vector< double > residuals ;
		// Of the packed columns, those of the covariate design.
		int base_columns = 0 ;
		// Small matrices (p x p, by row) and vectors of the parameters.
		std::vector< double > information ;
		std::vector< double > adjusted ;
		std::vector< double > inverse ;
		std::vector< double > scratch ;
		std::vector< double > complete_information ;
		std::vector< double > score_variance ;
		std::vector< double > score ;
		std::vector< double > parameters ;
		std::vector< double > null_parameters ;
		std::vector< double > vector ;
		std::vector< double > sample_score ;
		std::vector< double > row ;
		// The climbs' steps, trial points, best mode and raised information.
		std::vector< double > step ;
		std::vector< double > trial ;
		std::vector< double > best ;
		std::vector< double > raised ;
		// While set, the genetic effects take a wide normal prior in place
		// of theirs: the climbs that find the likelihood's side of a
		// posterior with several modes start from where such ones end.
		// Those of `pinned_genetic` (bit j for the j-th genetic effect) are
		// held at their prior mean instead, by a narrow normal prior.
		bool wide_genetic_prior = false ;
		int pinned_genetic = 0 ;
		// The log-likelihood of the latest missing-data pass.
		double log_likelihood = 0 ;
		// The genetic values of genotypes 0, 1 and 2 (setgen3 writes them).
		double genetic_values[3][2] = { { 0, 0 }, { 0, 0 }, { 0, 0 } } ;
		NEWMAT::Matrix one_genetic_column ;
		NEWMAT::Matrix two_genetic_columns ;

		// Columns 1 .. k of Xmat, then g columns of `genetic` (from its
		// column 1), and column 1 of Ymat, for n samples.
		void pack( NEWMAT::Matrix const& X, int k, NEWMAT::Matrix const* genetic, int g, NEWMAT::Matrix const& Y, int n ) {
			RUZ_CHECK( n >= 0 && std::size_t( n ) <= stride && k >= 1 && k <= X.Ncols() && k + g <= max_parameters ) ;
			int const p = k + g ;
			reserve_columns( p ) ;
			pack_columns( X, 0, 0, k, n ) ;
			if( g > 0 ) {
				RUZ_CHECK( genetic && g <= genetic->Ncols() ) ;
				pack_columns( *genetic, 0, k, g, n ) ;
			}
			pack_response( Y, n, p ) ;
			base_columns = k ;
		}
	} ;

	namespace {
		// Sets the wide genetic prior, the effects of `pinned` held at their
		// prior mean, for as long as it lives.
		struct WideGeneticPrior {
			WideGeneticPrior( bool* flag, int* pinned, int held ): m_flag( flag ), m_pinned( pinned ) {
				*m_flag = true ;
				*m_pinned = held ;
			}
			~WideGeneticPrior() {
				*m_flag = false ;
				*m_pinned = 0 ;
			}
			WideGeneticPrior( WideGeneticPrior const& ) = delete ;
			WideGeneticPrior& operator=( WideGeneticPrior const& ) = delete ;
			bool* m_flag ;
			int* m_pinned ;
		} ;

		// The starts of the climbs to a t prior's modes beside the one from
		// the null: a wide prior's climb with every genetic effect free,
		// then, with two genetic effects, with each of them held at its
		// prior mean. A t prior pulls each effect to its centre on its own,
		// so the posterior of two effects can have a mode for each choice
		// of the effects that keep near their centre (the general model of
		// a variant whose BB carriers are all cases: the additive effect
		// large and the heterozygote's deviation near 0, or the other way
		// round); the climbs from each such fit find them.
		int wide_starts( int g ) {
			return ( g == 2 ) ? 3 : 1 ;
		}
		int pinned_of_start( int start ) {
			return ( start == 0 ) ? 0 : ( 1 << ( start - 1 ) ) ;
		}
	}

	SinglePhenotypeTest::BayesWork& SinglePhenotypeTest::bayes_work() {
		if( !m_bayes_work ) {
			m_bayes_work = std::make_shared< BayesWork >( probs.Nrows() ) ;
		}
		return *m_bayes_work ;
	}

	SinglePhenotypeTest::PriorSet SinglePhenotypeTest::prior_set( int model ) const {
		PriorSet result ;
		double const* values = nullptr ;
		switch( model ) {
			case eAdditive: values = params.prior_add.data() ; break ;
			case eDominant: values = params.prior_dom.data() ; break ;
			case eRecessive: values = params.prior_rec.data() ; break ;
			case eHeterozygote: values = params.prior_het.data() ; break ;
			case eGeneral: values = params.prior_gen.data() ; break ;
			default: return result ;
		}
		result.known = true ;
		result.g = genetic_columns_of( model ) ;
		result.intercept_mean = values[0] ;
		result.intercept_variance = values[1] ;
		for( int j = 0; j < result.g; ++j ) {
			result.genetic_mean[j] = values[ 2 + 2 * j ] ;
			result.genetic_variance[j] = values[ 3 + 2 * j ] ;
		}
		result.covariate_mean = params.prior_cov[0] ;
		result.covariate_variance = params.prior_cov[1] ;
		result.t = params.t_prior ;
		result.df = params.t_df ;
		if( m_bayes_work && m_bayes_work->wide_genetic_prior ) {
			result.t = false ;
			for( int j = 0; j < result.g; ++j ) {
				bool const pinned = ( m_bayes_work->pinned_genetic >> j ) & 1 ;
				result.genetic_variance[j] = pinned ? pinned_genetic_variance : wide_genetic_variance ;
			}
		}
		return result ;
	}

	void SinglePhenotypeTest::add_prior_terms( double* score, double* information, double const* coefficients, int p, int model, bool null ) const {
		PriorSet const prior = prior_set( model ) ;
		if( !prior.known ) {
			return ;
		}
		int const g = null ? 0 : prior.g ;
		RUZ_CHECK( p >= 1 + g ) ;
		auto normal = [&]( int j, double mean, double variance ) {
			double const d = coefficients[j] - mean ;
			score[j] -= d / variance ;
			information[ j * p + j ] += 1.0 / variance ;
		} ;
		normal( 0, prior.intercept_mean, prior.intercept_variance ) ;
		for( int j = 0; j < g; ++j ) {
			int const column = p - g + j ;
			if( prior.t ) {
				double const nu = prior.df ;
				double const d = coefficients[ column ] - prior.genetic_mean[j] ;
				double const s = nu * prior.genetic_variance[j] ;
				score[ column ] -= ( nu + 1.0 ) * d / ( s + d * d ) ;
				information[ column * p + column ] += ( nu + 1.0 ) * ( s - d * d ) / ( ( s + d * d ) * ( s + d * d ) ) ;
			} else {
				normal( column, prior.genetic_mean[j], prior.genetic_variance[j] ) ;
			}
		}
		for( int j = 1; j < p - g; ++j ) {
			normal( j, prior.covariate_mean, prior.covariate_variance ) ;
		}
	}

	double SinglePhenotypeTest::log_prior_of( double const* coefficients, int p, int model, bool null ) const {
		PriorSet const prior = prior_set( model ) ;
		RUZ_CHECK( prior.known ) ;
		int const g = null ? 0 : prior.g ;
		RUZ_CHECK( p >= 1 + g ) ;
		double result = log_normal_density( coefficients[0], prior.intercept_mean, prior.intercept_variance ) ;
		for( int j = 1; j < p - g; ++j ) {
			result += log_normal_density( coefficients[j], prior.covariate_mean, prior.covariate_variance ) ;
		}
		for( int j = 0; j < g; ++j ) {
			double const beta = coefficients[ p - g + j ] ;
			result += prior.t
				? log_t_density( beta, prior.genetic_mean[j], prior.genetic_variance[j], prior.df )
				: log_normal_density( beta, prior.genetic_mean[j], prior.genetic_variance[j] ) ;
		}
		if( params.debugxq ) {
			output_tee() << "  log-prior calc : pn = " << p << " : " << "log-prior = " << result << "\n" ;
		}
		return result ;
	}

	void SinglePhenotypeTest::calc_prior_adjustment_to_score( Matrix* score, Matrix* information, Matrix const& coefficients, int model, bool null ) const {
		int const p = coefficients.Ncols() ;
		RUZ_CHECK( coefficients.Nrows() == 1 && score->Nrows() == 1 && score->Ncols() == p ) ;
		RUZ_CHECK( information->Nrows() == p && information->Ncols() == p ) ;
		add_prior_terms( score->Store(), information->Store(), coefficients.Store(), p, model, null ) ;
	}

	double SinglePhenotypeTest::log_prior( Matrix const& coefficients, int model, bool null ) const {
		RUZ_CHECK( coefficients.Nrows() == 1 ) ;
		return log_prior_of( coefficients.Store(), coefficients.Ncols(), model, null ) ;
	}

	double SinglePhenotypeTest::logistic_regression_bayes( int r, int n, int p, int model, bool null ) {
		RUZ_CHECK( p >= 1 && p <= Xmat.Ncols() && r >= 0 && r <= p ) ;
		BayesWork& work = bayes_work() ;
		work.pack( Xmat, p, nullptr, 0, Ymat, n ) ;
		return fit_logistic_bayes( work.samples( p ), r, model, null ) ;
	}

	double SinglePhenotypeTest::fit_logistic_bayes( regression::LogisticData const& data, int r, int model, bool null ) {
		BayesWork& work = bayes_work() ;
		int const p = data.p ;
		RUZ_CHECK( p >= 1 && p <= max_parameters && r >= 0 && r <= p ) ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		double* const information = work.information.data() ;
		double* const adjusted = work.adjusted.data() ;
		double* const inverse = work.inverse.data() ;
		double* const scratch = work.scratch.data() ;
		double* const score = work.score.data() ;
		double* const beta = work.parameters.data() ;

		// The starting log-likelihood has no prior term.
		LogisticStartTexts const texts = {
			"SinglePhenotypeTest::logistic_regression_bayes()",
			" Determinant = ",
			"SinglePhenotypeTest::logistic_regression_bayes(): 2nd derivative of loglikelihood at beta=0:\n",
			"\n",
			Blanks::after
		} ;
		double const start = -0.5 * start_logistic_fit( data, information, score, scratch, out, debug, params.debugxq2, texts ) ;
		std::fill( beta, beta + p, 0.0 ) ;
		int iteration = 0 ;
		auto const value = [&]( double const* theta ) {
			double deviance = 0 ;
			regression::logistic_sums( data, theta, &deviance, information, score ) ;
			double const log_posterior = -0.5 * deviance + log_prior_of( theta, p, model, null ) ;
			if( debug ) {
				out << " " << iteration << " : log-posterior = " << log_posterior << "\n" ;
			}
			return log_posterior ;
		} ;
		// The information and score at the current parameters came with
		// its log-likelihood; the prior's terms are added to copies.
		auto const direction = [&]( int at, double const* theta, double* step, double* rise, bool* newton ) {
			iteration = at ;
			std::copy( information, information + p * p, adjusted ) ;
			add_prior_terms( score, adjusted, theta, p, model, null ) ;
			bool singular = false ;
			if( !rising_step( score, adjusted, p, inverse, scratch, work.raised.data(), step, rise, &singular, newton ) && singular ) {
				throw_singular( adjusted, p ) ;
			}
			return !singular && std::isfinite( *rise ) ;
		} ;
		auto const climb_from_here = [&]( double current, double first ) {
			return posterior_climb::climb(
				beta, p, current, first, log_posterior_change_limit, iteration_limit, work.step.data(), work.trial.data(), direction, value
			) ;
		} ;
		double const change_limit = log_posterior_change_limit ;
		posterior_climb::Climbed fit = climb_from_here( start + log_prior_of( beta, p, model, null ), start ) ;
		if( !null && prior_set( model ).t ) {
			// A t prior's posterior can have several modes, near the prior's
			// centre and on the likelihood's side: the climb from 0 finds
			// the first, those from where wide priors' climbs end the
			// others. The highest is reported (the first where two are
			// within the change limit: the same mode, met from two sides).
			fit = posterior_climb::highest_of_modes( fit, beta, p, change_limit, work.best.data(), wide_starts( prior_set( model ).g ),
				[&]( int start ) {
					std::fill( beta, beta + p, 0.0 ) ;
					WideGeneticPrior const wide( &work.wide_genetic_prior, &work.pinned_genetic, pinned_of_start( start ) ) ;
					double const at_zero = value( beta ) ;
					climb_from_here( at_zero, at_zero ) ;
				},
				climb_from_here, value
			) ;
		}
		if( !fit.at_mode ) {
			throw ridar::ModelFitError( texts.caller, "Algorithm failed to converge" ) ;
		}

		// The Laplace terms and the standard errors both take the curvature
		// at the parameters reported, where the log posterior was taken:
		// the information the last pass left there, with the prior's terms
		// at them (its score is not used again). The information of the
		// step before the last would leave the approximation off by as much
		// as that step moved the curvature.
		std::copy( information, information + p * p, adjusted ) ;
		add_prior_terms( score, adjusted, beta, p, model, null ) ;
		// Laplace's method needs the curvature of a maximum.
		if( !missing_data::positive_definite( adjusted, p, scratch ) ) {
			throw ridar::ModelFitError( texts.caller, "Algorithm failed to converge" ) ;
		}
		double const laplace_terms = laplace_correction( adjusted, p, scratch ) ;
		if( debug ) {
			out << " final terms of laplace approx = " << laplace_terms << "\n" ;
			out << " MAP parameter estimates : " ;
			print_values( out, beta, p ) ;
			out << "\n" ;
		}
		if( !invert( adjusted, p, inverse, scratch ) ) {
			throw_singular( adjusted, p ) ;
		}
		fit_support::last_estimates( beta, inverse, p, r, missing_value, &betas, &ses ) ;
		fit_support::copy_to_row( beta, p, &beta_row ) ;
		return fit.value + laplace_terms ;
	}

	double SinglePhenotypeTest::binary_bayes_1( int model ) {
		// The Bayesian fits read the design from the rows of Xmat, on the
		// scale their covariate priors are given for.
		fill_design_rows( eRawScale ) ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		double mean1 = 0, mean2 = 0 ;
		int const g = open_fit(
			model, " binary_bayes_1 : bayesian logistic regression with fixed genotypes", "", "SinglePhenotypeTest::binary_bayes_1()", &mean1, &mean2
		) ;
		number_of_genetic_columns = g ;
		int const k = number_of_design_columns ;
		BayesWork& work = bayes_work() ;
		work.pack( Xmat, k, &Gmat, g, Ymat, number_of_samples ) ;
		// The null model is fitted on the covariate columns alone, whatever
		// follows them.
		double const null_log_marginal = fit_logistic_bayes( work.samples( k ), 1, model, true ) ;
		if( debug ) {
			out << " null log marginal = " << null_log_marginal << "\n" ;
		}
		double const alternative_log_marginal = fit_logistic_bayes( work.samples( k + g ), g, model, false ) ;
		double const result = ( alternative_log_marginal - null_log_marginal ) / log_of_10 ;
		if( debug ) {
			out << " alternative log marginal = " << alternative_log_marginal << "\n" ;
			out << " log10 BF = " << result << "\n" << "\n" ;
		}
		return result ;
	}

	void SinglePhenotypeTest::missing_data_pass( Matrix const& weights, int k, int g, int model, double mean1, double mean2 ) {
		BayesWork& work = bayes_work() ;
		int const n = number_of_samples ;
		int const p = k + g ;
		RUZ_CHECK( k >= 1 && g >= 1 && g <= 2 && p <= max_parameters ) ;
		// The genetic values of each genotype are the same for every sample.
		NEWMAT::Matrix& genetic_row = ( g == 1 ) ? work.one_genetic_column : work.two_genetic_columns ;
		for( int c = 0; c < 3; ++c ) {
			setgen3( &genetic_row, double( c ), model, mean1, mean2 ) ;
			for( int j = 0; j < g; ++j ) {
				work.genetic_values[c][j] = genetic_row.Store()[j] ;
			}
		}

		double const* const beta = work.parameters.data() ;
		double* const U = work.score.data() ;
		double* const Ic = work.complete_information.data() ;
		double* const V = work.score_variance.data() ;
		double* const s = work.sample_score.data() ;
		double* const x = work.row.data() ;
		std::fill( U, U + p, 0.0 ) ;
		std::fill( Ic, Ic + p * p, 0.0 ) ;
		std::fill( V, V + p * p, 0.0 ) ;
		double log_likelihood = 0 ;

		int const x_stride = Xmat.Ncols() ;
		int const y_stride = Ymat.Ncols() ;
		double const* const P = probs.Store() ;
		double const* const W = weights.Store() ;
		RUZ_CHECK( probs.Ncols() == 3 && weights.Ncols() == 3 && weights.Nrows() >= n ) ;
		for( int i = 0; i < n; ++i ) {
			double const* const covariates = Xmat.Store() + std::size_t( i ) * x_stride ;
			double const y = Ymat.Store()[ std::size_t( i ) * y_stride ] ;
			std::copy( covariates, covariates + k, x ) ;
			double base = 0 ;
			for( int a = 0; a < k; ++a ) {
				base += x[a] * beta[a] ;
			}
			std::fill( s, s + p, 0.0 ) ;
			double sample_likelihood = 0 ;
			for( int c = 0; c < 3; ++c ) {
				double eta = base ;
				for( int j = 0; j < g; ++j ) {
					x[ k + j ] = work.genetic_values[c][j] ;
					eta += x[ k + j ] * beta[ k + j ] ;
				}
				double const mu = fitted_probability( eta ) ;
				double const d = y - mu ;
				double const weight = W[ 3 * i + c ] ;
				double const score_weight = d * weight ;
				double const variance_weight = d * d * weight ;
				double const information_weight = mu * ( 1.0 - mu ) * weight ;
				for( int a = 0; a < p; ++a ) {
					s[a] += score_weight * x[a] ;
					for( int b = a; b < p; ++b ) {
						double const xx = x[a] * x[b] ;
						V[ a * p + b ] += variance_weight * xx ;
						Ic[ a * p + b ] += information_weight * xx ;
					}
				}
				if( y == 1.0 ) {
					sample_likelihood += mu * P[ 3 * i + c ] ;
				} else if( y == 0.0 ) {
					sample_likelihood += ( 1.0 - mu ) * P[ 3 * i + c ] ;
				}
			}
			log_likelihood += std::log( sample_likelihood ) ;
			for( int a = 0; a < p; ++a ) {
				U[a] += s[a] ;
				for( int b = a; b < p; ++b ) {
					V[ a * p + b ] -= s[a] * s[b] ;
				}
			}
		}
		double* const I = work.information.data() ;
		for( int a = 0; a < p; ++a ) {
			for( int b = a; b < p; ++b ) {
				V[ b * p + a ] = V[ a * p + b ] ;
				Ic[ b * p + a ] = Ic[ a * p + b ] ;
				I[ a * p + b ] = I[ b * p + a ] = Ic[ a * p + b ] - V[ a * p + b ] ;
			}
		}
		// The genetic prior terms count even while the genetic coefficients
		// are 0.
		add_prior_terms( U, I, beta, p, model, false ) ;
		work.log_likelihood = log_likelihood ;
	}

	namespace {
		// The leading q x q block of a p x p matrix.
		double const* leading_block( double const* a, int p, int q, double* block ) {
			for( int i = 0; i < q; ++i ) {
				std::copy( a + i * p, a + i * p + q, block + i * q ) ;
			}
			return block ;
		}

		// The inverse of the information of p parameters, and from it the
		// estimates of the last g of them and their standard errors.
		void estimates_from_information(
			double const* information,
			double const* parameters,
			int p,
			int g,
			double* inverse,
			double* scratch,
			std::vector< double >* betas,
			std::vector< double >* ses
		) {
			if( !invert( information, p, inverse, scratch ) ) {
				throw_singular( information, p ) ;
			}
			fit_support::last_estimates( parameters, inverse, p, g, betas->data(), ses->data() ) ;
		}
	}

	double SinglePhenotypeTest::fit_bayes_null( int model, int k, int p ) {
		if( params.debugxq ) {
			output_tee() << " fitting null model" << "\n" ;
		}
		double const result = logistic_regression_bayes( 1, number_of_samples, k, model, true ) ;
		BayesWork& work = bayes_work() ;
		fit_support::start_from_row( beta_row, k, p, work.parameters.data() ) ;
		std::copy( beta_row.Store(), beta_row.Store() + k, work.null_parameters.data() ) ;
		return result ;
	}

	double SinglePhenotypeTest::null_log_marginal( int k, int p, int model, bool trace_likelihood ) {
		BayesWork& work = bayes_work() ;
		double const log_posterior = work.log_likelihood + log_prior_of( work.null_parameters.data(), k, model, true ) ;
		double const terms = laplace_correction(
			leading_block( work.information.data(), p, k, work.adjusted.data() ), k, work.scratch.data()
		) ;
		double const result = log_posterior + terms ;
		if( params.debugxq ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			if( trace_likelihood ) {
				out << " lm_null = " << work.log_likelihood << "\n" ;
			}
			out << " log-posterior = " << log_posterior << "\n" ;
			out << " final terms of laplace approx = " << terms << "\n" ;
			out << " lm_null = " << result << "\n" ;
			out << " fitting alt model" << "\n" ;
		}
		return result ;
	}

	double SinglePhenotypeTest::bayes_factor_at( double log_posterior, double null_log_marginal, int p, int g, bool trace_all ) {
		BayesWork& work = bayes_work() ;
		double const* const beta = work.parameters.data() ;
		double const* const inverse = work.inverse.data() ;
		double const terms = laplace_correction( work.information.data(), p, work.scratch.data() ) ;
		double const log_marginal = log_posterior + terms ;
		estimates_from_information( work.information.data(), beta, p, g, work.inverse.data(), work.scratch.data(), &betas, &ses ) ;
		double const result = ( log_marginal - null_log_marginal ) / log_of_10 ;
		if( params.debugxq ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			if( trace_all ) {
				out << " log-posterior = " << log_posterior << "\n" ;
			}
			out << " final terms of laplace approx = " << terms << "\n" ;
			out << " lm_alt = " << log_marginal << "\n" ;
			// All the parameters, or the genetic ones.
			int const first = trace_all ? 0 : p - g ;
			out << " log-odds MAP estimates : " ;
			print_values( out, beta + first, p - first ) ;
			out << "\n" << " standard errors : " ;
			for( int a = first; a < p; ++a ) {
				out << std::sqrt( inverse[ a * p + a ] ) << " " ;
			}
			out << "\n" << " log10(BF) = " << result << "\n" ;
		}
		return result ;
	}

	double SinglePhenotypeTest::binary_bayes_2( int model ) {
		// The Bayesian fits read the design from the rows of Xmat, on the
		// scale their covariate priors are given for.
		fill_design_rows( eRawScale ) ;
		double mean1 = 0, mean2 = 0 ;
		int const g = open_fit(
			model, " binary_bayes_2 : bayesian logistic regression using missing data likelihood. 1 iteration.", "", "binary_bayes_2()", &mean1, &mean2
		) ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		double const null_fit = fit_bayes_null( model, k, p ) ;
		if( params.debugxq2 ) {
			output_tee() << " lm_null (from logistic_regression_bayes)  = " << null_fit << "\n" ;
		}
		if( null_fit == 0.0 ) {
			if( params.debugxq ) {
				output_tee() << "Baseline model has singular design matrix so returning log10 BF = NA" << "\n" ;
			}
			throw ridar::ModelFitError( "SinglePhenotypeTest::binary_bayes_2()", "Smallest singular value of null model design matrix is < 0.001" ) ;
		}

		BayesWork& work = bayes_work() ;
		double* const beta = work.parameters.data() ;
		double* const I = work.information.data() ;
		// The weights of the genotypes at the null, whatever the scale of a
		// sample's probabilities.
		reset_posterior_weights() ;
		missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
		double const null_marginal = null_log_marginal( k, p, model, false ) ;

		// One Newton step, and the pass at its result.
		if( !invert( I, p, work.inverse.data(), work.scratch.data() ) ) {
			throw_singular( I, p ) ;
		}
		fit_support::add_newton_step( work.inverse.data(), work.score.data(), p, work.vector.data(), beta ) ;
		if( !one_step_reaches_mode( k, g, model, mean1, mean2 ) ) {
			// The Laplace approximation holds only at the mode: ml's fit
			// goes on to it.
			if( params.debugxq ) {
				output_tee() << " one step does not reach the posterior mode: fitting to it" << "\n" ;
			}
			variant_results.comments.push_back( "bayesian_" + get_risk_model_name( model ) + ":fell_back_to_ml_fit" ) ;
			return binary_bayes_3( model ) ;
		}
		reset_posterior_weights() ;
		missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
		double const log_posterior = work.log_likelihood + log_prior_of( beta, p, model, false ) ;
		return bayes_factor_at( log_posterior, null_marginal, p, g, true ) ;
	}

	double SinglePhenotypeTest::mixture_weights_at( double const* theta, int k, int g ) {
		BayesWork const& work = bayes_work() ;
		int const n = number_of_samples ;
		double const* const P = probs.Store() ;
		double* const W = posterior_probs.Store() ;
		int const x_stride = Xmat.Ncols() ;
		int const y_stride = Ymat.Ncols() ;
		double log_likelihood = 0 ;
		for( int i = 0; i < n; ++i ) {
			double const* const covariates = Xmat.Store() + std::size_t( i ) * x_stride ;
			double const y = Ymat.Store()[ std::size_t( i ) * y_stride ] ;
			double base = 0 ;
			for( int a = 0; a < k; ++a ) {
				base += covariates[a] * theta[a] ;
			}
			double terms[3] ;
			double sample_likelihood = 0 ;
			for( int c = 0; c < 3; ++c ) {
				double eta = base ;
				for( int j = 0; j < g; ++j ) {
					eta += work.genetic_values[c][j] * theta[ k + j ] ;
				}
				double const mu = fitted_probability( eta ) ;
				double const probability = P[ 3 * i + c ] ;
				terms[c] = ( y == 1.0 ) ? probability * mu : ( ( y == 0.0 ) ? probability * ( 1.0 - mu ) : 0.0 ) ;
				sample_likelihood += terms[c] ;
			}
			log_likelihood += std::log( sample_likelihood ) ;
			for( int c = 0; c < 3; ++c ) {
				W[ 3 * i + c ] = ( sample_likelihood > 0 ) ? terms[c] / sample_likelihood : 0.0 ;
			}
		}
		return log_likelihood ;
	}

	bool SinglePhenotypeTest::one_step_reaches_mode( int k, int g, int model, double mean1, double mean2 ) {
		BayesWork& work = bayes_work() ;
		int const p = k + g ;
		double const* const beta = work.parameters.data() ;
		// The posterior weights of the genotypes at the step's end, and
		// there the gradient and curvature of the log posterior itself.
		mixture_weights_at( beta, k, g ) ;
		missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
		// A mode needs a positive definite information; from a point near
		// it, Newton's next step gains half of U' I^-1 U in log posterior.
		if( !missing_data::positive_definite( work.information.data(), p, work.scratch.data() )
			|| !invert( work.information.data(), p, work.inverse.data(), work.scratch.data() ) ) {
			return false ;
		}
		double gain = 0 ;
		for( int a = 0; a < p; ++a ) {
			for( int b = 0; b < p; ++b ) {
				gain += work.score[a] * work.inverse[ a * p + b ] * work.score[b] ;
			}
		}
		return std::isfinite( gain ) && 0.5 * gain <= mode_gain_limit ;
	}

	double SinglePhenotypeTest::binary_bayes_3( int model ) {
		// The Bayesian fits read the design from the rows of Xmat, on the
		// scale their covariate priors are given for.
		fill_design_rows( eRawScale ) ;
		bool const debug = params.debugxq ;
		bool const debug2 = params.debugxq2 ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		if( debug ) {
			out << "binary_bayes_3 : bayesian logistic regression using missing data likelihood. ml fit." << "\n" ;
			out << " model : " << model_description( model ) << "\n" ;
			out << "xmat_size = " << number_of_design_columns << "\n" ;
		}
		char const* const caller = "SinglePhenotypeTest::binary_bayes_3()" ;
		double mean1 = 0, mean2 = 0 ;
		int const g = start_fit( model, caller, &mean1, &mean2 ) ;
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		int const p = k + g ;
		double const null_fit = fit_bayes_null( model, k, p ) ;

		BayesWork& work = bayes_work() ;
		double* const beta = work.parameters.data() ;
		double* const I = work.information.data() ;
		if( debug ) {
			out << " parameter estimates : " ;
			print_values( out, beta, p ) ;
			out << "\n" ;
		}
		// The genotype weights start as the posterior probabilities at the
		// null: each sample's probabilities divided by their sum, so that
		// the null model's information, as the likelihood, does not depend
		// on their scale.
		RUZ_CHECK( posterior_probs.Nrows() >= n && posterior_probs.Ncols() == 3 && probs.Ncols() == 3 ) ;
		reset_posterior_weights() ;

		// Without a step there would be no null value to compare with: a
		// Bayes factor made of the null fit alone would look like a result.
		if( params.max_iterations < 1 ) {
			throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
		}

		// The log posterior at the parameters, and the genotype weights
		// there.
		auto const value = [&]( double const* theta ) {
			double const log_likelihood = mixture_weights_at( theta, k, g ) ;
			double const log_posterior = log_likelihood + log_prior_of( theta, p, model, false ) ;
			if( debug ) {
				out << " parameter estimates : " ;
				print_values( out, theta, p ) ;
				out << "\n" << " log-posterior = " << log_posterior << "\n" ;
			}
			return log_posterior ;
		} ;
		// The score and information at the parameters (the pass of the
		// start is made before the climb), and the step from them.
		bool pass_made = true ;
		auto const direction = [&]( int, double const*, double* step, double* rise, bool* newton ) {
			if( !pass_made ) {
				missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
			}
			pass_made = false ;
			if( debug2 ) {
				out << "exp info full : " << "\n" ;
				print_matrix( out, work.complete_information.data(), p, p ) ;
				out << "var score full : " << "\n" ;
				print_matrix( out, work.score_variance.data(), p, p ) ;
			}
			bool singular = false ;
			if( !rising_step( work.score.data(), I, p, work.inverse.data(), work.scratch.data(), work.raised.data(), step, rise, &singular, newton ) && singular ) {
				throw_singular( I, p ) ;
			}
			return !singular && std::isfinite( *rise ) ;
		} ;
		auto const climb_from_here = [&]( double current, double first ) {
			return posterior_climb::climb(
				beta, p, current, first, params.tolerance, params.max_iterations, work.step.data(), work.trial.data(), direction, value
			) ;
		} ;

		// The parameters are still the null estimates with genetic
		// coefficients 0.
		missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
		double const null_marginal = null_log_marginal( k, p, model, true ) ;
		double const change_limit = params.tolerance ;
		posterior_climb::Climbed fit = climb_from_here( work.log_likelihood + log_prior_of( beta, p, model, false ), null_fit ) ;
		if( prior_set( model ).t ) {
			// As in the fit of known genotypes: the mode on the likelihood's
			// side is found from where a wide prior's climb ends.
			fit = posterior_climb::highest_of_modes( fit, beta, p, change_limit, work.best.data(), wide_starts( g ),
				[&]( int start ) {
					std::copy( work.null_parameters.data(), work.null_parameters.data() + k, beta ) ;
					std::fill( beta + k, beta + p, 0.0 ) ;
					WideGeneticPrior const wide( &work.wide_genetic_prior, &work.pinned_genetic, pinned_of_start( start ) ) ;
					double const at_null = value( beta ) ;
					pass_made = false ;
					climb_from_here( at_null, at_null ) ;
				},
				// Each climb's first step makes its own pass.
				[&]( double current, double first ) {
					pass_made = false ;
					return climb_from_here( current, first ) ;
				},
				value
			) ;
		}
		if( !fit.at_mode ) {
			throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
		}

		// The information at the last parameters, with the weights made
		// there.
		missing_data_pass( posterior_probs, k, g, model, mean1, mean2 ) ;
		// Laplace's method needs the curvature of a maximum.
		if( !missing_data::positive_definite( I, p, work.scratch.data() ) ) {
			throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
		}
		return bayes_factor_at( fit.value, null_marginal, p, g, false ) ;
	}

	double SinglePhenotypeTest::normal_bayes_1( int model ) {
		// The Bayesian fits read the design from the rows of Xmat, on the
		// scale their covariate priors are given for.
		fill_design_rows( eRawScale ) ;
		bool const debug = params.debugxq ;
		if( debug ) {
			output_tee() << "normal_bayes_1 " ;
		}
		double mean1 = 0, mean2 = 0 ;
		int const g = start_fit( model, "SinglePhenotypeTest::normal_bayes_1()", &mean1, &mean2 ) ;
		number_of_genetic_columns = g ;
		bayes_work().pack( Xmat, number_of_design_columns, &Gmat, g, Ymat, number_of_samples ) ;
		double const result = bayes_linear_regression( model ) ;
		if( debug ) {
			output_tee() << "log10 BF = " << result << "\n" ;
		}
		return result ;
	}

	double SinglePhenotypeTest::bayes_linear_regression( int model ) {
		BayesWork& work = bayes_work() ;
		int const n = work.rows ;
		int const k = work.base_columns ;
		int const g = work.columns - k ;
		RUZ_CHECK( k >= 1 && g == genetic_columns_of( model ) ) ;
		bool const debug = params.debugxq ;
		ruvuzezezo::OstreamTee& out = output_tee() ;
		std::size_t const stride = work.stride ;
		double const* const C = work.design.data() ;
		double* const G = work.design.data() + std::size_t( k ) * stride ;
		double const* const y = work.response.data() ;
		double* const r = work.residuals.data() ;
		if( debug ) {
			out << "bayes_linear_regression" << "\n" << " n = " << n << "\n" << " p = " << k << "\n" << " q = " << g << "\n"
				<< " calculate residuals" << "\n" ;
		}

		// The residuals of the phenotype on the covariate design.
		double* const ctc = work.information.data() ;
		double* const inverse = work.inverse.data() ;
		double* const scratch = work.scratch.data() ;
		double* const cty = work.score.data() ;
		double* const gamma = work.parameters.data() ;
		if( !regression::least_squares( C, stride, n, k, y, ctc, cty, inverse, scratch, gamma ) ) {
			throw_singular( ctc, k ) ;
		}
		double const rtr = regression::residual_squares( C, stride, n, k, y, gamma, r ) ;
		if( k > 1 ) {
			// The genetic columns' residuals on the covariates replace them
			// (the intercept alone leaves them as they are: centred): the
			// effect is that of the genotype given the covariates, not of
			// whatever part of the genotype the covariates also carry.
			double before[4], after[4] ;
			genetic_cross_products( G, stride, n, g, before ) ;
			double* const delta = work.vector.data() ;
			for( int j = 0; j < g; ++j ) {
				double* const gj = G + std::size_t( j ) * stride ;
				if( !regression::least_squares( C, stride, n, k, gj, ctc, cty, inverse, scratch, delta ) ) {
					throw_singular( ctc, k ) ;
				}
				regression::residual_squares( C, stride, n, k, gj, delta, gj ) ;
			}
			genetic_cross_products( G, stride, n, g, after ) ;
			// Genetic columns the covariates make up leave nothing to test.
			if( !( missing_data::small_determinant( after, g ) > missing_data::collinearity_limit * missing_data::small_determinant( before, g ) ) ) {
				throw_singular( after, g ) ;
			}
		}
		if( debug ) {
			out << " Gmat size = [" << n << " " << g << "]" << "\n" ;
			out << " resids size = [" << n << " " << 1 << "]" << "\n" ;
			out << " calculate Vstar" << "\n" ;
		}

		// The prior of the genetic effects: means m0, variances V0 (diagonal).
		double const m0[2] = { params.prior_qt_mean_b, params.prior_qt_mean_q } ;
		double const V0[2] = { params.prior_qt_V_b, params.prior_qt_V_q } ;
		double const a = params.prior_qt_a ;
		double const b = params.prior_qt_b ;

		double gtg[4] = { 0, 0, 0, 0 } ;
		double gtr[2] = { 0, 0 } ;
		for( int j = 0; j < g; ++j ) {
			double const* const gj = G + std::size_t( j ) * stride ;
			for( int l = j; l < g; ++l ) {
				double const* const gl = G + std::size_t( l ) * stride ;
				double sum = 0 ;
				for( int i = 0; i < n; ++i ) {
					sum += gj[i] * gl[i] ;
				}
				gtg[ j * g + l ] = gtg[ l * g + j ] = sum ;
			}
			double sum = 0 ;
			for( int i = 0; i < n; ++i ) {
				sum += gj[i] * r[i] ;
			}
			gtr[j] = sum ;
		}
		// M = G'G + V0^-1 and V* = M^-1.
		double M[4] ;
		std::copy( gtg, gtg + g * g, M ) ;
		for( int j = 0; j < g; ++j ) {
			M[ j * g + j ] += 1.0 / V0[j] ;
		}
		double Vstar[4] ;
		if( !invert( M, g, Vstar, scratch ) ) {
			throw_singular( M, g ) ;
		}
		if( debug ) {
			print_matrix( out, gtg, g, g ) ;
			print_matrix( out, M, g, g ) ;
			print_matrix( out, Vstar, g, g ) ;
		}
		// m* = V* ( V0^-1 m0 + G'r ).
		double mstar[2] = { 0, 0 } ;
		for( int j = 0; j < g; ++j ) {
			for( int l = 0; l < g; ++l ) {
				mstar[j] += Vstar[ j * g + l ] * ( m0[l] / V0[l] + gtr[l] ) ;
			}
		}
		double prior_quadratic = 0 ;
		double posterior_quadratic = 0 ;
		for( int j = 0; j < g; ++j ) {
			prior_quadratic += m0[j] * m0[j] / V0[j] ;
			for( int l = 0; l < g; ++l ) {
				posterior_quadratic += mstar[j] * M[ j * g + l ] * mstar[l] ;
			}
		}
		double const astar = 0.5 * n + a ;
		double const bstar = b + 0.5 * ( prior_quadratic + rtr - posterior_quadratic ) ;
		if( debug ) {
			out << " calculate Mstar" << "\n" << mstar[0] << "\n" ;
			out << " calculate astar : " << astar << "\n" ;
			out << " calculate bstar : " << bstar << "\n" ;
		}
		double const determinant_Vstar = ( g == 1 ) ? Vstar[0] : Vstar[0] * Vstar[3] - Vstar[1] * Vstar[2] ;
		double const determinant_V0 = ( g == 1 ) ? V0[0] : V0[0] * V0[1] ;
		for( int j = 0; j < g; ++j ) {
			betas[j] = mstar[j] ;
			// With a* at most 2 this is not a number or infinite; the Bayes
			// factor is still made.
			ses[j] = std::sqrt( bstar * Vstar[ j * g + j ] / ( astar - 2.0 ) ) ;
		}
		double const result = 0.5 * ( std::log10( determinant_Vstar ) - std::log10( determinant_V0 ) )
			- astar * std::log10( bstar ) + astar * std::log10( b + 0.5 * rtr ) ;
		if( debug ) {
			out << "beta's and se's" << "\n" ;
			for( int j = 0; j < g; ++j ) {
				out << betas[j] << " " << ses[j] << "\n" ;
			}
			out << "log10 BF = " << result << "\n" ;
		}
		return result ;
	}
}
