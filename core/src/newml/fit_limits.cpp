#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <Eigen/Core>
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include "newml/fit_limits.hpp"
#include "newml/FixedParametersLogLikelihood.hpp"
#include "ridar/case_control/RegressionDesign.hpp"

namespace core {
	namespace impl {
		namespace {
			typedef ridar::case_control::LogLikelihood LogLikelihood ;
			typedef ridar::case_control::RegressionDesign RegressionDesign ;

			// A fit's design rows as the checks read them: one value per
			// parameter the fit moves, that parameter's column for a sample
			// at one of its levels.
			class FitRows {
			public:
				explicit FitRows( LogLikelihood const& model ):
					m_design( model.get_design() ),
					m_x( m_design.matrix() ),
					m_constant( m_design.get_predictor_level_blocks_constant() ),
					m_values( m_constant ? &m_design.get_constant_predictor_level_values() : nullptr ),
					m_blocks( m_constant ? nullptr : &m_design.get_predictor_level_blocks() ),
					m_probabilities( m_design.get_predictor_level_probabilities() ),
					m_W( m_design.get_number_of_predictor_columns() ),
					m_L( m_design.get_number_of_predictor_levels() )
				{
					LogLikelihood::IntegerMatrix const identity = model.identify_parameters() ;
					auto const* const held = dynamic_cast< FixedParametersLogLikelihood const* >( &model ) ;
					for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
						if( held == nullptr || !held->fixed()[ std::size_t( r ) ] ) {
							m_parameter.push_back( r ) ;
							m_column.push_back( identity( r, 1 ) ) ;
							m_outcome.push_back( identity( r, 0 ) ) ;
						}
					}
				}

				int size() const { return int( m_parameter.size() ) ; }
				int levels() const { return m_L ; }
				// The model's index of free parameter k.
				Eigen::Index parameter( int k ) const { return m_parameter[ std::size_t( k ) ] ; }
				// Parameter k's design column (0 the baseline).
				int column( int k ) const { return m_column[ std::size_t( k ) ] ; }
				// The outcome whose log odds parameter k moves.
				int outcome( int k ) const { return m_outcome[ std::size_t( k ) ] ; }
				bool genetic( int k ) const {
					int const c = m_column[ std::size_t( k ) ] ;
					return c >= 1 && c <= m_W ;
				}
				RegressionDesign const& design() const { return m_design ; }
				double probability( int i, int l ) const { return m_probabilities( i, l ) ; }
				// Row of sample i at level l, into row (size() values).
				void fill( int i, int l, double* row ) const {
					for( std::size_t k = 0; k < m_column.size(); ++k ) {
						int const c = m_column[k] ;
						row[k] = ( c >= 1 && c <= m_W ) ? predictor( i, l, c ) : m_x( i, c ) ;
					}
				}
				// Predictor or interaction column c (1 .. W) of sample i at
				// level l: the level's value where every sample has the same
				// (no interaction columns), which spares writing out the
				// blocks.
				double predictor( int i, int l, int c ) const {
					return m_constant ? ( *m_values )( l, c - 1 ) : ( *m_blocks )( i, Eigen::Index( l ) * m_W + c - 1 ) ;
				}
				// The value of genetic parameter k's column that the analysed
				// samples' levels have with the largest total probability
				// (the first of equal ones); false where the column's values
				// differ between samples at one level (interactions).
				bool commonest_value( int k, double* value ) const {
					if( !m_constant ) {
						return false ;
					}
					Eigen::VectorXd const totals = level_totals() ;
					double best = -1 ;
					for( int l = 0; l < m_L; ++l ) {
						double const v = predictor( 0, l, m_column[ std::size_t( k ) ] ) ;
						double total = 0 ;
						for( int other = 0; other < m_L; ++other ) {
							total += ( predictor( 0, other, m_column[ std::size_t( k ) ] ) == v ) ? totals( other ) : 0.0 ;
						}
						if( total > best ) {
							best = total ;
							*value = v ;
						}
					}
					return best > 0 ;
				}
				// Whether every sample has the same predictor values at a
				// level.
				bool constant() const { return m_constant ; }
				// Each level's probability summed over the analysed samples.
				Eigen::VectorXd level_totals() const {
					Eigen::VectorXd totals = Eigen::VectorXd::Zero( m_L ) ;
					for( ridar::SampleRange const& range: m_design.get_predictor_level_samples() ) {
						totals += m_probabilities.middleRows( range.begin(), range.size() ).leftCols( m_L ).colwise().sum().transpose() ;
					}
					return totals ;
				}
				// The free parameters' entries of a vector or matrix of all
				// parameters.
				Eigen::VectorXd pick( Eigen::VectorXd const& all ) const {
					Eigen::VectorXd result( size() ) ;
					for( int k = 0; k < size(); ++k ) {
						result( k ) = all( parameter( k ) ) ;
					}
					return result ;
				}
				Eigen::MatrixXd pick( Eigen::MatrixXd const& all ) const {
					Eigen::MatrixXd result( size(), size() ) ;
					for( int a = 0; a < size(); ++a ) {
						for( int b = 0; b < size(); ++b ) {
							result( a, b ) = all( parameter( a ), parameter( b ) ) ;
						}
					}
					return result ;
				}

			private:
				RegressionDesign const& m_design ;
				Eigen::MatrixXd const& m_x ;
				bool const m_constant ;
				Eigen::MatrixXd const* const m_values ;
				Eigen::MatrixXd const* const m_blocks ;
				Eigen::MatrixXd const& m_probabilities ;
				int const m_W ;
				int const m_L ;
				std::vector< Eigen::Index > m_parameter ;
				std::vector< int > m_column ;
				std::vector< int > m_outcome ;
			} ;

			// Calls visit( i, k ) for each analysed sample i whose outcome k
			// is one of 0 .. K-1.
			template< typename Visit >
			void each_sample( FitRows const& fit, int K, Visit const& visit ) {
				Eigen::VectorXd const& outcome = fit.design().outcome() ;
				for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						double const y = outcome( i ) ;
						if( y >= 0.0 && y < double( K ) ) {
							visit( i, int( y ) ) ;
						}
					}
				}
			}

			// column_spreads over the parameters a fit moves (those held
			// are 0), indexed by design column.
			Eigen::VectorXd spreads_of( FitRows const& fit, Eigen::VectorXd const& parameters ) {
				Eigen::Index const D = fit.design().matrix().cols() ;
				Eigen::VectorXd lowest = Eigen::VectorXd::Zero( D ), highest = Eigen::VectorXd::Zero( D ) ;
				for( int k = 0; k < fit.size(); ++k ) {
					Eigen::Index const c = fit.column( k ) ;
					lowest( c ) = std::min( lowest( c ), parameters( k ) ) ;
					highest( c ) = std::max( highest( c ), parameters( k ) ) ;
				}
				return highest - lowest ;
			}

			// g'M^-1 g at `parameters`, for score_rules_out_separation
			// below, the score g into *score; infinity where it proves
			// nothing.
			template< typename Samples >
			double score_bound( Samples const& samples, int group, Eigen::VectorXd const& parameters, Eigen::VectorXd* score ) {
				int const p = int( parameters.size() ) ;
				score->setZero( p ) ;
				Eigen::MatrixXd squares = Eigen::MatrixXd::Zero( p, p ) ;
				std::vector< double > other ;
				std::vector< double > own ;
				bool usable = true ;
				samples( [&]( double const* const* x, double const* probabilities, int count, double s ) {
					if( !usable ) {
						return ;
					}
					other.resize( std::size_t( count ) ) ;
					own.resize( std::size_t( count ) ) ;
					double L = 0 ;
					for( int first = 0; first < count; first += group ) {
						// The level's odds of each other outcome against the
						// sample's, as exp( -a'b ), scaled by the largest.
						double top = 0 ;
						for( int r = first; r < first + group; ++r ) {
							other[ std::size_t( r ) ] = -s * Eigen::Map< Eigen::VectorXd const >( x[r], p ).dot( parameters ) ;
							top = std::max( top, other[ std::size_t( r ) ] ) ;
						}
						double total = std::exp( -top ) ;
						for( int r = first; r < first + group; ++r ) {
							other[ std::size_t( r ) ] = std::exp( other[ std::size_t( r ) ] - top ) ;
							total += other[ std::size_t( r ) ] ;
						}
						double const pi = std::exp( -top ) / total ;
						for( int r = first; r < first + group; ++r ) {
							other[ std::size_t( r ) ] /= total ;
							own[ std::size_t( r ) ] = pi ;
						}
						L += probabilities[ first ] * pi ;
					}
					if( !( L > 0 ) || !std::isfinite( L ) ) {
						usable = false ;
						return ;
					}
					for( int r = 0; r < count; ++r ) {
						double const y = probabilities[r] * own[ std::size_t( r ) ] * other[ std::size_t( r ) ] / L ;
						Eigen::Map< Eigen::VectorXd const > const a( x[r], p ) ;
						*score += ( y * s ) * a ;
						squares.selfadjointView< Eigen::Lower >().rankUpdate( a, y * y ) ;
					}
				} ) ;
				// In units where M has a unit diagonal, and only where its
				// least eigenvalue stands well above rounding: along a
				// separation the rows' weights are nearly 0 and so is M,
				// and a bound from a matrix that rounding has made up
				// would prove what is false.
				Eigen::VectorXd const scale = squares.diagonal().cwiseSqrt() ;
				if( !usable || !( scale.minCoeff() > 0 ) || !scale.allFinite() ) {
					return std::numeric_limits< double >::infinity() ;
				}
				Eigen::MatrixXd const scaled = scale.cwiseInverse().asDiagonal()
					* Eigen::MatrixXd( squares.selfadjointView< Eigen::Lower >() ) * scale.cwiseInverse().asDiagonal() ;
				Eigen::SelfAdjointEigenSolver< Eigen::MatrixXd > const solver( scaled ) ;
				if( solver.info() != Eigen::Success || !( solver.eigenvalues().minCoeff() > 1e-8 ) ) {
					return std::numeric_limits< double >::infinity() ;
				}
				Eigen::VectorXd const along = solver.eigenvectors().transpose() * score->cwiseQuotient( scale ) ;
				double const bound = along.cwiseAbs2().cwiseQuotient( solver.eigenvalues() ).sum() ;
				return std::isfinite( bound ) ? bound : std::numeric_limits< double >::infinity() ;
			}

			// Whether the fit's own score shows that no direction d separates
			// its rows (a_r'd >= 0 for every row a_r = s x, > 0 for some),
			// sparing the linear programs. The score of the mixture
			// likelihood is a sum of the rows with weights above 0,
			// g = sum_r y_r a_r (y_r = q pi_own pi_other / L for a sample of
			// likelihood L at a level of probability q, the level's
			// probabilities of the sample's own outcome and of the row's
			// other one), and a separating d would have g'd = y'Ad >=
			// sqrt( d'Md ), M = sum_r y_r^2 a_r a_r' (the terms y_r a_r'd
			// being >= 0): g'M^-1 g below 1 rules every such d out
			// (Stiemke's alternative, at a point where the score is near
			// 0). Held to 1/4, and M's least eigenvalue (on a unit
			// diagonal) to 1e-8, far from rounding. samples( visit ) visits
			// each sample as the checks do, its rows in groups of `group`
			// (one level's, its outcome against each other one: 1 for a
			// binary phenotype, K - 1 for K categories) of equal
			// probability. One pass, as one evaluation of the second
			// derivative, and where the fit's score is not near enough 0
			// another from Newton's step beyond it (`information` the
			// free parameters'); false where they prove nothing.
			template< typename Samples >
			bool score_rules_out_separation( Samples const& samples, int group, Eigen::VectorXd const& parameters, Eigen::MatrixXd const& information ) {
				Eigen::VectorXd score ;
				double bound = score_bound( samples, group, parameters, &score ) ;
				if( bound < 0.25 || !std::isfinite( bound ) ) {
					return bound < 0.25 ;
				}
				// Any point gives such weights: Newton's step from the fit
				// leaves a score of the square of its size.
				Eigen::LDLT< Eigen::MatrixXd > const solver( information ) ;
				if( solver.info() != Eigen::Success || !solver.isPositive() ) {
					return false ;
				}
				Eigen::VectorXd const nearer = parameters + solver.solve( score ) ;
				if( !nearer.allFinite() ) {
					return false ;
				}
				bound = score_bound( samples, group, nearer, &score ) ;
				return bound < 0.25 ;
			}

			// The rows of a multinomial model's linear programs, one sample at
			// a time: each (level it has a probability of, outcome j other
			// than its own outcome k) is one row, the level's values in the
			// parameters of k and their negatives in those of j (b_0 = 0),
			// in the parameters' order (outcome-major); x'b > 0 where k beats
			// j along b. Visited as the logistic check's samples are,
			// visit( rows, probabilities, count, +1 ), the rows in the order
			// that multinomial_limit_gain counts them.
			class MultinomialRows {
			public:
				MultinomialRows( FitRows const& fit, int K ):
					m_fit( fit ),
					m_K( K ),
					m_value( std::size_t( fit.size() ), 0.0 ),
					m_rows( std::size_t( fit.levels() ) * std::size_t( K - 1 ) * std::size_t( fit.size() ), 0.0 ),
					m_row( std::size_t( fit.levels() ) * std::size_t( K - 1 ), nullptr ),
					m_probability( m_row.size(), 0.0 )
				{}

				template< typename Visit >
				void operator()( Visit&& visit ) const {
					int const P = m_fit.size() ;
					each_sample( m_fit, m_K, [&]( int i, int k ) {
						std::size_t count = 0 ;
						for( int l = 0; l < m_fit.levels(); ++l ) {
							double const q = m_fit.probability( i, l ) ;
							if( !( q > 0 ) ) {
								continue ;
							}
							m_fit.fill( i, l, m_value.data() ) ;
							for( int j = 0; j < m_K; ++j ) {
								if( j == k ) {
									continue ;
								}
								double* const row = m_rows.data() + count * std::size_t( P ) ;
								for( int r = 0; r < P; ++r ) {
									int const o = m_fit.outcome( r ) ;
									double const sign = ( o == k ) ? 1.0 : ( o == j ? -1.0 : 0.0 ) ;
									row[r] = sign * m_value[ std::size_t( r ) ] ;
								}
								m_row[ count ] = row ;
								m_probability[ count ] = q ;
								++count ;
							}
						}
						visit( static_cast< double const* const* >( m_row.data() ), static_cast< double const* >( m_probability.data() ), int( count ), 1.0 ) ;
					} ) ;
				}

			private:
				FitRows const& m_fit ;
				int const m_K ;
				mutable std::vector< double > m_value ;
				mutable std::vector< double > m_rows ;
				mutable std::vector< double const* > m_row ;
				mutable std::vector< double > m_probability ;
			} ;

			// The log of the supremum of a limit of a multinomial model's
			// mixture likelihood, less its log at `parameters` (the free
			// ones, into *fitted). Row r (counted as MultinomialRows visits
			// them) with toward( r ) > 0 has its sample's outcome k beat the
			// row's other outcome j in the limit, < 0 has j beat k, 0 keeps
			// their odds: the limit of a level's probability of k is 0 where
			// some j beats k, else the softmax of k among k and the
			// outcomes whose odds are kept, 1 where k beats all (a
			// separated row beats). That limit, averaged over each sample's
			// levels, is maximised as the logistic limit is
			// (separation::maximise_limit); -infinity where it is 0 for some
			// sample.
			template< typename Toward >
			double multinomial_limit_gain( FitRows const& fit, int K, Toward const& toward, Eigen::VectorXd const& parameters, double* fitted ) {
				int const P = fit.size() ;
				int const L = fit.levels() ;
				Eigen::VectorXd gradient( P ) ;
				Eigen::MatrixXd hessian( P, P ) ;
				std::vector< double > row( std::size_t( P ), 0.0 ) ;
				Eigen::VectorXd eta( K ), limit( K ) ;
				Eigen::VectorXd sample_gradient( P ), level_gradient( P ) ;
				Eigen::MatrixXd level_terms( P, P ) ;
				std::vector< char > kept( std::size_t( K ), 0 ) ;
				auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives, double* original_value ) {
					double value = 0, original = 0 ;
					if( derivatives ) {
						gradient.setZero() ;
						hessian.setZero() ;
					}
					int counted = 0 ;
					each_sample( fit, K, [&]( int i, int k ) {
						double whole = 0, moving = 0 ;
						if( derivatives ) {
							sample_gradient.setZero() ;
							level_terms.setZero() ;
						}
						for( int l = 0; l < L; ++l ) {
							double const q = fit.probability( i, l ) ;
							if( !( q > 0 ) ) {
								continue ;
							}
							fit.fill( i, l, row.data() ) ;
							eta.setZero() ;
							for( int a = 0; a < P; ++a ) {
								eta( fit.outcome( a ) ) += row[ std::size_t( a ) ] * at( a ) ;
							}
							// The outcomes the limit keeps beside k, in the
							// order the rows are counted.
							bool beaten = false ;
							for( int j = 0; j < K; ++j ) {
								int const way = ( j == k ) ? 0 : toward( counted++ ) ;
								kept[ std::size_t( j ) ] = ( j == k ) || way == 0 ;
								beaten = beaten || way < 0 ;
							}
							double const top = eta.maxCoeff() ;
							double all = 0, some = 0 ;
							for( int j = 0; j < K; ++j ) {
								double const e = std::exp( eta( j ) - top ) ;
								all += e ;
								limit( j ) = kept[ std::size_t( j ) ] ? e : 0.0 ;
								some += limit( j ) ;
							}
							limit /= some ;
							whole += q * std::exp( eta( k ) - top ) / all ;
							double const share = beaten ? 0.0 : q * limit( k ) ;
							moving += share ;
							if( derivatives && share > 0 ) {
								// d log pi / d b_( o, c ) = x_c ( [o = k] - pi_o ),
								// d2 = -x_c x_c' ( pi_o [o = o'] - pi_o pi_o' ).
								for( int a = 0; a < P; ++a ) {
									int const o = fit.outcome( a ) ;
									level_gradient( a ) = row[ std::size_t( a ) ] * ( ( o == k ? 1.0 : 0.0 ) - limit( o ) ) ;
								}
								for( int a = 0; a < P; ++a ) {
									int const o = fit.outcome( a ) ;
									for( int b = 0; b <= a; ++b ) {
										int const ob = fit.outcome( b ) ;
										double const curvature = row[ std::size_t( a ) ] * row[ std::size_t( b ) ]
											* ( ( o == ob ? limit( o ) : 0.0 ) - limit( o ) * limit( ob ) ) ;
										level_terms( a, b ) += share * ( level_gradient( a ) * level_gradient( b ) - curvature ) ;
									}
								}
								sample_gradient += share * level_gradient ;
							}
						}
						original += std::log( whole ) ;
						value += std::log( moving ) ;
						if( derivatives && moving > 0 ) {
							sample_gradient /= moving ;
							gradient += sample_gradient ;
							hessian.triangularView< Eigen::Lower >() += level_terms / moving ;
							hessian.selfadjointView< Eigen::Lower >().rankUpdate( sample_gradient, -1.0 ) ;
						}
					} ) ;
					if( original_value ) {
						*original_value = original ;
					}
					return value ;
				} ;
				Eigen::VectorXd b = parameters ;
				double at_fit = 0 ;
				double current = evaluate( b, true, &at_fit ) ;
				if( fitted ) {
					*fitted = at_fit ;
				}
				if( !std::isfinite( current ) || !std::isfinite( at_fit ) ) {
					return -std::numeric_limits< double >::infinity() ;
				}
				bool rest = false ;
				// Where only whether the limit reaches the fit matters, the
				// climb may stop short of it.
				double const floor = fitted ? at_fit - separation::Check::rounding_of( at_fit ) : -std::numeric_limits< double >::infinity() ;
				current = separation::maximise_limit( [&]( Eigen::VectorXd const& at, bool derivatives ) {
					return evaluate( at, derivatives, nullptr ) ;
				}, &b, gradient, hessian, current, &rest, floor ) ;
				return current - at_fit ;
			}

			// A multinomial model's mixture log-likelihood at `at` (the free
			// parameters).
			double multinomial_log_likelihood( FitRows const& fit, int K, Eigen::VectorXd const& at ) {
				int const P = fit.size() ;
				std::vector< double > row( std::size_t( P ), 0.0 ) ;
				Eigen::VectorXd eta( K ) ;
				double result = 0 ;
				each_sample( fit, K, [&]( int i, int k ) {
					double whole = 0 ;
					for( int l = 0; l < fit.levels(); ++l ) {
						double const q = fit.probability( i, l ) ;
						if( !( q > 0 ) ) {
							continue ;
						}
						fit.fill( i, l, row.data() ) ;
						eta.setZero() ;
						for( int a = 0; a < P; ++a ) {
							eta( fit.outcome( a ) ) += row[ std::size_t( a ) ] * at( a ) ;
						}
						double const top = eta.maxCoeff() ;
						whole += q * std::exp( eta( k ) - top ) / ( eta.array() - top ).exp().sum() ;
					}
					result += std::log( whole ) ;
				} ) ;
				return result ;
			}

			// Whether the rows of a multinomial model fitted to its present
			// point are separated along a direction that moves a genetic
			// parameter (any parameter, for the null model): some direction
			// b with x'( b_y - b_j ) >= 0 for every sample's row x (each
			// level it has a probability of), its outcome y and every other
			// outcome j (b_0 = 0), > 0 somewhere (the rows of
			// MultinomialRows). *gain as for the logistic model. Otherwise,
			// for a fit at rest (`at_rest`), whether the mixture likelihood
			// rises to a limit at infinity, as for the logistic model: along
			// the direction of least information relative to the rows'
			// cross products (each outcome's parameters with the levels'
			// cross products, weighted by their probabilities), along each
			// genetic parameter that ran past the estimate limit, or
			// barely informed, with its outcome's baseline taking up the
			// column's commonest value, or along the estimates; `covariance`
			// is read where it has the model's size.
			LimitFinding examine_multinomial(
				separation::Check& check, FitRows const& fit, int K, Eigen::VectorXd const& parameters,
				Eigen::MatrixXd const& information, Eigen::MatrixXd const& covariance,
				double* gain, bool null_model, bool at_rest, bool first_suffices, bool* covariates_at_limit
			) {
				int const P = fit.size() ;
				MultinomialRows const samples( fit, K ) ;
				auto const rows = [&]( auto&& visit ) {
					samples( [&]( double const* const* x, double const*, int count, double ) {
						for( int r = 0; r < count; ++r ) {
							visit( x[r], 1.0 ) ;
						}
					} ) ;
				} ;
				std::unique_ptr< bool[] > genetic( new bool[ std::size_t( std::max( P, 1 ) ) ] ) ;
				for( int r = 0; r < P; ++r ) {
					genetic[ std::size_t( r ) ] = null_model || fit.genetic( r ) ;
				}
				Eigen::MatrixXd const informed = fit.pick( information ) ;
				separation::Check::Verdict const verdict = score_rules_out_separation( samples, K - 1, parameters, informed )
					? separation::Check::Verdict::not_separated : check.decide( rows, P, genetic.get() ) ;
				if( verdict == separation::Check::Verdict::separated ) {
					double const limit = multinomial_limit_gain( fit, K, [&]( int r ) {
						return check.cone().separated( r ) ? 1 : 0 ;
					}, parameters, nullptr ) ;
					*gain = std::isfinite( limit ) ? std::max( limit, 0.0 ) : 0.0 ;
					return LimitFinding::separated ;
				}
				if( verdict == separation::Check::Verdict::others_separated && covariates_at_limit ) {
					*covariates_at_limit = true ;
				}
				if( verdict == separation::Check::Verdict::others_separated || !at_rest ) {
					return LimitFinding::neither ;
				}
				Eigen::MatrixXd cross_products = Eigen::MatrixXd::Zero( P, P ) ;
				std::vector< double > value( std::size_t( P ), 0.0 ) ;
				each_sample( fit, K, [&]( int i, int ) {
					for( int l = 0; l < fit.levels(); ++l ) {
						double const q = fit.probability( i, l ) ;
						if( q > 0 ) {
							fit.fill( i, l, value.data() ) ;
							Eigen::Map< Eigen::VectorXd const > const v( value.data(), P ) ;
							cross_products.selfadjointView< Eigen::Lower >().rankUpdate( v, q ) ;
						}
					}
				} ) ;
				Eigen::MatrixXd full = cross_products.selfadjointView< Eigen::Lower >() ;
				for( int a = 0; a < P; ++a ) {
					for( int b = 0; b < P; ++b ) {
						full( a, b ) = ( fit.outcome( a ) == fit.outcome( b ) ) ? full( a, b ) : 0.0 ;
					}
				}
				bool const has_covariance = covariance.rows() == information.rows() ;
				std::vector< double > directions ;
				// Each genetic column whose estimates part two outcomes by
				// more than the limit (the spread, which the baseline
				// outcome does not change) gives the direction of the
				// effect of the outcome farthest from the others (a
				// parameter alone, or for the baseline outcome all the
				// column's parameters against it): which outcome that is
				// is the same whichever is the baseline. A parameter barely
				// informed gives its own direction.
				Eigen::VectorXd const spreads = spreads_of( fit, parameters ) ;
				auto const baseline_of = [&]( int outcome ) {
					int baseline = -1 ;
					for( int b = 0; b < P && baseline < 0; ++b ) {
						baseline = ( fit.column( b ) == 0 && fit.outcome( b ) == outcome ) ? b : -1 ;
					}
					return baseline ;
				} ;
				// The direction of parameter r alone (r >= 0), or of the
				// baseline outcome against column c's parameters (r < 0).
				auto const add_direction = [&]( int r, int c, double commonest ) {
					std::size_t const at = directions.size() ;
					directions.resize( at + std::size_t( P ), 0.0 ) ;
					for( int o = 0; o < P; ++o ) {
						if( ( r >= 0 && o == r ) || ( r < 0 && fit.column( o ) == c ) ) {
							int const own = baseline_of( fit.outcome( o ) ) ;
							double const sign = ( r >= 0 ) ? 1.0 : -1.0 ;
							directions[ at + std::size_t( o ) ] = sign ;
							if( own >= 0 ) {
								directions[ at + std::size_t( own ) ] = -sign * commonest ;
							}
						}
					}
				} ;
				std::vector< char > column_taken( std::size_t( spreads.size() ), 0 ) ;
				for( int r = 0; r < P; ++r ) {
					int const c = fit.column( r ) ;
					double commonest = 0 ;
					if( !fit.genetic( r ) || baseline_of( fit.outcome( r ) ) < 0 || !fit.commonest_value( r, &commonest ) ) {
						continue ;
					}
					if( spreads( c ) > separation_estimate_limit ) {
						if( column_taken[ std::size_t( c ) ] ) {
							continue ;
						}
						column_taken[ std::size_t( c ) ] = 1 ;
						// The outcome whose effect lies farthest from the
						// mean of the outcomes' (the baseline's 0 among them):
						// the one that runs away from the others.
						double mean = 0 ;
						int count = 1 ;
						for( int o = 0; o < P; ++o ) {
							if( fit.column( o ) == c ) {
								mean += parameters( o ) ;
								++count ;
							}
						}
						mean /= double( count ) ;
						int farthest = -1 ;
						double distance = std::abs( mean ) ;
						for( int o = 0; o < P; ++o ) {
							if( fit.column( o ) == c && std::abs( parameters( o ) - mean ) > distance ) {
								distance = std::abs( parameters( o ) - mean ) ;
								farthest = o ;
							}
						}
						add_direction( farthest, c, commonest ) ;
					} else if( has_covariance && covariance( fit.parameter( r ), fit.parameter( r ) ) * full( r, r ) > 1.0 / separation::candidate_limit ) {
						add_direction( r, c, commonest ) ;
					}
				}
				Eigen::VectorXd step( P ) ;
				auto const limit = [&]( int sign, double* fitted ) {
					return multinomial_limit_gain( fit, K, [&]( int r ) {
						return sign * check.side_of( r ) ;
					}, parameters, fitted ) ;
				} ;
				// The likelihood at the fit, taken once for every candidate
				// asked about (and not at all where none is).
				double at_fit = std::numeric_limits< double >::quiet_NaN() ;
				auto const below = [&]( int way, double highest, double, double bound ) {
					check.candidate_step( highest, step.data() ) ;
					step *= ( way == 0 ) ? 1.0 : -1.0 ;
					if( std::isnan( at_fit ) ) {
						at_fit = multinomial_log_likelihood( fit, K, parameters ) ;
					}
					for( int k = 0; k < 6; ++k ) {
						if( !( multinomial_log_likelihood( fit, K, parameters + double( 1 << k ) * step ) - at_fit <= bound ) ) {
							return false ;
						}
					}
					return true ;
				} ;
				return check.supremum_finding(
					informed.data(), full.data(), P, samples, parameters.data(), directions.data(), int( directions.size() / std::size_t( P ) ),
					first_suffices, gain, limit, below
				) ;
			}

			// Whether some genetic parameter is barely informed at the fit:
			// its variance times its column's sum of squares over the
			// analysed samples' levels, weighted by their probabilities,
			// above the reciprocal of the check's candidate limit (a share
			// of information that no maximum of a logistic fit has but where
			// the outcome is rare). Where every sample has the same values
			// at a level, the sums come from the levels' total
			// probabilities.
			bool barely_informed( FitRows const& fit, Eigen::MatrixXd const& covariance ) {
				int const P = fit.size() ;
				int const L = fit.levels() ;
				Eigen::VectorXd const totals = fit.level_totals() ;
				for( int k = 0; k < P; ++k ) {
					if( !fit.genetic( k ) ) {
						continue ;
					}
					double squares = 0 ;
					if( fit.constant() ) {
						for( int l = 0; l < L; ++l ) {
							double const v = fit.predictor( 0, l, fit.column( k ) ) ;
							squares += totals( l ) * v * v ;
						}
					} else {
						for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
							for( int i = range.begin(); i < range.end(); ++i ) {
								for( int l = 0; l < L; ++l ) {
									double const q = fit.probability( i, l ) ;
									double const v = ( q > 0 ) ? fit.predictor( i, l, fit.column( k ) ) : 0.0 ;
									squares += q * v * v ;
								}
							}
						}
					}
					if( covariance( fit.parameter( k ), fit.parameter( k ) ) * squares > 1.0 / separation::candidate_limit ) {
						return true ;
					}
				}
				return false ;
			}
		}

		LimitFinding examine_fit(
			separation::Check& check,
			LogLikelihood const& model,
			Eigen::MatrixXd const& information,
			Eigen::MatrixXd const& covariance,
			double* gain,
			LimitQuestion question,
			bool* covariates_at_limit
		) {
			if( covariates_at_limit ) {
				*covariates_at_limit = false ;
			}
			bool const null_model = ( question == LimitQuestion::null_model ) ;
			bool const at_rest = ( question == LimitQuestion::alternative || question == LimitQuestion::whether ) ;
			RegressionDesign const& design = model.get_design() ;
			Eigen::Index const D = design.matrix().cols() ;
			Eigen::Index const all = model.get_parameters().size() ;
			int const K = model.number_of_outcomes() ;
			// A multinomial model has a column's parameter per outcome but
			// the baseline one.
			bool const multinomial = K > 2 && all == D * Eigen::Index( K - 1 ) ;
			if( ( all != D && !multinomial ) || all == 0 || information.rows() != all ) {
				return LimitFinding::neither ;
			}
			FitRows const fit( model ) ;
			int const P = fit.size() ;
			if( P == 0 ) {
				return LimitFinding::neither ;
			}
			Eigen::VectorXd const parameters = fit.pick( Eigen::VectorXd( model.get_parameters() ) ) ;
			// A direction along which the fit runs away moves more than the
			// baseline (which alone separates only a constant outcome).
			Eigen::VectorXd const spreads = spreads_of( fit, parameters ) ;
			double const largest = ( spreads.size() > 1 ) ? spreads.tail( spreads.size() - 1 ).maxCoeff() : 0.0 ;
			if( at_rest && !( largest > separation_estimate_limit ) && ( multinomial || covariance.rows() != all || !barely_informed( fit, covariance ) ) ) {
				return LimitFinding::neither ;
			}
			if( multinomial ) {
				return examine_multinomial( check, fit, K, parameters, information, covariance, gain, null_model, at_rest, question == LimitQuestion::whether, covariates_at_limit ) ;
			}
			int const L = fit.levels() ;
			Eigen::VectorXd const& outcome = design.outcome() ;
			// Room for the rows of one sample's levels, in the parameters'
			// order.
			std::vector< double > level_rows( std::size_t( L ) * std::size_t( P ), 0.0 ) ;
			std::vector< double const* > level_row( std::size_t( L ), nullptr ) ;
			std::vector< double > level_probability( std::size_t( L ), 0.0 ) ;
			auto const rows = [&]( auto&& visit ) {
				double* const row = level_rows.data() ;
				for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						double const s = ( outcome( i ) == 1.0 ) ? 1.0 : -1.0 ;
						for( int l = 0; l < L; ++l ) {
							if( fit.probability( i, l ) > 0 ) {
								fit.fill( i, l, row ) ;
								visit( static_cast< double const* >( row ), s ) ;
							}
						}
					}
				}
			} ;
			auto const samples = [&]( auto&& visit ) {
				for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						double const s = ( outcome( i ) == 1.0 ) ? 1.0 : -1.0 ;
						int count = 0 ;
						for( int l = 0; l < L; ++l ) {
							if( fit.probability( i, l ) > 0 ) {
								double* const row = level_rows.data() + std::size_t( count ) * std::size_t( P ) ;
								fit.fill( i, l, row ) ;
								level_row[ std::size_t( count ) ] = row ;
								level_probability[ std::size_t( count ) ] = fit.probability( i, l ) ;
								++count ;
							}
						}
						visit( static_cast< double const* const* >( level_row.data() ), static_cast< double const* >( level_probability.data() ), count, s ) ;
					}
				}
			} ;
			Eigen::MatrixXd cross_products = Eigen::MatrixXd::Zero( P, P ) ;
			for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					for( int l = 0; l < L; ++l ) {
						double const weight = fit.probability( i, l ) ;
						if( weight > 0 ) {
							fit.fill( i, l, level_rows.data() ) ;
							Eigen::Map< Eigen::VectorXd const > const v( level_rows.data(), P ) ;
							cross_products.selfadjointView< Eigen::Lower >().rankUpdate( v, weight ) ;
						}
					}
				}
			}
			Eigen::MatrixXd const full = cross_products.selfadjointView< Eigen::Lower >() ;
			Eigen::MatrixXd const informed = fit.pick( information ) ;
			// The predictor's columns are the genetic ones.
			std::unique_ptr< bool[] > genetic( new bool[ std::size_t( P ) ] ) ;
			for( int r = 0; r < P; ++r ) {
				genetic[ std::size_t( r ) ] = null_model || fit.genetic( r ) ;
			}
			// The rows decide at once, the estimates having run out: the
			// information need not be invertible (a stratum's genetic column
			// all 0, the variant monomorphic there).
			separation::Check::Verdict const verdict = score_rules_out_separation( samples, 1, parameters, informed )
				? separation::Check::Verdict::not_separated : check.decide( rows, P, genetic.get() ) ;
			if( verdict == separation::Check::Verdict::separated ) {
				// The likelihood-ratio test is that of the supremum, not of
				// where the fit stopped.
				*gain = check.separated_gain( samples, parameters.data(), P ) ;
				return LimitFinding::separated ;
			}
			if( verdict == separation::Check::Verdict::others_separated && covariates_at_limit ) {
				*covariates_at_limit = true ;
			}
			if( verdict == separation::Check::Verdict::others_separated || !at_rest ) {
				return LimitFinding::neither ;
			}
			// Beside the direction of least information, each genetic
			// parameter that ran out or is barely informed on its own, on
			// the scale where its column's commonest value (weighted by the
			// levels' probabilities) is 0: the baseline takes up that value,
			// so the rows at it (the samples of other strata, a rare
			// variant's non-carriers) stay where they are and only the rows
			// the parameter moves run to their limit. With several such
			// parameters (strata) the one that runs away need not be the
			// least informed, and the fit may have stopped short of where
			// the rows it leaves behind look still.
			std::vector< double > directions ;
			Eigen::MatrixXd const covariances = fit.pick( covariance ) ;
			int baseline = -1 ;
			for( int r = 0; r < P; ++r ) {
				baseline = ( fit.column( r ) == 0 && baseline < 0 ) ? r : baseline ;
			}
			for( int r = 0; r < P && baseline >= 0; ++r ) {
				bool const flagged = spreads( fit.column( r ) ) > separation_estimate_limit
					|| covariances( r, r ) * full( r, r ) > 1.0 / separation::candidate_limit ;
				double commonest = 0 ;
				if( fit.genetic( r ) && flagged && fit.commonest_value( r, &commonest ) ) {
					std::size_t const at = directions.size() ;
					directions.resize( at + std::size_t( P ), 0.0 ) ;
					directions[ at + std::size_t( r ) ] = 1.0 ;
					directions[ at + std::size_t( baseline ) ] = -commonest ;
				}
			}
			return check.supremum_finding(
				informed.data(), full.data(), P, samples, parameters.data(), directions.data(), int( directions.size() / std::size_t( P ) ),
				question == LimitQuestion::whether, gain
			) ;
		}

		Eigen::VectorXd column_spreads( LogLikelihood const& model ) {
			LogLikelihood::IntegerMatrix const identity = model.identify_parameters() ;
			Eigen::Index const D = model.get_design().matrix().cols() ;
			Eigen::VectorXd lowest = Eigen::VectorXd::Zero( D ), highest = Eigen::VectorXd::Zero( D ) ;
			for( Eigen::Index r = 0; r < identity.rows(); ++r ) {
				Eigen::Index const c = identity( r, 1 ) ;
				double const b = model.get_parameters()( r ) ;
				lowest( c ) = std::min( lowest( c ), b ) ;
				highest( c ) = std::max( highest( c ), b ) ;
			}
			return highest - lowest ;
		}

		bool genetic_barely_informed( LogLikelihood const& model, Eigen::MatrixXd const& covariance ) {
			if( covariance.rows() != model.get_parameters().size() ) {
				return false ;
			}
			FitRows const fit( model ) ;
			int const P = fit.size() ;
			int const L = fit.levels() ;
			Eigen::VectorXd const totals = fit.level_totals() ;
			Eigen::VectorXd const spreads = spreads_of( fit, fit.pick( Eigen::VectorXd( model.get_parameters() ) ) ) ;
			for( int r = 0; r < P; ++r ) {
				if( !fit.genetic( r ) || !( spreads( fit.column( r ) ) > separation_estimate_limit ) ) {
					continue ;
				}
				// The contrasts of this parameter with the baseline outcome
				// and with each parameter of the same column before it.
				Eigen::Index const a = fit.parameter( r ) ;
				double variance = covariance( a, a ) ;
				for( int s = 0; s < r; ++s ) {
					if( fit.column( s ) == fit.column( r ) ) {
						Eigen::Index const b = fit.parameter( s ) ;
						variance = std::max( variance, covariance( a, a ) + covariance( b, b ) - 2.0 * covariance( a, b ) ) ;
					}
				}
				double squares = 0 ;
				if( fit.constant() ) {
					for( int l = 0; l < L; ++l ) {
						double const v = fit.predictor( 0, l, fit.column( r ) ) ;
						squares += totals( l ) * v * v ;
					}
				} else {
					for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
						for( int i = range.begin(); i < range.end(); ++i ) {
							for( int l = 0; l < L; ++l ) {
								double const q = fit.probability( i, l ) ;
								double const v = ( q > 0 ) ? fit.predictor( i, l, fit.column( r ) ) : 0.0 ;
								squares += q * v * v ;
							}
						}
					}
				}
				if( !( variance * squares <= 1.0 / separation::candidate_limit ) ) {
					return true ;
				}
			}
			return false ;
		}

		Eigen::MatrixXd parameter_metric( LogLikelihood const& model ) {
			Eigen::Index const all = model.get_parameters().size() ;
			Eigen::MatrixXd result = Eigen::MatrixXd::Identity( all, all ) ;
			FitRows const fit( model ) ;
			int const P = fit.size() ;
			int const K = std::max( model.number_of_outcomes(), 2 ) ;
			if( P == 0 ) {
				return result ;
			}
			Eigen::MatrixXd cross_products = Eigen::MatrixXd::Zero( P, P ) ;
			std::vector< double > value( std::size_t( P ), 0.0 ) ;
			for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					for( int l = 0; l < fit.levels(); ++l ) {
						double const q = fit.probability( i, l ) ;
						if( q > 0 ) {
							fit.fill( i, l, value.data() ) ;
							cross_products.selfadjointView< Eigen::Lower >().rankUpdate( Eigen::Map< Eigen::VectorXd const >( value.data(), P ), q ) ;
						}
					}
				}
			}
			Eigen::MatrixXd const full = cross_products.selfadjointView< Eigen::Lower >() ;
			for( int a = 0; a < P; ++a ) {
				for( int b = 0; b < P; ++b ) {
					double const contrast = ( ( fit.outcome( a ) == fit.outcome( b ) ) ? 1.0 : 0.0 ) - 1.0 / double( K ) ;
					result( fit.parameter( a ), fit.parameter( b ) ) = full( a, b ) * contrast ;
				}
			}
			return result ;
		}
	}
}
