#include <cctype>
#include <cstddef>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "string_utils/read_whole.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			// The usual names of each human chromosome, in chromosome order;
			// among the spellings of one chromosome, those listed sort first,
			// in this order.
			char const* humanChromosomes[] = {
				"1", "01", "chr1",
				"2", "02", "chr2",
				"3", "03", "chr3",
				"4", "04", "chr4",
				"5", "05", "chr5",
				"6", "06", "chr6",
				"7", "07", "chr7",
				"8", "08", "chr8",
				"9", "09", "chr9",
				"10", "chr10",
				"11", "chr11",
				"12", "chr12",
				"13", "chr13",
				"14", "chr14",
				"15", "chr15",
				"16", "chr16",
				"17", "chr17",
				"18", "chr18",
				"19", "chr19",
				"20", "chr20",
				"21", "chr21",
				"22", "chr22",
				"X", "0X", "chrX", "23",
				"Y", "0Y", "chrY",
				"MT", "chrMT"
			} ;
		}

		namespace {
			// The chromosomes the program knows by number, in their order;
			// every other name comes after them.
			enum Rank { eX = 23, eY = 24, eXY = 25, eMT = 26, eOther = 27 } ;

			// A name read as the chromosome it spells, without copying it:
			// letter case, a "chr" prefix and leading zeros aside, with the
			// PLINK numbers of the sex chromosomes and the mitochondrion as
			// their names (23 X, 24 Y, 25 XY, 26 MT; M is MT).
			struct CanonicalName {
				int rank ;          // 1 to 22, eX, eY, eXY, eMT or eOther
				char const* rest ;  // for eOther: the name without prefix and zeros
				std::size_t size ;
			} ;

			bool equals_upper( char const* text, std::size_t size, char const* upper ) {
				std::size_t i = 0 ;
				for( ; i < size && upper[i] != '\0'; ++i ) {
					if( string_utils::ascii_upper( text[i] ) != upper[i] ) {
						return false ;
					}
				}
				return i == size && upper[i] == '\0' ;
			}

			CanonicalName read_canonical( char const* text, std::size_t size ) {
				if( size >= 3 && equals_upper( text, 3, "CHR" ) ) {
					text += 3 ;
					size -= 3 ;
				}
				while( size > 1 && text[0] == '0' ) {
					++text ;
					--size ;
				}
				if( size >= 1 && size <= 2 && std::isdigit( static_cast< unsigned char >( text[0] ) )
					&& std::isdigit( static_cast< unsigned char >( text[ size - 1 ] ) ) ) {
					int const value = ( size == 1 ) ? ( text[0] - '0' ) : ( 10 * ( text[0] - '0' ) + ( text[1] - '0' ) ) ;
					if( value >= 1 && value <= eMT ) {
						return CanonicalName{ value, text, size } ;
					}
				}
				if( equals_upper( text, size, "X" ) ) {
					return CanonicalName{ eX, text, size } ;
				}
				if( equals_upper( text, size, "Y" ) ) {
					return CanonicalName{ eY, text, size } ;
				}
				if( equals_upper( text, size, "XY" ) ) {
					return CanonicalName{ eXY, text, size } ;
				}
				if( equals_upper( text, size, "MT" ) || equals_upper( text, size, "M" ) ) {
					return CanonicalName{ eMT, text, size } ;
				}
				return CanonicalName{ eOther, text, size } ;
			}

			CanonicalName read_canonical( std::string const& name ) {
				return read_canonical( name.data(), name.size() ) ;
			}

			std::string canonical_text( CanonicalName const& name ) {
				switch( name.rank ) {
					case eX: return "X" ;
					case eY: return "Y" ;
					case eXY: return "XY" ;
					case eMT: return "MT" ;
					case eOther: return std::string( name.rest, name.size ) ;
					default: return std::to_string( name.rank ) ;
				}
			}

			// <0, 0 or >0 as the chromosome a names orders before, is, or
			// orders after the one b names: the numbered ones in their order,
			// then the others by the bytes of their names (without a "chr"
			// prefix or leading zeros), letter case counting. Reference
			// sequences order their extra contigs by their bytes (GRCh37 with
			// decoy: GL000192.1, NC_007605, hs37d5), and an order that folded
			// letter case would refuse such a file under -overlap; the order
			// must decide sameness too, or it would not be an order of
			// chromosomes, so letter case tells those contigs apart.
			int compare_chromosomes( std::string const& a, std::string const& b ) {
				CanonicalName const x = read_canonical( a ) ;
				CanonicalName const y = read_canonical( b ) ;
				if( x.rank != y.rank ) {
					return x.rank < y.rank ? -1 : 1 ;
				}
				if( x.rank != eOther ) {
					return 0 ;
				}
				int const by_bytes = std::string_view( x.rest, x.size ).compare( std::string_view( y.rest, y.size ) ) ;
				return ( by_bytes > 0 ) - ( by_bytes < 0 ) ;
			}
		}

		MapGenome::MapGenome( char const* const* names, std::size_t number_of_names ) {
			for( std::size_t i = 0; i < number_of_names; ++i ) {
				m_order[ names[i] ] = static_cast< int >( i ) ;
			}
		}

		bool MapGenome::compare( Chromosome const& a, Chromosome const& b ) const {
			if( a.is_missing() || b.is_missing() ) {
				// Every present chromosome orders before the missing one.
				return !a.is_missing() && b.is_missing() ;
			}
			if( *a.m_name == *b.m_name ) {
				return false ;
			}
			// Chromosomes first, by their canonical names, so that every
			// spelling of one sorts where the others do and a walk in this
			// order meets the chromosomes in the same order in every file.
			int const by_chromosome = compare_chromosomes( *a.m_name, *b.m_name ) ;
			if( by_chromosome != 0 ) {
				return by_chromosome < 0 ;
			}
			// Then the spellings of one chromosome: those the table lists in
			// its order, then the others by their bytes.
			auto const a_where = m_order.find( *a.m_name ) ;
			auto const b_where = m_order.find( *b.m_name ) ;
			bool const a_listed = ( a_where != m_order.end() ) ;
			bool const b_listed = ( b_where != m_order.end() ) ;
			if( a_listed && b_listed ) {
				return a_where->second < b_where->second ;
			} else if( a_listed != b_listed ) {
				return a_listed ;
			}
			return *a.m_name < *b.m_name ;
		}

		MapGenome const human( humanChromosomes, sizeof( humanChromosomes ) / sizeof( char const* ) ) ;
	}

	bool names_known_chromosome( char const* text, std::size_t size ) {
		return size > 0 && impl::read_canonical( text, size ).rank != impl::eOther ;
	}

	bool names_no_chromosome( std::string const& text ) {
		return text.size() == 2 && string_utils::ascii_upper( text[0] ) == 'N' && string_utils::ascii_upper( text[1] ) == 'A' ;
	}

	Chromosome chromosome_of_field( std::string const& field, Chromosome const& otherwise ) {
		return names_no_chromosome( field ) ? otherwise : Chromosome( field ) ;
	}

	Chromosome::Chromosome():
		m_genome( &impl::human )
	{}

	Chromosome::Chromosome( std::string const& name ):
		m_genome( &impl::human ),
		m_name( name )
	{}

	std::string Chromosome::canonical_name() const {
		RUZ_CHECK( m_name ) ;
		return impl::canonical_text( impl::read_canonical( *m_name ) ) ;
	}

	bool Chromosome::same_chromosome_as( Chromosome const& other ) const {
		if( !m_name || !other.m_name ) {
			return !m_name && !other.m_name ;
		}
		return *m_name == *other.m_name || impl::compare_chromosomes( *m_name, *other.m_name ) == 0 ;
	}

	bool Chromosome::is_x() const {
		return m_name && impl::read_canonical( *m_name ).rank == impl::eX ;
	}

	bool Chromosome::is_y() const {
		return m_name && impl::read_canonical( *m_name ).rank == impl::eY ;
	}

	bool Chromosome::is_sex_determining() const {
		return is_x() || is_y() ;
	}

	bool Chromosome::is_autosome() const {
		if( !m_name ) {
			return false ;
		}
		try {
			int const value = string_utils::to_repr< int >( *m_name ) ;
			return value >= 1 && value <= 22 ;
		} catch( string_utils::StringConversionError const& ) {
			return false ;
		}
	}

	Chromosome::operator std::string() const {
		return m_name ? *m_name : std::string( "NA" ) ;
	}

	std::string const& Chromosome::name() const {
		RUZ_CHECK( m_name ) ;
		return *m_name ;
	}

	std::ostream& operator<<( std::ostream& stream, Chromosome const& chromosome ) {
		if( chromosome.is_missing() ) {
			return stream << "NA" ;
		}
		return stream << chromosome.name() ;
	}

	std::istream& operator>>( std::istream& stream, Chromosome& chromosome ) {
		std::string word ;
		stream >> word ;
		// The result is present whether or not a word was read; the caller
		// tests the stream.
		chromosome = Chromosome( word ) ;
		return stream ;
	}

	namespace string_utils {
		template<> Chromosome to_repr< Chromosome >( std::string const& s ) {
			return impl::read_whole< Chromosome >( s ) ;
		}
	}
}
