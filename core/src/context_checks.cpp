#include <string>
#include "ruzerev/Error.hpp"
#include "core/context.hpp"

namespace core {
	void context::print_cohort_summary() const {
		// The sample table comes with the full set-up of the sources.
	}

	void context::sanity_check_data() const {
		// The low-sample warning comes with the full set-up of the sources.
	}

	int context::check_options() {
		// Every test component that could be refused here is refused by
		// construct_test() until it exists.
		return 1 ;
	}

	std::string context::pretty_print( unsigned int count ) {
		char const* suffix = "th" ;
		switch( count % 10 ) {
			case 1: suffix = "st" ; break ;
			case 2: suffix = "nd" ; break ;
			case 3: suffix = "rd" ; break ;
			default: break ;
		}
		return std::to_string( count ) + suffix ;
	}

	std::string context::get_risk_model_name( int model ) const {
		switch( model ) {
			case 1: return "add" ;
			case 2: return "dom" ;
			case 3: return "rec" ;
			case 4: return "gen" ;
			case 5: return "het" ;
			default:
				// Code 6 (het+hom) is accepted on the command line but is no
				// model of the classic tests.
				throw ruzerev::BadArgumentError(
					"core::context::get_risk_model_name()",
					"model=" + std::to_string( model ),
					"the classic tests know the models 1 (add), 2 (dom), 3 (rec), 4 (gen) and 5 (het) only"
				) ;
		}
	}
}
