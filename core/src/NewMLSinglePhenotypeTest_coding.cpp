#include <string>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "core/NewMLSinglePhenotypeTest.hpp"
#include "ruzerev/check.hpp"

// Coding of genotype probabilities into predictor levels and their
// probabilities, and the minor predictor counts.

namespace core {
	void NewMLSinglePhenotypeTest::get_dosage(
		Genotypes const& genotypes,
		std::string const& genetic_model,
		ruzerev::Chromosome const& chromosome,
		Ploidy const& ploidy,
		Matrix* result,
		Matrix* levels
	) const {
		bool const three_levels = ( genetic_model == "add" || genetic_model == "gen" || genetic_model == "het+hom" ) ;
		if( three_levels && !chromosome.is_sex_determining() ) {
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
		if( chromosome.is_sex_determining() ) {
			get_variable_ploidy_dosage( genotypes, genetic_model, ploidy, result, levels ) ;
		} else {
			get_diploid_dosage( genotypes, genetic_model, result, levels ) ;
		}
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
		std::string const& genetic_model
	) const {
		Eigen::Index const P = levels.cols() ;
		Vector counts = Vector::Zero( P ) ;
		double total = 0.0 ;
		for( ridar::SampleRange const& range: included_samples ) {
			auto const rows = level_probabilities.middleRows( range.begin(), range.size() ) ;
			// The column sums of (rows x levels), formed as (column sums of
			// rows) x levels.
			counts += ( rows.colwise().sum() * levels ).transpose() ;
			total += rows.sum() ;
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
