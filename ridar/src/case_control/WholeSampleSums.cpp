#include <algorithm>
#include <cfloat>
#include <cmath>
#include "WholeSampleSums.hpp"
#include "NeumaierSum.hpp"
#include "ridar/vector_exp.hpp"
#include "ridar/vector_lanes.hpp"

// The four-double vectors are passed only between functions inlined into
// one another, so that no call between differently compiled code ever
// passes one: the warning that their calling convention differs between
// instruction sets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace ridar {
	namespace case_control {
		namespace impl {
			namespace {
				// The lane types and helpers of every many-sample loop.
				using lanes::Pair ;
				using lanes::Quad ;
				using lanes::Traits ;
				using lanes::load ;
				using lanes::store ;
				using lanes::broadcast ;

				template< typename V > RIDAR_VECTOR_INLINE double lane_sum( V v ) {
					double result = 0.0 ;
					for( int i = 0; i < Traits< V >::count; ++i ) {
						result += v[i] ;
					}
					return result ;
				}

				template< typename M > RIDAR_VECTOR_INLINE bool any_lane( M m ) {
					long long x = 0 ;
					for( int i = 0; i < int( sizeof( M ) / sizeof( long long ) ); ++i ) {
						x |= m[i] ;
					}
					return x != 0 ;
				}

				// Below this e^x is near the end of the normal doubles, where the
				// scaling by 2^n below would not hold: such lanes are worked out
				// again with std::exp.
				double const exp_lower_limit = -707.0 ;

				// e^x for x in [-707, 0] (the callers keep x there and work lanes
				// below it out with std::exp), by the one vector exponential.
				template< typename V > RIDAR_VECTOR_INLINE V exp_of_nonpositive( V x ) {
					return vector_exp( x ) ;
				}

				// P and 1 - P for the log-odds t against the observed outcome, as
				// the vector loop forms them but with std::exp.
				RIDAR_VECTOR_INLINE void probabilities_of( double t, double* P, double* Q ) {
					double const e = std::exp( -std::abs( t ) ) ;
					double const inverse = 1.0 / ( 1.0 + e ) ;
					double const small = e * inverse ;
					*P = ( t > 0.0 ) ? small : inverse ;
					*Q = ( t > 0.0 ) ? inverse : small ;
				}

				// One level's P and 1 - P for the lanes' baseline and covariate
				// part base and signs sign, c the level's own part: t = -s η and
				// e^(-|t|), P and 1 - P each formed from it without overflow,
				// stored at P and Q; returns P. Sets *far where a lane's -|t| is
				// below exp_lower_limit.
				template< typename V > RIDAR_VECTOR_INLINE V level_probability( V sign, V base, double c, double* P, double* Q, bool* far ) {
					typedef typename Traits< V >::Bits I ;
					V const t = -( sign * ( base + c ) ) ;
					I const positive = ( t > 0.0 ) ;
					V const x = positive ? -t : t ;
					*far = *far || any_lane( x < exp_lower_limit ) ;
					V const e = exp_of_nonpositive( x ) ;
					V const inverse = 1.0 / ( 1.0 + e ) ;
					V const small = e * inverse ;
					V const P_l = positive ? small : inverse ;
					store( P, P_l ) ;
					store( Q, positive ? inverse : small ) ;
					return P_l ;
				}

				// The value loop. Per sample the linear predictor's baseline and
				// covariate part, per level t = -s η and e^(-|t|), P and 1 - P
				// each formed from it without overflow, and Σ_l p P; then the
				// logs, one per eight samples (of the product of their totals)
				// where no total is small enough for the product to underflow.
				template< typename V > RIDAR_VECTOR_INLINE bool value_kernel( WholeSamples const& s, double const* beta_u, double const* c, WholeSampleState const& state, double* value ) {
					int const lanes = Traits< V >::count ;
					int const U = s.U ;
					int const L = s.L ;
					Eigen::Index const stride = s.stride ;
					for( Eigen::Index j = 0; j < stride; j += lanes ) {
						V base = load< V >( s.u + j ) * beta_u[0] ;
						for( int k = 1; k < U; ++k ) {
							base += load< V >( s.u + k * stride + j ) * beta_u[k] ;
						}
						V const sign = load< V >( s.sign + j ) ;
						V total = broadcast< V >( 0.0 ) ;
						bool far = false ;
						for( int l = 0; l < L; ++l ) {
							V const P = level_probability( sign, base, c[l], state.P + l * stride + j, state.Q + l * stride + j, &far ) ;
							total += load< V >( s.p + l * stride + j ) * P ;
						}
						store( state.total + j, total ) ;
						if( far ) {
							for( Eigen::Index i = j; i < j + lanes; ++i ) {
								double b = s.u[i] * beta_u[0] ;
								for( int k = 1; k < U; ++k ) {
									b += s.u[ k * stride + i ] * beta_u[k] ;
								}
								double sum = 0.0 ;
								for( int l = 0; l < L; ++l ) {
									probabilities_of( -( s.sign[i] * ( b + c[l] ) ), state.P + l * stride + i, state.Q + l * stride + i ) ;
									sum += s.p[ l * stride + i ] * state.P[ l * stride + i ] ;
								}
								state.total[i] = sum ;
							}
						}
					}
					for( Eigen::Index j = s.J; j < stride; ++j ) {
						state.total[j] = 1.0 ;
					}
					double const* const total = state.total ;
					NeumaierSum sum ;
					Eigen::Index j = 0 ;
					for( ; j + 8 <= s.J; j += 8 ) {
						double const* const t = total + j ;
						double const smallest = std::min( std::min( std::min( t[0], t[1] ), std::min( t[2], t[3] ) ), std::min( std::min( t[4], t[5] ), std::min( t[6], t[7] ) ) ) ;
						if( smallest >= 1e-35 ) {
							sum.add( std::log( ( ( t[0] * t[1] ) * ( t[2] * t[3] ) ) * ( ( t[4] * t[5] ) * ( t[6] * t[7] ) ) ) ) ;
						} else {
							for( int i = 0; i < 8; ++i ) {
								if( !( t[i] >= DBL_MIN ) ) {
									return false ;
								}
								sum.add( std::log( t[i] ) ) ;
							}
						}
					}
					for( ; j < s.J; ++j ) {
						if( !( total[j] >= DBL_MIN ) ) {
							return false ;
						}
						sum.add( std::log( total[j] ) ) ;
					}
					*value = sum.value() ;
					return true ;
				}

				// Writes H( max( i, k ), min( i, k ) ): the lower triangle.
				inline void set_lower( double* H, Eigen::Index D, Eigen::Index i, Eigen::Index k, double x ) {
					H[ std::max( i, k ) + std::min( i, k ) * D ] = x ;
				}

				// The sums over one lane group's levels that both derivative
				// loops start from: r = Σ a, B = Σ b, q = Σ a w, Bw = Σ b w and
				// Bww = Σ b w w^T (lower triangle), with a and b as in
				// compute_derivatives of the likelihood.
				template< typename V, int W > struct LevelSums {
					static int const size = ( W > 0 ) ? W : 1 ;
					V r, B, q[ size ], Bw[ size ], Bww[ size ][ size ] ;
					// From the gathered samples and the state of the last value.
					RIDAR_VECTOR_INLINE LevelSums( WholeSamples const& s, WholeSampleState const& state, Eigen::Index j ) {
						int const L = s.L ;
						Eigen::Index const stride = s.stride ;
						V const inverse = 1.0 / load< V >( state.total + j ) ;
						V const sign = load< V >( s.sign + j ) ;
						clear() ;
						for( int l = 0; l < L; ++l ) {
							add( load< V >( s.p + l * stride + j ), load< V >( state.P + l * stride + j ), load< V >( state.Q + l * stride + j ), inverse, sign, s.level_values + l * W ) ;
						}
					}
					// From arrays of the probabilities p, P and 1 - P, level l's at
					// l times their strides, and the total's inverse.
					RIDAR_VECTOR_INLINE LevelSums( int L, double const* p, Eigen::Index p_stride, double const* P, double const* Q, Eigen::Index PQ_stride, V inverse, V sign, double const* level_values ) {
						clear() ;
						for( int l = 0; l < L; ++l ) {
							add( load< V >( p + l * p_stride ), load< V >( P + l * PQ_stride ), load< V >( Q + l * PQ_stride ), inverse, sign, level_values + l * W ) ;
						}
					}
					RIDAR_VECTOR_INLINE void clear() {
						r = broadcast< V >( 0.0 ) ;
						B = broadcast< V >( 0.0 ) ;
						for( int w = 0; w < W; ++w ) {
							q[w] = Bw[w] = broadcast< V >( 0.0 ) ;
							for( int v = 0; v < W; ++v ) {
								Bww[w][v] = broadcast< V >( 0.0 ) ;
							}
						}
					}
					// One level: x its W predictor values.
					RIDAR_VECTOR_INLINE void add( V p, V P, V Q, V inverse, V sign, double const* x ) {
						V const A = ( ( p * P ) * inverse ) * Q ;
						V const a = A * sign ;
						V const b = A * ( Q - P ) ;
						r += a ;
						B += b ;
						for( int w = 0; w < W; ++w ) {
							q[w] += a * x[w] ;
							Bw[w] += b * x[w] ;
							for( int v = 0; v <= w; ++v ) {
								Bww[w][v] += b * ( x[w] * x[v] ) ;
							}
						}
					}
				} ;

				// The derivative loops (see compute_derivatives of the
				// likelihood for the formulas): per sample, over its levels,
				// r = Σ a, α = Σ b - r^2, q = Σ a w, β = Σ b w - r q, with the
				// predictors' sums Σ q and Σ (Σ b w w^T - q q^T) kept in
				// registers; then per baseline or covariate column one loop for
				// its gradient entry and its row of the Hessian.
				template< typename V, int W > RIDAR_VECTOR_INLINE void derivatives_kernel( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H ) {
					int const lanes = Traits< V >::count ;
					int const U = s.U ;
					Eigen::Index const stride = s.stride ;
					Eigen::Index const D = U + W ;
					int const size = ( W > 0 ) ? W : 1 ;
					V gw[ size ] ;
					V Hww[ size ][ size ] ;
					for( int w = 0; w < W; ++w ) {
						gw[w] = broadcast< V >( 0.0 ) ;
						for( int v = 0; v < W; ++v ) {
							Hww[w][v] = broadcast< V >( 0.0 ) ;
						}
					}
					for( Eigen::Index j = 0; j < stride; j += lanes ) {
						LevelSums< V, W > const sums( s, state, j ) ;
						V const& r = sums.r ;
						V const& B = sums.B ;
						V const* const q = sums.q ;
						V const* const Bw = sums.Bw ;
						auto const& Bww = sums.Bww ;
						store( work.r + j, r ) ;
						store( work.alpha + j, B - r * r ) ;
						for( int w = 0; w < W; ++w ) {
							store( work.beta + w * stride + j, Bw[w] - r * q[w] ) ;
							gw[w] += q[w] ;
							for( int v = 0; v <= w; ++v ) {
								Hww[w][v] += Bww[w][v] - q[w] * q[v] ;
							}
						}
					}
					// Parameter of baseline or covariate column k.
					auto const parameter = [&]( int k ) { return Eigen::Index( k == 0 ? 0 : W + k ) ; } ;
					for( int w = 0; w < W; ++w ) {
						g[ 1 + w ] = lane_sum( gw[w] ) ;
						for( int v = 0; v <= w; ++v ) {
							set_lower( H, D, 1 + w, 1 + v, lane_sum( Hww[w][v] ) ) ;
						}
					}
					// Four accumulators per sum (the stride is a multiple of 16
					// doubles), so that the additions do not wait on each other.
					int const step = 4 * lanes ;
					for( int k = 0; k < U; ++k ) {
						double const* const uk = s.u + k * stride ;
						V gk[4], Hkw[ size ][4] ;
						for( int a = 0; a < 4; ++a ) {
							gk[a] = broadcast< V >( 0.0 ) ;
							for( int w = 0; w < W; ++w ) {
								Hkw[w][a] = broadcast< V >( 0.0 ) ;
							}
						}
						for( Eigen::Index j = 0; j < stride; j += step ) {
							for( int a = 0; a < 4; ++a ) {
								V const x = load< V >( uk + j + a * lanes ) ;
								gk[a] += load< V >( work.r + j + a * lanes ) * x ;
								for( int w = 0; w < W; ++w ) {
									Hkw[w][a] += load< V >( work.beta + w * stride + j + a * lanes ) * x ;
								}
							}
						}
						g[ parameter( k ) ] = lane_sum( ( gk[0] + gk[1] ) + ( gk[2] + gk[3] ) ) ;
						for( int w = 0; w < W; ++w ) {
							set_lower( H, D, parameter( k ), 1 + w, lane_sum( ( Hkw[w][0] + Hkw[w][1] ) + ( Hkw[w][2] + Hkw[w][3] ) ) ) ;
						}
						for( int m = 0; m <= k; ++m ) {
							double const* const um = s.u + m * stride ;
							V h[4] ;
							for( int a = 0; a < 4; ++a ) {
								h[a] = broadcast< V >( 0.0 ) ;
							}
							for( Eigen::Index j = 0; j < stride; j += step ) {
								for( int a = 0; a < 4; ++a ) {
									Eigen::Index const i = j + a * lanes ;
									h[a] += ( load< V >( work.alpha + i ) * load< V >( uk + i ) ) * load< V >( um + i ) ;
								}
							}
							set_lower( H, D, parameter( k ), parameter( m ), lane_sum( ( h[0] + h[1] ) + ( h[2] + h[3] ) ) ) ;
						}
					}
				}

				// The gradient and Hessian summed per lane over the samples, for
				// a number U of baseline and covariate columns known at compile
				// time: every sum kept in registers (or spilled beside them).
				template< typename V, int W, int U > struct DerivativeSums {
					static int const size = ( W > 0 ) ? W : 1 ;
					V gw[ size ], Hww[ size ][ size ], gu[ U ], Huu[ U ][ U ], Hwu[ size ][ U ] ;
					RIDAR_VECTOR_INLINE DerivativeSums() {
						for( int k = 0; k < U; ++k ) {
							gu[k] = broadcast< V >( 0.0 ) ;
							for( int m = 0; m < U; ++m ) {
								Huu[k][m] = broadcast< V >( 0.0 ) ;
							}
							for( int w = 0; w < W; ++w ) {
								Hwu[w][k] = broadcast< V >( 0.0 ) ;
							}
						}
						for( int w = 0; w < W; ++w ) {
							gw[w] = broadcast< V >( 0.0 ) ;
							for( int v = 0; v < W; ++v ) {
								Hww[w][v] = broadcast< V >( 0.0 ) ;
							}
						}
					}
					// One lane group of samples: their level sums and their U
					// baseline and covariate values.
					RIDAR_VECTOR_INLINE void add( LevelSums< V, W > const& sums, V const* u ) {
						V const& r = sums.r ;
						V const* const q = sums.q ;
						V const alpha = sums.B - r * r ;
						for( int k = 0; k < U; ++k ) {
							gu[k] += r * u[k] ;
						}
						for( int k = 0; k < U; ++k ) {
							V const au = alpha * u[k] ;
							for( int m = 0; m <= k; ++m ) {
								Huu[k][m] += au * u[m] ;
							}
						}
						for( int w = 0; w < W; ++w ) {
							V const beta = sums.Bw[w] - r * q[w] ;
							for( int k = 0; k < U; ++k ) {
								Hwu[w][k] += beta * u[k] ;
							}
							gw[w] += q[w] ;
							for( int v = 0; v <= w; ++v ) {
								Hww[w][v] += sums.Bww[w][v] - q[w] * q[v] ;
							}
						}
					}
					RIDAR_VECTOR_INLINE void write( double* g, double* H ) const {
						Eigen::Index const D = U + W ;
						auto const parameter = [&]( int k ) { return Eigen::Index( k == 0 ? 0 : W + k ) ; } ;
						for( int w = 0; w < W; ++w ) {
							g[ 1 + w ] = lane_sum( gw[w] ) ;
							for( int v = 0; v <= w; ++v ) {
								set_lower( H, D, 1 + w, 1 + v, lane_sum( Hww[w][v] ) ) ;
							}
							for( int k = 0; k < U; ++k ) {
								set_lower( H, D, parameter( k ), 1 + w, lane_sum( Hwu[w][k] ) ) ;
							}
						}
						for( int k = 0; k < U; ++k ) {
							g[ parameter( k ) ] = lane_sum( gu[k] ) ;
							for( int m = 0; m <= k; ++m ) {
								set_lower( H, D, parameter( k ), parameter( m ), lane_sum( Huu[k][m] ) ) ;
							}
						}
					}
				} ;

				// The derivatives over the gathered samples in one loop, for U
				// known at compile time: the arrays read once.
				template< typename V, int W, int U > RIDAR_VECTOR_INLINE void fused_derivatives_kernel( WholeSamples const& s, WholeSampleState const& state, double* g, double* H ) {
					int const lanes = Traits< V >::count ;
					Eigen::Index const stride = s.stride ;
					DerivativeSums< V, W, U > sums ;
					for( Eigen::Index j = 0; j < stride; j += lanes ) {
						V u[ U ] ;
						for( int k = 0; k < U; ++k ) {
							u[k] = load< V >( s.u + k * stride + j ) ;
						}
						sums.add( LevelSums< V, W >( s, state, j ), u ) ;
					}
					sums.write( g, H ) ;
				}

				// The fused loop (see whole_sample_fused), for at most this many
				// baseline and covariate columns and levels.
				int const fused_max_U = 5 ;
				int const fused_max_L = 8 ;

				template< typename V > RIDAR_VECTOR_INLINE void add_logs( V x, NeumaierSum* sum ) {
					for( int i = 0; i < Traits< V >::count; ++i ) {
						sum->add( std::log( x[i] ) ) ;
					}
				}

				// The fused loop takes the samples in chunks: for each, the
				// value's loop keeps P, 1 - P and the totals' inverses here, in
				// the first level of the cache, for the derivatives' loop that
				// follows it.
				int const fused_chunk = 64 ;
				struct alignas( 32 ) Chunk {
					double P[ fused_max_L * fused_chunk ] ;
					double Q[ fused_max_L * fused_chunk ] ;
					double inverse[ fused_chunk ] ;
				} ;

				// The fused loop. The value is the sum of the logs of the totals,
				// taken of products of totals per lane (one log for many samples)
				// that stay well inside the normal doubles. The padding past J
				// (probabilities 0, predictors 0, sign 1) has its totals taken as
				// 1, so that it adds nothing.
				template< typename V, int W, int U > RIDAR_VECTOR_INLINE bool fused_kernel( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H ) {
					int const lanes = Traits< V >::count ;
					int const L = s.L ;
					Eigen::Index const stride = s.stride ;
					Eigen::Index const J = s.J ;
					Eigen::Index const n = ( J + lanes - 1 ) / lanes * lanes ;
					Eigen::Index const C = fused_chunk ;
					DerivativeSums< V, W, U > derivatives ;
					V product = broadcast< V >( 1.0 ) ;
					NeumaierSum log_sum ;
					Chunk chunk ;
					for( Eigen::Index start = 0; start < n; start += C ) {
						Eigen::Index const m = std::min( n - start, C ) ;
						for( Eigen::Index j = 0; j < m; j += lanes ) {
							Eigen::Index const i = start + j ;
							V base = load< V >( s.u + i ) * beta_u[0] ;
							for( int k = 1; k < U; ++k ) {
								base += load< V >( s.u + k * stride + i ) * beta_u[k] ;
							}
							V const sign = load< V >( s.sign + i ) ;
							V total = broadcast< V >( 0.0 ) ;
							bool far = false ;
							for( int l = 0; l < L; ++l ) {
								V const P = level_probability( sign, base, c[l], chunk.P + l * C + j, chunk.Q + l * C + j, &far ) ;
								total += load< V >( s.p + l * stride + i ) * P ;
							}
							if( far ) {
								for( int lane = 0; lane < lanes; ++lane ) {
									double base_i = s.u[ i + lane ] * beta_u[0] ;
									for( int k = 1; k < U; ++k ) {
										base_i += s.u[ k * stride + i + lane ] * beta_u[k] ;
									}
									double sum = 0.0 ;
									for( int l = 0; l < L; ++l ) {
										double* const P = chunk.P + l * C + j + lane ;
										probabilities_of( -( s.sign[ i + lane ] * ( base_i + c[l] ) ), P, chunk.Q + l * C + j + lane ) ;
										sum += s.p[ l * stride + i + lane ] * *P ;
									}
									total[ lane ] = sum ;
								}
							}
							if( i + lanes > J ) {
								for( int lane = int( J - i ); lane < lanes; ++lane ) {
									total[ lane ] = 1.0 ;
								}
							}
							// A product of totals of at least 1e-35 each, logged once
							// it falls below 1e-200 or rises above 1e200, stays far
							// from the subnormals and from overflow whichever way it
							// drifts: a total may be a little above 1 (a sample's
							// probabilities may sum to a little more), never near
							// the 1e108 that could carry it past the doubles at once.
							if( !any_lane( ~( total >= 1e-35 ) ) ) {
								product *= total ;
								if( any_lane( ( product < 1e-200 ) | ( product > 1e200 ) ) ) {
									add_logs( product, &log_sum ) ;
									product = broadcast< V >( 1.0 ) ;
								}
							} else {
								for( int lane = 0; lane < lanes; ++lane ) {
									if( !( total[ lane ] >= DBL_MIN ) ) {
										return false ;
									}
									log_sum.add( std::log( total[ lane ] ) ) ;
								}
							}
							store( chunk.inverse + j, 1.0 / total ) ;
						}
						for( Eigen::Index j = 0; j < m; j += lanes ) {
							Eigen::Index const i = start + j ;
							V u[ U ] ;
							for( int k = 0; k < U; ++k ) {
								u[k] = load< V >( s.u + k * stride + i ) ;
							}
							LevelSums< V, W > const level_sums( L, s.p + i, stride, chunk.P + j, chunk.Q + j, C, load< V >( chunk.inverse + j ), load< V >( s.sign + i ), s.level_values ) ;
							derivatives.add( level_sums, u ) ;
						}
					}
					add_logs( product, &log_sum ) ;
					*value = log_sum.value() ;
					derivatives.write( g, H ) ;
					return true ;
				}

				template< typename V, int W > RIDAR_VECTOR_INLINE bool fused_by_U( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H ) {
					switch( s.U ) {
						case 1: return fused_kernel< V, W, 1 >( s, beta_u, c, value, g, H ) ;
						case 2: return fused_kernel< V, W, 2 >( s, beta_u, c, value, g, H ) ;
						case 3: return fused_kernel< V, W, 3 >( s, beta_u, c, value, g, H ) ;
						case 4: return fused_kernel< V, W, 4 >( s, beta_u, c, value, g, H ) ;
						default: return fused_kernel< V, W, fused_max_U >( s, beta_u, c, value, g, H ) ;
					}
				}

				template< typename V > RIDAR_VECTOR_INLINE bool fused_any( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H ) {
					switch( s.W ) {
						case 0: return fused_by_U< V, 0 >( s, beta_u, c, value, g, H ) ;
						case 1: return fused_by_U< V, 1 >( s, beta_u, c, value, g, H ) ;
						default: return fused_by_U< V, 2 >( s, beta_u, c, value, g, H ) ;
					}
				}

				template< typename V, int W > RIDAR_VECTOR_INLINE void derivatives_by_U( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H ) {
					switch( s.U ) {
						case 1: fused_derivatives_kernel< V, W, 1 >( s, state, g, H ) ; break ;
						case 2: fused_derivatives_kernel< V, W, 2 >( s, state, g, H ) ; break ;
						case 3: fused_derivatives_kernel< V, W, 3 >( s, state, g, H ) ; break ;
						case 4: fused_derivatives_kernel< V, W, 4 >( s, state, g, H ) ; break ;
						case 5: fused_derivatives_kernel< V, W, 5 >( s, state, g, H ) ; break ;
						default: derivatives_kernel< V, W >( s, state, work, g, H ) ; break ;
					}
				}

				template< typename V > RIDAR_VECTOR_INLINE void derivatives_any( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H ) {
					switch( s.W ) {
						case 0: derivatives_by_U< V, 0 >( s, state, work, g, H ) ; break ;
						case 1: derivatives_by_U< V, 1 >( s, state, work, g, H ) ; break ;
						default: derivatives_by_U< V, 2 >( s, state, work, g, H ) ; break ;
					}
				}

				bool value_sse2( WholeSamples const& s, double const* beta_u, double const* c, WholeSampleState const& state, double* value ) {
					return value_kernel< Pair >( s, beta_u, c, state, value ) ;
				}

				void derivatives_sse2( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H ) {
					derivatives_any< Pair >( s, state, work, g, H ) ;
				}

				bool fused_sse2( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H ) {
					return fused_any< Pair >( s, beta_u, c, value, g, H ) ;
				}

#ifdef RIDAR_WIDE_VECTORS
				RIDAR_WIDE_TARGET
				bool value_avx2( WholeSamples const& s, double const* beta_u, double const* c, WholeSampleState const& state, double* value ) {
					return value_kernel< Quad >( s, beta_u, c, state, value ) ;
				}

				RIDAR_WIDE_TARGET
				void derivatives_avx2( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H ) {
					derivatives_any< Quad >( s, state, work, g, H ) ;
				}

				RIDAR_WIDE_TARGET
				bool fused_avx2( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H ) {
					return fused_any< Quad >( s, beta_u, c, value, g, H ) ;
				}
#endif
			}

			bool whole_sample_value( WholeSamples const& s, double const* beta_u, double const* c, WholeSampleState const& state, double* value, bool wide ) {
#ifdef RIDAR_WIDE_VECTORS
				if( wide && lanes::has_avx2_fma() ) {
					return value_avx2( s, beta_u, c, state, value ) ;
				}
#endif
				(void)wide ;
				return value_sse2( s, beta_u, c, state, value ) ;
			}

			void whole_sample_derivatives( WholeSamples const& s, WholeSampleState const& state, WholeSampleWork const& work, double* g, double* H, bool wide ) {
#ifdef RIDAR_WIDE_VECTORS
				if( wide && lanes::has_avx2_fma() ) {
					derivatives_avx2( s, state, work, g, H ) ;
					return ;
				}
#endif
				(void)wide ;
				derivatives_sse2( s, state, work, g, H ) ;
			}

			bool fused_route_applies( int U, int L ) {
				return U >= 1 && U <= fused_max_U && L >= 1 && L <= fused_max_L ;
			}

			bool whole_sample_fused( WholeSamples const& s, double const* beta_u, double const* c, double* value, double* g, double* H, bool wide ) {
#ifdef RIDAR_WIDE_VECTORS
				if( wide && lanes::has_avx2_fma() ) {
					return fused_avx2( s, beta_u, c, value, g, H ) ;
				}
#endif
				(void)wide ;
				return fused_sse2( s, beta_u, c, value, g, H ) ;
			}
		}
	}
}
