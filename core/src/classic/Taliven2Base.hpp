#ifndef CORE_CLASSIC_TALIVEN2BASE_HPP
#define CORE_CLASSIC_TALIVEN2BASE_HPP

// The newmat headers put "using namespace std" and macros such as Try, Catch
// and Throw into every file that includes them, so this header stays among
// the classic tests' own sources.
#include <cstddef>
#include <string>
#include <vector>
#include <newmat/newmat.h>
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"
#include "core/PerSnpData.hpp"
#include "core/PerVariantTestComponent.hpp"
#include "core/RunData.hpp"
#include "core/probability_row.hpp"
#include "core/parameters.hpp"
#include "classic/ClassicResults.hpp"

namespace core {
	// The common part of the classic association tests (every method but the
	// likelihood-based one): the view of the run's data, working
	// matrices sized once per run for all of the run's samples and refilled
	// for every variant, and the design operations the tests share.
	//
	// Matrices are newmat matrices addressed (row, column) from 1. A
	// per-sample matrix holds the current variant's design samples in rows
	// 1 .. n (n = number_of_samples); later rows keep whatever an earlier
	// variant left there and are never read.
	//
	// newmat reports its failures with its own exception classes, which do not
	// derive from std::exception. Of the operations here only
	// set_genetic_effect_matrix calls into newmat's numerics; it may let
	// NEWMAT::Runtime_error pass (an SVD that does not converge), never a
	// newmat logic error.
	class Taliven2Base: public PerVariantTestComponent {
	public:
		typedef NEWMAT::Matrix Matrix ;
		typedef ruzerev::CrossCohortCovariateValueMapping ValueMapping ;
		typedef std::vector< std::vector< std::vector< double > > > PerCohortPerSampleValues ;

		// The most columns the design matrix Xmat may have; column 1 is the
		// intercept. It is given as many as the run's covariates need.
		static int const number_of_xmat_columns = 75 ;

		// Genetic model codes of -frequentist and -bayesian (the general model
		// has two genetic columns, the others one).
		enum Model { eAdditive = 1, eDominant = 2, eRecessive = 3, eGeneral = 4, eHeterozygote = 5 } ;

	public:
		// Binds the references to the run's data, which must be final: the
		// context has read its sample files. Sizes the working storage
		// for the run (set_storage). A -frequentist or -bayesian model code
		// that no classic test knows (6, "het+hom") is refused here, before
		// the first variant, with ruzerev::BadArgumentError.
		explicit Taliven2Base( RunData const& run ) ;
		~Taliven2Base() override ;

		// Clears the test's results, tests the record (test_impl; a record
		// of which it would make only summaries, summarise_complete_samples), then
		// delivers the result columns (output_snp). An exception from the test
		// leaves at once: the variant is then not reported.
		void operator()( PerSnpData* snp, ResultCallback callback ) override ;

		// The results of the latest variant tested, sized for the run.
		ClassicResults const& results() const { return variant_results ; }

		// Summaries of the n design samples (rows 1 .. n of `probabilities`,
		// columns AA, AB, BB):
		//
		// the mean of each row's largest probability (NaN when n is 0);
		double calc_certainty( int n, Matrix const& probabilities ) const ;
		// the information the probabilities carry about the allele count:
		// 1 - V / ( 2 S1 t ( 1 - t ) ), where S1 is the probability mass, t the
		// expected frequency of the second allele and V the sum of the rows'
		// allele-count variances; 1 when t is 0 or 1, NaN when n is 0.
		double calc_info( int n, Matrix const& probabilities ) const ;

		// Exact Hardy-Weinberg p-values of each cohort's design samples and of
		// all cases and all controls, from the results' genotype counts
		// truncated to whole numbers.
		void hwe_test( ClassicResults& results ) const ;

		// The heterozygote, homozygote (both against AA) and allelic odds
		// ratios of cases against controls over all cohorts, each with the
		// bounds exp( log OR -/+ 1.96 s ), s the square root of the sum of the
		// four cells' reciprocals; NaN when a cell is 0. Destination 0 (the
		// only one) is the results' odds-ratio fields.
		void odds_ratios( ClassicResults& results, int destination ) const ;

		// Delivers the columns of the record (its index) and of its results
		// through the callback, in column order:
		// index, the summaries, per-cohort and overall genotype counts, allele
		// frequencies, the missing proportion, Hardy-Weinberg p-values (with
		// -hwe), for a binary phenotype the case and control columns and odds
		// ratios, then each model's results and the comment. Every variant of a
		// run delivers the same names in the same order.
		void output_snp( PerSnpData const& snp, ClassicResults const& results, ResultCallback const& callback ) const ;

		// Writes one covariate of a design sample into row `row` of Xmat from
		// column `first_column` on, and returns how many columns it occupies.
		// A discrete covariate ("D") with L mapped levels 1 .. L takes L - 1
		// indicator columns (level L, the highest, is the baseline); a missing
		// value writes nothing. A continuous covariate ("C") writes its value
		// into one column. Raises ridar::LimitExceededError when the covariate
		// would not fit: a discrete one needs first_column + L + 1 < 75, a
		// continuous one first_column < 75.
		std::size_t populate_xmat_covariate_columns(
			std::size_t row,
			int first_column,
			double covariate_value,
			std::string const& covariate_type,
			ValueMapping const& value_mapping
		) ;

		// Fills rows 1 .. n of `design` with the genetic column(s) of the
		// model (two for the general model, one otherwise), centred on their
		// means, followed by an intercept column of 1.0, from rows 1 .. n of
		// `probabilities` (AA, AB, BB): the most probable genotype's coding
		// under -method threshold, the expected coding otherwise (where
		// scale_free, that of each sample's probabilities divided by their
		// sum, as the mixture likelihood reads them). The means before
		// centring go to *mean1 and *mean2 (0 when there is no second
		// column). Returns 1.0; raises
		// ridar::ModelFitError when the smallest singular value of the n rows
		// of genetic and intercept columns is below -singular_value_limit (a
		// design with fewer rows than columns has a smallest singular value
		// of 0).
		double set_genetic_effect_matrix(
			Matrix const* probabilities,
			Matrix* design,
			int model,
			double* mean1,
			double* mean2,
			bool scale_free
		) ;

		// Marks frequentist (or Bayesian) model `model_index` of the results as
		// not fitted: its p-value (log10 Bayes factor) and, for a frequentist
		// model, its information measure become NaN, and its estimates and
		// standard errors NaN vectors as long as `betas` and `ses`.
		void clear_frequentist_result_fields(
			ClassicResults& results,
			std::size_t model_index,
			std::vector< double > const& betas,
			std::vector< double > const& ses
		) const ;
		void clear_bayesian_result_fields(
			ClassicResults& results,
			std::size_t model_index,
			std::vector< double > const& betas,
			std::vector< double > const& ses
		) const ;

		// The context's name of a model code: "add", "dom", "rec", "gen",
		// "het".
		std::string get_risk_model_name( int model ) const ;

		// The natural logs of the densities the Bayesian tests' priors use,
		// with 2 pi and pi rounded to nine decimals (6.283185308 and
		// 3.141592654):
		// the normal density of mean `mean` and variance `variance` at x;
		static double log_normal_density( double x, double mean, double variance ) ;
		// the Student t density with `df` degrees of freedom, location
		// `location` and squared scale `squared_scale` at x.
		static double log_t_density( double x, double location, double squared_scale, double df ) ;

	protected:
		// The test of one variant record, run by operator() before the
		// columns are written: it fills variant_results, cleared before.
		virtual void test_impl( PerSnpData& snp ) = 0 ;

	public:
		// Refuses, before the first variant, the test of the phenotype
		// `pheno_num` (when there is one, and models to fit) when every fit of every variant could only fail or give
		// numbers without meaning: among the samples with the phenotype and
		// every covariate of the settings present, no sample at all; one
		// value of the phenotype only (a single level of a binary one: there
		// is nothing to explain); or values of the phenotype or of a
		// continuous covariate so large that the sums of their squares leave
		// the range of a double. Raises ruzerev::InputError naming the sample
		// files, with a message that says what is wrong and what to check.
		void check_tested_samples() const ;

	protected:

		// The sums over rows of probabilities behind the certainty and the
		// information, added row by row.
		struct ProbabilitySums {
			int n = 0 ;
			double largest = 0 ;
			double mass = 0 ;
			double allele_count = 0 ;
			double variance = 0 ;

			void add( double AA, double AB, double BB ) {
				add( AA, AB, BB, AA + AB + BB ) ;
			}
			// The same, given the row's sum AA + AB + BB.
			void add( double AA, double AB, double BB, double row_mass ) {
				add( AA, AB, BB, row_mass, 1 ) ;
			}
			// The same for a row counted `count` times, 1 or 0. A row counted
			// 0 times must be all +0, which leaves every sum as it was (no sum
			// is ever -0: it starts at +0, and x + (-x) is +0). A row summing
			// to more than 1 enters the sums behind the information divided
			// by its sum, as probability_row takes it.
			void add( double AA, double AB, double BB, double row_mass, int count ) {
				double const most = ( AB > AA ) ? AB : AA ;
				largest += ( BB > most ) ? BB : most ;
				double const scale = probability_row::scale( row_mass ) ;
				double const ab = AB * scale ;
				double const bb = BB * scale ;
				double const mean = ab + 2.0 * bb ;
				mass += probability_row::mass( row_mass ) ;
				allele_count += mean ;
				variance += ( ab + 4.0 * bb ) - mean * mean ;
				n += count ;
			}
		} ;
		// A cohort's sums of the genotype probabilities of its samples, each
		// row taken as probability_row takes it, and of each sample's missing
		// mass (1 for a sample without a usable genotype).
		struct GenotypeSums {
			double AA = 0, AB = 0, BB = 0, missing = 0 ;
		} ;
		// The sums create_matrices makes of one cohort when every sample
		// enters the design (no phenotype, no covariate) and no genotype is
		// called (every method but threshold), without the design: the
		// samples whose probabilities (columns AA, AB and BB, n rows) have a
		// finite sum of at least `limit` add them to *genotypes and their
		// rows to *design (which goes on from the cohorts before); the others
		// are missing. Every sample adds its missing mass to *genotypes. The
		// same operations in the same order, sample by sample, so the same
		// values to the last bit (in a build for the base instruction set,
		// SSE2, whose plain loop the compiler cannot contract into fused
		// multiply-adds). `route` chooses the loop.
		enum class SumsRoute {
			// Four samples at a time where the processor has AVX, else two.
			widest,
			// Two samples at a time.
			sse2,
			// One sample at a time: the loop the others are tested against.
			plain
		} ;
		static void sum_complete_genotypes(
			double const* AA,
			double const* AB,
			double const* BB,
			int n,
			double limit,
			ProbabilitySums* design,
			GenotypeSums* genotypes,
			SumsRoute route = SumsRoute::widest
		) ;
		// Whether test_impl would make of a record only its summaries from
		// the sums above: no phenotype under test, no covariate, no
		// -method threshold and no -debugxq trace (whose lines are those of
		// the design build). Such a run has no storage for a design:
		// operator() never calls test_impl in it.
		bool summaries_from_sums() const ;
		// The results test_impl gives such a record: per-cohort counts, the
		// certainty and information, and with -hwe the exact tests.
		void summarise_complete_samples( PerSnpData const& snp ) ;

		// calc_certainty and calc_info from the sums of the rows (the same
		// values and trace lines).
		double certainty_of( ProbabilitySums const& sums ) const ;
		double information_of( ProbabilitySums const& sums ) const ;

		// The run's output tee, for the trace lines of -debugxq.
		ruvuzezezo::OstreamTee& output_tee() const ;

		// With more than 10 design samples, drops the covariate columns of
		// Xmat that make the design (nearly) collinear and lowers k to match.
		// C = rows 1 .. n, columns 1 .. k of Xmat stays whole when det(C'C)
		// is at least 1e-5; otherwise the intercept is kept and each later
		// column in turn only when the determinant for the columns kept with
		// it is above 1e-5. The kept columns move left, in order.
		void remove_collinear_covariate_columns() ;
		// Where a design's values are: value (i, j) (from 0) at
		// data[ i * row_stride + j * column_stride ], so that a design stored
		// by row (Xmat) and one packed by column are read alike.
		struct DesignView {
			double* data ;
			std::size_t row_stride ;
			std::size_t column_stride ;
			// Whether column 0 is the intercept, 1.0 in every row.
			bool intercept_first ;
		} ;
		DesignView xmat_design() ;
		// The same on the given design; after a check that dropped columns,
		// kept_design_columns() lists the columns kept (from 0, in order).
		void remove_collinear_covariate_columns( DesignView design ) ;
		std::vector< std::size_t > const& kept_design_columns() const { return m_kept_columns ; }
		// The cross products C'C (k x k, by row, k the columns before the
		// check) the latest check made; only a check of more than 10 samples
		// and more than one column makes them.
		std::vector< double > const& checked_cross_products() const { return m_crossproducts ; }

		// The design builders' checks that the record has genotypes, and the
		// results a place, per cohort for the genotype sums and tallies they
		// write.
		void check_cohort_fields( PerSnpData const& snp ) const ;
		// What a design builder reads of one cohort: its genotype
		// probabilities (samples x 3), and its phenotype and covariate rows,
		// one per sample.
		struct CohortInputs {
			PerSnpData::GenotypeMatrix const& genotypes ;
			std::vector< std::vector< double > > const& phenotypes ;
			std::vector< std::vector< double > > const& covariates ;
			Eigen::Index samples ;
		} ;
		// Those of the record's cohort, checked against the cohort's number
		// of samples and against the room for them after `first_row` rows.
		CohortInputs cohort_inputs( PerSnpData const& snp, std::size_t cohort, int first_row ) const ;
		// The start of their -debugxq trace: " create_matrices " and the
		// settings' covariate numbers, each followed by a blank.
		void trace_design_covariates() const ;
		// Ends a design build of n samples and k design columns: the sizes
		// (k becomes 0 when there are no samples, the genetic columns 1),
		// their trace, and remove_collinear_covariate_columns (of Xmat, or of
		// the given design).
		void finish_design( int n, int k ) ;
		void finish_design( int n, int k, DesignView design ) ;

	private:
		// The covariate (found by its mapping, when it is one of the run's),
		// its level count and the most levels that fit at first_column, with
		// what to do: the end of the column-limit error's explanation.
		std::string describe_too_many_levels( int first_column, std::size_t levels, ValueMapping const& value_mapping ) const ;
		// Sizes every matrix and vector for N = the run's number of samples;
		// those only the fits use (Gmat, posterior_probs and the logistic
		// fits' vectors) get no rows when the run fits no model, and those of
		// the design (Xmat, Ymat, probs) none when summaries_from_sums(). Sizes the
		// results for the run's cohorts and models.
		void set_storage() ;
		// The columns of Xmat the covariates of -cov_names can fill, with the
		// intercept (at most number_of_xmat_columns).
		int design_columns_needed() const ;

		static ProbabilitySums sum_probabilities( int n, Matrix const& probabilities ) ;
		// Whether a single phenotype of type "B" is tested.
		bool binary_phenotype() const ;

	protected:
		double const missing_value ;
		// What the test reads of the run; refers into the context.
		RunData const run ;
		parameters const& params ;
		// Owned by the context; one per column of the sample files.
		RunData::ValueMappings const& value_mappings ;
		// Per cohort, the number of samples.
		std::vector< int > const& cohort_sample_counts ;
		// The phenotype under test, -1 for none (or several).
		int const& pheno_num ;
		std::vector< int > const& mpheno_nums ;
		// Per phenotype, "B" (binary) or "P" (continuous).
		std::vector< std::string > const& phenotype_types ;
		// [cohort][sample][phenotype].
		PerCohortPerSampleValues const& phenotype_values ;
		// [cohort][sample][c], c being a covariate number of the settings'
		// covariate list (counted from 1; entry 0 is the intercept 1.0).
		PerCohortPerSampleValues const& covariate_values ;
		// At c - 1 for covariate number c: the position of its value mapping
		// in value_mappings, and its type "D" or "C".
		std::vector< std::size_t > const& value_mapping_indices ;
		std::vector< std::string > const& column_types ;

		// Per-model copies of the n design samples' responses, genetic columns
		// and design, made by the model computations.
		Matrix Ymat1 ;
		Matrix Gmat1 ;
		Matrix Xmat1 ;
		// N x 75: the intercept in column 1, then the covariate columns.
		// Column 1 is 1.0 in every row for the whole run (set with the
		// storage): the design builders and the fits write only the columns
		// after it, and the collinearity check always keeps it in place.
		Matrix Xmat ;
		// N x R: one column per phenotype under test.
		Matrix Ymat ;
		// N x 3: the genetic column(s) of the current model, then the intercept.
		Matrix Gmat ;
		// N x 3: probabilities of AA, AB, BB of the design samples.
		Matrix probs ;
		// N x 3: per-sample genotype weights of the missing-data fits.
		Matrix posterior_probs ;
		// Coefficients of the latest logistic fit, as one row.
		Matrix beta_row ;

		// n, the design samples of the current variant.
		int number_of_samples ;
		// g, the genetic columns of the current model.
		int number_of_genetic_columns ;
		// k, the Xmat columns in use (intercept and covariates).
		int number_of_design_columns ;

		// Estimates and standard errors of the latest fit.
		std::vector< double > ses ;
		std::vector< double > betas ;
		// N each: working vectors of the logistic fits.
		std::vector< double > weights ;
		std::vector< double > fitted_values ;
		std::vector< double > linear_predictor ;
		// Information measure of the latest frequentist fit.
		double info_measure ;
		// What the tests find for the variant being tested; sized with the
		// storage, cleared by operator() before each variant.
		ClassicResults variant_results ;

	private:
		// Working storage of remove_collinear_covariate_columns, sized once:
		// the cross products of the design's columns, the matrix being
		// reduced to its determinant, and the columns kept.
		std::vector< double > m_crossproducts ;
		std::vector< double > m_determinant_work ;
		std::vector< std::size_t > m_kept_columns ;
		// The names of each cohort's result columns, made once per run.
		struct CohortColumnNames {
			std::string AA, AB, BB, null_count, hwe ;
		} ;
		std::vector< CohortColumnNames > m_cohort_column_names ;
	} ;

	// The exact test of Hardy-Weinberg equilibrium: the probability, given the
	// allele counts, of a heterozygote count at most as likely as the one
	// observed. 1 when there are no genotypes; NaN when a count is negative.
	double SNPHWE( int heterozygotes, int homozygotes_1, int homozygotes_2 ) ;
}

#endif
