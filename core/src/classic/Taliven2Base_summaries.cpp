// The per-variant summaries of the classic tests, computed over the design
// samples before any model is fitted: certainty and information of the
// genotype probabilities, exact Hardy-Weinberg tests and odds ratios.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>
#if defined( __SSE2__ ) && defined( __x86_64__ )
#include <immintrin.h>
#endif
#include "ridar/vector_lanes.hpp"
#include "ruzerev/check.hpp"
#include "classic/Taliven2Base.hpp"

namespace core {
	namespace {
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;

		// A genotype count truncated toward zero for the exact test; false
		// when it is not a number that fits an int.
		bool truncate_count( double count, int* result ) {
			if( !( count > -2147483648.0 && count < 2147483648.0 ) ) {
				return false ;
			}
			*result = static_cast< int >( count ) ;
			return true ;
		}

		// The exact Hardy-Weinberg p-value of expected counts (AA, AB, BB),
		// each truncated to a whole number; NaN when one cannot be.
		double hwe_pvalue( double const* counts ) {
			int AA = 0, AB = 0, BB = 0 ;
			if( !truncate_count( counts[0], &AA ) || !truncate_count( counts[1], &AB ) || !truncate_count( counts[2], &BB ) ) {
				return NaN ;
			}
			return SNPHWE( AB, AA, BB ) ;
		}

		// (estimate, lower bound, upper bound) of the odds ratio
		// (a / b) / (c / d), a and b the case cells, with the bounds of
		// Woolf's method at 1.96 standard errors of its logarithm.
		void odds_ratio( double a, double b, double c, double d, std::vector< double >* result ) {
			RUZ_CHECK( result->size() == 3 ) ;
			if( a == 0 || b == 0 || c == 0 || d == 0 ) {
				std::fill( result->begin(), result->end(), NaN ) ;
				return ;
			}
			double const estimate = ( a / b ) / ( c / d ) ;
			double const s = std::sqrt( 1.0 / a + 1.0 / b + 1.0 / c + 1.0 / d ) ;
			( *result )[0] = estimate ;
			( *result )[1] = std::exp( std::log( estimate ) - 1.96 * s ) ;
			( *result )[2] = std::exp( std::log( estimate ) + 1.96 * s ) ;
		}
	}

	namespace {
		// The sums of sum_complete_genotypes as the vector loops carry them.
		struct RunningSums {
			double AA, AB, BB, mass, largest, allele_count, variance, missing ;
			int n ;
		} ;

#if defined( __SSE2__ ) && defined( __x86_64__ )
		// Two loops in intrinsics rather than one over ridar's lane types:
		// GCC 12 at -O2 compiles such a loop's two-lane copy into code that
		// takes about four times as long (its masked terms become scalar
		// selects and its sums go through memory).

		// Samples `first` on, two at a time while two are left, for what
		// each sample adds; then the sums, each in a lane of its own, take
		// the first sample's terms and then the second's: every sum adds the
		// same terms in the same order as the plain loop. The plain loop's
		// ( b > a ) ? b : a is MAXPD( b, a ), which returns its second
		// operand unless the first is greater. Returns the first sample not
		// taken.
		int sum_two_at_a_time( double const* AA, double const* AB, double const* BB, int first, int n, double limit, RunningSums* sums ) {
			__m128d const lower = _mm_set1_pd( limit ) ;
			__m128d const above = _mm_set1_pd( std::numeric_limits< double >::infinity() ) ;
			__m128d const below = _mm_set1_pd( -std::numeric_limits< double >::infinity() ) ;
			__m128d const two = _mm_set1_pd( 2.0 ) ;
			__m128d const four = _mm_set1_pd( 4.0 ) ;
			__m128d const one = _mm_set1_pd( 1.0 ) ;
			// Lanes (low, high): (AA, AB), (BB, mass), (largest,
			// allele_count), (variance, missing).
			__m128d genotype_sums = _mm_set_pd( sums->AB, sums->AA ) ;
			__m128d third_and_mass = _mm_set_pd( sums->mass, sums->BB ) ;
			__m128d largest_and_alleles = _mm_set_pd( sums->allele_count, sums->largest ) ;
			__m128d variance_and_missing = _mm_set_pd( sums->missing, sums->variance ) ;
			int count = 0 ;
			int i = first ;
			for( ; i + 2 <= n; i += 2 ) {
				__m128d const p0 = _mm_loadu_pd( AA + i ) ;
				__m128d const p1 = _mm_loadu_pd( AB + i ) ;
				__m128d const p2 = _mm_loadu_pd( BB + i ) ;
				__m128d const sum = _mm_add_pd( _mm_add_pd( p0, p1 ), p2 ) ;
				__m128d const keep = _mm_and_pd(
					_mm_cmpge_pd( sum, lower ),
					_mm_and_pd( _mm_cmplt_pd( sum, above ), _mm_cmpgt_pd( sum, below ) )
				) ;
				__m128d const q0 = _mm_and_pd( p0, keep ) ;
				__m128d const q1 = _mm_and_pd( p1, keep ) ;
				__m128d const q2 = _mm_and_pd( p2, keep ) ;
				__m128d const kept_mass = _mm_and_pd( sum, keep ) ;
				__m128d const largest = _mm_max_pd( q2, _mm_max_pd( q1, q0 ) ) ;
				// The row as probability_row takes it: MAXPD( m, 1 ) is m
				// where m > 1 and 1 otherwise, MINPD( 1, m ) 1 where m > 1 and
				// m otherwise; a sample left out has m = 0, and so misses 1.
				__m128d const scale = _mm_div_pd( one, _mm_max_pd( kept_mass, one ) ) ;
				__m128d const s0 = _mm_mul_pd( q0, scale ) ;
				__m128d const s1 = _mm_mul_pd( q1, scale ) ;
				__m128d const s2 = _mm_mul_pd( q2, scale ) ;
				__m128d const mass = _mm_min_pd( one, kept_mass ) ;
				__m128d const missing = _mm_sub_pd( one, mass ) ;
				__m128d const mean = _mm_add_pd( s1, _mm_mul_pd( two, s2 ) ) ;
				__m128d const spread = _mm_sub_pd( _mm_add_pd( s1, _mm_mul_pd( four, s2 ) ), _mm_mul_pd( mean, mean ) ) ;
				genotype_sums = _mm_add_pd( genotype_sums, _mm_unpacklo_pd( s0, s1 ) ) ;
				third_and_mass = _mm_add_pd( third_and_mass, _mm_unpacklo_pd( s2, mass ) ) ;
				largest_and_alleles = _mm_add_pd( largest_and_alleles, _mm_unpacklo_pd( largest, mean ) ) ;
				variance_and_missing = _mm_add_pd( variance_and_missing, _mm_unpacklo_pd( spread, missing ) ) ;
				genotype_sums = _mm_add_pd( genotype_sums, _mm_unpackhi_pd( s0, s1 ) ) ;
				third_and_mass = _mm_add_pd( third_and_mass, _mm_unpackhi_pd( s2, mass ) ) ;
				largest_and_alleles = _mm_add_pd( largest_and_alleles, _mm_unpackhi_pd( largest, mean ) ) ;
				variance_and_missing = _mm_add_pd( variance_and_missing, _mm_unpackhi_pd( spread, missing ) ) ;
				int const mask = _mm_movemask_pd( keep ) ;
				count += ( mask & 1 ) + ( mask >> 1 ) ;
			}
			double lanes[2] ;
			_mm_storeu_pd( lanes, genotype_sums ) ;
			sums->AA = lanes[0] ;
			sums->AB = lanes[1] ;
			_mm_storeu_pd( lanes, third_and_mass ) ;
			sums->BB = lanes[0] ;
			sums->mass = lanes[1] ;
			_mm_storeu_pd( lanes, largest_and_alleles ) ;
			sums->largest = lanes[0] ;
			sums->allele_count = lanes[1] ;
			_mm_storeu_pd( lanes, variance_and_missing ) ;
			sums->variance = lanes[0] ;
			sums->missing = lanes[1] ;
			sums->n += count ;
			return i ;
		}

		// The same four samples at a time with the vectors of AVX (the
		// plain loop's operations, no fused ones): each sample's four terms
		// of either group, (AA, AB, BB, mass) and (largest, allele count,
		// variance, missing), are moved into one vector, the four samples' in
		// turn, and added to the group's sums in sample order.
		__attribute__(( target( "avx" ) ))
		int sum_four_at_a_time( double const* AA, double const* AB, double const* BB, int first, int n, double limit, RunningSums* sums ) {
			__m256d const lower = _mm256_set1_pd( limit ) ;
			__m256d const above = _mm256_set1_pd( std::numeric_limits< double >::infinity() ) ;
			__m256d const below = _mm256_set1_pd( -std::numeric_limits< double >::infinity() ) ;
			__m256d const two = _mm256_set1_pd( 2.0 ) ;
			__m256d const four = _mm256_set1_pd( 4.0 ) ;
			__m256d const one = _mm256_set1_pd( 1.0 ) ;
			// Lanes from the lowest: (AA, AB, BB, mass), (largest,
			// allele_count, variance, missing).
			__m256d genotype_sums = _mm256_set_pd( sums->mass, sums->BB, sums->AB, sums->AA ) ;
			__m256d row_sums = _mm256_set_pd( sums->missing, sums->variance, sums->allele_count, sums->largest ) ;
			int count = 0 ;
			int i = first ;
			for( ; i + 4 <= n; i += 4 ) {
				__m256d const p0 = _mm256_loadu_pd( AA + i ) ;
				__m256d const p1 = _mm256_loadu_pd( AB + i ) ;
				__m256d const p2 = _mm256_loadu_pd( BB + i ) ;
				__m256d const sum = _mm256_add_pd( _mm256_add_pd( p0, p1 ), p2 ) ;
				__m256d const keep = _mm256_and_pd(
					_mm256_cmp_pd( sum, lower, _CMP_GE_OQ ),
					_mm256_and_pd( _mm256_cmp_pd( sum, above, _CMP_LT_OQ ), _mm256_cmp_pd( sum, below, _CMP_GT_OQ ) )
				) ;
				__m256d const q0 = _mm256_and_pd( p0, keep ) ;
				__m256d const q1 = _mm256_and_pd( p1, keep ) ;
				__m256d const q2 = _mm256_and_pd( p2, keep ) ;
				__m256d const kept_mass = _mm256_and_pd( sum, keep ) ;
				__m256d const largest = _mm256_max_pd( q2, _mm256_max_pd( q1, q0 ) ) ;
				__m256d const scale = _mm256_div_pd( one, _mm256_max_pd( kept_mass, one ) ) ;
				__m256d const s0 = _mm256_mul_pd( q0, scale ) ;
				__m256d const s1 = _mm256_mul_pd( q1, scale ) ;
				__m256d const s2 = _mm256_mul_pd( q2, scale ) ;
				__m256d const mass = _mm256_min_pd( one, kept_mass ) ;
				__m256d const missing = _mm256_sub_pd( one, mass ) ;
				__m256d const mean = _mm256_add_pd( s1, _mm256_mul_pd( two, s2 ) ) ;
				__m256d const spread = _mm256_sub_pd( _mm256_add_pd( s1, _mm256_mul_pd( four, s2 ) ), _mm256_mul_pd( mean, mean ) ) ;
				// (x0, y0, x2, y2) and (x1, y1, x3, y3), then sample by
				// sample (x, y, z, w).
				__m256d const a02 = _mm256_unpacklo_pd( s0, s1 ) ;
				__m256d const a13 = _mm256_unpackhi_pd( s0, s1 ) ;
				__m256d const b02 = _mm256_unpacklo_pd( s2, mass ) ;
				__m256d const b13 = _mm256_unpackhi_pd( s2, mass ) ;
				__m256d const c02 = _mm256_unpacklo_pd( largest, mean ) ;
				__m256d const c13 = _mm256_unpackhi_pd( largest, mean ) ;
				__m256d const d02 = _mm256_unpacklo_pd( spread, missing ) ;
				__m256d const d13 = _mm256_unpackhi_pd( spread, missing ) ;
				genotype_sums = _mm256_add_pd( genotype_sums, _mm256_permute2f128_pd( a02, b02, 0x20 ) ) ;
				row_sums = _mm256_add_pd( row_sums, _mm256_permute2f128_pd( c02, d02, 0x20 ) ) ;
				genotype_sums = _mm256_add_pd( genotype_sums, _mm256_permute2f128_pd( a13, b13, 0x20 ) ) ;
				row_sums = _mm256_add_pd( row_sums, _mm256_permute2f128_pd( c13, d13, 0x20 ) ) ;
				genotype_sums = _mm256_add_pd( genotype_sums, _mm256_permute2f128_pd( a02, b02, 0x31 ) ) ;
				row_sums = _mm256_add_pd( row_sums, _mm256_permute2f128_pd( c02, d02, 0x31 ) ) ;
				genotype_sums = _mm256_add_pd( genotype_sums, _mm256_permute2f128_pd( a13, b13, 0x31 ) ) ;
				row_sums = _mm256_add_pd( row_sums, _mm256_permute2f128_pd( c13, d13, 0x31 ) ) ;
				int const mask = _mm256_movemask_pd( keep ) ;
				count += ( mask & 1 ) + ( ( mask >> 1 ) & 1 ) + ( ( mask >> 2 ) & 1 ) + ( mask >> 3 ) ;
			}
			double lanes[4] ;
			_mm256_storeu_pd( lanes, genotype_sums ) ;
			sums->AA = lanes[0] ;
			sums->AB = lanes[1] ;
			sums->BB = lanes[2] ;
			sums->mass = lanes[3] ;
			_mm256_storeu_pd( lanes, row_sums ) ;
			sums->largest = lanes[0] ;
			sums->allele_count = lanes[1] ;
			sums->variance = lanes[2] ;
			sums->missing = lanes[3] ;
			sums->n += count ;
			return i ;
		}
#endif
	}

	void Taliven2Base::sum_complete_genotypes(
		double const* AA,
		double const* AB,
		double const* BB,
		int n,
		double limit,
		ProbabilitySums* design,
		GenotypeSums* genotypes,
		SumsRoute route
	) {
		RUZ_CHECK( n >= 0 ) ;
		int i = 0 ;
#if defined( __SSE2__ ) && defined( __x86_64__ )
		if( route != SumsRoute::plain ) {
			RunningSums sums = {
				genotypes->AA, genotypes->AB, genotypes->BB, design->mass, design->largest, design->allele_count, design->variance,
				genotypes->missing, design->n
			} ;
			bool const four = route == SumsRoute::widest && ridar::lanes::has_avx() ;
			if( four ) {
				i = sum_four_at_a_time( AA, AB, BB, i, n, limit, &sums ) ;
			}
			i = sum_two_at_a_time( AA, AB, BB, i, n, limit, &sums ) ;
			genotypes->AA = sums.AA ;
			genotypes->AB = sums.AB ;
			genotypes->BB = sums.BB ;
			design->mass = sums.mass ;
			design->largest = sums.largest ;
			design->allele_count = sums.allele_count ;
			design->variance = sums.variance ;
			genotypes->missing = sums.missing ;
			design->n = sums.n ;
		}
#else
		( void ) route ;
#endif
		ProbabilitySums sums = *design ;
		GenotypeSums totals = *genotypes ;
		for( ; i < n; ++i ) {
			double const p0 = AA[i] ;
			double const p1 = AB[i] ;
			double const p2 = BB[i] ;
			double const sum = p0 + p1 + p2 ;
			bool const keep = sum >= limit && std::isfinite( sum ) ;
			double const q0 = keep ? p0 : 0.0 ;
			double const q1 = keep ? p1 : 0.0 ;
			double const q2 = keep ? p2 : 0.0 ;
			double const kept_sum = keep ? sum : 0.0 ;
			sums.add( q0, q1, q2, kept_sum, keep ? 1 : 0 ) ;
			double const scale = probability_row::scale( kept_sum ) ;
			totals.AA += q0 * scale ;
			totals.AB += q1 * scale ;
			totals.BB += q2 * scale ;
			totals.missing += probability_row::missing( kept_sum ) ;
		}
		*design = sums ;
		*genotypes = totals ;
	}

	bool Taliven2Base::summaries_from_sums() const {
		return pheno_num < 0 && mpheno_nums.empty() && run.chosen_covariates.empty()
			&& params.method != threshold_method && !params.debugxq ;
	}

	void Taliven2Base::summarise_complete_samples( PerSnpData const& snp ) {
		check_cohort_fields( snp ) ;
		ClassicResults& results = variant_results ;
		ProbabilitySums design ;
		for( std::size_t cohort = 0; cohort < cohort_sample_counts.size(); ++cohort ) {
			PerSnpData::GenotypeMatrix const& genotypes = snp.genotype_probabilities[ cohort ] ;
			RUZ_CHECK( genotypes.cols() == 3 && genotypes.rows() == cohort_sample_counts[ cohort ] ) ;
			int const samples = cohort_sample_counts[ cohort ] ;
			int const before = design.n ;
			GenotypeSums sums ;
			// The matrix is stored by column.
			sum_complete_genotypes(
				genotypes.col( 0 ).data(), genotypes.col( 1 ).data(), genotypes.col( 2 ).data(),
				samples, probability_row::least_mass( params.total_prob_limit ), &design, &sums
			) ;
			// Without a phenotype every sample counts as a control.
			results.case_genotype_counts[ cohort ].assign( { 0.0, 0.0, 0.0 } ) ;
			results.control_genotype_counts[ cohort ].assign( { sums.AA, sums.AB, sums.BB } ) ;
			results.case_missing_mass[ cohort ] = 0.0 ;
			results.control_missing_mass[ cohort ] = sums.missing ;
			results.cohort_design_counts[ cohort ] = design.n - before ;
			results.cohort_case_counts[ cohort ] = 0 ;
			results.cohort_control_counts[ cohort ] = 0 ;
			results.cohort_total_counts[ cohort ] = samples ;
		}
		results.average_maximum_posterior_call = certainty_of( design ) ;
		results.info = information_of( design ) ;
		if( params.hwe ) {
			hwe_test( results ) ;
		}
	}

	Taliven2Base::ProbabilitySums Taliven2Base::sum_probabilities( int n, Matrix const& probabilities ) {
		RUZ_CHECK( n >= 0 && n <= probabilities.Nrows() && probabilities.Ncols() == 3 ) ;
		ProbabilitySums sums ;
		double const* row = probabilities.Store() ;
		for( int i = 0; i < n; ++i, row += 3 ) {
			sums.add( row[0], row[1], row[2] ) ;
		}
		return sums ;
	}

	double Taliven2Base::certainty_of( ProbabilitySums const& sums ) const {
		double const result = ( sums.n > 0 ) ? sums.largest / double( sums.n ) : missing_value ;
		if( params.debugxq ) {
			output_tee() << " calc_certainty : " << sums.largest << " / " << sums.n << " = " << result << "\n" ;
		}
		return result ;
	}

	double Taliven2Base::information_of( ProbabilitySums const& sums ) const {
		// Without samples 0 / 0: NaN, and so is the result.
		double const frequency = ( sums.n > 0 ) ? sums.allele_count / ( 2.0 * sums.mass ) : missing_value ;
		bool const debug = params.debugxq ;
		if( debug ) {
			output_tee() << " calc_info" << "\n"
				<< "  expected allele freq = " << sums.allele_count << " / " << ( 2.0 * sums.mass ) << " = " << frequency << "\n" ;
		}
		double result = 1.0 ;
		if( frequency != 0.0 && frequency != 1.0 ) {
			double const c = 1.0 / ( 1.0 - frequency ) + 1.0 / frequency ;
			double const expected_information = c * 2.0 * sums.mass ;
			double const score_variance = c * c * sums.variance ;
			result = ( expected_information - score_variance ) / expected_information ;
			if( params.debugxq2 ) {
				output_tee() << "  exp_info = " << expected_information << "\n"
					<< "  var_score = " << score_variance << "\n"
					<< "  info = " << result << "\n" ;
			}
		}
		if( debug ) {
			output_tee() << "  expected allele freq = " << frequency << "\n" ;
		}
		return result ;
	}

	double Taliven2Base::calc_certainty( int n, Matrix const& probabilities ) const {
		return certainty_of( sum_probabilities( n, probabilities ) ) ;
	}

	double Taliven2Base::calc_info( int n, Matrix const& probabilities ) const {
		return information_of( sum_probabilities( n, probabilities ) ) ;
	}

	void Taliven2Base::hwe_test( ClassicResults& results ) const {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( results.cohort_hwe_pvalues.size() == cohorts ) ;
		RUZ_CHECK( results.case_genotype_counts.size() == cohorts && results.control_genotype_counts.size() == cohorts ) ;
		bool const debug = params.debugxq ;
		if( debug ) {
			output_tee() << " hwe exact tests" << "\n" ;
		}
		double cases[3] = { 0, 0, 0 } ;
		double controls[3] = { 0, 0, 0 } ;
		for( std::size_t k = 0; k < cohorts; ++k ) {
			std::vector< double > const& case_counts = results.case_genotype_counts[k] ;
			std::vector< double > const& control_counts = results.control_genotype_counts[k] ;
			RUZ_CHECK( case_counts.size() == 3 && control_counts.size() == 3 ) ;
			double counts[3] ;
			for( int g = 0; g < 3; ++g ) {
				counts[g] = case_counts[g] + control_counts[g] ;
				cases[g] += case_counts[g] ;
				controls[g] += control_counts[g] ;
			}
			results.cohort_hwe_pvalues[k] = hwe_pvalue( counts ) ;
			if( debug ) {
				output_tee() << "  cohort " << int( k ) << " genotype counts : " << counts[0] << " " << counts[1] << " " << counts[2] << "\n"
					<< "  cohort " << int( k ) << " hwe exact p-value = " << results.cohort_hwe_pvalues[k] << "\n" ;
			}
		}
		results.cases_hwe_pvalue = hwe_pvalue( cases ) ;
		results.controls_hwe_pvalue = hwe_pvalue( controls ) ;
		if( debug ) {
			output_tee() << "  case genotype counts : " << cases[0] << " " << cases[1] << " " << cases[2] << "\n"
				<< "  cases hwe exact p-value = " << results.cases_hwe_pvalue << "\n"
				<< "  control genotype counts : " << controls[0] << " " << controls[1] << " " << controls[2] << "\n"
				<< "  controls hwe exact p-value = " << results.controls_hwe_pvalue << "\n"
				<< "\n" ;
		}
	}

	void Taliven2Base::odds_ratios( ClassicResults& results, int destination ) const {
		RUZ_CHECK( destination == 0 ) ;
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( results.case_genotype_counts.size() == cohorts && results.control_genotype_counts.size() == cohorts ) ;
		double c[3] = { 0, 0, 0 } ;
		double d[3] = { 0, 0, 0 } ;
		for( std::size_t k = 0; k < cohorts; ++k ) {
			RUZ_CHECK( results.case_genotype_counts[k].size() == 3 && results.control_genotype_counts[k].size() == 3 ) ;
			for( int g = 0; g < 3; ++g ) {
				c[g] += results.case_genotype_counts[k][g] ;
				d[g] += results.control_genotype_counts[k][g] ;
			}
		}
		odds_ratio( c[1], c[0], d[1], d[0], &results.het_odds_ratio ) ;
		odds_ratio( c[2], c[0], d[2], d[0], &results.hom_odds_ratio ) ;
		odds_ratio( 2 * c[2] + c[1], 2 * c[0] + c[1], 2 * d[2] + d[1], 2 * d[0] + d[1], &results.allelic_odds_ratio ) ;
		if( params.debugxq ) {
			ruvuzezezo::OstreamTee& out = output_tee() ;
			out << " odds_ratios" << "\n"
				<< " case genotype counts    : " << c[0] << " " << c[1] << " " << c[2] << "\n"
				<< " control genotype counts : " << d[0] << " " << d[1] << " " << d[2] << "\n" ;
			struct { char const* name ; std::vector< double > const& ratio ; } const lines[] = {
				{ " het odds ratio = ", results.het_odds_ratio },
				{ " hom odds ratio = ", results.hom_odds_ratio },
				{ " all odds ratio = ", results.allelic_odds_ratio }
			} ;
			for( auto const& line: lines ) {
				out << line.name << line.ratio[0] << " [" << line.ratio[1] << "," << line.ratio[2] << "]" << "\n" ;
			}
		}
	}

	double SNPHWE( int heterozygotes, int homozygotes_1, int homozygotes_2 ) {
		// Counts that are no genotype counts have no p-value (rather than
		// ending the run).
		if( heterozygotes < 0 || homozygotes_1 < 0 || homozygotes_2 < 0 ) {
			return NaN ;
		}
		int64_t const h = heterozygotes ;
		int64_t const rare = std::min( homozygotes_1, homozygotes_2 ) ;
		int64_t const common = std::max( homozygotes_1, homozygotes_2 ) ;
		int64_t const N = h + rare + common ;
		if( N == 0 ) {
			return 1.0 ;
		}
		// Copies of the rarer allele; at most N, so the heterozygote count
		// runs from 0 or 1 to R in steps of 2.
		int64_t const R = 2 * rare + h ;

		// Probabilities of every heterozygote count of R's parity, relative to
		// the count `mid` near the most likely one. Reused from call to call.
		static thread_local std::vector< double > storage ;
		if( storage.size() < std::size_t( R + 1 ) ) {
			storage.resize( std::size_t( R + 1 ) ) ;
		}
		double* const P = storage.data() ;
		int64_t mid = static_cast< int64_t >( double( R ) - double( R ) * double( R ) / ( 2.0 * double( N ) ) ) ;
		if( ( mid % 2 ) != ( R % 2 ) ) {
			++mid ;
		}
		P[ mid ] = 1.0 ;
		double sum = 1.0 ;
		int64_t const start_rare = ( R - mid ) / 2 ;
		int64_t const start_common = N - mid - start_rare ;

		// Away from the middle the probabilities fall off steeply. Once they
		// are below 1e-30 of the observed count's (and of the middle's) they
		// can change neither the sum nor the p-value in double precision, so
		// they are not computed; the observed count's side is walked first
		// to learn its probability. Counts left out have probability 0, as
		// have those whose probability underflows.
		double const negligible = 1e-30 ;
		double observed = ( h == mid ) ? 1.0 : 0.0 ;
		double cutoff = negligible * observed ;
		int64_t lowest = mid ;
		int64_t highest = mid ;
		auto walk_down = [&]() {
			double hr = double( start_rare ) ;
			double hc = double( start_common ) ;
			for( int64_t x = mid; x > 1; x -= 2 ) {
				// The ratio to the previous probability first, so that the
				// chain from one probability to the next is a single product.
				double const p = P[x] * ( double( x ) * double( x - 1 ) / ( 4.0 * ( hr + 1.0 ) * ( hc + 1.0 ) ) ) ;
				if( p == 0.0 || p < cutoff ) {
					break ;
				}
				P[ x - 2 ] = p ;
				sum += p ;
				lowest = x - 2 ;
				if( lowest == h ) {
					observed = p ;
					cutoff = negligible * std::min( p, 1.0 ) ;
				}
				hr += 1.0 ;
				hc += 1.0 ;
			}
		} ;
		auto walk_up = [&]() {
			double hr = double( start_rare ) ;
			double hc = double( start_common ) ;
			for( int64_t x = mid; x <= R - 2; x += 2 ) {
				double const p = P[x] * ( 4.0 * hr * hc / ( double( x + 2 ) * double( x + 1 ) ) ) ;
				if( p == 0.0 || p < cutoff ) {
					break ;
				}
				P[ x + 2 ] = p ;
				sum += p ;
				highest = x + 2 ;
				if( highest == h ) {
					observed = p ;
					cutoff = negligible * std::min( p, 1.0 ) ;
				}
				hr -= 1.0 ;
				hc -= 1.0 ;
			}
		} ;
		if( h > mid ) {
			walk_up() ;
			walk_down() ;
		} else {
			walk_down() ;
			walk_up() ;
		}
		// The observed count's probability underflowed: so does the p-value.
		if( observed == 0.0 ) {
			return 0.0 ;
		}
		for( int64_t x = lowest; x <= highest; x += 2 ) {
			P[x] /= sum ;
		}
		double const threshold = P[h] ;
		double pvalue = 0.0 ;
		for( int64_t x = lowest; x <= highest; x += 2 ) {
			if( P[x] <= threshold ) {
				pvalue += P[x] ;
			}
		}
		return std::min( pvalue, 1.0 ) ;
	}
}
