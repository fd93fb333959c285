/*
 * Runs an analysis and turns the known input errors it throws into a message on the tee and a halt
 * exception carrying code -1. Exceptions of other kinds pass through unchanged, and a normal
 * return prints nothing.
 */
#include <functional>
#include <ostream>
#include "ridar/Error.hpp"
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "context_error_reporting.hpp"

namespace core {
	namespace impl {
		namespace {
			// Flushes first, so that the message is written out before the stack unwinds. It never
			// returns, so no handler runs on past its call.
			[[noreturn]] void halt( ruvuzezezo::OstreamTee& tee ) {
				tee << std::flush ;
				throw ruvuzezezo::HaltProgramWithReturnCode( -1 ) ;
			}
		}

		void run_reporting_data_errors( ruvuzezezo::OstreamTee& tee, std::function< void() > const& analysis ) {
			// The order matters: the first three kinds derive from one another,
			// and BadArgumentError is an InputError too.
			try {
				analysis() ;
			}
			catch( ruzerev::DuplicateIndividualError const& e ) {
				tee << "\n!! Error: (" << e.what() << ")"
					<< " A duplicate sample occurs on line " << ( e.get_line() + 1 )
					<< " of the file \"" << e.get_source() << "\".\n"
					<< "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ruzerev::DuplicateKeyError const& e ) {
				tee << "\n!! Error: (" << e.what() << "): " << e.format_message() << "\n"
					<< "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ruzerev::MalformedInputError const& e ) {
				tee << "\n!! Error: (" << e.what() << "): " << e.format_message() << "\n"
					<< "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ruzerev::MismatchError const& ) {
				// The code that found the mismatch has explained it already.
				tee << "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				tee << "!! Error in function: " << e.get_function()
					<< ", argument(s): " << e.get_arguments()
					<< ": " << e.format_message() << ".\n"
					<< "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ruzerev::InputError const& e ) {
				// The fallback for input errors without a handler of their own above; it must stay
				// after them, or it would catch theirs.
				tee << "!! Error detected in source \"" << e.get_source() << "\".\n"
					<< "!! Quitting.\n" ;
				halt( tee ) ;
			}
			catch( ridar::LimitExceededError const& e ) {
				tee << "!! Error: " << e.get_reason() << "\n"
					<< "   (" << e.get_explanation() << ")\n" ;
				halt( tee ) ;
			}
		}
	}
}
