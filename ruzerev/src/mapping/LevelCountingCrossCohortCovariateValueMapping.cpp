#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "ruzerev/Error.hpp"
#include "ruzerev/FirstLevelsCache.hpp"
#include "ruzerev/LevelCountingCrossCohortCovariateValueMapping.hpp"

namespace ruzerev {
	LevelCountingCrossCohortCovariateValueMapping::LevelCountingCrossCohortCovariateValueMapping( std::string const& column_name ):
		m_column_name( column_name ),
		m_number_of_missing_values( 0 )
	{}

	void LevelCountingCrossCohortCovariateValueMapping::add_source( CohortIndividualSource const& source ) {
		add_entries_from_source( source, m_column_name ) ;
	}

	std::size_t LevelCountingCrossCohortCovariateValueMapping::get_number_of_unmapped_values() const {
		std::uint64_t result = 0 ;
		for( Histogram::value_type const& level: m_histogram ) {
			result += level.second ;
		}
		return result ;
	}

	void LevelCountingCrossCohortCovariateValueMapping::add_entries_from_source(
		CohortIndividualSource const& source,
		std::string const& column_name
	) {
		// Numbers (a continuous column: about as many values as samples) are
		// gathered, sorted and counted in runs, instead of one search of a tree
		// per sample; other values (texts and whole numbers: a few levels) are
		// counted in a small tree as they come. Either way, of values that
		// count as one key (0 and -0) the first in file order is the key.
		std::size_t const number_of_samples = source.get_number_of_individuals() ;
		std::vector< double > reals ;
		typedef std::map< Entry, std::uint32_t > Others ;
		Others others ;
		// Where the first levels met are counted, found by equality before
		// the tree is searched.
		FirstLevelsCache< Entry, Others::iterator > first_levels ;
		// Counts what was gathered; on an error too, before it passes on, so
		// that the samples before it stay counted.
		auto const count_gathered = [&]() {
			// Entries of the other kinds order before doubles.
			merge( Histogram( others.begin(), others.end() ) ) ;
			merge( count_runs( &reals ) ) ;
		} ;
		try {
			// The column is looked up once, not for every sample, and each value
			// taken straight from the source: a call through a function object,
			// with two copies of the entry, per sample would cost more than the
			// counting.
			std::size_t const column = source.get_column_spec().find_column( column_name ) ;
			for( std::size_t i = 0; i < number_of_samples; ++i ) {
				Entry entry = source.get_entry( i, column ) ;
				if( entry.is_missing() ) {
					++m_number_of_missing_values ;
					continue ;
				}
				if( !entry.is_double() ) {
					if( Others::iterator const* const first = first_levels.find( entry ) ) {
						++( *first )->second ;
						continue ;
					}
					Others::iterator where = others.lower_bound( entry ) ;
					if( where == others.end() || entry < where->first ) {
						where = others.emplace_hint( where, std::move( entry ), 0 ) ;
						first_levels.keep( where->first, where ) ;
					}
					++where->second ;
					continue ;
				}
				double const value = entry.as< double >() ;
				// NaN compares neither below nor above anything, so as a key it
				// would be counted under whichever level a search meets first.
				if( std::isnan( value ) ) {
					throw BadArgumentError(
						"ruzerev::LevelCountingCrossCohortCovariateValueMapping::add_entries_from_source()",
						"source=\"" + source.get_source_spec() + "\", column_name=\"" + column_name + "\"",
						"sample " + std::to_string( i + 1 ) + " has the value NaN, which is not a usable value"
						" (write a missing value with a missing-value code instead)"
					) ;
				}
				if( reals.empty() ) {
					reals.reserve( number_of_samples - i ) ;
				}
				reals.push_back( value ) ;
			}
		}
		catch( ... ) {
			count_gathered() ;
			throw ;
		}
		count_gathered() ;
	}

	LevelCountingCrossCohortCovariateValueMapping::Histogram
	LevelCountingCrossCohortCovariateValueMapping::count_runs( std::vector< double >* values ) {
		// Of equal values (NaN is refused before) only 0 and -0 can be told
		// apart: the first of them in file order is the key of their run, so
		// it is found before an unstable sort, which is cheaper than a stable
		// one at about one value per sample.
		std::vector< double >::const_iterator const first_zero = std::find( values->begin(), values->end(), 0.0 ) ;
		double const zero = ( first_zero == values->end() ) ? 0.0 : *first_zero ;
		std::sort( values->begin(), values->end() ) ;
		std::vector< double >::const_iterator const begin = values->begin(), end = values->end() ;
		// Sized first: the histogram of a continuous column is large, and
		// growing it by doubling would write it about twice.
		std::size_t distinct = 0 ;
		for( std::vector< double >::const_iterator i = begin; i != end; ++i ) {
			distinct += ( i == begin || *( i - 1 ) < *i ) ? 1 : 0 ;
		}
		Histogram result( distinct ) ;
		Histogram::iterator level = result.begin() ;
		for( std::vector< double >::const_iterator i = begin; i != end; ++level ) {
			std::vector< double >::const_iterator run_end = i + 1 ;
			while( run_end != end && !( *i < *run_end ) ) {
				++run_end ;
			}
			level->first = Entry( *i == 0.0 ? zero : *i ) ;
			level->second = std::uint32_t( run_end - i ) ;
			i = run_end ;
		}
		return result ;
	}

	void LevelCountingCrossCohortCovariateValueMapping::merge( Histogram added ) {
		if( added.empty() ) {
			return ;
		}
		if( m_histogram.empty() ) {
			m_histogram = std::move( added ) ;
			return ;
		}
		// A value already present keeps its key.
		Histogram merged ;
		merged.reserve( m_histogram.size() + added.size() ) ;
		Histogram::iterator a = m_histogram.begin(), b = added.begin() ;
		while( a != m_histogram.end() || b != added.end() ) {
			if( b == added.end() || ( a != m_histogram.end() && a->first < b->first ) ) {
				merged.push_back( std::move( *a++ ) ) ;
			} else if( a == m_histogram.end() || b->first < a->first ) {
				merged.push_back( std::move( *b++ ) ) ;
			} else {
				merged.push_back( std::move( *a++ ) ) ;
				merged.back().second += ( b++ )->second ;
			}
		}
		m_histogram = std::move( merged ) ;
	}
}
