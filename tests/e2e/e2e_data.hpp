#ifndef TALIVEN_TESTS_E2E_DATA_HPP
#define TALIVEN_TESTS_E2E_DATA_HPP

#include <string>

namespace e2e {
	// Four samples with a continuous and a discrete covariate and a binary
	// phenotype, two of whose values are the words "case" and "control".
	std::string const four_samples =
		"ID_1 ID_2 missing age sex status\n"
		"0 0 0 C D B\n"
		"s1 s1 0 30.5 F 0\n"
		"s2 s2 0 41 M 1\n"
		"s3 s3 0 NA F case\n"
		"s4 s4 0 52.25 M control\n" ;
}

#endif
