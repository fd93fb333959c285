#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "ruzerev/Chromosome.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

using ruzerev::Chromosome ;
using ruzerev::string_utils::StringConversionError ;
using ruzerev::string_utils::to_repr ;

namespace {
	std::string print( Chromosome const& c ) {
		std::ostringstream out ;
		out << c ;
		return out.str() ;
	}

	// a strictly before b, and not the other way round.
	::testing::AssertionResult strictly_before( Chromosome const& a, Chromosome const& b ) {
		if( a < b && !( b < a ) ) {
			return ::testing::AssertionSuccess() ;
		}
		return ::testing::AssertionFailure()
			<< print( a ) << " < " << print( b ) << " is " << ( a < b )
			<< ", " << print( b ) << " < " << print( a ) << " is " << ( b < a ) ;
	}
}

TEST( ChromosomeOrder, SortsByTheHumanTableThenBytesThenMissing ) {
	std::vector< Chromosome > chromosomes = {
		Chromosome( "chr1" ), Chromosome( "X" ), Chromosome( "1" ), Chromosome( "01" ), Chromosome( "zz" ),
		Chromosome( "NA" ), Chromosome(), Chromosome( "23" ), Chromosome( "MT" )
	} ;
	std::sort( chromosomes.begin(), chromosomes.end() ) ;
	std::vector< std::string > printed ;
	for( auto const& c: chromosomes ) {
		printed.push_back( print( c ) ) ;
	}
	EXPECT_EQ( printed, std::vector< std::string >( { "1", "01", "chr1", "X", "23", "MT", "NA", "zz", "NA" } ) ) ;
	EXPECT_FALSE( chromosomes[6].is_missing() ) ;
	EXPECT_TRUE( chromosomes[8].is_missing() ) ;
}

TEST( ChromosomeOrder, ChainsOfNeighbours ) {
	// Each list must be in strictly increasing order, pair by pair and overall.
	std::vector< std::vector< Chromosome > > const chains = {
		{ Chromosome( "1" ), Chromosome( "01" ), Chromosome( "chr1" ), Chromosome( "2" ) },
		{ Chromosome( "9" ), Chromosome( "09" ), Chromosome( "chr9" ), Chromosome( "10" ) },
		{
			Chromosome( "22" ), Chromosome( "chr22" ), Chromosome( "X" ), Chromosome( "0X" ), Chromosome( "chrX" ),
			Chromosome( "23" ), Chromosome( "Y" ), Chromosome( "0Y" ), Chromosome( "chrY" ), Chromosome( "MT" ),
			Chromosome( "chrMT" ), Chromosome( "0" ), Chromosome( "A" ), Chromosome( "AB" ), Chromosome( "a" ),
			Chromosome()
		},
		// GRCh37 with decoy, as its reference orders it: the contigs the rule
		// does not know by their bytes, upper case before lower.
		{
			Chromosome( "21" ), Chromosome( "22" ), Chromosome( "X" ), Chromosome( "Y" ), Chromosome( "MT" ),
			Chromosome( "GL000192.1" ), Chromosome( "NC_007605" ), Chromosome( "hs37d5" ), Chromosome()
		},
		// The same with the UCSC prefix.
		{
			Chromosome( "chr22" ), Chromosome( "chrX" ), Chromosome( "chrM" ), Chromosome( "chrGL000192.1" ),
			Chromosome( "chrNC_007605" ), Chromosome( "chrhs37d5" )
		}
	} ;
	for( auto const& chain: chains ) {
		for( std::size_t i = 0; i < chain.size(); ++i ) {
			for( std::size_t j = i + 1; j < chain.size(); ++j ) {
				EXPECT_TRUE( strictly_before( chain[i], chain[j] ) ) ;
			}
		}
	}
}

TEST( ChromosomeOrder, EverySpellingSortsWhereItsChromosomeDoes ) {
	// Each row spells one chromosome, the rows in chromosome order: every
	// name of a row orders after every name of the rows above it, and the
	// names of a row are the same chromosome and nothing else is.
	std::vector< std::vector< char const* > > const rows = {
		{ "1", "01", "chr1", "001", "CHR1", "Chr1", "chr01" },
		{ "2", "02", "chr2", "Chr2" },
		{ "9", "09", "chr9", "CHR09" },
		{ "10", "chr10", "Chr10" },
		{ "22", "chr22", "CHR22" },
		{ "X", "0X", "chrX", "23", "023", "ChrX", "chr23", "chrx", "x" },
		{ "Y", "0Y", "chrY", "24", "Chr24", "y" },
		{ "25", "XY", "chrXY", "xy" },
		{ "MT", "chrMT", "26", "M", "chrM", "m", "mt" },
		{ "0", "00" },
		{ "27", "chr27" },
		{ "CHRGL000192.1", "GL000192.1", "chrGL000192.1" },
		{ "NA" },
		{ "NC_007605", "chrNC_007605" },
		{ "UN", "chrUN" },
		{ "ChrUn", "Un", "chrUn" },
		{ "chrUn_KI270302v1" },
		// Names the rule does not know keep their letter case: their bytes
		// are their order.
		{ "gl000192.1" },
		{ "chrhs37d5", "hs37d5" }
	} ;
	for( std::size_t r = 0; r < rows.size(); ++r ) {
		for( char const* name: rows[r] ) {
			Chromosome const a( name ) ;
			for( std::size_t s = 0; s < rows.size(); ++s ) {
				for( char const* other: rows[s] ) {
					Chromosome const b( other ) ;
					EXPECT_EQ( a.same_chromosome_as( b ), r == s ) << name << " and " << other ;
					if( r < s ) {
						EXPECT_TRUE( strictly_before( a, b ) ) << name << " and " << other ;
					}
				}
			}
			EXPECT_TRUE( strictly_before( a, Chromosome() ) ) << name ;
			EXPECT_FALSE( a.same_chromosome_as( Chromosome() ) ) << name ;
		}
		// The spellings of one chromosome stay distinct: those of the table
		// first, in its order, then the others by their bytes.
		for( std::size_t i = 0; i + 1 < rows[r].size(); ++i ) {
			EXPECT_TRUE( strictly_before( Chromosome( rows[r][i] ), Chromosome( rows[r][i + 1] ) ) )
				<< rows[r][i] << " and " << rows[r][i + 1] ;
		}
	}
	EXPECT_TRUE( Chromosome().same_chromosome_as( Chromosome() ) ) ;
}

TEST( ChromosomeOrder, EquivalentExactlyWhenEqual ) {
	Chromosome const missing ;
	EXPECT_TRUE( missing == Chromosome() ) ;
	EXPECT_FALSE( missing < Chromosome() ) ;
	EXPECT_FALSE( missing < Chromosome( "zzz" ) ) ;

	std::vector< std::pair< std::string, std::string > > const different = {
		{ "chr1", "1" }, { "x", "X" }, { "NA", "" }, { "7", "07" }
	} ;
	for( auto const& pair: different ) {
		Chromosome const a( pair.first ), b( pair.second ) ;
		EXPECT_FALSE( a == b ) << pair.first ;
		EXPECT_TRUE( a != b ) << pair.first ;
		EXPECT_TRUE( a < b || b < a ) << pair.first ;
	}
	EXPECT_TRUE( Chromosome( "chr1" ) == Chromosome( "chr1" ) ) ;
	EXPECT_FALSE( Chromosome( "chr1" ) < Chromosome( "chr1" ) ) ;
	EXPECT_FALSE( Chromosome( "NA" ) == Chromosome() ) ;
}

TEST( ChromosomeText, MissingAndTheNameNA ) {
	Chromosome const missing ;
	EXPECT_TRUE( missing.is_missing() ) ;
	EXPECT_EQ( print( missing ), "NA" ) ;
	EXPECT_EQ( std::string( missing ), "NA" ) ;

	Chromosome const na( "NA" ) ;
	EXPECT_FALSE( na.is_missing() ) ;
	EXPECT_EQ( print( na ), "NA" ) ;
	EXPECT_TRUE( strictly_before( Chromosome( "chrMT" ), na ) ) ;
	EXPECT_TRUE( strictly_before( na, missing ) ) ;

	// Names are kept exactly as given.
	EXPECT_EQ( print( Chromosome( " chr 1 " ) ), " chr 1 " ) ;
	EXPECT_EQ( std::string( Chromosome( "chrX" ) ), "chrX" ) ;
	EXPECT_EQ( print( Chromosome( "" ) ), "" ) ;
	EXPECT_FALSE( Chromosome( "" ).is_missing() ) ;
}

TEST( ChromosomeKind, SexDeterminingAndAutosome ) {
	// X and Y by every spelling the cohort join takes as one; the
	// pseudo-autosomal region and the mitochondrion are neither.
	struct Case { char const* name ; char kind ; bool autosome ; } ; // kind: 'X', 'Y' or '-'
	Case const cases[] = {
		{ "X", 'X', false }, { "0X", 'X', false }, { "chrX", 'X', false }, { "23", 'X', false },
		{ "x", 'X', false }, { "chrx", 'X', false }, { "CHRX", 'X', false }, { "0x", 'X', false },
		{ "023", 'X', false }, { "chr23", 'X', false }, { "00X", 'X', false },
		{ "Y", 'Y', false }, { "0Y", 'Y', false }, { "chrY", 'Y', false }, { "24", 'Y', false },
		{ "y", 'Y', false }, { "ChrY", 'Y', false }, { "024", 'Y', false },
		{ "XY", '-', false }, { "25", '-', false }, { "chrXY", '-', false }, { "MT", '-', false },
		{ "26", '-', false }, { "M", '-', false }, { "chrM", '-', false },
		{ "X ", '-', false }, { " X", '-', false }, { "XX", '-', false }, { "chr", '-', false },
		{ "1X", '-', false }, { "0", '-', false }, { "230", '-', false }, { "2", '-', true },
		{ "1", '-', true }, { "01", '-', true }, { "07", '-', true }, { "09", '-', true },
		{ "22", '-', true }, { "7", '-', true },
		{ "chr7", '-', false }, { "chr1", '-', false },
		{ "+7", '-', true }, { " 7", '-', false }, { "7 ", '-', false }, { "-7", '-', false },
		{ "", '-', false }, { "NA", '-', false }, { "99999999999", '-', false }
	} ;
	for( auto const& c: cases ) {
		Chromosome const chromosome( c.name ) ;
		EXPECT_EQ( chromosome.is_x(), c.kind == 'X' ) << '"' << c.name << '"' ;
		EXPECT_EQ( chromosome.is_y(), c.kind == 'Y' ) << '"' << c.name << '"' ;
		EXPECT_EQ( chromosome.is_sex_determining(), c.kind != '-' ) << '"' << c.name << '"' ;
		EXPECT_EQ( chromosome.is_autosome(), c.autosome ) << '"' << c.name << '"' ;
	}
	Chromosome const missing ;
	EXPECT_FALSE( missing.is_x() ) ;
	EXPECT_FALSE( missing.is_y() ) ;
	EXPECT_FALSE( missing.is_sex_determining() ) ;
	EXPECT_FALSE( missing.is_autosome() ) ;
}

TEST( ChromosomeKind, CanonicalName ) {
	struct Case { char const* name ; char const* canonical ; } ;
	Case const cases[] = {
		{ "X", "X" }, { "chrX", "X" }, { "23", "X" }, { "0x", "X" },
		{ "chrY", "Y" }, { "24", "Y" }, { "25", "XY" }, { "chrXY", "XY" },
		{ "26", "MT" }, { "M", "MT" }, { "chrM", "MT" }, { "chrMT", "MT" },
		{ "01", "1" }, { "chr01", "1" }, { "chr1", "1" }, { "0", "0" }, { "00", "0" },
		{ "10", "10" }, { "chr", "" }, { "", "" }, { "scaffold_7", "scaffold_7" },
		{ "chrhs37d5", "hs37d5" }, { "ChrUn_gl000220", "Un_gl000220" }
	} ;
	for( auto const& c: cases ) {
		EXPECT_EQ( Chromosome( c.name ).canonical_name(), c.canonical ) << '"' << c.name << '"' ;
	}
}

TEST( ChromosomeText, StreamInputReadsOneWord ) {
	std::istringstream in( "  chr2 chr3" ) ;
	Chromosome c ;
	in >> c ;
	EXPECT_TRUE( in ) ;
	EXPECT_EQ( print( c ), "chr2" ) ;
	std::string rest ;
	std::getline( in, rest ) ;
	EXPECT_EQ( rest, " chr3" ) ;

	std::istringstream na( "NA" ) ;
	na >> c ;
	EXPECT_FALSE( c.is_missing() ) ;

	// A failed read still assigns a present chromosome; the stream tells the caller.
	std::istringstream empty( "   " ) ;
	Chromosome d ;
	empty >> d ;
	EXPECT_TRUE( empty.fail() ) ;
	EXPECT_FALSE( d.is_missing() ) ;
	EXPECT_EQ( print( d ), "" ) ;
}

TEST( ChromosomeText, ToReprConvertsWholeTextOnly ) {
	EXPECT_EQ( to_repr< Chromosome >( "chr5" ), Chromosome( "chr5" ) ) ;
	EXPECT_EQ( to_repr< Chromosome >( "   X" ), Chromosome( "X" ) ) ;
	EXPECT_EQ( to_repr< Chromosome >( "\tNA" ), Chromosome( "NA" ) ) ;
	EXPECT_FALSE( to_repr< Chromosome >( "NA" ).is_missing() ) ;
	for( char const* bad: { "", "   ", "\t", "X ", "X\t", "X\n", "1 2", "chr1 chr2" } ) {
		EXPECT_THROW( to_repr< Chromosome >( bad ), StringConversionError ) << '"' << bad << '"' ;
	}
}

TEST( ChromosomeKind, NamesAKnownChromosome ) {
	struct Case { char const* text ; bool known ; } const cases[] = {
		{ "1", true }, { "07", true }, { "chr22", true }, { "CHRX", true }, { "x", true }, { "23", true }, { "24", true },
		{ "XY", true }, { "25", true }, { "MT", true }, { "M", true }, { "26", true }, { "chrM", true },
		{ "0", false }, { "27", false }, { "100", false }, { "GL000192.1", false }, { "hs37d5", false }, { "chr", false },
		{ "rs1", false }, { "---", false }, { "", false }, { "X1", false }, { "NA", false },
	} ;
	for( Case const& c: cases ) {
		EXPECT_EQ( ruzerev::names_known_chromosome( c.text, std::string( c.text ).size() ), c.known ) << c.text ;
	}
	// Only the bytes given count.
	EXPECT_TRUE( ruzerev::names_known_chromosome( "X rs1", 1 ) ) ;
	EXPECT_FALSE( ruzerev::names_known_chromosome( "X rs1", 2 ) ) ;
}

// A file's chromosome field and -assume_chromosome read "NA" one way, as no
// chromosome (a variant without one prints so), in any letter case; where
// the file's name gives a chromosome, a field of "NA" leaves it that one.
TEST( ChromosomeText, AFieldOfNANamesNone ) {
	struct Case { char const* field ; bool none ; } const cases[] = {
		{ "NA", true }, { "na", true }, { "Na", true }, { "nA", true },
		{ "N", false }, { "NAN", false }, { "NA ", false }, { " NA", false }, { "", false }, { "chrNA", false }, { "1", false }, { ".", false },
	} ;
	for( Case const& c: cases ) {
		SCOPED_TRACE( c.field ) ;
		EXPECT_EQ( ruzerev::names_no_chromosome( c.field ), c.none ) ;
		EXPECT_EQ( ruzerev::chromosome_of_field( c.field ).is_missing(), c.none ) ;
		Chromosome const named = ruzerev::chromosome_of_field( c.field, Chromosome( "X" ) ) ;
		EXPECT_EQ( named, c.none ? Chromosome( "X" ) : Chromosome( c.field ) ) ;
	}
}
