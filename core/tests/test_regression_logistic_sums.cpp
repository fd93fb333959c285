// The sums of one pass of a logistic fit over samples (deviance, information
// and score), for every width of design the fits use and numbers of samples
// around the kernels' blocks and groups of two and four samples, by both
// routes (two samples at a time, and four where the processor has them),
// against the same sums taken sample by sample in long double from the
// fitted values as the fits define them, and against each other (on a
// processor with both routes, in a test of its own that the four-sample
// route is the one taken); linear predictors beyond the vector
// exponential's range or not a number in every lane; the vector logs and
// exponentials those sums take, against long double.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/regression_kernels.hpp"
#include "classic/regression_kernels_detail.hpp"

namespace {
	struct Sums {
		long double deviance = 0 ;
		std::vector< long double > information ;
		std::vector< long double > score ;
		// The sums of the terms' magnitudes: the scale of the rounding of
		// sums whose terms cancel.
		std::vector< long double > information_magnitude ;
	} ;

	// mu = 1 - 1 / ( exp( eta ) + 1 ) and w = ( 1 - mu ) mu as the fits
	// compute them; at beta == nullptr mu is 0.5.
	Sums plain_sums( std::vector< double > const& x, std::size_t stride, int n, int p, std::vector< double > const& y, double const* beta ) {
		Sums result ;
		result.information.assign( p * p, 0.0L ) ;
		result.score.assign( p, 0.0L ) ;
		result.information_magnitude.assign( p * p, 0.0L ) ;
		long double log_likelihood = 0 ;
		for( int i = 0; i < n; ++i ) {
			double eta = 0 ;
			for( int j = 0; beta && j < p; ++j ) {
				eta += x[ j * stride + i ] * beta[j] ;
			}
			double const mu = beta ? 1.0 - 1.0 / ( std::exp( eta ) + 1.0 ) : 0.5 ;
			double const w = ( 1.0 - mu ) * mu ;
			log_likelihood += std::log( (long double)( ( y[i] == 1.0 ) ? mu : 1.0 - mu ) ) ;
			for( int a = 0; a < p; ++a ) {
				result.score[a] += (long double)( y[i] - mu ) * x[ a * stride + i ] ;
				for( int b = 0; b < p; ++b ) {
					result.information[ a * p + b ] += (long double)( w ) * x[ a * stride + i ] * x[ b * stride + i ] ;
					result.information_magnitude[ a * p + b ] += std::fabs( (long double)( w ) * x[ a * stride + i ] * x[ b * stride + i ] ) ;
				}
			}
		}
		result.deviance = -2 * log_likelihood ;
		return result ;
	}

	struct Result {
		double deviance = -1 ;
		std::vector< double > information ;
		std::vector< double > score ;
	} ;

	// The sums by the two-sample route (SSE2, forced) and by the widest one
	// (the four-sample one where the processor has it, else the two-sample
	// one again).
	struct Routes {
		Result two ;
		Result four ;
	} ;

	Routes both_routes( core::regression::LogisticData const& data, double const* beta ) {
		Routes result ;
		for( Result* route: { &result.two, &result.four } ) {
			route->information.assign( data.p * data.p, -1.0 ) ;
			route->score.assign( data.p, -1.0 ) ;
			ridar::lanes::Route const choice = ( route == &result.four ) ? ridar::lanes::Route::widest : ridar::lanes::Route::sse2 ;
			core::regression::logistic_sums( data, beta, &route->deviance, route->information.data(), route->score.data(), choice ) ;
		}
		return result ;
	}

	// Per-sample data of n rows of p columns `stride` apart.
	core::regression::LogisticData per_sample( std::vector< double > const& x, std::size_t stride, int n, int p, std::vector< double > const& y ) {
		core::regression::LogisticData result ;
		result.rows = n ;
		result.p = p ;
		result.x = x.data() ;
		result.stride = stride ;
		result.y = y.data() ;
		return result ;
	}

	// A design of an intercept and p - 1 normal columns over n samples,
	// `stride` apart (longer than n, as in the fits' packed designs), filled
	// past n with values no sum may take; outcomes 1 with probability 0.4;
	// parameters of standard deviation 0.5.
	struct RandomDesign {
		int n ;
		int p ;
		std::size_t stride ;
		std::vector< double > x ;
		std::vector< double > y ;
		std::vector< double > beta ;

		core::regression::LogisticData data() const {
			return per_sample( x, stride, n, p, y ) ;
		}
	} ;

	RandomDesign random_design( int p, int n, std::mt19937_64& random, std::normal_distribution< double >& normal, std::uniform_real_distribution< double >& uniform ) {
		RandomDesign result ;
		result.n = n ;
		result.p = p ;
		result.stride = std::size_t( n ) + 3 ;
		result.x.assign( result.stride * p, 1e300 ) ;
		result.y.assign( result.stride, 7.0 ) ;
		for( int i = 0; i < n; ++i ) {
			result.x[i] = 1.0 ;
			for( int j = 1; j < p; ++j ) {
				result.x[ j * result.stride + i ] = normal( random ) ;
			}
			result.y[i] = ( uniform( random ) < 0.4 ) ? 1.0 : 0.0 ;
		}
		result.beta.resize( p ) ;
		for( double& b: result.beta ) {
			b = 0.5 * normal( random ) ;
		}
		return result ;
	}

	// Equal, or both not a number.
	bool same( double actual, long double expected, double tolerance ) {
		if( std::isnan( expected ) || std::isinf( expected ) ) {
			return std::isnan( expected ) ? std::isnan( actual ) : actual == expected ;
		}
		return std::fabs( actual - expected ) <= tolerance * std::max( 1.0L, std::fabs( expected ) ) ;
	}
}

TEST( LogisticSums, TheFourSampleRouteIsTakenWhereTheProcessorHasItAndAgreesWithTheTwoSampleRoute ) {
	if( !ridar::lanes::has_avx2_fma() ) {
		GTEST_SKIP() << "no AVX2 with FMA here: the widest route is the two-sample one" ;
	}
	// Both routes on the same samples, for every width the four-sample route
	// takes, with whole groups of eight samples, a group of four and single
	// samples left over: close to each other, and not the same bits
	// everywhere (with fused multiply-adds and the sums in four lanes they
	// round differently), which they would be if the widest route fell back
	// to the two-sample one.
	std::mt19937_64 random( 29 ) ;
	std::normal_distribution< double > normal ;
	std::uniform_real_distribution< double > uniform ;
	int differing = 0 ;
	for( int p = 1; p <= 6; ++p ) {
		for( int n: { 4, 15, 1001 } ) {
			for( bool at_zero: { false, true } ) {
				SCOPED_TRACE( "p = " + std::to_string( p ) + ", n = " + std::to_string( n ) + ( at_zero ? ", parameters 0" : "" ) ) ;
				RandomDesign const design = random_design( p, n, random, normal, uniform ) ;
				double const* const parameters = at_zero ? nullptr : design.beta.data() ;
				Sums const expected = plain_sums( design.x, design.stride, n, p, design.y, parameters ) ;
				Routes const routes = both_routes( design.data(), parameters ) ;
				auto const differ = []( double a, double b ) { return std::memcmp( &a, &b, sizeof( a ) ) != 0 ; } ;
				EXPECT_LE( std::fabs( routes.two.deviance - routes.four.deviance ), 1e-13 * std::max( 1.0, routes.two.deviance ) ) ;
				differing += differ( routes.two.deviance, routes.four.deviance ) ;
				for( int a = 0; a < p; ++a ) {
					EXPECT_LE( std::fabs( routes.four.score[a] - routes.two.score[a] ), 1e-13 * n ) << "score " << a ;
					differing += differ( routes.two.score[a], routes.four.score[a] ) ;
				}
				for( int e = 0; e < p * p; ++e ) {
					EXPECT_LE( std::fabs( routes.four.information[e] - routes.two.information[e] ), 1e-13 * expected.information_magnitude[e] ) << "information " << e ;
					differing += differ( routes.two.information[e], routes.four.information[e] ) ;
				}
			}
		}
	}
	EXPECT_GT( differing, 0 ) << "the widest route gave the two-sample route's bits in every sum" ;
}

TEST( LogisticSums, LinearPredictorsBeyondTheVectorRangeTakeStdExpInEveryLane ) {
	// One sample's linear predictor, in turn at each place of the groups of
	// two and four samples and of the last samples taken one by one, is
	// beyond the vector exponential's range (its fitted value 0 or 1, or
	// e^eta at the ends of the doubles), infinite or not a number; the
	// others are ordinary. Cases and controls alternate, so that a fitted
	// value of 0 is met both as a case's mu and as a control's 1 - mu.
	double const special[] = {
		700.5, -700.5, 709.9, -709.9, 710.0, -745.5, 800.0, -800.0, 1e10, -1e10, INFINITY, -INFINITY, std::numeric_limits< double >::quiet_NaN()
	} ;
	int const n = 11 ;
	int const p = 2 ;
	for( double value: special ) {
		for( int place = 0; place < n; ++place ) {
			for( double outcome: { 0.0, 1.0 } ) {
				SCOPED_TRACE( "eta " + std::to_string( value ) + " at sample " + std::to_string( place ) + ", outcome " + std::to_string( outcome ) ) ;
				std::vector< double > x( 2 * n ) ;
				std::vector< double > y( n ) ;
				for( int i = 0; i < n; ++i ) {
					x[i] = 1.0 ;
					x[ n + i ] = 0.25 * ( i - 5 ) ;
					y[i] = i % 2 ;
				}
				// eta = 0 + 1 x: the value itself, fused or not.
				x[ n + place ] = value ;
				y[ place ] = outcome ;
				double const beta[] = { 0.0, 1.0 } ;
				Sums const expected = plain_sums( x, n, n, p, y, beta ) ;
				Routes const routes = both_routes( per_sample( x, n, n, p, y ), beta ) ;
				for( Result const* result: { &routes.two, &routes.four } ) {
					SCOPED_TRACE( ( result == &routes.two ) ? "two samples at a time" : "four samples at a time" ) ;
					EXPECT_TRUE( same( result->deviance, expected.deviance, 1e-12 ) ) << result->deviance << " against " << double( expected.deviance ) ;
					for( int a = 0; a < p; ++a ) {
						EXPECT_TRUE( same( result->score[a], expected.score[a], 1e-12 ) ) << "score " << a << ": " << result->score[a] ;
						for( int b = 0; b < p; ++b ) {
							EXPECT_TRUE( same( result->information[ a * p + b ], expected.information[ a * p + b ], 1e-12 ) )
								<< "information " << a << ", " << b << ": " << result->information[ a * p + b ] ;
						}
					}
				}
			}
		}
	}
}

TEST( LogisticSums, AgreeWithPlainSumsForEveryWidthAndBlockBoundary ) {
	std::mt19937_64 random( 20261215 ) ;
	std::normal_distribution< double > normal ;
	std::uniform_real_distribution< double > uniform ;
	for( int p = 1; p <= 8; ++p ) {
		for( int n: { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 256, 257, 511, 513, 1001 } ) {
			for( bool at_zero: { false, true } ) {
				SCOPED_TRACE( "p = " + std::to_string( p ) + ", n = " + std::to_string( n ) + ( at_zero ? ", parameters 0" : "" ) ) ;
				RandomDesign const design = random_design( p, n, random, normal, uniform ) ;
				double const* const parameters = at_zero ? nullptr : design.beta.data() ;
				Sums const expected = plain_sums( design.x, design.stride, n, p, design.y, parameters ) ;
				Routes const routes = both_routes( design.data(), parameters ) ;
				for( Result const* result: { &routes.two, &routes.four } ) {
					SCOPED_TRACE( ( result == &routes.two ) ? "two samples at a time" : "four samples at a time" ) ;
					EXPECT_LE( std::fabs( result->deviance - expected.deviance ), 1e-12 * std::max( 1.0L, expected.deviance ) ) << result->deviance ;
					for( int a = 0; a < p; ++a ) {
						EXPECT_LE( std::fabs( result->score[a] - expected.score[a] ), 1e-12 * n + 1e-300 ) << "score " << a ;
						for( int b = 0; b < p; ++b ) {
							EXPECT_EQ( result->information[ a * p + b ], result->information[ b * p + a ] ) ;
							EXPECT_LE( std::fabs( result->information[ a * p + b ] - expected.information[ a * p + b ] ), 1e-12 * expected.information_magnitude[ a * p + b ] )
								<< "information " << a << ", " << b << ": " << result->information[ a * p + b ] ;
						}
					}
				}
				// The routes apart differ in the order of their sums and in
				// the roundings that fused multiply-adds leave out.
				EXPECT_LE( std::fabs( routes.two.deviance - routes.four.deviance ), 1e-13 * std::max( 1.0, routes.two.deviance ) ) ;
				for( int e = 0; e < p * p; ++e ) {
					EXPECT_LE( std::fabs( routes.four.information[e] - routes.two.information[e] ), 1e-13 * expected.information_magnitude[e] ) << "information " << e ;
				}
			}
		}
	}
}

TEST( LogisticSums, AFittedValueOfZeroMakesTheDevianceInfinite ) {
	// The second sample is a case whose fitted value rounds to 0.
	std::vector< double > x = { 1, 1, 1, 0.5, -800, 0.25 } ;
	std::vector< double > y = { 1, 1, 0 } ;
	core::regression::LogisticData data ;
	data.rows = 3 ;
	data.p = 2 ;
	data.x = x.data() ;
	data.stride = 3 ;
	data.y = y.data() ;
	double const beta[] = { 0.0, 1.0 } ;
	double deviance = 0 ;
	double information[4], score[2] ;
	core::regression::logistic_sums( data, beta, &deviance, information, score ) ;
	EXPECT_EQ( deviance, INFINITY ) ;
}

TEST( Logs, WithinOneUnitInTheLastPlaceAndStdLogForTheSpecialValues ) {
	double const root_two = std::sqrt( 2.0 ) ;
	std::vector< double > values = {
		1.0, 0.5, 2.0, 0.75, root_two, std::nextafter( root_two, 0.0 ), std::nextafter( root_two, 2.0 ),
		1.0 / root_two, std::nextafter( 1.0, 0.0 ), std::nextafter( 1.0, 2.0 ), 1.1102230246251565e-16, 1e-300,
		std::numeric_limits< double >::min(), 1e308, std::numeric_limits< double >::max()
	} ;
	std::mt19937_64 random( 7 ) ;
	std::uniform_real_distribution< double > uniform( 0.0, 1.0 ) ;
	std::uniform_real_distribution< double > exponent( -300.0, 300.0 ) ;
	for( int i = 0; i < 100000; ++i ) {
		values.push_back( i % 2 ? uniform( random ) : std::pow( 10.0, exponent( random ) ) ) ;
	}
	std::vector< double > result( values.size() ) ;
	core::regression::logs( values.data(), int( values.size() ), result.data() ) ;
	for( std::size_t i = 0; i < values.size(); ++i ) {
		long double const exact = std::log( (long double)( values[i] ) ) ;
		double const unit = std::fabs( std::nextafter( result[i], 2 * result[i] ) - result[i] ) ;
		ASSERT_LE( std::fabs( result[i] - exact ), unit ) << "log of " << values[i] << ": " << result[i] ;
	}

	// Alone and in pairs with an ordinary value, either way round.
	double const special[] = {
		0.0, -0.0, -1.0, 4.9406564584124654e-324, 1e-310, INFINITY, -INFINITY, std::numeric_limits< double >::quiet_NaN()
	} ;
	for( double value: special ) {
		for( auto const& pair: std::vector< std::vector< double > >{ { value }, { value, 0.5 }, { 0.5, value } } ) {
			std::vector< double > logs( pair.size() ) ;
			core::regression::logs( pair.data(), int( pair.size() ), logs.data() ) ;
			for( std::size_t j = 0; j < pair.size(); ++j ) {
				double const expected = std::log( pair[j] ) ;
				if( std::isnan( expected ) ) {
					EXPECT_TRUE( std::isnan( logs[j] ) ) << pair[j] ;
				} else {
					EXPECT_EQ( logs[j], expected ) << pair[j] ;
				}
			}
		}
	}
}

TEST( Exps, WithinOneAndAHalfUnitsInTheLastPlaceAndStdExpBeyondTheVectorRange ) {
	// Around the points where the reduction x = n ln 2 + r changes n, the
	// ends of the vector range and of the normal numbers, and spread over it.
	double const ln2 = std::log( 2.0 ) ;
	std::vector< double > values = {
		0.0, -0.0, 1.0, -1.0, 0.5 * ln2, -0.5 * ln2, std::nextafter( 0.5 * ln2, 1.0 ), std::nextafter( -0.5 * ln2, -1.0 ),
		ln2, -ln2, 1e-300, -1e-300, 1e-17, -1e-17, 36.7, -36.7, 699.9, -699.9, 700.0, -700.0
	} ;
	std::mt19937_64 random( 11 ) ;
	std::uniform_real_distribution< double > wide( -700.0, 700.0 ) ;
	std::uniform_real_distribution< double > narrow( -40.0, 40.0 ) ;
	for( int i = 0; i < 200000; ++i ) {
		values.push_back( ( i % 2 ) ? wide( random ) : narrow( random ) ) ;
	}
	std::vector< double > result( values.size() ) ;
	core::regression::detail::exps( values.data(), int( values.size() ), result.data() ) ;
	for( std::size_t i = 0; i < values.size(); ++i ) {
		long double const exact = std::exp( (long double)( values[i] ) ) ;
		double const unit = std::fabs( std::nextafter( result[i], 2 * result[i] ) - result[i] ) ;
		ASSERT_LE( std::fabs( result[i] - exact ), 1.5 * unit ) << "exp of " << values[i] << ": " << result[i] ;
	}

	// Beyond the vector range, alone and in pairs with an ordinary value,
	// either way round: std::exp's values for both, overflow and underflow
	// included.
	double const special[] = {
		std::nextafter( 700.0, 800.0 ), std::nextafter( -700.0, -800.0 ), 709.7, 710.0, -745.0, -746.0, -1e10, 1e10,
		INFINITY, -INFINITY, std::numeric_limits< double >::quiet_NaN()
	} ;
	for( double value: special ) {
		for( auto const& pair: std::vector< std::vector< double > >{ { value }, { value, 0.5 }, { 0.5, value } } ) {
			std::vector< double > exps( pair.size() ) ;
			core::regression::detail::exps( pair.data(), int( pair.size() ), exps.data() ) ;
			for( std::size_t j = 0; j < pair.size(); ++j ) {
				double const expected = std::exp( pair[j] ) ;
				if( std::isnan( expected ) ) {
					EXPECT_TRUE( std::isnan( exps[j] ) ) << pair[j] ;
				} else {
					EXPECT_EQ( exps[j], expected ) << pair[j] ;
				}
			}
		}
	}
}
