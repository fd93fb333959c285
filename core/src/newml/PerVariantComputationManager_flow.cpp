#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#if defined( __SSE2__ )
#include <emmintrin.h>
#endif
#include "core/PerSnpData.hpp"
#include "core/PerVariantComputationManager.hpp"
#include "core/RunData.hpp"
#include "newml/GenotypeCountComputation.hpp"
#include "newml/InfoMeasureComputation.hpp"
#include "ridar/Error.hpp"
#include "ruzerev/Error.hpp"
#include "ruzerev/check.hpp"

// What the likelihood-based run does for one variant, and the per-sample-set
// computations it registers.

namespace core {
	char const* const PerVariantComputationManager::undetermined_coding_comment = "model_not_fit:haploid_genotype_coding_not_determined" ;

	void PerVariantComputationManager::operator()( PerSnpData* snp, ResultCallback callback ) {
		RUZ_CHECK( snp != nullptr ) ;
		RUZ_CHECK( static_cast< bool >( callback ) ) ;
		m_coding_undetermined = false ;
		get_genotype_calls( *snp, &m_genotype_calls, &m_ploidy, callback ) ;
		if( m_coding_undetermined ) {
			// Every genotype is missing: the comment names the coding that
			// could not be determined, not the count the fit then lacks.
			ResultCallback const plain = callback ;
			callback = [plain]( std::string const& name, ruzerev::VariantEntry const& value ) {
				plain( name, name == "comment" ? ruzerev::VariantEntry( std::string( undetermined_coding_comment ) ) : value ) ;
			} ;
			callback( "comment", std::string( undetermined_coding_comment ) ) ;
		}
		if( !m_called_samples_known ) {
			m_called_samples = get_included_samples( m_genotype_calls ) ;
		}
		ridar::impl::intersect_ranges(
			m_test->get_globally_included_samples(),
			m_called_samples,
			&m_included
		) ;
		SampleRanges const& included = m_included ;
		if( m_ploidy_all_diploid ) {
			// Every sample diploid: the sums of all sets are formed together,
			// then each computation reports from its set's sums.
			if( !m_plan_ready ) {
				make_plan() ;
			}
			// Each set's list holds its samples included for the whole run;
			// those whose genotype is not called this time have rows of zeros
			// (with a threshold above 0, a called row sums to at least the
			// threshold) and are left out as the sums are formed.
			impl::sum_diploid_samples(
				m_genotype_calls.col( 0 ).data(), m_genotype_calls.col( 1 ).data(), m_genotype_calls.col( 2 ).data(),
				m_set_samples, m_probability_threshold > 0.0, m_rows_over_one, m_set_sums.data(), m_set_counts.data()
			) ;
			for( PlannedComputation const& planned: m_plan ) {
				if( planned.set >= 0 ) {
					std::size_t const set = std::size_t( planned.set ) ;
					( *planned.set_computation )( m_set_counts[ set ], m_set_sums[ set ], callback ) ;
				} else {
					( *planned.computation )( snp->snp, m_genotype_calls, m_ploidy, included, callback ) ;
				}
			}
		} else {
			for( auto const& computation: m_computations ) {
				( *computation.second )( snp->snp, m_genotype_calls, m_ploidy, included, callback ) ;
			}
		}
		try {
			// The rows below the threshold (the test's is no higher) are
			// zeros already: the test takes the genotypes over where it can,
			// and leaves a matrix that the next variant's are copied into.
			if( m_probability_threshold >= m_test->get_probability_threshold() ) {
				m_called_samples_known = false ;
				m_test->take_genotypes( snp->snp, &m_genotype_calls, m_ploidy, included, callback ) ;
			} else {
				( *m_test )( snp->snp, m_genotype_calls, m_ploidy, included, callback ) ;
			}
		}
		catch( ridar::ModelFitError const& ) {
			callback( "comment", "model_could_not_be_fit" ) ;
		}
	}

	void PerVariantComputationManager::get_genotype_calls(
		PerSnpData const& snp,
		PerVariantComputation::Genotypes* genotypes,
		PerVariantComputation::Ploidy* ploidy,
		ResultCallback callback
	) {
		RUZ_CHECK( genotypes && ploidy ) ;
		Eigen::Index const N = m_number_of_samples ;
		genotypes->resize( N, 3 ) ;
		// Copied cohort by cohort; a row with too little probability to call
		// anything is missing (a sum of exactly the threshold is kept), and so
		// is a row holding NaN, which is how a GEN file writes a missing
		// genotype ("nan nan nan"): kept, it would carry NaN into every sum.
		double* const g0 = genotypes->col( 0 ).data() ;
		double* const g1 = genotypes->col( 1 ).data() ;
		double* const g2 = genotypes->col( 2 ).data() ;
		double const threshold = m_probability_threshold ;
		// A row counts as called as get_included_samples() would count it
		// after the copy: a zeroed row only when the threshold is above 0.
		bool const zeroed_rows_missing = threshold > 0.0 ;
		m_called_samples.clear() ;
		m_called_samples_known = false ;
		Eigen::Index range_begin = -1 ;
		Eigen::Index row = 0 ;
		bool over_one = false ;
		for( PerSnpData::GenotypeMatrix const& cohort: snp.genotype_probabilities ) {
			Eigen::Index const n = cohort.rows() ;
			RUZ_CHECK( cohort.cols() == 3 && row + n <= N ) ;
			double const* const c0 = cohort.col( 0 ).data() ;
			double const* const c1 = cohort.col( 1 ).data() ;
			double const* const c2 = cohort.col( 2 ).data() ;
			// Row k (of all samples) is called or not: a run of called rows
			// opens or closes.
			auto const track = [&]( Eigen::Index k, bool called ) {
				if( called && range_begin < 0 ) {
					range_begin = k ;
				} else if( !called && range_begin >= 0 ) {
					m_called_samples.push_back( ridar::SampleRange( int( range_begin ), int( k ) ) ) ;
					range_begin = -1 ;
				}
			} ;
			Eigen::Index i = 0 ;
#if defined( __SSE2__ )
			// Two rows at a time, with the same sums and comparisons as the
			// loop below; the runs are only looked at when they may change.
			__m128d const limit = _mm_set1_pd( threshold ) ;
			__m128d const one = _mm_set1_pd( 1.0 ) ;
			__m128d over = _mm_setzero_pd() ;
			for( ; i + 2 <= n; i += 2 ) {
				__m128d const a = _mm_loadu_pd( c0 + i ) ;
				__m128d const b = _mm_loadu_pd( c1 + i ) ;
				__m128d const c = _mm_loadu_pd( c2 + i ) ;
				__m128d const sum = _mm_add_pd( _mm_add_pd( a, b ), c ) ;
				// Not at least the threshold: a row holding NaN (a GEN "nan"
				// genotype) is missing too.
				__m128d const missing = _mm_cmpnge_pd( sum, limit ) ;
				over = _mm_or_pd( over, _mm_cmpgt_pd( sum, one ) ) ;
				_mm_storeu_pd( g0 + row + i, _mm_andnot_pd( missing, a ) ) ;
				_mm_storeu_pd( g1 + row + i, _mm_andnot_pd( missing, b ) ) ;
				_mm_storeu_pd( g2 + row + i, _mm_andnot_pd( missing, c ) ) ;
				int const missing_bits = zeroed_rows_missing ? _mm_movemask_pd( missing ) : 0 ;
				if( missing_bits != 0 || range_begin < 0 ) {
					track( row + i, ( missing_bits & 1 ) == 0 ) ;
					track( row + i + 1, ( missing_bits & 2 ) == 0 ) ;
				}
			}
			over_one = over_one || _mm_movemask_pd( over ) != 0 ;
#endif
			for( ; i < n; ++i ) {
				double const a = c0[i], b = c1[i], c = c2[i] ;
				bool const missing = !( a + b + c >= threshold ) ;
				over_one = over_one || a + b + c > 1.0 ;
				g0[row + i] = missing ? 0.0 : a ;
				g1[row + i] = missing ? 0.0 : b ;
				g2[row + i] = missing ? 0.0 : c ;
				track( row + i, !( missing && zeroed_rows_missing ) ) ;
			}
			row += n ;
		}
		RUZ_CHECK( row == N ) ;
		m_rows_over_one = over_one ;
		if( range_begin >= 0 ) {
			m_called_samples.push_back( ridar::SampleRange( int( range_begin ), int( N ) ) ) ;
		}
		m_called_samples_known = !snp.snp.get_position().chromosome().is_sex_determining() ;
		// Our own ploidy, known to be 2 throughout, stays so outside X and Y.
		bool const own_ploidy = ( ploidy == &m_ploidy ) ;
		if( !( own_ploidy && m_ploidy_all_diploid && ploidy->size() == N && !is_sex_chromosome( snp.snp ) ) ) {
			bool const all_diploid = get_expected_ploidy( snp.snp, m_samples_by_sex, ploidy ) ;
			if( own_ploidy ) {
				m_ploidy_all_diploid = all_diploid ;
			}
		}
		if( snp.snp.get_position().chromosome().is_sex_determining() ) {
			if( m_sexes_unreadable ) {
				m_log << "!! (PerVariantComputationManager::get_genotype_calls): the samples' sexes, which the genotypes of "
					<< snp.snp << " need, could not be read (see above).\n" ;
				std::rethrow_exception( m_sexes_unreadable ) ;
			}
			mark_haploid_calls( snp, true ) ;
			try {
				fix_sex_chromosome_genotypes( snp.snp, genotypes, callback ) ;
				mark_haploid_calls( snp, false ) ;
			}
			catch( ruzerev::BadArgumentError const& e ) {
				// Into the log through the tee for each variant, and on the
				// standard error for the first: the screen stream may be the
				// standard output, whose lines are the run's progress.
				std::ostringstream message ;
				message << "!! At SNP " << snp.snp << ": " << e.get_message() << ". The variant's genotypes are treated as missing"
					<< " (comment " << undetermined_coding_comment << ").\n" ;
				m_log.write_to( "log", message.str() ) ;
				if( m_undetermined_coding_variants++ == 0 ) {
					std::cerr << message.str() << "!! Every other variant so left has the same comment, and is named in the -log file"
						" where one is given.\n" ;
				}
				m_coding_undetermined = true ;
				ploidy->setConstant( -1 ) ;
				if( own_ploidy ) {
					m_ploidy_all_diploid = false ;
				}
				mark_haploid_calls( snp, false ) ;
			}
		}
	}

	void PerVariantComputationManager::mark_haploid_calls( PerSnpData const& snp, bool mark ) {
		std::size_t offset = 0 ;
		for( std::size_t c = 0; c < snp.genotype_probabilities.size(); ++c ) {
			if( c < snp.haploid_samples.size() && !snp.haploid_samples[c].empty() ) {
				if( m_written_haploid.size() != std::size_t( m_number_of_samples ) ) {
					m_written_haploid.assign( std::size_t( m_number_of_samples ), 0 ) ;
				}
				for( int const i: snp.haploid_samples[c] ) {
					RUZ_CHECK( i >= 0 && offset + std::size_t( i ) < m_written_haploid.size() ) ;
					m_written_haploid[ offset + std::size_t( i ) ] = mark ? 1 : 0 ;
				}
			}
			offset += std::size_t( snp.genotype_probabilities[c].rows() ) ;
		}
	}

	PerVariantComputationManager::SampleRanges PerVariantComputationManager::get_included_samples(
		PerVariantComputation::Genotypes const& genotypes
	) const {
		SampleRanges result ;
		Eigen::Index const N = genotypes.rows() ;
		RUZ_CHECK( genotypes.cols() == 3 ) ;
		double const* const g0 = genotypes.col( 0 ).data() ;
		double const* const g1 = genotypes.col( 1 ).data() ;
		double const* const g2 = genotypes.col( 2 ).data() ;
		auto const missing = [&]( Eigen::Index i ) { return !( g0[i] + g1[i] + g2[i] >= m_probability_threshold ) ; } ;
		Eigen::Index i = 0 ;
		while( i < N ) {
			while( i < N && missing( i ) ) {
				++i ;
			}
			Eigen::Index const begin = i ;
			while( i < N && !missing( i ) ) {
				++i ;
			}
			if( i > begin ) {
				result.push_back( ridar::SampleRange( int( begin ), int( i ) ) ) ;
			}
		}
		return result ;
	}

	std::string PerVariantComputationManager::get_summary( std::string const& ) const {
		std::ostringstream out ;
		out << "PerVariantComputationManager: using the following computations:\n" ;
		out << m_test->get_summary( " --> " ) ;
		// The samples analysed in each set, as its summaries count them: those
		// with the phenotype, every covariate and (with strata) a stratum.
		SampleRanges const& analysed = m_test->get_globally_included_samples() ;
		out << "Using the following sample sets:\n" ;
		for( auto const& set: m_sample_sets ) {
			out << " - " << set.first << ": (" << ridar::impl::count_range( ridar::impl::intersect_ranges( set.second, analysed ) ) << " samples).\n" ;
		}
		out << "\n" ;
		if( m_stratification.number_of_strata() > 0 ) {
			out << "...and the following strata:\n" ;
			for( std::size_t s = 0; s < m_stratification.number_of_strata(); ++s ) {
				out << " - " << m_stratification.stratum_name( s ) << ": ("
					<< ridar::impl::count_range( ridar::impl::intersect_ranges( m_stratification.stratum( s ), analysed ) ) << " samples).\n" ;
			}
			out << "\n" ;
		}
		return out.str() ;
	}

	std::vector< std::string > PerVariantComputationManager::computation_keys() const {
		std::vector< std::string > result ;
		for( auto const& computation: m_computations ) {
			result.push_back( computation.first ) ;
		}
		return result ;
	}

	void PerVariantComputationManager::make_plan() {
		m_plan.clear() ;
		m_set_representatives.clear() ;
		for( auto const& computation: m_computations ) {
			PlannedComputation planned = { computation.second.get(), computation.second->as_sample_set_computation(), -1 } ;
			if( planned.set_computation ) {
				// Computations over the same samples share one set's sums.
				for( std::size_t s = 0; s < m_set_representatives.size() && planned.set < 0; ++s ) {
					if( m_set_representatives[s]->samples() == planned.set_computation->samples() ) {
						planned.set = int( s ) ;
					}
				}
				if( planned.set < 0 ) {
					planned.set = int( m_set_representatives.size() ) ;
					m_set_representatives.push_back( planned.set_computation ) ;
				}
			}
			m_plan.push_back( planned ) ;
		}
		// The samples of a set that can be included at all: those the test
		// includes for the whole run (a variant can only leave out more).
		SampleRanges const& globally_included = m_test->get_globally_included_samples() ;
		m_set_included_samples.clear() ;
		for( PerSampleSetComputation const* set: m_set_representatives ) {
			m_set_included_samples.push_back( set->samples_among( globally_included ) ) ;
		}
		m_set_samples.clear() ;
		for( std::vector< int > const& samples: m_set_included_samples ) {
			m_set_samples.push_back( &samples ) ;
		}
		m_set_sums.assign( m_set_representatives.size(), DiploidSums() ) ;
		m_set_counts.assign( m_set_representatives.size(), 0 ) ;
		m_plan_ready = true ;
	}

	void PerVariantComputationManager::add_per_sample_set_computations(
		std::string const& name,
		SampleRanges const& ranges,
		RunData const& run
	) {
		PerVariantComputation::UniquePtr counts( new GenotypeCountComputation( name, ranges ) ) ;
		PerVariantComputation::UniquePtr info( new InfoMeasureComputation( name, ranges ) ) ;
		tabulo::Storage& storage = run.storage() ;
		auto const declare = [&storage]( std::string const& column ) { storage.add_variable( column ) ; } ;
		counts->list_variables( declare ) ;
		info->list_variables( declare ) ;
		// A key already taken keeps its computation.
		m_computations.emplace( name + ":counts", std::move( counts ) ) ;
		m_computations.emplace( name + ":info", std::move( info ) ) ;
		m_plan_ready = false ;
	}
}
