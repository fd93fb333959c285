/*
 * Chooses the destination of the results from the options and hands the caller an owning pointer
 * to it: a flat file for -o, a database table for -odb. On both routes the path passes the
 * -no_clobber check before the outputter is built.
 */
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "tabulo/FlatFileOutputter.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"
#include "core/parameters.hpp"
#include "refuse_to_overwrite.hpp"

namespace core {
	namespace {
		void refuse_to_overwrite( parameters& params, std::string const& path ) {
			if( params.options.check_if_option_was_supplied( "-no_clobber" ) ) {
				// The impl:: qualifier is needed: the wrapper has the same name and would hide the
				// function that takes the stream and the path.
				impl::refuse_to_overwrite( params.ostream_tee, path ) ;
			}
		}
	}

	tabulo::Storage::UniquePtr parameters::get_results_sink() {
		// The option rules never let -o and -odb through together.
		if( options.check_if_option_was_supplied( "-o" ) ) {
			std::string const path = options.get_value( "-o" ) ;
			refuse_to_overwrite( *this, path ) ;
			return tabulo::Storage::UniquePtr(
				new tabulo::FlatFileOutputter(
					path,
					options.get_value( "-analysis_name" ),
					options.get_values_as_map( 1 )
				)
			) ;
		}
		if( options.check_if_option_was_supplied( "-odb" ) ) {
			std::string const path = options.get_value( "-odb" ) ;
			refuse_to_overwrite( *this, path ) ;
			tabulo::FlatTableDBOutputter::UniquePtr storage(
				new tabulo::FlatTableDBOutputter(
					path,
					options.get_value( "-analysis_name" ),
					options.get_value( "-analysis_description" ),
					options.get_values_as_map( 1 ),
					"position,alleles"
				)
			) ;
			// Set while the pointer still has the database type; the Storage pointer returned
			// below takes over ownership through release().
			if( options.check_if_option_was_supplied( "-table_name" ) ) {
				storage->set_table_name( options.get_value( "-table_name" ) ) ;
			}
			return tabulo::Storage::UniquePtr( storage.release() ) ;
		}
		// Reached only when neither option was supplied; report_failure() turns this exception
		// into an error message and the return code -1.
		throw ruvuzezezo::OptionProcessingException( "-o/-odb", {}, "You must supply either -o or -odb." ) ;
	}
}
