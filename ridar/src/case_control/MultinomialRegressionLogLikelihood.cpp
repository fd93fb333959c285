/*
 * Computes the log-likelihood of a multinomial logistic regression, with its gradient and second
 * derivative, when a sample's predictor may take several levels with given probabilities. Each
 * sample contributes the log of a probability-weighted sum over levels, and outcome 0 is the
 * reference, which has no parameters. Setting the levels copies the analysed rows into compact
 * matrices and must come before an evaluation that is to use them. An evaluation then turns linear
 * predictors into outcome probabilities and per-level weights, from which the gradient's
 * per-sample parts and then the second derivative are built. A state marker records how far this
 * has got, so repeating a point reuses earlier results.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include "ridar/case_control/MultinomialRegressionLogLikelihood.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "NeumaierSum.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			double const NaN = std::numeric_limits< double >::quiet_NaN() ;
			double const minus_infinity = -std::numeric_limits< double >::infinity() ;
		}

		// Ownership of the design passes through here into the new object, so the caller's pointer
		// is empty afterwards.
		MultinomialRegressionLogLikelihood::UniquePtr MultinomialRegressionLogLikelihood::create(
			RegressionDesign::UniquePtr design,
			int number_of_outcomes
		) {
			return UniquePtr( new MultinomialRegressionLogLikelihood( std::move( design ), number_of_outcomes ) ) ;
		}

		MultinomialRegressionLogLikelihood::MultinomialRegressionLogLikelihood(
			RegressionDesign::UniquePtr design,
			int number_of_outcomes
		):
			m_design( std::move( design ) ),
			m_number_of_outcomes( number_of_outcomes ),
			m_number_of_samples( m_design.get() ? int( m_design->outcome().size() ) : 0 ),
			m_state( eNothing ),
			m_number_of_levels( 0 ),
			m_value_of_function( 0.0 )
		{
			// The sample count in the initialiser list tolerates a null design so that this check,
			// which runs later, is the one to report it.
			RUZ_CHECK( m_design.get() != 0 ) ;
			RUZ_CHECK( m_number_of_outcomes >= 1 ) ;
			Eigen::Index const D = m_design->matrix().cols() ;
			// The reference outcome has no parameters, so there are D for each of the other K - 1
			// outcomes. A single outcome gives Q = 0 and empty derivatives.
			Eigen::Index const Q = D * ( m_number_of_outcomes - 1 ) ;
			m_parameter_vector = Point::Zero( Q ) ;
			m_parameter_matrix = Matrix::Zero( D, m_number_of_outcomes - 1 ) ;
			m_parameter_identity = IntegerMatrix::Zero( Q, 2 ) ;
			for( int k = 1; k < m_number_of_outcomes; ++k ) {
				for( Eigen::Index c = 0; c < D; ++c ) {
					// Parameters run through the design columns within one outcome before moving
					// to the next. With D = 3, outcome 2 and column 1 land in row 1 + 3 * 1 = 4.
					// The gradient, second derivative and parameter matrix use the same order.
					m_parameter_identity( c + D * ( k - 1 ), 0 ) = k ;
					m_parameter_identity( c + D * ( k - 1 ), 1 ) = int( c ) ;
				}
			}
			m_value_of_first_derivative = Vector::Zero( Q ) ;
			m_value_of_second_derivative = Matrix::Zero( Q, Q ) ;
		}

		void MultinomialRegressionLogLikelihood::set_parameter_naming_scheme( GetParameterName get_parameter_name ) {
			RUZ_CHECK( static_cast< bool >( get_parameter_name ) ) ;
			m_get_parameter_name = std::move( get_parameter_name ) ;
		}

		// Row i of the identity table gives the design column to name and the outcome it belongs
		// to, and the naming function combines the two. With D = 3, i = 4 passes the name of
		// column 1 and outcome 2.
		std::string MultinomialRegressionLogLikelihood::get_parameter_name( std::size_t i ) const {
			RUZ_CHECK( i < std::size_t( m_parameter_identity.rows() ) ) ;
			Eigen::Index const row = Eigen::Index( i ) ;
			return m_get_parameter_name(
				m_design->get_predictor_name( std::size_t( m_parameter_identity( row, 1 ) ) ),
				m_parameter_identity( row, 0 )
			) ;
		}

		// The count is the full length of the outcome vector, not the number of rows kept for the
		// included ranges.
		std::string MultinomialRegressionLogLikelihood::get_summary() const {
			return "MultinomialRegressionLogLikelihood( "
				+ ruzerev::string_utils::to_string( m_number_of_samples ) + " samples, "
				+ ruzerev::string_utils::to_string( m_number_of_outcomes ) + " outcomes )" ;
		}

		// The rows of the analysed samples are copied out once per set of
		// levels, so that every evaluation works on J rows rather than N.
		void MultinomialRegressionLogLikelihood::set_predictor_levels(
			Matrix const& levels,
			Matrix const& probabilities,
			SampleRanges const& included_samples
		) {
			// The design has to take the new levels first, since the ranges, level blocks and
			// probabilities used below are read back from it.
			m_design->set_predictor_levels( levels, probabilities, included_samples ) ;
			m_ranges = m_design->get_predictor_level_samples() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Matrix const& X = m_design->matrix() ;
			Matrix const& blocks = m_design->get_predictor_level_blocks() ;
			Matrix const& p = m_design->get_predictor_level_probabilities() ;
			Vector const& outcome = m_design->outcome() ;
			Eigen::Index const D = X.cols() ;
			// Columns are laid out as one intercept, then W level columns, then C covariates. With
			// D = 5 and W = 2, C = 2 and the covariates are columns 3 and 4.
			Eigen::Index const C = D - 1 - W ;
			Eigen::Index const J = ridar::impl::count_range( m_ranges ) ;

			m_number_of_levels = L ;
			m_outcomes.resize( std::size_t( J ) ) ;
			// The levels' full D-column design matrices sit side by side, so level l starts at
			// column l * D.
			m_X.resize( J, Eigen::Index( L ) * D ) ;
			m_probabilities.resize( J, L ) ;
			Eigen::Index j = 0 ;
			for( SampleRange const& range: m_ranges ) {
				Eigen::Index const b = range.begin(), n = range.size() ;
				for( Eigen::Index i = b; i < range.end(); ++i ) {
					double const y = outcome( i ) ;
					// The range test precedes the conversion to int because converting NaN or a
					// value too large for int is undefined. NaN fails both comparisons and so
					// becomes -1, the mark for an unusable outcome.
					bool const valid = ( y >= 0.0 && y < double( m_number_of_outcomes ) ) ;
					// Maps a design row to its compact row. If a range starts at b = 10 and j = 4
					// rows are already filled, design row 11 goes to row 5.
					m_outcomes[ std::size_t( j + i - b ) ] = valid ? int( y ) : -1 ;
				}
				for( int l = 0; l < L; ++l ) {
					auto rows = m_X.block( j, Eigen::Index( l ) * D, n, D ) ;
					rows.col( 0 ) = X.col( 0 ).segment( b, n ) ;
					// Just these W columns differ between levels; the intercept and covariates
					// around them are repeated unchanged.
					rows.middleCols( 1, W ) = blocks.block( b, Eigen::Index( l ) * W, n, W ) ;
					rows.rightCols( C ) = X.block( b, D - C, n, C ) ;
				}
				m_probabilities.middleRows( j, n ) = p.middleRows( b, n ) ;
				j += n ;
			}
			// The intercept and the covariates are the same at every level:
			// kept once, so that the second derivative's products over them
			// are taken once with the levels' weights summed.
			m_number_of_level_columns = W ;
			m_shared_columns.resize( J, 1 + C ) ;
			m_shared_columns.col( 0 ) = m_X.col( 0 ) ;
			m_shared_columns.rightCols( C ) = m_X.middleCols( 1 + W, C ) ;
			// The parameters have not changed, so without this reset an evaluation at the same
			// point would return values belonging to the previous levels.
			m_state = eNothing ;
		}

		void MultinomialRegressionLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			evaluate_at_impl( point, number_of_derivatives ) ;
		}

		// Computes what the requested number of derivatives needs and the current state lacks. The
		// stages build on one another: the gradient uses the weights and probabilities from the
		// function value, and the second derivative uses the gradient's per-sample parts.
		void MultinomialRegressionLogLikelihood::evaluate_at_impl( Point const& point, int number_of_derivatives ) {
			// The size must match before the point's storage is viewed as a D x (K - 1) matrix
			// below, as that view does no length check against the point.
			RUZ_CHECK( point.size() == m_design->matrix().cols() * ( m_number_of_outcomes - 1 ) ) ;
			RUZ_CHECK( number_of_derivatives >= 0 && number_of_derivatives < 3 ) ;
			if( impl::points_differ( point, m_parameter_vector ) ) {
				m_parameter_vector = point ;
				m_state = eNothing ;
				// Parameter c + D (k - 1) is entry (c, k - 1): the column-major
				// layout of the D x (K - 1) matrix.
				m_parameter_matrix = Eigen::Map< Matrix const >( point.data(), m_parameter_matrix.rows(), m_parameter_matrix.cols() ) ;
			}
			// The state on entry decides which stages run, and the comparisons rely on the
			// enumerators being in increasing order. From eNothing with two derivatives, three
			// stages run; from eFirstDerivative, just the last one does.
			int const state = m_state ;
			if( state == eNothing ) {
				compute_value_of_function() ;
				m_state = eValue ;
			}
			if( state <= eValue && number_of_derivatives >= 1 ) {
				compute_value_of_first_derivative() ;
				m_state = eFirstDerivative ;
			}
			if( state <= eFirstDerivative && number_of_derivatives >= 2 ) {
				compute_value_of_second_derivative() ;
				m_state = eSecondDerivative ;
			}
		}

		// π is formed with the largest linear predictor (0 for the reference
		// outcome) taken out first, so that no exponential overflows: e^η
		// itself overflows beyond η ≈ 709, where the probabilities have long
		// reached their limits. With K = 2 these are the logistic likelihood's
		// probabilities, formed the same way.
		void MultinomialRegressionLogLikelihood::compute_value_of_function() {
			int const K = m_number_of_outcomes ;
			int const L = m_number_of_levels ;
			Eigen::Index const D = m_parameter_matrix.rows() ;
			Eigen::Index const J = m_X.rows() ;
			m_eta.resize( J, Eigen::Index( L ) * ( K - 1 ) ) ;
			if( K > 1 ) {
				for( int l = 0; l < L; ++l ) {
					m_eta.middleCols( Eigen::Index( l ) * ( K - 1 ), K - 1 ).noalias()
						= m_X.middleCols( Eigen::Index( l ) * D, D ) * m_parameter_matrix ;
				}
			}
			m_pi.resize( J, Eigen::Index( L ) * K ) ;
			m_weights.resize( J, L ) ;
			m_log_likelihood.resize( J ) ;
			for( Eigen::Index j = 0; j < J; ++j ) {
				int const y = m_outcomes[ std::size_t( j ) ] ;
				double total = 0.0 ;
				for( int l = 0; l < L; ++l ) {
					double const* const eta = m_eta.data() ; // column-major: (j, c) at c J + j
					// Starting at 0 includes the reference outcome, whose linear predictor is
					// fixed at 0.
					double largest = 0.0 ;
					for( int k = 1; k < K; ++k ) {
						largest = std::max( largest, eta[ ( Eigen::Index( l ) * ( K - 1 ) + k - 1 ) * J + j ] ) ;
					}
					// For η = 800 with K = 2, the reference term e^-800 underflows to 0 and the
					// other is e^0 = 1, giving π = (0, 1). With finite predictors one term is
					// exactly 1, so the sum is at least 1 and the division below is well defined.
					double const reference = std::exp( -largest ) ;
					double sum = reference ;
					for( int k = 1; k < K; ++k ) {
						double const e = std::exp( eta[ ( Eigen::Index( l ) * ( K - 1 ) + k - 1 ) * J + j ] - largest ) ;
						m_pi( j, Eigen::Index( l ) * K + k ) = e ;
						sum += e ;
					}
					double const inverse = 1.0 / sum ;
					m_pi( j, Eigen::Index( l ) * K ) = reference * inverse ;
					for( int k = 1; k < K; ++k ) {
						m_pi( j, Eigen::Index( l ) * K + k ) *= inverse ;
					}
					// Joint probability of level l and the observed outcome. An unusable outcome
					// must not reach the index, where y = -1 would point at a column outside this
					// level's block; NaN marks the sample instead.
					double const joint = ( y < 0 ) ? NaN : m_probabilities( j, l ) * m_pi( j, Eigen::Index( l ) * K + y ) ;
					m_weights( j, l ) = joint ;
					total += joint ;
				}
				// DBL_MIN is the smallest normal double, so totals that have already lost digits
				// as subnormals also come here. A NaN total compares false and takes the other
				// branch, which leaves the sample's log-likelihood and weights NaN.
				if( total < DBL_MIN ) {
					// Every level's term underflowed (or there is none): the
					// mixture and its weights are taken in the log scale.
					double largest = minus_infinity ;
					for( int l = 0; l < L; ++l ) {
						if( m_probabilities( j, l ) > 0.0 ) {
							largest = std::max( largest, std::log( m_probabilities( j, l ) ) + log_probability_of_outcome( j, l ) ) ;
						}
					}
					double log_total = largest ;
					// If no level has positive probability, largest stays at minus infinity, and
					// subtracting it from itself would give NaN. The sample's log-likelihood is
					// then minus infinity.
					if( largest > minus_infinity ) {
						double sum = 0.0 ;
						for( int l = 0; l < L; ++l ) {
							if( m_probabilities( j, l ) > 0.0 ) {
								sum += std::exp( std::log( m_probabilities( j, l ) ) + log_probability_of_outcome( j, l ) - largest ) ;
							}
						}
						// With probabilities 0.5 and 0.5 and log outcome probabilities -800 and
						// -801, largest is about -800.693 and sum is 1 + e^-1 = 1.368. The log
						// total is about -800.380, and the weights below come out as 0.731 and
						// 0.269.
						log_total = largest + std::log( sum ) ;
					}
					m_log_likelihood( j ) = log_total ;
					for( int l = 0; l < L; ++l ) {
						// No finite total means the levels cannot be weighed against each other,
						// so the weights, and the derivatives built on them, become NaN.
						if( !( log_total > minus_infinity ) ) {
							m_weights( j, l ) = NaN ;
						} else if( m_probabilities( j, l ) > 0.0 ) {
							m_weights( j, l ) = std::exp( std::log( m_probabilities( j, l ) ) + log_probability_of_outcome( j, l ) - log_total ) ;
						} else {
							m_weights( j, l ) = 0.0 ;
						}
					}
				} else {
					m_log_likelihood( j ) = std::log( total ) ;
					for( int l = 0; l < L; ++l ) {
						// Dividing by the total turns the joint terms into the probability of each
						// level given the observed outcome, which sum to 1 over the levels.
						m_weights( j, l ) /= total ;
					}
				}
			}
			// Summed range by range, each with compensation.
			m_value_of_function = 0.0 ;
			// Rows were copied in the order of the ranges, so one running index matches each range
			// to its rows.
			Eigen::Index j = 0 ;
			for( SampleRange const& range: m_ranges ) {
				impl::NeumaierSum sum ;
				for( Eigen::Index end = j + range.size(); j < end; ++j ) {
					sum.add( m_log_likelihood( j ) ) ;
				}
				m_value_of_function += sum.value() ;
			}
		}

		// Works from the linear predictors rather than from π, which may already have underflowed.
		// With K = 2, y = 0 and η = 800, π_0 is stored as 0, while this returns 0 - 800 - log(1) =
		// -800.
		double MultinomialRegressionLogLikelihood::log_probability_of_outcome( Eigen::Index j, int l ) const {
			int const K = m_number_of_outcomes ;
			int const y = m_outcomes[ std::size_t( j ) ] ;
			if( y < 0 ) {
				return NaN ;
			}
			auto const eta = [&]( int k ) { return m_eta( j, Eigen::Index( l ) * ( K - 1 ) + k - 1 ) ; } ;
			double largest = 0.0 ;
			for( int k = 1; k < K; ++k ) {
				largest = std::max( largest, eta( k ) ) ;
			}
			double sum = std::exp( -largest ) ;
			for( int k = 1; k < K; ++k ) {
				sum += std::exp( eta( k ) - largest ) ;
			}
			return ( y == 0 ? 0.0 : eta( y ) ) - largest - std::log( sum ) ;
		}

		// Returns ψ_k - π_k, where ψ_k is 1 for the observed outcome and 0 otherwise. For the
		// observed outcome, 1 - π_k is added up from the other probabilities: if those total
		// 1e-20, π_k rounds to 1 and a subtraction would give 0, whereas the sum keeps 1e-20.
		double MultinomialRegressionLogLikelihood::residual( Eigen::Index j, int l, int k ) const {
			int const K = m_number_of_outcomes ;
			int const y = m_outcomes[ std::size_t( j ) ] ;
			if( y < 0 ) {
				return NaN ;
			}
			Eigen::Index const first = Eigen::Index( l ) * K ;
			if( k != y ) {
				return -m_pi( j, first + k ) ;
			}
			double others = 0.0 ;
			for( int k2 = 0; k2 < K; ++k2 ) {
				if( k2 != k ) {
					others += m_pi( j, first + k2 ) ;
				}
			}
			return others ;
		}

		// Sample j's level l weight in entry (a, b) of the second derivative:
		// w(j, l) ((ψ_a - π_a)(ψ_b - π_b) - π_a (δ_ab - π_b)).
		double MultinomialRegressionLogLikelihood::second_derivative_weight( Eigen::Index j, int l, int a, int b ) const {
			int const K = m_number_of_outcomes ;
			Eigen::Index const first = Eigen::Index( l ) * K ;
			// δ_ab - π_b: 1 - π_a formed from the other outcomes.
			double complement = -m_pi( j, first + b ) ;
			if( a == b ) {
				complement = 0.0 ;
				for( int k = 0; k < K; ++k ) {
					if( k != a ) {
						complement += m_pi( j, first + k ) ;
					}
				}
			}
			// With K = 2, y = 1, π_1 = 0.75 and weight 1, this is 0.25 * 0.25 - 0.75 * 0.25 =
			// -0.125. An unusable outcome yields NaN through its weight and residuals.
			return m_weights( j, l ) * ( residual( j, l, a ) * residual( j, l, b ) - m_pi( j, first + a ) * complement ) ;
		}

		// Gradient entry (k, c) = Σ_n Σ_l w(n, l) (ψ_k - π_k) x(n, l, c), with
		// each sample's part kept for the second derivative.
		void MultinomialRegressionLogLikelihood::compute_value_of_first_derivative() {
			int const K = m_number_of_outcomes ;
			int const L = m_number_of_levels ;
			Eigen::Index const D = m_parameter_matrix.rows() ;
			Eigen::Index const J = m_X.rows() ;
			Matrix& G = m_per_sample_first_derivative ;
			// Row j holds sample j's own gradient. It must start from zero because the levels are
			// added in one at a time.
			G.setZero( J, D * ( K - 1 ) ) ;
			m_coefficients.resize( J ) ;
			for( int l = 0; l < L; ++l ) {
				auto const X = m_X.middleCols( Eigen::Index( l ) * D, D ) ;
				for( int k = 1; k < K; ++k ) {
					for( Eigen::Index j = 0; j < J; ++j ) {
						m_coefficients( j ) = m_weights( j, l ) * residual( j, l, k ) ;
					}
					// Scales each row of the level's design matrix by its weighted residual,
					// filling the D columns that belong to outcome k.
					G.middleCols( D * ( k - 1 ), D ).noalias() += m_coefficients.asDiagonal() * X ;
				}
			}
			m_value_of_first_derivative = G.colwise().sum().transpose() ;
		}

		// Block (a, b) = Σ_n Σ_l w(n, l) ((ψ_a - π_a)(ψ_b - π_b) - π_a (δ_ab - π_b)) x x^T
		// minus Σ_n g_n g_n^T; blocks with a <= b are formed, the others mirrored.
		void MultinomialRegressionLogLikelihood::compute_value_of_second_derivative() {
			int const K = m_number_of_outcomes ;
			int const L = m_number_of_levels ;
			Eigen::Index const D = m_parameter_matrix.rows() ;
			Eigen::Index const J = m_X.rows() ;
			Eigen::Index const Q = D * ( K - 1 ) ;
			Matrix& H = m_value_of_second_derivative ;
			H.setZero( Q, Q ) ;
			m_coefficients.resize( J ) ;
			m_weighted_rows.resize( J, D ) ;
			Eigen::Index const W = m_number_of_level_columns ;
			// Splitting off the shared columns pays when there are several levels to sum over and
			// some columns that vary; otherwise the plain product in the other branch is used.
			if( L > 1 && W > 0 ) {
				// Entry (a, b) is Σ_l X_l^T diag(c_l) X_l, where the levels'
				// rows X_l differ only in the level columns 1 .. W: the
				// shared columns' part is one product with Σ_l c_l.
				Eigen::Index const S = D - W ;
				// Block position of the shared column i and of level column v.
				auto const shared_at = [W]( Eigen::Index i ) { return i == 0 ? Eigen::Index( 0 ) : i + W ; } ;
				m_level_coefficients.resize( J, L ) ;
				m_shared_product.resize( S, S ) ;
				m_cross_product.resize( S, W ) ;
				m_level_product.resize( W, W ) ;
				for( int a = 1; a < K; ++a ) {
					for( int b = a; b < K; ++b ) {
						for( int l = 0; l < L; ++l ) {
							for( Eigen::Index j = 0; j < J; ++j ) {
								m_level_coefficients( j, l ) = second_derivative_weight( j, l, a, b ) ;
							}
						}
						m_coefficients = m_level_coefficients.rowwise().sum() ;
						// The scratch matrix has D = S + W columns, so the shared part on the left
						// and the level part on the right do not overlap.
						auto weighted_shared = m_weighted_rows.leftCols( S ) ;
						weighted_shared.noalias() = m_coefficients.asDiagonal() * m_shared_columns ;
						m_shared_product.noalias() = m_shared_columns.transpose() * weighted_shared ;
						m_cross_product.setZero() ;
						m_level_product.setZero() ;
						auto weighted_level = m_weighted_rows.rightCols( W ) ;
						for( int l = 0; l < L; ++l ) {
							// The offset of 1 steps over the intercept to reach this level's own W
							// columns.
							auto const V = m_X.middleCols( Eigen::Index( l ) * D + 1, W ) ;
							weighted_level.noalias() = m_level_coefficients.col( l ).asDiagonal() * V ;
							m_cross_product.noalias() += m_shared_columns.transpose() * weighted_level ;
							m_level_product.noalias() += V.transpose() * weighted_level ;
						}
						auto block = H.block( D * ( a - 1 ), D * ( b - 1 ), D, D ) ;
						for( Eigen::Index i = 0; i < S; ++i ) {
							for( Eigen::Index k = 0; k < S; ++k ) {
								// Puts shared columns back at their design positions. With W = 2
								// and S = 3, shared columns 0, 1 and 2 go to positions 0, 3 and 4,
								// leaving 1 and 2 for the level columns.
								block( shared_at( i ), shared_at( k ) ) = m_shared_product( i, k ) ;
							}
							for( Eigen::Index v = 0; v < W; ++v ) {
								// Each block has the form X^T diag(c) X and is symmetric in
								// itself, so one cross product fills both its row part and its
								// column part.
								block( shared_at( i ), 1 + v ) = m_cross_product( i, v ) ;
								block( 1 + v, shared_at( i ) ) = m_cross_product( i, v ) ;
							}
						}
						block.block( 1, 1, W, W ) = m_level_product ;
					}
				}
			} else for( int l = 0; l < L; ++l ) {
				auto const X = m_X.middleCols( Eigen::Index( l ) * D, D ) ;
				for( int a = 1; a < K; ++a ) {
					for( int b = a; b < K; ++b ) {
						for( Eigen::Index j = 0; j < J; ++j ) {
							m_coefficients( j ) = second_derivative_weight( j, l, a, b ) ;
						}
						m_weighted_rows.noalias() = m_coefficients.asDiagonal() * X ;
						H.block( D * ( a - 1 ), D * ( b - 1 ), D, D ).noalias() += X.transpose() * m_weighted_rows ;
					}
				}
			}
			// These rows must come from the same point and levels, which the stage order in
			// evaluate_at_impl ensures. With a single level the subtraction cancels the squared
			// residual: in the case π_1 = 0.75, y = 1 and x = 1, -0.125 - 0.0625 = -0.1875, which
			// is -π_1 (1 - π_1).
			Matrix const& G = m_per_sample_first_derivative ;
			for( int a = 1; a < K; ++a ) {
				for( int b = a; b < K; ++b ) {
					H.block( D * ( a - 1 ), D * ( b - 1 ), D, D ).noalias()
						-= G.middleCols( D * ( a - 1 ), D ).transpose() * G.middleCols( D * ( b - 1 ), D ) ;
				}
			}
			// Blocks below the diagonal are still zero at this point. The copy reads entries above
			// the diagonal and writes those below, so no entry is overwritten before it is read.
			H.triangularView< Eigen::StrictlyLower >() = H.transpose() ;
		}
	}
}
