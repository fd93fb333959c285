/*
 * Holds a stretch of positions, both ends included, with or without a chromosome. parse turns text
 * into bounds and hands them to one of two constructors, which refuse an end before the start, so
 * contains can test both ends without checking their order. The choice of constructor sets
 * m_have_chromosome, which decides whether contains looks at the chromosome at all.
 */
#include <iostream>
#include <string>
#include <vector>
#include "ruzerev/GenomePositionRange.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace {
		void throw_bad_bounds( std::string const& why ) {
			throw BadArgumentError(
				"ruzerev::GenomePositionRange::GenomePositionRange( start, end )",
				"start, end",
				why
			) ;
		}

		std::string end_before_start( GenomePosition::Position start, GenomePosition::Position end ) {
			return "the range ends at position " + std::to_string( end ) + ", before its start at " + std::to_string( start )
				+ ": write the smaller position first" ;
		}
	}

	GenomePositionRange GenomePositionRange::parse( std::string const& spec ) {
		std::vector< std::string > pieces = string_utils::split_and_strip( spec, ":", " " ) ;
		bool have_chromosome = true ;
		if( pieces.size() == 1 ) {
			// With no colon, a placeholder chromosome goes first so that the bounds are in
			// pieces[1] in both cases.
			pieces.insert( pieces.begin(), "NA" ) ;
			have_chromosome = false ;
		}
		BadArgumentError const malformed( "ruzerev::GenomePositionRange::parse", "spec=\"" + spec + "\"" ) ;
		if( pieces.size() != 2 ) {
			throw malformed ;
		}
		std::string const& bounds = pieces[1] ;
		std::size_t const hyphen = bounds.find( '-' ) ;
		if( hyphen == std::string::npos ) {
			throw malformed ;
		}
		// The chromosome is kept as written; contains() matches every spelling.
		Chromosome const chromosome( pieces[0] ) ;
		// An empty side of the hyphen leaves the range open there: "-5000" starts at the minimum
		// position, "1000-" runs to the maximum, and "-" does both.
		Position const start = ( hyphen == 0 )
			? GenomePosition::get_min_position( chromosome )
			: string_utils::to_repr< unsigned int >( bounds.substr( 0, hyphen ) ) ;
		Position const end = ( hyphen + 1 == bounds.size() )
			? GenomePosition::get_max_position( chromosome )
			: string_utils::to_repr< unsigned int >( bounds.substr( hyphen + 1 ) ) ;
		if( have_chromosome ) {
			return GenomePositionRange( GenomePosition( chromosome, start ), GenomePosition( chromosome, end ) ) ;
		} else {
			// This constructor keeps the chromosome out of the test, so "1000-3000" holds position
			// 2000 on any chromosome.
			return GenomePositionRange( start, end ) ;
		}
	}

	GenomePositionRange::GenomePositionRange( Position start, Position end ):
		m_start( Chromosome(), start ),
		m_end( Chromosome(), end ),
		m_have_chromosome( false )
	{
		// Equal bounds pass and make a range of one position.
		if( end < start ) {
			throw_bad_bounds( end_before_start( start, end ) ) ;
		}
	}

	GenomePositionRange::GenomePositionRange( GenomePosition const& start, GenomePosition const& end ):
		m_start( start ),
		m_end( end ),
		m_have_chromosome( true )
	{
		// Checked first, because operator< may order different chromosomes without looking at
		// positions, and the message below speaks only of positions.
		if( start.chromosome() != end.chromosome() ) {
			throw_bad_bounds( "the range starts and ends on different chromosomes" ) ;
		}
		if( end < start ) {
			throw_bad_bounds( end_before_start( start.position(), end.position() ) ) ;
		}
	}

	bool GenomePositionRange::contains( GenomePosition const& position ) const {
		// The range's chromosome matches every spelling of it, as cohorts'
		// files are joined ("1:1000-3000" holds 01:2000 and chr1:2000).
		if( m_have_chromosome && !position.chromosome().same_chromosome_as( m_start.chromosome() ) ) {
			return false ;
		}
		return m_start.position() <= position.position() && position.position() <= m_end.position() ;
	}

	bool GenomePositionRange::operator<( GenomePositionRange const& other ) const {
		// The end counts only when the starts are equal: 1000-2000 comes before 1000-3000.
		return m_start < other.m_start || ( m_start == other.m_start && m_end < other.m_end ) ;
	}

	std::ostream& operator<<( std::ostream& stream, GenomePositionRange const& range ) {
		GenomePosition const& start = range.start() ;
		GenomePosition const& end = range.end() ;
		if( !start.chromosome().is_missing() ) {
			stream << start.chromosome() << ":" ;
		}
		if( start.position() != GenomePosition::get_min_position( start.chromosome() ) ) {
			stream << start.position() ;
		}
		stream << "-" ;
		if( !end.chromosome().is_missing() && end.chromosome() != start.chromosome() ) {
			stream << end.chromosome() << ":" ;
		}
		// An end at the maximum prints as nothing after the hyphen, the form parse reads back as
		// open.
		if( end.position() < GenomePosition::get_max_position( end.chromosome() ) ) {
			stream << end.position() ;
		}
		return stream ;
	}
}
