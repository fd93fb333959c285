#ifndef RUZEREV_VARIANT_IDENTIFYING_DATA_TEST_HPP
#define RUZEREV_VARIANT_IDENTIFYING_DATA_TEST_HPP

#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ruzerev/VariantIdentifyingData.hpp"
#include "ruzerev/GenomePositionRange.hpp"

namespace ruzerev {
	// A predicate on a variant's identifying data, with a printable
	// description. Tests combine with AND, OR and NOT; a test that holds
	// sub-tests owns them.
	struct VariantIdentifyingDataTest {
	public:
		typedef std::unique_ptr< VariantIdentifyingDataTest > UniquePtr ;
		virtual ~VariantIdentifyingDataTest() {}
		virtual std::string display() const = 0 ;
		virtual bool operator()( VariantIdentifyingData const& data ) const = 0 ;
	} ;

	// Passes when its sub-test fails. Displays "NOT( sub )".
	struct VariantIdentifyingDataTestNegation: public VariantIdentifyingDataTest {
	public:
		// subtest must not be empty.
		explicit VariantIdentifyingDataTestNegation( UniquePtr subtest ) ;
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		UniquePtr m_subtest ;
	} ;

	// An ordered list of owned sub-tests; built empty and filled with add_subtest.
	struct CompoundVariantIdentifyingDataTest: public VariantIdentifyingDataTest {
	public:
		void add_subtest( UniquePtr subtest ) ;
		std::size_t number_of_subtests() const { return m_subtests.size() ; }
	protected:
		std::vector< UniquePtr > const& subtests() const { return m_subtests ; }
		// The sub-tests' descriptions joined by separator; "empty_text" when none.
		std::string display_subtests( std::string const& separator, std::string const& empty_text ) const ;
	private:
		std::vector< UniquePtr > m_subtests ;
	} ;

	// Every sub-test passes (an empty conjunction passes); displays "a AND b".
	struct VariantIdentifyingDataTestConjunction: public CompoundVariantIdentifyingDataTest {
	public:
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	} ;

	// Some sub-test passes (an empty disjunction fails); displays "a OR b".
	struct VariantIdentifyingDataTestDisjunction: public CompoundVariantIdentifyingDataTest {
	public:
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	} ;

	// Passes when any of the variant's identifiers (primary or further) is in
	// the set; exact, case-sensitive.
	struct SNPIDFieldsInListTest: public VariantIdentifyingDataTest {
	public:
		explicit SNPIDFieldsInListTest( std::set< std::string > const& identifiers ) ;
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		std::set< std::string > const m_identifiers ;
	} ;

	// Passes when the range contains the variant's position.
	struct SNPPositionInRangeTest: public VariantIdentifyingDataTest {
	public:
		explicit SNPPositionInRangeTest( GenomePositionRange const& range ) ;
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		GenomePositionRange const m_range ;
	} ;

	// Passes when the set holds a variant equal to this one on the compared
	// fields. Of members equal under the comparison, the first one given stays.
	struct SNPInSetTest: public VariantIdentifyingDataTest {
	public:
		typedef std::set< VariantIdentifyingData, VariantIdentifyingData::CompareFields > VariantSet ;
		template< typename Set >
		SNPInSetTest( Set const& variants, VariantIdentifyingData::CompareFields const& comparator ):
			m_comparator( comparator ),
			m_variants( comparator )
		{
			for( auto const& variant: variants ) {
				m_variants.insert( variant ) ;
			}
		}
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		VariantIdentifyingData::CompareFields const m_comparator ;
		VariantSet m_variants ;
	} ;

	// Passes when the variant is at the held position (same_place: the same
	// position on the same chromosome however spelt; a missing chromosome
	// matches only a missing chromosome).
	// Displays "position=" followed by the position.
	struct PositionMatchesTest: public VariantIdentifyingDataTest {
	public:
		explicit PositionMatchesTest( GenomePosition const& position ) ;
		GenomePosition const& position() const { return m_position ; }
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		GenomePosition const m_position ;
	} ;

	// Matches identifiers against a pattern given as "field~pattern", where
	// field is "snpid" (further identifiers), "rsid" (primary identifier) or
	// "either" (the default when no field is given), and the pattern may hold
	// one '%' wildcard standing for any text. Raises BadArgumentError for a
	// malformed expression.
	struct SNPIDMatchesTest: public VariantIdentifyingDataTest {
	public:
		enum Field { eSNPID = 1, eRSID = 2, eEITHER = 3 } ;
		explicit SNPIDMatchesTest( std::string const& expression ) ;
		std::string display() const override ;
		bool operator()( VariantIdentifyingData const& data ) const override ;
	private:
		Field m_field ;
		std::string m_pattern ;
		std::string m_prefix ;
		std::string m_suffix ;
		char const m_wildcard_char ;
		bool m_have_wildcard ;

		void setup( std::string const& expression ) ;
		bool match( string_utils::slice const& identifier ) const ;
	} ;
}

#endif
