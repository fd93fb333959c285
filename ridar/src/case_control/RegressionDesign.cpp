#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>
#include "ridar/case_control/RegressionDesign.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			// Each of L level columns (column l at p + l N) summed over the
			// ranges in two running sums, a range's samples taken in pairs
			// (first to a, second to b) and its odd last one to a; a + b. The
			// levels go together, so that each range is set up once.
			template< int L >
			void level_totals( double const* p, Eigen::Index N, SampleRanges const& ranges, double* sums ) {
				double a[ L ] = {}, b[ L ] = {} ;
				for( SampleRange const& range: ranges ) {
					int i = range.begin() ;
					int const end = range.end() ;
					for( ; i + 1 < end; i += 2 ) {
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							a[l] += p[ l * N + i ] ;
							b[l] += p[ l * N + i + 1 ] ;
						}
					}
					if( i < end ) {
#pragma GCC unroll 8
						for( int l = 0; l < L; ++l ) {
							a[l] += p[ l * N + i ] ;
						}
					}
				}
				for( int l = 0; l < L; ++l ) {
					sums[l] = a[l] + b[l] ;
				}
			}
		}

		RegressionDesign::UniquePtr RegressionDesign::create(
			Vector const& outcome,
			Vector const& nonmissing_outcome,
			std::string const& outcome_name,
			Matrix const& covariates,
			Matrix const& nonmissing_covariates,
			std::vector< std::string > const& covariate_names,
			std::vector< std::string > const& predictor_names,
			Transform transform,
			std::vector< int > const& interaction_covariates
		) {
			return UniquePtr(
				new RegressionDesign(
					outcome, nonmissing_outcome, outcome_name,
					covariates, nonmissing_covariates, covariate_names,
					predictor_names, transform, interaction_covariates
				)
			) ;
		}

		RegressionDesign::RegressionDesign(
			Vector const& outcome,
			Vector const& nonmissing_outcome,
			std::string const& outcome_name,
			Matrix const& covariates,
			Matrix const& nonmissing_covariates,
			std::vector< std::string > const& covariate_names,
			std::vector< std::string > const& predictor_names,
			Transform transform,
			std::vector< int > const& interaction_covariates
		):
			m_outcome( outcome ),
			m_number_of_predictors( int( predictor_names.size() ) ),
			m_outcome_name( outcome_name ),
			m_covariate_names( covariate_names ),
			m_predictor_names( predictor_names ),
			m_transform( transform ),
			m_blocks_pending( false ),
			m_number_of_predictor_levels( 0 ),
			m_predictor_level_generation( 0 ),
			m_predictor_levels_set( false ),
			m_centring_sums_current( false )
		{
			RUZ_CHECK( covariates.rows() == m_outcome.size() ) ;
			RUZ_CHECK( nonmissing_outcome.size() == m_outcome.size() ) ;
			RUZ_CHECK( nonmissing_covariates.rows() == covariates.rows() && nonmissing_covariates.cols() == covariates.cols() ) ;
			RUZ_CHECK( m_covariate_names.size() == std::size_t( covariates.cols() ) ) ;
			for( int index: interaction_covariates ) {
				RUZ_CHECK( index >= 0 && index < covariates.cols() ) ;
			}
			// The covariates and presence flags are read here only: the
			// design matrix holds the covariates from then on.
			compute_included_samples( nonmissing_outcome, nonmissing_covariates ) ;
			calculate_design_matrix(
				covariates,
				interaction_covariates,
				&m_design_matrix,
				&m_design_matrix_interaction_cols,
				&m_design_matrix_column_names
			) ;
		}

		void RegressionDesign::compute_included_samples( Vector const& nonmissing_outcome, Matrix const& nonmissing_covariates ) {
			int const N = int( m_outcome.size() ) ;
			int const C = int( nonmissing_covariates.cols() ) ;
			int run_begin = 0 ;
			bool in_run = true ;
			m_included_samples.clear() ;
			for( int i = 0; i < N; ++i ) {
				// The smallest covariate flag decides; a NaN flag never is the
				// smallest, so it counts as present, as it does for the outcome.
				double smallest_flag = std::numeric_limits< double >::infinity() ;
				for( int c = 0; c < C; ++c ) {
					if( nonmissing_covariates( i, c ) < smallest_flag ) {
						smallest_flag = nonmissing_covariates( i, c ) ;
					}
				}
				bool const excluded = ( nonmissing_outcome( i ) == 0.0 ) || ( C > 0 && smallest_flag == 0.0 ) ;
				if( excluded ) {
					if( in_run ) {
						m_included_samples.push_back( SampleRange( run_begin, i ) ) ;
					}
					in_run = false ;
					run_begin = i + 1 ;
				} else {
					in_run = true ;
				}
			}
			if( in_run ) {
				m_included_samples.push_back( SampleRange( run_begin, N ) ) ;
			}
		}

		void RegressionDesign::calculate_design_matrix(
			Matrix const& covariates,
			std::vector< int > const& interaction_covariates,
			Matrix* design_matrix,
			std::vector< int >* design_matrix_interaction_cols,
			std::vector< std::string >* design_matrix_column_names
		) const {
			RUZ_CHECK( design_matrix->size() == 0 ) ;
			RUZ_CHECK( design_matrix_interaction_cols->empty() ) ;
			RUZ_CHECK( design_matrix_column_names->empty() ) ;
			int const N = int( m_outcome.size() ) ;
			int const C = int( covariates.cols() ) ;
			int const P = m_number_of_predictors ;
			int const I = int( interaction_covariates.size() ) ;
			int const D = 1 + P * ( I + 1 ) + C ;

			design_matrix->setZero( N, D ) ;
			design_matrix->col( 0 ).setOnes() ;

			design_matrix_column_names->push_back( "baseline" ) ;
			design_matrix_column_names->insert( design_matrix_column_names->end(), m_predictor_names.begin(), m_predictor_names.end() ) ;
			for( int k: interaction_covariates ) {
				design_matrix_interaction_cols->push_back( D - C + k ) ;
				for( int p = 0; p < P; ++p ) {
					design_matrix_column_names->push_back( m_predictor_names[p] + "x" + m_covariate_names[k] ) ;
				}
			}
			design_matrix_column_names->insert( design_matrix_column_names->end(), m_covariate_names.begin(), m_covariate_names.end() ) ;
			if( C > 0 ) {
				design_matrix->rightCols( C ) = covariates ;
			}
			RUZ_CHECK( design_matrix_column_names->size() == std::size_t( D ) ) ;
		}

		int RegressionDesign::get_number_of_predictor_columns() const {
			return m_number_of_predictors * ( int( m_design_matrix_interaction_cols.size() ) + 1 ) ;
		}

		std::string const& RegressionDesign::get_predictor_name( std::size_t i ) const {
			RUZ_CHECK( i < m_design_matrix_column_names.size() ) ;
			return m_design_matrix_column_names[i] ;
		}

		namespace {
			// Equal sizes and bit patterns: a NaN equals itself, and 0 and -0
			// differ.
			bool same_bits( RegressionDesign::Matrix const& a, RegressionDesign::Matrix const& b ) {
				return a.rows() == b.rows() && a.cols() == b.cols()
					&& ( a.size() == 0 || std::memcmp( a.data(), b.data(), std::size_t( a.size() ) * sizeof( double ) ) == 0 ) ;
			}
		}

		void RegressionDesign::set_predictor_levels(
			Matrix const& levels,
			Matrix const& probabilities,
			SampleRanges const& included_samples
		) {
			if( predictor_levels_unchanged( levels, probabilities, included_samples ) ) {
				return ;
			}
			m_predictor_level_probabilities = probabilities ;
			change_predictor_levels( levels, included_samples ) ;
		}

		void RegressionDesign::take_predictor_levels(
			Matrix const& levels,
			Matrix* probabilities,
			SampleRanges const& included_samples
		) {
			RUZ_CHECK( probabilities != 0 ) ;
			if( predictor_levels_unchanged( levels, *probabilities, included_samples ) ) {
				return ;
			}
			// A swap instead of a copy of N x L values per variant.
			m_predictor_level_probabilities.swap( *probabilities ) ;
			change_predictor_levels( levels, included_samples ) ;
		}

		bool RegressionDesign::predictor_levels_unchanged(
			Matrix const& levels,
			Matrix const& probabilities,
			SampleRanges const& included_samples
		) const {
			RUZ_CHECK( levels.cols() == m_number_of_predictors ) ;
			RUZ_CHECK( probabilities.cols() == levels.rows() ) ;
			RUZ_CHECK( probabilities.rows() == Eigen::Index( m_outcome.size() ) ) ;
			// The same levels, probabilities and samples as last time (the
			// null model's, from one variant to the next, as a rule) give the
			// same blocks: everything derived from them stays valid.
			return
				m_predictor_levels_set
				&& same_bits( levels, m_predictor_levels )
				&& same_bits( probabilities, m_predictor_level_probabilities )
				&& included_samples == m_predictor_level_samples ;
		}

		void RegressionDesign::change_predictor_levels(
			Matrix const& levels,
			SampleRanges const& included_samples
		) {
			int const N = int( m_outcome.size() ) ;
			int const P = m_number_of_predictors ;
			int const L = int( levels.rows() ) ;
			int const W = get_number_of_predictor_columns() ;
			m_predictor_levels = levels ;
			m_predictor_levels_set = true ;
			m_centring_sums_current = false ;

			// Same sizes from one variant to the next: no reallocation. Every
			// column is written below, or, without interactions, when first
			// asked for, from its level's (transformed) value.
			m_predictor_level_blocks.resize( N, L * W ) ;
			bool const constant = get_predictor_level_blocks_constant() ;
			m_blocks_pending = false ;
			if( constant ) {
				m_constant_level_values = levels ;
			}
			for( int l = 0; l < L && !constant; ++l ) {
				int const block_start = l * W ;
				for( int p = 0; p < P; ++p ) {
					m_predictor_level_blocks.col( block_start + p ).setConstant( levels( l, p ) ) ;
				}
				for( std::size_t w = 0; w < m_design_matrix_interaction_cols.size(); ++w ) {
					int const c = m_design_matrix_interaction_cols[w] ;
					for( int p = 0; p < P; ++p ) {
						m_predictor_level_blocks.col( block_start + P * ( int( w ) + 1 ) + p )
							= m_design_matrix.col( c ) * levels( l, p ) ;
					}
				}
			}
			m_predictor_level_samples = included_samples ;
			m_number_of_predictor_levels = L ;
			++m_predictor_level_generation ;
			if( m_transform == eMeanCentre ) {
				mean_centre_predictor_levels( m_predictor_level_probabilities, &m_predictor_level_blocks, included_samples ) ;
			}
			m_blocks_pending = constant ;
		}

		RegressionDesign::Matrix const& RegressionDesign::get_constant_predictor_level_values() const {
			RUZ_CHECK( get_predictor_level_blocks_constant() ) ;
			return m_constant_level_values ;
		}

		void RegressionDesign::write_pending_blocks() const {
			int const L = m_number_of_predictor_levels ;
			int const W = get_number_of_predictor_columns() ;
			for( int l = 0; l < L; ++l ) {
				for( int k = 0; k < W; ++k ) {
					m_predictor_level_blocks.col( l * W + k ).setConstant( m_constant_level_values( l, k ) ) ;
				}
			}
			m_blocks_pending = false ;
		}

		void RegressionDesign::mean_centre_predictor_levels(
			Matrix const& probs,
			Matrix* blocks,
			SampleRanges const& ranges
		) {
			RUZ_CHECK( probs.cols() == m_number_of_predictor_levels ) ;
			int const L = m_number_of_predictor_levels ;
			int const W = get_number_of_predictor_columns() ;
			double total = 0.0 ;
			Vector means = Vector::Zero( W ) ;
			if( get_predictor_level_blocks_constant() ) {
				// Each block column is its level's predictor value throughout
				// (not yet written): the sums need only each level's total
				// probability, Σ_i p(i, l), with mean k = Σ_l x_lk S_l / Σ_l S_l.
				if( W == 0 ) {
					// Nothing to centre.
					return ;
				}
				m_centring_sums.assign( std::size_t( L ), 0.0 ) ;
				double* const sums = m_centring_sums.data() ;
				// Each level over all the ranges in one loop, which costs
				// little per range (ranges may hold a few samples each); up
				// to three levels in the same loop, more one after another.
				Eigen::Index const N = probs.rows() ;
				switch( L ) {
					case 1: level_totals< 1 >( probs.data(), N, ranges, sums ) ; break ;
					case 2: level_totals< 2 >( probs.data(), N, ranges, sums ) ; break ;
					case 3: level_totals< 3 >( probs.data(), N, ranges, sums ) ; break ;
					default: break ;
				}
				for( int l = 0; L > 3 && l < L; ++l ) {
					double const* const p = probs.data() + l * N ;
					double a = 0.0, b = 0.0 ;
					for( SampleRange const& range: ranges ) {
						int i = range.begin() ;
						for( ; i + 1 < range.end(); i += 2 ) {
							a += p[i] ;
							b += p[ i + 1 ] ;
						}
						if( i < range.end() ) {
							a += p[i] ;
						}
					}
					sums[l] = a + b ;
				}
				m_centring_sums_current = true ;
				for( int l = 0; l < L; ++l ) {
					total += sums[l] ;
					for( int k = 0; k < W; ++k ) {
						means( k ) += m_predictor_levels( l, k ) * sums[l] ;
					}
				}
				means *= 1.0 / total ;
				for( int l = 0; l < L; ++l ) {
					for( int k = 0; k < W; ++k ) {
						m_constant_level_values( l, k ) = m_predictor_levels( l, k ) - means( k ) ;
					}
				}
				return ;
			}
			for( SampleRange const& range: ranges ) {
				int const b = range.begin() ;
				int const n = range.size() ;
				for( int l = 0; l < L; ++l ) {
					auto const p = probs.col( l ).segment( b, n ) ;
					total += p.sum() ;
					for( int k = 0; k < W; ++k ) {
						means( k ) += p.dot( blocks->col( l * W + k ).segment( b, n ) ) ;
					}
				}
			}
			// A zero total makes every mean, and so every block entry, NaN: no
			// sample carries weight, and nothing sensible can be fitted.
			means *= 1.0 / total ;
			// A column of one value throughout takes its centred value in one
			// pass of writes.
			bool const constant = get_predictor_level_blocks_constant() && blocks->rows() > 0 ;
			for( int l = 0; l < L; ++l ) {
				for( int k = 0; k < W; ++k ) {
					auto column = blocks->col( l * W + k ) ;
					if( constant ) {
						column.setConstant( column( 0 ) - means( k ) ) ;
					} else {
						column.array() -= means( k ) ;
					}
				}
			}
		}

		RegressionDesign::Matrix& RegressionDesign::get_matrix_for_predictor_level( int level ) {
			if( m_number_of_predictors <= 0 ) {
				return m_design_matrix ;
			}
			RUZ_CHECK( level >= 0 && level < m_number_of_predictor_levels ) ;
			int const W = get_number_of_predictor_columns() ;
			m_design_matrix.middleCols( 1, W ) = get_predictor_level_blocks().middleCols( level * W, W ) ;
			return m_design_matrix ;
		}

		std::string RegressionDesign::get_summary() const {
			int const N = int( m_outcome.size() ) ;
			int const D = int( m_design_matrix.cols() ) ;
			int const W = get_number_of_predictor_columns() ;
			std::vector< int > widths( D ) ;
			for( int j = 0; j < D; ++j ) {
				widths[j] = std::max( 5, int( m_design_matrix_column_names[j].size() ) ) ;
			}
			std::ostringstream out ;
			out.imbue( std::locale::classic() ) ;
			out << "        phenotype   " ;
			for( int j = 0; j < D; ++j ) {
				out << std::setw( widths[j] ) << m_design_matrix_column_names[j] << " " ;
			}
			out << "\n" ;
			bool elided = false ;
			for( int r = 0; r < N; ++r ) {
				out << std::setw( 5 ) << r << "   " ;
				if( std::isnan( m_outcome( r ) ) ) {
					out << std::setw( 9 ) << "NA" ;
				} else {
					out << std::setw( 9 ) << m_outcome( r ) ;
				}
				out << ( r == 6 ? " ~ " : "   " ) ;
				for( int j = 0; j < D; ++j ) {
					if( j > 0 ) {
						out << " " ;
					}
					out << std::setw( widths[j] ) ;
					if( j >= 1 && j <= W ) {
						out << "?" ;
					} else if( std::isnan( m_design_matrix( r, j ) ) ) {
						out << "NA" ;
					} else {
						out << m_design_matrix( r, j ) ;
					}
				}
				out << "\n" ;
				// Rows 0-6, then the last four; with N = 9 or 10 these overlap and
				// row 6 is shown again, but the dotted lines only once.
				if( r == 6 && N > 8 && !elided ) {
					elided = true ;
					for( int line = 0; line < 3; ++line ) {
						out << std::setw( 5 ) << " " << "   " << std::setw( 9 ) << "." << "   " ;
						for( int j = 0; j < D; ++j ) {
							if( j > 0 ) {
								out << " " ;
							}
							out << std::setw( widths[j] ) << "." ;
						}
						out << "\n" ;
					}
					r = N - 5 ;
				}
			}
			return out.str() ;
		}
	}
}
