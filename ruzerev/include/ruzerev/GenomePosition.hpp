#ifndef RUZEREV_GENOME_POSITION_HPP
#define RUZEREV_GENOME_POSITION_HPP

#include <cstdint>
#include <iosfwd>
#include <string>
#include "ruzerev/Chromosome.hpp"

namespace ruzerev {
	// A base-pair position on a chromosome, as found in the input (no
	// conversion between 0- and 1-based counting). The chromosome may be
	// missing.
	struct GenomePosition {
	public:
		typedef uint32_t Position ;

		static Position get_min_position( Chromosome ) { return 0 ; }
		static Position get_max_position( Chromosome ) { return 4294967295u ; }

		// Missing chromosome, position 0.
		GenomePosition() ;
		GenomePosition( Chromosome const& chromosome, Position position ) ;
		// Parses "chromosome:position" or "position" (spaces around the ':'
		// and at the ends ignored). Raises BadArgumentError when the text has
		// no piece or more than two ':'-separated pieces, and
		// string_utils::StringConversionError when a piece does not convert.
		explicit GenomePosition( std::string const& position_spec ) ;

		Chromosome const& chromosome() const { return m_chromosome ; }
		Position position() const { return m_position ; }

	private:
		Chromosome m_chromosome ;
		Position m_position ;
	} ;

	// Chromosome order first (see Chromosome), taking the spellings of one
	// chromosome as one, then position, then the spelling.
	bool operator<( GenomePosition const& a, GenomePosition const& b ) ;
	bool operator>( GenomePosition const& a, GenomePosition const& b ) ;
	bool operator<=( GenomePosition const& a, GenomePosition const& b ) ;
	bool operator==( GenomePosition const& a, GenomePosition const& b ) ;
	bool operator!=( GenomePosition const& a, GenomePosition const& b ) ;
	// The same position on the same chromosome, however spelt (see
	// Chromosome::same_chromosome_as); == compares the names as written.
	bool same_place( GenomePosition const& a, GenomePosition const& b ) ;

	// "chromosome:position", or the number alone when the chromosome is missing.
	std::ostream& operator<<( std::ostream& stream, GenomePosition const& position ) ;
}

#endif
