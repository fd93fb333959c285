#ifndef TALIVEN_TESTS_E2E_FREQUENTIST_CASES_HPP
#define TALIVEN_TESTS_E2E_FREQUENTIST_CASES_HPP

// What the whole runs of the frequentist tests share: the analyses they
// repeat (phenotype, covariates, method) and a strict reading of the numbers
// they write.

#include <cstddef>
#include <ostream>
#include <string>
#include <gtest/gtest.h>

namespace e2e {
	// The number a whole field holds; a field with anything after the number
	// fails the test.
	inline double number( std::string const& text ) {
		std::size_t used = 0 ;
		double const value = std::stod( text, &used ) ;
		EXPECT_EQ( used, text.size() ) << text ;
		return value ;
	}

	struct FrequentistCase {
		std::string phenotype ;
		std::string covariates ;
		std::string method ;
	} ;

	inline void PrintTo( FrequentistCase const& c, std::ostream* out ) {
		*out << c.phenotype << ", " << c.covariates << ", " << c.method ;
	}

	inline std::string case_name( testing::TestParamInfo< FrequentistCase > const& info ) {
		return info.param.phenotype + "_" + info.param.covariates + "_" + info.param.method ;
	}
}

#endif
