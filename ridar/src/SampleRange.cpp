#include <algorithm>
#include "ridar/SampleRange.hpp"
#include "ruzerev/check.hpp"

namespace ridar {
	SampleRange::SampleRange( int begin, int end ):
		m_begin( begin ),
		m_end( end )
	{
		RUZ_CHECK( m_end >= m_begin ) ;
	}

	bool operator<( SampleRange const& left, SampleRange const& right ) {
		return left.begin() < right.begin() || ( left.begin() == right.begin() && left.end() < right.end() ) ;
	}

	bool operator==( SampleRange const& left, SampleRange const& right ) {
		return left.begin() == right.begin() && left.end() == right.end() ;
	}

	bool operator!=( SampleRange const& left, SampleRange const& right ) {
		return !( left == right ) ;
	}

	namespace impl {
		int count_range( SampleRanges const& ranges ) {
			int result = 0 ;
			for( SampleRange const& range: ranges ) {
				result += range.size() ;
			}
			return result ;
		}

		namespace {
			// The ranges cut to one range, in turn, up to the first whose cut
			// ends where that range does: what the loop below does when
			// either side is a single range (the common case of every sample
			// of a run against those of one variant), without its steps.
			void cut_to( SampleRanges const& ranges, SampleRange const& range, SampleRanges* result ) {
				result->reserve( ranges.size() ) ;
				int const begin = range.begin() ;
				int const end = range.end() ;
				for( SampleRange const& r: ranges ) {
					int const lo = std::max( begin, r.begin() ) ;
					int const hi = std::min( end, r.end() ) ;
					if( lo < hi ) {
						result->push_back( SampleRange( lo, hi ) ) ;
					}
					if( hi == end ) {
						break ;
					}
				}
			}
		}

		SampleRanges intersect_ranges( SampleRanges const& a, SampleRanges const& b ) {
			SampleRanges result ;
			intersect_ranges( a, b, &result ) ;
			return result ;
		}

		void intersect_ranges( SampleRanges const& a, SampleRanges const& b, SampleRanges* result ) {
			RUZ_CHECK( result != nullptr && result != &a && result != &b ) ;
			result->clear() ;
			if( a.empty() ) {
				return ;
			}
			if( a.size() == 1 ) {
				cut_to( b, a[0], result ) ;
				return ;
			}
			if( b.size() == 1 ) {
				cut_to( a, b[0], result ) ;
				return ;
			}
			// Each range of the result ends where a range of a or of b ends:
			// one allocation instead of one per doubling.
			result->reserve( a.size() + b.size() ) ;
			std::size_t i = 0 ; // in b
			std::size_t j = 0 ; // in a
			while( i < b.size() ) {
				int const lo = std::max( a[j].begin(), b[i].begin() ) ;
				int const hi = std::min( a[j].end(), b[i].end() ) ;
				if( lo < hi ) {
					result->push_back( SampleRange( lo, hi ) ) ;
				}
				bool const advance_a = ( a[j].end() == hi ) ;
				bool const advance_b = ( b[i].end() == hi ) ;
				j += advance_a ;
				i += advance_b ;
				if( j == a.size() ) {
					break ;
				}
			}
		}

		SampleRanges union_ranges( SampleRanges const& a, SampleRanges const& b ) {
			SampleRanges all ;
			all.reserve( a.size() + b.size() ) ;
			all.insert( all.end(), a.begin(), a.end() ) ;
			all.insert( all.end(), b.begin(), b.end() ) ;
			SampleRanges result ;
			if( all.empty() ) {
				return result ;
			}
			std::sort( all.begin(), all.end() ) ;
			int group_begin = all[0].begin() ;
			int group_end = all[0].end() ;
			for( std::size_t k = 1; k < all.size(); ++k ) {
				if( all[k].begin() <= group_end ) {
					group_end = std::max( group_end, all[k].end() ) ;
				} else {
					result.push_back( SampleRange( group_begin, group_end ) ) ;
					group_begin = all[k].begin() ;
					group_end = all[k].end() ;
				}
			}
			result.push_back( SampleRange( group_begin, group_end ) ) ;
			return result ;
		}

		SampleRanges union_ranges( SampleRanges const& a, SampleRange const& range ) {
			return union_ranges( a, SampleRanges( 1, range ) ) ;
		}
	}
}
