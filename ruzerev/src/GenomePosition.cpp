/*
 * Builds chromosome and position pairs from parts or from text, compares them and writes them out.
 * One constructor parses the colon form that the stream operator prints. The other ordering
 * operators go back to operator<, while same_place and operator== are separate tests of equality.
 */
#include <iostream>
#include <string>
#include <vector>
#include "ruzerev/GenomePosition.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	GenomePosition::GenomePosition():
		m_position( 0 )
	{}

	GenomePosition::GenomePosition( Chromosome const& chromosome, Position position ):
		m_chromosome( chromosome ),
		m_position( position )
	{}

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
		// "01:1000" gives two pieces and sets both members; "1000" gives one and leaves the
		// chromosome as default-constructed.
		if( pieces.size() == 1 ) {
			m_position = string_utils::to_repr< unsigned int >( pieces[0] ) ;
		} else {
			m_chromosome = string_utils::to_repr< Chromosome >( pieces[0] ) ;
			m_position = string_utils::to_repr< unsigned int >( pieces[1] ) ;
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

	// Uses same_chromosome_as where operator== uses the chromosomes' own equality, so 01:2000 and
	// chr1:2000 are one place.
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
		// A missing chromosome is left out along with its colon, leaving a bare position, a form
		// the string constructor accepts.
		if( !position.chromosome().is_missing() ) {
			stream << position.chromosome() << ":" ;
		}
		return stream << position.position() ;
	}
}
