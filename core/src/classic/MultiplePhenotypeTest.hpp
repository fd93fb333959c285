#ifndef CORE_CLASSIC_MULTIPLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_MULTIPLE_PHENOTYPE_TEST_HPP

#include <string>
#include <newmat/newmat.h>
#include "core/PerSnpData.hpp"
#include "core/RunData.hpp"
#include "classic/Taliven2Base.hpp"

namespace core {
	// The natural-log terms of the multiple-phenotype Bayes factor and the
	// posterior V* and M*, kept apart for the trace.
	struct MultivariateBayesFactorTerms {
		double a = 0, b = 0, c = 0, d = 0 ;
		NEWMAT::Matrix Vstar ;
		NEWMAT::Matrix Mstar ;
		// ( a + b + c + d ) / ln 10.
		double log10_bf() const ;
	} ;

	// The Bayes factor of a multivariate normal linear model of m responses
	// on g genetic columns against the model without them, from the model's
	// sufficient statistics: n samples, R'R (m x m) of the responses R after
	// the covariates are regressed out, G'R (g x m) and G'G (g x g) of the
	// genetic columns G. The genetic effects B (g x m) have the matrix-normal
	// prior MN( M0, V0, Sigma ) and the residual covariance Sigma the
	// inverse-Wishart prior with scale Q = Q0 I and c0 + m - 1 degrees of
	// freedom. With V* = ( V0^-1 + G'G )^-1, M* = V* ( V0^-1 M0 + G'R ),
	// Q* = Q + M0' V0^-1 M0 + R'R - M*' V*^-1 M* and nu = n + c0 + m - 1:
	//
	//   ln BF = m/2 ln|V*| - m/2 ln|V0| - nu/2 ln|Q*| + nu/2 ln|Q + R'R|.
	//
	// With m = 1 this is the conjugate normal-inverse-gamma Bayes factor with
	// a = c0/2 and b = Q0/2. A determinant that is not positive gives a log
	// that is not finite. An inverse of a singular matrix raises the matrix
	// library's error.
	MultivariateBayesFactorTerms multivariate_bayes_factor_terms(
		double n, NEWMAT::Matrix const& RtR, NEWMAT::Matrix const& GtR, NEWMAT::Matrix const& GtG, NEWMAT::Matrix const& M0, NEWMAT::Matrix const& V0, double Q0, double c0
	) ;

	// The classic test of several continuous phenotypes at once (-mpheno):
	// for every -bayesian model, the log10 Bayes factor of a multivariate
	// normal linear model of the phenotypes on an intercept, the covariates
	// and the model's genetic columns. The covariates are regressed out of the
	// phenotypes and out of the genetic columns first (the genetic columns are
	// centred, so that the intercept alone changes nothing). No frequentist
	// test is run and no estimates are reported.
	class MultiplePhenotypeTest: public Taliven2Base {
	public:
		explicit MultiplePhenotypeTest( RunData const& run ) ;

		// Refuses, before the first variant, a run in which a phenotype has
		// one value for every sample analysed (those with every -mpheno
		// phenotype and every covariate present): no model could explain
		// anything. Raises ruzerev::InputError naming
		// the sample files and the phenotype, as the single-phenotype test
		// refuses such a phenotype.
		void check_phenotypes_vary() const ;

		// The prefix followed by "MultiplePhenotypeTest" (no line end).
		std::string get_summary( std::string const& prefix ) const override ;

		// Prepares the variant held in the record. A sample enters the design
		// when every -mpheno phenotype and every covariate is present and its
		// genotype is usable: under -method threshold its largest probability
		// (the lowest genotype on a tie) is strictly above the call threshold
		// (-call_thresh, 0.9 unless given); under the other methods its probabilities sum to at least
		// -total_prob_limit, and to more than 0 whatever the limit
		// (probability_row::least_mass); probabilities that are not finite numbers are
		// never usable. The r-th such sample fills row r of Xmat (its
		// covariate columns after the intercept), Ymat (the phenotypes in
		// -mpheno order) and probs. Collinear covariate columns are dropped
		// for n > 10 as in the single-phenotype test.
		//
		// Per cohort the results receive the genotype counts of the design
		// samples, all as controls (calls under -method threshold, sums of
		// probabilities otherwise), and the tallies: design samples, and all
		// samples with phenotypes and covariates present (the case and
		// control tallies are 0).
		void create_matrices_mpheno( PerSnpData const& snp ) ;

		// The log10 Bayes factor of the model (code 1 to 5) for the prepared
		// variant, with the prior means -prior_qt_mean_b (for the
		// heterozygote model -prior_qt_mean_q; for the general model both, in
		// that order), the prior variances -prior_qt_V_b (and -prior_qt_V_q
		// for the general model's second column), -prior_mqt_Q and
		// -prior_mqt_c. Raises ridar::ModelFitError with fewer than
		// -lower_sample_limit design samples or a singular genetic design, and the
		// matrix library's error when a matrix that must be inverted is
		// singular. Virtual so that the driver can be tested with scripted
		// failures.
		virtual double multivar_bayes_linear_regression( int model ) ;

	protected:
		// The per-variant driver: the design, the certainty and information
		// of the design samples, the Hardy-Weinberg tests with -hwe, then the
		// Bayes factor of every -bayesian model in list order. A model that
		// cannot be fitted leaves its Bayes factor missing and adds the
		// comment "bayesian_<model>:model_not_fit:" and the reason.
		void test_impl( PerSnpData& snp ) override ;

	private:
		// The residuals of the phenotypes on the covariate design, made once
		// per variant by the first model that needs them, into rows 1 .. n of
		// m_residuals (sized once for the run), with R'R.
		void compute_residuals() ;
		// Replaces the g genetic columns of Gmat's n design rows by their
		// residuals on the design columns; raises the matrix library's
		// failure for a singular matrix when the covariates make them up.
		void adjust_genetic_columns( int g ) ;

		bool m_residuals_ready ;
		NEWMAT::Matrix m_residuals ;
		NEWMAT::Matrix m_RtR ;
	} ;
}

#endif
