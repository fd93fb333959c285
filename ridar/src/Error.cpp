/*
 * Constructors for two error types: each one stores the strings it is given, without checking or
 * formatting them.
 */
#include <string>
#include "ridar/Error.hpp"

namespace ridar {
	ModelFitError::ModelFitError( std::string const& caller, std::string const& reason ):
		m_caller( caller ),
		m_reason( reason )
	{}

	LimitExceededError::LimitExceededError( std::string const& caller, std::string const& reason, std::string const& explanation ):
		m_caller( caller ),
		m_reason( reason ),
		m_explanation( explanation )
	{}
}
