#include <cerrno>
#include <climits>
#include <cstring>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include "ruzerev/Error.hpp"
#include "ruzerev/BedFileSNPDataSource.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/wildcard.hpp"
#include "tabulo/FlatTableDBOutputter.hpp"
#include "settings/output_paths.hpp"

namespace core {
	namespace impl {
		namespace {
			namespace fs = std::filesystem ;

			// Links followed in a row before giving up (as the system does).
			int const max_links_followed = 40 ;
			// How much of an over-long part of a name a message quotes.
			std::size_t const quoted_length = 20 ;

			bool ends_with( std::string const& text, std::string const& ending ) {
				return text.size() >= ending.size() && text.compare( text.size() - ending.size(), ending.size(), ending ) == 0 ;
			}

			std::string in_quotes( std::string const& text ) {
				return "\"" + text + "\"" ;
			}

			// The path with the links among its existing folders resolved, and
			// "." and ".." taken out.
			fs::path normalised( fs::path const& path ) {
				std::error_code error ;
				fs::path result = fs::weakly_canonical( path, error ) ;
				return error ? path.lexically_normal() : result ;
			}

			// The absolute path a name leads to once every link is followed,
			// also a last link whose target does not exist (yet): a log given as
			// a link to the results file must be found to be the results file
			// before either exists.
			fs::path follow_links( std::string const& name ) {
				std::error_code error ;
				fs::path path = fs::absolute( name, error ) ;
				if( error ) {
					return fs::path( name ).lexically_normal() ;
				}
				for( int i = 0; i < max_links_followed; ++i ) {
					fs::path const last = path.filename() ;
					if( last.empty() || last == "." || last == ".." ) {
						return normalised( path ) ;
					}
					fs::path const folder = normalised( path.parent_path() ) ;
					path = folder / last ;
					fs::file_status const status = fs::symlink_status( path, error ) ;
					if( error || !fs::is_symlink( status ) ) {
						return path ;
					}
					fs::path const target = fs::read_symlink( path, error ) ;
					if( error ) {
						return path ;
					}
					path = target.is_absolute() ? target : ( folder / target ) ;
				}
				return path ;
			}

			// The nearest folder on the path that exists, for asking the file
			// system about its limits.
			std::string nearest_existing_folder( std::string const& path ) {
				fs::path folder = fs::path( path ).parent_path() ;
				std::error_code error ;
				while( !folder.empty() && !fs::is_directory( folder, error ) ) {
					fs::path const up = folder.parent_path() ;
					if( up == folder ) {
						break ;
					}
					folder = up ;
				}
				return folder.empty() ? std::string( "." ) : folder.string() ;
			}

			long limit_of( std::string const& folder, int name, long fallback ) {
				long const limit = ::pathconf( folder.c_str(), name ) ;
				return limit > 0 ? limit : fallback ;
			}

			// Why the name cannot be given to the system at all: empty, too
			// long, or with a part too long.
			std::string why_name_is_unusable( std::string const& path ) {
				if( path.empty() ) {
					return "the name is empty" ;
				}
				std::string const folder = nearest_existing_folder( path ) ;
				// The limit counts the terminating NUL.
				long const path_max = limit_of( folder, _PC_PATH_MAX, PATH_MAX ) - 1 ;
				if( static_cast< long >( path.size() ) > path_max ) {
					return "the name is " + std::to_string( path.size() ) + " characters long, and the system allows at most "
						+ std::to_string( path_max ) ;
				}
				long const name_max = limit_of( folder, _PC_NAME_MAX, NAME_MAX ) ;
				std::size_t begin = 0 ;
				while( begin <= path.size() ) {
					std::size_t end = path.find( '/', begin ) ;
					if( end == std::string::npos ) {
						end = path.size() ;
					}
					std::size_t const length = end - begin ;
					if( static_cast< long >( length ) > name_max ) {
						return "the part of the name beginning " + in_quotes( path.substr( begin, quoted_length ) + "..." ) + " is "
							+ std::to_string( length ) + " characters long, and the file system allows at most "
							+ std::to_string( name_max ) + " for one part" ;
					}
					begin = end + 1 ;
				}
				return "" ;
			}

			// Why no new file can be made at the path, for its folder.
			std::string why_folder_cannot_take_a_file( fs::path const& path ) {
				fs::path folder = path.parent_path() ;
				if( folder.empty() ) {
					folder = "." ;
				}
				std::error_code error ;
				fs::file_status const folder_status = fs::status( folder, error ) ;
				if( !fs::exists( folder_status ) ) {
					return "the folder " + in_quotes( folder.string() ) + " does not exist" ;
				}
				if( !fs::is_directory( folder_status ) ) {
					return in_quotes( folder.string() ) + " is not a folder" ;
				}
				if( ::access( folder.c_str(), W_OK | X_OK ) != 0 ) {
					return "the folder " + in_quotes( folder.string() ) + " is not writable" ;
				}
				return "" ;
			}

			void add( std::vector< InputFile >* files, std::string const& path, std::string const& description, std::string const& role ) {
				files->push_back( InputFile{ path, description, role } ) ;
			}

			// The files the analysis reads for the genotype path, as it finds
			// them; the path itself when nothing is found (the analysis then
			// reports it, and a file made there by an output would be read).
			std::vector< std::string > expand_genotype_path( std::string const& given ) {
				std::vector< std::string > result ;
				try {
					for( ruzerev::wildcard::FilenameMatch const& match: ruzerev::wildcard::find_files_by_chromosome( given, ruzerev::wildcard::eAllChromosomes, '#', "" ) ) {
						result.push_back( match.filename() ) ;
					}
				}
				catch( ruzerev::FileNotFoundError const& ) {
					result.push_back( given ) ;
				}
				catch( fs::filesystem_error const& ) {
					result.push_back( given ) ;
				}
				return result ;
			}

			// The type a genotype file is read as, as the analysis chooses the
			// reader ("bed" is the PLINK binary fileset).
			std::string genotype_file_type( std::string const& file, std::string const& filetype ) {
				return ( filetype == "guess" )
					? ruzerev::uniformise( file ).first
					: ( filetype == "bed" ? std::string( "binary_ped" ) : filetype ) ;
			}

			// Whether the analysis reads the genotype file from standard input.
			bool reads_standard_input( std::string const& file, std::string const& filetype ) {
				return file == "-" && genotype_file_type( file, filetype ) == "bgen" ;
			}

			// The words after a genotype file's name in messages: the -data
			// path it was found for, when that is a pattern.
			std::string origin_of( std::string const& file, std::string const& given ) {
				return ( file == given ) ? std::string() : ( " (from -data " + in_quotes( given ) + ")" ) ;
			}

			std::string describe_genotype_file( std::string const& file, std::string const& given ) {
				return "the genotype file " + in_quotes( file ) + origin_of( file, given ) ;
			}

			void add_genotype_files( std::vector< InputFile >* files, std::string const& given, std::string const& filetype, std::string const& role ) {
				for( std::string const& file: expand_genotype_path( given ) ) {
					if( reads_standard_input( file, filetype ) ) {
						continue ;
					}
					std::string const origin = origin_of( file, given ) ;
					std::string const type = genotype_file_type( file, filetype ) ;
					add( files, file, describe_genotype_file( file, given ), role ) ;
					if( type == "binary_ped" && ruzerev::ends_with_in_any_case( file, ".bed" ) ) {
						// The companions the reader opens, whatever their letter case.
						for( char const* ending: { ".bim", ".fam" } ) {
							std::string const companion = ruzerev::find_plink_companion_file( file, ending ) ;
							add( files, companion, "the PLINK file " + in_quotes( companion ) + " of " + in_quotes( file ) + origin, role ) ;
						}
					}
					if( type == "impute_haplotypes" ) {
						for( char const* haplotypes_ending: { ".haps", ".haps.gz", ".hap", ".hap.gz" } ) {
							if( ends_with( file, haplotypes_ending ) ) {
								std::string const stem = file.substr( 0, file.size() - std::string( haplotypes_ending ).size() ) ;
								for( char const* legend_ending: { ".legend", ".legend.gz" } ) {
									add( files, stem + legend_ending, "the legend file " + in_quotes( stem + legend_ending ) + " of " + in_quotes( file ) + origin, role ) ;
								}
								break ;
							}
						}
					}
				}
			}

			void add_sample_file( std::vector< InputFile >* files, std::string const& given, std::string const& role ) {
				// A sample source may also be given as "file://name", or inline as "data://text".
				std::string path = given ;
				if( given.find( "://" ) != std::string::npos ) {
					if( given.compare( 0, 7, "file://" ) != 0 ) {
						return ;
					}
					path = given.substr( 7 ) ;
				}
				add( files, path, "the sample file " + in_quotes( path ), role ) ;
			}

			// A "#" pattern of -data whose files the analysis looks for when it
			// starts, after the log and the database have been created.
			struct GenotypePattern {
				std::string given ;
				FileIdentity folder ;
				std::string prefix ;
				std::string suffix ;
			} ;

			std::vector< GenotypePattern > genotype_patterns( ruvuzezezo::OptionProcessor const& options ) {
				std::vector< GenotypePattern > result ;
				if( !options.check_if_option_was_supplied( "-data" ) ) {
					return result ;
				}
				std::vector< std::string > const values = options.get_values( "-data" ) ;
				for( std::size_t i = 0; i < values.size(); i += 2 ) {
					std::string const& given = values[i] ;
					std::string const last = fs::path( given ).filename().string() ;
					std::size_t const wildcard = last.find( '#' ) ;
					std::error_code error ;
					// A path that exists is taken as it is, not expanded.
					if( wildcard == std::string::npos || fs::exists( fs::symlink_status( given, error ) ) ) {
						continue ;
					}
					result.push_back( GenotypePattern{
						given,
						identify_file( ruzerev::wildcard::impl::get_dir_part( given ) ),
						last.substr( 0, wildcard ),
						last.substr( wildcard + 1 )
					} ) ;
				}
				return result ;
			}

			bool same( FileIdentity const& first, FileIdentity const& second ) {
				if( first.exists && second.exists ) {
					return first.device == second.device && first.inode == second.inode ;
				}
				return first.path == second.path ;
			}

			struct Output {
				std::string option ;
				std::string kind ;
				std::string path ;
				FileIdentity identity ;
			} ;
		}

		FileIdentity identify_file( std::string const& path ) {
			FileIdentity result ;
			result.path = follow_links( path ).string() ;
			struct stat status ;
			if( ::stat( result.path.c_str(), &status ) == 0 ) {
				result.exists = true ;
				result.device = status.st_dev ;
				result.inode = status.st_ino ;
			}
			return result ;
		}

		bool name_the_same_file( std::string const& first, std::string const& second ) {
			return same( identify_file( first ), identify_file( second ) ) ;
		}

		std::string why_file_cannot_be_written( std::string const& path ) {
			std::string const unusable = why_name_is_unusable( path ) ;
			if( !unusable.empty() ) {
				return unusable ;
			}
			std::error_code error ;
			fs::file_status const status = fs::status( path, error ) ;
			if( error == std::errc::too_many_symbolic_link_levels ) {
				return "it is a symbolic link that leads round in a loop" ;
			}
			if( fs::is_directory( status ) ) {
				return "it is a folder" ;
			}
			if( fs::exists( status ) ) {
				return ::access( path.c_str(), W_OK ) == 0 ? std::string() : std::string( "the file is not writable" ) ;
			}
			// A link whose target does not exist yet makes the file at the
			// target, so the target's folder is the one that must take it.
			if( fs::is_symlink( fs::symlink_status( path, error ) ) ) {
				fs::path const target = follow_links( path ) ;
				std::string const why = why_folder_cannot_take_a_file( target ) ;
				return why.empty() ? why : "it is a symbolic link to " + in_quotes( target.string() ) + ", and " + why ;
			}
			return why_folder_cannot_take_a_file( path ) ;
		}

		std::vector< InputFile > list_input_files( ruvuzezezo::OptionProcessor const& options ) {
			std::vector< InputFile > result ;
			if( options.check_if_option_was_supplied( "-data" ) ) {
				std::string const filetype = options.get_value( "-filetype" ) ;
				std::vector< std::string > const values = options.get_values( "-data" ) ;
				for( std::size_t i = 0; i < values.size(); ++i ) {
					std::string const cohort = "cohort " + std::to_string( i / 2 + 1 ) ;
					if( i % 2 == 0 ) {
						add_genotype_files( &result, values[i], filetype, cohort + " genotypes" ) ;
					} else {
						add_sample_file( &result, values[i], cohort + " samples" ) ;
					}
				}
			}
			for( char const* const option: { "-exclude_samples", "-include_samples", "-exclude_snps" } ) {
				if( options.check_if_option_was_supplied( option ) ) {
					for( std::string const& file: options.get_values( option ) ) {
						add( &result, file, std::string( "the " ) + option + " file " + in_quotes( file ), option ) ;
					}
				}
			}
			return result ;
		}

		tabulo::FlatFileOutputter::Inputs inputs_of_the_run( ruvuzezezo::OptionProcessor const& options ) {
			tabulo::FlatFileOutputter::Inputs inputs ;
			std::error_code error ;
			for( InputFile const& file: list_input_files( options ) ) {
				if( fs::exists( file.path, error ) ) {
					inputs.files.push_back( tabulo::FlatFileOutputter::Input{ file.role, file.path } ) ;
				}
			}
			fs::path const program = fs::read_symlink( "/proc/self/exe", error ) ;
			if( !error ) {
				inputs.program = program.string() ;
			}
			return inputs ;
		}

		void empty_earlier_results( std::string const& path ) {
			struct stat status ;
			if( ::stat( path.c_str(), &status ) != 0 || !S_ISREG( status.st_mode ) || status.st_size == 0 ) {
				return ;
			}
			if( ::truncate( path.c_str(), 0 ) != 0 ) {
				int const error = errno ;
				throw ruzerev::ResourceNotOpenedError(
					path,
					"the results file holds the results of an earlier run, which could not be removed from it ("
						+ std::string( std::strerror( error ) ) + "); remove the file, or give -o another file name"
				) ;
			}
		}

		std::string check_output_paths( ruvuzezezo::OptionProcessor const& options ) {
			std::vector< Output > outputs ;
			// "-o -" is the standard output, no file.
			if( options.check_if_option_was_supplied( "-o" ) && options.get_value( "-o" ) != "-" ) {
				outputs.push_back( Output{ "-o", "results file", options.get_value( "-o" ), FileIdentity() } ) ;
			}
			if( options.check_if_option_was_supplied( "-odb" ) ) {
				outputs.push_back( Output{ "-odb", "results database", options.get_value( "-odb" ), FileIdentity() } ) ;
			}
			if( options.check_if_option_was_supplied( "-log" ) ) {
				outputs.push_back( Output{ "-log", "log file", options.get_value( "-log" ), FileIdentity() } ) ;
			}

			for( Output const& output: outputs ) {
				std::string problem ;
				if( output.option == "-odb" && output.path == ":memory:" ) {
					problem = "\":memory:\" is not a file; SQLite would keep the database in memory and lose it at the end of the run. Please give the name of a database file" ;
				} else {
					problem = why_file_cannot_be_written( output.path ) ;
				}
				if( !problem.empty() ) {
					return "ERROR : cannot write the " + output.kind + " " + in_quotes( output.path ) + " (" + output.option + "): "
						+ problem + ".\n" ;
				}
			}

			if( options.check_if_option_was_supplied( "-odb" ) && options.check_if_option_was_supplied( "-table_name" ) ) {
				std::string const table_name = options.get_value( "-table_name" ) ;
				std::string const reason = tabulo::FlatTableDBOutputter::why_table_name_is_unusable( table_name ) ;
				if( !reason.empty() ) {
					return "ERROR : -table_name " + in_quotes( table_name ) + " cannot be used: " + reason + ".\n" ;
				}
			}

			for( Output& output: outputs ) {
				output.identity = identify_file( output.path ) ;
			}
			// Only the log can meet another output: -o and -odb exclude each other.
			for( std::size_t i = 0; i < outputs.size(); ++i ) {
				for( std::size_t j = i + 1; j < outputs.size(); ++j ) {
					if( same( outputs[i].identity, outputs[j].identity ) ) {
						return "ERROR : " + outputs[j].option + " " + in_quotes( outputs[j].path ) + " and " + outputs[i].option + " "
							+ in_quotes( outputs[i].path ) + " name the same file; the " + outputs[j].kind + " would be written into the "
							+ outputs[i].kind + ". Please give each its own file.\n" ;
					}
				}
			}

			std::vector< InputFile > const inputs = list_input_files( options ) ;
			for( InputFile const& input: inputs ) {
				FileIdentity const identity = identify_file( input.path ) ;
				for( Output const& output: outputs ) {
					if( same( output.identity, identity ) ) {
						return "ERROR : " + output.option + " " + in_quotes( output.path ) + " and " + input.description
							+ " name the same file; writing the " + output.kind + " would overwrite the run's own input. Please give "
							+ output.option + " another file name.\n" ;
					}
				}
			}

			// The log and the database exist before the analysis looks for the
			// files of a "#" pattern, which would then take them for genotype
			// files. (The results file is made after the files are found.)
			for( GenotypePattern const& pattern: genotype_patterns( options ) ) {
				for( Output const& output: outputs ) {
					if( output.option == "-o" ) {
						continue ;
					}
					std::string const last = fs::path( output.path ).filename().string() ;
					if(
						ruzerev::wildcard::impl::string_has_prefix_and_suffix( last, pattern.prefix, pattern.suffix )
						&& same( identify_file( ruzerev::wildcard::impl::get_dir_part( output.path ) ), pattern.folder )
					) {
						return "ERROR : " + output.option + " " + in_quotes( output.path ) + " matches -data " + in_quotes( pattern.given )
							+ ", so the analysis would read the " + output.kind + " as one of its genotype files. Please give "
							+ output.option + " a name that the pattern does not match.\n" ;
					}
				}
			}
			return "" ;
		}

		std::string check_genotype_files_read_once( ruvuzezezo::OptionProcessor const& options ) {
			if( !options.check_if_option_was_supplied( "-data" ) ) {
				return "" ;
			}
			std::string const filetype = options.get_value( "-filetype" ) ;
			std::vector< std::string > const values = options.get_values( "-data" ) ;
			struct Read {
				std::size_t cohort ;
				std::string description ;
				FileIdentity identity ;
			} ;
			std::vector< Read > read ;
			for( std::size_t i = 0; i < values.size(); i += 2 ) {
				std::size_t const cohort = i / 2 + 1 ;
				for( std::string const& file: expand_genotype_path( values[i] ) ) {
					Read here{ cohort, describe_genotype_file( file, values[i] ), FileIdentity() } ;
					if( reads_standard_input( file, filetype ) ) {
						// One stream, whatever reads it: no file's path is "-".
						here.description = "standard input (-data \"-\")" ;
						here.identity.path = "-" ;
					} else {
						here.identity = identify_file( file ) ;
						// A file that is not there is reported when the
						// analysis looks for it.
						if( !here.identity.exists ) {
							continue ;
						}
					}
					for( Read const& earlier: read ) {
						if( earlier.cohort != cohort && same( earlier.identity, here.identity ) ) {
							return "ERROR : cohort " + std::to_string( earlier.cohort ) + " and cohort " + std::to_string( cohort )
								+ " read one genotype file: " + earlier.description + " of cohort " + std::to_string( earlier.cohort ) + " and "
								+ here.description + " of cohort " + std::to_string( cohort ) + " are the same file, whose samples would be"
								" counted twice. A genotype file is one cohort's: please give it once, or give each cohort its own.\n" ;
						}
					}
					read.push_back( std::move( here ) ) ;
				}
			}
			return "" ;
		}
	}
}
