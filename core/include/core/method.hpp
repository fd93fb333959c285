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
}

#endif
