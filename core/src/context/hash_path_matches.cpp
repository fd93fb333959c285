#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "context/hash_path_matches.hpp"
#include "ruzerev/Chromosome.hpp"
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
			if( hash == std::string::npos || ( files.size() == 1 && files.front().filename() == path ) ) {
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
	}
}
