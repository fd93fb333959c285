#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <Eigen/Core>
#if defined( __SSE2__ ) && defined( __x86_64__ )
#include <emmintrin.h>
#endif
#include "ruzerev/check.hpp"
#include "ruzerev/VariantEntry.hpp"
#include "ruzerev/string_utils/conversion.hpp"
#include "classic/SinglePhenotypeTest.hpp"
#include "classic/design_sample_checks.hpp"
#include "classic/fit_support.hpp"

namespace core {
	namespace {
		double const infinity = std::numeric_limits< double >::infinity() ;

		// All ones when value is finite and at least `lower`, all zeros
		// otherwise (NaN included).
		inline uint64_t finite_and_at_least( double value, double lower ) {
#if defined( __SSE2__ ) && defined( __x86_64__ )
			// Compared in vector registers, whose results are masks already:
			// a compiler leaves them as they are instead of branching.
			__m128d const v = _mm_set_sd( value ) ;
			__m128d const ok = _mm_and_pd(
				_mm_cmpge_sd( v, _mm_set_sd( lower ) ),
				_mm_and_pd( _mm_cmplt_sd( v, _mm_set_sd( infinity ) ), _mm_cmpgt_sd( v, _mm_set_sd( -infinity ) ) )
			) ;
			return uint64_t( _mm_cvtsi128_si64( _mm_castpd_si128( ok ) ) ) ;
#else
			return ( value >= lower && std::isfinite( value ) ) ? ~uint64_t( 0 ) : 0 ;
#endif
		}

		// All ones when value equals `target`, all zeros otherwise.
		inline uint64_t equal_to( double value, double target ) {
#if defined( __SSE2__ ) && defined( __x86_64__ )
			return uint64_t( _mm_cvtsi128_si64( _mm_castpd_si128( _mm_cmpeq_sd( _mm_set_sd( value ), _mm_set_sd( target ) ) ) ) ) ;
#else
			return ( value == target ) ? ~uint64_t( 0 ) : 0 ;
#endif
		}

		// The value when `mask` is all ones, +0 when it is all zeros.
		inline double kept( double value, uint64_t mask ) {
			uint64_t bits ;
			std::memcpy( &bits, &value, sizeof bits ) ;
			bits &= mask ;
			std::memcpy( &value, &bits, sizeof bits ) ;
			return value ;
		}

		// All ones for a usable genotype, as a mask, so that no branch
		// follows from it: a probability mass (`sum`) of at least the limit
		// (-total_prob_limit means the same under every method), and under
		// the threshold method a call (`*call`) at least as probable as the
		// threshold. Probabilities that are not all
		// finite numbers are no usable genotype under any method (finite
		// ones have a finite sum, and a finite largest one).
		template< bool threshold >
		inline uint64_t usable_genotype( double p0, double p1, double p2, double sum, double call_threshold, double total_probability_limit, int* call ) {
			if( threshold ) {
				double largest ;
				*call = most_probable_genotype( p0, p1, p2, &largest ) ;
				return finite_and_at_least( largest, call_threshold ) & finite_and_at_least( sum, total_probability_limit ) ;
			}
			return finite_and_at_least( sum, total_probability_limit ) ;
		}

		// Writes one sample's covariate columns (all but the intercept) of
		// the packed design, `stride` apart, from its row of the template.
		inline void write_covariate_row( double const* template_row, int columns, std::size_t stride, double* target ) {
			// Three columns (three continuous covariates) written without a
			// loop (the same case at every sample: a branch predicted).
			if( columns == 3 ) {
				target[0] = template_row[0] ;
				target[ stride ] = template_row[1] ;
				target[ 2 * stride ] = template_row[2] ;
			} else {
				for( int j = 0; j < columns; ++j ) {
					target[ std::size_t( j ) * stride ] = template_row[j] ;
				}
			}
		}

		// A cohort's genotype sums and missing mass of cases and of
		// controls. Each sample is added to both, with +0 for the other's
		// samples, since the two come in no predictable order; without a
		// case/control outcome every sample counts as a control.
		class CaseControlSums {
		public:
#if defined( __SSE2__ ) && defined( __x86_64__ )
			// The sums two to a register: (case AA, case AB), (control AA,
			// control AB), (case BB, control BB) and (case missing, control
			// missing).
			explicit CaseControlSums( bool case_control ):
				m_case_pair( _mm_setzero_pd() ),
				m_control_pair( _mm_setzero_pd() ),
				m_BB_pair( _mm_setzero_pd() ),
				m_missing_pair( _mm_setzero_pd() ),
				m_case_control_lanes( _mm_castsi128_pd( _mm_set1_epi64x( case_control ? -1 : 0 ) ) ),
				m_control_lane( _mm_castsi128_pd( _mm_set_epi64x( -1, 0 ) ) ),
				m_one( _mm_set1_pd( 1.0 ) )
			{}

			void add( double y, double AA, double AB, double BB, double missing ) {
				__m128d const is_case = _mm_and_pd( _mm_cmpeq_pd( _mm_set1_pd( y ), m_one ), m_case_control_lanes ) ;
				__m128d const AA_AB = _mm_set_pd( AB, AA ) ;
				m_case_pair = _mm_add_pd( m_case_pair, _mm_and_pd( is_case, AA_AB ) ) ;
				m_control_pair = _mm_add_pd( m_control_pair, _mm_andnot_pd( is_case, AA_AB ) ) ;
				// All ones in the case lane for a case, in the control lane
				// for a control.
				__m128d const own_lane = _mm_xor_pd( is_case, m_control_lane ) ;
				m_BB_pair = _mm_add_pd( m_BB_pair, _mm_and_pd( own_lane, _mm_set1_pd( BB ) ) ) ;
				m_missing_pair = _mm_add_pd( m_missing_pair, _mm_and_pd( own_lane, _mm_set1_pd( missing ) ) ) ;
			}

			template< typename Totals >
			void write( Totals* totals ) const {
				totals->case_AA = _mm_cvtsd_f64( m_case_pair ) ;
				totals->case_AB = _mm_cvtsd_f64( _mm_unpackhi_pd( m_case_pair, m_case_pair ) ) ;
				totals->case_BB = _mm_cvtsd_f64( m_BB_pair ) ;
				totals->control_AA = _mm_cvtsd_f64( m_control_pair ) ;
				totals->control_AB = _mm_cvtsd_f64( _mm_unpackhi_pd( m_control_pair, m_control_pair ) ) ;
				totals->control_BB = _mm_cvtsd_f64( _mm_unpackhi_pd( m_BB_pair, m_BB_pair ) ) ;
				totals->case_missing = _mm_cvtsd_f64( m_missing_pair ) ;
				totals->control_missing = _mm_cvtsd_f64( _mm_unpackhi_pd( m_missing_pair, m_missing_pair ) ) ;
			}

		private:
			__m128d m_case_pair ;
			__m128d m_control_pair ;
			__m128d m_BB_pair ;
			__m128d m_missing_pair ;
			__m128d const m_case_control_lanes ;
			__m128d const m_control_lane ;
			__m128d const m_one ;
#else
			explicit CaseControlSums( bool case_control ): m_case_control( case_control ) {}

			void add( double y, double AA, double AB, double BB, double missing ) {
				uint64_t const is_case = m_case_control ? equal_to( y, 1.0 ) : 0 ;
				m_case_AA += kept( AA, is_case ) ;
				m_case_AB += kept( AB, is_case ) ;
				m_case_BB += kept( BB, is_case ) ;
				m_case_missing += kept( missing, is_case ) ;
				m_control_AA += kept( AA, ~is_case ) ;
				m_control_AB += kept( AB, ~is_case ) ;
				m_control_BB += kept( BB, ~is_case ) ;
				m_control_missing += kept( missing, ~is_case ) ;
			}

			template< typename Totals >
			void write( Totals* totals ) const {
				totals->case_AA = m_case_AA ;
				totals->case_AB = m_case_AB ;
				totals->case_BB = m_case_BB ;
				totals->control_AA = m_control_AA ;
				totals->control_AB = m_control_AB ;
				totals->control_BB = m_control_BB ;
				totals->case_missing = m_case_missing ;
				totals->control_missing = m_control_missing ;
			}

		private:
			bool const m_case_control ;
			double m_case_AA = 0, m_case_AB = 0, m_case_BB = 0, m_case_missing = 0 ;
			double m_control_AA = 0, m_control_AB = 0, m_control_BB = 0, m_control_missing = 0 ;
#endif
		public:
			// Adds one sample of the cohort, with outcome y, as its genotype
			// counts: counts of calls (`call`) under the threshold method,
			// sums of probabilities otherwise (a row taken as probability_row
			// takes it); a sample without a usable genotype or call (`keep`
			// all zeros and `present` 0, its probabilities q and their sum +0)
			// misses 1.
			template< bool threshold >
			void add_genotype( double y, double q0, double q1, double q2, double kept_sum, int call, uint64_t keep, int present ) {
				double const scale = probability_row::scale( kept_sum ) ;
				double const AA = threshold ? kept( double( call == 0 ), keep ) : q0 * scale ;
				double const AB = threshold ? kept( double( call == 1 ), keep ) : q1 * scale ;
				double const BB = threshold ? kept( double( call == 2 ), keep ) : q2 * scale ;
				double const missing = threshold ? double( 1 - present ) : probability_row::missing( kept_sum ) ;
				add( y, AA, AB, BB, missing ) ;
			}
		} ;

		// The rows of probs (three values a row) and of Ymat's first column
		// from the first row not yet filled (`n` of them filled), one
		// complete sample at a time: a sample without a usable genotype has
		// its rows written and not counted (`present` 0), so that the next
		// design sample's overwrite them.
		struct DesignRows {
			double* probabilities ;
			double* response ;
			int response_stride ;
			int n ;

			void add( double q0, double q1, double q2, double y, int present ) {
				probabilities[0] = q0 ;
				probabilities[1] = q1 ;
				probabilities[2] = q2 ;
				probabilities += 3 * present ;
				// Column 1 of Xmat holds the intercept already (see
				// set_storage).
				*response = y ;
				response += response_stride * present ;
				n += present ;
			}
		} ;
	}

	std::string SinglePhenotypeTest::get_summary( std::string const& prefix ) const {
		return prefix + "SinglePhenotypeTest\n" ;
	}

	void SinglePhenotypeTest::create_matrices( PerSnpData const& snp, int pheno_num ) {
		std::size_t const cohorts = cohort_sample_counts.size() ;
		RUZ_CHECK( pheno_num >= -1 && ( pheno_num == -1 || std::size_t( pheno_num ) < phenotype_types.size() ) ) ;
		check_cohort_fields( snp ) ;

		bool const binary = pheno_num != -1 && phenotype_types[ pheno_num ] == "B" ;
		bool const threshold = params.method == threshold_method ;
		std::vector< int > const& covariates = run.chosen_covariates ;
		bool const debug = params.debugxq ;
		if( debug ) {
			trace_design_covariates() ;
			ruvuzezezo::OstreamTee& out = output_tee() ;
			for( int covariate: covariates ) {
				out << column_types[ covariate - 1 ] << " " ;
			}
			out << "\n" ;
		}

		// The sample loop, made once for each combination of the settings that
		// decide its branches, so that the common case (expected probabilities,
		// no covariates) runs without them.
		typedef void ( SinglePhenotypeTest::*AddCohort )( PerSnpData const&, std::size_t, int, bool, CohortTotals*, int*, int* ) ;
		static AddCohort const add_cohorts[2][2][2] = {
			{
				{ &SinglePhenotypeTest::add_cohort< false, false, false >, &SinglePhenotypeTest::add_cohort< false, false, true > },
				{ &SinglePhenotypeTest::add_cohort< false, true, false >, &SinglePhenotypeTest::add_cohort< false, true, true > }
			},
			{
				{ &SinglePhenotypeTest::add_cohort< true, false, false >, &SinglePhenotypeTest::add_cohort< true, false, true > },
				{ &SinglePhenotypeTest::add_cohort< true, true, false >, &SinglePhenotypeTest::add_cohort< true, true, true > }
			}
		} ;
		AddCohort const add = add_cohorts[ threshold ][ pheno_num != -1 ][ !covariates.empty() ] ;

		m_design_rows_filled = covariates.empty() ;
		if( !covariates.empty() ) {
			find_complete_samples( pheno_num, binary ) ;
			find_covariate_separation( pheno_num, binary ) ;
			// The sample loop writes the covariate columns of the packed
			// design as it goes.
			packed_design().reserve_columns( m_template_columns + 2 ) ;
			m_packed_design_valid = false ;
		}
		// The samples the covariates alone separate, as the whole set has
		// them, are left out of the design (not of the summaries).
		bool const leave_out = m_covariate_separation_active && m_leave_out_separated ;
		LeftOut const wanted = leave_out ? LeftOut::whole_set : LeftOut::none ;
		if( !covariates.empty() && m_left_out_kind != wanted ) {
			if( leave_out ) {
				m_left_out_of_tests = m_covariate_separation.separated() ;
			} else {
				m_left_out_of_tests.assign( std::size_t( m_template_rows ), 0 ) ;
			}
			m_left_out_kind = wanted ;
		}
		int n = 0 ;
		int k = 0 ;
		auto const add_samples = [&]() {
			m_design_sums = ProbabilitySums() ;
			m_excluded_count = 0 ;
			m_tests_left_out = 0 ;
			n = 0 ;
			k = 0 ;
			for( std::size_t cohort = 0; cohort < cohorts; ++cohort ) {
				CohortTotals totals ;
				( this->*add )( snp, cohort, pheno_num, binary, &totals, &n, &k ) ;
				variant_results.case_genotype_counts[ cohort ].assign( { totals.case_AA, totals.case_AB, totals.case_BB } ) ;
				variant_results.control_genotype_counts[ cohort ].assign( { totals.control_AA, totals.control_AB, totals.control_BB } ) ;
				variant_results.case_missing_mass[ cohort ] = totals.case_missing ;
				variant_results.control_missing_mass[ cohort ] = totals.control_missing ;
				variant_results.cohort_design_counts[ cohort ] = totals.design ;
				variant_results.cohort_case_counts[ cohort ] = totals.cases ;
				variant_results.cohort_control_counts[ cohort ] = totals.controls ;
				variant_results.cohort_total_counts[ cohort ] = totals.complete ;
				m_tests_left_out += totals.left_out ;
			}
		} ;
		add_samples() ;
		if( leave_out && m_excluded_count > m_tests_left_out ) {
			// Samples without a genotype here may leave others that the
			// covariates alone separate, although the whole set does not:
			// those too are left out of this variant's tests.
			int const separated = m_covariate_separation.for_variant( snp.index, m_excluded.data(), m_excluded_count, &m_variant_separated ) ;
			if( separated > m_covariate_separation.count() ) {
				m_left_out_of_tests.swap( m_variant_separated ) ;
				m_left_out_kind = LeftOut::variant ;
				add_samples() ;
			}
		}

		if( !covariates.empty() && n > 0 ) {
			design_from_template( n, k ) ;
		} else {
			// The intercept alone (in Xmat's first column for the whole run),
			// or no sample.
			finish_design( n, k ) ;
		}
		// A constant case/control outcome fits to no effect (a p-value of
		// 1) by itself; a constant continuous one would not.
		m_design_phenotype_is_constant = pheno_num != -1 && phenotype_types[ pheno_num ] == "P" && design_phenotype_is_constant() ;
	}

	bool SinglePhenotypeTest::design_phenotype_is_constant() const {
		int const n = number_of_samples ;
		if( n < 2 ) {
			return false ;
		}
		// Column 1 of Ymat, rows 1 .. n; a phenotype that varies differs
		// from the first within a few rows.
		int const stride = Ymat.Ncols() ;
		double const* y = Ymat.Store() ;
		double const first = *y ;
		for( int i = 1; i < n; ++i ) {
			y += stride ;
			if( *y != first ) {
				return false ;
			}
		}
		return true ;
	}

	int SinglePhenotypeTest::place_covariate_columns() {
		std::vector< int > const& covariates = run.chosen_covariates ;
		m_covariate_columns.resize( covariates.size() ) ;
		int column = 2 ;
		for( std::size_t c = 0; c < covariates.size(); ++c ) {
			int const covariate = covariates[c] ;
			CovariateColumn& place = m_covariate_columns[c] ;
			place.first = column ;
			if( column_types[ covariate - 1 ] == "D" ) {
				// Its indicators, and the refusal of a design too wide for
				// them, are left to populate_xmat_covariate_columns.
				place.direct = false ;
				column += int( value_mappings[ value_mapping_indices[ covariate - 1 ] ]->get_number_of_distinct_mapped_values() ) - 1 ;
			} else {
				place.direct = column_types[ covariate - 1 ] == "C" && column < number_of_xmat_columns && column <= Xmat.Ncols() ;
				column += 1 ;
			}
		}
		return column ;
	}

	void SinglePhenotypeTest::find_complete_samples( int pheno_num, bool binary ) {
		if( m_complete_samples_phenotype == pheno_num && m_complete_samples.size() == cohort_sample_counts.size() ) {
			return ;
		}
		std::vector< int > const& covariates = run.chosen_covariates ;
		bool const case_control = pheno_num != -1 && binary ;
		m_complete_samples.assign( cohort_sample_counts.size(), CompleteSamples() ) ;
		int template_rows = 0 ;
		for( std::size_t cohort = 0; cohort < cohort_sample_counts.size(); ++cohort ) {
			std::vector< std::vector< double > > const& phenotypes = phenotype_values[ cohort ] ;
			std::vector< std::vector< double > > const& cohort_covariates = covariate_values[ cohort ] ;
			RUZ_CHECK( phenotypes.size() == std::size_t( cohort_sample_counts[ cohort ] ) && cohort_covariates.size() == phenotypes.size() ) ;
			CompleteSamples& complete = m_complete_samples[ cohort ] ;
			complete.first_template_row = template_rows ;
			for( std::size_t sample = 0; sample < phenotypes.size(); ++sample ) {
				// Without a phenotype every response is 0.
				double const y = ( pheno_num == -1 ) ? 0.0 : phenotypes[ sample ][ pheno_num ] ;
				// NaN is the settings' missing value.
				if( std::isnan( y ) || any_covariate_missing( cohort_covariates[ sample ], covariates ) ) {
					continue ;
				}
				complete.samples.push_back( int( sample ) ) ;
				complete.responses.push_back( y ) ;
				for( int covariate: covariates ) {
					complete.covariate_rows.push_back( cohort_covariates[ sample ][ covariate ] ) ;
				}
				if( case_control ) {
					if( y == 0.0 ) {
						++complete.controls ;
					} else {
						++complete.cases ;
					}
				}
			}
			template_rows += int( complete.samples.size() ) ;
		}
		m_template_rows = template_rows ;
		m_complete_samples_phenotype = pheno_num ;
		m_packed_design_valid = false ;
		m_packed_columns_checked = false ;
		m_covariate_cross_products_valid = false ;
		m_packed_excluded.clear() ;
		m_covariate_separation_active = false ;
		m_covariate_separation_phenotype = -2 ;
		m_left_out_of_tests.assign( std::size_t( m_template_rows ), 0 ) ;
		m_left_out_kind = LeftOut::none ;
		if( !covariates.empty() ) {
			make_design_template() ;
		}
	}

	void SinglePhenotypeTest::find_covariate_separation( int pheno_num, bool binary ) {
		if( m_covariate_separation_phenotype == pheno_num ) {
			return ;
		}
		m_covariate_separation_phenotype = pheno_num ;
		m_covariate_separation_active = false ;
		// Only the frequentist tests of a case/control phenotype leave the
		// samples out: a Bayesian prior gives the level's coefficient a mode.
		if( pheno_num == -1 || !binary || params.frequentist.empty() || m_template_rows == 0 ) {
			return ;
		}
		// The design's rows without the genetic columns: the intercept, then
		// the template's columns (all of them: the collinearity check of a
		// variant drops only columns the others make up).
		std::size_t const width = std::size_t( std::max( m_template_columns - 1, 0 ) ) ;
		std::size_t const columns = width + 1 ;
		std::vector< double > rows( static_cast< std::size_t >( m_template_rows ) * columns ) ;
		std::vector< double > outcome( static_cast< std::size_t >( m_template_rows ) ) ;
		for( std::size_t cohort = 0; cohort < m_complete_samples.size(); ++cohort ) {
			CompleteSamples const& complete = m_complete_samples[ cohort ] ;
			for( std::size_t e = 0; e < complete.samples.size(); ++e ) {
				std::size_t const row = std::size_t( complete.first_template_row ) + e ;
				rows[ row * columns ] = 1.0 ;
				std::copy(
					m_design_template.begin() + std::ptrdiff_t( row * width ),
					m_design_template.begin() + std::ptrdiff_t( ( row + 1 ) * width ),
					rows.begin() + std::ptrdiff_t( row * columns + 1 )
				) ;
				outcome[ row ] = complete.responses[e] ;
			}
		}
		int const separated = m_covariate_separation.start( rows.data(), columns, m_template_rows, int( columns ), outcome.data(), 2, run.storage_if_any() ) ;
		m_covariate_separation_active = true ;
		if( separated > 0 ) {
			// Said once, on a line of its own (the first variant's progress
			// may be on the screen); the results file counts them.
			output_tee() << "\n" << m_covariate_separation.said(
				separation_column_names( columns ), {}, "the frequentist tests", "the genotype counts and the Bayesian tests"
			) ;
		}
		output_tee() << m_covariate_separation.undecided() ;
	}

	std::vector< separation::ColumnName > SinglePhenotypeTest::separation_column_names( std::size_t columns ) const {
		// The intercept, then each covariate's columns where
		// place_covariate_columns put them (from design column 2): a
		// discrete covariate's indicators by level, its last level the
		// baseline.
		typedef separation::ColumnName Name ;
		std::vector< Name > names( columns, Name{ "", Name::other } ) ;
		std::vector< int > const& covariates = run.chosen_covariates ;
		for( std::size_t c = 0; c < covariates.size() && c < m_covariate_columns.size(); ++c ) {
			int const covariate = covariates[c] ;
			std::string const& name = run.covariate_names[ std::size_t( covariate - 1 ) ] ;
			std::size_t const first = std::size_t( m_covariate_columns[c].first - 1 ) ;
			if( column_types[ covariate - 1 ] == "D" ) {
				ValueMapping const& mapping = *value_mappings[ value_mapping_indices[ covariate - 1 ] ] ;
				std::size_t const levels = mapping.get_number_of_distinct_mapped_values() ;
				for( std::size_t level = 1; level < levels && first + level - 1 < columns; ++level ) {
					names[ first + level - 1 ] = Name{
						name + "=" + ruzerev::string_utils::to_string( mapping.get_unmapped_value( ruzerev::VariantEntry( int( level ) ) ) ), Name::level
					} ;
				}
			} else if( first < columns ) {
				std::vector< std::string > const& conditioning = run.conditioning_covariate_names ;
				bool const dosage = std::find( conditioning.begin(), conditioning.end(), name ) != conditioning.end() ;
				names[ first ] = Name{ name, dosage ? Name::conditioning : Name::other } ;
			}
		}
		return names ;
	}

	void SinglePhenotypeTest::make_design_template() {
		std::vector< int > const& covariates = run.chosen_covariates ;
		std::size_t const width = covariates.size() ;
		int const columns = place_covariate_columns() - 1 ;
		CovariateColumn const* const covariate_columns = m_covariate_columns.data() ;
		std::size_t const rows = std::size_t( m_template_rows ) ;
		m_template_columns = columns ;
		std::size_t const template_width = std::size_t( std::max( columns - 1, 0 ) ) ;
		m_design_template.assign( rows * template_width, 0.0 ) ;
		m_excluded.assign( rows + 1, 0 ) ;
		// Each sample's row is written where the design builders write it,
		// in row 1 of Xmat (whose rows the fits that read them refill for
		// each variant), and moved into the template from there.
		double* const xrow = Xmat.Store() ;
		for( std::size_t cohort = 0; cohort < m_complete_samples.size(); ++cohort ) {
			CompleteSamples const& complete = m_complete_samples[ cohort ] ;
			std::vector< std::vector< double > > const& cohort_covariates = covariate_values[ cohort ] ;
			double const* values = complete.covariate_rows.data() ;
			for( std::size_t e = 0; e < complete.samples.size(); ++e, values += width ) {
				for( std::size_t c = 0; c < width; ++c ) {
					int const covariate = covariates[c] ;
					CovariateColumn const place = covariate_columns[c] ;
					if( place.direct ) {
						xrow[ place.first - 1 ] = values[c] ;
					} else {
						populate_xmat_covariate_columns(
							1,
							place.first,
							cohort_covariates[ complete.samples[e] ][ covariate ],
							column_types[ covariate - 1 ],
							*value_mappings[ value_mapping_indices[ covariate - 1 ] ]
						) ;
					}
				}
				std::size_t const row = std::size_t( complete.first_template_row ) + e ;
				std::copy( xrow + 1, xrow + 1 + template_width, m_design_template.begin() + std::ptrdiff_t( row * template_width ) ) ;
			}
		}
		rescale_raw_covariate_columns() ;
		m_design_rows_filled = false ;
	}

	void SinglePhenotypeTest::rescale_raw_covariate_columns() {
		std::size_t const width = std::size_t( std::max( m_template_columns - 1, 0 ) ) ;
		std::size_t const rows = std::size_t( m_template_rows ) ;
		m_template_centres.assign( width, 0.0 ) ;
		m_template_scales.assign( width, 0.0 ) ;
		m_template_rescaled = false ;
		// Normalised covariates have mean 0 and standard deviation 1 over
		// the cohorts already.
		if( !params.use_raw_covariates || rows < 2 ) {
			return ;
		}
		for( CovariateColumn const& place: m_covariate_columns ) {
			if( !place.direct ) {
				continue ;
			}
			RUZ_CHECK( place.first >= 2 && std::size_t( place.first - 2 ) < width ) ;
			double* const column = m_design_template.data() + ( place.first - 2 ) ;
			// The deviations are divided by the largest of them before they
			// are squared: neither values near 1e-160 nor an offset far
			// above the spread lose the standard deviation.
			double sum = 0.0 ;
			for( std::size_t i = 0; i < rows; ++i ) {
				sum += column[ i * width ] ;
			}
			// Values offset far above their spread have a mean that a double
			// holds only to the offset's last digit: the deviations are
			// taken from it and then from their own mean (`rest`, exact
			// where the values are close to the mean), so that the column
			// is centred to the spread's last digit.
			double const mean = sum / double( rows ) ;
			double deviations = 0.0 ;
			for( std::size_t i = 0; i < rows; ++i ) {
				deviations += column[ i * width ] - mean ;
			}
			double const rest = deviations / double( rows ) ;
			double largest = 0.0 ;
			for( std::size_t i = 0; i < rows; ++i ) {
				largest = std::max( largest, std::fabs( ( column[ i * width ] - mean ) - rest ) ) ;
			}
			if( !( largest > 0.0 ) || !std::isfinite( largest ) ) {
				// A constant column stays as it is, for the collinearity
				// check to leave out as it leaves out a normalised one.
				continue ;
			}
			double squares = 0.0 ;
			for( std::size_t i = 0; i < rows; ++i ) {
				double const d = ( ( column[ i * width ] - mean ) - rest ) / largest ;
				squares += d * d ;
			}
			double const scale = largest * std::sqrt( squares / double( rows - 1 ) ) ;
			if( !( scale > 0.0 ) || !std::isfinite( scale ) ) {
				continue ;
			}
			for( std::size_t i = 0; i < rows; ++i ) {
				column[ i * width ] = ( ( column[ i * width ] - mean ) - rest ) / scale ;
			}
			m_template_centres[ std::size_t( place.first - 2 ) ] = mean + rest ;
			m_template_scales[ std::size_t( place.first - 2 ) ] = scale ;
			m_template_rescaled = true ;
		}
	}

	void SinglePhenotypeTest::design_from_template( int n, int k ) {
		RUZ_CHECK( k == m_template_columns && n + m_excluded_count == m_template_rows ) ;
		fit_support::PackedDesign& packed = packed_design() ;
		// The sample loop wrote columns 1 .. k - 1; column 0 is the
		// intercept.
		std::fill( packed.design.data(), packed.design.data() + n, 1.0 ) ;
		bool const same_samples = m_packed_columns_checked && !params.debugxq
			&& std::size_t( m_excluded_count ) == m_packed_excluded.size()
			&& std::equal( m_packed_excluded.begin(), m_packed_excluded.end(), m_excluded.begin() ) ;
		if( same_samples ) {
			// The samples of the variant before, whose design was checked
			// already: its kept columns move left as the check moved them.
			for( std::size_t j = 0; j < m_packed_columns.size(); ++j ) {
				if( m_packed_columns[j] != j ) {
					double const* const source = packed.design.data() + m_packed_columns[j] * packed.stride ;
					std::copy( source, source + n, packed.design.data() + j * packed.stride ) ;
				}
			}
			m_packed_design_valid = true ;
			number_of_genetic_columns = 1 ;
			number_of_samples = n ;
			number_of_design_columns = int( m_packed_columns.size() ) ;
			return ;
		}
		m_packed_excluded.assign( m_excluded.begin(), m_excluded.begin() + m_excluded_count ) ;
		m_packed_columns.clear() ;
		for( int j = 0; j < k; ++j ) {
			m_packed_columns.push_back( std::size_t( j ) ) ;
		}
		DesignView const view = { packed.design.data(), 1, packed.stride, true } ;
		finish_design( n, k, view ) ;
		if( number_of_design_columns < k ) {
			m_packed_columns = kept_design_columns() ;
			RUZ_CHECK( m_packed_columns.size() == std::size_t( number_of_design_columns ) ) ;
		}
		m_packed_design_valid = true ;
		m_packed_columns_checked = true ;
		// The check summed C'C of all k columns when it had more than 10
		// samples and more than one column; the kept columns' block of it.
		m_covariate_cross_products_valid = n > 10 && k > 1 ;
		if( m_covariate_cross_products_valid ) {
			std::vector< double > const& all = checked_cross_products() ;
			std::size_t const kept = m_packed_columns.size() ;
			m_covariate_cross_products.resize( kept * kept ) ;
			for( std::size_t a = 0; a < kept; ++a ) {
				for( std::size_t b = 0; b < kept; ++b ) {
					m_covariate_cross_products[ a * kept + b ] = all[ m_packed_columns[a] * std::size_t( k ) + m_packed_columns[b] ] ;
				}
			}
		}
	}

	void SinglePhenotypeTest::pack_covariate_design() {
		fit_support::PackedDesign& packed = packed_design() ;
		packed.reserve_columns( m_template_columns + 2 ) ;
		std::size_t const rows = std::size_t( m_template_rows ) ;
		std::size_t const design_rows = rows - m_packed_excluded.size() ;
		for( std::size_t j = 0; j < m_packed_columns.size(); ++j ) {
			double* target = packed.design.data() + j * packed.stride ;
			if( m_packed_columns[j] == 0 ) {
				// The intercept is ones in every row: written, not read from
				// the template, which halves its memory traffic.
				std::fill( target, target + design_rows, 1.0 ) ;
				continue ;
			}
			std::size_t const width = std::size_t( m_template_columns - 1 ) ;
			double const* const source = m_design_template.data() + ( m_packed_columns[j] - 1 ) ;
			// The runs of design samples between the samples left out.
			std::size_t from = 0 ;
			for( int left_out: m_packed_excluded ) {
				for( std::size_t row = from; row < std::size_t( left_out ); ++row ) {
					*target++ = source[ row * width ] ;
				}
				from = std::size_t( left_out ) + 1 ;
			}
			for( std::size_t row = from; row < rows; ++row ) {
				*target++ = source[ row * width ] ;
			}
		}
		m_packed_design_valid = true ;
	}

	void SinglePhenotypeTest::design_cross_products( int k, int g, double* result ) {
		fit_support::PackedDesign const& packed = packed_design() ;
		int const n = number_of_samples ;
		int const p = k + g ;
		bool const covariates_summed = !run.chosen_covariates.empty() && m_covariate_cross_products_valid
			&& m_covariate_cross_products.size() == std::size_t( k ) * std::size_t( k ) ;
		if( !covariates_summed ) {
			regression::cross_products( packed.design.data(), packed.stride, n, p, result ) ;
			return ;
		}
		// Those entries serve the quick test of the singular values, whose
		// allowance for rounding holds for sums in any order; the exact
		// singular values are taken from the design itself.
		for( int a = 0; a < k; ++a ) {
			for( int b = 0; b < k; ++b ) {
				result[ a * p + b ] = m_covariate_cross_products[ std::size_t( a * k + b ) ] ;
			}
		}
		double const* const x = packed.design.data() ;
		std::size_t const stride = packed.stride ;
		for( int b = k; b < p; ++b ) {
			double const* const xb = x + std::size_t( b ) * stride ;
			for( int a = 0; a <= b; ++a ) {
				double const* const xa = x + std::size_t( a ) * stride ;
				result[ a * p + b ] = result[ b * p + a ] = regression::dot_product( xa, xb, n ) ;
			}
		}
	}

	void SinglePhenotypeTest::pack_design_with_cross_products( int k, int g, double* result ) {
		bool const covariates_summed = !run.chosen_covariates.empty() && m_covariate_cross_products_valid
			&& m_covariate_cross_products.size() == std::size_t( k ) * std::size_t( k ) ;
		if( !covariates_summed || g != 1 || k < 2 || k > 5 ) {
			pack_design( k, g ) ;
			design_cross_products( k, g, result ) ;
			return ;
		}
		// One genetic column beside a few covariates: copied into the packed
		// design on the pass that sums its products with them, instead of
		// being read once more for each.
		fit_support::PackedDesign& packed = packed_design() ;
		int const n = number_of_samples ;
		int const p = k + 1 ;
		RUZ_CHECK( n >= 0 && std::size_t( n ) <= packed.stride && n <= Gmat.Nrows() && Gmat.Ncols() >= 1 ) ;
		packed.reserve_columns( p ) ;
		ensure_packed_covariate_design() ;
		double* const x = packed.design.data() ;
		std::size_t const stride = packed.stride ;
		double const* const genetic = Gmat.Store() ;
		std::size_t const genetic_stride = std::size_t( Gmat.Ncols() ) ;
		double* const packed_genetic = x + std::size_t( k ) * stride ;
		double products[6] ;
		switch( k ) {
			case 2: fit_support::pack_genetic_column_with_products< 2 >( x, stride, genetic, genetic_stride, n, packed_genetic, products ) ; break ;
			case 3: fit_support::pack_genetic_column_with_products< 3 >( x, stride, genetic, genetic_stride, n, packed_genetic, products ) ; break ;
			case 4: fit_support::pack_genetic_column_with_products< 4 >( x, stride, genetic, genetic_stride, n, packed_genetic, products ) ; break ;
			default: fit_support::pack_genetic_column_with_products< 5 >( x, stride, genetic, genetic_stride, n, packed_genetic, products ) ; break ;
		}
		packed.pack_response( Ymat, n, p ) ;
		for( int a = 0; a < k; ++a ) {
			for( int b = 0; b < k; ++b ) {
				result[ a * p + b ] = m_covariate_cross_products[ std::size_t( a * k + b ) ] ;
			}
			result[ a * p + k ] = result[ k * p + a ] = products[a] ;
		}
		result[ k * p + k ] = products[k] ;
	}

	void SinglePhenotypeTest::ensure_packed_covariate_design() {
		if( !m_packed_design_valid ) {
			pack_covariate_design() ;
		}
	}

	void SinglePhenotypeTest::fill_design_rows( DesignScale scale ) {
		// Only a rescaled template makes the two scales differ.
		scale = m_template_rescaled ? scale : eFittedScale ;
		if( m_design_rows_filled && m_design_rows_scale == scale ) {
			return ;
		}
		m_design_rows_filled = true ;
		m_design_rows_scale = scale ;
		int const n = number_of_samples ;
		int const k = number_of_design_columns ;
		if( n == 0 ) {
			return ;
		}
		ensure_packed_covariate_design() ;
		fit_support::PackedDesign const& packed = packed_design() ;
		RUZ_CHECK( k >= 1 && k <= Xmat.Ncols() && n <= Xmat.Nrows() ) ;
		std::size_t const stride = std::size_t( Xmat.Ncols() ) ;
		double* const X = Xmat.Store() ;
		for( int j = 0; j < k; ++j ) {
			double const* const column = packed.design.data() + std::size_t( j ) * packed.stride ;
			double* x = X + j ;
			// Packed column j holds design column m_packed_columns[j], the
			// template's column one before it (the intercept has none).
			std::size_t const design_column = ( std::size_t( j ) < m_packed_columns.size() ) ? m_packed_columns[ std::size_t( j ) ] : std::size_t( j ) ;
			double const column_scale = ( scale == eRawScale && design_column >= 1 && design_column <= m_template_scales.size() )
				? m_template_scales[ design_column - 1 ] : 0.0 ;
			if( column_scale > 0.0 ) {
				double const centre = m_template_centres[ design_column - 1 ] ;
				for( int i = 0; i < n; ++i, x += stride ) {
					*x = column[i] * column_scale + centre ;
				}
				continue ;
			}
			for( int i = 0; i < n; ++i, x += stride ) {
				*x = column[i] ;
			}
		}
	}

	SinglePhenotypeTest::CovariateRows SinglePhenotypeTest::covariate_rows( CompleteSamples const& complete_samples, int rows ) {
		// The template and the list were made for the covariates' columns
		// when the complete samples were found.
		RUZ_CHECK( m_excluded.size() == std::size_t( m_template_rows ) + 1 ) ;
		fit_support::PackedDesign& packed = packed_design() ;
		RUZ_CHECK(
			packed.design.size() >= packed.stride * std::size_t( m_template_columns )
			&& std::size_t( rows ) + complete_samples.samples.size() <= packed.stride
		) ;
		CovariateRows result ;
		result.columns = m_template_columns - 1 ;
		result.template_row = m_design_template.data() + std::size_t( complete_samples.first_template_row ) * std::size_t( result.columns ) ;
		result.stride = packed.stride ;
		result.packed_covariates = packed.design.data() + packed.stride ;
		result.excluded = m_excluded.data() ;
		result.excluded_count = m_excluded_count ;
		result.first_template_row = complete_samples.first_template_row ;
		return result ;
	}

	inline void SinglePhenotypeTest::CovariateRows::write( int e, int n, int present ) {
		excluded[ excluded_count ] = first_template_row + e ;
		excluded_count += 1 - present ;
		write_covariate_row( template_row, columns, stride, packed_covariates + n ) ;
		template_row += columns ;
	}

	template< bool threshold, bool with_phenotype, bool with_covariates >
	void SinglePhenotypeTest::add_cohort(
		PerSnpData const& snp,
		std::size_t cohort,
		int pheno_num,
		bool binary,
		CohortTotals* totals,
		int* rows,
		int* columns
	) {
		CohortInputs const inputs = cohort_inputs( snp, cohort, *rows ) ;
		PerSnpData::GenotypeMatrix const& genotypes = inputs.genotypes ;
		find_complete_samples( with_phenotype ? pheno_num : -1, binary ) ;
		CompleteSamples const& complete_samples = m_complete_samples[ cohort ] ;
		int const* const sample_of = complete_samples.samples.data() ;
		double const* const responses = complete_samples.responses.data() ;
		int const complete = int( complete_samples.samples.size() ) ;
		// The matrix is stored by column.
		double const* const AA_column = genotypes.col( 0 ).data() ;
		double const* const AB_column = genotypes.col( 1 ).data() ;
		double const* const BB_column = genotypes.col( 2 ).data() ;
		double const total_probability_limit = probability_row::least_mass( params.total_prob_limit ) ;
		double const call_threshold = params.call_thresh ;
		int const ymat_stride = Ymat.Ncols() ;
		DesignRows design = { probs.Store() + std::size_t( *rows ) * 3, Ymat.Store() + std::size_t( *rows ) * ymat_stride, ymat_stride, *rows } ;
		int const first_row = *rows ;
		ProbabilitySums design_sums = m_design_sums ;
		// Without a phenotype nothing is a case or a control.
		CaseControlSums case_control_sums( with_phenotype && binary ) ;
		// The design columns are copied from the template after the samples
		// (design_from_template); here only the samples it leaves out are
		// listed, by their template rows.
		CovariateRows covariates = with_covariates ? covariate_rows( complete_samples, *rows ) : CovariateRows() ;
		char const* const left_out_of_tests = with_covariates ? m_left_out_of_tests.data() + complete_samples.first_template_row : nullptr ;
		int left_out = 0 ;

		for( int e = 0; e < complete; ++e ) {
			int const sample = sample_of[e] ;
			double const y = responses[e] ;
			double const p0 = AA_column[ sample ] ;
			double const p1 = AB_column[ sample ] ;
			double const p2 = BB_column[ sample ] ;
			// The probability mass; the same value as 0 + p0 + p1 + p2 (up
			// to the sign of a zero, which no test below sees).
			double const sum = p0 + p1 + p2 ;
			int call = 0 ;
			uint64_t const keep = usable_genotype< threshold >( p0, p1, p2, sum, call_threshold, total_probability_limit, &call ) ;

			// From here on no branch on the genotypes, whose missing ones
			// come in no order a processor could predict: a sample whose
			// genotype is missing has its rows written (as zeros where they
			// are summed) and not counted (the next design sample's rows
			// overwrite them), and its zeros leave every sum as it was (no
			// sum is ever -0).
			int const present = int( keep & 1 ) ;
			double const q0 = kept( p0, keep ) ;
			double const q1 = kept( p1, keep ) ;
			double const q2 = kept( p2, keep ) ;
			// A sample the covariates alone separate is counted in the
			// summaries and left out of the design.
			int const tested = with_covariates ? present & ( 1 - int( left_out_of_tests[e] ) ) : present ;
			left_out += present - tested ;
			if( with_covariates ) {
				covariates.write( e, design.n, tested ) ;
			}
			design.add( q0, q1, q2, y, tested ) ;
			double const kept_sum = kept( sum, keep ) ;
			design_sums.add( q0, q1, q2, kept_sum, present ) ;
			case_control_sums.add_genotype< threshold >( y, q0, q1, q2, kept_sum, call, keep, present ) ;
		}
		int const n = design.n ;
		if( n > first_row ) {
			*columns = with_covariates ? std::max( *columns, m_template_columns ) : 1 ;
		}
		case_control_sums.write( totals ) ;
		totals->design = n - first_row + left_out ;
		totals->left_out = left_out ;
		totals->cases = complete_samples.cases ;
		totals->controls = complete_samples.controls ;
		totals->complete = complete ;
		m_design_sums = design_sums ;
		if( with_covariates ) {
			m_excluded_count = covariates.excluded_count ;
		}
		*rows = n ;
	}

	void SinglePhenotypeTest::setgen3( Matrix* design_row, double genotype, int model, double mean1, double mean2 ) const {
		RUZ_CHECK( design_row->Nrows() >= 1 ) ;
		int const P = design_row->Ncols() ;
		double* const row = design_row->Store() ;
		switch( model ) {
			case eAdditive:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = genotype - mean1 ;
				break ;
			case eDominant:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype > 0 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			case eRecessive:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype > 1 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			case eGeneral:
				RUZ_CHECK( P >= 2 ) ;
				row[ P - 2 ] = genotype - mean1 ;
				row[ P - 1 ] = ( genotype == 1 ? 1.0 : 0.0 ) - mean2 ;
				break ;
			case eHeterozygote:
				RUZ_CHECK( P >= 1 ) ;
				row[ P - 1 ] = ( genotype == 1 ? 1.0 : 0.0 ) - mean1 ;
				break ;
			default:
				break ;
		}
	}
}
