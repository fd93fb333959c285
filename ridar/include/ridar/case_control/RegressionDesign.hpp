#ifndef RIDAR_CASE_CONTROL_REGRESSION_DESIGN_HPP
#define RIDAR_CASE_CONTROL_REGRESSION_DESIGN_HPP

#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <Eigen/Core>
#include "ridar/SampleRange.hpp"

namespace ridar {
	namespace case_control {
		// What a regression likelihood needs to know about the samples: the
		// outcome, the covariates, which samples are usable, and a design matrix
		// whose predictor columns are filled in per variant from a list of
		// predictor levels.
		//
		// Design columns, D = 1 + W + C with W = P(I + 1):
		//   0                      "baseline", 1.0 in every row
		//   1 .. P                 the predictors
		//   1 + P(w+1) + p         predictor p times interaction covariate w,
		//                          named predictor + "x" + covariate
		//   D - C .. D - 1         the covariates
		// Columns 1 .. W (the predictor and interaction columns) are laid out
		// once per level in a block of W columns; get_matrix_for_predictor_level
		// copies one level's block into the design matrix.
		class RegressionDesign {
		public:
			typedef Eigen::VectorXd Vector ;
			typedef Eigen::MatrixXd Matrix ;
			typedef ridar::SampleRanges SampleRanges ;
			typedef std::unique_ptr< RegressionDesign > UniquePtr ;
			enum Transform { eNone = 0, eMeanCentre = 1 } ;

		public:
			// Presence flags: a value of exactly 0.0 means missing, anything else
			// (NaN included) present. interaction_covariates are covariate indices
			// 0 .. C-1 whose products with every predictor become design columns.
			static UniquePtr create(
				Vector const& outcome,
				Vector const& nonmissing_outcome,
				std::string const& outcome_name,
				Matrix const& covariates,
				Matrix const& nonmissing_covariates,
				std::vector< std::string > const& covariate_names,
				std::vector< std::string > const& predictor_names,
				Transform transform,
				std::vector< int > const& interaction_covariates
			) ;

			RegressionDesign(
				Vector const& outcome,
				Vector const& nonmissing_outcome,
				std::string const& outcome_name,
				Matrix const& covariates,
				Matrix const& nonmissing_covariates,
				std::vector< std::string > const& covariate_names,
				std::vector< std::string > const& predictor_names,
				Transform transform,
				std::vector< int > const& interaction_covariates
			) ;
			RegressionDesign( RegressionDesign const& ) = delete ;
			RegressionDesign& operator=( RegressionDesign const& ) = delete ;

			Vector const& outcome() const { return m_outcome ; }
			// Columns 1 .. W hold the block of the level last requested (zeros
			// before any request).
			Matrix const& matrix() const { return m_design_matrix ; }
			// Samples whose outcome and every covariate are present, as maximal
			// runs in ascending order; begins with the empty range [0, 0) when
			// sample 0 is excluded, and is exactly [0, 0) when none is included.
			SampleRanges const& get_included_samples() const { return m_included_samples ; }
			// The ranges given with the latest predictor levels.
			SampleRanges const& get_predictor_level_samples() const { return m_predictor_level_samples ; }
			// W, the number of predictor and interaction columns.
			int get_number_of_predictor_columns() const ;
			// The design columns (D - C + k) of the interaction covariates k,
			// in the order their products with the predictors are laid out.
			std::vector< int > const& get_interaction_columns() const { return m_design_matrix_interaction_cols ; }
			// The name of design column i (any of the D columns).
			std::string const& get_predictor_name( std::size_t i ) const ;

			// levels: L x P, row l the value of each predictor at level l;
			// probabilities: N x L, the probability that sample i is at level l;
			// included_samples: the samples the likelihoods are evaluated on (and
			// over which the predictor columns are centred under eMeanCentre).
			void set_predictor_levels( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) ;
			// The same, but the probabilities are taken over instead of
			// copied: *probabilities is left holding the previous ones (or,
			// when nothing changed, is left alone), a buffer of the same shape
			// as a rule, for the caller to fill with the next variant's.
			void take_predictor_levels( Matrix const& levels, Matrix* probabilities, SampleRanges const& included_samples ) ;
			Matrix const& get_predictor_level_probabilities() const { return m_predictor_level_probabilities ; }
			// N x (L W): columns l W .. l W + W - 1 hold the predictor and
			// interaction columns of level l (transformed), the block that
			// get_matrix_for_predictor_level copies into the design matrix.
			Matrix const& get_predictor_level_blocks() const {
				if( m_blocks_pending ) {
					write_pending_blocks() ;
				}
				return m_predictor_level_blocks ;
			}
			int get_number_of_predictor_levels() const { return m_number_of_predictor_levels ; }
			// Whether every block column holds a single value for all samples
			// (no interaction columns: a level's predictors are the same for
			// every sample).
			bool get_predictor_level_blocks_constant() const { return m_design_matrix_interaction_cols.empty() ; }
			// Where the blocks are constant: each level's W values (L x W,
			// transformed), the values of its block columns for every sample.
			// Reading them does not need the blocks themselves.
			Matrix const& get_constant_predictor_level_values() const ;
			// Each level's probability summed over the samples given with
			// the latest levels (L values), where centring the constant
			// blocks summed them already (eMeanCentre, some predictor
			// column); nullptr otherwise.
			double const* get_predictor_level_totals() const { return m_centring_sums_current ? m_centring_sums.data() : nullptr ; }
			// Goes up by one with every set_predictor_levels that changes the
			// levels, probabilities or samples, so that whoever keeps something
			// derived from them can tell it is stale.
			std::uint64_t get_predictor_level_generation() const { return m_predictor_level_generation ; }
			// Copies level's block into the design matrix and returns it.
			Matrix& get_matrix_for_predictor_level( int level ) ;

			std::string get_summary() const ;

		private:
			Vector m_outcome ;
			int m_number_of_predictors ;
			std::string m_outcome_name ;
			std::vector< std::string > m_covariate_names ;
			std::vector< std::string > m_predictor_names ;
			Transform m_transform ;
			SampleRanges m_included_samples ;
			SampleRanges m_predictor_level_samples ;
			Matrix m_design_matrix ;
			std::vector< int > m_design_matrix_interaction_cols ;
			std::vector< std::string > m_design_matrix_column_names ;
			Matrix m_predictor_level_probabilities ;
			// Constant blocks are written only when first asked for (the
			// per-level likelihood needs only their values): until then
			// m_blocks_pending holds, and m_constant_level_values has the
			// values. Not safe for concurrent readers of one design.
			mutable Matrix m_predictor_level_blocks ;
			mutable bool m_blocks_pending ;
			Matrix m_constant_level_values ;
			int m_number_of_predictor_levels ;
			std::uint64_t m_predictor_level_generation ;
			// The levels given last, and whether any were.
			Matrix m_predictor_levels ;
			bool m_predictor_levels_set ;
			// Work space of the centring: each level's total probability.
			std::vector< double > m_centring_sums ;
			// Whether m_centring_sums are those of the latest levels.
			bool m_centring_sums_current ;

		private:
			void compute_included_samples( Vector const& nonmissing_outcome, Matrix const& nonmissing_covariates ) ;
			bool predictor_levels_unchanged( Matrix const& levels, Matrix const& probabilities, SampleRanges const& included_samples ) const ;
			// The rest of a change of levels, once the probabilities are in
			// m_predictor_level_probabilities.
			void change_predictor_levels( Matrix const& levels, SampleRanges const& included_samples ) ;
			void calculate_design_matrix(
				Matrix const& covariates,
				std::vector< int > const& interaction_covariates,
				Matrix* design_matrix,
				std::vector< int >* design_matrix_interaction_cols,
				std::vector< std::string >* design_matrix_column_names
			) const ;
			void mean_centre_predictor_levels( Matrix const& probs, Matrix* blocks, SampleRanges const& ranges ) ;
			void write_pending_blocks() const ;
		} ;
	}
}

#endif
