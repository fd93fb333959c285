/*
 * Prepares and resets a set of test results in which NaN marks a number not filled in. size_for()
 * fixes the vector lengths from the counts of cohorts and models, and clear() wipes the values
 * while keeping those lengths, so one object can be reused without being sized again.
 */
#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>
#include "classic/ClassicResults.hpp"

namespace core {
	namespace {
		double const NaN = std::numeric_limits< double >::quiet_NaN() ;

		void set_to_nan( std::vector< double >& values ) {
			std::fill( values.begin(), values.end(), NaN ) ;
		}

		// Overwrites the values inside each inner vector but keeps its length: { 0.1, 0.2 }
		// becomes two NaNs, and an empty vector stays empty.
		void set_to_nan( std::vector< std::vector< double > >& values ) {
			for( auto& inner: values ) {
				set_to_nan( inner ) ;
			}
		}
	}

	ClassicResults::ClassicResults():
		controls_hwe_pvalue( NaN ),
		cases_hwe_pvalue( NaN ),
		average_maximum_posterior_call( NaN ),
		info( NaN )
	{}

	void ClassicResults::size_for( std::size_t cohorts, std::size_t frequentist_models, std::size_t bayesian_models ) {
		frequentist_pvalues.assign( frequentist_models, NaN ) ;
		frequentist_info.assign( frequentist_models, NaN ) ;
		// One empty vector per model: the number of coefficients is not fixed here, unlike the
		// genotype counts below, which get three entries per cohort.
		frequentist_betas.assign( frequentist_models, std::vector< double >() ) ;
		frequentist_ses.assign( frequentist_models, std::vector< double >() ) ;
		bayesian_log10_bfs.assign( bayesian_models, NaN ) ;
		bayesian_betas.assign( bayesian_models, std::vector< double >() ) ;
		bayesian_ses.assign( bayesian_models, std::vector< double >() ) ;
		cohort_hwe_pvalues.assign( cohorts, NaN ) ;
		control_genotype_counts.assign( cohorts, std::vector< double >( 3, NaN ) ) ;
		case_genotype_counts.assign( cohorts, std::vector< double >( 3, NaN ) ) ;
		control_missing_mass.assign( cohorts, NaN ) ;
		case_missing_mass.assign( cohorts, NaN ) ;
		cohort_design_counts.assign( cohorts, NaN ) ;
		cohort_control_counts.assign( cohorts, NaN ) ;
		cohort_case_counts.assign( cohorts, NaN ) ;
		cohort_total_counts.assign( cohorts, NaN ) ;
		het_odds_ratio.assign( 3, NaN ) ;
		hom_odds_ratio.assign( 3, NaN ) ;
		allelic_odds_ratio.assign( 3, NaN ) ;
		// The assignments above touch only vectors; this also resets the single values and the
		// comments left from earlier use.
		clear() ;
	}

	// Needs no sizes and works before size_for() too, when the vectors are still empty.
	void ClassicResults::clear() {
		set_to_nan( cohort_hwe_pvalues ) ;
		controls_hwe_pvalue = NaN ;
		cases_hwe_pvalue = NaN ;
		set_to_nan( control_genotype_counts ) ;
		set_to_nan( case_genotype_counts ) ;
		set_to_nan( control_missing_mass ) ;
		set_to_nan( case_missing_mass ) ;
		set_to_nan( cohort_design_counts ) ;
		set_to_nan( cohort_control_counts ) ;
		set_to_nan( cohort_case_counts ) ;
		set_to_nan( cohort_total_counts ) ;
		set_to_nan( frequentist_pvalues ) ;
		set_to_nan( bayesian_log10_bfs ) ;
		set_to_nan( frequentist_betas ) ;
		set_to_nan( frequentist_ses ) ;
		set_to_nan( bayesian_betas ) ;
		set_to_nan( bayesian_ses ) ;
		set_to_nan( frequentist_info ) ;
		set_to_nan( het_odds_ratio ) ;
		set_to_nan( hom_odds_ratio ) ;
		set_to_nan( allelic_odds_ratio ) ;
		average_maximum_posterior_call = NaN ;
		info = NaN ;
		comments.clear() ;
	}
}
