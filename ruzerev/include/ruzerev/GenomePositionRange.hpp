#ifndef RUZEREV_GENOME_POSITION_RANGE_HPP
#define RUZEREV_GENOME_POSITION_RANGE_HPP

#include <iosfwd>
#include <string>
#include "ruzerev/GenomePosition.hpp"

namespace ruzerev {
	// A closed interval of positions, either on one chromosome or on
	// positions alone (matching every chromosome, the missing one included).
	struct GenomePositionRange {
	public:
		typedef GenomePosition::Position Position ;

		// Parses "C:a-b", "C:a-", "C:-b", "C:-", "a-b", "a-", "-b" or "-"
		// (spaces around ':' and at both ends ignored). Raises BadArgumentError
		// for a malformed text or an end before the start, and
		// string_utils::StringConversionError for a bound that does not convert.
		static GenomePositionRange parse( std::string const& spec ) ;

		// A range on every chromosome. Raises BadArgumentError when end < start.
		GenomePositionRange( Position start, Position end ) ;
		// A range on the chromosome of start and end. Raises BadArgumentError
		// when their chromosomes differ or end orders before start.
		GenomePositionRange( GenomePosition const& start, GenomePosition const& end ) ;
		GenomePositionRange( GenomePositionRange const& other ) = default ;
		GenomePositionRange& operator=( GenomePositionRange const& other ) = default ;
		~GenomePositionRange() = default ;

		GenomePosition const& start() const { return m_start ; }
		GenomePosition const& end() const { return m_end ; }
		bool has_chromosome() const { return m_have_chromosome ; }

		// Whether the position lies within the bounds, and on the range's
		// chromosome however spelt (Chromosome::same_chromosome_as) when the
		// range has one.
		bool contains( GenomePosition const& position ) const ;

		// Start first, then end; the chromosome flag is not compared.
		bool operator<( GenomePositionRange const& other ) const ;

	private:
		GenomePosition m_start ;
		GenomePosition m_end ;
		bool m_have_chromosome ;
	} ;

	// "C:a-b", with a omitted when 0 and b omitted when 4294967295.
	std::ostream& operator<<( std::ostream& stream, GenomePositionRange const& range ) ;
}

#endif
