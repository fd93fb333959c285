#include <iostream>
#include <string>
#include <vector>
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	GenomePosition::GenomePosition():
		m_position( 0 )
	{}

	GenomePosition::GenomePosition( Chromosome const& chromosome, Position position ):
		m_chromosome( chromosome ),
		m_position( position )
	{}

	namespace {
		// A position as written in a specification; a text that is not one
		// says what a position may be, up to the largest the formats hold.
		GenomePosition::Position parse_position( std::string const& text ) {
			try {
				return string_utils::to_repr< unsigned int >( text ) ;
			} catch( string_utils::StringConversionError const& ) {
				throw string_utils::StringConversionError(
					"the position " + string_utils::quote_for_message( text )
					+ " is not a whole number from 0 to 4294967295, the largest position the formats hold"
				) ;
			}
		}
	}

	GenomePosition::GenomePosition( std::string const& position_spec ):
		m_position( 0 )
	{
		std::vector< std::string > const pieces = string_utils::split_and_strip( position_spec, ":", " " ) ;
		if( pieces.empty() || pieces.size() > 2 ) {
			throw BadArgumentError(
				"GenomePosition::GenomePosition()",
				"position_spec = \"" + position_spec + "\""
			) ;
		}
		if( pieces.size() == 1 ) {
			m_position = parse_position( pieces[0] ) ;
		} else {
			m_chromosome = string_utils::to_repr< Chromosome >( pieces[0] ) ;
			m_position = parse_position( pieces[1] ) ;
		}
	}

	bool operator<( GenomePosition const& a, GenomePosition const& b ) {
		// Positions on one chromosome, however spelt, order by position, so
		// that a file in order of position is in this order whatever
		// spelling each line uses; the spelling breaks ties only.
		if( a.chromosome().same_chromosome_as( b.chromosome() ) && a.position() != b.position() ) {
			return a.position() < b.position() ;
		}
		return a.chromosome() < b.chromosome() ;
	}

	bool operator>( GenomePosition const& a, GenomePosition const& b ) {
		return b < a ;
	}

	bool operator<=( GenomePosition const& a, GenomePosition const& b ) {
		return !( b < a ) ;
	}

	bool same_place( GenomePosition const& a, GenomePosition const& b ) {
		return a.position() == b.position() && a.chromosome().same_chromosome_as( b.chromosome() ) ;
	}

	bool operator==( GenomePosition const& a, GenomePosition const& b ) {
		return a.chromosome() == b.chromosome() && a.position() == b.position() ;
	}

	bool operator!=( GenomePosition const& a, GenomePosition const& b ) {
		return !( a == b ) ;
	}

	std::ostream& operator<<( std::ostream& stream, GenomePosition const& position ) {
		if( !position.chromosome().is_missing() ) {
			stream << position.chromosome() << ":" ;
		}
		return stream << position.position() ;
	}
}
