#ifndef CORE_NEW_ML_SINGLE_PHENOTYPE_TEST_HPP
#define CORE_NEW_ML_SINGLE_PHENOTYPE_TEST_HPP

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include "core/PerVariantComputation.hpp"
#include "ridar/SampleRange.hpp"
#include "ridar/SampleStratification.hpp"
#include "ridar/case_control/LogLikelihood.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace tabulo {
	class Storage ;
}

namespace core {
	struct RunData ;
	namespace separation {
		class LeftOutSamples ;
		class Check ;
		struct ColumnName ;
	}

	// The likelihood-based association test of one phenotype: for every
	// variant it codes the genotypes into predictor levels, fits a null
	// likelihood and one or more alternatives (registered in that order) and
	// reports log-likelihoods, estimates, and likelihood-ratio p-values
	// ("frequentist" models) or Laplace log10 Bayes factors ("bayesian").
	//
	// The owner constructs it, registers the models, applies the settings
	// and lists the variables once; after that settings and models stay fixed.
	class NewMLSinglePhenotypeTest: public PerVariantComputation {
	public:
		typedef Eigen::VectorXd Vector ;
		typedef Eigen::MatrixXd Matrix ;
		typedef ridar::case_control::LogLikelihood LogLikelihood ;

		// The outcome of one fit.
		struct Fit {
			// The iteration limit was not reached and the target log-likelihood
			// is a number; always true for a fit taken from the cache.
			bool converged ;
			// Newton-Raphson iterations used; 0 for a fit from the cache.
			int number_of_iterations ;
			// Not converged because the steps reached the iteration limit
			// (or a log-likelihood that is not a number), rather than because
			// they came to rest where the likelihood curves up.
			bool ran_out ;
			// The Newton decrement where the steps stopped (0 for a fit from
			// the cache): twice the rise left to the maximum, to second order.
			double decrement = 0 ;
			// The steps met a point where the likelihood curves up (its
			// information not positive definite).
			bool curved_up = false ;
		} ;

	public:
		// genetic_model: "add", "dom", "rec", "het", "gen" or "het+hom" (not
		// checked: the owner passes only these).
		NewMLSinglePhenotypeTest( std::string const& genetic_model, ridar::SampleStratification const& stratification ) ;
		~NewMLSinglePhenotypeTest() override ;

		// Settings. Values outside their limits raise ruzerev::BadArgumentError
		// and leave the setting as it was.
		// Debug text goes to the tee, which must outlive the test.
		void set_debug_log( ruvuzezezo::OstreamTee& log ) ;
		// Fewest usable samples (overall or per stratum) to fit the null model; > 0.
		void set_minimum_sample_count( int count ) ;
		// Smallest minor predictor count for a variant to be tested; >= 0.
		void set_predictor_count_limit( double limit ) ;
		// Variants the test leaves unfitted, with the comment
		// "model_not_fit:tested_variant_is_a_conditioning_variant": those
		// whose dosage is among the covariates, whose effect is not
		// identified. Empty: none.
		void set_conditioning_variant_test( std::function< bool ( ruzerev::VariantIdentifyingData const& ) > test ) ;
		// Report every parameter, not only the genetic terms.
		void set_output_full_parameter_estimates() ;
		// A discrete covariate as the models hold it: `reference`, the level
		// of the samples whose indicators are all 0 ("grp=a"); `columns`,
		// the covariate columns (from 0, in the models' covariate order) of
		// its other levels, named in `levels` ("grp=b", ...).
		struct DiscreteCovariate {
			std::string reference ;
			std::vector< int > columns ;
			std::vector< std::string > levels ;
		} ;
		// The discrete covariates whose levels a variant's samples may not
		// all carry (not the stratifying column, whose strata are looked at
		// apart). Called after the models are added; each level must be
		// carried by some sample of get_globally_included_samples().
		void set_discrete_covariates( std::vector< DiscreteCovariate > const& covariates ) ;
		// Rewrites a model's estimates and their covariance, in place, onto
		// the scale they are reported on (the fits may run on covariates
		// centred and scaled); called only for the values reported.
		typedef std::function< void ( LogLikelihood const&, Vector*, Matrix* ) > ReportTransform ;
		void set_report_transform( ReportTransform transform ) ;
		// Convergence tolerance of the fits; > 0.
		void set_tolerance( double tolerance ) ;
		// Iteration limit of the fits; >= 0.
		void set_max_iterations( int max_iterations ) ;
		// The number of sample ranges (plus one per fit) the null-fit cache
		// may hold before it is emptied; 2^23 (64 MiB of ranges) by default.
		void set_null_fit_cache_limit( std::size_t ranges ) { m_null_fit_cache_limit = ranges ; }

		// The first model registered is the null model; kind is "frequentist"
		// or "bayesian". The test takes ownership of the likelihood.
		void add_model( std::string const& name, LogLikelihood::UniquePtr likelihood, std::string const& kind ) ;
		// The samples whose outcome and every covariate are present (those of
		// the null model's design).
		SampleRanges const& get_globally_included_samples() const ;
		// For the frequentist test of a case/control or categorical
		// phenotype, once the models are registered: decides which of those
		// samples the covariates alone separate
		// (classic/covariate_separation.hpp; of a categorical phenotype,
		// those whose every other category the covariates alone take all
		// weight from).
		// Their likelihood tends to 1 whatever the genetic effect, so the
		// test is that of the samples the separation leaves: every
		// variant's fits leave them out, and those that a variant's missing
		// genotypes leave separated too (its counts keep them). Says so in
		// the log where there are any, naming the levels and conditioning
		// variants (covariate_names: the null design's covariate columns)
		// that mark them (and the categories, by category_names, the
		// outcomes' labels), and in a note of the run's results;
		// returns their number.
		int decide_covariate_separation(
			ruvuzezezo::OstreamTee& log,
			std::vector< separation::ColumnName > const& covariate_names,
			std::vector< std::string > const& category_names,
			RunData const& run
		) ;
		// Whether the covariates alone separate the sample (a row of the
		// null model's design) among all those of the null design, as
		// decide_covariate_separation() found; false before it.
		bool separated_by_covariates( int sample ) const ;
		// Replaces the null model, the only one registered yet, by one over
		// the same samples and outcome (its covariates standardised again).
		void replace_null_model( LogLikelihood::UniquePtr likelihood ) ;

		void operator()( ruzerev::VariantIdentifyingData const& variant, Genotypes const& genotypes, Ploidy const& ploidy,
			SampleRanges const& included_samples, ResultCallback callback ) override ;
		// As operator(), for genotypes whose rows with less than the
		// probability threshold in total are all zeros already: where the
		// level probabilities are the genotypes themselves (an autosome, a
		// model of three levels) the matrix is taken over instead of copied,
		// and *genotypes is left holding another to reuse (of no particular
		// content). Otherwise *genotypes is read as operator() reads it.
		void take_genotypes( ruzerev::VariantIdentifyingData const& variant, Genotypes* genotypes, Ploidy const& ploidy,
			SampleRanges const& included_samples, ResultCallback callback ) ;
		std::string get_summary( std::string const& prefix ) const override ;
		void list_variables( VariableCallback callback ) const override ;

		// Settings as they stand.
		ruvuzezezo::OstreamTee* get_debug_log() const { return m_debug_log ; }
		double get_probability_threshold() const { return m_probability_threshold ; }
		double get_tolerance() const { return m_tolerance ; }
		int get_minimum_sample_count() const { return m_minimum_sample_count ; }
		double get_predictor_count_limit() const { return m_predictor_count_limit ; }
		int get_max_iterations() const { return m_max_iterations ; }
		bool get_output_full_parameter_estimates() const { return m_output_full_parameter_estimates ; }
		std::size_t get_number_of_models() const { return m_model_names.size() ; }
		// Comments gathered for the current variant.
		std::vector< std::string > const& get_comments() const { return m_comments ; }

	public:
		// Genotype coding. Writes the level probabilities (N x L) and the
		// predictor levels (L x P) of the genetic model; sex-determining
		// chromosomes use each sample's ploidy. Afterwards a sample whose level
		// probabilities sum to less than the probability threshold gets a row of
		// zeros.
		// Whether the model's levels on a variant of the chromosome are the
		// three genotypes themselves (a model of three levels off the sex
		// chromosomes), so that the genotypes serve as they are.
		static bool levels_are_genotypes( std::string const& genetic_model, ruzerev::Chromosome const& chromosome ) ;
		void get_dosage( Genotypes const& genotypes, std::string const& genetic_model, ruzerev::Chromosome const& chromosome,
			Ploidy const& ploidy, Matrix* result, Matrix* levels ) const ;
		void get_diploid_dosage( Genotypes const& genotypes, std::string const& genetic_model, Matrix* result, Matrix* levels ) const ;
		// On the sex-determining chromosomes, by each sample's ploidy.
		void get_variable_ploidy_dosage( Genotypes const& genotypes, std::string const& genetic_model, Ploidy const& ploidy, Matrix* result, Matrix* levels ) const ;
		// Per predictor, the expected number of copies among the included
		// samples, folded to the minor side. With two or three levels the sums
		// are formed in one pass over the samples (the same sums, added in the
		// same order); fused_sums = false forces the plain expressions.
		Vector compute_minor_predictor_counts(
			Matrix const& level_probabilities,
			Matrix const& levels,
			SampleRanges const& included_samples,
			std::string const& genetic_model,
			bool fused_sums = true
		) const ;

		// Statistics of a fitted model (the likelihoods at their fitted points).
		// With `failed_information`, the information matrix of a fit whose
		// covariance failed check_model_fit: only the estimates are given
		// (no standard error, covariance or Wald p-value), and not those of
		// parameters the information says nothing about (a predictor with
		// one value over its samples).
		void output_parameter_estimates(
			LogLikelihood const& likelihood,
			std::string const& name,
			Matrix const& covariance,
			std::string const& kind,
			ResultCallback callback,
			Matrix const* failed_information = nullptr
		) const ;
		double compute_twosided_wald_pvalue( double beta, double se ) const ;
		// True when the covariance passes as the inverse of the information
		// matrix; otherwise a comment is added.
		bool check_model_fit( Matrix const& information, Matrix const& covariance, std::string const& name ) const ;
		// The same of a frequentist `model`'s information, and where it
		// fails, of that information inverted and checked again in the
		// units of the parameters' metric, which no naming of the
		// categories or levels changes: near singular where it is in
		// both.
		bool check_model_fit( LogLikelihood const& model, Matrix const& information, Matrix const& covariance, std::string const& name ) const ;
		// The latter without the comment.
		bool covariance_passes( LogLikelihood const& model, Matrix const& information, Matrix const& covariance ) const ;
		// `gain` is added to the alternative's log-likelihood: where its
		// likelihood rises toward a limit at infinity, the test is that of
		// the limit, above the fit by the gain.
		void compute_frequentist_summary(
			LogLikelihood const& null,
			LogLikelihood const& alternative,
			std::string const& name,
			ResultCallback callback,
			double gain = 0
		) const ;
		// -1 when the likelihood-ratio statistic is unusable.
		double compute_lrt_pvalue( LogLikelihood const& null, LogLikelihood const& alternative, int degrees_of_freedom, double gain = 0 ) const ;
		// The log determinants are those of the two information matrices.
		void compute_bayesian_summary( LogLikelihood const& null, double null_log_determinant,
			LogLikelihood const& alternative, double alternative_log_determinant, std::string const& name, ResultCallback callback ) const ;

	private:
		std::string const m_genetic_model ;
		ruvuzezezo::OstreamTee* m_debug_log ;
		double const m_probability_threshold ;
		double m_tolerance ;
		int m_minimum_sample_count ;
		double m_predictor_count_limit ;
		std::function< bool ( ruzerev::VariantIdentifyingData const& ) > m_is_conditioning_variant ;
		// Whether the variant being tested is one (m_is_conditioning_variant).
		bool m_variant_is_conditioning = false ;
		int m_max_iterations ;
		bool m_output_full_parameter_estimates ;
		ReportTransform m_report_transform ;
		// The reported estimates and covariance under m_report_transform,
		// reused from one variant to the next.
		mutable Vector m_reported_parameters ;
		mutable Matrix m_reported_covariance ;
		std::vector< std::string > m_model_names ;
		std::vector< std::string > m_model_kinds ;
		std::vector< LogLikelihood::UniquePtr > m_likelihoods ;
		ridar::SampleStratification const m_stratification ;
		// Work space of the current variant, reused from one to the next.
		Matrix m_level_probabilities ;
		mutable std::vector< std::string > m_comments ;
		// Fitted null parameters by (fit name, sample ranges), each with the
		// number of sample ranges its key holds (plus one) and when it
		// was last used. Each variant whose missing genotypes leave a new set
		// of samples adds a key, seldom met again; what recurs is a set such
		// as "every sample called", and such a set comes back within a few
		// variants. So the cache keeps the null_fit_cache_entries keys used
		// most recently and drops the one used longest ago: kept for the
		// whole run, the keys of imputed data at 100,000 samples took the
		// heap up by about 100 kB a variant, splitting the space the fits'
		// own work buffers are freed into and given again (50 MB more at
		// the peak, 10% more time in page faults). The number of ranges all
		// keys hold stays bounded too: past the limit it starts again.
		typedef std::pair< std::string, SampleRanges > NullFitKey ;
		// A key's parts where they are, so that a lookup copies no ranges.
		struct NullFitProbe {
			std::string const& name ;
			SampleRanges const& samples ;
		} ;
		// The order of the pairs (name, then ranges), between keys and probes.
		struct NullFitOrder {
			typedef void is_transparent ;
			static bool less( std::string const& a_name, SampleRanges const& a, std::string const& b_name, SampleRanges const& b ) {
				return a_name < b_name || ( !( b_name < a_name ) && a < b ) ;
			}
			bool operator()( NullFitKey const& a, NullFitKey const& b ) const { return less( a.first, a.second, b.first, b.second ) ; }
			bool operator()( NullFitKey const& a, NullFitProbe const& b ) const { return less( a.first, a.second, b.name, b.samples ) ; }
			bool operator()( NullFitProbe const& a, NullFitKey const& b ) const { return less( a.name, a.samples, b.first, b.second ) ; }
		} ;
		struct NullFit {
			Vector parameters ;
			std::size_t ranges ;
			std::uint64_t last_use ;
		} ;
		static constexpr std::size_t null_fit_cache_entries = 16 ;
		std::map< NullFitKey, NullFit, NullFitOrder > m_null_fit_cache ;
		std::size_t m_null_fit_cache_ranges = 0 ;
		std::size_t m_null_fit_cache_limit ;
		std::uint64_t m_null_fit_cache_uses = 0 ;
		// The samples of any stratum.
		SampleRanges m_stratified_samples ;
		// Work space of the null model's inputs and of the stratified flow.
		Matrix m_null_levels ;
		Matrix m_null_probabilities ;
		Matrix m_stratified_probabilities ;
		Matrix m_stratified_levels ;
		// Per variant: the strata left out of its test (1: their phenotype
		// does not vary over its samples with a genotype; 2: none of their
		// samples has a genotype; 0 kept), and the parameters
		// held at 0 for it, by the alternative model's parameter and by the
		// null model's; empty where nothing is held.
		std::vector< char > m_left_out_strata ;
		// The current variant's samples' ploidy on X and Y (nullptr
		// elsewhere), for the comments that name genotypes.
		Ploidy const* m_variant_ploidy = nullptr ;
		std::vector< char > m_fixed_null_parameters ;
		std::vector< char > m_fixed_parameters ;
		// The discrete covariates of set_discrete_covariates(); per
		// covariate j, each sample i's level (0 the reference, k + 1 that of
		// columns[k]) at j N + i in m_level_codes, and the count of samples
		// included for the whole run at each level from
		// m_level_count_offsets[j] in m_level_totals. Per variant: the counts
		// over its samples, and the covariate columns held at 0.
		std::vector< DiscreteCovariate > m_discrete_covariates ;
		std::vector< int > m_level_codes ;
		std::vector< std::size_t > m_level_count_offsets ;
		std::vector< int > m_level_totals ;
		std::vector< int > m_level_counts ;
		std::vector< int > m_level_genotyped_counts ;
		std::vector< char > m_held_covariate_columns ;
		// Buffers of find_dependent_covariates, sized once: the columns it
		// checks, the cross products of the baseline and every covariate
		// column over the samples tested (the lower triangle), those of the
		// columns checked, its work and the columns it keeps.
		std::vector< Eigen::Index > m_checked_columns ;
		Matrix m_checked_all ;
		// The same over the run's samples, made once for the design it
		// was made of.
		Matrix m_run_products ;
		Matrix const* m_run_products_matrix = nullptr ;
		Matrix m_checked_products ;
		std::vector< double > m_checked_work ;
		std::vector< std::size_t > m_checked_kept ;
		// Its last two decisions, which stand for a variant of the same
		// samples: whether made, the design and samples each was made
		// over, the columns held before it and by the caller, those held
		// after it and whether it held any; the latest.
		struct CheckedColumns {
			bool valid = false ;
			Matrix const* matrix = nullptr ;
			SampleRanges samples ;
			std::vector< char > before ;
			std::vector< char > decided ;
			std::vector< char > after ;
			bool found = false ;
		} ;
		std::array< CheckedColumns, 2 > m_checked ;
		std::size_t m_checked_latest = 0 ;
		// Per covariate column: whether hold_uninformed_parameters held it
		// (for the strata a variant leaves out).
		std::vector< char > m_uninformed_covariates ;
		// Per covariate column: whether it is a level of a discrete
		// covariate (whose columns find_uncarried_levels looks at).
		std::vector< char > m_level_column ;
		// The samples the covariates alone separate (none decided: null):
		// the decision over the null design's rows, each sample's row
		// there (-1 for none), and per variant the rows its missing
		// genotypes leave out, the rows separated and the samples tested.
		std::shared_ptr< separation::LeftOutSamples > m_left_out_samples ;
		std::vector< int > m_separation_row ;
		std::vector< int > m_separation_left_out ;
		std::vector< char > m_separation_flags ;
		SampleRanges m_tested_samples ;
		// The variants asked for their samples, the key by which the
		// decision counts each variant that leaves out more once.
		long long m_variants_seen = 0 ;
		// Per stratified variant: the samples of the strata kept, and those
		// of them with a genotype (the samples tested and those the
		// covariates alone separate).
		SampleRanges m_stratified_kept ;
		SampleRanges m_stratified_genotyped ;
		// The samples of the variant's fits: included_samples less those
		// the covariates alone separate.
		SampleRanges const& tested_samples( SampleRanges const& included_samples ) ;
		// The check of the fits at a limit, whose storage grows to the
		// largest design seen and is then reused; made at the first check.
		std::unique_ptr< separation::Check > m_limit_check ;
		// The null fit's supremum above its point where only covariates'
		// effects separate (covariate_effect_at_a_limit), kept for the
		// null fit it was found at (its parameters, its samples): the same
		// for every variant that shares that fit.
		Vector m_null_limit_parameters ;
		double m_null_limit_gain = 0 ;
		double null_limit_gain( LogLikelihood const& null ) ;

	public:
		// The per-variant flow, called by operator() after the coding.
		// tested: the samples of the fits (genotyped_samples, those with a
		// genotype, less the samples the covariates alone separate).
		void perform_association_tests( Matrix const& probabilities, Matrix const& levels, SampleRanges const& tested, SampleRanges const& genotyped_samples, ResultCallback callback ) ;
		// included_samples: the samples tested; genotyped_samples: those with a
		// genotype, of which they are a subset (less the samples the
		// covariates alone separate).
		void perform_unstratified_association_tests( Matrix const& probabilities, Matrix const& levels, SampleRanges const& included_samples, SampleRanges const& genotyped_samples, ResultCallback callback ) ;
		void perform_stratified_association_tests( Matrix const& probabilities, Matrix const& levels, SampleRanges const& included_samples, SampleRanges const& genotyped_samples, ResultCallback callback ) ;
		// Fits every alternative model against the fitted null model.
		// handover: the matrix probabilities refers to, when it is the
		// caller's own buffer, remade for every variant: the last model then
		// takes the probabilities over (leaving it some matrix to reuse)
		// instead of copying them. Nothing reads probabilities after that.
		void perform_association_tests_impl( Matrix const& probabilities, Matrix const& levels, SampleRanges const& included_samples, ResultCallback callback, Matrix* handover = nullptr, LogLikelihood const* fitted_null = nullptr ) ;
		// Newton's steps from the model's present point, a fit that a limit
		// check found at no maximum, until the likelihood changes by no more
		// than its rounding: true where they came to rest at a point where
		// it curves down (left there), false where not (the model is
		// evaluated at its point again).
		bool climb_to_rounding( LogLikelihood& model ) const ;
		// Newton's steps from the model's present point until the
		// likelihood changes by no more than its rounding, or their
		// iterations run out on the way to a limit: true where they rose
		// (the model left there, with its information and covariance),
		// false where not (the model evaluated at its point again).
		bool climb_on( LogLikelihood& model, Matrix* information, Matrix* covariance ) const ;
		// Of a fit that stopped within its tolerance of a maximum, with
		// `decrement` the Newton decrement there and `covariance` the
		// inverse of its information: its maximum to second order, the
		// fit's value and half the decrement g' covariance g (what a full
		// Newton step on gains where the likelihood is quadratic, as it is
		// to within the tolerance that close to a maximum; no evaluation,
		// which on a run of ordinary rows cost a tenth of the time). A
		// decrement below the likelihood's rounding, or one not positive,
		// leaves the fit's value.
		double value_to_second_order( LogLikelihood const& model, Matrix const& covariance, double decrement ) const ;
		// A fit whose rows only covariates' effects separate, taken on
		// until the likelihood changes by no more than its rounding, with
		// the information there and the covariance of the directions that
		// keep some: false (the model and information as they were) where
		// the climb fails or the point is no maximum of the others. Where
		// it is refused for a genetic effect there (one that the limit's
		// directions move, or one barely informed beside them: at a limit
		// of its own or at a finite maximum far along a direction the data
		// barely inform), *genetic_beside_limit is set.
		bool hold_covariates_at_limit( LogLikelihood& model, Matrix* information, Matrix* covariance, bool* genetic_beside_limit ) const ;
		// m_limit_check, with room for every model's parameters.
		separation::Check& limit_check() ;
		// Maximises the likelihood from the start point, leaving it evaluated
		// (two derivatives) at the point reached; failures become comments,
		// but where `failure_said_by_caller` (who asks first whether the
		// fit stopped on its way to a limit).
		Fit fit_model( LogLikelihood& likelihood, std::string const& name, Vector const& start, bool failure_said_by_caller = false ) const ;
		// As fit_model, but a converged fit of the same name over the same
		// samples is reused instead of repeated: the likelihood is evaluated at
		// its estimates (with derivatives only where a Bayes factor needs them).
		Fit fit_model_from_cache( LogLikelihood& likelihood, std::string const& name, Vector const& start ) ;
		// As fit_model, for the null model: a converged fit is then taken on
		// to its maximum, or its supremum at a covariate's limit, to rounding.
		Fit fit_null_model( LogLikelihood& null, std::string const& name, Vector const& start ) const ;
		// The null estimates for the baseline and the covariates, 0 for every
		// genetic and interaction term.
		Vector compute_initial_parameters( LogLikelihood const& likelihood, Vector const& null_parameters ) const ;
		// Fills m_fixed_parameters and m_fixed_null_parameters for a test
		// over samples without the strata of m_left_out_strata.
		void hold_uninformed_parameters( SampleRanges const& samples, Eigen::Index predictors_per_stratum ) ;
		// Whether some level of a discrete covariate is carried by no sample
		// of the test, which need be a subset of the samples included for
		// the whole run: then m_held_covariate_columns marks the covariate
		// columns held at 0 (those of the levels not carried and, where the
		// reference is one of them, that of the first level carried, which
		// takes its place), and a comment names each level that none of
		// genotyped_samples (a superset of samples: the samples with a
		// genotype) carries either.
		bool find_uncarried_levels( SampleRanges const& samples, SampleRanges const& genotyped_samples ) ;
		// Whether, over the samples of a test fewer than the run's, a
		// covariate column not held already (by find_uncarried_levels,
		// called first) takes one value or is a linear function of the
		// baseline and the columns before it, as the classic tests decide
		// their columns (design_columns::choose): m_held_covariate_columns
		// then marks it, to be held at 0 as the run without the other
		// samples leaves it out. Columns `decided` flags (where given) are
		// held or kept by the caller and left as they are.
		bool find_dependent_covariates( SampleRanges const& samples, std::vector< char > const* decided = nullptr ) ;
		// Adds to m_fixed_parameters and m_fixed_null_parameters (sized for
		// the alternative and the null model) the parameters of the covariate
		// columns m_held_covariate_columns marks and of their products with
		// the predictors.
		void hold_uncarried_levels() ;
		// Adds to m_fixed_parameters the genetic parameters that the levels
		// the samples carry (a probability above 0) cannot move: in each
		// stratum (or over all samples), a predictor column that is a
		// combination of the baseline and the columns before it over those
		// levels (a genotype no sample has), and its products with the
		// interaction covariates; each such genotype is named in a comment.
		// Returns whether any is held.
		bool hold_absent_genotype_parameters( Matrix const& probabilities, Matrix const& levels, SampleRanges const& samples ) ;
		// Adds to m_fixed_parameters, for a categorical phenotype over
		// strata, the genetic parameters of each outcome that no sample of a
		// stratum has (of the first outcome the stratum has where it lacks
		// the baseline): the data cannot move them, that outcome's
		// probability in the stratum being 0 at the supremum whatever they
		// are. Returns whether any is held.
		bool hold_absent_outcome_parameters( Matrix const& levels, SampleRanges const& samples ) ;
		// Whether a fit at a limit (no estimate) gives no p-value: under
		// strata, saying so in a comment.
		bool refuse_limit_pvalue( std::string const& name ) const ;

	private:
		// operator() and take_genotypes(): handover, when given, is genotypes.
		void test_variant( ruzerev::VariantIdentifyingData const& variant, Genotypes const& genotypes, Ploidy const& ploidy,
			SampleRanges const& included_samples, ResultCallback callback, Genotypes* handover ) ;
		// The parameters reported for a model: the genetic terms (design
		// columns 1 .. D(model) - D(null)), or all of them with full estimates.
		std::vector< int > get_reported_parameters( LogLikelihood const& likelihood ) const ;
	} ;

}

#endif
