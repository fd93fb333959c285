#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <set>
#include <system_error>
#include <string>
#include <utility>
#include <vector>
#include "context/hash_path_matches.hpp"
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/SNPDataSource.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace core {
	namespace impl {
		namespace {
			// The file endings a "#" must not take in: those of the genotype
			// formats (which alone a printed path may end in), then those of
			// the files that stand beside them. Compared in any letter case.
			std::vector< char const* > const genotype_endings = {
				".bgen", ".bed", ".gen", ".gen.gz", ".gen.bgz", ".vcf", ".vcf.gz", ".vcf.bgz", ".dosage", ".dosage.gz", ".dosage.bgz",
				".haps", ".haps.gz", ".hap", ".hap.gz"
			} ;
			std::vector< char const* > const other_endings = {
				".gz", ".bgz", ".bim", ".fam", ".log", ".legend", ".legend.gz", ".sample", ".samples", ".bgi", ".tbi", ".csi",
				".bcf", ".pgen", ".pvar", ".psam", ".nosex", ".txt", ".csv", ".tsv", ".sqlite"
			} ;

			// The longest known ending that `text` ends in (in the text's own
			// letter case), and whether it is a genotype format's; empty when
			// it ends in none.
			std::pair< std::string, bool > known_ending( std::string const& text ) {
				std::pair< std::string, bool > result( std::string(), false ) ;
				for( bool const genotype: { true, false } ) {
					for( char const* ending: genotype ? genotype_endings : other_endings ) {
						std::string const e( ending ) ;
						if( e.size() > result.first.size() && ruzerev::ends_with_in_any_case( text, e ) ) {
							result = std::make_pair( text.substr( text.size() - e.size() ), genotype ) ;
						}
					}
				}
				return result ;
			}

			// The chromosome a match names, as the chain that reads the file
			// takes it.
			ruzerev::Chromosome chromosome_of_match( std::string const& match ) {
				return match.empty() ? ruzerev::Chromosome() : ruzerev::chromosome_of_field( match ) ;
			}

			bool same_chromosome( std::string const& a, std::string const& b ) {
				return chromosome_of_match( a ).same_chromosome_as( chromosome_of_match( b ) ) ;
			}

			// Whether one of the matches names the chromosome.
			bool names_chromosome( std::vector< std::string > const& matches, std::string const& chromosome ) {
				for( std::string const& match: matches ) {
					if( same_chromosome( match, chromosome ) ) {
						return true ;
					}
				}
				return false ;
			}

			// A path that the files of one text beyond the chromosome answer to:
			// that text written after the "#", and the files it matches (a
			// subset of the path's: their names have its prefix and end in the
			// text and its suffix) with what the "#" then stands for.
			struct Choice {
				std::string beyond ;
				std::vector< std::size_t > files ;
				std::vector< std::string > chromosomes ;
			} ;

			// The files whose match ends in `beyond`, with the rest of each
			// match; false where one of those rests holds more than a
			// chromosome's name, or two name one chromosome.
			bool choose_files(
				std::vector< ruzerev::wildcard::FilenameMatch > const& files,
				Choice* choice
			) {
				std::string const& beyond = choice->beyond ;
				for( std::size_t k = 0; k < files.size(); ++k ) {
					std::string const& match = files[k].match() ;
					if( match.size() < beyond.size() || match.compare( match.size() - beyond.size(), beyond.size(), beyond ) != 0 ) {
						continue ;
					}
					std::string const rest = match.substr( 0, match.size() - beyond.size() ) ;
					if( !text_beyond_the_chromosome( rest ).empty() ) {
						return false ;
					}
					if( names_chromosome( choice->chromosomes, rest ) ) {
						return false ;
					}
					choice->files.push_back( k ) ;
					choice->chromosomes.push_back( rest ) ;
				}
				// In the order of the chromosomes the path would read.
				std::vector< std::size_t > order( choice->files.size() ) ;
				for( std::size_t i = 0; i < order.size(); ++i ) {
					order[i] = i ;
				}
				std::stable_sort( order.begin(), order.end(), [choice]( std::size_t a, std::size_t b ) {
					return chromosome_of_match( choice->chromosomes[a] ) < chromosome_of_match( choice->chromosomes[b] ) ;
				} ) ;
				Choice const unordered = *choice ;
				for( std::size_t i = 0; i < order.size(); ++i ) {
					choice->files[i] = unordered.files[ order[i] ] ;
					choice->chromosomes[i] = unordered.chromosomes[ order[i] ] ;
				}
				return true ;
			}

			std::string quoted( std::string const& text ) {
				return "\"" + text + "\"" ;
			}

			// A text split into what comes before a compression ending and that
			// ending (in the text's letter case), empty where it has none.
			std::pair< std::string, std::string > split_compression( std::string const& text ) {
				for( char const* ending: { ".gz", ".bgz" } ) {
					std::string const e( ending ) ;
					if( text.size() > e.size() && ruzerev::ends_with_in_any_case( text, e ) ) {
						return std::make_pair( text.substr( 0, text.size() - e.size() ), text.substr( text.size() - e.size() ) ) ;
					}
				}
				return std::make_pair( text, std::string() ) ;
			}

			std::string describe_chromosomes( std::vector< std::string > const& chromosomes ) {
				std::vector< std::string > named ;
				for( std::string const& chromosome: chromosomes ) {
					named.push_back( chromosome.empty() ? std::string( "(none)" ) : chromosome ) ;
				}
				return ( chromosomes.size() == 1 ? "chromosome " : "chromosomes " ) + ruzerev::string_utils::join( named, ", " ) ;
			}
		}

		std::string text_beyond_the_chromosome( std::string const& match ) {
			std::size_t const dot = match.find( '.' ) ;
			if( dot != std::string::npos && dot > 0 && dot + 1 < match.size() && ruzerev::names_known_chromosome( match.data(), dot ) ) {
				return match.substr( dot ) ;
			}
			return known_ending( match ).first ;
		}

		std::string describe_matches_beyond_the_chromosome(
			std::string const& path,
			std::string const& sample_file,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files
		) {
			std::size_t const name = path.rfind( '/' ) + 1 ;
			std::size_t const hash = path.find( '#', name ) ;
			// A path that names a file is taken as it stands.
			if( hash == std::string::npos || taken_as_it_stands( path, files ) ) {
				return "" ;
			}
			std::vector< std::size_t > offending ;
			for( std::size_t j = 0; j < files.size(); ++j ) {
				if( !text_beyond_the_chromosome( files[j].match() ).empty() ) {
					offending.push_back( j ) ;
				}
			}
			if( offending.empty() ) {
				return "" ;
			}

			// One choice for each text beyond the chromosome, in the order of
			// the files (chromosome order), where the path that holds it names
			// genotype files and reads each chromosome once, on its name alone.
			std::vector< Choice > choices ;
			std::set< std::string > tried ;
			std::vector< bool > read( files.size(), false ) ;
			for( std::size_t const j: offending ) {
				Choice choice ;
				choice.beyond = text_beyond_the_chromosome( files[j].match() ) ;
				if( !tried.insert( choice.beyond ).second || !known_ending( choice.beyond + path.substr( hash + 1 ) ).second ) {
					continue ;
				}
				if( choose_files( files, &choice ) ) {
					for( std::size_t const k: choice.files ) {
						read[k] = true ;
					}
					choices.push_back( choice ) ;
				}
			}
			auto const data = [&]( Choice const& choice ) {
				return "-data " + ruzerev::string_utils::shell_word( path.substr( 0, hash + 1 ) + choice.beyond + path.substr( hash + 1 ) )
					+ " " + ruzerev::string_utils::shell_word( sample_file ) ;
			} ;
			// The genotype files that no choice reads.
			std::vector< std::size_t > unread ;
			for( std::size_t k = 0; k < files.size(); ++k ) {
				if( !read[k] && known_ending( files[k].filename() ).second ) {
					unread.push_back( k ) ;
				}
			}

			ruzerev::wildcard::FilenameMatch const& first = files[ offending.front() ] ;
			std::string const beyond = text_beyond_the_chromosome( first.match() ) ;
			std::string message = "the \"#\" stands for the chromosome alone, but in " + quoted( first.filename() ) + " it stands for " + quoted( first.match() ) ;
			if( known_ending( first.match() ).first == beyond ) {
				message += ", which ends in the file ending " + quoted( beyond ) ;
			} else {
				message += ", the chromosome " + quoted( first.match().substr( 0, first.match().size() - beyond.size() ) ) + " followed by " + quoted( beyond ) ;
			}
			if( offending.size() > 1 ) {
				message += " (as it does in " + std::to_string( offending.size() - 1 ) + " more of the " + std::to_string( files.size() ) + " files the path matches)" ;
			}
			message += ", which would be taken as the chromosome." ;
			if( choices.empty() ) {
				return message + " Write the ending after the \"#\", that of the genotype files" ;
			}
			if( choices.size() == 1 && unread.empty() ) {
				return message + " Write the ending after the \"#\": give " + data( choices.front() ) ;
			}

			std::vector< std::string > described ;
			for( Choice const& choice: choices ) {
				described.push_back(
					data( choice ) + " reads " + std::to_string( choice.files.size() ) + ( choice.files.size() == 1 ? " file, of " : " files, of " )
						+ describe_chromosomes( choice.chromosomes )
				) ;
			}
			message += " Write after the \"#\" the whole ending of the files to read: " + ruzerev::string_utils::join( described, "; " ) + "." ;
			// Every chromosome some choice reads, once, in the choices' order.
			std::vector< std::string > every ;
			for( Choice const& choice: choices ) {
				for( std::string const& chromosome: choice.chromosomes ) {
					if( !names_chromosome( every, chromosome ) ) {
						every.push_back( chromosome ) ;
					}
				}
			}
			// The first chromosome whose files differ beyond it: each choice
			// reads one of them.
			for( std::string const& chromosome: every ) {
				std::vector< std::string > names ;
				for( Choice const& choice: choices ) {
					for( std::size_t i = 0; i < choice.files.size(); ++i ) {
						if( same_chromosome( choice.chromosomes[i], chromosome ) ) {
							names.push_back( quoted( files[ choice.files[i] ].filename() ) ) ;
						}
					}
				}
				if( names.size() > 1 ) {
					message += " The files of " + describe_chromosomes( { chromosome } ) + " differ beyond it (" + ruzerev::string_utils::join( names, ", " )
						+ "), and a run reads one file per chromosome: give the -data of the files to analyse." ;
					break ;
				}
			}
			// Whether one choice reads every chromosome.
			bool whole = false ;
			for( Choice const& choice: choices ) {
				bool all = true ;
				for( std::string const& chromosome: every ) {
					all = all && names_chromosome( choice.chromosomes, chromosome ) ;
				}
				whole = whole || all ;
			}
			if( !whole ) {
				message += " The set is split across endings: no one of these reads every chromosome. To read it in one run, give its files"
					" one ending first (compressing, decompressing or renaming some)." ;
			}
			if( !unread.empty() ) {
				message += " None of these reads " + quoted( files[ unread.front() ].filename() )
					+ ( unread.size() > 1 ? " (nor " + std::to_string( unread.size() - 1 ) + " more of the files the path matches)" : std::string() )
					+ ", which a \"#\" path reads only without the files of the other endings beside it: move those to another folder to read it" ;
			} else {
				// The sentence ends where the message does.
				message.pop_back() ;
			}
			return message ;
		}
	
		std::vector< ruzerev::wildcard::FilenameMatch > find_genotype_files(
			std::string const& path,
			std::string const& sample_file,
			std::function< void( std::vector< ruzerev::wildcard::FilenameMatch > const& ) > const& found
		) {
			std::vector< ruzerev::wildcard::FilenameMatch > files ;
			try {
				files = ruzerev::wildcard::find_files_by_chromosome( path, ruzerev::wildcard::eAllChromosomes, '#', "" ) ;
			}
			catch( ruzerev::FileNotFoundError const& ) {
				std::error_code error ;
				std::string const bed = path + ".bed" ;
				if( !path.empty() && path != "-" && std::filesystem::is_regular_file( bed, error ) ) {
					throw ruzerev::FileNotFoundError(
						path,
						"the PLINK fileset \"" + bed + "\" exists, and -data takes the whole name of its .bed (the .bim and .fam are"
						" found beside it): give -data " + ruzerev::string_utils::shell_word( bed ) + " " + ruzerev::string_utils::shell_word( sample_file )
						+ " in place of the -data given"
					) ;
				}
				throw ;
			}
			catch( std::filesystem::filesystem_error const& error ) {
				// A folder that does not exist, or cannot be listed.
				throw ruzerev::FileNotFoundError(
					path,
					"its folder \"" + ruzerev::wildcard::impl::get_dir_part( path ) + "\" cannot be listed (" + error.code().message() + ")"
				) ;
			}
			std::string const message = describe_matches_beyond_the_chromosome( path, sample_file, files ) ;
			if( !message.empty() ) {
				throw ruzerev::InputError( path, message ) ;
			}
			if( found ) {
				found( files ) ;
			}
			ruzerev::wildcard::check_one_file_per_chromosome( path, files ) ;
			return files ;
		}

		std::string describe_variant_off_the_files_chromosome(
			std::string const& path,
			std::string const& sample_file,
			std::string const& file,
			std::string const& match,
			std::string const& variant,
			std::string const& chromosome
		) {
			// "ALL" is no spelling of any chromosome the variants lie on.
			std::string const named = ruzerev::names_known_chromosome( match.data(), match.size() )
				? "chromosome " + match
				: "the chromosome " + quoted( match ) + " (no name of 1 to 22, X, Y, XY or MT in any spelling)" ;
			return "the \"#\" of -data " + quoted( path ) + " stands for " + quoted( match ) + " in this file's name, which gives its variants "
				+ named + ", but its variant " + variant + " lies on chromosome " + chromosome
				+ ": a file of a \"#\" path holds the variants of the chromosome its name gives, alone (a file of the set's chromosomes merged,"
				" beside their own files, would have each variant read twice). To read the set without it, move it to another folder; to read"
				" it alone, give -data " + ruzerev::string_utils::shell_word( file ) + " " + ruzerev::string_utils::shell_word( sample_file ) ;
		}

		std::string describe_files_left_out_of_the_set(
			std::string const& path,
			std::vector< ruzerev::wildcard::FilenameMatch > const& files,
			std::vector< ruzerev::wildcard::FilenameMatch > const& candidates
		) {
			std::size_t const name = path.rfind( '/' ) + 1 ;
			std::size_t const hash = path.find( '#', name ) ;
			if( hash == std::string::npos || taken_as_it_stands( path, files ) ) {
				return "" ;
			}
			std::string const suffix = path.substr( hash + 1 ) ;
			std::pair< std::string, std::string > const ending = split_compression( suffix ) ;
			if( ending.first.empty() ) {
				return "" ;
			}
			std::vector< std::string > read ;
			std::set< std::string > names ;
			for( ruzerev::wildcard::FilenameMatch const& file: files ) {
				read.push_back( file.match() ) ;
				names.insert( file.filename() ) ;
			}
			// The files left out, in the order of their chromosomes, and the
			// name each takes with the path's ending.
			struct Left {
				std::string file ;
				std::string chromosome ;
				std::string renamed ;
				bool compressed ;
			} ;
			std::vector< Left > left ;
			for( ruzerev::wildcard::FilenameMatch const& candidate: candidates ) {
				std::string const& match = candidate.match() ;
				std::string const beyond = text_beyond_the_chromosome( match ) ;
				std::string const rest = match.substr( 0, match.size() - beyond.size() ) ;
				if( names.count( candidate.filename() ) > 0 || beyond.empty() || rest.empty() || !text_beyond_the_chromosome( rest ).empty() ) {
					continue ;
				}
				std::pair< std::string, std::string > const other = split_compression( beyond ) ;
				// Exactly one of the two endings is compressed.
				if( other.first != ending.first || other.second.empty() == ending.second.empty() || names_chromosome( read, rest ) ) {
					continue ;
				}
				std::string const& file = candidate.filename() ;
				left.push_back( Left{ file, rest, file.substr( 0, file.size() - beyond.size() ) + suffix, !other.second.empty() } ) ;
			}
			if( left.empty() ) {
				return "" ;
			}
			std::stable_sort( left.begin(), left.end(), []( Left const& a, Left const& b ) {
				return chromosome_of_match( a.chromosome ) < chromosome_of_match( b.chromosome ) ;
			} ) ;

			std::vector< std::string > read_chromosomes ;
			std::vector< std::string > left_chromosomes ;
			std::vector< std::string > left_files ;
			std::vector< std::string > commands ;
			for( Left const& file: left ) {
				left_files.push_back( quoted( file.file ) ) ;
				// One file per chromosome given the ending: a second of one
				// chromosome would be written over the first's.
				if( names_chromosome( left_chromosomes, file.chromosome ) ) {
					continue ;
				}
				left_chromosomes.push_back( file.chromosome ) ;
				// The readers take gzip and bgzip alike.
				commands.push_back(
					std::string( file.compressed ? "gzip -dc " : "gzip -c " ) + ruzerev::string_utils::shell_word( file.file ) + " > " + ruzerev::string_utils::shell_word( file.renamed )
				) ;
			}
			std::string const count = std::to_string( left.size() ) + ( left.size() == 1 ? " file" : " files" ) ;
			return quoted( path ) + " reads " + std::to_string( files.size() ) + ( files.size() == 1 ? " file, of " : " files, of " )
				+ describe_chromosomes( read ) + ", and leaves out " + count + " of its set that " + ( left.size() == 1 ? "ends" : "end" )
				+ " otherwise, of " + describe_chromosomes( left_chromosomes ) + ": " + ruzerev::string_utils::join( left_files, ", " )
				+ ". To read the whole set, give " + ( left.size() == 1 ? "that file" : "those files" ) + " the path's ending first, after which"
				" the same -data reads them all:\n   " + ruzerev::string_utils::join( commands, " && " ) ;
		}
	}
}
