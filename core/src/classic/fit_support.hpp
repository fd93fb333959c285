#ifndef CORE_CLASSIC_FIT_SUPPORT_HPP
#define CORE_CLASSIC_FIT_SUPPORT_HPP

// Small pieces the single-phenotype fits share: the size and name of a risk
// model, the trace printing of small matrices stored by row, the matrix
// library's failure for a matrix without an inverse, the iterations of the
// fits and the start of the logistic ones, Newton's step, the estimates and
// standard errors read off an inverse information, and the packed design the
// regressions run on, with the pass that packs its genetic column.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>
#include <newmat/newmat.h>
#if defined( __SSE2__ ) && defined( __x86_64__ )
#include <emmintrin.h>
#endif
#include "ridar/Error.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "classic/Taliven2Base.hpp"
#include "classic/regression_kernels.hpp"

namespace core {
	namespace fit_support {
		// The widest parameter vector of a single-phenotype fit: the columns
		// of Xmat and two genetic columns.
		int const max_parameters = Taliven2Base::number_of_xmat_columns + 2 ;

		// Copies the genetic column (every `genetic_stride`-th value of
		// `genetic`, n of them) to `packed_genetic` and gives its products
		// with the K columns of `design` (each `stride` apart, the first the
		// intercept) and with itself, in one pass: products[a] for column a,
		// products[K] for itself. Each is summed as dot_product sums it
		// (four partial sums, the samples past the last four in the first,
		// then (s0 + s1) + (s2 + s3)), so that the values are the same to the
		// bit; the intercept's products are the genetic values themselves.
		template< int K >
		void pack_genetic_column_with_products(
			double const* design, std::size_t stride, double const* genetic, std::size_t genetic_stride, int n,
			double* packed_genetic, double* products
		) {
			double sums[ K + 1 ][4] = {} ;
			int i = 0 ;
#if defined( __SSE2__ ) && defined( __x86_64__ )
			// Partial sums 0 and 1 in one register, 2 and 3 in another: the
			// same additions, two at a time, in registers.
			__m128d low[ K + 1 ], high[ K + 1 ] ;
			for( int a = 0; a <= K; ++a ) {
				low[a] = high[a] = _mm_setzero_pd() ;
			}
			for( ; i + 4 <= n; i += 4 ) {
				double const* const g = genetic + std::size_t( i ) * genetic_stride ;
				__m128d const g01 = _mm_set_pd( g[ genetic_stride ], g[0] ) ;
				__m128d const g23 = _mm_set_pd( g[ 3 * genetic_stride ], g[ 2 * genetic_stride ] ) ;
				_mm_storeu_pd( packed_genetic + i, g01 ) ;
				_mm_storeu_pd( packed_genetic + i + 2, g23 ) ;
				low[0] = _mm_add_pd( low[0], g01 ) ;
				high[0] = _mm_add_pd( high[0], g23 ) ;
				for( int a = 1; a < K; ++a ) {
					double const* const x = design + std::size_t( a ) * stride + std::size_t( i ) ;
					low[a] = _mm_add_pd( low[a], _mm_mul_pd( _mm_loadu_pd( x ), g01 ) ) ;
					high[a] = _mm_add_pd( high[a], _mm_mul_pd( _mm_loadu_pd( x + 2 ), g23 ) ) ;
				}
				low[K] = _mm_add_pd( low[K], _mm_mul_pd( g01, g01 ) ) ;
				high[K] = _mm_add_pd( high[K], _mm_mul_pd( g23, g23 ) ) ;
			}
			for( int a = 0; a <= K; ++a ) {
				_mm_storeu_pd( sums[a], low[a] ) ;
				_mm_storeu_pd( sums[a] + 2, high[a] ) ;
			}
#endif
			for( ; i + 4 <= n; i += 4 ) {
				for( int j = 0; j < 4; ++j ) {
					double const value = genetic[ std::size_t( i + j ) * genetic_stride ] ;
					packed_genetic[ i + j ] = value ;
					sums[0][j] += value ;
					for( int a = 1; a < K; ++a ) {
						sums[a][j] += design[ std::size_t( a ) * stride + std::size_t( i + j ) ] * value ;
					}
					sums[K][j] += value * value ;
				}
			}
			for( ; i < n; ++i ) {
				double const value = genetic[ std::size_t( i ) * genetic_stride ] ;
				packed_genetic[i] = value ;
				sums[0][0] += value ;
				for( int a = 1; a < K; ++a ) {
					sums[a][0] += design[ std::size_t( a ) * stride + std::size_t( i ) ] * value ;
				}
				sums[K][0] += value * value ;
			}
			for( int a = 0; a <= K; ++a ) {
				products[a] = ( sums[a][0] + sums[a][1] ) + ( sums[a][2] + sums[a][3] ) ;
			}
		}

		// A logistic fit whose information at zero parameters has a smaller
		// determinant fails.
		double const start_determinant_limit = 0.001 ;

		// The genetic columns of a risk model: two for the general model,
		// one otherwise.
		inline int genetic_columns_of( int model ) {
			return ( model == Taliven2Base::eGeneral ) ? 2 : 1 ;
		}

		// The name of a risk model in the traces; `other` for a code that
		// names none.
		inline char const* model_description( int model, char const* other = "unknown" ) {
			switch( model ) {
				case Taliven2Base::eAdditive: return "additive" ;
				case Taliven2Base::eDominant: return "dominant" ;
				case Taliven2Base::eRecessive: return "recessive" ;
				case Taliven2Base::eGeneral: return "general" ;
				case Taliven2Base::eHeterozygote: return "heterozygote" ;
				default: return other ;
			}
		}

		// The matrix library's failure for a p x p matrix (by row) that has
		// no inverse.
		[[noreturn]] inline void throw_singular( double const* a, int p ) {
			NEWMAT::Matrix matrix( p, p ) ;
			for( int i = 0; i < p; ++i ) {
				for( int j = 0; j < p; ++j ) {
					matrix( i + 1, j + 1 ) = a[ i * p + j ] ;
				}
			}
			throw NEWMAT::SingularException( matrix ) ;
		}

		// Where the traces put the blanks of a row of values: between each
		// two, or after each.
		enum class Blanks { between, after } ;

		// p values, no line end.
		inline void print_row( ruvuzezezo::OstreamTee& out, double const* a, int p, Blanks blanks = Blanks::between ) {
			for( int i = 0; i < p; ++i ) {
				if( blanks == Blanks::between ) {
					out << ( i > 0 ? " " : "" ) << a[i] ;
				} else {
					out << a[i] << " " ;
				}
			}
		}

		// A p x q matrix stored by row, one row per line.
		inline void print_matrix( ruvuzezezo::OstreamTee& out, double const* a, int p, int q, Blanks blanks = Blanks::between ) {
			for( int i = 0; i < p; ++i ) {
				print_row( out, a + i * q, q, blanks ) ;
				out << "\n" ;
			}
		}

		// What the iterations of settle() ended with: the last value of the
		// objective and the one before it, and whether the iteration limit
		// stopped them.
		struct Settled {
			double value ;
			double previous ;
			bool at_limit ;
		} ;

		// Whether the iterations ended by meeting their change limit rather
		// than by running out.
		inline bool converged( Settled const& fit, double change_limit ) {
			return !fit.at_limit || std::fabs( fit.value - fit.previous ) <= change_limit ;
		}

		// Iterates an objective from the value `first` (`before_first`
		// standing for the value before it): `step( iteration, value )`
		// makes the next value from the current one, until two successive
		// values differ by at most `change_limit`, or after `iterations`
		// steps (one at least, when the loop is entered). The caller decides
		// what a fit that ran out of iterations means.
		template< typename Step >
		Settled iterate( double first, double before_first, double change_limit, int iterations, Step&& step ) {
			Settled result = { first, before_first, false } ;
			int iteration = 0 ;
			while( std::fabs( result.value - result.previous ) > change_limit ) {
				double const next = step( iteration, result.value ) ;
				++iteration ;
				result.previous = result.value ;
				result.value = next ;
				if( iteration >= iterations ) {
					result.at_limit = true ;
					break ;
				}
			}
			return result ;
		}

		// iterate(), for a fit whose last point is its result: a fit that
		// ran out of iterations before two successive values came within
		// `change_limit` of each other has not reached its optimum, and
		// fails ("Algorithm failed to converge", reported as
		// failed_to_converge) instead of passing its last point off as one.
		template< typename Step >
		Settled settle( double first, double before_first, double change_limit, int iterations, Step&& step, char const* caller = "model fit" ) {
			Settled const result = iterate( first, before_first, change_limit, iterations, std::forward< Step >( step ) ) ;
			if( !converged( result, change_limit ) ) {
				throw ridar::ModelFitError( caller, "Algorithm failed to converge" ) ;
			}
			return result ;
		}

		// A search along the ray from `from` (p values) in `direction`:
		// theta = from + t direction for t = 1; where the objective there is
		// at least `current`, with `extend`, t = 2, 4, ... 1024 while it
		// keeps rising, and otherwise t = 1/2, 1/4, ... 1/1024 until it is.
		// `value( theta )` gives the objective at theta; its last call is at
		// the theta left, whose value is returned: the best t, or t = 0
		// (`from`) where none is at least `current`.
		template< typename Value >
		double ray_search( double const* from, double const* direction, int p, double current, bool extend, double* theta, Value&& value ) {
			auto const move = [&]( double t ) {
				for( int a = 0; a < p; ++a ) {
					theta[a] = from[a] + t * direction[a] ;
				}
				return value( theta ) ;
			} ;
			int const doublings = 10 ;
			double best = 0 ;
			double const value_at_one = move( 1.0 ) ;
			if( value_at_one >= current ) {
				best = 1.0 ;
				double highest = value_at_one ;
				for( int i = 1; extend && i <= doublings; ++i ) {
					double const t = double( 1 << i ) ;
					double const next = move( t ) ;
					if( !( next > highest ) ) {
						break ;
					}
					best = t ;
					highest = next ;
				}
			} else {
				for( int i = 1; i <= doublings; ++i ) {
					double const t = 1.0 / double( 1 << i ) ;
					if( move( t ) >= current ) {
						best = t ;
						break ;
					}
				}
			}
			return move( best ) ;
		}

		// How a logistic fit names itself in the traces and failures of its
		// start.
		struct LogisticStartTexts {
			// The caller of its failure.
			char const* caller ;
			// Before the determinant in the -debugxq2 trace.
			char const* determinant_label ;
			// The -debugxq lines before and after the information at a
			// failure.
			char const* failure_header ;
			char const* failure_footer ;
			Blanks blanks ;
		} ;

		// The start of a Newton fit of a logistic regression at zero
		// parameters, where every fitted value is 0.5 and every weight 0.25:
		// the information and score of the data, and the deviance returned.
		// A determinant of the information below 0.001 fails the fit.
		// `scratch` holds p x p values.
		inline double start_logistic_fit(
			regression::LogisticData const& data,
			double* information,
			double* score,
			double* scratch,
			ruvuzezezo::OstreamTee& out,
			bool debug,
			bool debug2,
			LogisticStartTexts const& texts
		) {
			int const p = data.p ;
			double deviance = 0 ;
			regression::logistic_sums( data, nullptr, &deviance, information, score ) ;
			double const determinant = regression::determinant( information, p, scratch ) ;
			if( debug2 ) {
				print_matrix( out, information, p, p, texts.blanks ) ;
				out << texts.determinant_label << determinant << "\n" ;
			}
			if( determinant < start_determinant_limit ) {
				if( debug ) {
					out << texts.failure_header ;
					print_matrix( out, information, p, p, texts.blanks ) ;
					out << texts.failure_footer ;
				}
				throw ridar::ModelFitError( texts.caller, "Determinant of design matrix is less than 0.001" ) ;
			}
			return deviance ;
		}

		// Newton's step: step = inverse score (inverse p x p, by row), added
		// to the parameters.
		inline void add_newton_step( double const* inverse, double const* score, int p, double* step, double* parameters ) {
			for( int a = 0; a < p; ++a ) {
				double sum = 0 ;
				for( int b = 0; b < p; ++b ) {
					sum += inverse[ a * p + b ] * score[b] ;
				}
				step[a] = sum ;
			}
			for( int a = 0; a < p; ++a ) {
				parameters[a] += step[a] ;
			}
		}

		// The estimates of the last g of p parameters and their standard
		// errors, the square roots of the diagonal of the inverse
		// information (p x p, by row).
		inline void last_estimates( double const* parameters, double const* inverse, int p, int g, double* betas, double* ses ) {
			int const first = p - g ;
			for( int j = 0; j < g; ++j ) {
				int const c = first + j ;
				betas[j] = parameters[c] ;
				ses[j] = std::sqrt( inverse[ c * p + c ] ) ;
			}
		}

		// The same into betas and ses, first grown to hold g values (the
		// new places `missing`) where they are shorter.
		inline void last_estimates(
			double const* parameters,
			double const* inverse,
			int p,
			int g,
			double missing,
			std::vector< double >* betas,
			std::vector< double >* ses
		) {
			if( betas->size() < std::size_t( g ) || ses->size() < std::size_t( g ) ) {
				betas->resize( std::max( betas->size(), std::size_t( g ) ), missing ) ;
				ses->resize( std::max( ses->size(), std::size_t( g ) ), missing ) ;
			}
			last_estimates( parameters, inverse, p, g, betas->data(), ses->data() ) ;
		}

		// p parameters as a 1 x p row.
		inline void copy_to_row( double const* parameters, int p, NEWMAT::Matrix* row ) {
			if( row->Nrows() != 1 || row->Ncols() != p ) {
				row->ReSize( 1, p ) ;
			}
			std::copy( parameters, parameters + p, row->Store() ) ;
		}

		// The first k parameters of a 1 x k or wider row of estimates, then
		// p - k zeros.
		inline void start_from_row( NEWMAT::Matrix const& row, int k, int p, double* parameters ) {
			std::copy( row.Store(), row.Store() + k, parameters ) ;
			std::fill( parameters + k, parameters + p, 0.0 ) ;
		}

		// A design packed one column after another, each `stride` values
		// long (the run's number of samples), and its response: the fits
		// read the columns far faster than the rows of a wide design matrix.
		struct PackedDesign {
			explicit PackedDesign( int samples ):
				stride( std::size_t( std::max( samples, 1 ) ) ),
				response( stride, 0.0 )
			{}

			std::size_t const stride ;
			std::vector< double > design ;
			std::vector< double > response ;
			// Rows and columns of the packed design.
			int rows = 0 ;
			int columns = 0 ;

			// Room for p columns; grows to the run's widest design once, and
			// stays.
			void reserve_columns( int p ) {
				if( design.size() < stride * std::size_t( p ) ) {
					design.resize( stride * std::size_t( p ) ) ;
				}
			}

			// Columns first .. first + count - 1 of the design become
			// columns from .. from + count - 1 (0-based) of the n first rows
			// of `matrix`.
			void pack_columns( NEWMAT::Matrix const& matrix, int from, int first, int count, int n ) {
				std::size_t const matrix_stride = std::size_t( matrix.Ncols() ) ;
				// A column at a time: one write stream, one read stream.
				for( int j = 0; j < count; ++j ) {
					double const* source = matrix.Store() + from + j ;
					double* const target = design.data() + std::size_t( first + j ) * stride ;
					for( int i = 0; i < n; ++i, source += matrix_stride ) {
						target[i] = *source ;
					}
				}
			}

			// The response is column 1 of the n first rows of Y; the design
			// has n rows and p columns.
			void pack_response( NEWMAT::Matrix const& Y, int n, int p ) {
				int const y_stride = Y.Ncols() ;
				double const* y = Y.Store() ;
				for( int i = 0; i < n; ++i, y += y_stride ) {
					response[i] = *y ;
				}
				rows = n ;
				columns = p ;
			}

			// The packed design as per-sample data of its first p columns.
			regression::LogisticData samples( int p ) const {
				regression::LogisticData result ;
				result.rows = rows ;
				result.p = p ;
				result.x = design.data() ;
				result.stride = stride ;
				result.y = response.data() ;
				return result ;
			}
		} ;
	}
}

#endif
