#include <exception>
#include <string>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "core/parameters.hpp"
#include "core/report_failure.hpp"

namespace core {
	namespace {
		std::string usage_hint( parameters const& params ) {
			return "Run \"$ " + params.program_name + " " + params.options.get_help_option_name() + "\" for usage information.\n" ;
		}
	}

	int report_failure( parameters& params, std::exception_ptr const& failure ) {
		ruvuzezezo::OstreamTee& tee = params.ostream_tee ;
		// Handlers are tried in this order; the first that matches the
		// exception's class (or a base of it) reports it.
		try {
			std::rethrow_exception( failure ) ;
		}
		catch( ruvuzezezo::OptionProcessorMutuallyExclusiveOptionsSuppliedException const& e ) {
			tee << "!! Error (" << e.what() << "):\n"
				<< "Options \"" << e.get_excluding_option() << "\" and \"" << e.get_excluded_option()
				<< "\" cannot be supplied at the same time.\n"
				<< usage_hint( params ) ;
			return -1 ;
		}
		catch( ruvuzezezo::OptionProcessorImpliedOptionNotSuppliedException const& e ) {
			tee << "!! Error (" << e.what() << "):\n"
				<< "When using option \"" << e.get_implying_option() << "\", option \"" << e.get_implied_option()
				<< "\" must also be supplied.\n"
				<< usage_hint( params ) ;
			return -1 ;
		}
		catch( ruvuzezezo::OptionProcessingException const& e ) {
			// The message is written as it is, so one that ends in a full stop
			// or a line break keeps it before the closing full stop.
			tee << "!! Error (" << e.what() << "): " << e.get_message() << ".\n"
				<< "Run \"" << params.program_name << " " << params.options.get_help_option_name()
				<< "\" for usage information.\n" ;
			return -1 ;
		}
		catch( ruvuzezezo::OptionProcessorHelpRequestedException const& ) {
			params.print_header() ;
			tee << "\nUsage: " << params.program_name << " <options>\n"
				<< "\nOPTIONS:\n"
				<< params.options
				<< "\n" ;
			return 0 ;
		}
		catch( ruvuzezezo::OptionProcessorSpecRequestedException const& ) {
			tee << params.options.format_spec() ;
			return 0 ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			// Whoever raised it has already said why the run stops.
			return e.return_code() ;
		}
		catch( std::exception const& e ) {
			tee << "!! Error (" << e.what() << "): \n" << usage_hint( params ) ;
			return -1 ;
		}
	}
}
