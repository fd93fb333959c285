/*
 * Pairs a genotype file's sample names with a sample file's identifiers, by position or by value.
 * Building the index maps each identifier to its position; a name is then looked up whole, or once
 * for each "_" that could end a family part. Matching takes two passes, because a later name can
 * claim an identifier that an earlier one already holds.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#include "context/sample_matching.hpp"

namespace core {
	namespace impl {
		bool has_repeated_value( std::vector< std::string > const& values ) {
			std::unordered_set< std::string_view > seen ;
			seen.reserve( values.size() ) ;
			for( std::string const& value: values ) {
				if( !seen.insert( value ).second ) {
					return true ;
				}
			}
			return false ;
		}

		bool names_hold_identifiers_in_place( std::vector< std::string > const& names, std::vector< std::string > const& identifiers, SampleNameForm form ) {
			if( names.size() != identifiers.size() ) {
				return false ;
			}
			if( form == SampleNameForm::as_is ) {
				return names == identifiers ;
			}
			// For identifier "7", "F_7" passes: its 3 characters reach 1 + 2. The size test comes
			// first because it keeps the subtractions after it from wrapping below zero.
			for( std::size_t i = 0; i < names.size(); ++i ) {
				std::string const& name = names[i] ;
				std::string const& identifier = identifiers[i] ;
				// At least one character of family, "_", then the identifier.
				if( name.size() < identifier.size() + 2 || name[ name.size() - identifier.size() - 1 ] != '_'
					|| name.compare( name.size() - identifier.size(), identifier.size(), identifier ) != 0 ) {
					return false ;
				}
			}
			return true ;
		}

		// A name marked unmatched or ambiguous counts as out of place too, since neither mark
		// equals a position.
		std::size_t SampleNameMatch::first_out_of_place() const {
			for( std::size_t i = 0; i < identifier_of.size(); ++i ) {
				if( identifier_of[i] != i ) {
					return i ;
				}
			}
			return npos ;
		}

		bool SampleNameMatch::every_name_matched() const {
			for( std::size_t const identifier: identifier_of ) {
				if( identifier == unmatched || identifier == ambiguous ) {
					return false ;
				}
			}
			return true ;
		}

		SampleIdentifierIndex::SampleIdentifierIndex( std::vector< std::string > const& identifiers ):
			m_identifiers( identifiers ),
			m_repeats( false )
		{
			m_index.reserve( identifiers.size() ) ;
			for( std::size_t i = 0; i < identifiers.size(); ++i ) {
				// A repeated value keeps its first position. The keys are views into the caller's
				// strings, so those must stay unchanged as well as alive.
				if( !m_index.emplace( identifiers[i], i ).second ) {
					m_repeats = true ;
				}
			}
		}

		// After a family, "A_B_1" is tried as "B_1", then "1". The search starts at 1, so a
		// leading "_" ends no family, and a trailing "_" leaves nothing to look up.
		template< typename Found >
		void SampleIdentifierIndex::find_named( std::string_view name, SampleNameForm form, Found found ) const {
			if( form == SampleNameForm::as_is ) {
				auto const where = m_index.find( name ) ;
				if( where != m_index.end() ) {
					found( where->second ) ;
				}
				return ;
			}
			// A family identifier of at least one character, "_", and an
			// identifier of at least one.
			for( std::size_t at = name.find( '_', 1 ); at != std::string_view::npos && at + 1 < name.size(); at = name.find( '_', at + 1 ) ) {
				auto const where = m_index.find( name.substr( at + 1 ) ) ;
				if( where != m_index.end() ) {
					found( where->second ) ;
				}
			}
		}

		std::vector< std::size_t > SampleIdentifierIndex::named_by( std::string_view name, SampleNameForm form ) const {
			std::vector< std::size_t > result ;
			find_named( name, form, [&result]( std::size_t i ) { result.push_back( i ) ; } ) ;
			return result ;
		}

		SampleNameMatch SampleIdentifierIndex::match( std::vector< std::string > const& names, SampleNameForm form ) const {
			SampleNameMatch result ;
			result.identifier_of.assign( names.size(), SampleNameMatch::unmatched ) ;
			// How many names stand for each identifier, up to two.
			std::vector< uint8_t > claims( m_identifiers.size(), 0 ) ;
			for( std::size_t i = 0; i < names.size(); ++i ) {
				std::size_t found = 0 ;
				// A name that could be two identifiers claims both: neither
				// is then named by one name alone.
				find_named( names[i], form, [&]( std::size_t identifier ) {
					result.identifier_of[i] = ( found++ == 0 ) ? identifier : SampleNameMatch::ambiguous ;
					// Stopping at two keeps the count within its byte however many names share an
					// identifier.
					if( claims[ identifier ] < 2 ) {
						++claims[ identifier ] ;
					}
				} ) ;
				result.shared += found > 0 ? 1 : 0 ;
			}
			// Names "A_1" and "B_1" both claim "1", so both become ambiguous while shared stays 2.
			// The size test skips the marks, which are no index into claims.
			for( std::size_t& identifier: result.identifier_of ) {
				if( identifier < claims.size() && claims[ identifier ] > 1 ) {
					identifier = SampleNameMatch::ambiguous ;
				}
			}
			return result ;
		}
	}
}
