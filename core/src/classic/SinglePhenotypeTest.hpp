#ifndef CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP

#include <cstddef>
#include <string>
#include "core/PerSnpData.hpp"
#include "core/context.hpp"
#include "classic/Taliven2Base.hpp"
#include "classic/single_phenotype_fits.hpp"

namespace core {
	// The classic test of one phenotype (or of none: summary statistics
	// only). For every variant, create_matrices chooses the samples that enter
	// the fits and fills the base's design, response and probability
	// matrices; the tests of each model then work on those.
	class SinglePhenotypeTest: public Taliven2Base {
	public:
		explicit SinglePhenotypeTest( core::context& context ) ;

		// The prefix followed by "SinglePhenotypeTest" and a line end.
		std::string get_summary( std::string const& prefix ) const override ;

		// Prepares the variant held in the record for the fits of the
		// phenotype `pheno_num` (-1: no phenotype, every y is 0).
		//
		// A sample enters the design when its phenotype and every covariate
		// of the settings are present and its genotype is usable: under
		// -method threshold the most probable genotype (the lowest on a tie)
		// has probability at least the call threshold (0.9); under the other methods the three
		// probabilities sum to at least -total_prob_limit. The r-th such
		// sample fills row r of Xmat (1.0, then its covariate columns), Ymat
		// (y) and probs (its probabilities). n and k (intercept plus covariate
		// columns) are set, and for n > 10 covariate columns that make the
		// design (nearly) collinear are dropped: when det(C'C) of the design C
		// is below 1e-5, columns are kept from left to right only while the
		// determinant of the kept columns stays above 1e-5.
		//
		// Per cohort the record receives the genotype sums of the design
		// samples (counts of calls under -method threshold, sums of
		// probabilities otherwise; cases of a binary phenotype apart, all
		// other samples as controls) and the tallies: design samples, and
		// samples with phenotype and covariates present (all of them, and for
		// a binary phenotype the cases and the controls among them).
		//
		// A covariate design wider than Xmat raises ridar::LimitExceededError.
		void create_matrices( PerSnpData& snp, int pheno_num ) ;

		// Writes the genetic entries of a hypothesised genotype (0, 1 or 2)
		// into row 1 of the one-row design, centred on the means the genetic
		// design reported: the last column (and, for the general model, the
		// one before it); other models write nothing.
		void setgen3( Matrix* design_row, double genotype, int model, double mean1, double mean2 ) const ;

	protected:
		// The per-variant driver: prepares the matrices (create_matrices),
		// records the certainty and information of the design samples, the
		// Hardy-Weinberg tests with -hwe and, for a case/control phenotype,
		// the odds ratios; then, when a phenotype is tested, fits every
		// -frequentist model and then every -bayesian model in list order,
		// storing each model's results at its place in the record.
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
		virtual double fit( SinglePhenotypeFit which, PerSnpData& snp, int model ) ;

	private:
		// The sums behind the certainty and the information of the rows
		// create_matrices writes into probs, added as it writes them: the
		// same operations in the same order as calc_certainty and calc_info
		// over those rows, without a second pass over them.
		ProbabilitySums m_design_sums ;

		// One cohort's genotype sums and sample tallies.
		struct CohortTotals {
			double case_AA = 0, case_AB = 0, case_BB = 0 ;
			double control_AA = 0, control_AB = 0, control_BB = 0 ;
			int design = 0, cases = 0, controls = 0, complete = 0 ;
		} ;
		// The samples of one cohort for create_matrices: appends its design
		// samples after the *rows already filled, raises *columns to the
		// design columns written, and returns the cohort's totals.
		template< bool threshold, bool with_phenotype, bool with_covariates >
		void add_cohort(
			PerSnpData const& snp,
			std::size_t cohort,
			int pheno_num,
			bool binary,
			CohortTotals* totals,
			int* rows,
			int* columns
		) ;

		enum ModelKind { eFrequentist, eBayesian } ;
		enum FailureKind { eMatrixError, eFitError, eOtherError } ;
		// Records a failed fit of the model at `position` of its list: the
		// comment, the messages, and missing results.
		void record_failure(
			PerSnpData& snp,
			ModelKind kind,
			std::size_t position,
			std::string const& model_prefix,
			FailureKind failure,
			std::string const& caller,
			std::string const& reason
		) ;
	} ;
}

#endif
