/*
 * Checks output paths before anything is written: whether two of them lead to one file, and what
 * would stop a path from being written. Both checks only query the file system, so their answers
 * hold for that moment, and both exempt "-".
 */
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include "output_paths.hpp"

namespace core {
	namespace impl {
		namespace {
			std::filesystem::path resolved( std::string const& path ) {
				std::error_code error ;
				// Follows links in the part of the path that exists and keeps the rest, so files
				// not yet created can be compared.
				std::filesystem::path result = std::filesystem::weakly_canonical( path, error ) ;
				if( error ) {
					result = std::filesystem::absolute( path, error ).lexically_normal() ;
				}
				return result ;
			}
		}

		bool name_the_same_file( std::string const& first, std::string const& second ) {
			if( first == "-" || second == "-" ) {
				return false ;
			}
			if( first == second ) {
				return true ;
			}
			std::error_code error ;
			// Catches hard links, whose resolved paths differ; it fails where a file is missing,
			// leaving the decision to the path comparison.
			if( std::filesystem::equivalent( first, second, error ) && !error ) {
				return true ;
			}
			return resolved( first ) == resolved( second ) ;
		}

		std::string why_file_cannot_be_written( std::string const& path ) {
			if( path == "-" ) {
				return "" ;
			}
			std::error_code error ;
			std::filesystem::file_status const status = std::filesystem::status( path, error ) ;
			if( std::filesystem::is_directory( status ) ) {
				return "it is a folder" ;
			}
			if( std::filesystem::exists( status ) ) {
				return ::access( path.c_str(), W_OK ) == 0 ? std::string() : std::string( "the file is not writable" ) ;
			}
			std::filesystem::path folder = std::filesystem::path( path ).parent_path() ;
			// A bare name such as "out.txt" has no parent part.
			if( folder.empty() ) {
				folder = "." ;
			}
			std::filesystem::file_status const folder_status = std::filesystem::status( folder, error ) ;
			if( !std::filesystem::exists( folder_status ) ) {
				return "the folder \"" + folder.string() + "\" does not exist" ;
			}
			if( !std::filesystem::is_directory( folder_status ) ) {
				return "\"" + folder.string() + "\" is not a folder" ;
			}
			// Creating a file needs both write and search permission on its folder.
			if( ::access( folder.c_str(), W_OK | X_OK ) != 0 ) {
				return "the folder \"" + folder.string() + "\" is not writable" ;
			}
			return "" ;
		}
	}
}
