#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include "ruzerev/FromFileCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/FileUtils.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_file_commands.hpp"

namespace ruzerev {
	namespace {
		// Separators of the names and type lines.
		char const* const header_separators = " \t\r\n" ;

		std::vector< std::string > split_header_line( std::string const& line ) {
			return string_utils::split_and_strip_discarding_empty_entries( line, header_separators, header_separators ) ;
		}

		bool is_data_separator( char const c ) {
			return c == ' ' || c == '\t' ;
		}

		struct Field {
			char const* begin ;
			std::size_t length ;
		} ;

		// Cuts [begin, end) into fields at runs of blanks and tabs; separators at
		// either end produce no field.
		void split_data_line( char const* begin, char const* const end, std::vector< Field >* fields ) {
			fields->clear() ;
			while( begin != end ) {
				while( begin != end && is_data_separator( *begin ) ) {
					++begin ;
				}
				if( begin == end ) {
					break ;
				}
				char const* field_end = begin ;
				while( field_end != end && !is_data_separator( *field_end ) ) {
					++field_end ;
				}
				fields->push_back( Field{ begin, std::size_t( field_end - begin ) } ) ;
				begin = field_end ;
			}
		}

		int to_line( std::size_t const line ) {
			return static_cast< int >( line ) ;
		}

		// Why a value that converted to a number that is not finite cannot be
		// used. No analysis can use it: NaN has no place in the order of
		// values, and an infinity turns every sum or fit it enters into
		// infinity or NaN.
		std::string describe_non_finite( std::string_view const text, double const value ) {
			std::string const found = string_utils::describe_failed_conversion( text, "a finite number" ) ;
			if( std::isnan( value ) ) {
				return found + " (a missing value must be written as one of the missing-value codes, see -missing_code)" ;
			}
			return found + " (infinities, and numbers of magnitude 1.8e308 or more, cannot be analysed)" ;
		}

		// A read that fails before the end of the input (for example in a damaged
		// or truncated compressed file) must not pass for a shorter, complete file.
		std::string const read_failure_message = "The sample data could not be read to the end of the file" ;

		// Whether a sample file refused for its header lines is a PLINK .fam
		// given in its place: by its name, or by its first line (six fields,
		// the fifth a sex code and the sixth a phenotype), as a names line
		// would never be.
		bool looks_like_a_fam( std::string const& filename, std::vector< std::string > const& first_line ) {
			std::string const lower = string_utils::to_lower( filename ) ;
			for( std::string const ending: { ".fam", ".fam.gz" } ) {
				if( lower.size() > ending.size() && lower.compare( lower.size() - ending.size(), ending.size(), ending ) == 0 ) {
					return true ;
				}
			}
			if( first_line.size() != 6 || !( first_line[4] == "0" || first_line[4] == "1" || first_line[4] == "2" ) ) {
				return false ;
			}
			if( first_line[5] == "NA" ) {
				return true ;
			}
			try {
				string_utils::to_repr< double >( first_line[5] ) ;
				return true ;
			} catch( string_utils::StringConversionError const& ) {
				return false ;
			}
		}

		// What follows the refusal of a .fam's header lines: what it is, what
		// a sample file is, and how to make one from it.
		std::string describe_fam_given( std::string const& filename ) {
			return "\"" + filename + "\" looks like a PLINK .fam file (family, individual, father, mother, sex and"
				" phenotype on each line), which is not a sample file: a sample file has a header line of column names"
				" (ID_1 ID_2 missing, then one per covariate or phenotype), a type line (0 0 0, then D, C, B or P for each"
				" further column) and one line per sample; make one from the .fam as the README shows under \"A sample"
				" file from a PLINK .fam\", e.g. run " + impl::sample_file_of_fam_command( filename )
				+ " and give \"new.sample\" as the sample file" ;
		}

		// What follows the refusal of a type line that a sample file of four
		// columns "sample population group sex" lacks, as the sample files of
		// haplotype and legend files are written: how to make a sample file
		// of it. "" for any other file.
		std::string describe_legend_samples_given( std::string const& filename, std::vector< std::string > const& names ) {
			std::vector< std::string > const layout = { "sample", "population", "group", "sex" } ;
			if( names.size() != layout.size() ) {
				return "" ;
			}
			for( std::size_t j = 0; j < names.size(); ++j ) {
				if( string_utils::to_lower( names[j] ) != layout[j] ) {
					return "" ;
				}
			}
			std::pair< std::string, std::string > const command = impl::rewriting_command(
				filename, impl::sample_file_of_legend_samples_program(), "_typed"
			) ;
			return "; the file has no type line: its columns \"sample population group sex\" are those of the sample file of"
				" haplotype and legend files, which is not a sample file of this program; make one of it, with the sample as ID_1"
				" and ID_2 and the sex (1 male, 2 female) a discrete covariate: run " + command.first + " and give "
				+ string_utils::quote_for_message( command.second, command.second.size() ) + " as the sample file" ;
		}

		// What follows the refusal of a column after the third typed 0, as
		// the sex column is where bcftools writes the sex: the columns so
		// typed and the command that makes them discrete covariates.
		std::string describe_further_identifying_columns(
			std::string const& filename,
			std::vector< std::string > const& names,
			std::vector< CohortIndividualSource::ColumnType > const& types
		) {
			std::vector< std::size_t > columns ;
			std::vector< std::string > named ;
			for( std::size_t j = 3; j < names.size() && j < types.size(); ++j ) {
				if( types[j] == CohortIndividualSource::eIdentifyingColumn ) {
					columns.push_back( j ) ;
					named.push_back( string_utils::quote_for_message( names[j] ) ) ;
				}
			}
			if( columns.empty() ) {
				return "" ;
			}
			std::pair< std::string, std::string > const command = impl::rewriting_command( filename, impl::retyping_program( columns ), "_typed" ) ;
			return "; " + std::string( columns.size() == 1 ? "column " : "columns " ) + string_utils::join_as_list( named )
				+ ( columns.size() == 1 ? " has" : " have" ) + " type 0 (as bcftools types the sex column it writes). Where "
				+ ( columns.size() == 1 ? "it holds a covariate such as the sex" : "they hold covariates such as the sex" )
				+ ", type " + ( columns.size() == 1 ? "it" : "them" ) + " D, a discrete covariate: run " + command.first + " and give "
				+ string_utils::quote_for_message( command.second, command.second.size() ) + " as the sample file" ;
		}

		// What follows the refusal of a binary phenotype's 2 or -9, plink's
		// codes for a case and for a missing value: the command that recodes
		// the column, keeping missing values missing, and the missing-value
		// codes that the recoded file needs, NA (plink's missing 0 becomes NA)
		// and -9, added to those of the run. "" for any other value.
		std::string describe_plink_binary_coding(
			std::string_view const text,
			std::size_t const column,
			std::string const& filename,
			std::vector< std::string > const& missing_values
		) {
			if( text != "2" && text != "-9" ) {
				return "" ;
			}
			std::vector< std::string > codes = missing_values ;
			for( char const* const code: { "NA", "-9" } ) {
				if( std::find( codes.begin(), codes.end(), code ) == codes.end() ) {
					codes.push_back( code ) ;
				}
			}
			std::string const give_codes = ( codes.size() == missing_values.size() ) ? std::string()
				: "-missing_code " + string_utils::join( codes, "," ) + " (the codes given replace the default NA)" ;
			std::pair< std::string, std::string > const command = impl::rewriting_command( filename, impl::recoding_program( column ), "_recoded" ) ;
			std::string const recode = "recode it to 0 and 1, keeping missing values missing (plink's 0 becomes NA): run " + command.first
				+ " and give " + string_utils::quote_for_message( command.second, command.second.size() ) + " as the sample file" ;
			if( text == "2" ) {
				return "; plink codes a control 1 and a case 2 (and a missing value 0 or -9): where the column is so coded, " + recode
					+ ( give_codes.empty() ? std::string() : ", with " + give_codes + " where the column holds -9 or 0" ) ;
			}
			// -9 is refused only where it is no missing-value code.
			RUZ_CHECK( !give_codes.empty() ) ;
			return "; -9 is plink's code for a missing value: give " + give_codes
				+ ". Where the column codes a control 1 and a case 2, as plink does, " + recode ;
		}

		// A text cell holds its length in the low bits of its place.
		unsigned const text_length_bits = 24 ;
		std::uint64_t const text_length_limit = std::uint64_t( 1 ) << text_length_bits ;
		std::uint64_t const text_offset_limit = std::uint64_t( 1 ) << ( 64 - text_length_bits ) ;
	}

	FromFileCohortIndividualSource::FromFileCohortIndividualSource(
		std::string const& filename,
		std::vector< std::string > const& missing_values,
		ConvertCell convert_cell
	):
		m_filename( filename ),
		m_missing_values( missing_values ),
		m_convert_cell( convert_cell ),
		m_number_of_comment_lines( 0 )
	{
		RUZ_CHECK( m_convert_cell != nullptr ) ;
		auto stream = open_text_file_for_input( m_filename ) ;
		std::size_t file_size = 0 ;
		struct stat status ;
		if(
			get_compression_type_indicated_by_filename( m_filename ) == CompressionType( "no_compression" )
			&& ::stat( m_filename.c_str(), &status ) == 0 && S_ISREG( status.st_mode ) && status.st_size > 0
		) {
			file_size = std::size_t( status.st_size ) ;
		}
		setup( *stream, file_size ) ;
	}

	FromFileCohortIndividualSource::FromFileCohortIndividualSource(
		std::istream& stream,
		std::vector< std::string > const& missing_values,
		ConvertCell convert_cell
	):
		m_filename( "(none)" ),
		m_missing_values( missing_values ),
		m_convert_cell( convert_cell ),
		m_number_of_comment_lines( 0 )
	{
		RUZ_CHECK( m_convert_cell != nullptr ) ;
		setup( stream ) ;
	}

	void FromFileCohortIndividualSource::setup( std::istream& stream, std::size_t file_size ) {
		read_comments( stream ) ;
		read_column_names( stream ) ;
		read_column_types( stream ) ;
		check_column_rules() ;
		read_entries( stream, file_size ) ;
	}

	void FromFileCohortIndividualSource::read_comments( std::istream& stream ) {
		std::string line ;
		while( stream.peek() == '#' ) {
			std::getline( stream, line ) ;
			if( stream.bad() ) {
				throw MalformedInputError( m_filename, read_failure_message, to_line( m_number_of_comment_lines ) ) ;
			}
			++m_number_of_comment_lines ;
		}
	}

	void FromFileCohortIndividualSource::read_column_names( std::istream& stream ) {
		int const line_number = to_line( m_number_of_comment_lines ) ;
		std::string line ;
		std::getline( stream, line ) ;
		if( stream.bad() ) {
			throw MalformedInputError( m_filename, read_failure_message, line_number ) ;
		}
		m_column_names = split_header_line( line ) ;
		if( m_column_names.empty() ) {
			throw MalformedInputError( m_filename, line_number ) ;
		}
		for( std::size_t j = 0; j < m_column_names.size(); ++j ) {
			std::string const lower_name = string_utils::to_lower( m_column_names[j] ) ;
			if( !m_column_indices.insert( std::make_pair( lower_name, j ) ).second ) {
				throw MalformedInputError(
					m_filename,
					"Column \"" + lower_name + "\" appears more than once"
						+ ( looks_like_a_fam( m_filename, m_column_names ) ? "; " + describe_fam_given( m_filename ) : std::string() ),
					line_number
				) ;
			}
		}
	}

	void FromFileCohortIndividualSource::read_column_types( std::istream& stream ) {
		int const line_number = to_line( m_number_of_comment_lines + 1 ) ;
		std::string line ;
		std::getline( stream, line ) ;
		if( stream.bad() ) {
			throw MalformedInputError( m_filename, read_failure_message, line_number ) ;
		}
		std::vector< std::string > const codes = split_header_line( line ) ;
		bool const fam = looks_like_a_fam( m_filename, m_column_names ) ;
		if( codes.size() != m_column_names.size() ) {
			if( fam ) {
				throw MalformedInputError( m_filename, describe_fam_given( m_filename ), line_number ) ;
			}
			throw MalformedInputError( m_filename, line_number ) ;
		}
		m_column_types.reserve( codes.size() ) ;
		for( std::size_t j = 0; j < codes.size(); ++j ) {
			std::string const& code = codes[j] ;
			if( code == "0" ) {
				m_column_types.push_back( eIdentifyingColumn ) ;
			} else if( code == "D" ) {
				m_column_types.push_back( eDiscreteCovariate ) ;
			} else if( code == "C" ) {
				m_column_types.push_back( eContinuousCovariate ) ;
			} else if( code == "B" ) {
				m_column_types.push_back( eBinaryPhenotype ) ;
			} else if( code == "P" ) {
				m_column_types.push_back( eContinuousPhenotype ) ;
			} else {
				throw MalformedInputError(
					m_filename,
					"the type code " + string_utils::quote_for_message( code ) + " of column "
						+ string_utils::quote_for_message( m_column_names[j] ) + " is not one of the codes accepted:"
						" 0 (identifiers), D (discrete covariate), C (continuous covariate), B (binary phenotype)"
						" and P (continuous phenotype), in upper case"
						+ ( fam ? "; " + describe_fam_given( m_filename ) : describe_legend_samples_given( m_filename, m_column_names ) ),
					line_number, static_cast< int >( j )
				) ;
			}
		}
	}

	void FromFileCohortIndividualSource::check_column_rules() {
		// These rules concern the names line; errors name that line.
		int const line_number = to_line( m_number_of_comment_lines ) ;
		for( std::size_t j = 0; j < m_column_names.size(); ++j ) {
			std::string const upper_name = string_utils::to_upper( m_column_names[j] ) ;
			bool const is_id_1 = ( upper_name == "ID_1" ) ;
			bool const is_id_2 = ( upper_name == "ID_2" ) ;
			bool const is_missing = ( upper_name == "MISSING" ) ;
			if( j != 0 && is_id_1 ) {
				throw MalformedInputError(
					m_filename, "The name 'ID_1', if used, must be the first column in the sample file.", line_number
				) ;
			}
			if( is_id_2 && j != 1 ) {
				throw MalformedInputError(
					m_filename, "The name 'ID_2', if used, must be the second column in the sample file.", line_number
				) ;
			}
			if( is_missing && j != 2 ) {
				throw MalformedInputError(
					m_filename, "The name 'missing', if used, must be the third column in the sample file.", line_number
				) ;
			}
			if( j == 0 || is_id_1 || is_id_2 || is_missing ) {
				if( m_column_types[j] != eIdentifyingColumn ) {
					throw MalformedInputError(
						m_filename,
						"column " + std::to_string( j + 1 ) + "(" + string_utils::quote_for_message( m_column_names[j] ) + ") should have type \"0\"",
						line_number
					) ;
				}
			} else if( m_column_types[j] == eIdentifyingColumn ) {
				throw MalformedInputError(
					m_filename,
					"Only the first (ID_1), second (ID_2), and third (missing) columns can have type \"0\""
						+ describe_further_identifying_columns( m_filename, m_column_names, m_column_types ),
					line_number
				) ;
			}
			if( is_missing ) {
				m_column_types[j] = eMissingnessColumn ;
			}
		}
	}

	void FromFileCohortIndividualSource::read_entries( std::istream& stream, std::size_t file_size ) {
		// Read everything after the type line in large blocks, then cut it into
		// lines and fields without copying. The text stays, as the store of
		// the cells that hold text.
		std::string& data = m_text ;
		std::size_t const block_size = 1024 * 1024 ;
		{
			// A plain file's text fits in room taken once, which it is read
			// into whole: growing block by block would copy it over as it
			// grows, and once more to give back the room left over. One byte
			// more finds the end of the file within it.
			if( file_size > 0 ) {
				data.reserve( file_size + 1 ) ;
			}
			std::size_t size = 0 ;
			do {
				// Into the room there is, or a block more.
				std::size_t const room = data.capacity() - size ;
				std::size_t const piece = ( room > 0 ) ? room : block_size ;
				data.resize( size + piece ) ;
				stream.read( &data[ size ], std::streamsize( piece ) ) ;
				size += std::size_t( stream.gcount() ) ;
			} while( stream ) ;
			data.resize( size ) ;
		}

		std::size_t const first_data_line = m_number_of_comment_lines + 2 ;
		// Counted a line at a time: the search for the line end runs over many
		// characters at once, where counting compares each.
		std::size_t number_of_newlines = 0 ;
		for(
			char const* newline = static_cast< char const* >( std::memchr( data.data(), '\n', data.size() ) ) ;
			newline != nullptr ;
			newline = static_cast< char const* >( std::memchr( newline + 1, '\n', std::size_t( data.data() + data.size() - newline - 1 ) ) )
		) {
			++number_of_newlines ;
		}
		if( stream.bad() ) {
			// The failing block is lost, so the line named is the first one that
			// could not be read, or an earlier one.
			throw MalformedInputError( m_filename, read_failure_message, to_line( first_data_line + number_of_newlines ) ) ;
		}
		// Growing in blocks leaves up to twice the text reserved.
		if( data.capacity() - data.size() > block_size ) {
			data.shrink_to_fit() ;
		}

		std::size_t const number_of_columns = m_column_names.size() ;
		{
			// A complete row takes at least two characters per column (field and
			// separator or newline), so blank or short lines cannot make us
			// reserve more than a valid file of this size would need.
			std::size_t const most_rows = std::min( number_of_newlines + 1, data.size() / ( 2 * number_of_columns ) + 1 ) ;
			m_cells.reserve( most_rows * number_of_columns ) ;
			m_cell_kinds.reserve( most_rows * number_of_columns ) ;
		}

		std::vector< Field > fields ;
		fields.reserve( number_of_columns + 1 ) ;

		char const* const data_begin = data.data() ;
		std::size_t const data_size = data.size() ;
		std::size_t pos = 0 ;
		// The first blank line met, once one is (lines count from 0 here, and
		// the data never starts on the first line).
		int first_blank_line = 0 ;
		for( std::size_t r = 0; pos < data_size; ++r ) {
			int const line_number = to_line( first_data_line + r ) ;
			char const* const line_begin = data_begin + pos ;
			char const* newline = static_cast< char const* >( std::memchr( line_begin, '\n', data_size - pos ) ) ;
			char const* line_end = ( newline == nullptr ) ? ( data_begin + data_size ) : newline ;
			pos = ( newline == nullptr ) ? data_size : std::size_t( newline - data_begin ) + 1 ;
			// A carriage return ends the line's content.
			char const* const carriage_return = static_cast< char const* >(
				std::memchr( line_begin, '\r', std::size_t( line_end - line_begin ) )
			) ;
			if( carriage_return != nullptr ) {
				line_end = carriage_return ;
			}

			split_data_line( line_begin, line_end, &fields ) ;
			if( fields.empty() && first_blank_line == 0 ) {
				// Blank lines at the end (a hand-edited file often has one)
				// end the samples; one with samples after it is refused below,
				// naming it, when the next sample is found.
				first_blank_line = line_number ;
				continue ;
			}
			if( fields.empty() ) {
				continue ;
			}
			if( first_blank_line != 0 ) {
				throw MalformedInputError(
					m_filename,
					"Expected " + std::to_string( number_of_columns ) + " fields but found 0",
					first_blank_line
				) ;
			}
			if( fields.size() != number_of_columns ) {
				throw MalformedInputError(
					m_filename,
					"Expected " + std::to_string( number_of_columns ) + " fields but found " + std::to_string( fields.size() ),
					line_number
				) ;
			}
			for( std::size_t j = 0; j < number_of_columns; ++j ) {
				Field const& field = fields[j] ;
				CellData cell ;
				cell.place = 0 ;
				if( is_missing_value( field.begin, field.length ) ) {
					if( m_column_types[j] == eIdentifyingColumn ) {
						throw UnexpectedMissingValueError( m_filename, line_number, static_cast< int >( j ) ) ;
					}
					m_cell_kinds.push_back( eMissingCell ) ;
					m_cells.push_back( cell ) ;
					continue ;
				}
				std::string_view const text( field.begin, field.length ) ;
				CellValue value ;
				try {
					value = m_convert_cell( text, m_column_types[j] ) ;
				} catch( string_utils::StringConversionError const& e ) {
					// The conversion says what it expected, when it knows.
					std::string const what = ( e.get_message().empty()
						? "the value " + string_utils::quote_for_message( text ) + " does not convert to the column's type"
						: e.get_message() )
						+ ( m_column_types[j] == eBinaryPhenotype ? describe_plink_binary_coding( text, j, m_filename, m_missing_values ) : std::string() ) ;
					throw MalformedInputError(
						m_filename, "column " + string_utils::quote_for_message( m_column_names[j] ) + ": " + what,
						line_number, static_cast< int >( j )
					) ;
				}
				CellKind kind = eMissingCell ;
				switch( value.kind ) {
					case CellValue::eText:
						if( field.length < text_length_limit && std::uint64_t( field.begin - data_begin ) < text_offset_limit ) {
							kind = eTextCell ;
							cell.place = ( std::uint64_t( field.begin - data_begin ) << text_length_bits ) | std::uint64_t( field.length ) ;
						} else {
							kind = eOtherCell ;
							cell.place = m_other.size() ;
							m_other.push_back( Entry( std::string( text ) ) ) ;
						}
						break ;
					case CellValue::eInteger:
						kind = eIntegerCell ;
						cell.integer = value.integer ;
						break ;
					case CellValue::eDouble:
						if( !std::isfinite( value.real ) ) {
							throw MalformedInputError(
								m_filename, "column " + string_utils::quote_for_message( m_column_names[j] ) + ": " + describe_non_finite( text, value.real ),
								line_number, static_cast< int >( j )
							) ;
						}
						kind = eDoubleCell ;
						cell.real = value.real ;
						break ;
				}
				m_cell_kinds.push_back( kind ) ;
				m_cells.push_back( cell ) ;
			}
		}
	}

	bool FromFileCohortIndividualSource::is_missing_value( char const* begin, std::size_t length ) const {
		for( std::size_t i = 0; i < m_missing_values.size(); ++i ) {
			std::string const& code = m_missing_values[i] ;
			if( code.size() == length && std::memcmp( code.data(), begin, length ) == 0 ) {
				return true ;
			}
		}
		return false ;
	}

	std::size_t FromFileCohortIndividualSource::get_number_of_individuals() const {
		return m_cells.size() / m_column_names.size() ;
	}

	CohortIndividualSource::ColumnSpec FromFileCohortIndividualSource::get_column_spec() const {
		return ColumnSpec( m_column_names, m_column_types ) ;
	}

	bool FromFileCohortIndividualSource::check_for_column( std::string const& column_name ) const {
		return m_column_indices.find( string_utils::to_lower( column_name ) ) != m_column_indices.end() ;
	}

	CohortIndividualSource::Entry FromFileCohortIndividualSource::get_entry( std::size_t sample_i, std::string const& column_name ) const {
		std::size_t const column_i = ( string_utils::to_upper( column_name ) == "ID_1" ) ? 0 : find_column_name( column_name ) ;
		return get_entry( sample_i, column_i ) ;
	}

	CohortIndividualSource::Entry FromFileCohortIndividualSource::get_entry( std::size_t sample_i, std::size_t column_i ) const {
		std::size_t const number_of_columns = m_column_names.size() ;
		RUZ_CHECK( column_i < number_of_columns ) ;
		RUZ_CHECK( sample_i < get_number_of_individuals() ) ;
		std::size_t const cell = sample_i * number_of_columns + column_i ;
		CellData const& data = m_cells[ cell ] ;
		switch( m_cell_kinds[ cell ] ) {
			case eMissingCell: return Entry() ;
			case eTextCell: return Entry( std::string( cell_text( cell ) ) ) ;
			case eIntegerCell: return Entry( data.integer ) ;
			case eDoubleCell: return Entry( data.real ) ;
			case eOtherCell: break ;
		}
		return m_other[ std::size_t( data.place ) ] ;
	}

	bool FromFileCohortIndividualSource::get_text( std::size_t sample_i, std::size_t column_i, std::string_view* text ) const {
		std::size_t const number_of_columns = m_column_names.size() ;
		RUZ_CHECK( column_i < number_of_columns ) ;
		RUZ_CHECK( sample_i < get_number_of_individuals() ) ;
		std::size_t const cell = sample_i * number_of_columns + column_i ;
		switch( m_cell_kinds[ cell ] ) {
			case eTextCell:
				*text = cell_text( cell ) ;
				return true ;
			case eOtherCell: {
				Entry const& entry = m_other[ std::size_t( m_cells[ cell ].place ) ] ;
				if( entry.is_string() ) {
					*text = std::get< std::string >( entry.get_value() ) ;
					return true ;
				}
				return false ;
			}
			default:
				return false ;
		}
	}

	std::string_view FromFileCohortIndividualSource::cell_text( std::size_t cell ) const {
		std::uint64_t const place = m_cells[ cell ].place ;
		return std::string_view( m_text ).substr(
			std::size_t( place >> text_length_bits ),
			std::size_t( place & ( text_length_limit - 1 ) )
		) ;
	}

	std::string FromFileCohortIndividualSource::get_source_spec() const {
		if( m_filename == "(none)" ) {
			return "(unknown)" ;
		}
		return "file://" + m_filename ;
	}

	std::size_t FromFileCohortIndividualSource::find_column_name( std::string const& column_name ) const {
		std::map< std::string, std::size_t >::const_iterator where = m_column_indices.find( string_utils::to_lower( column_name ) ) ;
		if( where == m_column_indices.end() ) {
			throw BadArgumentError(
				"FromFileCohortIndividualSource::find_column_name()",
				"column_name=\"" + column_name + "\"",
				"Column \"" + column_name + "\" not found"
			) ;
		}
		return where->second ;
	}
}
