#include <string>
#include "ridar/Error.hpp"

namespace ridar {
	LimitExceededError::LimitExceededError( std::string const& caller, std::string const& reason, std::string const& explanation ):
		m_caller( caller ),
		m_reason( reason ),
		m_explanation( explanation )
	{}
}
