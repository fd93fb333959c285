#ifndef CORE_METHOD_HPP
#define CORE_METHOD_HPP

namespace core {
	// How the association tests fit their models, as -method names it. The
	// numbers are those of the settings record; no_method stands for a run
	// that names none (summary statistics only).
	enum method_code {
		no_method = 0,
		threshold_method = 1,
		score_method = 2,
		expected_method = 3,
		ml_method = 4,
		newml_method = 5,
		em_method = 6
	} ;

	// The method's name as -method takes it ("none" for no_method).
	inline char const* method_name( method_code method ) {
		switch( method ) {
			case no_method: return "none" ;
			case threshold_method: return "threshold" ;
			case score_method: return "score" ;
			case expected_method: return "expected" ;
			case ml_method: return "ml" ;
			case newml_method: return "newml" ;
			case em_method: return "em" ;
		}
		return "" ;
	}

	// Whether the method runs the Bayesian tests of continuous (type P)
	// phenotypes, of one (-pheno) or of several together (-mpheno).
	inline bool runs_bayesian_tests_of_continuous_phenotypes( method_code method ) {
		return method == threshold_method || method == expected_method ;
	}

	// The refusal of a Bayesian test of continuous phenotypes under any other
	// method, without its line end.
	inline char const* continuous_bayesian_refusal() {
		return "ERROR : The only Bayesian tests for Quantitative Traits implemented so far are for -method threshold and -method expected" ;
	}
}

#endif
