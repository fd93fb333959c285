/*
 * Decides whether a variant passes, by identifier, position or membership of a set, with each test
 * able to describe itself through display(). Negation, conjunction and disjunction own other tests
 * and call them, so tests nest into trees and one call at the root runs down through them.
 * Identifier tests walk the variant's identifiers by callback, with the primary id at index 0 and
 * the others after it.
 */
#include <sstream>
#include <string>
#include <vector>
#include "ruzerev/VariantIdentifyingDataTest.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"
#include "ruzerev/string_utils/string_utils.hpp"

namespace ruzerev {
	VariantIdentifyingDataTestNegation::VariantIdentifyingDataTestNegation( UniquePtr subtest ):
		m_subtest( std::move( subtest ) )
	{
		// The parameter is empty once moved from, so the check has to look at the member.
		RUZ_CHECK( m_subtest ) ;
	}

	std::string VariantIdentifyingDataTestNegation::display() const {
		return "NOT( " + m_subtest->display() + " )" ;
	}

	bool VariantIdentifyingDataTestNegation::operator()( VariantIdentifyingData const& data ) const {
		return !( *m_subtest )( data ) ;
	}

	void CompoundVariantIdentifyingDataTest::add_subtest( UniquePtr subtest ) {
		RUZ_CHECK( subtest ) ;
		m_subtests.push_back( std::move( subtest ) ) ;
	}

	// empty_text names what the compound gives without subtests: "true" for the conjunction,
	// "false" for the disjunction, as their operator() returns.
	std::string CompoundVariantIdentifyingDataTest::display_subtests( std::string const& separator, std::string const& empty_text ) const {
		if( m_subtests.empty() ) {
			return empty_text ;
		}
		std::string result ;
		for( std::size_t i = 0; i < m_subtests.size(); ++i ) {
			result += ( i > 0 ? separator : std::string() ) + m_subtests[i]->display() ;
		}
		return result ;
	}

	std::string VariantIdentifyingDataTestConjunction::display() const {
		return display_subtests( " AND ", "true" ) ;
	}

	bool VariantIdentifyingDataTestConjunction::operator()( VariantIdentifyingData const& data ) const {
		for( auto const& subtest: subtests() ) {
			// Stops at the first subtest that fails, so later ones are not called.
			if( !( *subtest )( data ) ) {
				return false ;
			}
		}
		return true ;
	}

	std::string VariantIdentifyingDataTestDisjunction::display() const {
		return display_subtests( " OR ", "false" ) ;
	}

	bool VariantIdentifyingDataTestDisjunction::operator()( VariantIdentifyingData const& data ) const {
		for( auto const& subtest: subtests() ) {
			if( ( *subtest )( data ) ) {
				return true ;
			}
		}
		return false ;
	}

	SNPIDFieldsInListTest::SNPIDFieldsInListTest( std::set< std::string > const& identifiers ):
		m_identifiers( identifiers )
	{}

	std::string SNPIDFieldsInListTest::display() const {
		std::string result = "SNPID or RSID in { " ;
		// Up to ten identifiers are spelled out in set order; with eleven the text is "set of 11".
		if( m_identifiers.size() > 10 ) {
			result += "set of " + std::to_string( m_identifiers.size() ) ;
		} else {
			std::size_t count = 0 ;
			for( auto const& identifier: m_identifiers ) {
				result += ( count++ > 0 ? ", " : "" ) + identifier ;
			}
		}
		return result + " }" ;
	}

	bool SNPIDFieldsInListTest::operator()( VariantIdentifyingData const& data ) const {
		// The identifier list starts with the primary identifier, so one pass
		// covers both the rsid and the further identifiers. The lookup needs a
		// std::string key; one buffer is reused for every identifier.
		bool found = false ;
		std::string key ;
		data.get_identifiers(
			[&]( string_utils::slice const& id ) {
				// The callback cannot end the walk, so after a hit the remaining identifiers are
				// only passed by.
				if( !found ) {
					key.assign( id.begin(), id.end() ) ;
					found = ( m_identifiers.find( key ) != m_identifiers.end() ) ;
				}
			}
		) ;
		return found ;
	}

	SNPPositionInRangeTest::SNPPositionInRangeTest( GenomePositionRange const& range ):
		m_range( range )
	{}

	std::string SNPPositionInRangeTest::display() const {
		return "position in " + string_utils::to_string( m_range ) ;
	}

	bool SNPPositionInRangeTest::operator()( VariantIdentifyingData const& data ) const {
		return m_range.contains( data.get_position() ) ;
	}

	std::string SNPInSetTest::display() const {
		std::ostringstream out ;
		out << "SNP (" << m_comparator.get_summary() << ") in { " ;
		std::size_t count = 0 ;
		for( auto const& variant: m_variants ) {
			if( count == 3 ) {
				break ;
			}
			out << ( count++ > 0 ? ", " : "" ) << variant ;
		}
		if( m_variants.size() > 3 ) {
			out << "...(+" << m_variants.size() << " others)" ;
		}
		out << " }" ;
		return out.str() ;
	}

	bool SNPInSetTest::operator()( VariantIdentifyingData const& data ) const {
		return m_variants.find( data ) != m_variants.end() ;
	}

	PositionMatchesTest::PositionMatchesTest( GenomePosition const& position ):
		m_position( position )
	{}

	std::string PositionMatchesTest::display() const {
		return "position=" + string_utils::to_string( m_position ) ;
	}

	bool PositionMatchesTest::operator()( VariantIdentifyingData const& data ) const {
		// Any spelling of the chromosome, as cohorts' files are joined.
		return same_place( data.get_position(), m_position ) ;
	}

	SNPIDMatchesTest::SNPIDMatchesTest( std::string const& expression ):
		m_field( eEITHER ),
		m_wildcard_char( '%' ),
		m_have_wildcard( false )
	{
		setup( expression ) ;
	}

	// Reads "field~pattern", the field in any letter case; a pattern alone counts as "either". For
	// "rsid~rs%5" the prefix is "rs" and the suffix "5", so "rs5" and "rs125" match and "rs51"
	// does not.
	void SNPIDMatchesTest::setup( std::string const& expression ) {
		std::vector< std::string > pieces = string_utils::split_and_strip( expression, "~", " \t\n" ) ;
		if( pieces.size() == 1 ) {
			pieces.insert( pieces.begin(), "either" ) ;
		}
		BadArgumentError const error( "SNPIDMatchesTest::setup()", "expression = \"" + expression + "\"" ) ;
		// Checked after the default field is put in, so anything but a field and a pattern is
		// refused, such as three pieces.
		if( pieces.size() != 2 ) {
			throw error ;
		}
		std::string const field = string_utils::to_lower( pieces[0] ) ;
		if( field == "snpid" ) {
			m_field = eSNPID ;
		} else if( field == "rsid" ) {
			m_field = eRSID ;
		} else if( field == "either" ) {
			m_field = eEITHER ;
		} else {
			throw error ;
		}
		m_pattern = pieces[1] ;
		// Only the first wildcard counts: in "a%b%" the suffix is "b%" and its percent sign is
		// matched literally.
		std::size_t const wildcard = m_pattern.find( m_wildcard_char ) ;
		m_have_wildcard = ( wildcard != std::string::npos ) ;
		if( m_have_wildcard ) {
			m_prefix = m_pattern.substr( 0, wildcard ) ;
			m_suffix = m_pattern.substr( wildcard + 1 ) ;
		} else {
			m_prefix = m_pattern ;
			m_suffix.clear() ;
		}
	}

	bool SNPIDMatchesTest::match( string_utils::slice const& identifier ) const {
		if( !m_have_wildcard ) {
			return identifier == m_pattern ;
		}
		std::size_t const size = identifier.size() ;
		// The length is checked first so that prefix and suffix cannot share characters, and so
		// that the unsigned subtraction below cannot wrap. Pattern "a%a" thus refuses "a" (1
		// against 2) but takes "aa".
		return size >= m_prefix.size() + m_suffix.size()
			&& identifier.substr( 0, m_prefix.size() ) == m_prefix
			&& identifier.substr( size - m_suffix.size(), size ) == m_suffix ;
	}

	std::string SNPIDMatchesTest::display() const {
		switch( m_field ) {
			case eSNPID: return "snpid~" + m_pattern ;
			case eRSID: return "rsid~" + m_pattern ;
			default: return "(snpid or rsid)~" + m_pattern ;
		}
	}

	// The rsid field means the primary id and snpid any of the further identifiers; either tries
	// the primary id first and the others only if it fails.
	bool SNPIDMatchesTest::operator()( VariantIdentifyingData const& data ) const {
		if( ( m_field == eRSID || m_field == eEITHER ) && match( data.get_primary_id() ) ) {
			return true ;
		}
		if( m_field == eSNPID || m_field == eEITHER ) {
			bool matched = false ;
			data.get_identifiers(
				[&]( string_utils::slice const& id ) { matched = matched || match( id ) ; },
				1
			) ;
			return matched ;
		}
		return false ;
	}
}
