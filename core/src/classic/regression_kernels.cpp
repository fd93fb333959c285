#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>
#include <newmat/newmat.h>
#include <newmat/newmatap.h>
#include "ruzerev/check.hpp"
#include "ridar/vector_exp.hpp"
#include "ridar/vector_lanes.hpp"
#include "classic/regression_kernels.hpp"
#include "classic/regression_kernels_detail.hpp"

// The four-double vectors are passed only between functions inlined into one
// another, so that no call between differently compiled code ever passes
// one: the warning that their calling convention differs between
// instruction sets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace core {
	namespace regression {
		namespace {
			// The sums of logistic_sums for P columns (P = 0: p columns, known
			// at run time).
			template< int P, bool grouped >
			void logistic_sums_of( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				int const p = ( P > 0 ) ? P : data.p ;
				double const* const x = data.x ;
				std::size_t const stride = data.stride ;
				double log_likelihood = 0 ;
				// The upper triangle, row by row.
				double I[ ( P > 0 ) ? P * P : 1 ] ;
				double U[ ( P > 0 ) ? P : 1 ] ;
				double* const info = ( P > 0 ) ? I : information ;
				double* const sc = ( P > 0 ) ? U : score ;
				std::fill( info, info + p * p, 0.0 ) ;
				std::fill( sc, sc + p, 0.0 ) ;
				double const log_half = std::log( 0.5 ) ;
				for( int i = 0; i < data.rows; ++i ) {
					double mu, w, ll_case, ll_control ;
					if( beta ) {
						double eta = 0 ;
						for( int j = 0; j < p; ++j ) {
							eta += x[ j * stride + i ] * beta[j] ;
						}
						mu = 1.0 - 1.0 / ( std::exp( eta ) + 1.0 ) ;
						w = ( 1.0 - mu ) * mu ;
						ll_case = ll_control = 0 ;
					} else {
						mu = 0.5 ;
						w = 0.25 ;
						ll_case = ll_control = log_half ;
					}
					double residual ;
					if( grouped ) {
						double const count = data.count[i] ;
						double const cases = data.cases[i] ;
						double const controls = count - cases ;
						// A group without cases (or controls) adds no term of
						// that kind, whatever its fitted value.
						if( cases > 0 ) {
							log_likelihood += cases * ( beta ? std::log( mu ) : ll_case ) ;
						}
						if( controls > 0 ) {
							log_likelihood += controls * ( beta ? std::log( 1.0 - mu ) : ll_control ) ;
						}
						residual = data.response_sum[i] - count * mu ;
						w *= count ;
					} else {
						double const y = data.y[i] ;
						if( beta ) {
							log_likelihood += std::log( ( y == 1.0 ) ? mu : 1.0 - mu ) ;
						} else {
							log_likelihood += log_half ;
						}
						residual = y - mu ;
					}
					for( int a = 0; a < p; ++a ) {
						double const xa = x[ a * stride + i ] ;
						sc[a] += residual * xa ;
						double const wxa = w * xa ;
						for( int b = a; b < p; ++b ) {
							info[ a * p + b ] += wxa * x[ b * stride + i ] ;
						}
					}
				}
				for( int a = 0; a < p; ++a ) {
					score[a] = sc[a] ;
					for( int b = a; b < p; ++b ) {
						information[ a * p + b ] = information[ b * p + a ] = info[ a * p + b ] ;
					}
				}
				*deviance = -2.0 * log_likelihood ;
			}

			// The lane types and helpers of every many-sample loop.
			using ridar::lanes::Pair ;
			using ridar::lanes::Quad ;
			using ridar::lanes::QuadBits ;
			using ridar::lanes::Traits ;
			using ridar::lanes::load ;
			using ridar::lanes::store ;
			using ridar::lanes::broadcast ;

			// Beyond this the scaling by 2^n in ridar::vector_exp would leave
			// the normal numbers: such samples are worked out with std::exp.
			double const exp_vector_limit = 700.0 ;

			// The logs of positive normal numbers lane by lane: x = 2^k m
			// with m in [sqrt(2)/2, sqrt(2)), f = m - 1, s = f / ( 2 + f )
			// and log( m ) = f - ( f^2 / 2 - s ( f^2 / 2 + R( s^2 ) ) ), R
			// the classic minimax polynomial of the series of 2 atanh( s ) -
			// 2 s; within one unit in the last place.
			template< typename V > RIDAR_VECTOR_INLINE V log_of( V x ) {
				typedef typename Traits< V >::Bits Bits ;
				Bits const bits = ( Bits )x ;
				Bits const mantissa_bits = ( bits & std::int64_t( 0x000FFFFFFFFFFFFFll ) ) | std::int64_t( 0x3FF0000000000000ll ) ;
				Bits exponent = ( bits >> 52 ) - std::int64_t( 1023 ) ;
				V m = ( V )mantissa_bits ;
				// Above sqrt( 2 ), m / 2 and one more in the exponent.
				Bits const high = m > broadcast< V >( 1.4142135623730951 ) ;
				m = ( V )( ( mantissa_bits & ~high ) | ( ( Bits )( m * 0.5 ) & high ) ) ;
				exponent -= high ;
				// The exponent as a double, exactly: added to the bits of
				// 1.5 2^52, whose last place is 1.
				V const k = ( V )( exponent + std::int64_t( 0x4338000000000000ll ) ) - 6755399441055744.0 ;
				V const f = m - 1.0 ;
				V const s = f / ( 2.0 + f ) ;
				V const z = s * s ;
				V const w = z * z ;
				V const t1 = w * ( 3.999999999940941908e-01 + w * ( 2.222219843214978396e-01 + w * 1.531383769920937332e-01 ) ) ;
				V const t2 = z * ( 6.666666666666735130e-01 + w * ( 2.857142874366239149e-01 + w * ( 1.818357216161805012e-01 + w * 1.479819860511658591e-01 ) ) ) ;
				V const R = t2 + t1 ;
				V const hfsq = 0.5 * f * f ;
				return k * 6.93147180369123816490e-01 - ( ( hfsq - ( s * ( hfsq + R ) + k * 1.90821492927058770002e-10 ) ) - f ) ;
			}

			// The sums of logistic_sums per sample for P columns: in blocks
			// of samples, the linear predictors column by column, then each
			// sample's fitted value, weight and residual (by the formulas of
			// logistic_sums_of, the exponentials two at a time by ridar::vector_exp,
			// which may differ from std::exp's in the last bit; at
			// parameters all 0, given beta == nullptr, 0.5, 0.25 and y - 0.5
			// with no exponential), then the score and
			// information of two samples at a time in vector registers. The
			// sums of even and odd samples are kept apart and added at the
			// end, so that they may differ from a sum in sample order in
			// their last bits.
			template< int P >
			void logistic_sums_of_samples( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				int const entries = P * ( P + 1 ) / 2 ;
				double const* const x = data.x ;
				std::size_t const stride = data.stride ;
				int const rows = data.rows ;
				Pair info[ entries ] ;
				Pair sc[ P ] ;
				double info_tail[ entries ] ;
				double sc_tail[ P ] ;
				for( int e = 0; e < entries; ++e ) {
					info[e] = Pair{ 0.0, 0.0 } ;
					info_tail[e] = 0.0 ;
				}
				for( int a = 0; a < P; ++a ) {
					sc[a] = Pair{ 0.0, 0.0 } ;
					sc_tail[a] = 0.0 ;
				}
				double log_likelihood = 0 ;
				double const log_half = std::log( 0.5 ) ;
				int const block = 256 ;
				double w[ block ] ;
				double r[ block ] ;
				double fitted[ block ] ;
				for( int start = 0; start < rows; start += block ) {
					int const length = std::min( block, rows - start ) ;
					double const* const xs = x + start ;
					double const* const y = data.y + start ;
					if( !beta ) {
						for( int i = 0; i < length; ++i ) {
							w[i] = 0.25 ;
							r[i] = y[i] - 0.5 ;
							log_likelihood += log_half ;
						}
					} else {
						std::fill( w, w + length, 0.0 ) ;
						for( int j = 0; j < P; ++j ) {
							double const* const column = xs + j * stride ;
							double const b = beta[j] ;
							for( int i = 0; i < length; ++i ) {
								w[i] += column[i] * b ;
							}
						}
					}
					if( beta ) {
						// Two samples at a time, their exponentials in vector
						// registers unless a linear predictor is beyond
						// exp_vector_limit (or not a number).
						int i = 0 ;
						for( ; i + 2 <= length; i += 2 ) {
							Pair const eta = load< Pair >( w + i ) ;
							Pair e ;
							if( std::fabs( eta[0] ) <= exp_vector_limit && std::fabs( eta[1] ) <= exp_vector_limit ) {
								e = ridar::vector_exp( eta ) ;
							} else {
								e = Pair{ std::exp( eta[0] ), std::exp( eta[1] ) } ;
							}
							Pair const mu = 1.0 - 1.0 / ( e + 1.0 ) ;
							Pair const yi = load< Pair >( y + i ) ;
							Pair const weight = ( 1.0 - mu ) * mu ;
							Pair const residual = yi - mu ;
							Pair const fit = ( yi == 1.0 ) ? mu : 1.0 - mu ;
							std::memcpy( w + i, &weight, sizeof( weight ) ) ;
							std::memcpy( r + i, &residual, sizeof( residual ) ) ;
							std::memcpy( fitted + i, &fit, sizeof( fit ) ) ;
						}
						for( ; i < length; ++i ) {
							double const mu = 1.0 - 1.0 / ( std::exp( w[i] ) + 1.0 ) ;
							w[i] = ( 1.0 - mu ) * mu ;
							r[i] = y[i] - mu ;
							fitted[i] = ( y[i] == 1.0 ) ? mu : 1.0 - mu ;
						}
					}
					if( beta ) {
						// Added in sample order, as logistic_sums_of adds them:
						// the deviance is a difference of two large sums,
						// whose rounding another order would move.
						logs( fitted, length, fitted ) ;
						for( int i = 0; i < length; ++i ) {
							log_likelihood += fitted[i] ;
						}
					}
					int i = 0 ;
					for( ; i + 2 <= length; i += 2 ) {
						Pair const wi = load< Pair >( w + i ) ;
						Pair const ri = load< Pair >( r + i ) ;
						Pair xa[ P ] ;
						for( int a = 0; a < P; ++a ) {
							xa[a] = load< Pair >( xs + a * stride + i ) ;
						}
						int e = 0 ;
						for( int a = 0; a < P; ++a ) {
							sc[a] += ri * xa[a] ;
							Pair const wxa = wi * xa[a] ;
							for( int b = a; b < P; ++b ) {
								info[ e++ ] += wxa * xa[b] ;
							}
						}
					}
					for( ; i < length; ++i ) {
						int e = 0 ;
						for( int a = 0; a < P; ++a ) {
							double const xai = xs[ a * stride + i ] ;
							sc_tail[a] += r[i] * xai ;
							double const wxa = w[i] * xai ;
							for( int b = a; b < P; ++b ) {
								info_tail[ e++ ] += wxa * xs[ b * stride + i ] ;
							}
						}
					}
				}
				int e = 0 ;
				for( int a = 0; a < P; ++a ) {
					score[a] = ( sc[a][0] + sc[a][1] ) + sc_tail[a] ;
					for( int b = a; b < P; ++b, ++e ) {
						information[ a * P + b ] = information[ b * P + a ] = ( info[e][0] + info[e][1] ) + info_tail[e] ;
					}
				}
				*deviance = -2.0 * log_likelihood ;
			}

			// Per sample: the widths up to 6 in vector registers.
			void logistic_sums_per_sample( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				switch( data.p ) {
					case 1: logistic_sums_of_samples< 1 >( data, beta, deviance, information, score ) ; break ;
					case 2: logistic_sums_of_samples< 2 >( data, beta, deviance, information, score ) ; break ;
					case 3: logistic_sums_of_samples< 3 >( data, beta, deviance, information, score ) ; break ;
					case 4: logistic_sums_of_samples< 4 >( data, beta, deviance, information, score ) ; break ;
					case 5: logistic_sums_of_samples< 5 >( data, beta, deviance, information, score ) ; break ;
					case 6: logistic_sums_of_samples< 6 >( data, beta, deviance, information, score ) ; break ;
					default: logistic_sums_of< 0, false >( data, beta, deviance, information, score ) ; break ;
				}
			}

#ifdef RIDAR_WIDE_VECTORS
			RIDAR_VECTOR_INLINE bool any_lane( QuadBits mask ) {
				return ( ( mask[0] | mask[1] ) | ( mask[2] | mask[3] ) ) != 0 ;
			}

			RIDAR_VECTOR_INLINE double lane_sum( Quad v ) {
				return ( v[0] + v[1] ) + ( v[2] + v[3] ) ;
			}

			// The terms of four samples from row i on: their columns xa, and
			// their weights, residuals and logs of the fitted values (see
			// logistic_sums_of_samples_wide).
			template< int P, bool at_zero >
			RIDAR_VECTOR_INLINE void four_sample_terms( LogisticData const& data, double const* beta, int i, Quad* xa, Quad* weight, Quad* residual, Quad* logs ) {
#pragma GCC unroll 8
				for( int a = 0; a < P; ++a ) {
					xa[a] = load< Quad >( data.x + a * data.stride + i ) ;
				}
				Quad const yi = load< Quad >( data.y + i ) ;
				if( at_zero ) {
					*weight = broadcast< Quad >( 0.25 ) ;
					*residual = yi - 0.5 ;
					*logs = broadcast< Quad >( std::log( 0.5 ) ) ;
					return ;
				}
				Quad eta = xa[0] * beta[0] ;
#pragma GCC unroll 8
				for( int j = 1; j < P; ++j ) {
					eta = xa[j] * beta[j] + eta ;
				}
				Quad e ;
				// Not within the limit, either way, or not a number.
				QuadBits const magnitude = ( QuadBits )eta & std::int64_t( 0x7FFFFFFFFFFFFFFFll ) ;
				if( any_lane( ~( ( Quad )magnitude <= exp_vector_limit ) ) ) {
					e = Quad{ std::exp( eta[0] ), std::exp( eta[1] ), std::exp( eta[2] ), std::exp( eta[3] ) } ;
				} else {
					e = ridar::vector_exp( eta ) ;
				}
				Quad const mu = 1.0 - 1.0 / ( e + 1.0 ) ;
				*weight = ( 1.0 - mu ) * mu ;
				*residual = yi - mu ;
				Quad const fit = ( yi == 1.0 ) ? mu : 1.0 - mu ;
				// A fitted value is at most 1: 0, below the normal numbers or
				// not a number takes std::log.
				*logs = any_lane( ~( fit >= std::numeric_limits< double >::min() ) )
					? Quad{ std::log( fit[0] ), std::log( fit[1] ), std::log( fit[2] ), std::log( fit[3] ) }
					: log_of( fit ) ;
			}

			// Adds the terms of four samples to the sums: the logs in sample
			// order, the rest lane by lane, unrolled whole so that the sums
			// stay in registers.
			template< int P >
			RIDAR_VECTOR_INLINE void add_four_sample_terms( Quad const* xa, Quad weight, Quad residual, Quad logs, double* log_likelihood, Quad* info, Quad* sc ) {
				*log_likelihood += logs[0] ;
				*log_likelihood += logs[1] ;
				*log_likelihood += logs[2] ;
				*log_likelihood += logs[3] ;
				int e = 0 ;
#pragma GCC unroll 8
				for( int a = 0; a < P; ++a ) {
					sc[a] = residual * xa[a] + sc[a] ;
					Quad const wxa = weight * xa[a] ;
#pragma GCC unroll 8
					for( int b = a; b < P; ++b, ++e ) {
						info[e] = wxa * xa[b] + info[e] ;
					}
				}
			}

			// The sums of logistic_sums per sample for P columns, four
			// samples at a time in one pass (the two-sample route above in
			// AVX2 with FMA): per four samples the linear predictors, their
			// exponentials by ridar::vector_exp (std::exp's for all four
			// where one is beyond exp_vector_limit or not a number), the
			// fitted values, weights and residuals, the logs of the fitted
			// values by log_of (std::log's for all four where one is not a
			// positive normal number), and their terms of the deviance, score
			// and information, the score and information kept in four lanes
			// added at the end; the last rows % 4 samples one by one. Eight
			// samples are taken per step, their two fours' terms made before
			// either is added, so that the processor overlaps the long chains
			// of the exponentials and logs of the two; the sums are the same
			// as four at a time. With fused multiplications and additions and
			// the score and information in another order the results may
			// differ from the two-sample route's in their last bits.
			template< int P, bool at_zero >
			RIDAR_WIDE_TARGET
			void logistic_sums_of_samples_wide( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				int const entries = P * ( P + 1 ) / 2 ;
				double const* const x = data.x ;
				double const* const y = data.y ;
				std::size_t const stride = data.stride ;
				int const rows = data.rows ;
				double const log_half = std::log( 0.5 ) ;
				Quad info[ entries ] ;
				Quad sc[ P ] ;
				// In sample order, as the two-sample route adds it: the
				// deviance is a difference of two large sums, whose rounding
				// another order would move.
				double log_likelihood = 0 ;
				for( int e = 0; e < entries; ++e ) {
					info[e] = Quad{} ;
				}
				for( int a = 0; a < P; ++a ) {
					sc[a] = Quad{} ;
				}
				int i = 0 ;
				for( ; i + 8 <= rows; i += 8 ) {
					Quad xa[ P ], xb[ P ] ;
					Quad weight_a, residual_a, logs_a, weight_b, residual_b, logs_b ;
					four_sample_terms< P, at_zero >( data, beta, i, xa, &weight_a, &residual_a, &logs_a ) ;
					four_sample_terms< P, at_zero >( data, beta, i + 4, xb, &weight_b, &residual_b, &logs_b ) ;
					add_four_sample_terms< P >( xa, weight_a, residual_a, logs_a, &log_likelihood, info, sc ) ;
					add_four_sample_terms< P >( xb, weight_b, residual_b, logs_b, &log_likelihood, info, sc ) ;
				}
				if( i + 4 <= rows ) {
					Quad xa[ P ] ;
					Quad weight, residual, logs ;
					four_sample_terms< P, at_zero >( data, beta, i, xa, &weight, &residual, &logs ) ;
					add_four_sample_terms< P >( xa, weight, residual, logs, &log_likelihood, info, sc ) ;
					i += 4 ;
				}
				double info_tail[ entries ] ;
				double sc_tail[ P ] ;
				std::fill( info_tail, info_tail + entries, 0.0 ) ;
				std::fill( sc_tail, sc_tail + P, 0.0 ) ;
				for( ; i < rows; ++i ) {
					double weight, residual ;
					if( at_zero ) {
						weight = 0.25 ;
						residual = y[i] - 0.5 ;
						log_likelihood += log_half ;
					} else {
						double eta = x[i] * beta[0] ;
						for( int j = 1; j < P; ++j ) {
							eta += x[ j * stride + i ] * beta[j] ;
						}
						double const mu = 1.0 - 1.0 / ( std::exp( eta ) + 1.0 ) ;
						weight = ( 1.0 - mu ) * mu ;
						residual = y[i] - mu ;
						log_likelihood += std::log( ( y[i] == 1.0 ) ? mu : 1.0 - mu ) ;
					}
					int e = 0 ;
					for( int a = 0; a < P; ++a ) {
						double const xai = x[ a * stride + i ] ;
						sc_tail[a] += residual * xai ;
						double const wxa = weight * xai ;
						for( int b = a; b < P; ++b, ++e ) {
							info_tail[e] += wxa * x[ b * stride + i ] ;
						}
					}
				}
				int e = 0 ;
				for( int a = 0; a < P; ++a ) {
					score[a] = lane_sum( sc[a] ) + sc_tail[a] ;
					for( int b = a; b < P; ++b, ++e ) {
						information[ a * P + b ] = information[ b * P + a ] = lane_sum( info[e] ) + info_tail[e] ;
					}
				}
				*deviance = -2.0 * log_likelihood ;
			}

			template< int P >
			void four_sample_sums( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				if( beta ) {
					logistic_sums_of_samples_wide< P, false >( data, beta, deviance, information, score ) ;
				} else {
					logistic_sums_of_samples_wide< P, true >( data, beta, deviance, information, score ) ;
				}
			}

			// Per sample, four at a time: the widths up to 6.
			void logistic_sums_per_sample_wide( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				switch( data.p ) {
					case 1: four_sample_sums< 1 >( data, beta, deviance, information, score ) ; break ;
					case 2: four_sample_sums< 2 >( data, beta, deviance, information, score ) ; break ;
					case 3: four_sample_sums< 3 >( data, beta, deviance, information, score ) ; break ;
					case 4: four_sample_sums< 4 >( data, beta, deviance, information, score ) ; break ;
					case 5: four_sample_sums< 5 >( data, beta, deviance, information, score ) ; break ;
					case 6: four_sample_sums< 6 >( data, beta, deviance, information, score ) ; break ;
					default: logistic_sums_of< 0, false >( data, beta, deviance, information, score ) ; break ;
				}
			}
#endif

			// Per group of samples.
			template< bool grouped >
			void logistic_sums_by_width( LogisticData const& data, double const* beta, double* deviance, double* information, double* score ) {
				switch( data.p ) {
					case 1: logistic_sums_of< 1, grouped >( data, beta, deviance, information, score ) ; break ;
					case 2: logistic_sums_of< 2, grouped >( data, beta, deviance, information, score ) ; break ;
					case 3: logistic_sums_of< 3, grouped >( data, beta, deviance, information, score ) ; break ;
					default: logistic_sums_of< 0, grouped >( data, beta, deviance, information, score ) ; break ;
				}
			}

			std::uint64_t bits_of( double value ) {
				std::uint64_t result ;
				std::memcpy( &result, &value, sizeof( result ) ) ;
				return result ;
			}

			// The Cholesky factor L (lower, row by row) of a, in place in l;
			// false when a pivot is not positive.
			bool cholesky( double const* a, int p, double* l ) {
				for( int j = 0; j < p; ++j ) {
					double diagonal = a[ j * p + j ] ;
					for( int k = 0; k < j; ++k ) {
						diagonal -= l[ j * p + k ] * l[ j * p + k ] ;
					}
					if( !( diagonal > 0.0 ) ) {
						return false ;
					}
					double const pivot = std::sqrt( diagonal ) ;
					l[ j * p + j ] = pivot ;
					for( int i = j + 1; i < p; ++i ) {
						double value = a[ i * p + j ] ;
						for( int k = 0; k < j; ++k ) {
							value -= l[ i * p + k ] * l[ j * p + k ] ;
						}
						l[ i * p + j ] = value / pivot ;
					}
					for( int i = 0; i < j; ++i ) {
						l[ i * p + j ] = 0.0 ;
					}
				}
				return true ;
			}
		}

		void logs( double const* values, int n, double* result ) {
			double const smallest = std::numeric_limits< double >::min() ;
			double const largest = std::numeric_limits< double >::max() ;
			int i = 0 ;
			for( ; i + 2 <= n; i += 2 ) {
				double const a = values[i] ;
				double const b = values[ i + 1 ] ;
				if( a >= smallest && a <= largest && b >= smallest && b <= largest ) {
					Pair const l = log_of( Pair{ a, b } ) ;
					result[i] = l[0] ;
					result[ i + 1 ] = l[1] ;
				} else {
					// 0, below the normal numbers, infinite or not a number.
					result[i] = std::log( a ) ;
					result[ i + 1 ] = std::log( b ) ;
				}
			}
			for( ; i < n; ++i ) {
				result[i] = std::log( values[i] ) ;
			}
		}

		namespace detail {
			void exps( double const* values, int n, double* result ) {
				int i = 0 ;
				for( ; i + 2 <= n; i += 2 ) {
					double const a = values[i] ;
					double const b = values[ i + 1 ] ;
					if( std::fabs( a ) <= exp_vector_limit && std::fabs( b ) <= exp_vector_limit ) {
						Pair const e = ridar::vector_exp( Pair{ a, b } ) ;
						result[i] = e[0] ;
						result[ i + 1 ] = e[1] ;
					} else {
						result[i] = std::exp( a ) ;
						result[ i + 1 ] = std::exp( b ) ;
					}
				}
				for( ; i < n; ++i ) {
					result[i] = std::exp( values[i] ) ;
				}
			}
		}

		void logistic_sums( LogisticData const& data, double const* beta, double* deviance, double* information, double* score, ridar::lanes::Route route ) {
			RUZ_CHECK( data.p >= 1 && data.rows >= 0 ) ;
			if( data.count ) {
				logistic_sums_by_width< true >( data, beta, deviance, information, score ) ;
				return ;
			}
#ifdef RIDAR_WIDE_VECTORS
			if( route == ridar::lanes::Route::widest && ridar::lanes::has_avx2_fma() ) {
				logistic_sums_per_sample_wide( data, beta, deviance, information, score ) ;
				return ;
			}
#endif
			(void)route ;
			logistic_sums_per_sample( data, beta, deviance, information, score ) ;
		}

		RowGroups::RowGroups( int max_groups ):
			m_max_groups( std::max( max_groups, 1 ) ),
			m_groups( 0 ),
			m_q( 1 ),
			m_x( 3 * std::size_t( m_max_groups ), 1.0 ),
			m_count( m_max_groups, 0.0 ),
			m_cases( m_max_groups, 0.0 ),
			m_response_sum( m_max_groups, 0.0 ),
			m_all_x( 1.0 ),
			m_all_count( 0 ),
			m_all_cases( 0 ),
			m_all_response_sum( 0 ),
			m_keys( 2 * std::size_t( m_max_groups ), 0 ),
			m_lane_counts( lanes * 2 * std::size_t( m_max_groups ), 0 ),
			m_slot_bits( 1 )
		{
			// At most half the slots in use.
			while( ( std::size_t( 1 ) << m_slot_bits ) < 2 * std::size_t( m_max_groups ) ) {
				++m_slot_bits ;
			}
			m_slots.assign( std::size_t( 1 ) << m_slot_bits, -1 ) ;
			m_slot_of_group.assign( m_max_groups, 0 ) ;
		}

		template< int q >
		int RowGroups::find_groups(
			double const* values,
			std::size_t stride,
			double const* y,
			std::size_t y_stride,
			int n,
			int limit,
			bool* binary_outcomes
		) {
			std::size_t const mask = m_slots.size() - 1 ;
			int const shift = 64 - m_slot_bits ;
			std::uint64_t* const keys_a = m_keys.data() ;
			std::uint64_t* const keys_b = keys_a + m_max_groups ;
			std::uint32_t* const counts = m_lane_counts.data() ;
			std::size_t const lane_stride = 2 * std::size_t( m_max_groups ) ;
			int groups = 0 ;
			bool binary = true ;
			int i = 0 ;
			for( ; i < n; ++i, values += stride, y += y_stride ) {
				std::uint64_t const key_a = bits_of( values[0] ) ;
				std::uint64_t const key_b = ( q == 2 ) ? bits_of( values[1] ) : 0 ;
				std::uint64_t const hash = ( q == 2 )
					? ( key_a * 0x9E3779B97F4A7C15ull ) ^ ( key_b * 0xD6E8FEB86659FD93ull )
					: key_a * 0x9E3779B97F4A7C15ull ;
				std::size_t slot = std::size_t( hash >> shift ) ;
				int group ;
				while( true ) {
					group = m_slots[ slot ] ;
					if( group < 0 || ( keys_a[ group ] == key_a && ( q == 1 || keys_b[ group ] == key_b ) ) ) {
						break ;
					}
					slot = ( slot + 1 ) & mask ;
				}
				if( group < 0 ) {
					if( groups == limit ) {
						break ;
					}
					group = groups++ ;
					m_slots[ slot ] = group ;
					m_slot_of_group[ group ] = slot ;
					keys_a[ group ] = key_a ;
					keys_b[ group ] = key_b ;
					for( std::size_t lane = 0; lane < lanes; ++lane ) {
						counts[ lane * lane_stride + 2 * group ] = 0 ;
						counts[ lane * lane_stride + 2 * group + 1 ] = 0 ;
					}
				}
				double const outcome = *y ;
				binary = binary && ( outcome == 0.0 || outcome == 1.0 ) ;
				// Samples in turn count into different lanes, so that a run of
				// samples in one group does not wait on its own counts.
				std::uint32_t* const count = counts + ( std::size_t( i ) % lanes ) * lane_stride + 2 * group ;
				count[0] += 1 ;
				count[1] += ( outcome == 1.0 ) ? 1 : 0 ;
			}
			for( int group = 0; group < groups; ++group ) {
				m_slots[ m_slot_of_group[ group ] ] = -1 ;
			}
			*binary_outcomes = binary ;
			return ( i == n ) ? groups : -1 ;
		}

		bool RowGroups::assign(
			double const* values,
			std::size_t stride,
			int q,
			double const* y,
			std::size_t y_stride,
			int n,
			int limit
		) {
			RUZ_CHECK( q == 1 || q == 2 ) ;
			limit = std::min( limit, m_max_groups ) ;
			bool binary = true ;
			int const groups = ( q == 1 )
				? find_groups< 1 >( values, stride, y, y_stride, n, limit, &binary )
				: find_groups< 2 >( values, stride, y, y_stride, n, limit, &binary ) ;
			m_q = q ;
			m_groups = std::max( groups, 0 ) ;
			m_all_count = m_all_cases = m_all_response_sum = 0 ;
			if( groups < 0 ) {
				return false ;
			}
			std::size_t const groups_stride = std::size_t( m_max_groups ) ;
			std::size_t const lane_stride = 2 * groups_stride ;
			for( int group = 0; group < groups; ++group ) {
				std::uint32_t count = 0, cases = 0 ;
				for( std::size_t lane = 0; lane < lanes; ++lane ) {
					count += m_lane_counts[ lane * lane_stride + 2 * group ] ;
					cases += m_lane_counts[ lane * lane_stride + 2 * group + 1 ] ;
				}
				m_count[ group ] = count ;
				m_cases[ group ] = cases ;
				// Outcomes of 0 and 1 sum to the number of cases.
				m_response_sum[ group ] = cases ;
				std::memcpy( &m_x[ groups_stride + group ], &m_keys[ group ], sizeof( double ) ) ;
				std::memcpy( &m_x[ 2 * groups_stride + group ], &m_keys[ groups_stride + group ], sizeof( double ) ) ;
			}
			if( !binary ) {
				// Other outcomes are summed as they are, in a second pass
				// that finds each sample's group again.
				std::fill( m_response_sum.begin(), m_response_sum.begin() + groups, 0.0 ) ;
				add_response_sums( values, stride, y, y_stride, n ) ;
			}
			for( int group = 0; group < groups; ++group ) {
				m_all_count += m_count[ group ] ;
				m_all_cases += m_cases[ group ] ;
				m_all_response_sum += m_response_sum[ group ] ;
			}
			return true ;
		}

		void RowGroups::add_response_sums( double const* values, std::size_t stride, double const* y, std::size_t y_stride, int n ) {
			std::size_t const groups_stride = std::size_t( m_max_groups ) ;
			double const* const first = &m_x[ groups_stride ] ;
			double const* const second = &m_x[ 2 * groups_stride ] ;
			// Few groups and rarely taken: a plain search.
			for( int i = 0; i < n; ++i, values += stride, y += y_stride ) {
				std::uint64_t const key_a = bits_of( values[0] ) ;
				std::uint64_t const key_b = ( m_q == 2 ) ? bits_of( values[1] ) : bits_of( 0.0 ) ;
				for( int group = 0; group < m_groups; ++group ) {
					if( bits_of( first[ group ] ) == key_a && ( m_q == 1 || bits_of( second[ group ] ) == key_b ) ) {
						m_response_sum[ group ] += *y ;
						break ;
					}
				}
			}
		}

		LogisticData RowGroups::data() const {
			LogisticData result ;
			result.rows = m_groups ;
			result.p = 1 + m_q ;
			result.x = m_x.data() ;
			result.stride = std::size_t( m_max_groups ) ;
			result.count = m_count.data() ;
			result.cases = m_cases.data() ;
			result.response_sum = m_response_sum.data() ;
			return result ;
		}

		LogisticData RowGroups::all_samples() const {
			LogisticData result ;
			result.rows = 1 ;
			result.p = 1 ;
			result.x = &m_all_x ;
			result.stride = 1 ;
			result.count = &m_all_count ;
			result.cases = &m_all_cases ;
			result.response_sum = &m_all_response_sum ;
			return result ;
		}

		void RowGroups::cross_products( double* result ) const {
			int const p = 1 + m_q ;
			std::size_t const stride = std::size_t( m_max_groups ) ;
			for( int a = 0; a < p; ++a ) {
				for( int b = a; b < p; ++b ) {
					double sum = 0 ;
					double const* const xa = &m_x[ a * stride ] ;
					double const* const xb = &m_x[ b * stride ] ;
					for( int group = 0; group < m_groups; ++group ) {
						sum += m_count[ group ] * xa[ group ] * xb[ group ] ;
					}
					result[ a * p + b ] = result[ b * p + a ] = sum ;
				}
			}
		}

		double dot_product( double const* a, double const* b, int n ) {
			// Four partial sums, so that the products do not wait on one
			// another.
			double s0 = 0, s1 = 0, s2 = 0, s3 = 0 ;
			int i = 0 ;
			for( ; i + 4 <= n; i += 4 ) {
				s0 += a[i] * b[i] ;
				s1 += a[ i + 1 ] * b[ i + 1 ] ;
				s2 += a[ i + 2 ] * b[ i + 2 ] ;
				s3 += a[ i + 3 ] * b[ i + 3 ] ;
			}
			for( ; i < n; ++i ) {
				s0 += a[i] * b[i] ;
			}
			return ( s0 + s1 ) + ( s2 + s3 ) ;
		}

		void cross_products( double const* x, std::size_t stride, int n, int p, double* result ) {
			for( int a = 0; a < p; ++a ) {
				double const* const xa = x + a * stride ;
				for( int b = a; b < p; ++b ) {
					result[ a * p + b ] = result[ b * p + a ] = dot_product( xa, x + b * stride, n ) ;
				}
			}
		}


		bool singular_values_clear_of( double const* cross_products, int p, double n, double limit, double* work ) {
			if( !( limit > 0.0 ) ) {
				// No singular value is below 0 (or below NaN).
				return true ;
			}
			double trace = 0 ;
			for( int j = 0; j < p; ++j ) {
				trace += cross_products[ j * p + j ] ;
			}
			// The sums may be off by about (n + p) eps times the trace in the
			// 2-norm, and the Cholesky factorisation of the shifted matrix by
			// about p^2 eps times it; twice both is ample.
			double const eps = std::numeric_limits< double >::epsilon() ;
			double const rounding = 2.0 * double( p ) * ( n + double( p ) + 1.0 ) * eps * trace ;
			// All eigenvalues of C'C above limit^2 + rounding: the factor of
			// C'C - ( limit^2 + rounding ) I exists.
			double const shift = limit * limit + rounding ;
			double* const shifted = work ;
			double* const factor = work + p * p ;
			for( int a = 0; a < p; ++a ) {
				for( int b = 0; b < p; ++b ) {
					shifted[ a * p + b ] = cross_products[ a * p + b ] - ( ( a == b ) ? shift : 0.0 ) ;
				}
			}
			return std::isfinite( trace ) && cholesky( shifted, p, factor ) ;
		}

		bool residual_singular_values_clear_of( double const* cross_products, int p, int q, double n, double limit, double* work ) {
			RUZ_CHECK( q >= 1 && q <= 2 && q < p ) ;
			if( !( limit > 0.0 ) ) {
				return true ;
			}
			int const k = p - q ;
			// The Cholesky factor L of C'C: its last q rows and columns, L22,
			// are a factor of the Schur complement S = G'G - G'X B (B the
			// least-squares coefficients of the genetic columns G on the
			// leading columns X), whose eigenvalues are the squares of the
			// singular values of the residuals G - X B.
			double* const l = work ;
			double* const coefficients = work + p * p ;
			if( !cholesky( cross_products, p, l ) ) {
				return false ;
			}
			// Each cross product may be off by (n + p + 1) eps, and the
			// factorisation by about p eps, times the root of the product of
			// its columns' squares: twice both is ample.
			double const eps = std::numeric_limits< double >::epsilon() ;
			double const share = 2.0 * double( p ) * ( n + double( p ) + 1.0 ) * eps ;
			// Such errors move B, and S, little only where X'X scaled to a
			// unit diagonal is far from singular: its inverse, the square of
			// the inverse of L11 with each row divided by the root of its
			// diagonal entry of X'X, must stay below 1 / ( 100 share ) (its
			// largest eigenvalue is at most the sum of the inverse factor's
			// squares, found column by column).
			double* const column = work + p * p ;
			double inverse_squares = 0.0 ;
			for( int c = 0; c < k; ++c ) {
				for( int a = c; a < k; ++a ) {
					double value = ( a == c ) ? 1.0 : 0.0 ;
					for( int b = c; b < a; ++b ) {
						value -= l[ a * p + b ] / std::sqrt( cross_products[ a * p + a ] ) * column[b] ;
					}
					column[a] = value / ( l[ a * p + a ] / std::sqrt( cross_products[ a * p + a ] ) ) ;
					inverse_squares += column[a] * column[a] ;
				}
			}
			if( !( 100.0 * share * inverse_squares < 1.0 ) ) {
				return false ;
			}
			// Through B they then move S by at most `share` times the square
			// of sum_j ( |G_j| + sum_a |B_aj| |X_a| ), twice that to be sure.
			double spread = 0.0 ;
			for( int j = 0; j < q; ++j ) {
				// B_j from L11' B_j = L21 row j, by back substitution.
				double const* const row = l + ( k + j ) * p ;
				double weight = std::sqrt( cross_products[ ( k + j ) * p + k + j ] ) ;
				for( int a = k - 1; a >= 0; --a ) {
					double value = row[a] ;
					for( int b = a + 1; b < k; ++b ) {
						value -= l[ b * p + a ] * coefficients[b] ;
					}
					coefficients[a] = value / l[ a * p + a ] ;
					weight += std::fabs( coefficients[a] ) * std::sqrt( cross_products[ a * p + a ] ) ;
				}
				spread += weight ;
			}
			double const rounding = 2.0 * share * spread * spread ;
			// S - ( limit^2 + rounding ) I positive definite, with S = L22 L22'
			// and L22 = ( t11, 0 ; t21, t22 ).
			double const shift = limit * limit + rounding ;
			double const t11 = l[ k * p + k ] ;
			double const s11 = t11 * t11 - shift ;
			if( !( s11 > 0.0 ) || !std::isfinite( spread ) ) {
				return false ;
			}
			if( q == 1 ) {
				return true ;
			}
			double const t21 = l[ ( k + 1 ) * p + k ] ;
			double const t22 = l[ ( k + 1 ) * p + k + 1 ] ;
			double const s21 = t21 * t11 ;
			double const s22 = t21 * t21 + t22 * t22 - shift ;
			return s22 > 0.0 && s11 * s22 - s21 * s21 > 0.0 ;
		}

		namespace {
			// The p x p upper triangular factor R (by row, into r) of the n
			// rows of a matrix (Givens rotations, as in a QR factorisation):
			// R'R is the matrix's cross products, and R has its singular
			// values. The rows are rotated into R one by one, so that no
			// storage grows with n.
			void triangular_factor( double const* matrix, std::size_t row_stride, std::size_t column_stride, int n, int p, double* r ) {
				std::fill( r, r + std::size_t( p ) * p, 0.0 ) ;
				std::vector< double > v( p, 0.0 ) ;
				double const* row = matrix ;
				for( int i = 0; i < n; ++i, row += row_stride ) {
					for( int j = 0; j < p; ++j ) {
						v[j] = row[ j * column_stride ] ;
					}
					for( int j = 0; j < p; ++j ) {
						if( v[j] == 0.0 ) {
							continue ;
						}
						double& rjj = r[ j * p + j ] ;
						double const h = std::sqrt( rjj * rjj + v[j] * v[j] ) ;
						double const c = rjj / h ;
						double const s = v[j] / h ;
						rjj = h ;
						for( int l = j + 1; l < p; ++l ) {
							double const upper = c * r[ j * p + l ] + s * v[l] ;
							v[l] = c * v[l] - s * r[ j * p + l ] ;
							r[ j * p + l ] = upper ;
						}
					}
				}
			}

			// The smallest singular value (at most 1e10) of the q x q block
			// of R (p x p, by row) from row and column `first` on, from
			// newmat.
			double smallest_block_singular_value( std::vector< double > const& r, int p, int first ) {
				int const q = p - first ;
				NEWMAT::Matrix R( q, q ) ;
				for( int j = 0; j < q; ++j ) {
					for( int l = 0; l < q; ++l ) {
						R( j + 1, l + 1 ) = r[ ( first + j ) * p + first + l ] ;
					}
				}
				NEWMAT::DiagonalMatrix D ;
				NEWMAT::SVD( R, D ) ;
				double result = 1e10 ;
				for( int j = 1; j <= q; ++j ) {
					// newmat may give a zero singular value a negative sign.
					result = std::min( result, std::fabs( D( j ) ) ) ;
				}
				return result ;
			}
		}

		double smallest_singular_value( double const* matrix, std::size_t row_stride, std::size_t column_stride, int n, int p ) {
			RUZ_CHECK( p >= 1 ) ;
			if( n < p ) {
				// The rank is at most n: some singular value is 0.
				return 0.0 ;
			}
			std::vector< double > r( std::size_t( p ) * p ) ;
			triangular_factor( matrix, row_stride, column_stride, n, p, r.data() ) ;
			return smallest_block_singular_value( r, p, 0 ) ;
		}

		double smallest_residual_singular_value( double const* matrix, std::size_t row_stride, std::size_t column_stride, int n, int p, int q ) {
			RUZ_CHECK( q >= 1 && q <= p ) ;
			if( n < p ) {
				// The leading columns have no least-squares fit of their own
				// to leave the last ones' residuals from, or leave none.
				return std::numeric_limits< double >::quiet_NaN() ;
			}
			std::vector< double > r( std::size_t( p ) * p ) ;
			triangular_factor( matrix, row_stride, column_stride, n, p, r.data() ) ;
			// Column j of R has the norm of the matrix's column j, and its
			// diagonal entry that of its residual on the columns before it:
			// their ratio is free of the column's scale. 1e-9 is well above
			// the rounding of the rotations, and well below the ratio of any
			// column that is not a combination of those before it.
			double const dependence = 1e-9 ;
			for( int j = 0; j < p - q; ++j ) {
				double squares = 0.0 ;
				for( int i = 0; i <= j; ++i ) {
					squares += r[ i * p + j ] * r[ i * p + j ] ;
				}
				if( !( std::fabs( r[ j * p + j ] ) > dependence * std::sqrt( squares ) ) ) {
					return std::numeric_limits< double >::quiet_NaN() ;
				}
			}
			// With R = [ R11 R12 ; 0 R22 ] (the last q rows and columns
			// R22), the residuals of the last columns on the leading ones
			// are Q2 R22, Q2 of orthonormal columns: R22's singular values.
			return smallest_block_singular_value( r, p, p - q ) ;
		}

		bool invert_positive_definite( double const* a, int p, double* inverse, double* work ) {
			double* const l = work ;
			if( !cholesky( a, p, l ) ) {
				return false ;
			}
			// Column by column: solve L z = e_c, then L' x = z.
			for( int c = 0; c < p; ++c ) {
				double* const x = inverse + c ;
				// x is column c of the inverse, values p apart; z is kept in
				// it as it is found.
				for( int i = 0; i < p; ++i ) {
					double value = ( i == c ) ? 1.0 : 0.0 ;
					for( int k = 0; k < i; ++k ) {
						value -= l[ i * p + k ] * x[ k * p ] ;
					}
					x[ i * p ] = value / l[ i * p + i ] ;
				}
				for( int i = p - 1; i >= 0; --i ) {
					double value = x[ i * p ] ;
					for( int k = i + 1; k < p; ++k ) {
						value -= l[ k * p + i ] * x[ k * p ] ;
					}
					x[ i * p ] = value / l[ i * p + i ] ;
				}
			}
			// Exactly symmetric.
			for( int i = 0; i < p; ++i ) {
				for( int j = i + 1; j < p; ++j ) {
					double const mean = 0.5 * ( inverse[ i * p + j ] + inverse[ j * p + i ] ) ;
					inverse[ i * p + j ] = inverse[ j * p + i ] = mean ;
				}
			}
			return true ;
		}

		double determinant( double const* a, int p, double* work ) {
			std::copy( a, a + p * p, work ) ;
			double result = 1.0 ;
			for( int column = 0; column < p; ++column ) {
				int pivot = column ;
				for( int row = column + 1; row < p; ++row ) {
					if( std::fabs( work[ row * p + column ] ) > std::fabs( work[ pivot * p + column ] ) ) {
						pivot = row ;
					}
				}
				if( work[ pivot * p + column ] == 0.0 ) {
					return 0.0 ;
				}
				if( pivot != column ) {
					std::swap_ranges( work + pivot * p, work + ( pivot + 1 ) * p, work + column * p ) ;
					result = -result ;
				}
				double const diagonal = work[ column * p + column ] ;
				result *= diagonal ;
				for( int row = column + 1; row < p; ++row ) {
					double const factor = work[ row * p + column ] / diagonal ;
					for( int j = column + 1; j < p; ++j ) {
						work[ row * p + j ] -= factor * work[ column * p + j ] ;
					}
				}
			}
			return result ;
		}

		bool least_squares( double const* x, std::size_t stride, int n, int p, double const* y, double* xtx, double* xty, double* inverse, double* work, double* b ) {
			cross_products( x, stride, n, p, xtx ) ;
			for( int j = 0; j < p; ++j ) {
				double const* const column = x + std::size_t( j ) * stride ;
				double sum = 0 ;
				for( int i = 0; i < n; ++i ) {
					sum += column[i] * y[i] ;
				}
				xty[j] = sum ;
			}
			if( !invert_positive_definite( xtx, p, inverse, work ) ) {
				return false ;
			}
			for( int a = 0; a < p; ++a ) {
				double sum = 0 ;
				for( int c = 0; c < p; ++c ) {
					sum += inverse[ a * p + c ] * xty[c] ;
				}
				b[a] = sum ;
			}
			return true ;
		}

		double residual_squares( double const* x, std::size_t stride, int n, int p, double const* y, double const* b, double* residuals ) {
			double squares = 0 ;
			for( int i = 0; i < n; ++i ) {
				double fitted = 0 ;
				for( int j = 0; j < p; ++j ) {
					fitted += x[ j * stride + i ] * b[j] ;
				}
				double const residual = y[i] - fitted ;
				if( residuals ) {
					residuals[i] = residual ;
				}
				squares += residual * residual ;
			}
			return squares ;
		}

		void mirror( double* a, int p ) {
			for( int i = 0; i < p; ++i ) {
				for( int j = i + 1; j < p; ++j ) {
					a[ j * p + i ] = a[ i * p + j ] ;
				}
			}
		}

		void row_cross_products( double const* x, std::size_t x_stride, int n, int k, double const* y, std::size_t y_stride, int m, double* xtx, double* xty ) {
			std::fill( xtx, xtx + k * k, 0.0 ) ;
			std::fill( xty, xty + k * m, 0.0 ) ;
			for( int i = 0; i < n; ++i, x += x_stride, y += y_stride ) {
				for( int a = 0; a < k; ++a ) {
					for( int b = a; b < k; ++b ) {
						xtx[ a * k + b ] += x[a] * x[b] ;
					}
					for( int j = 0; j < m; ++j ) {
						xty[ a * m + j ] += x[a] * y[j] ;
					}
				}
			}
			mirror( xtx, k ) ;
		}

		void row_residuals(
			double const* x, std::size_t x_stride, int n, int k, double const* y, std::size_t y_stride, int m, double const* b, double* r, std::size_t r_stride, double* rtr
		) {
			std::fill( rtr, rtr + m * m, 0.0 ) ;
			for( int i = 0; i < n; ++i, x += x_stride, y += y_stride, r += r_stride ) {
				for( int j = 0; j < m; ++j ) {
					double fitted = 0.0 ;
					for( int a = 0; a < k; ++a ) {
						fitted += x[a] * b[ a * m + j ] ;
					}
					r[j] = y[j] - fitted ;
				}
				for( int a = 0; a < m; ++a ) {
					for( int c = a; c < m; ++c ) {
						rtr[ a * m + c ] += r[a] * r[c] ;
					}
				}
			}
			mirror( rtr, m ) ;
		}
	}
}
