#include <functional>
#include <ostream>
#include <string>
#include "ridar/Error.hpp"
#include "ruvuzezezo/halt_run.hpp"
#include "ruvuzezezo/OstreamTee.hpp"
#include "ruzerev/Error.hpp"
#include "core/OptionRefusedError.hpp"
#include "context/context_error_reporting.hpp"

namespace core {
	namespace impl {
		namespace {
			// What went wrong with an input, in words, without its source
			// (already named) or a closing full stop.
			std::string describe_input_error( ruzerev::InputError const& error ) {
				std::string result = error.get_message() ;
				if( result.empty() ) {
					if( auto e = dynamic_cast< ruzerev::KeyNotFoundError const* >( &error ) ) {
						result = "it has no entry \"" + e->get_key() + "\"" ;
					} else if( auto e = dynamic_cast< ruzerev::FormatUnsupportedError const* >( &error ) ) {
						result = "its format \"" + e->get_format() + "\" is not supported" ;
					}
				}
				while( !result.empty() && ( result.back() == '.' || result.back() == '\n' ) ) {
					result.pop_back() ;
				}
				return result ;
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
					<< " of the file \"" << e.get_source() << "\".\n" ;
				// The reader's account names the identifier, its column and
				// both lines, and the usual mend.
				std::string const detail = describe_input_error( e ) ;
				if( !detail.empty() ) {
					tee << "   " << detail << ".\n" ;
				}
				tee << "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ruzerev::DuplicateKeyError const& e ) {
				tee << "\n!! Error: (" << e.what() << "): " << e.format_message() << "\n"
					<< "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ruzerev::MalformedInputError const& e ) {
				tee << "\n!! Error: (" << e.what() << "): " << e.format_message() << "\n"
					<< "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ruzerev::MismatchError const& ) {
				// The code that found the mismatch has explained it already.
				tee << "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( OptionRefusedError const& e ) {
				// The option and why it is refused, in the user's words.
				tee << "!! Error: " << e.format_message() << "\n"
					<< "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				tee << "!! Error in function: " << e.get_function()
					<< ", argument(s): " << e.get_arguments()
					<< ": " << e.format_message() << ".\n"
					<< "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ruzerev::InputError const& e ) {
				// The source alone does not say what to mend: the error's own
				// account follows it when it has one.
				tee << "!! Error detected in source \"" << e.get_source() << "\"" ;
				std::string const detail = describe_input_error( e ) ;
				if( !detail.empty() ) {
					tee << ": " << detail ;
				}
				tee << ".\n" << "!! Quitting.\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
			catch( ridar::LimitExceededError const& e ) {
				tee << "!! Error: " << e.get_reason() << "\n"
					<< "   (" << e.get_explanation() << ")\n" ;
				ruvuzezezo::flush_and_halt( tee ) ;
			}
		}
	}
}
