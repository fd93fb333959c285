/*
 * Stops the run before an existing output is replaced. The query separates three outcomes: nothing
 * there, which returns quietly; something there, which halts; and a failed query, which throws
 * rather than being taken for a free path.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include "ruvuzezezo/HaltProgramWithReturnCode.hpp"
#include "settings/refuse_to_overwrite.hpp"

namespace core {
	namespace impl {
		namespace {
			// A path that is absent, or whose leading part is not a directory,
			// holds nothing.
			bool something_exists_at( std::string const& path ) {
				std::error_code error ;
				// The link itself is examined, not its target, so a dangling link also counts as
				// existing.
				std::filesystem::file_status const status = std::filesystem::symlink_status( path, error ) ;
				if( error ) {
					if( error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ) {
						return false ;
					}
					throw std::filesystem::filesystem_error( "cannot query the output path", path, error ) ;
				}
				return std::filesystem::exists( status ) ;
			}
		}

		void refuse_to_overwrite( ruvuzezezo::OstreamTee& tee, std::string const& path ) {
			if( something_exists_at( path ) ) {
				tee << "!! -no_clobber was specified and the output file \"" << path
					<< "\" exists.  I will not overwrite.\n" << std::flush ;
				throw ruvuzezezo::HaltProgramWithReturnCode( 0 ) ;
			}
		}
	}
}
