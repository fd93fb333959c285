/*
 * Checks that each exception type reports a fixed what() label while its texts come back unchanged
 * through getters, and that handlers can tell a failed fit from an exceeded limit.
 */
#include <exception>
#include <string>
#include <gtest/gtest.h>
#include "ridar/Error.hpp"

namespace {
	TEST( ModelFitError, LabelIsFixedAndTextsAreKeptExactly ) {
		std::string const long_reason = "Model at SNP has fewer than the limit of 10 samples." ;
		for( auto const& texts: { std::make_pair( std::string(), std::string() ), std::make_pair( std::string( "SinglePhenotypeTest::binary_1()" ), long_reason ) } ) {
			ridar::ModelFitError const e( texts.first, texts.second ) ;
			EXPECT_STREQ( e.what(), "ModelFitError" ) ;
			EXPECT_EQ( e.get_caller(), texts.first ) ;
			EXPECT_EQ( e.get_reason(), texts.second ) ;
		}
	}

	TEST( ModelFitError, CaughtAsStdExceptionAndCopiedWhole ) {
		try {
			throw ridar::ModelFitError( "f()", "Algorithm failed to converge" ) ;
		} catch( std::exception const& e ) {
			EXPECT_STREQ( e.what(), "ModelFitError" ) ;
			// The reference cast throws std::bad_cast on any other type, which would fail the
			// test, so the checks below run on a full copy.
			ridar::ModelFitError const copy = dynamic_cast< ridar::ModelFitError const& >( e ) ;
			EXPECT_EQ( copy.get_caller(), "f()" ) ;
			EXPECT_EQ( copy.get_reason(), "Algorithm failed to converge" ) ;
		}
	}

	TEST( LimitExceededError, LabelIsFixedAndNotAModelFitError ) {
		bool caught_as_limit = false ;
		try {
			// Were LimitExceededError derived from ModelFitError, the inner handler would take it
			// and FAIL would return from the test; otherwise it passes through to the outer
			// handler, which sets the flag.
			try {
				throw ridar::LimitExceededError( "c()", "Too many columns.", "Too many levels?" ) ;
			} catch( ridar::ModelFitError const& ) {
				FAIL() << "a limit error must not be taken for a failed fit" ;
			}
		} catch( ridar::LimitExceededError const& e ) {
			caught_as_limit = true ;
			EXPECT_STREQ( e.what(), "core::LimitExceededError" ) ;
			EXPECT_EQ( e.get_caller(), "c()" ) ;
			EXPECT_EQ( e.get_reason(), "Too many columns." ) ;
			EXPECT_EQ( e.get_explanation(), "Too many levels?" ) ;
		}
		EXPECT_TRUE( caught_as_limit ) ;
	}
}
