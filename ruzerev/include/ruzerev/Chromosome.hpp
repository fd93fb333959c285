#ifndef RUZEREV_CHROMOSOME_HPP
#define RUZEREV_CHROMOSOME_HPP

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <unordered_map>
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	struct Chromosome ;

	namespace impl {
		// An ordering of chromosome names.
		struct Genome {
			virtual ~Genome() {}
			// True when a orders strictly before b.
			virtual bool compare( Chromosome const& a, Chromosome const& b ) const = 0 ;
		} ;

		// Orders chromosomes by the one rule that says which names spell the
		// same chromosome (Chromosome::same_chromosome_as): 1 to 22, X, Y,
		// XY, MT, then every other name by the bytes of its canonical text
		// (letter case counting, as reference sequences order their extra
		// contigs), then the missing chromosome. The spellings of one chromosome stand
		// together: those it lists in their place in the list, then the
		// others by their bytes; different names never order as equivalent.
		struct MapGenome: public Genome {
			MapGenome( char const* const* names, std::size_t number_of_names ) ;
			~MapGenome() override {}
			bool compare( Chromosome const& a, Chromosome const& b ) const override ;
		private:
			std::unordered_map< std::string, int > m_order ;
		} ;

		// The built-in human genome: "1","01","chr1","2",... "MT","chrMT".
		extern MapGenome const human ;
	}

	// A chromosome: an optional name plus the genome that orders names.
	// A chromosome without a name is missing and prints as "NA". The name is
	// kept exactly as given: "1", "01" and "chr1" are distinct values (==
	// compares names) that spell the same chromosome (same_chromosome_as)
	// and sort next to each other.
	struct Chromosome {
	public:
		// The missing chromosome.
		Chromosome() ;
		// A present chromosome with exactly this name (any text, "NA" included).
		Chromosome( std::string const& name ) ;

		bool is_missing() const { return !m_name ; }
		// Whether this is the X (or the Y) chromosome, by its canonical name
		// (below): "X", "0X", "chrX", "23" and their letter cases are X;
		// "Y", "0Y", "chrY", "24" are Y. The pseudo-autosomal region ("XY",
		// "25") and the mitochondrion are neither. Every stage that treats X
		// or Y apart asks these, so that the join, the ploidy, the coding and
		// the counts agree on which variants they are.
		bool is_x() const ;
		bool is_y() const ;
		// True on X or Y.
		bool is_sex_determining() const ;
		// The name chromosomes are compared by: without a "chr" prefix (any
		// letter case) or leading zeros, the PLINK numbers as their names (23
		// X, 24 Y, 25 XY, 26 and M as MT), and the names the program knows
		// (1 to 22, X, Y, XY, MT) in upper case. Files written by different
		// tools spell one chromosome in all these ways. Any other name (a
		// contig such as GL000192.1 or hs37d5) keeps its letter case, since
		// its place in the order is that of its bytes. Requires !is_missing().
		std::string canonical_name() const ;
		// Whether the two name the same chromosome: both missing, or both
		// present with the same canonical name ("1", "01", "chr1"; "X",
		// "23", "chrX"). The order of chromosomes (operator<) keeps the
		// chromosomes this tells apart in one order whatever their spelling.
		bool same_chromosome_as( Chromosome const& other ) const ;
		// True when the name is a whole integer from 1 to 22 ("7", "07").
		bool is_autosome() const ;

		// The name, or "NA" when missing.
		operator std::string() const ;

		// The name; requires !is_missing().
		std::string const& name() const ;

		bool operator<( Chromosome const& other ) const { return m_genome->compare( *this, other ) ; }
		bool operator==( Chromosome const& other ) const { return m_name == other.m_name ; }
		bool operator!=( Chromosome const& other ) const { return !( *this == other ) ; }

	private:
		impl::Genome const* m_genome ;
		std::optional< std::string > m_name ;

		friend struct impl::MapGenome ;
	} ;

	// Whether the text (`size` bytes) names one of the chromosomes the
	// program knows, 1 to 22, X, Y, XY or MT, in any spelling the rule of
	// Chromosome::same_chromosome_as takes ("7", "07", "chr7", "x", "23",
	// "M"); other contigs (GL000192.1, hs37d5) and "0" do not.
	bool names_known_chromosome( char const* text, std::size_t size ) ;

	// Whether a file's chromosome field, or the value of -assume_chromosome,
	// names no chromosome: "NA" in any letter case, as a variant without one
	// prints. Every reader and the option ask this, so that a file's "NA"
	// and a variant without chromosome are one thing to the join, to
	// -assume_chromosome and to the output.
	bool names_no_chromosome( std::string const& text ) ;
	// The chromosome a file's chromosome field names: `otherwise` (the one
	// the file's name gives, or none) where the field names none, as where
	// the format has no field; the field as given elsewhere.
	Chromosome chromosome_of_field( std::string const& field, Chromosome const& otherwise = Chromosome() ) ;

	// Writes the name, or "NA" when missing.
	std::ostream& operator<<( std::ostream& stream, Chromosome const& chromosome ) ;
	// Reads one word; the result is present even when the read fails (the
	// caller tests the stream), and "NA" reads as a present chromosome.
	std::istream& operator>>( std::istream& stream, Chromosome& chromosome ) ;

	namespace string_utils {
		// Converts a whole text (leading white space allowed, nothing after
		// the name); raises StringConversionError otherwise.
		template<> Chromosome to_repr< Chromosome >( std::string const& s ) ;
	}
}

#endif
