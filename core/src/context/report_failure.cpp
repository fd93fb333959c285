#include <exception>
#include <new>
#include <string>
#include <sqlite3.h>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SampleFilteringSNPDataSource.hpp"
#include "db/Error.hpp"
#include "ridar/Error.hpp"
#include "tabulo/DBOutputter.hpp"
#include "core/parameters.hpp"
#include "core/report_failure.hpp"

namespace core {
	namespace {
		std::string usage_hint( parameters const& params ) {
			return "Run \"$ " + params.command_name + " " + params.options.get_help_option_name() + "\" for usage information.\n" ;
		}
	}

	std::string describe_error( std::exception const& error ) {
		// The order matters where one class derives from another.
		if( auto e = dynamic_cast< ruzerev::InputError const* >( &error ) ) {
			return e->format_message() ;
		}
		if( auto e = dynamic_cast< ruzerev::DuplicateKeyError const* >( &error ) ) {
			return e->format_message() ;
		}
		if( auto e = dynamic_cast< ruzerev::SampleFilteringSNPDataSource::SampleIndexOutOfRangeError const* >( &error ) ) {
			return "The sample index " + std::to_string( e->get_index() ) + " is not below the number of samples ("
				+ std::to_string( e->get_number_of_samples() ) + ")" ;
		}
		if( auto e = dynamic_cast< ruzerev::SNPDataError const* >( &error ) ) {
			return e->get_message() ;
		}
		if( auto e = dynamic_cast< ruzerev::bgen::BGenError const* >( &error ) ) {
			return e->get_message() ;
		}
		if( auto e = dynamic_cast< ruzerev::string_utils::StringConversionError const* >( &error ) ) {
			return e->get_message() ;
		}
		if( auto e = dynamic_cast< ruzerev::MismatchError const* >( &error ) ) {
			return e->get_function() + ": the " + e->get_compared() + " disagree: \"" + e->get_first()
				+ "\" and \"" + e->get_second() + "\"" ;
		}
		if( auto e = dynamic_cast< ruzerev::OperationFailedError const* >( &error ) ) {
			return e->get_function() + ": could not " + e->get_operation() + " \"" + e->get_object() + "\""
				+ ( e->get_explanation().empty() ? "" : ": " + e->get_explanation() ) ;
		}
		if( auto e = dynamic_cast< ruzerev::OperationUnsupportedError const* >( &error ) ) {
			return e->get_function() + ": the operation \"" + e->get_operation() + "\" is not supported by \""
				+ e->get_object() + "\"" ;
		}
		if( auto e = dynamic_cast< db::Error const* >( &error ) ) {
			return e->format_message() ;
		}
		if( auto e = dynamic_cast< ridar::ModelFitError const* >( &error ) ) {
			return e->get_caller() + ": " + e->get_reason() ;
		}
		if( auto e = dynamic_cast< ridar::LimitExceededError const* >( &error ) ) {
			return e->get_caller() + ": " + e->get_reason() + " (" + e->get_explanation() + ")" ;
		}
		return "" ;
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
			// keeps it before the closing full stop; line breaks at its end are
			// left out, or the full stop would stand on a line of its own.
			std::string message = e.get_message() ;
			while( !message.empty() && ( message.back() == '\n' || message.back() == '\r' ) ) {
				message.pop_back() ;
			}
			tee << "!! Error (" << e.what() << "): " << message << ".\n"
				<< "Run \"" << params.command_name << " " << params.options.get_help_option_name()
				<< "\" for usage information.\n" ;
			return -1 ;
		}
		catch( ruvuzezezo::OptionProcessorHelpRequestedException const& ) {
			params.print_header() ;
			tee << "\nUsage: " << params.command_name << " <options>\n"
				<< "\nOPTIONS:\n"
				<< params.options
				<< "\n" ;
			return 0 ;
		}
		catch( ruvuzezezo::OptionProcessorSpecRequestedException const& ) {
			tee << params.options.format_spec() ;
			return 0 ;
		}
		catch( NoArgumentsError const& ) {
			// Not an analysis, so not a success either: a script that lost
			// its arguments must not carry on as though the run had happened.
			// The full list of options is one -help away.
			std::string const& name = params.command_name ;
			params.print_header() ;
			tee << "\nUsage: " << name << " <options>\n"
				<< "\nA run needs at least:\n"
				<< "  -data <genotype file> <sample file>      (a pair for each cohort)\n"
				<< "  -o <results file> or -odb <database file>\n"
				<< "  -summary_stats_only, or tests: -frequentist or -bayesian, with -method and -pheno\n"
				<< "For example:\n"
				<< "  " << name << " -data study.gen study.sample -summary_stats_only -o results.txt\n"
				<< "\nRun \"" << name << " " << params.options.get_help_option_name() << "\" for the list of options.\n" ;
			return -1 ;
		}
		catch( ruvuzezezo::HaltProgramWithReturnCode const& e ) {
			// Whoever raised it has already said why the run stops.
			return e.return_code() ;
		}
		catch( std::bad_alloc const& e ) {
			// Most of the memory a run takes is the chunk of variants held at
			// once, times the samples. No usage hint: the command line is fine.
			tee << "!! Error (" << e.what() << "): not enough memory to go on. Try a smaller -chunk (fewer variants held in memory at a time), "
				<< "or fewer samples (see -include_samples and -exclude_samples).\n" ;
			return -1 ;
		}
		catch( std::exception const& e ) {
			// The error's own message, if it has one, fills the place the
			// first line leaves after its blank. One without a message still
			// gets words there: a line that stops after the colon reads like
			// a report cut short.
			std::string description = describe_error( e ) ;
			if( description.empty() ) {
				description = dynamic_cast< ruzerev::string_utils::StringConversionError const* >( &e )
					? "a value could not be converted (the error does not say which; the lines above, if any, name it)"
					: "no description comes with this error beyond its name in brackets" ;
			}
			// A full disk, a file that could not be written and a name that
			// a completed analysis holds are no fault of the command line's
			// form: the advice says what was kept and what to do, and a usage
			// hint would mislead.
			auto const database = dynamic_cast< db::Error const* >( &e ) ;
			bool const disk_full = database && ( database->get_error() & 0xff ) == SQLITE_FULL ;
			auto const operation = dynamic_cast< ruzerev::OperationFailedError const* >( &e ) ;
			bool const not_written = operation && operation->get_operation() == "write" ;
			bool const name_taken = dynamic_cast< tabulo::AnalysisNameTakenError const* >( &e ) != nullptr ;
			tee << "!! Error (" << e.what() << "): " << description << "\n"
				<< ( disk_full || not_written || name_taken ? std::string() : usage_hint( params ) ) ;
			return -1 ;
		}
	}
}
