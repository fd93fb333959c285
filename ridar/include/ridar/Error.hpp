#ifndef RIDAR_ERROR_HPP
#define RIDAR_ERROR_HPP

#include <exception>
#include <string>

// The error classes of the statistics library. They carry texts only; the
// code that reports to the user decides how to print them.

namespace ridar {
	// A model that cannot be fitted for the current variant: too few samples, a
	// singular design, a fit that did not converge, and the like. Drivers catch
	// it, record the failure on the variant and go on with the next one.
	struct ModelFitError: public std::exception {
		// caller: the qualified name of the operation that failed, e.g.
		// "SinglePhenotypeTest::binary_1()"; reason: what went wrong. Catchers
		// classify the failure by the reason's leading words, so it is kept
		// exactly as given.
		ModelFitError( std::string const& caller, std::string const& reason ) ;
		~ModelFitError() throw() override {}
		char const* what() const throw() override { return "ModelFitError" ; }
		std::string const& get_caller() const { return m_caller ; }
		std::string const& get_reason() const { return m_reason ; }
	private:
		std::string m_caller ;
		std::string m_reason ;
	} ;

	// A size limit of the statistics code that the run's data exceed. Unlike a
	// failed fit, which concerns one variant, this ends the whole analysis.
	struct LimitExceededError: public std::exception {
		// caller: the qualified name of the operation that hit the limit;
		// reason: which limit, as a sentence; explanation: what in the input
		// may cause it.
		LimitExceededError( std::string const& caller, std::string const& reason, std::string const& explanation ) ;
		~LimitExceededError() throw() override {}
		// The same fixed label for every object, with the namespace "core":
		// this is the label users and scripts have always seen.
		char const* what() const throw() override { return "core::LimitExceededError" ; }
		std::string const& get_caller() const { return m_caller ; }
		std::string const& get_reason() const { return m_reason ; }
		std::string const& get_explanation() const { return m_explanation ; }
	private:
		std::string m_caller ;
		std::string m_reason ;
		std::string m_explanation ;
	} ;
}

#endif
