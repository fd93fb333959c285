// The check for separated logistic data on small designs worked out by hand:
// each case gives the rows, the estimates a fit would stop at, and whether
// some direction puts every row on the side of its outcome.

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>
#include <gtest/gtest.h>
#include "classic/separation.hpp"

namespace {
	struct Row {
		std::vector< double > x ;
		double sign ;
		// The row's weight: 1, or a genotype's probability.
		double weight ;
	} ;

	struct Case {
		std::string name ;
		std::vector< Row > rows ;
		std::vector< double > estimates ;
		bool separated ;
	} ;

	// Rows of an intercept and one value, each with its outcome (1 case,
	// 0 control).
	std::vector< Row > rows_of( std::vector< double > const& x, std::vector< int > const& y ) {
		std::vector< Row > result ;
		for( std::size_t i = 0; i < x.size(); ++i ) {
			result.push_back( Row{ { 1.0, x[i] }, y[i] ? 1.0 : -1.0, 1.0 } ) ;
		}
		return result ;
	}

	// The information at the estimates and the rows' cross products, p x p
	// by row, each weighted.
	void sums( Case const& c, std::vector< double >* information, std::vector< double >* cross_products ) {
		std::size_t const p = c.estimates.size() ;
		information->assign( p * p, 0.0 ) ;
		cross_products->assign( p * p, 0.0 ) ;
		for( Row const& row: c.rows ) {
			double eta = 0 ;
			for( std::size_t j = 0; j < p; ++j ) {
				eta += row.x[j] * c.estimates[j] ;
			}
			double const mu = 1.0 / ( 1.0 + std::exp( -eta ) ) ;
			for( std::size_t a = 0; a < p; ++a ) {
				for( std::size_t b = 0; b < p; ++b ) {
					( *information )[ a * p + b ] += row.weight * mu * ( 1 - mu ) * row.x[a] * row.x[b] ;
					( *cross_products )[ a * p + b ] += row.weight * row.x[a] * row.x[b] ;
				}
			}
		}
	}

	bool separated( Case const& c ) {
		std::vector< double > information, cross_products ;
		sums( c, &information, &cross_products ) ;
		core::separation::Check check( 8 ) ;
		auto const rows = [&c]( auto&& visit ) {
			for( Row const& row: c.rows ) {
				visit( row.x.data(), row.sign ) ;
			}
		} ;
		return check.separated( information.data(), cross_products.data(), int( c.estimates.size() ), rows ) ;
	}
}

TEST( Separation, IsFoundWhereSomeDirectionPutsEveryRowOnItsOutcomesSide ) {
	std::vector< Case > const cases = {
		// Cases above 0, controls below: complete.
		{ "complete", rows_of( { -2, -1, -0.5, 0.5, 1, 2 }, { 0, 0, 0, 1, 1, 1 } ), { 0.0, 12.0 }, true },
		// Every carrier a case, the others mixed: quasi-complete, the
		// non-carriers at 0 along (0, 1).
		{ "quasi-complete", rows_of( { 0, 0, 0, 0, 0, 1, 1, 1 }, { 0, 1, 0, 1, 0, 1, 1, 1 } ), { -0.4, 11.0 }, true },
		// The same with every carrier a control.
		{ "quasi-complete, controls", rows_of( { 0, 0, 0, 0, 0, 2, 2, 1 }, { 0, 1, 0, 1, 0, 0, 0, 0 } ), { -0.4, -9.0 }, true },
		// One carrier is a control: the maximum exists.
		{ "one control carrier", rows_of( { 0, 0, 0, 0, 0, 1, 1, 1, 1 }, { 0, 1, 0, 1, 0, 1, 1, 1, 0 } ), { -0.4, 1.5 }, false },
		// A rare outcome: every row fitted near 0, every direction with
		// little information, and no separation (a case at 0 and at 2,
		// each beside controls).
		{ "rare outcome", rows_of( { 0, 1, 2, 0, 1, 2, 0, 1, 2, 1 }, { 0, 0, 0, 0, 0, 0, 1, 0, 1, 0 } ), { -2.5, 0.2 }, false },
		// Its one case at 2 only: the controls at 0 and 1 lie strictly
		// below a line through the rows at 2 (intercept to minus infinity,
		// slope to plus infinity twice as fast), so no maximum exists.
		{ "rare outcome, its case at the end", rows_of( { 0, 1, 2, 0, 1, 2, 0, 1, 2, 1 }, { 0, 0, 0, 0, 0, 0, 0, 0, 1, 0 } ), { -6.0, 0.5 }, true },
		// Ordinary data near the null.
		{ "ordinary", rows_of( { 0, 1, 2, 0, 1, 2, 0, 1 }, { 0, 1, 1, 1, 0, 0, 1, 0 } ), { 0.1, 0.05 }, false },
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( separated( c ), c.separated ) << c.name ;
	}
}

// Genotypes that are uncertain: each genotype a sample may have is a row. The
// case whose genotype may be AA or AB keeps its AA row on the 0 side, which
// quasi-separation allows; the control that may be AB is on the wrong side.
TEST( Separation, CountsEveryGenotypeASampleMayHave ) {
	Case maybe_case{ "case perhaps a carrier", rows_of( { 0, 0, 0, 0, 1, 1 }, { 0, 1, 0, 1, 1, 1 } ), { -0.2, 12.0 }, true } ;
	maybe_case.rows.push_back( Row{ { 1.0, 0.0 }, 1.0, 0.5 } ) ;
	maybe_case.rows.push_back( Row{ { 1.0, 1.0 }, 1.0, 0.5 } ) ;
	EXPECT_TRUE( separated( maybe_case ) ) ;
	Case maybe_control{ "control perhaps a carrier", rows_of( { 0, 0, 0, 0, 1, 1 }, { 0, 1, 0, 1, 1, 1 } ), { -0.2, 8.0 }, false } ;
	maybe_control.rows.push_back( Row{ { 1.0, 0.0 }, -1.0, 0.9 } ) ;
	maybe_control.rows.push_back( Row{ { 1.0, 1.0 }, -1.0, 0.1 } ) ;
	EXPECT_FALSE( separated( maybe_control ) ) ;
}

// Three parameters, the separating direction a covariate's: its values above
// 1 are all cases, those below all controls, and a control sits at 1. Columns of very different scales change
// nothing.
TEST( Separation, InAnyColumnAndAtAnyScale ) {
	for( double const scale: { 1.0, 1e4 } ) {
		Case c{ "covariate", {}, { -0.3, 0.1, 20.0 / scale }, true } ;
		double const genotypes[] = { 0, 1, 2, 1, 0, 2, 1, 0, 1, 2 } ;
		double const covariate[] = { 0, 1.5, 1, 1.2, 0.8, 2, 3, 2.5, 4, 5 } ;
		int const outcome[] = { 0, 1, 0, 1, 0, 1, 1, 1, 1, 1 } ;
		for( int i = 0; i < 10; ++i ) {
			// Shifted so that the rows at the boundary (value 1) are on
			// neither side.
			c.rows.push_back( Row{ { 1.0, genotypes[i], ( covariate[i] - 1.0 ) * scale }, outcome[i] ? 1.0 : -1.0, 1.0 } ) ;
		}
		EXPECT_TRUE( separated( c ) ) << scale ;
		// A case below 1 breaks it.
		c.rows[0].sign = 1.0 ;
		c.rows[4].sign = 1.0 ;
		c.rows[2].sign = 1.0 ;
		c.rows.push_back( Row{ { 1.0, 1.0, 3.0 * scale }, -1.0, 1.0 } ) ;
		c.estimates = { 0.5, 0.1, 0.2 / scale } ;
		EXPECT_FALSE( separated( c ) ) << scale ;
	}
}

// The mixture likelihood of uncertain genotypes (intercept and B allele
// count): a sample's likelihood is the sum over its genotypes of their
// probabilities times the logistic probability of its outcome. Whether it
// rises along a direction to a limit above its value at the estimates is
// decided by the rows: a genotype row on its outcome's side tends to its
// whole probability, one on the other side to nothing, one at 0 keeps its
// value.
namespace {
	struct MixtureSample {
		double sign ;
		// (B allele count, probability) of each genotype it may have.
		std::vector< std::pair< double, double > > genotypes ;
	} ;

	// Six non-carriers (two cases), three certain carriers of outcome
	// `carriers` (+1 cases, -1 controls), and one sample of the other
	// outcome that carries with probability `carrying`.
	std::vector< MixtureSample > mixture( double carriers, double carrying ) {
		std::vector< MixtureSample > result ;
		for( int y: { 0, 1, 0, 1, 0, 0 } ) {
			result.push_back( MixtureSample{ ( y ? 1.0 : -1.0 ) * carriers, { { 0.0, 1.0 } } } ) ;
		}
		for( int i = 0; i < 3; ++i ) {
			result.push_back( MixtureSample{ carriers, { { 1.0, 1.0 } } } ) ;
		}
		result.push_back( MixtureSample{ -carriers, { { 0.0, 1.0 - carrying }, { 1.0, carrying } } } ) ;
		return result ;
	}

	// The information at the estimates (each genotype row weighted by its
	// probability) and the rows' cross products.
	void mixture_sums(
		std::vector< MixtureSample > const& samples, std::vector< double > const& estimates,
		std::vector< double >* information, std::vector< double >* cross_products
	) {
		Case c{ "", {}, estimates, false } ;
		for( MixtureSample const& sample: samples ) {
			for( auto const& genotype: sample.genotypes ) {
				c.rows.push_back( Row{ { 1.0, genotype.first }, sample.sign, genotype.second } ) ;
			}
		}
		sums( c, information, cross_products ) ;
	}

	// Each sample's rows (a constant and its B allele count), their
	// probabilities and its sign, as the checks visit them.
	template< typename Visit >
	void visit_mixture( std::vector< MixtureSample > const& samples, Visit&& visit ) {
		for( MixtureSample const& sample: samples ) {
			double x[3][2] ;
			double const* rows[3] ;
			double probabilities[3] ;
			int count = 0 ;
			for( auto const& genotype: sample.genotypes ) {
				x[count][0] = 1.0 ;
				x[count][1] = genotype.first ;
				rows[count] = x[count] ;
				probabilities[count] = genotype.second ;
				++count ;
			}
			visit( rows, probabilities, count, sample.sign ) ;
		}
	}

	// The information at the estimates (each genotype row weighted by its
	// probability) and the rows' cross products; with `direction`, the
	// information is made small and the candidate is that direction, else
	// the check finds it. Whether the likelihood rises, and its gain.
	bool mixture_rises(
		std::vector< MixtureSample > const& samples,
		std::vector< double > const& estimates,
		std::vector< double > const& direction = {},
		double* gain = nullptr
	) {
		std::vector< double > information, cross_products ;
		mixture_sums( samples, estimates, &information, &cross_products ) ;
		if( !direction.empty() ) {
			for( std::size_t a = 0; a < information.size(); ++a ) {
				information[a] = 1e-4 * cross_products[a] ;
			}
		}
		core::separation::Check check( 8 ) ;
		if( !check.find_candidate( information.data(), cross_products.data(), 2 ) ) {
			return false ;
		}
		if( !direction.empty() ) {
			check.take_candidate( direction.data() ) ;
		}
		auto const visit_samples = [&samples]( auto&& visit ) { visit_mixture( samples, visit ) ; } ;
		double ignored = 0 ;
		return check.mixture_rises( visit_samples, estimates.data(), gain ? gain : &ignored ) ;
	}

	double mixture_log_likelihood( std::vector< MixtureSample > const& samples, double alpha, double beta ) {
		double result = 0 ;
		for( MixtureSample const& sample: samples ) {
			double L = 0 ;
			for( auto const& genotype: sample.genotypes ) {
				L += genotype.second / ( 1.0 + std::exp( -sample.sign * ( alpha + beta * genotype.first ) ) ) ;
			}
			result += std::log( L ) ;
		}
		return result ;
	}
}

TEST( Separation, AMixtureLikelihoodRisingToALimitAtInfinityIsRecognised ) {
	// Certain carriers cases, the control that may carry with 0.1: the
	// likelihood rises without bound in beta. At a fit's end (beta 9), along
	// the genotype's direction either way, and along the direction the
	// information finds.
	std::vector< MixtureSample > const runaway = mixture( 1.0, 0.1 ) ;
	double gain = 0 ;
	EXPECT_TRUE( mixture_rises( runaway, { -0.6, 9.0 }, { 0.0, 1.0 }, &gain ) ) ;
	// The gain is the limit's log-likelihood less the fit's: the carriers'
	// rows give 1, the control's carrying row nothing.
	double const limit = mixture_log_likelihood( runaway, -0.6, 1e3 ) ;
	EXPECT_NEAR( gain, limit - mixture_log_likelihood( runaway, -0.6, 9.0 ), 1e-12 ) ;
	EXPECT_GT( gain, 0 ) ;
	EXPECT_TRUE( mixture_rises( runaway, { -0.6, 9.0 }, { 0.0, -1.0 } ) ) ;
	EXPECT_TRUE( mixture_rises( runaway, { -0.6, 9.0 } ) ) ;
	// A candidate that moves the baseline as well leaves no row at 0: the
	// controls' rows run to nothing one way, the cases' the other, and no
	// limit is there (nor anything to clear of rows at 0).
	for( double const sign: { 1.0, -1.0 } ) {
		EXPECT_FALSE( mixture_rises( runaway, { -0.6, 9.0 }, { sign, 0.5 } ) ) << sign ;
	}
	// The mirror image: certain carriers controls, a case that may carry.
	EXPECT_TRUE( mixture_rises( mixture( -1.0, 0.1 ), { 0.6, -9.0 } ) ) ;
	// Mixture rows are not separated rows: the control's carrying row is on
	// the wrong side.
	Case rows{ "mixture rows", {}, { -0.6, 9.0 }, false } ;
	for( MixtureSample const& sample: runaway ) {
		for( auto const& genotype: sample.genotypes ) {
			rows.rows.push_back( Row{ { 1.0, genotype.first }, sample.sign, genotype.second } ) ;
		}
	}
	EXPECT_FALSE( separated( rows ) ) ;
}

TEST( Separation, AMixtureLikelihoodWithAFiniteMaximumIsNotTakenForOne ) {
	// The control carries with 0.8: it loses more than the carriers gain,
	// and the maximum is finite, at (-0.8315, 2.8298) (scipy's Nelder-Mead
	// on this likelihood). The limit along beta lies below it either way.
	std::vector< MixtureSample > const finite = mixture( 1.0, 0.8 ) ;
	for( double const sign: { 1.0, -1.0 } ) {
		EXPECT_FALSE( mixture_rises( finite, { -0.8315, 2.8298 }, { 0.0, sign } ) ) << sign ;
		// Far out the likelihood still falls toward the limit.
		EXPECT_FALSE( mixture_rises( finite, { -0.8315, 9.0 }, { 0.0, sign } ) ) << sign ;
	}
	// A fit stopped short of the maximum (beta 0.5, log-likelihood -6.95)
	// lies below the limit (-5.80), but on the way there the likelihood
	// passes it (-5.66 at the maximum).
	EXPECT_GT( mixture_log_likelihood( finite, -0.8315, 1e3 ), mixture_log_likelihood( finite, -0.8315, 0.5 ) ) ;
	EXPECT_FALSE( mixture_rises( finite, { -0.8315, 0.5 }, { 0.0, 1.0 } ) ) ;
	// A certain carrier control among the carrier cases: its likelihood
	// goes to 0 along beta, whatever the others gain.
	std::vector< MixtureSample > with_control = mixture( 1.0, 0.1 ) ;
	with_control.push_back( MixtureSample{ -1.0, { { 1.0, 1.0 } } } ) ;
	EXPECT_FALSE( mixture_rises( with_control, { -0.6, 9.0 }, { 0.0, 1.0 } ) ) ;
}

TEST( Separation, ACandidateThatLeavesNoRowAtZeroIsTakenAsItIs ) {
	// Along the baseline every row moves, none is left at 0 to be cleared
	// (with as many columns as a 3-category fit with covariates and their
	// products has, where an empty product of the rows at 0 failed): cases and controls alike, some sample's likelihood
	// goes to 0 either way, so there is no limit above the fit, and the
	// candidate is judged without any row held at 0.
	int const p = 64 ;
	int const n = 96 ;
	std::vector< std::vector< double > > x( n, std::vector< double >( p, 1.0 ) ) ;
	std::vector< double > signs( n ) ;
	std::vector< double > information( p * p, 0.0 ), cross_products( p * p, 0.0 ) ;
	for( int i = 0; i < n; ++i ) {
		for( int j = 1; j < p; ++j ) {
			x[i][j] = std::sin( 0.37 * ( i + 1 ) * ( j + 1 ) ) + std::cos( 0.11 * i * i + 0.5 * j ) ;
		}
		signs[i] = ( i % 3 == 0 ) ? 1.0 : -1.0 ;
		for( int a = 0; a < p; ++a ) {
			for( int b = 0; b < p; ++b ) {
				cross_products[ a * p + b ] += x[i][a] * x[i][b] ;
				information[ a * p + b ] += 1e-4 * x[i][a] * x[i][b] ;
			}
		}
	}
	auto const visit_samples = [&]( auto&& visit ) {
		for( int i = 0; i < n; ++i ) {
			double const* rows[1] = { x[i].data() } ;
			double const probabilities[1] = { 1.0 } ;
			visit( rows, probabilities, 1, signs[i] ) ;
		}
	} ;
	std::vector< double > const estimates( p, 0.0 ) ;
	for( double const sign: { 1.0, -1.0 } ) {
		core::separation::Check check( p ) ;
		ASSERT_TRUE( check.find_candidate( information.data(), cross_products.data(), p ) ) ;
		std::vector< double > direction( p, 0.0 ) ;
		direction[0] = sign ;
		check.take_candidate( direction.data() ) ;
		double gain = 0 ;
		EXPECT_FALSE( check.mixture_rises( visit_samples, estimates.data(), &gain ) ) << sign ;
	}
}

namespace {
	// A function of two parameters for maximise_limit: its value, gradient
	// and Hessian, each call recorded (the point, and whether derivatives
	// were asked for).
	struct Climbed {
		std::string name ;
		// f( b ) = sum_j weight_j g( b_j - centre_j ), g concave.
		bool rises_to_infinity ;
		double floor ;
	} ;

	struct Call {
		Eigen::VectorXd at ;
		bool derivatives ;
	} ;
}

// The climb asks for derivatives only at a point it has just stepped to and
// steps on from (never at its last point, whose value it has), and returns
// the value at the point it leaves, whatever the function's shape: a
// concave maximum it comes to rest at, a rise to a limit at infinity it
// runs up until its gains are rounding, and the same rise where only a
// floor far above it matters, which it gives up on early.
TEST( Separation, AClimbTakesDerivativesOnlyWhereItStepsOn ) {
	std::vector< Climbed > const cases = {
		{ "concave maximum", false, -std::numeric_limits< double >::infinity() },
		{ "rise to a limit at infinity", true, -std::numeric_limits< double >::infinity() },
		{ "rise below an unreachable floor", true, 10.0 }
	} ;
	for( Climbed const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Eigen::VectorXd gradient( 2 ) ;
		Eigen::MatrixXd hessian( 2, 2 ) ;
		std::vector< Call > calls ;
		auto const value_at = [&]( Eigen::VectorXd const& at, double* first, double* second ) {
			double value = 0 ;
			for( int j = 0; j < 2; ++j ) {
				double const weight = ( j == 0 ) ? 1.0 : 3.0 ;
				double const u = at( j ) - ( j == 0 ? 0.5 : -1.0 ) ;
				if( c.rises_to_infinity ) {
					// -log( 1 + exp( -u ) ): rises to 0 as u runs to infinity.
					double const sigma = 1.0 / ( 1.0 + std::exp( -u ) ) ;
					value += -weight * std::log1p( std::exp( -u ) ) ;
					first[j] = weight * ( 1.0 - sigma ) ;
					second[j] = -weight * sigma * ( 1.0 - sigma ) ;
				} else {
					value += -weight * ( std::cosh( u ) - 1.0 ) ;
					first[j] = -weight * std::sinh( u ) ;
					second[j] = -weight * std::cosh( u ) ;
				}
			}
			return value ;
		} ;
		auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives ) {
			calls.push_back( Call{ at, derivatives } ) ;
			double first[2], second[2] ;
			double const value = value_at( at, first, second ) ;
			if( derivatives ) {
				gradient << first[0], first[1] ;
				hessian.setZero() ;
				hessian( 0, 0 ) = second[0] ;
				hessian( 1, 1 ) = second[1] ;
			}
			return value ;
		} ;
		Eigen::VectorXd b = Eigen::VectorXd::Zero( 2 ) ;
		double const start = evaluate( b, true ) ;
		calls.clear() ;
		bool rest = false ;
		double const reached = core::separation::maximise_limit( evaluate, &b, gradient, hessian, start, &rest, c.floor ) ;
		double first[2], second[2] ;
		EXPECT_EQ( reached, value_at( b, first, second ) ) ;
		EXPECT_GT( reached, start ) ;
		ASSERT_FALSE( calls.empty() ) ;
		EXPECT_FALSE( calls.back().derivatives ) ;
		for( std::size_t k = 0; k < calls.size(); ++k ) {
			if( calls[k].derivatives ) {
				// At the point the step before it was taken to, and a
				// step from there follows.
				ASSERT_GT( k, 0u ) ;
				EXPECT_FALSE( calls[ k - 1 ].derivatives ) ;
				EXPECT_EQ( calls[k].at, calls[ k - 1 ].at ) ;
				ASSERT_LT( k + 1, calls.size() ) ;
				EXPECT_FALSE( calls[ k + 1 ].derivatives ) ;
			}
		}
		if( !c.rises_to_infinity ) {
			EXPECT_TRUE( rest ) ;
			EXPECT_NEAR( b( 0 ), 0.5, 1e-6 ) ;
			EXPECT_NEAR( b( 1 ), -1.0, 1e-6 ) ;
		} else if( std::isfinite( c.floor ) ) {
			// Given up while the gains are far from rounding.
			EXPECT_FALSE( rest ) ;
			EXPECT_LT( reached, -1e-3 ) ;
		} else {
			EXPECT_GT( reached, -1e-6 ) ;
		}
	}
}

// A climb up a ridge that curves as it runs off to a limit at infinity has
// its Newton steps shortened at every turn, its gains halving all the same:
// where only a floor far above it matters it gives up on that rise long
// before the climb that must reach the top, and both leave the value of
// the point they stop at.
TEST( Separation, AClimbUpACurvingRidgeFarBelowItsFloorGivesUpEarly ) {
	Eigen::VectorXd gradient( 2 ) ;
	Eigen::MatrixXd hessian( 2, 2 ) ;
	int steps = 0 ;
	// f( x, y ) = -log( 1 + exp( -x ) ) - 100 ( y - sin x )^2.
	auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives ) {
		double const x = at( 0 ), s = std::sin( x ), c = std::cos( x ), r = at( 1 ) - s ;
		double const sigma = 1.0 / ( 1.0 + std::exp( -x ) ) ;
		if( derivatives ) {
			++steps ;
			gradient << ( 1.0 - sigma ) + 200.0 * r * c, -200.0 * r ;
			hessian << -sigma * ( 1.0 - sigma ) - 200.0 * c * c - 200.0 * r * s, 200.0 * c,
				200.0 * c, -200.0 ;
		}
		return -std::log1p( std::exp( -x ) ) - 100.0 * r * r ;
	} ;
	std::vector< std::pair< double, int > > climbs ;
	for( double const floor: { -std::numeric_limits< double >::infinity(), 10.0 } ) {
		Eigen::VectorXd b = Eigen::VectorXd::Zero( 2 ) ;
		double const start = evaluate( b, true ) ;
		steps = 0 ;
		bool rest = false ;
		double const reached = core::separation::maximise_limit( evaluate, &b, gradient, hessian, start, &rest, floor ) ;
		EXPECT_EQ( reached, evaluate( b, false ) ) ;
		EXPECT_GT( reached, start ) ;
		EXPECT_FALSE( rest ) ;
		climbs.emplace_back( reached, steps ) ;
	}
	// The whole climb runs up toward 0; the one under the floor stops
	// below it, in under half the steps.
	EXPECT_GT( climbs[0].first, -1e-4 ) ;
	EXPECT_LT( climbs[1].first, climbs[0].first ) ;
	EXPECT_LT( 2 * climbs[1].second, climbs[0].second ) ;
}

namespace {
	struct Shortened {
		std::string name ;
		// f( b ) = top - weight * log( cosh( b - centre ) ), its value
		// rounded to a grid of `grid` (0: not rounded).
		double top ;
		double centre ;
		double grid ;
		// The most value-only evaluations the climb may take in all.
		int most ;
	} ;
}

// A climb shortens a step that fails where the value along it peaks, not
// by halving from the whole step each time, and gives up shortening once
// the step's gain by the quadratic model is rounding: a Newton step from
// far down a slope whose curvature fades (it leaps thousands of units past
// the top) comes back within a few evaluations, and at a top flat to
// rounding one failed step ends the climb, not thirty halvings of it.
TEST( Separation, AClimbShortensItsStepsWithFewEvaluations ) {
	std::vector< Shortened > const cases = {
		{ "a Newton step that leaps far past the top", 0.0, 8.0, 0.0, 24 },
		{ "a top flat to rounding", 1e6, 1e-4, 1e-7, 1 }
	} ;
	for( Shortened const& c: cases ) {
		SCOPED_TRACE( c.name ) ;
		Eigen::VectorXd gradient( 1 ) ;
		Eigen::MatrixXd hessian( 1, 1 ) ;
		int values = 0 ;
		auto const value_at = [&]( double b ) {
			double const u = b - c.centre ;
			// log cosh u without overflow.
			double const value = c.top - ( std::abs( u ) + std::log1p( std::exp( -2.0 * std::abs( u ) ) ) - std::log( 2.0 ) ) ;
			return ( c.grid > 0 ) ? std::round( value / c.grid ) * c.grid : value ;
		} ;
		auto const evaluate = [&]( Eigen::VectorXd const& at, bool derivatives ) {
			values += derivatives ? 0 : 1 ;
			double const u = at( 0 ) - c.centre ;
			if( derivatives ) {
				gradient( 0 ) = -std::tanh( u ) ;
				hessian( 0, 0 ) = -1.0 / ( std::cosh( u ) * std::cosh( u ) ) ;
			}
			return value_at( at( 0 ) ) ;
		} ;
		Eigen::VectorXd b = Eigen::VectorXd::Zero( 1 ) ;
		double const start = evaluate( b, true ) ;
		bool rest = false ;
		double const reached = core::separation::maximise_limit( evaluate, &b, gradient, hessian, start, &rest ) ;
		EXPECT_TRUE( rest ) ;
		EXPECT_EQ( reached, value_at( b( 0 ) ) ) ;
		EXPECT_GE( reached, start ) ;
		EXPECT_NEAR( b( 0 ), c.centre, 1e-3 ) ;
		EXPECT_LE( values, c.most ) ;
	}
}

namespace {
	// A sample of the limit's fixture: its outcome's sign and its rows
	// (genotype, covariate, probability, whether the row has run to its
	// outcome's side).
	struct LimitRow {
		double genotype ;
		double covariate ;
		double probability ;
		bool flagged ;
	} ;
	struct LimitSample {
		double sign ;
		std::vector< LimitRow > rows ;
	} ;
}

// A limit's maximum over the parameters, where samples of one row (a certain
// genotype) sit beside samples of several, some rows run to their side and
// a sample keeps one row or more that the parameters move: its second
// derivative gathers each kind of sample, and the climb comes to rest at
// the limit's supremum. The gain (the supremum less the mixture's
// log-likelihood at the start) and the maximiser are scipy's
// (tests/reference/make_limit_maximum_reference.py).
TEST( Separation, LimitMaximumOverSamplesOfOneAndOfSeveralRows ) {
	std::vector< LimitSample > const samples = {
		{ 1, { { 0, -1.2, 1.0, false } } },
		{ -1, { { 0, -0.7, 1.0, false } } },
		{ 1, { { 0, -0.1, 1.0, false } } },
		{ -1, { { 0, 0.3, 1.0, false } } },
		{ -1, { { 0, 0.9, 1.0, false } } },
		{ 1, { { 0, 1.4, 1.0, false } } },
		{ -1, { { 0, 1.8, 1.0, false } } },
		{ 1, { { 1, 0.5, 1.0, true } } },
		{ 1, { { 1, -0.4, 1.0, true } } },
		{ 1, { { 0, 0.2, 0.6, false }, { 1, 0.2, 0.4, true } } },
		{ -1, { { 0, -0.9, 0.7, false }, { 1, -0.9, 0.25, false }, { 2, -0.9, 0.05, false } } },
		{ -1, { { 0, 1.1, 0.85, false }, { 1, 1.1, 0.15, false } } },
		{ 1, { { 0, -0.3, 0.5, false }, { 1, -0.3, 0.5, false } } },
		{ -1, { { 1, 0.6, 1.0, false } } },
	} ;
	std::vector< std::vector< double > > values ;
	std::vector< char > flags ;
	for( LimitSample const& sample: samples ) {
		for( LimitRow const& row: sample.rows ) {
			values.push_back( { 1.0, row.genotype, row.covariate } ) ;
			flags.push_back( row.flagged ? 1 : 0 ) ;
		}
	}
	auto const visit_samples = [&]( auto&& visit ) {
		std::size_t at = 0 ;
		for( LimitSample const& sample: samples ) {
			double const* rows[3] ;
			double probabilities[3] ;
			int count = 0 ;
			for( LimitRow const& row: sample.rows ) {
				rows[count] = values[ at ].data() ;
				probabilities[count] = row.probability ;
				++count ;
				++at ;
			}
			visit( rows, probabilities, count, sample.sign ) ;
		}
	} ;
	std::vector< double > const start = { -0.2, 0.4, 0.1 } ;
	core::separation::Check check( 3 ) ;
	bool reached = false ;
	double const gain = check.separated_gain( visit_samples, start.data(), 3, &reached, flags.data() ) ;
	EXPECT_TRUE( reached ) ;
	EXPECT_NEAR( gain, 2.51886211991982, 1e-9 ) ;
}

namespace {
	// The limit search over `directions` (two values each, tried in turn)
	// of the mixture at `estimates`, the direction of least information
	// and the estimates' own after them: the finding and its gain.
	core::separation::Check::Finding supremum_search(
		core::separation::Check& check, std::vector< MixtureSample > const& samples, std::vector< double > const& estimates,
		std::vector< double > const& directions, bool first_suffices, double* gain
	) {
		std::vector< double > information, cross_products ;
		mixture_sums( samples, estimates, &information, &cross_products ) ;
		auto const visit_samples = [&samples]( auto&& visit ) { visit_mixture( samples, visit ) ; } ;
		*gain = std::numeric_limits< double >::quiet_NaN() ;
		return check.supremum_finding(
			information.data(), cross_products.data(), 2, visit_samples, estimates.data(), directions.data(), int( directions.size() / 2 ),
			first_suffices, gain
		) ;
	}
}

TEST( Separation, ALimitSearchFindsTheSameWhateverWayItsCandidatesPointAndInWhateverOrder ) {
	// Candidates that part the rows the same way, or each the other way
	// round, share their limits within one search; and one search's rows
	// or limits are never another's. Each order of the genotype's
	// direction and its negative must find what a search along the
	// genotype alone finds, on a fresh check and on one that has just
	// searched another mixture.
	struct Subject {
		char const* name ;
		std::vector< MixtureSample > samples ;
		std::vector< double > estimates ;
		core::separation::Check::Finding expected ;
	} ;
	typedef core::separation::Check::Finding Finding ;
	std::vector< Subject > const subjects = {
		// Certain carrier cases and a control that may carry with 0.1:
		// the likelihood rises to a limit at infinity along beta.
		{ "runaway", mixture( 1.0, 0.1 ), { -0.6, 9.0 }, Finding::no_finite_maximum },
		// The mirror image, found the other way along beta.
		{ "mirror", mixture( -1.0, 0.1 ), { 0.6, -9.0 }, Finding::no_finite_maximum },
		// The control carries with 0.8: a finite maximum, no limit above it.
		{ "finite", mixture( 1.0, 0.8 ), { -0.8315, 2.8298 }, Finding::neither }
	} ;
	std::vector< std::vector< double > > const orders = {
		{ 0.0, 1.0, 0.0, -1.0 },
		{ 0.0, -1.0, 0.0, 1.0 },
		{ 0.0, -1.0, 0.0, -1.0, 0.0, 1.0 },
		{ 0.0, 2.0, 0.0, -0.5, 0.0, 1.0 }
	} ;
	core::separation::Check used( 4 ) ;
	for( bool const first_suffices: { false, true } ) {
		for( Subject const& subject: subjects ) {
			core::separation::Check alone( 4 ) ;
			double expected_gain = 0 ;
			ASSERT_EQ( supremum_search( alone, subject.samples, subject.estimates, { 0.0, 1.0 }, first_suffices, &expected_gain ), subject.expected ) << subject.name ;
			if( subject.expected == Finding::no_finite_maximum ) {
				// Above the limit at the fit's own intercept.
				double const fit = mixture_log_likelihood( subject.samples, subject.estimates[0], subject.estimates[1] ) ;
				double const at_limit = mixture_log_likelihood( subject.samples, subject.estimates[0], subject.estimates[1] > 0 ? 1e3 : -1e3 ) ;
				EXPECT_GE( expected_gain, at_limit - fit - 1e-12 ) << subject.name ;
			}
			for( std::vector< double > const& directions: orders ) {
				for( core::separation::Check* check: { new core::separation::Check( 4 ), &used } ) {
					double gain = 0 ;
					Finding const finding = supremum_search( *check, subject.samples, subject.estimates, directions, first_suffices, &gain ) ;
					EXPECT_EQ( finding, subject.expected ) << subject.name << " order " << directions[1] << " " << directions[3] << " first " << first_suffices ;
					if( subject.expected == Finding::no_finite_maximum ) {
						EXPECT_NEAR( gain, expected_gain, 1e-9 * std::max( 1.0, std::abs( expected_gain ) ) ) << subject.name << " order " << directions[1] << " " << directions[3] ;
					}
					if( check != &used ) {
						delete check ;
					}
				}
			}
		}
	}
}
