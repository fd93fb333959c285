#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>
#include "ruzerev/wildcard.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"

namespace ruzerev {
	namespace wildcard {
		namespace impl {
			std::string get_dir_part( std::string const& path ) {
				std::string const result = std::filesystem::path( path ).parent_path().string() ;
				return result.empty() ? std::string( "." ) : result ;
			}

			bool string_has_prefix_and_suffix( std::string const& name, std::string const& prefix, std::string const& suffix ) {
				return name.size() >= prefix.size() + suffix.size()
					&& name.compare( 0, prefix.size(), prefix ) == 0
					&& name.compare( name.size() - suffix.size(), suffix.size(), suffix ) == 0 ;
			}

			std::vector< FilenameMatch > find_files_with_prefix_and_suffix(
				std::string const& directory,
				std::string const& prefix,
				std::string const& suffix
			) {
				std::vector< FilenameMatch > result ;
				// Entries of every kind count; the iterator raises filesystem_error
				// for a directory that cannot be listed.
				for( std::filesystem::directory_entry const& entry: std::filesystem::directory_iterator( directory ) ) {
					std::string const name = entry.path().filename().string() ;
					if( string_has_prefix_and_suffix( name, prefix, suffix ) ) {
						result.push_back(
							FilenameMatch(
								( std::filesystem::path( directory ) / name ).string(),
								name.substr( prefix.size(), name.size() - prefix.size() - suffix.size() )
							)
						) ;
					}
				}
				return result ;
			}

			std::vector< FilenameMatch > find_files_matching_path_with_chromosomal_wildcard(
				std::string const& path,
				char wildcard
			) {
				std::string const pattern = std::filesystem::path( path ).filename().string() ;
				std::size_t const wildcard_pos = pattern.find( wildcard ) ;
				if( wildcard_pos == std::string::npos ) {
					// A wildcard in the directory part only is not expanded; the
					// directory as named does not hold the file, or the path would
					// have existed.
					return std::vector< FilenameMatch >() ;
				}
				std::vector< FilenameMatch > const candidates = find_files_with_prefix_and_suffix(
					get_dir_part( path ),
					pattern.substr( 0, wildcard_pos ),
					pattern.substr( wildcard_pos + 1 )
				) ;
				// Distinct names have distinct match texts, and chromosomes are
				// equivalent only when their names are equal, so no candidate is
				// lost; two spellings of one chromosome stand next to each other
				// (check_one_file_per_chromosome refuses them).
				std::map< Chromosome, FilenameMatch > ordered ;
				for( FilenameMatch const& candidate: candidates ) {
					ordered[ Chromosome( candidate.match() ) ] = candidate ;
				}
				std::vector< FilenameMatch > result ;
				result.reserve( ordered.size() ) ;
				for( auto const& entry: ordered ) {
					result.push_back( entry.second ) ;
				}
				return result ;
			}

			std::vector< FilenameMatch > choose_chromosomes(
				std::vector< FilenameMatch > const& matches,
				WildcardMatchChoice choice
			) {
				RUZ_CHECK(
					choice == eAllChromosomes || choice == eAutosomes
					|| choice == eAutosomesMTOrUnnamed || choice == eSexChromosomes
				) ;
				if( choice == eAllChromosomes ) {
					return matches ;
				}
				std::vector< FilenameMatch > result ;
				for( FilenameMatch const& match: matches ) {
					Chromosome const chromosome( match.match() ) ;
					bool keep = false ;
					switch( choice ) {
						case eAutosomes:
							keep = chromosome.is_autosome() ;
							break ;
						case eAutosomesMTOrUnnamed:
							keep = match.match().empty() || chromosome.is_autosome() || match.match() == "MT" ;
							break ;
						case eSexChromosomes:
							keep = chromosome.is_sex_determining() ;
							break ;
						default:
							keep = true ;
							break ;
					}
					if( keep ) {
						result.push_back( match ) ;
					}
				}
				return result ;
			}

			namespace {
				// True when the path names something that exists. Absence (the path,
				// or a directory on it, is missing) is not an error; any other
				// failure of the query is raised.
				bool path_exists( std::string const& path ) {
					std::error_code ec ;
					std::filesystem::file_status const status = std::filesystem::status( path, ec ) ;
					if( status.type() == std::filesystem::file_type::not_found ) {
						return false ;
					}
					if( ec ) {
						if( ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ) {
							return false ;
						}
						throw std::filesystem::filesystem_error( "cannot query the status of a genotype path", path, ec ) ;
					}
					return true ;
				}
			}
		}

		void check_one_file_per_chromosome( std::string const& path, std::vector< FilenameMatch > const& matches ) {
			// The matches are in chromosome order, which keeps the spellings
			// of one chromosome together.
			for( std::size_t i = 1; i < matches.size(); ++i ) {
				FilenameMatch const& first = matches[ i - 1 ] ;
				FilenameMatch const& second = matches[i] ;
				if( Chromosome( first.match() ).same_chromosome_as( Chromosome( second.match() ) ) ) {
					throw InputError(
						path,
						"the files \"" + first.filename() + "\" and \"" + second.filename() + "\" name one chromosome (\""
							+ first.match() + "\" and \"" + second.match() + "\" spell the same one), so its variants would be read twice;"
							" the path must match one file per chromosome: move or rename one of them"
					) ;
				}
			}
		}

		std::vector< FilenameMatch > find_files_by_chromosome(
			std::string const& path,
			WildcardMatchChoice choice,
			char wildcard,
			std::string const& default_match
		) {
			std::vector< FilenameMatch > result ;
			// An existing file is never expanded, even when its name holds the
			// wildcard character.
			if( path == "-" || impl::path_exists( path ) ) {
				result.push_back( FilenameMatch( path, default_match ) ) ;
			} else if( path.find( wildcard ) != std::string::npos ) {
				result = impl::find_files_matching_path_with_chromosomal_wildcard( path, wildcard ) ;
			}
			if( result.empty() ) {
				throw FileNotFoundError( path ) ;
			}
			return impl::choose_chromosomes( result, choice ) ;
		}
	}
}
