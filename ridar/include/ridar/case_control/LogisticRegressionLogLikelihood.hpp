#ifndef RIDAR_CASE_CONTROL_LOGISTIC_REGRESSION_LOG_LIKELIHOOD_HPP
#define RIDAR_CASE_CONTROL_LOGISTIC_REGRESSION_LOG_LIKELIHOOD_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "ridar/case_control/LogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace ridar {
	namespace case_control {
		// The log-likelihood of a two-valued outcome (0 or 1; NaN for missing)
		// under a logistic link, where each sample's predictors are uncertain:
		// sample i is at predictor level l with known probability p(i, l), and its
		// likelihood is the mixture over levels,
		//     log Σ_l p(i, l) P(y_i | x_il, β),
		// summed over the design's latest predictor-level samples. Value, gradient
		// and Hessian are exact. Parameter i multiplies design column i.
		class LogisticRegressionLogLikelihood: public LogLikelihood {
		public:
			typedef std::unique_ptr< LogisticRegressionLogLikelihood > UniquePtr ;
			// (design column name, outcome index) -> parameter name.
			typedef std::function< std::string( std::string const&, int ) > GetParameterName ;

		public:
			// Refuses (ruzerev::BadArgumentError) a design whose outcome holds a
			// value other than 0, 1 or NaN.
			static UniquePtr create( RegressionDesign::UniquePtr design ) ;
			explicit LogisticRegressionLogLikelihood( RegressionDesign::UniquePtr design ) ;

			void set_parameter_naming_scheme( GetParameterName get_parameter_name ) ;

			RegressionDesign const& get_design() const override { return *m_design ; }
			// Raises std::bad_function_call when no naming function is installed.
			std::string get_parameter_name( std::size_t i ) const override ;
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) override ;
			void take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) override ;
			IntegerMatrix identify_parameters() const override ;
			int number_of_outcomes() const override { return 2 ; }
			void evaluate_at( Point const& point, int number_of_derivatives ) override ;
			Point const& get_parameters() const override { return m_parameters ; }
			double get_value_of_function() const override { return m_value_of_function ; }
			Vector get_value_of_first_derivative() const override { return m_value_of_first_derivative ; }
			Matrix get_value_of_second_derivative() const override { return m_value_of_second_derivative ; }
			std::string get_summary() const override ;

			// Whether evaluations may take the per-level route or the
			// whole-sample route (the default): see evaluate_value_by_level and
			// evaluate_value_whole_sample. Without them every evaluation works
			// over the (sample, level) terms; all give the same numbers up to
			// rounding, and this lets one be checked against the other.
			void set_per_level_route_allowed( bool allowed ) ;
			// Whether the whole-sample route may use the AVX2 loops where the
			// processor has them (the default), or keeps to the SSE2 ones; both
			// give the same numbers up to rounding.
			void set_wide_vectors_allowed( bool allowed ) ;
			// Lets this likelihood and other keep one copy of the samples'
			// baseline, covariate and outcome sign values gathered for the
			// whole-sample route (the null model and an alternative, evaluated
			// over the same samples for every variant, would each copy the
			// same values): whichever gathers first for a set of samples
			// gathers for both. Only where the two designs hold the same
			// outcome and the same baseline and covariate columns, bit for
			// bit; returns whether they now share.
			bool share_gathered_samples( LogisticRegressionLogLikelihood& other ) ;
			// The same asked through the interface: shares with another
			// logistic likelihood only.
			bool share_gathered_samples_if_alike( LogLikelihood& other ) override {
				return other.share_gathered_samples_with_logistic( *this ) ;
			}
			bool share_gathered_samples_with_logistic( LogisticRegressionLogLikelihood& logistic ) override {
				return logistic.share_gathered_samples( *this ) ;
			}

		private:
			enum { eValueValid = 1, eFirstDerivativeValid = 2, eSecondDerivativeValid = 4 } ;

			RegressionDesign::UniquePtr m_design ;
			GetParameterName m_get_parameter_name ;
			Point m_parameters ;
			int m_state ;
			// s_i = 2 y_i - 1: +1 for outcome 1, -1 for outcome 0, NaN if missing.
			Vector m_outcome_signs ;

			// The terms of the sums, built from the design's latest predictor
			// levels (generation m_generation): the samples of its ranges in
			// order, numbered j = 0, 1, ..., and for each the (sample, level)
			// terms k = m_first_term[j] .. m_first_term[j + 1] - 1. A level of
			// probability 0 contributes exactly nothing and has no term, unless
			// the sample has no level of other probability (its mixture is then
			// formed over every level: 0, or NaN) or the level's predictor
			// values are not finite (its terms could be NaN).
			std::uint64_t m_generation ;
			SampleRanges m_term_ranges ;
			// Whether the terms are one per sample and carry no predictor values.
			bool m_one_term_per_sample ;
			std::vector< int > m_first_term ;
			// Per term: the sample j, p(i, l), s_i, and the level's W
			// predictor and interaction values w_il (K x W).
			std::vector< int > m_term_sample ;
			// Per term, its level l.
			std::vector< int > m_term_level ;
			Vector m_term_probability ;
			Vector m_term_sign ;
			Matrix m_term_predictors ;
			std::vector< char > m_finite_levels ;
			// Whether each level's W predictor values are finite and the same
			// for every sample, and then those values (L x W).
			bool m_constant_level_predictors ;
			Matrix m_level_predictors ;
			// Per level and sign of the outcome, e^(-s c_l) with c_l the
			// level's predictor values times their parameters.
			std::vector< double > m_level_factors ;
			// Per term, at the current point: η = u_i . β_u + w_il . β_w (u_i the
			// sample's baseline and covariate values); P, the probability of the
			// observed outcome, and 1 - P, each computed directly rather than
			// one from the other; V = P p.
			Vector m_eta ;
			Vector m_P ;
			Vector m_Q ;
			Vector m_V ;
			// The point at which η, P and 1 - P were last computed.
			Point m_linear_predictors_point ;
			// Per sample j: u_j . β_u, Σ_l V, its log-likelihood, and the
			// pieces of its gradient (r_j u_j, q_j) and of its second derivative
			// (α_j, β_j), see compute_derivatives.
			Vector m_base ;
			Vector m_totals ;
			Vector m_log_likelihood ;
			// The totals whose logs m_log_likelihood holds (NaN: none).
			Vector m_logged_totals ;
			Vector m_r ;
			Matrix m_q ;
			Vector m_alpha ;
			Matrix m_beta ;
			// Work space, reused from one evaluation to the next.
			Vector m_work ;
			Matrix m_weighted ;
			double m_value_of_function ;
			Vector m_value_of_first_derivative ;
			Matrix m_value_of_second_derivative ;

			// The per-level route, taken when every level's predictor values are
			// finite and the same for every sample (no interaction varies them)
			// and nothing else varies the linear predictor (no covariates): it
			// is then b + c_l for every sample at level l, and the probabilities
			// are read straight from the design's N x L matrix. Samples certain
			// of one level (probability exactly 1) are counted per outcome and
			// level rather than visited one by one; the others are the rows.
			bool m_per_level_allowed ;
			bool m_per_level_evaluation ;
			std::uint64_t m_rows_generation ;
			bool m_rows_usable ;
			// Per level, its W predictor values (L x W).
			Matrix m_row_level_predictors ;
			// The sample of each row: the first rows entries (the vector keeps
			// the largest size it has had).
			std::vector< int > m_row_sample ;
			// Per row: p(i, l) (rows x L), s_i, the baseline and the covariates.
			Matrix m_row_probabilities ;
			Vector m_row_sign ;
			Vector m_row_baseline ;
			Matrix m_row_covariates ;
			// Counted samples by outcome (0: s = -1, 1: s = +1) and level (2 x L),
			// and their common baseline value.
			Matrix m_class_count ;
			double m_class_baseline ;
			// The ranges over which the baseline column was last looked at, and
			// whether it was the same (m_class_baseline) for all their samples.
			SampleRanges m_baseline_ranges ;
			bool m_baseline_known ;
			bool m_baseline_constant ;
			// Whether the baseline column holds one finite value for every
			// sample (looked at once), and that value.
			enum { eWholeBaselineUnknown, eWholeBaselineConstant, eWholeBaselineVaries } m_whole_baseline ;
			double m_whole_baseline_value ;
			std::vector< int > m_class_tally ;
			// Whether the rows too have their baseline-and-covariate part and
			// outcome in common with the classes (no covariates, no missing
			// outcome), so that their P and 1 - P are the classes'.
			bool m_rows_share_probabilities ;
			// At the current point: per row u . β_u, P and 1 - P (rows x L; set
			// for levels of probability above 0), Σ_l p P and its log; the same
			// per class, and per level e^(±c_l).
			Vector m_row_base ;
			Matrix m_row_P ;
			Matrix m_row_Q ;
			Vector m_row_total ;
			Vector m_row_log ;
			Matrix m_class_P ;
			Matrix m_class_Q ;
			Matrix m_class_log ;
			std::vector< double > m_row_level_factors ;
			// Work space of the derivatives.
			Vector m_row_r ;
			Vector m_row_alpha ;
			Matrix m_row_D ;
			Vector m_level_work ;

			// The whole-sample route, taken where the per-level route is not
			// (covariates, or a baseline that varies) and every level's
			// predictor values are finite and the same for every sample: the
			// included samples gathered once per set of levels (generation
			// m_whole_generation), one array per column, J samples padded to
			// m_whole_stride; see WholeSampleSums.hpp. The arrays keep their
			// storage from one set of levels to the next.
			bool m_wide_vectors_allowed ;
			bool m_whole_sample_evaluation ;
			std::uint64_t m_whole_generation ;
			bool m_whole_usable ;
			Eigen::Index m_whole_J ;
			Eigen::Index m_whole_stride ;
			// The baseline, covariate and outcome sign values of the samples,
			// as last gathered; possibly shared with another likelihood (see
			// share_gathered_samples), and then gathered by either.
			struct GatheredSamples ;
			std::shared_ptr< GatheredSamples > m_gathered ;
			// The gathering the arrays above rely on (GatheredSamples::stamp):
			// another stamp there means they were gathered again, perhaps for
			// other samples.
			std::uint64_t m_gathered_stamp ;
			// Whether the fused loop forms the derivatives with the value (few
			// covariates and levels; see WholeSampleSums.hpp): the per-sample
			// state below is then not needed.
			bool m_whole_fused ;
			// Probabilities (L arrays), the level values (L x W row-major).
			std::vector< double > m_whole_p ;
			std::vector< double > m_whole_level_values ;
			// At the current point: P and 1 - P (L arrays each) and the totals;
			// the derivatives' work space (r, α, W arrays of β); the baseline
			// and covariate parameters and the levels' predictor parts.
			std::vector< double > m_whole_P ;
			std::vector< double > m_whole_Q ;
			std::vector< double > m_whole_total ;
			std::vector< double > m_whole_work ;
			std::vector< double > m_whole_beta_u ;
			std::vector< double > m_whole_c ;

		private:
			void validate_outcome() const ;
			void evaluate_at_impl( Point const& point, SampleRanges const& ranges, int number_of_derivatives ) ;
			void build_terms( SampleRanges const& ranges ) ;
			// Rebuilds the terms first when the design's levels have changed.
			void calculate_outcome_probabilities( Point const& parameters, SampleRanges const& ranges ) ;
			bool compute_level_factors( Point const& parameters ) ;
			void compute_probabilities_by_level( double const* base, Eigen::Index J, Eigen::Index K ) ;
			void compute_value_of_function() ;
			// Both derivatives in one pass, over the terms' samples.
			void compute_derivatives() ;
			double log_mixture_by_logs( int j ) const ;
			// The per-level route: false (and nothing evaluated) where it does
			// not apply, at a point that is not finite, or where a linear
			// predictor could lie beyond the range it handles.
			bool evaluate_value_by_level( Point const& parameters, SampleRanges const& ranges ) ;
			void prepare_rows( SampleRanges const& ranges ) ;
			void compute_derivatives_by_level() ;
			// η of level l for baseline-and-covariate part base.
			double level_eta( double base, int l ) const ;
			// The whole-sample route: false (and nothing evaluated) where it
			// does not apply, at a point that is not finite, or where some
			// sample's mixture underflowed.
			bool evaluate_value_whole_sample( Point const& parameters, SampleRanges const& ranges ) ;
			void prepare_whole_samples( SampleRanges const& ranges ) ;
			// The baseline, covariate and sign arrays of the ranges (J samples,
			// U arrays), gathered unless they hold those already.
			void gather_samples( SampleRanges const& ranges, Eigen::Index J, int U ) ;
			void compute_derivatives_whole_sample() ;
		} ;
	}
}

#endif
