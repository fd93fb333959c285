#ifndef RIDAR_SAMPLE_RANGE_HPP
#define RIDAR_SAMPLE_RANGE_HPP

#include <cstdint>
#include <vector>

namespace ridar {
	// The half-open range [begin, end) of 0-based sample indices. Sets of
	// samples are held as lists of these: compact for the long runs of usable
	// samples that real data have.
	struct SampleRange {
	public:
		SampleRange( int begin, int end ) ;
		SampleRange( SampleRange const& other ) = default ;
		SampleRange& operator=( SampleRange const& other ) = default ;

		int begin() const { return m_begin ; }
		int end() const { return m_end ; }
		int size() const { return m_end - m_begin ; }

	private:
		std::int32_t m_begin ;
		std::int32_t m_end ;
	} ;

	// Lexicographic on (begin, end). Lists of ranges compare element by
	// element with it, a prefix first, so they can serve as ordered keys.
	bool operator<( SampleRange const& left, SampleRange const& right ) ;
	bool operator==( SampleRange const& left, SampleRange const& right ) ;
	bool operator!=( SampleRange const& left, SampleRange const& right ) ;

	typedef std::vector< SampleRange > SampleRanges ;

	namespace impl {
		// The number of samples in the list (overlaps are not looked for: the
		// lists passed are ascending and disjoint).
		int count_range( SampleRanges const& ranges ) ;
		// The non-empty overlaps of two ascending, disjoint lists, in order.
		// Touching pieces are not merged.
		SampleRanges intersect_ranges( SampleRanges const& a, SampleRanges const& b ) ;
		// The same into *result (which is neither a nor b), cleared first
		// and its capacity kept: a list the caller keeps from one variant to
		// the next is filled without allocating once it is large enough.
		void intersect_ranges( SampleRanges const& a, SampleRanges const& b, SampleRanges* result ) ;
		// Every sample of either list, as an ascending list of ranges that
		// neither overlap nor touch. The inputs need not be sorted. An empty
		// range that stands apart from all others is kept as it is.
		SampleRanges union_ranges( SampleRanges const& a, SampleRanges const& b ) ;
		SampleRanges union_ranges( SampleRanges const& a, SampleRange const& range ) ;
	}
}

#endif
