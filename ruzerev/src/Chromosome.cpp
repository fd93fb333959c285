#include <cstddef>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"
#include "string_utils/read_whole.hpp"

namespace ruzerev {
	namespace impl {
		namespace {
			// Every usual name of a human chromosome, in chromosome order; the
			// names of one chromosome stand together so that they sort together.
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

	Chromosome::Chromosome():
		m_genome( &impl::human )
	{}

	Chromosome::Chromosome( std::string const& name ):
		m_genome( &impl::human ),
		m_name( name )
	{}

	namespace {
		char upper( char c ) {
			return ( c >= 'a' && c <= 'z' ) ? char( c - 'a' + 'A' ) : c ;
		}

		std::string canonical( std::string const& name ) {
			std::string result ;
			result.reserve( name.size() ) ;
			for( char const c: name ) {
				result.push_back( upper( c ) ) ;
			}
			if( result.compare( 0, 3, "CHR" ) == 0 ) {
				result.erase( 0, 3 ) ;
			}
			std::size_t zeros = 0 ;
			while( zeros + 1 < result.size() && result[ zeros ] == '0' ) {
				++zeros ;
			}
			result.erase( 0, zeros ) ;
			if( result == "23" ) {
				return "X" ;
			}
			if( result == "24" ) {
				return "Y" ;
			}
			if( result == "25" ) {
				return "XY" ;
			}
			if( result == "26" || result == "M" ) {
				return "MT" ;
			}
			return result ;
		}
	}

	std::string Chromosome::canonical_name() const {
		RUZ_CHECK( m_name ) ;
		return canonical( *m_name ) ;
	}

	bool Chromosome::is_x() const {
		return m_name && canonical( *m_name ) == "X" ;
	}

	bool Chromosome::is_y() const {
		return m_name && canonical( *m_name ) == "Y" ;
	}

	bool Chromosome::is_sex_determining() const {
		if( !m_name ) {
			return false ;
		}
		std::string const name = canonical( *m_name ) ;
		return name == "X" || name == "Y" ;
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
