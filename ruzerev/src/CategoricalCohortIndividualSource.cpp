#include <cstddef>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "ruzerev/CategoricalCohortIndividualSource.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "sample_file_commands.hpp"

namespace ruzerev {
	namespace {
		std::vector< std::string > parse_missing_values( std::string const& missing_values ) {
			return string_utils::split_and_strip_discarding_empty_entries( missing_values, ",", " \t" ) ;
		}
	}

	CategoricalCohortIndividualSource::CategoricalCohortIndividualSource(
		std::string const& filename,
		std::string const& missing_values
	):
		FromFileCohortIndividualSource( filename, parse_missing_values( missing_values ), &CategoricalCohortIndividualSource::convert_cell )
	{
		check_sample_ids() ;
	}

	CategoricalCohortIndividualSource::CategoricalCohortIndividualSource(
		std::istream& stream,
		std::string const& missing_values
	):
		FromFileCohortIndividualSource( stream, parse_missing_values( missing_values ), &CategoricalCohortIndividualSource::convert_cell )
	{
		check_sample_ids() ;
	}

	FromFileCohortIndividualSource::CellValue CategoricalCohortIndividualSource::convert_cell(
		std::string_view value,
		ColumnType column_type
	) {
		CellValue result = { CellValue::eText, 0, 0.0 } ;
		switch( column_type ) {
			case eIdentifyingColumn:
			case eDiscreteCovariate:
				return result ;
			case eBinaryPhenotype: {
				result.kind = CellValue::eInteger ;
				if( value == "control" ) {
					result.integer = 0 ;
					return result ;
				} else if( value == "case" ) {
					result.integer = 1 ;
					return result ;
				}
				int number = -1 ;
				try {
					number = string_utils::to_int( value ) ;
				} catch( string_utils::StringConversionError const& ) {
				}
				if( number != 0 && number != 1 ) {
					throw string_utils::StringConversionError(
						string_utils::describe_failed_conversion( value, "0, 1, \"control\" or \"case\"" )
					) ;
				}
				result.integer = number ;
				return result ;
			}
			case eMissingnessColumn:
			case eContinuousCovariate:
			case eContinuousPhenotype:
				result.kind = CellValue::eDouble ;
				try {
					result.real = string_utils::strtod( value ) ;
				} catch( string_utils::StringConversionError const& ) {
					throw string_utils::StringConversionError( string_utils::describe_failed_conversion( value, "a number" ) ) ;
				}
				return result ;
		}
		// No file column has any other type.
		RUZ_CHECK( false ) ;
		return result ;
	}

	void CategoricalCohortIndividualSource::check_sample_ids() const {
		// The identifiers are looked at where they are stored, not copied, and
		// found through one table of sample indices sized once (open
		// addressing, at most half full): a node per sample would be most of
		// the check at biobank sizes, in time and in memory.
		std::size_t const number_of_samples = get_number_of_individuals() ;
		std::size_t number_of_slots = 16 ;
		while( number_of_slots < 2 * number_of_samples ) {
			number_of_slots *= 2 ;
		}
		std::size_t const slot_mask = number_of_slots - 1 ;
		// Each slot holds a sample's index plus one; 0 marks an empty slot.
		std::vector< std::size_t > slots( number_of_slots, 0 ) ;
		std::hash< std::string_view > const hash ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			// Every spelling of id_1 names the first column, so read it by index.
			std::string_view id ;
			if( !get_text( i, 0, &id ) ) {
				// Not a text (a missing value): refused here as before.
				get_entry( i, std::size_t( 0 ) ).as< std::string >() ;
				RUZ_CHECK( false ) ;
			}
			std::size_t slot = hash( id ) & slot_mask ;
			for( ; slots[ slot ] != 0; slot = ( slot + 1 ) & slot_mask ) {
				std::size_t const earlier = slots[ slot ] - 1 ;
				std::string_view earlier_id ;
				get_text( earlier, 0, &earlier_id ) ;
				if( earlier_id == id ) {
					throw DuplicateIndividualError(
						get_filename(),
						std::string( id ),
						describe_duplicate( id, earlier, i ),
						// the sample's own data line, counted from 0 like every other line here
						static_cast< int >( get_number_of_comment_lines() + 2 + i )
					) ;
				}
			}
			slots[ slot ] = i + 1 ;
		}
	}

	std::string CategoricalCohortIndividualSource::describe_duplicate( std::string_view const& id, std::size_t first, std::size_t second ) const {
		// Lines as an editor counts them, from 1.
		std::size_t const first_data_line = get_number_of_comment_lines() + 3 ;
		ColumnSpec const spec = get_column_spec() ;
		std::string result = "Samples must have unique IDs. The identifier "
			+ string_utils::quote_for_message( std::string( id ) )
			+ " in column 1 (" + string_utils::quote_for_message( spec[0].name() ) + ") is on line "
			+ std::to_string( first_data_line + first ) + " and again on line " + std::to_string( first_data_line + second ) ;
		// Only the first column identifies a sample; a second identifier
		// column does not make two samples with the same first one distinct.
		if( spec.size() > 1 && spec[1].type() == eIdentifyingColumn ) {
			result += ". Only column 1 must be unique (repeated values of column 2, "
				+ string_utils::quote_for_message( spec[1].name() ) + ", are allowed)."
				" Where column 1 holds 0 for every sample, as plink2 writes it for samples without a family"
				" identifier, the usual fix is to copy column 2 into column 1" ;
			// Column 1 holds a family identifier that several samples share,
			// as plink2 and plink 1.9 write a fileset's sample file, or the
			// individual identifiers of column 2 repeat too: FID_IID is
			// unique wherever the pair is, and is the name those tools give
			// each sample in the VCF and BGEN files they write. The command is
			// offered only where the copy it makes would be accepted.
			std::size_t first_joined = 0 ;
			std::size_t second_joined = 0 ;
			if( !find_repeated_joined_identifiers( &first_joined, &second_joined ) ) {
				std::pair< std::string, std::string > const command = impl::rewriting_command( get_filename(), impl::joining_program(), "_joined" ) ;
				result += ". Where column 1 holds a family identifier that several samples share (the FID, as plink2 and plink 1.9"
					" write it), or column 2 repeats too, make column 1 unique by joining column 2 to it with \"_\" (FID_IID, the name"
					" plink2 and plink 1.9 give each sample in the VCF and BGEN files they write), which keeps every line in its place: run "
					+ command.first + " and give " + string_utils::quote_for_message( command.second, command.second.size() ) + " as the sample file" ;
			} else {
				// As in a sample file made of a pedigree's .fam with the IID in
				// both columns: the family identifiers are not in the file.
				std::string_view joined_1 ;
				std::string_view joined_2 ;
				get_text( first_joined, 0, &joined_1 ) ;
				get_text( first_joined, 1, &joined_2 ) ;
				result += ". Joining column 2 to column 1 would not make column 1 unique either: lines "
					+ std::to_string( first_data_line + first_joined ) + " and " + std::to_string( first_data_line + second_joined )
					+ " would both read " + string_utils::quote_for_message( std::string( joined_1 ) + "_" + std::string( joined_2 ) )
					+ ". Each sample needs an identifier of its own: where the file was made of a PLINK .fam whose individual"
					" identifiers (IIDs) repeat across families (1, 2, 3 in every family, as pedigrees have them), make it again with"
					" the family and individual identifiers joined by \"_\" (FID_IID) as column 1, as the README shows under"
					" \"A sample file from a PLINK .fam\"" ;
			}
		}
		return result ;
	}

	bool CategoricalCohortIndividualSource::find_repeated_joined_identifiers( std::size_t* first, std::size_t* second ) const {
		RUZ_CHECK( first && second ) ;
		std::size_t const number_of_samples = get_number_of_individuals() ;
		std::unordered_map< std::string, std::size_t > seen ;
		seen.reserve( number_of_samples ) ;
		for( std::size_t i = 0; i < number_of_samples; ++i ) {
			std::string_view id_1 ;
			std::string_view id_2 ;
			// Identifier columns hold text only.
			RUZ_CHECK( get_text( i, 0, &id_1 ) && get_text( i, 1, &id_2 ) ) ;
			auto const inserted = seen.emplace( std::string( id_1 ) + "_" + std::string( id_2 ), i ) ;
			if( !inserted.second ) {
				*first = inserted.first->second ;
				*second = i ;
				return true ;
			}
		}
		return false ;
	}
}
