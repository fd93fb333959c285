#ifndef RUZEREV_FIRST_LEVELS_CACHE_HPP
#define RUZEREV_FIRST_LEVELS_CACHE_HPP

#include <array>
#include <cstddef>

namespace ruzerev {
	// The first `Capacity` distinct levels of a column met, each with what it
	// stands for (its mapped value, its code, where it is counted), found by
	// equality before a tree or mapping is searched: a column of a few levels
	// (a discrete covariate, a binary phenotype, a sex column) then costs one
	// or two comparisons per sample. Levels met once it is full are not kept,
	// and what is kept never changes. It holds no memory of its own beyond its
	// fixed array, so that it costs nothing on a per-sample path.
	template< typename Key, typename Value, std::size_t Capacity = 8 >
	class FirstLevelsCache {
	public:
		// What is kept for the level equal to `probe` (compared as
		// `kept_key == probe`, so a text key can be probed by a string_view),
		// or nullptr.
		template< typename Probe >
		Value* find( Probe const& probe ) {
			for( std::size_t i = 0; i < m_size; ++i ) {
				if( m_levels[i].first == probe ) {
					return &m_levels[i].second ;
				}
			}
			return nullptr ;
		}

		// Keeps the level with its value while there is room (nothing is
		// copied once it is full).
		void keep( Key const& key, Value const& value ) {
			if( m_size < Capacity ) {
				m_levels[ m_size ].first = key ;
				m_levels[ m_size ].second = value ;
				++m_size ;
			}
		}

		// The value kept for the level equal to `probe`, or else `compute()`,
		// which is kept under Key( probe ) while there is room.
		template< typename Probe, typename Compute >
		Value get( Probe const& probe, Compute compute ) {
			if( Value const* const kept = find( probe ) ) {
				return *kept ;
			}
			Value value = compute() ;
			if( m_size < Capacity ) {
				m_levels[ m_size ].first = Key( probe ) ;
				m_levels[ m_size ].second = value ;
				++m_size ;
			}
			return value ;
		}

		std::size_t size() const { return m_size ; }
		static constexpr std::size_t capacity() { return Capacity ; }

	private:
		std::array< std::pair< Key, Value >, Capacity > m_levels ;
		std::size_t m_size = 0 ;
	} ;
}

#endif
