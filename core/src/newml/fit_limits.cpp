#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>
#include <Eigen/Core>
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
#include <Eigen/QR>
#include "newml/fit_limits.hpp"
#include "newml/FixedParametersLogLikelihood.hpp"
#include "newml/score_certificate.hpp"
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
				// (the first of equal ones). Where the column's values differ
				// between samples at a level (interactions), that of the
				// level of largest total probability, where every analysed
				// sample has the same value there (a product with a
				// covariate at the level coded 0, centred); false where
				// they differ there too.
				bool commonest_value( int k, double* value ) const {
					Eigen::VectorXd const totals = level_totals() ;
					if( !m_constant ) {
						Eigen::Index commonest = 0 ;
						if( !( totals.maxCoeff( &commonest ) > 0 ) ) {
							return false ;
						}
						int const l = int( commonest ) ;
						int const c = m_column[ std::size_t( k ) ] ;
						bool first = true ;
						for( ridar::SampleRange const& range: m_design.get_predictor_level_samples() ) {
							for( int i = range.begin(); i < range.end(); ++i ) {
								double const v = predictor( i, l, c ) ;
								if( first ) {
									*value = v ;
									first = false ;
								} else if( !( std::abs( v - *value ) <= 1e-12 * std::max( 1.0, std::abs( *value ) ) ) ) {
									return false ;
								}
							}
						}
						return !first ;
					}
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
					// Centring the levels summed them already: the pass is
					// not made again for each check.
					if( double const* const known = m_design.get_predictor_level_totals() ) {
						return Eigen::Map< Eigen::VectorXd const >( known, m_L ) ;
					}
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

			// The weight y_r > 0 of each row in the fit's score at
			// `parameters` (score_rules_out_separation below says what they
			// are), one per row in the order the samples are visited into
			// *weights; false where some sample's likelihood is not above 0
			// or not finite.
			template< typename Samples >
			bool row_weights( Samples const& samples, int group, Eigen::VectorXd const& parameters, std::vector< double >* weights ) {
				int const p = int( parameters.size() ) ;
				weights->clear() ;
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
						// The largest's exponent is 0, its exponential 1
						// exactly: not taken.
						double const own_odds = ( top == 0.0 ) ? 1.0 : std::exp( -top ) ;
						double total = own_odds ;
						for( int r = first; r < first + group; ++r ) {
							double const v = other[ std::size_t( r ) ] - top ;
							other[ std::size_t( r ) ] = ( v == 0.0 ) ? 1.0 : std::exp( v ) ;
							total += other[ std::size_t( r ) ] ;
						}
						double const pi = own_odds / total ;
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
						weights->push_back( probabilities[r] * own[ std::size_t( r ) ] * other[ std::size_t( r ) ] / L ) ;
					}
				} ) ;
				return usable ;
			}

			// Whether the weights of the fit's score at `parameters` prove
			// that no direction separates the rows
			// (weights_rule_out_separation), for score_rules_out_separation
			// below, the score g into *score and the weights into *y;
			// *usable false where they could not be read.
			template< typename Samples >
			bool score_proves( Samples const& samples, int group, Eigen::VectorXd const& parameters, Eigen::VectorXd* score, bool* usable, std::vector< double >* weights, std::vector< double >* room ) {
				int const p = int( parameters.size() ) ;
				score->setZero( p ) ;
				std::vector< double >& y = *weights ;
				*usable = p > 0 && row_weights( samples, group, parameters, &y ) ;
				if( !*usable ) {
					y.clear() ;
					return false ;
				}
				// Each row a = s x times its weight y, p values each (every
				// value written below).
				std::vector< double >& weighted = *room ;
				weighted.resize( y.size() * std::size_t( p ) ) ;
				std::size_t row = 0 ;
				samples( [&]( double const* const* x, double const*, int count, double s ) {
					for( int r = 0; r < count; ++r, ++row ) {
						double* const to = weighted.data() + row * std::size_t( p ) ;
						for( int k = 0; k < p; ++k ) {
							to[k] = y[ row ] * s * x[r][k] ;
						}
					}
				} ) ;
				typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;
				Eigen::Map< RowMatrix const > const rows( weighted.data(), Eigen::Index( y.size() ), p ) ;
				*score = rows.colwise().sum().transpose() ;
				return weights_rule_out_separation( rows, usable, nullptr, score ) ;
			}

			// Whether the fit's own score shows that no direction d separates
			// its rows (a_r'd >= 0 for every row a_r = s x, > 0 for some),
			// sparing the linear programs. The score of the mixture
			// likelihood is a sum of the rows with weights above 0,
			// g = sum_r y_r a_r (y_r = q pi_own pi_other / L for a sample of
			// likelihood L at a level of probability q, the level's
			// probabilities of the sample's own outcome and of the row's
			// other one): near a maximum, weights that nearly balance the
			// rows, which weights_rule_out_separation reads (Stiemke's
			// alternative: positive weights that balance the rows exactly
			// leave no separating direction). samples( visit ) visits
			// each sample as the checks do, its rows in groups of `group`
			// (one level's, its outcome against each other one: 1 for a
			// binary phenotype, K - 1 for K categories) of equal
			// probability. One pass, as one evaluation of the second
			// derivative, and where the fit's score is not near enough 0
			// another from Newton's step beyond it (`information` the
			// free parameters'); false where they prove nothing. The
			// weights at the fit are left in *weights (empty where some
			// sample's likelihood is not above 0).
			template< typename Samples >
			bool score_rules_out_separation( Samples const& samples, int group, Eigen::VectorXd const& parameters, Eigen::MatrixXd const& information, std::vector< double >* weights ) {
				Eigen::VectorXd score ;
				bool usable = false ;
				std::vector< double > room ;
				if( score_proves( samples, group, parameters, &score, &usable, weights, &room ) || !usable ) {
					return usable ;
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
				std::vector< double > nearer_weights ;
				return score_proves( samples, group, nearer, &score, &usable, &nearer_weights, &room ) ;
			}

			// Whether the rows are separated along a direction that moves a
			// genetic parameter, decided by a linear program over the
			// genetic parameters alone where the rest of the design is
			// shown to take no part in any separation; false where it is
			// not shown (the full program then decides), else *verdict and,
			// where separated, each row's flag (in the order the samples
			// are visited) in *separated_rows. `y` holds the rows' weights
			// in the fit's score (row_weights), empty where there are none.
			//
			// Where every sample has the same predictor values at a level,
			// each genetic parameter's outcome's baseline can take up the
			// value its column has at the level of largest total
			// probability: a row's value of the parameter becomes its own
			// less that value times its value of the baseline, exactly 0
			// for the rows at that level (and at any with the same values),
			// and the rows' values of the other parameters are unchanged.
			// A separating direction puts those "base" rows at >= 0 too,
			// along the other parameters alone; where the fit's own weights
			// on them prove that no direction of those parameters separates
			// them (weights_rule_out_separation, which also makes their
			// weighted cross products positive definite) every such
			// direction leaves them all at 0 and so is 0 there. The
			// separating directions are then those of the genetic
			// parameters over the other rows: one small program in place
			// of one over every row and parameter, with the same rows
			// separated and every separation moving a genetic parameter.
			template< typename Samples >
			bool genetic_decision(
				separation::Check& check, FitRows const& fit, Samples const& samples, std::vector< double > const& y,
				separation::Check::Verdict* verdict, std::vector< char >* separated_rows
			) {
				int const P = fit.size() ;
				if( !fit.constant() ) {
					return false ;
				}
				// Each genetic parameter's index among the genetic ones (-1
				// for the others) and its outcome's baseline; the others'
				// indices among themselves.
				std::vector< int > genetic_index( std::size_t( P ), -1 ), other_index( std::size_t( P ), -1 ), baseline( std::size_t( P ), -1 ) ;
				int G = 0, O = 0 ;
				for( int k = 0; k < P; ++k ) {
					if( fit.genetic( k ) ) {
						genetic_index[ std::size_t( k ) ] = G++ ;
						for( int b = 0; b < P && baseline[ std::size_t( k ) ] < 0; ++b ) {
							baseline[ std::size_t( k ) ] = ( fit.column( b ) == 0 && fit.outcome( b ) == fit.outcome( k ) ) ? b : -1 ;
						}
						if( baseline[ std::size_t( k ) ] < 0 ) {
							return false ;
						}
					} else {
						other_index[ std::size_t( k ) ] = O++ ;
					}
				}
				if( G == 0 || O == 0 ) {
					return false ;
				}
				Eigen::VectorXd const totals = fit.level_totals() ;
				Eigen::Index commonest = 0 ;
				if( !( totals.maxCoeff( &commonest ) > 0 ) ) {
					return false ;
				}
				std::vector< double > base_value( std::size_t( P ), 0.0 ) ;
				for( int k = 0; k < P; ++k ) {
					base_value[ std::size_t( k ) ] = fit.genetic( k ) ? fit.predictor( 0, int( commonest ), fit.column( k ) ) : 0.0 ;
				}
				if( y.empty() ) {
					return false ;
				}
				// The base rows' weighted values of the other parameters,
				// and the other rows' of the genetic ones (signed), with
				// each of those rows' index.
				std::vector< double > base_rows, genetic_rows, value( std::size_t( G ), 0.0 ) ;
				base_rows.reserve( y.size() * std::size_t( O ) ) ;
				std::vector< int > genetic_row_index ;
				int row = 0 ;
				samples( [&]( double const* const* x, double const*, int count, double s ) {
					for( int r = 0; r < count; ++r, ++row ) {
						bool base = true ;
						for( int k = 0; k < P; ++k ) {
							if( genetic_index[ std::size_t( k ) ] >= 0 ) {
								double const v = x[r][k] - base_value[ std::size_t( k ) ] * x[r][ baseline[ std::size_t( k ) ] ] ;
								value[ std::size_t( genetic_index[ std::size_t( k ) ] ) ] = s * v ;
								base = base && v == 0.0 ;
							}
						}
						if( base ) {
							double const w = y[ std::size_t( row ) ] * s ;
							for( int k = 0; k < P; ++k ) {
								if( other_index[ std::size_t( k ) ] >= 0 ) {
									base_rows.push_back( w * x[r][k] ) ;
								}
							}
						} else {
							genetic_rows.insert( genetic_rows.end(), value.begin(), value.end() ) ;
							genetic_row_index.push_back( row ) ;
						}
					}
				} ) ;
				typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;
				// Any of the base rows proves it where their weighted cross
				// products stay positive definite: a separating direction
				// puts them at 0 and so is 0. Rows whose correction is too
				// large for the proof (those that bear most of a rare
				// level's imbalance) are left out, a few times.
				Eigen::VectorXd corrections ;
				bool proved = false ;
				for( int attempt = 0; attempt < 3 && !proved; ++attempt ) {
					Eigen::Map< RowMatrix const > const weighted( base_rows.data(), Eigen::Index( base_rows.size() / std::size_t( O ) ), O ) ;
					bool usable = false ;
					proved = weights_rule_out_separation( weighted, &usable, &corrections ) ;
					if( proved || !usable || corrections.size() != weighted.rows() ) {
						break ;
					}
					std::size_t kept = 0 ;
					for( Eigen::Index r = 0; r < weighted.rows(); ++r ) {
						if( corrections( r ) <= 0.5 ) {
							std::copy( base_rows.begin() + std::ptrdiff_t( std::size_t( r ) * std::size_t( O ) ), base_rows.begin() + std::ptrdiff_t( std::size_t( r + 1 ) * std::size_t( O ) ), base_rows.begin() + std::ptrdiff_t( kept * std::size_t( O ) ) ) ;
							++kept ;
						}
					}
					base_rows.resize( kept * std::size_t( O ) ) ;
				}
				if( !proved ) {
					return false ;
				}
				separated_rows->assign( std::size_t( row ), 0 ) ;
				std::size_t const rows = genetic_row_index.size() ;
				*verdict = separation::Check::Verdict::not_separated ;
				if( rows == 0 ) {
					return true ;
				}
				// Every direction of the genetic parameters counts: a
				// separation among them moves one.
				*verdict = check.decide( [&]( auto&& visit ) {
					for( std::size_t r = 0; r < rows; ++r ) {
						visit( genetic_rows.data() + r * std::size_t( G ), 1.0 ) ;
					}
				}, G, nullptr ) ;
				if( *verdict != separation::Check::Verdict::not_separated ) {
					*verdict = separation::Check::Verdict::separated ;
					for( std::size_t r = 0; r < rows; ++r ) {
						( *separated_rows )[ std::size_t( genetic_row_index[r] ) ] = check.cone().separated( int( r ) ) ? 1 : 0 ;
					}
				}
				return true ;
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
				// The rows do not depend on the parameters: they are
				// written out once, for every pass the checks make.
				MultinomialRows( FitRows const& fit, int K ) {
					int const P = fit.size() ;
					std::size_t count = 0 ;
					each_sample( fit, K, [&]( int i, int ) {
						for( int l = 0; l < fit.levels(); ++l ) {
							count += ( fit.probability( i, l ) > 0 ) ? std::size_t( K - 1 ) : 0 ;
						}
					} ) ;
					m_rows.assign( count * std::size_t( P ), 0.0 ) ;
					m_row.assign( count, nullptr ) ;
					m_probability.assign( count, 0.0 ) ;
					std::vector< double > value( std::size_t( P ), 0.0 ) ;
					std::size_t r = 0 ;
					each_sample( fit, K, [&]( int i, int k ) {
						m_first.push_back( r ) ;
						for( int l = 0; l < fit.levels(); ++l ) {
							double const q = fit.probability( i, l ) ;
							if( !( q > 0 ) ) {
								continue ;
							}
							fit.fill( i, l, value.data() ) ;
							for( int j = 0; j < K; ++j ) {
								if( j == k ) {
									continue ;
								}
								double* const row = m_rows.data() + r * std::size_t( P ) ;
								for( int a = 0; a < P; ++a ) {
									int const o = fit.outcome( a ) ;
									double const sign = ( o == k ) ? 1.0 : ( o == j ? -1.0 : 0.0 ) ;
									row[a] = sign * value[ std::size_t( a ) ] ;
								}
								m_row[r] = row ;
								m_probability[r] = q ;
								++r ;
							}
						}
					} ) ;
					m_first.push_back( r ) ;
				}

				template< typename Visit >
				void operator()( Visit&& visit ) const {
					for( std::size_t i = 0; i + 1 < m_first.size(); ++i ) {
						std::size_t const first = m_first[i] ;
						visit( static_cast< double const* const* >( m_row.data() + first ), static_cast< double const* >( m_probability.data() + first ), int( m_first[ i + 1 ] - first ), 1.0 ) ;
					}
				}

			private:
				std::vector< double > m_rows ;
				std::vector< double const* > m_row ;
				std::vector< double > m_probability ;
				// Each sample's first row, and the end.
				std::vector< std::size_t > m_first ;
			} ;

			// The levels of a multinomial model's mixture likelihood, read
			// once for all of one fit's limits: a row of the free
			// parameters' values (as FitRows fills them) per analysed
			// sample and level it has a probability of, in the order that
			// MultinomialRows visits them, with the level's probability;
			// each sample's first row and outcome. The free parameters of
			// one outcome come in runs, each taken up by the blocked
			// products of the derivatives. Holds the room for the linear
			// predictors, sized once. A sample's levels differ only in the
			// genetic parameters' values: the others' are kept once per
			// sample as well, so that their parts of the derivatives are
			// summed over the samples rather than over every level.
			class MultinomialLevels {
			public:
				struct Run {
					int start ;
					int size ;
					int outcome ;
				} ;
				typedef Eigen::Matrix< double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor > RowMatrix ;

				MultinomialLevels( FitRows const& fit, int K ):
					m_K( K )
				{
					int const P = fit.size() ;
					int count = 0 ;
					each_sample( fit, K, [&]( int i, int ) {
						for( int l = 0; l < fit.levels(); ++l ) {
							count += ( fit.probability( i, l ) > 0 ) ? 1 : 0 ;
						}
					} ) ;
					m_x.resize( count, P ) ;
					m_q.resize( count ) ;
					std::vector< double > row( std::size_t( P ), 0.0 ) ;
					int r = 0 ;
					each_sample( fit, K, [&]( int i, int k ) {
						m_first.push_back( r ) ;
						m_outcome.push_back( k ) ;
						for( int l = 0; l < fit.levels(); ++l ) {
							double const q = fit.probability( i, l ) ;
							if( q > 0 ) {
								fit.fill( i, l, row.data() ) ;
								m_x.row( r ) = Eigen::Map< Eigen::RowVectorXd const >( row.data(), P ) ;
								m_q( r ) = q ;
								++r ;
							}
						}
					} ) ;
					m_first.push_back( r ) ;
					for( int a = 0; a < P; ++a ) {
						if( m_runs.empty() || m_runs.back().outcome != fit.outcome( a ) ) {
							m_runs.push_back( Run{ a, 0, fit.outcome( a ) } ) ;
						}
						++m_runs.back().size ;
						m_parameter_outcome.push_back( fit.outcome( a ) ) ;
						if( fit.genetic( a ) ) {
							m_genetic.push_back( a ) ;
						}
					}
					int const N = int( m_outcome.size() ) ;
					m_sample_x = Eigen::MatrixXd::Zero( N, P ) ;
					for( int i = 0; i < N; ++i ) {
						if( m_first[ std::size_t( i ) ] < m_first[ std::size_t( i + 1 ) ] ) {
							m_sample_x.row( i ) = m_x.row( m_first[ std::size_t( i ) ] ) ;
						}
					}
					for( int a: m_genetic ) {
						m_sample_x.col( a ).setZero() ;
					}
					m_sample_rows = m_sample_x ;
					int const runs = int( m_runs.size() ) ;
					m_nonzero_first.reserve( std::size_t( N ) * std::size_t( runs + 1 ) ) ;
					for( int i = 0; i < N; ++i ) {
						for( int run = 0; run < runs; ++run ) {
							m_nonzero_first.push_back( int( m_nonzero.size() ) ) ;
							for( int a = m_runs[ std::size_t( run ) ].start; a < m_runs[ std::size_t( run ) ].start + m_runs[ std::size_t( run ) ].size; ++a ) {
								if( m_sample_rows( i, a ) != 0.0 ) {
									m_nonzero.push_back( a ) ;
								}
							}
						}
						m_nonzero_first.push_back( int( m_nonzero.size() ) ) ;
					}
					m_eta.resize( count, K ) ;
				}

				int K() const { return m_K ; }
				int rows() const { return int( m_x.rows() ) ; }
				int samples() const { return int( m_outcome.size() ) ; }
				int first( int sample ) const { return m_first[ std::size_t( sample ) ] ; }
				int outcome( int sample ) const { return m_outcome[ std::size_t( sample ) ] ; }
				// Each row's values, one column per free parameter.
				Eigen::MatrixXd const& x() const { return m_x ; }
				double probability( int r ) const { return m_q( r ) ; }
				std::vector< Run > const& runs() const { return m_runs ; }
				// The free parameters whose values differ between a
				// sample's levels (the genetic ones), in order.
				std::vector< int > const& genetic() const { return m_genetic ; }
				// The outcome whose log odds free parameter a moves.
				int parameter_outcome( int a ) const { return m_parameter_outcome[ std::size_t( a ) ] ; }
				// Each sample's values of the other parameters (its levels
				// share them), 0 in the genetic parameters' columns.
				Eigen::MatrixXd const& sample_x() const { return m_sample_x ; }
				// The same, row by row.
				RowMatrix const& sample_rows() const { return m_sample_rows ; }
				// The free parameters of run `run` in which sample i's
				// value is not 0, in order: from nonzero( i, run ) to
				// nonzero( i, run + 1 ).
				int const* nonzero( int i, int run ) const {
					return m_nonzero.data() + m_nonzero_first[ std::size_t( i ) * ( m_runs.size() + 1 ) + std::size_t( run ) ] ;
				}
				// Each row's linear predictors at `at` (the free
				// parameters), one column per outcome (0 for the baseline
				// outcome's), into eta().
				void predict( Eigen::VectorXd const& at ) const {
					m_eta.setZero() ;
					for( Run const& run: m_runs ) {
						m_eta.col( run.outcome ).noalias() += m_x.middleCols( run.start, run.size ) * at.segment( run.start, run.size ) ;
					}
				}
				Eigen::MatrixXd const& eta() const { return m_eta ; }
				// The largest change a step makes to a row's log odds of one
				// outcome against another (the same whatever the baseline
				// outcome); eta() is left at the step's predictors.
				double reach( Eigen::VectorXd const& step ) const {
					predict( step ) ;
					return ( m_eta.rowwise().maxCoeff() - m_eta.rowwise().minCoeff() ).maxCoeff() ;
				}

			private:
				int const m_K ;
				Eigen::MatrixXd m_x ;
				Eigen::VectorXd m_q ;
				std::vector< int > m_first ;
				std::vector< int > m_outcome ;
				std::vector< Run > m_runs ;
				std::vector< int > m_genetic ;
				std::vector< int > m_parameter_outcome ;
				Eigen::MatrixXd m_sample_x ;
				RowMatrix m_sample_rows ;
				std::vector< int > m_nonzero ;
				std::vector< int > m_nonzero_first ;
				mutable Eigen::MatrixXd m_eta ;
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
			//
			// A level of probability q whose limit gives k the share
			// s = q pi_k of its sample's limit L has the derivatives
			// d log pi_k / d b_( o, c ) = x_c ( [o = k] - pi_o ) and
			// d2 = -x_c x_c' ( pi_o [o = o'] - pi_o pi_o' ): the Hessian of
			// log L is the sum over the levels of x x' times
			// (s / L) M( o, o' ), M = ( e_k - pi )( e_k - pi )' - diag( pi )
			// + pi pi', less g g' for the sample's gradient g. A sample's
			// levels share their values of every parameter but the genetic
			// ones, and its gradient's entry of such a parameter is its
			// value times the sum of its rows' ( s / L )( [o = k] - pi_o ):
			// among those parameters both parts are, for each pair of
			// outcomes, the samples' cross products weighted by the sum of
			// their rows' entries of ( s / L ) M less the product of those
			// sums, summed sample by sample.
			// The genetic parameters' rows are summed over the levels.
			// multinomial_limit_gain's room for its evaluations, sized by the
			// first limit of one set of levels and kept for the others, so
			// that a search through many limits allocates it once. Every
			// entry a limit reads is written by that limit first.
			struct MultinomialLimitRoom {
				std::vector< char > kept ;
				std::vector< char > part ;
				Eigen::VectorXd gradient ;
				Eigen::MatrixXd hessian ;
				Eigen::MatrixXd limit ;
				Eigen::MatrixXd weights ;
				Eigen::VectorXd share ;
				Eigen::VectorXd moving ;
				Eigen::MatrixXd factors ;
				Eigen::MatrixXd sample_factors ;
				Eigen::MatrixXd sample_weights ;
				Eigen::MatrixXd genetic_gradients ;
				Eigen::MatrixXd level_sums ;
				Eigen::MatrixXd sample_row_weights ;
				Eigen::MatrixXd genetic_entries ;
				MultinomialLevels::RowMatrix accumulated ;
				Eigen::VectorXd all ;
				// The likelihood's log at the points limits of these levels
				// were maximised from, as the first of them took it (each
				// a pass over every row): the limits of one search start
				// from one or two points.
				std::vector< Eigen::VectorXd > fit_points ;
				std::vector< double > fit_values ;
			} ;

			// A row's part in a multinomial limit (multinomial_limit_gain
			// reads it off the outcomes each row's limit keeps).
			char const row_beaten = 0, row_won = 1, row_moving = 2 ;
			// A row's outcome this far below its top log odds may have an
			// exponential that underflows: such a won row is taken the
			// long way, as every row was.
			double const row_won_exponent = 700.0 ;
			// How many points' likelihoods a limits' room keeps.
			std::size_t const remembered_fits = 4 ;

			// How far out a climb from a limit's maximum starts: the row
			// nearest the candidate's 0 but off it moved this far along
			// it (in log odds), at most 1e6 times this for the farthest,
			// so that the climb starts where the likelihood is its limit
			// to within rounding; and the distance back to the point each
			// of its stages doubles its distance from.
			double const multinomial_climb_start = 16.0 ;
			// A limit this far below the fit's log-likelihood is not
			// climbed.
			double const multinomial_climb_margin = 1.0 ;

			// multinomial_limit_gain (as said above the room): *maximiser
			// (where given) is left at the point the climb leaves. With
			// `unit` (where given: a step that moves the rows' linear
			// predictors by at most 1), the likelihood is
			// climbed from `parameters` as separation::Check climbs a
			// logistic one from its limit's maximum, out along `unit`, in
			// place of the limit's maximisation: guarded Newton steps,
			// which turn the direction the effects run off along as the
			// likelihood rises, and the distance from where it started
			// doubled after each stage; the highest value reached less
			// that at `parameters` where the climb runs on toward a
			// limit, -infinity where it comes to rest at a finite point.
			template< typename Toward >
			double multinomial_limit_gain(
				MultinomialLevels const& levels, Toward const& toward, Eigen::VectorXd const& parameters, double* fitted, MultinomialLimitRoom* room,
				Eigen::VectorXd* maximiser = nullptr, Eigen::VectorXd const* unit = nullptr, double const* reference = nullptr,
				double const* hopeless = nullptr
			) {
				int const K = levels.K() ;
				int const P = int( levels.x().cols() ) ;
				int const R = levels.rows() ;
				int const N = levels.samples() ;
				std::vector< int > const& genetic = levels.genetic() ;
				Eigen::Index const G = Eigen::Index( genetic.size() ) ;
				Eigen::VectorXd& gradient = room->gradient ;
				gradient.resize( P ) ;
				// Its lower triangle is the one written and read.
				Eigen::MatrixXd& hessian = room->hessian ;
				hessian.setZero( P, P ) ;
				// Which outcomes each row's limit keeps beside its sample's
				// (1), and whether some other beats it (the row's last
				// entry), read from toward() once.
				std::vector< char >& kept = room->kept ;
				kept.assign( std::size_t( R ) * std::size_t( K + 1 ), 0 ) ;
				{
					int counted = 0 ;
					for( int i = 0; i < N; ++i ) {
						int const k = levels.outcome( i ) ;
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							char* const keep = kept.data() + std::size_t( r ) * std::size_t( K + 1 ) ;
							bool beaten = false ;
							for( int j = 0; j < K; ++j ) {
								int const way = ( j == k ) ? 0 : toward( counted++ ) ;
								keep[j] = ( j == k ) || way == 0 ;
								beaten = beaten || way < 0 ;
							}
							keep[K] = beaten ;
						}
					}
				}
				// Each row's part in the limit, read off kept once: a row
				// some other outcome beats (row_beaten) adds nothing to its
				// sample's limit; one whose outcome beats every other
				// (row_won) adds its whole probability, its limit's share
				// of its outcome exactly 1 wherever that outcome's
				// exponential is not lost to underflow, and nothing to the
				// derivatives (each factor and entry is 1 - 1 or 0 - 0);
				// only the rest (row_moving: some other outcome's odds
				// kept) need the outcomes' exponentials at every point.
				std::vector< char >& part = room->part ;
				part.resize( std::size_t( R ) ) ;
				for( int i = 0; i < N; ++i ) {
					int const k = levels.outcome( i ) ;
					for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
						char const* const keep = kept.data() + std::size_t( r ) * std::size_t( K + 1 ) ;
						char kind = row_won ;
						if( keep[K] ) {
							kind = row_beaten ;
						} else {
							for( int j = 0; j < K; ++j ) {
								if( j != k && keep[j] ) {
									kind = row_moving ;
								}
							}
						}
						part[ std::size_t( r ) ] = kind ;
					}
				}
				// Each row's limit of the outcomes' probabilities, and the
				// entries of its (s / L) M, outcome o' after o.
				Eigen::MatrixXd& limit = room->limit ;
				Eigen::MatrixXd& weights = room->weights ;
				Eigen::VectorXd& share = room->share ;
				limit.resize( R, K ) ;
				weights.resize( R, K * K ) ;
				share.resize( R ) ;
				// Each sample's limit L.
				Eigen::VectorXd& moving = room->moving ;
				moving.resize( N ) ;
				// The derivatives' factors per row and their sums per
				// sample (the derivative pass says what they are).
				Eigen::MatrixXd& factors = room->factors ;
				Eigen::MatrixXd& sample_factors = room->sample_factors ;
				Eigen::MatrixXd& sample_weights = room->sample_weights ;
				factors.resize( R, K ) ;
				sample_factors.resize( N, K ) ;
				sample_weights.resize( N, K * K ) ;
				Eigen::MatrixXd& genetic_gradients = room->genetic_gradients ;
				Eigen::MatrixXd& level_sums = room->level_sums ;
				Eigen::MatrixXd& sample_row_weights = room->sample_row_weights ;
				Eigen::MatrixXd& genetic_entries = room->genetic_entries ;
				genetic_gradients.resize( N, G ) ;
				level_sums.resize( N, G * K ) ;
				sample_row_weights.resize( N, G ) ;
				genetic_entries.resize( P, G ) ;
				// The shared parameters' blocks, row by row.
				MultinomialLevels::RowMatrix& accumulated = room->accumulated ;
				accumulated.resize( P, P ) ;
				Eigen::VectorXd& all = room->all ;
				all.resize( K ) ;
				// The point whose value was taken last, and that value: the
				// climb asks for the derivatives where it has just taken
				// the value (the point it steps on to), whose rows' limits
				// are those above, so that pass is not made again.
				Eigen::VectorXd last_point ;
				double last_value = std::numeric_limits< double >::quiet_NaN() ;
				auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives, double* original_value ) {
					double value = 0, original = 0 ;
					bool const known = derivatives && !original_value && last_point.size() == at.size() && last_point == at ;
					if( known ) {
						value = last_value ;
					} else {
						levels.predict( at ) ;
					}
					Eigen::MatrixXd const& eta = levels.eta() ;
					for( int i = 0; i < N && !known; ++i ) {
						int const k = levels.outcome( i ) ;
						double whole = 0 ;
						moving( i ) = 0 ;
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							char const* const keep = kept.data() + std::size_t( r ) * std::size_t( K + 1 ) ;
							// The fit's own log needs every row's
							// probability; the limit alone, those of the
							// moving rows.
							char const kind = part[ std::size_t( r ) ] ;
							if( !original_value && kind == row_beaten ) {
								share( r ) = 0.0 ;
								continue ;
							}
							double const top = eta.row( r ).maxCoeff() ;
							if( !original_value && kind == row_won && eta( r, k ) - top > -row_won_exponent ) {
								share( r ) = levels.probability( r ) ;
								moving( i ) += share( r ) ;
								continue ;
							}
							double total = 0, some = 0 ;
							for( int j = 0; j < K; ++j ) {
								double const e = std::exp( eta( r, j ) - top ) ;
								total += e ;
								all( j ) = e ;
								limit( r, j ) = keep[j] ? e : 0.0 ;
								some += limit( r, j ) ;
							}
							limit.row( r ) /= some ;
							double const q = levels.probability( r ) ;
							whole += q * all( k ) / total ;
							share( r ) = keep[K] ? 0.0 : q * limit( r, k ) ;
							moving( i ) += share( r ) ;
						}
						// The fit's own log is asked for once, at the start.
						original += original_value ? std::log( whole ) : 0.0 ;
						value += std::log( moving( i ) ) ;
					}
					if( original_value ) {
						*original_value = original ;
					}
					last_point = at ;
					last_value = value ;
					// No step is taken from where the limit is not finite.
					if( !derivatives || !std::isfinite( value ) ) {
						return value ;
					}
					// Each row's factors ( s / L )( [o = k] - pi_o ) and
					// entries of ( s / L ) M; their sums over each sample's
					// rows, less the products of the factors' sums (the
					// sample's g g' over the parameters its levels share);
					// and the genetic parameters' entries of each sample's
					// gradient.
					factors.setZero() ;
					weights.setZero() ;
					sample_factors.setZero() ;
					sample_weights.setZero() ;
					genetic_gradients.setZero() ;
					level_sums.setZero() ;
					for( int i = 0; i < N; ++i ) {
						int const k = levels.outcome( i ) ;
						if( !( moving( i ) > 0 ) ) {
							continue ;
						}
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							if( !( share( r ) > 0 ) || part[ std::size_t( r ) ] == row_won ) {
								continue ;
							}
							double const w = share( r ) / moving( i ) ;
							for( int o = 0; o < K; ++o ) {
								double const go = ( o == k ? 1.0 : 0.0 ) - limit( r, o ) ;
								factors( r, o ) = w * go ;
								for( int p = 0; p < K; ++p ) {
									double const gp = ( p == k ? 1.0 : 0.0 ) - limit( r, p ) ;
									double const curvature = ( o == p ? limit( r, o ) : 0.0 ) - limit( r, o ) * limit( r, p ) ;
									weights( r, o * K + p ) = w * ( go * gp - curvature ) ;
								}
							}
							sample_factors.row( i ) += factors.row( r ) ;
							sample_weights.row( i ) += weights.row( r ) ;
							for( std::size_t j = 0; j < genetic.size(); ++j ) {
								int const a = genetic[j] ;
								int const o = levels.parameter_outcome( a ) ;
								double const value = levels.x()( r, a ) ;
								genetic_gradients( i, Eigen::Index( j ) ) += factors( r, o ) * value ;
								for( int p = 0; p < K; ++p ) {
									level_sums( i, Eigen::Index( j ) * K + p ) += weights( r, o * K + p ) * value ;
								}
							}
						}
						for( int o = 0; o < K; ++o ) {
							for( int p = 0; p < K; ++p ) {
								sample_weights( i, o * K + p ) -= sample_factors( i, o ) * sample_factors( i, p ) ;
							}
						}
					}
					std::vector< MultinomialLevels::Run > const& runs = levels.runs() ;
					Eigen::MatrixXd const& shared = levels.sample_x() ;
					MultinomialLevels::RowMatrix const& shared_rows = levels.sample_rows() ;
					for( MultinomialLevels::Run const& run: runs ) {
						gradient.segment( run.start, run.size ).noalias() = shared.middleCols( run.start, run.size ).transpose() * sample_factors.col( run.outcome ) ;
					}
					for( std::size_t j = 0; j < genetic.size(); ++j ) {
						gradient( genetic[j] ) = genetic_gradients.col( Eigen::Index( j ) ).sum() ;
					}
					// The shared parameters' part, summed sample by sample
					// into each pair of outcomes' block (0 wherever a genetic
					// parameter is in it): the levels' and covariates'
					// indicators leave most of a sample's values 0, which
					// add nothing and are passed over.
					accumulated.setZero() ;
					for( std::size_t b = 0; b < runs.size(); ++b ) {
						for( std::size_t a = b; a < runs.size(); ++a ) {
							int const pair = runs[a].outcome * K + runs[b].outcome ;
							for( int i = 0; i < N; ++i ) {
								double const w = sample_weights( i, pair ) ;
								if( w == 0.0 ) {
									continue ;
								}
								double const* const values = shared_rows.data() + std::size_t( i ) * std::size_t( P ) ;
								int const* const along_a = levels.nonzero( i, int( a ) ) ;
								int const* const end_a = levels.nonzero( i, int( a ) + 1 ) ;
								int const* const along_b = levels.nonzero( i, int( b ) ) ;
								int const* const end_b = levels.nonzero( i, int( b ) + 1 ) ;
								for( int const* j = along_a; j != end_a; ++j ) {
									double const v = w * values[ *j ] ;
									double* const to = accumulated.data() + std::size_t( *j ) * std::size_t( P ) ;
									// Only the lower triangle is read.
									for( int const* m = along_b; m != end_b && *m <= *j; ++m ) {
										to[ *m ] += v * values[ *m ] ;
									}
								}
							}
						}
					}
					hessian.triangularView< Eigen::Lower >() = accumulated ;
					// Each genetic parameter's entries with the shared ones:
					// each sample's value of the shared parameter times its
					// rows' entries of ( s / L ) M times the genetic value
					// (summed in the pass above), less its gradient's genetic
					// entry times its factors' sum; every genetic parameter's
					// at once for each outcome.
					for( MultinomialLevels::Run const& run: runs ) {
						int const p = run.outcome ;
						for( std::size_t j = 0; j < genetic.size(); ++j ) {
							sample_row_weights.col( Eigen::Index( j ) ) = level_sums.col( Eigen::Index( j ) * K + p )
								- genetic_gradients.col( Eigen::Index( j ) ).cwiseProduct( sample_factors.col( p ) ) ;
						}
						auto entries = genetic_entries.topRows( run.size ) ;
						entries.noalias() = shared.middleCols( run.start, run.size ).transpose() * sample_row_weights ;
						for( std::size_t j = 0; j < genetic.size(); ++j ) {
							int const a = genetic[j] ;
							for( int c = run.start; c < run.start + run.size; ++c ) {
								hessian( std::max( a, c ), std::min( a, c ) ) = entries( c - run.start, Eigen::Index( j ) ) ;
							}
						}
					}
					// The genetic parameters' pairs: the levels' part summed
					// over the rows, the gradients' products over the
					// samples' genetic entries.
					for( std::size_t j = 0; j < genetic.size(); ++j ) {
						for( std::size_t m = 0; m <= j; ++m ) {
							int const a = genetic[j], c = genetic[m] ;
							double const levels_part = ( weights.col( levels.parameter_outcome( a ) * K + levels.parameter_outcome( c ) ).cwiseProduct( levels.x().col( a ) ) ).dot( levels.x().col( c ) ) ;
							hessian( a, c ) = levels_part - genetic_gradients.col( Eigen::Index( j ) ).dot( genetic_gradients.col( Eigen::Index( m ) ) ) ;
						}
					}
					return value ;
				} ;
				Eigen::VectorXd b = parameters ;
				double at_fit = 0 ;
				std::size_t seen = 0 ;
				while( seen < room->fit_points.size() && !( room->fit_points[ seen ].size() == b.size() && room->fit_points[ seen ] == b ) ) {
					++seen ;
				}
				double current = 0 ;
				if( seen < room->fit_points.size() ) {
					at_fit = room->fit_values[ seen ] ;
					current = evaluate( b, true, nullptr ) ;
				} else {
					current = evaluate( b, true, &at_fit ) ;
					if( room->fit_points.size() < remembered_fits ) {
						room->fit_points.push_back( b ) ;
						room->fit_values.push_back( at_fit ) ;
					}
				}
				if( fitted ) {
					*fitted = at_fit ;
				}
				if( !std::isfinite( current ) || !std::isfinite( at_fit ) ) {
					return -std::numeric_limits< double >::infinity() ;
				}
				if( hopeless && !unit ) {
					// Each sample's limit is at most its rows that no
					// other outcome beats, each at its whole probability.
					double bound = 0 ;
					for( int i = 0; i < N; ++i ) {
						double most = 0 ;
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							most += ( part[ std::size_t( r ) ] != row_beaten ) ? levels.probability( r ) : 0.0 ;
						}
						bound += std::log( most ) ;
					}
					if( bound - ( reference ? *reference : at_fit ) <= *hopeless ) {
						if( maximiser ) {
							*maximiser = b ;
						}
						return bound - at_fit ;
					}
				}
				auto const value_at = [&]( Eigen::VectorXd const& at, bool derivatives ) {
					return evaluate( at, derivatives, nullptr ) ;
				} ;
				if( unit ) {
					auto const reach = [&]( Eigen::VectorXd const& step ) {
						return levels.reach( step ) ;
					} ;
					Eigen::VectorXd const anchor = b - multinomial_climb_start * *unit ;
					double const top = separation::climb_in_stages( value_at, reach, &b, anchor, gradient, hessian, current ) ;
					if( maximiser ) {
						*maximiser = b ;
					}
					return top - at_fit ;
				}
				bool rest = false ;
				// Where only whether the limit reaches the fit matters, the
				// climb may stop short of it.
				double const target = reference ? *reference : at_fit ;
				double const floor = fitted ? target - separation::Check::rounding_of( target ) : -std::numeric_limits< double >::infinity() ;
				// A parting's limit (`reference` given), climbed from far
				// off, turns early.
				current = separation::maximise_limit( value_at, &b, gradient, hessian, current, &rest, floor, reference != nullptr ) ;
				if( maximiser ) {
					*maximiser = b ;
				}
				return current - at_fit ;
			}

			// A multinomial model's mixture log-likelihood at `at` (the free
			// parameters).
			double multinomial_log_likelihood( MultinomialLevels const& levels, Eigen::VectorXd const& at ) {
				int const K = levels.K() ;
				levels.predict( at ) ;
				Eigen::MatrixXd const& eta = levels.eta() ;
				double result = 0 ;
				for( int i = 0; i < levels.samples(); ++i ) {
					int const k = levels.outcome( i ) ;
					double whole = 0 ;
					for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
						double const top = eta.row( r ).maxCoeff() ;
						double total = 0 ;
						for( int j = 0; j < K; ++j ) {
							total += std::exp( eta( r, j ) - top ) ;
						}
						whole += levels.probability( r ) * std::exp( eta( r, k ) - top ) / total ;
					}
					result += std::log( whole ) ;
				}
				return result ;
			}

			// The genotype levels whose effects a multinomial fit's genetic
			// columns can move alone: where every sample has the same
			// predictor values at a level (no interactions) and the
			// genetic columns every outcome moves, taken against the level
			// of largest total probability, single out a level l other
			// than it exactly (coefficients d of those columns that put l
			// at 1 and every other level some sample may have at 0). Each
			// outcome's effect at l against the commonest level is then d
			// times its parameters of those columns (the baseline
			// outcome's 0). visit( d, shift, effects ) for each such
			// level: d indexed by design column (0 but at those columns),
			// shift the commonest level's values times d (what a baseline
			// parameter takes up to leave that level where it is),
			// effects per outcome 0 .. K-1. A gen model's rarest
			// homozygote runs off along such a level's direction, the
			// difference of two columns', and no one column's; the
			// spread of a level's effects, like a column's, is the same
			// whatever the baseline outcome.
			template< typename Visit >
			void each_singled_out_level( FitRows const& fit, int K, Eigen::VectorXd const& parameters, Visit const& visit ) {
				int const P = fit.size() ;
				int const L = fit.levels() ;
				int const W = fit.design().get_number_of_predictor_columns() ;
				if( !fit.constant() || W < 2 || L < 3 || K < 2 ) {
					return ;
				}
				std::vector< int > free_count( std::size_t( W + 1 ), 0 ) ;
				for( int r = 0; r < P; ++r ) {
					if( fit.genetic( r ) ) {
						++free_count[ std::size_t( fit.column( r ) ) ] ;
					}
				}
				std::vector< int > columns ;
				for( int c = 1; c <= W; ++c ) {
					if( free_count[ std::size_t( c ) ] == K - 1 ) {
						columns.push_back( c ) ;
					}
				}
				if( columns.size() < 2 ) {
					return ;
				}
				Eigen::VectorXd const totals = fit.level_totals() ;
				Eigen::Index commonest = 0 ;
				if( !( totals.maxCoeff( &commonest ) > 0 ) ) {
					return ;
				}
				std::vector< int > present ;
				for( int l = 0; l < L; ++l ) {
					if( l != int( commonest ) && totals( l ) > 0 ) {
						present.push_back( l ) ;
					}
				}
				if( present.size() < 2 ) {
					return ;
				}
				Eigen::MatrixXd against( Eigen::Index( present.size() ), Eigen::Index( columns.size() ) ) ;
				for( std::size_t a = 0; a < present.size(); ++a ) {
					for( std::size_t j = 0; j < columns.size(); ++j ) {
						against( Eigen::Index( a ), Eigen::Index( j ) ) = fit.predictor( 0, present[a], columns[j] ) - fit.predictor( 0, int( commonest ), columns[j] ) ;
					}
				}
				Eigen::ColPivHouseholderQR< Eigen::MatrixXd > const decomposition( against ) ;
				Eigen::VectorXd coefficients( W + 1 ) ;
				Eigen::VectorXd effects( K ) ;
				for( std::size_t a = 0; a < present.size(); ++a ) {
					Eigen::VectorXd const target = Eigen::VectorXd::Unit( Eigen::Index( present.size() ), Eigen::Index( a ) ) ;
					Eigen::VectorXd const d = decomposition.solve( target ) ;
					if( !d.allFinite() || !( ( against * d - target ).cwiseAbs().maxCoeff() <= 1e-9 ) ) {
						continue ;
					}
					coefficients.setZero() ;
					double shift = 0 ;
					for( std::size_t j = 0; j < columns.size(); ++j ) {
						coefficients( columns[j] ) = d( Eigen::Index( j ) ) ;
						shift += fit.predictor( 0, int( commonest ), columns[j] ) * d( Eigen::Index( j ) ) ;
					}
					effects.setZero() ;
					for( int r = 0; r < P; ++r ) {
						if( fit.genetic( r ) && fit.outcome( r ) >= 1 && fit.outcome( r ) < K ) {
							effects( fit.outcome( r ) ) += coefficients( fit.column( r ) ) * parameters( r ) ;
						}
					}
					visit( coefficients, shift, effects ) ;
				}
			}

			// How many of the best scored edges of append_parting_directions
			// have their limits maximised: each costs a maximisation either
			// way, on rows already found at a limit. With more than two
			// genetic parameters the edges' limits are climbed on from the
			// start their sweep gives, each several times dearer, and only
			// the best is taken (three cost a third more on a whole run with
			// two interaction covariates).
			int const parting_directions = 3 ;

			// How many rounds over the genetic parameters' planes
			// append_parting_directions makes at most where there are more
			// than two: each round sweeps one plane per parameter, cheap
			// beside a maximisation.
			int const parting_rounds = 3 ;

			// The possible carriers' rows a sweep of partings reads (the
			// samples without possible carriers are the same in every
			// limit): each one's genetic part less the commonest values
			// (m values each, in `parts`) and their size, its
			// probability, what it keeps of its sample's likelihood on its
			// outcome's side (`whole`: its probability where its outcome
			// then has the whole of it), its outcome's probability at the
			// point swept from (`outcome`: the row at 0 keeps q times it)
			// and its sample; each such sample's first row and sign.
			struct PartingRows {
				struct Carrier { double q ; double whole ; double outcome ; double size ; int sample ; } ;
				std::vector< Carrier > carriers ;
				std::vector< double > parts ;
				std::vector< std::size_t > first ;
				std::vector< double > signs ;
			} ;

			// The directions of m genetic parameters along which a limit's
			// log, scored at the point `partings` were read at, is highest
			// (as append_parting_directions below says): at most `wanted`,
			// best first, each way along one direction taken once, m values
			// each into *chosen and their scores into *scores; `oriented`,
			// each pointing the way its limit scored higher. `from` (m
			// values) is the direction the turns start from where m > 2.
			inline void best_partings(
				PartingRows const& partings, int m, std::vector< double > const& from, int wanted,
				std::vector< double >* chosen, std::vector< double >* scores, bool oriented = false
			) {
				double const pi = std::acos( -1.0 ) ;
				std::vector< PartingRows::Carrier > const& carriers = partings.carriers ;
				std::vector< double > const& parts = partings.parts ;
				std::vector< std::size_t > const& first = partings.first ;
				std::vector< double > const& signs = partings.signs ;
				int const n = int( signs.size() ) ;
				// Each row's place in the plane being swept: the angle of
				// its part there folded into ( -pi/2, pi/2 ] and the way it
				// was folded (+1, or -1 where turned by pi), or way 0 where
				// its part there is 0; and its state.
				struct Row { double angle ; int fold ; int state ; } ;
				std::vector< Row > rows( carriers.size() ) ;
				std::vector< std::size_t > order ;
				std::vector< double > logs( std::size_t( 2 * n ), 0.0 ) ;
				std::vector< int > touched ;
				// Sweeps the plane of genetic directions u and w (m values
				// each): along the edge at angle theta, v = -sin theta u +
				// cos theta w, a row of angle phi and fold o lies at o sin(
				// phi - theta ) times its size: on its fold's side before
				// its own edge, at 0 on it, on the other side after. The
				// edges are swept in order of their angles, the likelihood
				// of each sample a row of which the edge passes taken
				// again: the limit's log along each way (+v and -v) in each
				// cell between edges and on each edge, in one pass. Each
				// edge's score, the highest of the cells beside it and of
				// the edge itself (its rows at 0 as at `rest`) either way,
				// with its angle, into *scored.
				auto const sweep = [&]( double const* u, double const* w, std::vector< std::pair< double, double > >* scored ) {
					scored->clear() ;
					double scale = 0 ;
					{
						double su = 0, sw = 0 ;
						for( int k = 0; k < m; ++k ) {
							su += std::abs( u[k] ) ;
							sw += std::abs( w[k] ) ;
						}
						scale = std::max( su, sw ) ;
					}
					order.clear() ;
					for( std::size_t r = 0; r < carriers.size(); ++r ) {
						double a[2] = { 0, 0 } ;
						for( int k = 0; k < m; ++k ) {
							a[0] += parts[ r * std::size_t( m ) + std::size_t( k ) ] * u[k] ;
							a[1] += parts[ r * std::size_t( m ) + std::size_t( k ) ] * w[k] ;
						}
						Row& row = rows[r] ;
						row.angle = 0 ;
						row.fold = 0 ;
						if( !( std::abs( a[0] ) + std::abs( a[1] ) <= 1e-12 * carriers[r].size * scale ) ) {
							row.angle = std::atan2( a[1], a[0] ) ;
							row.fold = 1 ;
							if( row.angle > 0.5 * pi || row.angle <= -0.5 * pi ) {
								row.angle += ( row.angle > 0 ) ? -pi : pi ;
								row.fold = -1 ;
							}
							order.push_back( r ) ;
						}
						// Before every edge: each row on the side of its fold.
						row.state = row.fold ;
					}
					std::sort( order.begin(), order.end(), [&]( std::size_t a, std::size_t b ) { return rows[a].angle < rows[b].angle ; } ) ;
					// Each sample's log along each way, and the sum over the
					// samples of finite ones with the count of those at 0.
					double sums[2] = { 0, 0 } ;
					int lost[2] = { 0, 0 } ;
					auto const take = [&]( int i, double change ) {
						for( int way = 0; way < 2; ++way ) {
							double& value = logs[ std::size_t( 2 * i + way ) ] ;
							if( change > 0 ) {
								double const along = ( way == 0 ) ? 1.0 : -1.0 ;
								double L = 0 ;
								for( std::size_t r = first[ std::size_t( i ) ]; r < first[ std::size_t( i ) + 1 ]; ++r ) {
									double const side = along * signs[ std::size_t( i ) ] * rows[r].state ;
									L += ( rows[r].fold == 0 || side == 0 ) ? carriers[r].q * carriers[r].outcome : ( side > 0 ? carriers[r].whole : 0.0 ) ;
								}
								value = ( L > 0 ) ? std::log( L ) : -std::numeric_limits< double >::infinity() ;
							}
							if( std::isfinite( value ) ) {
								sums[way] += change * value ;
							} else {
								lost[way] += ( change > 0 ) ? 1 : -1 ;
							}
						}
					} ;
					auto const total = [&]( int way ) {
						return ( lost[way] > 0 ) ? -std::numeric_limits< double >::infinity() : sums[way] ;
					} ;
					for( int i = 0; i < n; ++i ) {
						take( i, 1.0 ) ;
					}
					double before = std::max( total( 0 ), total( 1 ) ) ;
					// The way the score was highest along (1: against v).
					int before_way = ( total( 1 ) > total( 0 ) ) ? 1 : 0 ;
					for( std::size_t k = 0; k < order.size(); ) {
						std::size_t end = k ;
						double const angle = rows[ order[k] ].angle ;
						while( end < order.size() && rows[ order[ end ] ].angle - angle <= 1e-12 ) {
							++end ;
						}
						touched.clear() ;
						for( std::size_t j = k; j < end; ++j ) {
							touched.push_back( carriers[ order[j] ].sample ) ;
						}
						std::sort( touched.begin(), touched.end() ) ;
						touched.erase( std::unique( touched.begin(), touched.end() ), touched.end() ) ;
						double score = before ;
						int way = before_way ;
						for( int const state: { 0, -1 } ) {
							for( int const i: touched ) {
								take( i, -1.0 ) ;
							}
							for( std::size_t j = k; j < end; ++j ) {
								rows[ order[j] ].state = state * rows[ order[j] ].fold ;
							}
							for( int const i: touched ) {
								take( i, 1.0 ) ;
							}
							for( int const w: { 0, 1 } ) {
								way = ( total( w ) > score ) ? w : way ;
								score = std::max( score, total( w ) ) ;
							}
						}
						before = std::max( total( 0 ), total( 1 ) ) ;
						before_way = ( total( 1 ) > total( 0 ) ) ? 1 : 0 ;
						if( std::isfinite( score ) ) {
							// Oriented, against v is v turned by pi.
							scored->emplace_back( score, angle + ( ( oriented && way == 1 ) ? pi : 0.0 ) ) ;
						}
						k = end ;
					}
				} ;
				// The directions found, each with its score (m values each
				// after it), best first once sorted.
				std::vector< std::pair< double, std::size_t > > found ;
				std::vector< double > found_directions ;
				std::vector< std::pair< double, double > > scored ;
				auto const keep = [&]( double score, double const* u, double const* w, double angle ) {
					found.emplace_back( score, found_directions.size() ) ;
					for( int k = 0; k < m; ++k ) {
						found_directions.push_back( -std::sin( angle ) * u[k] + std::cos( angle ) * w[k] ) ;
					}
				} ;
				std::vector< double > u( std::size_t( m ), 0.0 ), w( std::size_t( m ), 0.0 ) ;
				if( m == 2 ) {
					u[0] = 1.0 ;
					w[1] = 1.0 ;
					sweep( u.data(), w.data(), &scored ) ;
					if( scored.size() < 2 ) {
						// All the possible carriers' rows in one line: the
						// fit's own direction parts them no other way.
						return ;
					}
					std::size_t const kept = std::min( scored.size(), std::size_t( std::max( wanted, 0 ) ) ) ;
					std::partial_sort( scored.begin(), scored.begin() + std::ptrdiff_t( kept ), scored.end(), []( auto const& a, auto const& b ) { return a.first > b.first ; } ) ;
					for( std::size_t k = 0; k < kept; ++k ) {
						keep( scored[k].first, u.data(), w.data(), scored[k].second ) ;
					}
				} else if( m > 2 ) {
					double size = 0 ;
					for( int k = 0; k < m; ++k ) {
						u[ std::size_t( k ) ] = from[ std::size_t( k ) ] ;
						size += u[ std::size_t( k ) ] * u[ std::size_t( k ) ] ;
					}
					if( !( size > 0 ) || !std::isfinite( size ) ) {
						return ;
					}
					for( double& value: u ) {
						value /= std::sqrt( size ) ;
					}
					double best = -std::numeric_limits< double >::infinity() ;
					for( int round = 0; round < parting_rounds; ++round ) {
						bool turned = false ;
						for( int j = 0; j < m; ++j ) {
							// The plane of u and parameter j's own
							// direction, where they are not one.
							if( !( 1.0 - std::abs( u[ std::size_t( j ) ] ) > 1e-9 ) ) {
								continue ;
							}
							std::fill( w.begin(), w.end(), 0.0 ) ;
							w[ std::size_t( j ) ] = 1.0 ;
							sweep( u.data(), w.data(), &scored ) ;
							if( scored.empty() ) {
								continue ;
							}
							auto const top = *std::max_element( scored.begin(), scored.end(), []( auto const& a, auto const& b ) { return a.first < b.first ; } ) ;
							std::size_t const at = found_directions.size() ;
							keep( top.first, u.data(), w.data(), top.second ) ;
							if( !std::isfinite( best ) || top.first > best + 1e-9 * std::max( 1.0, std::abs( best ) ) ) {
								best = top.first ;
								double norm = 0 ;
								for( int k = 0; k < m; ++k ) {
									norm += found_directions[ at + std::size_t( k ) ] * found_directions[ at + std::size_t( k ) ] ;
								}
								for( int k = 0; k < m; ++k ) {
									u[ std::size_t( k ) ] = found_directions[ at + std::size_t( k ) ] / std::sqrt( norm ) ;
								}
								turned = true ;
							}
						}
						if( !turned ) {
							break ;
						}
					}
				}
				// The `wanted` best, each way along one direction taken once.
				std::stable_sort( found.begin(), found.end(), []( auto const& a, auto const& b ) { return a.first > b.first ; } ) ;
				int appended = 0 ;
				std::vector< std::size_t > taken ;
				for( std::size_t f = 0; f < found.size() && appended < wanted; ++f ) {
					double const* const v = found_directions.data() + found[f].second ;
					bool const again = std::any_of( taken.begin(), taken.end(), [&]( std::size_t t ) {
						double const* const o = found_directions.data() + t ;
						double dot = 0, vv = 0, oo = 0 ;
						for( int k = 0; k < m; ++k ) {
							dot += v[k] * o[k] ;
							vv += v[k] * v[k] ;
							oo += o[k] * o[k] ;
						}
						return std::abs( dot ) >= ( 1.0 - 1e-12 ) * std::sqrt( vv * oo ) ;
					} ) ;
					if( again ) {
						continue ;
					}
					taken.push_back( found[f].second ) ;
					chosen->insert( chosen->end(), v, v + m ) ;
					scores->push_back( found[f].first ) ;
					++appended ;
				}
			}

			// How many of each outcome's best scored partings
			// append_outcome_partings appends: each costs a maximisation
			// (from a point away from the fit, dearer than the others'),
			// and which outcome's limit rises highest is not told by the
			// scores at that point, where the other outcomes' effects are
			// not yet turned.
			int const outcome_partings = 1 ;

			// The partings of a multinomial fit's possible carriers along
			// which a limit may rise highest under an interaction: as for a
			// logistic fit (append_parting_directions below), each outcome
			// k's effect, in the plane of its genetic parameters (the same
			// columns for every outcome), runs off against all the others'
			// (for the baseline outcome, the others' effects run off
			// together against it). A carrier's row on k's side gives k its
			// whole probability, on the other side none, the other outcomes
			// sharing it as they do at `rest` (the parameters with each
			// outcome's genetic part taken into its baseline parameter: where
			// the rows of the commonest level lie), and one at 0 is as at
			// `rest`. Every outcome's partings are scored alike, whatever the
			// baseline and the outcomes' order; each outcome's
			// outcome_partings best, oriented the way their limit scored
			// higher, are appended to *directions (P values each), best
			// first, *rest left at that point. Nothing is appended where the
			// outcomes' genetic columns differ, or a column's commonest
			// value is not known.
			void append_outcome_partings(
				FitRows const& fit, int K, MultinomialLevels const& levels, Eigen::VectorXd const& parameters,
				Eigen::VectorXd* rest, std::vector< double >* directions
			) {
				int const P = fit.size() ;
				// Each outcome's genetic parameters (1 .. K-1), column by
				// column, and its baseline parameter.
				std::vector< std::vector< int > > genetic( static_cast< std::size_t >( K ) ) ;
				std::vector< int > baseline( std::size_t( K ), -1 ) ;
				for( int r = 0; r < P; ++r ) {
					int const o = fit.outcome( r ) ;
					if( o < 1 || o >= K ) {
						return ;
					}
					if( fit.genetic( r ) ) {
						genetic[ std::size_t( o ) ].push_back( r ) ;
					} else if( fit.column( r ) == 0 ) {
						baseline[ std::size_t( o ) ] = r ;
					}
				}
				int const m = int( genetic[1].size() ) ;
				if( m < 2 ) {
					return ;
				}
				std::vector< double > commonest( std::size_t( m ), 0.0 ) ;
				for( int o = 1; o < K; ++o ) {
					std::vector< int >& own = genetic[ std::size_t( o ) ] ;
					std::sort( own.begin(), own.end(), [&]( int a, int b ) { return fit.column( a ) < fit.column( b ) ; } ) ;
					if( int( own.size() ) != m || baseline[ std::size_t( o ) ] < 0 ) {
						return ;
					}
					for( int g = 0; g < m; ++g ) {
						if( fit.column( own[ std::size_t( g ) ] ) != fit.column( genetic[1][ std::size_t( g ) ] ) ) {
							return ;
						}
					}
				}
				for( int g = 0; g < m; ++g ) {
					if( !fit.commonest_value( genetic[1][ std::size_t( g ) ], &commonest[ std::size_t( g ) ] ) ) {
						return ;
					}
				}
				*rest = parameters ;
				for( int o = 1; o < K; ++o ) {
					for( int g = 0; g < m; ++g ) {
						int const r = genetic[ std::size_t( o ) ][ std::size_t( g ) ] ;
						( *rest )( baseline[ std::size_t( o ) ] ) += commonest[ std::size_t( g ) ] * parameters( r ) ;
						( *rest )( r ) = 0.0 ;
					}
				}
				levels.predict( *rest ) ;
				Eigen::MatrixXd const& eta = levels.eta() ;
				Eigen::MatrixXd const& x = levels.x() ;
				// Each outcome's best partings: its scores, the outcome and
				// the direction (m values each).
				std::vector< std::pair< double, std::size_t > > found ;
				std::vector< int > found_outcome ;
				std::vector< double > found_directions ;
				PartingRows partings ;
				std::vector< double > from( std::size_t( m ), 0.0 ), chosen, scores ;
				for( int k = 0; k < K; ++k ) {
					partings.carriers.clear() ;
					partings.parts.clear() ;
					partings.first.clear() ;
					partings.signs.clear() ;
					for( int i = 0; i < levels.samples(); ++i ) {
						int const y = levels.outcome( i ) ;
						double const s = ( y == k ) ? 1.0 : -1.0 ;
						std::size_t const start = partings.carriers.size() ;
						bool moved = false ;
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							PartingRows::Carrier carrier ;
							double size = 0 ;
							double away = 0 ;
							for( int g = 0; g < m; ++g ) {
								double const value = x( r, genetic[1][ std::size_t( g ) ] ) ;
								double const a = value - commonest[ std::size_t( g ) ] ;
								partings.parts.push_back( a ) ;
								away += std::abs( a ) ;
								size = std::max( size, std::abs( value ) + std::abs( commonest[ std::size_t( g ) ] ) ) ;
							}
							moved = moved || !( away <= 1e-12 * size ) ;
							// The outcome's probability among all and among
							// those but k.
							double const top = eta.row( r ).maxCoeff() ;
							double all = 0, others = 0 ;
							for( int j = 0; j < K; ++j ) {
								double const e = std::exp( eta( r, j ) - top ) ;
								all += e ;
								others += ( j == k ) ? 0.0 : e ;
							}
							double const own = std::exp( eta( r, y ) - top ) ;
							double const q = levels.probability( r ) ;
							carrier.q = q ;
							carrier.whole = ( y == k ) ? q : q * own / others ;
							carrier.outcome = own / all ;
							carrier.size = size ;
							carrier.sample = int( partings.signs.size() ) ;
							partings.carriers.push_back( carrier ) ;
						}
						if( moved ) {
							partings.first.push_back( start ) ;
							partings.signs.push_back( s ) ;
						} else {
							partings.carriers.resize( start ) ;
							partings.parts.resize( start * std::size_t( m ) ) ;
						}
					}
					partings.first.push_back( partings.carriers.size() ) ;
					// The turns (m > 2) start from the fit's own effect of
					// k against the others.
					for( int g = 0; g < m; ++g ) {
						double value = 0 ;
						for( int o = 1; o < K; ++o ) {
							double const b = parameters( genetic[ std::size_t( o ) ][ std::size_t( g ) ] ) ;
							value += ( k == 0 ) ? -b / double( K - 1 ) : ( o == k ? b : 0.0 ) ;
						}
						from[ std::size_t( g ) ] = value ;
					}
					chosen.clear() ;
					scores.clear() ;
					best_partings( partings, m, from, outcome_partings, &chosen, &scores, true ) ;
					for( std::size_t f = 0; f < scores.size(); ++f ) {
						found.emplace_back( scores[f], found_outcome.size() ) ;
						found_outcome.push_back( k ) ;
						found_directions.insert( found_directions.end(), chosen.begin() + std::ptrdiff_t( f * std::size_t( m ) ), chosen.begin() + std::ptrdiff_t( ( f + 1 ) * std::size_t( m ) ) ) ;
					}
				}
				std::stable_sort( found.begin(), found.end(), []( auto const& a, auto const& b ) { return a.first > b.first ; } ) ;
				for( std::size_t f = 0; f < found.size() && int( f ) < K * outcome_partings; ++f ) {
					std::size_t const index = found[f].second ;
					int const k = found_outcome[ index ] ;
					double const* const v = found_directions.data() + index * std::size_t( m ) ;
					std::size_t const at = directions->size() ;
					directions->resize( at + std::size_t( P ), 0.0 ) ;
					for( int o = 1; o < K; ++o ) {
						if( k != 0 && o != k ) {
							continue ;
						}
						double const sign = ( k == 0 ) ? -1.0 : 1.0 ;
						for( int g = 0; g < m; ++g ) {
							( *directions )[ at + std::size_t( genetic[ std::size_t( o ) ][ std::size_t( g ) ] ) ] = sign * v[g] ;
							( *directions )[ at + std::size_t( baseline[ std::size_t( o ) ] ) ] -= sign * commonest[ std::size_t( g ) ] * v[g] ;
						}
					}
				}
			}

			// Which rows (in the order `samples` visits them, P values each)
			// the parameters that are not `genetic` separate by themselves:
			// a direction of those alone, 0 on the genetic ones, puts the
			// same rows above 0 in the whole design, so they are separated
			// there too. A covariate level without some category does this
			// for every variant: decided once for the samples' rows of
			// those parameters (a sample's levels share them) and again
			// only where those rows change (other samples tested). False
			// where none is known; else the flags are in
			// check.covariate_rows().flags.
			template< typename Samples >
			bool known_separated_rows( separation::Check& check, Samples const& samples, bool const* genetic, int P ) {
				separation::Check::KnownRows& known = check.covariate_rows() ;
				int O = 0 ;
				for( int k = 0; k < P; ++k ) {
					O += genetic[k] ? 0 : 1 ;
				}
				if( O == 0 || O == P ) {
					return false ;
				}
				std::size_t const width = std::size_t( O ) ;
				known.candidate.clear() ;
				known.index.clear() ;
				samples( [&]( double const* const* x, double const*, int count, double ) {
					std::size_t const first = known.candidate.size() / width ;
					for( int r = 0; r < count; ++r ) {
						std::size_t const distinct = known.candidate.size() / width ;
						std::size_t found = distinct ;
						for( std::size_t d = first; d < distinct && found == distinct; ++d ) {
							double const* const row = known.candidate.data() + d * width ;
							bool same = true ;
							for( int k = 0, a = 0; k < P && same; ++k ) {
								if( !genetic[k] ) {
									same = ( row[ a++ ] == x[r][k] ) ;
								}
							}
							found = same ? d : distinct ;
						}
						if( found == distinct ) {
							for( int k = 0; k < P; ++k ) {
								if( !genetic[k] ) {
									known.candidate.push_back( x[r][k] ) ;
								}
							}
						}
						known.index.push_back( int( found ) ) ;
					}
				} ) ;
				if( known.candidate != known.rows ) {
					known.rows.swap( known.candidate ) ;
					std::size_t const m = known.rows.size() / width ;
					separation::Check::Verdict const verdict = check.decide( [&]( auto&& visit ) {
						for( std::size_t d = 0; d < m; ++d ) {
							visit( known.rows.data() + d * width, 1.0 ) ;
						}
					}, O, nullptr ) ;
					known.separated.assign( m, 0 ) ;
					known.any = false ;
					for( std::size_t d = 0; d < m && verdict != separation::Check::Verdict::not_separated; ++d ) {
						known.separated[d] = check.cone().separated( int( d ) ) ? 1 : 0 ;
						known.any = known.any || known.separated[d] != 0 ;
					}
				}
				if( !known.any ) {
					return false ;
				}
				known.flags.resize( known.index.size() ) ;
				for( std::size_t r = 0; r < known.index.size(); ++r ) {
					known.flags[r] = known.separated[ std::size_t( known.index[r] ) ] ;
				}
				return true ;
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
			// is read where it has the model's size. `memory` (where given)
			// as examine_fit's `partings`.
			LimitFinding examine_multinomial(
				separation::Check& check, FitRows const& fit, int K, Eigen::VectorXd const& parameters,
				Eigen::MatrixXd const& information, Eigen::MatrixXd const& covariance,
				double* gain, bool null_model, bool at_rest, bool first_suffices, bool* covariates_at_limit, PartingMemory* memory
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
				separation::Check::Verdict verdict = separation::Check::Verdict::not_separated ;
				// Which rows are separated, where the genetic parameters'
				// program alone decided.
				std::vector< char > separated_rows ;
				bool reduced = false ;
				std::vector< double > weights ;
				if( !score_rules_out_separation( samples, K - 1, parameters, informed, &weights ) ) {
					reduced = !null_model && genetic_decision( check, fit, samples, weights, &verdict, &separated_rows ) ;
					if( !reduced ) {
						char const* const known = known_separated_rows( check, samples, genetic.get(), P ) ? check.covariate_rows().flags.data() : nullptr ;
						verdict = check.decide( rows, P, genetic.get(), known ) ;
					}
				}
				// A multinomial design has a row per sample, level and other
				// outcome: the check's copies of them are given back once the
				// rows have decided, and again when this examination ends,
				// rather than held beside the limits' own rows and into the
				// next variant's decision.
				struct Release {
					separation::Check& check ;
					~Release() { check.release_rows() ; }
				} const release{ check } ;
				check.release_rows() ;
				if( verdict == separation::Check::Verdict::separated ) {
					MultinomialLimitRoom room ;
					double const limit = multinomial_limit_gain( MultinomialLevels( fit, K ), [&]( int r ) {
						return ( reduced ? separated_rows[ std::size_t( r ) ] != 0 : check.cone().separated( r ) ) ? 1 : 0 ;
					}, parameters, nullptr, &room ) ;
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
				// And each genotype level whose effects part two outcomes
				// by more than the limit, that of the effect there of the
				// outcome farthest from the others: a gen model's rarest
				// homozygote can run off while the heterozygote's effect
				// stays put, along no one column's direction.
				each_singled_out_level( fit, K, parameters, [&]( Eigen::VectorXd const& coefficients, double shift, Eigen::VectorXd const& effects ) {
					if( !( effects.maxCoeff() - effects.minCoeff() > separation_estimate_limit ) ) {
						return ;
					}
					double const mean = effects.mean() ;
					int farthest = 0 ;
					for( int o = 1; o < K; ++o ) {
						farthest = ( std::abs( effects( o ) - mean ) > std::abs( effects( farthest ) - mean ) ) ? o : farthest ;
					}
					// The baseline outcome's farthest: every other one's
					// effect falls. Each moved outcome's baseline parameter
					// takes up the commonest level's values.
					double const sign = ( farthest == 0 ) ? -1.0 : 1.0 ;
					std::size_t const at = directions.size() ;
					directions.resize( at + std::size_t( P ), 0.0 ) ;
					for( int o = 0; o < P; ++o ) {
						if( farthest != 0 && fit.outcome( o ) != farthest ) {
							continue ;
						}
						if( fit.genetic( o ) ) {
							directions[ at + std::size_t( o ) ] = sign * coefficients( fit.column( o ) ) ;
						} else if( o == baseline_of( fit.outcome( o ) ) ) {
							directions[ at + std::size_t( o ) ] = -sign * shift ;
						}
					}
				} ) ;
				Eigen::VectorXd step( P ) ;
				MultinomialLevels const levels( fit, K ) ;
				MultinomialLimitRoom room ;
				// Under an interaction, the partings of the possible
				// carriers that give one outcome the whole of a row or none
				// of it (append_outcome_partings), after the directions
				// above; their limits are maximised from `rest`.
				// A look again (`memory` holding an earlier one's) takes
				// the earlier look's partings and start.
				int const first_parting = int( directions.size() / std::size_t( P ) ) ;
				Eigen::VectorXd rest = parameters ;
				if( !first_suffices && !fit.constant() ) {
					if( memory && memory->start.size() == P && !memory->directions.empty() ) {
						rest = memory->start ;
						directions.insert( directions.end(), memory->directions.begin(), memory->directions.end() ) ;
					} else {
						append_outcome_partings( fit, K, levels, parameters, &rest, &directions ) ;
						std::size_t const before = std::size_t( first_parting ) * std::size_t( P ) ;
						if( memory && directions.size() > before ) {
							memory->start = rest ;
							memory->directions.assign( directions.begin() + std::ptrdiff_t( before ), directions.end() ) ;
							memory->limits.assign( ( directions.size() - before ) / std::size_t( P ), std::numeric_limits< double >::quiet_NaN() ) ;
						}
					}
				}
				bool const partings = int( directions.size() / std::size_t( P ) ) > first_parting ;
				// The likelihood at the fit, taken once for every candidate
				// asked about (and not at all where none is).
				double at_fit = std::numeric_limits< double >::quiet_NaN() ;
				Eigen::VectorXd maximum( P ), unit( P ), climb_point( P ) ;
				auto const limit = [&]( int sign, double* fitted ) {
					// A parting's limit is maximised from `rest`, where its
					// rows at 0 are not run out as they can be at the fit.
					bool const parting = partings && check.further() >= first_parting ;
					if( parting && sign < 0 ) {
						// The sweep scored the parting's limit along its
						// direction, the way it rises higher.
						return -std::numeric_limits< double >::infinity() ;
					}
					double limit_start = 0 ;
					if( parting && std::isnan( at_fit ) ) {
						at_fit = multinomial_log_likelihood( levels, parameters ) ;
					}
					// The log of the parting's limit's supremum, where an
					// earlier look has sought it.
					double* const known = ( parting && memory ) ? &memory->limits[ std::size_t( check.further() - first_parting ) ] : nullptr ;
					if( known && !std::isnan( *known ) ) {
						*fitted = at_fit ;
						return std::isfinite( *known ) ? *known - at_fit : *known ;
					}
					// A limit that cannot come within twice the climbs'
					// margin of the fit is neither climbed nor reaches it:
					// it is not maximised.
					double const hopeless = -2.0 * multinomial_climb_margin ;
					double gain = multinomial_limit_gain( levels, [&]( int r ) {
						return sign * check.side_of( r ) ;
					}, parting ? rest : parameters, parting ? &limit_start : fitted, &room, &maximum, nullptr, parting ? &at_fit : nullptr, &hopeless ) ;
					if( parting ) {
						*fitted = at_fit ;
						// The sweep found where its rows part best: its
						// limit is taken as it is.
						double const supremum = std::isfinite( gain ) ? gain + limit_start : gain ;
						if( known ) {
							*known = supremum ;
						}
						return std::isfinite( supremum ) ? supremum - at_fit : supremum ;
					}
					if( fit.constant() || !std::isfinite( gain ) || !( gain > -multinomial_climb_margin ) || ( first_suffices && gain >= -separation::Check::rounding_of( *fitted ) ) ) {
						return gain ;
					}
					// Under an interaction the limit's sides are read off
					// the candidate, and the effects turn as they run off
					// (the possible carriers parted by their covariates'
					// values, in a continuum): the likelihood may rise
					// above the limit on the way to another (whose rows are
					// parted elsewhere), and its supremum is never below a
					// value it reaches. It is climbed from the limit's
					// maximum with its part along the candidate replaced by
					// a start out along sign times the candidate, where
					// every row off its 0 is at its limit: from there the
					// climb finds the rise above the limit where there is
					// one, and otherwise ends at the limit.
					check.candidate_step( 1.0, step.data() ) ;
					double const highest = levels.reach( step ) ;
					if( !( highest > 0 ) || !std::isfinite( highest ) ) {
						return gain ;
					}
					// The smallest change of a row off the candidate's 0.
					double smallest = highest ;
					for( int i = 0; i < levels.samples(); ++i ) {
						int const k = levels.outcome( i ) ;
						for( int r = levels.first( i ); r < levels.first( i + 1 ); ++r ) {
							for( int j = 0; j < K; ++j ) {
								double const v = std::abs( levels.eta()( r, k ) - levels.eta()( r, j ) ) ;
								smallest = ( j != k && v > 1e-9 * highest ) ? std::min( smallest, v ) : smallest ;
							}
						}
					}
					double const out = std::min( multinomial_climb_start / smallest, 1e6 * multinomial_climb_start / highest ) ;
					unit = ( double( sign ) / highest ) * step ;
					// (The candidate need not have unit length where rows at
					// its 0 were cleared from it.)
					double const length = check.candidate_part( step.data() ) ;
					climb_point = maximum + ( double( sign ) * out - check.candidate_part( maximum.data() ) / length ) * step ;
					double at_start = 0 ;
					double const climbed = multinomial_limit_gain( levels, []( int ) { return 0 ; }, climb_point, &at_start, &room, nullptr, &unit ) ;
					return std::isfinite( climbed ) ? std::max( gain, at_start + climbed - *fitted ) : gain ;
				} ;
				auto const below = [&]( int way, double highest, double, double bound ) {
					check.candidate_step( highest, step.data() ) ;
					step *= ( way == 0 ) ? 1.0 : -1.0 ;
					if( std::isnan( at_fit ) ) {
						at_fit = multinomial_log_likelihood( levels, parameters ) ;
					}
					for( int k = 0; k < 6; ++k ) {
						if( !( multinomial_log_likelihood( levels, parameters + double( 1 << k ) * step ) - at_fit <= bound ) ) {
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

			// The sum of squares of design column `column` over the analysed
			// samples' levels, weighted by their probabilities; where every
			// sample has the same values at a level, from the levels' total
			// probabilities `totals`.
			double column_squares( FitRows const& fit, int column, Eigen::VectorXd const& totals ) {
				int const L = fit.levels() ;
				double squares = 0 ;
				if( fit.constant() ) {
					for( int l = 0; l < L; ++l ) {
						double const v = fit.predictor( 0, l, column ) ;
						squares += totals( l ) * v * v ;
					}
					return squares ;
				}
				for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						for( int l = 0; l < L; ++l ) {
							double const q = fit.probability( i, l ) ;
							double const v = ( q > 0 ) ? fit.predictor( i, l, column ) : 0.0 ;
							squares += q * v * v ;
						}
					}
				}
				return squares ;
			}

			// Whether some genetic parameter is barely informed at the fit:
			// its variance times its column's sum of squares over the
			// analysed samples' levels, weighted by their probabilities,
			// above the reciprocal of the check's candidate limit (a share
			// of information that no maximum of a logistic fit has but where
			// the outcome is rare).
			bool barely_informed( FitRows const& fit, Eigen::MatrixXd const& covariance ) {
				int const P = fit.size() ;
				Eigen::VectorXd const totals = fit.level_totals() ;
				for( int k = 0; k < P; ++k ) {
					if( !fit.genetic( k ) ) {
						continue ;
					}
					double const squares = column_squares( fit, fit.column( k ), totals ) ;
					if( covariance( fit.parameter( k ), fit.parameter( k ) ) * squares > 1.0 / separation::candidate_limit ) {
						return true ;
					}
				}
				return false ;
			}

			// The directions that move one genotype level's rows alone, by
			// that level's genetic effect at the fit against the level of
			// largest total probability, every other level's rows held
			// still: a gen model's rarest homozygote runs off along the
			// difference of its columns (under an interaction, with their
			// products), which neither the estimates' direction (its other
			// levels' rows are not at rest along it) nor one column's
			// follows. Each is the least-squares solution over all the
			// rows, weighted by their probabilities (`cross_products`
			// their cross products), kept where it fits every row to
			// rounding: where the level's effect is no combination of the
			// columns that leaves the others still (an additive model's
			// heterozygote and homozygote) there is none; nor where the
			// level's effect has not run out. Appended to *directions (P
			// values each).
			void append_singled_out_levels(
				FitRows const& fit, Eigen::VectorXd const& parameters, Eigen::MatrixXd const& cross_products, std::vector< double >* directions
			) {
				int const P = fit.size() ;
				int const L = fit.levels() ;
				Eigen::VectorXd const totals = fit.level_totals() ;
				Eigen::Index commonest = 0 ;
				if( L < 3 || !( totals.maxCoeff( &commonest ) > 0 ) ) {
					return ;
				}
				int const c = int( commonest ) ;
				Eigen::VectorXd genetic_part = Eigen::VectorXd::Zero( P ) ;
				for( int r = 0; r < P; ++r ) {
					genetic_part( r ) = fit.genetic( r ) ? parameters( r ) : 0.0 ;
				}
				Eigen::LDLT< Eigen::MatrixXd > const decomposition( cross_products ) ;
				Eigen::VectorXd row( P ), common( P ), right( P ) ;
				auto const each_sample = [&]( auto&& visit ) {
					for( ridar::SampleRange const& range: fit.design().get_predictor_level_samples() ) {
						for( int i = range.begin(); i < range.end(); ++i ) {
							visit( i ) ;
						}
					}
				} ;
				for( int l = 0; l < L; ++l ) {
					if( l == c || !( totals( l ) > 0 ) ) {
						continue ;
					}
					// The level's effect against the commonest, per row.
					auto const target = [&]( int i ) {
						fit.fill( i, c, common.data() ) ;
						return ( row - common ).dot( genetic_part ) ;
					} ;
					right.setZero() ;
					double squares = 0, largest = 0 ;
					each_sample( [&]( int i ) {
						double const q = fit.probability( i, l ) ;
						if( q > 0 ) {
							fit.fill( i, l, row.data() ) ;
							double const t = target( i ) ;
							right += ( q * t ) * row ;
							squares += q * t * t ;
							largest = std::max( largest, std::abs( t ) ) ;
						}
					} ) ;
					// A level whose effect has not run out (it moves no
					// row's log odds by more than the estimates' limit) is
					// no way off.
					if( !( largest > separation_estimate_limit ) || !( squares > 0 ) || !std::isfinite( squares ) ) {
						continue ;
					}
					Eigen::VectorXd const d = decomposition.solve( right ) ;
					if( !d.allFinite() ) {
						continue ;
					}
					double residual = 0 ;
					each_sample( [&]( int i ) {
						for( int k = 0; k < L; ++k ) {
							double const q = fit.probability( i, k ) ;
							if( q > 0 ) {
								fit.fill( i, k, row.data() ) ;
								double const miss = row.dot( d ) - ( ( k == l ) ? target( i ) : 0.0 ) ;
								residual += q * miss * miss ;
							}
						}
					} ) ;
					if( residual <= 1e-12 * squares ) {
						directions->insert( directions->end(), d.data(), d.data() + P ) ;
					}
				}
			}

			// The directions of a fit's genetic parameters `genetic` (a
			// predictor and its products with covariates, or a gen model's
			// columns and theirs), the baseline taking up their commonest
			// values (`commonest`), along which the likelihood may rise
			// highest: where a rare variant's effects run off, each
			// possible carrier's rows run to their outcome's side or the
			// other's by the sign of the effect at its covariates, so that
			// a limit's rows are parted where the effect changes sign, and
			// the fit's own way off follows only the parting it happened
			// on. In a plane of genetic directions, each edge of those
			// partings (the direction that leaves one possible carrier's
			// rows at 0, each way) is scored by the limit's log at the
			// fit's other parameters (its genetic part taken into the
			// baseline), the rows left at 0 kept as they are there or
			// turned either way. With two genetic parameters their plane
			// holds every direction; with more, the best edge is sought
			// by turning the best direction so far in its plane with each
			// parameter in turn (a covariate's partings with the others
			// held), from the fit's own, until no turn scores higher. The
			// `wanted` best are appended to *directions (P values each),
			// and for each the point its limit is maximised from to
			// *starts: `rest`, whose rows at 0 are not run out.
			// samples( visit ) visits each sample as the checks do.
			template< typename Samples >
			void append_parting_directions(
				Samples const& samples, Eigen::VectorXd const& parameters, int baseline, std::vector< int > const& genetic, std::vector< double > const& commonest,
				int wanted, std::vector< double >* directions, std::vector< double >* starts
			) {
				int const P = int( parameters.size() ) ;
				int const m = int( genetic.size() ) ;
				// The parameters with their genetic part taken into the
				// baseline: where the rows of the commonest level lie.
				Eigen::VectorXd rest = parameters ;
				for( int k = 0; k < m; ++k ) {
					rest( baseline ) += commonest[k] * parameters( genetic[k] ) ;
					rest( genetic[k] ) = 0.0 ;
				}
				// The possible carriers' rows, read at `rest`: on its
				// outcome's side a row has its whole probability.
				PartingRows partings ;
				std::vector< PartingRows::Carrier >& carriers = partings.carriers ;
				std::vector< double >& parts = partings.parts ;
				std::vector< std::size_t >& first = partings.first ;
				std::vector< double >& signs = partings.signs ;
				samples( [&]( double const* const* x, double const* probabilities, int count, double s ) {
					std::size_t const start = carriers.size() ;
					bool moved = false ;
					for( int j = 0; j < count; ++j ) {
						PartingRows::Carrier carrier ;
						double size = 0 ;
						double away = 0 ;
						for( int k = 0; k < m; ++k ) {
							double const a = x[j][ genetic[ std::size_t( k ) ] ] - commonest[ std::size_t( k ) ] ;
							parts.push_back( a ) ;
							away += std::abs( a ) ;
							size = std::max( size, std::abs( x[j][ genetic[ std::size_t( k ) ] ] ) + std::abs( commonest[ std::size_t( k ) ] ) ) ;
						}
						moved = moved || !( away <= 1e-12 * size ) ;
						double const eta = Eigen::Map< Eigen::VectorXd const >( x[j], P ).dot( rest ) ;
						carrier.q = probabilities[j] ;
						carrier.whole = probabilities[j] ;
						carrier.outcome = 1.0 / ( 1.0 + std::exp( -s * eta ) ) ;
						carrier.size = size ;
						carrier.sample = int( signs.size() ) ;
						carriers.push_back( carrier ) ;
					}
					if( moved ) {
						first.push_back( start ) ;
						signs.push_back( s ) ;
					} else {
						carriers.resize( start ) ;
						parts.resize( start * std::size_t( m ) ) ;
					}
				} ) ;
				first.push_back( carriers.size() ) ;
				std::vector< double > from( std::size_t( m ), 0.0 ), chosen, scores ;
				for( int k = 0; k < m; ++k ) {
					from[ std::size_t( k ) ] = parameters( genetic[ std::size_t( k ) ] ) ;
				}
				best_partings( partings, m, from, wanted, &chosen, &scores ) ;
				for( std::size_t f = 0; f < scores.size(); ++f ) {
					double const* const v = chosen.data() + f * std::size_t( m ) ;
					std::size_t const at = directions->size() ;
					directions->resize( at + std::size_t( P ), 0.0 ) ;
					for( int g = 0; g < m; ++g ) {
						( *directions )[ at + std::size_t( genetic[ std::size_t( g ) ] ) ] = v[g] ;
						( *directions )[ at + std::size_t( baseline ) ] -= commonest[ std::size_t( g ) ] * v[g] ;
					}
					starts->insert( starts->end(), rest.data(), rest.data() + P ) ;
				}
			}
		}

		LimitFinding examine_fit(
			separation::Check& check,
			LogLikelihood const& model,
			Eigen::MatrixXd const& information,
			Eigen::MatrixXd const& covariance,
			double* gain,
			LimitQuestion question,
			bool* covariates_at_limit,
			PartingMemory* partings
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
			double largest = ( spreads.size() > 1 ) ? spreads.tail( spreads.size() - 1 ).maxCoeff() : 0.0 ;
			if( multinomial && at_rest && !( largest > separation_estimate_limit ) ) {
				// Or a genotype level's effects: a gen model's columns can
				// each part the outcomes by less than the limit where the
				// rarest homozygote's effect, their difference, parts them
				// by more, and how far it got follows the fit's path.
				each_singled_out_level( fit, K, parameters, [&]( Eigen::VectorXd const&, double, Eigen::VectorXd const& effects ) {
					largest = std::max( largest, effects.maxCoeff() - effects.minCoeff() ) ;
				} ) ;
			}
			if( at_rest && !( largest > separation_estimate_limit ) && ( multinomial || covariance.rows() != all || !barely_informed( fit, covariance ) ) ) {
				return LimitFinding::neither ;
			}
			if( multinomial ) {
				return examine_multinomial( check, fit, K, parameters, information, covariance, gain, null_model, at_rest, question == LimitQuestion::whether, covariates_at_limit, partings ) ;
			}
			int const L = fit.levels() ;
			Eigen::VectorXd const& outcome = design.outcome() ;
			// Every sample's rows (a level each that it has a probability
			// of, in the parameters' order), written out once for all the
			// passes the checks make: the rows, their probabilities, each
			// sample's first row (and the end) and sign.
			std::size_t count = 0 ;
			for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					for( int l = 0; l < L; ++l ) {
						count += ( fit.probability( i, l ) > 0 ) ? 1 : 0 ;
					}
				}
			}
			std::vector< double > level_rows( count * std::size_t( P ), 0.0 ) ;
			std::vector< double const* > level_row( count, nullptr ) ;
			std::vector< double > level_probability( count, 0.0 ) ;
			std::vector< std::size_t > first ;
			std::vector< double > sign ;
			{
				std::size_t r = 0 ;
				for( ridar::SampleRange const& range: design.get_predictor_level_samples() ) {
					for( int i = range.begin(); i < range.end(); ++i ) {
						first.push_back( r ) ;
						sign.push_back( ( outcome( i ) == 1.0 ) ? 1.0 : -1.0 ) ;
						for( int l = 0; l < L; ++l ) {
							if( fit.probability( i, l ) > 0 ) {
								double* const row = level_rows.data() + r * std::size_t( P ) ;
								fit.fill( i, l, row ) ;
								level_row[r] = row ;
								level_probability[r] = fit.probability( i, l ) ;
								++r ;
							}
						}
					}
				}
				first.push_back( r ) ;
			}
			auto const rows = [&]( auto&& visit ) {
				for( std::size_t i = 0; i + 1 < first.size(); ++i ) {
					for( std::size_t r = first[i]; r < first[ i + 1 ]; ++r ) {
						visit( level_row[r], sign[i] ) ;
					}
				}
			} ;
			auto const samples = [&]( auto&& visit ) {
				for( std::size_t i = 0; i + 1 < first.size(); ++i ) {
					visit( static_cast< double const* const* >( level_row.data() + first[i] ), static_cast< double const* >( level_probability.data() + first[i] ), int( first[ i + 1 ] - first[i] ), sign[i] ) ;
				}
			} ;
			Eigen::MatrixXd cross_products = Eigen::MatrixXd::Zero( P, P ) ;
			for( std::size_t r = 0; r < count; ++r ) {
				Eigen::Map< Eigen::VectorXd const > const v( level_row[r], P ) ;
				cross_products.selfadjointView< Eigen::Lower >().rankUpdate( v, level_probability[r] ) ;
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
			separation::Check::Verdict verdict = separation::Check::Verdict::not_separated ;
			// Which rows are separated, where the genetic parameters'
			// program alone decided.
			std::vector< char > separated_rows ;
			bool reduced = false ;
			std::vector< double > weights ;
			if( !score_rules_out_separation( samples, 1, parameters, informed, &weights ) ) {
				reduced = !null_model && genetic_decision( check, fit, samples, weights, &verdict, &separated_rows ) ;
				verdict = reduced ? verdict : check.decide( rows, P, genetic.get() ) ;
			}
			if( verdict == separation::Check::Verdict::separated ) {
				// The likelihood-ratio test is that of the supremum, not of
				// where the fit stopped.
				*gain = check.separated_gain( samples, parameters.data(), P, nullptr, reduced ? separated_rows.data() : nullptr ) ;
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
			// Where the further directions' limits are maximised from (empty:
			// the parameters).
			std::vector< double > starts ;
			Eigen::MatrixXd const covariances = fit.pick( covariance ) ;
			int baseline = -1 ;
			for( int r = 0; r < P; ++r ) {
				baseline = ( fit.column( r ) == 0 && baseline < 0 ) ? r : baseline ;
			}
			// And the genetic estimates together, on the same scale: an
			// interaction's effects run off along a combination of the
			// predictor's and its products' (the possible carriers put on
			// either side by the covariate), which no one of them alone
			// follows; there that one candidate is tried in place of one
			// per parameter, whose limits each cost a climb of its own
			// and find next to nothing more.
			std::vector< double > together( std::size_t( P ), 0.0 ) ;
			int flagged_genetic = 0 ;
			int genetic_count = 0 ;
			bool together_known = baseline >= 0 ;
			for( int r = 0; r < P && baseline >= 0; ++r ) {
				bool const flagged = spreads( fit.column( r ) ) > separation_estimate_limit
					|| covariances( r, r ) * full( r, r ) > 1.0 / separation::candidate_limit ;
				double commonest = 0 ;
				bool const known = fit.genetic( r ) && fit.commonest_value( r, &commonest ) ;
				if( fit.genetic( r ) ) {
					++genetic_count ;
					flagged_genetic += flagged ? 1 : 0 ;
					together_known = together_known && known ;
					together[ std::size_t( r ) ] = parameters( r ) ;
					together[ std::size_t( std::max( baseline, 0 ) ) ] -= known ? commonest * parameters( r ) : 0.0 ;
				}
				if( fit.genetic( r ) && flagged && known && fit.constant() ) {
					std::size_t const at = directions.size() ;
					directions.resize( at + std::size_t( P ), 0.0 ) ;
					directions[ at + std::size_t( r ) ] = 1.0 ;
					directions[ at + std::size_t( baseline ) ] = -commonest ;
				}
			}
			if( together_known && genetic_count > 1 && flagged_genetic > 0 ) {
				directions.insert( directions.end(), together.begin(), together.end() ) ;
			}
			if( genetic_count > 1 && flagged_genetic > 0 ) {
				append_singled_out_levels( fit, parameters, full, &directions ) ;
			}
			if( question == LimitQuestion::alternative && together_known && genetic_count >= 2 && flagged_genetic > 0 && !fit.constant() ) {
				std::vector< int > genetic_rows ;
				std::vector< double > values ;
				for( int r = 0; r < P; ++r ) {
					if( fit.genetic( r ) ) {
						double value = 0 ;
						fit.commonest_value( r, &value ) ;
						genetic_rows.push_back( r ) ;
						values.push_back( value ) ;
					}
				}
				// The directions before them are maximised from the
				// parameters. With two genetic parameters the sweep scores
				// every parting of their plane, and their limits are taken
				// as they are; with more it turns through some only, and
				// those limits are climbed from there as without the
				// sweep's (NaN: no start of their own), which can lead
				// higher than any parting it tried.
				if( genetic_rows.size() == 2 ) {
					for( std::size_t k = 0; k < directions.size() / std::size_t( P ); ++k ) {
						starts.insert( starts.end(), parameters.data(), parameters.data() + P ) ;
					}
				} else {
					starts.assign( directions.size(), std::numeric_limits< double >::quiet_NaN() ) ;
				}
				append_parting_directions( samples, parameters, baseline, genetic_rows, values, genetic_rows.size() == 2 ? parting_directions : 1, &directions, &starts ) ;
			}
			return check.supremum_finding(
				informed.data(), full.data(), P, samples, parameters.data(), directions.data(), int( directions.size() / std::size_t( P ) ),
				question == LimitQuestion::whether, gain, starts.empty() ? nullptr : starts.data()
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
				double const squares = column_squares( fit, fit.column( r ), totals ) ;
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
