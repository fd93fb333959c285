#ifndef CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP
#define CORE_CLASSIC_SINGLE_PHENOTYPE_TEST_HPP

#include <string>
#include "core/PerSnpData.hpp"
#include "core/context.hpp"
#include "classic/Taliven2Base.hpp"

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
	} ;
}

#endif
