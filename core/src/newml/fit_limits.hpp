#ifndef CORE_NEWML_FIT_LIMITS_HPP
#define CORE_NEWML_FIT_LIMITS_HPP

#include <vector>
#include <Eigen/Core>
#include "classic/separation.hpp"
#include "ridar/case_control/LogLikelihood.hpp"

// Whether a fit of the likelihood-based test stopped at a maximum or on the
// way to a limit at infinity (classic/separation.hpp says how either is
// recognised), for the logistic and the multinomial likelihoods of uncertain
// genotypes, over the parameters the fit moves (those held at 0 for a
// stratum left out of a variant's test are left out).

namespace core {
	namespace impl {
		typedef separation::Check::Finding LimitFinding ;

		// Estimates (on the scale of the design's columns: centred
		// predictors, standardised covariates) that a fit on separated rows,
		// or on a mixture likelihood rising toward a limit at infinity, runs
		// past: no fit on such data has every parameter but the baseline
		// this small.
		double const separation_estimate_limit = 2.0 ;

		// Per design column, the largest difference it makes at the
		// model's parameters between the log odds of two outcomes: |b| for
		// a binary phenotype, for K outcomes the spread of b_1 .. b_(K-1)
		// and the baseline outcome's 0. Unlike one parameter's size, no
		// choice of the baseline outcome (the categories' names) changes
		// it: a limit is looked for, or a fit taken for one that runs
		// away, on it.
		Eigen::VectorXd column_spreads( ridar::case_control::LogLikelihood const& model ) ;

		// Whether some genetic column that parts two outcomes by more than
		// the limit above (column_spreads) is barely informed at the
		// model's present point, by its `covariance` (the inverse of the
		// information the fit has left): the largest variance of a
		// contrast of its effects on two outcomes' log odds (the
		// parameter's own for a binary phenotype), times the column's sum
		// of squares over the analysed samples' levels weighted by their
		// probabilities, above the reciprocal of the check's candidate
		// limit. Its effects then run on (to a limit of their own) or are
		// left at any value by a rise of the tolerance (a rare variant's
		// small effect, barely informed as it may be, is neither); no
		// choice of the baseline outcome changes it.
		bool genetic_barely_informed( ridar::case_control::LogLikelihood const& model, Eigen::MatrixXd const& covariance ) ;

		// A metric of the model's parameters that no choice of the baseline
		// outcome or of a covariate's reference level changes (a change of
		// either is a linear map T of the parameters, under which the
		// information I and this metric G both become T' . T): each pair of
		// parameters' columns' cross products over the analysed samples'
		// levels, weighted by their probabilities, times ( [same outcome]
		// - 1/K ) for K outcomes (the centred contrasts' metric, 1/2 for a
		// binary phenotype). A parameter held at 0 has 1 on the diagonal
		// and nothing else. I's eigenvalues relative to G (I v = lambda G
		// v) are the same under any naming of categories and levels.
		Eigen::MatrixXd parameter_metric( ridar::case_control::LogLikelihood const& model ) ;

		// The partings of a 3-category fit's possible carriers looked at
		// once (examine_fit): where their limits are maximised from, each
		// one's direction (the parameters' count of values each), and the
		// log of each limit's supremum found (NaN where not yet sought).
		struct PartingMemory {
			Eigen::VectorXd start ;
			std::vector< double > directions ;
			std::vector< double > limits ;
		} ;

		// What is asked of a fit.
		enum class LimitQuestion {
			// Of an alternative fit that came to rest: whether it is at no
			// maximum, and the gain of the highest supremum found.
			alternative,
			// The same where no p-value of the limit is reported (strata):
			// the gain need not be the highest supremum's.
			whether,
			// Of an alternative fit that stopped at its iteration limit:
			// whether its rows are separated (its steps crawling along the
			// separation, each gaining more than the tolerance), the one
			// question that does not need a point at rest.
			separation,
			// Of the null fit of a model found separated: whether its rows
			// are separated at all (the covariates alone, a level of one
			// outcome's samples).
			null_model
		} ;

		// Whether the frequentist fit `model`, at its present point with
		// `information` (minus its second derivative) and its inverse
		// `covariance`, is at no maximum: its rows are separated along a
		// direction that moves a genetic parameter (any parameter, for
		// the null model) (`separated`), or, for a binary phenotype, its
		// likelihood's supremum lies at infinity (`no_finite_maximum`).
		// *gain is then the log of the supremum less the fit's
		// log-likelihood, for either phenotype. An alternative fit that
		// came to rest is looked at where some estimate but the baseline
		// is past the limit above, or, for a binary phenotype, a genetic
		// parameter's variance times its column's sum of squares
		// (weighted by the levels' probabilities) exceeds the reciprocal
		// of the check's candidate limit: the fit stopped where the
		// parameter is barely informed, which a rise of 1e-5 in all (a
		// stratum whose possible carriers have probabilities of a few
		// thousandths) leaves at any value. `covariance` is read for an
		// alternative fit that came to rest only. `check` has room for the
		// model's parameters. Where the rows are separated along directions
		// that move no genetic parameter (a covariate level of which no
		// sample has one outcome), the finding is `neither` and
		// *covariates_at_limit (where given) is set: the genetic
		// parameters have a finite value at the supremum.
		//
		// A 3-category fit under an interaction that is looked at again
		// after climbing on from where it came to rest (as the fitting
		// does) can hand both looks the same `partings`: the second then
		// takes the first's partings of the possible carriers, maximised
		// from the same start, and each of their limits the first
		// maximised (a limit is a function of its rows' sides, and its
		// climb from one start the same climb), in place of maximising
		// them again from a start a little off the first's.
		LimitFinding examine_fit(
			separation::Check& check,
			ridar::case_control::LogLikelihood const& model,
			Eigen::MatrixXd const& information,
			Eigen::MatrixXd const& covariance,
			double* gain,
			LimitQuestion question,
			bool* covariates_at_limit = nullptr,
			PartingMemory* partings = nullptr
		) ;
	}
}

#endif
