#include <ostream>
#include <string>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "ruvuzezezo/OptionProcessorExceptions.hpp"
#include "tabulo/FlatFileOutputter.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"
#include "core/parameters.hpp"
#include "settings/output_paths.hpp"
#include "settings/refuse_to_overwrite.hpp"

namespace core {
	namespace {
		void refuse_to_overwrite( parameters& params, std::string const& path ) {
			if( params.options.check_if_option_was_supplied( "-no_clobber" ) ) {
				impl::refuse_to_overwrite( params.ostream_tee, path ) ;
			}
		}

	}

	tabulo::Storage::UniquePtr parameters::get_results_sink() {
		// The option rules never let -o and -odb through together.
		if( results_file ) {
			std::string const& path = *results_file ;
			refuse_to_overwrite( *this, path ) ;
			return tabulo::Storage::UniquePtr(
				new tabulo::FlatFileOutputter(
					path,
					options.get_value( "-analysis_name" ),
					options.get_values_as_map( 1 ),
					tabulo::FlatFileOutputter::Clock(),
					impl::inputs_of_the_run( options )
				)
			) ;
		}
		if( options.check_if_option_was_supplied( "-odb" ) ) {
			std::string const path = options.get_value( "-odb" ) ;
			refuse_to_overwrite( *this, path ) ;
			// Judged before the database is opened: a refused name must not
			// leave a database holding an analysis that never ran.
			if( options.check_if_option_was_supplied( "-table_name" ) ) {
				std::string const table_name = options.get_value( "-table_name" ) ;
				std::string const reason = tabulo::FlatTableDBOutputter::why_table_name_is_unusable( table_name ) ;
				if( !reason.empty() ) {
					throw ruvuzezezo::OptionValueInvalidException(
						"-table_name", { table_name }, "The value \"" + table_name + "\" of -table_name cannot be used: " + reason
					) ;
				}
			}
			// The table name goes with the opening, so that a name some
			// object of the database holds is refused before the database is
			// written to. A name the user chose names one job (with its
			// description, where one was given: jobs of one name may tell
			// their parts apart by it): a completed analysis of it is refused
			// then too (a rerun would hold every variant twice). The default
			// names, which hold the start time, name runs that merely started
			// in the same second. An empty description (a script's empty
			// variable, say) is no description: it tells no part apart, so
			// the name alone is checked and the analysis is described as one
			// given none, else it would slip past a completed job of the
			// name and escape the removal recipe's "no description".
			bool const described = options.check_if_option_was_supplied( "-analysis_description" )
				&& !options.get_value( "-analysis_description" ).empty() ;
			tabulo::DBOutputter::NameUse const name_use = !options.check_if_option_was_supplied( "-analysis_name" )
				? tabulo::DBOutputter::name_may_repeat
				: described
					? tabulo::DBOutputter::name_and_description_are_unique
					: tabulo::DBOutputter::name_is_unique ;
			return tabulo::Storage::UniquePtr(
				new tabulo::FlatTableDBOutputter(
					path,
					options.get_value( "-analysis_name" ),
					described ? options.get_value( "-analysis_description" ) : options.get_default_value( "-analysis_description" ),
					options.get_values_as_map( 1 ),
					"position,alleles",
					tabulo::FlatTableDBOutputter::Clock(),
					options.check_if_option_was_supplied( "-table_name" ) ? options.get_value( "-table_name" ) : std::string(),
					name_use
				)
			) ;
		}
		throw ruvuzezezo::OptionProcessingException( "-o/-odb", {}, "You must supply either -o or -odb." ) ;
	}
}
