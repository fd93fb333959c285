#include <algorithm>
#include <cmath>
#include <numeric>
#include <cstddef>
#include <string>
#include <vector>
#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include "ruzerev/check.hpp"
#include "classic/covariate_separation.hpp"

namespace core {
	namespace separation {
		namespace {
			// Eigenvalues of the cross products below this share of the
			// largest are directions the rows leave undetermined.
			double const rank_limit = 1e-12 ;
			// A weight of the certificate counts as above 0 only above this
			// (the weights are at most 1): rounding decides nothing.
			double const least_weight = 1e-9 ;

			double log_outcome_probability( double u ) {
				// log sigma( u ) without overflow.
				return ( u >= 0 ) ? -std::log1p( std::exp( -u ) ) : u - std::log1p( std::exp( u ) ) ;
			}
		}

		std::string left_out_message( int count, std::string const& marks, char const* tests, char const* kept_by ) {
			bool const one = ( count == 1 ) ;
			char const* const them = one ? "it" : "them" ;
			return "The covariates alone separate the outcomes of " + std::to_string( count ) + ( one ? " sample" : " samples" )
				+ ": " + marks + ". At the likelihood's supremum " + ( one ? "its" : "their" ) + " outcome has probability 1 whatever the genetic effect, which "
				+ ( one ? "it tells" : "they tell" ) + " nothing of; " + tests + " leave " + them
				+ " out, and their results are those of the run without " + them + " (" + kept_by + " keep " + them + ").\n" ;
		}

		void note_left_out( tabulo::Storage* storage, int count ) {
			if( storage != nullptr ) {
				storage->set_note( "covariate_separation", "Samples left out of the frequentist tests, whose outcomes the covariates alone separate: " + std::to_string( count ) ) ;
			}
		}

		void note_variants_leaving_out_more( tabulo::Storage* storage, int variants ) {
			if( storage != nullptr ) {
				storage->set_note(
					"covariate_separation_per_variant",
					"Variants whose missing genotypes leave more samples that the covariates alone separate, left out of their frequentist tests too: "
						+ std::to_string( variants )
				) ;
			}
		}

		std::string undecided_message() {
			return "Which samples the covariates alone separate could not be decided (the linear programs failed on every order of the "
				"rows tried): none is left out of the tests, and each variant's fit checks its own separation.\n" ;
		}

		int LeftOutSamples::start(
			double const* rows, std::size_t stride, int n, int k, double const* outcome, int categories,
			tabulo::Storage* storage
		) {
			m_categories = categories ;
			m_storage = storage ;
			m_variants_leaving_out_more = 0 ;
			m_last_variant_counted = -1 ;
			int separated = 0 ;
			if( categories == 2 ) {
				separated = m_binary.start( rows, stride, n, k, outcome ) ;
			} else {
				std::vector< int > const category( outcome, outcome + n ) ;
				separated = m_categorical.start( rows, stride, n, k, category.data(), categories ) ;
			}
			if( separated > 0 ) {
				note_left_out( storage, separated ) ;
			}
			return separated ;
		}

		std::string LeftOutSamples::said(
			std::vector< ColumnName > const& names, std::vector< std::string > const& category_names,
			char const* tests, char const* kept_by
		) const {
			int const separated = count() ;
			if( separated == 0 ) {
				return std::string() ;
			}
			std::string const marks = ( m_categories == 2 ) ? m_binary.describe_marks( names ) : m_categorical.describe_marks( names, category_names ) ;
			return left_out_message( separated, marks, tests, kept_by ) ;
		}

		std::string LeftOutSamples::undecided() const {
			bool const decided = ( m_categories == 2 ) ? m_binary.decided() : m_categorical.decided() ;
			return decided ? std::string() : undecided_message() ;
		}

		int LeftOutSamples::count() const {
			return ( m_categories == 2 ) ? m_binary.count() : m_categorical.count() ;
		}

		std::vector< char > const& LeftOutSamples::separated() const {
			return ( m_categories == 2 ) ? m_binary.separated() : m_categorical.separated() ;
		}

		int LeftOutSamples::for_variant( long long variant, int const* missing, int missing_count, std::vector< char >* result ) {
			// Rows separated over all the run's samples stay separated over
			// fewer: only the others are taken out, so that the count
			// returned has every row separated and exceeds the run's
			// exactly where the variant leaves out more.
			std::vector< char > const& whole_set = separated() ;
			m_taken_out.clear() ;
			for( int t = 0; t < missing_count; ++t ) {
				if( !whole_set[ std::size_t( missing[t] ) ] ) {
					m_taken_out.push_back( missing[t] ) ;
				}
			}
			int const taken_out = int( m_taken_out.size() ) ;
			int const separated = ( m_categories == 2 )
				? m_binary.separated_without( m_taken_out.data(), taken_out, result )
				: m_categorical.separated_without( m_taken_out.data(), taken_out, result ) ;
			if( separated > count() && variant != m_last_variant_counted ) {
				m_last_variant_counted = variant ;
				note_variants_leaving_out_more( m_storage, ++m_variants_leaving_out_more ) ;
			}
			return separated ;
		}

		double CovariateSeparation::value( int i, int j ) const {
			double const a = m_a[ std::size_t( i ) * std::size_t( m_k ) + std::size_t( j ) ] ;
			return m_case[ std::size_t( i ) ] ? a : -a ;
		}

		std::vector< int > CovariateSeparation::marking_columns() const {
			std::vector< int > count( std::size_t( m_k ), 0 ) ;
			for( int j = 0; j < m_k; ++j ) {
				// The value every row that is not separated has, if one.
				bool seen = false ;
				bool one_value = true ;
				double common = 0 ;
				for( int i = 0; i < m_n && one_value; ++i ) {
					if( !m_separated[ std::size_t( i ) ] ) {
						one_value = !seen || value( i, j ) == common ;
						common = value( i, j ) ;
						seen = true ;
					}
				}
				if( !seen || !one_value ) {
					continue ;
				}
				for( int i = 0; i < m_n; ++i ) {
					count[ std::size_t( j ) ] += int( m_separated[ std::size_t( i ) ] && value( i, j ) != common ) ;
				}
			}
			return count ;
		}

		std::string CovariateSeparation::describe_marks( std::vector< ColumnName > const& names ) const {
			RUZ_CHECK( names.size() == std::size_t( m_k ) ) ;
			std::vector< int > const marks = marking_columns() ;
			std::vector< char > covered( std::size_t( m_n ), 0 ) ;
			std::string said ;
			for( int j = 0; j < m_k; ++j ) {
				ColumnName const& name = names[ std::size_t( j ) ] ;
				int const count = marks[ std::size_t( j ) ] ;
				if( count == 0 || name.kind == ColumnName::other ) {
					continue ;
				}
				// The value of the rows not separated (one, as the column marks).
				int first = 0 ;
				while( m_separated[ std::size_t( first ) ] ) {
					++first ;
				}
				double const common = value( first, j ) ;
				int cases = 0 ;
				for( int i = 0; i < m_n; ++i ) {
					if( m_separated[ std::size_t( i ) ] && value( i, j ) != common ) {
						cases += int( m_case[ std::size_t( i ) ] ) ;
						covered[ std::size_t( i ) ] = 1 ;
					}
				}
				bool const one = ( count == 1 ) ;
				std::string const outcomes = ( cases == count ) ? ( one ? "a case" : "all cases" )
					: ( cases == 0 ) ? ( one ? "a control" : "all controls" )
					: std::to_string( cases ) + ( cases == 1 ? " case" : " cases" ) ;
				bool const conditioning = name.kind == ColumnName::conditioning ;
				said += std::string( said.empty() ? "" : "; " )
					+ ( conditioning ? "the conditioning variant " : "the covariate level " ) + name.name
					+ " (its " + std::to_string( count ) + ( conditioning ? ( one ? " carrier, " : " carriers, " ) : ( one ? " sample, " : " samples, " ) )
					+ outcomes + ")" ;
			}
			int const rest = m_count - int( std::count( covered.begin(), covered.end(), char( 1 ) ) ) ;
			if( said.empty() ) {
				return "no one covariate level or conditioning variant marks them, the covariates together separate them" ;
			}
			if( rest > 0 ) {
				said += "; and " + std::to_string( rest ) + " that the covariates together separate" ;
			}
			return said ;
		}

		int CovariateSeparation::start( double const* rows, std::size_t stride, int n, int k, double const* outcome ) {
			RUZ_CHECK( n >= 0 && k >= 1 ) ;
			m_n = n ;
			m_k = k ;
			m_a.assign( std::size_t( n ) * std::size_t( k ), 0.0 ) ;
			m_case.assign( std::size_t( n ), 0 ) ;
			for( int i = 0; i < n; ++i ) {
				m_case[ std::size_t( i ) ] = outcome[i] == 1.0 ;
				double const s = ( outcome[i] == 1.0 ) ? 1.0 : -1.0 ;
				for( int j = 0; j < k; ++j ) {
					m_a[ std::size_t( i ) * std::size_t( k ) + std::size_t( j ) ] = s * rows[ std::size_t( i ) * stride + std::size_t( j ) ] ;
				}
			}
			m_kept.assign( std::size_t( n ), 1 ) ;
			int const found = decide( m_kept, &m_separated ) ;
			m_decided = found >= 0 ;
			m_count = std::max( found, 0 ) ;
			m_last = Decided::programs ;
			// Every subset of rows that are all separated is so too: none
			// is ever left out.
			m_all_separated = m_every_row_separated ;

			// The certificate of the rows left: their logistic fit (in
			// coordinates where their cross products are the identity, so
			// that the columns they leave undetermined are none).
			Eigen::Map< Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > const > const A( m_a.data(), n, k ) ;
			Eigen::MatrixXd M = Eigen::MatrixXd::Zero( k, k ) ;
			for( int i = 0; i < n; ++i ) {
				if( !m_separated[ std::size_t( i ) ] ) {
					M.selfadjointView< Eigen::Lower >().rankUpdate( A.row( i ).transpose() ) ;
				}
			}
			M = M.selfadjointView< Eigen::Lower >() ;
			Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const eigen( M ) ;
			double const top = ( k > 0 ) ? eigen.eigenvalues().cwiseAbs().maxCoeff() : 0.0 ;
			std::vector< int > kept_directions ;
			for( int j = 0; j < k; ++j ) {
				if( top > 0 && eigen.eigenvalues()( j ) > rank_limit * top ) {
					kept_directions.push_back( j ) ;
				}
			}
			m_r = int( kept_directions.size() ) ;
			Eigen::MatrixXd T( k, m_r ) ;
			for( int c = 0; c < m_r; ++c ) {
				int const j = kept_directions[ std::size_t( c ) ] ;
				T.col( c ) = eigen.eigenvectors().col( j ) / std::sqrt( eigen.eigenvalues()( j ) ) ;
			}
			m_whitened = Eigen::MatrixXd::Zero( n, m_r ) ;
			for( int i = 0; i < n; ++i ) {
				if( !m_separated[ std::size_t( i ) ] ) {
					m_whitened.row( i ) = A.row( i ) * T ;
				}
			}
			// The fit: Newton's steps on the rows' log-likelihood in the
			// parameters b (the row's value along them a_i'b, the outcome's
			// sign taken in), halved until it does not fall.
			Eigen::VectorXd b = Eigen::VectorXd::Zero( m_r ) ;
			auto const log_likelihood = [&]( Eigen::VectorXd const& at ) {
				double total = 0 ;
				for( int i = 0; i < n; ++i ) {
					if( !m_separated[ std::size_t( i ) ] ) {
						total += log_outcome_probability( m_whitened.row( i ).dot( at ) ) ;
					}
				}
				return total ;
			} ;
			double current = log_likelihood( b ) ;
			for( int iteration = 0; iteration < 100 && m_r > 0; ++iteration ) {
				Eigen::VectorXd gradient = Eigen::VectorXd::Zero( m_r ) ;
				Eigen::MatrixXd information = Eigen::MatrixXd::Zero( m_r, m_r ) ;
				for( int i = 0; i < n; ++i ) {
					if( m_separated[ std::size_t( i ) ] ) {
						continue ;
					}
					double const u = m_whitened.row( i ).dot( b ) ;
					// 1 - sigma( u ), the probability of the other outcome.
					double const other = std::exp( log_outcome_probability( -u ) ) ;
					gradient += other * m_whitened.row( i ).transpose() ;
					information.selfadjointView< Eigen::Lower >().rankUpdate( m_whitened.row( i ).transpose(), other * ( 1.0 - other ) ) ;
				}
				Eigen::LDLT< Eigen::MatrixXd > const solver( Eigen::MatrixXd( information.selfadjointView< Eigen::Lower >() ) ) ;
				if( solver.info() != Eigen::Success ) {
					break ;
				}
				Eigen::VectorXd step = solver.solve( gradient ) ;
				if( !step.allFinite() ) {
					break ;
				}
				bool moved = false ;
				double next = current ;
				for( int halving = 0; halving < 40; ++halving ) {
					next = log_likelihood( b + step ) ;
					if( next >= current ) {
						b += step ;
						moved = true ;
						break ;
					}
					step *= 0.5 ;
				}
				if( !moved ) {
					break ;
				}
				double const change = next - current ;
				current = next ;
				if( change < 1e-13 * std::max( 1.0, std::abs( current ) ) ) {
					break ;
				}
			}
			m_weight = Eigen::VectorXd::Zero( n ) ;
			m_remainder = Eigen::VectorXd::Zero( m_r ) ;
			m_order.clear() ;
			m_ratios.clear() ;
			std::vector< double > ratio( std::size_t( n ), HUGE_VAL ) ;
			for( int i = 0; i < n; ++i ) {
				if( m_separated[ std::size_t( i ) ] ) {
					continue ;
				}
				double const w = std::exp( log_outcome_probability( -m_whitened.row( i ).dot( b ) ) ) ;
				m_weight( i ) = w ;
				m_remainder += w * m_whitened.row( i ).transpose() ;
				double const length = m_whitened.row( i ).norm() ;
				ratio[ std::size_t( i ) ] = ( length > 0 ) ? w / length : HUGE_VAL ;
				m_order.push_back( i ) ;
			}
			// The rows by w_i / |b_i|, least first: a subset's weights need
			// looking at only where that is at most |u|.
			std::sort( m_order.begin(), m_order.end(), [&ratio]( int a, int b ) {
				return ratio[ std::size_t( a ) ] < ratio[ std::size_t( b ) ] || ( ratio[ std::size_t( a ) ] == ratio[ std::size_t( b ) ] && a < b ) ;
			} ) ;
			for( int i: m_order ) {
				m_ratios.push_back( ratio[ std::size_t( i ) ] ) ;
			}
			return m_count ;
		}

		int CovariateSeparation::decide( std::vector< char > const& kept, std::vector< char >* result ) {
			int const n = m_n ;
			int const k = m_k ;
			result->assign( std::size_t( n ), 0 ) ;
			m_cone_rows.clear() ;
			for( int i = 0; i < n; ++i ) {
				if( kept[ std::size_t( i ) ] ) {
					m_cone_rows.push_back( i ) ;
				}
			}
			long const m = long( m_cone_rows.size() ) ;
			m_order_of_rows.resize( m_cone_rows.size() ) ;
			// A program can fail where rounding alone decides a pivot (a
			// reduced cost below 0 whose step no row bounds). The rows it
			// separates do not depend on the rows' order, the pivots do:
			// a program that fails is run again on the rows in other
			// orders (reversed, then by strides prime to their number)
			// before it is given up, and then that is said (decided() is
			// false), never taken as no separation.
			int found = -1 ;
			for( int attempt = 0; attempt < separation::row_order_attempts && found < 0; ++attempt ) {
				long stride = 1 ;
				long offset = 0 ;
				separation::row_order( attempt, m, &stride, &offset ) ;
				m_cone.start( k ) ;
				for( long t = 0; t < m; ++t ) {
					// t -> offset + t stride (mod m) runs over every row once.
					int const i = m_cone_rows[ std::size_t( ( offset + t * stride ) % m ) ] ;
					m_order_of_rows[ std::size_t( t ) ] = i ;
					m_cone.add( m_a.data() + std::size_t( i ) * std::size_t( k ) ) ;
				}
				found = m_cone.find_separated() ;
			}
			// Where every row is separated (a phenotype that the covariates
			// determine, or that does not vary) no sample would be left to
			// test: none is left out, and the fits meet the separation as
			// they would without covariates.
			// The programs' copy of the rows is not read again: it is given
			// back rather than held through the run beside the rows kept
			// here (few variants' missing genotypes ask the programs again).
			m_cone.release() ;
			m_every_row_separated = found > 0 && found == m_cone.rows() ;
			if( found < 0 ) {
				return -1 ;
			}
			if( found == 0 || m_every_row_separated ) {
				return 0 ;
			}
			int count = 0 ;
			for( long t = 0; t < m; ++t ) {
				if( m_cone.separated( int( t ) ) ) {
					( *result )[ std::size_t( m_order_of_rows[ std::size_t( t ) ] ) ] = 1 ;
					++count ;
				}
			}
			return count ;
		}

		int CovariateSeparation::separated_without( int const* left_out, int left_out_count, std::vector< char >* result ) {
			int const n = m_n ;
			// The rows left out that the certificate counts on.
			Eigen::VectorXd z = -m_remainder ;
			Eigen::MatrixXd E = Eigen::MatrixXd::Zero( m_r, m_r ) ;
			bool informative = false ;
			for( int t = 0; t < left_out_count; ++t ) {
				int const i = left_out[t] ;
				RUZ_CHECK( i >= 0 && i < n && ( t == 0 || left_out[ t - 1 ] < i ) ) ;
				if( !m_separated[ std::size_t( i ) ] ) {
					informative = true ;
					// Plain sums: a few columns, where a general product's
					// set-up would cost more than the sums.
					for( int a = 0; a < m_r; ++a ) {
						double const ba = m_whitened( i, a ) ;
						z( a ) += m_weight( i ) * ba ;
						for( int b = 0; b <= a; ++b ) {
							E( a, b ) += ba * m_whitened( i, b ) ;
						}
					}
				}
			}
			auto const whole_set_less_left_out = [&]() {
				*result = m_separated ;
				int count = m_count ;
				for( int t = 0; t < left_out_count; ++t ) {
					char& flag = ( *result )[ std::size_t( left_out[t] ) ] ;
					count -= flag ;
					flag = 0 ;
				}
				return count ;
			} ;
			if( !informative || m_all_separated ) {
				m_last = Decided::unchanged ;
				return whole_set_less_left_out() ;
			}
			bool holds = false ;
			if( m_r == 0 ) {
				// Rows of zeros only: none is separated.
				holds = true ;
			} else {
				Eigen::MatrixXd const left = Eigen::MatrixXd::Identity( m_r, m_r ) - Eigen::MatrixXd( E.selfadjointView< Eigen::Lower >() ) ;
				Eigen::LLT< Eigen::MatrixXd > const factor( left ) ;
				// The rows kept must still determine every direction the
				// whole set did (no pivot near 0 in these units), and u must
				// solve its equations to rounding; otherwise the programs
				// decide.
				if( factor.info() == Eigen::Success && factor.matrixLLT().diagonal().minCoeff() > 1e-4 ) {
					Eigen::VectorXd const u = factor.solve( z ) ;
					double const length = u.norm() ;
					double const residual = ( left * u - z ).norm() ;
					if( std::isfinite( length ) && residual <= 1e-9 * ( z.norm() + length ) ) {
						// Row i's weight y_i = w_i + b_i'u is above w_i - |b_i| |u|,
						// so only the rows whose w_i / |b_i| is at most |u| are
						// looked at, least first.
						holds = true ;
						std::size_t t = 0 ;
						for( ; t < m_order.size() && holds && !( m_ratios[t] > ( 1.0 + 1e-6 ) * length ); ++t ) {
							int const i = m_order[t] ;
							if( !std::binary_search( left_out, left_out + left_out_count, i ) ) {
								holds = m_weight( i ) + m_whitened.row( i ).dot( u ) > least_weight ;
							}
						}
						m_last = ( t == 0 ) ? Decided::bound : Decided::pass ;
					}
				}
			}
			if( holds ) {
				return whole_set_less_left_out() ;
			}
			m_last = Decided::programs ;
			m_kept.assign( std::size_t( n ), 1 ) ;
			for( int t = 0; t < left_out_count; ++t ) {
				m_kept[ std::size_t( left_out[t] ) ] = 0 ;
			}
			int const found = decide( m_kept, result ) ;
			// Programs that fail on every order leave the whole set's
			// answer, which holds for every subset: each fit still checks
			// its own rows.
			return ( found >= 0 ) ? found : whole_set_less_left_out() ;
		}

		int CategoricalSeparation::start( double const* rows, std::size_t stride, int n, int k, int const* category, int categories ) {
			RUZ_CHECK( n >= 0 && k >= 1 && categories >= 2 ) ;
			m_n = n ;
			m_k = k ;
			m_groups = categories - 1 ;
			m_x.assign( std::size_t( n ) * std::size_t( k ), 0.0 ) ;
			m_category.assign( category, category + n ) ;
			std::size_t const p = std::size_t( k ) * std::size_t( m_groups ) ;
			m_expanded.assign( std::size_t( n ) * std::size_t( m_groups ) * p, 0.0 ) ;
			for( int i = 0; i < n; ++i ) {
				RUZ_CHECK( category[i] >= 0 && category[i] < categories ) ;
				double const* x = rows + std::size_t( i ) * stride ;
				std::copy( x, x + k, m_x.begin() + std::ptrdiff_t( std::size_t( i ) * std::size_t( k ) ) ) ;
				// Row t of sample i: against the t-th other category. The
				// coefficients of category c (c > 0) are columns (c - 1) k on.
				int t = 0 ;
				for( int j = 0; j < categories; ++j ) {
					if( j == category[i] ) {
						continue ;
					}
					double* row = m_expanded.data() + ( std::size_t( i ) * std::size_t( m_groups ) + std::size_t( t ) ) * p ;
					for( int c: { category[i], j } ) {
						if( c > 0 ) {
							double const sign = ( c == category[i] ) ? 1.0 : -1.0 ;
							for( int a = 0; a < k; ++a ) {
								row[ std::size_t( c - 1 ) * std::size_t( k ) + std::size_t( a ) ] = sign * x[a] ;
							}
						}
					}
					++t ;
				}
			}
			int const m = n * m_groups ;
			std::vector< double > const cases( std::size_t( m ), 1.0 ) ;
			m_rows.start( m_expanded.data(), p, m, int( p ), cases.data() ) ;
			// m_rows keeps its own copy of the rows.
			std::vector< double >().swap( m_expanded ) ;
			m_count = samples_of_rows( m_rows.separated(), &m_separated ) ;
			return m_count ;
		}

		int CategoricalSeparation::samples_of_rows( std::vector< char > const& rows, std::vector< char >* result ) const {
			result->assign( std::size_t( m_n ), 0 ) ;
			int count = 0 ;
			for( int i = 0; i < m_n; ++i ) {
				bool all = true ;
				for( int t = 0; t < m_groups && all; ++t ) {
					all = rows[ std::size_t( i ) * std::size_t( m_groups ) + std::size_t( t ) ] != 0 ;
				}
				( *result )[ std::size_t( i ) ] = char( all ) ;
				count += int( all ) ;
			}
			return count ;
		}

		int CategoricalSeparation::separated_without( int const* left_out, int left_out_count, std::vector< char >* result ) {
			m_left_out_rows.clear() ;
			for( int s = 0; s < left_out_count; ++s ) {
				RUZ_CHECK( left_out[s] >= 0 && left_out[s] < m_n ) ;
				for( int t = 0; t < m_groups; ++t ) {
					m_left_out_rows.push_back( left_out[s] * m_groups + t ) ;
				}
			}
			m_rows.separated_without( m_left_out_rows.data(), int( m_left_out_rows.size() ), &m_row_flags ) ;
			return samples_of_rows( m_row_flags, result ) ;
		}

		std::string CategoricalSeparation::describe_marks( std::vector< ColumnName > const& names, std::vector< std::string > const& category_names ) const {
			RUZ_CHECK( names.size() == std::size_t( m_k ) ) ;
			auto const value = [this]( int i, int j ) { return m_x[ std::size_t( i ) * std::size_t( m_k ) + std::size_t( j ) ] ; } ;
			int first = 0 ;
			while( first < m_n && m_separated[ std::size_t( first ) ] ) {
				++first ;
			}
			std::vector< char > covered( std::size_t( m_n ), 0 ) ;
			std::string said ;
			for( int j = 0; j < m_k && first < m_n; ++j ) {
				ColumnName const& name = names[ std::size_t( j ) ] ;
				if( name.kind == ColumnName::other ) {
					continue ;
				}
				// A column marks the samples separated where every other
				// sample has one value there: those that have another.
				double const common = value( first, j ) ;
				bool one_value = true ;
				for( int i = 0; i < m_n && one_value; ++i ) {
					one_value = m_separated[ std::size_t( i ) ] || value( i, j ) == common ;
				}
				if( !one_value ) {
					continue ;
				}
				std::vector< int > per_category( std::size_t( m_groups ) + 1, 0 ) ;
				int count = 0 ;
				for( int i = 0; i < m_n; ++i ) {
					if( m_separated[ std::size_t( i ) ] && value( i, j ) != common ) {
						++per_category[ std::size_t( m_category[ std::size_t( i ) ] ) ] ;
						covered[ std::size_t( i ) ] = 1 ;
						++count ;
					}
				}
				if( count == 0 ) {
					continue ;
				}
				bool const one = ( count == 1 ) ;
				std::string outcomes ;
				for( std::size_t c = 0; c < per_category.size(); ++c ) {
					std::string const label = ( c < category_names.size() ) ? category_names[c] : std::to_string( c ) ;
					if( per_category[c] == count ) {
						outcomes = ( one ? "of category " : "all of category " ) + label ;
					} else if( per_category[c] > 0 ) {
						outcomes += ( outcomes.empty() ? "" : ", " ) + std::to_string( per_category[c] ) + " of category " + label ;
					}
				}
				bool const conditioning = name.kind == ColumnName::conditioning ;
				said += std::string( said.empty() ? "" : "; " )
					+ ( conditioning ? "the conditioning variant " : "the covariate level " ) + name.name
					+ " (its " + std::to_string( count ) + ( conditioning ? ( one ? " carrier, " : " carriers, " ) : ( one ? " sample, " : " samples, " ) )
					+ outcomes + ")" ;
			}
			if( said.empty() ) {
				return "no one covariate level or conditioning variant marks them, the covariates together separate them" ;
			}
			int const rest = m_count - int( std::count( covered.begin(), covered.end(), char( 1 ) ) ) ;
			if( rest > 0 ) {
				said += "; and " + std::to_string( rest ) + " that the covariates together separate" ;
			}
			return said ;
		}
	}
}
