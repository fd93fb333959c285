// The sums of one pass of a logistic fit over samples (deviance, information
// and score), for every width of design the fits use and numbers of samples
// around the kernel's blocks and pairs of samples, against the same sums
// taken sample by sample in long double from the fitted values as the fits
// define them; the vector logs and exponentials those sums take, against
// long double.

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "classic/regression_kernels.hpp"

namespace {
	struct Sums {
		long double deviance = 0 ;
		std::vector< long double > information ;
		std::vector< long double > score ;
	} ;

	// mu = 1 - 1 / ( exp( eta ) + 1 ) and w = ( 1 - mu ) mu as the fits
	// compute them; at beta == nullptr mu is 0.5.
	Sums plain_sums( std::vector< double > const& x, std::size_t stride, int n, int p, std::vector< double > const& y, double const* beta ) {
		Sums result ;
		result.information.assign( p * p, 0.0L ) ;
		result.score.assign( p, 0.0L ) ;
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
				}
			}
		}
		result.deviance = -2 * log_likelihood ;
		return result ;
	}

	double relative( double actual, long double expected ) {
		return double( std::fabs( actual - expected ) / std::max( std::fabs( expected ), 1e-300L ) ) ;
	}
}

TEST( LogisticSums, AgreeWithPlainSumsForEveryWidthAndBlockBoundary ) {
	std::mt19937_64 random( 20261215 ) ;
	std::normal_distribution< double > normal ;
	std::uniform_real_distribution< double > uniform ;
	for( int p = 1; p <= 8; ++p ) {
		for( int n: { 0, 1, 2, 3, 255, 256, 257, 511, 513, 1001 } ) {
			for( bool at_zero: { false, true } ) {
				SCOPED_TRACE( "p = " + std::to_string( p ) + ", n = " + std::to_string( n ) + ( at_zero ? ", parameters 0" : "" ) ) ;
				// Columns `stride` apart, the stride longer than n, as in the
				// fits' packed designs; filled past n with values no sum may
				// take.
				std::size_t const stride = std::size_t( n ) + 3 ;
				std::vector< double > x( stride * p, 1e300 ) ;
				std::vector< double > y( stride, 7.0 ) ;
				for( int i = 0; i < n; ++i ) {
					x[i] = 1.0 ;
					for( int j = 1; j < p; ++j ) {
						x[ j * stride + i ] = normal( random ) ;
					}
					y[i] = ( uniform( random ) < 0.4 ) ? 1.0 : 0.0 ;
				}
				std::vector< double > beta( p ) ;
				for( double& b: beta ) {
					b = 0.5 * normal( random ) ;
				}
				core::regression::LogisticData data ;
				data.rows = n ;
				data.p = p ;
				data.x = x.data() ;
				data.stride = stride ;
				data.y = y.data() ;
				double deviance = -1 ;
				std::vector< double > information( p * p, -1.0 ), score( p, -1.0 ) ;
				double const* const parameters = at_zero ? nullptr : beta.data() ;
				core::regression::logistic_sums( data, parameters, &deviance, information.data(), score.data() ) ;
				Sums const expected = plain_sums( x, stride, n, p, y, parameters ) ;
				EXPECT_LE( std::fabs( deviance - expected.deviance ), 1e-12 * std::max( 1.0L, expected.deviance ) ) << deviance ;
				for( int a = 0; a < p; ++a ) {
					EXPECT_LE( std::fabs( score[a] - expected.score[a] ), 1e-12 * n + 1e-300 ) << "score " << a ;
					for( int b = 0; b < p; ++b ) {
						EXPECT_EQ( information[ a * p + b ], information[ b * p + a ] ) ;
						EXPECT_LE( relative( information[ a * p + b ], expected.information[ a * p + b ] ), 1e-12 )
							<< "information " << a << ", " << b << ": " << information[ a * p + b ] ;
					}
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
	core::regression::exps( values.data(), int( values.size() ), result.data() ) ;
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
			core::regression::exps( pair.data(), int( pair.size() ), exps.data() ) ;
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
