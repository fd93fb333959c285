#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "ridar/case_control/LogisticRegressionLogLikelihood.hpp"
#include "ridar/vector_lanes.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ClassTally.hpp"
#include "LevelSums.hpp"
#include "NeumaierSum.hpp"
#include "WholeSampleSums.hpp"

namespace ridar {
	namespace case_control {
		namespace {
			// log P(observed outcome) = -log(1 + e^t), with t = -s η the log-odds
			// against the observed outcome, without overflow for large |t|.
			double log_probability_of_outcome( double t ) {
				if( t > 0 ) {
					return -( t + std::log1p( std::exp( -t ) ) ) ;
				}
				return -std::log1p( std::exp( t ) ) ;
			}
		}

		namespace {
			// A level's weight p P / Σ V formed on the log scale, for a mixture
			// whose total underflowed: t is the log-odds against the observed
			// outcome, log_total the log of the mixture. A sample without any
			// probability (log_total -inf) has no weights (NaN); a level of
			// probability 0 has weight 0.
			double weight_from_logs( double p, double t, double log_total ) {
				if( !( log_total > -std::numeric_limits< double >::infinity() ) ) {
					return std::numeric_limits< double >::quiet_NaN() ;
				}
				return ( p > 0.0 ) ? std::exp( std::log( p ) + log_probability_of_outcome( t ) - log_total ) : 0.0 ;
			}
		}

		namespace {
			// a when the condition holds, else b, without a branch: the signs
			// of the linear predictors follow the data, and a branch on them
			// would be mispredicted half the time.
			inline double choose( bool condition, double a, double b ) {
				std::uint64_t x, y ;
				std::memcpy( &x, &a, sizeof( x ) ) ;
				std::memcpy( &y, &b, sizeof( y ) ) ;
				std::uint64_t const mask = -std::uint64_t( condition ) ;
				std::uint64_t const z = ( x & mask ) | ( y & ~mask ) ;
				double result ;
				std::memcpy( &result, &z, sizeof( result ) ) ;
				return result ;
			}
		}

		namespace {
			// The largest |exponent| of the factors multiplied in
			// compute_probabilities_by_level: e^600 and e^-600 are well within
			// the range of normal doubles.
			double const level_factor_limit = 300.0 ;
		}

		namespace impl {
			// What lay_out_terms reads and writes (see build_terms).
			struct TermLayout {
				Eigen::Index N ;
				int L ;
				int W ;
				Eigen::Index capacity ;
				double const* p ;
				double const* x ;
				double const* sign ;
				int* first ;
				int* sample ;
				int* level ;
				double* probability ;
				double* term_sign ;
				double* predictors ;
				char const* finite_level ;
			} ;

			// The terms of the samples of one range, from sample number *j and
			// term number *k on. Every level's term is written at k, and k moves
			// on past the ones kept (the storage holds L terms for every sample),
			// so that the common case takes no data-dependent branch.
			template< int Fixed_W >
			void lay_out_terms( TermLayout const& t, SampleRange const& range, bool all_finite, int* j_, Eigen::Index* k_ ) {
				int const W = ( Fixed_W >= 0 ) ? Fixed_W : t.W ;
				int const L = t.L ;
				Eigen::Index const N = t.N ;
				int j = *j_ ;
				Eigen::Index k = *k_ ;
				for( Eigen::Index i = range.begin(); i < range.end(); ++i, ++j ) {
					t.first[j] = int( k ) ;
					int nonzero = 0 ;
					for( int l = 0; l < L; ++l ) {
						nonzero += ( t.p[ l * N + i ] != 0.0 ) ;
					}
					for( int l = 0; l < L; ++l ) {
						double const p_il = t.p[ l * N + i ] ;
						int keep = int( p_il != 0.0 ) | int( nonzero == 0 ) ;
						if( !all_finite ) {
							bool finite = t.finite_level[l] ;
							for( int w = 0; w < W && !finite; ++w ) {
								finite = std::isfinite( t.x[ ( l * W + w ) * N + i ] ) ;
							}
							keep |= int( !finite ) ;
						}
						t.sample[k] = j ;
						t.level[k] = l ;
						t.probability[k] = p_il ;
						t.term_sign[k] = t.sign[i] ;
						for( int w = 0; w < W; ++w ) {
							t.predictors[ w * t.capacity + k ] = t.x[ ( l * W + w ) * N + i ] ;
						}
						k += keep ;
					}
				}
				*j_ = j ;
				*k_ = k ;
			}

			// What accumulate_term_sums reads and writes.
			struct TermSums {
				int const* first ;
				int const* sample ;
				double const* V ;
				double const* P ;
				double const* Q ;
				double const* sign ;
				double const* predictors ;
				Eigen::Index predictor_stride ;
				double const* totals ;
				double* r ;
				double* alpha ;
				double* q ;
				double* beta ;
				Eigen::Index J ;
				int W ;
				double* Hww ;
				Eigen::Index H_stride ;
			} ;

			// Per sample j the sums over its terms: r_j = Σ a, α_j = Σ b - r_j^2,
			// q_j = Σ a w, β_j = Σ b w - r_j q_j, and into Hww (lower triangle)
			// Σ b w w^T; a = A s, b = A (1 - 2 P), A = (V / Σ V) (1 - P).
			// Fixed_W is the number of predictor columns W when it is known at
			// compile time (the common 0, 1 and 2), or -1.
			template< int Fixed_W, typename UnderflowWeight >
			void accumulate_term_sums( TermSums const& s, UnderflowWeight const& underflow_weight ) {
				int const W = ( Fixed_W >= 0 ) ? Fixed_W : s.W ;
				Eigen::Index const J = s.J ;
				int const K = s.first[J] ;
				// Sums are added term by term into their sample's entries (as
				// for the totals): r_j in r, Σ b in alpha, q_j in q and Σ b w in
				// beta, finished per sample afterwards.
				std::fill( s.r, s.r + J, 0.0 ) ;
				std::fill( s.alpha, s.alpha + J, 0.0 ) ;
				std::fill( s.q, s.q + J * W, 0.0 ) ;
				std::fill( s.beta, s.beta + J * W, 0.0 ) ;
				int const local_size = ( Fixed_W > 0 ) ? Fixed_W : 1 ;
				double Hww[ local_size ][ local_size ] = {} ;
				for( int k = 0; k < K; ++k ) {
					int const j = s.sample[k] ;
					double const total = s.totals[j] ;
					// An underflowed mixture takes its weights from the log scale.
					double const weight = ( total < DBL_MIN ) ? underflow_weight( j, k ) : s.V[k] / total ;
					double const A = weight * s.Q[k] ;
					double const a = A * s.sign[k] ;
					double const b = A * ( s.Q[k] - s.P[k] ) ;
					s.r[j] += a ;
					s.alpha[j] += b ;
					for( int w = 0; w < W; ++w ) {
						double const x = s.predictors[ w * s.predictor_stride + k ] ;
						s.q[ w * J + j ] += a * x ;
						s.beta[ w * J + j ] += b * x ;
						for( int v = 0; v <= w; ++v ) {
							double const term = b * x * s.predictors[ v * s.predictor_stride + k ] ;
							if( Fixed_W >= 0 ) {
								Hww[w][v] += term ;
							} else {
								s.Hww[ v * s.H_stride + w ] += term ;
							}
						}
					}
				}
				for( Eigen::Index j = 0; j < J; ++j ) {
					double const r = s.r[j] ;
					s.alpha[j] -= r * r ;
					for( int w = 0; w < W; ++w ) {
						s.beta[ w * J + j ] -= r * s.q[ w * J + j ] ;
					}
				}
				if( Fixed_W > 0 ) {
					for( int w = 0; w < W; ++w ) {
						for( int v = 0; v <= w; ++v ) {
							s.Hww[ v * s.H_stride + w ] += Hww[w][v] ;
						}
					}
				}
			}
		}


		// What gather_samples keeps of the samples it gathered last.
		struct LogisticRegressionLogLikelihood::GatheredSamples {
			// Goes up with every gathering, so that a likelihood sharing the
			// arrays can tell whether they still hold its samples.
			std::uint64_t stamp = 0 ;
			// The ranges gathered (J samples, U baseline and covariate arrays
			// padded to stride), and whether their baseline, covariate and sign
			// values are all finite.
			SampleRanges ranges ;
			Eigen::Index J = 0 ;
			Eigen::Index stride = 0 ;
			int U = 0 ;
			bool finite = false ;
			// Per design row i, the number of rows before it whose baseline,
			// covariate or outcome sign value is not finite (N + 1 entries,
			// made once).
			std::vector< int > nonfinite_before ;
			// Baseline and covariates (U arrays), outcome signs.
			std::vector< double > u ;
			std::vector< double > sign ;
		} ;

		LogisticRegressionLogLikelihood::UniquePtr LogisticRegressionLogLikelihood::create( RegressionDesign::UniquePtr design ) {
			return UniquePtr( new LogisticRegressionLogLikelihood( std::move( design ) ) ) ;
		}

		LogisticRegressionLogLikelihood::LogisticRegressionLogLikelihood( RegressionDesign::UniquePtr design ):
			m_design( std::move( design ) ),
			m_state( 0 ),
			m_generation( std::uint64_t( -1 ) ),
			m_one_term_per_sample( false ),
			m_constant_level_predictors( false ),
			m_value_of_function( 0.0 ),
			m_per_level_allowed( true ),
			m_per_level_evaluation( false ),
			m_rows_generation( std::uint64_t( -1 ) ),
			m_rows_usable( false ),
			m_class_baseline( 0.0 ),
			m_baseline_known( false ),
			m_baseline_constant( false ),
			m_whole_baseline( eWholeBaselineUnknown ),
			m_whole_baseline_value( 0.0 ),
			m_rows_share_probabilities( false ),
			m_wide_vectors_allowed( true ),
			m_whole_sample_evaluation( false ),
			m_whole_generation( std::uint64_t( -1 ) ),
			m_whole_usable( false ),
			m_whole_J( 0 ),
			m_whole_stride( 0 ),
			m_gathered( new GatheredSamples() ),
			m_gathered_stamp( 0 ),
			m_whole_fused( false )
		{
			RUZ_CHECK( m_design.get() != 0 ) ;
			Eigen::Index const D = m_design->matrix().cols() ;
			m_parameters = Point::Zero( D ) ;
			m_value_of_first_derivative = Vector::Zero( D ) ;
			m_value_of_second_derivative = Matrix::Zero( D, D ) ;
			validate_outcome() ;
			m_outcome_signs = ( 2.0 * m_design->outcome().array() - 1.0 ).matrix() ;
		}

		void LogisticRegressionLogLikelihood::validate_outcome() const {
			Vector const& outcome = m_design->outcome() ;
			for( Eigen::Index i = 0; i < outcome.size(); ++i ) {
				double const y = outcome( i ) ;
				if( !( std::isnan( y ) || y == 0.0 || y == 1.0 ) ) {
					char buffer[512] ;
					std::snprintf(
						buffer, sizeof( buffer ),
						"Outcome (%f for individual %d) has non-missing level other than zero or one.",
						y, int( i + 1 )
					) ;
					throw ruzerev::BadArgumentError(
						"ridar::case_control::LogisticRegressionLogLikelihood::LogisticRegressionLogLikelihood()",
						"design",
						buffer
					) ;
				}
			}
		}

		void LogisticRegressionLogLikelihood::set_parameter_naming_scheme( GetParameterName get_parameter_name ) {
			RUZ_CHECK( static_cast< bool >( get_parameter_name ) ) ;
			m_get_parameter_name = std::move( get_parameter_name ) ;
		}

		std::string LogisticRegressionLogLikelihood::get_parameter_name( std::size_t i ) const {
			IntegerMatrix const identity = identify_parameters() ;
			RUZ_CHECK( i < std::size_t( identity.rows() ) ) ;
			return m_get_parameter_name(
				m_design->get_predictor_name( std::size_t( identity( Eigen::Index( i ), 1 ) ) ),
				identity( Eigen::Index( i ), 0 )
			) ;
		}

		void LogisticRegressionLogLikelihood::set_predictor_levels(
			Matrix const& levels,
			Matrix const& probabilities,
			SampleRanges const& included_samples
		) {
			std::uint64_t const generation = m_design->get_predictor_level_generation() ;
			m_design->set_predictor_levels( levels, probabilities, included_samples ) ;
			// Unchanged levels leave the value and derivatives at the current
			// point as they were.
			if( m_design->get_predictor_level_generation() != generation ) {
				m_state = 0 ;
			}
		}

		void LogisticRegressionLogLikelihood::take_predictor_levels(
			Matrix const& levels,
			Matrix* probabilities,
			SampleRanges const& included_samples
		) {
			std::uint64_t const generation = m_design->get_predictor_level_generation() ;
			m_design->take_predictor_levels( levels, probabilities, included_samples ) ;
			if( m_design->get_predictor_level_generation() != generation ) {
				m_state = 0 ;
			}
		}

		LogLikelihood::IntegerMatrix LogisticRegressionLogLikelihood::identify_parameters() const {
			Eigen::Index const D = m_design->matrix().cols() ;
			IntegerMatrix result( D, 2 ) ;
			for( Eigen::Index i = 0; i < D; ++i ) {
				result( i, 0 ) = 1 ;
				result( i, 1 ) = int( i ) ;
			}
			return result ;
		}

		void LogisticRegressionLogLikelihood::evaluate_at( Point const& point, int number_of_derivatives ) {
			evaluate_at_impl( point, m_design->get_predictor_level_samples(), number_of_derivatives ) ;
		}

		std::string LogisticRegressionLogLikelihood::get_summary() const {
			return "LogisticRegressionLogLikelihood( " + ruzerev::string_utils::to_string( m_design->outcome().size() ) + " samples )" ;
		}

		void LogisticRegressionLogLikelihood::evaluate_at_impl(
			Point const& point,
			SampleRanges const& ranges,
			int number_of_derivatives
		) {
			RUZ_CHECK( point.size() == m_design->matrix().cols() ) ;
			RUZ_CHECK( number_of_derivatives >= 0 && number_of_derivatives < 3 ) ;
			if( impl::points_differ( point, m_parameters ) ) {
				m_state = 0 ;
				m_parameters = point ;
			}
			if( m_state == 0 ) {
				m_per_level_evaluation = m_per_level_allowed && evaluate_value_by_level( m_parameters, ranges ) ;
				m_whole_sample_evaluation = m_per_level_allowed && !m_per_level_evaluation
					&& evaluate_value_whole_sample( m_parameters, ranges ) ;
				if( !m_per_level_evaluation && !m_whole_sample_evaluation ) {
					calculate_outcome_probabilities( m_parameters, ranges ) ;
					compute_value_of_function() ;
				}
				m_state |= eValueValid ;
				// The fused loop has formed the derivatives with the value: the
				// maximiser asks for them wherever it keeps the point it tried.
				if( m_whole_sample_evaluation && m_whole_fused ) {
					m_state |= eFirstDerivativeValid | eSecondDerivativeValid ;
				}
			}
			// The second derivative costs little beside the first, and the
			// maximiser asks for it at every point it asks for the first.
			if( number_of_derivatives >= 1 && !( m_state & eFirstDerivativeValid ) ) {
				if( m_per_level_evaluation ) {
					compute_derivatives_by_level() ;
				} else if( m_whole_sample_evaluation ) {
					compute_derivatives_whole_sample() ;
				} else {
					compute_derivatives() ;
				}
				m_state |= eFirstDerivativeValid | eSecondDerivativeValid ;
			}
		}

		// The loops over samples and terms below work on the arrays' storage
		// directly: they run for every evaluation of every variant.
		void LogisticRegressionLogLikelihood::build_terms( SampleRanges const& ranges ) {
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			Matrix const& blocks = m_design->get_predictor_level_blocks() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			int J = 0 ;
			for( SampleRange const& range: ranges ) {
				J += range.size() ;
			}
			// At most L terms per sample: sized for that, so that the storage
			// stays put from one set of levels to the next.
			Eigen::Index const capacity = Eigen::Index( J ) * L ;
			m_first_term.resize( std::size_t( J ) + 1 ) ;
			m_term_sample.resize( std::size_t( capacity ) ) ;
			m_term_level.resize( std::size_t( capacity ) ) ;
			m_term_probability.resize( capacity ) ;
			m_term_sign.resize( capacity ) ;
			m_term_predictors.resize( capacity, W ) ;
			m_finite_levels.resize( std::size_t( L ) ) ;

			Eigen::Index const N = probabilities.rows() ;
			double const* const p = probabilities.data() ;
			double const* const x = blocks.data() ;
			double const* const sign = m_outcome_signs.data() ;
			int* const first = m_first_term.data() ;
			int* const sample = m_term_sample.data() ;
			int* const level = m_term_level.data() ;
			double* const probability = m_term_probability.data() ;
			double* const term_sign = m_term_sign.data() ;
			double* const predictors = m_term_predictors.data() ;
			char* const finite_level = m_finite_levels.data() ;

			Eigen::Index k = 0 ;
			int j = 0 ;
			// Whether every level's predictor values are finite and the same
			// for every sample (as they are without interactions), and those
			// values.
			m_level_predictors.setZero( L, W ) ;
			m_constant_level_predictors = true ;
			bool first_range = true ;
			for( SampleRange const& range: ranges ) {
				// Whether every predictor value of a level is finite over the
				// range, so that the samples need not be looked at one by one.
				for( int l = 0; l < L; ++l ) {
					finite_level[l] = blocks.block( range.begin(), l * W, range.size(), W ).allFinite() ;
				}
				bool all_finite = true ;
				for( int l = 0; l < L; ++l ) {
					all_finite = all_finite && finite_level[l] ;
				}
				// Once the values are known finite, the smallest and largest
				// (reductions that vectorise) tell whether they are constant.
				m_constant_level_predictors = m_constant_level_predictors && all_finite ;
				if( range.size() > 0 ) {
					for( int l = 0; l < L && m_constant_level_predictors; ++l ) {
						for( int w = 0; w < W && m_constant_level_predictors; ++w ) {
							auto const column = blocks.col( l * W + w ).segment( range.begin(), range.size() ) ;
							double const value = first_range ? column( 0 ) : m_level_predictors( l, w ) ;
							m_level_predictors( l, w ) = value ;
							m_constant_level_predictors = ( column.minCoeff() == value ) && ( column.maxCoeff() == value ) ;
						}
					}
					first_range = false ;
				}
				impl::TermLayout const layout = {
					N, L, W, capacity, p, x, sign, first, sample, level, probability, term_sign, predictors, finite_level
				} ;
				switch( W ) {
					case 0: impl::lay_out_terms< 0 >( layout, range, all_finite, &j, &k ) ; break ;
					case 1: impl::lay_out_terms< 1 >( layout, range, all_finite, &j, &k ) ; break ;
					case 2: impl::lay_out_terms< 2 >( layout, range, all_finite, &j, &k ) ; break ;
					default: impl::lay_out_terms< -1 >( layout, range, all_finite, &j, &k ) ; break ;
				}
			}
			first[J] = int( k ) ;
			m_term_ranges = ranges ;
			m_generation = m_design->get_predictor_level_generation() ;
		}

		// P = 1 / (1 + e^t) and 1 - P = e^t / (1 + e^t), t = -s η, each formed
		// from e^(-|t|) <= 1 so that neither overflows: e^η itself overflows
		// beyond η ≈ 709, where the probabilities have long reached their limits.
		//
		// Work that the previous evaluation has done already is not repeated,
		// which gives bit for bit the same values: a likelihood without
		// predictors (one term per sample, as the null model) evaluated at the
		// point and over the samples of its previous evaluation has the same η,
		// P and 1 - P whatever the new probabilities; where every predictor's
		// parameter is 0 the terms of a sample share η, P and 1 - P.
		void LogisticRegressionLogLikelihood::calculate_outcome_probabilities( Point const& parameters, SampleRanges const& ranges ) {
			bool same_linear_predictors = false ;
			if( m_generation != m_design->get_predictor_level_generation() ) {
				bool const one_term_per_sample = ( m_design->get_number_of_predictor_levels() == 1 && m_design->get_number_of_predictor_columns() == 0 ) ;
				same_linear_predictors = one_term_per_sample && m_one_term_per_sample && ranges == m_term_ranges ;
				build_terms( ranges ) ;
				m_one_term_per_sample = one_term_per_sample ;
			}
			same_linear_predictors = same_linear_predictors
				&& m_linear_predictors_point.size() == parameters.size()
				&& !impl::points_differ( parameters, m_linear_predictors_point ) ;
			Matrix const& X = m_design->matrix() ;
			Eigen::Index const D = X.cols() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Eigen::Index const C = D - 1 - W ;
			Eigen::Index const J = Eigen::Index( m_first_term.size() ) - 1 ;
			Eigen::Index const K = m_first_term.back() ;
			Eigen::Index const capacity = m_term_predictors.rows() ;
			int const* const sample = m_term_sample.data() ;

			if( !same_linear_predictors ) {
				// The baseline and covariate part, per sample.
				m_base.resize( J ) ;
				Eigen::Index j = 0 ;
				for( SampleRange const& range: m_term_ranges ) {
					Eigen::Index const b = range.begin(), n = range.size() ;
					auto base = m_base.segment( j, n ) ;
					base = X.col( 0 ).segment( b, n ) * parameters( 0 ) ;
					if( C > 0 ) {
						base.noalias() += X.block( b, D - C, n, C ) * parameters.tail( C ) ;
					}
					j += n ;
				}
				RUZ_CHECK( j == J ) ;

				m_eta.resize( K ) ;
				m_P.resize( K ) ;
				m_Q.resize( K ) ;
				double* const eta = m_eta.data() ;
				double* const P = m_P.data() ;
				double* const Q = m_Q.data() ;
				double const* const base = m_base.data() ;
				double const* const sign = m_term_sign.data() ;
				for( Eigen::Index k = 0; k < K; ++k ) {
					eta[k] = base[ sample[k] ] ;
				}
				bool const predictors_count = ( W > 0 ) && !parameters.segment( 1, W ).isZero( 0 ) ;
				if( predictors_count ) {
					double const* const predictors = m_term_predictors.data() ;
					for( int w = 0; w < W; ++w ) {
						double const beta = parameters( 1 + w ) ;
						double const* const x = predictors + w * capacity ;
						for( Eigen::Index k = 0; k < K; ++k ) {
							eta[k] += x[k] * beta ;
						}
					}
				}
				if( predictors_count && compute_level_factors( parameters ) ) {
					compute_probabilities_by_level( base, J, K ) ;
				} else {
					if( predictors_count ) {
						// e^(-|t|) first, in a loop of its own, so that the
						// arithmetic after it runs without waiting on each call in turn.
						for( Eigen::Index k = 0; k < K; ++k ) {
							Q[k] = std::exp( -std::abs( sign[k] * eta[k] ) ) ;
						}
					} else {
						// Per sample, then copied to its terms.
						m_work.resize( J ) ;
						double* const e = m_work.data() ;
						double const* const sample_sign = m_outcome_signs.data() ;
						Eigen::Index j = 0 ;
						for( SampleRange const& range: m_term_ranges ) {
							for( Eigen::Index i = range.begin(); i < range.end(); ++i, ++j ) {
								e[j] = std::exp( -std::abs( sample_sign[i] * base[j] ) ) ;
							}
						}
						for( Eigen::Index k = 0; k < K; ++k ) {
							Q[k] = e[ sample[k] ] ;
						}
					}
					for( Eigen::Index k = 0; k < K; ++k ) {
						double const t = -( sign[k] * eta[k] ) ;
						double const e = Q[k] ;
						double const inverse = 1.0 / ( 1.0 + e ) ;
						bool const positive = ( t > 0.0 ) ;
						P[k] = inverse * choose( positive, e, 1.0 ) ;
						Q[k] = inverse * choose( positive, 1.0, e ) ;
					}
				}
				m_linear_predictors_point = parameters ;
			}

			m_V.resize( K ) ;
			m_V.array() = m_P.array() * m_term_probability.head( K ).array() ;
			// Σ_l V per sample, added term by term rather than sample by sample:
			// the number of terms varies from sample to sample, and a loop over
			// them would end at a different place every time.
			m_totals.setZero( J ) ;
			double* const totals = m_totals.data() ;
			double const* const V = m_V.data() ;
			for( Eigen::Index k = 0; k < K; ++k ) {
				totals[ sample[k] ] += V[k] ;
			}
		}

		// The factors e^(-s c_l) of each level l and outcome sign s, where
		// c_l is the level's predictor values times their parameters; false
		// (and nothing to use) unless the predictor values are the same for
		// every sample and every |c_l| is at most the limit below.
		bool LogisticRegressionLogLikelihood::compute_level_factors( Point const& parameters ) {
			if( !m_constant_level_predictors ) {
				return false ;
			}
			int const L = int( m_level_predictors.rows() ) ;
			int const W = int( m_level_predictors.cols() ) ;
			m_level_factors.resize( std::size_t( 2 * L ) ) ;
			for( int l = 0; l < L; ++l ) {
				double c = 0.0 ;
				for( int w = 0; w < W; ++w ) {
					c += m_level_predictors( l, w ) * parameters( 1 + w ) ;
				}
				if( !( std::abs( c ) <= level_factor_limit ) ) {
					return false ;
				}
				m_level_factors[ std::size_t( 2 * l ) ] = std::exp( c ) ;
				m_level_factors[ std::size_t( 2 * l + 1 ) ] = std::exp( -c ) ;
			}
			return true ;
		}

		// With η = u . β_u + c_l, e^t = e^(-s u . β_u) e^(-s c_l): one call of
		// exp per sample rather than per term. Both factors lie within
		// e^(±limit), so that their product neither overflows nor underflows,
		// and P = 1 / (1 + e^t) and 1 - P = e^t P are then as accurate as when
		// formed from e^(-|t|). A sample whose own factor would lie outside
		// (or is not a number) has its terms formed as in the general case.
		void LogisticRegressionLogLikelihood::compute_probabilities_by_level( double const* base, Eigen::Index J, Eigen::Index K ) {
			m_work.resize( J ) ;
			double* const e = m_work.data() ;
			double const* const sample_sign = m_outcome_signs.data() ;
			double const* const factors = m_level_factors.data() ;
			double const* const sign = m_term_sign.data() ;
			double const* const eta = m_eta.data() ;
			int const* const sample = m_term_sample.data() ;
			int const* const level = m_term_level.data() ;
			double* const P = m_P.data() ;
			double* const Q = m_Q.data() ;
			Eigen::Index j = 0 ;
			for( SampleRange const& range: m_term_ranges ) {
				for( Eigen::Index i = range.begin(); i < range.end(); ++i, ++j ) {
					double const t = -( sample_sign[i] * base[j] ) ;
					e[j] = ( std::abs( t ) <= level_factor_limit ) ? std::exp( t ) : std::numeric_limits< double >::quiet_NaN() ;
				}
			}
			for( Eigen::Index k = 0; k < K; ++k ) {
				double const e_base = e[ sample[k] ] ;
				if( !std::isnan( e_base ) ) {
					double const e_t = e_base * factors[ 2 * level[k] + int( sign[k] > 0.0 ) ] ;
					double const inverse = 1.0 / ( 1.0 + e_t ) ;
					P[k] = inverse ;
					Q[k] = e_t * inverse ;
				} else {
					double const t = -( sign[k] * eta[k] ) ;
					double const e_small = std::exp( -std::abs( t ) ) ;
					double const inverse = 1.0 / ( 1.0 + e_small ) ;
					bool const positive = ( t > 0.0 ) ;
					P[k] = inverse * choose( positive, e_small, 1.0 ) ;
					Q[k] = inverse * choose( positive, 1.0, e_small ) ;
				}
			}
		}

		void LogisticRegressionLogLikelihood::compute_value_of_function() {
			Eigen::Index const J = m_totals.size() ;
			// The log of a total met at the previous evaluation is taken from
			// there (an underflowed mixture is always worked out again).
			bool const reuse = ( m_logged_totals.size() == J ) ;
			m_logged_totals.resize( J ) ;
			m_log_likelihood.resize( J ) ;
			double* const log_likelihood = m_log_likelihood.data() ;
			double* const logged = m_logged_totals.data() ;
			double const* const totals = m_totals.data() ;
			for( Eigen::Index j = 0; j < J; ++j ) {
				double const total = totals[j] ;
				if( total < DBL_MIN ) {
					// The mixture underflowed (every P tiny): take it in the log scale.
					log_likelihood[j] = log_mixture_by_logs( int( j ) ) ;
					logged[j] = std::numeric_limits< double >::quiet_NaN() ;
				} else if( !( reuse && total == logged[j] ) ) {
					log_likelihood[j] = std::log( total ) ;
					logged[j] = total ;
				}
			}
			// Summed in a loop of its own, so that the sum stays in registers.
			impl::NeumaierSum sum ;
			for( Eigen::Index j = 0; j < J; ++j ) {
				sum.add( log_likelihood[j] ) ;
			}
			m_value_of_function = sum.value() ;
		}

		// log Σ_l p(i, l) P_il by log-sum-exp over the levels with p(i, l) > 0;
		// -inf when there is none.
		double LogisticRegressionLogLikelihood::log_mixture_by_logs( int j ) const {
			int const first = m_first_term[ std::size_t( j ) ] ;
			int const end = m_first_term[ std::size_t( j ) + 1 ] ;
			double largest = -std::numeric_limits< double >::infinity() ;
			for( int k = first; k < end; ++k ) {
				if( m_term_probability( k ) > 0.0 ) {
					double const term = std::log( m_term_probability( k ) ) + log_probability_of_outcome( -m_term_sign( k ) * m_eta( k ) ) ;
					largest = std::max( largest, term ) ;
				}
			}
			if( largest == -std::numeric_limits< double >::infinity() ) {
				return largest ;
			}
			double sum = 0.0 ;
			for( int k = first; k < end; ++k ) {
				if( m_term_probability( k ) > 0.0 ) {
					sum += std::exp( std::log( m_term_probability( k ) ) + log_probability_of_outcome( -m_term_sign( k ) * m_eta( k ) ) - largest ) ;
				}
			}
			return largest + std::log( sum ) ;
		}

		// Gradient: Σ_j (r_j u_j, q_j), with r_j = Σ_l a and q_j = Σ_l a w_jl
		// over the sample's terms, a = A s, and A = (V / Σ_l V) (1 - P) the
		// level's posterior weight times 1 - P.
		// Hessian: Σ_j Σ_l b x x^T - Σ_j g_j g_j^T with b = A (1 - 2 P), 1 - 2 P
		// formed as (1 - P) - P, and g_j the sample's gradient. With
		// x = (u_j, w_jl) the sample's term is
		//     [ α_j u_j u_j^T    u_j β_j^T ]
		//     [ β_j u_j^T        Γ_j       ]
		// where α_j = Σ_l b - r_j^2, β_j = Σ_l b w_jl - r_j q_j and
		// Γ_j = Σ_l b w_jl w_jl^T - q_j q_j^T.
		void LogisticRegressionLogLikelihood::compute_derivatives() {
			Matrix const& X = m_design->matrix() ;
			Eigen::Index const D = X.cols() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Eigen::Index const C = D - 1 - W ;
			Eigen::Index const J = m_totals.size() ;
			Eigen::Index const capacity = m_term_predictors.rows() ;
			Matrix& H = m_value_of_second_derivative ;
			Vector& g = m_value_of_first_derivative ;
			g.setZero( D ) ;
			H.setZero( D, D ) ;

			m_r.resize( J ) ;
			m_q.resize( J, W ) ;
			m_alpha.resize( J ) ;
			m_beta.resize( J, W ) ;
			// Hww: H( 1, 1 ), column stride D.
			impl::TermSums const sums = {
				m_first_term.data(), m_term_sample.data(), m_V.data(), m_P.data(), m_Q.data(), m_term_sign.data(),
				m_term_predictors.data(), capacity, m_totals.data(), m_r.data(), m_alpha.data(), m_q.data(), m_beta.data(),
				J, W, H.data() + 1 + D, D
			} ;
			auto const underflow_weight = [this]( Eigen::Index j, int k ) {
				// Weights from the log scale; a sample without any probability
				// has none (NaN).
				return weight_from_logs( m_term_probability( k ), -m_term_sign( k ) * m_eta( k ), m_log_likelihood( j ) ) ;
			} ;
			switch( W ) {
				case 0: impl::accumulate_term_sums< 0 >( sums, underflow_weight ) ; break ;
				case 1: impl::accumulate_term_sums< 1 >( sums, underflow_weight ) ; break ;
				case 2: impl::accumulate_term_sums< 2 >( sums, underflow_weight ) ; break ;
				default: impl::accumulate_term_sums< -1 >( sums, underflow_weight ) ; break ;
			}

			Eigen::Index j = 0 ;
			m_weighted.resize( J, C + 1 ) ;
			for( SampleRange const& range: m_term_ranges ) {
				Eigen::Index const begin = range.begin(), n = range.size() ;
				auto const x0 = X.col( 0 ).segment( begin, n ) ;
				auto const r_range = m_r.segment( j, n ) ;
				auto const alpha_range = m_alpha.segment( j, n ) ;
				g( 0 ) += x0.dot( r_range ) ;
				H( 0, 0 ) += ( alpha_range.array() * x0.array().square() ).sum() ;
				if( W > 0 ) {
					H.block( 1, 0, W, 1 ).noalias() += m_beta.middleRows( j, n ).transpose() * x0 ;
				}
				if( C > 0 ) {
					auto const covariates = X.block( begin, D - C, n, C ) ;
					auto weighted = m_weighted.block( j, 0, n, C ) ;
					weighted.noalias() = alpha_range.asDiagonal() * covariates ;
					g.tail( C ).noalias() += covariates.transpose() * r_range ;
					H.block( D - C, 0, C, 1 ).noalias() += weighted.transpose() * x0 ;
					if( W > 0 ) {
						H.block( D - C, 1, C, W ).noalias() += covariates.transpose() * m_beta.middleRows( j, n ) ;
					}
					H.block( D - C, D - C, C, C ).noalias() += covariates.transpose() * weighted ;
				}
				j += n ;
			}
			if( W > 0 ) {
				g.segment( 1, W ) = m_q.colwise().sum().transpose() ;
				H.block( 1, 1, W, W ).noalias() -= m_q.transpose() * m_q ;
			}
			// The blocks below the diagonal were formed; mirror them.
			H.triangularView< Eigen::StrictlyUpper >() = H.transpose() ;
		}
		void LogisticRegressionLogLikelihood::set_per_level_route_allowed( bool allowed ) {
			m_per_level_allowed = allowed ;
			m_state = 0 ;
		}

		void LogisticRegressionLogLikelihood::set_wide_vectors_allowed( bool allowed ) {
			m_wide_vectors_allowed = allowed ;
			m_state = 0 ;
		}

		// The rows and classes of the design's latest levels over the ranges,
		// and whether the per-level route applies to them at all.
		void LogisticRegressionLogLikelihood::prepare_rows( SampleRanges const& ranges ) {
			m_rows_generation = m_design->get_predictor_level_generation() ;
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			Matrix const& X = m_design->matrix() ;
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Eigen::Index const D = X.cols() ;
			Eigen::Index const C = D - 1 - W ;

			// Every level's predictor values finite and the same for every sample.
			m_rows_usable = true ;
			m_row_level_predictors.setZero( L, W ) ;
			bool first_range = true ;
			// Without interaction columns each block column holds one value
			// throughout, and one sample shows it.
			bool const constant_blocks = m_design->get_predictor_level_blocks_constant() ;
			for( SampleRange const& range: ranges ) {
				if( range.size() == 0 ) {
					continue ;
				}
				if( constant_blocks ) {
					// The blocks themselves need not be written for this.
					Matrix const& values = m_design->get_constant_predictor_level_values() ;
					for( int l = 0; l < L; ++l ) {
						for( int w = 0; w < W; ++w ) {
							double const value = values( l, w ) ;
							m_row_level_predictors( l, w ) = value ;
							m_rows_usable = m_rows_usable && std::isfinite( value ) ;
						}
					}
					break ;
				}
				Matrix const& blocks = m_design->get_predictor_level_blocks() ;
				for( int l = 0; l < L && m_rows_usable; ++l ) {
					for( int w = 0; w < W && m_rows_usable; ++w ) {
						auto const column = blocks.col( l * W + w ).segment( range.begin(), range.size() ) ;
						double const value = first_range ? column( 0 ) : m_row_level_predictors( l, w ) ;
						m_row_level_predictors( l, w ) = value ;
						m_rows_usable = std::isfinite( value ) && ( column.minCoeff() == value ) && ( column.maxCoeff() == value ) ;
					}
				}
				first_range = false ;
			}
			if( !m_rows_usable ) {
				return ;
			}

			// Samples may be counted by class when nothing but their outcome and
			// level tells them apart.
			// The design's baseline column does not change: what it is over
			// the ranges is kept with them.
			bool classes = ( C == 0 ) ;
			if( classes && m_whole_baseline == eWholeBaselineUnknown ) {
				// The column never changes: one look says whether every sample,
				// and so every set of samples, has the same finite value.
				auto const column = X.col( 0 ) ;
				bool const constant = column.size() > 0 && std::isfinite( column( 0 ) )
					&& ( column.minCoeff() == column( 0 ) ) && ( column.maxCoeff() == column( 0 ) ) ;
				m_whole_baseline = constant ? eWholeBaselineConstant : eWholeBaselineVaries ;
				m_whole_baseline_value = constant ? column( 0 ) : 0.0 ;
			}
			if( classes && m_whole_baseline == eWholeBaselineConstant ) {
				// What the look over the ranges below would find: the value,
				// or 0 when no range holds a sample.
				bool any_sample = false ;
				for( SampleRange const& range: ranges ) {
					any_sample = any_sample || ( range.size() > 0 ) ;
				}
				m_baseline_constant = true ;
				m_class_baseline = any_sample ? m_whole_baseline_value : 0.0 ;
			} else if( classes && !( m_baseline_known && ranges == m_baseline_ranges ) ) {
				double baseline = 0.0 ;
				bool first = true ;
				bool constant = true ;
				for( SampleRange const& range: ranges ) {
					if( !constant || range.size() == 0 ) {
						continue ;
					}
					auto const column = X.col( 0 ).segment( range.begin(), range.size() ) ;
					baseline = first ? column( 0 ) : baseline ;
					constant = std::isfinite( baseline ) && ( column.minCoeff() == baseline ) && ( column.maxCoeff() == baseline ) ;
					first = false ;
				}
				m_baseline_ranges = ranges ;
				m_baseline_known = true ;
				m_baseline_constant = constant ;
				m_class_baseline = baseline ;
			}
			classes = classes && m_baseline_constant ;
			// Without classes every sample would be a row, and the route over
			// the terms, which keeps a model's P and 1 - P from one set of
			// levels to the next where they cannot change (as for the null
			// model with covariates), does better.
			if( !classes ) {
				m_rows_usable = false ;
				return ;
			}
			m_class_count.setZero( 2, L ) ;

			Eigen::Index J = 0 ;
			for( SampleRange const& range: ranges ) {
				J += range.size() ;
			}
			// Room for every sample as a row and the three entries past the
			// last that the four-at-a-time tally may write; kept at its
			// largest, so that neither a smaller set nor the next larger one
			// fills it anew.
			if( m_row_sample.size() < std::size_t( J ) + 3 ) {
				m_row_sample.resize( std::size_t( J ) + 3 ) ;
			}
			Eigen::Index const N = probabilities.rows() ;
			double const* const p = probabilities.data() ;
			double const* const sign = m_outcome_signs.data() ;
			double* const count = m_class_count.data() ;
			int* const row_sample = m_row_sample.data() ;
			Eigen::Index rows = 0 ;
			// Four tables, of which a fixed number of levels uses the first.
			int const stride = 2 * L + 1 ;
			m_class_tally.assign( std::size_t( 4 * stride ), 0 ) ;
			int* const tally = m_class_tally.data() ;
			impl::ClassTally const t = { N, L, p, sign, tally, stride, row_sample } ;
			bool all_known = true ;
			// Four samples at a time where the processor allows.
			if( !( m_wide_vectors_allowed && impl::tally_classes_wide( t, ranges, &rows, &all_known ) ) ) {
				switch( L ) {
					case 1: impl::tally_classes< 1 >( t, ranges, &rows, &all_known ) ; break ;
					case 2: impl::tally_classes< 2 >( t, ranges, &rows, &all_known ) ; break ;
					case 3: impl::tally_classes< 3 >( t, ranges, &rows, &all_known ) ; break ;
					default: impl::tally_classes< -1 >( t, ranges, &rows, &all_known ) ; break ;
				}
			}
			m_rows_share_probabilities = all_known ;
			for( int c = 0; c < 2 * L; ++c ) {
				count[c] = double( tally[c] + tally[ stride + c ] + tally[ 2 * stride + c ] + tally[ 3 * stride + c ] ) ;
			}
			m_row_probabilities.resize( rows, L ) ;
			m_row_sign.resize( rows ) ;
			m_row_baseline.resize( rows ) ;
			m_row_covariates.resize( rows, C ) ;
			// Column by column: each loop writes in order and gathers from
			// one column.
			for( int l = 0; l < L; ++l ) {
				double const* const from = p + l * N ;
				double* const to = m_row_probabilities.data() + l * rows ;
				for( Eigen::Index j = 0; j < rows; ++j ) {
					to[j] = from[ row_sample[j] ] ;
				}
			}
			double const* const x0 = X.col( 0 ).data() ;
			double* const row_sign = m_row_sign.data() ;
			double* const row_baseline = m_row_baseline.data() ;
			for( Eigen::Index j = 0; j < rows; ++j ) {
				row_sign[j] = sign[ row_sample[j] ] ;
				row_baseline[j] = x0[ row_sample[j] ] ;
			}
			for( Eigen::Index j = 0; j < rows && C > 0; ++j ) {
				m_row_covariates.row( j ) = X.row( row_sample[j] ).tail( C ) ;
			}
		}

		double LogisticRegressionLogLikelihood::level_eta( double base, int l ) const {
			// Added predictor by predictor, as over the terms.
			double eta = base ;
			int const W = int( m_row_level_predictors.cols() ) ;
			for( int w = 0; w < W; ++w ) {
				eta += m_row_level_predictors( l, w ) * m_parameters( 1 + w ) ;
			}
			return eta ;
		}

		// P and 1 - P are formed exactly as over the terms (so that the value
		// is the same to the last bit); what differs is that nothing is laid
		// out per (sample, level), and that one exp serves every sample with
		// the same baseline-and-covariate part and outcome.
		bool LogisticRegressionLogLikelihood::evaluate_value_by_level( Point const& parameters, SampleRanges const& ranges ) {
			if( !parameters.allFinite() ) {
				return false ;
			}
			if( m_rows_generation != m_design->get_predictor_level_generation() ) {
				prepare_rows( ranges ) ;
			}
			if( !m_rows_usable ) {
				return false ;
			}
			int const L = int( m_row_level_predictors.rows() ) ;
			int const W = int( m_row_level_predictors.cols() ) ;
			Eigen::Index const D = parameters.size() ;
			Eigen::Index const C = D - 1 - W ;
			Eigen::Index const rows = m_row_probabilities.rows() ;

			bool const predictors_count = ( W > 0 ) && !parameters.segment( 1, W ).isZero( 0 ) ;
			bool by_level = predictors_count ;
			m_row_level_factors.resize( std::size_t( 2 * L ) ) ;
			for( int l = 0; l < L && by_level; ++l ) {
				double c = 0.0 ;
				for( int w = 0; w < W; ++w ) {
					c += m_row_level_predictors( l, w ) * parameters( 1 + w ) ;
				}
				by_level = ( std::abs( c ) <= level_factor_limit ) ;
				m_row_level_factors[ std::size_t( 2 * l ) ] = std::exp( c ) ;
				m_row_level_factors[ std::size_t( 2 * l + 1 ) ] = std::exp( -c ) ;
			}
			double const* const factors = m_row_level_factors.data() ;

			// The last exp taken for each outcome, by its argument.
			double memo_argument[2] = { std::numeric_limits< double >::quiet_NaN(), std::numeric_limits< double >::quiet_NaN() } ;
			double memo_value[2] = { 0.0, 0.0 } ;
			auto const memo_exp = [&]( double x, int which ) {
				if( !( x == memo_argument[ which ] ) ) {
					memo_argument[ which ] = x ;
					memo_value[ which ] = std::exp( x ) ;
				}
				return memo_value[ which ] ;
			} ;
			// P and 1 - P of level l for outcome sign s and base part.
			auto const probabilities_at = [&]( double s, double base, int l, double* P, double* Q ) {
				int const which = int( s > 0.0 ) ;
				if( !predictors_count ) {
					double const t = -( s * base ) ;
					double const e = memo_exp( -std::abs( s * base ), which ) ;
					double const inverse = 1.0 / ( 1.0 + e ) ;
					bool const positive = ( t > 0.0 ) ;
					*P = inverse * choose( positive, e, 1.0 ) ;
					*Q = inverse * choose( positive, 1.0, e ) ;
					return ;
				}
				if( by_level ) {
					double const t0 = -( s * base ) ;
					if( std::abs( t0 ) <= level_factor_limit ) {
						double const e_t = memo_exp( t0, which ) * factors[ 2 * l + which ] ;
						double const inverse = 1.0 / ( 1.0 + e_t ) ;
						*P = inverse ;
						*Q = e_t * inverse ;
						return ;
					}
				}
				double const eta = level_eta( base, l ) ;
				double const t = -( s * eta ) ;
				double const e = std::exp( -std::abs( t ) ) ;
				double const inverse = 1.0 / ( 1.0 + e ) ;
				bool const positive = ( t > 0.0 ) ;
				*P = inverse * choose( positive, e, 1.0 ) ;
				*Q = inverse * choose( positive, 1.0, e ) ;
			} ;
			// log Σ_l p P by log-sum-exp over the levels with p > 0.
			auto const log_by_logs = [&]( double s, double base, double const* p, Eigen::Index stride ) {
				double largest = -std::numeric_limits< double >::infinity() ;
				for( int l = 0; l < L; ++l ) {
					if( p[ l * stride ] > 0.0 ) {
						largest = std::max( largest, std::log( p[ l * stride ] ) + log_probability_of_outcome( -s * level_eta( base, l ) ) ) ;
					}
				}
				if( largest == -std::numeric_limits< double >::infinity() ) {
					return largest ;
				}
				double sum = 0.0 ;
				for( int l = 0; l < L; ++l ) {
					if( p[ l * stride ] > 0.0 ) {
						sum += std::exp( std::log( p[ l * stride ] ) + log_probability_of_outcome( -s * level_eta( base, l ) ) - largest ) ;
					}
				}
				return largest + std::log( sum ) ;
			} ;

			// The classes first: with shared probabilities the rows read theirs.
			m_class_P.resize( 2, L ) ;
			m_class_Q.resize( 2, L ) ;
			m_class_log.resize( 2, L ) ;
			double const class_base = m_class_baseline * parameters( 0 ) ;
			impl::NeumaierSum class_sum ;
			for( int l = 0; l < L; ++l ) {
				for( int which = 0; which < 2; ++which ) {
					if( m_class_count( which, l ) == 0.0 && !m_rows_share_probabilities ) {
						continue ;
					}
					double const s = which ? 1.0 : -1.0 ;
					probabilities_at( s, class_base, l, &m_class_P( which, l ), &m_class_Q( which, l ) ) ;
					double const total = m_class_P( which, l ) ;
					double const log_total = ( total < DBL_MIN )
						? log_probability_of_outcome( -s * level_eta( class_base, l ) )
						: std::log( total ) ;
					m_class_log( which, l ) = log_total ;
					if( m_class_count( which, l ) > 0.0 ) {
						class_sum.add( m_class_count( which, l ) * log_total ) ;
					}
				}
			}

			m_row_base = m_row_baseline * parameters( 0 ) ;
			if( C > 0 ) {
				m_row_base.noalias() += m_row_covariates * parameters.tail( C ) ;
			}
			m_row_total.resize( rows ) ;
			m_row_log.resize( rows ) ;
			double const* const p = m_row_probabilities.data() ;
			double const* const sign = m_row_sign.data() ;
			double const* const base = m_row_base.data() ;
			impl::NeumaierSum sum ;
			if( m_rows_share_probabilities ) {
				// A row without any probability is formed over every level
				// (its mixture is 0), as over the terms; adding 0 x P for the
				// other levels changes nothing. The totals first, in a loop of
				// their own; then one log per eight rows, of the product of
				// their totals, where none is small enough for the product to
				// underflow. Only an underflowed row's log is kept (its
				// derivatives take their weights from it); the others are
				// not read.
				double* const total = m_row_total.data() ;
				double* const log_total = m_row_log.data() ;
				impl::shared_row_totals( rows, L, p, sign, m_class_P.data(), total, m_wide_vectors_allowed && ridar::lanes::has_avx2_fma() ) ;
				auto const add_row = [&]( Eigen::Index j ) {
					log_total[j] = ( total[j] < DBL_MIN ) ? log_by_logs( sign[j], base[j], p + j, rows ) : std::log( total[j] ) ;
					sum.add( log_total[j] ) ;
				} ;
				Eigen::Index j = 0 ;
				for( ; j + 8 <= rows; j += 8 ) {
					double const* const t = total + j ;
					double const smallest = std::min( std::min( std::min( t[0], t[1] ), std::min( t[2], t[3] ) ), std::min( std::min( t[4], t[5] ), std::min( t[6], t[7] ) ) ) ;
					if( smallest >= 1e-35 ) {
						sum.add( std::log( ( ( t[0] * t[1] ) * ( t[2] * t[3] ) ) * ( ( t[4] * t[5] ) * ( t[6] * t[7] ) ) ) ) ;
					} else {
						for( int i = 0; i < 8; ++i ) {
							add_row( j + i ) ;
						}
					}
				}
				for( ; j < rows; ++j ) {
					add_row( j ) ;
				}
			} else {
				m_row_P.resize( rows, L ) ;
				m_row_Q.resize( rows, L ) ;
				double* const P = m_row_P.data() ;
				double* const Q = m_row_Q.data() ;
				for( Eigen::Index j = 0; j < rows; ++j ) {
					// A row without any probability is formed over every level
					// (its mixture is 0, or NaN), as over the terms.
					bool const none = impl::is_zero_row( p + j, rows, L ) ;
					double total = 0.0 ;
					for( int l = 0; l < L; ++l ) {
						double const p_jl = p[ l * rows + j ] ;
						if( p_jl != 0.0 || none ) {
							probabilities_at( sign[j], base[j], l, &P[ l * rows + j ], &Q[ l * rows + j ] ) ;
							total += P[ l * rows + j ] * p_jl ;
						}
					}
					m_row_total( j ) = total ;
					double const log_total = ( total < DBL_MIN ) ? log_by_logs( sign[j], base[j], p + j, rows ) : std::log( total ) ;
					m_row_log( j ) = log_total ;
					sum.add( log_total ) ;
				}
			}
			sum.add( class_sum.value() ) ;
			m_value_of_function = sum.value() ;
			return true ;
		}

		// As compute_derivatives, with the level sums taken per level rather
		// than per term: with w_l the level's predictor values,
		//     q_j = Σ_l a_jl w_l,   β_j = Σ_l (b_jl - r_j a_jl) w_l,
		//     Γ summed = Σ_l (Σ_j b_jl) w_l w_l^T - Σ_lm (Σ_j a_jl a_jm) w_l w_m^T.
		// A counted sample has one level of weight 1: a = s (1 - P),
		// b = (1 - P)(1 - 2P), and b - a^2 = α.
		void LogisticRegressionLogLikelihood::compute_derivatives_by_level() {
			int const L = int( m_row_level_predictors.rows() ) ;
			int const W = int( m_row_level_predictors.cols() ) ;
			Eigen::Index const D = m_parameters.size() ;
			Eigen::Index const C = D - 1 - W ;
			Eigen::Index const rows = m_row_probabilities.rows() ;
			Matrix& H = m_value_of_second_derivative ;
			Vector& g = m_value_of_first_derivative ;
			g.setZero( D ) ;
			H.setZero( D, D ) ;

			// Per level: Σ a, Σ b, Σ x0 (b - r a); and Σ a_l a_m (L x L).
			m_level_work.setZero( 3 * L + L * L ) ;
			double* const Sa = m_level_work.data() ;
			double* const Sb = Sa + L ;
			double* const Dx = Sb + L ;
			double* const M = Dx + L ;
			// Per row r and α are read only with covariates.
			m_row_r.resize( C > 0 ? rows : 0 ) ;
			m_row_alpha.resize( C > 0 ? rows : 0 ) ;
			m_row_D.resize( rows, ( C > 0 && W > 0 ) ? L : 0 ) ;
			double g0 = 0.0, H00 = 0.0 ;
			bool const shared = m_rows_share_probabilities ;
			impl::LevelSums const sums = {
				rows, L, m_row_probabilities.data(), m_row_sign.data(), m_row_baseline.data(),
				shared, shared ? m_class_P.data() : m_row_P.data(), shared ? m_class_Q.data() : m_row_Q.data(),
				m_row_total.data(), ( C > 0 ) ? m_row_r.data() : nullptr, ( C > 0 ) ? m_row_alpha.data() : nullptr,
				( C > 0 && W > 0 ) ? m_row_D.data() : nullptr,
				W > 0, Sa, Sb, Dx, M, &g0, &H00
			} ;
			auto const underflow_weight = [this]( Eigen::Index j, int l ) {
				return weight_from_logs( m_row_probabilities( j, l ), -m_row_sign( j ) * level_eta( m_row_base( j ), l ), m_row_log( j ) ) ;
			} ;
			if( shared && L <= 3 ) {
				// Four rows at a time where the processor allows: the same bits.
				bool const wide = m_wide_vectors_allowed && ridar::lanes::has_avx2_fma() ;
				switch( L ) {
					case 1: impl::accumulate_shared_level_sums< 1 >( sums, underflow_weight, wide ) ; break ;
					case 2: impl::accumulate_shared_level_sums< 2 >( sums, underflow_weight, wide ) ; break ;
					default: impl::accumulate_shared_level_sums< 3 >( sums, underflow_weight, wide ) ; break ;
				}
			} else {
				switch( L ) {
					case 1: impl::accumulate_level_sums< 1 >( sums, underflow_weight ) ; break ;
					case 2: impl::accumulate_level_sums< 2 >( sums, underflow_weight ) ; break ;
					case 3: impl::accumulate_level_sums< 3 >( sums, underflow_weight ) ; break ;
					default: impl::accumulate_level_sums< -1 >( sums, underflow_weight ) ; break ;
				}
			}
			for( int l = 0; l < L; ++l ) {
				for( int which = 0; which < 2; ++which ) {
					double const n = m_class_count( which, l ) ;
					if( n == 0.0 ) {
						continue ;
					}
					double const s = which ? 1.0 : -1.0 ;
					double const P_c = m_class_P( which, l ) ;
					double const Q_c = m_class_Q( which, l ) ;
					// The weight is 1 unless the probability underflowed (then
					// it is exp(log P - log P)).
					double const weight = ( P_c < DBL_MIN )
						? weight_from_logs( 1.0, -s * level_eta( m_class_baseline * m_parameters( 0 ), l ), m_class_log( which, l ) )
						: 1.0 ;
					double const A = weight * Q_c ;
					double const a_c = A * s ;
					double const b_c = A * ( Q_c - P_c ) ;
					double const alpha = b_c - a_c * a_c ;
					double const x = m_class_baseline ;
					g0 += n * x * a_c ;
					H00 += n * alpha * x * x ;
					if( W > 0 ) {
						Sa[l] += n * a_c ;
						Sb[l] += n * b_c ;
						Dx[l] += n * x * alpha ;
						M[ l * L + l ] += n * a_c * a_c ;
					}
				}
			}
			g( 0 ) = g0 ;
			H( 0, 0 ) = H00 ;
			if( W > 0 ) {
				Eigen::Map< Vector const > const Sa_( Sa, L ), Sb_( Sb, L ), Dx_( Dx, L ) ;
				// Column l holds Σ a_m a_l for m <= l: the upper triangle.
				Eigen::Map< Matrix const > const M_( M, L, L ) ;
				Matrix const Ms = M_.selfadjointView< Eigen::Upper >() ;
				Matrix const& Wl = m_row_level_predictors ;
				g.segment( 1, W ).noalias() = Wl.transpose() * Sa_ ;
				H.block( 1, 0, W, 1 ).noalias() = Wl.transpose() * Dx_ ;
				H.block( 1, 1, W, W ).noalias() = Wl.transpose() * Sb_.asDiagonal() * Wl ;
				H.block( 1, 1, W, W ).noalias() -= Wl.transpose() * Ms * Wl ;
			}
			if( C > 0 ) {
				auto const U = m_row_covariates.leftCols( C ) ;
				Vector const weighted = m_row_alpha.cwiseProduct( m_row_baseline ) ;
				g.tail( C ).noalias() = U.transpose() * m_row_r ;
				H.block( D - C, 0, C, 1 ).noalias() = U.transpose() * weighted ;
				H.block( D - C, D - C, C, C ).noalias() = U.transpose() * m_row_alpha.asDiagonal() * U ;
				if( W > 0 ) {
					H.block( D - C, 1, C, W ).noalias() = ( U.transpose() * m_row_D ) * m_row_level_predictors ;
				}
			}
			H.triangularView< Eigen::StrictlyUpper >() = H.transpose() ;
		}
	
		namespace {
			// Entries past its last that a gathered array has room for.
			int const gather_slack = 4 ;

			// The values of the ranges' samples, in order, copied from a
			// column of N values to `to`. A short range (most of them, where
			// genotypes are missing often) is copied as four values whatever
			// its length, without a branch on it: the entries past its samples
			// are written over by the next range's, or are padding or slack.
			void gather_ranges( double const* from, Eigen::Index N, SampleRanges const& ranges, double* to ) {
				for( SampleRange const& range: ranges ) {
					double const* const source = from + range.begin() ;
					int const n = range.size() ;
					if( n <= 4 && range.begin() + 4 <= N ) {
						std::memcpy( to, source, 4 * sizeof( double ) ) ;
					} else {
						std::memcpy( to, source, std::size_t( n ) * sizeof( double ) ) ;
					}
					to += n ;
				}
			}
		}

		bool LogisticRegressionLogLikelihood::share_gathered_samples( LogisticRegressionLogLikelihood& other ) {
			if( &other == this || other.m_gathered == m_gathered ) {
				return true ;
			}
			Matrix const& X = m_design->matrix() ;
			Matrix const& Y = other.m_design->matrix() ;
			Eigen::Index const N = X.rows() ;
			Eigen::Index const C = X.cols() - 1 - m_design->get_number_of_predictor_columns() ;
			Eigen::Index const other_C = Y.cols() - 1 - other.m_design->get_number_of_predictor_columns() ;
			auto const same_bits = []( double const* a, double const* b, Eigen::Index n ) {
				return n == 0 || std::memcmp( a, b, std::size_t( n ) * sizeof( double ) ) == 0 ;
			} ;
			if( Y.rows() != N || other_C != C || m_outcome_signs.size() != other.m_outcome_signs.size()
				|| !same_bits( m_outcome_signs.data(), other.m_outcome_signs.data(), m_outcome_signs.size() )
				|| !same_bits( X.col( 0 ).data(), Y.col( 0 ).data(), N )
				|| ( C > 0 && !same_bits( X.rightCols( C ).data(), Y.rightCols( C ).data(), N * C ) )
			) {
				return false ;
			}
			m_gathered = other.m_gathered ;
			// Whatever this one gathered before is no longer there.
			m_gathered_stamp = std::uint64_t( -1 ) ;
			m_whole_generation = std::uint64_t( -1 ) ;
			m_state = 0 ;
			return true ;
		}

		namespace {
			// The padded length of J samples.
			Eigen::Index padded( Eigen::Index J ) {
				return ( J + 15 ) / 16 * 16 ;
			}

			// The arrays are sized once for every sample of the design (the
			// most any ranges can hold): grown a little whenever a variant
			// had more samples than any before, a vector would fill its new
			// entries with zeros, and move them all where it outgrew its
			// storage. Only the padding past J is filled; entries past the
			// padding are not read.
			void at_least( std::vector< double >* array, Eigen::Index size ) {
				if( array->size() < std::size_t( size ) ) {
					array->resize( std::size_t( size ) ) ;
				}
			}
		}

		void LogisticRegressionLogLikelihood::gather_samples( SampleRanges const& ranges, Eigen::Index J, int U ) {
			GatheredSamples& g = *m_gathered ;
			Eigen::Index const stride = padded( J ) ;
			// The baseline, covariates and outcome signs change only with the
			// samples: kept when the ranges are those of the previous gathering
			// (by this likelihood or one sharing them).
			if( g.J == J && g.U == U && g.stamp != 0 && ranges == g.ranges ) {
				m_gathered_stamp = g.stamp ;
				return ;
			}
			Matrix const& X = m_design->matrix() ;
			Eigen::Index const N = X.rows() ;
			Eigen::Index const D = X.cols() ;
			Eigen::Index const C = U - 1 ;
			double const* const outcome_sign = m_outcome_signs.data() ;
			g.ranges = ranges ;
			// Whether the gathered baseline, covariate and sign values are all
			// finite (a value that is not finite would not carry through the
			// vector exp as it does through std::exp), counted from the rows
			// that hold one such value, once per run (and per U), rather than
			// by looking at every gathered value for every set of samples.
			if( g.nonfinite_before.size() != std::size_t( N ) + 1 || g.U != U ) {
				g.nonfinite_before.assign( std::size_t( N ) + 1, 0 ) ;
				for( Eigen::Index i = 0; i < N; ++i ) {
					bool finite = std::isfinite( outcome_sign[i] ) ;
					for( int k = 0; k < U; ++k ) {
						finite = finite && std::isfinite( X( i, k == 0 ? 0 : D - C + k - 1 ) ) ;
					}
					g.nonfinite_before[ std::size_t( i ) + 1 ] = g.nonfinite_before[ std::size_t( i ) ] + int( !finite ) ;
				}
			}
			int nonfinite = 0 ;
			for( SampleRange const& range: ranges ) {
				nonfinite += g.nonfinite_before[ std::size_t( range.end() ) ] - g.nonfinite_before[ std::size_t( range.begin() ) ] ;
			}
			g.finite = ( nonfinite == 0 ) ;
			g.J = J ;
			g.stride = stride ;
			g.U = U ;
			// (Ranges that overlapped could hold more.)
			Eigen::Index const largest = padded( std::max( N, J ) ) ;
			at_least( &g.u, U * largest + gather_slack ) ;
			at_least( &g.sign, largest + gather_slack ) ;
			double* const u = g.u.data() ;
			double* const sign = g.sign.data() ;
			// Column by column, each a pass over the ranges: the ranges are
			// many and short where genotypes are missing often.
			for( int k = 0; k < U; ++k ) {
				gather_ranges( X.col( k == 0 ? 0 : D - C + k - 1 ).data(), N, ranges, u + k * stride ) ;
				std::fill( u + k * stride + J, u + ( k + 1 ) * stride, 0.0 ) ;
			}
			gather_ranges( outcome_sign, N, ranges, sign ) ;
			std::fill( sign + J, sign + stride, 1.0 ) ;
			++g.stamp ;
			m_gathered_stamp = g.stamp ;
		}

		// The samples of the ranges gathered into the whole-sample arrays,
		// and whether the route applies to them: every level's predictor
		// values finite and the same for every sample, at most two predictor
		// columns, and every gathered value finite.
		void LogisticRegressionLogLikelihood::prepare_whole_samples( SampleRanges const& ranges ) {
			m_whole_generation = m_design->get_predictor_level_generation() ;
			m_whole_usable = false ;
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			if( !m_design->get_predictor_level_blocks_constant() || W > 2 || L < 1 ) {
				return ;
			}
			Matrix const& values = m_design->get_constant_predictor_level_values() ;
			if( !values.allFinite() ) {
				return ;
			}
			m_whole_level_values.resize( std::size_t( L * W ) ) ;
			for( int l = 0; l < L; ++l ) {
				for( int w = 0; w < W; ++w ) {
					m_whole_level_values[ std::size_t( l * W + w ) ] = values( l, w ) ;
				}
			}
			Matrix const& X = m_design->matrix() ;
			Matrix const& probabilities = m_design->get_predictor_level_probabilities() ;
			Eigen::Index const D = X.cols() ;
			Eigen::Index const C = D - 1 - W ;
			int const U = int( 1 + C ) ;
			Eigen::Index J = 0 ;
			for( SampleRange const& range: ranges ) {
				J += range.size() ;
			}
			if( J == 0 ) {
				return ;
			}
			gather_samples( ranges, J, U ) ;
			Eigen::Index const stride = m_gathered->stride ;
			m_whole_J = J ;
			m_whole_stride = stride ;
			m_whole_beta_u.resize( std::size_t( U ) ) ;
			m_whole_c.resize( std::size_t( L ) ) ;
			m_whole_fused = impl::fused_route_applies( U, L ) ;
			Eigen::Index const largest = padded( std::max( X.rows(), J ) ) ;
			at_least( &m_whole_p, L * largest + gather_slack ) ;
			if( !m_whole_fused ) {
				at_least( &m_whole_P, L * largest ) ;
				at_least( &m_whole_Q, L * largest ) ;
				at_least( &m_whole_total, largest ) ;
				at_least( &m_whole_work, ( 2 + W ) * largest ) ;
			}
			double* const p = m_whole_p.data() ;
			double const* const probability_columns = probabilities.data() ;
			Eigen::Index const probability_stride = probabilities.rows() ;
			for( int l = 0; l < L; ++l ) {
				gather_ranges( probability_columns + l * probability_stride, probability_stride, ranges, p + l * stride ) ;
			}
			for( int l = 0; l < L; ++l ) {
				std::fill( p + l * stride + J, p + ( l + 1 ) * stride, 0.0 ) ;
			}
			m_whole_usable = m_gathered->finite ;
		}

		// The value over the gathered samples (see WholeSampleSums.hpp): the
		// same terms as over the (sample, level) terms, with η formed as the
		// baseline-and-covariate part plus the level's predictor part, and
		// the logs taken of products of a few totals.
		bool LogisticRegressionLogLikelihood::evaluate_value_whole_sample( Point const& parameters, SampleRanges const& ranges ) {
			if( !parameters.allFinite() ) {
				return false ;
			}
			if( m_whole_generation != m_design->get_predictor_level_generation() || m_gathered_stamp != m_gathered->stamp ) {
				prepare_whole_samples( ranges ) ;
			}
			if( !m_whole_usable ) {
				return false ;
			}
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Eigen::Index const D = parameters.size() ;
			int const U = int( D - W ) ;
			m_whole_beta_u[0] = parameters( 0 ) ;
			for( int k = 1; k < U; ++k ) {
				m_whole_beta_u[ std::size_t( k ) ] = parameters( W + k ) ;
			}
			for( int l = 0; l < L; ++l ) {
				double c = 0.0 ;
				for( int w = 0; w < W; ++w ) {
					c += m_whole_level_values[ std::size_t( l * W + w ) ] * parameters( 1 + w ) ;
				}
				m_whole_c[ std::size_t( l ) ] = c ;
			}
			impl::WholeSamples const samples = {
				m_whole_J, m_whole_stride, U, m_gathered->u.data(), m_gathered->sign.data(), L, m_whole_p.data(), W, m_whole_level_values.data()
			} ;
			if( m_whole_fused ) {
				Vector& g = m_value_of_first_derivative ;
				Matrix& H = m_value_of_second_derivative ;
				g.setZero( D ) ;
				H.setZero( D, D ) ;
				if( !impl::whole_sample_fused( samples, m_whole_beta_u.data(), m_whole_c.data(), &m_value_of_function, g.data(), H.data(), m_wide_vectors_allowed ) ) {
					return false ;
				}
				H.triangularView< Eigen::StrictlyUpper >() = H.transpose() ;
				return true ;
			}
			impl::WholeSampleState const state = { m_whole_P.data(), m_whole_Q.data(), m_whole_total.data() } ;
			return impl::whole_sample_value( samples, m_whole_beta_u.data(), m_whole_c.data(), state, &m_value_of_function, m_wide_vectors_allowed ) ;
		}

		void LogisticRegressionLogLikelihood::compute_derivatives_whole_sample() {
			int const L = m_design->get_number_of_predictor_levels() ;
			int const W = m_design->get_number_of_predictor_columns() ;
			Eigen::Index const D = m_parameters.size() ;
			int const U = int( D - W ) ;
			// The value was taken over this design's samples; a likelihood
			// sharing the gathered arrays may have gathered others since.
			if( m_gathered_stamp != m_gathered->stamp ) {
				gather_samples( m_design->get_predictor_level_samples(), m_whole_J, U ) ;
			}
			Matrix& H = m_value_of_second_derivative ;
			Vector& g = m_value_of_first_derivative ;
			g.setZero( D ) ;
			H.setZero( D, D ) ;
			impl::WholeSamples const samples = {
				m_whole_J, m_whole_stride, U, m_gathered->u.data(), m_gathered->sign.data(), L, m_whole_p.data(), W, m_whole_level_values.data()
			} ;
			impl::WholeSampleState const state = { m_whole_P.data(), m_whole_Q.data(), m_whole_total.data() } ;
			double* const work = m_whole_work.data() ;
			impl::WholeSampleWork const space = { work, work + m_whole_stride, work + 2 * m_whole_stride } ;
			impl::whole_sample_derivatives( samples, state, space, g.data(), H.data(), m_wide_vectors_allowed ) ;
			H.triangularView< Eigen::StrictlyUpper >() = H.transpose() ;
		}
	}
}
