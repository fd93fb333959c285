#include <cstdint>
#include <string>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "ruzerev/check.hpp"

#if defined( EIGEN_VECTORIZE_SSE2 ) && !defined( EIGEN_VECTORIZE_AVX )
#define CORE_NEWML_FUSED_LEVEL_SUMS 1
#endif

// Coding of genotype probabilities into predictor levels and their
// probabilities, and the minor predictor counts.

namespace core {
#ifdef CORE_NEWML_FUSED_LEVEL_SUMS
	namespace {
		// Over rows [begin, begin + n) of the L columns of an N-row matrix:
		// each column's sum, added as Eigen adds a column segment (packets
		// of two from the first 16-byte aligned value, in two running sums,
		// four values a step, then one packet more where two or three values
		// are left, the packet's halves, the unaligned first value and the
		// odd last one), and the total, added as Eigen adds the whole
		// block (one running packet from row begin through every column in
		// turn, then the odd rows left over). Where a range has two rows or
		// more, each column is read once for both: the column's packets
		// (from its first aligned value) go into its two running sums as the
		// total's packets (from row begin) go into the total, and they are
		// the same packets where row begin is aligned. Every sum starts from
		// -0, which the first value added leaves as that value.
		template< int L >
		void fused_level_sums( double const* data, Eigen::Index N, Eigen::Index begin, Eigen::Index n, double* column_sums, double* total ) {
			if( n == 0 ) {
				for( int j = 0; j < L; ++j ) {
					column_sums[j] = 0.0 ;
				}
				*total = 0.0 ;
				return ;
			}
			if( n == 1 ) {
				// A single row: its values in turn.
				double result = data[ begin ] ;
				for( int j = 0; j < L; ++j ) {
					column_sums[j] = data[ Eigen::Index( j ) * N + begin ] ;
				}
				for( int j = 1; j < L; ++j ) {
					result += data[ Eigen::Index( j ) * N + begin ] ;
				}
				*total = result ;
				return ;
			}
			Eigen::Index const packets = n / 2 ;
			__m128d const negative_zero = _mm_set1_pd( -0.0 ) ;
			__m128d all = negative_zero ;
			for( int j = 0; j < L; ++j ) {
				double const* const x = data + Eigen::Index( j ) * N + begin ;
				Eigen::Index const start = Eigen::Index( ( reinterpret_cast< std::uintptr_t >( x ) / sizeof( double ) ) & 1u ) ;
				Eigen::Index const m = n - start ;
				// The column's packets taken in pairs by its two running sums.
				Eigen::Index const paired = ( m >= 4 ) ? ( m & ~Eigen::Index( 3 ) ) / 2 : 0 ;
				__m128d sum0 = negative_zero, sum1 = negative_zero ;
				Eigen::Index k = 0 ;
				if( start == 0 ) {
					for( ; k < paired; k += 2 ) {
						__m128d const t0 = _mm_loadu_pd( x + 2 * k ) ;
						__m128d const t1 = _mm_loadu_pd( x + 2 * k + 2 ) ;
						all = _mm_add_pd( _mm_add_pd( all, t0 ), t1 ) ;
						sum0 = _mm_add_pd( sum0, t0 ) ;
						sum1 = _mm_add_pd( sum1, t1 ) ;
					}
				} else {
					for( ; k < paired; k += 2 ) {
						all = _mm_add_pd( _mm_add_pd( all, _mm_loadu_pd( x + 2 * k ) ), _mm_loadu_pd( x + 2 * k + 2 ) ) ;
						sum0 = _mm_add_pd( sum0, _mm_loadu_pd( x + 1 + 2 * k ) ) ;
						sum1 = _mm_add_pd( sum1, _mm_loadu_pd( x + 3 + 2 * k ) ) ;
					}
				}
				for( ; k < packets; ++k ) {
					all = _mm_add_pd( all, _mm_loadu_pd( x + 2 * k ) ) ;
				}
				// The column's sum finished; a column with fewer than two
				// values from its aligned one is added value by value.
				if( m < 2 ) {
					double result = x[0] ;
					for( Eigen::Index i = 1; i < n; ++i ) {
						result += x[i] ;
					}
					column_sums[j] = result ;
					continue ;
				}
				__m128d column = ( m >= 4 ) ? _mm_add_pd( sum0, sum1 ) : negative_zero ;
				if( m & 2 ) {
					column = _mm_add_pd( column, _mm_loadu_pd( x + start + 2 * paired ) ) ;
				}
				double halves[2] ;
				_mm_storeu_pd( halves, column ) ;
				double result = halves[0] + halves[1] ;
				if( start > 0 ) {
					result += x[0] ;
				}
				if( m & 1 ) {
					result += x[ n - 1 ] ;
				}
				column_sums[j] = result ;
			}
			double halves[2] ;
			_mm_storeu_pd( halves, all ) ;
			double result = halves[0] + halves[1] ;
			Eigen::Index const packeted = packets * 2 ;
			if( packeted < n ) {
				for( int j = 0; j < L; ++j ) {
					result += data[ Eigen::Index( j ) * N + begin + packeted ] ;
				}
			}
			*total = result ;
		}

		// The per-range sums of L level columns (above) times the levels,
		// added up over the ranges into counts (P entries, zero on entry)
		// and total.
		template< int L >
		void fused_counts(
			NewMLSinglePhenotypeTest::Matrix const& probabilities,
			NewMLSinglePhenotypeTest::Matrix const& levels,
			ridar::SampleRanges const& ranges,
			NewMLSinglePhenotypeTest::Vector* counts,
			double* total
		) {
			Eigen::Index const P = levels.cols() ;
			double const* const data = probabilities.data() ;
			Eigen::Index const N = probabilities.rows() ;
			double sums[ L ] ;
			for( ridar::SampleRange const& range: ranges ) {
				double range_total = 0.0 ;
				fused_level_sums< L >( data, N, range.begin(), range.size(), sums, &range_total ) ;
				// The product (sums x levels) by hand: with at most two
				// nonzero terms per column the order is free, and Eigen's
				// dynamic-size product would allocate once per range.
				for( Eigen::Index q = 0; q < P; ++q ) {
					double const* const level = levels.col( q ).data() ;
					double value = sums[0] * level[0] ;
					for( int l = 1; l < L; ++l ) {
						value += sums[l] * level[l] ;
					}
					( *counts )( q ) += value ;
				}
				*total += range_total ;
			}
		}

		// Whether (sums x levels) is the same whatever order its terms are
		// added in: no column of levels has more than two nonzero values, and
		// a sum of two terms (plus zeros) does not depend on their order.
		bool order_free_product( NewMLSinglePhenotypeTest::Matrix const& levels ) {
			for( Eigen::Index p = 0; p < levels.cols(); ++p ) {
				int nonzero = 0 ;
				for( Eigen::Index l = 0; l < levels.rows(); ++l ) {
					nonzero += ( levels( l, p ) != 0.0 ) ? 1 : 0 ;
				}
				if( nonzero > 2 ) {
					return false ;
				}
			}
			return true ;
		}
	}
#endif

	bool NewMLSinglePhenotypeTest::levels_are_genotypes( std::string const& genetic_model, ruzerev::Chromosome const& chromosome ) {
		bool const three_levels = ( genetic_model == "add" || genetic_model == "gen" || genetic_model == "het+hom" ) ;
		return three_levels && !chromosome.is_sex_determining() ;
	}

	void NewMLSinglePhenotypeTest::get_dosage(
		Genotypes const& genotypes,
		std::string const& genetic_model,
		ruzerev::Chromosome const& chromosome,
		Ploidy const& ploidy,
		Matrix* result,
		Matrix* levels
	) const {
		if( levels_are_genotypes( genetic_model, chromosome ) ) {
			// The levels are the genotypes themselves: copy and apply the
			// threshold in one pass. The total is summed in the same order as
			// below, so the rows kept are the same.
			RUZ_CHECK( result != 0 ) ;
			RUZ_CHECK( genotypes.cols() == 3 ) ;
			Matrix dummy ;
			get_diploid_dosage( Genotypes( 0, 3 ), genetic_model, &dummy, levels ) ;
			Eigen::Index const N = genotypes.rows() ;
			result->resize( N, 3 ) ;
			double const* const g0 = genotypes.col( 0 ).data() ;
			double const* const g1 = genotypes.col( 1 ).data() ;
			double const* const g2 = genotypes.col( 2 ).data() ;
			double* const r0 = result->col( 0 ).data() ;
			double* const r1 = result->col( 1 ).data() ;
			double* const r2 = result->col( 2 ).data() ;
			double const threshold = m_probability_threshold ;
			Eigen::Index i = 0 ;
#if defined( __SSE2__ )
			// Two rows at a time, with the same sums and comparison as the
			// loop below.
			__m128d const limit = _mm_set1_pd( threshold ) ;
			__m128d const zero = _mm_setzero_pd() ;
			for( ; i + 2 <= N; i += 2 ) {
				__m128d const a = _mm_loadu_pd( g0 + i ) ;
				__m128d const b = _mm_loadu_pd( g1 + i ) ;
				__m128d const c = _mm_loadu_pd( g2 + i ) ;
				__m128d const dropped = _mm_cmplt_pd( _mm_add_pd( _mm_add_pd( _mm_add_pd( zero, a ), b ), c ), limit ) ;
				_mm_storeu_pd( r0 + i, _mm_andnot_pd( dropped, a ) ) ;
				_mm_storeu_pd( r1 + i, _mm_andnot_pd( dropped, b ) ) ;
				_mm_storeu_pd( r2 + i, _mm_andnot_pd( dropped, c ) ) ;
			}
#endif
			for( ; i < N; ++i ) {
				double const a = g0[i], b = g1[i], c = g2[i] ;
				bool const kept = !( ( ( 0.0 + a ) + b ) + c < threshold ) ;
				r0[i] = kept ? a : 0.0 ;
				r1[i] = kept ? b : 0.0 ;
				r2[i] = kept ? c : 0.0 ;
			}
			return ;
		}
		if( !chromosome.is_sex_determining() ) {
			get_diploid_dosage( genotypes, genetic_model, result, levels ) ;
			// Too little probability to be called: the sample carries no
			// weight. Judged on the genotypes, summed as the flow sums them to
			// choose the samples of the fit: the coded columns add the same
			// values in another order, whose total can fall on the other side
			// of the threshold (0.01 + 0.01 + 0.08 against 0.01 + 0.09), and a
			// sample in the fit with no probability makes every fit fail.
			// A NaN total compares false and leaves the row alone.
			RUZ_CHECK( result->rows() == genotypes.rows() ) ;
			Eigen::Index const N = result->rows() ;
			Eigen::Index const L = result->cols() ;
			double* const p = result->data() ;
			for( Eigen::Index i = 0; i < N; ++i ) {
				if( m_probability_threshold > genotypes( i, 0 ) + genotypes( i, 1 ) + genotypes( i, 2 ) ) {
					for( Eigen::Index l = 0; l < L; ++l ) {
						p[ l * N + i ] = 0.0 ;
					}
				}
			}
			return ;
		}
		get_variable_ploidy_dosage( genotypes, genetic_model, ploidy, result, levels ) ;
		// Too little probability to be called: the sample carries no weight.
		// A NaN total compares false and leaves the row alone.
		Eigen::Index const N = result->rows() ;
		Eigen::Index const L = result->cols() ;
		double* const p = result->data() ;
		for( Eigen::Index i = 0; i < N; ++i ) {
			double total = 0.0 ;
			for( Eigen::Index l = 0; l < L; ++l ) {
				total += p[ l * N + i ] ;
			}
			if( total < m_probability_threshold ) {
				for( Eigen::Index l = 0; l < L; ++l ) {
					p[ l * N + i ] = 0.0 ;
				}
			}
		}
	}

	void NewMLSinglePhenotypeTest::get_diploid_dosage(
		Genotypes const& genotypes,
		std::string const& genetic_model,
		Matrix* result,
		Matrix* levels
	) const {
		RUZ_CHECK( result != 0 ) ;
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		Eigen::Index const N = genotypes.rows() ;
		auto const g0 = genotypes.col( 0 ) ;
		auto const g1 = genotypes.col( 1 ) ;
		auto const g2 = genotypes.col( 2 ) ;
		if( genetic_model == "add" ) {
			*result = genotypes ;
			levels->resize( 3, 1 ) ;
			*levels << 0, 1, 2 ;
		} else if( genetic_model == "dom" || genetic_model == "rec" || genetic_model == "het" ) {
			result->resize( N, 2 ) ;
			if( genetic_model == "dom" ) {
				result->col( 0 ) = g0 ;
				result->col( 1 ) = g1 + g2 ;
			} else if( genetic_model == "rec" ) {
				result->col( 0 ) = g0 + g1 ;
				result->col( 1 ) = g2 ;
			} else {
				result->col( 0 ) = g0 + g2 ;
				result->col( 1 ) = g1 ;
			}
			levels->resize( 2, 1 ) ;
			*levels << 0, 1 ;
		} else if( genetic_model == "gen" ) {
			// B-allele count and heterozygote indicator.
			*result = genotypes ;
			levels->resize( 3, 2 ) ;
			*levels << 0, 0,
			           1, 1,
			           2, 0 ;
		} else if( genetic_model == "het+hom" ) {
			// Heterozygote and BB-homozygote indicators.
			*result = genotypes ;
			levels->resize( 3, 2 ) ;
			*levels << 0, 0,
			           1, 0,
			           0, 1 ;
		}
	}

	void NewMLSinglePhenotypeTest::get_variable_ploidy_dosage(
		Genotypes const& genotypes,
		std::string const& genetic_model,
		Ploidy const& ploidy,
		Matrix* result,
		Matrix* levels
	) const {
		RUZ_CHECK( result != 0 ) ;
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		RUZ_CHECK( ploidy.size() == genotypes.rows() ) ;
		Eigen::Index const N = genotypes.rows() ;
		bool const two_levels = ( genetic_model == "dom" || genetic_model == "rec" || genetic_model == "het" ) ;
		bool const five_levels = ( genetic_model == "gen" || genetic_model == "het+hom" ) ;
		if( !( genetic_model == "add" || two_levels || five_levels ) ) {
			return ;
		}
		result->setZero( N, genetic_model == "add" ? 3 : ( two_levels ? 2 : 5 ) ) ;
		for( Eigen::Index i = 0; i < N; ++i ) {
			double const g0 = genotypes( i, 0 ), g1 = genotypes( i, 1 ), g2 = genotypes( i, 2 ) ;
			if( ploidy( i ) == 2 ) {
				if( genetic_model == "dom" ) {
					( *result )( i, 0 ) = g0 ;
					( *result )( i, 1 ) = g1 + g2 ;
				} else if( genetic_model == "rec" ) {
					( *result )( i, 0 ) = g0 + g1 ;
					( *result )( i, 1 ) = g2 ;
				} else if( genetic_model == "het" ) {
					( *result )( i, 0 ) = g0 + g2 ;
					( *result )( i, 1 ) = g1 ;
				} else {
					( *result )( i, 0 ) = g0 ;
					( *result )( i, 1 ) = g1 ;
					( *result )( i, 2 ) = g2 ;
				}
			} else if( ploidy( i ) == 1 ) {
				// Haploid: A in column 0 and B in column 1 of the genotypes.
				if( genetic_model == "add" ) {
					( *result )( i, 0 ) = g0 ;
					( *result )( i, 2 ) = g1 ;
				} else if( two_levels ) {
					( *result )( i, 0 ) = g0 ;
					( *result )( i, 1 ) = g1 ;
				} else {
					( *result )( i, 3 ) = g0 ;
					( *result )( i, 4 ) = g1 ;
				}
			} else {
				// No copy, or ploidy unknown: no weight.
				RUZ_CHECK( ploidy( i ) == 0 || ploidy( i ) == -1 ) ;
			}
		}
		if( genetic_model == "add" ) {
			// The B-allele fraction: a hemizygous B counts as a homozygous BB.
			levels->resize( 3, 1 ) ;
			*levels << 0, 0.5, 1 ;
		} else if( two_levels ) {
			levels->resize( 2, 1 ) ;
			*levels << 0, 1 ;
		} else if( genetic_model == "gen" ) {
			levels->resize( 5, 2 ) ;
			*levels << 0, 0,
			           1, 1,
			           2, 0,
			           0, 0,
			           1, 0 ;
		} else {
			levels->resize( 5, 2 ) ;
			*levels << 0, 0,
			           1, 0,
			           0, 1,
			           0, 0,
			           0, 1 ;
		}
	}

	NewMLSinglePhenotypeTest::Vector NewMLSinglePhenotypeTest::compute_minor_predictor_counts(
		Matrix const& level_probabilities,
		Matrix const& levels,
		SampleRanges const& included_samples,
		std::string const& genetic_model,
		bool fused_sums
	) const {
		Eigen::Index const P = levels.cols() ;
		Eigen::Index const L = level_probabilities.cols() ;
		Vector counts = Vector::Zero( P ) ;
		double total = 0.0 ;
#ifdef CORE_NEWML_FUSED_LEVEL_SUMS
		fused_sums = fused_sums && ( L == 2 || L == 3 ) && levels.rows() == L && order_free_product( levels ) ;
#else
		fused_sums = false ;
#endif
		if( fused_sums ) {
#ifdef CORE_NEWML_FUSED_LEVEL_SUMS
			if( L == 3 ) {
				fused_counts< 3 >( level_probabilities, levels, included_samples, &counts, &total ) ;
			} else {
				fused_counts< 2 >( level_probabilities, levels, included_samples, &counts, &total ) ;
			}
#endif
		} else {
			for( ridar::SampleRange const& range: included_samples ) {
				auto const rows = level_probabilities.middleRows( range.begin(), range.size() ) ;
				// The column sums of (rows x levels), formed as (column sums of
				// rows) x levels.
				counts += ( rows.colwise().sum() * levels ).transpose() ;
				total += rows.sum() ;
			}
		}
		if( P == 0 ) {
			return counts ;
		}
		if( genetic_model == "add" || genetic_model == "gen" ) {
			// An allele count folds at half the number of alleles: with levels
			// 0, 1, 2 at total; with the B-allele fraction of sex chromosomes
			// (levels 0, 0.5, 1) at total / 2, so that a variant fixed for B
			// reports its minor count there too.
			double const alleles_per_sample = ( levels.rows() > 0 ) ? levels.col( 0 ).maxCoeff() : 2.0 ;
			double const alleles = alleles_per_sample * total ;
			if( counts( 0 ) > alleles / 2 ) {
				counts( 0 ) = alleles - counts( 0 ) ;
			}
		} else if( counts( 0 ) > total / 2 ) {
			counts( 0 ) = total - counts( 0 ) ;
		}
		if( ( genetic_model == "gen" || genetic_model == "het+hom" ) && P > 1 ) {
			if( counts( 1 ) > total / 2 ) {
				counts( 1 ) = total - counts( 1 ) ;
			}
		}
		return counts ;
	}
}
