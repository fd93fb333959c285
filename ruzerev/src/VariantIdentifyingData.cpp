/*
 * Packs a variant's identifiers and alleles into one string beside its genome position, and orders
 * variants by chosen fields. The string holds the primary id, then the alleles end to end, then
 * further identifiers separated by tabs; m_allele_starts gives the start of each allele plus a
 * last entry where the alleles end. Accessors return slices into that string, so changing the
 * object can leave earlier slices dangling. Mutators check the size before changing the text, and
 * keep text and offsets in step. CompareFields and get_overlapping_snps() build on the accessors
 * to sort and match variants.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	namespace {
		typedef string_utils::slice slice ;

		// Offsets are 32-bit: refuse any text that would not fit rather than
		// building a value with wrapped offsets.
		// The names are plain text so that a check that passes builds no string.
		void check_size( std::size_t size, char const* function, char const* what ) {
			if( size >= VariantIdentifyingData::MAX_SIZE ) {
				throw BadArgumentError(
					function,
					what,
					"text of " + std::to_string( size ) + " bytes is too long"
				) ;
			}
		}

		char const* const unknown_id = "(unknown variant)" ;

		// True when the slice views characters of the given string, which a
		// change of that string could move or overwrite.
		bool aliases( slice const& s, std::string const& data ) {
			// std::less gives a total order even on unrelated pointers.
			std::less< char const* > const less ;
			// The end of the text counts as inside, so an empty slice there costs one copy more
			// than it needs. A fresh copy does not alias, so the callers that copy and call
			// themselves again do so only once.
			return !less( s.begin(), data.data() ) && !less( data.data() + data.size(), s.begin() ) ;
		}
	}

	uint32_t const VariantIdentifyingData::MAX_SIZE ;
	std::size_t const VariantIdentifyingData::npos ;

	// No alleles means one offset, the end of the id: 17 for the placeholder. Its initialiser
	// reads m_data.size(), so m_data must be declared before m_allele_starts in the class.
	VariantIdentifyingData::VariantIdentifyingData():
		m_data( unknown_id ),
		m_primary_id_start( 0 ),
		m_allele_starts( 1, uint32_t( m_data.size() ) )
	{}

	VariantIdentifyingData::VariantIdentifyingData( std::string const& rsid ):
		m_data( rsid ),
		m_primary_id_start( 0 )
	{
		check_size( rsid.size(), "ruzerev::VariantIdentifyingData::VariantIdentifyingData()", "rsid" ) ;
		m_allele_starts.assign( 1, uint32_t( m_data.size() ) ) ;
	}

	VariantIdentifyingData::VariantIdentifyingData(
		std::string const& rsid,
		GenomePosition const& position,
		std::string const& first_allele,
		std::string const& second_allele
	):
		m_primary_id_start( 0 ),
		m_genome_position( position )
	{
		char const* const function = "ruzerev::VariantIdentifyingData::VariantIdentifyingData()" ;
		check_size( rsid.size(), function, "rsid" ) ;
		check_size( rsid.size() + first_allele.size(), function, "first_allele" ) ;
		check_size( rsid.size() + first_allele.size() + second_allele.size(), function, "second_allele" ) ;
		m_data.reserve( rsid.size() + first_allele.size() + second_allele.size() ) ;
		m_data.append( rsid ) ;
		// Two alleles need three offsets. With rsid "rs1" and alleles "A" and "GT" the text is
		// "rs1AGT" and the offsets are 3, 4 and 6.
		m_allele_starts.reserve( 3 ) ;
		m_allele_starts.push_back( uint32_t( m_data.size() ) ) ;
		m_data.append( first_allele ) ;
		m_allele_starts.push_back( uint32_t( m_data.size() ) ) ;
		m_data.append( second_allele ) ;
		m_allele_starts.push_back( uint32_t( m_data.size() ) ) ;
	}

	VariantIdentifyingData::VariantIdentifyingData(
		std::string const& SNPID,
		std::string const& rsid,
		GenomePosition const& position,
		std::string const& first_allele,
		std::string const& second_allele
	):
		VariantIdentifyingData( rsid, position, first_allele, second_allele )
	{
		check_size( m_data.size() + SNPID.size(), "ruzerev::VariantIdentifyingData::VariantIdentifyingData()", "SNPID" ) ;
		// Text after the last offset is the further identifiers, so no offset changes. An empty
		// SNPID adds none, and one holding tabs reads back as several.
		m_data.append( SNPID ) ;
	}

	void VariantIdentifyingData::reset( slice const& primary_id ) {
		check_size( primary_id.size(), "ruzerev::VariantIdentifyingData::reset()", "primary_id" ) ;
		// The id may be a slice of this object, such as get_primary_id(); it is copied before the
		// text under it is rewritten.
		if( aliases( primary_id, m_data ) ) {
			reset( slice( std::string( primary_id ) ) ) ;
			return ;
		}
		m_data.assign( primary_id.begin(), primary_id.end() ) ;
		m_primary_id_start = 0 ;
		m_allele_starts.assign( 1, uint32_t( m_data.size() ) ) ;
		m_genome_position = GenomePosition() ;
	}

	// Replaces only the primary id. Alleles and further identifiers are copied over from old_end
	// on, into a new string, so an id that views the old text stays readable until the swap and
	// needs no aliasing check.
	void VariantIdentifyingData::set_primary_id( slice const& id ) {
		std::size_t const old_end = m_allele_starts[0] ;
		std::size_t const old_length = old_end - m_primary_id_start ;
		check_size(
			m_data.size() - old_length + id.size(),
			"ruzerev::VariantIdentifyingData::set_primary_id()", "id"
		) ;
		std::string data ;
		data.reserve( id.size() + m_data.size() - old_end ) ;
		data.append( id.begin(), id.end() ) ;
		data.append( m_data, old_end, std::string::npos ) ;
		// Every offset moves by the change in length of the primary id; the
		// primary id starts the packed text.
		for( auto& start: m_allele_starts ) {
			// Putting "rs25" for "rs1" before alleles "A" and "GT" turns 3, 4, 6 into 4, 5, 7. No
			// offset is below old_end, so the subtraction does not wrap.
			start = uint32_t( start - old_end + id.size() ) ;
		}
		m_data.swap( data ) ;
		m_primary_id_start = 0 ;
	}

	void VariantIdentifyingData::add_allele( slice const& allele ) {
		check_size( m_data.size() + allele.size(), "ruzerev::VariantIdentifyingData::add_allele()", "allele" ) ;
		if( aliases( allele, m_data ) ) {
			add_allele( slice( std::string( allele ) ) ) ;
			return ;
		}
		// The allele goes in front of the further identifiers, where the last allele ends. That
		// offset becomes the new allele's start and one more marks its end: adding "GT" to "rs1AX"
		// with offsets 3, 4 gives "rs1AGTX" with 3, 4, 6.
		uint32_t const where = m_allele_starts.back() ;
		m_data.insert( m_data.begin() + where, allele.begin(), allele.end() ) ;
		m_allele_starts.push_back( uint32_t( where + allele.size() ) ) ;
	}

	void VariantIdentifyingData::add_identifier( slice const& id ) {
		// Empty text after the alleles means that there are no further identifiers, so an empty
		// one could not be told from none.
		if( id.empty() ) {
			throw BadArgumentError(
				"ruzerev::VariantIdentifyingData::add_identifier()",
				"id=\"\"",
				"identifiers must not be empty"
			) ;
		}
		if( aliases( id, m_data ) ) {
			add_identifier( slice( std::string( id ) ) ) ;
			return ;
		}
		slice const further = further_identifiers_text() ;
		if( further.empty() ) {
			check_size( m_data.size() + id.size(), "ruzerev::VariantIdentifyingData::add_identifier()", "id" ) ;
			m_data.append( id.begin(), id.end() ) ;
			return ;
		}
		// Only further identifiers are searched for a duplicate; an id equal to the primary one is
		// still added.
		bool present = false ;
		further.split( "\t", [&present,&id]( slice const& existing ) { present = present || ( existing == id ) ; } ) ;
		if( !present ) {
			// The extra byte is the separating tab, which the first further identifier goes
			// without.
			check_size( m_data.size() + 1 + id.size(), "ruzerev::VariantIdentifyingData::add_identifier()", "id" ) ;
			m_data.push_back( '\t' ) ;
			m_data.append( id.begin(), id.end() ) ;
		}
	}

	VariantIdentifyingData::slice VariantIdentifyingData::further_identifiers_text() const {
		return slice( m_data, m_allele_starts.back(), m_data.size() ) ;
	}

	// Index 0 is the primary id and further identifiers count from 1; the range is half-open and
	// npos as end means all. An explicit end past the count fails the check, unlike get_alleles(),
	// which cuts it short.
	void VariantIdentifyingData::get_identifiers( SliceCallback callback, std::size_t start, std::size_t end ) const {
		std::size_t const count = number_of_identifiers() ;
		RUZ_CHECK( start <= end ) ;
		RUZ_CHECK( end == npos || end <= count ) ;
		end = std::min( end, count ) ;
		std::size_t index = 0 ;
		if( start == 0 && end > 0 ) {
			callback( get_primary_id() ) ;
		}
		++index ;
		if( end <= 1 ) {
			return ;
		}
		slice const further = further_identifiers_text() ;
		std::size_t piece_start = 0 ;
		while( index < end ) {
			std::size_t piece_end = further.find( '\t', piece_start ) ;
			if( piece_end == slice::npos ) {
				piece_end = further.size() ;
			}
			if( index >= start ) {
				callback( further.substr( piece_start, piece_end ) ) ;
			}
			++index ;
			piece_start = piece_end + 1 ;
		}
	}

	std::vector< VariantIdentifyingData::slice > VariantIdentifyingData::get_identifiers( std::size_t start, std::size_t end ) const {
		std::vector< slice > result ;
		get_identifiers( [&result]( slice const& id ) { result.push_back( id ) ; }, start, end ) ;
		return result ;
	}

	std::size_t VariantIdentifyingData::number_of_identifiers() const {
		slice const further = further_identifiers_text() ;
		if( further.empty() ) {
			return 1 ;
		}
		return 2 + std::size_t( std::count( further.begin(), further.end(), '\t' ) ) ;
	}

	VariantIdentifyingData::slice VariantIdentifyingData::get_primary_id() const {
		return slice( m_data, m_primary_id_start, m_allele_starts[0] ) ;
	}

	VariantIdentifyingData::slice VariantIdentifyingData::get_allele( std::size_t i ) const {
		if( i >= number_of_alleles() ) {
			throw BadArgumentError(
				"ruzerev::VariantIdentifyingData::get_allele()",
				"i=" + std::to_string( i ),
				"variant " + std::string( get_primary_id() ) + " has "
				+ std::to_string( number_of_alleles() ) + " allele(s)"
			) ;
		}
		return slice( m_data, m_allele_starts[i], m_allele_starts[i+1] ) ;
	}

	void VariantIdentifyingData::get_alleles( SliceCallback callback, std::size_t start, std::size_t end ) const {
		end = std::min( end, number_of_alleles() ) ;
		for( std::size_t i = start; i < end; ++i ) {
			callback( slice( m_data, m_allele_starts[i], m_allele_starts[i+1] ) ) ;
		}
	}

	std::vector< VariantIdentifyingData::slice > VariantIdentifyingData::get_alleles( std::size_t start, std::size_t end ) const {
		std::vector< slice > result ;
		end = std::min( end, number_of_alleles() ) ;
		// Without this guard a start past the end would wrap the unsigned difference into a huge
		// reservation.
		if( start < end ) {
			result.reserve( end - start ) ;
		}
		get_alleles( [&result]( slice const& allele ) { result.push_back( allele ) ; }, start, end ) ;
		return result ;
	}

	std::string VariantIdentifyingData::get_alleles_as_string( std::string const& separator, std::size_t start, std::size_t end ) const {
		return string_utils::join( get_alleles( start, end ), separator ) ;
	}

	// Offsets must be compared besides the text: id "rs1" with allele "AG" and id "rs1A" with
	// allele "G" both pack to "rs1AG" and differ only in offsets 3, 5 against 4, 5.
	bool operator!=( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) {
		return !(
			a.m_data == b.m_data
			&& a.m_primary_id_start == b.m_primary_id_start
			&& a.m_allele_starts == b.m_allele_starts
			&& a.m_genome_position == b.m_genome_position
		) ;
	}

	// Orders by position, primary id, first two alleles and then further identifiers as one text.
	// When position and id tie, get_allele() raises for a variant with no allele, or with one if
	// the first alleles tie.
	bool operator<( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) {
		if( a.m_genome_position != b.m_genome_position ) {
			return a.m_genome_position < b.m_genome_position ;
		}
		slice const a_id = a.get_primary_id() ;
		slice const b_id = b.get_primary_id() ;
		if( a_id != b_id ) {
			return a_id < b_id ;
		}
		for( std::size_t i = 0; i < 2; ++i ) {
			slice const a_allele = a.get_allele( i ) ;
			slice const b_allele = b.get_allele( i ) ;
			if( a_allele != b_allele ) {
				return a_allele < b_allele ;
			}
		}
		return a.further_identifiers_text() < b.further_identifiers_text() ;
	}

	std::ostream& operator<<( std::ostream& stream, VariantIdentifyingData const& data ) {
		// Read allele 0 first so that a variant without alleles raises before
		// anything is written.
		slice const first_allele = data.get_allele( 0 ) ;
		stream << data.get_primary_id() ;
		if( data.number_of_identifiers() > 1 ) {
			stream << " [" << string_utils::join( data.get_identifiers( 1 ), "," ) << "]" ;
		}
		stream << " " << data.get_position().chromosome()
			<< " " << data.get_position().position()
			<< " " << first_allele
			<< " " << data.get_alleles_as_string( ",", 1 ) ;
		return stream ;
	}

	namespace {
		struct FieldName {
			char const* name ;
			int code ;
		} ;

		// Read in both directions: names to codes when a list is parsed, codes to names for
		// get_summary(). A new field needs a row here and a case in compare_field().
		FieldName const field_names[] = {
			{ "ids", VariantIdentifyingData::CompareFields::eIDs },
			{ "rsid", VariantIdentifyingData::CompareFields::eRSID },
			{ "position", VariantIdentifyingData::CompareFields::ePosition },
			{ "alleles", VariantIdentifyingData::CompareFields::eAlleles },
			{ "snpid", VariantIdentifyingData::CompareFields::eSNPID }
		} ;

		std::string field_name( int code ) {
			for( auto const& field: field_names ) {
				if( field.code == code ) {
					return field.name ;
				}
			}
			RUZ_CHECK( false ) ;
			return "" ;
		}

		// -1, 0 or 1 as a orders before, with or after b.
		template< typename T >
		int three_way( T const& a, T const& b ) {
			return ( a < b ) ? -1 : ( ( b < a ) ? 1 : 0 ) ;
		}

		// Lexicographic comparison of the identifiers with index from `first` on.
		int compare_identifiers( VariantIdentifyingData const& a, VariantIdentifyingData const& b, std::size_t first ) {
			std::size_t const a_count = a.number_of_identifiers() ;
			std::size_t const b_count = b.number_of_identifiers() ;
			std::vector< slice > const a_ids = a.get_identifiers( std::min( first, a_count ) ) ;
			std::vector< slice > const b_ids = b.get_identifiers( std::min( first, b_count ) ) ;
			std::size_t const common = std::min( a_ids.size(), b_ids.size() ) ;
			for( std::size_t i = 0; i < common; ++i ) {
				int const result = three_way( a_ids[i], b_ids[i] ) ;
				if( result != 0 ) {
					return result ;
				}
			}
			// When one list begins the other, the shorter goes first. Two variants without further
			// identifiers tie when first is 1.
			return three_way( a_ids.size(), b_ids.size() ) ;
		}

		int compare_field( int code, VariantIdentifyingData const& a, VariantIdentifyingData const& b ) {
			typedef VariantIdentifyingData::CompareFields CompareFields ;
			switch( code ) {
				case CompareFields::eIDs:
					return compare_identifiers( a, b, 0 ) ;
				case CompareFields::eRSID:
					return three_way( a.get_primary_id(), b.get_primary_id() ) ;
				case CompareFields::ePosition:
					return three_way( a.get_position(), b.get_position() ) ;
				case CompareFields::eAlleles: {
					int result = three_way( a.get_allele( 0 ), b.get_allele( 0 ) ) ;
					if( result == 0 ) {
						result = three_way( a.get_allele( 1 ), b.get_allele( 1 ) ) ;
					}
					return result ;
				}
				case CompareFields::eSNPID:
					return compare_identifiers( a, b, 1 ) ;
				default:
					RUZ_CHECK( false ) ;
					return 0 ;
			}
		}
	}

	VariantIdentifyingData::CompareFields::CompareFields( std::string const& fields, bool flag ):
		m_flag( flag )
	{
		std::vector< std::string > const pieces = string_utils::split_and_strip( fields, ",", " \t\n\r" ) ;
		BadArgumentError const error(
			"ruzerev::VariantIdentifyingData::CompareFields::CompareFields()",
			"fields=\"" + fields + "\"",
			"expected a comma-separated list of ids, rsid, position, alleles, snpid"
		) ;
		if( pieces.empty() ) {
			throw error ;
		}
		for( std::string const& piece: pieces ) {
			std::string const name = string_utils::to_lower( piece ) ;
			auto const where = std::find_if(
				std::begin( field_names ), std::end( field_names ),
				[&name]( FieldName const& field ) { return name == field.name ; }
			) ;
			if( where == std::end( field_names ) ) {
				throw error ;
			}
			// Codes are kept in the order given, which is their priority when comparing.
			m_fields_to_compare.push_back( where->code ) ;
		}
	}

	// The first field that differs decides. Variants that tie on each listed field are equivalent:
	// under "position,alleles" two variants at one position with the same first two alleles tie
	// whatever their ids.
	bool VariantIdentifyingData::CompareFields::operator()( VariantIdentifyingData const& a, VariantIdentifyingData const& b ) const {
		for( int const code: m_fields_to_compare ) {
			int const result = compare_field( code, a, b ) ;
			if( result != 0 ) {
				return result < 0 ;
			}
		}
		return false ;
	}

	std::string VariantIdentifyingData::CompareFields::get_summary() const {
		std::string result = "comparing " ;
		for( std::size_t i = 0; i < m_fields_to_compare.size(); ++i ) {
			result += ( i > 0 ? "," : "" ) + field_name( m_fields_to_compare[i] ) ;
		}
		return result ;
	}

	// Walks the cohorts in parallel and returns, per cohort, the indices of variants whose
	// position occurs in all of them; entry j of each list is the same position. The index lists
	// must visit positions in ascending order, as the cursors only move forward. Included
	// positions 10, 20, 20, 30 against 20, 30 give indices 1, 3 and 0, 1 when the lists are 0, 1,
	// 2, 3 and 0, 1.
	std::vector< std::vector< std::size_t > > get_overlapping_snps(
		std::vector< std::vector< VariantIdentifyingData > > const& cohort_snps,
		std::vector< std::vector< std::size_t > > const& indices_of_snps_to_include
	) {
		RUZ_CHECK( cohort_snps.size() == indices_of_snps_to_include.size() ) ;
		std::size_t const N = cohort_snps.size() ;
		std::vector< std::vector< std::size_t > > result( N ) ;
		if( N == 0 ) {
			return result ;
		}
		auto const& L = indices_of_snps_to_include ;
		auto pos = [&]( std::size_t c, std::size_t k ) -> GenomePosition const& {
			RUZ_CHECK( L[c][k] < cohort_snps[c].size() ) ;
			return cohort_snps[c][ L[c][k] ].get_position() ;
		} ;
		std::vector< std::size_t > k( N, 0 ) ;
		for( ; k[0] < L[0].size(); ++k[0] ) {
			GenomePosition const& target = pos( 0, k[0] ) ;
			bool all_match = true ;
			for( std::size_t c = 1; c < N; ++c ) {
				while( k[c] < L[c].size() && pos( c, k[c] ) < target ) {
					++k[c] ;
				}
				// Once a cohort has nothing left, no later target can be in all of them.
				if( k[c] == L[c].size() ) {
					return result ;
				}
				all_match = all_match && ( pos( c, k[c] ) == target ) ;
			}
			if( all_match ) {
				result[0].push_back( L[0][ k[0] ] ) ;
				for( std::size_t c = 1; c < N; ++c ) {
					result[c].push_back( L[c][ k[c] ] ) ;
					// Moving on here uses each variant once, so repeated positions pair off in
					// order; the loop itself advances cohort 0.
					++k[c] ;
				}
			}
		}
		return result ;
	}
}
