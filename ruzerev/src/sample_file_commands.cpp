#include <cstddef>
#include <string>
#include <utility>
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_file_commands.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			bool ends_with( std::string const& text, std::string const& ending ) {
				return text.size() >= ending.size() && text.compare( text.size() - ending.size(), ending.size(), ending ) == 0 ;
			}

			// A CR LF file, which the program reads, is written with Unix line
			// ends: a last field would otherwise hold the CR and compare
			// equal to nothing.
			char const* const without_carriage_return = "{ sub( /\\r$/, \"\" ) }" ;

			// Comment lines and the names and type lines go through as they are.
			std::string const header_lines_as_they_are = std::string( without_carriage_return ) + " /^#/ || ++n <= 2 { print ; next }" ;
		}

		std::pair< std::string, std::string > rewriting_command(
			std::string const& filename,
			std::string const& awk_program,
			std::string const& suffix
		) {
			std::string const awk = "awk '" + awk_program + "'" ;
			if( filename.empty() || filename == "(none)" ) {
				return { awk + " IN.sample > OUT.sample", "OUT.sample" } ;
			}
			bool const compressed = ends_with( filename, ".gz" ) ;
			std::string stem = compressed ? filename.substr( 0, filename.size() - 3 ) : filename ;
			for( char const* const ending: { ".sample", ".samples" } ) {
				if( ends_with( stem, ending ) ) {
					stem.erase( stem.size() - std::string( ending ).size() ) ;
					break ;
				}
			}
			std::string const output = stem + suffix + ".sample" ;
			std::string const command = compressed
				? "gzip -dc " + string_utils::shell_word( filename ) + " | " + awk + " > " + string_utils::shell_word( output )
				: awk + " " + string_utils::shell_word( filename ) + " > " + string_utils::shell_word( output ) ;
			return { command, output } ;
		}

		std::string const& joining_program() {
			static std::string const result = header_lines_as_they_are + " { $1 = $1 \"_\" $2 ; print }" ;
			return result ;
		}

		std::string recoding_program( std::size_t column ) {
			// Only the values that change are written: a field assigned is
			// added to a line that lacked it.
			std::string const field = "$" + std::to_string( column + 1 ) ;
			return header_lines_as_they_are
				+ " { if( " + field + " == 2 ) " + field + " = 1 ; else if( " + field + " == 1 ) " + field + " = 0 ;"
				+ " else if( " + field + " == 0 ) " + field + " = \"NA\" } { print }" ;
		}

		std::string retyping_program( std::vector< std::size_t > const& columns ) {
			std::string assignments ;
			for( std::size_t const column: columns ) {
				assignments += " $" + std::to_string( column + 1 ) + " = \"D\" ;" ;
			}
			return std::string( without_carriage_return ) + " /^#/ { print ; next } ++n == 2 {" + assignments + " } { print }" ;
		}

		std::string const& sample_file_of_legend_samples_program() {
			static std::string const result = std::string( without_carriage_return )
				+ " /^#/ { next } ++n == 1 { print \"ID_1 ID_2 missing sex\" ; print \"0 0 0 D\" ; next } { print $1, $1, 0, $4 }" ;
			return result ;
		}

		std::string sample_file_of_fam_command( std::string const& fam_filename ) {
			// The .fam is read twice, first to see whether IIDs repeat: a
			// compressed one is first written out plain.
			std::string const program = "awk '" + std::string( without_carriage_return ) + " NR == FNR { if( seen[$2]++ ) repeated = 1 ; next }"
				" FNR == 1 { print \"ID_1 ID_2 missing sex phenotype\"; print \"0 0 0 D B\" }"
				" { id = repeated ? $1 \"_\" $2 : $2 ;"
				" print id, $2, 0, ( $5 == 0 ? \"NA\" : $5 ), ( $6 == 2 ? 1 : $6 == 1 ? 0 : \"NA\" ) }'" ;
			if( ends_with( fam_filename, ".gz" ) ) {
				return "gzip -dc " + string_utils::shell_word( fam_filename ) + " > new.fam && " + program + " new.fam new.fam > new.sample" ;
			}
			// A .fam read from text given inline has no name.
			std::string const fam = ( fam_filename.empty() || fam_filename == "(none)" ) ? std::string( "IN.fam" ) : string_utils::shell_word( fam_filename ) ;
			return program + " " + fam + " " + fam + " > new.sample" ;
		}
	}
}
