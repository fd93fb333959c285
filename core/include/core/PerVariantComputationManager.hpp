#ifndef CORE_PER_VARIANT_COMPUTATION_MANAGER_HPP
#define CORE_PER_VARIANT_COMPUTATION_MANAGER_HPP

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <Eigen/Core>
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "core/PerSampleSetComputation.hpp"
#include "core/PerVariantComputation.hpp"
#include "core/PerVariantTestComponent.hpp"
#include "ridar/SampleRange.hpp"
#include "ridar/SampleStratification.hpp"
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/CohortIndividualSource.hpp"
#include "ruzerev/CrossCohortCovariateValueMapping.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/VariantIdentifyingData.hpp"

namespace core {
	struct PerSnpData ;
	struct RunData ;

	// The test component of a likelihood-based run. Built once on the run's
	// data, after the sample files are read and the results sink is given: it reads the phenotype, covariates and strata of every sample
	// of every cohort, builds the null and the alternative regression models
	// of the likelihood-based test, registers per-sample-set genotype counts
	// and information measures, and declares every output column.
	//
	// Per variant it stacks the cohorts' genotypes into one matrix (samples of
	// cohort 0 first), treats rows with too little probability as missing,
	// sets each sample's ploidy, runs the per-sample-set computations in the
	// byte order of their keys and last the test.
	class PerVariantComputationManager: public PerVariantTestComponent {
	public:
		typedef Eigen::VectorXd Vector ;
		typedef Eigen::MatrixXd Matrix ;
		typedef ridar::SampleRanges SampleRanges ;
		typedef std::map< std::string, SampleRanges > SampleSets ;
		typedef ruzerev::CohortIndividualSource::SingleColumnSpec SingleColumnSpec ;
		typedef ruzerev::CrossCohortCovariateValueMapping ValueMapping ;

	public:
		// Every failure of the set-up leaves the constructor as an exception;
		// columns declared before it stay declared.
		explicit PerVariantComputationManager( RunData const& run ) ;

		void operator()( PerSnpData* snp, ResultCallback callback ) override ;
		std::string get_summary( std::string const& prefix ) const override ;

		// The column holding a male's haploid B allele: 1 or 2.
		void set_haploid_genotype_coding( int coding ) ;
		// 1, 2, or -1 while not known.
		int get_haploid_coding_column() const { return m_haploid_coding_column ; }

		SampleSets const& sample_sets() const { return m_sample_sets ; }
		// One sex code per sample ('m', 'f' or '.'), as read at set-up.
		std::vector< char > const& sexes() const { return m_sexes ; }
		ridar::SampleStratification const& stratification() const { return m_stratification ; }
		NewMLSinglePhenotypeTest const& test() const { return *m_test ; }
		// The keys of the per-sample-set computations, in the order they run.
		std::vector< std::string > computation_keys() const ;

	public:
		// Set-up steps (all samples of all cohorts, cohort 0 first).
		//
		// The outcome of each sample as a 0-based level (NaN when missing) and
		// its presence (1 or 0). The column must be discrete.
		void get_phenotypes( RunData const& run, int N, SingleColumnSpec phenotype_spec, ValueMapping const& mapping,
			Vector* phenotypes, Vector* non_missing_phenotypes ) const ;
		// The cumulative column positions of the chosen covariates (from 0),
		// the names of their design columns (a discrete covariate of k levels
		// gives k - 1 indicator columns "name=level", less one per level the
		// run frame left out: RunData::left_out_levels) and the covariates
		// that got any column. The outputs must be empty.
		void get_covariate_layout(
			RunData const& run,
			int N,
			std::vector< int >* covariate_layout,
			std::vector< std::string >* covariate_design_matrix_column_names,
			std::vector< std::string >* included_covariates
		) const ;
		// The covariates' columns as laid out above, their presence flags and
		// names, and per column the covariate it codes (its source).
		void get_covariates(
			RunData const& run,
			int N,
			Matrix* covariates,
			Matrix* non_missing_covariates,
			std::vector< std::string >* design_matrix_column_names,
			std::vector< std::string >* column_sources
		) const ;
		// Refuses, with ruzerev::InputError naming the sample files, a design
		// column whose values (where present) are so large that the sum of
		// their squares leaves the range of a double (raw covariates of
		// -use_raw_covariates): every fit would fail.
		void check_covariate_magnitudes(
			RunData const& run,
			Matrix const& covariates,
			Matrix const& non_missing_covariates,
			std::vector< std::string > const& design_matrix_column_names
		) const ;
		// Under -use_raw_covariates, for a frequentist run without priors or
		// interactions, centres each continuous covariate's column on its
		// mean and divides it by its standard deviation (over the samples
		// where it is present): a covariate of values near 1e-10 or of a
		// large offset would leave the fits ill-conditioned, and neither
		// changes the genetic effects or the tests. Returns what was done,
		// one entry per column changed; nothing otherwise.
		struct CovariateRescaling {
			Eigen::Index column ;
			double centre ;
			double scale ;
		} ;
		std::vector< CovariateRescaling > rescale_raw_covariates(
			RunData const& run,
			Matrix* covariates,
			Matrix const& non_missing_covariates
		) const ;
		// Where the frequentist test leaves out the samples that the
		// covariates alone separate (decided on the covariates as the sample
		// file's mapping standardised them: the decision does not depend on
		// their scale), standardises each normalised continuous covariate
		// column again over the samples left that have a value there, as the
		// run on the files without those samples would. Under -interaction
		// the genetic effect is the one at the covariate's mean, which moves
		// with the samples it is taken over. Returns whether any column
		// changed.
		bool standardise_over_tested_samples(
			RunData const& run,
			Matrix* covariates,
			Matrix const& non_missing_covariates,
			std::vector< std::string > const& column_sources
		) const ;
		// Rewrites estimates fitted on rescaled covariates, and their
		// covariance, onto the covariates' scale in the sample files: each
		// covariate's coefficient divided by its scale, each outcome's
		// baseline less the coefficients times the centres over the scales.
		static void report_on_raw_scale(
			std::vector< CovariateRescaling > const& rescaling,
			ridar::case_control::LogLikelihood const& likelihood,
			Vector* parameters,
			Matrix* covariance
		) ;
		// The strata of -stratify_on, one per level of its column that has
		// samples, named "column=level"; empty without the option.
		ridar::SampleStratification get_stratification( int N, RunData const& run ) const ;
		// Marks the samples in no stratum of m_stratification as without
		// phenotype.
		void leave_out_unstratified_samples( Vector* non_missing_phenotypes ) const ;
		// A stratified test has a baseline per stratum. A discrete covariate
		// given to -stratify_on is a covariate of the run (the run frame
		// chooses it) and has its columns already; for a column of the
		// sample files that is no covariate (a binary phenotype) this adds
		// them as a discrete covariate's: one indicator column per stratum
		// that samples analysed (phenotype and every covariate present)
		// carry but the first of them, named as its stratum, appended to the
		// covariates and present for every sample in a stratum.
		//
		// Where strata were left out (strata_left_out) and the column is a
		// covariate, its columns are taken out of the covariates (the
		// rescaled columns after them renumbered) and made again here from
		// the strata kept. The columns added have the stratifying column as
		// their source.
		void add_stratum_baselines(
			RunData const& run,
			Vector const& non_missing_phenotypes,
			bool strata_left_out,
			Matrix* covariates,
			Matrix* non_missing_covariates,
			std::vector< std::string >* design_matrix_column_names,
			std::vector< std::string >* column_sources,
			std::vector< CovariateRescaling >* rescaling
		) const ;
		// After strata were left out: takes out the column of each level of a
		// discrete covariate (given with its reference level, "name=level",
		// in `references`; the stratifying column excepted) that no sample
		// analysed carries now, and where no sample analysed is at its
		// reference, the column of its first level carried, which becomes
		// the reference; says so in the log.
		void leave_out_uncarried_levels(
			RunData const& run,
			Vector const& non_missing_phenotypes,
			Matrix* covariates,
			Matrix* non_missing_covariates,
			std::vector< std::string >* design_matrix_column_names,
			std::vector< std::string >* column_sources,
			std::vector< CovariateRescaling >* rescaling,
			std::vector< std::pair< std::string, std::string > >* references
		) const ;
		// Takes out of m_stratification each stratum that no sample analysed
		// (phenotype and every covariate present) carries, and each whose
		// samples analysed all have one value of the phenotype, marking their
		// samples as without phenotype and saying so in the log; refuses the
		// run when no stratum is left. Returns whether any was taken out.
		bool leave_out_uninformative_strata(
			RunData const& run,
			SingleColumnSpec const& phenotype_spec,
			Vector const& phenotypes,
			Vector* non_missing_phenotypes,
			Matrix const& non_missing_covariates
		) ;
		// "all"; "cohort_1", "cohort_2", ... when there are several cohorts;
		// and for a discrete phenotype one set per level among the samples
		// whose phenotype is present: "controls" and "cases" for a binary
		// one, "name=level" (the level as written in the sample files)
		// otherwise. A level set holds one range per run of consecutive
		// samples of that level.
		SampleSets get_sample_sets(
			RunData const& run,
			SingleColumnSpec const& phenotype_spec,
			Vector const& phenotypes,
			Vector const& non_missing_phenotypes,
			ValueMapping const& mapping
		) const ;
		// Creates the set's genotype counts and information measures, declares
		// their columns and registers them (a key already registered keeps its
		// computation).
		void add_per_sample_set_computations( std::string const& name, SampleRanges const& ranges, RunData const& run ) ;
		// The likelihood of a design for the phenotype, named after the
		// phenotype's levels: logistic for a binary phenotype (B), multinomial
		// for a discrete one (D). A frequentist model gets the priors of
		// -prior that name its parameters; a Bayesian one the normal prior of
		// -prior_sd, -prior_mean and -prior_cov, which is printed.
		ridar::case_control::LogLikelihood::UniquePtr create_loglikelihood(
			ridar::case_control::RegressionDesign::UniquePtr design,
			SingleColumnSpec phenotype_spec,
			ValueMapping const& mapping,
			std::string const& kind,
			std::string const& model_name,
			RunData const& run
		) const ;
		// Refuses, with ruzerev::InputError naming the sample files, a design
		// whose included samples (phenotype and every covariate present) show
		// fewer than two outcome levels (there is nothing to contrast), or no
		// sample at a level below the highest. The message names the
		// phenotype, the level and the number of samples, and says what to
		// check. Returns the number of outcome levels, the highest plus one.
		int check_outcome_levels(
			ridar::case_control::RegressionDesign const& design,
			std::string const& phenotype_name,
			ValueMapping const& mapping,
			RunData const& run
		) const ;
		// Refuses, with ruzerev::BadArgumentError naming the option, the
		// values given and needed and what they stand for, a -prior_sd (or
		// -prior_mean) whose values are not exactly one for the baseline and
		// each predictor and interaction column of the alternative model, for
		// each outcome beside the baseline. The number of outcomes needs the
		// samples, so this is asked once they are read, before any variant.
		void check_prior_counts(
			ridar::case_control::RegressionDesign const& alternative,
			SingleColumnSpec const& phenotype_spec,
			ValueMapping const& mapping,
			std::string const& model_name,
			RunData const& run
		) const ;
		// The Bayesian prior over every parameter of the likelihood, in
		// parameter order: -prior_sd (and -prior_mean) give the baseline,
		// predictor and interaction parameters, in blocks of one per
		// non-baseline outcome; covariate parameters take -prior_cov (mean,
		// standard deviation). The covariance is diagonal.
		void compute_priors(
			RunData const& run,
			ridar::case_control::LogLikelihood const& loglikelihood,
			Vector* mean,
			Matrix* covariance
		) const ;

		// Sex and ploidy.
		//
		// One sex code per sample: 'm', 'f', or '.' for unknown, from the
		// -sex_column column of every cohort (m, male, 1 / f, female, 2 in any
		// letter case; NA or any other text is an unknown sex, and the log
		// says once how many samples have one and which values were met). A
		// missing column, a column that is not discrete, or a column where no
		// sample has a sex raises MalformedInputError (saying so on the log);
		// a column holding numbers (type B) cannot hold these texts and
		// raises StringConversionError naming the file and sample.
		std::vector< char > get_sexes( RunData const& run ) const ;
		std::map< char, std::vector< int > > get_samples_by_sex( std::vector< char > const& sexes ) const ;
		// Per sample: 2; on chromosomes X and Y 1 for males and -1 for
		// samples of unknown sex; on Y 0 for females. True when every sample
		// has ploidy 2.
		bool get_expected_ploidy(
			ruzerev::VariantIdentifyingData const& variant,
			std::map< char, std::vector< int > > const& samples_by_sex,
			PerVariantComputation::Ploidy* ploidy
		) const ;
		// The column (1 or 2) in which the males' genotypes code a B allele:
		// the first male with a non-zero AB or BB probability decides; -1
		// when none has. A male with both non-zero, or males pointing to
		// different columns, raise BadArgumentError. Males whose call the
		// file writes haploid (mark_haploid_calls) are not asked.
		int determine_male_coding_column(
			ruzerev::VariantIdentifyingData const& variant,
			PerVariantComputation::Genotypes const& genotypes,
			std::vector< int > const& males
		) const ;
		// On X and Y: blanks the rows of samples of unknown sex; recodes
		// every male row to (A, B, 0), blanking those coded in the other
		// column (a male whose call the file writes haploid is read as such,
		// whatever the coding); on X blanks every female row the file writes
		// haploid (mark_haploid_calls), on Y every female row with any
		// probability. The
		// number of rows blanked as wrongly coded goes to "incorrectly_coded"
		// (males and females together) and each kind is described on the log.
		// The first variant that settles the haploid coding fixes it for the
		// run.
		void fix_sex_chromosome_genotypes(
			ruzerev::VariantIdentifyingData const& variant,
			PerVariantComputation::Genotypes* genotypes,
			ResultCallback callback
		) ;

		// The samples (all cohorts stacked) whose calls of the variant the
		// file writes haploid, from the record: marked before the repair of
		// X and Y, unmarked after it (marking with `mark` false).
		void mark_haploid_calls( PerSnpData const& snp, bool mark ) ;

		// Per variant.
		//
		// The cohorts' genotypes stacked, rows with less than 0.1 probability
		// (or holding NaN: a missing GEN genotype) set to 0, and the ploidy of
		// every sample.
		void get_genotype_calls(
			PerSnpData const& snp,
			PerVariantComputation::Genotypes* genotypes,
			PerVariantComputation::Ploidy* ploidy,
			ResultCallback callback
		) ;
		// The runs of rows whose probabilities sum to at least 0.1 (not NaN).
		SampleRanges get_included_samples( PerVariantComputation::Genotypes const& genotypes ) const ;

	private:
		double const m_probability_threshold ;
		int m_number_of_samples ;
		std::string const m_sex_column_name ;
		std::vector< char > m_sexes ;
		// Why the sexes could not be read from the default column, raised
		// again at the first variant on X or Y; null when they were read.
		std::exception_ptr m_sexes_unreadable ;
		std::map< char, std::vector< int > > m_samples_by_sex ;
		SampleSets m_sample_sets ;
		ridar::SampleStratification m_stratification ;
		std::unique_ptr< NewMLSinglePhenotypeTest > m_test ;
		// Keyed by set name + ":counts" or ":info"; std::string orders keys
		// byte by byte.
		std::map< std::string, PerVariantComputation::UniquePtr > m_computations ;
		int m_haploid_coding_column ;
		// Whether the coding of males' calls could not be guessed for the
		// variant in hand, and for how many variants it could not.
		bool m_coding_undetermined = false ;
		std::size_t m_undetermined_coding_variants = 0 ;
		// The comment of a variant whose males' coding could not be guessed.
		static char const* const undetermined_coding_comment ;
		PerVariantComputation::Genotypes m_genotype_calls ;
		PerVariantComputation::Ploidy m_ploidy ;
		// The samples called, worked out while the genotypes are copied; valid
		// only while m_called_samples_known (no later change to the rows).
		SampleRanges m_called_samples ;
		bool m_called_samples_known = false ;
		// The variant's samples both included in the run and called: kept
		// from one variant to the next so that the list is not allocated
		// afresh (some hundred kilobytes where genotypes are often missing).
		SampleRanges m_included ;
		// m_ploidy holds 2 for every sample (of m_number_of_samples): it need
		// not be filled again for the next variant outside X and Y, and the
		// per-sample-set sums can be formed for all sets together.
		bool m_ploidy_all_diploid = false ;
		// Some row of the variant sums to more than 1 (probabilities rounded
		// up as they were stored): the sums shared by all sets then take
		// each row divided by its sum where that is above 1, a division per
		// sample that other variants are spared.
		bool m_rows_over_one = false ;
		// The per-sample-set computations as run together on a variant whose
		// samples are all diploid, in the order of m_computations: each with
		// the index of its set among the distinct sets, or -1 (and no set) for
		// a computation of another kind. Worked out on the first variant.
		struct PlannedComputation {
			PerVariantComputation* computation ;
			PerSampleSetComputation* set_computation ;
			int set ;
		} ;
		std::vector< PlannedComputation > m_plan ;
		bool m_plan_ready = false ;
		// Per distinct set: one computation over it, its samples included for
		// the whole run (and pointers to those lists), and the diploid sums
		// and the number of samples included for the current variant.
		std::vector< PerSampleSetComputation* > m_set_representatives ;
		std::vector< std::vector< int > > m_set_included_samples ;
		std::vector< std::vector< int > const* > m_set_samples ;
		std::vector< DiploidSums > m_set_sums ;
		std::vector< int > m_set_counts ;
		ruvuzezezo::OstreamTee& m_log ;
		// One flag per sample, set only while a variant's sex chromosome
		// genotypes are repaired: its call is written haploid in the file.
		// Sized once, on the first variant whose file writes any.
		std::vector< unsigned char > m_written_haploid ;

	private:
		void setup( RunData const& run ) ;
		void make_plan() ;
		// True on the chromosomes (X, Y) where ploidy follows sex.
		bool is_sex_chromosome( ruzerev::VariantIdentifyingData const& variant ) const ;
		bool written_haploid( int i ) const {
			return std::size_t( i ) < m_written_haploid.size() && m_written_haploid[ std::size_t( i ) ] != 0 ;
		}
	} ;

	namespace impl {
		// column_name + "/" + phenotype_name + "=" + the phenotype's level
		// outcome + 1 as written in the sample files.
		std::string construct_parameter_name( std::string const& phenotype_name, ruzerev::CrossCohortCovariateValueMapping const* mapping,
			std::string const& column_name, int outcome ) ;
	}
}

#endif
