#include <algorithm>
#include <string>
#include <vector>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "core/PerSampleSetComputation.hpp"
#include "ruzerev/check.hpp"

namespace core {
	namespace impl {
		namespace {
			// Hands out the lists to the two lanes: the first lane takes them
			// from the front, the second from the back, each taking the next
			// when it has finished one, so that the lanes stay about as busy.
			class ListDealer {
			public:
				explicit ListDealer( std::size_t count ): m_front( 0 ), m_back( count ) {}
				// The index of the next list, or -1 when none is left.
				long next( bool from_front ) {
					if( m_front >= m_back ) {
						return -1 ;
					}
					return from_front ? long( m_front++ ) : long( --m_back ) ;
				}
			private:
				std::size_t m_front ;
				std::size_t m_back ;
			} ;
		}

#if defined( __SSE2__ )
		namespace {
			// The sums of two lanes: the low half of each register holds one
			// list's sums, the high half the other's.
			struct PairedSums {
				__m128d aa, ab, bb, total, missing, mean, variance, missing_mean, missing_squared ;
				// The samples counted (only where rows of zeros are skipped).
				__m128d count ;
			} ;

			// Adds the samples first[k] (low half) and second[k] (high half),
			// k < n, with the operations of add_diploid_sample(): 2 bb is
			// formed as bb + bb and 4 bb as 2 bb + 2 bb, both exact. With
			// skip_zero_rows, a row whose total is 0 (a genotype the caller
			// blanked) adds +0 to every sum, which leaves it as it was, and is
			// not counted. With scale_rows, each row is taken as
			// probability_row takes it (see there for the instructions);
			// without, every row must sum to at most 1, which the scaling
			// would leave as it is.
			template< bool skip_zero_rows, bool scale_rows >
			void add_paired_samples(
				double const* aa, double const* ab, double const* bb,
				int const* first, int const* second, std::size_t n,
				PairedSums* sums
			) {
				__m128d const one = _mm_set1_pd( 1.0 ) ;
				__m128d const zero = _mm_setzero_pd() ;
				__m128d s_aa = sums->aa, s_ab = sums->ab, s_bb = sums->bb ;
				__m128d s_total = sums->total, s_missing = sums->missing, s_mean = sums->mean ;
				__m128d s_variance = sums->variance, s_missing_mean = sums->missing_mean, s_missing_squared = sums->missing_squared ;
				__m128d s_count = sums->count ;
				for( std::size_t k = 0; k < n; ++k ) {
					int const i = first[k] ;
					int const j = second[k] ;
					// Each value is added as soon as it is formed, so that few
					// registers are needed besides the nine sums.
					__m128d a = _mm_loadh_pd( _mm_load_sd( aa + i ), aa + j ) ;
					__m128d b = _mm_loadh_pd( _mm_load_sd( ab + i ), ab + j ) ;
					__m128d c = _mm_loadh_pd( _mm_load_sd( bb + i ), bb + j ) ;
					__m128d r ;
					if( scale_rows ) {
						__m128d const total = _mm_add_pd( _mm_add_pd( a, b ), c ) ;
						__m128d const scale = _mm_div_pd( one, _mm_max_pd( total, one ) ) ;
						a = _mm_mul_pd( a, scale ) ;
						b = _mm_mul_pd( b, scale ) ;
						c = _mm_mul_pd( c, scale ) ;
						r = _mm_min_pd( one, total ) ;
					} else {
						r = _mm_add_pd( _mm_add_pd( a, b ), c ) ;
					}
					s_aa = _mm_add_pd( s_aa, a ) ;
					s_ab = _mm_add_pd( s_ab, b ) ;
					s_bb = _mm_add_pd( s_bb, c ) ;
					s_total = _mm_add_pd( s_total, r ) ;
					__m128d m = _mm_sub_pd( one, r ) ;
					if( skip_zero_rows ) {
						__m128d const kept = _mm_cmpneq_pd( r, zero ) ;
						m = _mm_and_pd( kept, m ) ;
						s_count = _mm_add_pd( s_count, _mm_and_pd( kept, one ) ) ;
					}
					s_missing = _mm_add_pd( s_missing, m ) ;
					__m128d const c2 = _mm_add_pd( c, c ) ;
					__m128d const mu = _mm_add_pd( b, c2 ) ;
					s_mean = _mm_add_pd( s_mean, mu ) ;
					s_missing_mean = _mm_add_pd( s_missing_mean, _mm_mul_pd( m, mu ) ) ;
					s_missing_squared = _mm_add_pd( s_missing_squared, _mm_mul_pd( m, m ) ) ;
					__m128d const v = _mm_sub_pd( _mm_add_pd( b, _mm_add_pd( c2, c2 ) ), _mm_mul_pd( mu, mu ) ) ;
					s_variance = _mm_add_pd( s_variance, v ) ;
				}
				sums->aa = s_aa ; sums->ab = s_ab ; sums->bb = s_bb ;
				sums->total = s_total ; sums->missing = s_missing ; sums->mean = s_mean ;
				sums->variance = s_variance ; sums->missing_mean = s_missing_mean ; sums->missing_squared = s_missing_squared ;
				sums->count = s_count ;
			}

			// Copies one lane's sums (and count) out and starts that lane again
			// from 0.
			void take_lane( PairedSums* sums, int lane, DiploidSums* out, int* count ) {
				__m128d* const registers[] = {
					&sums->aa, &sums->ab, &sums->bb, &sums->total, &sums->missing, &sums->mean,
					&sums->variance, &sums->missing_mean, &sums->missing_squared
				} ;
				double* const values[] = {
					&out->aa, &out->ab, &out->bb, &out->total, &out->missing, &out->mean,
					&out->variance, &out->missing_mean, &out->missing_squared
				} ;
				__m128d const zero = _mm_setzero_pd() ;
				for( int q = 0; q < 9; ++q ) {
					if( lane == 0 ) {
						_mm_storel_pd( values[q], *registers[q] ) ;
						*registers[q] = _mm_move_sd( *registers[q], zero ) ;
					} else {
						_mm_storeh_pd( values[q], *registers[q] ) ;
						*registers[q] = _mm_unpacklo_pd( *registers[q], zero ) ;
					}
				}
				double counted ;
				if( lane == 0 ) {
					_mm_storel_pd( &counted, sums->count ) ;
					sums->count = _mm_move_sd( sums->count, zero ) ;
				} else {
					_mm_storeh_pd( &counted, sums->count ) ;
					sums->count = _mm_unpacklo_pd( sums->count, zero ) ;
				}
				if( count != nullptr ) {
					*count = int( counted ) ;
				}
			}
		}

		void sum_diploid_samples(
			double const* aa,
			double const* ab,
			double const* bb,
			std::vector< std::vector< int > const* > const& lists,
			bool skip_zero_rows,
			bool rows_over_one,
			DiploidSums* result,
			int* counts
		) {
			ListDealer dealer( lists.size() ) ;
			PairedSums sums ;
			__m128d const zero = _mm_setzero_pd() ;
			sums.aa = sums.ab = sums.bb = sums.total = sums.missing = sums.mean = zero ;
			sums.variance = sums.missing_mean = sums.missing_squared = sums.count = zero ;
			// Per lane: the list being summed (-1: none left), and where it
			// stands in it.
			long list[2] ;
			int const* at[2] = { nullptr, nullptr } ;
			std::size_t left[2] = { 0, 0 } ;
			for( int lane = 0; lane < 2; ++lane ) {
				list[lane] = dealer.next( lane == 0 ) ;
				if( list[lane] >= 0 ) {
					at[lane] = lists[ std::size_t( list[lane] ) ]->data() ;
					left[lane] = lists[ std::size_t( list[lane] ) ]->size() ;
				}
			}
			for( ;; ) {
				// A finished list hands over its sums; its lane starts the next.
				for( int lane = 0; lane < 2; ++lane ) {
					while( list[lane] >= 0 && left[lane] == 0 ) {
						std::size_t const l = std::size_t( list[lane] ) ;
						take_lane( &sums, lane, &result[l], counts ? &counts[l] : nullptr ) ;
						if( counts && !skip_zero_rows ) {
							counts[l] = int( lists[l]->size() ) ;
						}
						list[lane] = dealer.next( lane == 0 ) ;
						if( list[lane] >= 0 ) {
							at[lane] = lists[ std::size_t( list[lane] ) ]->data() ;
							left[lane] = lists[ std::size_t( list[lane] ) ]->size() ;
						}
					}
				}
				if( list[0] < 0 && list[1] < 0 ) {
					break ;
				}
				// A lane without a list repeats the other's samples; its sums
				// are never taken.
				int const* first = at[0] ;
				int const* second = at[1] ;
				std::size_t n ;
				if( list[0] < 0 ) {
					first = second ;
					n = left[1] ;
				} else if( list[1] < 0 ) {
					second = first ;
					n = left[0] ;
				} else {
					n = std::min( left[0], left[1] ) ;
				}
				if( rows_over_one ) {
					if( skip_zero_rows ) {
						add_paired_samples< true, true >( aa, ab, bb, first, second, n, &sums ) ;
					} else {
						add_paired_samples< false, true >( aa, ab, bb, first, second, n, &sums ) ;
					}
				} else if( skip_zero_rows ) {
					add_paired_samples< true, false >( aa, ab, bb, first, second, n, &sums ) ;
				} else {
					add_paired_samples< false, false >( aa, ab, bb, first, second, n, &sums ) ;
				}
				for( int lane = 0; lane < 2; ++lane ) {
					if( list[lane] >= 0 ) {
						at[lane] += n ;
						left[lane] -= n ;
					}
				}
			}
		}
#else
		void sum_diploid_samples(
			double const* aa,
			double const* ab,
			double const* bb,
			std::vector< std::vector< int > const* > const& lists,
			bool skip_zero_rows,
			bool rows_over_one,
			DiploidSums* result,
			int* counts
		) {
			// Scaling leaves a row that sums to at most 1 as it is.
			( void ) rows_over_one ;
			for( std::size_t l = 0; l < lists.size(); ++l ) {
				DiploidSums sums ;
				int count = 0 ;
				for( int const i: *lists[l] ) {
					if( skip_zero_rows && ( ( aa[i] + ab[i] ) + bb[i] ) == 0.0 ) {
						continue ;
					}
					add_diploid_sample( &sums, aa[i], ab[i], bb[i] ) ;
					++count ;
				}
				result[l] = sums ;
				if( counts ) {
					counts[l] = count ;
				}
			}
		}
#endif

	}

	PerSampleSetComputation::PerSampleSetComputation( std::string const& kind, std::string const& name, SampleRanges const& samples ):
		m_kind( kind ),
		m_name( name ),
		m_samples( samples ),
		m_in_count( 0 ),
		m_in_valid( false )
	{}

	std::string PerSampleSetComputation::get_summary( std::string const& prefix ) const {
		return prefix + m_kind + "( " + m_name + " )" ;
	}

	std::vector< int > const& PerSampleSetComputation::select_samples( SampleRanges const& included_samples ) {
		if( !m_in_valid || included_samples != m_included ) {
			m_in = ridar::impl::intersect_ranges( m_samples, included_samples ) ;
			m_in_count = ridar::impl::count_range( m_in ) ;
			m_in_samples.clear() ;
			for( ridar::SampleRange const& range: m_in ) {
				for( int i = range.begin(); i < range.end(); ++i ) {
					m_in_samples.push_back( i ) ;
				}
			}
			m_included = included_samples ;
			m_in_valid = true ;
		}
		return m_in_samples ;
	}

	void PerSampleSetComputation::operator()(
		ruzerev::VariantIdentifyingData const&,
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		SampleRanges const& included_samples,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		RUZ_CHECK( ploidy.size() == genotypes.rows() ) ;
		select_samples( included_samples ) ;
		compute( genotypes, ploidy, m_in, m_in_count, callback ) ;
	}

	bool PerSampleSetComputation::compute_if_all_diploid(
		Genotypes const& genotypes,
		Ploidy const& ploidy,
		int in_count,
		ResultCallback callback
	) {
		double const* const g0 = genotypes.col( 0 ).data() ;
		double const* const g1 = genotypes.col( 1 ).data() ;
		double const* const g2 = genotypes.col( 2 ).data() ;
		double const* const p = ploidy.data() ;
		DiploidSums sums ;
		int others = 0 ;
		for( int const i: m_in_samples ) {
			impl::add_diploid_sample( &sums, g0[i], g1[i], g2[i] ) ;
			others += int( p[i] != 2.0 ) ;
		}
		if( others > 0 ) {
			return false ;
		}
		compute_diploid( sums, in_count, callback ) ;
		return true ;
	}

	void PerSampleSetComputation::operator()( int in_count, DiploidSums const& sums, ResultCallback callback ) {
		compute_diploid( sums, in_count, callback ) ;
	}

	std::vector< int > PerSampleSetComputation::samples_among( SampleRanges const& samples ) const {
		std::vector< int > result ;
		for( ridar::SampleRange const& range: ridar::impl::intersect_ranges( m_samples, samples ) ) {
			for( int i = range.begin(); i < range.end(); ++i ) {
				result.push_back( i ) ;
			}
		}
		return result ;
	}
}
