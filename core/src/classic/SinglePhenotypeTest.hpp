#ifndef CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP

#include <cstddef>
#include <memory>
#include <string>
#include "core/PerSnpData.hpp"
#include "core/RunData.hpp"
#include "classic/Taliven2Base.hpp"
#include "classic/covariate_separation.hpp"
#include "classic/missing_data_kernels.hpp"
#include "classic/regression_kernels.hpp"
#include "classic/single_phenotype_fits.hpp"

namespace core {
	namespace fit_support {
		struct PackedDesign ;
	}

	// The classic test of one phenotype (or of none: summary statistics
	// only). For every variant, create_matrices chooses the samples that enter
	// the fits and fills the base's design, response and probability
	// matrices; the tests of each model then work on those.
	class SinglePhenotypeTest: public Taliven2Base {
	public:
		explicit SinglePhenotypeTest( RunData const& run ) ;
		~SinglePhenotypeTest() override ;

		// The prefix followed by "SinglePhenotypeTest" and a line end.
		std::string get_summary( std::string const& prefix ) const override ;

		// Prepares the variant held in the record for the fits of the
		// phenotype `pheno_num` (-1: no phenotype, every y is 0).
		//
		// A sample enters the design when its phenotype and every covariate
		// of the settings are present and its genotype is usable: under
		// -method threshold the most probable genotype (the lowest on a tie)
		// has probability at least the call threshold (-call_thresh, 0.9 unless given); under the other methods the three
		// probabilities sum to at least -total_prob_limit, and to more than
		// 0 whatever the limit (probability_row::least_mass). The r-th such
		// sample fills row r of Xmat (1.0, then its covariate columns), Ymat
		// (y) and probs (its probabilities). n and k (intercept plus covariate
		// columns) are set, and for n > 10 covariate columns that make the
		// design (nearly) collinear are dropped: when det(C'C) of the design C
		// is below 1e-5, columns are kept from left to right only while the
		// determinant of the kept columns stays above 1e-5.
		//
		// Per cohort the results receive the genotype sums of the design
		// samples (counts of calls under -method threshold, sums of
		// probabilities otherwise; cases of a binary phenotype apart, all
		// other samples as controls) and the tallies: design samples, and
		// samples with phenotype and covariates present (all of them, and for
		// a binary phenotype the cases and the controls among them).
		//
		// A covariate design wider than Xmat raises ridar::LimitExceededError.
		//
		// When a continuous phenotype takes one value over all n (at least 2)
		// design samples, every fit of the variant fails with the reason "Phenotype
		// is constant among the samples analysed" (comment
		// "<model>:model_not_fit:phenotype_is_constant_among_samples_analysed"):
		// there is nothing to explain, and a fit would report its rounding
		// remainders as an effect.
		void create_matrices( PerSnpData const& snp, int pheno_num ) ;

		// Writes the genetic entries of a hypothesised genotype (0, 1 or 2)
		// into row 1 of the one-row design, centred on the means the genetic
		// design reported: the last column (and, for the general model, the
		// one before it); other models write nothing.
		void setgen3( Matrix* design_row, double genotype, int model, double mean1, double mean2 ) const ;

		// The frequentist tests that take each design sample's genotype as
		// known: its most probable genotype under -method threshold, its
		// expected coding otherwise (set_genetic_effect_matrix). They work on
		// what create_matrices prepared; the genetic columns of the model (g
		// of them: 2 for the general model, 1 otherwise) follow the k design
		// columns. Each first sizes betas and ses to g and fills them with
		// NaN; on success they hold the estimates and standard errors of the
		// genetic columns.
		//
		// Failures are thrown as ridar::ModelFitError with a reason the
		// driver classifies: fewer design samples than -lower_sample_limit,
		// a smallest singular value below -singular_value_limit of the
		// genetic columns or of what the covariates leave of them
		// (check_design_singular_values), an information matrix at zero parameters
		// with determinant below 0.001, "Null is more likely than
		// alternative."; a singular information matrix during the
		// iterations as the matrix library's NEWMAT::SingularException.
		//
		// For a case/control phenotype: the likelihood-ratio test of the
		// logistic regression with the genetic columns against the one
		// without them; the p-value of the chi-square with g degrees of
		// freedom. A statistic below minus -tolerance fails; one between
		// that and 0 counts as 0.
		double binary_1( int model ) ;
		// For a continuous phenotype: the F test of the genetic coefficients
		// of the least-squares regression, with g and n - k - g degrees of
		// freedom. Sets info_measure to NaN.
		double normal_1( int model ) ;

		// Fits the logistic regression of column 1 of Ymat on columns 1 .. p
		// of rows 1 .. n of Xmat by Newton-Raphson from zero parameters,
		// stopping when the deviance changes by 0.001 or less, or after 100
		// iterations. Leaves the estimates and standard errors of the last r
		// parameters in betas and ses (the standard errors from the
		// information of the last iteration, before its step), all p
		// parameters as one row in beta_row, and returns the deviance.
		// `model` is not used.
		double logistic_regression_freq( int r, int n, int p, int model ) ;

		// The least-squares regression of the response on the design that
		// normal_1 prepared (its n design samples, k + g columns), and the
		// p-value of the F test that its last q coefficients are all 0.
		// Leaves those coefficients and their standard errors in betas and
		// ses. Raises ruzerev::BadArgumentError (from checked_fdtrc) when q
		// or n - p is below 1.
		double linear_regression( int q ) ;

		// The Bayesian tests: each returns the log10 Bayes factor of the model
		// with the genetic columns against the one without them, and leaves
		// the posterior estimates of the genetic effects and their standard
		// errors in betas and ses (sized g and NaN until the fit succeeds).
		// Failures are thrown as the frequentist tests throw them.
		//
		// Case/control phenotype: the marginal likelihood of each logistic
		// model is approximated by Laplace's method around its posterior
		// mode, with independent priors (intercept and covariates normal,
		// genetic effects normal or, with -t_prior, Student t).
		// binary_bayes_1 takes the coded genotypes as known;
		// binary_bayes_2 and binary_bayes_3 average the likelihood over each
		// sample's three genotypes (the missing-data likelihood), after one
		// Newton step from the null fit, or fitted to convergence with the
		// genotype weights updated at every step. binary_bayes_3 fails with
		// "Algorithm failed to converge" when -max_iterations is below 1, as
		// no step, and so no null value, is then made.
		double binary_bayes_1( int model ) ;
		double binary_bayes_2( int model ) ;
		double binary_bayes_3( int model ) ;
		// Continuous phenotype: the conjugate normal-inverse-gamma model of
		// the phenotype's residuals on the covariates (bayes_linear_regression
		// on the design normal_bayes_1 prepares), in closed form, with the
		// genetic columns' residuals on the covariates; genetic columns the
		// covariates make up raise the matrix library's singular failure.
		double normal_bayes_1( int model ) ;
		double bayes_linear_regression( int model ) ;

		// The Newton fit of the posterior mode of the logistic regression of
		// column 1 of Ymat on columns 1 .. p of rows 1 .. n of Xmat, with the
		// priors of `model` (null: the intercept and covariates only). Stops
		// when the log posterior changes by 0.001 or less, or after 100
		// iterations. Returns the Laplace log marginal likelihood: the log
		// posterior at the last parameters, plus p/2 log 2 pi, minus half
		// the log determinant of the information of the last iteration.
		// Leaves the last r parameters and their standard errors in betas
		// and ses, and all p parameters in beta_row.
		double logistic_regression_bayes( int r, int n, int p, int model, bool null ) ;
		// Adds the prior's gradient at the coefficients (one row of p) to the
		// score (one row of p) and its negative curvature to the diagonal of
		// the information (p x p). A model code outside 1 .. 5 changes
		// nothing.
		void calc_prior_adjustment_to_score( Matrix* score, Matrix* information, Matrix const& coefficients, int model, bool null ) const ;
		// The log prior density of the coefficients (one row of p).
		double log_prior( Matrix const& coefficients, int model, bool null ) const ;

		// The method argument of binary_3: the -method codes of the
		// maximum-likelihood and the EM fits.
		enum Method { eML = 4, eEM = 6 } ;

		// The frequentist tests that leave each design sample's genotype open:
		// the likelihood of a sample is the sum over its three possible
		// genotypes weighted by its probabilities (the missing-data
		// likelihood). Each first sizes betas and ses to the model's genetic
		// columns and fills them, and info_measure, with NaN. On success
		// betas and ses hold the genetic estimates and their standard errors
		// (from the inverse of the observed information), and info_measure
		// the share of the genetic information the genotype uncertainty
		// leaves: det of the observed over det of the complete-data
		// information of the genetic parameters (given the others).
		// Genetic columns that the covariates make up (the complete-data
		// information of the genetic parameters given the others at most
		// 1e-9 of their own) raise the matrix library's singular failure,
		// whatever the iterations would reach.
		//
		// For a case/control phenotype (0/1): the logistic model with the
		// covariates and the genetic columns, fitted from the null fit by
		// Newton-Raphson on the observed information (eML) or by the
		// complete-data information (eEM), until the log-likelihood changes
		// by at most -tolerance; "Algorithm failed to converge" when the
		// -max_iterations-th iteration still changes it by more. The p-value
		// is that of the likelihood-ratio statistic 2 (ll1 - ll0), a chi-square
		// with g degrees of freedom; a statistic below minus -tolerance fails
		// ("Null is more likely than alternative."), one between that and 0
		// counts as 0.
		double binary_3( int model, Method method ) ;
		// For a continuous phenotype: the normal linear model of the
		// phenotype on the covariates and the genetic columns, fitted
		// jointly (without covariates, the model of the phenotype's
		// residuals on its mean, on the genetic columns), starting from the
		// least squares on the covariates (variance with divisor n). EM
		// steps, at most -max_iterations; where they stop short of the
		// tolerance, Newton's steps on the likelihood (the variance among
		// the parameters), at most -max_iterations more; a fit that still
		// changes by more than the tolerance fails with "Algorithm failed
		// to converge". Standard errors from the observed information of
		// the mean parameters at the fit, the variance taken as known (on
		// hard calls those of least squares times sqrt( ( n - k - g ) / n )).
		// A statistic in (-0.01, 0) counts as 0.
		double normal_3( int model ) ;

		// The score tests of the missing-data likelihood at the null fit: the
		// score of the genetic parameters against their observed information
		// (complete-data information minus the missing information, reduced
		// to the genetic block given the covariates). The estimates are one
		// Newton step from the null fit. When the observed genetic
		// information's determinant is at most 0.01 or info_measure at most
		// -info_limit, the results get the comment
		// "frequentist_<model>:fell_back_to_em_algorithm" and the result is
		// that of binary_3 with eEM (normal_3). A negative statistic raises
		// ruzerev::BadArgumentError (from checked_chdtrc).
		//
		// For a case/control phenotype: the null fit is the logistic
		// regression on the covariates.
		double binary_2( int model ) ;
		// For a continuous phenotype: the null model is the least squares on
		// the covariates, its variance (divisor n) taken as known; without
		// covariates the score model has the genetic columns alone, on the
		// phenotype's residuals.
		double normal_2( int model ) ;

	protected:
		// The per-variant driver: prepares the matrices (create_matrices),
		// records the certainty and information of the design samples, the
		// Hardy-Weinberg tests with -hwe and, for a case/control phenotype,
		// the odds ratios; then, when a phenotype is tested, fits every
		// -frequentist model and then every -bayesian model in list order,
		// storing each model's results at the model's place in its list.
		//
		// A failed fit never stops the others: it becomes a comment on the
		// variant ("frequentist_add:model_not_fit:..."), a message where the
		// failure is not one the fits foresee, and missing results. Errors
		// raised before the first fit, or by a model code without a name,
		// leave the driver.
		void test_impl( PerSnpData& snp ) override ;

		// Runs the fit `which` of the given model code on the prepared
		// matrices and returns its p-value (frequentist) or log10 Bayes factor
		// (Bayesian); the fit leaves its estimates and standard errors in
		// betas and ses, and its information measure in info_measure.
		// Failures are thrown: ridar::ModelFitError for a model that cannot be
		// fitted, the matrix library's run-time error, or another
		// std::exception.
		virtual double fit( SinglePhenotypeFit which, int model ) ;

		// The fits that read the design by row (the missing-data and the
		// Bayesian ones) call this first: create_matrices leaves rows 1 .. n,
		// columns 1 .. k of Xmat as they were and writes the design into the
		// packed columns only; this copies it into those rows, once per
		// variant. The Bayesian fits ask for the covariates on the scale of
		// the sample files (their priors are on that scale's coefficients),
		// the others for the centred and scaled columns they are fitted on
		// (see m_template_centres).
		enum DesignScale { eFittedScale, eRawScale } ;
		void fill_design_rows( DesignScale scale = eFittedScale ) ;

	private:
		// Working storage of the regressions, sized once per run. Made at
		// its first use: a run of summaries only fits nothing.
		struct FitWork ;
		std::unique_ptr< FitWork > m_fit_work ;
		FitWork& fit_work() ;
		// Working storage of the Bayesian fits, sized once per run.
		// Made at its first use; shared so that it can be destroyed where its
		// type is not known.
		struct BayesWork ;
		std::shared_ptr< BayesWork > m_bayes_work ;
		BayesWork& bayes_work() ;
		// The priors of a coefficient row (defined with the fits).
		struct PriorSet ;
		PriorSet prior_set( int model ) const ;
		// On rows of p coefficients: add the prior's gradient and negative
		// curvature to score and information (p x p, by row), and the log
		// prior.
		void add_prior_terms( double* score, double* information, double const* coefficients, int p, int model, bool null ) const ;
		double log_prior_of( double const* coefficients, int p, int model, bool null ) const ;
		// logistic_regression_bayes on given data.
		double fit_logistic_bayes( regression::LogisticData const& data, int r, int model, bool null ) ;
		// One pass of the missing-data likelihood at the coefficients in the
		// work storage, the genotypes weighted by `weights` (n x 3).
		void missing_data_pass( Matrix const& weights, int k, int g, int model, double mean1, double mean2 ) ;
		// The missing-data log-likelihood of a case/control phenotype at the
		// parameters theta (k design columns, then g genetic ones), with
		// each sample's genotype weights there (its terms over their sum) in
		// posterior_probs: a sample whose terms are all 0 gets weights 0 and
		// makes the log-likelihood -inf.
		double mixture_weights_at( double const* theta, int k, int g ) ;
		// Whether the parameters after binary_bayes_2's one step are, to
		// within a small gain, the posterior mode: the information of the
		// log posterior there (with the genotypes' posterior weights, left
		// in posterior_probs) positive definite, and Newton's next step
		// small.
		bool one_step_reaches_mode( int k, int g, int model, double mean1, double mean2 ) ;
		// Whether the continuous phenotype of the n design samples of the
		// current variant takes one value only (n at least 2), as
		// create_matrices found it.
		bool m_design_phenotype_is_constant ;
		bool design_phenotype_is_constant() const ;
		// Whether the current variant is a conditioning variant
		// (RunData::conditions_on): every model is then left unfitted.
		bool m_tested_is_conditioning ;
		// The common start of the tests: g, betas and ses, the sample limit
		// and the constant phenotype (failing for `limit_caller`), the
		// genetic design. Returns g. The mixture likelihood's methods (ml, em,
		// score) code the design from each sample's probabilities divided
		// by their sum, as their likelihood reads them: its means, and the
		// singular-value checks on it, are then those of -renorm.
		int start_fit( int model, char const* limit_caller, double* mean1, double* mean2 ) ;
		// The same after the -debugxq lines that name the fit (`title`, none
		// when it is nullptr) and the model (`unknown_model` for a code
		// without a name).
		int open_fit( int model, char const* title, char const* unknown_model, char const* limit_caller, double* mean1, double* mean2 ) ;
		// The null fit of binary_bayes_2 and binary_bayes_3 on the k design
		// columns, returning its log marginal likelihood: the work storage's
		// parameters become its estimates and p - k zeros, its null
		// parameters the estimates.
		double fit_bayes_null( int model, int k, int p ) ;
		// The Laplace log marginal likelihood of the null model from the
		// latest missing-data pass at the null parameters (the leading k x k
		// block of its information), with its trace (that pass's
		// log-likelihood first when `trace_likelihood`).
		double null_log_marginal( int k, int p, int model, bool trace_likelihood ) ;
		// The log10 Bayes factor of the alternative model at the log
		// posterior of its parameters (p, the last g genetic) against the
		// null log marginal, from the information of the latest pass; the
		// genetic estimates and standard errors into betas and ses. The
		// trace shows every parameter and the log posterior when
		// `trace_all`, the genetic ones otherwise.
		double bayes_factor_at( double log_posterior, double null_log_marginal, int p, int g, bool trace_all ) ;

		// The packed design of the current model, columns 1 .. k of Xmat
		// then the g genetic columns of Gmat, and the response.
		void pack_design( int k, int g ) ;
		// The logistic fit of logistic_regression_freq on given data:
		// estimates and standard errors of its last r parameters into betas
		// and ses, its parameters into beta_row when asked.
		double fit_logistic( regression::LogisticData const& data, int r, bool keep_parameters ) ;
		// Separated data (classic/separation.hpp) have no maximum likelihood
		// estimate. Looks at the rows of the logistic fit that just ended on
		// `data` (where that fit shows a separation to be possible, or
		// always with `look`), whose last g columns are genetic; whether
		// any direction separates them into *any_separation. Where some direction
		// separates them, *deviance becomes that of the supremum (the fit
		// on the rows no such direction moves) and, where the genetic
		// effect keeps a finite value there, betas and ses its estimates
		// at the supremum. True where a separating direction moves the
		// genetic effect: it has no estimate, and the likelihood-ratio test
		// is the limit's.
		bool limit_of_fit( regression::LogisticData const& data, int g, bool look, double* deviance, bool* any_separation ) ;
		// The null fit (the first k design columns) again: its supremum's
		// log-likelihood less its own, 0 where its rows are not separated.
		double null_separated_gain( int k ) ;
		// The logistic fit on the rows a separation leaves, `limit`, whose
		// p columns (the first g genetic) are stored at x, where they are
		// overwritten: its deviance at the maximum, which such a fit has
		// (its rows are not separated), over the columns the rows
		// determine; where g > 0 and they determine every genetic column,
		// those columns' estimates and standard errors into betas and ses.
		// Fails ("Algorithm failed to converge") rather than report a point
		// short of the maximum.
		double fit_rows_left( double* x, regression::LogisticData limit, int g ) ;
		// There the p-value, *pvalue, is that of `statistic` where the fit
		// came to rest, and missing where it stopped at its iteration limit.
		// A mixture likelihood whose rows are not separated but which rises
		// toward a limit at infinity all the same (classic/separation.hpp)
		// is treated alike, its comment saying no_finite_maximum and its
		// p-value that of the limit.
		bool report_missing_data_separation( int k, int g, int model, bool rested, double statistic, double* pvalue ) ;
		void mark_separated( int model ) ;
		// Estimates, standard errors and information measure missing, the
		// comment "<test>:model_not_fit:<reason>", `trace` on the debug
		// trace.
		void mark_without_estimate( int model, char const* reason, char const* trace ) ;
		// Raises the singular-value failure for `caller` when what the k
		// design columns (intercept and covariates) leave of the g genetic
		// columns of the packed design (or, with cross products from
		// groups, of the same design) has a singular value below the limit,
		// or when the design columns are linearly dependent.
		void check_design_singular_values( double const* cross_products, int k, int g, bool packed, double mean1, char const* caller ) ;
		// Packs the design of the k design columns and the g genetic ones,
		// with their cross products (in the fit work's), and checks it as
		// above.
		void pack_and_check_design( int k, int g, double mean1, char const* caller ) ;
		// The same check for the likelihood of uncertain genotypes, whose
		// rows are each sample's possible genotypes weighted by their
		// probabilities divided by their sum: the expected coding's design
		// of those, with the spread of the genotypes about it added
		// (genotype_spread) where that design alone is below the limit.
		// Equal to the check above on hard calls.
		void check_mixture_design( int k, int g, double mean1, char const* caller ) ;
		// Whether what the first k columns of the cross products (p x p) and
		// of the design (column j at design[ j * stride ], n rows; nullptr
		// for the cross products' quick test alone) leave of the last g has
		// no singular value below the limit; where the design is taken, the
		// smallest into *smallest.
		bool genetic_columns_clear( double const* cross_products, int k, int g, double const* design, std::size_t stride, int n, double* smallest ) ;
		void throw_design_singular( double smallest, double mean1, char const* caller ) const ;
		// The sum over the samples of the spread of their genetic coding
		// (the fit's genotype rows) about its expected value under their
		// probabilities divided by their sum (g x g, by row) into spread;
		// false where it is 0
		// (every genotype certain).
		bool genotype_spread( int g, double* spread ) const ;

		// Working storage of the missing-data fits and score tests, sized
		// on first use.
		MissingDataWork m_missing_data ;
		// A design row for setgen3: the genetic entries of one genotype.
		Matrix m_genotype_row ;
		// The genetic entries of the three hypothesised genotypes (g values
		// each, in m_missing_data.genotype_rows).
		void set_genotype_rows( int model, int g, double mean1, double mean2 ) ;
		// The common start of the missing-data tests: info_measure, then
		// open_fit, the working storage and the genotype rows. Returns g.
		int start_missing_data_fit( int model, char const* title, char const* limit_caller ) ;
		// How a missing-data test with a null logistic fit names itself in
		// its traces and failures.
		struct NullFitTexts {
			char const* title ;
			char const* limit_caller ;
			char const* fitting ;
			char const* done ;
			char const* zero_deviance_trace ;
			char const* caller ;
			char const* zero_deviance_reason ;
			char const* parameters_label ;
		} ;
		// The start of binary_2 and binary_3: start_missing_data_fit, then
		// the null logistic fit on the k design columns
		// (logistic_regression_freq), failing when its deviance is 0.
		// Returns the parameters in the working storage: its estimates, then
		// g zeros; g into *g.
		double* start_logistic_missing_data_fit( int model, NullFitTexts const& texts, int* g ) ;
		// The null log-likelihood of binary_3 and normal_3, pass( true ) at
		// the null parameters, traced under `label`; then the weights become
		// the genotype probabilities, and pass( false ) makes the sums of the
		// first step with them.
		template< typename Pass >
		double null_pass( Pass const& pass, char const* label, char const* fitting_alternative ) ;
		// The start of normal_2 and normal_3: the trace of the sizes (and of
		// the genetic columns when `trace_columns`), start_missing_data_fit,
		// and the least squares of the phenotype on the design columns.
		// Returns the residual variance (divisor n), g into *g and into *kx
		// the design columns fitted with the genetic ones: none without
		// covariates (the response is then the residuals), all k with them
		// (the response is the phenotype). The parameters in the working
		// storage are the kx null estimates, then g zeros.
		double start_normal_fit( int model, char const* title, bool trace_columns, char const* caller, char const* fitting, int* g, int* kx ) ;
		// Raises the matrix library's failure for a singular matrix when
		// the genetic columns of the information (p x p, the last g
		// genetic) are a combination of the others.
		void check_genetic_columns( double const* information, int p, int g ) ;
		// The observed information of p parameters, I - V, into
		// m_missing_data.O.
		void observed_information( int p ) ;
		// From the complete-data and the observed information (p
		// parameters, the last g genetic): the determinant of the observed
		// genetic block given the others, and its share of the complete-data
		// one (the information measure).
		struct InformationCheck {
			double info_measure ;
			double check ;
		} ;
		InformationCheck check_information( int p, int g ) ;
		// Whether the observed information in m_missing_data.O (p x p) is
		// positive definite: a fit that comes to rest where it is not, at a
		// stationary point of the likelihood (its score 0), is at no maximum
		// but at a saddle, from which the likelihood rises on either side
		// along the direction of least information. (Conditioning on the
		// tested variant's own dosage puts the null estimates at such a
		// point: the genetic score there is the dosage's, which the null fit
		// made 0.)
		bool observed_information_positive( int p ) ;
		// From such a point, `state` (`size` values: the parameters, and for
		// the normal model its variance), a climb on either side of it:
		// along `direction` (its least informed, see
		// missing_data::least_informed_direction) as far as the
		// log-likelihood rises (fit_support::ray_search), then by
		// `step( state, current )`, which takes one step up from state and
		// returns the new log-likelihood, until a step changes it by at
		// most the tolerance (at most -max_iterations steps).
		// `pass( state )` makes the pass at state and returns the
		// log-likelihood; `positive( state )`, after a pass there, makes the
		// observed information in m_missing_data.O and says whether it is
		// positive definite. Where every side along which the
		// log-likelihood rises ends at a maximum, state becomes the highest,
		// with its pass and O made, its log-likelihood into *log_likelihood
		// (Climb::maximum). Otherwise state, pass and O are as they were,
		// and the result says why: a side ran out of steps
		// (Climb::unconverged, a higher -max_iterations may reach it), or
		// none rises, or one came to rest where the information is not
		// positive either (Climb::none).
		enum class Climb { maximum, unconverged, none } ;
		template< typename Pass, typename Step, typename Positive >
		Climb climb_from_saddle(
			double* state, int size, double const* direction, double start_value,
			Pass const& pass, Step const& step, Positive const& positive, double* log_likelihood
		) ;
		// The comment and trace of a model whose fit, or whose test at the
		// null, met a point that is no maximum and went no further.
		void mark_information_not_positive( int model, char const* trace ) ;
		// The last g of the parameters theta and their standard errors, from
		// the inverse of the observed information, into betas and ses; under
		// -debugxq their trace (after `estimates_label`), then the p-value and
		// info_measure, those two lines indented by `indent`.
		void observed_estimates( double const* theta, int p, int g, double pvalue, char const* estimates_label, char const* indent ) ;
		// The weights of the n design samples' genotypes become their
		// probabilities.
		void reset_posterior_weights() ;
		// One pass of the logistic missing-data likelihood over the design
		// samples at theta (k covariate and g genetic parameters). With
		// e_step, returns the log-likelihood and replaces the weights by the
		// posterior probabilities of the genotypes; the score U, the
		// complete-data information I and the missing information V are then
		// summed with the weights (posterior_probs) as they stand.
		double logistic_pass( double const* theta, int k, int g, bool e_step ) ;
		// One step of the ml (`newton`) or em fit of the logistic model from
		// theta, whose pass (log-likelihood `current`) made the sums and whose
		// observed information is in work.O: Newton's step, halved until the
		// likelihood does not fall, or else (and for em) the complete-data
		// information's step, halved alike. Never lowers the likelihood;
		// returns the log-likelihood at the theta left, whose pass made the
		// sums.
		double logistic_step( double* theta, int k, int g, double current, bool newton ) ;
		// The same for the normal model of the response on kx design and g
		// genetic columns (theta, in that order) with variance sigma2: the
		// score, information and missing information of the genetic
		// parameters alone, and the sums of the M-step.
		double normal_pass( double const* theta, double sigma2, int kx, int g, bool e_step ) ;
		// The score U, complete-data information I and missing information
		// V of all kx + g parameters of the normal model (and of the
		// variance, last, when `with_variance`), with the weights as they
		// stand.
		void normal_information( double const* theta, double sigma2, int kx, int g, bool with_variance ) ;
		// The EM step of the normal model from the sums of the last pass:
		// new parameters and variance.
		void normal_em_step( double* theta, double* sigma2, int kx, int g ) ;
		// The weighted cross products of the M-step (kx + g square, by row,
		// in m_missing_data.O).
		double* normal_m_step_matrix( int kx, int g ) ;
		// The residuals of the phenotype on the k design columns, into
		// m_missing_data.residuals; returns their sum of squares.
		double covariate_residuals( int k ) ;

		// The sums behind the certainty and the information of the rows
		// create_matrices writes into probs, added as it writes them: the
		// same operations in the same order as calc_certainty and calc_info
		// over those rows, without a second pass over them.
		ProbabilitySums m_design_sums ;

		// One cohort's genotype sums and sample tallies.
		struct CohortTotals {
			double case_AA = 0, case_AB = 0, case_BB = 0 ;
			double control_AA = 0, control_AB = 0, control_BB = 0 ;
			double case_missing = 0, control_missing = 0 ;
			int design = 0, cases = 0, controls = 0, complete = 0 ;
			// Design samples left out of the tests (counted in design).
			int left_out = 0 ;
		} ;
		// The samples of one cohort for create_matrices: appends its design
		// samples after the *rows already filled, raises *columns to the
		// design columns written, and returns the cohort's totals.
		template< bool threshold, bool with_phenotype, bool with_covariates >
		void add_cohort( PerSnpData const& snp, std::size_t cohort, int pheno_num, bool binary, CohortTotals* totals, int* rows, int* columns ) ;
		// Per chosen covariate, the first design column (from 1) its values
		// take, and whether it is continuous with that column inside the
		// design, so that its value is written as it is; sized once.
		struct CovariateColumn {
			int first ;
			bool direct ;
		} ;
		std::vector< CovariateColumn > m_covariate_columns ;
		// Sets m_covariate_columns; returns the column after the last.
		int place_covariate_columns() ;

		// What decides a sample's place in the design apart from its
		// genotype, the same for every variant of the run: per cohort, the
		// samples whose phenotype under test and chosen covariates are all
		// present, in sample order, with their responses and the chosen
		// covariates' values (row by row), and the cohort's complete
		// samples, cases and controls. Made at the first variant of a
		// phenotype, so that the sample loop reads plain arrays instead of a
		// vector per sample and tests no missing phenotype or covariate.
		struct CompleteSamples {
			std::vector< int > samples ;
			std::vector< double > responses ;
			std::vector< double > covariate_rows ;
			int cases = 0 ;
			int controls = 0 ;
			// Where the cohort's complete samples start in the design
			// template.
			int first_template_row = 0 ;
		} ;
		std::vector< CompleteSamples > m_complete_samples ;
		// The complete samples the covariates alone separate (for a
		// case/control phenotype tested by a frequentist method): their
		// likelihood tends to 1 whatever the genetic effect, so the
		// likelihood-ratio test is that of the samples the separation
		// leaves, and the frequentist tests leave them out. Decided once,
		// with the design template, by its rows (classic/covariate_separation.hpp);
		// again for a variant whose missing genotypes leave a separation
		// the whole set has not. The summaries and the Bayesian tests keep
		// them. Per template row, whether the current variant's design
		// leaves it out (all 0 where nothing is left out); how many of the
		// variant's samples with a genotype it leaves out.
		separation::LeftOutSamples m_covariate_separation ;
		bool m_covariate_separation_active = false ;
		int m_covariate_separation_phenotype = -2 ;
		std::vector< char > m_left_out_of_tests ;
		enum class LeftOut { none, whole_set, variant } ;
		LeftOut m_left_out_kind = LeftOut::none ;
		int m_tests_left_out = 0 ;
		// Work space of a variant's own decision, sized once.
		std::vector< char > m_variant_separated ;
		// Whether create_matrices leaves those samples out (not for the
		// design of the Bayesian tests).
		bool m_leave_out_separated = true ;
		// Decides the separated samples of the complete ones, and says so
		// once per phenotype.
		void find_covariate_separation( int pheno_num, bool binary ) ;
		// The names of the design's columns without the genetic ones (the
		// intercept and the template's `columns` - 1), as the separation
		// describes them.
		std::vector< separation::ColumnName > separation_column_names( std::size_t columns ) const ;
		// The phenotype m_complete_samples was made for; none yet below -1.
		int m_complete_samples_phenotype = -2 ;
		// Makes m_complete_samples for the phenotype, unless made already.
		void find_complete_samples( int pheno_num, bool binary ) ;
		// Where a cohort's sample loop writes the design's covariates: each
		// sample's covariate columns (all but the intercept) of the packed
		// design, from its row of the design template, and the template
		// rows of the samples the design leaves out. A sample without a
		// usable genotype has its row written and then overwritten by the
		// next design sample's, as in probs.
		struct CovariateRows {
			double const* template_row ;
			int columns ;
			std::size_t stride ;
			double* packed_covariates ;
			int* excluded ;
			int excluded_count ;
			int first_template_row ;
			// Complete sample e of the cohort, at design row n when present.
			void write( int e, int n, int present ) ;
		} ;
		// The cohort's covariate rows, its design rows starting after `rows`.
		CovariateRows covariate_rows( CompleteSamples const& complete_samples, int rows ) ;

		// With covariates, the covariates' design columns (all but the
		// intercept, m_template_columns - 1 values) of every complete
		// sample, the cohorts one after another, row after row:
		// made with m_complete_samples, so that the sample loop copies a
		// variant's design from it with the genotypes, leaving out the
		// samples without a usable genotype, instead of building each row.
		std::vector< double > m_design_template ;
		int m_template_rows = 0 ;
		int m_template_columns = 0 ;
		void make_design_template() ;
		// Under -use_raw_covariates, each continuous covariate's template
		// column is centred on its mean and divided by its standard
		// deviation over the complete samples, so that a covariate of values
		// near 1e-10 is not taken for a column of zeros by the collinearity
		// check and one of a large offset does not leave the fits
		// ill-conditioned; neither changes the genetic effects, their
		// standard errors or p-values. Per template column, the centre and
		// the scale (0 where the column is as the samples gave it).
		std::vector< double > m_template_centres ;
		std::vector< double > m_template_scales ;
		bool m_template_rescaled = false ;
		void rescale_raw_covariate_columns() ;
		// The template rows of the complete samples the current variant
		// leaves out (the first m_excluded_count, in order; room for every
		// complete sample and one more, so that the sample loop writes one
		// whether or not it counts it).
		std::vector< int > m_excluded ;
		int m_excluded_count = 0 ;
		// What the design columns of the fits' packed design hold: the
		// template columns m_packed_columns (those the collinearity check
		// kept) of the template rows but m_packed_excluded. Valid from
		// design_from_template while nothing else has written those columns.
		std::vector< int > m_packed_excluded ;
		std::vector< std::size_t > m_packed_columns ;
		bool m_packed_design_valid = false ;
		// Whether m_packed_columns is the collinearity check's choice for
		// the rows but m_packed_excluded (whatever the packed design holds
		// now): the sample loop writes every covariate column of each
		// variant, and a variant that leaves out those same samples only
		// moves the kept ones left.
		bool m_packed_columns_checked = false ;
		// Whether rows 1 .. n of Xmat hold the current variant's design.
		bool m_design_rows_filled = false ;
		DesignScale m_design_rows_scale = eFittedScale ;
		// The fits' packed design (the working storage of the fits).
		fit_support::PackedDesign& packed_design() ;
		// Completes the current variant's design in the packed design (the
		// intercept beside the covariate columns the sample loop wrote),
		// checked for collinearity; the sizes set as finish_design sets them.
		void design_from_template( int n, int k ) ;
		// Copies the template columns m_packed_columns, without the rows
		// m_packed_excluded, into the packed design's first columns.
		void pack_covariate_design() ;
		// pack_covariate_design() unless the packed design holds them.
		void ensure_packed_covariate_design() ;
		// C'C of the packed design's covariate columns (m_packed_columns),
		// k x k by row, as the collinearity check summed them, when it did.
		std::vector< double > m_covariate_cross_products ;
		bool m_covariate_cross_products_valid = false ;
		// The cross products (p x p, by row) of the packed design of k design
		// and g genetic columns: the covariates' block from the collinearity
		// check where it has one, the genetic columns' entries summed here.
		void design_cross_products( int k, int g, double* result ) ;
		// pack_design then design_cross_products, the genetic column's
		// products summed as it is packed where there is one and the
		// covariates' block is known.
		void pack_design_with_cross_products( int k, int g, double* result ) ;

		enum ModelKind { eFrequentist, eBayesian } ;
		enum FailureKind { eMatrixError, eFitError, eOtherError } ;
		// Records a failed fit of the model at `position` of its list: the
		// comment, the messages, and missing results.
		void record_failure(
			PerSnpData const& snp, ModelKind kind, std::size_t position, std::string const& model_prefix, FailureKind failure, std::string const& caller, std::string const& reason
		) ;
	} ;
}

#endif
